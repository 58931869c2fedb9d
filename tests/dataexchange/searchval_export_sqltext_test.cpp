// The search statement's choices of columns and value, and the export's field lists, statement and
// writers, without a server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataexchange/uDataExport.h"
#include "dataexchange/uSearchVal.h"
#include "platform/Files.h"
#include "tests/dataexchange/DataExchangeTestSupport.h"

using platform::TStringList;

namespace {

using dxtest::KindSession;
using dxtest::VarEvaluator;

// The stored search definition answers one row with these props.
void StoredProps(KindSession& s, const std::string& props) {
    // The lambda keeps its own copy of the props, because it is called after this function has
    // returned. Only a statement that starts with this text is answered; for the others it returns
    // null.
    s.answer = [props](const std::string& sql) -> std::unique_ptr<db::IDbResult> {
        if (sql.rfind("Select * from searchdef", 0) != 0) return nullptr;
        db::Column c;
        c.name = "props";
        c.type = platform::TFieldType::ftMemo;
        return xdstest::Rows({c}, {{props}});
    };
}

struct SearchCase {
    const char* what;
    const char* props;  // null: no stored row
    const char* sflds;
    const char* srchfld;
    const char* sval;
    TPickListMode mode;
    const char* unicode;
    const char* sql;
    const char* widths;
};

TEST(SearchVal, ColumnsAndValue) {
    // A text value is lowered and becomes ab% or %x% according to the mode, while a number is
    // compared with = whatever the mode. The searched field is selected even when the caller or
    // the stored row does not name it. In the props the first three lines are passed over, and
    // after them come column names, each followed by its width. Four lines therefore give Item
    // without a width. Line ends may be CR LF or LF alone.
    const std::vector<SearchCase> cases = {
        {"start with and the national prefix", nullptr, "Doc No,Pin,Customer", "docno", "AB", plmStartwith,
         "N",
         "select a1.ordersid, a1.docno from orders a1 where a1.transid='ordr' and lower(a1.docno) like "
         "lower(N'ab%')    order by a1.docno",
         ""},
        {"the searched field is shown last", nullptr, "Doc No", "amount", "5", plmAnywhere, "",
         "select a1.ordersid, a1.docno, a1.amount from orders a1 where a1.transid='ordr' and  a1.amount = 5  "
         "  "
         "order by a1.amount",
         ""},
        {"four lines of props give one column and no width", "p0\r\np1\r\np2\r\nItem", "Doc No", "docno", "x",
         plmAnywhere, "",
         "select a1.ordersid, a1.docno, a2.item from orders a1 left outer join orderlines a2 on "
         "a1.ordersid=a2.ordersid where a1.transid='ordr' and lower(a1.docno) like lower('%x%')    order by "
         "a1.docno",
         ""},
        {"the stored columns replace the caller's", "p0\np1\np2\nQty\n40\nItem\n50", "Doc No", "qty", "2",
         plmAnywhere, "",
         "select a1.ordersid, a2.item, a2.qty from orders a1 left outer join orderlines a2 on "
         "a1.ordersid=a2.ordersid where a1.transid='ordr' and  a2.qty = 2    order by a2.qty",
         "40,50"},
    };
    for (const SearchCase& c : cases) {
        KindSession s("postgre");
        if (c.props) StoredProps(s, c.props);
        // Mode and prefix are read from the session's globals, so they have to be set before
        // GetSQL runs.
        s.gf().PickListMode = c.mode;
        s.gf().MsSql_Unicode_Char = c.unicode;
        auto form = s.Orders();
        VarEvaluator parser;
        TSearchVal sv;
        sv.Qop = s.provider.get();
        sv.sdef = form.get();
        sv.Parser = &parser;
        sv.sflds = c.sflds;
        sv.srchfld = c.srchfld;
        sv.sval = c.sval;
        EXPECT_EQ(sv.GetSQL(), c.sql) << c.what;
        // The widths are filled while the statement is built, so they can be compared only after
        // GetSQL.
        EXPECT_EQ(sv.Colwids->CommaText(), c.widths) << c.what;
    }
}

TEST(SearchVal, AFieldsOwnSearchSqlGetsTheValueAsVariable) {
    KindSession s("postgre");
    std::string xml = modeltest::Fixture("../dataexchange/orders.xml");
    // The search statement is put into the fixture by text replacement. If the fixture no longer
    // holds exactly this tag, nothing is inserted and the comparison below fails.
    xml = platform::StringReplace(
        xml, "<a1>docno</a1>",
        "<a1>docno</a1><a64><l>select ordersid from orders where docno = '{docno}'</l></a64>", {});
    TStructDef form(*s.provider, "ordr", "", "", modeltest::Doc(xml));
    VarEvaluator parser;
    TSearchVal sv;
    sv.Qop = s.provider.get();
    sv.sdef = &form;
    sv.Parser = &parser;
    sv.srchfld = "docno";
    sv.sval = "o'b";
    // The field's own statement replaces the built one entirely. The value enters with its quote
    // doubled but without percent signs, since the statement chooses its own comparison.
    EXPECT_EQ(sv.GetSQL(), "select ordersid from orders where docno = 'o''b'");
    // ASSERT stops the test here, because the next lines would read past the end of an empty list.
    ASSERT_EQ(parser.vars.size(), 1u);
    EXPECT_EQ(parser.vars[0].name, "docno");
    EXPECT_EQ(parser.vars[0].type, "c");
}

TEST(ExportData, ListDcFields) {
    KindSession s("postgre");
    auto form = s.Orders();
    TExportData e;
    e.sdef = form.get();
    e.Separator = ";";
    // The name is taken from the brackets and lowered. An entry ending in DC stands for the fields
    // of that table, which is where item comes from, and qty is listed once although it is also
    // named by itself. The list is joined with commas even though the separator is a semicolon.
    EXPECT_EQ(e.ListDcFields("Doc No (docno), orderlines  DC,Qty(QTY),, Amount(amount)"), "docno,item,qty");
    // For the header line of the export the names are joined with the export's own separator.
    e.forExpHead = true;
    EXPECT_EQ(e.ListDcFields("Doc No (docno),Notes(notes)"), "docno;notes");
    EXPECT_EQ(e.CountFields("a,b,c"), 3);
}

TEST(ExportData, StatementWithConditions) {
    KindSession s("postgre");
    auto form = s.Orders();
    TExportData e;
    e.sdef = form.get();
    TStringList view;
    view.Add("Doc No");
    view.Add("Qty");
    TStringList cond;
    cond.Add("$$qty$$>$$5$$");
    // The condition takes the place of the {viewfilter} marker, with "and" in front of it. An
    // empty condition list leaves just blanks there, as the second text shows.
    EXPECT_EQ(
        e.CreateFrameSQl(*form, view, cond),
        "select a1.ordersid recordid,a1.wkid,a1.app_desc,a1.cancel ,a1.cancelremarks , a1.docno, a2.qty from "
        "orders a1 left outer join orderlines a2 on a1.ordersid=a2.ordersid where a1.transid='ordr'   and "
        "((qty > 5))  order by a1.modifiedon desc ");
    EXPECT_EQ(
        e.CreateFrameSQl(*form, view, TStringList()),
        "select a1.ordersid recordid,a1.wkid,a1.app_desc,a1.cancel ,a1.cancelremarks , a1.docno, a2.qty from "
        "orders a1 left outer join orderlines a2 on a1.ordersid=a2.ordersid where a1.transid='ordr'    order "
        "by a1.modifiedon desc ");
}

TEST(ExportData, CsvWriter) {
    struct Case {
        const char* qcsv;
        const char* header;
        const char* withheader;
        const char* text;
    };
    // With Qcsv on, in either case, values are quoted and inner quotes doubled, but the header is
    // written as given. An empty value becomes one blank. The header needs both a text and
    // withheader set to true, so the last two cases have none.
    const std::vector<Case> cases = {
        {"YES", "a|b", "true", "a|b\r\n\"x \"\"y\"\"\"|\" \"\r\n\"1\"|\"z\"\r\n"},
        {"no", "", "true", "x \"y\"| \r\n1|z\r\n"},
        {"", "a|b", "false", "x \"y\"| \r\n1|z\r\n"},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        TExportData e;
        e.Separator = "|";
        // All cases write to the same file, so each export must replace the content left by the
        // one before it.
        e.Expfile = dir / "out.txt";
        e.Qcsv = c.qcsv;
        e.Exp_Header = c.header;
        e.withheader = c.withheader;
        e.DbtoCsvExport({{"x \"y\"", ""}, {"1", "z"}});
        EXPECT_EQ(platform::ReadFileBytes(e.Expfile), c.text) << c.qcsv;
    }
}

}  // namespace
