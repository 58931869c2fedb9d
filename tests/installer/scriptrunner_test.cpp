#include <stdexcept>
#include <string>
#include <vector>

#include "InstallerTestSupport.h"
#include "installer/uInstallDbScripts.h"

namespace {

// Records what reaches the database; a statement holding "FAIL" raises, as a server error would.
class RecordingTarget : public IScriptTarget {
public:
    explicit RecordingTarget(std::string kind, bool inTransaction = false)
        : kind_(std::move(kind)), inTransaction_(inTransaction) {}
    std::string DbKind() const override { return kind_; }
    bool InTransaction() const override { return inTransaction_; }
    void ExecuteDirect(const std::string& sql) override {
        calls.push_back("direct:" + sql);
        if (sql.find("FAIL") != std::string::npos) throw std::runtime_error("relation does not exist");
    }
    void ExecuteThroughDataset(const std::string& sql) override {
        calls.push_back("dataset:" + sql);
        if (sql.find("FAIL") != std::string::npos) throw std::runtime_error("syntax error at FAIL");
    }
    std::vector<std::string> calls;

private:
    std::string kind_;
    bool inTransaction_;
};

struct RouteCase {
    const char* statement;
    const char* kind;
    TScriptRoute route;
};

TEST(ScriptRoute, FirstWordAndKindChooseTheRoad) {
    const RouteCase cases[] = {
        {"CREATE TABLE t (a int)", "oracle", TScriptRoute::Direct},
        {"  create or replace view v as select 1", "Oracle", TScriptRoute::Direct},
        {"declare x number; begin null; end;", "oracle", TScriptRoute::Direct},
        {"create\ttable t (a int)", "oracle", TScriptRoute::Dataset},
        {"declare\nx number;", "oracle", TScriptRoute::Dataset},
        {"insert into t values (1)", "oracle", TScriptRoute::Dataset},
        {"Create Table t (a int)", "postgre", TScriptRoute::DirectSavepoint},
        {"CREATE TABLE t (a int)", "ms sql", TScriptRoute::Dataset},
        {"CREATE TABLE t (a int)", "mysql", TScriptRoute::Dataset},
        {"CREATE TABLE t (a int)", "mariadb", TScriptRoute::Dataset},
        {"update t set a = 1", "postgre", TScriptRoute::Dataset},
        {"create", "postgre", TScriptRoute::Dataset},
    };
    for (const RouteCase& c : cases)
        EXPECT_EQ(ScriptRouteOf(c.statement, c.kind), c.route) << c.statement << " / " << c.kind;
}

TEST(ScriptDisplay, HundredCharactersThenEllipsis) {
    const std::string hundred(100, 'a');
    EXPECT_EQ(ScriptDisplayText(hundred), hundred);
    EXPECT_EQ(ScriptDisplayText(hundred + "b"), hundred + "...");
    EXPECT_EQ(ScriptDisplayText("select 1\r\nfrom dual\r\n"), "select 1 from dual ");
    // characters, not bytes: 100 two-byte letters are shown whole
    std::string umlauts;
    for (int i = 0; i < 100; ++i) umlauts += "\xC3\xA4";
    EXPECT_EQ(ScriptDisplayText(umlauts), umlauts);
    EXPECT_EQ(ScriptDisplayText(umlauts + "x"), umlauts + "...");
}

struct SplitCase {
    const char* name;
    const char* text;
    std::vector<std::string> statements;
};

TEST(ScriptSplit, BlockLinesCutTheStatements) {
    const SplitCase cases[] = {
        {"two blocks",
         "<<\r\nselect 1;\r\n>>\r\n<<\nselect 2\n/\n>>\n",
         {"select 1;\r\n", "select 2\r\n/\r\n"}},
        {"blanks around markers count", "  <<  \nselect 1\n\t>>\t\n", {"select 1\r\n"}},
        {"start marker with text is an ordinary line", "<<\n<< x\n>>\n", {"<< x\r\n"}},
        {"no start marker: one statement", "select 1\n>>\nselect 2\n", {"select 1\r\n>>\r\nselect 2\r\n"}},
        {"markers only inside lines: nothing runs", "select '<<' || '>>'\n", {}},
        {"an end line does not empty the buffer", "<<\na\n>>\nb\n>>\n", {"a\r\n", "a\r\nb\r\n"}},
        {"lines after the last end are never run", "<<\na\n>>\n<<\nb\n", {"a\r\n"}},
        {"semicolons and GO stay in the text",
         "<<\nselect 1;\nGO\nselect 2;\n>>",
         {"select 1;\r\nGO\r\nselect 2;\r\n"}},
    };
    for (const SplitCase& c : cases) EXPECT_EQ(SplitScriptStatements(c.text), c.statements) << c.name;
}

class ScriptRunner : public InstallerTest {};

TEST_F(ScriptRunner, FailedStatementIsReportedAndTheNextRuns) {
    WriteWhole(File("a.sql"),
               "<<\r\ninsert into t values (1)\r\n>>\r\n<<\r\ninsert FAIL\r\n>>\r\n<<\r\n"
               "insert into t values (2)\r\n>>\r\n");
    RecordingTarget target("mysql");
    TInstallDbScripts runner(Context, &target);
    runner.ExecuteSQLFile(File("a.sql"));
    EXPECT_EQ(target.calls,
              (std::vector<std::string>{"dataset:insert into t values (1)\r\n", "dataset:insert FAIL\r\n",
                                        "dataset:insert into t values (2)\r\n"}));
    EXPECT_EQ(runner.StatementsRun, 3);
    EXPECT_EQ(runner.StatementsFailed, 1);
    const std::string out = Output();
    EXPECT_NE(out.find("    - Processing SQL file a.sql\n"), std::string::npos) << out;
    EXPECT_NE(out.find("    - Executing Script: insert into t values (1) \n    - Done.\n"), std::string::npos)
        << out;
    EXPECT_NE(
        out.find("   - Error occurred while executing the query : \r   - Error : syntax error at FAIL\n"),
        std::string::npos)
        << out;
    // A file with a failed statement is not called a success.
    EXPECT_NE(out.find("    - SQL file a.sql processed with 1 failed statements\n\n"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("processed successfully"), std::string::npos) << out;
}

TEST_F(ScriptRunner, PostgresDdlInTransactionRunsUnderSavepoint) {
    WriteWhole(File("b.sql"), "<<\ncreate table ok (a int)\n>>\n<<\ncreate table FAIL (a int)\n>>\n");
    RecordingTarget target("postgre", true);
    TInstallDbScripts runner(Context, &target);
    runner.ExecuteSQLFile(File("b.sql"));
    EXPECT_EQ(target.calls,
              (std::vector<std::string>{"direct:savepoint a", "direct:create table ok (a int)\r\n",
                                        "direct:release savepoint a", "direct:savepoint a",
                                        "direct:create table FAIL (a int)\r\n", "direct:rollback to a",
                                        "direct:release savepoint a"}));
    EXPECT_EQ(runner.StatementsFailed, 1);
}

TEST_F(ScriptRunner, PostgresDdlOutsideTransactionHasNoSavepoint) {
    WriteWhole(File("c.sql"), "create table x (a int)\n");
    RecordingTarget target("postgre", false);
    TInstallDbScripts runner(Context, &target);
    runner.ExecuteSQLFile(File("c.sql"));
    EXPECT_EQ(target.calls, (std::vector<std::string>{"direct:create table x (a int)\r\n"}));
}

TEST_F(ScriptRunner, MissingFileIsSkippedSilently) {
    RecordingTarget target("postgre");
    TInstallDbScripts runner(Context, &target);
    runner.ExecuteSQLFile(File("none.sql"));
    EXPECT_TRUE(target.calls.empty());
    EXPECT_EQ(Output(), "");
}

TEST_F(ScriptRunner, FileEncodingsAreDetected) {
    // UTF-8 with a byte-order mark, and windows-1252 without one
    WriteWhole(File("bom.sql"), "\xEF\xBB\xBFinsert into t values ('\xC3\xA9')");
    WriteWhole(File("ansi.sql"), "insert into t values ('\xE9')");
    RecordingTarget target("mysql");
    TInstallDbScripts runner(Context, &target);
    runner.ExecuteSQLFile(File("bom.sql"));
    runner.ExecuteSQLFile(File("ansi.sql"));
    EXPECT_EQ(target.calls, (std::vector<std::string>{"dataset:insert into t values ('\xC3\xA9')\r\n",
                                                      "dataset:insert into t values ('\xC3\xA9')\r\n"}));
}

TEST_F(ScriptRunner, PluginScriptsRunInNameOrderTopLevelOnly) {
    Context.DownloadFolder = Dir().string() + "/";
    std::filesystem::create_directories(Dir() / "Plg/Scripts/archive");
    WriteWhole(File("Plg/Scripts/b.sql"), "select 'b'");
    WriteWhole(File("Plg/Scripts/A.sql"), "select 'a'");
    WriteWhole(File("Plg/Scripts/notes.txt"), "select 'txt'");
    WriteWhole(File("Plg/Scripts/archive/0.sql"), "select 'archive'");
    RecordingTarget target("postgre");
    TInstallDbScripts runner(Context, &target);
    runner.ExecuteDBScripts("Plg");
    EXPECT_EQ(target.calls, (std::vector<std::string>{"dataset:select 'a'\r\n", "dataset:select 'b'\r\n"}));
}

TEST_F(ScriptRunner, PluginWithoutScriptsFolder) {
    Context.DownloadFolder = Dir().string() + "/";
    RecordingTarget target("postgre");
    TInstallDbScripts runner(Context, &target);
    runner.ExecuteDBScripts("None");
    EXPECT_NE(Output().find("    -No files available to process.\n"), std::string::npos) << Output();
    EXPECT_TRUE(target.calls.empty());
}

}  // namespace
