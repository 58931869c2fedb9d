// Statement texts of the list, search and select builders per database kind, compared whole, and the
// condition strings of the export.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataexchange/uFrameSQL.h"
#include "platform/Exception.h"
#include "tests/dataexchange/DataExchangeTestSupport.h"

using platform::TStringList;

namespace {

// The builders read the view as an ordered list: FrameListSQL puts its columns in this order,
// while FrameSQL puts them in the order of the definition and rewrites the list it was given.
TStringList List(std::initializer_list<const char*> items) {
    TStringList l;
    for (const char* i : items) l.Add(i);
    return l;
}

// The texts are compared character for character, so a double blank or a blank at the end is part
// of what is expected. Where a literal is broken over lines carries no meaning, because adjacent
// literals are joined.
struct KindCase {
    const char* kind;
    // Pin is missing from the text because a password field is not selected. The marker
    // {viewfilter} stays in it because the test sets no parser that could fill it.
    const char* list;    // FrameListSQL of Doc No, Customer, Item, Qty, Pin, Notes
    const char* search;  // FrameSQL of the same fields, searched on Customer and Doc Date
    const char* select;  // FrameSelectSQL of Doc No, Item, Qty, ordered by docno
};

// The kinds differ in four places. Oracle and access list the tables with commas and join in the
// where clause, oracle with (+) and access without it; the others use left outer join. The date
// 31/01/2024 becomes the kind's own expression, such as CONVERT(VARCHAR(23), '01/31/2024', 101)
// for ms sql. Access folds case with lcase instead of lower. Ms sql also casts notes to text,
// takes the N prefix and orders by the alias customer instead of a2.custname.
const std::vector<KindCase> kKinds = {
    {"postgre",
     "select a1.ordersid recordid,a1.wkid,a1.app_desc,a1.cancel ,a1.cancelremarks , a1.docno, a2.custname as "
     "customer, a3.item, a3.qty, a1.notes from orders a1 left outer join customers a2 on "
     "a1.customer=a2.customersid left outer join orderlines a3 on a1.ordersid=a3.ordersid where "
     "a1.transid='ordr' {viewfilter} ",
     "select a1.ordersid, a1.docno, a2.custname as customer, a3.item from orders a1 left outer join "
     "customers a2 "
     "on a1.customer=a2.customersid left outer join orderlines a3 on a1.ordersid=a3.ordersid where "
     "a1.transid='ordr'   and lower(a2.custname) like lower('%o''b%')  and  a1.docdate = "
     "to_timestamp('31/01/2024 00:00:00','dd/mm/yyyy hh24:mi:ss')    order by a2.custname",
     "select  a1.docno, a2.item, a2.qty, a1.ordersid from orders a1 left outer join orderlines a2 on "
     "a1.ordersid=a2.ordersid order by a1.docno"},
    {"mysql",
     "select a1.ordersid recordid,a1.wkid,a1.app_desc,a1.cancel ,a1.cancelremarks , a1.docno, a2.custname as "
     "customer, a3.item, a3.qty, a1.notes from orders a1 left outer join customers a2 on "
     "a1.customer=a2.customersid left outer join orderlines a3 on a1.ordersid=a3.ordersid where "
     "a1.transid='ordr' {viewfilter} ",
     "select a1.ordersid, a1.docno, a2.custname as customer, a3.item from orders a1 left outer join "
     "customers a2 "
     "on a1.customer=a2.customersid left outer join orderlines a3 on a1.ordersid=a3.ordersid where "
     "a1.transid='ordr'   and lower(a2.custname) like lower('%o''b%')  and  a1.docdate = "
     "date_format('2024-01-31', '%Y-%m-%d %T')    order by a2.custname",
     "select  a1.docno, a2.item, a2.qty, a1.ordersid from orders a1 left outer join orderlines a2 on "
     "a1.ordersid=a2.ordersid order by a1.docno"},
    {"mariadb",
     "select a1.ordersid recordid,a1.wkid,a1.app_desc,a1.cancel ,a1.cancelremarks , a1.docno, a2.custname as "
     "customer, a3.item, a3.qty, a1.notes from orders a1 left outer join customers a2 on "
     "a1.customer=a2.customersid left outer join orderlines a3 on a1.ordersid=a3.ordersid where "
     "a1.transid='ordr' {viewfilter} ",
     "select a1.ordersid, a1.docno, a2.custname as customer, a3.item from orders a1 left outer join "
     "customers a2 "
     "on a1.customer=a2.customersid left outer join orderlines a3 on a1.ordersid=a3.ordersid where "
     "a1.transid='ordr'   and lower(a2.custname) like lower('%o''b%')  and  a1.docdate = "
     "date_format('2024-01-31', '%Y-%m-%d %T')    order by a2.custname",
     "select  a1.docno, a2.item, a2.qty, a1.ordersid from orders a1 left outer join orderlines a2 on "
     "a1.ordersid=a2.ordersid order by a1.docno"},
    {"ms sql",
     "select a1.ordersid recordid,a1.wkid,a1.app_desc,a1.cancel ,a1.cancelremarks , a1.docno, a2.custname as "
     "customer, a3.item, a3.qty, cast(a1.notes as text) as notes from orders a1 left outer join customers a2 "
     "on "
     "a1.customer=a2.customersid left outer join orderlines a3 on a1.ordersid=a3.ordersid where "
     "a1.transid='ordr' {viewfilter} ",
     "select a1.ordersid, a1.docno, a2.custname as customer, a3.item from orders a1 left outer join "
     "customers a2 "
     "on a1.customer=a2.customersid left outer join orderlines a3 on a1.ordersid=a3.ordersid where "
     "a1.transid='ordr'   and lower(a2.custname) like lower(N'%o''b%')  and  a1.docdate = "
     "CONVERT(VARCHAR(23), '01/31/2024', 101)    order by customer",
     "select  a1.docno, a2.item, a2.qty, a1.ordersid from orders a1 left outer join orderlines a2 on "
     "a1.ordersid=a2.ordersid order by a1.docno"},
    {"oracle",
     "select a1.ordersid recordid,a1.wkid,a1.app_desc,a1.cancel ,a1.cancelremarks , a1.docno, a2.custname as "
     "customer, a3.item, a3.qty, a1.notes from orders a1, customers a2, orderlines a3 where "
     "a1.transid='ordr' and "
     "a1.customer=a2.customersid (+) and a1.ordersid=a3.ordersid (+) {viewfilter} ",
     "select a1.ordersid, a1.docno, a2.custname as customer, a3.item from orders a1, customers a2, "
     "orderlines a3 "
     "where a1.transid='ordr' and a1.customer=a2.customersid (+) and a1.ordersid=a3.ordersid (+)   "
     "and lower(a2.custname) like lower('%o''b%')  and  a1.docdate = to_date('31/01/2024 "
     "00:00:00','dd/mm/yyyy "
     "hh24:mi:ss')    order by a2.custname",
     "select  a1.docno, a2.item, a2.qty, a1.ordersid from orders a1, orderlines a2 where "
     "a1.ordersid=a2.ordersid (+) order by a1.docno"},
    {"access",
     "select a1.ordersid recordid,a1.wkid,a1.app_desc,a1.cancel ,a1.cancelremarks , a1.docno, a2.custname as "
     "customer, a3.item, a3.qty, a1.notes from orders a1, customers a2, orderlines a3 where "
     "a1.transid='ordr' and "
     "a1.customer=a2.customersid and a1.ordersid=a3.ordersid {viewfilter} ",
     "select a1.ordersid, a1.docno, a2.custname as customer, a3.item from orders a1, customers a2, "
     "orderlines a3 "
     "where a1.transid='ordr' and a1.customer=a2.customersid and a1.ordersid=a3.ordersid   and "
     "lcase(a2.custname) like lcase('%o''b%')  and  a1.docdate = format('31/01/2024 00:00:00', 'dd/mm/yyyy "
     "hh:nn:ss')    order by a2.custname",
     "select  a1.docno, a2.item, a2.qty, a1.ordersid from orders a1, orderlines a2 where "
     "a1.ordersid=a2.ordersid order by a1.docno"},
};

// The fixture holds no state. The test body builds its own session and definition for the kind, so
// the kinds can run in whatever order.
class FrameSqlKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(FrameSqlKinds, StatementsPerKind) {
    const KindCase& k = GetParam();
    dxtest::KindSession s(k.kind);
    // The ms sql texts in the table are expected with this server version set, and it is set
    // before the definition and the builders come into being.
    if (std::string(k.kind) == "ms sql") s.record.MsDBverno = "Above 2012";
    auto form = s.Orders();
    {
        // Aliases are numbered as the joined tables are first needed: Customer brings in customers
        // as a2, then Item brings in orderlines as a3. In the last block, where Customer is not in
        // the view, orderlines becomes a2.
        TStringList view = List({"Doc No", "Customer", "Item", "Qty", "Pin", "Notes"});
        TFrameSQL f(*form, &view, "", "");
        EXPECT_EQ(f.FrameListSQL(), k.list);
    }
    {
        // Fields are found by caption or by name and without regard to case, so "customer" and
        // "docno" both match. The list has to be a fresh one, because the call below changes it.
        TStringList view = List({"customer", "Item", "Pin", "docno"});
        // This value arrives as a finished literal, with its quotes, its percent signs and the
        // inner quote already doubled, and it must enter the statement without a second doubling.
        // For ms sql the N prefix is part of the literal too.
        const std::string literal = std::string(k.kind) == "ms sql" ? "N'%o''b%'" : "'%o''b%'";
        // Fields and values are two parallel lists split at ~~, so the first value belongs to
        // Customer and the second to docdate. The date is given as day/month/year.
        TFrameSQL f(*form, &view, "Customer~~docdate", literal + "~~31/01/2024");
        EXPECT_EQ(f.FrameSQL(), k.search);
        EXPECT_EQ(view.CommaText(), "\"Doc No\",Customer,Item") << "definition order, no password field";
    }
    {
        TStringList view = List({"Doc No", "Item", "Qty"});
        TFrameSQL f(*form, &view, "", "");
        // The order clause is appended as it stands, so it needs its own leading blank; without
        // one it would run into the join condition before it.
        f.OrdBy = " order by a1.docno";
        EXPECT_EQ(f.FrameSelectSQL(), k.select);
    }
}

// GoogleTest accepts only letters, digits and underscores in the name of a parameterized test, so
// the blank in "ms sql" has to go.
INSTANTIATE_TEST_SUITE_P(Kinds, FrameSqlKinds, ::testing::ValuesIn(kKinds), [](const auto& info) {
    std::string n = info.param.kind;
    return n == "ms sql" ? std::string("mssql") : n;
});

}  // namespace

namespace {

using dxtest::KindSession;
using dxtest::VarEvaluator;

// The key, the status columns and Doc No come before the from clause in each of the date window
// cases, so the cases list just what follows "from orders a1".
const char* const kListHead =
    "select a1.ordersid recordid,a1.wkid,a1.app_desc,a1.cancel ,a1.cancelremarks , a1.docno";

// With no transid column to filter on, the where clause starts with 1 = 1, so that the conditions
// after it can still begin with "and".
TEST(FrameListSql, DateWindowsOnATableWithoutTransid) {
    struct Case {
        const char* block;
        bool parser;
        const char* where;
    };
    // The window is counted back from the latest modifiedon in the table, not from today: 7 for
    // Week, 30 for Month, nothing subtracted for Day, and no window for an empty block. The Week
    // case has a parser without a viewfilter variable, which removes the marker; the cases without
    // a parser keep it.
    const std::vector<Case> cases = {
        {"Week", true,
         " where 1 = 1  and a1.modifiedon >= (select max(modifiedon) from orders) - 7   order by "
         "a1.modifiedon desc"},
        {"Month", false,
         " where 1 = 1  {viewfilter}  and a1.modifiedon >= (select max(modifiedon) from orders) - 30   order "
         "by "
         "a1.modifiedon desc"},
        {"Day", false,
         " where 1 = 1  {viewfilter}  and a1.modifiedon >= (select max(modifiedon) from orders)   order by "
         "a1.modifiedon desc"},
        {"", false, " where 1 = 1  {viewfilter}  order by a1.modifiedon desc"},
    };
    for (const Case& c : cases) {
        KindSession s("postgre");
        s.missingColumns.insert("transid");
        auto form = s.Orders();
        TStringList view = List({"Doc No"});
        VarEvaluator parser;
        TFrameSQL f(*form, &view, "", "");
        // The order by modifiedon comes with the list view; the same builder leaves it out in the
        // tests that do not set this flag.
        f.ForListView = true;
        f.block = c.block;
        if (c.parser) f.Parser = &parser;
        EXPECT_EQ(f.FrameListSQL(), std::string(kListHead) + " from orders a1" + c.where) << c.block;
    }
}

// The two variables are treated differently. The viewfilter value is a piece of SQL and its quotes
// stay as they are, while the value of who stands inside a literal and has its quote doubled, from
// o'b to o''b.
TEST(FrameListSql, ViewFilterAndVariablesAreFilledWithAParser) {
    KindSession s("postgre");
    auto form = s.Orders();
    TStringList view = List({"Doc No", "cancel"});
    VarEvaluator parser;
    parser.RegisterVar("viewfilter", "c", "and a1.docno <> 'x'");
    TFrameSQL f(*form, &view, "", "");
    f.Parser = &parser;
    // The condition names the table, but the statement knows it by its alias, so orders.docno has
    // to come out as a1.docno. The placeholder is filled when the statement is built, which is why
    // who may be registered after this line.
    f.TransCondition = "orders.docno <> '{who}'";
    parser.RegisterVar("who", "c", "o'b");
    EXPECT_EQ(
        f.FrameListSQL(),
        "select a1.ordersid recordid,a1.wkid,a1.app_desc,a1.cancelremarks , a1.docno from orders a1 where "
        "a1.transid='ordr' and a1.docno <> 'o''b' and a1.docno <> 'x' ");
    // The blank and comma in the searched text matter: a bare "a1.cancel" would also be found in
    // a1.cancelremarks. This is a second call on the same object.
    EXPECT_EQ(f.FrameListSQL().find("a1.cancel ,"), std::string::npos) << "a view field cancel is not added";
}

// The main table stays a1 even though the view begins with detail fields. Item and Qty both read
// from a2, since a second join to orderlines would multiply the rows. The schema goes in front of
// the table in the from clause and in the join.
TEST(FrameListSql, TwoFieldsOfADetailTableShareOneJoinWithASchema) {
    KindSession s("postgre");
    auto form = s.Orders("app");
    TStringList view = List({"Item", "Qty", "Doc No"});
    TFrameSQL f(*form, &view, "", "");
    EXPECT_EQ(
        f.FrameListSQL(),
        "select a1.ordersid recordid,a1.wkid,a1.app_desc,a1.cancel ,a1.cancelremarks , a2.item, a2.qty, "
        "a1.docno from app.orders a1 left outer join app.orderlines a2 on a1.ordersid=a2.ordersid where "
        "a1.transid='ordr' {viewfilter} ");
    EXPECT_EQ(s.trace.front(), "SchemaName : app");
}

TEST(FrameSql, SearchPairs) {
    struct Case {
        const char* what;
        const char* fields;
        const char* values;
        const char* tail;  // after " from orders a1 where a1.transid='ordr' "
    };
    // A number is compared unquoted with =, a text with like on both sides lowered. In the fourth
    // case each quote of the value is doubled and the whole is wrapped in quotes, so x') or
    // ('1'='1 becomes the single literal 'x'') or (''1''=''1'. In the last case the first pair is
    // kept, but the statement ends there and no order clause follows.
    const std::vector<Case> cases = {
        {"the quoted %% also matches null", "Doc No", "'%%'",
         "  and  (lower(a1.docno) like lower('%%') or lower(a1.docno) is null)    order by "
         "a1.docno"},
        {"a number", "amount", "12.5", "  and  a1.amount = 12.5    order by a1.amount"},
        {"a text field is not ordered", "Notes", "'%x%'", "  and lower(a1.notes) like lower('%x%')   "},
        {"a value that is no literal enters as one", "Doc No", "x') or ('1'='1",
         "  and lower(a1.docno) like lower('x'') or (''1''=''1')    order by a1.docno"},
        {"an unknown second field ends the loop", "Doc No~~nosuch", "'%ab%'~~'x'",
         "  and lower(a1.docno) like lower('%ab%') "},
    };
    for (const Case& c : cases) {
        KindSession s("postgre");
        auto form = s.Orders();
        TStringList view = List({"Doc No"});
        TFrameSQL f(*form, &view, c.fields, c.values);
        EXPECT_EQ(
            f.FrameSQL(),
            std::string("select a1.ordersid, a1.docno from orders a1 where a1.transid='ordr' ") + c.tail)
            << c.what;
    }
}

// The same two pairs without a parser leave three blanks before "and", as the last case of
// SearchPairs shows. With a parser there is one blank, so the texts cannot be shared.
TEST(FrameSql, UnknownSecondPairWithAParserHasNoMarkerAndNoOrder) {
    KindSession s("postgre");
    auto form = s.Orders();
    TStringList view = List({"Doc No"});
    VarEvaluator parser;
    TFrameSQL f(*form, &view, "Doc No~~nosuch", "'%ab%'~~'x'");
    // Setting the parser after construction is enough, because it is used when FrameSQL runs.
    f.Parser = &parser;
    EXPECT_EQ(f.FrameSQL(),
              "select a1.ordersid, a1.docno from orders a1 where a1.transid='ordr' and lower(a1.docno) like "
              "lower('%ab%') ");
}

TEST(FrameSql, BadSearchValuesRaiseTheirMessages) {
    struct Case {
        const char* field;
        const char* value;
        const char* message;
    };
    // The whole value has to be a number, so 12a fails although it starts with digits. The date
    // has the right form, but February has no day 31.
    const std::vector<Case> cases = {
        {"amount", "12a", "Incorrect numeric value has been entered for search value."},
        {"amount", "1;drop table orders", "Incorrect numeric value has been entered for search value."},
        {"Doc Date", "31/02/2024", "Incorrect date value has been entered for search value."},
    };
    for (const Case& c : cases) {
        KindSession s("postgre");
        auto form = s.Orders();
        TStringList view = List({"Doc No"});
        TFrameSQL f(*form, &view, c.field, c.value);
        try {
            f.FrameSQL();
            // This is reached only when nothing was raised; without it a value that is wrongly
            // accepted would pass unnoticed.
            ADD_FAILURE() << c.value << " was taken";
        } catch (const platform::Exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // The message must also reach the error log, under the name GetSQL although the caller
        // used FrameSQL. Changing that prefix breaks this test.
        const std::string log = platform::ReadFileBytes(s.dir / "error.log");
        EXPECT_NE(log.find(std::string("LOG\\uFrameSQL\\GetSQL - ") + c.message), std::string::npos) << log;
    }
}

// The value list is empty, so the value comes from the literal in the condition: 'A1' gives A1,
// which is searched as '%A1%'. The condition itself stays in the statement as well, with orders
// turned into a1. In a list view the key column gets the alias recordid.
TEST(FrameSql, ListViewTakesTheSearchValueFromTheCondition) {
    KindSession s("postgre");
    auto form = s.Orders();
    TStringList view = List({"Doc No"});
    TFrameSQL f(*form, &view, "Doc No", "");
    f.ForListView = true;
    f.SearchCondition = "orders.docno = 'A1'";
    EXPECT_EQ(
        f.FrameSQL(),
        "select a1.ordersid recordid, a1.docno from orders a1 where a1.transid='ordr' and a1.docno = 'A1' "
        "  and lower(a1.docno) like lower('%A1%')    order by a1.docno");
    // The value is kept bare, without the quotes of the condition and without the percent signs of
    // the pattern.
    EXPECT_EQ(f.TempSearchVal, "A1");
}

TEST(FrameSql, FillCompanyParams) {
    struct Case {
        const char* sql;
        const char* name;
        const char* type;
        const char* value;
        const char* result;  // empty: "Invalid SQL"
    };
    // A numeric variable loses its thousands commas, so 1,234.5 becomes 1234.5, and a value that
    // is empty or no number becomes 0. A text value has its quotes doubled. The value {who} is
    // inserted once and not expanded again, or it would replace itself forever. After a colon the
    // value must be a list of numbers and quoted literals: an empty one becomes ' ', and one that
    // closes the bracket early raises.
    const std::vector<Case> cases = {
        {"x = {amt}", "amt", "n", "1,234.5", "x = 1234.5"},
        {"x = {amt}", "amt", "N", "12a", "x = 0"},
        {"x = { amt }", "amt", "n", "", "x = 0"},
        {"x = '{who}'", "who", "c", "o'b", "x = 'o''b'"},
        {"x = '{who}'", "who", "c", "{who}", "x = '{who}'"},
        {"x = {who", "who", "c", "a", ""},
        {"x in (:ids)", "ids", "c", "1, 2,'a''b'", "x in (1, 2,'a''b')"},
        {"x in (:ids)", "ids", "c", "", "x in (' ')"},
        {"x in (:ids)", "ids", "c", "1) or (1=1", ""},
    };
    for (const Case& c : cases) {
        KindSession s("postgre");
        auto form = s.Orders();
        VarEvaluator parser;
        parser.RegisterVar(c.name, c.type, c.value);
        // No view is needed, since the method works on the text passed to it and the parser's
        // variables.
        TFrameSQL f(*form, nullptr, "", "");
        f.Parser = &parser;
        if (*c.result) {
            EXPECT_EQ(f.FillCompanyParams(c.sql), c.result) << c.sql << " " << c.value;
        } else {
            EXPECT_THROW(f.FillCompanyParams(c.sql), platform::EDatabaseError) << c.sql << " " << c.value;
        }
    }
}

// An entry has the form join$$field$$operator$$value$$second value, and the second value is filled
// just for between.
TEST(FrameSql, GetConditionString) {
    struct Case {
        std::vector<const char*> entries;
        const char* result;  // or the message
    };
    // Neighbouring entries on the same field share one bracket, and a change of field opens the
    // next. So qty > 1, and qty < 9, OR amount = 5 becomes ((qty > 1 and qty < 9) OR (amount =
    // 5)), with the joining word in the case it was given. A joining word on the first entry is
    // kept in front of its bracket. Text is compared in lower case, so AB is written as 'ab%', and
    // <> is written as !=.
    const std::vector<Case> cases = {
        {{}, ""},
        {{"$$qty$$>$$5$$", "or$$qty$$<$$9$$"}, "((qty > 5 or qty < 9))"},
        {{"and$$qty$$>$$5$$"}, "( and (qty > 5))"},
        {{"$$qty$$>$$1$$", "and$$qty$$lessthan$$9$$", "OR$$amount$$=$$5$$"},
         "((qty > 1 and qty < 9) OR (amount = 5))"},
        {{"$$docno$$starts with$$AB$$"}, "((lower(docno) like 'ab%'))"},
        {{"$$docno$$ends with$$AB$$"}, "((lower(docno) like '%ab'))"},
        {{"$$docno$$<>$$o'b$$"}, "((lower(docno) != 'o''b'))"},
        {{"$$docdate$$between$$01/01/2024$$31/01/2024"},
         "(((docdate between to_timestamp('01/01/2024','dd/mm/yyyy hh24:mi:ss') and "
         "to_timestamp('31/01/2024','dd/mm/yyyy hh24:mi:ss'))))"},
        {{"$$amount$$greaterthan equal$$2$$"}, "((amount >= 2))"},
        {{"$$nosuch$$=$$1$$"}, "Incorrect field name has been entered for search field."},
        {{"xor$$qty$$=$$1$$"}, "Incorrect joining word 'xor' has been entered for search condition."},
        {{"$$qty$$=$$5 or 1=1$$"}, "Incorrect numeric value has been entered for search value."},
    };
    for (const Case& c : cases) {
        KindSession s("postgre");
        auto form = s.Orders();
        TFrameSQL f(*form, nullptr, "", "");
        TStringList entries;
        for (const char* e : c.entries) entries.Add(e);
        // One column serves both outcomes. A case that should raise but returns fails here,
        // because the returned text is not the message; a case that raises unexpectedly fails in
        // the handler, because the message is not the condition.
        try {
            EXPECT_EQ(f.GetConditionString(entries), c.result);
        } catch (const platform::Exception& e) {
            EXPECT_EQ(std::string(e.what()), c.result);
            const std::string log = platform::ReadFileBytes(s.dir / "error.log");
            EXPECT_NE(log.find(std::string("LOG\\uFrameSQL\\CondDetails - ") + c.result), std::string::npos);
        }
    }
}

}  // namespace
