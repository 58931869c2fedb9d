#include <sys/stat.h>

#include "InstallerTestSupport.h"
#include "foundation/uGeneralFunctions.h"
#include "installer/uConfig.h"
#include "platform/Xml.h"

using namespace platform;

namespace {

class Registry : public InstallerTest {
protected:
    TXMLDocument Working() { return TXMLDocument::FromXML(ReadWhole(File("qoapps.xml"))); }
    std::vector<std::string> Children() {
        std::vector<std::string> names;
        for (const TXMLNode& n : Working().DocumentElement().ChildElements()) names.push_back(n.NodeName());
        return names;
    }
    // A script folder with its own registry.
    std::string ScriptFolder(const std::string& name, const std::string& xml) {
        std::filesystem::create_directories(Dir() / name);
        WriteWhole(File(name + "/qoapps.xml"), xml);
        return File(name);
    }
    // The clear password of a scrambled one, read the way the database session reads it.
    static std::string Unscramble(const std::string& s) {
        const int n = std::stoi(s.substr(0, 4));
        const std::string codes = s.substr(4, 4 * n);
        const std::string key = s.substr(4 + 4 * n, s.size() - 4 - 4 * n - 4);
        return TGeneralFunctions().Get_Password(key, codes);
    }
};

const char* const kScriptRegistry =
    "<connections><crm><type>db</type><db>postgre</db><version/><driver>dbx</driver><dbcon>localhost/crm</"
    "dbcon>"
    "<dbuser>crm</dbuser><pwd>00041234</pwd><dataurl/><structureurl/></crm>"
    "<crmqodef><type>db</type><db>postgre</db><dbuser>crmdef</dbuser></crmqodef></connections>";

TEST_F(Registry, CreateNodeWritesTheNineChildrenInOrder) {
    Context.ProjectName = "crm";
    TConfig config(Context);
    config.createNode("MSSQL", "srv\\inst,crmdb", "sa", "s3cr#t", "RUN");
    config.createNode("oracle", "orcl", "scott", "tiger", "dev");
    EXPECT_EQ(Children(), (std::vector<std::string>{"crm", "crmqodef"}));
    const TXMLNode run = Working().DocumentElement().FindNode("crm");
    std::vector<std::string> names;
    for (const TXMLNode& n : run.ChildElements()) names.push_back(n.NodeName());
    EXPECT_EQ(names, (std::vector<std::string>{"type", "db", "version", "driver", "dbcon", "dbuser", "pwd",
                                               "dataurl", "structureurl"}));
    EXPECT_EQ(run.FindNode("type").Text(), "db");
    EXPECT_EQ(run.FindNode("db").Text(), "ms sql");
    EXPECT_EQ(run.FindNode("driver").Text(), "ado");
    EXPECT_EQ(run.FindNode("dbcon").Text(), "srv\\inst,crmdb");
    EXPECT_EQ(run.FindNode("dbuser").Text(), "sa");
    const std::string pwd = run.FindNode("pwd").Text();
    EXPECT_EQ(pwd.find_first_not_of("0123456789"), std::string::npos) << pwd;
    EXPECT_EQ(Unscramble(pwd), "s3cr#t");
    const TXMLNode dev = Working().DocumentElement().FindNode("crmqodef");
    EXPECT_EQ(dev.FindNode("db").Text(), "oracle");
    EXPECT_EQ(dev.FindNode("driver").Text(), "dbx");
    EXPECT_EQ(Unscramble(dev.FindNode("pwd").Text()), "tiger");
    EXPECT_EQ(ReadWhole(File("qoapps.xml")).find("tiger"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(File("qoapps.xml").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Registry, UpdateOnAMissingRegistryCreatesItWithTheCopies) {
    Context.ProjectName = "crm";
    Context.CurrentVersion = "Version 11.3";
    TXMLDocument source = TXMLDocument::FromXML(kScriptRegistry);
    TConfig config(Context);
    config.updateqoapps(source.DocumentElement().FindNode("crm"),
                        source.DocumentElement().FindNode("crmqodef"));
    EXPECT_EQ(Working().DocumentElement().NodeName(), "connections");
    EXPECT_EQ(Children(), (std::vector<std::string>{"crm", "crmqodef"}));
    EXPECT_EQ(Working().DocumentElement().FindNode("crm").FindNode("pwd").Text(), "00041234");
}

TEST_F(Registry, Version114CopiesTheRunElementAlone) {
    Context.ProjectName = "crm";
    Context.CurrentVersion = "Version 11.4";
    Context.RunScriptPath = ScriptFolder("run", kScriptRegistry);
    TConfig config(Context);
    config.addingconToqoapps();
    EXPECT_EQ(Children(), (std::vector<std::string>{"crm"}));
    EXPECT_EQ(Output(), "");
}

TEST_F(Registry, Version113NeedsBothElementsOrAsksTheOperator) {
    Context.ProjectName = "crm";
    Context.CurrentVersion = "Version 11.3";
    Context.RunScriptPath = ScriptFolder("run", kScriptRegistry);  // no developer script folder given
    Input("postgre\nlocalhost/crm\ncrm\npw1\npostgre\nlocalhost/crm\ncrmdef\npw2\n");
    TConfig config(Context);
    config.addingconToqoapps();
    EXPECT_EQ(Children(), (std::vector<std::string>{"crm", "crmqodef"}));
    const std::string out = Output();
    EXPECT_NE(
        out.find("the given connection name details crm were not found in the corresponding script folder\n"
                 "please provide App schema and def schema details\n\nFor app schema : \n -DB : "
                 " -DB Connection : -DB User :  -DB Password : \n\nFor Dev schema : \n -DB : "
                 " -DB Connection :  -DB User :  -DB Password : \n"),
        std::string::npos)
        << out;
    EXPECT_EQ(Unscramble(Working().DocumentElement().FindNode("crmqodef").FindNode("pwd").Text()), "pw2");
}

TEST_F(Registry, Version113WithBothScriptFoldersCopiesBoth) {
    Context.ProjectName = "crm";
    Context.CurrentVersion = "Version 11.3";
    Context.RunScriptPath = ScriptFolder("run", kScriptRegistry);
    Context.DevScriptPath = ScriptFolder("dev", kScriptRegistry);
    TConfig config(Context);
    config.addingconToqoapps();
    EXPECT_EQ(Children(), (std::vector<std::string>{"crm", "crmqodef"}));
}

TEST_F(Registry, AnExistingRunElementIsLeftAlone) {
    Context.ProjectName = "crm";
    Context.CurrentVersion = "Version 11.3";
    const std::string original = "<connections><crm><db>mysql</db></crm></connections>";
    WriteWhole(File("qoapps.xml"), original);
    Context.RunScriptPath = ScriptFolder("run", kScriptRegistry);
    TConfig config(Context);
    config.addingconToqoapps();
    EXPECT_EQ(ReadWhole(File("qoapps.xml")), original);
}

TEST_F(Registry, CheckNeedsBothElements) {
    TConfig config(Context);
    EXPECT_FALSE(config.checkqoapps("crm"));
    WriteWhole(File("qoapps.xml"), "<connections><crm/></connections>");
    EXPECT_FALSE(config.checkqoapps("crm"));
    WriteWhole(File("qoapps.xml"), "<connections><crm/><crmqodef/></connections>");
    EXPECT_TRUE(config.checkqoapps("crm"));
    EXPECT_FALSE(config.checkqoapps("CRM"));
}

TEST_F(Registry, RemovalTakesOnlyWhatThisRunAdded) {
    const std::string original = "<connections><sales><db>mysql</db></sales><salesqodef/></connections>";
    WriteWhole(File("qoapps.xml"), original);
    RemoveAddedConnectionFromRegistry(Context, "sales");  // existing entries stay
    EXPECT_EQ(ReadWhole(File("qoapps.xml")), original);
    RemoveAddedConnectionFromRegistry(Context, "nothere");
    EXPECT_EQ(ReadWhole(File("qoapps.xml")), original);

    Context.ProjectName = "crm";
    TConfig config(Context);
    config.createNode("postgre", "localhost/crm", "crm", "pw", "run");
    config.createNode("postgre", "localhost/crm", "crmdef", "pw", "dev");
    EXPECT_EQ(Children(), (std::vector<std::string>{"sales", "salesqodef", "crm", "crmqodef"}));
    RemoveAddedConnectionFromRegistry(Context, "crm");
    EXPECT_EQ(Children(), (std::vector<std::string>{"sales", "salesqodef"}));
}

TEST_F(Registry, MalformedRegistryFailsWithTheParserMessage) {
    WriteWhole(File("qoapps.xml"), "<connections><crm></connections>");
    TConfig config(Context);
    EXPECT_THROW(config.checkqoapps("crm"), Exception);
}

}  // namespace
