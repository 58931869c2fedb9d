// The view of a 10 MB attachment of a stored invoice on the PostgreSQL and MariaDB test servers, set beside
// reading its pieces bare: BM_ViewAttachment runs ViewAtachments in this process in a session logged in
// through the service host (frame, session check, the stored record's access letter, the provider's read
// of the pieces and the file written into the session folder); BM_RawPieces selects the same pieces
// through a bare database session, joins them and writes the file. Both print MB/s; target: within 1.5×.
// Needs the test servers (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench/BenchRatio.h"
#include "platform/Files.h"
#include "tests/servicehost/HostHistoryServerCases.h"
#include "tests/support/TestServers.h"

namespace {

constexpr size_t kSize = 10 * 1024 * 1024;

struct Bench {
    std::string kind, error, rid, folder;
    std::unique_ptr<hostformsavetest::InvoiceHost> host;

    explicit Bench(const std::string& k) : kind(k) {
        const auto s = testsupport::ServerFromEnv(kind == "postgre" ? "pg" : "mariadb");
        if (!s) {
            error = "no test server settings";
            return;
        }
        host = std::make_unique<hostformsavetest::InvoiceHost>(*s, kind, "", hosthistorytest::AttachForm());
        rid = hostformdeletetest::SaveOne(*host, "10", "INV/00001");
        folder = hosthistorytest::SessionFolder(*host);
        std::filesystem::create_directories(folder);
        platform::WriteFileBytes(folder + "/big.bin", hosthistorytest::Bytes(kSize, 3));
        const std::string stored = hosthistorytest::Attach(*host, "SetAtachments", rid, "big.bin");
        if (stored != "{\"message\":[{\"msg\":\"done\"}]}") error = stored;
    }
};

Bench& BenchOf(const std::string& kind) {
    static Bench pg("postgre"), maria("mariadb");
    return kind == "postgre" ? pg : maria;
}

void BM_ViewAttachment(benchmark::State& state, const std::string& kind) {
    Bench& b = BenchOf(kind);
    if (!b.error.empty()) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    hostformsavetest::InvoiceHost& h = *b.host;
    for (auto _ : state) {
        TKMVTStruct facade(h.bed.Folder());
        const std::string answer = hostformsavetest::Clean(
            facade.ViewAtachments("<root " + h.Session() + " transid=\"sinv\" recordid=\"" + b.rid +
                                      "\" filename=\"big.bin\"/>",
                                  ""),
            &h.key);
        if (answer != "{\"command\":[{\"cmd\":\"openfile\",\"cmdval\":\"big.bin\"}]}") {
            state.SkipWithError(answer.c_str());
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_RawPieces(benchmark::State& state, const std::string& kind) {
    Bench& b = BenchOf(kind);
    if (!b.error.empty()) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    const std::string target = b.folder + "/raw.bin";
    for (auto _ : state) {
        auto r =
            b.host->bed.db.admin().QueryDirect("select template from sinvattach where recordid = " + b.rid +
                                               " and filename = 'big.bin' order by blobno");
        std::string bytes;
        for (int64_t i = 0; i < r->RowCount(); ++i) bytes += r->Value(i, 0);
        platform::WriteFileBytes(target, bytes);
        if (bytes.size() != kSize) {
            state.SkipWithError("the pieces do not join to the file");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

BENCHMARK_CAPTURE(BM_ViewAttachment, pg, std::string("postgre"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RawPieces, pg, std::string("postgre"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ViewAttachment, mariadb, std::string("mariadb"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RawPieces, mariadb, std::string("mariadb"))->Unit(benchmark::kMillisecond);

}  // namespace

QO_BENCH_RATIOS({"BM_ViewAttachment/pg", "BM_RawPieces/pg"},
                {"BM_ViewAttachment/mariadb", "BM_RawPieces/mariadb"})
