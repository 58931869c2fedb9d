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
#include "tests/installer/InstallerServerTest.h"

namespace dbconnecttest {

// The connection set-up on one server (`key` "pg" or "mariadb", database kind `kind`), the fixture of the
// cases below and of the plugin installation's.
class DbConnectServerTest : public InstallerServerTest {
protected:
    DbConnectServerTest(const char* key, const char* kind) : InstallerServerTest(key, kind) {}

    void TearDown() override {
        link_.reset();
        ReleaseProgramSession(Context);
        InstallerServerTest::TearDown();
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

    // ---- the cases
    void ConnectsAndReplacesSession();
    void WrongPasswordRemovesAddedEntry();
    void WrongPasswordKeepsExistingEntry();
    void UnknownConnectionKeepsRegistry();
    void BulkInstallKeepsAddedEntry();
    void UnfinishedDeploymentRefused();

private:
    std::unique_ptr<TDbConnect> link_;
};

inline void DbConnectServerTest::ConnectsAndReplacesSession() {
    TConfig(Context).CreateConfig();  // the first start's empty settings file
    Context.ProjectName = testsupport::UniqueName("qodc");
    Register(*db_, kind_, server_.password);
    // The prompts' connection test goes through the connection set-up.
    BindConnectionSetUp(Context);
    EXPECT_TRUE(Context.TestApplicationConnection()) << Output();
    Context.ProjectName =
        "  " + platform::UpperCase(Context.ProjectName) + " ";  // trimmed and lower-cased for the attempt
    ASSERT_TRUE(Link().DatabaseConnection()) << Output();
    EXPECT_EQ(Context.DbType, kind_ == "mariadb" ? "mysql" : kind_);
    ASSERT_NE(Context.DBManager, nullptr);
    ASSERT_NE(Context.QoProvider, nullptr);
    EXPECT_EQ(Context.QoProvider->dbm, Context.DBManager.get());
    EXPECT_TRUE(Context.DBManager->gf->IsService);
    EXPECT_EQ(Context.DBManager->gf->connectionname,
              platform::LowerCase(platform::Trim(Context.ProjectName)));
    EXPECT_EQ(Context.DBManager->gf->AppName, platform::LowerCase(platform::Trim(Context.ProjectName)));
    EXPECT_EQ(Context.DBManager->gf->StartPath, Context.WorkingFolder);
    ASSERT_NE(Link().x, nullptr);
    EXPECT_EQ(Output().find("Connection Error."), std::string::npos);

    // The dataset works on the session.
    Link().x->SetSqlText("select 1 as one");
    Link().x->open();
    EXPECT_EQ(Link().x->fieldbyname("one").AsString(), "1");

    // A new attempt starts from a fresh pair and leaves a working dataset.
    EXPECT_TRUE(Link().ConnecttoDB());
    ASSERT_NE(Link().x, nullptr);
    Link().x->SetSqlText("select 2 as two");
    Link().x->open();
    EXPECT_EQ(Link().x->fieldbyname("two").AsString(), "2");
    EXPECT_EQ(Context.QoProvider->dbm, Context.DBManager.get());

    // A second link's attempt replaces the session under the first link: the first link's dataset goes
    // with the old session, and both links can be released afterwards. The session is the context's: a
    // link that goes leaves it to the others.
    {
        TDbConnect second(Context);
        EXPECT_TRUE(second.ConnecttoDB());
        EXPECT_EQ(Link().x, nullptr);
        ASSERT_NE(second.x, nullptr);
        second.x->SetSqlText("select 3 as three");
        second.x->open();
        EXPECT_EQ(second.x->fieldbyname("three").AsString(), "3");
    }
    ASSERT_NE(Context.DBManager, nullptr);
    ASSERT_NE(Context.QoProvider, nullptr);
    EXPECT_EQ(Context.QoProvider->dbm, Context.DBManager.get());
    EXPECT_TRUE(Link().ConnecttoDB());
    ASSERT_NE(Link().x, nullptr);

    // The local properties file was made from its template.
    const platform::TXMLDocument props = platform::TXMLDocument::FromXML(ReadWhole(File("Qoprops.xml")));
    EXPECT_EQ(props.DocumentElement().NodeName(), "Qoprops");
    EXPECT_EQ(props.DocumentElement().FindNode("lastusername").Text(), "sorvo");
}

inline void DbConnectServerTest::WrongPasswordRemovesAddedEntry() {
    Context.ProjectName = testsupport::UniqueName("qodc");
    Register(*db_, kind_, "not-the-password");
    ASSERT_TRUE(HasElement(Context.ProjectName));
    EXPECT_FALSE(Link().ConnecttoDB());
    EXPECT_FALSE(Link().TestDBConection());
    EXPECT_EQ(Context.QoProvider, nullptr);
    EXPECT_EQ(Link().x, nullptr);
    EXPECT_FALSE(HasElement(Context.ProjectName));
    const std::string out = Output();
    EXPECT_NE(out.find("\nConnection Error.\nUnable to connect to the project due to incorrect connection "
                       "settings or network issues. Check your settings and network connection.\n\nError "
                       "while connecting to database : "),
              std::string::npos)
        << out;
}

inline void DbConnectServerTest::WrongPasswordKeepsExistingEntry() {
    Context.ProjectName = testsupport::UniqueName("qodc");
    const std::string before = "<connections><" + Context.ProjectName + "><type>db</type><db>" + kind_ +
                               "</db><version></version><driver>dbx</driver><dbcon>" + db_->DbCon() +
                               "</dbcon><dbuser>" + db_->DbUser() + "</dbuser><pwd>" +
                               dbmtest::Scramble("not-the-password") + "</pwd></" + Context.ProjectName +
                               "><" + Context.ProjectName + "qodef><db>" + kind_ + "</db></" +
                               Context.ProjectName + "qodef></connections>";
    WriteWhole(File("qoapps.xml"), before);
    EXPECT_FALSE(Link().ConnecttoDB());
    EXPECT_EQ(ReadWhole(File("qoapps.xml")), before);
}

inline void DbConnectServerTest::UnknownConnectionKeepsRegistry() {
    Context.ProjectName = testsupport::UniqueName("qodc");
    Register(*db_, kind_, server_.password);
    const std::string before = ReadWhole(File("qoapps.xml"));
    const std::string registered = Context.ProjectName;
    Context.ProjectName = testsupport::UniqueName("qodcmissing");
    EXPECT_FALSE(Link().DatabaseConnection());
    EXPECT_NE(Output().find("Connection Error."), std::string::npos);
    EXPECT_EQ(ReadWhole(File("qoapps.xml")), before);

    // The entry that is there connects.
    Context.ProjectName = registered;
    EXPECT_TRUE(Link().DatabaseConnection()) << Output();
}

inline void DbConnectServerTest::BulkInstallKeepsAddedEntry() {
    Context.ProjectName = testsupport::UniqueName("qodc");
    Register(*db_, kind_, "not-the-password");
    const std::string before = ReadWhole(File("qoapps.xml"));
    TConnectTarget bulk;
    bulk.Bulk = true;
    EXPECT_FALSE(Link().ConnecttoDB(bulk));
    EXPECT_EQ(ReadWhole(File("qoapps.xml")), before);
    Link().removingconfromqoapps();  // the entry is still this run's own
    EXPECT_FALSE(HasElement(Context.ProjectName));
}

// A schema without a finished deployment (begun from empty and stopped, or never made) is refused before
// anything is installed into it, with the command that finishes it; once finished it connects.
inline void DbConnectServerTest::UnfinishedDeploymentRefused() {
    Context.ProjectName = testsupport::UniqueName("qodc");
    Register(*db_, kind_, server_.password);
    db_->admin().ExecuteDirect(
        "insert into qoschemaupdates (verno, stepname, status) values ('10.2.0.0', 'newdeployment', 'F')");
    EXPECT_FALSE(Link().ConnecttoDB());
    EXPECT_EQ(Context.QoProvider, nullptr);
    const std::string out = Output();
    EXPECT_NE(out.find("holds no finished deployment; make or finish it with: qo_service update-schema "
                       "--folder "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(" --connection " + Context.ProjectName), std::string::npos) << out;
    // The reason alone: the connection itself works.
    EXPECT_EQ(out.find("Connection Error."), std::string::npos) << out;
    // Made whole, but without the version a stopped run did not write (the host refuses it): refused too.
    db_->admin().ExecuteDirect("update qoschemaupdates set status = 'D' where stepname = 'newdeployment'");
    EXPECT_FALSE(Link().ConnecttoDB());
    EXPECT_NE(Output().find("holds no finished deployment", out.size()), std::string::npos) << Output();
    db_->StoreAppProps("<root appverno=\"10.2.0.2\"/>", 1);
    EXPECT_TRUE(Link().ConnecttoDB()) << Output();
}

}  // namespace dbconnecttest

// The cases above as tests of `Suite`, the DbConnectServerTest of the database kind `kind` ("postgre",
// "mariadb") on the test server `key` ("pg", "mariadb"): each server's test file holds this one line, so a
// case added to the list runs on both.
#define QO_DBCONNECT_SERVER_CASES(Suite, kind, key)           \
    class Suite : public dbconnecttest::DbConnectServerTest { \
    protected:                                                \
        Suite() : DbConnectServerTest(key, kind) {}           \
    };                                                        \
    QO_FIXTURE_CASE(Suite, ConnectsAndReplacesSession)        \
    QO_FIXTURE_CASE(Suite, WrongPasswordRemovesAddedEntry)    \
    QO_FIXTURE_CASE(Suite, WrongPasswordKeepsExistingEntry)   \
    QO_FIXTURE_CASE(Suite, UnknownConnectionKeepsRegistry)    \
    QO_FIXTURE_CASE(Suite, BulkInstallKeepsAddedEntry)        \
    QO_FIXTURE_CASE(Suite, UnfinishedDeploymentRefused)
