#pragma once
// The formula functions that run SQL straight on the session (statement lists, result files, stored
// procedures, formula-variable dependants), written once and run on each server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/drivers/DbDriver.h"
#include "platform/DateTime.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "tests/formula/FormulaServerCases.h"
#include "tests/support/ServerCase.h"

namespace sqlfntest {

using formulatest::FormulaDb;

inline int LogLinesWith(FormulaDb& f, const std::string& part) {
    int n = 0;
    for (const std::string& l : f.session.dbm->gf->DoDebug->tracefile)
        if (l.find(part) != std::string::npos) ++n;
    return n;
}

inline std::string DateText(FormulaDb& f, int y, int m, int d) {
    const platform::TFormatSettings& fs = f.session.dbm->gf->ShortDateFormat;
    return platform::FormatDateTime(fs.ShortDateFormat, platform::EncodeDate(y, m, d), fs);
}

inline void BulkExecuteRunsTheListedStatements(const testsupport::ServerSettings& s,
                                               const std::string& kind) {
    FormulaDb f(s, kind);
    db::IDbConnection& a = f.db.admin();
    a.ExecuteDirect("create table bx (n numeric(10,2), d date, c varchar(20))");
    a.ExecuteDirect(
        "create table stmts (seq integer, stmt varchar(200), types varchar(10), note varchar(20))");
    a.ExecuteDirect(
        "insert into stmts values (1, 'insert into bx values (:n, :d, :c)', 'nd', 'first'), "
        "(2, '   ', '', 'blank'), (3, 'insert into bx (c) values (:c)', null, 'second'), "
        "(4, 'insert into bx (c) values (:d)', 'd', 'date')");
    f.ev->RegisterVar("n", 'n', "12.5");
    f.ev->RegisterVar("d", 'd', DateText(f, 2026, 12, 17));
    f.ev->RegisterVar("c", 'n', "7");
    f.ev->RegisterVar("minseq", 'n', "0");
    // typed parameters: n as a number, d as a date, the third (no letter) as text
    EXPECT_EQ(f.ev->BulkExecute("select stmt, types from stmts where seq > :minseq and seq < 4 order by seq"),
              "");
    EXPECT_EQ(f.One("select count(*) from bx where n = 12.5 and d = '2026-12-17' and c = '7'"), "1");
    EXPECT_EQ(f.One("select count(*) from bx where n is null and c = '7'"), "1");
    EXPECT_EQ(LogLinesWith(f, "Executing    "), 0);  // the blank row is skipped without a trace line

    // one column: parameters are plain texts whatever the variables' types
    a.ExecuteDirect("delete from bx");
    EXPECT_EQ(f.ev->BulkExecute("select stmt from stmts where seq = 4"), "");
    EXPECT_EQ(f.One("select c from bx"), DateText(f, 2026, 12, 17));

    // no row: nothing runs
    EXPECT_EQ(f.ev->BulkExecute("select stmt from stmts where seq > 10"), "");

    // a driver query that fails reports its message
    const std::string bad = f.ev->BulkExecute("select stmt from nosuchtable");
    EXPECT_FALSE(bad.empty());
    EXPECT_EQ(LogLinesWith(f, "\\uParse\\BulkExecute - "), 1);
}

inline void BulkExecuteStopsAtTheFailingStatement(const testsupport::ServerSettings& s,
                                                  const std::string& kind) {
    FormulaDb f(s, kind);
    db::IDbConnection& a = f.db.admin();
    a.ExecuteDirect(
        "create table stmts (seq integer, stmt varchar(200), types varchar(10), note varchar(20))");
    a.ExecuteDirect(
        "insert into stmts values (1, 'update items set qty = 10 where id = 1', 'c', 'one'), "
        "(2, 'update nosuchtable set x = 1', 'c', 'two'), (3, 'update items set qty = 30 where id = 3', 'c', "
        "'three')");
    std::vector<std::string> shown;
    f.ev->OnDisplayMessage = [&](const std::string& m, const std::string& hide) {
        shown.push_back(m + "|" + hide);
    };
    TDBManager& dbm = *f.session.dbm;
    // inside the caller's transaction: the failure leaves the transaction usable
    dbm.StartTransaction("app1");
    const std::string msg = f.ev->BulkExecute("select stmt, types, note from stmts order by seq");
    EXPECT_FALSE(msg.empty());
    EXPECT_EQ(f.Eval("firesql({u},{update items set qty = 20 where id = 2})"), "");
    dbm.Commit("app1");
    EXPECT_EQ(f.One("select qty from items where id = 1"), "10");
    EXPECT_EQ(f.One("select qty from items where id = 2"), "20");
    EXPECT_EQ(f.One("select qty from items where id = 3"), "1.25");  // after the failure nothing runs
    const std::vector<std::string> expected{"Executing update items set qty = 10 where id = 1|f", "one|f",
                                            "Executing update nosuchtable set x = 1|f", "two|f", "two|f"};
    EXPECT_EQ(shown, expected);

    // through the formula: the message is the result outside a service
    f.ev->OnDisplayMessage = nullptr;
    EXPECT_EQ(f.Eval("bulkexecute({select stmt from stmts where seq = 2})"),
              f.ev->BulkExecute("select stmt from stmts where seq = 2"));
}

inline void SaveSqlResultWritesDelimitedLines(const testsupport::ServerSettings& s, const std::string& kind) {
    FormulaDb f(s, kind);
    TempFolder dir;
    const std::string sql =
        "select id, case when id = 2 then null else name end as name from items order by id";
    struct Case {
        std::string delimiter, expected;
    };
    const Case cases[] = {
        {"", "1,bolt\r\n2,\r\n3,o'brien\r\n"},
        {"'|'", "1|bolt\r\n2|\r\n3|o'brien\r\n"},
        {"||", "1||bolt\r\n2||\r\n3||o'brien\r\n"},
        {";", "1;bolt\r\n2;\r\n3;o'brien\r\n"},
    };
    for (const Case& c : cases) {
        const std::string file = dir / "out.txt";
        EXPECT_EQ(f.ev->SaveSqlResult(sql, file, c.delimiter), "") << c.delimiter;
        EXPECT_EQ(ReadBytes(file), c.expected) << c.delimiter;
    }
    // parameters from variables; no row: the message, the file stays as it was
    f.ev->RegisterVar("lim", 'n', "0");
    EXPECT_EQ(f.ev->SaveSqlResult("select name from items where id < :lim", dir / "out.txt", ""),
              "No data to export...");
    EXPECT_EQ(ReadBytes(dir / "out.txt"), cases[3].expected);
    EXPECT_EQ(f.Eval("savesqlresult({select name from items where id < :lim},{" + (dir / "x.txt") + "},{})"),
              "ERR:No data to export...");
    EXPECT_FALSE(platform::FileExists(dir / "x.txt"));

    // in a service the file goes to the session's working folder, replacing the one there whole; the
    // session id stays (the session's next key is made from it)
    TGeneralFunctions& g = *f.session.dbm->gf;
    g.IsService = true;
    g.SessionId = "sess" + f.db.name();
    TempFolder session;
    g.StartPath = session.path().string();
    platform::WriteFileBytes(session / "svc.txt", "old");
    EXPECT_EQ(f.ev->SaveSqlResult("select name from items where id = 1", "c:\\any\\where\\svc.txt", ""), "");
    EXPECT_EQ(ReadBytes(session / "svc.txt"), "bolt\r\n");
    EXPECT_EQ(platform::ListFiles(session.path().string()), std::vector<std::string>{"svc.txt"});
    EXPECT_EQ(g.SessionId, "sess" + f.db.name());
}

inline void ExportSqlLaysOutColumns(const testsupport::ServerSettings& s, const std::string& kind) {
    FormulaDb f(s, kind);
    TGeneralFunctions& g = *f.session.dbm->gf;
    g.LocDecimalSeparator = ".";
    db::IDbConnection& a = f.db.admin();
    a.ExecuteDirect("create table ex (code varchar(10), amount numeric(10,2), dt date, other varchar(5))");
    a.ExecuteDirect("insert into ex values ('A1', 1234.5, '2026-03-05', 'x'), ('', null, null, 'y')");
    TempFolder dir;
    const std::string file = dir / "sub/ex.txt";
    const std::string sql = "select code, amount, dt, other from ex order by code desc";
    const std::string format = "CODE~c4, amount~n10.2,dt~ddd-mm-yyyy,,other";
    f.ev->DoExportSQL(sql, format, file, ";,", "T");
    EXPECT_EQ(f.ev->ExpSqlFileName, "ex.txt");
    EXPECT_EQ(ReadBytes(file),
              "code,amount,dt\r\n"
              "A1  ,   1234.50,05-03-2026\r\n"
              "    ,          ,          \r\n");
    // the same plain name appends; a semicolon alone stays the delimiter
    f.ev->DoExportSQL("select code, amount from ex where code = 'A1'", "amount~n6,code~c3", file, ";", "f");
    EXPECT_EQ(ReadBytes(file),
              "code,amount,dt\r\n"
              "A1  ,   1234.50,05-03-2026\r\n"
              "    ,          ,          \r\n"
              "A1 ;1234.5\r\n");
    // a name from a variable starts a new file every time
    f.ev->RegisterVar("target", 'c', file);
    // (an item without "~" is its own format: "other" writes the value unchanged)
    f.ev->DoExportSQL("select other from ex where code = 'A1'", "other", ":target", "", "");
    f.ev->DoExportSQL("select other from ex where code = 'A1'", "other", ":target", "", "");
    EXPECT_EQ(ReadBytes(file), "x\r\n");
    // no row: no file is touched
    f.ev->DoExportSQL("select code from ex where code = 'zz'", "code", dir / "none.txt", "", "");
    EXPECT_FALSE(platform::FileExists(dir / "none.txt"));
    // without a folder the file goes to DataFiles under the start path; appending to a missing file fails
    g.StartPath = dir / "start" + "/";
    platform::ForceDirectories(dir / "start");
    EXPECT_THROW(f.ev->DoExportSQL("select other from ex where code = 'A1'", "other", "plain.txt", "", ""),
                 std::exception);
    f.ev->firstCall = true;
    f.ev->DoExportSQL("select other from ex where code = 'A1'", "other", "plain.txt", "", "");
    EXPECT_EQ(ReadBytes(dir / "start/DataFiles/plain.txt"), "x\r\n");
    // a width that is not a number fails the call
    f.ev->firstCall = true;
    EXPECT_THROW(f.ev->DoExportSQL("select code from ex", "code~cx", "plain.txt", "", ""), std::exception);
}

inline void StoredProcedureOutputsBecomeVariables(const testsupport::ServerSettings& s,
                                                  const std::string& kind) {
    FormulaDb f(s, kind);
    db::IDbConnection& a = f.db.admin();
    if (kind == "postgre")
        a.ExecuteDirect(
            "create function sp_calc(a text, b text, out total text, out note text) as $$ select a || '-' || "
            "b, "
            "'ok' $$ language sql");
    else
        a.ExecuteDirect(
            "create procedure sp_calc(in a varchar(20), in b varchar(20), out total varchar(50), out note "
            "varchar(10)) begin set total = concat(a, '-', b); set note = 'ok'; end");
    f.ev->RegisterVar("qty", 'n', "5");
    EXPECT_EQ(f.Eval("dostoredproc({sp_calc},{'abc',qty},{total,note})"), "false");
    EXPECT_EQ(f.ev->GetVarValue("total"), "abc-5");
    EXPECT_EQ(f.ev->LastVarType(), "c");
    EXPECT_EQ(f.ev->GetVarValue("note"), "ok");
    // a procedure that fails: logged, "false", no variables
    EXPECT_EQ(f.Eval("dostoredproc({nosuchproc},{qty},{missing})"), "false");
    f.ev->GetVarValue("missing");
    EXPECT_EQ(f.ev->LastVarType(), "");
    EXPECT_EQ(LogLinesWith(f, "\\uParse\\doStoredProc - "), 1);
}

inline void SetDepsStoresTheDependants(const testsupport::ServerSettings& s, const std::string& kind) {
    FormulaDb f(s, kind);
    db::IDbConnection& a = f.db.admin();
    a.ExecuteDirect(
        "create table fvars (varname varchar(20), expr varchar(100), deps varchar(200), dirty varchar(1))");
    a.ExecuteDirect(
        "insert into fvars values ('a', 'b+1', 'old', 't'), ('b', 'c*2', null, 'T'), ('c', '', 'zz', 't'), "
        "('d', 'x+1', null, 't'), ('e', 'a+1', 'kept', 'f')");
    f.ev->RegisterVar("x", 'n', "3");  // used by d, but without a dirty row of its own
    f.ev->SetDeps("fvars");
    EXPECT_EQ(f.One("select deps from fvars where varname = 'a'"), "");
    EXPECT_EQ(f.One("select deps from fvars where varname = 'b'"), "a");
    EXPECT_EQ(f.One("select deps from fvars where varname = 'c'"), "a,b");
    EXPECT_EQ(f.One("select deps from fvars where varname = 'e'"), "kept");
    EXPECT_EQ(f.One("select count(*) from fvars where dirty = 'f'"), "5");
    EXPECT_EQ(f.ev->GetVarValue("c"), "0");
    EXPECT_EQ(f.ev->LastVarType(), "n");

    // an update that fails is logged and ends the updates; the caller's transaction goes on
    a.ExecuteDirect(
        "create table fv2 (varname varchar(20), expr varchar(100), deps varchar(1), dirty varchar(1))");
    a.ExecuteDirect(
        "insert into fv2 values ('p', 'q+r', null, 't'), ('q', 'r', null, 't'), ('r', '', null, 't')");
    TDBManager& dbm = *f.session.dbm;
    dbm.StartTransaction("app1");
    f.ev->SetDeps("fv2");
    EXPECT_EQ(f.Eval("firesql({u},{update items set qty = 5 where id = 1})"), "");
    dbm.Commit("app1");
    EXPECT_EQ(f.One("select count(*) from fv2 where dirty = 'f'"), "2");  // r's list "p,q" does not fit
    EXPECT_EQ(f.One("select qty from items where id = 1"), "5");
    EXPECT_EQ(LogLinesWith(f, "\\uParse\\SetDeps - "), 1);
    EXPECT_THROW(f.ev->SetDeps("fvars; drop table items"), std::exception);
}

}  // namespace sqlfntest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_SQL_FUNCTION_SERVER_CASES(Suite, server, kind)                                     \
    QO_SERVER_CASES(Suite, server, kind, sqlfntest, BulkExecuteRunsTheListedStatements,       \
                    BulkExecuteStopsAtTheFailingStatement, SaveSqlResultWritesDelimitedLines, \
                    ExportSqlLaysOutColumns, StoredProcedureOutputsBecomeVariables,           \
                    SetDepsStoresTheDependants)
