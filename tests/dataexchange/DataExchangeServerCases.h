/*
 * Builds list, search and export statements from the orders form, runs them on a database and
 * compares the rows, the files and the export log with fixed texts. Each case makes its own
 * OrdersDb, which creates and fills the tables over the admin connection and then loads the form
 * through the session's provider. The case hands that form, and mostly the provider too, to a
 * statement builder and runs the resulting SQL through Rows or the exporter. Because no case
 * shares a schema with another, they can run in any order.
 */
#pragma once
// The list, search and export statements on a real server, with the orders form of
// tests/fixtures/dataexchange (a detail table, a source-key field, a date field): cases written once and
// run on each kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "data/uXDS.h"
#include "dataexchange/uDataExport.h"
#include "dataexchange/uFrameSQL.h"
#include "dataexchange/uSearchVal.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "platform/Workbook.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/dataexchange/DataExchangeTestSupport.h"
#include "tests/support/ServerCase.h"

namespace dxservertest {

using platform::TStringList;

// A session on a baseline schema holding the orders form's tables and rows: order 1 with two lines,
// order 2 without lines, order 3 whose number holds a quote and which has no customer, and a record of
// another form.
struct OrdersDb {
    OrdersDb(const testsupport::ServerSettings& s, const std::string& kind)
        : db(s, kind), session(db, kind, s.password), kind_(kind) {
        TGeneralFunctions& g = *session.dbm->gf;
        g.StartPath = (session.dir / "app") + "\\";
        g.AppName = "app1";
        g.connectionname = "app1";
        g.username = "alice";
        g.d_sessionid = "sess-1";
        // Orders 1, 2 and 3 carry falling modifiedon stamps (3, 2 and 1 February), so the cases
        // that compare rows without sorting them expect the lower ids first.
        g.listvieworderby = "modifiedon";
        // The callback holds `this`, so an OrdersDb has to stay at the address where it was built.
        g.DoDebug->Msg = [this](const std::string& t) { trace.push_back(t); };
        provider = std::make_unique<TQoProvider>(session.dbm.get());
        // PostgreSQL has no datetime type.
        const std::string stamp = kind == "postgre" ? "timestamp" : "datetime";
        // The elements are spelled as std::string because a braced list in a range-for needs one
        // common type, and the first element is already a std::string through the concatenation
        // with `stamp`. Order 4 belongs to form 'other' yet has a customer, a line and amount 50,
        // so a statement that lost its form filter could show it: an export of amounts over 10
        // would count 3 rows and not 2.
        for (const std::string& sql : {
                 "create table orders (ordersid numeric(16), transid varchar(5), docno varchar(20), docdate "
                 "date, customer numeric(16), amount numeric(12,2), pin varchar(8), notes text, flag "
                 "varchar(1), wkid varchar(10), app_desc varchar(10), cancel varchar(1), cancelremarks "
                 "varchar(50), modifiedon " +
                     stamp + ")",
                 std::string("create table orderlines (orderlinesid numeric(16), ordersid numeric(16), item "
                             "varchar(20), qty numeric(10))"),
                 std::string("create table customers (customersid numeric(16), custname varchar(40))"),
                 std::string("insert into customers values (10, 'Acme'), (11, 'Bolt''s')"),
                 std::string(
                     "insert into orders (ordersid, transid, docno, docdate, customer, amount, notes, "
                     "modifiedon) values (1, 'ordr', 'A1', '2024-01-31', 10, 100.5, 'say \"hi\"', "
                     "'2024-02-03 10:00:00'), (2, 'ordr', 'A2', '2024-01-15', 11, 20, null, '2024-02-02 "
                     "10:00:00'), (3, 'ordr', 'O''B', '2023-12-01', null, 3, 'x', '2024-02-01 "
                     "10:00:00'), (4, 'other', 'Z9', '2024-01-01', 10, 50, null, '2024-02-04 10:00:00')"),
                 std::string(
                     "insert into orderlines values (1, 1, 'bolt', 12), (2, 1, 'nut', 7), (3, 3, 'pin', "
                     "1), (4, 4, 'cap', 2)"),
             })
            db.admin().ExecuteDirect(sql);
        form = std::make_unique<TStructDef>(*provider, "ordr", "", "",
                                            modeltest::Doc(modeltest::Fixture("../dataexchange/orders.xml")));
    }
    // The rows of a statement, each as its values joined by "|" (null as "<null>").
    std::vector<std::string> Rows(const std::string& sql) {
        // The query goes through the provider's own manager, the same session the builders use,
        // and not through the admin connection. The unique_ptr takes over the returned object; `q`
        // below is borrowed from it.
        std::unique_ptr<TXDS> d(provider->dbm->GetXDS(nullptr));
        d->SetSqlText(sql);
        d->open();
        std::vector<std::string> out;
        TXQuery* q = d->Query();
        for (d->first(); !d->eof(); d->next()) {
            std::string line;
            // Null is spelled out so that it can't pass for an empty text.
            for (int i = 0; i < q->FieldCount(); ++i)
                line += (i ? "|" : "") + (q->FieldIsNull(i) ? std::string("<null>") : q->FieldText(i));
            out.push_back(line);
        }
        d->close();
        return out;
    }
    // Declared before `session` and therefore destroyed after it: the message callback set in the
    // constructor writes here for as long as the session lives.
    std::vector<std::string> trace;
    dbmtest::TestDb db;
    dbmtest::Session session;
    std::string kind_;
    std::unique_ptr<TQoProvider> provider;
    std::unique_ptr<TStructDef> form;
};

inline TStringList List(std::initializer_list<const char*> items) {
    TStringList l;
    for (const char* i : items) l.Add(i);
    return l;
}

// The list statement as the list view builder asks for it, with the view-filter marker emptied as the
// list does when it runs.
inline void ListKeepsRecordsWithoutADetailRow(const testsupport::ServerSettings& s, const std::string& kind) {
    OrdersDb o(s, kind);
    TStringList view = List({"Doc No", "Customer", "Item", "Qty"});
    TFrameSQL f(*o.form, &view, "", "");
    f.Qop = o.provider.get();
    f.ForListView = true;
    const std::string sql =
        platform::StringReplace(f.FrameListSQL(), "{viewfilter}", "", platform::rfReplaceAll);
    std::vector<std::string> rows = o.Rows(sql);
    std::sort(rows.begin(), rows.end());  // the lines of one record come in no set order
    // A row opens with the order id and four values that are null for these orders, followed by
    // the view's captions in their order. Order 1 appears once per line. Order 2 has no line and
    // order 3 no customer, so inner joins to those tables would drop them.
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "1|<null>|<null>|<null>|<null>|A1|Acme|bolt|12",
                        "1|<null>|<null>|<null>|<null>|A1|Acme|nut|7",
                        "2|<null>|<null>|<null>|<null>|A2|Bolt's|<null>|<null>",
                        "3|<null>|<null>|<null>|<null>|O'B|<null>|pin|1",
                    }))
        << sql;
}

struct SearchCase {
    const char* what;
    TPickListMode mode;
    const char* field;
    const char* value;
    // Given in sorted order, because the result is sorted before the comparison; empty means that
    // the search must find nothing.
    std::vector<std::string> rows;
};

inline void SearchHonoursTheSearchDefinitionAndPickListModes(const testsupport::ServerSettings& s,
                                                             const std::string& kind) {
    OrdersDb o(s, kind);
    // The row for all users at level 5 decides over the user's own row at level 2; another user's row at
    // level 9 is not read.
    o.db.admin().ExecuteDirect(
        "insert into searchdef (transid, username, userlevel, props) values ('ordr', 'all', 5, "
        "'p0\np1\np2\nDoc No\n80\nCustomer\n60'), ('ordr', 'alice', 2, 'p0\np1\np2\nItem\n50'), ('ordr', "
        "'bob', 9, 'p0\np1\np2\nQty\n40')");
    // Letter case does not matter for docno: `o'` finds O'B. The value `' or '1'='1` would return
    // every order of the form if its first quote closed the literal, so no rows is the right
    // answer. Customer holds the number 11, but the search compares the source's name, Bolt's.
    // Amount is not in the search definition, so the searched field is added as a last column, 20.
    const std::vector<SearchCase> cases = {
        {"anywhere", plmAnywhere, "docno", "A", {"1|A1|Acme", "2|A2|Bolt's"}},
        {"start with", plmStartwith, "docno", "o'", {"3|O'B|<null>"}},
        {"anywhere misses no start", plmAnywhere, "docno", "'b", {"3|O'B|<null>"}},
        {"a quote that would end the literal", plmAnywhere, "docno", "' or '1'='1", {}},
        {"a numeric source key is matched by its source field as given",
         plmStartwith,
         "customer",
         "Bolt's",
         {"2|A2|Bolt's"}},
        {"number", plmAnywhere, "amount", "20", {"2|A2|Bolt's|20"}},
    };
    for (const SearchCase& c : cases) {
        // The mode lives in the session's shared settings, so it is set again before each GetSQL;
        // otherwise the previous case's mode would carry over.
        o.session.dbm->gf->PickListMode = c.mode;
        // A fresh evaluator per case, so that the last variable checked below comes from this
        // search.
        dxtest::VarEvaluator parser;
        TSearchVal sv;
        sv.Qop = o.provider.get();
        sv.sdef = o.form.get();
        sv.Parser = &parser;
        // Neither field appears in the expected rows: the stored search definition takes the place
        // of this list.
        sv.sflds = "Item,Pin";
        sv.srchfld = c.field;
        sv.sval = c.value;
        const std::string sql = sv.GetSQL();
        std::vector<std::string> rows = o.Rows(sql);
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, c.rows) << c.what << ": " << sql;
        // The widths stand after their captions in the deciding props text, behind three leading
        // lines: Doc No 80, Customer 60. The user's own row would have given 50.
        EXPECT_EQ(sv.Colwids->CommaText(), "80,60") << c.what;
        // Calling back() on an empty vector is undefined, so a missing variable has to end the
        // case here.
        ASSERT_FALSE(parser.vars.empty());
        EXPECT_EQ(parser.vars.back().value, c.value) << "the searched value is a variable of the parser";
    }
}

inline void ConditionsAndVariablesKeepTheirStatementWithQuotes(const testsupport::ServerSettings& s,
                                                               const std::string& kind) {
    OrdersDb o(s, kind);
    TStringList view = List({"Doc No"});
    dxtest::VarEvaluator parser;
    parser.RegisterVar("who", "c", "O'B");
    parser.RegisterVar("ids", "c", "1,'3'");
    TFrameSQL f(*o.form, &view, "", "");
    f.Parser = &parser;
    // `{who}` sits inside quotes, so the quote in O'B must not end the literal. `:ids` has to act
    // as two list entries, 1 and '3', since one single value would not match both ids. Order 3
    // meets both halves of the condition, order 1 just the second, order 2 neither.
    f.TransCondition = "orders.docno = '{who}' or orders.ordersid in (:ids)";
    f.ForListView = true;
    EXPECT_EQ(o.Rows(f.FrameListSQL()), (std::vector<std::string>{"1|<null>|<null>|<null>|<null>|A1",
                                                                  "3|<null>|<null>|<null>|<null>|O'B"}));
    TExportData e;
    e.Qop = o.provider.get();
    e.sdef = o.form.get();
    TStringList view2 = List({"Doc No"});
    TStringList cond;
    // A condition reads `$$field$$operator$$value$$`, with the joining word in front from the
    // second one on. No docno starts with the whole second value, so order 3 comes from the first
    // condition alone; were the quote after a2 to close the literal, `'x'='x` would let the other
    // orders in.
    cond.Add("$$docno$$=$$O'B$$");
    cond.Add("or$$docno$$starts with$$a2' or 'x'='x$$");
    EXPECT_EQ(o.Rows(e.CreateFrameSQl(*o.form, view2, cond)),
              (std::vector<std::string>{"3|<null>|<null>|<null>|<null>|O'B"}));
}

inline std::string Read(const std::string& path) {
    return platform::ReadFileBytes(path);
}

inline void ExportWritesFilesAndLogsTheRun(const testsupport::ServerSettings& s, const std::string& kind) {
    OrdersDb o(s, kind);
    // Runs one export from selection to file with a new TExportData, so no setting passes from one
    // call to the next, and returns the row count as text.
    auto exportTo = [&](const std::string& file, const std::string& type, const std::string& quoted,
                        const std::string& header, const std::vector<const char*>& conditions) {
        TExportData e;
        e.Qop = o.provider.get();
        e.sdef = o.form.get();
        e.transid = "ordr";
        e.Expfile = o.session.dir / file;
        e.Qcsv = quoted;
        e.withheader = header;
        // ListDcFields reads this flag, so the same selection is resolved twice: first with it
        // set, for the header line, then with it cleared, for the fields of the query.
        e.forExpHead = true;
        e.Exp_Header = e.ListDcFields("Doc No(docno),Notes(notes),Amount (amount)");
        e.forExpHead = false;
        const std::string fields = e.ListDcFields("Doc No(docno),Notes(notes),Amount (amount)");
        TStringList view = List({"Doc No", "Notes", "Amount"});
        TStringList cond;
        for (const char* c : conditions) cond.Add(c);
        const std::string sql = e.CreateFrameSQl(*o.form, view, cond);
        return e.ExecuteQuery(sql, fields, type);
    };
    // Orders 1 (100.5) and 2 (20) pass; order 3 has amount 3.
    const std::vector<const char*> overTen = {"$$amount$$>$$10$$"};
    EXPECT_EQ(exportTo("quoted.csv", "csv", "YES", "true", overTen), "2");
    // With quoting on, the values are quoted, numbers included, and inner quotes are doubled, but
    // the header names stay bare. The null note of order 2 is written as one blank.
    EXPECT_EQ(Read(o.session.dir / "quoted.csv"),
              "docno,notes,amount\r\n\"A1\",\"say \"\"hi\"\"\",\"100.5\"\r\n\"A2\",\" \",\"20\"\r\n");
    EXPECT_EQ(exportTo("plain.txt", ".txt", "no", "false", overTen), "2");
    // Without quoting, the inner quotes are written as they are.
    EXPECT_EQ(Read(o.session.dir / "plain.txt"), "A1,say \"hi\",100.5\r\nA2, ,20\r\n");
    EXPECT_EQ(exportTo("book.xlsx", "excel", "", "true", overTen), "2");
    // The workbook is first read by the external program xlsx2csv, which must be installed where
    // the case runs, and then by the platform's own reader. Errors are kept apart so that a
    // warning can't mix with the compared output.
    platform::TProcessOptions capture;
    capture.CaptureOutput = true;
    capture.MergeErrors = false;
    const platform::TProcessResult r =
        platform::RunAndWait("xlsx2csv", {o.session.dir / "book.xlsx"}, capture);
    EXPECT_EQ(r.ExitCode, 0);
    // The quotes around the note come from xlsx2csv, which quotes a field that holds quotes; they
    // are not in the cell.
    EXPECT_EQ(platform::StringReplace(r.Output, "\r", "", platform::rfReplaceAll),
              "docno,notes,amount\nA1,\"say \"\"hi\"\"\",100.5\nA2, ,20\n");
    platform::TWorkbookReader book(o.session.dir / "book.xlsx");
    EXPECT_EQ(book.SheetNames(), std::vector<std::string>{"Sheet1"});
    platform::TClientDataSet ds;
    book.ReadSheet("Sheet1", ds);
    std::vector<std::string> lines;
    for (ds.First(); !ds.Eof(); ds.Next())
        lines.push_back(ds.FieldByName("docno").AsString() + "|" + ds.FieldByName("notes").AsString() + "|" +
                        ds.FieldByName("amount").AsString());
    EXPECT_EQ(lines, (std::vector<std::string>{"A1|say \"hi\"|100.5", "A2| |20"}));
    // A statement without rows writes no file and no log row.
    EXPECT_EQ(exportTo("none.csv", "csv", "yes", "true", {"$$amount$$>$$1000$$"}), "0");
    EXPECT_FALSE(platform::FileExists(o.session.dir / "none.csv"));
    std::vector<std::string> log = o.Rows(
        "select sessionid, username, structname, recordid, recordcount, paramdetails, filename, mapfields, "
        "withheader from exportdatadetails order by filename");
    // Lets a count that comes back as 2.000 compare equal to 2.
    for (std::string& l : log) l = platform::StringReplace(l, ".000", "", platform::rfReplaceAll);
    // Sorted by file name, not by run. The header setting is logged as 1 for "true" and 0 for
    // "false", and none.csv is absent because its export found no rows.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "sess-1|alice|ordr|0|2|<null>|book.xlsx|docno,notes,amount|1",
                       "sess-1|alice|ordr|0|2|<null>|plain.txt|docno,notes,amount|0",
                       "sess-1|alice|ordr|0|2|<null>|quoted.csv|docno,notes,amount|1",
                   }));
}

}  // namespace dxservertest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_DATAEXCHANGE_SERVER_CASES(Suite, server, kind)                                 \
    QO_SERVER_CASES(Suite, server, kind, dxservertest, ListKeepsRecordsWithoutADetailRow, \
                    SearchHonoursTheSearchDefinitionAndPickListModes,                     \
                    ConditionsAndVariablesKeepTheirStatementWithQuotes, ExportWritesFilesAndLogsTheRun)
