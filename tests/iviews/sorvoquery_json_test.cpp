// The iview result as JSON for mobile and web clients on scripted sessions: one whole text per family
// (mobile plain, mobile pivot, web first call, web later page, web totals on top), compared with the
// goldens in tests/fixtures/iviewjson (QO_UPDATE_GOLDEN=1 rewrites them); and the rules the goldens do not
// show: the row text template, template-only columns, members written again in a pivot row, the three
// group heading walks side by side, the envelope counts and the wire form of cell values.
#include <gtest/gtest.h>

#include "platform/Process.h"
#include "tests/iviews/IviewOutputSupport.h"
#include "tests/iviews/IviewTotalsSupport.h"
#include "tests/iviews/QueryTestSupport.h"
#include "tests/platform/JsonTreeReader.h"

using namespace platform;
using ivq::FakeSession;
using jsontree::Names;
using jsontree::Text;

namespace {

using ivout::Columns;
using ivout::Field;
using ivout::kRows;
using ivout::RegionCity;
using ivout::RowList;

// Xml leaves both JSON switches off, which gives the heading test a result to compare the other
// two with.
enum class Mode { Xml, Mobile, Web };

// A query of `mode` over the rows, opened on the definition; `setUp` runs before the walk.
std::unique_ptr<TSorvoQuery> RunJson(FakeSession& s, Mode mode, const std::string& header,
                                     const std::string& parts,
                                     const std::function<void(TSorvoQuery&)>& setUp = {},
                                     std::vector<db::Column> fields = {}, RowList rows = kRows) {
    // Tests that give no fields get region, city and amount, which match the default rows. A test
    // with fields of its own must also give rows with the same number of values.
    if (fields.empty()) fields = {Field("region"), Field("city"), Field("amount", TFieldType::ftFloat)};
    // Captures copies, because the session keeps this handler after the function has returned and
    // its parameters are gone.
    s.fake->onQuery = [fields, rows](const std::string&,
                                     const db::Params&) -> std::unique_ptr<db::IDbResult> {
        return xdstest::Rows(fields, rows);
    };
    // The flag and the language belong to the session and are set before the definition is opened.
    // English is only a fallback, so a test can choose another language before it calls this
    // helper.
    if (mode == Mode::Mobile) s.gf().MobileWSFlag = true;
    if (s.gf().Applanguage.empty()) s.gf().Applanguage = "English";
    auto q = ivq::OpenedQuery(*s.provider, ivq::IviewXml("rep", "<a51>-1</a51>" + header, parts));
    if (mode == Mode::Mobile) {
        q->ShowAsJson = true;
    } else if (mode == Mode::Web) {
        q->SmartView = true;
        q->ShowAsJsonForWeb = true;
        // The web defaults are those of a first call. They are set before `setUp` runs, so a test
        // can still turn them into a later call with firsttime = "no".
        q->firsttime = "yes";
        q->structxml.clear();
    }
    if (setUp) setUp(*q);
    // The order matters: InitJsonVars comes after all the switches and `setUp`, so that it sees
    // their final values, and before ExecuteQuery, which fills the JSON.
    q->SetStringGrid(nullptr);
    q->InitJsonVars();
    // An EXPECT, since the fatal ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_TRUE(q->ExecuteQuery());
    return q;
}

// The mobile result is a tree that is complete after the run. The web result is a text that the
// tests get from SetTotalRowsJSONforWeb, which closes the envelope.
std::string MobileText(TSorvoQuery& q) {
    return q.JsonData->ToString();
}

// The text parses with a standard parser, and reads back into a tree.
std::unique_ptr<TJSONTree> Parsed(const std::string& text) {
    // Two readers are used for a reason: the strict parser decides whether the text is valid JSON,
    // and the tree keeps the order of members and names that occur more than once, both of which
    // the tests check.
    EXPECT_TRUE(nlohmann::json::accept(text)) << text;
    return jsontree::ReadTree(text);
}

const std::string kPivotFields = "select k, pivot, v from t";

// The definition names three columns only. The pivot columns, such as p_v_3_v, are not listed
// here; they arise from the values of "pivot" during the run.
std::string PivotParts() {
    return ivq::SqlNode("sql1", "q1", "ReportSql", kPivotFields) + ivq::QueryCol("q1", "k", "Character") +
           ivq::QueryCol("q1", "pivot", "Character") +
           ivq::QueryCol("q1", "v", "Numeric", 0, 100, "<a8>True</a8>");
}

// The part before "^" becomes the heading over a block of pivot columns: 2025 covers Jan and Feb,
// 2026 has Jan alone. The two records of "a" merge into one row, so three records give two rows.
std::unique_ptr<TSorvoQuery> RunPivot(FakeSession& s, Mode mode) {
    return RunJson(s, mode, "", PivotParts(), {},
                   {Field("k"), Field("pivot"), Field("v", TFieldType::ftFloat)},
                   {{"a", "2025^Jan", "1"}, {"a", "2025^Feb", "2"}, {"b", "2026^Jan", "3"}});
}

// The region heading and the city footer captions coloured.
std::string Coloured(std::string parts) {
    // This relies on the exact beginning of the captions that RegionCity writes. If that text
    // changes, nothing is replaced, the colours are missing and the golden no longer matches.
    parts = StringReplace(parts, "<a4>{region}", "<a4 fcolor=\"clGreen\">{region}");
    return StringReplace(parts, "<a5>Total of", "<a5 fcolor=\"clNavy\">Total of");
}

TEST(JsonResult, GoldenTextsPerFamily) {
    const std::string link =
        "<hyperlinks cat=\"hyperlinks\"><h1 source=\"city\" sname=\"cityview\" pop=\"true\" "
        "load=\"false\"/></hyperlinks>";
    const std::string actions = "<actions><open desc=\"Open the order\" apply=\"t\"/></actions>";
    const std::string fonts = "<a22><c1 textstyle=\"Arial,t,f,f,clRed,f,10\">{T}</c1></a22>";
    {
        // Each family runs in a block with a session of its own, because session settings such as
        // the mobile flag or the pagination would otherwise carry over into the next one.
        SCOPED_TRACE("mobile plain");
        FakeSession s;
        auto q =
            RunJson(s, Mode::Mobile, "<a11>true</a11>",
                    Columns("", "<a55>open</a55>") + RegionCity("", "") + link + actions, [](TSorvoQuery& q) {
                        // The city is missing from the field list although the template uses it,
                        // so the golden also covers a column that feeds the text without a member
                        // of its own.
                        q.QoFldList = std::make_unique<TStringList>();
                        q.QoFldList->Add("region");
                        q.QoFldList->Add("amount");
                        q.QoTxtList = std::make_unique<TStringList>();
                        q.QoTextList = ":city is in :region. (:amount)";
                    });
        ivout::ExpectGolden("iviewjson", "mobile_plain.json", MobileText(*q));
    }
    {
        SCOPED_TRACE("mobile pivot");
        FakeSession s;
        auto q = RunPivot(s, Mode::Mobile);
        ivout::ExpectGolden("iviewjson", "mobile_pivot.json", MobileText(*q));
    }
    {
        SCOPED_TRACE("web first call");
        FakeSession s;
        auto q = RunJson(s, Mode::Web, "<a11>true</a11>",
                         Columns("<a12>~clBlue</a12>", fonts) + Coloured(RegionCity("", "")) + link);
        // The report's caption and lines are added after the run and before
        // SetTotalRowsJSONforWeb, which returns the finished text.
        q->SetCompPropsJSONforWeb(
            TXMLDocument::FromXML("<rh caption=\"Sales\" align=\"center\"><title font=\"Arial\"/><line "
                                  "size=\"2\">Page {pageno}</line></rh>")
                .DocumentElement());
        ivout::ExpectGolden("iviewjson", "web_first.json", q->SetTotalRowsJSONforWeb());
    }
    {
        SCOPED_TRACE("web later page");
        FakeSession s;
        // Page 2 at 20 rows a page out of 24 in total. The fake session returns its rows whatever
        // the page, so these numbers affect what is written about the page and not which rows come
        // back.
        s.gf().IViewSQLPagination = true;
        s.gf().pagination_pagesize = 20;
        s.gf().pagination_pageno = 2;
        s.gf().pagination_totalrows = 24;
        auto q = RunJson(s, Mode::Web, "", Columns(), [](TSorvoQuery& q) {
            q.firsttime = "no";
            q.pagesize = 20;
        });
        ivout::ExpectGolden("iviewjson", "web_later.json", q->SetTotalRowsJSONforWeb());
    }
    {
        SCOPED_TRACE("web totals on top");
        FakeSession s;
        s.gf().DisplayTotRows = false;
        const std::string lineSpace = "<a18>true</a18>";
        std::string parts = Columns() + RegionCity("", " totalontop=\"True\"");
        // The element goes inside the subtotal, just before its closing tag. If the tag were not
        // found, insert would throw std::out_of_range and the test would fail at once.
        parts.insert(parts.find("</st1>"), lineSpace);
        auto q = RunJson(s, Mode::Web, "<a11>true</a11>", parts);
        ivout::ExpectGolden("iviewjson", "web_totalsontop.json", q->SetTotalRowsJSONforWeb());
    }
}

TEST(JsonResult, MobileDocumentReadsBack) {
    FakeSession s;
    // The session's language ends up in the member name in lower case, which is why the column
    // entry below has "caption_french".
    s.gf().Applanguage = "French";
    auto q = RunJson(s, Mode::Mobile, "<a11>true</a11>", Columns() + RegionCity("", ""));
    const auto doc = Parsed(MobileText(*q));
    EXPECT_EQ(Names(*doc), (std::vector<std::string>{"headrow", "row", "GrandTotal"}));
    const TJSONTree& head = *doc->FindNode("headrow");
    // The order is part of the check: the row's own members first, then one entry for each column,
    // then the counts.
    EXPECT_EQ(Names(head),
              (std::vector<std::string>{"rowno", "qorowtype", "qop__font", "region", "city", "amount",
                                        "reccount", "pagesize", "totalrows", "datarows"}));
    EXPECT_EQ(Names(*head.FindNode("amount")),
              (std::vector<std::string>{"amount", "caption_french", "width", "dec", "align", "ordno",
                                        "runningtotal", "type", "hide"}));
    // Headers and footers go to the XML result and take their row numbers: N, A, rows, Total of A, ...
    const TJSONTree& rows = *doc->FindNode("row");
    std::vector<std::string> numbers;
    for (const auto& r : rows.Members()) numbers.push_back(Text(*r.Node, "rowno"));
    // The gaps are rows that go to the XML only. Rows 1 and 2 are the headers; 5 and 6 close one
    // city and open the next; 8 to 11 are two footers and two headers at the change of region; 13
    // and 14 are the last footers before the grand total at 15.
    EXPECT_EQ(numbers, (std::vector<std::string>{"3", "4", "7", "12", "15"}));
    EXPECT_EQ(Text(*rows.Members().back().Node, "qorowtype"), "gtot");
    EXPECT_EQ(Text(*rows.Members().back().Node, "amount"), "31.50");
    // With a grand total, the "GrandTotal" member repeats the whole row array and not just its
    // last row.
    EXPECT_EQ(doc->FindNode("GrandTotal")->ToString(), rows.ToString());
    // The count takes in the header and footer rows that went to the XML, so it is 15 although the
    // array has five members.
    EXPECT_EQ(Text(head, "reccount"), "15");
}

TEST(JsonResult, RowTextTemplate) {
    // All the cases are read against the first data row, with region N, city A and amount 10.00.
    // The amount goes in as formatted, with its two decimals.
    struct Case {
        const char* tmpl;
        const char* text;
    } cases[] = {
        {":city is here", "Ais here"},           // the blank after a placeholder is consumed
        {"In :region.", "In N."},                // a full stop stays
        {":CITY and :City", ":CITY and :City"},  // capital placeholders stay
        {":amountx", "10.00x"},                  // the front of a longer name
        {"   ", ""},                             // a blank text adds no member
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tmpl);
        FakeSession s;
        auto q = RunJson(s, Mode::Mobile, "", Columns(), [&](TSorvoQuery& q) { q.QoTextList = c.tmpl; });
        const auto doc = Parsed(MobileText(*q));
        const TJSONTree& first = *doc->FindNode("row")->Members()[0].Node;
        // A missing member is read as an empty text. The blank template is checked that way, so
        // this line does not tell a missing member from an empty one.
        EXPECT_EQ(first.FindText("qotxtlist") ? *first.FindText("qotxtlist") : "", std::string(c.text));
    }
}

TEST(JsonResult, TemplateOnlyColumnsFillTheTextButWriteNoMember) {
    FakeSession s;
    auto q = RunJson(s, Mode::Mobile, "", Columns(), [](TSorvoQuery& q) {
        // Only region is in the field list. City and amount are known to the template alone, so
        // they must have neither an entry in the head nor a member in the row.
        q.QoFldList = std::make_unique<TStringList>();
        q.QoFldList->Add("region");
        q.QoTxtList = std::make_unique<TStringList>();
        q.QoTextList = ":city :amount";
    });
    const auto doc = Parsed(MobileText(*q));
    const TJSONTree& head = *doc->FindNode("headrow");
    EXPECT_EQ(head.FindNode("city"), nullptr);
    EXPECT_EQ(head.FindNode("amount"), nullptr);
    // The order number counts the written columns, so region is first.
    EXPECT_EQ(Text(*head.FindNode("region"), "ordno"), "1");
    const TJSONTree& row = *doc->FindNode("row")->Members()[0].Node;
    // The last column is template-only: the text still closes the row.
    EXPECT_EQ(Names(row), (std::vector<std::string>{"rowno", "region", "qotxtlist"}));
    // The blank in ":city :amount" is consumed together with the placeholder before it, so "A" and
    // "10.00" touch.
    EXPECT_EQ(Text(row, "qotxtlist"), "A10.00");
}

TEST(JsonResult, PivotRowsWriteChangedMembersAgainAtTheEnd) {
    for (Mode mode : {Mode::Mobile, Mode::Web}) {
        FakeSession s;
        auto q = RunPivot(s, mode);
        const std::string text = mode == Mode::Mobile ? MobileText(*q) : q->SetTotalRowsJSONforWeb();
        auto doc = Parsed(text);
        // The web text wraps head and rows in "data", while in the mobile text they stand at the
        // top.
        const TJSONTree& data = mode == Mode::Mobile ? *doc : *doc->FindNode("data");
        const TJSONTree& first = *data.FindNode("row")->Members()[0].Node;
        // "k" keeps its place (same text); "pivot" and "v" changed and moved behind the pivot columns.
        EXPECT_EQ(Names(first), (std::vector<std::string>{"rowno", "k", "p_v_3_v", "pivot", "v", "p_v_4_v"}))
            << text;
        // The row started with the January record. February belongs to the same row and brought a
        // new value for "pivot", and the reader must find that last value only once.
        EXPECT_EQ(Text(first, "pivot"), "2025^Feb");
        if (mode == Mode::Web) {
            // Searched in the raw text because the closing brace matters: the pivot mark has to be
            // the last member of its object.
            EXPECT_NE(text.find(",\"pivot\":{\"pivot\":\"true\"}}"), std::string::npos);
        }
    }
}

// The heads of one result as sn/snno/ghead/en/enno lines.
std::vector<std::string> Heads(const TJSONTree& pg, bool web) {
    std::vector<std::string> out;
    const auto line = [&](const TJSONTree& h) {
        out.push_back(Text(h, "sn") + "/" + Text(h, web ? "@snno" : "snno") + "/" + Text(h, "ghead") + "/" +
                      Text(h, "en") + "/" + Text(h, web ? "@enno" : "enno"));
    };
    for (const auto& m : pg.Members()) {
        if (m.Node->IsArray())
            for (const auto& e : m.Node->Members()) line(*e.Node);
        else
            line(*m.Node);
    }
    return out;
}

TEST(JsonResult, TheThreeHeadingWalksSideBySide) {
    // Columns a (hidden), b and c sharing G, d and e; fixed rows 2, no pivot.
    const std::string parts = ivq::SqlNode("sql1", "q1", "ReportSql", "select a, b, c, d, e from t") +
                              ivq::QueryCol("q1", "a", "Character", 0, 100, "<a21>True</a21>") +
                              ivq::QueryCol("q1", "b", "Character", 0, 100, "<a62>G</a62>") +
                              ivq::QueryCol("q1", "c", "Character", 0, 100, "<a62>G</a62>") +
                              ivq::QueryCol("q1", "d", "Character") + ivq::QueryCol("q1", "e", "Character");
    const std::vector<db::Column> fields{Field("a"), Field("b"), Field("c"), Field("d"), Field("e")};
    const RowList rows{{"1", "2", "3", "4", "5"}};
    const auto run = [&](FakeSession& s, Mode mode) {
        return RunJson(s, mode, "<a60>2</a60>", parts, {}, fields, rows);
    };
    // One session for each mode, since the mobile flag stays set on a session once it has been
    // used. They are declared before the queries and so outlive them.
    FakeSession xs, ms, ws;
    auto xq = run(xs, Mode::Xml);
    auto mq = run(ms, Mode::Mobile);
    auto wq = run(ws, Mode::Web);
    std::vector<std::string> xmlHeads;
    const TXMLNode pg = xq->Data.DocumentElement().FindNode("headrow").FindNode("pivotghead");
    ASSERT_TRUE(pg);
    // Built in the same sn/snno/ghead/en/enno shape as Heads gives, so the XML and mobile lists
    // can be compared directly.
    for (const TXMLNode& h : pg.ChildElements())
        xmlHeads.push_back(h.FindNode("sn").Text() + "/" + h.Attribute("snno") + "/" +
                           h.FindNode("ghead").Text() + "/" + h.FindNode("en").Text() + "/" +
                           h.Attribute("enno"));
    const auto mobile = Parsed(MobileText(*mq));
    const auto web = Parsed(wq->SetTotalRowsJSONforWeb());
    const TJSONTree* webPg = web->FindNode("data")->FindNode("headrow")->FindNode("pivotghead");
    ASSERT_NE(webPg, nullptr);
    // The XML and mobile walks leave the hidden column out; the web walk gives it an ungrouped entry.
    EXPECT_EQ(xmlHeads, (std::vector<std::string>{"2/1/G/4/2", "4/3//5/3", "5/4//6/4"}));
    EXPECT_EQ(Heads(*mobile->FindNode("headrow")->FindNode("pivotghead"), false), xmlHeads);
    // Here the hidden column is counted as well, so the same group reads "2/2/G/4/3": the outer
    // positions stay the same and the numbers are one higher.
    EXPECT_EQ(Heads(*webPg, true),
              (std::vector<std::string>{"1/1//2/1", "2/2/G/4/3", "4/4//5/4", "5/5//6/5"}));
    // Four heads, but one member name: the web form must not repeat the name in the object.
    EXPECT_EQ(Names(*webPg), (std::vector<std::string>{"head"}));
}

TEST(JsonResult, WebPivotHeadsGiveTheLastColumnNoEntry) {
    FakeSession s;
    auto q = RunPivot(s, Mode::Web);
    const auto doc = Parsed(q->SetTotalRowsJSONforWeb());
    const TJSONTree* pg = doc->FindNode("data")->FindNode("headrow")->FindNode("pivotghead");
    ASSERT_NE(pg, nullptr);
    // k, pivot, v, then the blocks 2025 (Jan, Feb) and 2026 (Jan) at positions 4 to 6.
    EXPECT_EQ(Heads(*pg, true),
              (std::vector<std::string>{"1/1//2/1", "2/2//3/2", "3/3//4/3", "4/4/2025/6/5"}));
    FakeSession m;
    auto mq = RunPivot(m, Mode::Mobile);
    const auto mobile = Parsed(MobileText(*mq));
    const TJSONTree* mpg = mobile->FindNode("headrow")->FindNode("pivotghead");
    ASSERT_NE(mpg, nullptr);
    // The mobile form writes each head as a member of its own, so the same name has to come back
    // four times.
    EXPECT_EQ(Names(*mpg), (std::vector<std::string>{"head", "head", "head", "head"}));
}

TEST(JsonResult, EnvelopeCounts) {
    // 12 data rows in three regions, each closed by a footer row (no header caption).
    RowList rows;
    for (const char* region : {"N", "S", "W"})
        for (int i = 1; i <= 4; ++i) rows.push_back({region, "c" + std::to_string(i), std::to_string(i)});
    // The empty argument leaves out the header caption, and no grand total is switched on. The
    // rows are thus 3 * 4 = 12 data rows plus 3 footers, 15 in all.
    const std::string parts = Columns() + ivtot::Subtotal("st1", "region", 0, "", "Total {region}");
    struct Case {
        const char* name;
        bool paged;
        std::string firsttime;
        const char* reccount;
        std::vector<std::string> members;
    } cases[] = {
        {"page size 20", true, "yes", "12", {"reporthf", "headrow", "row"}},
        {"no pagination", false, "yes", "15", {"reporthf", "headrow", "row"}},
        {"a later call", false, "no", "15", {"row"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSession s;
        s.gf().IViewSQLPagination = c.paged;
        auto q = RunJson(
            s, Mode::Web, "", parts,
            [&](TSorvoQuery& q) {
                q.firsttime = c.firsttime;
                // The page size is set only in the case with pagination, so the other two run with
                // the value the query starts with.
                if (c.paged) q.pagesize = 20;
            },
            {}, rows);
        const auto doc = Parsed(q->SetTotalRowsJSONforWeb());
        EXPECT_EQ(Names(*doc), (std::vector<std::string>{"data", "pagesize", "reccount"}));
        EXPECT_EQ(Names(*doc->FindNode("data")), c.members);
        // The row array holds the footers in all three cases. Only the count beside it differs: 12
        // for the first paged call, which counts data rows, and 15 otherwise.
        EXPECT_EQ(doc->FindNode("data")->FindNode("row")->Count(), 15u);
        EXPECT_EQ(Text(*doc->FindNode("reccount"), "reccount"), c.reccount);
    }
}

TEST(JsonResult, CellValuesKeepTheirCharactersOnTheWire) {
    FakeSession s;
    // A quote, the control character U+0001 and a backslash: three characters that must be escaped
    // inside a JSON string.
    const std::string bad = std::string("q\"\x01") + "\\";
    auto q = RunJson(
        s, Mode::Web, "",
        ivq::SqlNode("sql1", "q1", "ReportSql", "select t from t") + ivq::QueryCol("q1", "t", "Character"),
        {}, {Field("t")}, {{"a\\\r\nb"}, {"c\rd"}, {"e\tf"}, {bad}});
    const std::string text = q->SetTotalRowsJSONforWeb();
    // Looks at the text itself, before a parser turns the escapes back. The pair of carriage
    // return and line feed must already be a single \n on the wire, and the backslash must be
    // doubled.
    EXPECT_NE(text.find(R"("t":"a\\\nb")"), std::string::npos) << text;
    const nlohmann::json j = nlohmann::json::parse(text);
    const auto& rows = j["data"]["row"];
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0]["t"], "a\\\nb");
    // A lone carriage return also becomes a line feed, while the tab and the control character
    // come through unchanged.
    EXPECT_EQ(rows[1]["t"], "c\nd");
    EXPECT_EQ(rows[2]["t"], "e\tf");
    EXPECT_EQ(rows[3]["t"], bad);
    // Python's reader decodes the same values (printed as their UTF-8 bytes in hex).
    TProcessOptions options;
    options.Input = text;
    options.CaptureOutput = true;
    // Error output stays out of the captured text, which is compared in full below.
    options.MergeErrors = false;
    const TProcessResult py = RunAndWait(
        "python3",
        {"-c", "import json,sys\nfor r in json.load(sys.stdin)['data']['row']: print(r['t'].encode().hex())"},
        options);
    ASSERT_EQ(py.ExitCode, 0);
    std::string want;
    for (const std::string& v : {std::string("a\\\nb"), std::string("c\nd"), std::string("e\tf"), bad}) {
        // Writes the high half of each byte and then the low half in lower case, as Python's hex()
        // does; "a" is 0x61 and gives "61". The unsigned type keeps bytes from 128 up from
        // becoming negative indexes.
        for (unsigned char ch : v) want += "0123456789abcdef"[ch >> 4], want += "0123456789abcdef"[ch & 15];
        want += "\n";
    }
    EXPECT_EQ(py.Output, want);
}

TEST(JsonResult, NamesAndCaptionsWithSpecialCharactersReadBack) {
    // A column whose name holds a quote, a backslash and a line break, captioned with those and U+0001.
    const std::string name = "we\"i\\rd\nname", caption = "Am\"ount \\ \x01 x\ny";
    const std::string parts =
        ivq::SqlNode("sql1", "q1", "ReportSql", "select x from t") +
        "<c1 cat=\"querycol\"><a1>q1</a1><a2>we&quot;i\\rd\nname</a2><a3>Am&quot;ount \\ "
        "&#x1; x\ny</a3><a4>Character</a4><a5>0</a5><a17>100</a17></c1>";
    for (Mode mode : {Mode::Mobile, Mode::Web}) {
        SCOPED_TRACE(mode == Mode::Mobile ? "mobile" : "web");
        FakeSession s;
        auto q = RunJson(s, mode, "", parts, {}, {Field(name)}, {{"v"}});
        // These two checks stop the test if the definition was not read as meant. Otherwise a
        // wrong name would look like an error in the JSON.
        ASSERT_EQ(q->Cols.size(), 1u);
        ASSERT_EQ(q->Cols[0]->columnname, name);
        const auto doc = Parsed(mode == Mode::Mobile ? MobileText(*q) : q->SetTotalRowsJSONforWeb());
        const TJSONTree& data = mode == Mode::Mobile ? *doc : *doc->FindNode("data");
        const TJSONTree* entry = data.FindNode("headrow")->FindNode(name);
        ASSERT_NE(entry, nullptr);
        // The mobile entry keeps the caption under the name of the column itself, and the web
        // entry keeps it under "#text". The difficult name therefore occurs twice in the mobile
        // head, as the entry and inside it.
        EXPECT_EQ(Text(*entry, mode == Mode::Mobile ? name : "#text"), caption);
        EXPECT_EQ(Text(*data.FindNode("row")->Members()[0].Node, name), "v");
    }
}

}  // namespace
