/*
 * Runs the transaction evaluator against a live database and compares values, messages, stored
 * rows and written files. A case builds its own SorvoDb; the stock cases fill it with MakeLedger,
 * whose few rows let each expected number be worked out by hand. Field values come from an
 * InMemoryStore, web calls go to a local HTTPS server, and reports land in folders under TestDir.
 * Several cases rely on state left by earlier calls, such as query mode, registered variables and
 * running stock, so their steps cannot be reordered.
 */
#pragma once
// The transaction evaluator on a real server: stock valuation over STOCKVALUE, the availability check,
// web API calls recorded in QoAPIJobDetails and the mass update of form definitions. The per-server
// files call these.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "formula/USorvoEVAL.h"
#include "platform/DateTime.h"
#include "platform/Process.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/formula/InMemoryStore.h"
#include "tests/foundation/TempFolder.h"
#include "tests/platform/LocalHttpServer.h"
#include "tests/support/ServerCase.h"

namespace sorvotest {

using namespace dbmtest;
using platform::EncodeDate;

// The ledger, the calls and the expected messages share these January days; MakeLedger writes them
// as one digit after a zero, so its rows must stay on days 1 to 9.
inline double Day(int d) {
    return EncodeDate(2026, 1, d);
}

struct SorvoDb {
    SorvoDb(const testsupport::ServerSettings& s, const std::string& kind)
        : kind(kind), db(s, kind), session(db, kind, s.password) {
        // The constructor body runs after the session is connected. The evaluator is made last, as
        // it takes the provider's pointer, and is destroyed first.
        TGeneralFunctions& g = *session.dbm->gf;
        g.DoDebug->writelog = true;
        provider = std::make_unique<TQoProvider>(session.dbm.get());
        ev = std::make_unique<TSorvoEVAL>(provider.get());
    }
    std::string One(const std::string& sql) {
        auto r = db.admin().Query(sql, {});
        return r->RowCount() ? std::string(r->Value(0, 0)) : "<none>";
    }
    TGeneralFunctions& gf() { return *session.dbm->gf; }

    std::string kind;
    TestDb db;
    Session session;
    std::unique_ptr<TQoProvider> provider;
    std::unique_ptr<TSorvoEVAL> ev;
};

// Receipts and issues of item 1 at location 1 over four days, a cancelled receipt on day 5, a receipt at
// location 2 and one of item 2.
inline void MakeLedger(SorvoDb& f, bool withCancel) {
    // The two servers name the date-and-time type differently; the rest of the table is the same
    // on both.
    const std::string ts = f.kind == "postgre" ? "timestamp" : "datetime";
    f.db.admin().ExecuteDirect(
        "create table stockvalue (stockvalueid numeric(10,0), itemid numeric(10,0), docdate " + ts +
        ", doctime varchar(8), plusorminus varchar(1), qty numeric(15,3), stockvalue numeric(15,3), sourceid "
        "numeric(10,0), locid numeric(10,0), compid numeric(10,0), branchid numeric(10,0), batchid "
        "numeric(10,0), "
        "stock_qty numeric(15,3), stock_value numeric(15,3)" +
        std::string(withCancel ? ", cancel varchar(1)" : "") + ")");
    struct Row {
        int id, item, day;
        const char *time, *pm;
        double qty, value;
        int source, loc;
        const char* cancel;
    };
    // For item 1 at location 1 the balance runs 10, 20, 15, 7 over days 1 to 4. The day-5 receipt
    // brings it to 12 where no cancel column exists to exclude it.
    const Row rows[] = {
        {1, 1, 1, "09:00", "p", 10, 100, 11, 1, "F"}, {2, 1, 2, "10:00", "p", 10, 200, 12, 1, "F"},
        {6, 1, 2, "11:00", "p", 3, 30, 16, 2, "F"},   {3, 1, 3, "09:00", "m", 5, 0, 13, 1, "F"},
        {4, 1, 4, "09:00", "m", 8, 0, 14, 1, "F"},    {5, 1, 5, "09:00", "p", 5, 150, 15, 1, "T"},
        {7, 2, 1, "09:00", "p", 4, 8, 17, 1, "F"}};
    for (const Row& r : rows) {
        // stock_qty carries the sign of the movement, while stock_value is 0 for an issue. The
        // summing statement's rates further down follow from this: after day 3 the sums are 300
        // and 15.
        const double sq = r.pm[0] == 'p' ? r.qty : -r.qty;
        std::ostringstream sql;
        // The insert names no columns, so the values must keep the order of the create statement.
        // The three zeros fill compid, branchid and batchid.
        sql << "insert into stockvalue values (" << r.id << "," << r.item << ",'2026-01-0" << r.day
            << " 00:00:00','" << r.time << "','" << r.pm << "'," << r.qty << "," << r.value << "," << r.source
            << "," << r.loc << ",0,0,0," << sq << "," << (r.pm[0] == 'p' ? r.value : 0);
        // cancel is the table's last column, so its value can be appended or left out without
        // moving the others.
        if (withCancel) sql << ",'" << r.cancel << "'";
        sql << ")";
        f.db.admin().ExecuteDirect(sql.str());
    }
}

inline void StockValuationWalksTheLedger(const testsupport::ServerSettings& s, const std::string& kind) {
    for (bool withCancel : {true, false}) {
        SCOPED_TRACE(withCancel ? "with the cancel column" : "without the cancel column");
        // Built inside the loop, so the second pass gets a new database and an evaluator with no
        // stock left from the first.
        SorvoDb f(s, kind);
        MakeLedger(f, withCancel);
        TSorvoEVAL& e = *f.ev;
        TValueStock& v = *e.valuestock;

        // A report in query mode values each ledger row in turn.
        v.SetQueryMode(true);
        v.InitStock();
        // A braced list is evaluated from left to right, which the language guarantees. That
        // matters here, because each call adds to the running stock the next one is valued from.
        const double w[] = {e.GetStockValue(1, Day(1), 10, "w", "1", 0, 0, 0),
                            e.GetStockValue(1, Day(2), 10, "w", "1", 0, 0, 0),
                            e.GetStockValue(1, Day(3), 5, "w", "1", 0, 0, 0),
                            e.GetStockValue(1, Day(4), 8, "w", "1", 0, 0, 0)};
        EXPECT_DOUBLE_EQ(w[0], 100);
        EXPECT_DOUBLE_EQ(w[1], 200);
        // The receipts are worth 300 for 20 units, a rate of 15, so 5 units give 75 and the 8 of
        // day 4 give 120.
        EXPECT_DOUBLE_EQ(w[2], 75);  // at the average rate 15
        EXPECT_DOUBLE_EQ(w[3], 120);
        // Starts the first-in first-out walk from empty stock again. The method letter is given in
        // both cases, F and f, and must mean the same.
        v.InitStock();
        const double fifo[] = {e.GetStockValue(1, Day(1), 10, "F", "1", 0, 0, 0),
                               e.GetStockValue(1, Day(2), 10, "f", "1", 0, 0, 0),
                               e.GetStockValue(1, Day(3), 5, "f", "1", 0, 0, 0),
                               e.GetStockValue(1, Day(4), 8, "f", "1", 0, 0, 0)};
        EXPECT_DOUBLE_EQ(fifo[0], 100);
        EXPECT_DOUBLE_EQ(fifo[1], 200);
        EXPECT_DOUBLE_EQ(fifo[2], 50);   // 5 of the first lot at 10
        EXPECT_DOUBLE_EQ(fifo[3], 110);  // its last 5 at 10, then 3 of the second lot at 20
        // Valuing row by row does not publish totals; the variable is filled by the closing-stock
        // scan below.
        EXPECT_EQ(e.GetVarValue("Op_StockQty"), "0");
        v.SetQueryMode(false);

        // The cost rate of an edited issue leaves out the document and everything after it.
        storetest::InMemoryStore store;
        // 14 is the source id of the day-4 issue. ActiveFrame and ActiveRow lead to it through the
        // store, and a recordid other than 0 marks the document as already saved.
        store.SetParentDocId(2, 1, 14);
        e.SetStoreData(&store);
        e.RegisterVar("ActiveFrame", 'n', "2");
        e.RegisterVar("ActiveRow", 'n', "1");
        e.RegisterVar("recordid", 'n', "900");
        // Without the day-4 issue there are 5 units left at 10 and 10 at 20. Taking 8 costs 50
        // plus 60, and 110 divided by 8 is 13.75.
        EXPECT_DOUBLE_EQ(e.GetCostRate(1, Day(4), 8, "f", "1", 0, 0, 0), 13.75);
        EXPECT_DOUBLE_EQ(e.GetCostRate(1, Day(4), 8, "w", "1", 0, 0, 0), 15);
        e.RegisterVar("recordid", 'n', "0");  // a new document counts every row
        // Now the day-4 issue counts as well, so what remains is 7 units of the second lot. The
        // rate is 20 even though 8 units are asked for.
        EXPECT_DOUBLE_EQ(e.GetCostRate(1, Day(4), 8, "f", "1", 0, 0, 0), 20);
        // A quantity of 0 gives a rate of 0 instead of a division by it, and an unknown method
        // also gives 0.
        EXPECT_DOUBLE_EQ(e.GetCostRate(1, Day(4), 0, "f", "1", 0, 0, 0), 0);
        EXPECT_DOUBLE_EQ(e.GetCostRate(1, Day(4), 8, "x", "1", 0, 0, 0), 0);

        // Closing stock publishes the scan's totals.
        ASSERT_TRUE(e.Evaluate("GetClosingStock(1,{" +
                               platform::DateTimeToStr(Day(4), f.gf().ShortDateFormat) + "},{w},{1})"))
            << e.ErrorMsg;
        EXPECT_EQ(e.Value(), "7");
        // 15 units at 15 is the balance before the day-4 issue. The receipts, 20 for 300, less the
        // issues, 13 for 195, give the closing 7.
        EXPECT_EQ(e.GetVarValue("Op_StockQty"), "15");
        EXPECT_EQ(e.GetVarValue("Op_StockValue"), "225");
        EXPECT_EQ(e.GetVarValue("Rec_StockQty"), "20");
        EXPECT_EQ(e.GetVarValue("Rec_StockValue"), "300");
        EXPECT_EQ(e.GetVarValue("Iss_StockQty"), "13");
        EXPECT_EQ(e.GetVarValue("Iss_StockValue"), "195");
        EXPECT_DOUBLE_EQ(e.GetClosingStock(1, Day(4), "f", "1", 0, 0, 0), 7);
        // By the first-in first-out method the two issues cost 50 and 110, against 75 and 120 at
        // the average rate.
        EXPECT_DOUBLE_EQ(v.Iss_StockValue, 160);
        EXPECT_DOUBLE_EQ(e.GetClosingStock(1, Day(4), "w", "2", 0, 0, 0), 3);
        // A blank location does not filter: 7 at location 1 and 3 at location 2 make 10.
        EXPECT_DOUBLE_EQ(e.GetClosingStock(1, Day(4), "w", "", 0, 0, 0), 10);  // both locations
        EXPECT_DOUBLE_EQ(e.GetClosingStock(3, Day(4), "w", "1", 0, 0, 0), 0);  // no rows
        // Day 9 lies past the day-5 receipt, whose 5 units are left out if the cancel column marks
        // them.
        EXPECT_DOUBLE_EQ(e.GetClosingStock(1, Day(9), "w", "1", 0, 0, 0), withCancel ? 7 : 12);

        // Age buckets of the FIFO closing stock.
        EXPECT_EQ(v.GetStockAge(1, Day(10), "0-2,3-5,6-30", "1"), "");
        ASSERT_EQ(v.RValue.Count(), 3);
        EXPECT_EQ(v.RValue.CommaText(), withCancel ? "0,0,7" : "0,5,7");
        // Reading the buckets ends at the empty entry, so 31-60 yields no figure.
        v.GetStockAge(1, Day(10), "0-30,,31-60", "1");
        EXPECT_EQ(v.RValue.Count(), 1);
    }
}

// The values of a walk of GetStockValue calls taken one after another on one evaluator: query mode moving
// between items and locations and past the cancelled receipt, both methods, then outside query mode
// (every call a scan up to its date) with the rebuild and with the summing statement; the cancel column's
// presence changes what a scan counts.
inline void StockValueCallSequences(const testsupport::ServerSettings& s, const std::string& kind) {
    struct Call {
        int item, day;
        double qty;
        const char* method;
        const char* loc;
    };
    // The order is part of the test: the side steps to item 2 and location 2 come between calls
    // for item 1 at location 1, which must carry on from their own balance afterwards.
    const Call walk[] = {{1, 1, 10, "w", "1"}, {1, 2, 10, "w", "1"}, {2, 1, 4, "w", "1"}, {1, 3, 5, "w", "1"},
                         {1, 4, 8, "w", "1"},  {1, 5, 5, "w", "1"},  {1, 6, 2, "w", "1"}, {1, 2, 3, "w", "2"},
                         {1, 1, 10, "f", "1"}, {1, 2, 10, "f", "1"}, {1, 3, 5, "f", "1"}, {1, 4, 8, "f", "1"},
                         {1, 5, 5, "f", "1"},  {1, 2, 3, "f", "2"},  {1, 3, 1, "x", "1"}, {1, 4, 8, "w", ""}};
    // Joins the results into one text with a blank after each, so a single comparison covers the
    // whole walk and a mismatch shows where it departs.
    const auto run = [&](TSorvoEVAL& e) {
        std::string out;
        for (const Call& c : walk)
            out +=
                platform::FloatToStr(e.GetStockValue(c.item, Day(c.day), c.qty, c.method, c.loc, 0, 0, 0)) +
                " ";
        return out;
    };
    for (bool withCancel : {true, false}) {
        SCOPED_TRACE(withCancel ? "with the cancel column" : "without the cancel column");
        SorvoDb f(s, kind);
        MakeLedger(f, withCancel);
        TSorvoEVAL& e = *f.ev;
        TValueStock& v = *e.valuestock;
        // The summing statement's rate has the server's decimals.
        const bool pg = kind == "postgre";
        v.SetQueryMode(true);
        v.InitStock();
        // The day-6 call shows the running rate: without the cancel column 105 plus 150 for 12
        // units is 21.25, so 2 units give 42.5; with it the rate stays 15 and gives 30. The last
        // call takes both locations, 330 for 23 units, and 8 units give 114.78.
        EXPECT_EQ(run(e), withCancel
                              ? "100 200 8 75 120 75 30 30 100 200 50 110 0 30 0 114.782608695652 "
                              : "100 200 8 75 120 150 42.5 30 100 200 50 110 150 30 0 114.782608695652 ");
        v.SetQueryMode(false);
        // The walk is repeated on the same evaluator. In this mode the f calls give 0, and the
        // result is the same with and without the cancel column.
        EXPECT_EQ(run(e), "0 0 0 75 120 75 30 0 0 0 0 0 0 0 0 114.782608695652 ");
        // From here the rate is the sum of stock_value over the sum of stock_qty for rows before
        // the date. On day 4 that is 300 over 15, so 8 units give 160; on day 5 it is 300 over 7,
        // so 5 units give 214.28.
        v.getcostrate_w_rebuild = false;
        // MariaDB returns the rate 300 over 7 with seven decimals, 42.8571429, and 5 times that is
        // 214.2857145. PostgreSQL returns more digits, hence the two texts.
        const std::string rates = pg ? "214.285714285714 " : "214.2857145 ";
        EXPECT_EQ(run(e), "0 100 0 75 160 " + rates +
                              (withCancel ? (pg ? "85.7142857142857" : "85.7142858") : "75") +
                              " 0 0 0 0 0 0 0 0 " + (pg ? "146.666666666667 " : "146.6666664 "));
        v.SetQueryMode(true);
        // In query mode the summed rate covers the whole ledger whatever the date: 300 over 7 for
        // both day 1 and day 4, or 450 over 12, 37.5, when the day-5 receipt counts. The f calls
        // still walk lot by lot and keep their earlier values.
        EXPECT_EQ(run(e),
                  withCancel ? (pg ? "428.571428571429 428.571428571429 8 214.285714285714 342.857142857143 "
                                     "214.285714285714 85.7142857142857 30 100 200 50 110 0 30 0 264 "
                                   : "428.571429 428.571429 8 214.2857145 342.8571432 214.2857145 85.7142858 "
                                     "30 100 200 50 110 0 30 0 264 ")
                             : "375 375 8 187.5 300 187.5 75 30 100 200 50 110 150 30 0 256 ");
    }
}

inline void CheckStockGivesVerdicts(const testsupport::ServerSettings& s, const std::string& kind) {
    SorvoDb f(s, kind);
    MakeLedger(f, true);
    TValueStock& v = *f.ev->valuestock;
    // CheckStock is called here on the valuestock itself, not through an expression, so the test
    // hands it the session's manager.
    v.dbm = f.session.dbm.get();
    // The messages end in a date, so the expected text is built with the same formatting call.
    auto d = [](int day) { return platform::DateTimeToStr(Day(day)); };
    const std::string fail = "Not enough stock on ";
    // A new issue line: the balance of later days counts too.
    EXPECT_EQ(v.CheckStock("1", "0", d(3), "", "m", "5", "0", "", "1", "0"), "T");
    // The issue leaves 5 on day 3 but would bring day 4 to -3. Just the start of the message is
    // compared.
    EXPECT_EQ(v.CheckStock("1", "0", d(3), "", "m", "10", "0", "", "1", "0").rfind(fail, 0), 0u);
    // 11 units on day 1 exceed the 10 received by then, although day 2 would cover them.
    EXPECT_EQ(v.CheckStock("1", "0", d(1), "", "m", "11", "0", "", "1", "0"), fail + d(1));
    // The issue of day 3 edited from 5 to 12 passes, to 13 leaves day 4 short.
    EXPECT_EQ(v.CheckStock("1", "1", d(3), d(3), "m", "12", "5", "", "1", "1"), "T");
    EXPECT_EQ(v.CheckStock("1", "1", d(3), d(3), "m", "13", "5", "", "1", "1").rfind(fail, 0), 0u);
    // The issue of day 4 moved to day 1.
    EXPECT_EQ(v.CheckStock("1", "1", d(1), d(4), "m", "8", "8", "", "1", "1"), "T");
    EXPECT_EQ(v.CheckStock("1", "1", d(1), d(4), "m", "12", "8", "", "1", "1"), fail + d(1));
    // The issue of day 3 moved to location 2, which holds 3.
    EXPECT_EQ(v.CheckStock("1", "1", d(3), d(3), "m", "5", "5", "", "2", "1"), fail + d(3));
    // An issue that uses up the 3 units exactly is allowed, though the old line held 5 at the
    // other location.
    EXPECT_EQ(v.CheckStock("1", "1", d(3), d(3), "m", "3", "5", "", "2", "1"), "T");
    // Whole-number balances: a shortfall below one unit counts as none.
    EXPECT_EQ(v.CheckStock("1", "0", d(4), "", "m", "7.4", "0", "0", "1", "0"), "T");
    // The balance of -0.6 would round to -1, so passing shows that the fraction is dropped and not
    // rounded. The blank argument on the next line compares the exact balance and refuses even
    // -0.4.
    EXPECT_EQ(v.CheckStock("1", "0", d(4), "", "m", "7.6", "0", "0", "1", "0"), "T");
    EXPECT_EQ(v.CheckStock("1", "0", d(4), "", "m", "7.4", "0", "", "1", "0"), fail + d(4));
    // While a transaction is loaded nothing is checked.
    f.ev->RegisterVar("onsave", 'c', "l");
    ASSERT_TRUE(f.ev->Evaluate("CheckStock(1,0,{x},{},{m},999,0,{},1,0)")) << f.ev->ErrorMsg;
    EXPECT_EQ(f.ev->Value(), "T");
}

// ------------------------------------------------------------------------------------------- web API

inline const std::string& TestDir() {
    // Made on first use and shared by the web, mass-update and bulk cases; the latter two put the
    // database kind in their folder names to keep the servers' runs apart.
    static const TempFolder folder;  // removed when the test program ends
    static const std::string dir = folder.path().string();
    return dir;
}

// A self-signed certificate for 127.0.0.1, made with the openssl command.
inline const std::pair<std::string, std::string>& LoopbackCertificate() {
    // The lambda runs once for the program, so the cases on both servers share one certificate.
    static const std::pair<std::string, std::string> c = [] {
        const std::string cert = TestDir() + "/loopback.crt", key = TestDir() + "/loopback.key";
        platform::TProcessOptions options;
        options.CaptureOutput = true;
        // The key is written without a passphrase so the server can load it. The address goes into
        // subjectAltName because a client checks the host of the URL against that entry.
        auto r =
            platform::RunAndWait("openssl",
                                 {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                  "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj",
                                  "/CN=loopback", "-addext", "subjectAltName=IP:127.0.0.1"},
                                 options);
        // EXPECT and not ASSERT, since ASSERT returns without a value and this lambda must return
        // the pair. The command's output explains a failure.
        EXPECT_EQ(r.ExitCode, 0) << r.Output;
        return std::make_pair(cert, key);
    }();
    return c;
}

inline void ExecuteApiCallsAndRecords(const testsupport::ServerSettings& s, const std::string& kind) {
    SorvoDb f(s, kind);
    f.gf().SessionId = "sess1";
    f.gf().username = "admin";
    using testhttp::Respond;
    // Targets without a rule of their own are answered with the method, target and body received,
    // so the expected texts below also show what was sent.
    testhttp::LocalHttpServer server(
        [](const testhttp::Request& r) {
            if (r.target == "/lines") return Respond(200, "OK", "one\ntwo");
            if (r.target == "/bad") return Respond(400, "Bad Request", "details");
            if (r.target == "/err") return Respond(500, "Internal Server Error", "trace");
            if (r.target == "/slow") {
                testhttp::Reply late = Respond(200, "OK", "late");
                late.delayMs = 3000;
                return late;
            }
            return Respond(200, "OK", r.method + " " + r.target + "|" + r.body);
        },
        LoopbackCertificate().first, LoopbackCertificate().second);
    // A static member shared by all evaluators, so the local certificate is accepted for this case
    // and the setting is cleared again after the calls.
    TSorvoEVAL::DefaultAPICAFile = LoopbackCertificate().first;
    TSorvoEVAL& e = *f.ev;

    // The request text of a GET is not sent, which the first recorded body confirms. Its answer
    // comes back with CR LF after each line, while the POST answers below return unchanged.
    EXPECT_EQ(e.ExecuteAPI("r1", server.Url("/lines"), "svc", "GET", "", "", "ignored", "scr", "", ""),
              "one\r\ntwo\r\n");
    // The method is taken in any case. The parameters are joined to the address, with the blank
    // encoded as %20, and the request text stays the body.
    EXPECT_EQ(
        e.ExecuteAPI("r2", server.Url("/json"), "svc", "Post", "a=1&b=x y", "", "{\"k\":1}", "scr", "", ""),
        "POST /json?a=1&b=x%20y|{\"k\":1}");
    // Body items take the place of the request text and are joined with &. The header list sets
    // the content type through contenttype and passes other names on as they are.
    EXPECT_EQ(e.ExecuteAPI("r3", server.Url("/put"), "svc", "put", "", "contenttype=text/plain,X-Api-Key=k1",
                           "unused", "scr", "a=1,b=2", ""),
              "PUT /put|a=1&b=2");
    EXPECT_EQ(e.ExecuteAPI("r4", server.Url("/p"), "svc", "patch", "", "", "body", "scr", "", ""),
              "PATCH /p|body");
    // A request text with a quote, parameter-like words and non-ASCII text goes out and is stored unchanged.
    const std::string text = "it's :a ::b caf\xc3\xa9";
    // The blank after the type in the last argument must not stop it from being recognised; the
    // Authorization header is checked below.
    EXPECT_EQ(e.ExecuteAPI("r5", server.Url("/auth"), "svc", "post", "", "", text, "scr", "",
                           "Type=Basic Auth ,username=u1,password=s3cret"),
              "POST /auth|" + text);
    // A 400 answer is replaced by a fixed text and its body dropped; a 500 answer is returned as
    // its status line.
    EXPECT_EQ(e.ExecuteAPI("r6", server.Url("/bad"), "svc", "post", "", "", "x", "scr", "", ""),
              "{Invalid request}");
    EXPECT_EQ(e.ExecuteAPI("r7", server.Url("/err"), "svc", "post", "", "", "x", "scr", "", ""),
              "HTTP/1.1 500 Internal Server Error");
    // The answer is held back for 3000 milliseconds, so a limit of 500 must end the call first.
    // The wording of the failure is left open; it just may not be the late answer.
    e.RegisterVar("Qop_RequestTimeOut", 'c', "500");
    EXPECT_NE(e.ExecuteAPI("r8", server.Url("/slow"), "svc", "get", "", "", "", "scr", "", ""), "late");
    e.RegisterVar("Qop_RequestTimeOut", 'c', "soon");
    // A limit that is no number is returned as an error text before anything is sent or recorded.
    EXPECT_EQ(e.ExecuteAPI("r9", server.Url("/json"), "svc", "get", "", "", "", "scr", "", ""),
              "'soon' is not a valid integer value");
    // Blank again, or the calls that follow would fail with the same error.
    e.RegisterVar("Qop_RequestTimeOut", 'c', "");
    // A repeated request id writes back only its own row.
    EXPECT_EQ(e.ExecuteAPI("r1", server.Url("/again"), "svc", "get", "", "", "", "scr", "", ""),
              "GET /again|\r\n");
    // A content type among the body items is the request's: no JSON header line replaces it.
    EXPECT_EQ(e.ExecuteAPI("r10", server.Url("/form"), "svc", "post", "", "", "", "scr",
                           "contenttype=text/plain,a=1", ""),
              "POST /form|a=1");
    TSorvoEVAL::DefaultAPICAFile.clear();

    const std::vector<testhttp::Request> got = server.Requests();
    // The checks below index up to 4, so a short list ends the case here. The requests stand in
    // the order of the calls.
    ASSERT_GE(got.size(), 7u);
    EXPECT_EQ(got[0].body, "");
    EXPECT_EQ(got[1].Header("Content-Type"), "application/json");
    EXPECT_EQ(got[2].Header("Content-Type"), "text/plain");
    EXPECT_EQ(got[2].Header("X-Api-Key"), "k1");
    EXPECT_EQ(got[4].Header("Authorization"), "Basic dTE6czNjcmV0");
    EXPECT_EQ(got[0].Header("User-Agent"), "Zantro");
    EXPECT_EQ(got.back().Header("Content-Type"), "text/plain; charset=utf-8");

    // Eleven calls were made and r9 left no row. The ten include r1 twice.
    EXPECT_EQ(f.One("select count(*) from qoapijobdetails"), "10");
    EXPECT_EQ(f.One("select count(*) from qoapijobdetails where requestid = 'r1' and status = 'Success'"),
              "2");
    EXPECT_EQ(f.One("select responsestr from qoapijobdetails where requestid = 'r6'"), "{Invalid request}");
    EXPECT_EQ(f.One("select status from qoapijobdetails where requestid = 'r7'"), "Fail");
    // The method is stored in lower case, and the next two checks show the address without its
    // parameters and the parameters as they were given, not encoded.
    EXPECT_EQ(f.One("select method from qoapijobdetails where requestid = 'r2'"), "post");
    EXPECT_EQ(f.One("select url from qoapijobdetails where requestid = 'r2'"), server.Url("/json"));
    EXPECT_EQ(f.One("select params from qoapijobdetails where requestid = 'r2'"), "a=1&b=x y");
    // The value of the key header is masked in the stored row, while the content type stays
    // readable. The password of the r5 call is masked in the same way.
    EXPECT_EQ(f.One("select header from qoapijobdetails where requestid = 'r3'"),
              "contenttype=text/plain,X-Api-Key=********");
    EXPECT_EQ(f.One("select authstr from qoapijobdetails where requestid = 'r5'"),
              "Type=Basic Auth ,username=u1,password=********");
    EXPECT_EQ(f.One("select sessionid from qoapijobdetails where requestid = 'r5'"), "sess1");
    EXPECT_EQ(f.One("select requeststr from qoapijobdetails where requestid = 'r5'"), text);
    EXPECT_EQ(f.One("select requeststr from qoapijobdetails where requestid = 'r2'"), "{\"k\":1}");
    // An empty request text is stored as null. The row exists even though the call ran out of
    // time.
    EXPECT_EQ(f.One("select count(*) from qoapijobdetails where requestid = 'r8' and requeststr is null"),
              "1");
    EXPECT_EQ(f.One("select count(*) from qoapijobdetails where requestid = 'r9'"), "0");  // failed before
    // Calls that failed or timed out must have their row closed with an end time too.
    EXPECT_EQ(f.One("select count(*) from qoapijobdetails where endtime is null"), "0");
}

// ------------------------------------------------------------------------------------------ mass update

inline void MassUpdateRewritesFormsAndReports(const testsupport::ServerSettings& s, const std::string& kind) {
    SorvoDb f(s, kind);
    TGeneralFunctions& g = f.gf();
    const std::string start = TestDir() + "/mass_" + kind + "/";
    std::filesystem::create_directories(start);
    // Ends in a slash, because file names are joined straight onto it, as in the read of
    // Results.txt below.
    g.StartPath = start;
    g.connectionname = f.session.dbm->Connection->ConnectionName;
    auto store = [&](const std::string& name, const std::string& xml) {
        platform::TXMLDocument doc = platform::TXMLDocument::FromXML(xml);
        f.provider->SetStructure("tstructs", name, name, doc, false);
    };
    // The run rewrites a2 for the caption and a10 for read-only; a8 is there to show that it stays
    // as it was.
    store("inv",
          "<inv><amount><a2>Net amount</a2><a10>False</a10><a8>False</a8></amount>"
          "<qty><a2>Qty</a2></qty></inv>");
    store("po", "<po><amount><a2>Gross Amount</a2><a10>False</a10></amount></po>");
    // inv has no field nofield. Its row must not stop the run, and inv must still be handled once
    // although it is listed twice.
    for (const char* row : {"('inv','amount')", "('inv','nofield')", "('po','amount')"})
        f.db.admin().ExecuteDirect(std::string("insert into qop_appmgr (tstruct, fname) values ") + row);
    // The same captions and flags are kept in qopflds, and a successful change has to reach both
    // the table and the stored structure.
    for (const char* row :
         {"('inv','amount','Net amount','F','F')", "('po','amount','Gross Amount','F','F')"})
        f.db.admin().ExecuteDirect(
            std::string("insert into qopflds (tstruct, fname, caption, readonly, hidden) values ") + row);

    // The order of the records matters: the second run below changes the search and replacement
    // texts by their positions 1 and 2.
    storetest::InMemoryStore change;
    change.Add("changewhat", 1, "Caption");
    change.Add("searchstr", 1, "amount");
    change.Add("replacestr", 1, "Value");
    change.Add("readonly", 1, "Yes");
    // The value n/a asks for no change, so a8 and the hidden column must keep their values.
    change.Add("visible", 1, "n/a");
    TSorvoEVAL& e = *f.ev;
    e.SetStoreData(&change);
    std::vector<std::string> asked;
    // The callback sees the changed form, marked with mupd on its root, and answers with an error
    // text or an empty one. A text fails that form alone: inv is stored, po is not.
    e.OnCallStoreDependency = [&](platform::TXMLDocument& doc, const std::string& form) {
        asked.push_back(form + ":" + doc.DocumentElement().Attribute("mupd"));
        return form == "po" ? std::string("po is locked") : std::string();
    };
    bool shown = false;
    e.OnShowReport = [&] { shown = true; };
    ASSERT_TRUE(e.Evaluate("DoMassUpdate()")) << e.ErrorMsg;

    EXPECT_EQ(asked, (std::vector<std::string>{"inv:y", "po:y"}));
    EXPECT_TRUE(shown);
    platform::TXMLDocument inv = f.provider->GetStructure("tstructs", "inv", "", "");
    EXPECT_EQ(inv.DocumentElement().FindNode("amount").FindNode("a2").Text(), "Net Value");
    EXPECT_EQ(inv.DocumentElement().FindNode("amount").FindNode("a10").Text(), "True");
    EXPECT_EQ(inv.DocumentElement().FindNode("amount").FindNode("a8").Text(), "False");
    platform::TXMLDocument po = f.provider->GetStructure("tstructs", "po", "", "");
    EXPECT_EQ(po.DocumentElement().FindNode("amount").FindNode("a2").Text(), "Gross Amount");
    EXPECT_EQ(f.One("select caption from qopflds where tstruct = 'inv'"), "Net Value");
    EXPECT_EQ(f.One("select readonly from qopflds where tstruct = 'inv'"), "T");
    EXPECT_EQ(f.One("select hidden from qopflds where tstruct = 'inv'"), "F");
    EXPECT_EQ(f.One("select caption from qopflds where tstruct = 'po'"), "Gross Amount");  // rolled back

    // Read in binary, so the CR LF line ends are compared exactly on every platform.
    std::ifstream in(start + "Results.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(),
              "Change Management Console Update Summary\r\n************************************\r\n"
              "Updating Tstruct : inv\r\nTstruct : inv has been updated successfully.\r\n\r\n"
              "Updating Tstruct : po\r\nError : po is locked\r\n\r\n");

    // Without the dependency step nothing is stored and the report lists the forms only.
    e.OnCallStoreDependency = nullptr;
    change.FieldList[1]->Value = "Value";
    change.FieldList[2]->Value = "Sum";
    ASSERT_TRUE(e.Evaluate("DoMassUpdate()")) << e.ErrorMsg;
    EXPECT_EQ(f.One("select caption from qopflds where tstruct = 'inv'"), "Net Value");
    std::ifstream again(start + "Results.txt", std::ios::binary);
    std::stringstream text2;
    text2 << again.rdbuf();
    // The heading appears once, so the report is written anew by each run and not appended to the
    // last one.
    EXPECT_EQ(text2.str(),
              "Change Management Console Update Summary\r\n************************************\r\n"
              "Updating Tstruct : inv\r\nUpdating Tstruct : po\r\n");
}

// ------------------------------------------------------------------------------------------ bulk files

inline std::string ReadFile(const std::string& path) {
    // Opened in binary so line ends survive. A file that cannot be opened gives an empty text,
    // which then fails the caller's comparison.
    std::ifstream in(path, std::ios::binary);
    std::stringstream t;
    t << in.rdbuf();
    return t.str();
}

inline void BulkFileWriteWritesRows(const testsupport::ServerSettings& s, const std::string& kind) {
    SorvoDb f(s, kind);
    const std::string dir = TestDir() + "/bulk_" + kind;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    f.db.admin().ExecuteDirect("create table people (pname varchar(20), filename varchar(200))");
    // The four people cover the cases of the filename column: a full path for ann and cy, blank
    // for bob, a bare name for dee.
    f.db.admin().ExecuteDirect("insert into people values ('ann','" + dir + "/ann'), ('bob',''), ('cy','" +
                               dir + "/cy'), ('dee','dee')");
    // The stream is a temporary that closes at the end of the statement, so the format is on disk
    // before it is read. The placeholder stands twice because one per line is replaced, as the
    // expected texts show.
    std::ofstream(dir + "/fmt", std::ios::binary) << "Name: {pname} {pname}\r\n";
    TSorvoEVAL& e = *f.ev;
    e.RegisterVar("minname", 'c', "b");
    const std::string sql = "select pname, filename from people where pname >= :minname order by pname";

    // With a target given, the rows go into that one file and the filename column is not used. The
    // ending .txt is added, and BulkFileOutput holds the resulting path. The variable b leaves ann
    // out.
    e.BulkFileWrite(dir + "/fmt", dir + "/all", sql);
    EXPECT_EQ(e.BulkFileOutput, dir + "/all.txt");
    EXPECT_EQ(ReadFile(dir + "/all.txt"), "Name: bob {pname}\r\nName: cy {pname}\r\nName: dee {pname}\r\n");

    e.RegisterVar("minname", 'c', "a");
    // A blank target sends each row to the file its filename column names. cy comes after bob in
    // the result, so bob's blank name must not end the run.
    e.BulkFileWrite(dir + "/fmt", "", sql);
    EXPECT_EQ(ReadFile(dir + "/ann.txt"), "Name: ann {pname}\r\n");
    EXPECT_EQ(ReadFile(dir + "/cy.txt"), "Name: cy {pname}\r\n");
    EXPECT_TRUE(f.gf().DoDebug->tracefile.IndexOf("Target Filename not found :") >= 0);

    // A service writes only bare names into its start folder.
    f.gf().IsService = true;
    // The test does not create this folder; the call has to do so before it can write dee.txt.
    f.gf().StartPath = dir + "/start";
    // Removed so that its absence after the call proves the service did not write to ann's full
    // path.
    std::filesystem::remove(dir + "/ann.txt");
    e.BulkFileWrite(dir + "/fmt", "", sql);
    EXPECT_EQ(ReadFile(dir + "/start/dee.txt"), "Name: dee {pname}\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/ann.txt"));
    // Switched back, so the next call is not bound by the service's rule on target names and its
    // error concerns the placeholder.
    f.gf().IsService = false;

    std::ofstream(dir + "/bad.txt", std::ios::binary) << "{nosuch}\r\n";
    // The query has no column nosuch. The failure is not thrown but reported as a text in
    // BulkFileOutput, where a successful run leaves the path.
    e.BulkFileWrite(dir + "/bad.txt", dir + "/never", sql);
    EXPECT_EQ(e.BulkFileOutput.rfind("error", 0), 0u) << e.BulkFileOutput;
}

}  // namespace sorvotest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_SORVO_SERVER_CASES(Suite, server, kind)                                                         \
    QO_SERVER_CASES(Suite, server, kind, sorvotest, StockValuationWalksTheLedger, StockValueCallSequences, \
                    CheckStockGivesVerdicts, ExecuteApiCallsAndRecords, MassUpdateRewritesFormsAndReports, \
                    BulkFileWriteWritesRows)
