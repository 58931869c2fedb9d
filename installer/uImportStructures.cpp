#include "installer/uImportStructures.h"

#include <exception>

#include "actions/uDoCoreAction.h"
#include "data/uDBManager.h"
#include "definitions/import/uImportDiff.h"
#include "foundation/uCompress.h"
#include "foundation/uQoLog.h"
#include "installer/InstallContext.h"
#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "platform/Xml.h"

using namespace platform;

namespace {

// The system's import engine behind the importer's view of it.
class TImportDiffEngine : public IDefinitionImportEngine {
public:
    TImportDiffEngine(TQoProvider* provider, bool fromService) : diff_(provider, fromService) {}

    void StructureDiff(const std::string& PFileName) override {
        diff_.FImpDir = FImpDir;
        diff_.servicename = servicename;
        diff_.CreateLog = CreateLog;
        diff_.SelectedTStruct = SelectedTStruct.get();
        diff_.SelectedPage = SelectedPage.get();
        diff_.StructureDiff(PFileName);
        servicename = diff_.servicename;
    }
    void SetPageOrder() override { diff_.SetPageOrder(); }

private:
    TImportDiff diff_;
};

}  // namespace

TStructureImportServices& StructureImportServices() {
    static TStructureImportServices services;
    return services;
}

std::string UnescapeDefinitionText(const std::string& text) {
    return TDoCoreAction::UnescapeJsonText(text);
}

std::string PrepareFormDefinition(const std::string& text) {
    TXMLDocument doc = TXMLDocument::FromXML(text);
    TXMLNode root = doc.DocumentElement();
    TXMLNode temp = root.AddChild("temp");
    const bool defpage = root.HasAttribute("defpage") && LowerCase(root.Attribute("defpage")) == "y";
    temp.AddChild("defpage").SetText(defpage ? "true" : "false");
    temp.AddChild("layout").SetText("default");
    temp.AddChild("listview").SetText("true");
    TXMLNode iframes = root.FindNode("iframes");
    if (iframes) {
        iframes.ClearChildNodes();
    } else {
        iframes = root.AddChild("iframes");
        iframes.SetAttribute("cat", "iframes");
        iframes.SetAttribute("layout", "default");
    }
    return doc.Xml();
}

std::string PrepareIviewDefinition(const std::string& text) {
    TXMLDocument doc = TXMLDocument::FromXML(text);
    TXMLNode root = doc.DocumentElement();
    TXMLNode temp = root.GetOrAddChild("temp");
    const TXMLNode defpage = temp.FindNode("defpage");
    if (!defpage)
        temp.AddChild("defpage").SetText("f");
    else if (LowerCase(defpage.InnerText()) == "t")
        temp.AddChild("defpage").SetText("t");
    else
        temp.AddChild("defpage").SetText("f");
    return doc.Xml();
}

TImportStructures::TImportStructures(TInstallContext& context, TQoProvider* provider,
                                     const TStructureImportServices& services)
    : Context(context), provider_(provider ? provider : Context.QoProvider.get()), services_(services) {
    // The system's engine and comparer work on a database session; without one they are not there.
    if (services_.NewImportEngine)
        ImportDiff = services_.NewImportEngine(provider_, true);
    else if (provider_)
        ImportDiff = std::make_unique<TImportDiffEngine>(provider_, true);
    if (provider_) ImportStructDef = std::make_unique<TImportStructDef>(provider_, true);
    if (ImportDiff) ImportDiff->FImpDir = IncludeTrailingPathDelimiter(Context.WorkingFolder);
    keepColumns_ = std::make_unique<TQoProvider::TKeepTableColumns>(provider_);
}

TImportStructures::~TImportStructures() = default;

void TImportStructures::ReportNotImported(const std::string& file, const std::string& reason) {
    WriteText("   - ");
    ::WriteColored(file, clError);
    WriteTextLine(" not imported: " + reason);
    WriteInstallerLog(file + " not imported: " + reason);
    NotImported.Add(file + ": " + reason);
}

void TImportStructures::ImportStructure(const std::string& FileName) {
    WriteInstallerLog("ImportStructure function started...");
    // The writes of one file's import move the definition stamp once, when it is imported.
    const TDefinitionWrite definitionWrite(provider_ ? provider_->dbm : nullptr);
    if (ImportDiff) {
        ImportDiff->SelectedTStruct = std::make_unique<TStringList>();
        ImportDiff->SelectedPage = std::make_unique<TStringList>();
        ImportDiff->CreateLog = false;
    }
    if (ImportStructDef) ImportStructDef->CreateLog = false;

    const std::string fileName = ExtractFileName(FileName);
    const std::string ext = ExtractFileExt(FileName);
    const std::string lowerExt = LowerCase(ext);
    const bool compressed = CheckIfCompressedFile(FileName);
    std::string name = ChangeFileExt(fileName, "");
    if (compressed) name = Copy(name, 4, MaxInt);

    if (lowerExt == ".trn" || lowerExt == ".ivw") {
        const bool form = lowerExt == ".trn";
        if (form ? !services_.NewFormBuilder : !services_.NewIviewBuilder) {
            ReportNotImported(fileName, form ? "the form definition builder is not available"
                                             : "the iview definition builder is not available");
        } else {
            const std::string text = DefinitionText(FileName);
            if (!compressed)
                WriteInstallerLog("Loaded XML Length for " + FileName + ": " + std::to_string(text.size()));
            if (ImportDiff) ImportDiff->servicename = form ? "WriteTStructDef" : "WriteIviewDef";
            if (form)
                ImportFormFile(name, text);
            else
                ImportIviewFile(name, "f", text);
        }
    } else if (ext != ".xml") {
        if (!ImportDiff) {
            // Scripts lie beside the definitions and are run by the installation itself.
            if (lowerExt == ".sql")
                WriteInstallerLog("Passed over :" + fileName);
            else
                ReportNotImported(fileName, "the definition import engine is not available");
        } else if (compressed) {
            // The engine takes the file by its plain name and reads the text through the "c__" original
            // beside it; the page importer takes the inflated text from the ".xml" sibling.
            InflateToSibling(FileName);
            const std::string copyName = Copy(fileName, 4, MaxInt);
            const std::string copyPath = ExtractFilePath(FileName) + copyName;
            try {
                if (!CopyFile(FileName, copyPath, true))
                    throw EInOutError("Cannot copy " + fileName + " to " + copyName);
            } catch (const std::exception& e) {
                WriteTextLine(e.what());
                WriteInstallerLog("Error while Copying " + fileName + ": " + e.what());
            }
            if (lowerExt == ".tab" && LowerCase(FileName).find("qo_layoutdesign") != std::string::npos)
                WriteInstallerLog("Importing :" + copyName);
            ImportDiff->StructureDiff(copyPath);
        } else {
            WriteInstallerLog("Importing :" + fileName);
            ImportDiff->StructureDiff(FileName);
        }
    }
    WriteInstallerLog("ImportStructure function ends...");
}

void TImportStructures::FinishFolder() {
    if (ImportDiff) ImportDiff->SetPageOrder();
}

std::string TImportStructures::DefinitionText(const std::string& FileName) {
    if (!CheckIfCompressedFile(FileName)) {
        try {
            return ReadTextFile(FileName);
        } catch (const std::exception& e) {
            throw EInOutError(ExtractFileName(FileName) + " cannot be read: " + e.what());
        }
    }
    return DecodeText(InflateToSibling(FileName)).text;
}

std::string TImportStructures::InflateToSibling(const std::string& FileName) {
    std::string packed;
    try {
        packed = ReadFileBytes(FileName);
    } catch (const std::exception& e) {
        throw EInOutError(ExtractFileName(FileName) + " cannot be read: " + e.what());
    }
    std::string bytes;
    try {
        bytes = TCompress::DecompressBytes(packed);
    } catch (const std::exception& e) {
        throw Exception(ExtractFileName(FileName) + " cannot be decompressed: " + e.what());
    }
    WriteFileBytes(ChangeFileExt(FileName, ".xml"), bytes);
    return bytes;
}

void TImportStructures::ImportFormFile(const std::string& name, const std::string& text) {
    std::unique_ptr<IFormDefinitionBuilder> builder = services_.NewFormBuilder(provider_);
    const std::string prepared = PrepareFormDefinition(UnescapeDefinitionText(text));
    builder->servicename = "WriteTStructDef";
    builder->FName = name;
    builder->WriteTStructDef(name, prepared);
    if (!builder->errormsg.empty()) {
        WriteTextLine(builder->errormsg);
        throw Exception(builder->errormsg);
    }
    WriteText("   - ");
    ::WriteColored(name + ".trn ", clValue);
    WriteText("Structure imported Successfully...!");
    ImportedStructures.Add(name + ".trn");
    WriteTextLine();
}

void TImportStructures::ImportIviewFile(const std::string& name, const std::string& page,
                                        const std::string& text) {
    std::unique_ptr<IIviewDefinitionBuilder> builder = services_.NewIviewBuilder(provider_);
    builder->servicename = "WriteIviewDef";
    builder->TblPrefix = "dez_";
    const std::string prepared = UnescapeDefinitionText(PrepareIviewDefinition(text));
    builder->WriteIviewDef(name, page, prepared);
    if (!builder->errormsg.empty()) {
        WriteTextLine(builder->errormsg);
        throw Exception(builder->errormsg);
    }
    WriteText("   - ");
    ::WriteColored(name + ".ivw ", clValue);
    WriteTextLine("Structure imported Successfully...!");
    ImportedStructures.Add(name + ".ivw");
}
