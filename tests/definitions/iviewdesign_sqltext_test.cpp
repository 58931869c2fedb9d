// Statement texts of the designer build and of Save-As for the kinds without a test server: the case-free
// name matches take the connection's lower-case function ("lcase" on Access).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/uDBManager.h"
#include "definitions/uCreateIviewStructure.h"
#include "provider/uQoProvider.h"
#include "tests/data/XdsFakeConnection.h"
#include "tests/foundation/TempFolder.h"

namespace {

struct KindCase {
    const char* kind;
    const char* lower;
};

// Each test gets a fresh manager, provider and fake connection from SetUp. `fake` does not own the
// connection: the record in the manager's connection list does, so the pointer is good only while
// `dbm` lives.
class IviewDesignSqlText : public ::testing::TestWithParam<KindCase> {
protected:
    void SetUp() override {
        const KindCase& k = GetParam();
        auto owned = std::make_unique<TConnection>();
        TConnection& record = *owned;
        record.ConnectionName = "app1";
        record.Driver = "dbx";
        record.DbType = k.kind;
        auto conn = std::make_unique<xdstest::FakeConnection>(k.kind);
        fake = conn.get();
        record.dbx = std::move(conn);
        dbm = std::make_unique<TDBManager>(dir.path().string());
        dbm->Connect->Connections.push_back(std::move(owned));
        // The current connection is a plain pointer to the record that the list has just taken
        // over.
        dbm->Connection = &record;
        TGeneralFunctions& g = *dbm->gf;
        // As a service session the manager keeps the time set on the next line instead of asking a
        // server for it.
        g.IsService = true;
        dbm->ServerDateTime = 45000;
        g.SQLLower = k.lower;
        g.connectionname = "app1";
        provider = std::make_unique<TQoProvider>(dbm.get());
    }
    // The statements run, without the line break of a string list's text, that name `word`.
    std::vector<std::string> Statements(const std::string& word) const {
        // The result keeps the order in which the statements ran, and the tests compare whole
        // vectors, so a missing, extra or reordered statement fails. The match is case-sensitive
        // and finds `word` anywhere in the text, not just at its start. A recorded "select 1\r\n"
        // is returned as "select 1".
        std::vector<std::string> out;
        for (const auto& c : fake->calls) {
            std::string s = c.sql;
            while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
            if (s.find(word) != std::string::npos) out.push_back(s);
        }
        return out;
    }
    // Members are destroyed in reverse order, so the provider goes before the manager it points
    // to, and the manager before the folder it was given. Keep this order when adding members.
    TempFolder dir;
    xdstest::FakeConnection* fake = nullptr;
    std::unique_ptr<TDBManager> dbm;
    std::unique_ptr<TQoProvider> provider;
};

TEST_P(IviewDesignSqlText, BuildStatements) {
    const std::string l = GetParam().lower;
    TCreateIviewStructure b(provider.get());
    b.TblPrefix = "dez_";
    // The changed column order makes the build write to dez_iviewcols, which the second
    // expectation below checks. The width is bound as :w, so comparing the text does not check its
    // value.
    b.ChangedColumnOrder = true;
    b.ColumnOrder = "a=90|1|Money";
    b.ReadIviewDef("Sales");
    EXPECT_EQ(b.errormsg, "");
    // Only the st_col flag is compared through the lower-case function. The iview name is matched
    // exactly as passed, 'Sales'.
    EXPECT_EQ(Statements("st_col"), std::vector<std::string>{"select * from dez_iviewsubtotals where iname = "
                                                             "'Sales' and " +
                                                             l + "(st_col) = 'yes' order by ordno"});
    EXPECT_EQ(Statements("update dez_iviewcols"),
              std::vector<std::string>{"update dez_iviewcols set ordno = 1, column_width = :w where iname = "
                                       "'Sales' and f_name = 'a'"});
    // The blank after dez_iviews matters: without it the search would also find
    // dez_iviewsubtotals, whose name starts the same way.
    EXPECT_EQ(Statements("dez_iviews "),
              std::vector<std::string>{"select * from dez_iviews where name= 'Sales'"});
}

TEST_P(IviewDesignSqlText, SaveAsStatements) {
    const std::string l = GetParam().lower;
    TCreateIviewStructure b(provider.get());
    // An empty return text means the copy succeeded.
    EXPECT_EQ(b.SaveAsIview("Sales", "Sales2", "Sales 2"), "");
    // The first select looks for the new name, 'sales2', and the others read the rows of the
    // source, 'sales'. Both names are in lower case in the literals, unlike in the build
    // statements above. The order of the list is part of the check.
    const std::vector<std::string> expected = {
        "select dez_iviewsid from dez_iviews where " + l + "(name) = 'sales2'",
        "select * from dez_iviewsql where " + l + "(iname) = 'sales'",
        "select * from dez_iviewparams where " + l + "(iname) = 'sales' order by ordno",
        "select * from dez_iviewcols where " + l + "(iname) = 'sales' order by ordno",
        "select * from dez_iviewcformat where " + l + "(iname) = 'sales'",
        "select * from dez_iviewhyplink where " + l + "(iname) = 'sales'",
        "select * from dez_iviewsubtotals where " + l + "(iname) = 'sales'",
        "select * from dez_iviewcolsmerge where " + l + "(iname) = 'sales'",
        "select * from qoaction where " + l + "(structname) = 'sales' and structtype = 'iview'",
        "select * from dez_iviewscripts where " + l + "(iname) = 'sales'",
        "select * from qopdef_toolbar_groups where " + l + "(stransid) = 'sales'",
        "select * from qopdef_toolbar where " + l + "(stransid) = 'sales'",
        "select * from qopdef_toolbar_buttons where " + l +
            "(gtransid) = 'sales' order by qopdef_toolbar_buttonsrow",
    };
    // The word "select" picks up every recorded statement that contains it, so a new query added
    // to Save-As must be added to the list at its place.
    EXPECT_EQ(Statements("select"), expected);
}

// Oracle and MS SQL share the expected texts with "lower"; Access differs from them only in the
// function name, "lcase".
INSTANTIATE_TEST_SUITE_P(Kinds, IviewDesignSqlText,
                         ::testing::Values(KindCase{"oracle", "lower"}, KindCase{"ms sql", "lower"},
                                           KindCase{"access", "lcase"}));

}  // namespace
