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

// Connection attempts leave their session in the Context, so it is released after each test,
// before the base fixture is torn down.
class DbConnectTest : public InstallerTest {
protected:
    void TearDown() override {
        ReleaseProgramSession(Context);
        // A test's callback captures that test's local variables by reference; they are gone by
        // now, so the callback must not stay callable.
        Context.PluginDatabaseSteps = nullptr;
        InstallerTest::TearDown();
    }
};

// The attempt fails, but the local properties are dealt with before that, so their file can be
// checked without a server.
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
    // Joins the children in document order, so the comparison fixes their order as well as their
    // names and texts.
    for (const platform::TXMLNode& n : root.ChildElements()) names += n.NodeName() + "=" + n.Text() + ";";
    EXPECT_EQ(names, "lastlogin=" + DefaultLastLogin() +
                         ";oradatestring=dd/mm/yyyy hh24:mi:ss;crlocation=;lastusername=sorvo;login=local;"
                         "ipaddress=" +
                         DefaultServerAddress() + ";");
}

// The content of a properties file, and the root name and the two attribute values the session
// should hold after reading it.
struct PropsCase {
    const char* text;
    const char* root;
    const char* getfrom;
    const char* setto;
};

class DbConnectPropsTest : public DbConnectTest, public ::testing::WithParamInterface<PropsCase> {};

// The properties stay in the session's gf after the failed attempt, which is where the test reads
// them.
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

// An empty or blank file is no error: it gives a root named "root" with both values empty, unlike
// a missing file, which is written from the template. An absent attribute reads as empty, as
// getfrom does in the last case.
INSTANTIATE_TEST_SUITE_P(
    Files, DbConnectPropsTest,
    ::testing::Values(PropsCase{"", "root", "", ""}, PropsCase{"  \r\n", "root", "", ""},
                      PropsCase{"<Qoprops getfrom=\"devapp\" setto=\"runapp\"><login>local</login></Qoprops>",
                                "Qoprops", "devapp", "runapp"},
                      PropsCase{"<Qoprops setto=\"x\"/>", "Qoprops", "", "x"}));

// The closing tag does not match the open element, so parsing fails. DatabaseConnection turns that
// into printed messages and a false result; no exception reaches the caller.
TEST_F(DbConnectTest, UnreadablePropsFileIsAConnectionError) {
    WriteWhole(File("Qoprops.xml"), "<Qoprops><unclosed></Qoprops>");
    Context.ProjectName = "nowhere";
    TDbConnect link(Context);
    EXPECT_FALSE(link.DatabaseConnection());
    EXPECT_NE(Output().find("Connection Error."), std::string::npos);
    EXPECT_NE(Output().find("Error while connecting to database : "), std::string::npos);
}

// Pairs a command's connection name with the project name; the expected name follows the first
// unless it is blank. "Sales " stays "Sales" when named, but becomes "sales" when it comes from
// the project.
struct NameCase {
    const char* named;  // the connection a command names
    const char* project;
    const char* expected;
};

class DbConnectNameTest : public DbConnectTest, public ::testing::WithParamInterface<NameCase> {};

// The chosen name has to reach both connectionname and AppName, even though the attempt itself
// fails.
TEST_P(DbConnectNameTest, AttemptUsesTheConnectionName) {
    Context.ProjectName = GetParam().project;
    TDbConnect link(Context);
    EXPECT_FALSE(link.ConnecttoDB({GetParam().named}));
    ASSERT_NE(Context.DBManager, nullptr);
    EXPECT_EQ(Context.DBManager->gf->connectionname, GetParam().expected);
    EXPECT_EQ(Context.DBManager->gf->AppName, GetParam().expected);
    EXPECT_EQ(Context.DBManager->gf->StartPath, Context.WorkingFolder);
}

INSTANTIATE_TEST_SUITE_P(Names, DbConnectNameTest,
                         ::testing::Values(NameCase{"Sales ", "crm", "Sales"},
                                           NameCase{"", "Sales ", "sales"}, NameCase{"  ", " CRM", "crm"},
                                           NameCase{"", " Crm ", "crm"}));

// The CRLF line ends and the indentation would be likely to change if the file were parsed and
// saved again, so comparing the bytes shows that a failed attempt does not rewrite it.
TEST_F(DbConnectTest, RegistryWithoutThisRunsEntriesStaysByteForByte) {
    const std::string before = "<connections>\r\n  <nowhere><db>postgre</db></nowhere>\r\n</connections>";
    WriteWhole(File("qoapps.xml"), before);
    Context.ProjectName = "nowhere";
    TDbConnect link(Context);
    EXPECT_FALSE(link.ConnecttoDB());
    EXPECT_EQ(ReadWhole(File("qoapps.xml")), before);
}

// The plugin's database steps answer their failed items; only an installation without any (its earlier
// steps' included) says it completed.
TEST_F(DbConnectTest, PluginStepsAnswerTheirFailuresAndOnlyAWholeInstallationSaysSo) {
    int runs = 0;
    int failing = 0;
    std::string plugin;
    // The callback reads the variables by reference, so each pass below changes its answer by
    // setting failing, without installing a new callback.
    Context.PluginDatabaseSteps = [&](const std::string& installed) {
        ++runs;
        plugin = installed;
        return failing;
    };
    TDbConnect link(Context);
    // The expected result is the number of items failed in this call's steps alone. Earlier
    // failures only hold back the success message: with 0 failing steps and 1 earlier failure the
    // call returns 0 but does not claim completion.
    struct Case {
        int stepsFailing;
        int failedBefore;
        bool message;
    };
    for (const Case c : {Case{0, 0, true}, Case{2, 0, false}, Case{0, 1, false}}) {
        // Starts each pass afresh, so the exact comparison of Output below covers that pass alone.
        Input("");
        runs = 0;
        failing = c.stepsFailing;
        EXPECT_EQ(link.installOperation("Orders", c.failedBefore), c.stepsFailing);
        // The steps run exactly once in each case, also when an earlier step of the installation
        // has already failed.
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(plugin, "Orders");
        EXPECT_EQ(Output(), c.message ? "\nPlugin Installation Completed Successfully!\n\n" : "\n\n\n")
            << c.stepsFailing << " " << c.failedBefore;
    }
}

TEST_F(DbConnectTest, InitLeavesANewObjectAlone) {
    TDbConnect link(Context);
    link.init();
    EXPECT_EQ(link.x, nullptr);
}

}  // namespace
