// Connection set-up without a server: local properties, the connection name of an attempt, the plugin
// steps after a connection.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "data/uDBManager.h"
#include "installer/InstallContext.h"
#include "installer/uDbConnect.h"
#include "platform/Xml.h"
#include "tests/installer/InstallerTestSupport.h"

namespace {

class DbConnectTest : public InstallerTest {
protected:
    void TearDown() override {
        ReleaseProgramSession(Context);
        Context.PluginDatabaseSteps = nullptr;
        InstallerTest::TearDown();
    }
};

TEST_F(DbConnectTest, MissingPropsFileIsMadeFromTemplate) {
    Context.ProjectName = "nowhere";
    TDbConnect link(Context);
    EXPECT_FALSE(link.ConnecttoDB());
    const platform::TXMLDocument doc = platform::TXMLDocument::FromXML(ReadWhole(File("Qoprops.xml")));
    const platform::TXMLNode root = doc.DocumentElement();
    ASSERT_EQ(root.NodeName(), "Qoprops");
    EXPECT_TRUE(root.HasAttribute("getfrom"));
    EXPECT_TRUE(root.HasAttribute("setto"));
    std::string names;
    for (const platform::TXMLNode& n : root.ChildElements()) names += n.NodeName() + "=" + n.Text() + ";";
    EXPECT_EQ(names, "lastlogin=" + DefaultLastLogin() +
                         ";oradatestring=dd/mm/yyyy hh24:mi:ss;crlocation=;lastusername=sorvo;login=local;"
                         "ipaddress=" +
                         DefaultServerAddress() + ";");
}

struct PropsCase {
    const char* text;
    const char* root;
    const char* getfrom;
    const char* setto;
};

class DbConnectPropsTest : public DbConnectTest, public ::testing::WithParamInterface<PropsCase> {};

TEST_P(DbConnectPropsTest, LocalPropsReachTheSession) {
    WriteWhole(File("Qoprops.xml"), GetParam().text);
    Context.ProjectName = "nowhere";
    TDbConnect link(Context);
    EXPECT_FALSE(link.ConnecttoDB());
    ASSERT_NE(Context.DBManager, nullptr);
    ASSERT_FALSE(Context.DBManager->gf->LocalProps.IsNull());
    EXPECT_EQ(Context.DBManager->gf->LocalProps.NodeName(), GetParam().root);
    EXPECT_EQ(Context.DBManager->gf->structGetFrom, GetParam().getfrom);
    EXPECT_EQ(Context.DBManager->gf->structSetTo, GetParam().setto);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DbConnectPropsTest,
    ::testing::Values(PropsCase{"", "root", "", ""}, PropsCase{"  \r\n", "root", "", ""},
                      PropsCase{"<Qoprops getfrom=\"devapp\" setto=\"runapp\"><login>local</login></Qoprops>",
                                "Qoprops", "devapp", "runapp"},
                      PropsCase{"<Qoprops setto=\"x\"/>", "Qoprops", "", "x"}));

TEST_F(DbConnectTest, UnreadablePropsFileIsAConnectionError) {
    WriteWhole(File("Qoprops.xml"), "<Qoprops><unclosed></Qoprops>");
    Context.ProjectName = "nowhere";
    TDbConnect link(Context);
    link.DatabaseConnection();
    EXPECT_FALSE(Context.DatabaseConnected);
    EXPECT_NE(Output().find("Connection Error."), std::string::npos);
    EXPECT_NE(Output().find("Error while connecting to database : "), std::string::npos);
}

struct NameCase {
    bool webMode;
    const char* web;
    const char* project;
    const char* expected;
};

class DbConnectNameTest : public DbConnectTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(DbConnectNameTest, AttemptUsesTheConnectionName) {
    Context.WebMode = GetParam().webMode;
    Context.WebConnectionName = GetParam().web;
    Context.ProjectName = GetParam().project;
    TDbConnect link(Context);
    EXPECT_FALSE(link.ConnecttoDB());
    ASSERT_NE(Context.DBManager, nullptr);
    EXPECT_EQ(Context.DBManager->gf->connectionname, GetParam().expected);
    EXPECT_EQ(Context.DBManager->gf->AppName, GetParam().expected);
    EXPECT_EQ(Context.DBManager->gf->StartPath, Context.WorkingFolder);
}

INSTANTIATE_TEST_SUITE_P(Names, DbConnectNameTest,
                         ::testing::Values(NameCase{true, "Sales ", "crm", "Sales"},
                                           NameCase{false, "Sales ", "Sales ", "sales"},
                                           NameCase{true, "  ", " CRM", "crm"},
                                           NameCase{false, "", " Crm ", "crm"}));

TEST_F(DbConnectTest, RegistryWithoutThisRunsEntriesStaysByteForByte) {
    const std::string before = "<connections>\r\n  <nowhere><db>postgre</db></nowhere>\r\n</connections>";
    WriteWhole(File("qoapps.xml"), before);
    Context.ProjectName = "nowhere";
    TDbConnect link(Context);
    EXPECT_FALSE(link.ConnecttoDB());
    EXPECT_EQ(ReadWhole(File("qoapps.xml")), before);
}

TEST_F(DbConnectTest, PluginStepsRunOnlyForAConnectedPlugin) {
    int runs = 0;
    Context.PluginDatabaseSteps = [&] { ++runs; };
    TDbConnect link(Context);
    struct Case {
        bool connected;
        const char* kind;
        int runs;
        bool message;
    };
    for (const Case c : {Case{false, "Plugin", 0, false}, Case{true, "Release", 0, false},
                         Case{true, "", 0, false}, Case{true, "Plugin", 1, true}}) {
        Input("");
        runs = 0;
        Context.DatabaseConnected = c.connected;
        Context.InstallKind = c.kind;
        link.installOperation();
        EXPECT_EQ(runs, c.runs) << c.kind;
        EXPECT_EQ(Output(), c.message ? "\nPlugin Installation Completed Successfully!\n\n" : "") << c.kind;
    }
}

TEST_F(DbConnectTest, InitLeavesANewObjectAlone) {
    TDbConnect link(Context);
    link.init();
    EXPECT_EQ(link.x, nullptr);
}

}  // namespace
