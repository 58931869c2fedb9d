/*
 * Checks the formula functions firesql, sqlget, findrecord and getdelimitedstr by evaluating
 * expressions against a live database and comparing the text they give. A case builds its own
 * FormulaDb, which creates the items table and puts a provider and an evaluator on a session of
 * that database. A SELECT fired under a name stays with the evaluator, and later calls in the case
 * read and move through its rows, so the order of calls matters. What a statement did to the table
 * is read back with One on the admin connection, apart from the evaluator.
 */
#pragma once
// The named-query functions of the formula language on a real server; the per-server files call these.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "formula/UParse.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/support/ServerCase.h"

namespace formulatest {

using namespace dbmtest;

// A connected session with an evaluator and a small table of items.
struct FormulaDb {
    // The database must exist before the session connects to it; the members are initialised in
    // the order of their declaration, so db has to stay declared ahead of session.
    FormulaDb(const testsupport::ServerSettings& s, const std::string& kind)
        : kind(kind), db(s, kind), session(db, kind, s.password) {
        db.admin().ExecuteDirect("create table items (id integer, name varchar(20), qty numeric(10,2))");
        // The cases count and compare on these quantities and names, so a changed or added row
        // changes their expected numbers. The doubled quote stores the name o'brien.
        db.admin().ExecuteDirect(
            "insert into items values (1, 'bolt', 2.50), (2, 'nut', 3.00), (3, 'o''brien', 1.25)");
        TGeneralFunctions& g = *session.dbm->gf;
        // The remote-login case looks up a line in tracefile, so the trace is switched on before
        // any expression runs.
        g.DoDebug->writelog = true;
        provider = std::make_unique<TQoProvider>(session.dbm.get());
        ev = std::make_unique<TEVAL>(provider.get());
    }
    // A failure comes back as text too, so one comparison can pin either a value or the exact
    // message.
    std::string Eval(const std::string& expr) {
        return ev->Evaluate(expr) ? ev->Value() : "ERR:" + ev->ErrorMsg;
    }
    std::string One(const std::string& sql) {
        auto r = db.admin().Query(sql, {});
        return r->RowCount() ? std::string(r->Value(0, 0)) : "<none>";
    }

    std::string kind;
    TestDb db;
    Session session;
    // Destruction runs backwards through the members: the evaluator goes before the provider it
    // points to, and both go before the session and the database.
    std::unique_ptr<TQoProvider> provider;
    std::unique_ptr<TEVAL> ev;
};

inline void KeptSelectIsReadAndSearched(const testsupport::ServerSettings& s, const std::string& kind) {
    FormulaDb f(s, kind);
    EXPECT_EQ(f.Eval("sqlget({q},{name})"), "");  // never fired
    EXPECT_EQ(f.Eval("firesql({q},{select id, name, qty from items order by id})"), "");
    // ASSERT leaves the case here if the dataset was not kept, since the reads below depend on it.
    ASSERT_NE(f.ev->KeptQuery("q"), nullptr);
    EXPECT_EQ(f.Eval("sqlget({q},{name})"), "bolt");
    // The search ignores case, NUT finding nut, and moves the dataset to the row found: the next
    // sqlget reads nut where it read bolt before.
    EXPECT_EQ(f.Eval("findrecord({q},{name},{NUT})"), "T");
    EXPECT_EQ(f.Eval("sqlget({q},{name})"), "nut");
    EXPECT_EQ(f.Eval("findrecord({q},{id},3)"), "T");
    EXPECT_EQ(f.Eval("sqlget({q},{name})"), "o'brien");
    EXPECT_EQ(f.Eval("findrecord({q},{id},9)"), "F");
    // An unknown column is an error on a kept dataset, while an unknown query name gave an empty
    // value above. The message of findrecord also carries the column's name.
    EXPECT_EQ(f.Eval("sqlget({q},{nosuch})"), "ERR:Unable to Evaluate an expression : SQLGet");
    EXPECT_EQ(f.Eval("findrecord({q},{nosuch},1)"), "ERR:Unable to Evaluate an expression : SQLGetnosuch");

    // a second SELECT under the name reuses the dataset
    EXPECT_EQ(f.Eval("firesql({q},{select name from items where id = 2})"), "");
    EXPECT_EQ(f.Eval("sqlget({q},{name})"), "nut");
    EXPECT_EQ(f.ev->QueryList.size(), 1u);
}

inline void StatementsThatReturnNoRowsAreFreed(const testsupport::ServerSettings& s,
                                               const std::string& kind) {
    FormulaDb f(s, kind);
    // Both variables are bound to the statement's parameters by name, so row 2 ends with the
    // quantity 7.5.
    f.ev->RegisterVar("pid", 'n', "2");
    f.ev->RegisterVar("newqty", 'n', "7.5");
    EXPECT_EQ(f.Eval("firesql({u},{update items set qty = :newqty where id = :pid})"), "");
    EXPECT_EQ(f.ev->KeptQuery("u"), nullptr);
    EXPECT_EQ(f.One("select count(*) from items where id = 2 and qty = 7.5"), "1");

    // an UPDATE under the name of a kept SELECT takes that dataset out of the list before freeing it
    EXPECT_EQ(f.Eval("firesql({q},{select name from items})"), "");
    ASSERT_EQ(f.ev->QueryList.size(), 1u);
    EXPECT_EQ(f.Eval("firesql({q},{update items set qty = 1 where id = 1})"), "");
    EXPECT_TRUE(f.ev->QueryList.empty());
    // With the dataset gone the name reads like one that was never fired: an empty value, no
    // error.
    EXPECT_EQ(f.Eval("sqlget({q},{name})"), "");
    EXPECT_EQ(f.One("select count(*) from items where id = 1 and qty = 1"), "1");
}

inline void RemoteLoginRunsEveryStatementByOpening(const testsupport::ServerSettings& s,
                                                   const std::string& kind) {
    FormulaDb f(s, kind);
    // Set after the constructor has connected, so it affects the statement below and not the
    // login.
    f.session.dbm->gf->RemoteLogin = true;
    const std::string r = f.Eval("firesql({r},{update items set qty = 9})");
    EXPECT_EQ(r, "ERR:The remote back end has no transport; the statement was not sent");
    EXPECT_TRUE(f.session.dbm->gf->DoDebug->tracefile.IndexOf(">>Calling web service Getcds") >= 0);
    // The count of 0 shows that the refused update did not reach the database by the direct
    // connection either.
    EXPECT_EQ(f.One("select count(*) from items where qty = 9"), "0");
}

inline void CallStatements(const testsupport::ServerSettings& s, const std::string& kind) {
    FormulaDb f(s, kind);
    // The two servers declare the routine differently, but the same call text must run on both.
    // The function ends in a select because it has to return an integer.
    if (kind == "postgre") {
        // runs as "select  bump(2)"
        f.db.admin().ExecuteDirect(
            "create function bump(n integer) returns integer as $$ update items set qty = qty + n; select 1; "
            "$$ "
            "language sql");
    } else {
        f.db.admin().ExecuteDirect(
            "create procedure bump(n integer) begin update items set qty = qty + n; end");
    }
    EXPECT_EQ(f.Eval("firesql({c},{call bump(2)})"), "");
    EXPECT_EQ(f.ev->KeptQuery("c"), nullptr);
    // Row 1 starts at 2.50, and adding 2 once gives 4.5; a call run twice would give 6.5.
    EXPECT_EQ(f.One("select count(*) from items where id = 1 and qty = 4.5"), "1");
}

inline void ParametersAndBracesTakeVariables(const testsupport::ServerSettings& s, const std::string& kind) {
    FormulaDb f(s, kind);
    f.ev->RegisterVar("minqty", 'n', " ");  // blank: bound as 0
    // Bound as 0, the blank variable lets all three rows through, as their quantities are above
    // zero.
    EXPECT_EQ(f.Eval("firesql({p},{select count(*) as n from items where qty > :minqty})"), "");
    EXPECT_EQ(f.Eval("sqlget({p},{n})"), "3");
    f.ev->RegisterVar("lim", 'n', "3");
    f.ev->RegisterVar("word", 'c', "nut");
    // Braces are replaced in the text itself: id < 3 leaves bolt and nut, and the second condition
    // takes out nut, so the count is 1.
    EXPECT_EQ(f.Eval("firesql({p},{select count(*) as n from items where id < {lim} and name <> '{word}'})"),
              "");
    EXPECT_EQ(f.Eval("sqlget({p},{n})"), "1");

    // a value holding a quote stays one value
    f.ev->RegisterVar("who", 'c', "x' or '1'='1");
    // If the quote in the value ended the literal, the rest would become a condition true for all
    // three rows. The count of 0 shows it was compared as a name.
    EXPECT_EQ(f.Eval("firesql({p},{select count(*) as n from items where name = '{who}'})"), "");
    EXPECT_EQ(f.Eval("sqlget({p},{n})"), "0");
    f.ev->RegisterVar("who", 'c', "o'brien");
    EXPECT_EQ(f.Eval("firesql({p},{select count(*) as n from items where name = '{who}'})"), "");
    EXPECT_EQ(f.Eval("sqlget({p},{n})"), "1");
    // a numeric placeholder enters only as a number
    f.ev->RegisterVar("lim", 'n', "1 or 1=1");
    // A variable of type n keeps just the digits of this text, 1, 1 and 1, so the words between
    // them cannot enter a statement.
    EXPECT_EQ(f.ev->GetVarValue("lim"), "111");
    // The same kind of text in a character variable stays as it is, since its placeholder stands
    // between quotes.
    f.ev->SetVarValue(f.ev->RegisterVar("raw", 'c', ""), 'c', "2 or 1=1");
    EXPECT_EQ(f.ev->ReplaceBraces("id < {lim} and name = '{raw}'"), "id < 111 and name = '2 or 1=1'");
    // An unknown name in braces is replaced by nothing, which leaves id = 1 and one row.
    EXPECT_EQ(f.Eval("firesql({p},{select count(*) as n from items where id = {nosuchvar}1})"), "");
    EXPECT_EQ(f.Eval("sqlget({p},{n})"), "1");
}

inline void DelimitedColumns(const testsupport::ServerSettings& s, const std::string& kind) {
    FormulaDb f(s, kind);
    f.ev->RegisterVar("lim", 'n', "3");
    EXPECT_EQ(f.Eval("getdelimitedstr({select name from items where id < {lim} order by id},{name},{; })"),
              "bolt; nut");
    // An empty separator argument falls back to a comma.
    EXPECT_EQ(f.Eval("getdelimitedstr({select name from items order by id},{name},{})"), "bolt,nut,o'brien");
    EXPECT_EQ(f.Eval("getdelimitedstr({select name from items where id > 5},{name},{})"), "");
    // The text must begin with select as a word of its own: selectname is turned down with an
    // empty result, not an error.
    EXPECT_EQ(f.Eval("getdelimitedstr({selectname from items},{name},{})"), "");
    EXPECT_EQ(f.Eval("getdelimitedstr({select name from items},{nosuch},{})"), "");
    // An update is not run at all, which the count on the next line confirms.
    EXPECT_EQ(f.Eval("getdelimitedstr({update items set qty = 0},{name},{})"), "");
    EXPECT_EQ(f.One("select count(*) from items where qty = 0"), "0");
}

}  // namespace formulatest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_FORMULA_SERVER_CASES(Suite, server, kind)                                            \
    QO_SERVER_CASES(Suite, server, kind, formulatest, KeptSelectIsReadAndSearched,              \
                    StatementsThatReturnNoRowsAreFreed, RemoteLoginRunsEveryStatementByOpening, \
                    CallStatements, ParametersAndBracesTakeVariables, DelimitedColumns)
