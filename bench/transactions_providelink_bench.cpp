// Linked-transaction postings and fill grids on the PostgreSQL test server.
//  - A source of 10 or 100 grid rows saved with one grid-based map (one target per row), and with a chain
//    three deep (each row's target posts on to B, which posts on to C): the times should grow linearly with
//    the targets. Beside them, bare INSERT statements through libpq of the same rows in the same tables.
//  - Filling a 1,000-row grid from a query, beside the same query read through libpq, and copying a grid of
//    50 to 1,000 rows into another, beside the same values put into a hash map.
// Every save runs in a transaction that is rolled back. Needs the test servers (scripts/test-servers start;
// eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/BenchRatio.h"
#include "data/uDBManager.h"
#include "platform/Files.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/FormTables.h"
#include "transactions/uDbCall.h"

namespace {

std::string Fixture(const std::string& name) {
    return platform::ReadFileBytes(testsupport::FormFixture(name));
}

// `xml` with the element that starts with `open` and ends with `close` taken out.
std::string Without(std::string xml, const std::string& open, const std::string& close) {
    const size_t from = xml.find(open);
    const size_t to = xml.find(close, from);
    if (from != std::string::npos && to != std::string::npos) xml.erase(from, to + close.size() - from);
    return xml;
}

std::string Before(std::string xml, const std::string& extra) {
    return xml.replace(xml.find("</root>"), 7, extra + "</root>");
}

// The link source with only its grid-based map to ltd, and that map's fixed-row mappings only: one ltd
// header row per source row (row-wise and grouped mappings would read every source row for each target).
std::string GridSource() {
    std::string x = Without(Fixture("lsrc.xml"), "<tob cat=", "</tob>");
    for (const char* m : {"ditem", "dline", "gitem", "gtot"})
        x = Without(x, std::string("<") + m + " type=", std::string("</") + m + ">");
    return x;
}

// ltd with its grids allowed empty (the bench's map fills its header only).
std::string D() {
    std::string x = Fixture("ltd.xml");
    for (const char* dc : {"</dc2>", "</dc3>"}) x.replace(x.find(dc), 0, "<a17>True</a17>");
    return x;
}

// ltd posting its header on to ltb (which posts on to ltc; ltc's map back to ltb is cut as a cycle).
std::string ChainedD() {
    return Before(D(),
                  "<tochain cat=\"genmap\"><a1>tochain</a1><a2>tochain</a2><a3>ltb</a3><a4></a4><a5></a5>"
                  "<a6>True</a6><a7></a7><a8><bno type=\"field\" trow=\"1\" srow=\"0\">dno</bno>"
                  "<bprim type=\"value\" trow=\"1\" srow=\"0\">primaryrecordid</bprim></a8><a17>False</a17>"
                  "<a18>False</a18></tochain>");
}

// The invoice form with a query fill of 1,000 rows into its grid and a copy fill from it into a third grid.
std::string FillForm() {
    const auto field = [](const std::string& name, const char* type) {
        return "<" + name + " cat=\"field\" dcno=\"3\"><a1>" + name + "</a1><a2>" + name + "</a2><a3>" +
               type +
               "</a3><a4>20</a4><a5>0</a5><a6>Accept</a6><a7/><a9>True</a9><a15>True</a15><a12>True</a12></" +
               name + ">";
    };
    return Before(
        Fixture("sinv.xml"),
        "<dc3 cat=\"dc\"><a1>dc3</a1><a2>Sums</a2><a3>3</a3><a5>sinvsum</a5><a6>True</a6></dc3>" +
            field("sitem", "Character") + field("sqty", "Numeric") +
            "<fgq cat=\"fillgrid\"><a4>Query</a4><a5><l>select 'item' || g as item, g as qty from "
            "generate_series(1, 1000) g</l></a5><a6>dc2</a6><a7><item>item</item><qty>qty</qty></a7>"
            "<a18>Initialize grid and add</a18></fgq>"
            "<fgcopy cat=\"fillgrid\"><a4>Copy</a4><a6>dc3</a6><a10>dc2</a10><a7><sitem>item</sitem>"
            "<sqty>qty</sqty></a7><a13>False</a13><a18></a18></fgcopy>");
}

const char* kFillQuery = "select 'item' || g as item, g as qty from generate_series(1, 1000) g";

// One scratch schema with the link forms' tables and a controller on a source form.
struct Db {
    std::unique_ptr<dbmtest::TestDb> db;
    std::unique_ptr<dbmtest::Session> session;
    std::unique_ptr<TQoProvider> provider;
    platform::TXMLDocument doc;
    std::unique_ptr<TDbCall> call;
    std::string error;

    Db(const testsupport::ServerSettings& s, const std::vector<std::string>& forms, const std::string& source,
       const std::string& transid) {
        db = std::make_unique<dbmtest::TestDb>(s, "postgre");
        session = std::make_unique<dbmtest::Session>(*db, "postgre", s.password);
        TGeneralFunctions& g = *session->dbm->gf;
        g.StartPath = (session->dir / "app") + "\\";
        g.AppName = "app1";
        g.connectionname = "app1";
        g.username = "alice";
        g.SessionId = "s1";
        provider = std::make_unique<TQoProvider>(session->dbm.get());
        for (const std::string& xml : forms) {
            const testsupport::FormTablesResult made = testsupport::MakeFormTables(*provider, xml);
            if (!made.log.empty()) {
                error = "form tables: " + made.log.front();
                return;
            }
        }
        g.IsService = true;
        doc = platform::TXMLDocument::FromXML(source);
        call = std::make_unique<TDbCall>();
        call->Dbm = session->dbm.get();
        call->qoprovider = provider.get();
        call->sxml = &doc;
        call->Settransid(transid);
    }
    void FillSource(int rows) {
        TDbCall& c = *call;
        c.Clear();
        c.SubmitValue("docno", "S1", "", 0, 0, 0);
        c.SubmitValue("cust", "Acme", "", 0, 0, 0);
        for (int r = 1; r <= rows; ++r) {
            c.SubmitValue("item", "item" + std::to_string(r), "", 0, 0, 0);
            c.SubmitValue("qty", std::to_string(r), "", 0, 0, 0);
            c.SubmitValue("en", "t", "", 0, 0, 0);
            c.SubmitValue("pick", "t", "", 0, 0, 0);
        }
    }
    // Saves the source in a transaction, committed or rolled back; returns the failure, if any.
    std::string Save(bool commit) {
        TDBManager& dbm = *session->dbm;
        dbm.StartTransaction("app1");
        provider->DeleteFromTransCheck();
        std::string failure;
        try {
            call->ValidateAndSave();
            failure = call->ErrorStr;
        } catch (const std::exception& e) {
            failure = e.what();
        }
        if (!dbm.InTransaction()) return failure.empty() ? "the save ended the transaction" : failure;
        if (commit && failure.empty())
            dbm.Commit("app1");
        else
            dbm.RollBack("app1");
        return failure;
    }
};

std::optional<testsupport::ServerSettings> Server() {
    return testsupport::ServerFromEnv("pg");
}

Db& Grid() {
    static Db d(*Server(), {D(), GridSource()}, GridSource(), "lsrc");
    return d;
}

Db& Chain() {
    static Db d(*Server(), {Fixture("ltb.xml"), Fixture("ltc.xml"), ChainedD(), GridSource()}, GridSource(),
                "lsrc");
    return d;
}

Db& Fill() {
    static Db d(*Server(), {Fixture("cust.xml"), FillForm()}, FillForm(), "sinv");
    return d;
}

void Post(benchmark::State& state, Db& d) {
    if (!d.error.empty()) return state.SkipWithError(d.error.c_str());
    std::string failure;
    for (auto _ : state) {
        state.PauseTiming();
        d.FillSource(static_cast<int>(state.range(0)));
        state.ResumeTiming();
        const std::string f = d.Save(false);
        if (!f.empty()) failure = f;
    }
    if (!failure.empty()) state.SkipWithError(failure.c_str());
    state.SetComplexityN(state.range(0));
}

void BM_PostGridMap(benchmark::State& state) {
    if (!Server()) return state.SkipWithError("no test server settings");
    Post(state, Grid());
}

void BM_PostThreeDeepChain(benchmark::State& state) {
    if (!Server()) return state.SkipWithError("no test server settings");
    Post(state, Chain());
}

// The rows one save of `rows` source rows writes, as INSERT statements of literal values: one save is
// committed, every row it wrote is read back, the tables are emptied again.
std::vector<std::string> WrittenRows(Db& d, int rows, std::string& failure) {
    static const char* tables[] = {"lsrc", "lsrcdet", "ltd", "ltdline", "ltdgrp", "ltb", "ltc"};
    std::vector<std::string> out;
    d.FillSource(rows);
    failure = d.Save(true);
    if (!failure.empty()) return out;
    db::IDbConnection& a = d.db->admin();
    for (const char* t : tables) {
        const auto known =
            a.QueryDirect(std::string("select 1 from information_schema.tables where table_schema = '") +
                          d.db->name() + "' and table_name = '" + t + "'");
        if (known->RowCount() == 0) continue;
        const auto r = a.QueryDirect(std::string("select * from ") + t);
        for (int64_t row = 0; row < r->RowCount(); ++row) {
            std::string cols, vals;
            for (int c = 0; c < r->ColumnCount(); ++c) {
                std::string_view v;
                if (!r->ValueIfNotNull(row, c, v)) continue;
                cols += (cols.empty() ? "" : ", ") + r->ColumnAt(c).name;
                vals += (vals.empty() ? "'" : ", '") +
                        platform::StringReplace(std::string(v), "'", "''", platform::rfReplaceAll) + "'";
            }
            out.push_back(std::string("insert into ") + t + " (" + cols + ") values (" + vals + ")");
        }
        a.ExecuteDirect(std::string("delete from ") + t);
    }
    return out;
}

PGconn* Raw(Db& d, std::string& failure) {
    const db::ConnectParams p = testsupport::AdminParams(*Server(), "postgre");
    const std::string port = std::to_string(p.port);
    const char* keys[] = {"host", "port", "user", "password", "dbname", nullptr};
    const char* vals[] = {p.host.c_str(),     port.c_str(),       p.user.c_str(),
                          p.password.c_str(), p.database.c_str(), nullptr};
    PGconn* c = PQconnectdbParams(keys, vals, 0);
    if (PQstatus(c) != CONNECTION_OK) failure = PQerrorMessage(c);
    PQclear(PQexec(c, ("set search_path to " + d.db->name()).c_str()));
    return c;
}

void RawInserts(benchmark::State& state, Db& d) {
    if (!d.error.empty()) return state.SkipWithError(d.error.c_str());
    std::string failure;
    const std::vector<std::string> rows = WrittenRows(d, static_cast<int>(state.range(0)), failure);
    if (!failure.empty()) return state.SkipWithError(failure.c_str());
    PGconn* c = Raw(d, failure);
    const auto run = [&](const std::string& sql) {
        PGresult* r = PQexec(c, sql.c_str());
        if (failure.empty() && PQresultStatus(r) != PGRES_COMMAND_OK) failure = PQresultErrorMessage(r);
        PQclear(r);
    };
    for (auto _ : state) {
        state.PauseTiming();
        run("begin");
        state.ResumeTiming();
        for (const std::string& sql : rows) run(sql);
        state.PauseTiming();
        run("rollback");
        state.ResumeTiming();
    }
    PQfinish(c);
    state.counters["rows"] = static_cast<double>(rows.size());
    if (!failure.empty()) state.SkipWithError(failure.c_str());
}

void BM_RawLibpqGridMapRows(benchmark::State& state) {
    if (!Server()) return state.SkipWithError("no test server settings");
    RawInserts(state, Grid());
}

void BM_RawLibpqChainRows(benchmark::State& state) {
    if (!Server()) return state.SkipWithError("no test server settings");
    RawInserts(state, Chain());
}

void BM_FillGridFromQuery(benchmark::State& state) {
    if (!Server()) return state.SkipWithError("no test server settings");
    Db& d = Fill();
    if (!d.error.empty()) return state.SkipWithError(d.error.c_str());
    for (auto _ : state) {
        state.PauseTiming();
        d.call->Clear();  // an empty grid each time: refilling a full one first deletes its rows one by one
        state.ResumeTiming();
        d.call->DoFillgrid("fgq");
        benchmark::DoNotOptimize(d.call->fg_record_count);
    }
    if (d.call->StoreData->GetRowCount(2) != 1000) state.SkipWithError("the grid was not filled");
}

void BM_RawLibpqFillQuery(benchmark::State& state) {
    if (!Server()) return state.SkipWithError("no test server settings");
    Db& d = Fill();
    if (!d.error.empty()) return state.SkipWithError(d.error.c_str());
    std::string failure;
    PGconn* c = Raw(d, failure);
    std::vector<std::string> values;
    for (auto _ : state) {
        PGresult* r = PQexec(c, kFillQuery);
        if (PQresultStatus(r) != PGRES_TUPLES_OK) failure = PQresultErrorMessage(r);
        values.clear();
        for (int row = 0; row < PQntuples(r); ++row)
            for (int col = 0; col < PQnfields(r); ++col) values.emplace_back(PQgetvalue(r, row, col));
        PQclear(r);
        benchmark::DoNotOptimize(values.data());
    }
    PQfinish(c);
    if (!failure.empty()) state.SkipWithError(failure.c_str());
}

// A copy fill refreshes the source DC after each copied row; once a refresh of its plain values changes
// nothing, the ones up to the last are left out, so the cost grows linearly with the rows.
void BM_FillGridCopy(benchmark::State& state) {
    if (!Server()) return state.SkipWithError("no test server settings");
    Db& d = Fill();
    if (!d.error.empty()) return state.SkipWithError(d.error.c_str());
    const int rows = static_cast<int>(state.range(0));
    const auto source = [&] {
        d.call->Clear();  // an empty target each time: filling a full one first deletes its rows one by one
        for (int r = 1; r <= rows; ++r) {
            d.call->SubmitValue("item", "item" + std::to_string(r), "", 0, 0, 0);
            d.call->SubmitValue("qty", std::to_string(r), "", 0, 0, 0);
        }
    };
    for (auto _ : state) {
        state.PauseTiming();
        source();
        state.ResumeTiming();
        d.call->DoFillgrid("fgcopy");
        benchmark::DoNotOptimize(d.call->StoreData->GetRowCount(3));
    }
    if (d.call->StoreData->GetRowCount(3) != rows) state.SkipWithError("the grid was not copied");
    state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_PostGridMap)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_PostThreeDeepChain)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_RawLibpqGridMapRows)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawLibpqChainRows)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillGridFromQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawLibpqFillQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillGridCopy)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The raw counterpart of the copy: the source rows' two values read and put under (target field, row) keys
// of a hash map.
void BM_RawCopyRows(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    std::vector<std::pair<std::string, std::string>> source;
    for (int r = 1; r <= rows; ++r) source.emplace_back("item" + std::to_string(r), std::to_string(r));
    for (auto _ : state) {
        std::unordered_map<std::string, std::string> target;
        for (int r = 1; r <= rows; ++r) {
            target["sitem/" + std::to_string(r)] = source[static_cast<size_t>(r - 1)].first;
            target["sqty/" + std::to_string(r)] = source[static_cast<size_t>(r - 1)].second;
        }
        benchmark::DoNotOptimize(target.size());
    }
}
BENCHMARK(BM_RawCopyRows)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

QO_BENCH_RATIOS({"BM_PostGridMap/100", "BM_RawLibpqGridMapRows/100"},
                {"BM_PostThreeDeepChain/100", "BM_RawLibpqChainRows/100"},
                {"BM_FillGridFromQuery", "BM_RawLibpqFillQuery"},
                {"BM_FillGridCopy/1000", "BM_RawCopyRows/1000"})
