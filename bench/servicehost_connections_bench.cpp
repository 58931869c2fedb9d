// What a service call pays for its database connection, on the PostgreSQL and MariaDB test servers: the
// service host (its calls connecting through the host's connection pool, as qo_service runs them) beside
// a client of the database's own library that writes the same invoice itself.
//
//   SaveData of a numbered invoice, header and 3 grid rows, and header and 48 grid rows: one SaveData
//   call through the host over HTTP (a kept-alive client) against one transaction through libpq or
//   MariaDB Connector/C on a connection kept open (the number drawn from the sequence row, the header
//   and each grid row inserted, each statement a round trip of its own), in interleaved rounds.
//   32 clients at once: each of 32 threads makes the same SaveData of 3 rows through the host, against 32
//   threads each on a connection of its own writing the same transaction; per side the calls per second
//   (median and IQR of the rounds), the latency of one call (p50 and p99 over every round) and their
//   ratios.
//
// Command line: --rounds=N, --iterations=N (calls per side and round of the single-client rows),
// --kind=pg or --kind=mariadb (one server only), --without-pool (the host's calls open a connection each,
// as before the pool), --workers=N (the host's workers and pool size; by default the host's default, two
// per core the bench may run on), --rows=N (only the single-client row of N grid rows, for a profile of
// it). Needs the test servers (scripts/test-servers start; eval
// "$(scripts/test-servers env)").
#include <libpq-fe.h>
#include <mysql.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchHostSession.h"
#include "bench/BenchInvoiceBed.h"
#include "bench/BenchRounds.h"
#include "data/ConnectionPool.h"
#include "servicehost/HostSettings.h"
#include "tests/servicehost/HostFormSaveServerCases.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kClients = 32;

// The invoice form of the host's save tests without its change history: the host's save then writes what
// the raw side writes, the sequence row, the header and the grid rows.
std::string FormWithoutHistory() {
    std::string form = hostformsavetest::InvoiceForm();
    const std::string history = "<a6 tchng=\"Y\" track=\"t\" ausers=\"t\" aflds=\"t\"/>";
    form.erase(form.find(history), history.size());
    return form;
}

std::vector<hostformsavetest::Line> Lines(int n) {
    std::vector<hostformsavetest::Line> rows;
    for (int i = 1; i <= n; ++i) rows.push_back({"item" + std::to_string(i), "2", "1.50", "3.00"});
    return rows;
}

bool Saved(const std::string& answer) {
    return answer.find("{&quot;save&quot;: &quot;success&quot;}") != std::string::npos;
}

// One server's bed: the form's tables and user ann, a host of `workers` workers with a pool of as many
// connections (the host's defaults), logged in.
struct Bed {
    Bed(const std::string& kind, bool pooled, int workers) : kind(kind), pool(workers, 60) {
        bed = benchinvoice::InvoiceBed(kind, FormWithoutHistory(), settings, error);
        if (!bed) return;
        host.Start(bed->Folder(), workers, error, pooled ? &pool : nullptr);
    }
    std::string SaveRequest(int rows) const {
        return "<root " + host.session + ">" +
               hostformsavetest::Data(hostformsavetest::Header("100"), Lines(rows)) + "</root>";
    }
    std::string kind, error;
    testsupport::ServerSettings settings;
    std::unique_ptr<sessiontest::Bed> bed;
    TConnectionPool pool;  // outlives the host's calls
    benchhost::HostSession host;
};

// A client that writes the invoice itself through the database's own library, on a connection it keeps
// open: the number from the sequence row, the header, the grid rows, in one transaction. Its record ids
// come from a range of its own.
class RawClient {
public:
    explicit RawClient(const Bed& b) : pg_(b.kind == "postgre") {
        static std::atomic<long long> clients{0};
        const long long client = clients++;
        nextId_ = 100000000 + client * 1000000;
        nextRowId_ = 500000000 + client * 10000000;
        const testsupport::ServerSettings& s = b.settings;
        if (pg_) {
            const std::string port = std::to_string(s.port);
            const char* keys[] = {"host", "port", "user", "password", "dbname", nullptr};
            const char* vals[] = {s.host.c_str(),     port.c_str(),       s.user.c_str(),
                                  s.password.c_str(), s.database.c_str(), nullptr};
            pq_ = PQconnectdbParams(keys, vals, 0);
            if (PQstatus(pq_) != CONNECTION_OK) failure = PQerrorMessage(pq_);
            Pq("set search_path to " + b.bed->db.name(), {});
        } else {
            my_ = mysql_init(nullptr);
            if (!mysql_real_connect(my_, s.host.c_str(), s.user.c_str(), s.password.c_str(),
                                    b.bed->db.name().c_str(), static_cast<unsigned>(s.port), nullptr, 0))
                failure = mysql_error(my_);
        }
    }
    ~RawClient() {
        if (pq_) PQfinish(pq_);
        if (my_) mysql_close(my_);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // One invoice of `rows` grid rows; false (with `failure` set) when a statement failed.
    bool Save(int rows) {
        const std::string id = std::to_string(nextId_++);
        if (pg_) {
            Pq("begin", {});
            const std::string number =
                Pq("update sequence set lastno = lastno + 1 where transtype = $1 returning lastno", {"sinv"});
            Pq("insert into sinv (sinvid, cancel, username, modifiedon, createdby, createdon, docno, "
               "docdate, "
               "amount, customer) values ($1, 'F', $2, now(), $2, now(), $3, $4, $5, $6)",
               {id, "ann", "INV/" + number, "2024-03-05", "100", "55"});
            for (int r = 1; r <= rows; ++r)
                Pq("insert into sinvdet (sinvdetid, sinvid, sinvdetrow, item, qty, price, ltotal) values "
                   "($1, "
                   "$2, $3, $4, $5, $6, $7)",
                   {std::to_string(nextRowId_++), id, std::to_string(r), "item" + std::to_string(r), "2",
                    "1.50", "3.00"});
            Pq("commit", {});
        } else {
            My("start transaction");
            My("update sequence set lastno = lastno + 1 where transtype = 'sinv'");
            const std::string number = My("select lastno from sequence where transtype = 'sinv'");
            My("insert into sinv (sinvid, cancel, username, modifiedon, createdby, createdon, docno, "
               "docdate, "
               "amount, customer) values (" +
               id + ", 'F', 'ann', now(), 'ann', now(), 'INV/" + number + "', '2024-03-05', 100, 55)");
            for (int r = 1; r <= rows; ++r)
                My("insert into sinvdet (sinvdetid, sinvid, sinvdetrow, item, qty, price, ltotal) values (" +
                   std::to_string(nextRowId_++) + ", " + id + ", " + std::to_string(r) + ", 'item" +
                   std::to_string(r) + "', 2, 1.50, 3.00)");
            My("commit");
        }
        return failure.empty();
    }
    std::string failure;

private:
    // Runs one statement with text parameters; answers the first value of its result.
    std::string Pq(const std::string& sql, const std::vector<std::string>& params) {
        if (!failure.empty()) return {};
        std::vector<const char*> values;
        for (const std::string& p : params) values.push_back(p.c_str());
        PGresult* r = PQexecParams(pq_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                                   nullptr, nullptr, 0);
        std::string first;
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0) first = PQgetvalue(r, 0, 0);
        if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
            failure = PQresultErrorMessage(r);
        PQclear(r);
        return first;
    }
    std::string My(const std::string& sql) {
        if (!failure.empty()) return {};
        if (mysql_real_query(my_, sql.data(), sql.size()) != 0) {
            failure = mysql_error(my_);
            return {};
        }
        std::string first;
        if (MYSQL_RES* rows = mysql_store_result(my_)) {
            if (MYSQL_ROW row = mysql_fetch_row(rows); row && row[0]) first = row[0];
            mysql_free_result(rows);
        }
        return first;
    }

    bool pg_;
    PGconn* pq_ = nullptr;
    MYSQL* my_ = nullptr;
    long long nextId_ = 0, nextRowId_ = 0;
};

struct Client : benchhost::Client {
    Client(const Bed& b, int rows)
        : benchhost::Client(b.host.url, "SaveData", {{"xml", b.SaveRequest(rows)}}) {}
};

// The single-client rows: one SaveData of `rows` grid rows against the raw transaction.
bool SaveRow(Bed& b, int rows, const benchrounds::Options& options) {
    Client client(b, rows);
    RawClient raw(b);
    std::string failure = raw.failure;
    const std::string label = "SaveData, header and " + std::to_string(rows) + " grid rows, " + b.kind +
                              " (ours: the host over HTTP; raw: one transaction on an open connection)";
    benchrounds::Compare(
        label.c_str(), options, rows > 10 ? 5 : 10,
        [&] {
            if (!client.Call() || !Saved(client.answer)) failure = client.answer.substr(0, 2000);
        },
        [&] {
            if (!raw.Save(rows)) failure = raw.failure;
        });
    if (!failure.empty()) std::printf("  failed: %s\n", failure.c_str());
    return failure.empty();
}

// The time of `calls` calls of `side(client)` on each of kClients threads released together, with the
// latency of every call appended to `latencies`; answers the calls per second.
template <class Side>
double Concurrently(int calls, std::vector<double>& latencies, Side&& side) {
    std::vector<std::vector<double>> mine(kClients);
    std::latch ready(kClients), go(1);
    std::vector<std::thread> threads;
    for (int c = 0; c < kClients; ++c)
        threads.emplace_back([&, c] {
            ready.count_down();
            go.wait();
            for (int i = 0; i < calls; ++i) {
                const Clock::time_point t0 = Clock::now();
                side(c);
                mine[static_cast<size_t>(c)].push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            }
        });
    ready.wait();
    const Clock::time_point start = Clock::now();
    go.count_down();
    for (std::thread& t : threads) t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (const auto& m : mine) latencies.insert(latencies.end(), m.begin(), m.end());
    return kClients * calls / seconds;
}

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
}

// The 32-client row: calls per second and latency of the host's SaveData of 3 rows against 32 raw
// clients.
bool ClientsRow(Bed& b, const benchrounds::Options& options) {
    const int rounds = std::min(options.rounds, 11);
    const int calls = options.iterations > 0 ? options.iterations : 10;
    std::vector<std::unique_ptr<Client>> clients;
    std::vector<std::unique_ptr<RawClient>> raws;
    std::string failure;
    for (int c = 0; c < kClients; ++c) {
        clients.push_back(std::make_unique<Client>(b, 3));
        raws.push_back(std::make_unique<RawClient>(b));
        if (failure.empty()) failure = raws.back()->failure;
    }
    std::atomic<bool> failed{false};
    std::vector<std::string> failures(kClients);
    const auto ours = [&](int index) {
        Client& client = *clients[static_cast<size_t>(index)];
        if (!client.Call() || !Saved(client.answer)) {
            failures[static_cast<size_t>(index)] = client.answer.substr(0, 2000);
            failed = true;
        }
    };
    const auto raw = [&](int index) {
        RawClient& r = *raws[static_cast<size_t>(index)];
        if (!r.Save(3)) {
            failures[static_cast<size_t>(index)] = r.failure;
            failed = true;
        }
    };
    std::vector<double> oursRates, rawRates, oursLatency, rawLatency, ratios;
    // One round of each side first, not counted: the host's pool fills, both sides' pages are touched.
    Concurrently(1, oursLatency, ours);
    Concurrently(1, rawLatency, raw);
    oursLatency.clear();
    rawLatency.clear();
    for (int r = 0; r < rounds && !failed && failure.empty(); ++r) {
        double o = 0, w = 0;
        if (r % 2 == 0) {
            o = Concurrently(calls, oursLatency, ours);
            w = Concurrently(calls, rawLatency, raw);
        } else {
            w = Concurrently(calls, rawLatency, raw);
            o = Concurrently(calls, oursLatency, ours);
        }
        oursRates.push_back(o);
        rawRates.push_back(w);
        ratios.push_back(w / o);
    }
    for (const std::string& f : failures)
        if (failure.empty() && !f.empty()) failure = f;
    if (!failure.empty()) {
        std::printf("%d clients, %s: failed: %s\n", kClients, b.kind.c_str(), failure.c_str());
        return false;
    }
    const benchrounds::Spread o = benchrounds::SpreadOf(oursRates), w = benchrounds::SpreadOf(rawRates),
                              q = benchrounds::SpreadOf(ratios);
    const double o50 = Percentile(oursLatency, 0.5), o99 = Percentile(oursLatency, 0.99);
    const double w50 = Percentile(rawLatency, 0.5), w99 = Percentile(rawLatency, 0.99);
    std::printf(
        "%d clients, SaveData of 3 grid rows, %s, %d rounds of %d calls per client: ours %.0f calls/s (IQR "
        "%.0f-%.0f), p50 %.1f ms, p99 %.1f ms (p99/p50 %.2f); raw %.0f calls/s (IQR %.0f-%.0f), p50 %.1f ms, "
        "p99 %.1f ms (p99/p50 %.2f); ratio raw/ours calls/s %.2f (IQR %.2f-%.2f), p50 %.2f, p99 %.2f\n",
        kClients, b.kind.c_str(), rounds, calls, o.median, o.q1, o.q3, o50, o99, o99 / o50, w.median, w.q1,
        w.q3, w50, w99, w99 / w50, w.median / o.median, q.q1, q.q3, o50 / w50, o99 / w99);
    std::fflush(stdout);
    return true;
}

double LoadAverage() {
    double load = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = 0;
        std::fclose(f);
    }
    return load;
}

}  // namespace

int main(int argc, char** argv) {
    const benchrounds::Options options = benchrounds::ParseOptions(argc, argv);
    bool pooled = true;
    int workers = DefaultWorkers();
    std::vector<std::string> kinds = {"postgre", "mariadb"};
    int onlyRows = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--without-pool") == 0) pooled = false;
        if (std::strcmp(argv[i], "--kind=pg") == 0) kinds = {"postgre"};
        if (std::strcmp(argv[i], "--kind=mariadb") == 0) kinds = {"mariadb"};
        if (std::strncmp(argv[i], "--workers=", 10) == 0) workers = std::max(1, std::atoi(argv[i] + 10));
        if (std::strncmp(argv[i], "--rows=", 7) == 0) onlyRows = std::max(1, std::atoi(argv[i] + 7));
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    int failures = 0;
    for (const std::string& kind : kinds) {
        Bed b(kind, pooled, workers);
        if (!b.error.empty()) {
            std::printf("%s: %s\n", kind.c_str(), b.error.c_str());
            ++failures;
            continue;
        }
        std::printf("%s, the host's %d workers' calls %s; load average %.2f\n", kind.c_str(), workers,
                    pooled ? "connecting through a pool of as many" : "opening a connection each",
                    LoadAverage());
        if (onlyRows > 0) {
            failures += SaveRow(b, onlyRows, options) ? 0 : 1;
        } else {
            for (int rows : {3, 48}) failures += SaveRow(b, rows, options) ? 0 : 1;
            failures += ClientsRow(b, options) ? 0 : 1;
        }
        std::printf("load average %.2f\n", LoadAverage());
    }
    curl_global_cleanup();
    return failures;
}
