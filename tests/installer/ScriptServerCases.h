#pragma once
// Cases of the script runner and the client-dataset import that run alike on the real servers; the
// per-server test files call them.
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

// Makes the session the program-wide one for the length of a test.
struct ProgramSession {
    explicit ProgramSession(TDBManager* dbm) { DBManager = dbm; }
    ~ProgramSession() { DBManager = nullptr; }
};

inline void FailedStatementIsReportedAndTheNextRuns(const testsupport::ServerSettings& s,
                                                    const std::string& kind, const std::string& folder,
                                                    const std::string& output) {
    (void)output;
    dbmtest::TestDb db(s, kind);
    dbmtest::Session one(db, kind, s.password);
    ProgramSession program(one.dbm.get());
    TInstallDbScripts runner;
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
}

inline void CdsImportInsertsThenUpdates(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    dbmtest::Session one(db, kind, s.password);
    ProgramSession program(one.dbm.get());
    TInstallDbScripts runner;
    runner.ExecuteSQLFile(Fixture("SamplePlugin/Scripts/01_plugin_tables.sql"));
    ASSERT_EQ(runner.StatementsFailed, 0);

    const std::string cds = Fixture("SamplePlugin/Structures/Definitions/plg_orderstatus.cds");
    ImportedStructures.Clear();
    TImportDefinition import;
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
    EXPECT_EQ(ImportedStructures.Count(), 2);
}

inline void CdsImportWithoutKeyColumnFails(const testsupport::ServerSettings& s, const std::string& kind,
                                           const std::string& folder) {
    dbmtest::TestDb db(s, kind);
    dbmtest::Session one(db, kind, s.password);
    ProgramSession program(one.dbm.get());
    db.admin().ExecuteDirect("create table plg_other (code varchar(10))");
    const std::string file = folder + "/plg_other.cds";
    WriteWhole(file,
               "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
               "<FIELD attrname=\"code\" fieldtype=\"string\" WIDTH=\"10\"/></FIELDS><PARAMS/></METADATA>"
               "<ROWDATA><ROW code=\"a\"/></ROWDATA></DATAPACKET>");
    TImportDefinition import;
    import.ImportCDS(file);
    EXPECT_FALSE(import.Imported);
    EXPECT_EQ(One(db.admin(), "select count(*) from plg_other"), "0");
}

}  // namespace scripttest
