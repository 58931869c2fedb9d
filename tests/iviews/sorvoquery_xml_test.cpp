// The iview result as an XML document on scripted sessions: one whole document per feature family
// (plain rows, groups, totals on top, advanced lines, cell fonts, the group heading in the XML and the
// SmartView form), compared with the goldens in tests/fixtures/iviewxml (QO_UPDATE_GOLDEN=1 rewrites them);
// and the rules that the goldens do not show.
#include <gtest/gtest.h>

#include "tests/iviews/IviewOutputSupport.h"
#include "tests/iviews/IviewTotalsSupport.h"
#include "tests/iviews/QueryTestSupport.h"

using namespace platform;
using ivq::FakeSession;

namespace {

using ivout::Columns;
using ivout::Field;
using ivout::kRows;
using ivout::RegionCity;
using ivout::RowList;

// Installs the scripted rows before the query opens, then runs setUp between opening and
// ExecuteQuery, so a case can change the opened query object before the result is built. An empty
// setUp is skipped. A false return is reported with EXPECT because gtest's ASSERT macros need a
// void function; the text is still returned for comparison.
std::string RunXml(FakeSession& s, const std::string& header, const std::string& parts,
                   const std::function<void(TSorvoQuery&)>& setUp = {}) {
    // The handler ignores the SQL text and its parameters, so every case gets the same rows and
    // the documents differ only through the definition and setUp.
    s.fake->onQuery = [](const std::string&, const db::Params&) -> std::unique_ptr<db::IDbResult> {
        return xdstest::Rows({Field("region"), Field("city"), Field("amount", TFieldType::ftFloat)}, kRows);
    };
    auto q = ivq::OpenedQuery(*s.provider, ivq::IviewXml("rep", "<a51>-1</a51>" + header, parts));
    if (setUp) setUp(*q);
    EXPECT_TRUE(q->ExecuteQuery());
    return q->Data.Xml();
}

TEST(XmlResult, GoldenDocumentsPerFeature) {
    // The inner footer tags are escaped so that they stay text within expr; unescaped, they would
    // parse as a child element. The variables seen and closing, assigned there, are the ones that
    // :seen and :closing name in the header and footer lines.
    const std::string adv =
        "<adv><expr>seen := {yes}\n&lt;footer&gt;\nclosing := region\n&lt;/footer&gt;</expr>"
        "<header><l1><city>:seen</city></l1></header>"
        "<footer><l1><region>:closing</region><amount>2.5</amount></l1></footer></adv>";
    // The two styles differ in their last item: 10 in the first, left empty in the second.
    const std::string fonts =
        "<a22><c1 textstyle=\"Arial,t,f,f,clRed,f,10\">{F}</c1><c2 "
        "textstyle=\"Tahoma,f,t,f,clBlue,f,\">{T}</c2>"
        "</a22>";
    struct Case {
        const char* golden;
        std::string header, parts;
        std::function<void(TSorvoQuery&)> setUp;
    };
    // The groups and totalsontop cases differ only in the totalontop attribute, so comparing their
    // goldens shows its effect alone.
    const std::vector<Case> cases{
        {"plain.xml", "", Columns(), {}},
        {"groups.xml", "<a11>true</a11>", Columns() + RegionCity("", ""), {}},
        {"totalsontop.xml", "<a11>true</a11>", Columns() + RegionCity("", " totalontop=\"True\""), {}},
        {"advlines.xml", "", Columns() + RegionCity("", "", adv), {}},
        {"cellfonts.xml", "", Columns("", fonts), {}},
        {"groupheading.xml", "<a60>2</a60>", Columns("<a62>Place</a62>", "<a62>Place</a62>"), {}},
        {"smartview.xml", "<a60>2</a60>", Columns("<a21>True</a21>", "<a62>Money</a62>"),
         [](TSorvoQuery& q) { q.SmartView = true; }},
    };
    // A new session for each case keeps settings and scripted handlers from leaking into the next;
    // the trace names the golden in a failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        FakeSession s;
        ivout::ExpectGolden("iviewxml", c.golden, RunXml(s, c.header, c.parts, c.setUp));
    }
}

// With 104 rows at 50 a page, page 3 holds rows 101 to 104, which is why four scripted rows fit
// and reccount must be 4 while totalrows stays 104.
TEST(XmlResult, HeadRowCountsFollowThePagination) {
    FakeSession s;
    s.gf().IViewSQLPagination = true;
    s.gf().pagination_pagesize = 50;
    s.gf().pagination_totalrows = 104;
    s.gf().pagination_pageno = 3;
    // The page size is set on the query as well as in the session settings, before execution.
    const std::string doc = RunXml(s, "", Columns(), [](TSorvoQuery& q) { q.pagesize = 50; });
    const TXMLDocument d = TXMLDocument::FromXML(doc);
    const TXMLNode head = d.DocumentElement().FindNode("headrow");
    // Fewer data rows than the page size: the count of the rows written.
    EXPECT_EQ(head.Attribute("reccount"), "4");
    EXPECT_EQ(head.Attribute("totalrows"), "104");
    EXPECT_EQ(head.Attribute("datarows"), "104");
    EXPECT_EQ(head.Attribute("pagesize"), "50");
}

// An XML name cannot start with a digit, so 1st cannot become an element. Opening happens outside
// the try block: the definition must load, and the error must come from ExecuteQuery.
TEST(XmlResult, ColumnNamesMustBeXmlNames) {
    FakeSession s;
    s.fake->onQuery = [](const std::string&, const db::Params&) -> std::unique_ptr<db::IDbResult> {
        return xdstest::Rows({Field("1st")}, {{"1"}});
    };
    auto q =
        ivq::OpenedQuery(*s.provider, ivq::IviewXml("rep", "<a51>-1</a51>",
                                                    ivq::SqlNode("sql1", "q1", "ReportSql", "select 1") +
                                                        "<c1 "
                                                        "cat=\"querycol\"><a1>q1</a1><a2>1st</a2><a3>1st</"
                                                        "a3><a4>Numeric</a4><a5>0</a5><a17>100</a17></c1>"));
    // Catching by hand lets the exact message be compared; without the explicit failure, a run
    // that throws nothing would pass.
    try {
        q->ExecuteQuery();
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "Column 1st is not a valid XML name");
    }
}

TEST(XmlResult, WorkflowWordsZeroOffAndBadNumbers) {
    FakeSession s;
    s.fake->onQuery = [](const std::string&, const db::Params&) -> std::unique_ptr<db::IDbResult> {
        // The qty field is not declared as float here although its column is Numeric, which lets
        // the text x reach the number conversion.
        return xdstest::Rows({Field("app_desc", TFieldType::ftFloat), Field("qty"), Field("name")},
                             {{"1", "0", "a"}, {"0", "x", "a"}});
    };
    auto q = ivq::OpenedQuery(
        *s.provider,
        ivq::IviewXml("rep", "<a51>-1</a51>",
                      ivq::SqlNode("sql1", "q1", "ReportSql", "select app_desc, qty, name from t") +
                          ivq::QueryCol("q1", "app_desc", "Numeric") +
                          ivq::QueryCol("q1", "qty", "Numeric", 1, 100, "<a16>True</a16>") +
                          ivq::QueryCol("q1", "name", "Character", 0, 100, "<a13>True</a13>")));
    ASSERT_TRUE(q->ExecuteQuery());
    const std::vector<TXMLNode> rows = q->Data.DocumentElement().ChildElements();
    // The head row comes first, so the two data rows are at 1 and 2. ASSERT stops the test before
    // a short list is indexed.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].FindNode("app_desc").Text(), "Approved");
    EXPECT_EQ(rows[1].FindNode("qty").Text(), "");
    EXPECT_EQ(rows[2].FindNode("app_desc").Text(), "Created");
    EXPECT_EQ(rows[2].FindNode("name").Text(), "");  // the same as the row before
    EXPECT_EQ(rows[2].FindNode("qty").Text(), "");   // "x" reads as 0
    // A bad number does not fail the run: ExecuteQuery has returned true, the cell is blank like
    // the real zero above it, and only the log tells them apart.
    EXPECT_TRUE(s.Logged("\\uSorvoQuery\\CopyNewValuesToXML - 'x' is not a valid floating point value"));
}

}  // namespace
