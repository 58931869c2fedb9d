// The save of a task's form through the task-action object on the PostgreSQL and MariaDB test servers,
// set beside the transaction controller's own save of the same values: a stored invoice with 20 more
// header values and one grid row, its process's make row naming it; each round loads the record, submits the
// 20 values and validates and saves them (committed). BM_SaveForm goes through the task action's request
// (payload, request XML, form data object, access check); BM_ControllerSave submits the same values to a
// controller directly. Target: within 1.5×. Needs the test servers (scripts/test-servers start;
// eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "platform/Concat.h"
#include "tests/services/QoPEGActionsServerCases.h"
#include "tests/support/TestServers.h"

namespace {

constexpr int kExtraFields = 17;  // with docdate, amount and rate: 20 values

// The invoice form with 17 more text fields in its header.
std::string WideForm() {
    std::string extra;
    for (int i = 1; i <= kExtraFields; ++i) {
        const std::string n = platform::Concat("f", std::to_string(i));
        extra +=
            "<" + n + " cat=\"field\" dcno=\"1\"><a1>" + n + "</a1><a2>" + n +
            "</a2><a3>Character</a3><a4>40</a4><a5>0</a5><a6>Accept</a6><a7/><a9>True</a9><a12>True</a12></" +
            n + ">";
    }
    std::string form = dbcallservertest::InvoiceForm();
    form.insert(form.find("<dc2 "), extra);
    return form;
}

// The 20 header values of round `round` (docno, the key, keeps its value).
std::vector<std::pair<std::string, std::string>> Values(int round) {
    const std::string r = std::to_string(round % 1000);
    std::vector<std::pair<std::string, std::string>> v = {
        {"docdate", "05/03/2024"}, {"amount", "8" + r}, {"rate", r}};
    for (int i = 1; i <= kExtraFields; ++i) v.push_back({platform::Concat("f", std::to_string(i)), "v" + r});
    return v;
}

struct Bench {
    std::string kind, error;
    testsupport::ServerSettings settings;
    std::unique_ptr<dbmtest::TestDb> db;
    double record = 0;
    platform::TXMLDocument form = platform::TXMLDocument::FromXML(WideForm());

    explicit Bench(const std::string& k) : kind(k) {
        const auto s = testsupport::ServerFromEnv(kind == "postgre" ? "pg" : "mariadb");
        if (!s) {
            error = "no test server settings";
            return;
        }
        settings = *s;
        db = std::make_unique<dbmtest::TestDb>(settings, kind);
        record = qopegactionstest::Fixture(*db, kind, settings.password, WideForm());
    }
};

Bench& BenchOf(const std::string& kind) {
    static Bench pg("postgre"), maria("mariadb");
    return kind == "postgre" ? pg : maria;
}

void BM_SaveForm(benchmark::State& state, const std::string& kind) {
    Bench& b = BenchOf(kind);
    if (!b.error.empty()) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    int round = 0;
    for (auto _ : state) {
        qopegactionstest::Action x(*b.db, kind, b.settings.password);
        x.call.gf().DoDebug->Msg = nullptr;
        platform::TJSONValue user = platform::TJSONValue::object();
        for (const auto& [name, value] : Values(++round)) user["sinv." + name] = value;
        x.Request("t2", "A1", platform::JSONToString(user));
        const std::string result = x.Save();
        if (result.find("recordid") == std::string::npos) {
            state.SkipWithError(result.c_str());
            return;
        }
    }
}

void BM_ControllerSave(benchmark::State& state, const std::string& kind) {
    Bench& b = BenchOf(kind);
    if (!b.error.empty()) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    int round = 0;
    for (auto _ : state) {
        dbcallservertest::Caller c(*b.db, kind, b.settings.password, WideForm());
        c.session.dbm->gf->DoDebug->Msg = nullptr;
        c.call->LoadData(b.record);
        for (const auto& [name, value] : Values(++round)) c.call->SubmitValue(name, value, "", 0, 0, 0);
        c.call->SubmitValue("item", "item1", "", 0, 0, 0);
        c.call->SubmitValue("qty", "11", "", 0, 0, 0);
        c.call->SubmitValue("price", "1.25", "", 0, 0, 0);
        const std::string failure = c.Save();
        if (!c.call->ErrorStr.empty()) {
            state.SkipWithError(c.call->ErrorStr.c_str());
            return;
        }
        (void)failure;
    }
}

BENCHMARK_CAPTURE(BM_SaveForm, pg, std::string("postgre"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ControllerSave, pg, std::string("postgre"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveForm, mariadb, std::string("mariadb"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ControllerSave, mariadb, std::string("mariadb"))->Unit(benchmark::kMillisecond);

}  // namespace

QO_BENCH_RATIOS({"BM_SaveForm/pg", "BM_ControllerSave/pg"},
                {"BM_SaveForm/mariadb", "BM_ControllerSave/mariadb"})
