// The dependent-field refresh and the new grid row of the form service on the PostgreSQL and MariaDB test
// servers, on an invoice form of 100 fields (the numbered invoice, a header field twice = amount * 2 and 86
// further header fields the client sends with their values): GetDepentendFieldValues of the changed amount
// and its quick twin (the structure's field lists name the amount, the number and the grid's four fields),
// and AddGridRowValues after 1,000 submitted grid rows, each through the service host over HTTP with a
// kept-alive client and through the facade in this process, against the transaction controller's
// TValidate.RefreshField called in-process on the same fields of a call already bound and filled (the
// amount's dependant; the new row's fields and the grid dependant). Calls per second (items) and the ratios
// printed: the quick twin at most half the ordinary operation's time (quick / ordinary <= 0.5), each
// operation against the refresh alone, and the host against the facade. The dependents run with every
// header value sent and, tagged "_listed", with the invoice's own values only (on the quick path each sent
// value's field is loaded, listed or not). Run with
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true for interleaved medians. Needs the
// test servers (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/BenchHostSession.h"
#include "bench/BenchInvoiceBed.h"
#include "bench/BenchRatio.h"
#include "platform/Concat.h"
#include "services/uKMVTStruct.h"
#include "services/uKMVTStructObj.h"
#include "tests/servicehost/HostDependentsServerCases.h"
#include "transactions/uValidate.h"

namespace {

using hostformsavetest::Data;
using hostformsavetest::Header;
using hostformsavetest::Line;

constexpr int kExtraFields = 86;  // with the invoice's 14 fields: a form of 100 fields

// The invoice with twice = amount * 2 (the amount's dependant) and the further header fields x1, x2, ...:
// odd ones texts, even ones numbers of 2 decimals, all entered and optional.
std::string BenchForm() {
    std::string x = hostdependentstest::DependentsForm();
    std::string extra;
    for (int i = 1; i <= kExtraFields; ++i) {
        const std::string n = platform::Concat("x", std::to_string(i));
        const bool number = i % 2 == 0;
        extra += "<" + n + " cat=\"field\" dcno=\"1\"><a1>" + n + "</a1><a2>" + n + "</a2><a3>" +
                 (number ? "Numeric" : "Character") + "</a3><a4>20</a4><a5>" + (number ? "2" : "0") +
                 "</a5><a6>Accept</a6><a7/><a9>True</a9><a12>True</a12><a15>True</a15></" + n + ">";
    }
    x.insert(x.find("<dc2 "), extra);
    return x;
}

std::string ExtraValue(int i) {
    return i % 2 == 0 ? std::to_string(i) + ".50" : "text" + std::to_string(i);
}

std::string ExtraValues() {
    std::string out;
    for (int i = 1; i <= kExtraFields; ++i) {
        const std::string n = platform::Concat("x", std::to_string(i));
        out += "<" + n + ">" + ExtraValue(i) + "</" + n + ">";
    }
    return out;
}

std::vector<Line> Lines(int n) {
    std::vector<Line> rows;
    for (int i = 1; i <= n; ++i) rows.push_back({"item" + std::to_string(i), "2", "1.50", "3.00"});
    return rows;
}

// The client's structure XML of the quick path: the invoice's field lists.
const std::string kStructure =
    "<root><sinv cat=\"tstruct\" wsflds=\"true~amount,docno~~dc2`item,dc2`qty,dc2`price,dc2`ltotal\" "
    "nonsaveflds=\"\"/></root>";

struct DependentsBed {
    explicit DependentsBed(const std::string& k) : kind(k) {
        bed = benchinvoice::InvoiceBed(kind, BenchForm(), settings, error);
        if (!bed) return;
        host.Start(bed->Folder(), 4, error);
        session = host.session;
    }
    // The changed amount of a new invoice with two lines, with the values of the further fields or without.
    std::string DependentsRequest(bool all) const {
        return "<root " + session + " recordid=\"0\" transid=\"sinv\" field=\"amount\">" +
               Data(Header("100") + (all ? ExtraValues() : std::string()), Lines(2)) + "</root>";
    }
    // A new row after `rows` submitted ones.
    std::string AddRowRequest(int rows) const {
        return "<root " + session + " recordid=\"0\" transid=\"sinv\" dcname=\"2\" rowno=\"" +
               std::to_string(rows + 1) + "\">" + Data(Header("100") + ExtraValues(), Lines(rows)) +
               "</root>";
    }
    std::string kind, error, session;
    testsupport::ServerSettings settings;
    std::unique_ptr<sessiontest::Bed> bed;
    benchhost::HostSession host;
};

DependentsBed& BedOf(const std::string& kind) {
    static DependentsBed pg("postgre"), maria("mariadb");
    return kind == "postgre" ? pg : maria;
}

bool Ready(benchmark::State& state, const DependentsBed& b) {
    if (b.error.empty()) return true;
    state.SkipWithError(b.error.c_str());
    return false;
}

// An answer carrying data and no error, as the facade returns it or inside the SOAP envelope.
bool Answered(const std::string& answer) {
    return answer.find("DC") != std::string::npos && answer.find("error") == std::string::npos;
}

// A kept-alive SOAP client of one operation, the request and structure in its first two parameters.
struct Client : benchhost::Client {
    Client(const DependentsBed& b, const std::string& op, const std::string& request, const std::string& sxml)
        : benchhost::Client(b.host.url, op, Arguments(op, request, sxml)) {}
    static platform::TSoapArguments Arguments(const std::string& op, const std::string& request,
                                              const std::string& sxml) {
        platform::TSoapArguments args;
        for (const TKMVTStructOperation& o : KMVTStructOperations())
            if (o.name == op)
                for (size_t i = 0; i < o.params.size(); ++i)
                    args.push_back({o.params[i], i == 0 ? request : i == 1 ? sxml : std::string()});
        return args;
    }
};

void RunHost(benchmark::State& state, DependentsBed& b, const std::string& op, const std::string& request,
             const std::string& sxml) {
    Client client(b, op, request, sxml);
    for (auto _ : state)
        if (!client.Call() || !Answered(client.answer)) {
            state.SkipWithError(client.answer.substr(0, 300).c_str());
            return;
        }
    state.SetItemsProcessed(state.iterations());
}

void RunFacade(benchmark::State& state, DependentsBed& b, bool addRow, const std::string& request,
               const std::string& sxml) {
    TKMVTStruct facade(b.bed->Folder());
    for (auto _ : state) {
        const std::string answer =
            addRow ? facade.AddGridRowValues(request, sxml) : facade.GetDepentendFieldValues(request, sxml);
        if (!Answered(answer)) {
            state.SkipWithError(answer.substr(0, 300).c_str());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// `all`: the request carries every header value (the 86 further fields too); otherwise only those of the
// numbered invoice, the fields the quick lists name among them.
void BM_HostDependents(benchmark::State& state, const std::string& kind, bool all) {
    DependentsBed& b = BedOf(kind);
    if (Ready(state, b)) RunHost(state, b, "GetDepentendFieldValues", b.DependentsRequest(all), "");
}

void BM_HostQuickDependents(benchmark::State& state, const std::string& kind, bool all) {
    DependentsBed& b = BedOf(kind);
    if (Ready(state, b)) RunHost(state, b, "GetDepentendFieldValues", b.DependentsRequest(all), kStructure);
}

void BM_FacadeDependents(benchmark::State& state, const std::string& kind, bool all) {
    DependentsBed& b = BedOf(kind);
    if (Ready(state, b)) RunFacade(state, b, false, b.DependentsRequest(all), "");
}

void BM_FacadeQuickDependents(benchmark::State& state, const std::string& kind, bool all) {
    DependentsBed& b = BedOf(kind);
    if (Ready(state, b)) RunFacade(state, b, false, b.DependentsRequest(all), kStructure);
}

void BM_HostAddRow(benchmark::State& state, const std::string& kind) {
    DependentsBed& b = BedOf(kind);
    if (Ready(state, b))
        RunHost(state, b, "AddGridRowValues", b.AddRowRequest(static_cast<int>(state.range(0))), "");
}

void BM_FacadeAddRow(benchmark::State& state, const std::string& kind) {
    DependentsBed& b = BedOf(kind);
    if (Ready(state, b)) RunFacade(state, b, true, b.AddRowRequest(static_cast<int>(state.range(0))), "");
}

// A controller bound to the form, holding the header values and `rows` grid rows.
std::unique_ptr<dbcallservertest::Caller> Filled(DependentsBed& b, int rows) {
    auto c = std::make_unique<dbcallservertest::Caller>(b.bed->db, b.kind, b.settings.password, BenchForm());
    c->session.dbm->gf->DoDebug->Msg = nullptr;
    TDbCall& call = *c->call;
    call.SubmitValue("docno", "", "", 0, 0, 0);
    call.SubmitValue("docdate", "05/03/2024", "", 0, 0, 0);
    call.SubmitValue("amount", "100", "", 0, 0, 0);
    call.SubmitValue("customer", "Acme", "", 55, 0, 0);
    for (int i = 1; i <= kExtraFields; ++i)
        call.SubmitValue(platform::Concat("x", std::to_string(i)), ExtraValue(i), "", 0, 0, 0);
    for (const Line& l : Lines(rows)) {
        call.SubmitValue("item", l.item, "", 0, 0, 0);
        call.SubmitValue("qty", l.qty, "", 0, 0, 0);
        call.SubmitValue("price", l.price, "", 0, 0, 0);
        call.SubmitValue("ltotal", l.total, "", 0, 0, 0);
        call.SubmitValue("sinvdetrow", "", "", 0, 0, 0);
    }
    return c;
}

// The amount's dependant recomputed in-process.
void BM_RawRefreshDependents(benchmark::State& state, const std::string& kind) {
    DependentsBed& b = BedOf(kind);
    if (!Ready(state, b)) return;
    const auto c = Filled(b, 2);
    TDbCall& call = *c->call;
    TFld* twice = call.Struct->GetField("twice");
    for (auto _ : state) benchmark::DoNotOptimize(call.Validate->RefreshField(twice, 1, true));
    state.SetItemsProcessed(state.iterations());
}

// The new row's grid fields and the grid dependant recomputed in-process.
void BM_RawRefreshAddRow(benchmark::State& state, const std::string& kind) {
    DependentsBed& b = BedOf(kind);
    if (!Ready(state, b)) return;
    const int rows = static_cast<int>(state.range(0));
    const auto c = Filled(b, rows);
    TDbCall& call = *c->call;
    TStructDef& def = *call.Struct;
    std::vector<TFld*> grid;
    for (const auto& f : def.flds)
        if (f->FrameNo == 2) grid.push_back(f.get());
    TFld* twice = def.GetField("twice");
    TValidate& v = *call.Validate;
    for (auto _ : state) {
        v.RegRow(2, rows + 1);
        for (TFld* f : grid) benchmark::DoNotOptimize(v.RefreshField(f, rows + 1, true));
        benchmark::DoNotOptimize(v.RefreshField(twice, 1, true));
    }
    state.SetItemsProcessed(state.iterations());
}

#define QO_DEPENDENTS_BENCH(name, tag, kind, all) \
    BENCHMARK_CAPTURE(name, tag, std::string(kind), all)->UseRealTime()->Unit(benchmark::kMillisecond);
#define QO_ADDROW_BENCH(name, tag, kind) \
    BENCHMARK_CAPTURE(name, tag, std::string(kind))->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);
#define QO_DEPENDENTS_BENCHES(kind, tag)                                     \
    QO_DEPENDENTS_BENCH(BM_HostDependents, tag, kind, true)                  \
    QO_DEPENDENTS_BENCH(BM_HostQuickDependents, tag, kind, true)             \
    QO_DEPENDENTS_BENCH(BM_FacadeDependents, tag, kind, true)                \
    QO_DEPENDENTS_BENCH(BM_FacadeQuickDependents, tag, kind, true)           \
    QO_DEPENDENTS_BENCH(BM_HostDependents, tag##_listed, kind, false)        \
    QO_DEPENDENTS_BENCH(BM_HostQuickDependents, tag##_listed, kind, false)   \
    QO_DEPENDENTS_BENCH(BM_FacadeDependents, tag##_listed, kind, false)      \
    QO_DEPENDENTS_BENCH(BM_FacadeQuickDependents, tag##_listed, kind, false) \
    BENCHMARK_CAPTURE(BM_RawRefreshDependents, tag, std::string(kind))       \
        ->UseRealTime()                                                      \
        ->Unit(benchmark::kMillisecond);                                     \
    QO_ADDROW_BENCH(BM_HostAddRow, tag, kind)                                \
    QO_ADDROW_BENCH(BM_FacadeAddRow, tag, kind)                              \
    QO_ADDROW_BENCH(BM_RawRefreshAddRow, tag, kind)

QO_DEPENDENTS_BENCHES("postgre", pg)
QO_DEPENDENTS_BENCHES("mariadb", mariadb)

}  // namespace

QO_BENCH_RATIOS({"BM_HostQuickDependents/pg", "BM_HostDependents/pg"},
                {"BM_HostQuickDependents/pg_listed", "BM_HostDependents/pg_listed"},
                {"BM_FacadeQuickDependents/pg", "BM_FacadeDependents/pg"},
                {"BM_FacadeQuickDependents/pg_listed", "BM_FacadeDependents/pg_listed"},
                {"BM_HostDependents/pg", "BM_RawRefreshDependents/pg"},
                {"BM_HostQuickDependents/pg", "BM_RawRefreshDependents/pg"},
                {"BM_HostAddRow/pg/1000", "BM_RawRefreshAddRow/pg/1000"},
                {"BM_HostDependents/pg", "BM_FacadeDependents/pg"},
                {"BM_HostAddRow/pg/1000", "BM_FacadeAddRow/pg/1000"},
                {"BM_HostQuickDependents/mariadb", "BM_HostDependents/mariadb"},
                {"BM_HostQuickDependents/mariadb_listed", "BM_HostDependents/mariadb_listed"},
                {"BM_FacadeQuickDependents/mariadb", "BM_FacadeDependents/mariadb"},
                {"BM_FacadeQuickDependents/mariadb_listed", "BM_FacadeDependents/mariadb_listed"},
                {"BM_HostDependents/mariadb", "BM_RawRefreshDependents/mariadb"},
                {"BM_HostQuickDependents/mariadb", "BM_RawRefreshDependents/mariadb"},
                {"BM_HostAddRow/mariadb/1000", "BM_RawRefreshAddRow/mariadb/1000"},
                {"BM_HostDependents/mariadb", "BM_FacadeDependents/mariadb"},
                {"BM_HostAddRow/mariadb/1000", "BM_FacadeAddRow/mariadb/1000"})
