// The transaction controller's fill grids without a server: copy fills, grouped copies, appending after a
// blank row, multi-select rows, clearing a grid and the fill during validation.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/transactions/StoreTestSupport.h"
#include "transactions/uDbCall.h"

namespace {

using storetest::Session;

// The store's test form with a third DC (grid "sums": sitem, sqty) and fill grids from the lines grid.
std::string FillForm(const std::string& gfld = "", const std::string& addRows = "", bool onSave = false) {
    std::string x = storetest::Form();
    const auto field = [](const std::string& n, const char* type) {
        return "<" + n + " cat=\"field\" dcno=\"3\"><a1>" + n + "</a1><a2>" + n + "</a2><a3>" + type +
               "</a3><a4>20</a4><a5>0</a5><a6>Accept</a6><a7/><a12>True</a12></" + n + ">";
    };
    const std::string extra =
        "<dc3 cat=\"dc\"><a1>dc3</a1><a2>Sums</a2><a3>3</a3><a5>sinvsum</a5><a6>True</a6></dc3>" +
        field("sitem", "Character") + field("sqty", "Numeric") +
        "<fgcopy cat=\"fillgrid\"><a4>Copy Lines</a4><a6>dc3</a6><a10>dc2</a10><a7" +
        (gfld.empty() ? "" : " gfld=\"" + gfld + "\"") + "><sitem>item</sitem><sqty>qty</sqty></a7><a13>" +
        (onSave ? "True" : "False") + "</a13><a18>" + addRows + "</a18></fgcopy>";
    x.replace(x.find("</root>"), 7, extra + "</root>");
    return x;
}

struct Bound {
    explicit Bound(Session& s, const std::string& xml) : doc(platform::TXMLDocument::FromXML(xml)) {
        call.Dbm = s.dbm.get();
        call.qoprovider = s.provider.get();
        call.sxml = &doc;
        call.Settransid("sinv");
    }
    void Lines(const std::vector<std::pair<std::string, std::string>>& rows) {
        for (size_t i = 0; i < rows.size(); ++i) {
            const int r = static_cast<int>(i) + 1;
            call.StoreData->SubmitValue("item", r, rows[i].first, "", 0, 0, 0);
            call.StoreData->SubmitValue("qty", r, rows[i].second, "", 0, 0, 0);
        }
    }
    std::vector<std::string> Column(const std::string& f, int frame) {
        std::vector<std::string> out;
        for (int r = 1; r <= call.StoreData->GetRowCount(frame); ++r)
            out.push_back(call.StoreData->GetFieldValue(f, r));
        return out;
    }
    platform::TXMLDocument doc;
    TDbCall call;
};

using Col = std::vector<std::string>;

TEST(DbCallFill, CopyAndGroupedCopy) {
    Session s;
    {
        Bound b(s, FillForm());
        b.Lines({{"A", "1"}, {"B", "2"}, {"A", "3"}});
        b.call.DoFillgrid("COPY LINES");  // by its name in any case
        EXPECT_EQ(b.Column("sitem", 3), (Col{"A", "B", "A"}));
        EXPECT_EQ(b.call.act_fgname, "3,fgcopy");
        EXPECT_EQ(b.call.fillgrid_targetdc, "dc3");
        b.call.DoFillgrid("fgcopy");  // not appending: the grid is filled again from row 1
        EXPECT_EQ(b.Column("sitem", 3), (Col{"A", "B", "A"}));
    }
    {
        Bound b(s, FillForm("item"));
        b.Lines({{"A", "1"}, {"B", "2"}, {"A", "3"}});
        b.call.DoFillgrid("fgcopy");
        EXPECT_EQ(b.Column("sitem", 3), (Col{"A", "B"}));
        EXPECT_EQ(b.Column("sqty", 3), (Col{"4", "2"}));
    }
    {  // blanks count as 0; a group value with a comma or a quote is a group of its own
        Bound b(s, FillForm("item"));
        b.Lines({{"A,1", ""}, {"O'B", "2"}, {"A,1", "3"}});
        b.call.DoFillgrid("fgcopy");
        EXPECT_EQ(b.Column("sitem", 3), (Col{"A,1", "O'B"}));
        EXPECT_EQ(b.Column("sqty", 3), (Col{"3", "2"}));
    }
    {  // a real non-number stops the grouped copy with the conversion error
        Bound b(s, FillForm("item"));
        b.Lines({{"A", "x1"}});
        EXPECT_THROW(b.call.DoFillgrid("fgcopy"), platform::Exception);
    }
    {  // an unknown name changes nothing
        Bound b(s, FillForm());
        b.Lines({{"A", "1"}});
        b.call.DoFillgrid("nosuch");
        EXPECT_EQ(b.call.StoreData->GetRowCount(3), 0);
    }
}

TEST(DbCallFill, AppendingAfterABlankFirstRow) {
    Session s;
    Bound b(s, FillForm("", "Append rows to grid"));
    TStoreData& sd = *b.call.StoreData;
    b.Lines({{"A", "1"}, {"B", "2"}});
    // The map's sources are item and qty; a single row whose qty is 0 is blank and goes.
    sd.SubmitValue("sitem", 1, "old", "", 0, 0, 0);
    pFld qty = b.call.Struct->GetField("qty");
    qty->Empty = false;
    b.call.activerow = -1;
    b.Lines({{"A", "0"}, {"B", "2"}});
    b.call.DoFillgrid("fgcopy");
    EXPECT_EQ(b.call.activerow, 1);
    EXPECT_EQ(b.Column("sitem", 3), (Col{"A", "B"}));
    // Two live rows: the fill goes on from row 3.
    b.Lines({{"C", "5"}});
    b.call.DoFillgrid("fgcopy");
    EXPECT_EQ(b.call.activerow, 3);
}

TEST(DbCallFill, MultiSelectRowsWithIdCompanions) {
    Session s;
    std::string xml = FillForm("", "Append selected rows to grid");
    // sitem becomes a source key, so a companion "__id" column gives its id.
    xml.replace(
        xml.find("<a3>Character</a3><a4>20</a4><a5>0</a5><a6>Accept</a6><a7/><a12>True</a12></sitem>"),
        std::string("<a3>Character</a3><a4>20</a4><a5>0</a5><a6>Accept</a6><a7/><a12>True</a12></sitem>")
            .size(),
        "<a3>Character</a3><a4>20</a4><a5>0</a5><a6>Accept</a6><a7/><a12>True</a12><a17>True</a17></sitem>");
    Bound b(s, xml);
    b.call.Struct->GetField("sitem")->SourceKey = true;
    b.call.StoreData->SubmitValue("sitem", 1, "kept", "", 0, 0, 0);
    const auto rows = platform::TXMLDocument::FromXML(
        "<GridList><r><ITEM>pen</ITEM><item__id>42</item__id><qty> 3 </qty></r>"
        "<r><Item>ink</Item><item__id>4x</item__id><QTY>5</QTY></r></GridList>");
    b.call.DoMultiSelectFillGrid(b.call.Struct->fgs.front().get(), rows.DocumentElement());
    EXPECT_EQ(b.Column("sitem", 3), (Col{"kept", "pen", "ink"}));
    const PFieldRec pen = b.call.StoreData->GetFieldRec("sitem", 2);
    ASSERT_NE(pen, nullptr);
    EXPECT_EQ(pen->IdValue, 42);
    EXPECT_EQ(b.call.StoreData->GetFieldRec("sitem", 3)->IdValue, 0);  // "4x" is no id
    EXPECT_EQ(b.call.StoreData->GetFieldValue("sqty", 2), " 3 ");      // an exact name keeps its text
    EXPECT_EQ(TDbCall::GetRowNodeValue(rows.DocumentElement().ChildElements()[0], "QTY"), " 3 ");
    EXPECT_EQ(TDbCall::GetRowNodeValue(rows.DocumentElement().ChildElements()[1], "item"), "ink");
}

TEST(DbCallFill, InitGridAndTheFillDuringValidation) {
    Session s;
    Bound b(s, FillForm("", "", true));
    TStoreData& sd = *b.call.StoreData;
    b.Lines({{"A", "1"}, {"B", "2"}});
    for (int frame : {0, 1, 9}) b.call.InitGrid(frame);  // outside the DCs or no grid: nothing
    EXPECT_EQ(sd.GetRowCount(2), 2);
    b.call.InitGrid(2);
    EXPECT_EQ(sd.GetRowCount(2), 0);
    b.call.InitGrid(2);  // an empty grid is cleared once more
    // The validator's fill of an empty grid runs the fill grids marked to run on save.
    b.Lines({{"C", "7"}});
    ASSERT_TRUE(b.call.Validate->ExecuteFillGrid);
    b.call.Validate->ExecuteFillGrid(3);
    EXPECT_EQ(b.Column("sitem", 3), (Col{"C"}));
    // The formula functions reach the same operations.
    b.call.Parser->OnInitGrid(3);
    EXPECT_EQ(sd.GetRowCount(3), 0);
    b.call.Parser->OnDoFillGrid("fgcopy");
    EXPECT_EQ(b.Column("sqty", 3), (Col{"7"}));
}

// A dependant that several fields of the filled DC share is recomputed once per refresh of the DC.
TEST(DbCallFill, SharedDependantRefreshedOnce) {
    Session s;
    Bound b(s, FillForm());
    std::vector<std::string> trace;
    s.dbm->gf->DoDebug->Msg = [&trace](const std::string& t) { trace.push_back(t); };
    for (const char* name : {"item", "qty"}) {
        TFld& f = *b.call.Struct->GetField(name);
        f.deps = std::make_unique<platform::TStringList>();
        f.deps->Add("docno");
    }
    b.Lines({{"A", "1"}, {"B", "2"}});
    trace.clear();
    b.call.DoFillGridRefresh(2);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "Refresh Field - docno Row No 1"), 1);
    s.dbm->gf->DoDebug->Msg = nullptr;  // the controller and the session trace as they end
}

}  // namespace
