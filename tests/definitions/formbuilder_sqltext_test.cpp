// Statement texts of the form builder for every database kind, on a fake connection: the DC table copy
// and drop of a table rename, the pending rename list, and the page statements with the kind's lower-case
// function.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "definitions/uCreateStructure.h"
#include "tests/definitions/FakeProviderSession.h"

// The builder's steps one at a time.
struct TCreateStructureTestAccess {
    // The list is comma-separated entries of the form old~new~flag, the same shape
    // CheckDCTableChange returns, so what one step reports can be handed to the other.
    static void DropDCTables(TCreateStructure& b, const std::string& list) { b.DropDCTables(list); }
    static std::string CheckDCTableChange(TCreateStructure& b) { return b.CheckDCTableChange(); }
    // The two menu members are set before the steps run, because the steps take no argument for
    // them. The steps then run on one builder and share its state; the statement list expected in
    // PageStatementsUseTheKindsLowerCaseFunction depends on this order of calls.
    static void Pages(TCreateStructure& b, const std::string& menupos, const std::string& menulist) {
        b.menupos = menupos;
        b.menulist = menulist;
        b.ResolveMenuPosition();
        b.FormPageExists(b.FName);
        b.RestorePageOrder();
        b.HideFormPage();
    }
    static std::string Folder(TCreateStructure& b) { return b.FolderName; }
};

namespace {

using deftest::TextColumn;

// One database kind with the texts expected of it: `lower` is the name of its lower-case function,
// and `drop` is everything before the table name, trailing blank included, so that a test can
// append the name directly.
struct KindCase {
    const char* kind;
    const char* lower;
    const char* drop;
};

// Hands only the kind and its lower-case function to the session. `drop` stays on the expecting
// side, so the drop text has to come from the builder itself.
struct FakeSession : deftest::FakeProviderSession {
    explicit FakeSession(const KindCase& k) : FakeProviderSession(k.kind, k.lower) {}
};

class FormBuilderSqlText : public ::testing::TestWithParam<KindCase> {};

// Traces four list entries against two stored renames: two entries are skipped, one is copied
// only, and one is copied and then dropped.
TEST_P(FormBuilderSqlText, RenamedDCTableIsCopiedByColumnNameThenDropped) {
    const KindCase& k = GetParam();
    FakeSession s(k);
    s.fake->onQuery = [](const std::string& sql, const db::Params&) -> std::unique_ptr<db::IDbResult> {
        // The stored names are in mixed case ("CustNew", "Customer") while the list is in lower
        // case, so the entry customer~custnew~yes is accepted only if the comparison ignores case.
        // The entry orders~custnew~yes has no such pair here and is skipped.
        if (sql.rfind("select tablename,oldtablename from qopdef_dc", 0) == 0)
            return xdstest::Rows({TextColumn("tablename"), TextColumn("oldtablename")},
                                 {{std::string("CustNew"), std::string("Customer")},
                                  {std::string("linesnew"), std::string("lines")}});
        // The condition 1 = 0 yields column names without rows. Each of the two tables has a
        // column the other lacks, "oldonly" here and "creditlimit" in custnew, and neither may
        // show up in the copy.
        if (sql.rfind("select * from customer where 1 = 0", 0) == 0)
            return xdstest::Rows({TextColumn("customerid"), TextColumn("custname"), TextColumn("oldonly")},
                                 {});
        if (sql.rfind("select * from custnew where 1 = 0", 0) == 0)
            return xdstest::Rows({TextColumn("custname"), TextColumn("custnewid"), TextColumn("creditlimit")},
                                 {});
        if (sql.rfind("select * from lines where 1 = 0", 0) == 0)
            return xdstest::Rows({TextColumn("linesid"), TextColumn("item")}, {});
        if (sql.rfind("select * from linesnew where 1 = 0", 0) == 0)
            return xdstest::Rows({TextColumn("linesnewid"), TextColumn("item")}, {});
        return nullptr;
    };
    TCreateStructure b(s.provider.get());
    b.FName = "cust";
    // A foreign table, a name that is not a table name, the rename without a drop ("YES" is not "yes"),
    // and the rename with one.
    TCreateStructureTestAccess::DropDCTables(
        b, "orders~custnew~yes,bad;name~custnew~yes,lines~linesnew~YES,customer~custnew~yes");
    // The columns stand in the order of the new table, custname before custnewid, although the old
    // table lists its id first. The record id is paired by its role, customerid to custnewid,
    // since the names differ. The NOT EXISTS part leaves out records whose id the new table
    // already holds, so repeating the copy does not double them.
    const std::string copy =
        "INSERT INTO custnew (custname, custnewid) SELECT DISTINCT s.custname, s.customerid FROM customer s "
        "WHERE NOT EXISTS (SELECT 1 FROM custnew WHERE custnewid = s.customerid)";
    const std::string lines =
        "INSERT INTO linesnew (linesnewid, item) SELECT DISTINCT s.linesid, s.item FROM lines s "
        "WHERE NOT EXISTS (SELECT 1 FROM linesnew WHERE linesnewid = s.linesid)";
    // Statements come in the order of the list: lines is copied and not dropped, because its flag
    // is "YES", and customer is copied before its drop. A drop ahead of the copy would lose the
    // rows.
    EXPECT_EQ(s.Sent({"insert", "drop"}),
              (std::vector<std::string>{lines, copy, std::string(k.drop) + "customer"}));
    // Adds the result of a comparison, 0 or 1, for each trace line; the two skipped entries are
    // "orders" and "bad;name".
    int skipped = 0;
    for (const std::string& t : s.trace) skipped += t.rfind("log\\DropDCTables - skipped", 0) == 0;
    EXPECT_EQ(skipped, 2);
}

// Two valid renames are listed and the first cannot be copied, so an insert for the second would
// show that the walk went on.
TEST_P(FormBuilderSqlText, AFailedCopyEndsTheWalkBeforeItsDrop) {
    const KindCase& k = GetParam();
    FakeSession s(k);
    s.fake->onQuery = [](const std::string& sql, const db::Params&) -> std::unique_ptr<db::IDbResult> {
        if (sql.rfind("select tablename,oldtablename from qopdef_dc", 0) == 0)
            return xdstest::Rows(
                {TextColumn("tablename"), TextColumn("oldtablename")},
                {{std::string("b2"), std::string("b1")}, {std::string("c2"), std::string("c1")}});
        // Has to stand before the general answer below, whose prefix matches b1 as well and would
        // give it the id column it must lack.
        if (sql.rfind("select * from b1 where", 0) == 0) return xdstest::Rows({TextColumn("x")}, {});
        // The prefix is 14 characters long, so the two characters from position 14 are the table
        // name: a read of c1 gives the column "c1id". That makes every table but b1 fit for
        // copying.
        if (sql.rfind("select * from ", 0) == 0)
            return xdstest::Rows({TextColumn(sql.substr(14, 2) + "id")}, {});
        return nullptr;
    };
    TCreateStructure b(s.provider.get());
    b.FName = "cust";
    TCreateStructureTestAccess::DropDCTables(b, "b1~b2~yes,c1~c2~yes");
    EXPECT_TRUE(s.Sent({"insert", "drop"}).empty()) << "b1 has no record id column: nothing is copied";
    ASSERT_FALSE(s.trace.empty());
    // The message is the last trace line, so nothing was logged after the failure. The assertion
    // before it keeps back() from being called on an empty trace.
    EXPECT_EQ(s.trace.back(), "log\\DropDCTables - Table b1 has no record id column");
}

// Of the four stored rows only dc1 and dc4 are renames: " LINES " equals "lines" once trimmed and
// lower-cased, and the blank old name of dc3 means there was none. "Yes" comes out as "yes", the
// only spelling for which DropDCTables drops a table, and the null flag of dc4 leaves an empty
// third part.
TEST_P(FormBuilderSqlText, PendingRenamesAreListedLowerCased) {
    const KindCase& k = GetParam();
    FakeSession s(k);
    s.fake->onQuery = [](const std::string& sql, const db::Params&) -> std::unique_ptr<db::IDbResult> {
        if (sql.rfind("select name,caption,tablename,oldtablename,deleteoldtable from qopdef_dc", 0) != 0)
            return nullptr;
        return xdstest::Rows({TextColumn("name"), TextColumn("caption"), TextColumn("tablename"),
                              TextColumn("oldtablename"), TextColumn("deleteoldtable")},
                             {{std::string("dc1"), std::string("Head"), std::string("CustNew"),
                               std::string("Customer"), std::string("Yes")},
                              {std::string("dc2"), std::string("Lines"), std::string("lines"),
                               std::string(" LINES "), std::string("yes")},
                              {std::string("dc3"), std::string("Notes"), std::string("notes"),
                               std::string(" "), std::string("")},
                              {std::string("dc4"), std::string("Tax"), std::string("tax2"),
                               std::string("tax"), std::nullopt}});
    };
    TCreateStructure b(s.provider.get());
    // The mixed case shows that both sides of the condition are lowered: the column by the
    // database's function, the value by the builder before it enters the text.
    b.FName = "Cust";
    EXPECT_EQ(TCreateStructureTestAccess::CheckDCTableChange(b), "customer~custnew~yes,tax~tax2~");
    EXPECT_EQ(s.Sent({"select name,caption"}),
              std::vector<std::string>{"select name,caption,tablename,oldtablename,deleteoldtable from "
                                       "qopdef_dc where " +
                                       std::string(k.lower) + "(stransid) = 'cust'"});
}

TEST_P(FormBuilderSqlText, PageStatementsUseTheKindsLowerCaseFunction) {
    const KindCase& k = GetParam();
    FakeSession s(k);
    s.fake->onQuery = [](const std::string& sql, const db::Params&) -> std::unique_ptr<db::IDbResult> {
        // The level "x" is not a number; the update expected below writes it as 0 while the order
        // number 4 is kept.
        if (sql.rfind("select ordno,levelno from qopages", 0) == 0)
            return xdstest::Rows({TextColumn("ordno"), TextColumn("levelno")},
                                 {{std::string("4"), std::string("x")}});
        if (sql.rfind("select parent from qopages", 0) == 0)
            return xdstest::Rows({TextColumn("parent")}, {{std::string("PageTsfolder")}});
        return nullptr;
    };
    TCreateStructure b(s.provider.get());
    // The quote in the name must be doubled in each statement, and the page name is "PageTs" plus
    // the form name, lower-cased: pagetso''cust.
    b.FName = "O'Cust";
    // Only the last segment of the menu path is looked up, as the caption 'customers'; the parent
    // found for it becomes the folder.
    TCreateStructureTestAccess::Pages(b, "Insert After", "\\Sales\\Customers");
    EXPECT_EQ(TCreateStructureTestAccess::Folder(b), "PageTsfolder");
    const std::string lower = k.lower;
    EXPECT_EQ(s.Sent({"select", "update"}),
              (std::vector<std::string>{
                  "select ordno,levelno from qopages where " + lower + "(name) = 'pagetso''cust'",
                  "select parent from qopages where " + lower + "(caption)='customers'",
                  "select name from qopages where " + lower + "(name) = 'pagetso''cust'",
                  "select ordno,levelno from qopages where " + lower + "(name) = 'pagetso''cust'",
                  "update qopages set ordno = 4, levelno = 0 where " + lower + "(name) = 'pagetso''cust'",
                  "update qopages set visible = 'F' where " + lower + "(name) = 'pagetso''cust'"}));
}

// The folder falls back to "Default" when an anchor can't be resolved and no folder was set
// before; a folder already set is kept. The word "DEFAULT" is matched without regard to case.
TEST(FormBuilderPages, MenuPositionsGiveTheFolder) {
    struct Case {
        const char *menupos, *menulist, *before, *folder;
    };
    const Case cases[] = {
        {"DEFAULT", "", "", "Default"},
        {"insert after", "\\Customers", "", "Default"},       // one segment after the separator
        {"insert before", "\\Sales\\Nobody", "", "Default"},  // no page has the anchor caption
        {"insert before", "\\Sales\\Nobody", "PageTskept", "PageTskept"},
        {"add under", "", "", ""},  // the form's page does not exist yet
        {"", "", "PageTsx", "PageTsx"},
    };
    // One kind is enough, as only the folder is checked and not the statement texts; `drop` is
    // empty because these steps drop no table.
    const KindCase pg{"postgre", "lower", ""};
    for (const Case& c : cases) {
        // No query script is installed, so no page is ever found, neither the anchor's nor the
        // form's own.
        FakeSession s(pg);
        TCreateStructure b(s.provider.get());
        b.FName = "cust";
        b.FolderName = c.before;
        TCreateStructureTestAccess::Pages(b, c.menupos, c.menulist);
        EXPECT_EQ(TCreateStructureTestAccess::Folder(b), c.folder) << c.menupos << " " << c.menulist;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FormBuilderSqlText,
                         ::testing::Values(KindCase{"postgre", "lower", "DROP TABLE IF EXISTS "},
                                           KindCase{"mysql", "lower", "DROP TABLE "},
                                           KindCase{"mariadb", "lower", "DROP TABLE "},
                                           KindCase{"ms sql", "lower", "DROP TABLE "},
                                           KindCase{"oracle", "lower", "DROP TABLE "},
                                           KindCase{"access", "lcase", "DROP TABLE "}),
                         [](const ::testing::TestParamInfo<KindCase>& i) {
                             // GoogleTest allows only letters, digits and underscores in the name
                             // of a parameterized test, so "ms sql" becomes "ms_sql".
                             std::string n = i.param.kind;
                             for (char& ch : n)
                                 if (ch == ' ') ch = '_';
                             return n;
                         });

}  // namespace
