#pragma once
// Action tasks on a real server, written once and run on each kind: copy and post to table, and the
// import tasks through the importer into the import form of tests/fixtures/forms/simp.xml (header docno,
// docdate, customer on the customer form with Acme 55 and Bolt 56; grid item, qty).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "actions/uDoCoreAction.h"
#include "formula/USorvoEVAL.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "platform/Workbook.h"
#include "platform/Xml.h"
#include "tests/dataexchange/ImportServerCases.h"
#include "tests/support/ServerCase.h"

namespace taskstest {

using importservertest::ImportDb;
using importservertest::Lines;
using platform::TXMLDocument;

// An engine on the import session, with the import form as its form.
struct Tasks {
    Tasks(const testsupport::ServerSettings& s, const std::string& kind) : d(s, kind) {
        engine = std::make_unique<TDoCoreAction>(d.provider.get());
        engine->sName = "simp";
        engine->ValidateBeforeImpFlag = false;
    }
    ~Tasks() { engine.reset(); }
    TDoCoreAction& e() { return *engine; }
    TSorvoEVAL& p() { return *engine->CoreParser; }
    void Exec(const std::string& sql) { d.db.admin().ExecuteDirect(sql); }
    // Runs one task step with its parameter node.
    std::string Run(const std::string& task, const std::string& params) {
        doc = TXMLDocument::FromXML("<act localnum=\"1\"><s op=\"5\" task=\"" + task + "\">" + params +
                                    "</s></act>");
        e().root = doc.DocumentElement();
        return e().ExecTask(0);
    }
    std::string Commands() const {
        return engine->cmdnode.substr(std::string(TDoCoreAction::CommandOpening).size());
    }
    // A file in the start folder.
    void StartFile(const std::string& name, const std::string& bytes) {
        platform::WriteFileBytes(platform::NativePath(d.Start() + "\\" + name), bytes);
    }
    bool ReportExists() { return std::filesystem::exists(platform::NativePath(d.Start() + "\\Results.txt")); }
    std::vector<std::string> Documents() {
        return d.Rows(
            "select h.docno, h.customer, d.item, d.qty from simp h join simpdet d on d.simpid = h.simpid "
            "order by "
            "h.docno, d.simpdetrow");
    }

    ImportDb d;
    std::unique_ptr<TDoCoreAction> engine;
    TXMLDocument doc;
};

inline const char* kOpenReport = R"({"cmd":"openfile","cmdval":"Results.txt"},)";

// ---- copy to table

inline void CopyToTableInsertsUpdatesAndHonoursNoAppend(const testsupport::ServerSettings& s,
                                                        const std::string& kind) {
    Tasks t(s, kind);
    t.Exec(
        "create table copyt (copytid numeric(16), code varchar(20), odate date, qty numeric(10,2), note "
        "varchar(40))");
    TSorvoEVAL& p = t.p();
    p.RegisterVar("copyt_ID", 'c', "code, odate");
    p.RegisterVar("code", 'c', "O'Brien");
    p.RegisterVar("odate", 'd', "05/03/2024");
    p.RegisterVar("qty", 'n', "1,234.50");
    p.RegisterVar("note", 'c', "first");
    t.e().InitCopyToTable("copyt");
    t.e().CopyToTable("copyt");
    // The number went in without its thousands separator, the date as the session reads it.
    const std::string rows = "select code, note from copyt where odate = '2024-03-05' and qty = 1234.5";
    EXPECT_EQ(t.d.Rows(rows), std::vector<std::string>{"O'Brien|first"});
    const std::string id = t.d.One("select copytid from copyt");
    EXPECT_NE(id, "<null>");

    // The same keys (the date key among them) find the row: it is updated in place.
    p.RegisterVar("note", 'c', "second");
    t.e().InitCopyToTable("copyt");  // prepared already: the query stays
    t.e().CopyToTable("copyt");
    EXPECT_EQ(t.d.Rows(rows), std::vector<std::string>{"O'Brien|second"});
    EXPECT_EQ(t.d.One("select copytid from copyt"), id);

    // Another key value gives a new row, unless inserting is forbidden.
    p.RegisterVar("code", 'c', "Kim");
    t.e().CopyToTable("copyt");
    t.e().NoAppend = "T";
    p.RegisterVar("code", 'c', "Lee");
    t.e().CopyToTable("copyt");
    EXPECT_EQ(t.d.Rows("select code from copyt order by code"), (std::vector<std::string>{"Kim", "O'Brien"}));

    // A table without key fields finds no row: every copy inserts. The tables are listed as prepared.
    t.Exec("create table copyk (copykid numeric(16), note varchar(40))");
    TDoCoreAction second(t.d.provider.get());
    second.CoreParser->RegisterVar("note", 'c', "second");
    second.InitCopyToTable("copyk");
    second.CopyToTable("copyk");
    second.CopyToTable("copyk");
    EXPECT_EQ(t.d.One("select count(*) from copyk where note = 'second'"), "2");

    // Names from the list must be identifiers.
    EXPECT_THROW(second.InitCopyToTable("copyt;drop table copyk"), std::exception);
    EXPECT_EQ(t.d.One("select count(*) from copyk"), "2");
}

// ---- post to table

inline void PostToTableWritesTheNamedColumns(const testsupport::ServerSettings& s, const std::string& kind) {
    Tasks t(s, kind);
    t.Exec(
        "create table postt (posttid numeric(16), code varchar(20), odate date, qty numeric(10,2), note "
        "varchar(40))");
    TSorvoEVAL& p = t.p();
    p.RegisterVar("code", 'c', "it's");
    p.RegisterVar("qty", 'n', "1,500");
    auto post = [&](const std::string& xml) {
        TXMLDocument doc = TXMLDocument::FromXML(xml);
        t.e().PostToTable(doc.DocumentElement());
    };
    const std::string rows = "select code, cast(qty as integer), note, odate from postt order by code, note";
    post(
        "<post table=\"postt\" primary=\"code\"><code>:code</code><qty>:qty</qty><note>say \"hi\"</note>"
        "<nosuchvar>:nosuch</nosuchvar></post>");
    EXPECT_EQ(t.d.Rows(rows), std::vector<std::string>{"it's|1500|say \"hi\"|<null>"});
    const std::string id = t.d.One("select posttid from postt");
    EXPECT_NE(id, "<null>");

    // The row of the primary value is updated; the columns the node does not name keep their values.
    p.RegisterVar("qty", 'n', "7");
    post("<post table=\"postt\" primary=\"code\"><code>:code</code><qty>:qty</qty></post>");
    EXPECT_EQ(t.d.Rows(rows), std::vector<std::string>{"it's|7|say \"hi\"|<null>"});
    EXPECT_EQ(t.d.One("select posttid from postt"), id);

    // noappend "True" forbids the insert; any other text does not.
    post("<post table=\"postt\" primary=\"code\" noappend=\"True\"><code>new</code></post>");
    EXPECT_EQ(t.d.One("select count(*) from postt"), "1");
    post("<post table=\"postt\" primary=\"code\" noappend=\"true\"><code>new</code></post>");
    EXPECT_EQ(t.d.One("select count(*) from postt where code = 'new'"), "1");

    // Without primary fields every post inserts.
    post("<post table=\"postt\"><code>free</code></post>");
    post("<post table=\"postt\"><code>free</code></post>");
    EXPECT_EQ(t.d.One("select count(*) from postt where code = 'free'"), "2");

    // A date primary value finds its row.
    p.RegisterVar("odate", 'd', "05/03/2024");
    post("<post table=\"postt\" primary=\"odate\"><odate>:odate</odate><note>dated</note></post>");
    post("<post table=\"postt\" primary=\"odate\"><odate>:odate</odate><note>dated again</note></post>");
    EXPECT_EQ(t.d.Rows("select note from postt where odate = '2024-03-05'"),
              std::vector<std::string>{"dated again"});

    // Names from the node must be identifiers.
    EXPECT_THROW(post("<post table=\"postt where 1=1; delete from postt; --\"><code>x</code></post>"),
                 std::exception);
    EXPECT_THROW(post("<post table=\"postt\" primary=\"code = code or 1\"><code>x</code></post>"),
                 std::exception);
    EXPECT_EQ(t.d.One("select count(*) from postt"), "5");
}

// ---- import tasks

inline void CsvImportTaskMapsFromTheFileAndImportsEveryMatch(const testsupport::ServerSettings& s,
                                                             const std::string& kind) {
    Tasks t(s, kind);
    t.StartFile("sales1.csv", Lines({"docno;docdate;customer;item;qty", "A1;05/03/2024;Acme;bolt;2",
                                     "A1;05/03/2024;Acme;nut;3"}));
    t.StartFile("sales2.csv", Lines({"docno;docdate;customer;item;qty", "C3;07/03/2024;Bolt;pin;4"}));
    t.p().RegisterVar("__file", 'c', "C:\\uploads\\sales*.csv");
    EXPECT_EQ(t.Run("csv import",
                    "<p><name>simp</name><groupfield>docno</groupfield><mapinfile>TRUE</mapinfile>"
                    "<seperator>;</seperator></p>"),
              "Done");
    EXPECT_EQ(t.Documents(), (std::vector<std::string>{"A1|55|bolt|2", "A1|55|nut|3", "C3|56|pin|4"}))
        << t.d.Report();
    EXPECT_TRUE(t.ReportExists());
    EXPECT_EQ(t.Commands(), kOpenReport);
    EXPECT_TRUE(t.d.Report().find("No of Records imported : 1") != std::string::npos) << t.d.Report();
}

inline void CsvImportTaskMapsFromFieldValues(const testsupport::ServerSettings& s, const std::string& kind) {
    Tasks t(s, kind);
    t.StartFile("plain.csv", Lines({"bolt,B7,2,Acme"}));
    t.p().RegisterVar("__file", 'c', "plain.csv");
    // No name: the engine's form.
    EXPECT_EQ(t.Run("csv import",
                    "<p><groupfield>docno</groupfield><fieldvalues><f v=\"item\" n=\"1\"/>"
                    "<f v=\"docno\" n=\"2\"/><f v=\"qty\" n=\"3\"/><f v=\"customer\" n=\"4\"/>"
                    "</fieldvalues></p>"),
              "Done");
    EXPECT_EQ(t.Documents(), std::vector<std::string>{"B7|55|bolt|2"}) << t.d.Report();
}

inline void ImportTasksAnswerTheirFailures(const testsupport::ServerSettings& s, const std::string& kind) {
    Tasks t(s, kind);
    struct Case {
        std::string task, file, params, result;
    };
    t.StartFile("book.xlsx", "not a workbook");
    const Case cases[] = {
        {"csv import", "", "<p/>", "File not found"},
        {"csv import", "nosuch.csv", "<p/>", "File not found"},
        {"csv import", "none*.csv", "<p/>", "Specified File not found"},
        {"excel import", "nosuch.xlsx", "<p/>", "Error in Excel Import : File not found"},
        {"excel import", "book.xlsx", "<p><mapinfile>False</mapinfile><fieldvalues/></p>",
         "Error in Excel Import : Field mapping not defined.cannot import data..."},
        {"excel import", "book.xlsx", "<p><mapinfile>true</mapinfile></p>",
         "Error in Excel Import : Unable to connect to Excel, make sure given file is an valid Excel file"},
    };
    for (const Case& c : cases) {
        t.e().cmdnode = TDoCoreAction::CommandOpening;
        t.p().RegisterVar("__file", 'c', c.file);
        EXPECT_EQ(t.Run(c.task, c.params), c.result) << c.task << " " << c.file;
        if (c.task == "excel import") {
            // The failed Excel import leaves a report with its error for the client to open.
            EXPECT_EQ(t.d.Report(), c.result + "\r\n");
            EXPECT_EQ(t.Commands(), kOpenReport);
        }
    }
    EXPECT_EQ(t.d.One("select count(*) from simp"), "0");
}

inline void ExcelImportTaskReadsXlsxAndXls(const testsupport::ServerSettings& s, const std::string& kind) {
    Tasks t(s, kind);
    {
        platform::TWorkbookWriter w(platform::NativePath(t.d.Start() + "\\book.xlsx"));
        const int sheet = w.AddSheet("Orders");
        const std::vector<std::vector<std::string>> cells = {
            {"docno", "customer", "item"}, {"W1", "Acme", "bolt"}, {"W2", "Bolt", "cap"}};
        for (size_t r = 0; r < cells.size(); ++r)
            for (size_t c = 0; c < cells[r].size(); ++c)
                w.WriteText(sheet, static_cast<int>(r), static_cast<int>(c), cells[r][c]);
        w.Close();
    }
    t.p().RegisterVar("__file", 'c', "book.xlsx");
    EXPECT_EQ(t.Run("excel import",
                    "<p><name>simp</name><groupfield>docno</groupfield><mapinfile>True</mapinfile></p>"),
              "Done");
    EXPECT_EQ(t.d.Rows("select h.docno, h.customer, d.item from simp h join simpdet d on d.simpid = h.simpid "
                       "order by h.docno"),
              (std::vector<std::string>{"W1|55|bolt", "W2|56|cap"}))
        << t.d.Report();
    EXPECT_EQ(t.Commands(), kOpenReport);

    // An .xls workbook, mapped by position from the field values (an empty v skips its column).
    platform::CopyFile(std::string(QO_SOURCE_DIR) + "/tests/fixtures/workbook/orders.xls",
                       platform::NativePath(t.d.Start() + "\\orders.xls"));
    t.p().RegisterVar("__file", 'c', "orders.xls");
    EXPECT_EQ(t.Run("excel import",
                    "<p><name>simp</name><groupfield>docno</groupfield><fieldvalues>"
                    "<f v=\"docno\"/><f v=\"customer\"/><f v=\"\"/><f v=\"qty\"/></fieldvalues></p>"),
              "Done");
    EXPECT_EQ(t.d.Rows("select h.docno, h.customer, d.qty from simp h join simpdet d on d.simpid = h.simpid "
                       "where h.docno like 'X%' order by h.docno, d.simpdetrow"),
              (std::vector<std::string>{"X1|55|2", "X1|55|3", "X2|56|4"}))
        << t.d.Report();
}

inline void SqlResultImportTaskPostsTheRows(const testsupport::ServerSettings& s, const std::string& kind) {
    Tasks t(s, kind);
    t.Exec(
        "create table srcrows (docno varchar(20), customer varchar(40), item varchar(20), qty numeric(10))");
    t.Exec(
        "insert into srcrows values ('S1', 'Acme', 'bolt', 1), ('S1', 'Acme', 'nut', 2), ('S2', 'Bolt', "
        "'cap', 3)");
    t.d.LogTables();
    EXPECT_EQ(t.Run("post from sql result",
                    "<p><name>simp</name><groupfield>docno</groupfield><sqltext><l>select docno, customer, "
                    "item, qty </l>"
                    "<l>from srcrows order by docno</l></sqltext></p>"),
              "SQL Result imported successfully");
    EXPECT_EQ(t.Documents(), (std::vector<std::string>{"S1|55|bolt|1", "S1|55|nut|2", "S2|56|cap|3"}));
    // A form that cannot be read fails the task; without breakonerror the error is also a message.
    Tasks other(s, kind);
    EXPECT_THROW(
        other.Run("post from sql result",
                  "<p><name>nosuchform</name><sqltext><l>select docno from srcrows</l></sqltext></p>"),
        std::exception);
    EXPECT_NE(other.e().msgnode, TDoCoreAction::MessageOpening);
    // A statement the server refuses fails the task instead of reporting the rows imported.
    Tasks refused(s, kind);
    EXPECT_THROW(
        refused.Run("post from sql result",
                    "<p><name>simp</name><sqltext><l>select docno from nosuchrows</l></sqltext></p>"),
        std::exception);
    EXPECT_NE(refused.e().msgnode, TDoCoreAction::MessageOpening);
}

// sqlpost from a script: posted, or answered with the error marker and the form's name.
inline void SqlPostFromAScript(const testsupport::ServerSettings& s, const std::string& kind) {
    Tasks t(s, kind);
    t.Exec(
        "create table srcrows (docno varchar(20), customer varchar(40), item varchar(20), qty numeric(10))");
    t.Exec("insert into srcrows values ('P1', 'Bolt', 'pin', 5)");
    t.d.LogTables();
    EXPECT_EQ(t.e().SQLPost("select docno, customer, item, qty from srcrows", "simp", "docno", "", "s1"), "");
    EXPECT_EQ(t.Documents(), std::vector<std::string>{"P1|56|pin|5"});
    EXPECT_EQ(t.e().SQLPost("   ", "simp", "", "", "s1"), "");
    // A failure answers the error marker, its text and the form.
    Tasks other(s, kind);
    const std::string failed = other.e().SQLPost("select docno from srcrows", "nosuchform", "", "", "s1");
    EXPECT_EQ(failed.rfind("@error*", 0), 0u) << failed;
    EXPECT_EQ(failed.substr(failed.size() - std::min<size_t>(failed.size(), 14)), " in nosuchform");
    EXPECT_EQ(other.e().Error_msg, "");
    // So does a statement the server refuses.
    Tasks refused(s, kind);
    const std::string refusal = refused.e().SQLPost("select docno from nosuchrows", "simp", "", "", "s1");
    EXPECT_EQ(refusal.rfind("@error*", 0), 0u) << refusal;
    EXPECT_EQ(refusal.substr(refusal.size() - std::min<size_t>(refusal.size(), 8)), " in simp");

    // In a script the marked answer stops the script and is added as a message; as the error of the
    // action's last task it ends the action with that error.
    Tasks scripted(s, kind);
    scripted.doc = TXMLDocument::FromXML(
        "<act localnum=\"1\"><s op=\"5\" task=\"scripts\"><p><e><l>r := {a}</l>"
        "<l>sqlpost({select docno from srcrows},{nosuchform},{},{},{s1})</l><l>r := "
        "{b}</l></e></p></s></act>");
    scripted.e().root = scripted.doc.DocumentElement();
    std::string result;
    try {
        scripted.e().Execute();
    } catch (const std::exception& e) {
        result = e.what();
    }
    EXPECT_EQ(result.rfind("@error*", 0), 0u) << result;
    EXPECT_EQ(result.substr(result.size() - std::min<size_t>(result.size(), 14)), " in nosuchform");
    EXPECT_EQ(scripted.e().CoreParser->GetVarValue("r"), "a");
    // Messages lose their double quotes.
    EXPECT_EQ(scripted.e().msgnode, std::string(TDoCoreAction::MessageOpening) +
                                        platform::StringReplace(result, "\"", "", platform::rfReplaceAll) +
                                        ",");
}

// Iview rows of the action into the form, through the importer's row callbacks.
inline void PostFromIviewPostsTheActionsRows(const testsupport::ServerSettings& s, const std::string& kind) {
    Tasks t(s, kind);
    t.StartFile("Results.txt", "old report");
    TXMLDocument rows = TXMLDocument::FromXML(
        "<rows><row><rowno>1</rowno><docno>V1</docno><customer>Acme</customer><item>bolt</item><qty>6</qty></"
        "row>"
        "<row><rowno>2</rowno><docno>V2</docno><customer>Bolt</customer><item>cap</item><qty>7</qty></row></"
        "rows>");
    t.e().rnode = rows.DocumentElement();
    t.d.LogTables();
    EXPECT_EQ(t.e().PostFromIview("simp", "docno", "", ""), "");
    EXPECT_EQ(t.Documents(), (std::vector<std::string>{"V1|55|bolt|6", "V2|56|cap|7"}));
    // The old report was removed before the run.
    if (t.ReportExists()) {
        EXPECT_NE(t.d.Report(), "old report");
    }
}

// ---- pages and access

// The user's roles decide: "default" opens everything; otherwise the role must be granted the form or page.
inline void OpenTasksCheckAccessAndReadThePage(const testsupport::ServerSettings& s,
                                               const std::string& kind) {
    Tasks t(s, kind);
    t.Exec(
        "insert into qopages (name, caption, props, blobno) values ('sales', 'Sales', "
        "'<root><a cat=\"tstruct\" transid=\"simp\"/><b cat=\"iview\" transid=\"list1\"/>"
        "<c cat=\"tstruct\" transid=\"cust\"/></root>', 1)");
    t.Exec(
        "insert into qouseraccess (rname, sname, stype) values ('clerk', 'sales', 'p'), ('clerk', 'cust', "
        "'t')");
    t.p().RegisterVar("code", 'c', "A\"1");
    const std::string pageParams =
        "<p><name>sales</name><fieldvalues><f n=\":DocNo\" v=\":code\"/><f n=\"Qty\" "
        "v=\"code\"/></fieldvalues></p>";
    t.d.g().userroles = "clerk";
    t.e().Container = "frame1";
    EXPECT_EQ(t.Run("page open", pageParams), "pageopen,sales");
    EXPECT_EQ(
        t.Commands(),
        R"({"cmd":"openpage","cmdval":"sales","showin":"frame1","pname":"docno###qty","pvalue":"A"1###A"1"},)");
    EXPECT_TRUE(t.e().Moved_To_Other_Page);
    EXPECT_TRUE(std::find(t.d.trace.begin(), t.d.trace.end(), "Structures in Page : simp,cust,") !=
                t.d.trace.end());
    t.e().cmdnode = TDoCoreAction::CommandOpening;
    EXPECT_EQ(t.Run("page load", "<p><name>sales</name></p>"), "pageload,sales");
    EXPECT_EQ(t.Commands(), R"({"cmd":"loadpage","cmdval":"sales","showin":"frame1"},)");
    t.e().cmdnode = TDoCoreAction::CommandOpening;
    EXPECT_EQ(t.Run("page open", "<p><name></name></p>"), "pageopen,");
    EXPECT_EQ(t.Commands(), "");

    // Granted the customer form but not the import form.
    EXPECT_EQ(t.Run("open tstruct", "<p><name>cust</name></p>"), "open,cust,,");
    const std::pair<const char*, std::string> denied[] = {
        {"open tstruct", "User does not have access to the structure..."},
        {"load transaction", "User does not have access to the structure..."},
    };
    for (const auto& [task, message] : denied) {
        t.e().msgnode = TDoCoreAction::MessageOpening;
        try {
            t.Run(task, "<p><name>simp</name></p>");
            ADD_FAILURE() << task;
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
    t.Exec("delete from qouseraccess where stype = 'p'");
    t.d.g().inuserroles.clear();
    t.e().msgnode = TDoCoreAction::MessageOpening;
    EXPECT_THROW(t.Run("page open", "<p><name>sales</name></p>"), std::exception);
    EXPECT_EQ(t.e().msgnode,
              std::string(TDoCoreAction::MessageOpening) +
                  "Open/Load Page action failed since user does not have access to the page...,");
    // A role list holding "default" is not asked.
    t.d.g().userroles = "clerk, Default";
    EXPECT_EQ(t.Run("open tstruct", "<p><name>simp</name></p>"), "open,simp,,");
}

}  // namespace taskstest

#define QO_TASKS_SERVER_CASES(Suite, server, kind)                                                       \
    QO_SERVER_CASES(Suite, server, kind, taskstest, CopyToTableInsertsUpdatesAndHonoursNoAppend,         \
                    PostToTableWritesTheNamedColumns, CsvImportTaskMapsFromTheFileAndImportsEveryMatch,  \
                    CsvImportTaskMapsFromFieldValues, ImportTasksAnswerTheirFailures,                    \
                    ExcelImportTaskReadsXlsxAndXls, SqlResultImportTaskPostsTheRows, SqlPostFromAScript, \
                    PostFromIviewPostsTheActionsRows, OpenTasksCheckAccessAndReadThePage)
