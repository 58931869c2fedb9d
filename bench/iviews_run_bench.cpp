// The iview query engine in grid mode beside the raw client libraries on the same server: 100,000 rows x 12
// columns run and written into the report grid against the same select walked by libpq and MariaDB
// Connector/C reading every cell in place (bench/RawWalk.h); pages 1, 10, 100 and 1,000 at 100 rows a page
// against the raw library running the same LIMIT/OFFSET text (the raw time shows the server's own cost of
// skipping rows); and the heap in use at the peak of the unpaged runs (PeakBytes, sampled from the
// allocator's statistics, so the client libraries' own buffers count). Needs the test servers
// (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <malloc.h>
#include <mysql.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "bench/BenchRatio.h"
#include "bench/IviewBenchEnv.h"
#include "bench/RawWalk.h"
#include "iviews/uSorvoQuery.h"
#include "platform/Grid.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/support/DbTestSupport.h"

namespace {

const char* kRowsPg =
    "select g as c1, 'name ' || g as c2, g * 2 as c3, (g / 3.0)::numeric(12,2) as c4, date '2026-01-01' + g "
    "% 365 "
    "as c5, md5(g::text) as c6, g % 7 as c7, 'x' as c8, (g / 7.0)::numeric(14,3) as c9, 'region ' || g % 11 "
    "as c10, "
    "g % 1000 as c11, 'note' as c12 from generate_series(1, 100000) g order by g";
const char* kRowsMaria =
    "select seq as c1, concat('name ', seq) as c2, seq * 2 as c3, cast(seq / 3 as decimal(12,2)) as c4, "
    "date '2026-01-01' + interval (seq % 365) day as c5, md5(seq) as c6, seq % 7 as c7, 'x' as c8, "
    "cast(seq / 7 as decimal(14,3)) as c9, concat('region ', seq % 11) as c10, seq % 1000 as c11, 'note' as "
    "c12 "
    "from seq_1_to_100000 order by seq";

// Column name, data type word, decimals.
struct Col {
    const char* name;
    const char* type;
    int decimals;
};
const Col kCols[12] = {{"c1", "Numeric", 0},    {"c2", "Character", 0}, {"c3", "Numeric", 0},
                       {"c4", "Numeric", 2},    {"c5", "Date", 0},      {"c6", "Character", 0},
                       {"c7", "Numeric", 0},    {"c8", "Character", 0}, {"c9", "Numeric", 3},
                       {"c10", "Character", 0}, {"c11", "Numeric", 0},  {"c12", "Character", 0}};

std::string Definition(const std::string& sql) {
    std::string xml =
        "<root><rep cat=\"iview\"><a0>rep</a0><a2>Rows</a2><a32>1</a32><a51>100</a51></rep>"
        "<sql1 cat=\"sql\"><a1>q1</a1><a2>" +
        sql + "</a2><a4>ReportSql</a4></sql1>";
    for (const Col& c : kCols)
        xml += std::string("<") + c.name + " cat=\"querycol\"><a1>q1</a1><a2>" + c.name + "</a2><a3>" +
               c.name + "</a3><a4>" + c.type + "</a4><a5>" + std::to_string(c.decimals) +
               "</a5><a17>160</a17></" + c.name + ">";
    return xml + "</root>";
}

// Heap in use (every allocation of the process, the client libraries' included), sampled while a run goes.
size_t HeapInUse() {
    return mallinfo2().uordblks;
}
class PeakSampler {
public:
    PeakSampler() : base_(HeapInUse()), peak_(base_) {
        if (std::getenv("QO_BENCH_NO_SAMPLER")) stop_ = true;
        thread_ = std::thread([this] {
            while (!stop_) {
                const size_t now = HeapInUse();
                if (now > peak_) peak_ = now;
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
    }
    // The most heap in use above the start, with the value at the end sampled too.
    double Stop() {
        const size_t now = HeapInUse();
        if (now > peak_) peak_ = now;
        stop_ = true;
        thread_.join();
        return static_cast<double>(peak_ > base_ ? peak_ - base_ : 0);
    }

private:
    size_t base_;
    std::atomic<size_t> peak_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Freed memory stays in the process between iterations: on a virtual machine a first touch of a page costs
// more than the work per row and would be measured instead of the engine. QO_BENCH_TRIM=1 measures with
// the allocator's defaults.
const bool kKeepHeap = [] {
    if (const char* e = std::getenv("QO_BENCH_TRIM"); e && *e == '1') return false;
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    return true;
}();

using benchiview::Env;
using benchiview::EnvOf;

// Runs the report in grid mode on `page` (0: unpaged); answers the grid's data lines.
size_t RunGrid(Env& e, const std::string& sql, int page) {
    TGeneralFunctions& g = *e.session->dbm->gf;
    g.pagination_pageno = page;
    g.pagination_pagesize = page ? 100 : 0;
    g.DisplayTotRows = false;
    platform::TStringGrid grid;
    TSorvoQuery q(e.provider.get());
    q.xml = platform::TXMLDocument::FromXML(Definition(sql));
    q.SetStringGrid(&grid);
    q.Open("rep", "");
    q.ExecuteQuery();
    return static_cast<size_t>(grid.RowCount());
}

using benchraw::WalkMaria;
using benchraw::WalkPg;

std::string PageSql(const char* sql, int page) {
    return std::string(sql) +
           (page == 1 ? " LIMIT 100" : " LIMIT 100 OFFSET " + std::to_string((page - 1) * 100));
}

void Ours(benchmark::State& state, const char* server, const char* sql, int page) {
    Env& e = EnvOf(server);
    if (!e.ok) return state.SkipWithError("test server not running");
    double peak = 0;
    size_t lines = 0;
    for (auto _ : state) {
        PeakSampler sampler;
        lines = RunGrid(e, sql, page);
        benchmark::DoNotOptimize(lines);
        peak = sampler.Stop();
    }
    if (!page) state.counters["PeakBytes"] = peak;
    state.counters["GridLines"] = static_cast<double>(lines);
}

void RawPgRun(benchmark::State& state, const std::string& sql, bool counted) {
    Env& e = EnvOf("pg");
    if (!e.ok) return state.SkipWithError("PostgreSQL test server not running");
    PGconn* c = benchraw::ConnectPg(e.raw);
    double peak = 0;
    for (auto _ : state) {
        PeakSampler sampler;
        PGresult* r = PQexec(c, sql.c_str());
        benchmark::DoNotOptimize(WalkPg(r));
        peak = sampler.Stop();
        PQclear(r);
    }
    PQfinish(c);
    if (counted) state.counters["PeakBytes"] = peak;
}

void RawMariaRun(benchmark::State& state, const std::string& sql, bool counted) {
    Env& e = EnvOf("mariadb");
    if (!e.ok) return state.SkipWithError("MariaDB test server not running");
    MYSQL* m = benchraw::ConnectMaria(e.raw);
    if (!m) return state.SkipWithError("MariaDB test server refused the raw connection");
    double peak = 0;
    for (auto _ : state) {
        PeakSampler sampler;
        mysql_real_query(m, sql.c_str(), sql.size());
        MYSQL_RES* r = mysql_store_result(m);
        benchmark::DoNotOptimize(WalkMaria(r));
        peak = sampler.Stop();
        mysql_free_result(r);
    }
    mysql_close(m);
    if (counted) state.counters["PeakBytes"] = peak;
}

void BM_PgIviewGrid(benchmark::State& state) {
    Ours(state, "pg", kRowsPg, 0);
}
void BM_PgRawWalk(benchmark::State& state) {
    RawPgRun(state, kRowsPg, true);
}
void BM_MariaIviewGrid(benchmark::State& state) {
    Ours(state, "mariadb", kRowsMaria, 0);
}
void BM_MariaRawWalk(benchmark::State& state) {
    RawMariaRun(state, kRowsMaria, true);
}
void BM_PgIviewPage(benchmark::State& state) {
    Ours(state, "pg", kRowsPg, static_cast<int>(state.range(0)));
}
void BM_PgRawPage(benchmark::State& state) {
    RawPgRun(state, PageSql(kRowsPg, static_cast<int>(state.range(0))), false);
}
void BM_MariaIviewPage(benchmark::State& state) {
    Ours(state, "mariadb", kRowsMaria, static_cast<int>(state.range(0)));
}
void BM_MariaRawPage(benchmark::State& state) {
    RawMariaRun(state, PageSql(kRowsMaria, static_cast<int>(state.range(0))), false);
}

BENCHMARK(BM_PgIviewGrid)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PgRawWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MariaIviewGrid)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MariaRawWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PgIviewPage)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PgRawPage)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MariaIviewPage)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_MariaRawPage)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

QO_BENCH_RATIOS({"BM_PgIviewGrid", "BM_PgRawWalk"}, {"BM_MariaIviewGrid", "BM_MariaRawWalk"},
                {"BM_PgIviewPage/1", "BM_PgRawPage/1"}, {"BM_PgIviewPage/10", "BM_PgRawPage/10"},
                {"BM_PgIviewPage/100", "BM_PgRawPage/100"}, {"BM_PgIviewPage/1000", "BM_PgRawPage/1000"},
                {"BM_MariaIviewPage/1", "BM_MariaRawPage/1"}, {"BM_MariaIviewPage/10", "BM_MariaRawPage/10"},
                {"BM_MariaIviewPage/100", "BM_MariaRawPage/100"},
                {"BM_MariaIviewPage/1000", "BM_MariaRawPage/1000"})
