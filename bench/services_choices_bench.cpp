// The choices of a select field over a 100,000-row source table, pages 1, 100 and 1,000 of 10 rows, on the
// PostgreSQL and MariaDB test servers: BM_Choices answers GetFieldChoices's request over a bound sales order
// form (search condition, paging, parameter binding, the count on page 1, the XML rows), BM_RawPage runs
// the same statements bare through the database session (the count on page 1, then the page) and reads
// every value. Targets: at most 2× the bare statements; page 1,000 within 1.5× of page 1 on PostgreSQL.
// Needs the test servers (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/BenchRatio.h"
#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "services/DatasetText.h"
#include "services/uKMVTStructObj.h"
#include "tests/services/ChoiceFixture.h"
#include "tests/support/TestServers.h"
#include "transactions/uDbCall.h"

namespace {

constexpr int kRows = 100000, kPageSize = 10;

struct Bench {
    std::string kind, error;
    testsupport::ServerSettings settings;
    std::unique_ptr<dbmtest::TestDb> db;
    std::unique_ptr<fillgridservertest::FillGridCall> call;

    explicit Bench(const std::string& k) : kind(k) {
        const auto s = testsupport::ServerFromEnv(kind == "postgre" ? "pg" : "mariadb");
        if (!s) {
            error = "no test server settings";
            return;
        }
        settings = *s;
        db = std::make_unique<dbmtest::TestDb>(settings, kind);
        choicefixture::MakeTables(*db, kind, settings.password);
        for (int from = 26; from <= kRows; from += 1000) {
            std::string values;
            for (int id = from; id < from + 1000 && id <= kRows; ++id)
                values += std::string(values.empty() ? "" : ",") + "(" + std::to_string(id) + ", 'Region " +
                          std::to_string(id) + "', 'R" + std::to_string(id) + "', " +
                          std::to_string(id % 100) + ")";
            db->admin().ExecuteDirect("insert into region (regionid, rname, rcode, rnk) values " + values);
        }
        db->admin().ExecuteDirect("create index region_id on region (regionid)");
        call = std::make_unique<fillgridservertest::FillGridCall>(*db, kind, settings.password);
        call->call.gf().DoDebug->Msg = nullptr;
    }
    TKMVTStructObj& o() { return call->service; }
    void Page(int page) {
        TGeneralFunctions& g = *o().dbm->gf;
        g.pagination_pageno = page;
        g.pagination_pagesize = kPageSize;
        g.pagination_totalrows = 0;
    }
};

Bench& BenchOf(const std::string& kind) {
    static Bench pg("postgre"), maria("mariadb");
    return kind == "postgre" ? pg : maria;
}

const char* kRequest = "<root field=\"region\" sqlfield=\"\" value=\"egion\"/>";

void BM_Choices(benchmark::State& state, const std::string& kind) {
    Bench& b = BenchOf(kind);
    if (!b.error.empty()) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    const int page = static_cast<int>(state.range(0));
    for (auto _ : state) {
        b.o().XMLDoc = platform::TXMLDocument::FromXML(kRequest);
        b.Page(page);
        const std::string answer = b.o().FieldChoicesAnswer();
        if (answer.find("<row>") == std::string::npos) {
            state.SkipWithError(answer.c_str());
            return;
        }
    }
}

// The statements the operation runs for the page, bare: the same texts with the same bound value.
void BM_RawPage(benchmark::State& state, const std::string& kind) {
    Bench& b = BenchOf(kind);
    if (!b.error.empty()) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    const int page = static_cast<int>(state.range(0));
    TDBManager& dbm = *b.o().dbm;
    const std::string sql =
        "select regionid, rname, rcode, rnk from region  where lower(region.rname) like "
        ":qop_dynamicfilter escape '\\' order by regionid";
    std::unique_ptr<TXDS> q(dbm.GetXDS(nullptr));
    q->setbuffered(true);
    for (auto _ : state) {
        b.Page(page);
        if (page == 1) {
            SetDatasetCommandText(*q, dbm.ChangeSqlForPagination(sql, true));
            q->AssignParam(0, "%egion%", "c");
            q->open();
            benchmark::DoNotOptimize(q->fieldbyname("recno").AsString());
            q->close();
        }
        SetDatasetCommandText(*q, dbm.ChangeSqlForPagination(sql, false));
        q->AssignParam(0, "%egion%", "c");
        q->open();
        const std::vector<std::string> columns = q->Fields();
        size_t total = 0;
        for (q->first(); !q->eof(); q->next())
            for (const std::string& c : columns) total += q->fieldbyname(c).AsString().size();
        benchmark::DoNotOptimize(total);
        q->close();
    }
}

BENCHMARK_CAPTURE(BM_Choices, pg, std::string("postgre"))
    ->Arg(1)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RawPage, pg, std::string("postgre"))
    ->Arg(1)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Choices, mariadb, std::string("mariadb"))
    ->Arg(1)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RawPage, mariadb, std::string("mariadb"))
    ->Arg(1)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

QO_BENCH_RATIOS({"BM_Choices/pg/1", "BM_RawPage/pg/1"}, {"BM_Choices/pg/100", "BM_RawPage/pg/100"},
                {"BM_Choices/pg/1000", "BM_RawPage/pg/1000"}, {"BM_Choices/pg/1000", "BM_Choices/pg/1"},
                {"BM_Choices/mariadb/1", "BM_RawPage/mariadb/1"},
                {"BM_Choices/mariadb/100", "BM_RawPage/mariadb/100"},
                {"BM_Choices/mariadb/1000", "BM_RawPage/mariadb/1000"})
