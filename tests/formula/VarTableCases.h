/*
 * Runs the evaluator's variable and table functions against a live PostgreSQL or MariaDB database,
 * picked by the settings and kind that each case takes. A case builds its own FormulaDb, creates
 * tables through the admin connection, and drives the evaluator either directly (f.ev) or through
 * formula text (f.Eval). Results are read back from the variable list, from the tables or from the
 * log. Within a case the steps share one evaluator and one database, so variables, rows and log
 * counts left by one step are the starting point of the next, and reordering steps changes the
 * expected values.
 */
#pragma once
// Variables from SQL and memory variables, and the table functions ("constructtable", "posttotable",
// "verifytree"), on a real server.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Console.h"
#include "tests/formula/SqlFunctionCases.h"

namespace vartabletest {

using formulatest::FormulaDb;
using sqlfntest::LogLinesWith;

// Gives value and type letter as one text, such as "Acme:c". LastVarType reports on the latest
// look-up, so GetVarValue must run first; the separate statement fixes that order, which the
// operands of a single + expression would not. A name that is not registered gives an empty
// letter.
inline std::string Var(FormulaDb& f, const std::string& name) {
    const std::string v = f.ev->GetVarValue(name);
    return v + ":" + f.ev->LastVarType();
}

// The second argument of SQLRegVar picks the mode: "T" and "TRUE" make every column a variable,
// while "false", "", "yes" and "f" read each row as a name, a value and a type letter.
inline void SqlRegVarModes(const testsupport::ServerSettings& s, const std::string& kind) {
    FormulaDb f(s, kind);
    db::IDbConnection& a = f.db.admin();
    // The binary column serves the column mode further down. PostgreSQL calls the type bytea,
    // MariaDB blob.
    a.ExecuteDirect(
        std::string("create table vv (VARNAME varchar(20), VARVALUE varchar(20), VARTYPE varchar(5), ") +
        "pic " + (kind == "postgre" ? "bytea" : "blob") + ")");
    a.ExecuteDirect(
        "insert into vv (VARNAME, VARVALUE, VARTYPE) values ('cust', 'Acme', 'c'), ('rate', '7.5', 'N')");
    // row mode (upper-case column names, letter kept as given)
    for (const char* direct : {"false", "", "yes"}) {
        // The list and the letters are emptied together because letter i of MemTypeStr belongs to
        // line i of MemVarList; clearing one alone would give later variables the wrong type.
        f.ev->MemVarList.Clear();
        f.ev->MemTypeStr.clear();
        // PostgreSQL reports these unquoted column names in lower case and MariaDB as written, so
        // finding them must not depend on case. The order by fixes the order of the list lines
        // compared below.
        f.ev->SQLRegVar("select VARNAME, VARVALUE, VARTYPE from vv order by VARNAME", direct);
        EXPECT_EQ(Var(f, "cust"), "Acme:c") << direct;
        EXPECT_EQ(f.ev->MemVarList.Text(), "cust=Acme\r\nrate=7.5\r\n") << direct;
        EXPECT_EQ(f.ev->MemTypeStr, "cN") << direct;
    }
    // without the column vartype nothing registers
    f.ev->SQLRegVar("select varname, varvalue from vv", "");
    // The two are cust and rate from the last pass of the loop; a registration by this call would
    // change the count.
    EXPECT_EQ(f.ev->MemVarList.Count(), 2);

    // column mode: every row registers its columns, the last row wins; a blob column registers nothing
    for (const char* direct : {"T", "TRUE"}) {
        // The join condition is never true, so pic is null in every row and yet keeps its binary
        // column type. The rows come in id order, which makes id 3 the last one and the source of
        // the values expected below.
        f.ev->SQLRegVar("select id, name, qty, pic from items left join vv on 1=2 order by id", direct);
        EXPECT_EQ(Var(f, "name"), "o'brien:c") << direct;
        EXPECT_EQ(Var(f, "id"), "3:n") << direct;
        // Called for its side effect: it sets LastVarType, which is empty for a name that was not
        // registered.
        f.ev->GetVarValue("pic");
        EXPECT_EQ(f.ev->LastVarType(), "") << direct;
    }
    // The second pass of the loop replaced values instead of adding lines, so id, name and qty
    // appear once, behind the two row-mode variables. Read side by side, cNncn means cust c, rate
    // N, id n, name c, qty n.
    EXPECT_EQ(f.ev->MemVarList.Text(), "cust=Acme\r\nrate=7.5\r\nid=3\r\nname=o'brien\r\nqty=1.25\r\n");
    EXPECT_EQ(f.ev->MemTypeStr, "cNncn");
    // the same name again: one line, the latest value and letter in place
    a.ExecuteDirect("insert into vv (VARNAME, VARVALUE, VARTYPE) values ('id', '2026-01-01', 'd')");
    // The variable id was a number from column mode and is now a date from row mode. Its line
    // stays third, so just the third letter changes: cNncn becomes cNdcn.
    f.ev->SQLRegVar("select varname, varvalue, vartype from vv where varname = 'id'", "f");
    EXPECT_EQ(f.ev->MemVarList.Values("id"), "2026-01-01");
    EXPECT_EQ(f.ev->MemVarList.Count(), 5);
    EXPECT_EQ(f.ev->MemTypeStr, "cNdcn");

    // during dependency analysis each parameter name is recorded once
    f.ev->CallFromGetDep = "yes";
    f.ev->Varsused().Clear();
    // Registered in lower case while the statements write :Cust2, so the parameter has to be
    // matched without regard to case. The statement is run twice because a repeated recording
    // would show as a count of 2.
    f.ev->RegisterVar("cust2", 'c', "Acme");
    f.ev->SQLRegVar("select varname, varvalue, vartype from vv where varvalue = :Cust2", "");
    f.ev->SQLRegVar("select varname, varvalue, vartype from vv where varvalue = :Cust2", "");
    EXPECT_EQ(f.ev->Varsused().IndexOf("cust2"), 0);
    EXPECT_EQ(f.ev->Varsused().Count(), 1);
    f.ev->CallFromGetDep.clear();
    // ... and a statement that could change data is not run in either analysis mode (its parameters are
    // recorded during dependency analysis)
    for (const bool fromDev : {false, true}) {
        f.ev->CallFromGetDep = fromDev ? "" : "yes";
        f.ev->SetFromDev(fromDev);
        f.ev->Varsused().Clear();
        // Without a parameter in the formula text, this direct call is the one source of the
        // recorded name. Both roads are tried in each mode: the method itself and the function
        // called from a formula.
        f.ev->SQLRegVar("update vv set varvalue = 'gone' where varvalue = :Cust2", "");
        EXPECT_TRUE(f.ev->Evaluate("sqlregvar({update vv set varvalue = 'gone'},{})")) << f.ev->ErrorMsg;
        EXPECT_EQ(f.ev->Varsused().CommaText(), fromDev ? "" : "cust2");
        f.ev->CallFromGetDep.clear();
        f.ev->SetFromDev(false);
        auto gone = a.Query("select count(*) from vv where varvalue = 'gone'", {});
        // Either update would show here: the first matches the row holding Acme, the second has no
        // condition and would change all rows of vv.
        EXPECT_EQ(std::string(gone->Value(0, 0)), "0") << fromDev;
    }
    // a failing statement reaches the caller
    EXPECT_THROW(f.ev->SQLRegVar("select nosuch from vv", ""), std::exception);

    // numbers stored as earlier versions wrote them, with an exponent, are the numbers they stand for, on
    // both roads
    a.ExecuteDirect("create table vx (VARNAME varchar(20), VARVALUE varchar(20), VARTYPE varchar(5))");
    a.ExecuteDirect(
        "insert into vx values ('big', '1.5E20', 'n'), ('tiny', '1E-9', 'n'), ('neg', '-2.5E-5', 'n'), "
        "('low', '2.5e1', 'n')");
    f.ev->SQLRegVar("select varname, varvalue, vartype from vx", "");
    // The stored text 1.5E20 has to come out as 150000000000000000000, both after arithmetic and
    // when the variable stands alone. The other way, -2.5E-5 times 100000 gives -2.5, and 2.5e1
    // shows that a small e counts too.
    const std::pair<const char*, const char*> exponents[] = {{"big + 0", "150000000000000000000"},
                                                             {"tiny * 1000000000", "1"},
                                                             {"neg * 100000", "-2.5"},
                                                             {"low + 0", "25"},
                                                             {"big", "150000000000000000000"},
                                                             {"tiny", "0.000000001"}};
    for (const auto& [expr, value] : exponents) {
        EXPECT_EQ(f.Eval(expr), value) << expr;
        // The second road: the expression is prepared first and then evaluated from its prepared
        // form, with the result read from Value().
        EXPECT_TRUE(f.ev->EvalPrepared(f.ev->Prepare(expr))) << expr;
        EXPECT_EQ(f.ev->Value(), value) << expr;
    }
}

// QoMemLoad calls a database function with the values of the listed variables and registers what
// its JSON answer holds. The last letter of each member name is the type and the rest is the
// variable name, so "namec" becomes name of type c and "countn" becomes count of type n.
inline void QoMemLoadRegistersTheFunctionsVariables(const testsupport::ServerSettings& s,
                                                    const std::string& kind) {
    FormulaDb f(s, kind);
    db::IDbConnection& a = f.db.admin();
    if (kind == "postgre") {
        a.ExecuteDirect(
            "create function memfn(who text, n text) returns text as $$ select '[{\"namec\":\"' || who || "
            "'\",\"agen\":null,"
            "\"countn\":' || n || '}]' $$ language sql");
        a.ExecuteDirect(
            "create function memobj(x text) returns text as $$ select '{\"xc\":\"1\"}' $$ language sql");
        a.ExecuteDirect(
            "create function memnone(x text) returns text as $$ select cast(null as text) $$ language sql");
        a.ExecuteDirect(
            "create function memone(who text) returns text as $$ select '[{\"onec\":\"' || who || '\"}]' $$ "
            "language sql");
    } else {
        // These return the same texts as the PostgreSQL functions above, so the expectations are
        // shared by both kinds.
        a.ExecuteDirect(
            "create function memfn(who varchar(50), n varchar(10)) returns varchar(200) return "
            "concat('[{\"namec\":\"', "
            "who, '\",\"agen\":null,\"countn\":', n, '}]')");
        a.ExecuteDirect("create function memobj(x varchar(50)) returns varchar(50) return '{\"xc\":\"1\"}'");
        a.ExecuteDirect("create function memnone(x varchar(50)) returns varchar(50) return null");
        a.ExecuteDirect(
            "create function memone(who varchar(50)) returns varchar(100) return concat('[{\"onec\":\"', "
            "who, "
            "'\"}]')");
    }
    TGeneralFunctions& g = *f.session.dbm->gf;
    g.AppVars = std::make_unique<platform::TStringList>();
    // n is given here alone and not registered with the evaluator, so a 5 in the arguments can
    // come from nowhere but the application variables.
    g.AppVars->Add("n=5");
    g.ServiceName = "Get Form";
    f.ev->RegisterVar("who", 'c', "O'Brien");
    // the quote is doubled in the argument; n comes from the application variables
    const std::string r = f.ev->QoMemLoad("memfn", "who,n");
    EXPECT_EQ(r, "[{\"namec\":\"O'Brien\",\"agen\":null,\"countn\":5}]");
    EXPECT_TRUE(f.session.dbm->gf->DoDebug->tracefile.IndexOf("QoMemLoad - fnparams : 'O''Brien','5'") >= 0);
    EXPECT_EQ(Var(f, "name"), "O'Brien:c");
    EXPECT_EQ(Var(f, "age"), "0:n");  // an empty number reads 0
    EXPECT_EQ(Var(f, "count"), "5:n");
    // For a service that is no login, the raw answer is kept in QoMemVars and the application
    // variables stay as they were, with n as the single entry.
    EXPECT_EQ(g.QoMemVars, r);
    EXPECT_EQ(g.AppVars->Count(), 1);

    // a login service: the variables also become application variables, and QoMemVars is emptied
    g.ServiceName = "Login";
    EXPECT_EQ(f.ev->QoMemLoad("memone", "who"), "[{\"onec\":\"O'Brien\"}]");
    EXPECT_EQ(Var(f, "one"), "O'Brien:c");
    EXPECT_EQ(g.AppVars->Values("one"), "O'Brien");
    EXPECT_EQ(g.AppVarTypes, "c");
    EXPECT_EQ(g.QoMemVars, "");

    // an empty second item ends the list
    g.ServiceName = "Get Form";
    // memone takes one argument. Had the list been read past the empty item, n would have been
    // passed as a second argument and the call would have failed.
    EXPECT_EQ(f.ev->QoMemLoad("memone", "who,,n"), "[{\"onec\":\"O'Brien\"}]");
    EXPECT_EQ(Var(f, "one"), "O'Brien:c");
    // an empty result registers nothing and leaves QoMemVars as it was
    g.QoMemVars = "kept";
    EXPECT_EQ(f.ev->QoMemLoad("memnone", "who"), "");
    EXPECT_EQ(g.QoMemVars, "kept");
    // an object instead of an array: nothing registers, the error is logged
    EXPECT_EQ(f.ev->QoMemLoad("memobj", "who"), "");
    f.ev->GetVarValue("x");
    EXPECT_EQ(f.ev->LastVarType(), "");
    EXPECT_EQ(LogLinesWith(f, "uParse\\QoMemLoad Error : "), 1);
    // only a function name is called
    EXPECT_EQ(f.ev->QoMemLoad("memone(1) as memvars; drop table items --", ""), "");
    EXPECT_EQ(f.ev->QoMemLoad("", ""), "");
    EXPECT_EQ(LogLinesWith(f, "uParse\\QoMemLoad Error : Invalid function name."), 2);
    EXPECT_EQ(f.One("select count(*) from items"), "3");
}

inline void QueryParamsAndRuleValues(const testsupport::ServerSettings& s, const std::string& kind) {
    FormulaDb f(s, kind);
    f.ev->RegisterVar("tbl", 'c', "items");
    // {tbl} is filled in with the variable's value before the parameters are collected, and the
    // names come back in the order of the statement. A brace left open, as in the third call,
    // throws instead of giving a partial list.
    EXPECT_EQ(f.ev->ExtractQueryParams("select * from {tbl} where id = :x and name = :y"), "x,y");
    EXPECT_EQ(f.ev->ExtractQueryParams("select * from items"), "");
    EXPECT_THROW(f.ev->ExtractQueryParams("select * from {tbl where id = :x"), std::exception);

    // The outer keys are codes. Under A, the variations entry leads to the region variable, whose
    // value picks a nested object: North finds "north" and gives 7, while south has no entry and
    // falls back to A's own 5. B has no variations, so its 9 holds for North as well.
    const std::string rule =
        R"({"A":{"rate":"5","variations":"by region~region","region":{"north":{"rate":"7"}}},"B":{"rate":"9"},"":{"rate":"1"}})";
    f.ev->RegisterVar("rules", 'c', rule);
    struct Case {
        std::string region, code, variable, expected;
    };
    // Codes are matched with their case, so "a" finds nothing although "A" exists, whereas the
    // region North does match "north". An empty code is a key like the others and gives 1.
    const Case cases[] = {
        {"", "A", "rate", "5"},      {"south", "A", "rate", "5"}, {"North", "A", "rate", "7"},
        {"North", "B", "rate", "9"}, {"", "a", "rate", ""},       {"", "A", "none", ""},
        {"", "", "rate", "1"},
    };
    for (const Case& c : cases) {
        // Registered anew for every case, the empty region included, because the evaluator would
        // otherwise keep the value of the case before.
        f.ev->RegisterVar("region", 'c', c.region);
        EXPECT_EQ(f.Eval("getqovalue({rules},{" + c.variable + "},{" + c.code + "})"), c.expected)
            << c.region << "/" << c.code << "/" << c.variable;
    }
    EXPECT_EQ(f.ev->GetQoValue(" ", "rate", "A"), "");
    f.ev->RegisterVar("bad", 'c', "not json");
    EXPECT_EQ(f.ev->GetQoValue("bad", "rate", "A"), "");
    f.ev->RegisterVar("arr", 'c', "[1]");
    // Text that is no JSON gives an empty value, but valid JSON that is an array and not an object
    // throws.
    EXPECT_THROW(f.ev->GetQoValue("arr", "rate", "A"), std::exception);
}

// Answers every question with a fixed answer and keeps the questions.
struct Answering : platform::TNotifier {
    // Changed between calls to play a user who agrees or declines.
    bool answer = true;
    std::vector<std::string> asked;
    void Notify(const std::string&) override {}
    bool AskYesNo(const std::string& q) override {
        // Recorded before answering, so a test can tell a declined question from one that was
        // never put; both leave the table as it was.
        asked.push_back(q);
        return answer;
    }
};

// Lists "name type" texts in column order. The look-up is limited to the current schema or
// database, and a table that does not exist gives an empty list, which the cases use as proof that
// nothing was created. The table name is compared as passed, so it must have the case in which the
// server stores it.
inline std::vector<std::string> Columns(FormulaDb& f, const std::string& table) {
    const std::string sql =
        f.kind == "postgre"
            ? "select column_name || ' ' || data_type from information_schema.columns where table_schema = "
              "current_schema() and table_name = '" +
                  table + "' order by ordinal_position"
            : "select concat(column_name, ' ', data_type) from information_schema.columns where table_schema "
              "= "
              "database() and table_name = '" +
                  table + "' order by ordinal_position";
    auto r = f.db.admin().Query(sql, {});
    std::vector<std::string> out;
    for (int64_t i = 0; i < r->RowCount(); ++i) out.emplace_back(r->Value(i, 0));
    return out;
}

inline void ConstructTableCreatesAndAlters(const testsupport::ServerSettings& s, const std::string& kind) {
    FormulaDb f(s, kind);
    db::IDbConnection& a = f.db.admin();
    // One row describes one column: name, type letter, width and decimals. The letters c, n, t and
    // d become character, numeric, text and date columns, in either case, as 'C' for code shows.
    // Width and decimals may be null or 0 where the type needs none.
    a.ExecuteDirect(
        "create table coldefs (seq integer, cname varchar(60), ctype varchar(1), cwidth integer, cdec "
        "integer)");
    a.ExecuteDirect(
        "insert into coldefs values (1, 'code', 'C', 20, 0), (2, 'amount', 'n', 10, 2), (3, 'note', 't', "
        "null, null), "
        "(4, 'born', 'd', 0, 0)");
    Answering box;
    f.ev->Notifier = &box;
    const std::string defs = "select cname, ctype, cwidth, cdec from coldefs order by seq";
    EXPECT_EQ(f.Eval("constructtable({" + defs + "},{made})"), "");
    const bool pg = kind == "postgre";
    const std::string vc = pg ? "character varying" : "varchar", num = pg ? "numeric" : "decimal";
    EXPECT_EQ(Columns(f, "made"), (std::vector<std::string>{"code " + vc, "amount " + num, "note text",
                                                            pg ? "born date" : "born datetime"}));
    // all columns as declared: nothing changes and nothing is asked
    f.ev->ConstructTable(defs, "made");
    EXPECT_TRUE(box.asked.empty());
    // a new column is added; two changed letters asked about: yes recreates, no keeps
    a.ExecuteDirect("insert into coldefs values (5, 'extra', 'n', 4, 0)");
    // Both columns change their letter to c, from n and from d, so two questions follow, in the
    // order of seq.
    a.ExecuteDirect("update coldefs set ctype = 'c', cwidth = 30 where cname in ('amount', 'born')");
    f.ev->ConstructTable(defs, "made");
    EXPECT_EQ(box.asked, (std::vector<std::string>{
                             "FieldType of amount is changed \rDelete and Recreate the field amount?",
                             "FieldType of born is changed \rDelete and Recreate the field born?"}));
    // A recreated column is dropped and added again, which moves it to the end. note therefore
    // comes second, followed by amount, born and the new extra.
    EXPECT_EQ(Columns(f, "made"), (std::vector<std::string>{"code " + vc, "note text", "amount " + vc,
                                                            "born " + vc, "extra " + num}));
    box.answer = false;
    // code changes from c to n, which gives one more question. The answer is no, so the column
    // keeps its character type and its definition goes on differing from the table.
    a.ExecuteDirect("update coldefs set ctype = 'n' where cname = 'code'");
    f.ev->ConstructTable(defs, "made");
    EXPECT_EQ(box.asked.size(), 3u);
    EXPECT_EQ(Columns(f, "made")[0], "code " + vc);
    // in a service the answer is no without asking
    f.session.dbm->gf->IsService = true;
    // The box would now say yes, and code still differs from its definition, so there is a change
    // to decide on. The unchanged count of 3 proves that the box was not consulted.
    box.answer = true;
    f.ev->ConstructTable(defs, "made");
    EXPECT_EQ(box.asked.size(), 3u);
    f.session.dbm->gf->IsService = false;
    // no definition rows: nothing is created
    f.ev->ConstructTable("select cname, ctype, cwidth, cdec from coldefs where seq > 99", "empty1");
    EXPECT_TRUE(Columns(f, "empty1").empty());
    // names that are not identifiers are refused, logged, and nothing is created
    a.ExecuteDirect("insert into coldefs values (9, 'x int); drop table items; --', 'c', 5, 0)");
    // The other five definitions are valid; one bad name is enough for the whole table to be
    // refused.
    f.ev->ConstructTable(defs, "other");
    EXPECT_TRUE(Columns(f, "other").empty());
    // The log is counted from the start of the case, so the next failure further down brings this
    // to 2.
    EXPECT_EQ(LogLinesWith(f, "\\uParse\\ConstructTable - "), 1);
    EXPECT_EQ(f.One("select count(*) from items"), "3");
    // a failing change inside the caller's transaction leaves the transaction usable
    a.ExecuteDirect("delete from coldefs where seq = 9");
    a.ExecuteDirect("create table clash (code integer)");
    a.ExecuteDirect("insert into clash values (1)");
    TDBManager& dbm = *f.session.dbm;
    dbm.StartTransaction("app1");
    // The second definition asks for a numeric column of width 1990, beyond the precision that
    // either server allows, so the change fails on the server and not in a check of names. The
    // condition seq = 1 just makes each select give one row.
    f.ev->ConstructTable(
        "select 'code', 'n', 5, 0 from coldefs where seq = 1 union all select 'big', 'n', 1990, 10 "
        "from coldefs where seq = 1",
        "clash");
    EXPECT_EQ(LogLinesWith(f, "\\uParse\\ConstructTable - "), 2);
    // After a failed statement PostgreSQL refuses all further ones in the transaction until a
    // rollback, at least to a savepoint. This update can succeed only if the failed change was
    // undone on its own, without ending the caller's transaction.
    EXPECT_EQ(f.Eval("firesql({u},{update items set qty = 8 where id = 1})"), "");
    dbm.Commit("app1");
    EXPECT_EQ(f.One("select qty from items where id = 1"), "8");
}

// PosttoTable looks for the row whose search columns equal the variables of the same names, then
// writes the columns for which a variable exists. The third argument decides what happens when no
// row is found.
inline void PostToTableUpdatesAndAppends(const testsupport::ServerSettings& s, const std::string& kind) {
    FormulaDb f(s, kind);
    db::IDbConnection& a = f.db.admin();
    a.ExecuteDirect(
        "create table stock (stockid numeric(16,0), item varchar(20), loc varchar(10), qty numeric(10,2), "
        "note varchar(20))");
    a.ExecuteDirect(
        "insert into stock values (1, 'bolt', 'A', 5, 'first'), (2, 'bolt', 'B', 6, 'second'), "
        "(3, 'o''brien', 'A', 1, 'third')");
    f.ev->RegisterVar("item", 'c', "bolt");
    f.ev->RegisterVar("loc", 'c', "B");
    // The thousands comma must go before the value reaches a numeric column: 1,250.5 is written as
    // 1250.5.
    f.ev->RegisterVar("qty", 'n', "1,250.5");
    EXPECT_EQ(f.Eval("posttotable({Stock},{item,loc},{})"), "");
    EXPECT_EQ(f.One("select qty from stock where stockid = 2"), "1250.5");
    EXPECT_EQ(f.One("select note from stock where stockid = 2"), "second");  // not a variable: not written
    // Row 1 is a bolt as well, but at loc A. A single hit shows that both search columns were
    // used.
    EXPECT_EQ(f.One("select count(*) from stock where qty = 1250.5"), "1");
    // the second call reuses the prepared search; a value with a quote finds its row only
    f.ev->RegisterVar("item", 'c', "o'brien");
    f.ev->RegisterVar("loc", 'c', "A");
    f.ev->RegisterVar("qty", 'n', "9");
    f.ev->PosttoTable("stock", "item,loc", "");
    EXPECT_EQ(f.One("select qty from stock where stockid = 3"), "9");
    EXPECT_EQ(f.One("select qty from stock where stockid = 1"), "5");
    // The calls wrote Stock and stock, yet they share one entry, so the name is matched without
    // regard to case.
    EXPECT_EQ(f.ev->CopyTables.size(), 1u);
    // no row found: appended with a new record id, unless the no-append text says T
    f.ev->RegisterVar("item", 'c', "nut");
    // T forbids appending, so the count stays at 3. The same call with F then adds the row.
    f.ev->PosttoTable("stock", "item,loc", "T");
    EXPECT_EQ(f.One("select count(*) from stock"), "3");
    f.ev->PosttoTable("stock", "item,loc", "F");
    EXPECT_EQ(f.One("select count(*) from stock where item = 'nut' and loc = 'A' and qty = 9"), "1");
    // stockid has no variable, so its value is the new record id and must not be 0.
    EXPECT_NE(f.One("select stockid from stock where item = 'nut'"), "0");
    // an empty search list always appends; a variable named like the id column overrides the new id
    a.ExecuteDirect("create table moves (movesid numeric(16,0), item varchar(20))");
    // The id column is named after its table, moves plus id. The table has no key, so two rows
    // with the same 77 can stand side by side and show that the second call appended instead of
    // updating.
    f.ev->RegisterVar("movesid", 'n', "77");
    f.ev->PosttoTable("moves", "", "");
    f.ev->PosttoTable("moves", "", "");
    EXPECT_EQ(f.One("select count(*) from moves where movesid = 77 and item = 'nut'"), "2");
    EXPECT_THROW(f.ev->PosttoTable("stock;drop", "item", ""), std::exception);
}

// Starts from a consistent tree of two accounts, one group and three tree rows, then adds one kind
// of damage after another without repairing the last. As each new verdict replaces the one before,
// the case also fixes the order of the checks: account count, group count, transid, then tree
// links.
inline void VerifyTreeVerdicts(const testsupport::ServerSettings& s, const std::string& kind) {
    FormulaDb f(s, kind);
    db::IDbConnection& a = f.db.admin();
    a.ExecuteDirect("create table master (masterid numeric(16,0))");
    a.ExecuteDirect("create table acgpmaster (acgpmasterid numeric(16,0))");
    a.ExecuteDirect("create table actree (recordid numeric(16,0), transid varchar(5), treelevel integer)");
    a.ExecuteDirect("create table actreelink (a integer)");
    a.ExecuteDirect("insert into master values (1), (2)");
    a.ExecuteDirect("insert into acgpmaster values (10)");
    a.ExecuteDirect("insert into actree values (1, 'ac', 2), (2, 'ac', 3), (10, 'gp', 1)");
    a.ExecuteDirect("insert into actreelink values (1), (2), (3)");
    EXPECT_EQ(f.Eval("verifytree({ac})"), "");
    a.ExecuteDirect("insert into actreelink values (4)");
    EXPECT_EQ(f.ev->VerifyTree("ac"), "Treelink is not proper");
    a.ExecuteDirect("update actree set transid = null where recordid = 10");
    EXPECT_EQ(f.ev->VerifyTree("ac"), "transid is improper in tree");
    a.ExecuteDirect("insert into acgpmaster values (11)");
    EXPECT_EQ(f.ev->VerifyTree("ac"), "mismatch in group count");
    a.ExecuteDirect("insert into master values (3)");
    EXPECT_EQ(f.ev->VerifyTree("ac"), "mismatch in account count");
    // A tree whose tables do not exist throws instead of giving a verdict, and so does a name that
    // is no identifier, because the name becomes part of table names.
    EXPECT_THROW(f.ev->VerifyTree("nosuch"), std::exception);
    EXPECT_THROW(f.ev->VerifyTree("ac t, master m where 1=1 --"), std::exception);
}

}  // namespace vartabletest
