/*
 * Runs the engine's form and iview deletes against a live database and compares what is left with
 * what each seeded row says about itself. Every case builds a fresh Seeded, calls one or more
 * deletes through e(), then checks the rows, the file copies, the returned text, msgnode, the
 * error log and the traced statements. A row carries in removedBy the letters of the deletes that
 * take it away, so one check serves all variants. The cases share no state with each other, but
 * calls inside one block build on the rows and messages left by the calls before them.
 */
#pragma once
// Cases of the definition delete services that run alike on every real server: a form and an iview with
// rows in every table the deletes touch, beside a second form and iview whose rows must stay.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "actions/DefinitionDeleteSql.h"
#include "actions/uDoCoreAction.h"
#include "formula/USorvoEVAL.h"
#include "platform/Files.h"
#include "platform/Strings.h"
#include "tests/actions/DefinitionRows.h"
#include "tests/definitions/IviewServerCases.h"
#include "tests/support/ServerCase.h"

namespace deltest {

using platform::QuotedStr;

// A connected engine on a schema seeded with the rows of a form and an iview (the ones the case works
// on) and of a second form and iview, with their file copies.
struct Seeded {
    Seeded(const testsupport::ServerSettings& s, const std::string& kind, const std::string& form,
           const std::string& iview)
        : schema(s, kind, "<root><props><envvar/></props></root>"), c(schema, kind, s) {
        TGeneralFunctions& g = c.gf();
        // This prefix and writelog are what LogLines depends on: it reads the trace file and keeps
        // only lines that start with it.
        g.Qop_logstr = "LOG:";
        g.DoDebug->writelog = true;
        mine = FormRows(form, 10);
        for (const SeedRow& r : IviewRows(iview, 20)) mine.push_back(r);
        // The second set is the control: ExpectRemovedBy requires all of it to be present after
        // any delete.
        others = FormRows("sothr", 30);
        for (const SeedRow& r : IviewRows("otherlist", 40)) others.push_back(r);
        for (const std::vector<SeedRow>* set : {&mine, &others})
            for (const SeedRow& r : *set) Insert(r);
        // The folder has to exist before the copies are written into it; missing parent folders
        // are made as well.
        std::filesystem::create_directories(Folder());
        for (const std::string& name : {form, iview, std::string("sothr"), std::string("otherlist")})
            platform::WriteFileBytes(Copy(name), "<copy/>");
        engine = std::make_unique<TDoCoreAction>(c.provider.get());
    }
    ~Seeded() { engine.reset(); }

    void Insert(const SeedRow& r) { schema.Exec(InsertStatement(r)); }
    bool Present(const SeedRow& r) { return c.Count(r.table, RowCondition(r)) > 0; }
    std::string Folder() {
        return (std::filesystem::path(c.gf().StartPath) / "Structures" / "app1").string();
    }
    // The deletes are expected to find a copy at this path, as the cases check it for existence
    // after each kind of delete.
    std::string Copy(const std::string& name) { return Folder() + "/" + name + ".xml"; }

    // Every seeded row of the case's form and iview is gone exactly when one of `ops` removes it; the
    // others stay.
    void ExpectRemovedBy(const std::string& ops) {
        for (const SeedRow& r : mine)
            EXPECT_EQ(Present(r), r.removedBy.find_first_of(ops) == std::string::npos)
                << ops << ": " << r.table << " " << r.values.front().second;
        for (const SeedRow& r : others) EXPECT_TRUE(Present(r)) << ops << ": " << r.table << " (other)";
    }
    // The error-log lines of the engine; the deletes and drops the session ran, as traced.
    std::vector<std::string> LogLines() const {
        std::vector<std::string> out;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        for (const std::string& l : c.session.dbm->gf->DoDebug->tracefile)
            if (l.rfind("LOG:\\uDoCoreAction\\", 0) == 0) out.push_back(l);
        return out;
    }
    std::vector<std::string> Statements() const {
        std::vector<std::string> out;
        // Taken by copy because the trailing line breaks are cut off below, which must not change
        // the trace itself.
        for (std::string l : c.trace) {
            // Seven characters cover "delete " with its blank, and the first five of them cover
            // "drop ". A traced "DROP TABLE t1" gives "drop ta", whose first five characters
            // match, so the line is kept in its original case. The order of the trace is kept too,
            // which lets a case compare the whole list.
            const std::string head = platform::LowerCase(l.substr(0, 7));
            if (head != "delete " && head.substr(0, 5) != "drop ") continue;
            while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
            out.push_back(l);
        }
        return out;
    }
    // Completes a copy of msgnode into readable JSON: the last character, the separator after the
    // newest entry, is replaced by the closing quote and brackets. The engine's own text stays
    // open for more entries. It needs at least one entry to have been added.
    std::string ClosedMessages() const {
        std::string m = engine->msgnode;
        m.pop_back();
        return m + "\"}]}";
    }
    TDoCoreAction& e() { return *engine; }

    // The order matters: c is constructed from schema, and engine from c.provider, so each must be
    // declared after what it uses.
    ivtest::Schema schema;
    ivtest::Conn c;
    std::vector<SeedRow> mine, others;
    std::unique_ptr<TDoCoreAction> engine;
};

inline std::string Failure(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<none>";
}

// ---- cases

inline void FormAndIviewOfThePluginAreRemovedExactly(const testsupport::ServerSettings& s,
                                                     const std::string& kind) {
    {
        Seeded d(s, kind, "orderentry", "orderlist");
        // A data table named like the form, with no table list passed to the delete. The later
        // count of 0 shows that it still exists, since counting a missing table throws.
        d.schema.Exec("create table orderentry (orderentryid numeric(16))");
        EXPECT_EQ(d.e().DeleteTStructDef("orderentry", true, ""),
                  "Structure and DC tables removed successfully...!");
        d.ExpectRemovedBy("A");
        EXPECT_FALSE(std::filesystem::exists(d.Copy("orderentry")));
        EXPECT_TRUE(std::filesystem::exists(d.Copy("sothr")));
        EXPECT_EQ(d.c.Count("orderentry"), 0);  // the data table stays
        EXPECT_EQ(d.e().DeleteIviewDef("orderlist", true), "Iview removed successfully...!");
        // Rows of the earlier form delete are gone as well, hence both letters.
        d.ExpectRemovedBy("AI");
        EXPECT_FALSE(std::filesystem::exists(d.Copy("orderlist")));
        // Each entry leaves its name open for the owner's closing quote, so only the last one reads whole.
        EXPECT_EQ(d.ClosedMessages(),
                  "{\"message\":[{\"msg\":\"Structure and DC tables removed successfully...!\","
                  "\"transid\":\"orderentry,Iview removed successfully...!\","
                  "\"transid\":\"orderlist\"}]}");
        // The streamed part is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(d.LogLines().empty()) << d.LogLines().front();
    }
    {
        // A fresh engine shows the iview entry on its own, without a form entry before it.
        Seeded d(s, kind, "orderentry", "orderlist");
        d.e().DeleteIviewDef("orderlist", true);
        EXPECT_EQ(d.ClosedMessages(),
                  "{\"message\":[{\"msg\":\"Iview removed successfully...!\",\"transid\":\"orderlist\"}]}");
    }
}

inline void DeveloperSchemaVariantsRunOnlyTheirStatements(const testsupport::ServerSettings& s,
                                                          const std::string& kind) {
    Seeded d(s, kind, "orderentry", "orderlist");
    d.c.trace.clear();
    EXPECT_EQ(d.e().DeleteTStructDef("orderentry", false, "orderentry"),
              "DEZ core definition tables cleared successfully for TStruct orderentry.");
    // Text and order must match exactly, so any further delete or drop the call ran would fail
    // here.
    EXPECT_EQ(d.Statements(), deletesql::FormDesignerStatements(kind, "orderentry"));
    d.ExpectRemovedBy("D");
    // This variant leaves the file copy alone, unlike the one called with true.
    EXPECT_TRUE(std::filesystem::exists(d.Copy("orderentry")));
    // Without this the form's statements from the first call would be compared with the iview's
    // list.
    d.c.trace.clear();
    EXPECT_EQ(d.e().DeleteIviewDef("orderlist", false),
              "DEZ core definition tables cleared successfully for Iview orderlist.");
    EXPECT_EQ(d.Statements(), deletesql::IviewDesignerStatements("orderlist"));
    d.ExpectRemovedBy("DJ");
}

inline void StructureDeletesOfTheFormulaFunctions(const testsupport::ServerSettings& s,
                                                  const std::string& kind) {
    {
        Seeded d(s, kind, "sorde", "sordl");
        // These functions are given the name of a parser variable, not the form's own name: "abc"
        // leads to "sorde".
        d.e().CoreParser->RegisterVar("abc", 'c', "sorde");
        EXPECT_EQ(d.e().DeleteStructure(""), "");
        // An empty argument answers an empty text and adds no message entry.
        EXPECT_EQ(d.e().msgnode, TDoCoreAction::MessageOpening);
        EXPECT_EQ(d.e().DeleteStructure("abc"), "Structure Removed Successfully...!");
        d.ExpectRemovedBy("S");
        EXPECT_EQ(d.ClosedMessages(), "{\"message\":[{\"msg\":\"Structure Removed Successfully...!\"}]}");
    }
    {
        Seeded d(s, kind, "sorde", "sordl");
        d.schema.Exec("create table t1 (t1id numeric(16))");
        d.schema.Exec("create table t2 (t2id numeric(16))");
        // The seeded container row now names t1 and the next insert adds t2, which gives the list
        // "t1,t2" expected in the trace. The added row is not part of mine, so ExpectRemovedBy
        // does not look at it.
        d.schema.Exec("update qopdc set tablename = 't1' where tstruct = 'sorde'");
        d.schema.Exec("insert into qopdc (tstruct, tablename) values ('sorde', 't2')");
        d.e().CoreParser->RegisterVar("abc", 'c', "sorde");
        d.c.trace.clear();
        // The variable is accepted with a leading colon here and without one in the next block.
        EXPECT_EQ(d.e().DeleteStructureWithDC(":abc"), "Structure and DC Tables Removed Successfully...!");
        const std::vector<std::string> traced = d.c.trace;
        EXPECT_NE(std::find(traced.begin(), traced.end(), "DC tables are : t1,t2"), traced.end());
        EXPECT_NE(std::find(traced.begin(), traced.end(), "Transid sorde"), traced.end());
        d.ExpectRemovedBy("W");
        // Counting throws on a table that no longer exists, which is how the drop is recognised.
        for (const char* t : {"t1", "t2"})
            EXPECT_NE(Failure([&] { d.c.Count(t); }), "<none>") << t << " is dropped";
    }
    {
        // A form without container rows drops nothing.
        Seeded d(s, kind, "sorde", "sordl");
        d.schema.Exec("delete from qopdc where tstruct = 'sorde'");
        d.e().CoreParser->RegisterVar("abc", 'c', "sorde");
        d.c.trace.clear();
        EXPECT_EQ(d.e().DeleteStructureWithDC("abc"), "Structure and DC Tables Removed Successfully...!");
        for (const std::string& st : d.Statements()) EXPECT_NE(st.substr(0, 5), "DROP ") << st;
    }
    {
        Seeded d(s, kind, "sorde", "sordl");
        // Takes the iview's name directly. Success is an empty answer, and msgnode stays at its
        // opening.
        EXPECT_EQ(d.e().DeleteIview("sordl"), "");
        d.ExpectRemovedBy("V");
        EXPECT_EQ(d.e().msgnode, TDoCoreAction::MessageOpening);
    }
}

inline void DropListsAndEmptyNames(const testsupport::ServerSettings& s, const std::string& kind) {
    {
        Seeded d(s, kind, "orderentry", "orderlist");
        for (const char* t : {"abc_dc1", "abc_dc2", "abc_dc3"})
            d.schema.Exec(std::string("create table ") + t + " (id int)");
        // The list is split at commas and each part trimmed. abc_dc1 and abc_dc2 are dropped;
        // "abc_dc3;x" is not a plain table name and is passed over, so abc_dc3 stays; the empty
        // part is skipped; abc_dc9 does not exist. The form "abc" has no seeded rows, and the
        // delete still answers success.
        EXPECT_EQ(d.e().DeleteTStructDef("abc", true, " abc_dc1, abc_dc2,abc_dc3;x,,abc_dc9 "),
                  "Structure and DC tables removed successfully...!");
        EXPECT_NE(Failure([&] { d.c.Count("abc_dc1"); }), "<none>");
        EXPECT_NE(Failure([&] { d.c.Count("abc_dc2"); }), "<none>");
        EXPECT_EQ(d.c.Count("abc_dc3"), 0);
        // The missing abc_dc9 leaves one log line on the kinds without IF EXISTS, none on PostgreSQL.
        EXPECT_EQ(d.LogLines().size(), kind == "postgre" ? 0u : 1u)
            << (d.LogLines().empty() ? "" : d.LogLines()[0]);
    }
    // No variable v is registered, so ":v" resolves to an empty name and must be refused just like
    // an empty argument.
    for (const std::string& argument : {std::string(":v"), std::string()}) {
        Seeded d(s, kind, "orderentry", "orderlist");
        for (const std::function<void()>& call :
             std::vector<std::function<void()>>{[&] { d.e().DeleteTStructDef(argument, true, "orderentry"); },
                                                [&] { d.e().DeleteIviewDef(argument, true); },
                                                [&] { d.e().DeleteTStructDef(argument, false, ""); }}) {
            EXPECT_EQ(Failure(call), "Transid cannot be left Empty...!") << argument;
            EXPECT_EQ(d.c.gf().ErrorInActionExecution, "Transid cannot be left Empty...!");
        }
        // An empty letter list means that no row at all may be missing after the refused calls.
        d.ExpectRemovedBy("");
        EXPECT_EQ(d.e().msgnode, TDoCoreAction::MessageOpening);
    }
}

inline void QuotedNamesMissingTablesAndRefusingTables(const testsupport::ServerSettings& s,
                                                      const std::string& kind) {
    {
        // The apostrophe would end an SQL literal early unless it is doubled in every statement
        // that carries the name.
        Seeded d(s, kind, "o'x", "o'v");
        EXPECT_EQ(d.e().DeleteTStructDef("o'x", true, ""),
                  "Structure and DC tables removed successfully...!");
        EXPECT_EQ(d.e().DeleteIviewDef("o'v", true), "Iview removed successfully...!");
        d.ExpectRemovedBy("AI");
    }
    {
        // A missing optional table: the success text and one log line.
        Seeded d(s, kind, "orderentry", "orderlist");
        d.schema.Exec("drop table templates");
        EXPECT_EQ(d.e().DeleteTStructDef("orderentry", true, ""),
                  "Structure and DC tables removed successfully...!");
        // Asserted rather than expected, because the next check reads the first element.
        ASSERT_EQ(d.LogLines().size(), 1u);
        EXPECT_EQ(d.LogLines()[0].rfind("LOG:\\uDoCoreAction\\DeleteFromCoreStruct - ", 0), 0u)
            << d.LogLines()[0];
        // Checked directly, because ExpectRemovedBy would query the dropped templates table.
        EXPECT_EQ(d.c.Count("qotoolbar", "name = 'orderentry'"), 0);
    }
    {
        // A table that refuses the delete: the later statements still run, then the failure is raised.
        Seeded d(s, kind, "orderentry", "orderlist");
        d.schema.Exec("drop table templates");
        // A view of constants exists and holds a matching row, but it can't be deleted from. The
        // error is therefore not one of a missing object, which would only be logged.
        d.schema.Exec("create view templates as select 'Tstruct' as type, 'orderentry' as iviewid");
        std::string failure = Failure([&] { d.e().DeleteTStructDef("orderentry", true, ""); });
        const std::string head = "Removing orderentry failed: 1 statement(s) failed; first error: ";
        EXPECT_EQ(failure.rfind(head, 0), 0u) << failure;
        // Something must follow the fixed head, namely the text of the first error.
        EXPECT_GT(failure.size(), head.size());
        EXPECT_EQ(d.c.gf().ErrorInActionExecution, failure);
        EXPECT_EQ(d.c.Count("qotoolbar", "name = 'orderentry'"), 0);
        EXPECT_EQ(d.c.Count("qopdef_tstruct", "ntransid = 'orderentry'"), 0);
        // A raised failure leaves no success entry behind.
        EXPECT_EQ(d.e().msgnode, TDoCoreAction::MessageOpening);
        // DeleteIview answers the failure of a refusing table instead of raising it.
        d.schema.Exec("drop table qoscripts");
        d.schema.Exec("create view qoscripts as select 'iview' as stype, 'orderlist' as sname");
        failure = d.e().DeleteIview("orderlist");
        EXPECT_EQ(failure.rfind("Removing orderlist failed: 1 statement(s) failed; first error: ", 0), 0u)
            << failure;
    }
    {
        // A failing definition row ends DeleteIview before the later steps.
        Seeded d(s, kind, "orderentry", "orderlist");
        d.schema.Exec("drop table iviews");
        EXPECT_NE(d.e().DeleteIview("orderlist"), "");
        // The access row is still there, which shows that the call stopped at the failed
        // definition delete instead of going on.
        EXPECT_EQ(d.c.Count("qouseraccess", "stype = 'i' and sname = 'orderlist'"), 1);
    }
}

inline void DeletesInsideATransaction(const testsupport::ServerSettings& s, const std::string& kind) {
    Seeded d(s, kind, "orderentry", "orderlist");
    // The missing table makes one statement fail in the middle of the transaction. PostgreSQL then
    // refuses every further statement until a rollback, to a savepoint at least, so the engine has
    // to contain the failure for the other deletes to be committed.
    d.schema.Exec("drop table templates");
    TDBManager& dbm = *d.c.session.dbm;
    dbm.StartTransaction("app1");
    EXPECT_EQ(d.e().DeleteTStructDef("orderentry", true, ""),
              "Structure and DC tables removed successfully...!");
    dbm.Commit("app1");
    // The same rule as ExpectRemovedBy("A"), written out so that rows of the dropped templates
    // table are skipped.
    for (const SeedRow& r : d.mine)
        if (r.table != "templates") {
            EXPECT_EQ(d.Present(r), r.removedBy.find('A') == std::string::npos) << r.table;
        }
}

inline void StoredMessagesAndDriverErrors(const testsupport::ServerSettings& s, const std::string& kind) {
    Seeded d(s, kind, "orderentry", "orderlist");
    d.schema.Exec("create table qt_parent (id int primary key)");
    d.schema.Exec(
        "create table qt_child (pid int, constraint qt_child_fk foreign key (pid) references qt_parent "
        "(id))");
    // The constraint name is the key by which the driver's error finds this text. The double
    // quotes in it are expected to be gone from the message, where they would end the JSON string
    // early.
    d.schema.Exec(
        "insert into qoconstraints (constraint_name, msg) values ('qt_child_fk', 'Order \"1\" is unknown')");
    d.c.gf().QoConstraintExist = true;
    std::string violation;
    try {
        // qt_parent is empty, so the value 1 breaks the foreign key.
        d.c.provider->ExecSQL("insert into qt_child (pid) values (1)", "", "", false);
    } catch (const db::DbError& e) {
        violation = e.what();
        // A constraint violation must not count as a missing object, or a refused delete would
        // pass as success.
        EXPECT_TRUE(deletesql::MissingObject(kind, e) == false);
    }
    ASSERT_FALSE(violation.empty()) << "the provider keeps the driver's error";
    d.e().createmsgnode(violation);
    EXPECT_EQ(d.ClosedMessages(), "{\"message\":[{\"msg\":\"Order 1 is unknown\"}]}");
    try {
        d.c.provider->ExecSQL("delete from no_such_table", "", "", false);
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_TRUE(deletesql::MissingObject(kind, e));
    }
    try {
        // The table exists here and only the column is missing; that counts as a missing object
        // too.
        d.c.provider->ExecSQL("delete from qotoolbar where no_such_column = 1", "", "", false);
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_TRUE(deletesql::MissingObject(kind, e));
    }
}

}  // namespace deltest

// Only the functions listed here are handed on to be run, so a new case has to be added to the
// list.
#define QO_DELETE_SERVER_CASES(Suite, key, kind)                                                          \
    QO_SERVER_CASES(Suite, key, kind, deltest, FormAndIviewOfThePluginAreRemovedExactly,                  \
                    DeveloperSchemaVariantsRunOnlyTheirStatements, StructureDeletesOfTheFormulaFunctions, \
                    DropListsAndEmptyNames, QuotedNamesMissingTablesAndRefusingTables,                    \
                    DeletesInsideATransaction, StoredMessagesAndDriverErrors)
