// Save and load of the numbered invoice on the PostgreSQL and MariaDB test servers, three ways: the
// transaction controller called directly (a session, submit, validate and save in a transaction; load),
// the form service operation through the facade in this process (SaveData / LoadData in a logged-in
// session), and the same operation through the service host over HTTP with a kept-alive client. Calls per
// second (items), both ratios printed (target: the host adds at most 20 % over the in-process operation),
// host latency (p50/p95/p99 µs, and p99 over p50 of all the clients' saves) at 1, 8 and 32 concurrent
// clients and at 32 clients saving 3 rows, a deployment's load in short (50 clients, each logging in,
// saving 20 invoices and loading them back), and saves of 1, 100 and 1,000 grid
// rows (linear growth: the ratio per row is printed), and a 3-row save on tables grown to 10,000 and
// 100,000 invoices and a full slot table, beside the same save on fresh tables. The raw side of the host
// save is a hand-written service (bench/raw_save_service.py, run with /usr/bin/python3, on each server)
// doing the same save of 3 and 48 lines, and of 3 lines from 32 clients at once, called over kept-alive
// HTTP with the same header and lines as JSON. The host's
// saves also count the host's processor time per save (host_cpu_ms: the process's less the client thread's).
// Needs the test servers (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "bench/BenchHostSession.h"
#include "bench/BenchInvoiceBed.h"
#include "bench/BenchLatency.h"
#include "bench/BenchRatio.h"
#include "services/uKMVTStruct.h"
#include "tests/servicehost/HostFormSaveServerCases.h"
#include "tests/support/ChildServer.h"

namespace {

using hostformsavetest::Data;
using hostformsavetest::Header;
using hostformsavetest::Line;

std::vector<Line> Lines(int n) {
    std::vector<Line> rows;
    for (int i = 1; i <= n; ++i) rows.push_back({"item" + std::to_string(i), "2", "1.50", "3.00"});
    return rows;
}

struct FormBed {
    explicit FormBed(const std::string& k) : kind(k) {
        bed = benchinvoice::InvoiceBed(kind, hostformsavetest::InvoiceForm(), settings, error);
        if (!bed) return;
        host.Start(bed->Folder(), 32, error, &pool);
        if (!error.empty()) return;
        session = host.session;
        // One stored record to load.
        TKMVTStruct facade(bed->Folder());
        facade.SaveData(SaveRequest(3), "");
        record = storeservertest::One(bed->db.admin(), "select min(sinvid) from sinv");
    }
    std::string SaveRequest(int rows) const {
        return "<root " + session + ">" + Data(Header("100"), Lines(rows)) + "</root>";
    }
    std::string LoadRequest() const {
        return "<root " + session + " transid=\"sinv\" recordid=\"" + record + "\"/>";
    }
    std::string kind, error, session, record;
    testsupport::ServerSettings settings;
    std::unique_ptr<sessiontest::Bed> bed;
    // The host's calls share pooled connections, as qo_service's do (a pool as large as its workers).
    TConnectionPool pool{32, 60};
    benchhost::HostSession host;
};

FormBed& BedOf(const std::string& kind) {
    static FormBed pg("postgre"), maria("mariadb");
    return kind == "postgre" ? pg : maria;
}

bool Ready(benchmark::State& state, const FormBed& b) {
    if (b.error.empty()) return true;
    state.SkipWithError(b.error.c_str());
    return false;
}

// A success answer, as the facade returns it or inside the host's SOAP envelope (quotes escaped).
bool Saved(const std::string& answer) {
    return answer.find("{\"save\": \"success\"}") != std::string::npos ||
           answer.find("{&quot;save&quot;: &quot;success&quot;}") != std::string::npos;
}

// A kept-alive SOAP client of one thread.
struct Client : benchhost::Client {
    Client(const FormBed& b, const std::string& op, const std::string& request)
        : benchhost::Client(b.host.url, op, {{op == "SaveData" ? "xml" : "s", request}}) {}
};

void BM_ControllerSave(benchmark::State& state, const std::string& kind) {
    FormBed& b = BedOf(kind);
    if (!Ready(state, b)) return;
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        dbcallservertest::Caller c(b.bed->db, kind, b.settings.password, hostformsavetest::InvoiceForm());
        c.session.dbm->gf->DoDebug->Msg = nullptr;
        c.call->SubmitValue("docno", "", "", 0, 0, 0);
        c.call->SubmitValue("docdate", "05/03/2024", "", 0, 0, 0);
        c.call->SubmitValue("amount", "100", "", 0, 0, 0);
        c.call->SubmitValue("customer", "Acme", "", 55, 0, 0);
        for (const Line& l : Lines(rows)) {
            c.call->SubmitValue("item", l.item, "", 0, 0, 0);
            c.call->SubmitValue("qty", l.qty, "", 0, 0, 0);
            c.call->SubmitValue("price", l.price, "", 0, 0, 0);
            c.call->SubmitValue("ltotal", l.total, "", 0, 0, 0);
            c.call->SubmitValue("sinvdetrow", "", "", 0, 0, 0);
        }
        c.Save();
        if (!c.call->ErrorStr.empty()) {
            state.SkipWithError(c.call->ErrorStr.c_str());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FacadeSave(benchmark::State& state, const std::string& kind) {
    FormBed& b = BedOf(kind);
    if (!Ready(state, b)) return;
    const std::string request = b.SaveRequest(static_cast<int>(state.range(0)));
    TKMVTStruct facade(b.bed->Folder());
    for (auto _ : state) {
        const std::string answer = facade.SaveData(request, "");
        if (!Saved(answer)) {
            state.SkipWithError(answer.c_str());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// Processor time (user and system) of the process or of the calling thread, in seconds.
double CpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    const auto seconds = [](const timeval& moment) {
        return static_cast<double>(moment.tv_sec) + moment.tv_usec / 1e6;
    };
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

void BM_HostSave(benchmark::State& state, const std::string& kind) {
    FormBed& b = BedOf(kind);
    if (!Ready(state, b)) return;
    Client client(b, "SaveData", b.SaveRequest(static_cast<int>(state.range(0))));
    // The host's processor time: the whole process's less this (the client's) thread's.
    const double process0 = CpuSeconds(RUSAGE_SELF), client0 = CpuSeconds(RUSAGE_THREAD);
    for (auto _ : state)
        if (!client.Call() || !Saved(client.answer)) {
            state.SkipWithError(client.answer.c_str());
            return;
        }
    const double host = (CpuSeconds(RUSAGE_SELF) - process0) - (CpuSeconds(RUSAGE_THREAD) - client0);
    state.counters["host_cpu_ms"] =
        host * 1000 / static_cast<double>(std::max<int64_t>(1, state.iterations()));
    state.SetItemsProcessed(state.iterations());
}

void BM_ControllerLoad(benchmark::State& state, const std::string& kind) {
    FormBed& b = BedOf(kind);
    if (!Ready(state, b)) return;
    const double id = platform::StrToFloat(b.record);
    for (auto _ : state) {
        dbcallservertest::Caller c(b.bed->db, kind, b.settings.password, hostformsavetest::InvoiceForm());
        c.session.dbm->gf->DoDebug->Msg = nullptr;
        c.call->LoadData(id);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FacadeLoad(benchmark::State& state, const std::string& kind) {
    FormBed& b = BedOf(kind);
    if (!Ready(state, b)) return;
    const std::string request = b.LoadRequest();
    TKMVTStruct facade(b.bed->Folder());
    for (auto _ : state) benchmark::DoNotOptimize(facade.LoadData(request, ""));
    state.SetItemsProcessed(state.iterations());
}

void BM_HostLoad(benchmark::State& state, const std::string& kind) {
    FormBed& b = BedOf(kind);
    if (!Ready(state, b)) return;
    Client client(b, "LoadData", b.LoadRequest());
    for (auto _ : state)
        if (!client.Call()) {
            state.SkipWithError("call failed");
            return;
        }
    state.SetItemsProcessed(state.iterations());
}

// The loop of a benchmark whose threads are clients calling at once: each call timed, with each thread's
// latency percentiles and those of all the clients' calls pooled in `pooled`. `call` answers empty, or
// why the call failed (which ends the thread's run).
template <typename Call>
void TimeClientCalls(benchmark::State& state, benchlatency::PooledLatency& pooled, Call call) {
    std::vector<double> mine;
    pooled.Begin(state);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const std::string failure = call();
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            break;
        }
        const double took =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        mine.push_back(took);
        pooled.Add(took);
    }
    pooled.End(state);
    state.SetItemsProcessed(state.iterations());
    benchlatency::SetPercentiles(state, mine);
}

// Saves of range(0) grid rows through the host from several clients at once, with each thread's latency
// percentiles and those of all the clients' saves pooled (p99_p50: target at most 3 for 32 clients).
void BM_HostSaveClients(benchmark::State& state, const std::string& kind) {
    FormBed& b = BedOf(kind);
    if (!Ready(state, b)) return;
    static benchlatency::PooledLatency pooled;
    Client client(b, "SaveData", b.SaveRequest(static_cast<int>(state.range(0))));
    TimeClientCalls(state, pooled, [&] {
        return client.Call() && Saved(client.answer) ? std::string() : "save failed: " + client.answer;
    });
}

// A deployment's load in short: each of 50 clients at once logs in through the host, saves 20 invoices of
// one line and loads each of them back (41 calls); calls per second (items), each thread's latency
// percentiles and the machine's one-minute load average when the day ends.
void BM_HostWorkday(benchmark::State& state, const std::string& kind) {
    FormBed& b = BedOf(kind);
    if (!Ready(state, b)) return;
    std::vector<double> mine;
    const auto timed = [&mine](benchhost::Client& client) {
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = client.Call();
        mine.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        return ok;
    };
    for (auto _ : state) {
        // One connection of the client at a time: 50 clients stay within the host's per-address limit.
        std::string session;
        {
            benchhost::Client login(
                "http://" + b.host.address + "/soap/Login", "Login",
                {{"xml", "<root qopapp=\"app1\" sessionid=\"new\" username=\"ann\" password=\"" +
                             platform::MD5Hex("secret") + "\"/>"}});
            std::smatch m;
            static const std::regex issued(
                R"re(&quot;sessionid&quot;:&quot;([0-9a-f]{32})&quot;,&quot;appsessionkey&quot;:&quot;([0-9]+)&quot;)re");
            if (!timed(login) || !std::regex_search(login.answer, m, issued)) {
                state.SkipWithError(("login failed: " + login.answer).c_str());
                break;
            }
            session = "sessionid=\"" + m[1].str() + "\" qopapp=\"app1\" username=\"ann\" appsessionkey=\"" +
                      m[2].str() + "\"";
        }
        std::vector<std::string> saved;
        {
            benchhost::Client save(
                b.host.url, "SaveData",
                {{"xml", "<root " + session + ">" + Data(Header("100"), Lines(1)) + "</root>"}});
            static const std::regex record("recordid=([0-9]+)");
            std::smatch m;
            for (int i = 0; i < 20; ++i) {
                if (!timed(save) || !Saved(save.answer) || !std::regex_search(save.answer, m, record)) {
                    state.SkipWithError(save.answer.c_str());
                    return;
                }
                saved.push_back(m[1].str());
            }
        }
        for (const std::string& rid : saved) {
            benchhost::Client load(
                b.host.url, "LoadData",
                {{"s", "<root " + session + " transid=\"sinv\" recordid=\"" + rid + "\"/>"}});
            if (!timed(load) || load.answer.find("item1") == std::string::npos) {
                state.SkipWithError(load.answer.c_str());
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * 41);
    benchlatency::SetPercentiles(state, mine);
    double load = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = 0;
        std::fclose(f);
    }
    state.counters["load1"] = benchmark::Counter(load, benchmark::Counter::kAvgThreads);
}

// The form's tables filled to `records` invoices of three lines (and none of the benchmark's own saves),
// and with `slots` the connection-slot table to its 9,999 rows, as a deployment has them after a while.
void Grow(FormBed& b, int64_t records, bool slots) {
    db::IDbConnection& a = b.bed->db.admin();
    const bool pg = b.kind == "postgre";
    const std::string n = std::to_string(records), lines = std::to_string(records * 3);
    a.ExecuteDirect("delete from sinvdet");
    a.ExecuteDirect("delete from sinv");
    if (records > 0) {
        a.ExecuteDirect(
            pg ? "insert into sinv (sinvid, docno) select -g, 'G-' || g from generate_series(1, " + n + ") g"
               : "insert into sinv (sinvid, docno) select -seq, concat('G-', seq) from seq_1_to_" + n);
        a.ExecuteDirect(
            pg ? "insert into sinvdet (sinvdetid, sinvid, item) select -g, -((g + 2) / 3), 'line' from "
                 "generate_series(1, " +
                     lines + ") g"
               : "insert into sinvdet (sinvdetid, sinvid, item) select -seq, -((seq + 2) div 3), 'line' "
                 "from seq_1_to_" +
                     lines);
    }
    if (slots)
        a.ExecuteDirect(
            pg ? "insert into connectinfo (connectno, lastnumber, lastupdated) select g, 0, now() from "
                 "generate_series(1, 9999) g where not exists (select 1 from connectinfo c where "
                 "c.connectno = g)"
               : "insert into connectinfo (connectno, lastnumber, lastupdated) select seq, 0, sysdate() "
                 "from seq_1_to_9999 where seq not in (select connectno from connectinfo)");
    for (const char* table : {"sinv", "sinvdet", "connectinfo"})
        a.ExecuteDirect((pg ? "analyze " : "analyze table ") + std::string(table));
}

// A 3-row save through the host on tables of range(0) records, with range(1) the slot table full; the
// ratios to the fresh tables are printed (target: at most 1.2).
void BM_HostSaveGrown(benchmark::State& state, const std::string& kind) {
    FormBed& b = BedOf(kind);
    if (!Ready(state, b)) return;
    Grow(b, state.range(0), state.range(1) != 0);
    Client client(b, "SaveData", b.SaveRequest(3));
    for (auto _ : state)
        if (!client.Call() || !Saved(client.answer)) {
            state.SkipWithError(client.answer.c_str());
            return;
        }
    state.SetItemsProcessed(state.iterations());
}

// The exit status of args run to its end; -1 when it could not start or a signal ended it.
int RunToEnd(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The hand-written save service on a test server (settings from QO_TEST_PG_* or QO_TEST_MARIADB_*): its
// schema made afresh, then served on a free port; `error` says why when it did not start.
struct RawService {
    explicit RawService(const std::string& kind) {
        const std::string python = "/usr/bin/python3", script = QO_SOURCE_DIR "/bench/raw_save_service.py";
        std::vector<std::string> args{python, script};
        if (kind != "postgre") args.push_back("--mariadb");
        std::vector<std::string> setup = args;
        setup.push_back("--setup");
        if (RunToEnd(setup) != 0) {
            error = "raw_save_service.py --setup failed";
            return;
        }
        args.insert(args.end(), {"--port", "0"});
        try {
            server.Start(args, "raw_save_service.py");
        } catch (const std::exception& e) {
            error = e.what();
            return;
        }
        url = "http://" + server.Address() + "/save";
    }
    testsupport::ChildServer server;
    std::string url, error;
};

// Each server's service, started when its first benchmark runs.
RawService& RawServiceOf(const std::string& kind) {
    if (kind == "postgre") {
        static RawService pg("postgre");
        return pg;
    }
    static RawService maria("mariadb");
    return maria;
}

// The JSON body of the raw service's save: the header and lines of SaveRequest(rows).
std::string RawSaveBody(int rows) {
    std::string body = R"({"docdate": "2024-03-05", "amount": "100", "customer": 55, "lines": [)";
    bool first = true;
    for (const Line& l : Lines(rows)) {
        if (!first) body += ", ";
        first = false;
        body += R"({"item": ")";
        body += l.item;
        body += R"(", "qty": ")";
        body += l.qty;
        body += R"(", "price": ")";
        body += l.price;
        body += R"(", "ltotal": ")";
        body += l.total;
        body += R"("})";
    }
    body += "]}";
    return body;
}

// A kept-alive HTTP client of one thread posting one JSON save to the raw service.
struct RawClient : benchhost::Poster {
    RawClient(const std::string& url, const std::string& json) : Poster(url, "application/json", json) {}
    // One save; false when the transfer failed or the service did not answer success.
    bool Save() { return Call() && answer.find(R"("save": "success")") != std::string::npos; }
};

// A save of range(0) lines through the hand-written service: the raw side of BM_HostSave.
void BM_RawSave(benchmark::State& state, const std::string& kind) {
    RawService& service = RawServiceOf(kind);
    if (!service.error.empty()) {
        state.SkipWithError(service.error.c_str());
        return;
    }
    RawClient client(service.url, RawSaveBody(static_cast<int>(state.range(0))));
    for (auto _ : state)
        if (!client.Save()) {
            state.SkipWithError(("raw save failed: " + client.answer).c_str());
            return;
        }
    state.SetItemsProcessed(state.iterations());
}

// Saves of range(0) lines through the hand-written service from several clients at once, with the
// latencies of all the clients' saves pooled: the raw side of BM_HostSaveClients.
void BM_RawSaveClients(benchmark::State& state, const std::string& kind) {
    RawService& service = RawServiceOf(kind);
    if (!service.error.empty()) {
        state.SkipWithError(service.error.c_str());
        return;
    }
    static benchlatency::PooledLatency pooled;
    RawClient client(service.url, RawSaveBody(static_cast<int>(state.range(0))));
    TimeClientCalls(state, pooled,
                    [&] { return client.Save() ? std::string() : "raw save failed: " + client.answer; });
}

#define QO_FORM_BENCHES(kind, tag)                                                                         \
    BENCHMARK_CAPTURE(BM_RawSave, tag, std::string(kind))->Arg(3)->Arg(48)->Unit(benchmark::kMillisecond); \
    BENCHMARK_CAPTURE(BM_RawSaveClients, tag, std::string(kind))                                           \
        ->Arg(3)                                                                                           \
        ->Threads(32)                                                                                      \
        ->UseRealTime()                                                                                    \
        ->Unit(benchmark::kMillisecond);                                                                   \
    BENCHMARK_CAPTURE(BM_ControllerSave, tag, std::string(kind))->Arg(1)->Unit(benchmark::kMillisecond);   \
    BENCHMARK_CAPTURE(BM_FacadeSave, tag, std::string(kind))                                               \
        ->Arg(1)                                                                                           \
        ->Arg(100)                                                                                         \
        ->Arg(1000)                                                                                        \
        ->Unit(benchmark::kMillisecond);                                                                   \
    BENCHMARK_CAPTURE(BM_HostSave, tag, std::string(kind))                                                 \
        ->Arg(1)                                                                                           \
        ->Arg(3)                                                                                           \
        ->Arg(48)                                                                                          \
        ->Unit(benchmark::kMillisecond);                                                                   \
    BENCHMARK_CAPTURE(BM_ControllerLoad, tag, std::string(kind))->Unit(benchmark::kMillisecond);           \
    BENCHMARK_CAPTURE(BM_FacadeLoad, tag, std::string(kind))->Unit(benchmark::kMillisecond);               \
    BENCHMARK_CAPTURE(BM_HostLoad, tag, std::string(kind))->Unit(benchmark::kMillisecond);                 \
    BENCHMARK_CAPTURE(BM_HostSaveClients, tag, std::string(kind))                                          \
        ->Arg(1)                                                                                           \
        ->Threads(1)                                                                                       \
        ->Threads(8)                                                                                       \
        ->Threads(32)                                                                                      \
        ->UseRealTime()                                                                                    \
        ->Unit(benchmark::kMillisecond);                                                                   \
    BENCHMARK_CAPTURE(BM_HostSaveClients, tag, std::string(kind))                                          \
        ->Arg(3)                                                                                           \
        ->Threads(32)                                                                                      \
        ->UseRealTime()                                                                                    \
        ->Unit(benchmark::kMillisecond);                                                                   \
    BENCHMARK_CAPTURE(BM_HostWorkday, tag, std::string(kind))                                              \
        ->Threads(50)                                                                                      \
        ->Iterations(1)                                                                                    \
        ->UseRealTime()                                                                                    \
        ->Unit(benchmark::kMillisecond);                                                                   \
    BENCHMARK_CAPTURE(BM_HostSaveGrown, tag, std::string(kind))                                            \
        ->Args({0, 0})                                                                                     \
        ->Args({10000, 0})                                                                                 \
        ->Args({100000, 0})                                                                                \
        ->Args({100000, 1})                                                                                \
        ->Unit(benchmark::kMillisecond);

QO_FORM_BENCHES("postgre", pg)
QO_FORM_BENCHES("mariadb", mariadb)

}  // namespace

QO_BENCH_RATIOS({"BM_FacadeSave/pg/1", "BM_ControllerSave/pg/1"}, {"BM_HostSave/pg/1", "BM_FacadeSave/pg/1"},
                {"BM_HostSave/pg/3", "BM_RawSave/pg/3"}, {"BM_HostSave/pg/48", "BM_RawSave/pg/48"},
                {"BM_FacadeLoad/pg", "BM_ControllerLoad/pg"}, {"BM_HostLoad/pg", "BM_FacadeLoad/pg"},
                {"BM_FacadeSave/pg/1000", "BM_FacadeSave/pg/100", 10},
                {"BM_HostSaveClients/pg/3", "BM_RawSaveClients/pg/3"},
                {"BM_FacadeSave/mariadb/1", "BM_ControllerSave/mariadb/1"},
                {"BM_HostSave/mariadb/1", "BM_FacadeSave/mariadb/1"},
                {"BM_HostSave/mariadb/3", "BM_RawSave/mariadb/3"},
                {"BM_HostSave/mariadb/48", "BM_RawSave/mariadb/48"},
                {"BM_HostSaveClients/mariadb/3", "BM_RawSaveClients/mariadb/3"},
                {"BM_FacadeLoad/mariadb", "BM_ControllerLoad/mariadb"},
                {"BM_HostLoad/mariadb", "BM_FacadeLoad/mariadb"},
                {"BM_FacadeSave/mariadb/1000", "BM_FacadeSave/mariadb/100", 10},
                {"BM_HostSaveGrown/pg/10000/0", "BM_HostSaveGrown/pg/0/0"},
                {"BM_HostSaveGrown/pg/100000/0", "BM_HostSaveGrown/pg/0/0"},
                {"BM_HostSaveGrown/pg/100000/1", "BM_HostSaveGrown/pg/0/0"},
                {"BM_HostSaveGrown/mariadb/10000/0", "BM_HostSaveGrown/mariadb/0/0"},
                {"BM_HostSaveGrown/mariadb/100000/0", "BM_HostSaveGrown/mariadb/0/0"},
                {"BM_HostSaveGrown/mariadb/100000/1", "BM_HostSaveGrown/mariadb/0/0"})
