// Reading a stored report template by name (query, inflate, load into the template model) of 1 MB, beside
// the raw work on the same bytes: one binary SELECT through libpq, zlib's uncompress and a bare pugixml
// parse. Needs the PostgreSQL test server (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <malloc.h>
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>

#include "bench/BenchRatio.h"
#include "data/uDBManager.h"
#include "platform/Files.h"
#include "platform/Streams.h"
#include "printing/uQofastRun.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"

namespace {

// Freed memory stays in the process between iterations, for both sides: on a virtual machine the first
// touch of fresh pages costs more than the work on them, and whether a freed block of a megabyte goes back
// to the system depends on the sizes freed before it, not on the code measured.
const bool kKeepHeap = [] {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    return true;
}();

// A template of about 1 MB: pages of memo views with their positions and texts.
std::string Template() {
    std::string t = "<?xml version=\"1.0\" encoding=\"utf-8\"?><TfrxReport Version=\"6.9.3\" Name=\"\">";
    for (int page = 0; t.size() < 1024 * 1024; ++page) {
        t += "<TfrxReportPage Name=\"Page" + std::to_string(page) +
             "\" PaperWidth=\"210\" PaperHeight=\"297\">";
        t += "<TfrxMasterData Name=\"MasterData" + std::to_string(page) + "\" Height=\"20\">";
        for (int i = 0; i < 50; ++i)
            t += "<TfrxMemoView Name=\"Memo" + std::to_string(page * 50 + i) + "\" Left=\"" +
                 std::to_string(i * 7) +
                 "\" Top=\"3\" Width=\"60\" Height=\"18\" Font.Name=\"Arial\" Text=\"[DBXQuery1.&quot;col" +
                 std::to_string(i) + "&quot;] value " + std::to_string(page * i) + "\"/>";
        t += "</TfrxMasterData></TfrxReportPage>";
    }
    return t + "</TfrxReport>";
}

struct Bench {
    Bench() {
        settings = testsupport::ServerFromEnv("pg");
        if (!settings) return;
        db = std::make_unique<dbmtest::TestDb>(*settings, "postgre");
        session = std::make_unique<dbmtest::Session>(*db, "postgre", settings->password);
        session->dbm->gf->SQLLower = "lower";
        provider = std::make_unique<TQoProvider>(session->dbm.get());
        engine = std::make_unique<TQofastRunEngine>(*provider);
        templ = Template();
        db->admin().ExecuteDirect("insert into zantroreports (caption, blobno) values ('Big', 1)");
        platform::WriteFileBytes(session->dir / "big.fr3", templ);
        engine->WriteFastReport("caption = 'Big'", session->dir / "big.fr3", session->dir / "big.WTDB");
    }
    std::optional<testsupport::ServerSettings> settings;
    std::unique_ptr<dbmtest::TestDb> db;
    std::unique_ptr<dbmtest::Session> session;
    std::unique_ptr<TQoProvider> provider;
    std::unique_ptr<TQofastRunEngine> engine;
    std::string templ;
};

Bench& B() {
    static Bench b;
    return b;
}

void BM_ReadFastReport(benchmark::State& state) {
    Bench& b = B();
    if (!b.engine) return state.SkipWithError("test server not running");
    platform::TStringStream stm;
    for (auto _ : state) {
        b.engine->ReadFastReport("big", stm);
        benchmark::DoNotOptimize(stm.RawBytes().size());
    }
    if (stm.RawBytes() != b.templ) state.SkipWithError("the template read back differs");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.templ.size()));
}

void BM_RawSelectInflateParse(benchmark::State& state) {
    Bench& b = B();
    if (!b.engine) return state.SkipWithError("test server not running");
    const db::ConnectParams p = testsupport::AdminParams(*b.settings, "postgre");
    const std::string port = std::to_string(p.port);
    const char* keys[] = {"host", "port", "user", "password", "dbname", nullptr};
    const char* vals[] = {p.host.c_str(),     port.c_str(),       p.user.c_str(),
                          p.password.c_str(), p.database.c_str(), nullptr};
    PGconn* c = PQconnectdbParams(keys, vals, 0);
    const std::string sql =
        "select design from " + b.db->name() + ".zantroreports where lower(caption) = $1 order by blobno";
    const char* name = "big";
    size_t size = 0;
    for (auto _ : state) {
        PGresult* r = PQexecParams(c, sql.c_str(), 1, nullptr, &name, nullptr, nullptr, 1);
        std::string raw;
        for (int i = 0; i < PQntuples(r); ++i) raw.append(PQgetvalue(r, i, 0), PQgetlength(r, i, 0));
        PQclear(r);
        const uint32_t n = static_cast<uint8_t>(raw[0]) | static_cast<uint8_t>(raw[1]) << 8 |
                           static_cast<uint8_t>(raw[2]) << 16 |
                           static_cast<uint32_t>(static_cast<uint8_t>(raw[3])) << 24;
        std::string out(n, '\0');
        uLongf len = n;
        uncompress(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(raw.data() + 4),
                   raw.size() - 4);
        pugi::xml_document doc;
        doc.load_buffer(out.data(), len);
        size = len;
        benchmark::DoNotOptimize(doc.first_child());
    }
    PQfinish(c);
    if (size != b.templ.size()) state.SkipWithError("the template inflated to another size");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.templ.size()));
}

BENCHMARK(BM_ReadFastReport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawSelectInflateParse)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

QO_BENCH_RATIOS({"BM_ReadFastReport", "BM_RawSelectInflateParse"})
