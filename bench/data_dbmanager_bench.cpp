// The database session on the test servers: record ids per second, and piecewise storage of 1 MB and
// 10 MB values (write and read back); on PostgreSQL the piecewise read beside one binary SELECT of the
// same bytes through libpq, written to a file as ReadBlob writes them. Needs the test servers
// (scripts/test-servers start; eval "$(scripts/test-servers env)"); a server that is not running is skipped.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <fstream>
#include <memory>
#include <string>

#include "bench/BenchRatio.h"
#include "data/uDBManager.h"
#include "tests/data/DbManagerTestSupport.h"

namespace {

// One baseline schema (PostgreSQL) or database (MariaDB) with the benchmark's docs table, and a connected
// session on it.
struct Bench {
    explicit Bench(const std::string& kind) {
        const auto settings = testsupport::ServerFromEnv(kind == "postgre" ? "pg" : "mariadb");
        if (!settings) return;
        db_ = std::make_unique<dbmtest::TestDb>(*settings, kind);
        db_->admin().ExecuteDirect(std::string("create table docs (docid integer, img ") +
                                   (kind == "postgre" ? "bytea" : "longblob") + ", blobno integer)");
        db_->admin().ExecuteDirect("insert into docs values (1, null, 1)");
        session_ = std::make_unique<dbmtest::Session>(*db_, kind, settings->password, false);
        dbm = session_->dbm.get();
        dbm->SetDefaultValues = false;
        dbm->ConnectToDatabase("app1");
    }
    std::string File(const std::string& n) const { return session_->dir / n; }
    const std::string& Name() const { return db_->name(); }

    TDBManager* dbm = nullptr;

private:
    std::unique_ptr<dbmtest::TestDb> db_;
    std::unique_ptr<dbmtest::Session> session_;
};

Bench& For(const std::string& kind) {
    static Bench pg("postgre"), my("mariadb");
    return kind == "postgre" ? pg : my;
}

void GenId(benchmark::State& state, const std::string& kind) {
    Bench& b = For(kind);
    if (!b.dbm) {
        state.SkipWithError("test server not running");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(b.dbm->Gen_id(b.dbm->Connection));
    state.SetItemsProcessed(state.iterations());
}

void Pieces(benchmark::State& state, const std::string& kind) {
    Bench& b = For(kind);
    if (!b.dbm) {
        state.SkipWithError("test server not running");
        return;
    }
    const size_t size = static_cast<size_t>(state.range(0)) * 1024 * 1024;
    std::string value(size, '\0');
    for (size_t i = 0; i < size; ++i) value[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    std::ofstream(b.File("in.bin"), std::ios::binary) << value;
    const int64_t mode = state.range(1);  // 0 write and read, 1 write only, 2 read only
    if (mode == 2) b.dbm->WriteBlob("img", "docs", "docid=1", b.File("in.bin"));
    for (auto _ : state) {
        if (mode != 2) b.dbm->WriteBlob("img", "docs", "docid=1", b.File("in.bin"));
        if (mode != 1) b.dbm->ReadBlob("img", "docs", "docid=1", b.File("out.bin"));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// The raw side of the piecewise read: the pieces in one SELECT with binary results, joined and written.
void BM_PgRawBinaryRead(benchmark::State& state) {
    Bench& b = For("postgre");
    const auto settings = testsupport::ServerFromEnv("pg");
    if (!b.dbm || !settings) return state.SkipWithError("test server not running");
    const size_t size = static_cast<size_t>(state.range(0)) * 1024 * 1024;
    std::string value(size, '\0');
    for (size_t i = 0; i < size; ++i) value[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    std::ofstream(b.File("in.bin"), std::ios::binary) << value;
    b.dbm->WriteBlob("img", "docs", "docid=1", b.File("in.bin"));
    const db::ConnectParams p = testsupport::AdminParams(*settings, "postgre");
    const std::string port = std::to_string(p.port);
    const char* keys[] = {"host", "port", "user", "password", "dbname", nullptr};
    const char* vals[] = {p.host.c_str(),     port.c_str(),       p.user.c_str(),
                          p.password.c_str(), p.database.c_str(), nullptr};
    PGconn* c = PQconnectdbParams(keys, vals, 0);
    const std::string sql = "select img from " + b.Name() + ".docs where docid=1 order by blobno";
    for (auto _ : state) {
        PGresult* r = PQexecParams(c, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 1);
        std::string out;
        for (int i = 0; i < PQntuples(r); ++i) out.append(PQgetvalue(r, i, 0), PQgetlength(r, i, 0));
        PQclear(r);
        std::ofstream(b.File("out.bin"), std::ios::binary) << out;
    }
    PQfinish(c);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

BENCHMARK_CAPTURE(GenId, pg, std::string("postgre"))->UseRealTime();
BENCHMARK_CAPTURE(GenId, mariadb, std::string("mariadb"))->UseRealTime();
// Arguments: size in MB; 0 write and read back, 1 write only, 2 read only.
BENCHMARK_CAPTURE(Pieces, pg, std::string("postgre"))
    ->ArgsProduct({{1, 10}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Pieces, mariadb, std::string("mariadb"))
    ->ArgsProduct({{1, 10}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_PgRawBinaryRead)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

QO_BENCH_RATIOS({"Pieces/pg/1/2", "BM_PgRawBinaryRead/1"}, {"Pieces/pg/10/2", "BM_PgRawBinaryRead/10"})
