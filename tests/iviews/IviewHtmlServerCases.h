/*
 * Runs iviews through TSorvoQuery on a live database and checks the HTML that comes out, in the
 * totals case against sums the same server computes in plain SQL. HtmlQuery prepares a query for
 * HTML output, the case executes it, and Probe appends a script to a copy of the file so that
 * Chromium hands back texts, colours and positions as JSON. Two cases fill a TStringGrid instead
 * and check the file that TXSMTP writes from it, one of them down to the attachment of a received
 * mail. Each case opens its own connection object, which has to outlive the queries and mailers
 * built on it.
 */
#pragma once
// The HTML report of the totals iview on every real server, read by headless Chromium: the browser's
// parsed document and, through a probe script, the computed styles and boxes of the rows and cells; the
// continued walk in portions; the grid-to-HTML file and its mail; the ledger details of a voucher.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "iviews/HtmlText.h"
#include "iviews/UConvSGridToHtml.h"
#include "platform/Base64.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Streams.h"
#include "tests/iviews/IviewXmlServerCases.h"
#include "tests/support/HeadlessChromium.h"
#include "tests/support/PublishPeers.h"
#include "tests/support/ServerCase.h"
#include "tests/support/SourceTree.h"
#include "transactions/uXSMTP.h"

namespace ivhtml {

using namespace platform;
using ivtotrun::Num;
using ivtotrun::Two;

// The XML totals iview with heading and footer lines and a caption outside the ANSI page.
inline std::string HtmlTotalsIview() {
    std::string x = ivxmlrun::XmlTotalsIview();
    // The bytes CE A9 are the UTF-8 form of U+03A9, decimal 937. The report file therefore has to
    // carry the letter as the numeric reference 937, while the browser's title reads it back as
    // the same two bytes.
    x = StringReplace(x, "<a2>rep report</a2>", "<a2>\xCE\xA9mega report</a2>");
    x = StringReplace(x, "<a11>true</a11></rep>",
                      "<a11>true</a11><b9>Heading one</b9><b10>Heading two</b10><b11>Heading three</b11>"
                      "<b15>Footer one</b15><b16>Footer two</b16></rep>");
    return x;
}

// The probe: after load, the rows of the report table with the computed style and box of each cell, the
// heading lines, and the b elements whose text is "x", as JSON in a pre element.
inline const char* ProbeScript() {
    // A heading element is as wide as the page, so box() measures the font element inside it; only
    // that box shows whether the text is centred. The weight is taken from a b element inside the
    // cell when there is one, because the cell's own style stays normal there. The bold counter
    // rises only if a value written as markup was parsed as markup.
    return "<script>window.addEventListener('load',function(){"
           "function box(e){var r=e.getBoundingClientRect(),s=getComputedStyle(e),b=e.querySelector('b');"
           "return {t:e.innerText,c:s.color,a:s.textAlign,l:r.left,r:r.right,y:r.top,"
           "w:b?getComputedStyle(b).fontWeight:s.fontWeight};}"
           "var o={rows:[],heads:[],bold:0,title:document.title,vw:document.documentElement.clientWidth};"
           "var t=document.getElementById('viewtable');"
           "for(var i=0;i<t.rows.length;i++){var tr=t.rows[i],cs=[];"
           "for(var j=0;j<tr.cells.length;j++)cs.push(box(tr.cells[j]));"
           "o.rows.push({bg:getComputedStyle(tr).backgroundColor,y:tr.getBoundingClientRect().top,cells:cs});"
           "}"
           "var hs=document.querySelectorAll('h3,h4,h5,h6');"
           "for(var k=0;k<hs.length;k++){var f=hs[k].querySelector('font')||hs[k];var b=box(f);"
           "b.tag=hs[k].tagName;o.heads.push(b);}"
           "var bs=t.querySelectorAll('b');for(var m=0;m<bs.length;m++)if(bs[m].textContent=='x')o.bold++;"
           "var p=document.createElement('pre');p.id='probe';p.textContent=JSON.stringify(o);"
           "document.body.appendChild(p);});</script>";
}

// The probe's JSON out of the dumped document.
inline TJSONValue ProbeResult(const std::string& dom) {
    // The script's own source survives in the dump too, but it never contains this opening tag
    // literally, so the search finds the element that the script created. The closing tag cannot
    // occur inside the JSON, since the browser escapes angle brackets in text. Without the element
    // the result is an empty object, which callers detect by the absent "rows" key.
    const std::string open = "<pre id=\"probe\">";
    const size_t a = dom.find(open);
    const size_t b = dom.find("</pre>", a);
    if (a == std::string::npos || b == std::string::npos) return TJSONValue::object();
    std::string text = dom.substr(a + open.size(), b - a - open.size());
    // The ampersand has to be decoded last. A cell showing the four characters of an escaped "less
    // than" arrives with its ampersand escaped once more; decoding ampersands first would turn it
    // into a bare bracket and hide the difference between text and markup.
    for (const auto& [entity, ch] : {std::pair<const char*, const char*>{"&lt;", "<"},
                                     {"&gt;", ">"},
                                     {"&nbsp;", "\xC2\xA0"},
                                     {"&amp;", "&"}})
        text = StringReplace(text, entity, ch, rfReplaceAll);
    return TJSONValue::parse(text);
}

inline std::string CellText(const TJSONValue& cell) {
    // Non-breaking spaces become blanks before trimming, so a cell holding nothing else reads as
    // empty. The sorting of rows into headings, data and footers relies on this.
    return Trim(StringReplace(cell["t"].get<std::string>(), "\xC2\xA0", " ", rfReplaceAll));
}

// The browser's reading of `file`, probed; a screenshot goes to the test's working folder.
inline TJSONValue Probe(const std::string& file, const std::string& screenshot) {
    // The script goes into a copy, so the report file keeps the bytes that callers compare, and
    // the screenshot shows the page without the probe's output. The script lands behind the
    // closing html tag, where an HTML parser still runs it as part of the body.
    const std::string probed = file + ".probe.htm";
    WriteFileBytes(probed, ReadFileBytes(file) + ProbeScript());
    ForceDirectories("html_screenshots");
    testsupport::ChromiumScreenshot(file, "html_screenshots/" + screenshot + ".png");
    WriteFileBytes("html_screenshots/" + screenshot + ".htm", ReadFileBytes(file));
    return ProbeResult(testsupport::ChromiumDumpDom(probed));
}

// Returns the query opened but not executed, so a case can still redirect the output or change the
// paging before ExecuteQuery. It has no grid attached. An empty `file` is for callers that send
// the document to the HTML code table instead.
inline std::unique_ptr<TSorvoQuery> HtmlQuery(ivtotrun::TotConn& c, const std::string& iview,
                                              const std::string& file) {
    auto q = std::make_unique<TSorvoQuery>(c.provider.get());
    q->xml = TXMLDocument::FromXML(iview);
    q->ShowAsHtml = true;
    q->Open("rep", "");
    q->SetStringGrid(nullptr);
    q->htmlFilePath = file;
    q->parser->RegisterVar("lines", 'n', "0");
    return q;
}

inline void HtmlReportMatchesTheServer(const testsupport::ServerSettings& s, const std::string& kind) {
    QO_REQUIRE_CHROMIUM();
    ivtotrun::TotConn c(s, kind, 300);
    // Order 1 gets an item that is itself markup. It must reach the page as visible text: the
    // bytes are checked for the escaped form, and the probe's bold counter must stay 0.
    c.db.admin().ExecuteDirect("update orders set item = '<b>x</b>' where id = 1");
    const std::string file = c.work / "rep.htm";
    auto q = HtmlQuery(c, HtmlTotalsIview(), file);
    ASSERT_TRUE(q->ExecuteQuery());
    const std::string bytes = ReadFileBytes(file);
    EXPECT_TRUE(ContainsStr(bytes, "<title>&#937;mega report</title>"));
    EXPECT_TRUE(ContainsStr(bytes, "&lt;b&gt;x&lt;/b&gt;"));
    EXPECT_TRUE(ContainsStr(bytes, "</tr>\r\n"));

    // The same document into the HTML code table.
    auto t = HtmlQuery(c, HtmlTotalsIview(), "");
    t->ToSaveHtmlInTable = true;
    t->HtmlTableName = "qohtml";
    t->HtmlJobId = "5";
    ASSERT_TRUE(t->ExecuteQuery());
    TStringStream stored;
    c.session->dbm->ReadMemo("htmlcode", "qohtml", "JobId = 5", stored);
    // The stored text goes through HtmlToAnsi before the comparison, so the two documents are held
    // equal after that conversion and not byte for byte as stored.
    EXPECT_TRUE(iviews::HtmlToAnsi(stored.DataString()) == bytes) << "the table holds the file's document";

    const TJSONValue o = Probe(file, kind + "_report");
    // Everything below reads keys of this object, so an absent probe result has to end the case
    // here.
    ASSERT_TRUE(o.contains("rows")) << "the probe did not run";
    EXPECT_EQ(o["title"].get<std::string>(), "\xCE\xA9mega report");
    EXPECT_EQ(o["bold"].get<int>(), 0) << "a value became markup";

    // The caption and the three heading lines, centred, in their colours.
    const TJSONValue& heads = o["heads"];
    // The probe collects h3 to h6 in document order, which includes the footer lines after the
    // table. Hence "at least 4", and only the first four are compared.
    ASSERT_GE(heads.size(), 4u);
    const double middle = o["vw"].get<double>() / 2;
    const char* colours[] = {"rgb(0, 0, 255)", "rgb(255, 165, 0)", "rgb(0, 0, 255)", "rgb(255, 165, 0)"};
    const char* texts[] = {"\xCE\xA9mega report", "Heading one", "Heading two", "Heading three"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(CellText(heads[i]), texts[i]);
        EXPECT_EQ(heads[i]["c"].get<std::string>(), colours[i]) << texts[i];
        // The centre of the text is the mean of its left and right edges: in a view 800 pixels
        // wide, a heading from 350 to 450 gives 400, which equals the middle. Up to 8 pixels of
        // difference are accepted.
        EXPECT_NEAR((heads[i]["l"].get<double>() + heads[i]["r"].get<double>()) / 2, middle, 8) << texts[i];
    }

    // Keyed by region and customer, with the sums of qty and amount as the value. The rollup's
    // null columns are looked up as empty strings: an empty customer means the region's total, and
    // both empty mean the grand total. The test data must therefore hold no empty region or
    // customer, or the keys would collide.
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> rollup;
    const std::string groups =
        kind == "postgre" ? " group by rollup(region, customer)" : " group by region, customer with rollup";
    for (const auto& row :
         c.Rows("select region, customer, sum(qty) as q, sum(amount) as a from orders" + groups))
        rollup[{row[0], row[1]}] = {row[2], row[3]};
    // Expected running totals: `ra` runs through the whole report and `rg` starts again with each
    // customer of a region. Amounts 10 and 20 for one customer and 5 for the next give ra 10, 30,
    // 35 and rg 10, 30, 5. The id in the ordering makes every row distinct, so that tied rows are
    // not summed together, and the outer ordering must match the report's, as rows are compared by
    // position.
    const auto server = c.Rows(
        "select id, region, customer, item, amount, sum(amount) over (order by region, customer, id) as ra, "
        "sum(amount) over (partition by region, customer order by id) as rg from orders order by region, "
        "customer, "
        "id");

    const TJSONValue& rows = o["rows"];
    ASSERT_GT(rows.size(), server.size());
    const TJSONValue& head = rows[0];
    ASSERT_EQ(head["cells"].size(), 12u);
    // This is the colour 55519A in decimal: 55 is 85, 51 is 81 and 9A is 154.
    EXPECT_EQ(head["bg"].get<std::string>(), "rgb(85, 81, 154)");
    EXPECT_EQ(CellText(head["cells"][5]), "amount");
    for (const TJSONValue& cell : head["cells"]) {
        EXPECT_EQ(cell["c"].get<std::string>(), "rgb(255, 255, 255)");
        EXPECT_EQ(cell["w"].get<std::string>(), "700");
    }
    // Compares a cell's left and right edges with those of the "amount" heading. Footer rows have
    // fewer cells than the heading row, so a wrong column span would shift their amount out of its
    // column even when the text is right.
    const auto sameBox = [&](const TJSONValue& cell, const std::string& where) {
        EXPECT_NEAR(cell["l"].get<double>(), head["cells"][5]["l"].get<double>(), 0.5) << where;
        EXPECT_NEAR(cell["r"].get<double>(), head["cells"][5]["r"].get<double>(), 0.5) << where;
    };
    const std::string maroon = "rgb(128, 0, 0)";
    std::string region, customer;
    double customerHeadTop = 0;
    bool firstOfGroup = false;
    size_t data = 0;
    int regionFooters = 0, customerFooters = 0, advFooters = 0, grand = 0;
    // A row's kind is told from its cell count and its first filled cell, and the order of the
    // branches matters. Region footers and the grand total are recognised by their caption before
    // the test for 7 cells, which would otherwise be able to claim them as customer footers. A row
    // that fits no branch is passed over; the counts after the loop reveal a kind that was missed.
    for (size_t r = 1; r < rows.size(); ++r) {
        const TJSONValue& cells = rows[r]["cells"];
        // Gives an empty string past the end of a row, so the branches can ask for any column of a
        // short footer row.
        const auto text = [&](size_t i) { return i < cells.size() ? CellText(cells[i]) : std::string(); };
        const std::string where = "row " + std::to_string(r);
        if (cells.size() == 12 && !text(0).empty()) {
            ASSERT_LT(data, server.size());
            // Advances through the server's rows in step with the data rows of the page. The
            // assertion above keeps the index in range if the page has too many.
            const auto& w = server[data++];
            ASSERT_EQ(text(0), w[0]) << where;
            // Compared with the last customer heading seen, so a row placed under the wrong
            // heading fails even if its own values are right.
            ASSERT_EQ(text(2), customer) << where;
            ASSERT_EQ(text(3), w[3]) << where;
            ASSERT_EQ(text(5), Two(w[4])) << where;
            ASSERT_EQ(text(8), Two(w[5])) << where;
            ASSERT_EQ(text(7), Two(w[6])) << where;
            const char* const words[] = {"Created", "Approved", "Review"};
            // The expected status follows from the id modulo 3: id 7 leaves 1, which is
            // "Approved", and id 300 leaves 0, "Created".
            ASSERT_EQ(text(9), words[std::stoi(w[0]) % 3]) << "the workflow status of " << where;
            EXPECT_EQ(cells[5]["a"].get<std::string>(), "right") << where;
            EXPECT_EQ(cells[3]["a"].get<std::string>(), "left") << where;
            EXPECT_EQ(cells[5]["c"].get<std::string>(), "rgb(255, 0, 0)") << "the conditional font";
            if (firstOfGroup) {
                // Only the first data row after a customer heading is compared by height, to show
                // that the heading is drawn above its group.
                EXPECT_LT(customerHeadTop, rows[r]["y"].get<double>()) << where;
            }
            firstOfGroup = false;
            if (data == 1) sameBox(cells[5], where);
        } else if (cells.size() == 12 && !text(1).empty()) {
            region = text(1);
        } else if (cells.size() == 12 && !text(2).empty()) {
            customer = text(2);
            EXPECT_EQ(cells[2]["c"].get<std::string>(), maroon);
            customerHeadTop = rows[r]["y"].get<double>();
            firstOfGroup = true;
        } else if (StartsStr("Total", text(1))) {
            ++regionFooters;
            EXPECT_EQ(text(1), "Total " + region);
            // Element 1 of the rollup value is the amount and element 0 the quantity. Using at()
            // makes a region unknown to the server throw, where operator[] would add an empty
            // entry.
            EXPECT_EQ(text(5), Two(rollup.at({region, ""})[1])) << where;
            EXPECT_EQ(cells[5]["c"].get<std::string>(), maroon);
            sameBox(cells[5], where);
        } else if (text(1) == "Grand Total") {
            ++grand;
            EXPECT_EQ(r, rows.size() - 1) << "the grand total is the last row";
            EXPECT_EQ(text(5), Two(rollup.at({"", ""})[1]));
            EXPECT_EQ(cells[1]["c"].get<std::string>(), "rgb(0, 128, 0)");
            sameBox(cells[5], where);
        } else if (cells.size() == 7) {
            ++customerFooters;
            EXPECT_EQ(text(5), Two(rollup.at({region, customer})[1])) << where;
            // Both sides pass through Num because the page and the driver may write the same
            // quantity differently.
            EXPECT_EQ(Num(text(4)), Num(rollup.at({region, customer})[0])) << where;
            EXPECT_EQ(cells[5]["c"].get<std::string>(), maroon);
            sameBox(cells[5], where);
        } else if (cells.size() == 2 && text(1) == "1.50") {
            ++advFooters;
            EXPECT_EQ(text(0), region);
        }
    }
    // The loop alone would accept a page that lacks rows; these counts require every order once,
    // one grand total and one footer per group.
    EXPECT_EQ(data, server.size());
    EXPECT_EQ(grand, 1);
    const int regions = static_cast<int>(c.Rows("select distinct region from orders").size());
    EXPECT_EQ(regionFooters, regions);
    EXPECT_EQ(advFooters, regions);
    EXPECT_EQ(customerFooters,
              static_cast<int>(c.Rows("select distinct region, customer from orders").size()));
    // The footer lines and the document's end.
    EXPECT_TRUE(ContainsStr(bytes, "<h4><font color=\"Orange\">Footer one</font></h4>"));
    EXPECT_TRUE(EndsStr("</body>\r\n</html>\r\n", bytes));
}

// A pivot report: the script pads every row of the table to the cells of its first row.
// Amounts by region with the items as pivot columns, grouped "A" (i0, i1) and "B&C" (the others).
inline std::string PivotIview() {
    // The pivot column joins group and item with a caret, so item i0 gives "A^i0" and i2 gives
    // "B&C^i2". The ampersand is an entity in the iview's XML, reaches the server as a plain
    // character, and has to be escaped again on its way into the page.
    return ivq::IviewXml(
        "rep", "<a51>-1</a51><a11>true</a11>",
        ivq::SqlNode("sql1", "q1", "ReportSql",
                     "select region, concat(case when item in ('i0', 'i1') then 'A' else "
                     "'B&amp;C' end, '^', item) as pivot, amount from orders order by region, id") +
            ivq::QueryCol("q1", "region", "Character") + ivq::QueryCol("q1", "pivot", "Character") +
            ivq::QueryCol("q1", "amount", "Numeric", 2, 80, "<a8>True</a8>"));
}

inline void PivotHtmlRowsArePadded(const testsupport::ServerSettings& s, const std::string& kind) {
    QO_REQUIRE_CHROMIUM();
    ivtotrun::TotConn c(s, kind, 500);
    const std::string file = c.work / "pivot.htm";
    auto q = HtmlQuery(c, PivotIview(), file);
    ASSERT_TRUE(q->ExecuteQuery());
    const std::string bytes = ReadFileBytes(file);
    EXPECT_TRUE(ContainsStr(bytes, "<body onload=\"InsertTableCellsForPivot()\">"));
    // The probe's load listener is registered after the body's own onload handler, because its
    // script stands at the end of the file. It therefore sees the table once the padding has run.
    const TJSONValue o = Probe(file, kind + "_pivot");
    const TJSONValue& rows = o["rows"];
    ASSERT_GT(rows.size(), 3u);
    const size_t first = rows[0]["cells"].size();
    EXPECT_EQ(first, 3u);  // the ungrouped columns and the groups A and B
    EXPECT_TRUE(ContainsStr(bytes, "><b>A</b></td>"));
    EXPECT_TRUE(ContainsStr(bytes, "><b>B&amp;C</b></td>")) << "a pivot value is escaped";
    // Later rows may be wider than the first, whose group headings each cover several item
    // columns, but none may be narrower.
    for (size_t r = 1; r < rows.size(); ++r) EXPECT_GE(rows[r]["cells"].size(), first) << "row " << r;
    EXPECT_TRUE(ContainsStr(CellText(rows[rows.size() - 1]["cells"][0]), "Grand Total"));
}

// A walk of 1,000 rows continued in portions of at most 100 rows gives the document of one walk, as HTML
// and as XML; the call that reaches the end writes the totals.
inline void ContinuedWalkEqualsOneWalk(const testsupport::ServerSettings& s, const std::string& kind) {
    ivtotrun::TotConn c(s, kind, 1000);
    TGeneralFunctions& g = c.gf();
    const std::string iview = ivtotrun::TotalsIview();
    const auto run = [&](bool html, bool portions, const std::string& file) {
        // The switch belongs to the connection's shared settings, so it is set before the query is
        // made and cleared at the end of the run; otherwise the next run would inherit it.
        g.PerfIview = portions;
        auto q = html ? HtmlQuery(c, iview, file) : std::make_unique<TSorvoQuery>(c.provider.get());
        if (!html) {
            q->xml = TXMLDocument::FromXML(iview);
            q->Open("rep", "");
        }
        if (portions) q->pagesize = 0;
        // The lambda returns a string, so the checks inside it have to be EXPECT: an ASSERT
        // returns without a value and would not compile here.
        EXPECT_TRUE(q->ExecuteQuery());
        int calls = 0;
        const auto dataRows = [&] {
            size_t n = 0;
            // Counts just the rows that start with a bar, which are the data rows; total rows are
            // left out of the portion size.
            for (const std::string& row : ivxmlrun::DataAndTotalRows(*q)) n += row[0] == '|' ? 1 : 0;
            return n;
        };
        size_t before = dataRows();
        while (portions && !q->Endoffile) {
            if (html) {
                // Each HTML run needs a file name of its own, since a document left by an earlier
                // run would fail this check.
                EXPECT_FALSE(FileExists(file)) << "the document is written at the end";
            }
            q->CopyToGridCont();
            const size_t now = dataRows();
            if (!html && !q->Endoffile) {
                EXPECT_LE(now - before, 100u);
            }
            before = now;
            ++calls;
        }
        if (portions) {
            // ExecuteQuery delivers the first 100 of the 1,000 rows, and nine continuations of 100
            // bring the other 900.
            EXPECT_EQ(calls, 9);
        }
        g.PerfIview = false;
        return html ? ReadFileBytes(file) : q->Data.Xml();
    };
    const std::string whole = run(true, false, c.work / "whole.htm");
    const std::string parts = run(true, true, c.work / "parts.htm");
    EXPECT_TRUE(ContainsStr(whole, "<b>Grand Total</b>"));
    EXPECT_EQ(whole.size(), parts.size());
    // Compared as a plain condition, so that a difference does not print two whole documents; the
    // sizes above give the first hint.
    EXPECT_TRUE(whole == parts);
    const std::string wholeXml = run(false, false, "");
    const std::string partsXml = run(false, true, "");
    EXPECT_TRUE(ContainsStr(wholeXml, "gtot"));
    EXPECT_TRUE(wholeXml == partsXml);
}

// The path leads into the source tree, so a run that updates the golden file changes the
// checked-in fixture.
inline std::string GoldenPath() {
    return testsupport::SourcePath("tests/fixtures/iviews/grid_to_html.htm");
}

// The report grid of a small run written by the converter (compared with the golden file) and mailed.
inline void GridFileMatchesTheGoldenAndIsMailed(const testsupport::ServerSettings& s,
                                                const std::string& kind) {
    ivtotrun::TotConn c(s, kind, 12);
    const std::string iview = ivq::IviewXml(
        "rep", "<a51>-1</a51><a11>true</a11><b9>Sales</b9>",
        ivq::SqlNode("sql1", "q1", "ReportSql",
                     "select region, customer, id, amount from orders order by region, customer, id") +
            ivq::QueryCol("q1", "region", "Character") + ivq::QueryCol("q1", "customer", "Character") +
            ivq::QueryCol("q1", "id", "Numeric", 0, 60, "<a21>True</a21>") +
            ivq::QueryCol("q1", "amount", "Numeric", 2, 80, "<a8>True</a8>") +
            ivtot::Subtotal("st1", "region", 0, "{region}", "Total {region}"));
    // Declared before the query and the mailer because both refer to it; locals are destroyed in
    // reverse order, so the grid goes last.
    TStringGrid grid;
    auto q = c.Query(grid, iview);
    ASSERT_TRUE(q->ExecuteQuery());
    TXSMTP m;
    m.sg = &grid;
    m.StructName = "rep";
    WireIviewHtmlMail(m, *q);
    m.Qopro = c.provider.get();
    m.LoadIviewHeadings();
    EXPECT_EQ(m.Heading1, "Sales");
    const std::string file = c.work / "grid.htm";
    m.OnWriteIviewHtml(file);
    const std::string bytes = ReadFileBytes(file);
    // FF FE is the byte order mark of UTF-16 little endian. The golden file holds the decoded
    // text, so the comparison is made after DecodeText.
    ASSERT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    const std::string text = DecodeText(bytes, TTextEncoding::Utf16LE);
    // With this variable set the fixture is overwritten before it is read, and the comparison
    // below then sets the text against itself.
    if (std::getenv("QO_UPDATE_GOLDEN")) WriteFileBytes(GoldenPath(), text);
    if (!testsupport::ChromiumProgram().empty()) {  // for a person's look; nothing depends on it
        ForceDirectories("html_screenshots");
        testsupport::ChromiumScreenshot(file, "html_screenshots/" + kind + "_grid.png");
    }
    EXPECT_EQ(text, ReadFileBytes(GoldenPath()));
    EXPECT_TRUE(ContainsStr(text, "<font color=\"Green\""));
    // 800000 is the same maroon as the rgb(128, 0, 0) that the browser reports for the footers of
    // the HTML report.
    EXPECT_TRUE(
        ContainsStr(text, "<font color=\"#800000\" face=\"Tahoma\" style = \"font-size:11px\"><b><u>Total"));
    EXPECT_FALSE(ContainsStr(text, ">id<")) << "the hidden column is left out";

    // "IVIEW AS HTML" through the SMTP sink carries the file.
    TempFolder mailDir;
    testsupport::SmtpSink sink(mailDir / "mails", {});
    TGeneralFunctions& g = c.gf();
    g.MailHost = "127.0.0.1";
    g.MailPort = std::to_string(sink.Port());
    g.MailFrom = "app@example.test";
    ForceDirectories(g.StartPath);
    m.StructType = "iview";
    const TXMLDocument node = TXMLDocument::FromXML(
        "<param task=\"email\"><mailto>a@x.test</mailto><cc></cc><subject>Report</subject><attach>IVIEW AS "
        "HTML</attach><msoutlook>false</msoutlook></param>");
    EXPECT_EQ(m.SendMail(node.DocumentElement()), "");
    const std::vector<std::string> mails = sink.Mails();
    ASSERT_EQ(mails.size(), 1u);
    const std::string& mail = mails[0];
    const size_t name = mail.find("rep.htm\"");
    ASSERT_NE(name, std::string::npos) << mail.substr(0, 2000);
    // The file name stands in the headers of the attachment's part, the next blank line ends those
    // headers, and the 4 skips that line's two CR LF pairs. The part ends at a line starting with
    // two hyphens; Base64 has no hyphen, so the data cannot be cut short. Its line breaks are
    // removed before decoding.
    const size_t body = mail.find("\r\n\r\n", name) + 4;
    const size_t end = mail.find("\r\n--", body);
    const std::string attached =
        DecodeBase64(StringReplace(mail.substr(body, end - body), "\r\n", "", rfReplaceAll));
    EXPECT_TRUE(attached == bytes) << mail.substr(name - 200, 400) << "\n"
                                   << attached.size() << " " << bytes.size();
}

// The grid of a pivot run written by the converter: its heading row spans each group of pivot columns.
inline void PivotGridFileHasItsGroupRow(const testsupport::ServerSettings& s, const std::string& kind) {
    ivtotrun::TotConn c(s, kind, 500);
    TStringGrid grid;
    auto q = c.Query(grid, PivotIview());
    ASSERT_TRUE(q->ExecuteQuery());
    TXSMTP m;
    m.sg = &grid;
    m.StructName = "rep";
    WireIviewHtmlMail(m, *q);
    const std::string file = c.work / "pivotgrid.htm";
    m.OnWriteIviewHtml(file);
    const std::string text = ReadTextFile(file, TTextEncoding::Utf16LE);
    const size_t first = text.find("<tr bgcolor=#55519A>");
    ASSERT_NE(first, std::string::npos);
    // Cuts out the first heading row alone, so that spans and captions in later rows cannot
    // satisfy the checks. Group A spans its 2 items i0 and i1, and B&C spans the 3 others.
    const std::string row = text.substr(first, text.find(" </tr>", first) - first);
    EXPECT_TRUE(ContainsStr(row, "colspan=\"2\"")) << row;
    EXPECT_TRUE(ContainsStr(row, "colspan=\"3\"")) << row;
    EXPECT_TRUE(ContainsStr(row, "<b>A</b>") && ContainsStr(row, "<b>B&amp;C</b>")) << row;
}

// The ledger details of a voucher from live tables: the reference line, the narration wrapped at 65
// characters with its quoted text whole, and the other ledgers of the voucher.
inline void LedgerDetailsOfAVoucher(const testsupport::ServerSettings& s, const std::string& kind) {
    // Voucher 5 has two lines, Cash on the credit side and Sales O'Brien on the debit side;
    // voucher 6 has Cash only. Asked on behalf of the cash ledger, the first has one other ledger
    // to list and the second none.
    ivrun::Conn c(s, kind, [](db::IDbConnection& a) {
        a.ExecuteDirect("create table trans1 (trans1id integer)");
        a.ExecuteDirect(
            "create table trans2 (trans1id integer, mid integer, dbamount decimal(12,2), cramount "
            "decimal(12,2), "
            "dbcr varchar(5))");
        a.ExecuteDirect("create table master (masterid integer, mname varchar(40))");
        a.ExecuteDirect("insert into trans1 values (5), (6)");
        a.ExecuteDirect("insert into master values (1, 'Cash'), (2, 'Sales O''Brien')");
        a.ExecuteDirect(
            "insert into trans2 values (5, 1, 0, 250, 'Cr'), (5, 2, 250, 0, 'Db'), (6, 1, 10, 0, 'Db')");
    });
    auto q = std::make_unique<TSorvoQuery>(c.provider.get());
    // The quoted name is 61 characters long and fits a line of 65, but the 30 characters before it
    // would push it over the limit. The wrap therefore has to break before the quote. All 147
    // characters need at least three lines.
    const std::string narration =
        "Being goods sold on credit to \"Acme Trading and Manufacturing Company Limited of the North\" as "
        "per "
        "invoice forty-two with the agreed discount terms";
    std::string r;
    const double day = EncodeDate(2026, 3, 4);
    // The ledger is given in capitals although the table has "Cash", and it still has to be left
    // out of the list.
    q->GetLedgerDetails("R1", day, "", 0, "", narration, 5, "CASH", r);
    const std::string ref =
        "Ref. No: R1              Ref Dt.:" + DateToStr(day, c.gf().ShortDateFormat) + "~";
    ASSERT_EQ(r.rfind(ref, 0), 0u) << r;
    // Read back from the server, since the number of decimals in the text is the driver's choice.
    const std::string debit = c.Rows("select dbamount from trans2 where mid = 2")[0][0];
    const std::string ledger = "~~Sales O'Brien " + debit + " Db";
    ASSERT_TRUE(EndsStr(ledger, r)) << r;
    // What remains between the reference line and the ledger list. Both ends must have been
    // asserted first, because the length is unsigned and would wrap around if they did not fit.
    const std::string wrapped = r.substr(ref.size(), r.size() - ref.size() - ledger.size());
    std::string joined;
    int lines = 0;
    for (const std::string& line : SplitString(wrapped, "~")) {
        EXPECT_LE(line.size(), 65u) << line;
        joined += line;
        ++lines;
    }
    EXPECT_GE(lines, 3);
    // Joining the lines without a separator must restore the narration exactly, so the wrap may
    // neither drop nor add a blank at a break.
    EXPECT_EQ(joined, narration);
    EXPECT_TRUE(ContainsStr(wrapped, "\"Acme Trading and Manufacturing Company Limited of the North\""));

    // Empty references and zero dates add nothing; a voucher without other ledgers has no narration.
    std::string none;
    q->GetLedgerDetails("", 0, "", 0, "", "Short", 6, "Cash", none);
    EXPECT_EQ(none, "");
    std::string cheque;
    q->GetLedgerDetails("", 0, "CH9", 0, "Bank A", "Short", 5, "Cash", cheque);
    // The cheque number is padded to a fixed width, so CH9 is followed by one blank fewer than R1
    // above. The zero date leaves its label with nothing behind it, and the short narration stays
    // on one line.
    EXPECT_EQ(cheque, "Chq. No: CH9             Chq Dt.: Bank :Bank A~Short" + ledger);
}

}  // namespace ivhtml

// A case function added to ivhtml runs only once its name is listed here.
#define QO_IVIEW_HTML_CASES(Suite, key, kind)                                                     \
    QO_SERVER_CASES(Suite, key, kind, ivhtml, HtmlReportMatchesTheServer, PivotHtmlRowsArePadded, \
                    ContinuedWalkEqualsOneWalk, GridFileMatchesTheGoldenAndIsMailed,              \
                    PivotGridFileHasItsGroupRow, LedgerDetailsOfAVoucher)
