// The bulk deletion of the form service (DeleteRows) of 100 stored invoices of two lines each, in a
// logged-in session of the PostgreSQL and MariaDB test servers, beside the bare DELETE statements of the
// same rows (lines, then header, one record at a time) on the same server. Records per second of both
// (items) and the ratio (target: within 10 x, given each record's own transaction, load, history and
// access check). Each iteration saves its 100 records first, outside the timing. Needs the test servers
// (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "bench/BenchInvoiceBed.h"
#include "bench/BenchRatio.h"
#include "platform/Hash.h"
#include "services/uKMVTStructObj.h"
#include "tests/services/SessionEstablishServerCases.h"
#include "tests/transactions/DbCallServerCases.h"

namespace {

// Serves as both the batch size and the factor in SetItemsProcessed, so the two benchmarks count
// alike: 3 iterations of 100 report 300 items.
constexpr int kRecords = 100;

// State of one server, shared by both benchmarks: the bed, the session and the key for the next
// call. A failed set-up is kept in error, which the benchmarks test before they touch bed, since
// bed may be null.
struct DeleteBed {
    explicit DeleteBed(const std::string& k) : kind(k) {
        bed = benchinvoice::InvoiceBed(kind, dbcallservertest::InvoiceForm(), settings, error);
        if (!bed) return;
        std::string id;
        const sessiontest::Result login =
            sessiontest::Run(*bed, {.service = "Login",
                                    .session = "client-chosen",
                                    .user = "ann",
                                    .extraAttrs = "password=\"" + platform::MD5Hex("secret") + "\"",
                                    .during = [&](TKMVCommonObj& obj) {
                                        // RegisterSession follows ValidateSession, and the id is
                                        // read from gf only after both. Later requests send this
                                        // id rather than the "client-chosen" text given at login.
                                        obj.ValidateSession();
                                        obj.RegisterSession();
                                        id = obj.dbm->gf->SessionId;
                                    }});
        // A missing key counts as a failed login too, because DeleteRows has to send one.
        if (!login.error.empty() || login.key.empty()) {
            error = "login failed: " + login.error;
            return;
        }
        sessionId = id;
        key = login.key;
    }
    // Saves kRecords invoices through the controller; answers their ids.
    std::vector<std::string> Save() {
        dbcallservertest::Caller c(bed->db, kind, settings.password);
        std::vector<std::string> ids;
        for (int i = 0; i < kRecords; ++i) {
            // Fill(2) prepares an invoice of two lines. LastSavedId is read right after its own
            // save, before the next save of the loop can replace it.
            c.Fill(2);
            c.Save();
            ids.push_back(platform::FloatToStr(c.call->LastSavedId));
        }
        return ids;
    }
    // One DeleteRows call of the records; false when an answer is no success.
    bool DeleteRows(const std::vector<std::string>& ids) {
        std::string rows;
        for (const std::string& id : ids) rows += "<r><recordid>" + id + "</recordid></r>";
        TKMVTStructObj obj;
        obj.ProgramFolder = bed->Folder();
        // DeleteRows creates its session object and database manager itself, so the bed's settings
        // and clock reach them through these callbacks, which must be set before the call.
        obj.OnSessionObjectCreated = [this](TKMVCommonObj& common) { common.Settings = bed->settings; };
        obj.OnDbManagerCreated = [this](TKMVCommonObj& common) {
            // The clock stands still within a call and moves on between calls: with calls at 4 it
            // shows now plus 4 seconds, and calls becomes 5.
            const platform::TDateTime at = platform::IncSecond(platform::Now(), bed->calls++);
            common.dbm->gf->Clock = [at] { return at; };
        };
        const std::string answer = obj.DeleteRows(
            "<root sessionid=\"" + sessionId + "\" qopapp=\"app1\" username=\"ann\" appsessionkey=\"" + key +
            "\" sname=\"sinv\"><varlist>" + rows + "</varlist></root>");
        // The answer must open with the next key: {"appsessionkey":[{"value":"K2"}]}#$# yields K2.
        static const std::regex fresh(R"re(^\{"appsessionkey":\[\{"value":"([^"]+)"\}\]\}#\$#)re");
        std::smatch m;
        if (!std::regex_search(answer, m, fresh)) {
            error = "DeleteRows failed: " + answer.substr(0, 300);
            return false;
        }
        // The new key is stored before the rest of the answer is judged, so a refused deletion
        // still leaves the key for the next call. A false from the line below leaves error empty,
        // and the caller then uses its own message.
        key = m[1].str();
        return answer.find("Access denied") == std::string::npos && answer.find("error") == std::string::npos;
    }
    std::string Count() { return storeservertest::One(bed->db.admin(), "select count(*) from sinv"); }

    std::string kind, error, sessionId, key;
    testsupport::ServerSettings settings;
    std::unique_ptr<sessiontest::Bed> bed;
};

DeleteBed& BedOf(const std::string& kind) {
    // Both beds are built on the first call, whichever kind is asked for, and then live across all
    // benchmark runs.
    static DeleteBed pg("postgre"), maria("mariadb");
    return kind == "postgre" ? pg : maria;
}

void BM_DeleteRows(benchmark::State& state, const std::string& kind) {
    DeleteBed& b = BedOf(kind);
    if (!b.error.empty()) return state.SkipWithError(b.error.c_str());
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<std::string> ids = b.Save();
        state.ResumeTiming();
        const bool ok = b.DeleteRows(ids);
        state.PauseTiming();
        // Checked with the timer paused. SkipWithError does not leave the loop by itself, hence
        // the break.
        if (!ok || b.Count() != "0") {
            state.SkipWithError(b.error.empty() ? "records left after DeleteRows" : b.error.c_str());
            break;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_RawDeletes(benchmark::State& state, const std::string& kind) {
    DeleteBed& b = BedOf(kind);
    if (!b.error.empty()) return state.SkipWithError(b.error.c_str());
    db::IDbConnection& raw = b.bed->db.admin();
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<std::string> ids = b.Save();
        state.ResumeTiming();
        for (const std::string& id : ids) {
            // Lines go before their header, as two separate statements per record: 200 statements
            // for a batch of 100.
            raw.ExecuteDirect("delete from sinvdet where sinvid = " + id);
            raw.ExecuteDirect("delete from sinv where sinvid = " + id);
        }
        state.PauseTiming();
        if (b.Count() != "0") {
            state.SkipWithError("records left after the deletes");
            break;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// The fixed count keeps the library from searching for one, where each further iteration would
// cost another 100 saves. Real time is used because CPU time would leave out the waiting for the
// server.
BENCHMARK_CAPTURE(BM_DeleteRows, pg, std::string("postgre"))
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RawDeletes, pg, std::string("postgre"))
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DeleteRows, mariadb, std::string("mariadb"))
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RawDeletes, mariadb, std::string("mariadb"))
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

QO_BENCH_RATIOS({"BM_DeleteRows/pg", "BM_RawDeletes/pg"}, {"BM_DeleteRows/mariadb", "BM_RawDeletes/mariadb"})
