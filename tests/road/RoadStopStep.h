#pragma once
// The road's last step: the console uninstalls the sample plugin (its web and client files gone by
// listing, its definition rows gone by SQL, the application's own definitions kept, exit status 0), and
// the service host is stopped with SIGTERM while saves run that wait on a lock the test holds: every save
// is answered, each invoice it stored has all its rows, and the host exits with status 0.
//
// Members of D used: d.Console(input), d.One(sql), d.Rows(sql), d.admin(), d.kind, d.server, d.schema,
// d.work, d.project, d.address, d.user, d.password, d.StopHost(), d.hostLog.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Files.h"
#include "platform/Machine.h"
#include "tests/road/RoadInstallStep.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/WorkingFolder.h"

namespace road {

// Every row of the schema that names one of `names` in a column that holds definition names, as
// "table.column=value".
template <class D>
std::vector<std::string> DefinitionRows(D& d, const std::vector<std::string>& names) {
    std::string in;
    for (const std::string& n : names) in += (in.empty() ? "'" : ", '") + n + "'";
    const std::vector<std::string> columns = d.Rows(
        "select table_name, column_name from information_schema.columns where table_schema = '" + d.schema +
        "' and lower(column_name) in ('name', 'tstruct', 'transid', 'stransid', 'ntransid', 'iname', "
        "'ivname', 'sname', 'iviewid', 'mastertransid', 'hiname') order by 1, 2");
    std::vector<std::string> out;
    for (const std::string& tc : columns) {
        const std::string table = tc.substr(0, tc.find('|')), column = tc.substr(tc.find('|') + 1);
        for (const std::string& v :
             d.Rows("select " + column + " from " + table + " where lower(" + column + ") in (" + in + ")"))
            out.push_back(table + "." + column + "=" + v);
    }
    return out;
}

template <class D>
void UninstallStep(D& d) {
    const std::vector<std::string> plugin = {"ordr",       "ordst",       "orderlist",
                                             "pagetsordr", "pagetsordst", "pageivorderlist"};
    ASSERT_FALSE(DefinitionRows(d, plugin).empty()) << "the plugin's definitions are not installed";
    const std::vector<std::string> own = DefinitionRows(d, {"sinv", "cust", "pagetssinv", "pagetscust"});
    const std::string statuses = d.One("select count(*) from plg_orderstatus");
    const std::filesystem::path app = testsupport::ApplicationRoot(d.work, d.project);

    const auto [status, out] = d.Console("uninstall SamplePlugin\n\nquit\n");
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("  -SamplePlugin uninstallation completed without errors.\n"), std::string::npos)
        << out;
    EXPECT_FALSE(std::filesystem::exists(app / "web" / "QoPlugins" / "SamplePlugin")) << out;
    EXPECT_FALSE(std::filesystem::exists(app / "vykservices" / "OrderClient")) << out;
    // The uninstall deletes a form's stored definition, pages, access, layout, toolbar, template and field
    // rows, and an iview's definition rows; the form's list view, its DC design rows and the page detail
    // rows are not among them (a later import of the name writes them again).
    std::vector<std::string> left;
    for (const std::string& r : DefinitionRows(d, plugin))
        if (r.rfind("lviews.", 0) != 0 && r.rfind("qopdc.", 0) != 0 && r.rfind("qopagedetail.", 0) != 0)
            left.push_back(r);
    EXPECT_EQ(left, std::vector<std::string>{}) << out;
    EXPECT_EQ(DefinitionRows(d, {"sinv", "cust", "pagetssinv", "pagetscust"}), own);
    EXPECT_EQ(d.Rows("select name from tstructs order by name"), (std::vector<std::string>{"cust", "sinv"}));
    // The plugin's data stays; its entry in the installer's record goes.
    EXPECT_EQ(d.One("select count(*) from plg_orderstatus"), statuses);
    EXPECT_EQ(platform::ReadFileBytes(d.work + "/plugininfo.dat").find("SamplePlugin"), std::string::npos);
}

// The save request of the road's n-th new invoice (n from 1 to 7): numbered by the form, for customer 55 + n,
// region "South n", with two grid rows.
inline std::string NewInvoice(int n) {
    static const char* const customers[] = {"Birch", "Cedar", "Delta", "Ember", "Fjord", "Grove", "Heron"};
    const std::string k = std::to_string(n);
    std::string rows;
    const char* items[] = {"pen", "ink"};
    for (int i = 0; i < 2; ++i) {
        const std::string r = " rowno=\"" + std::to_string(i + 1) + "\"";
        rows += "<qop_recid2" + r + ">0</qop_recid2><item" + r + ">" + items[i] + "</item><qty" + r + ">" +
                std::to_string(i + 1) + "</qty><price" + r + ">2.50</price><sinvdetrow" + r +
                "></sinvdetrow>";
    }
    return "<data transid=\"sinv\"><qop_recid1>0</qop_recid1><docno></docno><docdate>05/03/2024</docdate>"
           "<amount>1" +
           k + "</amount><customer id=\"" + std::to_string(55 + n) + "\">" + customers[n - 1] +
           "</customer><region>South " + k + "</region>" + rows + "</data>";
}

// Polls (at most 30 seconds) until `done` holds; false when it never did.
template <class F>
bool WaitUntil(F done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

template <class D>
void StopStep(D& d) {
    ASSERT_FALSE(d.address.empty()) << "the service host is not running";
    // No more saves than the host has workers (two per core it may run on, counted as the host counts
    // them), so that every one runs when the stop comes.
    const int calls = std::min(6, 2 * platform::UsableCores());
    std::vector<HostSession> sessions;
    for (int i = 0; i < calls; ++i) sessions.push_back(LogIn(d, d.user));
    for (const HostSession& s : sessions) ASSERT_FALSE(s.id.empty());
    const std::string before = d.One("select count(*) from sinv");

    // The test holds the invoice table; a second connection sees the saves wait for it.
    const bool pg = d.kind == "postgre";
    std::unique_ptr<db::IDbConnection> watch = db::CreateConnection("dbx", d.kind);
    watch->Connect(testsupport::AdminParams(d.server, d.kind));
    const std::string waiting =
        pg ? "select count(*) from pg_locks l join pg_class c on c.oid = l.relation join pg_namespace n on "
             "n.oid = c.relnamespace where not l.granted and c.relname = 'sinv' and n.nspname = '" +
                 d.schema + "'"
           : "select count(*) from information_schema.processlist where db = '" + d.schema +
                 "' and state like 'Waiting for table%'";
    if (pg) {
        d.admin().StartTransaction();
        d.admin().QueryDirect("lock table sinv in access exclusive mode");
    } else {
        d.admin().QueryDirect("lock tables sinv write");
    }
    std::vector<std::string> answers(static_cast<size_t>(calls));
    std::vector<std::thread> clients;
    for (int i = 0; i < calls; ++i)
        clients.emplace_back([&, i] {
            try {
                answers[static_cast<size_t>(i)] =
                    FormCall(d, sessions[static_cast<size_t>(i)], d.user, "SaveData", "", NewInvoice(i + 1));
            } catch (const std::exception& e) {
                answers[static_cast<size_t>(i)] = std::string("failed: ") + e.what();
            }
        });
    const auto waitingSaves = [&] {
        return std::stoi(std::string(watch->QueryDirect(waiting)->Value(0, 0)));
    };
    const bool allWaiting = WaitUntil([&] { return waitingSaves() >= calls; });
    EXPECT_TRUE(allWaiting) << waitingSaves() << " of " << calls << " saves wait on the lock";

    // The stop signal while they wait; the lock goes once the host has taken the signal.
    int exitStatus = -2;
    std::thread stopper([&] { exitStatus = d.StopHost(); });
    EXPECT_TRUE(WaitUntil([&] {
        return platform::ReadFileBytes(d.hostLog).find("Stopping on signal 15") != std::string::npos;
    })) << platform::ReadFileBytes(d.hostLog);
    if (pg)
        d.admin().Rollback();
    else
        d.admin().QueryDirect("unlock tables");
    stopper.join();
    for (std::thread& t : clients) t.join();
    EXPECT_EQ(exitStatus, 0) << platform::ReadFileBytes(d.hostLog);

    for (const std::string& a : answers) EXPECT_NE(a.find("\"save\": \"success\""), std::string::npos) << a;
    EXPECT_EQ(d.One("select count(*) from sinv"), std::to_string(std::stoi(before) + calls));
    // Every invoice whole: its two rows, nothing else; each numbered on its own.
    std::vector<std::string> expected;
    for (int i = 0; i < calls; ++i) expected.push_back("South " + std::to_string(i + 1) + "|2|2");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(
        d.Rows("select h.region, count(r.sinvdetid), count(distinct r.item) from sinv h left join sinvdet r "
               "on r.sinvid = h.sinvid where h.region like 'South %' group by h.region order by h.region"),
        expected);
    EXPECT_EQ(
        d.One("select count(distinct docno) from sinv where region like 'South %' and docno like 'INV/%'"),
        std::to_string(calls));
}

}  // namespace road
