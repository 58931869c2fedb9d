// One record's road through its process on the PostgreSQL and MariaDB test servers, step by step: the save
// that makes it (the engine starts the process with the installed task actions), the check by the first
// holder and the approval with an entered value by the next. Each step of ours is set beside the bare
// statements it issued, recorded once from our own run (bound values written in as literals, transaction
// steps as their statements, a statement's guard savepoint in the statement's round trip, as our driver
// sends it) and sent one by one through libpq or MariaDB Connector/C. Every round starts
// from empty process and form tables (not timed); the raw check and approval replay the earlier steps'
// statements first (not timed). Target: within 3x per step. Needs the test servers
// (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/RawStatements.h"
#include "data/drivers/SqlParams.h"
#include "data/uConnect.h"
#include "platform/Concat.h"
#include "platform/Strings.h"
#include "tests/services/QoPEGRoadServerCases.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/TestServers.h"

namespace {

// The statement text of a bound statement with its values written in: texts quoted, numbers bare.
std::string Inlined(const std::string& sql, const db::Params& params, const std::string& kind) {
    // Parsing brings the placeholders into the form $1, $2 and so on, where names[i] belongs to
    // $i+1. An unchanged statement keeps its own text.
    const db::ParsedSql parsed = db::ParseSql(sql, kind, db::PlaceholderStyle::Dollar);
    std::string text = parsed.changed ? parsed.text : sql;
    // Goes from the last placeholder to the first, because replacing "$1" early would also hit the
    // front of "$12". The empty flags replace one occurrence at a time.
    for (size_t i = parsed.names.size(); i-- > 0;) {
        const db::Param* p = nullptr;
        for (const db::Param& candidate : params)
            if (platform::SameText(candidate.name, parsed.names[i])) p = &candidate;
        // A parameter is looked up by name first, ignoring case; one without a name is taken by
        // its position.
        if (!p && i < params.size() && params[i].name.empty()) p = &params[i];
        // NULL stays for a parameter that is missing, null, or a number with empty text. Otherwise
        // a Float 14.75 is written bare, and the text O'Neil becomes 'O''Neil'.
        std::string literal = "NULL";
        if (p && !p->isNull) {
            const bool number = p->type == db::ParamType::Float || p->type == db::ParamType::Integer;
            if (number && !p->value.empty())
                literal = p->value;
            else if (!number)
                literal = "'" + platform::StringReplace(p->value, "'", "''", platform::rfReplaceAll) + "'";
        }
        text = platform::StringReplace(text, platform::Concat("$", std::to_string(i + 1)), literal, {});
    }
    return text;
}

// A driver connection that forwards every call and, while `on` is set, keeps each statement it sends.
class Recorder : public db::IDbConnection {
public:
    // Owns the wrapped connection but holds the log and the switch by reference, so Bench can
    // start and stop recording, and empty the log, long after the connections were wrapped. Both
    // must outlive the calls made through it.
    Recorder(std::unique_ptr<db::IDbConnection> inner, std::vector<std::string>& log, const bool& on)
        : inner_(std::move(inner)), log_(log), on_(on) {}
    void Connect(const db::ConnectParams& p) override { inner_->Connect(p); }
    void Disconnect() override { inner_->Disconnect(); }
    bool Connected() const override { return inner_->Connected(); }
    void Reconnect() override { inner_->Reconnect(); }
    const std::string& Kind() const override { return inner_->Kind(); }
    std::unique_ptr<db::IDbResult> Query(const std::string& sql, const db::Params& params) override {
        // Kept before it is forwarded, so the log has the order of sending, and a statement that
        // fails is in it as well.
        Keep(Inlined(sql, params, Kind()));
        return inner_->Query(sql, params);
    }
    std::unique_ptr<db::IDbResult> QueryDirect(const std::string& sql) override {
        Keep(sql);
        return inner_->QueryDirect(sql);
    }
    std::unique_ptr<db::IDbResult> QueryBinary(const std::string& sql) override {
        Keep(sql);
        return inner_->QueryBinary(sql);
    }
    std::unique_ptr<db::IDbResult> QueryBinary(const std::string& sql, const db::Params& params) override {
        Keep(Inlined(sql, params, Kind()));
        return inner_->QueryBinary(sql, params);
    }
    std::unique_ptr<db::IDbResult> Describe(const std::string& sql, const db::Params& params) override {
        // Forwarded without an entry in the log, as is CallProcedure.
        return inner_->Describe(sql, params);
    }
    void StartTransaction() override {
        Keep("start transaction");
        inner_->StartTransaction();
    }
    void Commit() override {
        Keep("commit");
        inner_->Commit();
    }
    void Rollback() override {
        Keep("rollback");
        inner_->Rollback();
    }
    bool InTransaction() const override { return inner_->InTransaction(); }
    void Savepoint(const std::string& name) override {
        // A named savepoint is an entry of its own, unlike the statement guard below, which is
        // joined to the statement that follows it.
        Keep("savepoint " + name);
        inner_->Savepoint(name);
    }
    void RollbackToSavepoint(const std::string& name) override {
        Keep("rollback to savepoint " + name);
        inner_->RollbackToSavepoint(name);
    }
    void ReleaseSavepoint(const std::string& name) override {
        Keep("release savepoint " + name);
        inner_->ReleaseSavepoint(name);
    }
    // The statement guard rides with the statement it guards, in one round trip, as our driver sends it.
    void StatementSavepoint() override {
        // Only sets a flag; the next Keep writes the guard in front of its statement.
        guard_ = true;
        inner_->StatementSavepoint();
    }
    void StatementSavepointDone(bool failed) override {
        // Just the failed case leaves an entry. After a success the log goes straight on to the
        // next statement.
        if (failed) Keep("rollback to savepoint a");
        inner_->StatementSavepointDone(failed);
    }
    std::vector<std::string> CallProcedure(const std::string& name, const std::vector<std::string>& inputs,
                                           int outputCount) override {
        return inner_->CallProcedure(name, inputs, outputCount);
    }

private:
    void Keep(const std::string& sql) {
        // With the guard set, "update t" is logged as "savepoint a; update t". The flag is cleared
        // even while recording is off, so a guard from before the recording cannot end up on the
        // first recorded statement.
        if (on_) log_.push_back(guard_ ? "savepoint a; " + sql : sql);
        guard_ = false;
    }
    bool guard_ = false;
    std::unique_ptr<db::IDbConnection> inner_;
    std::vector<std::string>& log_;
    const bool& on_;
};

void Record(TDBManager& dbm, std::vector<std::string>& log, const bool& on) {
    TConnection& c = *dbm.Connection;
    // Puts the recorder in the place of the connection it wraps, so later calls through dbx pass
    // through it. The database manager must already have its Connection.
    c.dbx = std::make_unique<Recorder>(std::move(c.dbx), log, on);
}

// One server's road: three callers with their own sessions, the statements recorded for each step,
// and what Clear needs to return to the start. The constructor does the recording; if it fails,
// error is set and the benchmarks skip.
struct Bench {
    std::string kind, error;
    testsupport::ServerSettings settings;
    std::unique_ptr<dbmtest::TestDb> db;
    qopegroadtest::RealTaskActions actions;
    std::unique_ptr<dbcallservertest::Caller> maker;
    std::unique_ptr<qopegactionstest::Action> checker, approver;
    std::vector<std::string> recorded, make, check, approve;
    std::set<std::string> written;  // the tables a road inserts into
    std::string lastNo;             // the sequence's number before the first road
    bool on = false;

    explicit Bench(const std::string& k) : kind(k) {
        const auto s = testsupport::ServerFromEnv(kind == "postgre" ? "pg" : "mariadb");
        if (!s) {
            error = "no test server settings";
            return;
        }
        settings = *s;
        db = std::make_unique<dbmtest::TestDb>(settings, kind);
        qopegroadtest::RoadProcess(*db, kind, settings.password);
        // No notification templates: the road's messages stay out of the comparison.
        db->admin().ExecuteDirect("update qoprocessdefv2 set tasknotification = null, postnotify = null");
        maker = std::make_unique<dbcallservertest::Caller>(*db, kind, settings.password,
                                                           qopegroadtest::RoadForm());
        checker = std::make_unique<qopegactionstest::Action>(*db, kind, settings.password);
        // The session's user has to be the one that Check names in its request; the same holds for
        // bob and Approve.
        checker->call.gf().username = "carol";
        approver = std::make_unique<qopegactionstest::Action>(*db, kind, settings.password);
        approver->call.gf().username = "bob";
        // All three connections share one log and one switch, so the log keeps the order of
        // sending even where a step uses more than one of them.
        for (TDBManager* dbm :
             {maker->session.dbm.get(), checker->call.session.dbm.get(), approver->call.session.dbm.get()})
            Record(*dbm, recorded, on);
        // One road first, unrecorded: it makes the tables made on first use (the form's status table).
        lastNo = pegtest::Rows(*db, "select lastno from sequence where transtype = 'sinv'").at(0);
        // The steps build on one another: a check needs the task that the save opened, and an
        // approval the one that follows the check. After the first error the rest is skipped and
        // its text stays in error.
        error = Make();
        if (error.empty()) error = Check();
        if (error.empty()) error = Approve();
        // A starting set, needed because the Clear below comes before anything has been recorded.
        // Tables found in the recorded inserts are added later.
        written = {"sinv", "sinvdet", "qoactivetasks", "qoactivetaskstatus"};
        Clear();
        // One road recorded step by step.
        on = true;
        if (error.empty()) error = Make();
        // The swap hands the step its statements and leaves recorded empty for the next step, as
        // make was still empty.
        make.swap(recorded);
        if (error.empty()) error = Check();
        check.swap(recorded);
        if (error.empty()) error = Approve();
        approve.swap(recorded);
        on = false;
        // Takes the table name from behind "insert into ", which is 12 characters long, up to the
        // next blank or bracket: "insert into qoactivetasks (taskid" gives 13 characters from
        // position 12, qoactivetasks. Lower case keeps one table from being listed twice.
        for (const auto* step : {&make, &check, &approve})
            for (const std::string& sql : *step)
                if (platform::StartsText("insert into ", sql))
                    written.insert(platform::LowerCase(
                        platform::Trim(sql.substr(12, sql.find_first_of(" (", 12) - 12))));
        written.insert("sinv");
        written.insert("sinvdet");
    }
    db::ConnectParams Raw() const {
        return kind == "postgre" ? testsupport::PgParams(settings, db->name())
                                 : testsupport::MariaParams(settings, db->name());
    }
    void Clear() const {
        // The recorded statements carry the values of one particular road as literals, so a replay
        // needs the same start each time: emptied tables and the sequence at its old number.
        for (const std::string& t : written) db->admin().ExecuteDirect("delete from " + t);
        // Every road saves the same document number.
        db->admin().ExecuteDirect("update sequence set lastno = " + lastNo + " where transtype = 'sinv'");
    }
    std::string Make() {
        maker->Fill(1);
        const std::string r = maker->Save();
        // A save can report trouble in its answer or in ErrorStr, so both must be empty for
        // success. The answer here is "" or an error text, as in Decide.
        return r.empty() && maker->call->ErrorStr.empty() ? "" : "make: " + r + maker->call->ErrorStr;
    }
    // Shared by check and approval: finds the open task of that name, sends the decision on it and
    // answers "" on success. The task id is looked up each time because every road creates new
    // tasks.
    std::string Decide(qopegactionstest::Action& x, const std::string& action, const std::string& task,
                       const std::string& status, const std::string& user, const std::string& userdata) {
        const std::string id = qopegroadtest::OpenTask(*db, task);
        if (id.empty()) return "no open task " + task;
        // A new action object for each decision, so nothing is carried over from the round before.
        // It borrows the provider, database manager and data object from x.call, and these are set
        // before Init runs.
        TQoPEGActions& a = *(x.a = std::make_unique<TQoPEGActions>());
        a.QoProvider = x.call.provider.get();
        a.dbm = x.call.session.dbm.get();
        a.Object_KMVDataObj = x.call.obj.get();
        a.Init();
        const auto request = qopegroadtest::RoadRequest(action, id, task, status, user, userdata);
        try {
            const std::string r = action == "qocheck" ? a.QoCheck(request) : a.QoApprove(request);
            // Success is read from the start of the JSON answer; any other answer is returned
            // whole as the error. Exceptions become error texts too, so the benchmarks can report
            // both in the same way.
            return platform::StartsStr("{\"status\":\"success\"", r) ? "" : r;
        } catch (const std::exception& e) {
            return e.what();
        }
    }
    std::string Check() { return Decide(*checker, "qocheck", "C", "checked", "carol", ""); }
    std::string Approve() {
        return Decide(*approver, "qoapprove", "A", "approved", "bob", R"({"sinv.amount":"14.75"})");
    }
};

Bench& BenchOf(const std::string& kind) {
    static Bench pg("postgre"), maria("mariadb");
    return kind == "postgre" ? pg : maria;
}

// step: 0 make, 1 check, 2 approve.
void BM_Road(benchmark::State& state, const std::string& kind, int step) {
    Bench& b = BenchOf(kind);
    if (!b.error.empty()) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        b.Clear();
        // Brings the record to where the step begins, with the timer paused: nothing for make, the
        // save for check, the save and the check for approve.
        std::string failure = step > 0 ? b.Make() : "";
        if (failure.empty() && step > 1) failure = b.Check();
        state.ResumeTiming();
        // The timed step runs only when the preparation succeeded, so an earlier error text is not
        // overwritten.
        if (failure.empty()) failure = step == 0 ? b.Make() : step == 1 ? b.Check() : b.Approve();
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            return;
        }
    }
    // The counter shows the length of the recorded list; statements are not counted during the
    // timed runs.
    const auto& sent = step == 0 ? b.make : step == 1 ? b.check : b.approve;
    state.counters["Statements"] = static_cast<double>(sent.size());
}

void BM_RawRoad(benchmark::State& state, const std::string& kind, int step) {
    Bench& b = BenchOf(kind);
    if (!b.error.empty()) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    const auto& sent = step == 0 ? b.make : step == 1 ? b.check : b.approve;
    const std::string failure =
        benchraw::WithRawStatements(kind, b.Raw(), b.db->name(), [&](const auto& run) {
            // Inlined doubles quotes but leaves backslashes alone. Without this mode MariaDB would
            // take a backslash in a literal as an escape and store a different text. It is set
            // once, before the loop, and holds for the session.
            if (kind != "postgre") run("set session sql_mode = concat(@@sql_mode, ',NO_BACKSLASH_ESCAPES')");
            for (auto _ : state) {
                state.PauseTiming();
                b.Clear();
                // The earlier steps are replayed from their recorded statements, so the raw step
                // meets the rows that its literals refer to.
                if (step > 0)
                    for (const std::string& sql : b.make) run(sql);
                if (step > 1)
                    for (const std::string& sql : b.check) run(sql);
                state.ResumeTiming();
                for (const std::string& sql : sent) run(sql);
            }
        });
    if (!failure.empty()) state.SkipWithError(failure.c_str());
    state.counters["Statements"] = static_cast<double>(sent.size());
}

// Registers one step four times: ours and the raw replay, on each server. QO_ROAD(make, 0) yields
// names such as BM_Road/make_pg. The last registration has no semicolon, as the use of the macro
// supplies it.
#define QO_ROAD(name, step)                                                     \
    BENCHMARK_CAPTURE(BM_Road, name##_pg, std::string("postgre"), step)         \
        ->Unit(benchmark::kMillisecond)                                         \
        ->UseRealTime();                                                        \
    BENCHMARK_CAPTURE(BM_RawRoad, name##_pg, std::string("postgre"), step)      \
        ->Unit(benchmark::kMillisecond)                                         \
        ->UseRealTime();                                                        \
    BENCHMARK_CAPTURE(BM_Road, name##_mariadb, std::string("mariadb"), step)    \
        ->Unit(benchmark::kMillisecond)                                         \
        ->UseRealTime();                                                        \
    BENCHMARK_CAPTURE(BM_RawRoad, name##_mariadb, std::string("mariadb"), step) \
        ->Unit(benchmark::kMillisecond)                                         \
        ->UseRealTime()

// The name is just a label; the number selects the step, so the two have to agree.
QO_ROAD(make, 0);
QO_ROAD(check, 1);
QO_ROAD(approve, 2);

}  // namespace

// Pairs each step with its raw replay on the same server. The names are those the macro builds, so
// a new or renamed step needs its pairs changed here.
QO_BENCH_RATIOS({"BM_Road/make_pg", "BM_RawRoad/make_pg"}, {"BM_Road/check_pg", "BM_RawRoad/check_pg"},
                {"BM_Road/approve_pg", "BM_RawRoad/approve_pg"},
                {"BM_Road/make_mariadb", "BM_RawRoad/make_mariadb"},
                {"BM_Road/check_mariadb", "BM_RawRoad/check_mariadb"},
                {"BM_Road/approve_mariadb", "BM_RawRoad/approve_mariadb"})
