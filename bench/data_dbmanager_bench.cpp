// The database session on the test servers: record ids per second, and piecewise storage of 1 MB and
// 10 MB values (write and read back); on PostgreSQL the piecewise read beside one binary SELECT of the
// same bytes through libpq, written to a file as ReadBlob writes them. Needs the test servers
// (scripts/test-servers start; eval "$(scripts/test-servers env)"); a server that is not running is skipped.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/BenchRatio.h"
#include "data/uDBManager.h"
#include "tests/data/DbManagerTestSupport.h"

namespace {

using dbmtest::Scramble;

// One schema (PostgreSQL) or database (MariaDB) with the session's tables, and a connected session on it.
struct Bench {
    explicit Bench(const std::string& kind) : kind_(kind) {
        const auto settings = testsupport::ServerFromEnv(kind == "postgre" ? "pg" : "mariadb");
        if (!settings) return;
        name_ = "qodbmbench_" + std::to_string(getpid());
        admin_ = kind == "postgre" ? db::CreatePgConnection() : db::CreateMariaDbConnection();
        const db::ConnectParams p = testsupport::AdminParams(*settings, kind);
        admin_->Connect(p);
        const bool pg = kind == "postgre";
        admin_->ExecuteDirect((pg ? "create schema " : "create database ") + name_);
        admin_->ExecuteDirect((pg ? "set search_path to " : "use ") + name_);
        admin_->ExecuteDirect(
            "create table connectinfo (connectno integer primary key, lastnumber bigint, "
            "lastupdated " +
            std::string(pg ? "timestamp" : "datetime") + ", active varchar(1))");
        admin_->ExecuteDirect(pg ? "create sequence connectnoseq minvalue 1 maxvalue 9999 cycle"
                                 : "create sequence connectno start with 1 minvalue 1 maxvalue 9999 cycle");
        admin_->ExecuteDirect(std::string("create table docs (docid integer, img ") +
                              (pg ? "bytea" : "longblob") + ", blobno integer)");
        admin_->ExecuteDirect("insert into docs values (1, null, 1)");
        folder_ = std::filesystem::temp_directory_path() / name_;
        std::filesystem::create_directories(folder_);
        const std::string dbuser = pg ? p.user + "\\" + p.database + "\\" + name_ : p.user + "\\" + name_;
        std::ofstream(folder_ / "qoapps.xml")
            << "<connections><b><dbuser>" << dbuser << "</dbuser><db>" << (pg ? "postgre" : "mariadb")
            << "</db><dbcon>" << p.host << ":" << p.port << "</dbcon><driver>dbx</driver><pwd>"
            << Scramble(p.password) << "</pwd></b></connections>";
        dbm = std::make_unique<TDBManager>(folder_.string());
        dbm->gf->exepath = folder_.string();
        dbm->SetDefaultValues = false;
        dbm->ConnectToDatabase("b");
    }
    ~Bench() {
        dbm.reset();
        if (admin_) {
            try {
                admin_->ExecuteDirect(
                    (kind_ == "postgre" ? "drop schema " + name_ + " cascade" : "drop database " + name_));
            } catch (const std::exception&) {
            }
        }
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    std::string File(const std::string& n) const { return (folder_ / n).string(); }
    const std::string& Name() const { return name_; }

    std::unique_ptr<TDBManager> dbm;

private:
    std::string kind_, name_;
    std::filesystem::path folder_;
    std::unique_ptr<db::IDbConnection> admin_;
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
