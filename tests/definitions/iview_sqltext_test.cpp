// Statement texts of the iview write for the kinds without a test server: the case-free page name match
// takes the connection's lower-case function ("lcase" on Access).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data/uDBManager.h"
#include "definitions/uCreateIviewStructure.h"
#include "provider/uQoProvider.h"
#include "tests/data/XdsFakeConnection.h"
#include "tests/foundation/TempFolder.h"

namespace {

// The statement without the line break of a string list's text.
std::string Bare(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// `kind` sets both the connection record's DbType and the fake connection, `lower` becomes
// SQLLower, and `remote` becomes RemoteLogin.
struct KindCase {
    const char* kind;
    const char* lower;
    bool remote;
};

class IviewSqlText : public ::testing::TestWithParam<KindCase> {};

TEST_P(IviewSqlText, PageStatementsUseTheKindsLowerCaseFunction) {
    const KindCase& k = GetParam();
    TempFolder dir;
    auto owned = std::make_unique<TConnection>();
    // The reference stays valid after `owned` is moved into the connection list below, because
    // moving a unique_ptr does not move the object it holds.
    TConnection& record = *owned;
    record.ConnectionName = "app1";
    record.Driver = "dbx";
    record.DbType = k.kind;
    auto conn = std::make_unique<xdstest::FakeConnection>(k.kind);
    // The raw pointer is taken before `conn` is moved into the record. The test needs it later to
    // set the query handler and to read the recorded calls.
    xdstest::FakeConnection* fake = conn.get();
    // The iview and its page exist: the write updates them.
    fake->onQuery = [](const std::string& sql, const db::Params&) -> std::unique_ptr<db::IDbResult> {
        // Only a statement that begins with "select name from" gets a row, one column holding "x".
        // Any other query gets a null result.
        if (sql.rfind("select name from", 0) != 0) return nullptr;
        db::Column c;
        c.name = "name";
        c.type = platform::TFieldType::ftString;
        c.size = 15;
        return xdstest::Rows({c}, {{std::string("x")}});
    };
    record.dbx = std::move(conn);
    TDBManager dbm(dir.path().string());
    dbm.Connect->Connections.push_back(std::move(owned));
    dbm.Connection = &record;
    TGeneralFunctions& g = *dbm.gf;
    // No server to ask for the time: a service session keeps the one it has.
    g.IsService = true;
    dbm.ServerDateTime = 45000;
    g.SQLLower = k.lower;
    g.RemoteLogin = k.remote;
    g.StartPath = dir / "app";
    g.AppName = "app1";
    g.connectionname = "app1";
    TQoProvider provider(&dbm);
    TCreateIviewStructure b(&provider);
    b.servicename = "WriteIviewDef";
    b.TblPrefix = "dez_";
    // The mixed-case name CustList comes back in the page statement as the literal
    // 'pageivcustlist'. The literal is already in lower case, so the kind's function is needed
    // only around the name column.
    b.WriteIviewDef("CustList", "f", "<root><temp><iviewcaption>Customers</iviewcaption></temp></root>");
    EXPECT_EQ(b.errormsg, "");
    std::vector<std::string> updates;
    // The prefix "update qopages" takes in caption and visibility updates alike, so the single
    // expected entry also proves that this write did not touch the visible flag.
    for (const auto& c : fake->calls)
        if (c.sql.rfind("update qopages", 0) == 0) updates.push_back(Bare(c.sql));
    const std::string lower = k.lower;
    EXPECT_EQ(updates, (std::vector<std::string>{"update qopages set caption = 'Customers' where " + lower +
                                                 "(name) = 'pageivcustlist'"}))
        << "no default-page flag in temp: the page stays visible";
    // The second write carries a default-page flag of false and no caption, and must set visible
    // to 'F'.
    b.WriteIviewDef("CustList", "f", "<root><temp><defpage>false</defpage></temp></root>");
    updates.clear();
    // Nothing here empties `fake->calls` between the writes, so the caption update of the first
    // may still be in it. The longer prefix "update qopages set visible" keeps that one out.
    for (const auto& c : fake->calls)
        if (c.sql.rfind("update qopages set visible", 0) == 0) updates.push_back(Bare(c.sql));
    EXPECT_EQ(updates, std::vector<std::string>{"update qopages set visible = 'F' where " + lower +
                                                "(name) = 'pageivcustlist'"});
}

// Access runs with RemoteLogin off and on, and both runs must give the same lcase statements.
INSTANTIATE_TEST_SUITE_P(Kinds, IviewSqlText,
                         ::testing::Values(KindCase{"oracle", "lower", false},
                                           KindCase{"ms sql", "lower", false},
                                           KindCase{"access", "lcase", false},
                                           KindCase{"access", "lcase", true}));

}  // namespace
