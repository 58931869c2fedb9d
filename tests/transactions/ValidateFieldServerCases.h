#pragma once
// Cases of the form runtime's field logic on a real server, written once and run on each kind: field queries
// with paging and the formula SQL callbacks, pick lists, the table duplicate check and the definition
// checker. Each case works in a fresh baseline schema (PostgreSQL) or database (MariaDB) with the test forms'
// tables.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/ServerCase.h"
#include "tests/transactions/StoreServerCases.h"
#include "tests/transactions/ValidateTestSupport.h"
#include "transactions/uValidate.h"

namespace fieldservertest {

using storeservertest::Column;
using storeservertest::One;

// A store client with a validator bound to it as the transaction controller binds one.
struct Client : storeservertest::Client {
    Client(dbmtest::TestDb& db, const std::string& kind, const std::string& password)
        : storeservertest::Client(db, kind, password, storetest::Form()), v(provider.get()) {
        validatetest::Bind(v, *def, *sd);
    }
    std::string Eval(const std::string& expr) {
        EXPECT_TRUE(v.Parser->Evaluate(expr)) << expr << ": " << v.Parser->ErrorMsg;
        return v.Parser->Value();
    }
    TValidate v;
};

// 25 more customers, cust100 .. cust124, beside customer 55 "Acme".
inline void AddCustomers(dbmtest::TestDb& db) {
    for (int i = 100; i < 125; ++i)
        db.admin().ExecuteDirect("insert into customer (customerid, custname) values (" + std::to_string(i) +
                                 ", 'cust" + std::to_string(i) + "')");
}

inline void FieldQueriesAndFormulaCallbacks(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    storeservertest::MakeTables(db, kind, s.password, storetest::Form());
    AddCustomers(db);
    Client c(db, kind, s.password);
    TGeneralFunctions& g = c.gf();

    // Paging of a drop-down: page 2 has the page form only; page 1 counts first.
    g.IsService = false;
    g.pagination_pagesize = 10;
    g.pagination_pageno = 2;
    auto q = c.v.NewDataset();
    q->CDS->SetCommandText("select custname from customer order by custname");
    c.v.QueryOpen(q, 1, "", "");
    ASSERT_EQ(q->CDS->RecordCount(), 10);
    q->CDS->First();
    EXPECT_EQ(q->CDS->Fields(0).AsString(), "cust109");
    EXPECT_EQ(g.pagination_totalrows, 10);
    g.pagination_pageno = 1;
    g.DisplayTotRows = true;
    g.pagination_totalrows = 0;
    auto first = c.v.NewDataset();
    first->CDS->SetCommandText("select custname from customer order by custname");
    c.v.QueryOpen(first, 1, "", "");
    EXPECT_EQ(first->CDS->RecordCount(), 10);
    EXPECT_EQ(g.pagination_totalrows, 26);
    g.pagination_pageno = 0;

    // A value with an apostrophe goes into its quoted placeholder as a literal.
    db.admin().ExecuteDirect("insert into customer (customerid, custname) values (200, 'O''Neil')");
    c.v.Parser->RegisterVar("who", "c", "O'Neil");
    auto named = c.v.NewDataset();
    c.v.DynamicSQL = "select count(*) from customer where custname = '{who}'";
    named->CDS->SetCommandText(c.v.DynamicSQL);  // callers give the text both ways
    c.v.QueryOpen(*named, 1);
    EXPECT_EQ(named->CDS->Fields(0).AsString(), "1");

    // firesql, sqlget and findrecord through the validator's formula datasets.
    EXPECT_EQ(c.Eval("firesql({c},{select customerid, custname from customer order by customerid})"), "");
    EXPECT_EQ(c.Eval("sqlget({c},{custname})"), "Acme");
    EXPECT_EQ(c.Eval("findrecord({c},{customerid},{101})"), "T");
    EXPECT_EQ(c.Eval("sqlget({c},{custname})"), "cust101");
    EXPECT_EQ(c.Eval("findrecord({c},{custname},{CUST102})"), "T");
    EXPECT_EQ(c.Eval("findrecord({c},{custname},{nobody})"), "F");
    c.Eval("firesql({u},{update customer set custname = 'first' where customerid = 100})");
    c.Eval("firesql({u},{update customer set custname = 'second' where customerid = 101})");
    EXPECT_EQ(Column(db.admin(),
                     "select custname from customer where customerid in (100, 101) order by customerid"),
              (std::vector<std::string>{"first", "second"}));
}

inline void PickListsAndSelects(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    storeservertest::MakeTables(db, kind, s.password, storetest::Form());
    Client c(db, kind, s.password);
    pFld item = c.def->GetField("item");
    item->Caption = "Item";
    item->txtSelection = true;
    item->SourceKey = true;
    item->SQL = std::make_unique<platform::TStringList>();
    item->SQL->SetText("select customerid, custname from customer {dynamicfilter} order by custname");
    item->pickfields = std::make_unique<platform::TStringList>();
    item->pickfields->Add("custname");
    ASSERT_TRUE(c.v.ValidatePickList(item, "ACME", 1));
    EXPECT_EQ(c.v.IdValue, 55);
    EXPECT_EQ(c.sd->GetFieldRec("item", 1)->IdValue, 55);
    for (const std::string& value : {std::string("Nobody"), std::string("O'Brien\" : x")}) {
        EXPECT_FALSE(c.v.ValidatePickList(item, value, 1));
        EXPECT_EQ(c.v.ErrorStr, "Invalid selection \"" + value + "\" in Item Row 1 ");
    }

    // A select field with a source key: a listed value in other letter case takes the listed id.
    pFld customer = c.def->GetField("customer");
    customer->QSelect = c.v.NewDataset();
    customer->QSelect->CDS->SetCommandText("select customerid, custname from customer");
    c.sd->SubmitValue("customer", 1, "aCME", "", 0, 0, 0);
    ASSERT_TRUE(c.v.EnterField("customer", 1));
    EXPECT_EQ(c.sd->GetFieldRec("customer", 1)->IdValue, 55);
    customer->SourceKey = false;
    customer->searchcol = 1;
    c.sd->SubmitValue("customer", 1, "acme", "", 0, 0, 0);
    ASSERT_TRUE(c.v.EnterField("customer", 1));
    EXPECT_EQ(c.sd->GetFieldValue("customer", 1), "Acme");
}

inline void HeaderDuplicatesInTheTable(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    storeservertest::MakeTables(db, kind, s.password, storetest::Form());
    Client c(db, kind, s.password);
    c.FillNew(1);
    c.sd->SubmitValue("docno", 1, "A-1", "", 0, 0, 0);
    c.Save();
    pFld docno = c.def->GetField("docno");
    docno->NoDuplicate = true;
    c.v.fld = docno;
    c.v.FieldValue = " a-1 ";
    c.v.IdValue = 0;
    EXPECT_FALSE(c.v.IsDuplicateInTable(1));  // the saved record itself
    c.sd->ClearFieldList();
    c.sd->LastSavedRecordId = 0;
    EXPECT_TRUE(c.v.IsDuplicateInTable(1));
    c.v.FieldValue = "A-2";
    EXPECT_FALSE(c.v.IsDuplicateInTable(1));

    // With 2,000 records the check reads the table through the field's look-up index, which the import of
    // the form made with its tables, not row by row: the rows the check's session reads in sequence stay
    // few (2,000 and more without the index).
    const bool pg = kind == "postgre";
    db.admin().ExecuteDirect(
        pg ? "insert into sinv (sinvid, docno) select 1000 + g, 'B-' || g from "
             "generate_series(1, 2000) g"
           : "insert into sinv (sinvid, docno) select 1000 + seq, concat('B-', seq) from "
             "seq_1_to_2000");
    db.admin().ExecuteDirect(pg ? "analyze sinv" : "analyze table sinv");
    auto sessionValue = [&](const std::string& sql) {
        std::unique_ptr<TXDS> q = c.session.dbm->GetXDS(nullptr);
        q->SetSqlText(sql);
        q->open();
        const std::string v = q->isempty() ? std::string() : q->fieldbyname(q->Fields().back()).AsString();
        q->close();
        return v;
    };
    // Rows read in sequence from sinv: PostgreSQL's table statistics (the check's session flushed into
    // them), MariaDB's session counter of rows read in sequence.
    auto rowsRead = [&] {
        if (!pg) return std::stod(sessionValue("show session status like 'Handler_read_rnd_next'"));
        sessionValue("select pg_stat_force_next_flush()");
        return std::stod(One(db.admin(),
                             "select seq_tup_read from pg_stat_user_tables where relname = 'sinv' "
                             "and schemaname = current_schema()"));
    };
    const double first = rowsRead();
    const double reading = rowsRead() - first;  // what a reading of the counter adds itself
    for (const char* value : {"b-1500", "A-3"}) {
        c.v.FieldValue = value;
        const double before = rowsRead();
        EXPECT_EQ(c.v.IsDuplicateInTable(1), std::string(value) == "b-1500") << value;
        EXPECT_LT(rowsRead() - before - reading, 100) << value;
    }
}

inline void DefinitionChecker(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    storeservertest::MakeTables(db, kind, s.password, storetest::Form());
    Client c(db, kind, s.password);
    c.FillNew(1);
    c.Save();
    c.gf().AppVars = std::make_unique<platform::TStringList>();
    c.gf().AppVars->Add("region=north");
    TValidate& v = c.v;
    v.isonline = false;
    struct Case {
        std::string sql, message;  // message empty: the check passes; "*": the database's own message
    } offline[] = {
        {"select docno, amount from sinv where amount > {amount}", ""},
        {"select docno from sinv where docno = {docno} and amount = {rate*}", ""},
        {"select docno from sinv where docno = :docno", ""},
        {"select docno from sinv where amount = (:amount)", ""},
        {"select nosuchcolumn from sinv", "*"},
        {"select docno from sinv where docno = {nosuch}", "Invalid FieldName nosuch"},
        {"select docno from sinv where docno = :nosuch", "Invalid FieldName nosuch"},
        {"select docno from sinv where {docno", "Invalid SQL"},
        {"select docno from sinv) a; delete from sinv; select * from (select docno from sinv",
         "Only one SQL statement can be checked"},
    };
    for (const Case& x : offline) {
        v.ErrorStr.clear();
        const bool passed = v.CheckEditorSQL("sinv", "sql_editor_fld", x.sql);
        EXPECT_EQ(passed, x.message.empty()) << x.sql << ": " << v.ErrorStr;
        if (x.message == "*")
            EXPECT_FALSE(v.ErrorStr.empty()) << x.sql;
        else
            EXPECT_EQ(v.ErrorStr, x.message) << x.sql;
    }
    EXPECT_EQ(One(db.admin(), "select count(*) from sinv"), "1");  // nothing was deleted
    EXPECT_TRUE(v.CheckEditorExpression("sinv", "exp_editor_x", "amount + 1"));
    // The forms of other languages are refused with the place and cause; the traps among the language's
    // own forms pass with a warning.
    const struct {
        std::string expr, error, warning;  // both empty: passes without a word
    } expressions[] = {
        {"amount >= 50", "Invalid expression \"amount >= 50\" at 8: \">=\" is no operator of the language",
         ""},
        {"amount <= 100", "Invalid expression \"amount <= 100\" at 8: \"<=\" is no operator of the language",
         ""},
        {"amount == 50", "Invalid expression \"amount == 50\" at 8: \"==\" is no operator of the language",
         ""},
        {"amount > 50 && qty < 20",
         "Invalid expression \"amount > 50 && qty < 20\" at 13: \"&&\" is no operator of the language", ""},
        {"iif(amount != 75, {a}, {b})",
         "Invalid expression \"iif(amount != 75, {a}, {b})\" at 12: \"!=\" is no operator of the language",
         ""},
        // written over lines, with characters of no name, exponents, counts of arguments and commas
        {"amount +\nrate", "", ""},
        {"amount%7", "Invalid expression \"amount%7\" at 7: \"%\" is no character of the language", ""},
        {"amount > 1.5e1", "", ""},
        {"iif(amount > 50)",
         "Invalid expression \"iif(amount > 50)\" at 1: iif takes 2 or 3 arguments, not 1", ""},
        // the calls whose trailing arguments are left out where that has a meaning
        {"iif(amount > 50, {big})", "", ""},
        {"IsEmptyValue(customer)", "", ""},
        {"findandreplace({aXbXc}, {X})", "", ""},
        {"StringPOS({b}, {a,b,c})", "", ""},
        {"iif(amount > 50, {T}, {must exceed 50}),",
         "Invalid expression \"iif(amount > 50, {T}, {must exceed 50}),\" at 40: \",\" stands outside a "
         "function's arguments",
         ""},
        {"amount , rate", "", "\",\" at 8 makes the text a list of items: its value is empty"},
        {"{a}{b}", "",
         "{a}{b} at 1 is the one text \"ab\": what is written beside a text in braces joins it"},
        {std::string(16000, '(') + "1" + std::string(16000, ')'),
         "Invalid expression \"..." + std::string(80, '(') +
             "...\" at 1001: brackets, calls and signs nest more than 1000 deep",
         ""},
        {"2^3", "Invalid expression \"2^3\" at 2: \"^\" is no character of the language", ""},
        {"amount +", "Invalid expression \"amount +\" at 8: \"+\" has no operand on its right", ""},
        {"amount + * 2", "Invalid expression \"amount + * 2\" at 10: \"*\" has no operand on its left", ""},
        {"amount * (qty + 1",
         "Invalid expression \"amount * (qty + 1\" at 10: the bracket opened here is not closed", ""},
        {"foo(3)", "Invalid expression \"foo(3)\" at 1: foo is no function", ""},
        {"amount + 5;", "Invalid expression \"amount + 5;\" at 11: \";\" is no character of the language",
         ""},
        {"amount qty",
         "Invalid expression \"amount qty\" at 8: \"qty\" follows an operand without an operator between "
         "them",
         ""},
        {"amout * 2", "", "amout at 1 is no variable or function: it is read as the text amout"},
        {"amount + rate > 50", "",
         "\">\" at 15 and \"+\" at 8 without brackets: the comparison binds tighter than the arithmetic"},
        {"customer = 'Acme'", "",
         "the quoted text 'Acme' at 12 keeps its quotes: a text is written between { and }"},
        {"-5", "", ""},
        {"-amount", "", ""},
        {"5*-2", "", ""},
        {"10- -5", "", ""},
        {"amount > -1", "", ""},
        {"(amount + rate) > 50", "", ""},
    };
    for (const auto& x : expressions) {
        v.ErrorStr.clear();
        v.WarningMsg.clear();
        v.IsError = true;
        EXPECT_EQ(v.CheckEditorExpression("sinv", "exp_editor_x", x.expr), x.error.empty()) << x.expr;
        EXPECT_EQ(v.ErrorStr, x.error) << x.expr;
        EXPECT_EQ(v.WarningMsg, x.warning) << x.expr;
        EXPECT_EQ(v.IsError, x.warning.empty()) << x.expr;
    }

    // Online: the checked SQL comes from the editor's own values.
    v.isonline = true;
    TSorvoEVAL& p = *v.Parser;
    p.RegisterVar("fldordno", "n", "5");
    p.RegisterVar("stransid", "c", "sinv");
    struct OnlineCase {
        std::string mode, sqlVar, sql, normalized, message;
    } online[] = {
        {"select from sql", "sql_editor_test", "select custname, customerid from customer", "f", ""},
        {"select from sql", "sql_editor_test", "select customerid, custname from customer", "f",
         "Datatype of first field should be character"},
        {"select from sql", "sql_editor_test", "select customerid, custname from customer", "t", ""},
        {"select from sql", "sql_editor_test", "select custname, customerid from customer", "t",
         "Datatype of second field should be character"},
        {"select from sql", "sql_editor_test", " ", "f", "SQL should not be blank"},
        {"select from form", "sql_editor_sqltextform", "select customerid, custname from customer", "f", ""},
        {"select from form", "sql_editor_sqltextform", "select custname, customerid from customer", "f",
         "Datatype of  second field should be character"},
        {"select from form", "sql_editor_sqltextform", "select custname from customer {viewfilter}", "f",
         "Viewfilter/Dynamicfilter will work only for From SQL Result query"},
        {"accept", "sql_editor_detail", "select custname from customer", "f", ""},
        {"fillgrid", "sql_editor_sql", "select custname from customer where 1=1; delete from customer", "f",
         "Only one SQL statement can be checked"},
        {"sql", "sql_editor_sql", "select custname from customer", "f", "*"},  // checks an empty text
    };
    for (const OnlineCase& x : online) {
        p.RegisterVar("modeofentry", "c", x.mode);
        p.RegisterVar(x.sqlVar, "c", x.sql);
        p.RegisterVar("combobox_sql", "c", "t");
        p.RegisterVar("savenormalized", "c", x.normalized);
        p.RegisterVar("sourcetable", "c", "customer");
        p.RegisterVar("sourcefield", "c", "custname");
        v.ErrorStr.clear();
        const bool passed = v.CheckEditorSQL("sinv", "sql_editor_fld", "ignored");
        EXPECT_EQ(passed, x.message.empty()) << x.mode << " " << x.sql << ": " << v.ErrorStr;
        if (x.message == "*")
            EXPECT_FALSE(v.ErrorStr.empty());
        else
            EXPECT_EQ(v.ErrorStr, x.message) << x.mode << " " << x.sql;
    }
    EXPECT_EQ(One(db.admin(), "select count(*) from customer"), "1");
}

// Online, with the designer view of the form's fields served from the application-schema connection: a
// plain parameter may name only fields defined before the edited one; braces and parameters inside
// parentheses are resolved without that limit, and a fill grid's SQL may use every field.
inline void DefinitionCheckerOnline(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    storeservertest::MakeTables(db, kind, s.password, storetest::Form());
    db.admin().ExecuteDirect(
        "insert into vw_field_informations (transid, name, datatype, fldordno, expression) values "
        "('sinv', 'docno', 'c', 1, ''), ('sinv', 'amount', 'n', 2, ''), "
        "('sinv', 'customer', 'c', 3, ''), ('sinv', 'rate', 'n', 4, '')");
    Client c(db, kind, s.password);
    c.gf().WebAppConXML = platform::TXMLDocument::FromXML(
        dbmtest::RegistryEntry("appschema", db.DbUser(), kind, db.DbCon(), dbmtest::Scramble(s.password)));
    c.session.dbm->webAppCon = "appschema";
    TValidate& v = c.v;
    v.isonline = true;
    TSorvoEVAL& p = *v.Parser;
    p.RegisterVar("fldordno", "n", "3");
    p.RegisterVar("stransid", "c", "SINV");
    p.RegisterVar("combobox_sql", "c", "t");
    struct Case {
        std::string mode, sqlVar, sql, message;
    } cases[] = {
        {"select from sql", "sql_editor_test",
         "select custname, customerid from customer where custname = :docno", ""},
        {"select from sql", "sql_editor_test",
         "select custname, customerid from customer where customerid = :amount", ""},
        {"select from sql", "sql_editor_test",
         "select custname, customerid from customer where customerid = :rate", "Invalid FieldName rate"},
        {"select from sql", "sql_editor_test",
         "select custname, customerid from customer where customerid = {rate}", ""},
        {"select from sql", "sql_editor_test",
         "select custname, customerid from customer where customerid = (:rate)", ""},
        {"select from sql", "sql_editor_test",
         "select custname, customerid from customer where customerid = :nosuch", "Invalid FieldName nosuch"},
        {"fillgrid", "sql_editor_sql", "select custname from customer where customerid = :rate", ""},
    };
    c.gf().AppVars = std::make_unique<platform::TStringList>();
    for (const Case& x : cases) {
        p.RegisterVar("modeofentry", "c", x.mode);
        p.RegisterVar(x.sqlVar, "c", x.sql);
        v.ErrorStr.clear();
        EXPECT_EQ(v.CheckEditorSQL("", "sql_editor_fld", "ignored"), x.message.empty())
            << x.sql << ": " << v.ErrorStr;
        EXPECT_EQ(v.ErrorStr, x.message) << x.sql;
    }
}

}  // namespace fieldservertest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_VALIDATE_FIELD_SERVER_CASES(Suite, server, kind)                                \
    QO_SERVER_CASES(Suite, server, kind, fieldservertest, FieldQueriesAndFormulaCallbacks, \
                    PickListsAndSelects, HeaderDuplicatesInTheTable, DefinitionChecker,    \
                    DefinitionCheckerOnline)
