#pragma once
// Cases of the script runner and the client-dataset import that run alike on the real servers; the
// per-server test files register them.
#include <string>

#include "installer/uImportDefinition.h"
#include "installer/uInstallDbScripts.h"
#include "tests/installer/InstallerServerTest.h"

namespace scripttest {

inline std::string Fixture(const std::string& relative) {
    return std::string(QO_SOURCE_DIR) + "/tests/fixtures/gitrepo/" + relative;
}

inline std::string One(db::IDbConnection& c, const std::string& sql) {
    auto r = c.QueryDirect(sql);
    return r->RowCount() > 0 ? std::string(r->Value(0, 0)) : std::string("<none>");
}

// Lends the test's session to the run for the length of a test: the run works on it as on its own, and it
// stays the test's (the context gives it back without freeing it).
struct ProgramSession {
    ProgramSession(TInstallContext& context, TDBManager* dbm) : Context(context) {
        Context.DBManager.reset(dbm);
    }
    ~ProgramSession() { static_cast<void>(Context.DBManager.release()); }
    TInstallContext& Context;
};

// The script runner on one server (`key` "pg" or "mariadb", database kind `kind`).
class ScriptServerTest : public InstallerServerTest {
protected:
    ScriptServerTest(const char* key, const char* kind) : InstallerServerTest(key, kind) {}

public:
    // ---- the cases
    void FailedStatementIsReportedAndTheNextRuns();
    void CdsImportInsertsThenUpdates();
    void CdsImportWithoutKeyColumnFails();
};

inline void ScriptServerTest::FailedStatementIsReportedAndTheNextRuns() {
    const std::string& folder = kind_;  // the release's script folder of the kind
    dbmtest::Session one(*db_, kind_, server_.password);
    ProgramSession program(Context, one.dbm.get());
    TInstallDbScripts runner(Context);
    runner.ExecuteSQLFile(Fixture("SamplePlugin/Scripts/01_plugin_tables.sql"));
    runner.ExecuteSQLFile(
        Fixture("Version 11.3/Release3/ZantroWeb/ZantroStructures/" + folder + "/04_partial_failure.sql"));
    EXPECT_EQ(runner.StatementsRun, 6);
    EXPECT_EQ(runner.StatementsFailed, 1);
    auto r = db_->admin().QueryDirect("select script from qo_install_marker order by seq");
    ASSERT_EQ(r->RowCount(), 3);
    EXPECT_EQ(r->Value(0, 0), "SamplePlugin/Scripts/01_plugin_tables.sql");
    EXPECT_EQ(r->Value(1, 0), "Version 11.3/Release3/04_partial_failure.sql:before");
    EXPECT_EQ(r->Value(2, 0), "Version 11.3/Release3/04_partial_failure.sql:after");
    const std::string out = Output();
    EXPECT_NE(out.find("   - Error occurred while executing the query : \r   - Error : "), std::string::npos)
        << out;
    EXPECT_NE(out.find("    - SQL file 04_partial_failure.sql processed with 1 failed statements"),
              std::string::npos)
        << out;
}

inline void ScriptServerTest::CdsImportInsertsThenUpdates() {
    dbmtest::Session one(*db_, kind_, server_.password);
    ProgramSession program(Context, one.dbm.get());
    TInstallDbScripts runner(Context);
    runner.ExecuteSQLFile(Fixture("SamplePlugin/Scripts/01_plugin_tables.sql"));
    ASSERT_EQ(runner.StatementsFailed, 0);

    const std::string cds = Fixture("SamplePlugin/Structures/Definitions/plg_orderstatus.cds");
    TImportDefinition import(Context);
    import.ImportCDS(cds);
    EXPECT_TRUE(import.Imported);
    EXPECT_EQ(One(db_->admin(), "select count(*) from plg_orderstatus"), "3");
    EXPECT_EQ(One(db_->admin(), "select statusname from plg_orderstatus where plg_orderstatusid = 3"),
              "Cancelled & refunded");
    EXPECT_EQ(One(db_->admin(), "select sortorder from plg_orderstatus where plg_orderstatusid = 2"), "20");

    db_->admin().ExecuteDirect("update plg_orderstatus set statusname = 'changed', sortorder = 99");
    import.ImportCDS(cds);
    EXPECT_TRUE(import.Imported);
    EXPECT_EQ(One(db_->admin(), "select count(*) from plg_orderstatus"), "3");
    EXPECT_EQ(One(db_->admin(), "select statusname from plg_orderstatus where plg_orderstatusid = 1"),
              "Open");
    EXPECT_EQ(One(db_->admin(), "select sortorder from plg_orderstatus where plg_orderstatusid = 3"), "30");
    EXPECT_EQ(import.ImportedStructures.Count(), 2);
    EXPECT_NE(Output().find("   - plg_orderstatus.cds Defination table imported Successfully...!"),
              std::string::npos)
        << Output();
}

inline void ScriptServerTest::CdsImportWithoutKeyColumnFails() {
    dbmtest::Session one(*db_, kind_, server_.password);
    ProgramSession program(Context, one.dbm.get());
    db_->admin().ExecuteDirect("create table plg_other (code varchar(10))");
    const std::string file = Dir().string() + "/plg_other.cds";
    WriteWhole(file,
               "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
               "<FIELD attrname=\"code\" fieldtype=\"string\" WIDTH=\"10\"/></FIELDS><PARAMS/></METADATA>"
               "<ROWDATA><ROW code=\"a\"/></ROWDATA></DATAPACKET>");
    TImportDefinition import(Context);
    import.ImportCDS(file);
    EXPECT_FALSE(import.Imported);
    EXPECT_EQ(One(db_->admin(), "select count(*) from plg_other"), "0");
    EXPECT_NE(Output().find("   - Errorwhile inserting into plg_other table "), std::string::npos)
        << Output();
}

}  // namespace scripttest

// The cases above as tests of `Suite`, the ScriptServerTest of the database kind `kind` ("postgre",
// "mariadb") on the test server `key` ("pg", "mariadb"): each server's test file holds this one line, so a
// case added to the list runs on both.
#define QO_SCRIPT_SERVER_CASES(Suite, key, kind)                    \
    class Suite : public scripttest::ScriptServerTest {             \
    protected:                                                      \
        Suite() : ScriptServerTest(key, kind) {}                    \
    };                                                              \
    QO_FIXTURE_CASE(Suite, FailedStatementIsReportedAndTheNextRuns) \
    QO_FIXTURE_CASE(Suite, CdsImportInsertsThenUpdates)             \
    QO_FIXTURE_CASE(Suite, CdsImportWithoutKeyColumnFails)
