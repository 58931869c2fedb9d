#pragma once
// Connection set-up against a real server: the registry is written as the prompts write it, the attempt
// connects the run's session and provider, and failed attempts touch only what this run added.
#include <string>

#include <gtest/gtest.h>

#include "data/uDBManager.h"
#include "installer/InstallContext.h"
#include "installer/uConfig.h"
#include "installer/uDbConnect.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/installer/InstallerTestSupport.h"
#include "tests/support/TestServers.h"

namespace dbconnecttest {

class DbConnectServerTest : public InstallerTest {
public:
    using InstallerTest::File;
    using InstallerTest::Output;

protected:
    void TearDown() override {
        link_.reset();
        ReleaseProgramSession(Context);
        InstallerTest::TearDown();
    }

public:
    // Enters the run schema of `db` for ProjectName at the console's registry writer.
    void Register(dbmtest::TestDb& db, const std::string& kind, const std::string& password) {
        TConfig config(Context);
        config.createNode(kind, db.DbCon(), db.DbUser(), password, "run");
    }
    bool HasElement(const std::string& name) {
        const platform::TXMLDocument doc = platform::TXMLDocument::FromXML(ReadWhole(File("qoapps.xml")));
        return !doc.DocumentElement().FindNode(name).IsNull();
    }
    TDbConnect& Link() {
        if (!link_) link_ = std::make_unique<TDbConnect>(Context);
        return *link_;
    }

private:
    std::unique_ptr<TDbConnect> link_;
};

inline void ConnectsAndReplacesSession(DbConnectServerTest& t, dbmtest::TestDb& db,
                                       const testsupport::ServerSettings& s, const std::string& kind) {
    TInstallContext& Context = t.Context;
    TConfig(Context).CreateConfig();  // the first start's empty settings file
    Context.ProjectName = testsupport::UniqueName("qodc");
    t.Register(db, kind, s.password);
    // The prompts' connection test goes through the connection set-up.
    BindConnectionSetUp(Context);
    EXPECT_TRUE(Context.TestApplicationConnection()) << t.Output();
    Context.ProjectName =
        "  " + platform::UpperCase(Context.ProjectName) + " ";  // trimmed and lower-cased for the attempt
    ASSERT_TRUE(t.Link().DatabaseConnection()) << t.Output();
    EXPECT_EQ(Context.DbType, kind == "mariadb" ? "mysql" : kind);
    ASSERT_NE(Context.DBManager, nullptr);
    ASSERT_NE(Context.QoProvider, nullptr);
    EXPECT_EQ(Context.QoProvider->dbm, Context.DBManager.get());
    EXPECT_TRUE(Context.DBManager->gf->IsService);
    EXPECT_EQ(Context.DBManager->gf->connectionname,
              platform::LowerCase(platform::Trim(Context.ProjectName)));
    EXPECT_EQ(Context.DBManager->gf->AppName, platform::LowerCase(platform::Trim(Context.ProjectName)));
    EXPECT_EQ(Context.DBManager->gf->StartPath, Context.WorkingFolder);
    ASSERT_NE(t.Link().x, nullptr);
    EXPECT_EQ(t.Output().find("Connection Error."), std::string::npos);

    // The dataset works on the session.
    t.Link().x->SetSqlText("select 1 as one");
    t.Link().x->open();
    EXPECT_EQ(t.Link().x->fieldbyname("one").AsString(), "1");

    // A new attempt starts from a fresh pair and leaves a working dataset.
    EXPECT_TRUE(t.Link().ConnecttoDB());
    ASSERT_NE(t.Link().x, nullptr);
    t.Link().x->SetSqlText("select 2 as two");
    t.Link().x->open();
    EXPECT_EQ(t.Link().x->fieldbyname("two").AsString(), "2");
    EXPECT_EQ(Context.QoProvider->dbm, Context.DBManager.get());

    // A second link's attempt replaces the session under the first link: the first link's dataset goes
    // with the old session, and both links can be released afterwards. The session is the context's: a
    // link that goes leaves it to the others.
    {
        TDbConnect second(Context);
        EXPECT_TRUE(second.ConnecttoDB());
        EXPECT_EQ(t.Link().x, nullptr);
        ASSERT_NE(second.x, nullptr);
        second.x->SetSqlText("select 3 as three");
        second.x->open();
        EXPECT_EQ(second.x->fieldbyname("three").AsString(), "3");
    }
    ASSERT_NE(Context.DBManager, nullptr);
    ASSERT_NE(Context.QoProvider, nullptr);
    EXPECT_EQ(Context.QoProvider->dbm, Context.DBManager.get());
    EXPECT_TRUE(t.Link().ConnecttoDB());
    ASSERT_NE(t.Link().x, nullptr);

    // The local properties file was made from its template.
    const platform::TXMLDocument props = platform::TXMLDocument::FromXML(ReadWhole(t.File("Qoprops.xml")));
    EXPECT_EQ(props.DocumentElement().NodeName(), "Qoprops");
    EXPECT_EQ(props.DocumentElement().FindNode("lastusername").Text(), "sorvo");
}

inline void WrongPasswordRemovesAddedEntry(DbConnectServerTest& t, dbmtest::TestDb& db,
                                           const std::string& kind) {
    TInstallContext& Context = t.Context;
    Context.ProjectName = testsupport::UniqueName("qodc");
    t.Register(db, kind, "not-the-password");
    ASSERT_TRUE(t.HasElement(Context.ProjectName));
    EXPECT_FALSE(t.Link().ConnecttoDB());
    EXPECT_FALSE(t.Link().TestDBConection());
    EXPECT_EQ(Context.QoProvider, nullptr);
    EXPECT_EQ(t.Link().x, nullptr);
    EXPECT_FALSE(t.HasElement(Context.ProjectName));
    const std::string out = t.Output();
    EXPECT_NE(out.find("\nConnection Error.\nUnable to connect to the project due to incorrect connection "
                       "settings or network issues. Check your settings and network connection.\n\nError "
                       "while connecting to database : "),
              std::string::npos)
        << out;
}

inline void WrongPasswordKeepsExistingEntry(DbConnectServerTest& t, dbmtest::TestDb& db,
                                            const std::string& kind) {
    TInstallContext& Context = t.Context;
    Context.ProjectName = testsupport::UniqueName("qodc");
    const std::string before = "<connections><" + Context.ProjectName + "><type>db</type><db>" + kind +
                               "</db><version></version><driver>dbx</driver><dbcon>" + db.DbCon() +
                               "</dbcon><dbuser>" + db.DbUser() + "</dbuser><pwd>" +
                               dbmtest::Scramble("not-the-password") + "</pwd></" + Context.ProjectName +
                               "><" + Context.ProjectName + "qodef><db>" + kind + "</db></" +
                               Context.ProjectName + "qodef></connections>";
    WriteWhole(t.File("qoapps.xml"), before);
    EXPECT_FALSE(t.Link().ConnecttoDB());
    EXPECT_EQ(ReadWhole(t.File("qoapps.xml")), before);
}

inline void UnknownConnectionKeepsRegistry(DbConnectServerTest& t, dbmtest::TestDb& db,
                                           const testsupport::ServerSettings& s, const std::string& kind) {
    TInstallContext& Context = t.Context;
    Context.ProjectName = testsupport::UniqueName("qodc");
    t.Register(db, kind, s.password);
    const std::string before = ReadWhole(t.File("qoapps.xml"));
    const std::string registered = Context.ProjectName;
    Context.ProjectName = testsupport::UniqueName("qodcmissing");
    EXPECT_FALSE(t.Link().DatabaseConnection());
    EXPECT_NE(t.Output().find("Connection Error."), std::string::npos);
    EXPECT_EQ(ReadWhole(t.File("qoapps.xml")), before);

    // The entry that is there connects.
    Context.ProjectName = registered;
    EXPECT_TRUE(t.Link().DatabaseConnection()) << t.Output();
}

inline void BulkInstallKeepsAddedEntry(DbConnectServerTest& t, dbmtest::TestDb& db, const std::string& kind) {
    TInstallContext& Context = t.Context;
    Context.ProjectName = testsupport::UniqueName("qodc");
    t.Register(db, kind, "not-the-password");
    const std::string before = ReadWhole(t.File("qoapps.xml"));
    Context.BulkInstall = true;
    EXPECT_FALSE(t.Link().ConnecttoDB());
    EXPECT_EQ(ReadWhole(t.File("qoapps.xml")), before);
    Context.BulkInstall = false;
    t.Link().removingconfromqoapps();  // the entry is still this run's own
    EXPECT_FALSE(t.HasElement(Context.ProjectName));
}

// A schema without a finished deployment (begun from empty and stopped, or never made) is refused before
// anything is installed into it, with the command that finishes it; once finished it connects.
inline void UnfinishedDeploymentRefused(DbConnectServerTest& t, dbmtest::TestDb& db,
                                        const testsupport::ServerSettings& s, const std::string& kind) {
    TInstallContext& Context = t.Context;
    Context.ProjectName = testsupport::UniqueName("qodc");
    t.Register(db, kind, s.password);
    db.admin().ExecuteDirect(
        "insert into qoschemaupdates (verno, stepname, status) values ('10.2.0.0', 'newdeployment', 'F')");
    EXPECT_FALSE(t.Link().ConnecttoDB());
    EXPECT_EQ(Context.QoProvider, nullptr);
    const std::string out = t.Output();
    EXPECT_NE(out.find("holds no finished deployment; make or finish it with: qo_service update-schema "
                       "--folder "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(" --connection " + Context.ProjectName), std::string::npos) << out;
    // The reason alone: the connection itself works.
    EXPECT_EQ(out.find("Connection Error."), std::string::npos) << out;
    // Made whole, but without the version a stopped run did not write (the host refuses it): refused too.
    db.admin().ExecuteDirect("update qoschemaupdates set status = 'D' where stepname = 'newdeployment'");
    EXPECT_FALSE(t.Link().ConnecttoDB());
    EXPECT_NE(t.Output().find("holds no finished deployment", out.size()), std::string::npos) << t.Output();
    db.StoreAppProps("<root appverno=\"10.2.0.2\"/>", 1);
    EXPECT_TRUE(t.Link().ConnecttoDB()) << t.Output();
}

}  // namespace dbconnecttest

// The cases for one server kind ("postgre" or "mariadb") and its test-server key ("pg" or "mariadb").
#define QO_DBCONNECT_SERVER_CASES(Suite, kind, key)                        \
    class Suite : public dbconnecttest::DbConnectServerTest {};            \
    TEST_F(Suite, ConnectsAndReplacesSession) {                            \
        QO_REQUIRE_SERVER(s, key);                                         \
        dbmtest::TestDb db(s, kind);                                       \
        dbconnecttest::ConnectsAndReplacesSession(*this, db, s, kind);     \
    }                                                                      \
    TEST_F(Suite, WrongPasswordRemovesAddedEntry) {                        \
        QO_REQUIRE_SERVER(s, key);                                         \
        dbmtest::TestDb db(s, kind);                                       \
        dbconnecttest::WrongPasswordRemovesAddedEntry(*this, db, kind);    \
    }                                                                      \
    TEST_F(Suite, WrongPasswordKeepsExistingEntry) {                       \
        QO_REQUIRE_SERVER(s, key);                                         \
        dbmtest::TestDb db(s, kind);                                       \
        dbconnecttest::WrongPasswordKeepsExistingEntry(*this, db, kind);   \
    }                                                                      \
    TEST_F(Suite, UnknownConnectionKeepsRegistry) {                        \
        QO_REQUIRE_SERVER(s, key);                                         \
        dbmtest::TestDb db(s, kind);                                       \
        dbconnecttest::UnknownConnectionKeepsRegistry(*this, db, s, kind); \
    }                                                                      \
    TEST_F(Suite, BulkInstallKeepsAddedEntry) {                            \
        QO_REQUIRE_SERVER(s, key);                                         \
        dbmtest::TestDb db(s, kind);                                       \
        dbconnecttest::BulkInstallKeepsAddedEntry(*this, db, kind);        \
    }                                                                      \
    TEST_F(Suite, UnfinishedDeploymentRefused) {                           \
        QO_REQUIRE_SERVER(s, key);                                         \
        dbmtest::TestDb db(s, kind);                                       \
        dbconnecttest::UnfinishedDeploymentRefused(*this, db, s, kind);    \
    }
