// The report SQL helpers of the iview query engine: the order-by search of the server-side XML form,
// removing dynamic-filter markers (and refusing an unclosed one before any statement), numbering the
// report SQL definitions, the serial number and the colour tag of subtotal lines.
#include <gtest/gtest.h>

#include "tests/iviews/QueryTestSupport.h"

using namespace platform;
using ivq::FakeSession;

namespace {

// The position counts from 1, and 0 means there is none. In the first case "select a from t "
// fills 16 characters, so the clause starts at 17. With two clauses the last one counts, here at
// 46 and not at 32.
TEST(ReportSql, OrderByPositionIsTheLastOneOutsideSubqueries) {
    const struct {
        const char* s;
        int want;
    } cases[] = {
        {"select a from t order by a", 17},
        {"select a from t", 0},
        // An order by of a subquery followed by the outer query's from or where is none.
        {"select * from (select a from t order by a) x where b = 1", 0},
        // Only a later from or where tells a subquery; a closing parenthesis does not.
        {"select * from (select a from t order by a) x", 32},
        {"select * from (select a from t order by a) x order by b", 46},
        // The occurrence that ends at the last character is not examined.
        {"select a from torder by", 0},
        {"order by a", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(TSorvoQuery::GetOrderByPos("order by", c.s), c.want) << c.s;
}

// The statement becomes a derived table, so its own order by is moved behind QoXML and loses the
// table prefix: a.name turns into name. In the second case the where after the subquery makes the
// search return 0, so nothing is moved and the clause stays inside.
TEST(ReportSql, MsSqlXmlFormKeepsASubquerysOrderByInside) {
    const struct {
        const char* sql;
        const char* want;
    } cases[] = {
        {"select a.name, b.qty from a join b on a.id = b.id order by a.name",
         "select cast(( select * from ( select a.name, b.qty from a join b on a.id = b.id  ) QoXML order by "
         "name "
         "for xml raw, root('rowdata')) as text) as xmlcol "},
        {"select x.name from (select name from a order by name) x where x.name > 'a'",
         "select cast(( select * from ( select x.name from (select name from a order by name) x where x.name "
         "> "
         "'a' ) QoXML  for xml raw, root('rowdata')) as text) as xmlcol "},
    };
    for (const auto& c : cases) {
        FakeSession s("ms sql");
        auto q = ivq::OpenedQuery(*s.provider, ivq::IviewXml("rep", "",
                                                             ivq::SqlNode("sql1", "q1", "ReportSql", c.sql) +
                                                                 ivq::QueryCol("q1", "name", "Character")));
        // This step builds the datasets in QueryList, and GetXMLSQL then rewrites the text they
        // hold, so the order of the two calls matters.
        q->PrepareSQL();
        q->GetXMLSQL();
        EXPECT_EQ(q->DatasetSql(*q->QueryList.front()), c.want);
    }
}

// A marker reaches from its opening brace to the next closing one, and its name matches in either
// case. The words and blanks around it stay, which is why two blanks remain after where in the
// second case.
TEST(ReportSql, DynamicFilterMarkersAreRemovedWithWhatTheyHold) {
    const struct {
        const char* sql;
        const char* want;
    } cases[] = {
        {"", ""},
        {"select a from t where {dynamicfilter x = 1} and b = 2", "select a from t where  and b = 2"},
        {"select a from t where {DynamicFilter}1=1 and {dynamicfilter y}", "select a from t where 1=1 and "},
        {"select a from t", "select a from t"},
    };
    for (const auto& c : cases) EXPECT_EQ(TSorvoQuery::ReplaceDynamicFilter(c.sql), c.want) << c.sql;
    EXPECT_THROW(TSorvoQuery::ReplaceDynamicFilter("select a from t where {dynamicfilter x = 1"),
                 EDatabaseError);
}

TEST(ReportSql, AnUnclosedDynamicFilterFailsBeforeAnyStatement) {
    FakeSession s;
    auto q = ivq::OpenedQuery(
        *s.provider,
        ivq::IviewXml("rep", "<a51>-1</a51>",
                      ivq::SqlNode("sql1", "q1", "ReportSql", "select a from t where {dynamicfilter a = 1") +
                          ivq::QueryCol("q1", "a", "Character")));
    try {
        q->ExecuteQuery();
        // Without this line a run that raises nothing would pass the test unnoticed.
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid SQL");
    }
    // An empty list shows that the text was refused before anything went to the database.
    EXPECT_TRUE(s.Sent().empty());
}

TEST(ReportSql, QueryIndexesSerialNumbersAndColourTags) {
    FakeSession s;
    auto q = ivq::OpenedQuery(
        *s.provider,
        ivq::IviewXml("rep", "",
                      ivq::SqlNode("sql1", "q1", "ReportSql", "select a from t") +
                          ivq::SqlNode("sql2", "p1", "ParamSql", "select 1") +
                          ivq::SqlNode("sql3", "q2", "ReportSQL", "select b from u") +
                          ivq::QueryCol("q1", "a", "Character") + ivq::QueryCol("q2", "b", "Character")));
    // Both indexes are reset so that values left from opening cannot satisfy the checks.
    q->GetColData("a")->QIndex = 0;
    q->GetColData("b")->QIndex = 0;
    q->AssignQIndex();
    // Only the report nodes are counted, whatever the case of their kind: sql1 gives 1, the
    // ParamSql node is passed over, and sql3 gives 2.
    EXPECT_EQ(q->GetColData("a")->QIndex, 1);
    EXPECT_EQ(q->GetColData("b")->QIndex, 2);

    // The flag works in both directions. When it is true the number advances and the flag is
    // cleared; when it is false the last number is given again. The calls therefore return 1, 1
    // and, once it is set again, 2.
    bool flag = true;
    EXPECT_EQ(q->NextSerialNo(flag), "1");
    EXPECT_FALSE(flag);
    EXPECT_EQ(q->NextSerialNo(flag), "1");
    flag = true;
    EXPECT_EQ(q->NextSerialNo(flag), "2");

    TXMLDocument st = TXMLDocument::FromXML("<st><a4 fcolor=\" clRed \">h</a4><a5>f</a5></st>");
    q->XTotal = st.DocumentElement();
    // The letter picks the element, "h" for a4 and "f" for a5. One without a colour gives an empty
    // text and not an empty tag.
    EXPECT_EQ(q->GetFontColorTag("h"), "[TC clRed TC]");
    EXPECT_EQ(q->GetFontColorTag("f"), "");
}

}  // namespace
