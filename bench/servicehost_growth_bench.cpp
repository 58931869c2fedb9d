// Reads that keep their speed as a deployment's data grows, through the service host on the PostgreSQL
// and MariaDB test servers: a 3-row save of the numbered invoice, whose customer field checks its value
// against a list of the customers, and a run of the invoice lines' iview (JSON) with a number parameter
// compared with the invoice's amount (indexed, as a deployment indexes the column its iview filters by),
// and a blank form load, ordinary and fast, each on a fresh deployment and on one whose customers, invoices
// and lines grew by 100,000 records (three lines each, of other amounts). Each deployment has its own host,
// both started before the runs, so that the runs of the two can be interleaved (--benchmark_repetitions=N
// --benchmark_enable_random_interleaving=true); the ratio grown / fresh is printed (target: at most 1.2; the
// ordinary form load answers every customer, so its ratio is that of its answer's size). Needs the test
// servers (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/BenchHostSession.h"
#include "bench/BenchInvoiceBed.h"
#include "bench/BenchRatio.h"
#include "services/IviewService.h"
#include "tests/servicehost/HostStatementCountServerCases.h"

namespace {

using hostformsavetest::Data;
using hostformsavetest::Header;

constexpr int kGrowth = 100000;

struct Deployment {
    Deployment(const std::string& k, int records) : kind(k) {
        bed = benchinvoice::InvoiceBed(kind, hostformsavetest::InvoiceForm(), settings, error);
        if (!bed) return;
        db::IDbConnection& a = bed->db.admin();
        a.ExecuteDirect("create index sinv_amount on sinv (amount)");
        hostiviewtest::StoreIview(a);
        if (records > 0) hoststatementtest::Grow(a, kind, 1, records);
        RegisterIviewService(host.registry, bed->Folder(), &pool);
        host.Start(bed->Folder(), 4, error, &pool);
        if (!error.empty()) return;
        // Two invoices the iview shows, of amounts above the saves' own (100).
        for (const char* amount : {"900", "950"}) {
            benchhost::Client seed(host.url, "SaveData", {{"xml", SaveRequest(amount)}});
            if (!seed.Call() || !Saved(seed.answer)) error = "seed save: " + seed.answer;
        }
    }
    std::string SaveRequest(const std::string& amount = "100") const {
        return "<root " + host.session + ">" +
               Data(Header(amount), {{"pen", "2", "1.50", "3.00"},
                                     {"ink", "3", "2.00", "6.00"},
                                     {"pad", "1", "4.00", "4.00"}}) +
               "</root>";
    }
    // The RunIview envelope as a client posts it: the request escaped in the xml argument.
    std::string IviewEnvelope() const {
        const std::string request = "<root " + host.session +
                                    " iview=\"sinvlines\" output=\"json\"><params><p param=\"minamount\" "
                                    "value=\"500\" datatype=\"n\"/></params></root>";
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
               "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><RunIview><xml>" +
               platform::StringReplace(
                   platform::StringReplace(
                       platform::StringReplace(request, "&", "&amp;", platform::rfReplaceAll), "<", "&lt;",
                       platform::rfReplaceAll),
                   ">", "&gt;", platform::rfReplaceAll) +
               "</xml></RunIview></soap:Body></soap:Envelope>";
    }
    static bool Saved(const std::string& answer) {
        return answer.find("{&quot;save&quot;: &quot;success&quot;}") != std::string::npos;
    }
    std::string kind, error;
    testsupport::ServerSettings settings;
    std::unique_ptr<sessiontest::Bed> bed;
    TConnectionPool pool{4, 60};
    benchhost::HostSession host;
};

Deployment& DeploymentOf(const std::string& kind, bool grown) {
    static Deployment pg("postgre", 0), pgGrown("postgre", kGrowth), maria("mariadb", 0),
        mariaGrown("mariadb", kGrowth);
    return kind == "postgre" ? (grown ? pgGrown : pg) : (grown ? mariaGrown : maria);
}

bool Ready(benchmark::State& state, const Deployment& d) {
    if (d.error.empty()) return true;
    state.SkipWithError(d.error.c_str());
    return false;
}

// A 3-row save on the deployment of range(0) grown records.
void BM_HostSaveOnGrown(benchmark::State& state, const std::string& kind) {
    Deployment& d = DeploymentOf(kind, state.range(0) > 0);
    if (!Ready(state, d)) return;
    benchhost::Client client(d.host.url, "SaveData", {{"xml", d.SaveRequest()}});
    for (auto _ : state)
        if (!client.Call() || !Deployment::Saved(client.answer)) {
            state.SkipWithError(client.answer.c_str());
            return;
        }
    state.SetItemsProcessed(state.iterations());
}

// The iview's run on the deployment of range(0) grown records: its two invoices of four lines.
void BM_HostIviewOnGrown(benchmark::State& state, const std::string& kind) {
    Deployment& d = DeploymentOf(kind, state.range(0) > 0);
    if (!Ready(state, d)) return;
    benchhost::Poster client("http://" + d.host.address + "/soap/Iview", "text/xml; charset=utf-8",
                             d.IviewEnvelope());
    for (auto _ : state)
        if (!client.Call() || client.answer.find("Grand Total") == std::string::npos) {
            state.SkipWithError(client.answer.substr(0, 300).c_str());
            return;
        }
    state.SetItemsProcessed(state.iterations());
}

// A blank form load on the deployment of range(0) grown records (range(1): the fast operation). The
// ordinary load answers the customer field's list whole, a drop-down item per customer; the fast one
// leaves the list to the field's paged choices.
void BM_HostFormLoadOnGrown(benchmark::State& state, const std::string& kind) {
    Deployment& d = DeploymentOf(kind, state.range(0) > 0);
    if (!Ready(state, d)) return;
    const std::string op = state.range(1) ? "FastDoFormLoad" : "DoFormLoad";
    benchhost::Client client(
        d.host.url, op,
        {{"xml", "<root " + d.host.session + " recordid=\"0\" transid=\"sinv\" act=\"open\"/>"},
         {"sxml", ""}});
    size_t bytes = 0;
    for (auto _ : state) {
        if (!client.Call() || client.answer.find("DC1") == std::string::npos) {
            state.SkipWithError(client.answer.substr(0, 300).c_str());
            return;
        }
        bytes = client.answer.size();
    }
    state.counters["answer_bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations());
}

#define QO_GROWTH_BENCHES(kind, tag)                                  \
    BENCHMARK_CAPTURE(BM_HostSaveOnGrown, tag, std::string(kind))     \
        ->Arg(0)                                                      \
        ->Arg(kGrowth)                                                \
        ->Unit(benchmark::kMillisecond);                              \
    BENCHMARK_CAPTURE(BM_HostIviewOnGrown, tag, std::string(kind))    \
        ->Arg(0)                                                      \
        ->Arg(kGrowth)                                                \
        ->Unit(benchmark::kMillisecond);                              \
    BENCHMARK_CAPTURE(BM_HostFormLoadOnGrown, tag, std::string(kind)) \
        ->Args({0, 0})                                                \
        ->Args({kGrowth, 0})                                          \
        ->Args({0, 1})                                                \
        ->Args({kGrowth, 1})                                          \
        ->Unit(benchmark::kMillisecond);

QO_GROWTH_BENCHES("postgre", pg)
QO_GROWTH_BENCHES("mariadb", mariadb)

}  // namespace

QO_BENCH_RATIOS({"BM_HostSaveOnGrown/pg/100000", "BM_HostSaveOnGrown/pg/0"},
                {"BM_HostIviewOnGrown/pg/100000", "BM_HostIviewOnGrown/pg/0"},
                {"BM_HostFormLoadOnGrown/pg/100000/0", "BM_HostFormLoadOnGrown/pg/0/0"},
                {"BM_HostFormLoadOnGrown/pg/100000/1", "BM_HostFormLoadOnGrown/pg/0/1"},
                {"BM_HostSaveOnGrown/mariadb/100000", "BM_HostSaveOnGrown/mariadb/0"},
                {"BM_HostIviewOnGrown/mariadb/100000", "BM_HostIviewOnGrown/mariadb/0"},
                {"BM_HostFormLoadOnGrown/mariadb/100000/0", "BM_HostFormLoadOnGrown/mariadb/0/0"},
                {"BM_HostFormLoadOnGrown/mariadb/100000/1", "BM_HostFormLoadOnGrown/mariadb/0/1"})
