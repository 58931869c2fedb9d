#include <memory>
#include <string>
#include <vector>

#include "InstallerTestSupport.h"
#include "foundation/uCompress.h"
#include "installer/uImportStructures.h"
#include "platform/Exception.h"
#include "platform/Paths.h"
#include "platform/Xml.h"

namespace {

// One journal of everything the builders and the engine are asked to do, in order.
struct Journal {
    std::vector<std::string> calls;
    std::string lastText;
    std::string failWith;  // a form builder that reports this error
};

class FakeForm : public IFormDefinitionBuilder {
public:
    explicit FakeForm(Journal& j) : j_(j) {}
    void WriteTStructDef(const std::string& name, const std::string& xml) override {
        j_.calls.push_back("form:" + name + ":" + servicename + ":" + FName);
        j_.lastText = xml;
        errormsg = j_.failWith;
    }

private:
    Journal& j_;
};

class FakeIview : public IIviewDefinitionBuilder {
public:
    explicit FakeIview(Journal& j) : j_(j) {}
    void WriteIviewDef(const std::string& name, const std::string& page, const std::string& xml) override {
        j_.calls.push_back("iview:" + name + ":" + page + ":" + servicename + ":" + TblPrefix);
        j_.lastText = xml;
    }

private:
    Journal& j_;
};

class FakeEngine : public IDefinitionImportEngine {
public:
    explicit FakeEngine(Journal& j) : j_(j) {}
    void StructureDiff(const std::string& file) override {
        j_.calls.push_back("engine:" + std::filesystem::path(file).filename().string() + ":" +
                           (CreateLog ? "log" : "nolog") + ":" + (SelectedTStruct ? "lists" : "nolists"));
        j_.lastText = ReadWhole(file);
    }

private:
    Journal& j_;
};

TStructureImportServices AllServices(Journal& j) {
    TStructureImportServices s;
    s.NewFormBuilder = [&j](TQoProvider*) { return std::make_unique<FakeForm>(j); };
    s.NewIviewBuilder = [&j](TQoProvider*) { return std::make_unique<FakeIview>(j); };
    s.NewImportEngine = [&j](TQoProvider*, bool fromService) {
        j.calls.push_back(std::string("new engine:") + (fromService ? "service" : "client"));
        return std::make_unique<FakeEngine>(j);
    };
    return s;
}

class StructureImport : public InstallerTest {
protected:
    void Compressed(const std::string& name, const std::string& text) {
        WriteWhole(File(name), TCompress::CompressBytes(text));
    }
};

TEST(DefinitionText, EscapesAreUndoneInOrder) {
    EXPECT_EQ(UnescapeDefinitionText("  a\\\\r\\\\nb\\\\nc\\\\rd^^dqe\"  "), "a\r\nb\nc\rd\"e\"");
    EXPECT_EQ(UnescapeDefinitionText("single \\n stays"), "single \\n stays");
}

TEST(DefinitionText, FormDocumentGetsTempAndIframes) {
    using platform::TXMLDocument;
    TXMLDocument a =
        TXMLDocument::FromXML(PrepareFormDefinition("<f defpage=\"Y\"><iframes><x/></iframes></f>"));
    EXPECT_EQ(a.DocumentElement().FindNode("temp").FindNode("defpage").Text(), "true");
    EXPECT_EQ(a.DocumentElement().FindNode("temp").FindNode("layout").Text(), "default");
    EXPECT_EQ(a.DocumentElement().FindNode("temp").FindNode("listview").Text(), "true");
    EXPECT_EQ(a.DocumentElement().FindNode("iframes").ChildCount(), 0);
    TXMLDocument b = TXMLDocument::FromXML(PrepareFormDefinition("<f defpage=\"n\"/>"));
    EXPECT_EQ(b.DocumentElement().FindNode("temp").FindNode("defpage").Text(), "false");
    EXPECT_EQ(b.DocumentElement().FindNode("iframes").Attribute("cat"), "iframes");
    EXPECT_EQ(b.DocumentElement().FindNode("iframes").Attribute("layout"), "default");
}

TEST(DefinitionText, IviewDefpageEntries) {
    using platform::TXMLDocument;
    struct Case {
        const char* in;
        std::vector<std::string> defpages;
    };
    const Case cases[] = {{"<v/>", {"f"}},
                          {"<v><temp/></v>", {"f"}},
                          {"<v><temp><defpage>T</defpage></temp></v>", {"T", "t"}},
                          {"<v><temp><defpage>x</defpage></temp></v>", {"x", "f"}}};
    for (const Case& c : cases) {
        TXMLDocument d = TXMLDocument::FromXML(PrepareIviewDefinition(c.in));
        std::vector<std::string> got;
        for (const auto& n : d.DocumentElement().FindNode("temp").ChildElements()) got.push_back(n.Text());
        EXPECT_EQ(got, c.defpages) << c.in;
    }
}

TEST_F(StructureImport, RoutesEachKindToItsService) {
    Journal j;
    WriteWhole(File("order.trn"), "<order defpage=\"y\"/>");
    WriteWhole(File("list.IVW"), "<list/>");
    WriteWhole(File("page.pge"), "page text");
    WriteWhole(File("sibling.xml"), "<ignored/>");
    TImportStructures importer(Context, nullptr, AllServices(j));
    for (const char* f : {"order.trn", "list.IVW", "page.pge", "sibling.xml"})
        importer.ImportStructure(File(f));
    EXPECT_EQ(j.calls,
              (std::vector<std::string>{"new engine:service", "form:order:WriteTStructDef:order",
                                        "iview:list:f:WriteIviewDef:dez_", "engine:page.pge:nolog:lists"}));
    EXPECT_EQ(importer.ImportDiff->FImpDir, Context.WorkingFolder);
    EXPECT_EQ(importer.ImportedStructures.CommaText(), "order.trn,list.ivw");
    EXPECT_NE(Output().find("   - order.trn Structure imported Successfully...!\n"), std::string::npos)
        << Output();
}

TEST_F(StructureImport, CompressedFormIsDecompressedAndNamedWithoutPrefix) {
    Journal j;
    Compressed("c__customer.trn", "<customer defpage=\"n\"><a>x^^dqy</a></customer>");
    WriteWhole(File("C__upper.trn"), "<upper/>");
    TImportStructures importer(Context, nullptr, AllServices(j));
    importer.ImportStructure(File("c__customer.trn"));
    ASSERT_EQ(j.calls.back(), "form:customer:WriteTStructDef:customer");
    EXPECT_NE(j.lastText.find("<a>x\"y</a>"), std::string::npos) << j.lastText;
    EXPECT_TRUE(std::filesystem::exists(File("c__customer.xml")));
    importer.ImportStructure(File("C__upper.trn"));
    EXPECT_EQ(j.calls.back(), "form:C__upper:WriteTStructDef:C__upper");
    EXPECT_EQ(importer.ImportedStructures.CommaText(), "customer.trn,C__upper.trn");
}

TEST_F(StructureImport, CompressedOtherKindIsCopiedThenHandedOver) {
    Journal j;
    const std::string packed = TCompress::CompressBytes("<rows/>");
    WriteWhole(File("c__qo_layoutdesign.tab"), packed);
    TImportStructures importer(Context, nullptr, AllServices(j));
    importer.ImportStructure(File("c__qo_layoutdesign.tab"));
    EXPECT_EQ(j.calls.back(), "engine:qo_layoutdesign.tab:nolog:lists");
    // the copy still holds the compressed bytes; the text is beside it in the ".xml" sibling
    EXPECT_EQ(j.lastText, packed);
    EXPECT_EQ(ReadWhole(File("c__qo_layoutdesign.xml")), "<rows/>");
    EXPECT_TRUE(std::filesystem::exists(File("c__qo_layoutdesign.tab")));
    EXPECT_TRUE(importer.ImportedStructures.Count() == 0);
}

TEST_F(StructureImport, CompressedXmlInCapitalsIsNotSkipped) {
    Journal j;
    WriteWhole(File("c__data.XML"), TCompress::CompressBytes("<d/>"));
    TImportStructures importer(Context, nullptr, AllServices(j));
    importer.ImportStructure(File("c__data.XML"));
    EXPECT_EQ(j.calls.back(), "engine:data.XML:nolog:lists");
}

// A definition that cannot be read or inflated is raised with the file and its cause, before any builder
// or the engine sees it, and leaves no ".xml" sibling behind.
TEST_F(StructureImport, UnreadableDefinitionsRaiseTheirCause) {
    struct Case {
        const char* file;
        const char* message;  // the start of the error
    };
    const Case cases[] = {
        {"folder.trn", "folder.trn cannot be read: "},  // a folder where the file should be
        {"c__noise.trn", "c__noise.trn cannot be decompressed: "},
        {"c__noise.ivw", "c__noise.ivw cannot be decompressed: "},
        {"c__noise.tab", "c__noise.tab cannot be decompressed: "},
    };
    std::filesystem::create_directories(File("folder.trn"));
    for (const Case& c : cases) {
        if (std::string(c.file).rfind("c__", 0) == 0) WriteWhole(File(c.file), std::string(64, '\x7f'));
        Journal j;
        TImportStructures importer(Context, nullptr, AllServices(j));
        try {
            importer.ImportStructure(File(c.file));
            ADD_FAILURE() << c.file << " was imported";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
        EXPECT_EQ(j.calls, std::vector<std::string>{"new engine:service"}) << c.file;
        EXPECT_FALSE(std::filesystem::exists(File(platform::ChangeFileExt(c.file, ".xml")))) << c.file;
    }
}

// A plain definition of another kind goes to the engine as it is: nothing is written beside it, and an
// ".xml" file of the same name keeps its text.
TEST_F(StructureImport, PlainOtherKindWritesNoSibling) {
    Journal j;
    WriteWhole(File("menu.pge"), "<page/>");
    WriteWhole(File("menu.xml"), "<kept/>");
    WriteWhole(File("rows.tab"), "<rows/>");
    TImportStructures importer(Context, nullptr, AllServices(j));
    importer.ImportStructure(File("menu.pge"));
    importer.ImportStructure(File("rows.tab"));
    EXPECT_EQ(ReadWhole(File("menu.xml")), "<kept/>");
    EXPECT_FALSE(std::filesystem::exists(File("rows.xml")));
    EXPECT_EQ(j.lastText, "<rows/>");
}

TEST_F(StructureImport, BuilderErrorIsRaisedAndNotCounted) {
    Journal j;
    j.failWith = "Table name missing";
    WriteWhole(File("bad.trn"), "<bad/>");
    TImportStructures importer(Context, nullptr, AllServices(j));
    EXPECT_THROW(
        {
            try {
                importer.ImportStructure(File("bad.trn"));
            } catch (const platform::Exception& e) {
                EXPECT_STREQ(e.what(), "Table name missing");
                throw;
            }
        },
        platform::Exception);
    EXPECT_EQ(importer.ImportedStructures.Count(), 0);
}

TEST_F(StructureImport, MissingServicesAreReportedAsNotImported) {
    WriteWhole(File("order.trn"), "<order/>");
    WriteWhole(File("list.ivw"), "<list/>");
    WriteWhole(File("page.pge"), "x");
    WriteWhole(File("After_import_Script.sql"), "select 1;");  // a script: the installation runs it
    TImportStructures importer(Context, nullptr, TStructureImportServices{});
    for (const char* f : {"order.trn", "list.ivw", "page.pge", "After_import_Script.sql"})
        importer.ImportStructure(File(f));
    EXPECT_EQ(importer.ImportedStructures.Count(), 0);
    ASSERT_EQ(importer.NotImported.Count(), 3);
    EXPECT_EQ(Output().find("After_import_Script.sql"), std::string::npos) << Output();
    EXPECT_EQ(importer.NotImported[0], "order.trn: the form definition builder is not available");
    EXPECT_EQ(importer.NotImported[2], "page.pge: the definition import engine is not available");
    EXPECT_NE(Output().find("   - list.ivw not imported: the iview definition builder is not available\n"),
              std::string::npos)
        << Output();
}

}  // namespace
