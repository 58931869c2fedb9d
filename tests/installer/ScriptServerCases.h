#pragma once
// Cases of the script runner and the client-dataset import that run alike on the real servers, each given
// the console's output so far and the test's own folder; the per-server test files register them.
#include <functional>
#include <string>

#include "InstallerTestSupport.h"
#include "installer/uImportDefinition.h"
#include "installer/uInstallDbScripts.h"
#include "tests/data/DbManagerTestSupport.h"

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

// What a case reads of its test: the console's output so far and the test's own folder.
struct Console {
    std::function<std::string()> output;
    std::string folder;
};

inline void FailedStatementIsReportedAndTheNextRuns(TInstallContext& Context,
                                                    const testsupport::ServerSettings& s,
                                                    const std::string& kind, const Console& console) {
    const std::string& folder = kind;  // the release's script folder of the kind
    dbmtest::TestDb db(s, kind);
    dbmtest::Session one(db, kind, s.password);
    ProgramSession program(Context, one.dbm.get());
    TInstallDbScripts runner(Context);
    runner.ExecuteSQLFile(Fixture("SamplePlugin/Scripts/01_plugin_tables.sql"));
    runner.ExecuteSQLFile(
        Fixture("Version 11.3/Release3/ZantroWeb/ZantroStructures/" + folder + "/04_partial_failure.sql"));
    EXPECT_EQ(runner.StatementsRun, 6);
    EXPECT_EQ(runner.StatementsFailed, 1);
    auto r = db.admin().QueryDirect("select script from qo_install_marker order by seq");
    ASSERT_EQ(r->RowCount(), 3);
    EXPECT_EQ(r->Value(0, 0), "SamplePlugin/Scripts/01_plugin_tables.sql");
    EXPECT_EQ(r->Value(1, 0), "Version 11.3/Release3/04_partial_failure.sql:before");
    EXPECT_EQ(r->Value(2, 0), "Version 11.3/Release3/04_partial_failure.sql:after");
    const std::string out = console.output();
    EXPECT_NE(out.find("   - Error occurred while executing the query : \r   - Error : "), std::string::npos)
        << out;
    EXPECT_NE(out.find("    - SQL file 04_partial_failure.sql processed with 1 failed statements"),
              std::string::npos)
        << out;
}

inline void CdsImportInsertsThenUpdates(TInstallContext& Context, const testsupport::ServerSettings& s,
                                        const std::string& kind, const Console& console) {
    dbmtest::TestDb db(s, kind);
    dbmtest::Session one(db, kind, s.password);
    ProgramSession program(Context, one.dbm.get());
    TInstallDbScripts runner(Context);
    runner.ExecuteSQLFile(Fixture("SamplePlugin/Scripts/01_plugin_tables.sql"));
    ASSERT_EQ(runner.StatementsFailed, 0);

    const std::string cds = Fixture("SamplePlugin/Structures/Definitions/plg_orderstatus.cds");
    TImportDefinition import(Context);
    import.ImportCDS(cds);
    EXPECT_TRUE(import.Imported);
    EXPECT_EQ(One(db.admin(), "select count(*) from plg_orderstatus"), "3");
    EXPECT_EQ(One(db.admin(), "select statusname from plg_orderstatus where plg_orderstatusid = 3"),
              "Cancelled & refunded");
    EXPECT_EQ(One(db.admin(), "select sortorder from plg_orderstatus where plg_orderstatusid = 2"), "20");

    db.admin().ExecuteDirect("update plg_orderstatus set statusname = 'changed', sortorder = 99");
    import.ImportCDS(cds);
    EXPECT_TRUE(import.Imported);
    EXPECT_EQ(One(db.admin(), "select count(*) from plg_orderstatus"), "3");
    EXPECT_EQ(One(db.admin(), "select statusname from plg_orderstatus where plg_orderstatusid = 1"), "Open");
    EXPECT_EQ(One(db.admin(), "select sortorder from plg_orderstatus where plg_orderstatusid = 3"), "30");
    EXPECT_EQ(import.ImportedStructures.Count(), 2);
    EXPECT_NE(console.output().find("   - plg_orderstatus.cds Defination table imported Successfully...!"),
              std::string::npos)
        << console.output();
}

inline void CdsImportWithoutKeyColumnFails(TInstallContext& Context, const testsupport::ServerSettings& s,
                                           const std::string& kind, const Console& console) {
    dbmtest::TestDb db(s, kind);
    dbmtest::Session one(db, kind, s.password);
    ProgramSession program(Context, one.dbm.get());
    db.admin().ExecuteDirect("create table plg_other (code varchar(10))");
    const std::string file = console.folder + "/plg_other.cds";
    WriteWhole(file,
               "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
               "<FIELD attrname=\"code\" fieldtype=\"string\" WIDTH=\"10\"/></FIELDS><PARAMS/></METADATA>"
               "<ROWDATA><ROW code=\"a\"/></ROWDATA></DATAPACKET>");
    TImportDefinition import(Context);
    import.ImportCDS(file);
    EXPECT_FALSE(import.Imported);
    EXPECT_EQ(One(db.admin(), "select count(*) from plg_other"), "0");
    EXPECT_NE(console.output().find("   - Errorwhile inserting into plg_other table "), std::string::npos)
        << console.output();
}

}  // namespace scripttest

// One case above as a test of `Fixture` (an InstallerTest of one server) on the server `key` as kind `kind`.
#define QO_SCRIPT_SERVER_CASE(Fixture, key, kind, name)                                     \
    TEST_F(Fixture, name) {                                                                 \
        QO_REQUIRE_SERVER(s, key);                                                          \
        scripttest::name(Context, s, kind,                                                  \
                         scripttest::Console{[this] { return Output(); }, Dir().string()}); \
    }

// The cases above as tests of `Fixture`: each server's test file holds this one line, so a case added to
// the list runs on both.
#define QO_SCRIPT_SERVER_CASES(Fixture, key, kind)                                     \
    QO_SCRIPT_SERVER_CASE(Fixture, key, kind, FailedStatementIsReportedAndTheNextRuns) \
    QO_SCRIPT_SERVER_CASE(Fixture, key, kind, CdsImportInsertsThenUpdates)             \
    QO_SCRIPT_SERVER_CASE(Fixture, key, kind, CdsImportWithoutKeyColumnFails)
