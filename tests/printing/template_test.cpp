// The template model: loading, the object walk, class tests, query parameters and the byte-stable round
// trip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Files.h"
#include "printing/report/ReportTemplate.h"
#include "tests/printing/EngineTestSupport.h"

using report::TReportObject;
using report::TReportTemplate;

namespace {

TEST(ReportTemplate, LoadsObjectsInDocumentOrderAndSavesWhatItRead) {
    // Read as raw bytes because the saved text is later compared with them exactly, line ends and
    // spacing included.
    const std::string bytes = platform::ReadFileBytes(enginetest::Fixture("invoice.fr3"));
    TReportTemplate t;
    ASSERT_TRUE(t.LoadFromString(bytes)) << t.Errors.Text();
    EXPECT_EQ(t.Errors.Count(), 0);
    std::vector<std::string> walk;
    // The walk goes depth first, each parent before its children. The indexes into the object list
    // further down rely on this order: 0 is the data page, 1 and 2 the queries, 5 the first memo
    // and 10 the barcode.
    for (const TReportObject& o : t.AllObjects()) walk.push_back(o.ClassName() + ":" + o.Name());
    EXPECT_EQ(walk, (std::vector<std::string>{
                        "TfrxDataPage:Data", "TfrxDBXQuery:DBXQuery1", "TfrxADOQuery:ADOQuery1",
                        "TfrxReportPage:Page1", "TfrxReportTitle:ReportTitle1", "TfrxMemoView:customer",
                        "TfrxMemoView:Memo2", "TfrxMasterData:MasterData1", "TfrxHtmlView:Html1",
                        "TfrxPictureView:Picture1", "TfrxBarCodeView:BarCode1"}));
    // Pages() leaves out the data page, although the walk above lists it first.
    ASSERT_EQ(t.Pages().size(), 1u);
    EXPECT_EQ(t.Pages()[0].Name(), "Page1");

    // Class tests are exact; unknown objects are still objects.
    const std::vector<TReportObject> all = t.AllObjects();
    EXPECT_TRUE(all[1].Is(report::kDBXQueryClass));
    EXPECT_TRUE(all[2].Is(report::kADOQueryClass));
    EXPECT_TRUE(all[5].Is(report::kMemoViewClass));
    // Object 4 is the report title, the counterexample that shows Is() does not accept just any
    // object.
    EXPECT_FALSE(all[4].Is(report::kMemoViewClass));
    EXPECT_TRUE(all[7].Is(report::kMasterDataClass));
    EXPECT_TRUE(all[8].Is(report::kHtmlViewClass));
    EXPECT_TRUE(all[9].Is(report::kPictureViewClass));
    EXPECT_EQ(all[5].ViewText(), "Customer name");
    EXPECT_EQ(all[8].ViewText(), "<p>{Customer [customer]} {Logo [frximage_logo]} {Left [leftover]}</p>");
    // A barcode is an object without view text, and asking for it gives an empty string.
    EXPECT_EQ(all[10].ViewText(), "");
    EXPECT_EQ(all[5].Properties().front(), (std::pair<std::string, std::string>{"Name", "customer"}));

    // Parameters with their data types.
    std::vector<std::string> params;
    // Name, type and expression are joined into one string, so a single comparison covers all
    // three and the order of the parameters. An absent expression leaves the last part empty, and
    // <rate> comes back with plain angle brackets.
    for (const report::TReportParam& p : all[1].Params())
        params.push_back(p.Name() + "|" + report::FieldTypeText(p.DataType()) + "|" + p.Expression());
    EXPECT_EQ(params, (std::vector<std::string>{"recordid|ftUnknown|", "customer|ftString|",
                                                "docdate|ftDateTime|", "rate|ftString|<rate>"}));

    // The round trip gives the bytes read, and a second pass the same again.
    const std::string saved = t.SaveToString();
    EXPECT_EQ(saved, bytes);
    TReportTemplate again;
    ASSERT_TRUE(again.LoadFromString(saved));
    // The check above is not fatal, so if the bytes differ, this one still tells whether saving is
    // at least stable from the second pass on.
    EXPECT_EQ(again.SaveToString(), saved);
}

TEST(ReportTemplate, ChangedPropertiesKeepTheirPlaceAndUnknownOnesStay) {
    TReportTemplate t;
    ASSERT_TRUE(
        t.LoadFromString("<TfrxReport><TfrxReportPage Name=\"P\"><TfrxMemoView Name=\"m\" Zeta=\"1\" "
                         "Text=\"a\" Alpha=\"2\"></TfrxMemoView>"
                         "<TfrxRichView Name=\"r\"/></TfrxReportPage></TfrxReport>"));
    // The vector is a local list, yet changes made through its elements appear in the saved text:
    // the objects are handles on the template's content, not copies. Index 0 is the page, 1 the
    // memo and 2 the rich view.
    std::vector<TReportObject> all = t.AllObjects();
    all[1].SetViewText("b");
    all[2].SetViewText("rich");
    // An existing Text is replaced where it stands, between Zeta and Alpha, and a missing one is
    // appended after Name. The written form of the tags also survives: the empty memo keeps its
    // separate end tag and the rich view its short form.
    EXPECT_EQ(t.SaveToString(),
              "<TfrxReport><TfrxReportPage Name=\"P\"><TfrxMemoView Name=\"m\" Zeta=\"1\" Text=\"b\" "
              "Alpha=\"2\"></TfrxMemoView>"
              "<TfrxRichView Name=\"r\" Text=\"rich\"/></TfrxReportPage></TfrxReport>");
}

TEST(ReportTemplate, TextThatIsNoReportLoadsNothing) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"<TfrxReport><TfrxReportPage></TfrxReport>",
         "Error loading report: XML parse error: Start-end tags mismatch (line 1, column 31)"},
        {"", "Error loading report: XML document must have a top level element."},
        {"<root/>", "Error loading report: the document element is root, not TfrxReport"},
    };
    for (const Case& c : cases) {
        TReportTemplate t;
        // A valid report is loaded first, so the checks below prove that a failed load discards
        // the earlier content instead of keeping it.
        ASSERT_TRUE(t.LoadFromString("<TfrxReport Name=\"old\"/>"));
        EXPECT_FALSE(t.LoadFromString(c.text)) << c.text;
        // The whole error text is compared, so a failed load must leave exactly one message, ended
        // by CR LF.
        EXPECT_EQ(t.Errors.Text(), std::string(c.error) + "\r\n") << c.text;
        EXPECT_TRUE(t.IsEmpty());
        EXPECT_EQ(t.SaveToString(), "");
        EXPECT_TRUE(t.AllObjects().empty());
    }
}

}  // namespace
