// The template renderer and the text exports over rows given by the test: bands and their order, page
// breaks with page headers and reprinted headers, master-detail parameters, sums, display formats, the
// expressions that print empty, and the dot-matrix grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "platform/Strings.h"
#include "printing/report/ReportExport.h"
#include "printing/report/ReportRenderer.h"

namespace {

using report::TPreparedReport;
using report::TReportRows;

std::string Q(const std::string& s) {  // a template attribute: quotes and angle brackets escaped
    std::string out;
    for (char c : s) {
        // An ampersand passes through unescaped, so an entity already in the text, such as
        // &amp;amp;, reaches the template as an entity and the XML parser decodes it.
        if (c == '"')
            out += "&quot;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// Only the text goes through Q. The extra attributes are pasted in raw, so they must already be
// valid XML. The 20-pixel box at 0,0 exactly fills the 20-pixel bands of Template(), so a memo
// never makes a band taller.
std::string Memo(const std::string& name, const std::string& text, const std::string& extra = "") {
    return "<TfrxMemoView Name=\"" + name + "\" Left=\"0\" Top=\"0\" Width=\"200\" Height=\"20\" Text=\"" +
           Q(text) + "\" " + extra + "/>";
}

// Masters 1 and 2 with 10 detail rows each (amounts id*10+k); page 100 x 90 mm, margins 10 mm: 13 bands
// of 20 pixels to a page.
std::string Template() {
    // The page body is 90 - 2 * 10 = 70 mm, about 264.6 pixels at 96 to the inch, which gives the
    // 13 bands with less than 5 pixels to spare. The page numbers expected in the tests follow
    // from this, so changing a height, a margin or the row count moves them. The two queries
    // differ in how their parameter gets its value: a fixed Value for the master, an Expression
    // over the current master row for the detail.
    return "<TfrxReport><TfrxDataPage Name=\"Data\">"
           "<TfrxDBXQuery Name=\"DBXQuery1\" SQL.Text=\"master\"><Parameters><item Name=\"recordid\" "
           "Value=\"7\"/></Parameters></TfrxDBXQuery>"
           "<TfrxDBXQuery Name=\"DBXQuery2\" SQL.Text=\"detail\"><Parameters><item Name=\"id\" "
           "Expression=\"" +
           Q("<DBXQuery1.\"id\">") +
           "\"/></Parameters></TfrxDBXQuery></TfrxDataPage>"
           "<TfrxReportPage Name=\"Page1\" PaperWidth=\"100\" PaperHeight=\"90\" LeftMargin=\"10\" "
           "TopMargin=\"10\" RightMargin=\"10\" BottomMargin=\"10\">"
           "<TfrxReportTitle Name=\"T\" Top=\"0\" Height=\"20\">" +
           Memo("title", "Title [Date]") +
           "</TfrxReportTitle>"
           "<TfrxPageHeader Name=\"PH\" Top=\"20\" Height=\"20\">" +
           Memo("ph", "Page [Page#] of [TotalPages#]") +
           "</TfrxPageHeader>"
           "<TfrxMasterData Name=\"MasterData1\" Top=\"60\" Height=\"20\" DataSet=\"DBXQuery1\">" +
           Memo("cust", "[DBXQuery1.\"custname\"]") +
           "</TfrxMasterData>"
           "<TfrxHeader Name=\"H\" Top=\"90\" Height=\"20\" ReprintOnNewPage=\"True\">" +
           Memo("hc", "[Amount]", "ExpressionDelimiters=\"\"") +
           "</TfrxHeader>"
           "<TfrxDetailData Name=\"DetailData1\" Top=\"120\" Height=\"20\" DataSet=\"DBXQuery2\">" +
           Memo("amt", "[<DBXQuery2.\"amount\">]",
                "DisplayFormat.Kind=\"fkNumeric\" DisplayFormat.FormatStr=\"0.00\"") +
           "<TfrxBarCodeView Name=\"bc\"/></TfrxDetailData>"
           "<TfrxFooter Name=\"F\" Top=\"150\" Height=\"20\">" +
           Memo("ft", "Sub [SUM(<DBXQuery2.\"amount\">,DetailData1)][Unknown(1)]") +
           "</TfrxFooter>"
           "<TfrxReportSummary Name=\"S\" Top=\"200\" Height=\"20\">" +
           Memo("tot", "Total [SUM(<DBXQuery2.\"amount\">,DetailData1)] [Unknown(1)]") +
           "</TfrxReportSummary><TfrxChild Name=\"C\"/></TfrxReportPage></TfrxReport>";
}

// Runs the whole rendering in its constructor, so a test only reads the results. The renderer is
// local to the constructor, so the callbacks that capture this do not outlive the object. The
// members they fill are declared further down but are already built when the constructor body
// starts.
struct Rendered {
    Rendered() {
        // A constructor cannot hold an ASSERT, which returns from the function, so a failed load
        // is reported and the run goes on.
        EXPECT_TRUE(t.LoadFromString(Template()));
        report::TReportRenderer r(t, canvas);
        // A fixed clock makes the text of [Date] predictable: 5 March 2024 prints day first, as
        // 05/03/2024.
        r.Now = platform::EncodeDate(2024, 3, 5);
        r.Trace = [this](const std::string& s) { trace.push_back(s); };
        r.OpenQuery = [this](const report::TReportObject& q,
                             const std::vector<std::pair<std::string, std::string>>& params) {
            TReportRows rows;
            // The SQL text is just a key here that tells the two queries apart. Each call also
            // records the parameter it was given, which later shows how often and in what order
            // the queries were opened.
            if (q.SQL() == "master") {
                opened.push_back("master " + params.at(0).first + "=" + params.at(0).second);
                rows.Columns = {"id", "custname"};
                rows.Rows = {{"1", "Acme"}, {"2", "Bolt"}};
            } else {
                opened.push_back("detail " + params.at(0).first + "=" + params.at(0).second);
                rows.Columns = {"amount"};
                // The amounts depend on the id received: id 1 gives 11 to 20 and id 2 gives 21 to
                // 30. A detail query opened with the wrong master row would therefore show up in
                // the amounts and in the sums.
                for (int k = 1; k <= 10; ++k)
                    rows.Rows.push_back({std::to_string(std::stoi(params.at(0).second) * 10 + k)});
            }
            // Every column is typed as a string, so the sums and the 0.00 format have to work from
            // numeric text.
            rows.Types.assign(rows.Columns.size(), platform::TFieldType::ftString);
            return rows;
        };
        r.Prepare(prepared);
    }
    // The texts of a view on each page, "page:text".
    std::vector<std::string> Texts(const std::string& name) const {
        // The result keeps the page order and, within a page, the order in which the items were
        // prepared. Pages are numbered from 1, and a view printed several times gives several
        // entries.
        std::vector<std::string> out;
        for (size_t p = 0; p < prepared.Pages.size(); ++p)
            for (const report::TPreparedItem& i : prepared.Pages[p].Items)
                if (i.Name == name) out.push_back(std::to_string(p + 1) + ":" + i.Text);
        return out;
    }
    report::TReportTemplate t;
    platform::TRecordingCanvas canvas;
    TPreparedReport prepared;
    std::vector<std::string> trace, opened;
};

TEST(ReportRenderer, BandsRowsSumsAndPages) {
    Rendered r;
    // Fatal, because the checks below index Pages[0].
    ASSERT_EQ(r.prepared.Pages.size(), 3u);
    // Prepared pages are measured in points: 100 mm / 25.4 * 72 = 283.46.
    EXPECT_NEAR(r.prepared.Pages[0].Width, 283.46, 0.01);
    EXPECT_EQ(r.Texts("title"), std::vector<std::string>{"1:Title 05/03/2024"});
    EXPECT_EQ(r.Texts("ph"), (std::vector<std::string>{"1:Page 1 of 3", "2:Page 2 of 3", "3:Page 3 of 3"}));
    EXPECT_EQ(r.Texts("cust"), (std::vector<std::string>{"1:Acme", "2:Bolt"}));
    // The detail query follows its master's row; the header prints as written and again on a new page.
    EXPECT_EQ(r.opened, (std::vector<std::string>{"master recordid=7", "detail id=1", "detail id=2"}));
    // Page 1 holds the title, page header, master row, header and 9 rows. Page 2 opens with the
    // reprinted header for Acme's tenth row, and then Bolt's own header follows, hence two
    // entries. Page 3 has only the reprint. The empty ExpressionDelimiters leave [Amount] as
    // literal text.
    EXPECT_EQ(r.Texts("hc"),
              (std::vector<std::string>{"1:[Amount]", "2:[Amount]", "2:[Amount]", "3:[Amount]"}));
    const std::vector<std::string> amounts = r.Texts("amt");
    ASSERT_EQ(amounts.size(), 20u);
    // Drops the "1:" page prefix.
    EXPECT_EQ(amounts.front().substr(2), "11.00");
    EXPECT_EQ(amounts.back(), "3:30.00");
    // The footer sum starts afresh for each master: 11 to 20 add up to 155 and 21 to 30 to 255.
    // The summary below runs over both, 155 + 255 = 410. Its trailing space is the one written
    // before [Unknown(1)], which itself prints nothing.
    EXPECT_EQ(r.Texts("ft"), (std::vector<std::string>{"2:Sub 155", "3:Sub 255"}));
    EXPECT_EQ(r.Texts("tot"), std::vector<std::string>{"3:Total 410 "});
    // Page 1: the title above the page header above the master row above the header above the first row.
    auto top = [&](const std::string& name) {
        for (const report::TPreparedItem& i : r.prepared.Pages[0].Items)
            if (i.Name == name) return i.Y;
        // Written as -1.0 because both returns of the lambda must deduce the same type, the double
        // of Y.
        return -1.0;
    };
    EXPECT_LT(top("title"), top("ph"));
    EXPECT_LT(top("ph"), top("cust"));
    EXPECT_LT(top("cust"), top("hc"));
    EXPECT_LT(top("hc"), top("amt"));
    // Every row lies inside the page's margins.
    for (const report::TPreparedPage& p : r.prepared.Pages)
        for (const report::TPreparedItem& i : p.Items) EXPECT_LE(i.Y + i.H, p.Height - 28.3);
    // What is not drawn or evaluated is traced once.
    auto count = [&](const std::string& line) { return std::count(r.trace.begin(), r.trace.end(), line); };
    // The expression is met three times, in two footers and the summary, and the barcode once for
    // each of the 20 detail rows, so a count of 1 proves that repeats are suppressed.
    EXPECT_EQ(count("Report expression not evaluated: Unknown(1)"), 1);
    EXPECT_EQ(count("Report object not drawn: TfrxBarCodeView"), 1);
    EXPECT_EQ(count("Report object not drawn: TfrxChild"), 1);
}

// The band has no data set; RowCount makes it print once, so no OpenQuery is needed. Sizes in the
// template are pixels and the results are points, at 0.75 point to a pixel: 20 pixels become 15
// points, 40 become 30.
TEST(ReportRenderer, StretchedViewsPushTheViewsBelowThem) {
    report::TReportTemplate t;
    ASSERT_TRUE(t.LoadFromString(
        "<TfrxReport><TfrxReportPage Name=\"P\"><TfrxMasterData Name=\"M\" Height=\"40\" RowCount=\"1\" "
        "Stretched=\"True\"><TfrxMemoView Name=\"long\" Left=\"0\" Top=\"0\" Width=\"60\" Height=\"20\" "
        "StretchMode=\"smMaxHeight\" Text=\"one two three four five six seven eight\"/>"
        "<TfrxMemoView Name=\"below\" Left=\"0\" Top=\"20\" Width=\"60\" Height=\"20\" "
        "ShiftMode=\"smWhenOverlapped\" "
        "Text=\"b\"/><TfrxMemoView Name=\"beside\" Left=\"100\" Top=\"20\" Width=\"60\" Height=\"20\" "
        "ShiftMode=\"smWhenOverlapped\" Text=\"c\"/><TfrxMemoView Name=\"low\" Left=\"200\" Top=\"0\" "
        "Width=\"60\" "
        "Height=\"40\" VAlign=\"vaBottom\" Text=\"d\"/></TfrxMasterData>"
        "<TfrxFooter Name=\"F\" Height=\"10\"/></TfrxReportPage></TfrxReport>"));
    platform::TRecordingCanvas canvas;
    report::TReportRenderer r(t, canvas);
    TPreparedReport out;
    r.Prepare(out);
    ASSERT_EQ(out.Pages.size(), 1u);
    std::map<std::string, report::TPreparedItem> items;
    for (const report::TPreparedItem& i : out.Pages[0].Items) items[i.Name] = i;
    // The eight words do not fit on one line of 45 points, so the box grows past its designed 15.
    EXPECT_GT(items["long"].H, 15);
    // This view sits directly under the long one and is pushed to its new bottom edge. The next
    // one has the same ShiftMode but starts at Left 100, clear of the long view's 60-pixel width,
    // so it stays at its designed 15 points.
    EXPECT_NEAR(items["below"].Y, items["long"].Y + items["long"].H, 0.01);
    EXPECT_NEAR(items["beside"].Y, items["long"].Y + 15, 0.01);
    // Bottom-aligned text: the box's height less one line (12 points) and the gaps.
    EXPECT_NEAR(items["low"].TextTop, 30 - 12 - 2 * report::kTextGapY, 0.01);
}

TEST(ReportRenderer, RichAndHtmlViewsBecomeStyledTexts) {
    report::TReportTemplate t;
    ASSERT_TRUE(t.LoadFromString(
        "<TfrxReport><TfrxReportPage Name=\"P\"><TfrxMasterData Name=\"M\" Height=\"100\" RowCount=\"1\">"
        "<TfrxRichView Name=\"r\" Width=\"200\" Height=\"20\" Text=\"{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 "
        "First\\par Second \\{x\\}}\"/>"
        "<TfrxHtmlView Name=\"h\" Top=\"30\" Width=\"300\" Height=\"60\" HTML=\"" +
        Q("<p>plain <b>bold</b> <i><font color=\"#ff0000\">red</font></i></p><p>next&amp;line</p>"
          "<table><tr><td>a</td><td>b</td></tr></table><img src=\"data:image/png;base64,bad\">") +
        "\"/></TfrxMasterData></TfrxReportPage></TfrxReport>"));
    platform::TRecordingCanvas canvas;
    report::TReportRenderer r(t, canvas);
    TPreparedReport out;
    r.Prepare(out);
    ASSERT_EQ(out.Pages.size(), 1u);
    std::vector<std::string> texts;
    for (const report::TPreparedItem& i : out.Pages[0].Items) {
        // Bold is tested first, so a run both bold and italic would be listed as b.
        std::string style = i.Font.Style & platform::fsBold     ? "b"
                            : i.Font.Style & platform::fsItalic ? "i"
                                                                : "-";
        // The color value keeps red in its lowest byte, so HTML #ff0000 arrives as 0x0000FF.
        if (i.Font.Color == 0x0000FF) style += "red";
        texts.push_back(i.Name + ":" + i.Text + ":" + style);
    }
    // The rich view stays one item, with its paragraph break as a newline, while the HTML view
    // gives one item for each run of equal style. Cells of a table row are separated by an item of
    // two spaces, and the image with unreadable data adds no item.
    EXPECT_EQ(texts, (std::vector<std::string>{"r:First\nSecond {x}:-", "h:plain :-", "h:bold:b", "h: :-",
                                               "h:red:ired", "h:next&line:-", "h:a:-", "h:  :-", "h:b:-"}));
    // Lines follow each other down the view.
    EXPECT_LT(out.Pages[0].Items[1].Y, out.Pages[0].Items[5].Y);
    // Items 1, 5 and 6 are "plain ", "next&line" and "a", the first runs of the two paragraphs and
    // of the table row.
    EXPECT_LT(out.Pages[0].Items[5].Y, out.Pages[0].Items[6].Y);
}

TEST(ReportExport, DotMatrixPutsTextsAtTheirCells) {
    TPreparedReport r;
    for (int p = 0; p < 2; ++p) {
        report::TPreparedPage& page = r.Pages.emplace_back();
        // A cell is therefore 144 / 20 = 7.2 points wide and 60 / 5 = 12 points high.
        page.Width = 144, page.Height = 60;  // 20 columns, 5 lines
        report::TPreparedItem a;
        a.Text = "Page " + std::to_string(p + 1);
        a.X = 0, a.Y = 0, a.W = 72, a.H = 12;
        report::TPreparedItem b = a;
        b.Text = "12.50";
        // The box covers columns 10 to 19 on the third line. Right-aligned, the five characters of
        // 12.50 start at column 15, which gives the 15 spaces expected below.
        b.X = 72, b.Y = 24, b.Align = platform::TTextAlign::Right;
        report::TPreparedItem c = a;
        c.Text = "wrapped words here";
        // At 50 points the box is just under 7 columns wide, so each word takes its own line. The
        // text starts on the fourth line and is not cut at its 12-point height, but "here" would
        // need a sixth line and is dropped at the end of the page.
        c.Y = 36, c.W = 50;
        page.Items = {a, b, c};
    }
    // Each page gives exactly its 5 lines, blank ones included, and the next page follows without
    // a form feed.
    EXPECT_EQ(report::ExportDotMatrix(r),
              "Page 1\r\n\r\n               12.50\r\nwrapped\r\nwords\r\n"
              "Page 2\r\n\r\n               12.50\r\nwrapped\r\nwords\r\n");
}

}  // namespace
