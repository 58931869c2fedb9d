// The record store on the test servers: saving and loading a transaction whose grid has 30 fields and 100,
// 1,000 or 5,000 rows (the times should grow linearly with the rows), and a new 1,000-row save beside the
// bare INSERT statements it issues, run through the raw client library (libpq, MariaDB Connector/C), alone
// and each after the bare statement that takes a new record id from the counter row, as the save does; the
// same save with its values first submitted through the controller (TDbCall::SubmitValue, which numbers the
// grid rows) beside the same bare INSERTs; and the load of the saved 1,000-row transaction beside the bare
// SELECT statements it issues, each result walked cell by cell, every value read in place (bench/RawWalk.h).
// Every save runs in a transaction that is rolled back. The form's tables are made as an import of a new form
// makes them. Needs the test servers (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <mysql.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/BenchGridForm.h"
#include "bench/BenchRatio.h"
#include "bench/RawWalk.h"
#include "data/drivers/SqlParams.h"
#include "data/uDBManager.h"
#include "models/uStructDef.h"
#include "platform/Concat.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/FormTables.h"
#include "transactions/uDbCall.h"
#include "transactions/uStoreData.h"

namespace {

constexpr int kFields = 30;

std::string GridForm() {
    return benchgrid::GridForm(kFields);
}

// One baseline database with the bench form's tables, a session on it, and the form model.
struct Bench {
    std::unique_ptr<dbmtest::TestDb> db;
    std::unique_ptr<dbmtest::Session> session;
    std::unique_ptr<TQoProvider> provider;
    std::unique_ptr<TStructDef> def;
    std::string kind;
    db::ConnectParams raw;  // the administrator's parameters, for the raw client library
    std::string error;      // why the bench cannot run

    explicit Bench(const char* server) {
        const auto s = testsupport::ServerFromEnv(server);
        if (!s) {
            error = "no test server settings";
            return;
        }
        kind = std::string(server) == "pg" ? "postgre" : "mariadb";
        raw = testsupport::AdminParams(*s, kind);
        db = std::make_unique<dbmtest::TestDb>(*s, kind);
        session = std::make_unique<dbmtest::Session>(*db, kind, s->password);
        TGeneralFunctions& g = *session->dbm->gf;
        g.StartPath = (session->dir / "app") + "\\";
        g.AppName = "app1";
        g.connectionname = "app1";
        provider = std::make_unique<TQoProvider>(session->dbm.get());
        const testsupport::FormTablesResult made = testsupport::MakeFormTables(*provider, GridForm());
        if (!made.log.empty()) {
            error = "form tables: " + made.log.front();
            return;
        }
        g.IsService = true;  // no cache files
        def = std::make_unique<TStructDef>(*provider, "bgr", "", "",
                                           platform::TXMLDocument::FromXML(GridForm()));
    }
    bool ok() const { return error.empty(); }
    std::unique_ptr<TStoreData> NewStore() {
        auto sd = std::make_unique<TStoreData>(def.get(), "bgr");
        sd->SetPrimaryTableName("bgr");
        return sd;
    }
    // The controller on the bench form, made on first use: its submit numbers each grid value's row.
    platform::TXMLDocument doc;
    std::unique_ptr<TDbCall> call;
    TDbCall& Call() {
        if (!call) {
            doc = platform::TXMLDocument::FromXML(GridForm());
            call = std::make_unique<TDbCall>();
            call->Dbm = session->dbm.get();
            call->qoprovider = provider.get();
            call->sxml = &doc;
            call->Settransid("bgr");
        }
        return *call;
    }
    // The values Fill stores, submitted through the controller field by field, row after row.
    void Submit(int rows) {
        TDbCall& c = Call();
        c.Clear();
        c.StoreData->NewTrans = true;
        c.SubmitValue("docno", "B1", "", 0, 0, 0);
        for (int r = 1; r <= rows; ++r) {
            c.SubmitValue("bgrdetrow", "", "", 0, 0, 0);
            for (int i = 1; i < kFields; ++i)
                c.SubmitValue(platform::Concat("f", std::to_string(i)), Value(i, r), "", 0, 0, 0);
        }
    }
    static std::string Value(int field, int row) {
        return field % 2 == 0 ? std::to_string(row) + ".25" : "text" + std::to_string(row);
    }
    // A new transaction of `rows` rows saved and committed; answers its record id.
    double SaveKept(TStoreData& sd, int rows) {
        Fill(sd, rows);
        session->dbm->StartTransaction("app1");
        sd.StoreTrans();
        session->dbm->Commit("app1");
        return sd.PrimaryTableId;
    }
    void Fill(TStoreData& sd, int rows) {
        sd.ClearFieldList();
        sd.NewTrans = true;
        sd.SubmitValue("docno", 1, "B1", "", 0, 0, 0);
        for (int r = 1; r <= rows; ++r) {
            sd.SubmitValue("bgrdetrow", r, "", "", 0, 0, 0);
            for (int i = 1; i < kFields; ++i)
                sd.SubmitValue(platform::Concat("f", std::to_string(i)), r, Value(i, r), "", 0, 0, 0);
        }
    }
};

Bench& For(const char* server) {
    static Bench pg("pg"), maria("mariadb");
    return std::string(server) == "pg" ? pg : maria;
}

void Save(benchmark::State& state, const char* server) {
    Bench& b = For(server);
    if (!b.ok()) return state.SkipWithError(b.error.c_str());
    auto sd = b.NewStore();
    for (auto _ : state) {
        state.PauseTiming();
        b.Fill(*sd, static_cast<int>(state.range(0)));
        b.session->dbm->StartTransaction("app1");
        state.ResumeTiming();
        sd->StoreTrans();
        state.PauseTiming();
        b.session->dbm->RollBack("app1");
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}

// The controller's submit of the values and the store's save of them, timed together.
void SubmitSave(benchmark::State& state, const char* server) {
    Bench& b = For(server);
    if (!b.ok()) return state.SkipWithError(b.error.c_str());
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        b.Submit(rows);
        state.PauseTiming();
        b.session->dbm->StartTransaction("app1");
        state.ResumeTiming();
        b.Call().StoreData->StoreTrans();
        state.PauseTiming();
        b.session->dbm->RollBack("app1");
        state.ResumeTiming();
    }
    if (b.Call().StoreData->FieldList.size() != static_cast<size_t>(rows * kFields + 1))
        state.SkipWithError("the controller's store holds another count of values");
}

void Load(benchmark::State& state, const char* server) {
    Bench& b = For(server);
    if (!b.ok()) return state.SkipWithError(b.error.c_str());
    const int rows = static_cast<int>(state.range(0));
    auto sd = b.NewStore();
    const double id = b.SaveKept(*sd, rows);
    for (auto _ : state) {
        sd->LoadTrans(id);
        benchmark::DoNotOptimize(sd->FieldList.size());
    }
    b.db->admin().ExecuteDirect("delete from bgrdet");
    b.db->admin().ExecuteDirect("delete from bgr");
    state.SetComplexityN(state.range(0));
}

// The session's connection, recording the INSERT statements it runs with their parameters.
class Recorder : public db::IDbConnection {
public:
    struct Statement {
        std::string sql;
        db::Params params;
    };
    // Notes the statements that begin with `head` (case ignored).
    Recorder(db::IDbConnection& inner, std::string head) : inner_(inner), head_(std::move(head)) {}
    std::vector<Statement> noted;

    void Connect(const db::ConnectParams& p) override { inner_.Connect(p); }
    void Disconnect() override { inner_.Disconnect(); }
    bool Connected() const override { return inner_.Connected(); }
    void Reconnect() override { inner_.Reconnect(); }
    const std::string& Kind() const override { return inner_.Kind(); }
    std::unique_ptr<db::IDbResult> Query(const std::string& sql, const db::Params& params) override {
        Note(sql, params);
        return inner_.Query(sql, params);
    }
    std::unique_ptr<db::IDbResult> QueryDirect(const std::string& sql) override {
        Note(sql, {});
        return inner_.QueryDirect(sql);
    }
    std::unique_ptr<db::IDbResult> QueryBinary(const std::string& sql) override {
        return inner_.QueryBinary(sql);
    }
    void StartTransaction() override { inner_.StartTransaction(); }
    void Commit() override { inner_.Commit(); }
    void Rollback() override { inner_.Rollback(); }
    bool InTransaction() const override { return inner_.InTransaction(); }
    void Savepoint(const std::string& n) override { inner_.Savepoint(n); }
    void RollbackToSavepoint(const std::string& n) override { inner_.RollbackToSavepoint(n); }
    void ReleaseSavepoint(const std::string& n) override { inner_.ReleaseSavepoint(n); }
    std::vector<std::string> CallProcedure(const std::string& name, const std::vector<std::string>& inputs,
                                           int outputCount) override {
        return inner_.CallProcedure(name, inputs, outputCount);
    }

private:
    void Note(const std::string& sql, const db::Params& params) {
        if (platform::StartsText(head_, platform::TrimLeft(sql))) noted.push_back({sql, params});
    }
    db::IDbConnection& inner_;
    std::string head_;
};

// The value of the parameter that placeholder `name` takes.
const db::Param& ParamOf(const db::Params& params, const std::string& name, size_t position) {
    for (const db::Param& p : params)
        if (platform::SameText(p.name, name)) return p;
    return params.at(position);
}

// The INSERT statements a new save of `rows` rows issues, as the raw client library takes them: for libpq
// with "$n" placeholders and their text values, for MariaDB with the values written in as literals.
struct RawStatement {
    std::string sql;
    std::vector<std::string> values;
    std::vector<bool> nulls;
};
// The statements beginning with `head` that the session sends while `work` runs.
template <class Work>
std::vector<Recorder::Statement> Recorded(Bench& b, const std::string& head, Work&& work) {
    TConnection& conn = *b.session->dbm->Connection;
    db::IDbConnection& inner = *conn.DriverConnection();
    std::unique_ptr<db::IDbConnection> own = std::move(conn.dbx);
    auto recorder = std::make_unique<Recorder>(inner, head);
    Recorder& rec = *recorder;
    conn.dbx = std::move(recorder);
    work();
    std::vector<Recorder::Statement> out = std::move(rec.noted);
    conn.dbx = std::move(own);
    return out;
}

std::vector<RawStatement> SaveStatements(Bench& b, int rows) {
    auto sd = b.NewStore();
    const std::vector<Recorder::Statement> inserts = Recorded(b, "insert into", [&] {
        b.Fill(*sd, rows);
        b.session->dbm->StartTransaction("app1");
        sd->StoreTrans();
        b.session->dbm->RollBack("app1");
    });

    const bool pg = b.kind == "postgre";
    std::vector<RawStatement> out;
    for (const Recorder::Statement& st : inserts) {
        const db::ParsedSql parsed = db::ParseSql(st.sql, b.kind, db::PlaceholderStyle::Dollar);
        RawStatement raw{parsed.text, {}, {}};
        for (size_t i = parsed.names.size(); i-- > 0;) {
            const db::Param& p = ParamOf(st.params, parsed.names[i], i);
            if (pg) continue;
            const std::string literal = p.isNull                        ? std::string("NULL")
                                        : p.type == db::ParamType::Text ? platform::QuotedStr(p.value)
                                                                        : p.value;
            const std::string mark = "$" + std::to_string(i + 1);
            raw.sql.replace(raw.sql.rfind(mark), mark.size(), literal);
        }
        if (pg)
            for (size_t i = 0; i < parsed.names.size(); ++i) {
                const db::Param& p = ParamOf(st.params, parsed.names[i], i);
                raw.values.push_back(p.value);
                raw.nulls.push_back(p.isNull);
            }
        out.push_back(std::move(raw));
    }
    return out;
}

// The statement that takes a new record id from the session's counter row, as a bare client writes it:
// one round trip per new row, before the row's INSERT (the header's first).
std::string CounterStep(Bench& b, bool pg) {
    const std::string cn = std::to_string(b.session->dbm->Connection->ConnectNo);
    return pg ? "update connectinfo set lastnumber=lastnumber+1,lastupdated=now() where connectno = " + cn +
                    " returning lastnumber"
              : "update connectinfo set lastnumber=LAST_INSERT_ID(lastnumber+1),lastupdated=sysdate() "
                "where connectno = " +
                    cn;
}

// The statements through libpq, each in its own round trip, in a transaction rolled back after each run;
// with `ids`, each INSERT after the statement that takes its record id.
void RawLibpq(benchmark::State& state, bool ids) {
    Bench& b = For("pg");
    if (!b.ok()) return state.SkipWithError(b.error.c_str());
    const std::vector<RawStatement> statements = SaveStatements(b, static_cast<int>(state.range(0)));
    const std::string port = std::to_string(b.raw.port);
    const char* keys[] = {"host", "port", "user", "password", "dbname", nullptr};
    const char* vals[] = {b.raw.host.c_str(),     port.c_str(),           b.raw.user.c_str(),
                          b.raw.password.c_str(), b.raw.database.c_str(), nullptr};
    PGconn* c = PQconnectdbParams(keys, vals, 0);
    std::string failure = PQstatus(c) == CONNECTION_OK ? "" : PQerrorMessage(c);
    const auto check = [&](PGresult* result) {
        const ExecStatusType st = PQresultStatus(result);
        if (failure.empty() && st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
            failure = PQresultErrorMessage(result);
        PQclear(result);
    };
    check(PQexec(c, ("set search_path to " + b.db->name()).c_str()));
    std::vector<const char*> values;
    const std::string counter = CounterStep(b, true);
    for (auto _ : state) {
        state.PauseTiming();
        check(PQexec(c, "begin"));
        state.ResumeTiming();
        for (const RawStatement& s : statements) {
            if (ids) check(PQexec(c, counter.c_str()));
            values.clear();
            for (size_t i = 0; i < s.values.size(); ++i)
                values.push_back(s.nulls[i] ? nullptr : s.values[i].c_str());
            check(PQexecParams(c, s.sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                               nullptr, nullptr, 0));
        }
        state.PauseTiming();
        check(PQexec(c, "rollback"));
        state.ResumeTiming();
    }
    PQfinish(c);
    if (!failure.empty()) state.SkipWithError(failure.c_str());
    state.counters["statements"] = static_cast<double>(statements.size());
}

// The same through MariaDB Connector/C, with the session setting our driver makes at connect.
void RawConnectorC(benchmark::State& state, bool ids) {
    Bench& b = For("mariadb");
    if (!b.ok()) return state.SkipWithError(b.error.c_str());
    const std::vector<RawStatement> statements = SaveStatements(b, static_cast<int>(state.range(0)));
    MYSQL* m = mysql_init(nullptr);
    std::string failure;
    if (!mysql_real_connect(m, b.raw.host.c_str(), b.raw.user.c_str(), b.raw.password.c_str(),
                            b.db->name().c_str(), static_cast<unsigned>(b.raw.port), nullptr, 0))
        failure = mysql_error(m);
    const auto exec = [&](const std::string& sql) {
        if (failure.empty() && mysql_real_query(m, sql.data(), sql.size()) != 0) failure = mysql_error(m);
    };
    exec("set session sql_mode = concat(@@sql_mode, ',NO_BACKSLASH_ESCAPES')");
    const std::string counter = CounterStep(b, false);
    for (auto _ : state) {
        state.PauseTiming();
        exec("start transaction");
        state.ResumeTiming();
        for (const RawStatement& s : statements) {
            if (ids) exec(counter);
            exec(s.sql);
        }
        state.PauseTiming();
        exec("rollback");
        state.ResumeTiming();
    }
    mysql_close(m);
    if (!failure.empty()) state.SkipWithError(failure.c_str());
    state.counters["statements"] = static_cast<double>(statements.size());
}

// The SELECT statements a load of a saved `rows`-row transaction sends (literal texts, no parameters); the
// transaction stays saved for the caller's walks and is deleted by `Forget`.
std::vector<std::string> LoadStatements(Bench& b, int rows) {
    auto sd = b.NewStore();
    const double id = b.SaveKept(*sd, rows);
    std::vector<std::string> out;
    for (const Recorder::Statement& st : Recorded(b, "select", [&] { sd->LoadTrans(id); }))
        out.push_back(st.sql);
    return out;
}
void Forget(Bench& b) {
    b.db->admin().ExecuteDirect("delete from bgrdet");
    b.db->admin().ExecuteDirect("delete from bgr");
}

// The load's statements through libpq, every cell of every row copied out.
void BM_RawLibpqSelect(benchmark::State& state) {
    Bench& b = For("pg");
    if (!b.ok()) return state.SkipWithError(b.error.c_str());
    const std::vector<std::string> statements = LoadStatements(b, static_cast<int>(state.range(0)));
    PGconn* c = benchraw::ConnectPg(b.raw);
    std::string failure = PQstatus(c) == CONNECTION_OK ? "" : PQerrorMessage(c);
    PQclear(PQexec(c, ("set search_path to " + b.db->name()).c_str()));
    size_t cells = 0;
    for (auto _ : state)
        for (const std::string& sql : statements) {
            PGresult* r = PQexec(c, sql.c_str());
            if (failure.empty() && PQresultStatus(r) != PGRES_TUPLES_OK) failure = PQresultErrorMessage(r);
            cells += benchraw::WalkPg(r);
            PQclear(r);
        }
    PQfinish(c);
    Forget(b);
    benchmark::DoNotOptimize(cells);
    if (!failure.empty()) state.SkipWithError(failure.c_str());
    state.counters["statements"] = static_cast<double>(statements.size());
}

// The same through MariaDB Connector/C.
void BM_RawConnectorCSelect(benchmark::State& state) {
    Bench& b = For("mariadb");
    if (!b.ok()) return state.SkipWithError(b.error.c_str());
    const std::vector<std::string> statements = LoadStatements(b, static_cast<int>(state.range(0)));
    db::ConnectParams p = b.raw;
    p.database = b.db->name();
    MYSQL* m = benchraw::ConnectMaria(p);
    std::string failure = m ? "" : "no connection";
    size_t cells = 0;
    for (auto _ : state)
        for (const std::string& sql : statements) {
            if (!m) break;
            if (mysql_real_query(m, sql.data(), sql.size()) != 0) {
                if (failure.empty()) failure = mysql_error(m);
                continue;
            }
            if (MYSQL_RES* r = mysql_store_result(m)) {
                cells += benchraw::WalkMaria(r);
                mysql_free_result(r);
            }
        }
    if (m) mysql_close(m);
    Forget(b);
    benchmark::DoNotOptimize(cells);
    if (!failure.empty()) state.SkipWithError(failure.c_str());
    state.counters["statements"] = static_cast<double>(statements.size());
}

void BM_RawLibpqInsert(benchmark::State& s) {
    RawLibpq(s, false);
}
void BM_RawLibpqInsertWithIds(benchmark::State& s) {
    RawLibpq(s, true);
}
void BM_RawConnectorCInsert(benchmark::State& s) {
    RawConnectorC(s, false);
}
void BM_RawConnectorCInsertWithIds(benchmark::State& s) {
    RawConnectorC(s, true);
}
void BM_StoreSavePg(benchmark::State& s) {
    Save(s, "pg");
}
void BM_StoreSaveMaria(benchmark::State& s) {
    Save(s, "mariadb");
}
void BM_StoreSubmitSavePg(benchmark::State& s) {
    SubmitSave(s, "pg");
}
void BM_StoreSubmitSaveMaria(benchmark::State& s) {
    SubmitSave(s, "mariadb");
}
void BM_StoreLoadPg(benchmark::State& s) {
    Load(s, "pg");
}
void BM_StoreLoadMaria(benchmark::State& s) {
    Load(s, "mariadb");
}

BENCHMARK(BM_StoreSavePg)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_StoreSaveMaria)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_StoreLoadPg)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_StoreLoadMaria)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_RawLibpqInsert)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawConnectorCInsert)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawLibpqInsertWithIds)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreSubmitSavePg)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreSubmitSaveMaria)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawLibpqSelect)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawConnectorCSelect)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawConnectorCInsertWithIds)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

QO_BENCH_RATIOS({"BM_StoreSavePg/1000", "BM_RawLibpqInsert/1000"},
                {"BM_StoreSaveMaria/1000", "BM_RawConnectorCInsert/1000"},
                {"BM_StoreSavePg/1000", "BM_RawLibpqInsertWithIds/1000"},
                {"BM_StoreSaveMaria/1000", "BM_RawConnectorCInsertWithIds/1000"},
                {"BM_StoreSubmitSavePg/1000", "BM_RawLibpqInsert/1000"},
                {"BM_StoreSubmitSaveMaria/1000", "BM_RawConnectorCInsert/1000"},
                {"BM_StoreLoadPg/1000", "BM_RawLibpqSelect/1000"},
                {"BM_StoreLoadMaria/1000", "BM_RawConnectorCSelect/1000"})
