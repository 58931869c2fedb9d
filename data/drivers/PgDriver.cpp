// The PostgreSQL driver over libpq.
#include <libpq-fe.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <iterator>
#include <unordered_map>

#include "data/drivers/DbDriver.h"
#include "data/drivers/DriverBounds.h"
#include "data/drivers/DriverUtil.h"
#include "data/drivers/SqlParams.h"
#include "data/drivers/TypeMap.h"
#include "platform/ScopeExit.h"

namespace db {
namespace {

using detail::LowerAscii;
using Run = IDbConnection::Run;

constexpr Oid kByteaOid = 17;
// A number parameter goes as numeric, the type of the platform's number columns: compared with a numeric
// column it keeps to the column's type, so the column's index serves the comparison (a float8 parameter
// turns `amount >= $1` into `amount::float8 >= $1`, which no index on amount serves); a float8 column
// takes it as float8.
constexpr Oid kNumberOid = 1700;

// How a column's server text becomes the common text form.
enum class Conversion : unsigned char { None, Bytea, Decimal, Money, DateTime, Boolean };

Conversion ConversionOf(Oid oid) {
    switch (oid) {
        case 16:
            return Conversion::Boolean;
        case 17:
            return Conversion::Bytea;
        case 790:
            return Conversion::Money;
        case 1700:
            return Conversion::Decimal;
        case 1083:
        case 1114:
        case 1184:
        case 1266:
            return Conversion::DateTime;
        default:
            return Conversion::None;
    }
}

// Types whose binary transfer form is the value itself: bytea's bytes, and the characters of the text
// types (in the client encoding, as their text form).
bool IsBytesInBinary(Oid oid) {
    switch (oid) {
        case 17:    // bytea
        case 18:    // char
        case 19:    // name
        case 25:    // text
        case 1042:  // bpchar
        case 1043:  // varchar
            return true;
        default:
            return false;
    }
}

std::string TrimRight(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r')) s.pop_back();
    return s;
}

// A result as libpq read it. A table holds where each value's text lies and its length: the server's
// texts (or bytes, for a result in binary form) where libpq keeps them, texts that are a part of the
// server's (decimals, date-times) where that part lies, texts made anew (bytea, money, booleans) in blocks
// of their own. The table is made once, when the result arrives.
class PgResult final : public detail::CellResult {
public:
    // Takes ownership of `res`, also when the conversion of its values fails. A result in binary form
    // holds only columns for which IsBytesInBinary holds.
    explicit PgResult(PGresult* res, bool binary = false)
        : CellResult({}), res_(res, &PQclear), binary_(binary) {
        Load();
    }

private:
    void Load() {
        PGresult* res = res_.get();
        const int n = PQnfields(res);
        const int rows = PQntuples(res);
        rows_ = rows;
        width_ = static_cast<size_t>(n);
        columns_.reserve(width_);
        std::vector<Conversion> conversions(width_, Conversion::None);
        for (int c = 0; c < n; ++c) {
            Column col;
            col.name = PQfname(res, c);
            const Oid oid = PQftype(res, c);
            ColumnType t = PgColumnType(oid, PQfmod(res, c));
            col.type = t.type;
            col.size = t.size;
            col.precision = t.precision;
            col.scale = t.scale;
            col.serverType = PgTypeName(oid);
            columns_.push_back(std::move(col));
            if (!binary_) conversions[c] = ConversionOf(oid);
        }
        cells_.resize(static_cast<size_t>(rows) * width_);
        Cell* cell = cells_.data();
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < n; ++c, ++cell) {
                const char* raw = PQgetvalue(res, r, c);
                const auto length = static_cast<size_t>(PQgetlength(res, r, c));
                if (length == 0 && PQgetisnull(res, r, c))
                    *cell = {nullptr, kNull};
                else
                    *cell = Converted(conversions[c], std::string_view(raw, length), c);
            }
        const char* tuples = PQcmdTuples(res);
        affected_ = (tuples && *tuples) ? std::strtoll(tuples, nullptr, 10) : 0;
    }
    // The cell of a value that is not null.
    CellTable::Cell Converted(Conversion conv, std::string_view raw, int column) {
        std::string made;
        switch (conv) {
            case Conversion::None:
                return {raw.data(), raw.size()};
            case Conversion::Decimal:
            case Conversion::DateTime: {
                // The common text is a part of the server's text, or "0".
                const std::string_view text =
                    conv == Conversion::Decimal ? DecimalTextPart(raw) : DateTimeTextPart(raw);
                const auto at = reinterpret_cast<uintptr_t>(text.data()),
                           from = reinterpret_cast<uintptr_t>(raw.data());
                if (at >= from && at + text.size() <= from + raw.size()) return {text.data(), text.size()};
                if (text == "0") return {"0", 1};
                throw DbError("Unexpected value text of column " + columns_[column].name);
            }
            case Conversion::Bytea: {
                size_t len = 0;
                unsigned char* bytes =
                    PQunescapeBytea(reinterpret_cast<const unsigned char*>(raw.data()), &len);
                if (!bytes) throw DbError("Out of memory while reading a binary value");
                made.assign(reinterpret_cast<const char*>(bytes), len);
                PQfreemem(bytes);
                break;
            }
            case Conversion::Money:
                made = MoneyText(raw.data());
                break;
            case Conversion::Boolean:
                made = BooleanText(raw.data());
                break;
        }
        return {made_.Add(made), made.size()};
    }

public:
    int64_t RowCount() const override { return rows_; }
    int64_t RowsAffected() const override { return affected_; }

private:
    std::unique_ptr<PGresult, void (*)(PGresult*)> res_;
    bool binary_;
    detail::TextBlocks made_;  // the texts made anew
    int64_t affected_ = 0;
    int64_t rows_ = 0;
};

class PgConnection : public IDbConnection {
public:
    ~PgConnection() override { Disconnect(); }

    void Connect(const ConnectParams& params) override {
        Disconnect();
        params_ = params;
        params_.kind = "postgre";
        const std::string port = params.port ? std::to_string(params.port) : std::string();
        // Bounds the whole connection start-up, the server's answers included.
        const std::string timeout = std::to_string(ConnectTimeoutOf(params));
        std::vector<const char*> keys, values;
        auto add = [&](const char* keyword, const std::string& value) {
            if (value.empty()) return;
            keys.push_back(keyword);
            values.push_back(value.c_str());
        };
        const std::string encoding = "UTF8";
        // Only the output style changes; the session's input order of day and month stays the server's.
        // Literals are standard strings whatever the server's default: doubled single quotes are the only
        // quoting the system writes, and a backslash is a plain character (as on MariaDB). A start-up
        // option, so the pool's reset (RESET ALL) keeps it.
        const std::string options = "-c DateStyle=ISO -c standard_conforming_strings=on";
        add("host", params.host);
        add("port", port);
        add("user", params.user);
        add("password", params.password);
        add("dbname", params.database);
        add("connect_timeout", timeout);
        // TCP keepalives notice a server that vanished without closing the connection. The values must
        // outlive the connect call: the lists hold pointers into them.
        static const std::string on = "1", idle = "60", interval = "10", count = "6";
        add("keepalives", on);
        add("keepalives_idle", idle);
        add("keepalives_interval", interval);
        add("keepalives_count", count);
        add("client_encoding", encoding);
        add("options", options);
        keys.push_back(nullptr);
        values.push_back(nullptr);
        conn_ = PQconnectdbParams(keys.data(), values.data(), 0);
        if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
            std::string message = conn_ ? TrimRight(PQerrorMessage(conn_)) : "out of memory";
            Disconnect();
            throw DbError(message, 0, "08001", true);
        }
        // Notices are dropped; an error the server sends unasked before it ends the session (which libpq
        // may have read ahead with a reset's answers) is noted, for EndedByServer.
        PQsetNoticeReceiver(
            conn_,
            [](void* self, const PGresult* res) {
                const char* severity = PQresultErrorField(res, PG_DIAG_SEVERITY_NONLOCALIZED);
                if (severity && std::strcmp(severity, "NOTICE") != 0 &&
                    std::strcmp(severity, "WARNING") != 0 && std::strcmp(severity, "INFO") != 0 &&
                    std::strcmp(severity, "LOG") != 0 && std::strcmp(severity, "DEBUG") != 0)
                    static_cast<PgConnection*>(self)->endedByServer_ = true;
            },
            this);
        SetUpSession();
    }

    // A rolled back transaction, then what DISCARD ALL does but for the driver's own prepared statements,
    // which stay for the next session (their texts and plans are kept, so that the statements a call runs
    // every time are parsed once per connection): cursors closed, the session's authorisation and every
    // setting back to the value the connection started with (DateStyle, standard_conforming_strings and
    // the client encoding are start-up options, so they stay), listening stopped, advisory locks released,
    // temporary tables and sequence state dropped. A statement the session prepared itself (a PREPARE of
    // its SQL) goes, with all others then. Then the settings made after the start are made again.
    bool ResetSession() override {
        RequireConnection();
        DropAhead();
        guardHeld_ = beginGuard_ = false;
        pendingGuard_ = Guard::None;
        pendingBegin_ = false;
        if (PQtransactionStatus(conn_) != PQTRANS_IDLE) QueryDirect("ROLLBACK");
        for (const std::string& st : ResetStatements()) QueryDirect(st);
        SetUpSession();
        return true;
    }
    // The statements of ResetSession pipelined in one segment (one message to the server and one answer
    // back), without waiting: their answers are read by FinishResetSession. Each of them may run in the
    // segment's implicit transaction, which commits at its end; one that fails skips the rest and fails the
    // reset, and a connection whose reset failed is not used again.
    bool BeginResetSession() override {
        RequireConnection();
        DropAhead();
        guardHeld_ = beginGuard_ = false;
        pendingGuard_ = Guard::None;
        const PGTransactionStatusType status = PQtransactionStatus(conn_);
        if (status == PQTRANS_ACTIVE || !PQenterPipelineMode(conn_)) return ResetSession();
        std::vector<std::string> statements;
        if (status != PQTRANS_IDLE) statements.push_back("ROLLBACK");
        for (std::string& st : ResetStatements()) statements.push_back(std::move(st));
        for (std::string& st : SessionStatements()) statements.push_back(std::move(st));
        for (const std::string& st : statements) {
            if (!PQsendQueryParams(conn_, st.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0)) return false;
            ++resetPending_;
        }
        return PQpipelineSync(conn_) != 0;
    }
    bool FinishResetSession() override {
        bool ok = true;
        if (resetPending_ > 0)
            for (PGresult* answer : ReadSegment(resetPending_)) {
                ok =
                    ok && answer &&
                    (PQresultStatus(answer) == PGRES_COMMAND_OK || PQresultStatus(answer) == PGRES_TUPLES_OK);
                if (answer) PQclear(answer);
            }
        resetPending_ = 0;
        ok = LeavePipeline() && ok && PQtransactionStatus(conn_) == PQTRANS_IDLE;
        if (ok && PQconsumeInput(conn_)) PQisBusy(conn_);  // parses what came after the answers
        return ok;
    }
    bool EndedByServer() override {
        return !Connected() || endedByServer_ || detail::ReadableWhileIdle(PQsocket(conn_));
    }

    void Disconnect() override {
        DropAhead();
        if (conn_) PQfinish(conn_);
        conn_ = nullptr;
        resetPending_ = 0;
        endedByServer_ = false;
        pipelineStuck_ = false;
        guardHeld_ = beginGuard_ = false;
        pendingGuard_ = Guard::None;
        pendingBegin_ = false;
        ForgetAllPrepared();
        ownPrepared_ = false;
    }
    bool Connected() const override { return conn_ && !pipelineStuck_ && PQstatus(conn_) == CONNECTION_OK; }
    void Reconnect() override { Connect(params_); }
    const std::string& Kind() const override { return params_.kind; }

    std::unique_ptr<IDbResult> Query(const std::string& sql, const Params& params) override {
        RequireConnection();
        if (!ahead_.empty()) {
            Kept next = std::move(ahead_.front());
            ahead_.pop_front();
            if (next.run != Run::Query || next.sql != sql || !SameParams(next.params, params)) {
                DropAhead();
            } else if (next.answer) {
                if (next.guarded) {
                    aheadGuard_ = false;
                    const ExecStatusType st = PQresultStatus(next.answer.get());
                    took_ = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_EMPTY_QUERY
                                ? Took::Answer
                                : Took::Failure;
                }
                return Take(next.answer.release(), InTransaction());
            }
            // else: no answer came (the text had gone stale, or one before it failed), it runs now
        }
        return RunQuery(sql, params);
    }

    // Query without the answers sent ahead: the statement runs now.
    std::unique_ptr<IDbResult> RunQuery(const std::string& sql, const Params& params) {
        ParsedSql own;
        const Bound bound(sql, ParsedOf(sql, own), params);
        const bool wasInTransaction = InTransaction();
        const Guard guard = pendingGuard_;
        pendingGuard_ = Guard::None;
        // A prepared statement that meets a table changed since it was prepared fails without running, and
        // is run again unprepared: only where its failure undoes nothing else, outside a transaction or
        // under the guard that goes with it.
        PreparedText* known =
            guard != Guard::None || TransactionStatus() == PQTRANS_IDLE ? Remember(bound) : nullptr;
        const bool prepare =
            known && known->name.empty() && known->uses >= kPrepareOnUse && preparedCount_ < kMaxPrepared;
        if (guard != Guard::None || prepare || pendingBegin_)
            return Pipelined(bound, guard, known, prepare, wasInTransaction);
        if (known && !known->name.empty()) {
            PGresult* res = PQexecPrepared(conn_, known->name.c_str(), bound.Count(), bound.values.data(),
                                           bound.lengths.data(), bound.formats.data(), 0);
            if (!Stale(res)) return Take(res, wasInTransaction);
            Drop(*known, res, false);
            PQclear(res);
        }
        return Take(Unprepared(bound), wasInTransaction);
    }

    // The unnamed prepared statement of the session is replaced by each describe.
    std::unique_ptr<IDbResult> Describe(const std::string& sql, const Params& params) override {
        RequireConnection();
        DropAhead();
        SendPendingBegin();
        SendPendingGuard();
        ParsedSql parsed = ParseSql(sql, "postgre", PlaceholderStyle::Dollar);
        std::vector<const Param*> bound = detail::MatchParams(parsed.names, params);
        std::vector<Oid> types(bound.size());
        for (size_t k = 0; k < bound.size(); ++k)
            types[k] = bound[k]->type == ParamType::Blob    ? kByteaOid
                       : bound[k]->type == ParamType::Float ? kNumberOid
                                                            : 0;
        const bool wasInTransaction = InTransaction();
        PGresult* prepared =
            PQprepare(conn_, "", parsed.text.c_str(), static_cast<int>(types.size()), types.data());
        if (!prepared || PQresultStatus(prepared) != PGRES_COMMAND_OK) Raise(prepared, wasInTransaction);
        PQclear(prepared);
        return Take(PQdescribePrepared(conn_, ""), wasInTransaction);
    }

    std::unique_ptr<IDbResult> QueryDirect(const std::string& sql) override {
        RequireConnection();
        if (PGresult* answer = AnswerAhead(Run::Direct, sql, {})) {
            if (!Unparsed(answer)) return Take(answer, InTransaction());
            PQclear(answer);  // nothing of it ran: it runs as written (several statements, or its error)
        }
        return RunDirect(sql);
    }

    // QueryDirect without the answers sent ahead: the text runs now.
    std::unique_ptr<IDbResult> RunDirect(const std::string& sql) {
        SendPendingBegin();
        SendPendingGuard();
        const bool wasInTransaction = InTransaction();
        if (!PQsendQuery(conn_, sql.c_str())) Raise(nullptr, wasInTransaction);
        PGresult* keep = nullptr;
        PGresult* failed = nullptr;
        while (PGresult* res = PQgetResult(conn_)) {
            const ExecStatusType st = PQresultStatus(res);
            if (st == PGRES_FATAL_ERROR || st == PGRES_BAD_RESPONSE || st == PGRES_NONFATAL_ERROR) {
                if (!failed) {
                    failed = res;
                    continue;
                }
            }
            NoteCommand(res);
            if (st != PGRES_FATAL_ERROR && st != PGRES_BAD_RESPONSE && st != PGRES_NONFATAL_ERROR &&
                (!keep || st == PGRES_TUPLES_OK || PQresultStatus(keep) != PGRES_TUPLES_OK)) {
                if (keep) PQclear(keep);
                keep = res;
                continue;
            }
            PQclear(res);
        }
        if (failed) {
            if (keep) PQclear(keep);
            return Take(failed, wasInTransaction);
        }
        if (!keep) Raise(nullptr, wasInTransaction);
        return Take(keep, wasInTransaction);
    }

    // A read whose answer was sent ahead keeps the answers after it also where it is read again as text.
    std::unique_ptr<IDbResult> QueryBinary(const std::string& sql) override {
        RequireConnection();
        PGresult* res = AnswerAhead(Run::BinaryDirect, sql, {});
        const bool wasInTransaction = InTransaction();
        if (!res) {
            SendPendingBegin();
            SendPendingGuard();
            res = PQexecParams(conn_, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 1);
        }
        if (!AllBytesInBinary(res)) {  // a column whose binary form is not its value: read it as text
            PQclear(res);
            return RunDirect(sql);
        }
        return TakeBinary(res, wasInTransaction);
    }

    std::unique_ptr<IDbResult> QueryBinary(const std::string& sql, const Params& params) override {
        RequireConnection();
        PGresult* res = AnswerAhead(Run::Binary, sql, params);
        const bool wasInTransaction = InTransaction();
        if (!res) {
            SendPendingBegin();
            SendPendingGuard();
            ParsedSql own;
            const Bound bound(sql, ParsedOf(sql, own), params);
            res = PQexecParams(conn_, bound.text.c_str(), bound.Count(), bound.types.data(),
                               bound.values.data(), bound.lengths.data(), bound.formats.data(), 1);
        }
        if (!AllBytesInBinary(res)) {
            PQclear(res);
            return RunQuery(sql, params);
        }
        return TakeBinary(res, wasInTransaction);
    }

    // BEGIN waits for the transaction's first statement and goes to the server in the same round trip
    // when that statement runs through Query (any other call sends it first, on its own). It is sent at
    // once where it could fail: outside an idle session, or when the server has ended the session (so that
    // the failure is StartTransaction's, as always). A connection that breaks in between reports the loss
    // of the transaction at its first statement.
    void StartTransaction() override {
        guardHeld_ = beginGuard_ = false;
        if (!pendingBegin_ && conn_ && PQtransactionStatus(conn_) == PQTRANS_IDLE && ahead_.empty() &&
            pendingGuard_ == Guard::None && !EndedByServer()) {
            pendingBegin_ = true;
            return;
        }
        QueryDirect("BEGIN");
    }
    void Commit() override {
        RequireConnection();
        DropAhead();
        SendPendingBegin();
        SendPendingGuard();
        const bool wasInTransaction = InTransaction();
        Committed(PQexec(conn_, "COMMIT"), wasInTransaction);
    }
    // One round trip, one pipeline segment: COMMIT, then the reads, which run after it (in the segment's
    // implicit transaction) when it succeeds and are skipped when it fails. Each read is prepared as Query
    // would prepare it; one that did not answer (it failed, or its prepared text went stale) runs when
    // asked.
    void CommitThenAhead(const std::vector<AheadStatement>& then) override {
        RequireConnection();
        DropAhead();
        size_t bytes = 0;
        bool pipelined = !then.empty() && !pendingBegin_ && pendingGuard_ == Guard::None &&
                         TransactionStatus() == PQTRANS_INTRANS;
        for (const AheadStatement& st : then) {
            pipelined = pipelined && st.reads && st.run == Run::Query;
            bytes += st.sql.size();
            for (const Param& p : st.params) bytes += p.value.size();
        }
        std::vector<Bound> bound;
        if (!pipelined || bytes > kMaxAheadBytes || !BindAll(then, bound) || !PQenterPipelineMode(conn_)) {
            Commit();
            SendAhead(then);
            return;
        }
        std::vector<AheadPlan> plans(bound.size());
        for (size_t k = 0; k < bound.size(); ++k) plans[k] = PlanAhead(bound[k], plans, k);
        bool sent = PQsendQueryParams(conn_, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0);
        size_t queries = 1;
        for (size_t k = 0; k < bound.size(); ++k) {
            queries += plans[k].prepare ? 2 : 1;
            sent = sent && SendPlanned(bound[k], plans[k], 0);
        }
        sent = sent && PQpipelineSync(conn_);
        std::vector<PGresult*> answers =
            sent ? ReadSegment(queries) : std::vector<PGresult*>(queries, nullptr);
        LeavePipeline();
        PGresult* commit = answers[0];
        std::deque<Kept> kept;
        size_t i = 1;
        bool failed = !commit || PQresultStatus(commit) != PGRES_COMMAND_OK;  // the rest was skipped
        for (size_t k = 0; k < bound.size(); ++k) {
            kept.push_back({then[k].sql, then[k].params, {nullptr, &PQclear}, false, Run::Query});
            AheadPlan& p = plans[k];
            if (p.prepare) {
                PGresult* r = answers[i++];
                const bool ok = !failed && r && PQresultStatus(r) == PGRES_COMMAND_OK;
                if (ok) {
                    p.known->name = p.name;
                    ++preparedCount_;
                }
                if (r) PQclear(r);
                failed = !ok;
            }
            PGresult* r = answers[i++];
            const ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
            const bool ok = !failed && (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK);
            if (ok) {
                kept.back().answer.reset(r);
            } else if (r) {
                if (!failed && p.usePrepared && !p.prepare && Stale(r)) Drop(*p.known, r, false);
                PQclear(r);
            }
            failed = !ok;
        }
        Committed(commit, true);
        ahead_ = std::move(kept);
    }
    // The commit's answer: raises where the commit failed, or where the server ended the transaction
    // with a rollback.
    void Committed(PGresult* res, bool wasInTransaction) {
        std::unique_ptr<IDbResult> r = Take(res, wasInTransaction);
        (void)r;
        if (lastCommandTag_ == "ROLLBACK")
            throw DbError("The transaction was rolled back by the server: a statement in it had failed", 0,
                          "25P02");
    }
    void Rollback() override { QueryDirect("ROLLBACK"); }
    bool InTransaction() const override {
        if (!conn_) return false;
        const PGTransactionStatusType st = TransactionStatus();
        return st == PQTRANS_INTRANS || st == PQTRANS_INERROR || st == PQTRANS_ACTIVE;
    }
    void Savepoint(const std::string& name) override { QueryDirect("SAVEPOINT " + CheckedName(name)); }
    void RollbackToSavepoint(const std::string& name) override {
        QueryDirect("ROLLBACK TO SAVEPOINT " + CheckedName(name));
    }
    void ReleaseSavepoint(const std::string& name) override {
        QueryDirect("RELEASE SAVEPOINT " + CheckedName(name));
    }

    // The guard of a statement stays set after the statement until the next guard replaces it, in the
    // same round trip: "RELEASE SAVEPOINT a; SAVEPOINT a". A guard that may no longer exist (the
    // transaction ended, or a savepoint statement of the caller's ran since) is never released: the next
    // one is set afresh. In a usable transaction the guard waits for the statement it guards and goes to
    // the server in the same round trip when that statement runs through Query; any other call sends it
    // first, on its own. In a failed transaction it is sent at once, so that it fails here.
    void StatementSavepoint() override {
        RequireConnection();
        if (!ahead_.empty() && ahead_.front().guarded && ahead_.front().answer && !aheadGuard_ &&
            pendingGuard_ == Guard::None) {
            aheadGuard_ = true;  // sent with the answer's statement
            took_ = Took::None;
            return;
        }
        DropAhead();
        SendPendingGuard();
        const bool replace = guardHeld_ && TransactionStatus() == PQTRANS_INTRANS;
        guardHeld_ = beginGuard_ = false;
        if (TransactionStatus() == PQTRANS_INTRANS) {
            pendingGuard_ = replace ? Guard::Replace : Guard::Set;
            return;
        }
        SendGuard(replace);
    }
    void StatementSavepointDone(bool failed) override {
        const Took took = took_;
        took_ = Took::None;
        // A statement answered ahead under its guard: a success keeps the answers that follow it, and a
        // failure of its own was undone when it came.
        if (took != Took::None && (!failed || took == Took::Failure)) return;
        DropAhead();
        if (!failed) return;
        SendPendingGuard();  // the statement never reached the server: the guard is set as it would have been
        if (beginGuard_) {
            // The statement went first in its transaction: the transaction's rollback undoes it alone, and
            // the transaction begins again, its BEGIN waiting for the next statement as StartTransaction's.
            beginGuard_ = false;
            RunGuardCommand("ROLLBACK");
            StartTransaction();
            return;
        }
        if (!guardHeld_) return;
        platform::ScopeExit lost([this] { guardHeld_ = false; });  // unless the rollback succeeds
        RunGuardCommand(std::string("ROLLBACK TO SAVEPOINT ") + kStatementSavepoint);
        lost.Release();
    }

    // Outside a transaction: one round trip, one pipeline segment: every statement but the last and those
    // that only read in a transaction block of its own (BEGIN, the statement, COMMIT: committed before the
    // next one runs, so that a failure after it cannot undo it), the others in the segment's implicit
    // transaction (committed at its sync, or with the next statement's block): a read has nothing a later
    // failure could undo. A failure skips the rest of the segment, so the statements after
    // it run when asked, after the failed one, as they would have one by one. Each statement is prepared as
    // Query would prepare it; one whose prepared text went stale did not run, and runs (unprepared) when
    // asked, as the ones after it. A statement of QueryDirect goes as one statement without parameters, one
    // of QueryBinary asks for its answer in binary form; neither is prepared, as their calls do not.
    // Where the first statement is the only one before the last that does not only read, it needs no block
    // of its own either: all run in the segment's implicit transaction. A failure of one after it rolls the
    // first back with the segment; the first then runs again at once, on its own (committed as its block
    // would have been, its new answer the one given), and the reads before the failed one keep their
    // answers, a rollback having nothing of them to undo; where it fails when run again, that failure is
    // its answer and the statements after it run when asked.
    void SendAhead(const std::vector<AheadStatement>& statements) override {
        DropAhead();
        if (statements.size() < 2 || !conn_ || pendingGuard_ != Guard::None) return;
        const PGTransactionStatusType status = TransactionStatus();
        if (status != PQTRANS_IDLE && status != PQTRANS_INTRANS) return;
        size_t bytes = 0;
        for (const AheadStatement& st : statements) {
            bytes += st.sql.size();
            for (const Param& p : st.params) bytes += p.value.size();
        }
        if (bytes > kMaxAheadBytes) return;
        std::vector<Bound> bound;
        // a statement that cannot be bound raises when it is asked for, before anything runs
        if (!BindAll(statements, bound)) return;
        if (status == PQTRANS_INTRANS) {
            for (const AheadStatement& st : statements)
                if (st.run != Run::Query) return;
            SendAheadGuarded(statements, bound);
            return;
        }
        std::vector<AheadPlan> plans(bound.size());
        for (size_t k = 0; k < bound.size(); ++k)
            if (statements[k].run == Run::Query)  // others run unprepared, as their calls run them
                plans[k] = PlanAhead(bound[k], plans, k);
        bool firstInSegment = !statements[0].reads;
        for (size_t k = 1; k + 1 < statements.size() && firstInSegment; ++k)
            firstInSegment = statements[k].reads;
        if (!PQenterPipelineMode(conn_)) return;
        enum class Role : unsigned char { Begin, Prepare, Run, Commit };
        std::vector<std::pair<size_t, Role>> queries;  // each query sent: its statement and what it is
        bool sent = true;
        const auto control = [&](size_t statement, const char* text, Role role) {
            sent = sent && PQsendQueryParams(conn_, text, 0, nullptr, nullptr, nullptr, nullptr, 0);
            queries.emplace_back(statement, role);
        };
        for (size_t k = 0; k < bound.size() && sent; ++k) {
            const Bound& b = bound[k];
            const AheadPlan& p = plans[k];
            const bool own = !firstInSegment && k + 1 < bound.size() && !statements[k].reads;
            if (own) control(k, "BEGIN", Role::Begin);
            if (p.prepare) queries.emplace_back(k, Role::Prepare);
            const Run run = statements[k].run;
            sent = sent && SendPlanned(b, p, run == Run::Binary || run == Run::BinaryDirect ? 1 : 0);
            queries.emplace_back(k, Role::Run);
            if (own) control(k, "COMMIT", Role::Commit);
        }
        sent = sent && PQpipelineSync(conn_);
        bool synced = false;
        std::vector<PGresult*> answers =
            sent ? ReadSegment(queries.size(), &synced) : std::vector<PGresult*>(queries.size());
        LeavePipeline();
        std::deque<Kept> kept;
        for (const AheadStatement& st : statements)
            kept.push_back({st.sql, st.params, {nullptr, &PQclear}, false, st.run});
        std::vector<PGresult*> stale(bound.size(), nullptr);
        bool failed = false;             // a query failed: the rest of the segment was skipped
        size_t failedAt = bound.size();  // the statement whose query failed
        for (size_t i = 0; i < queries.size(); ++i) {
            const auto [k, role] = queries[i];
            PGresult* r = answers[i];
            if (failed || !r) {
                if (r) PQclear(r);
                if (!failed) failedAt = k;
                failed = true;
                continue;
            }
            const ExecStatusType st = PQresultStatus(r);
            const bool ok = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_EMPTY_QUERY;
            failed = !ok;
            if (!ok) failedAt = k;
            AheadPlan& p = plans[k];
            if (role == Role::Prepare && ok) {
                p.known->name = p.name;
                ++preparedCount_;
                PQclear(r);
            } else if (role == Role::Run && !ok && p.usePrepared && !p.prepare && Stale(r)) {
                stale[k] = r;  // it did not run: it runs when asked
            } else if (role == Role::Run || !ok) {
                kept[k].answer.reset(r);  // its answer, or the failure of its preparation or commit
            } else {
                PQclear(r);
            }
        }
        // A failure inside a statement's own block leaves the block open and failed.
        if (PQtransactionStatus(conn_) == PQTRANS_INERROR || PQtransactionStatus(conn_) == PQTRANS_INTRANS)
            PQclear(PQexec(conn_, "ROLLBACK"));
        const bool undoneWithLater = failedAt > 0 && failedAt < bound.size();
        if (firstInSegment && synced && undoneWithLater && PQstatus(conn_) == CONNECTION_OK &&
            PQtransactionStatus(conn_) == PQTRANS_IDLE) {
            const Bound& b = bound[0];
            const Run run = statements[0].run;
            const int format = run == Run::Binary || run == Run::BinaryDirect ? 1 : 0;
            PGresult* again = PQexecParams(conn_, b.text.c_str(), b.Count(), b.types.data(), b.values.data(),
                                           b.lengths.data(), b.formats.data(), format);
            const ExecStatusType st = again ? PQresultStatus(again) : PGRES_FATAL_ERROR;
            kept[0].answer.reset(again);
            if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && st != PGRES_EMPTY_QUERY)
                for (size_t k = 1; k < kept.size(); ++k) kept[k].answer.reset();
        } else if (firstInSegment && (undoneWithLater || !synced)) {
            // Not known to have ended committed, nor run again (the connection broke): nothing is answered
            // ahead, each statement runs when asked.
            for (Kept& k : kept) k.answer.reset();
        }
        for (size_t k = 0; k < bound.size(); ++k)
            if (stale[k]) {
                Drop(*plans[k].known, stale[k], false);
                PQclear(stale[k]);
            }
        ahead_ = std::move(kept);
    }

    // The statements pipelined, up to kMaxGuardedBytes of statements per round trip. A segment goes first
    // under one guard: "RELEASE SAVEPOINT a" (where a guard is held), "SAVEPOINT a", then its statements.
    // When they all succeed, the effects are those of the statements run one by one, each under its guard,
    // without a savepoint (and a subtransaction) for each. When one fails, the server skips the rest; the
    // transaction rolls back to the segment's guard, which undoes the statements before the failed one too:
    // those go again, each under a guard of its own ("RELEASE SAVEPOINT a", "SAVEPOINT a" and the
    // statement, for each), and the failed one is reported without running again, as when it failed under
    // its own guard. Run so, a failure skips the rest: a failed guard is raised as it is (the transaction
    // stays failed, as when the guard is sent alone); a failed statement's guard is rolled back in a round
    // trip of its own. What a rollback does not undo (a sequence drawn from by a trigger) happens again for
    // the statements that go again. Outside a usable transaction, or where a statement cannot be bound (it
    // raises in its turn), they run one by one.
    GuardedRun ExecuteGuarded(const std::vector<AheadStatement>& statements) override {
        RequireConnection();
        DropAhead();
        // A BEGIN waiting for the transaction's first statement goes with the first segment, unless a
        // guard waits to go before the statements.
        if (pendingGuard_ != Guard::None) SendPendingBegin();
        SendPendingGuard();
        std::vector<Bound> bound;
        if (statements.size() < 2 || TransactionStatus() != PQTRANS_INTRANS || !BindAll(statements, bound)) {
            SendPendingBegin();
            return IDbConnection::ExecuteGuarded(statements);
        }
        GuardedRun run;
        while (run.done < bound.size() && !run.failure) {
            size_t end = run.done, bytes = 0;
            do bytes += bound[end++].text.size();
            while (end < bound.size() && bytes + bound[end].text.size() <= kMaxGuardedBytes);
            PipelineGuarded(bound, end, run, true);
        }
        return run;
    }

    std::vector<std::string> CallProcedure(const std::string& name, const std::vector<std::string>& inputs,
                                           int outputCount) override {
        if (!detail::IsQualifiedIdentifier(name))
            throw DbError("Invalid stored procedure name '" + name + "'");
        const std::string lowered = LowerAscii(name);
        std::string schema, proc = lowered;
        if (size_t dot = lowered.rfind('.'); dot != std::string::npos) {
            schema = lowered.substr(0, dot);
            proc = lowered.substr(dot + 1);
        }
        auto kind = Query(
            "select p.prokind from pg_proc p join pg_namespace n on n.oid = p.pronamespace "
            "where p.proname = :proc and (n.nspname = :schema or (:schema = '' and "
            "n.nspname = any (current_schemas(true)))) limit 1",
            {Param::Text("proc", proc), Param::Text("schema", schema)});
        if (kind->RowCount() == 0)
            throw DbError("Stored procedure '" + name + "' does not exist", 0, "42883");
        const bool isProcedure = kind->Value(0, 0) == "p";
        Params params;
        std::string args;
        for (size_t i = 0; i < inputs.size(); ++i) {
            std::string p = "p" + std::to_string(i);
            args += (i ? ", :" : ":") + p;
            params.push_back(Param::Text(p, inputs[i]));
        }
        std::string sql;
        if (isProcedure) {
            for (int i = 0; i < outputCount; ++i) args += (args.empty() ? "null" : ", null");
            sql = "call " + lowered + "(" + args + ")";
        } else {
            sql = "select * from " + lowered + "(" + args + ")";
        }
        auto result = Query(sql, params);
        std::vector<std::string> out;
        for (int i = 0; i < outputCount; ++i) {
            if (result->RowCount() > 0 && i < result->ColumnCount() && !result->IsNull(0, i))
                out.emplace_back(result->Value(0, i));
            else
                out.emplace_back();
        }
        return out;
    }

private:
    // The reset of a session, DISCARD ALL without dropping the driver's prepared statements (and their
    // plans); DEALLOCATE ALL as well where the session prepared statements of its own.
    std::vector<std::string> ResetStatements() {
        std::vector<std::string> statements{
            "CLOSE ALL",        "SET SESSION AUTHORIZATION DEFAULT", "RESET ALL",
            "UNLISTEN *",       "SELECT pg_advisory_unlock_all()",   "DISCARD TEMP",
            "DISCARD SEQUENCES"};
        if (ownPrepared_) {
            statements.push_back("DEALLOCATE ALL");
            ForgetAllPrepared();
            ownPrepared_ = false;
        }
        return statements;
    }
    // The settings of the session that are not start-up options: the statement time-out, and the
    // search path when a schema was given.
    void SetUpSession() {
        for (const std::string& st : SessionStatements()) QueryDirect(st);
    }
    std::vector<std::string> SessionStatements() {
        std::vector<std::string> statements;
        const int commandTimeout = params_.commandTimeoutSeconds > 0 ? params_.commandTimeoutSeconds
                                                                     : DefaultCommandTimeoutSeconds();
        if (commandTimeout > 0)
            statements.push_back("SET statement_timeout = " + std::to_string(commandTimeout * 1000));
        if (!params_.schema.empty()) {
            char* quoted = PQescapeIdentifier(conn_, params_.schema.c_str(), params_.schema.size());
            if (!quoted) throw DbError(TrimRight(PQerrorMessage(conn_)));
            statements.push_back(std::string("SET search_path TO ") + quoted + ", public");
            PQfreemem(quoted);
        }
        return statements;
    }

    void RequireConnection() {
        if (!conn_) throw DbError("Not connected to the database", 0, "08003", true);
    }

    // A statement with `:name` parameters as libpq takes it: the text with $n placeholders and the
    // values in placeholder order (the parameters must outlive it).
    struct Bound {
        Bound(const std::string& sql, const ParsedSql& parsed, const Params& params) {
            text = parsed.changed ? parsed.text : sql;
            const std::vector<const Param*> bound = detail::MatchParams(parsed.names, params);
            const size_t n = bound.size();
            types.resize(n);
            values.resize(n);
            lengths.resize(n);
            formats.resize(n);
            for (size_t k = 0; k < n; ++k) {
                const Param& p = *bound[k];
                // Text and integers leave the type to the server, which takes it from the context.
                types[k] = p.type == ParamType::Blob    ? kByteaOid
                           : p.type == ParamType::Float ? kNumberOid
                                                        : 0;
                values[k] = p.isNull ? nullptr : p.value.c_str();
                lengths[k] = static_cast<int>(p.value.size());
                formats[k] = p.type == ParamType::Blob ? 1 : 0;
            }
        }
        int Count() const { return static_cast<int>(types.size()); }
        std::string text;
        std::vector<Oid> types;
        std::vector<const char*> values;
        std::vector<int> lengths, formats;
    };

    // The statements bound as Query binds them; false when one of them cannot be (Query raises for it).
    bool BindAll(const std::vector<AheadStatement>& statements, std::vector<Bound>& bound) {
        bound.reserve(statements.size());
        try {
            for (const AheadStatement& st : statements) {
                ParsedSql own;
                if (st.run == Run::Direct || st.run == Run::BinaryDirect) {
                    if (!st.params.empty()) return false;
                    bound.emplace_back(st.sql, own, st.params);  // the text as written, no placeholders
                } else {
                    bound.emplace_back(st.sql, ParsedOf(st.sql, own), st.params);
                }
            }
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }

    // Whether a result is rows whose columns are all of types whose binary form is the value itself; a
    // failed statement answers true, so that its error is raised as it is.
    static bool AllBytesInBinary(PGresult* res) {
        if (PQresultStatus(res) != PGRES_TUPLES_OK) return true;
        for (int c = 0; c < PQnfields(res); ++c)
            if (!IsBytesInBinary(PQftype(res, c))) return false;
        return true;
    }
    // Wraps a result in binary form, or raises its error.
    std::unique_ptr<IDbResult> TakeBinary(PGresult* res, bool wasInTransaction) {
        if (PQresultStatus(res) != PGRES_TUPLES_OK) return Take(res, wasInTransaction);
        lastCommandTag_ = PQcmdStatus(res);
        NoteCommand(res);
        return std::make_unique<PgResult>(res, true);
    }

    // A guard to send: set one, or release the last one and set a new one.
    enum class Guard : unsigned char { None, Set, Replace };

    // The guard statement(s) in a round trip of their own.
    void SendGuard(bool replace) {
        const std::string guard = kStatementSavepoint;
        beginGuard_ = false;
        RunGuardCommand(replace ? "RELEASE SAVEPOINT " + guard + "; SAVEPOINT " + guard
                                : "SAVEPOINT " + guard);
        guardHeld_ = true;
    }
    // One of the guard's own statements: while it runs, NoteCommand leaves the guard as it is.
    void RunGuardCommand(const std::string& sql) {
        ownCommand_ = true;
        const platform::ScopeExit done([this] { ownCommand_ = false; });
        QueryDirect(sql);
    }
    // The session's transaction state, a BEGIN waiting for its statement counted as sent.
    PGTransactionStatusType TransactionStatus() const {
        return pendingBegin_ ? PQTRANS_INTRANS : PQtransactionStatus(conn_);
    }
    // A waiting BEGIN in a round trip of its own.
    void SendPendingBegin() {
        if (!pendingBegin_) return;
        pendingBegin_ = false;
        Take(PQexec(conn_, "BEGIN"), false);  // before the guard that waits with it
    }
    void SendPendingGuard() {
        if (pendingGuard_ == Guard::None) return;
        const bool replace = pendingGuard_ == Guard::Replace;
        pendingGuard_ = Guard::None;
        SendGuard(replace);
    }

    PGresult* Unprepared(const Bound& b) {
        return PQexecParams(conn_, b.text.c_str(), b.Count(), b.types.data(), b.values.data(),
                            b.lengths.data(), b.formats.data(), 0);
    }

    // The texts with parameters run before on this connection, by text and parameter types: how often, and
    // the name of the server's prepared statement once there is one. A text is prepared when it runs the
    // second time (texts run once, with their values written in, stay unprepared); at most kMaxPrepared
    // are kept on the server for the connection's life, and kMaxTexts are counted. Longer texts than
    // kMaxTextLength (large values written in) are not counted: they always run unprepared.
    struct PreparedText {
        int uses = 0;
        std::string name;  // empty: not prepared
    };
    static constexpr int kPrepareOnUse = 2;
    static constexpr size_t kMaxPrepared = 200;
    static constexpr size_t kMaxTexts = 1000;
    static constexpr size_t kMaxTextLength = 4096;

    // How a statement sent ahead runs: prepared first, by a prepared statement of the server's, or as
    // its text. A text met twice in one segment is prepared once, for the first.
    struct AheadPlan {
        PreparedText* known = nullptr;
        bool prepare = false, usePrepared = false;
        bool fresh = false;  // prepared earlier in the same segment: a failure of it is its own
        std::string name;    // the server's statement to run, when prepared
    };
    AheadPlan PlanAhead(const Bound& b, const std::vector<AheadPlan>& plans, size_t k) {
        AheadPlan p;
        p.known = Remember(b);
        if (!p.known) return p;
        size_t preparing = 0;
        for (size_t i = 0; i < k; ++i) {
            if (!plans[i].prepare) continue;
            if (plans[i].known == p.known) {
                p.usePrepared = p.fresh = true;
                p.name = plans[i].name;
                return p;
            }
            ++preparing;
        }
        p.prepare = p.known->name.empty() && p.known->uses >= kPrepareOnUse &&
                    preparedCount_ + preparing < kMaxPrepared;
        p.usePrepared = p.prepare || !p.known->name.empty();
        p.name = p.prepare ? "qo_s" + std::to_string(++preparedNames_) : p.known->name;
        return p;
    }
    // Queues the statement as planned (its preparation first where it is prepared), in pipeline mode.
    bool SendPlanned(const Bound& b, const AheadPlan& p, int format) {
        if (p.prepare && !PQsendPrepare(conn_, p.name.c_str(), b.text.c_str(), b.Count(), b.types.data()))
            return false;
        if (p.usePrepared)
            return PQsendQueryPrepared(conn_, p.name.c_str(), b.Count(), b.values.data(), b.lengths.data(),
                                       b.formats.data(), 0);
        return PQsendQueryParams(conn_, b.text.c_str(), b.Count(), b.types.data(), b.values.data(),
                                 b.lengths.data(), b.formats.data(), format);
    }

    // The statement's parse for the server (placeholders in the server's form and their names): kept per
    // text for up to kMaxTexts texts of at most kMaxTextLength, so that a text met again is not parsed
    // again; a longer text (values written in) is parsed into `own`.
    const ParsedSql& ParsedOf(const std::string& sql, ParsedSql& own) {
        if (sql.size() > kMaxTextLength)
            return own = ParseSql(sql, "postgre", PlaceholderStyle::Dollar, true);
        auto it = parsed_.find(sql);
        if (it != parsed_.end()) return it->second;
        if (parsed_.size() >= kMaxTexts) parsed_.clear();
        return parsed_.emplace(sql, ParseSql(sql, "postgre", PlaceholderStyle::Dollar, true)).first->second;
    }

    PreparedText* Remember(const Bound& b) {
        if (b.text.size() > kMaxTextLength) return nullptr;
        // The key is made in a buffer kept for it, so that a text met before costs no allocation.
        std::string& key = textKey_;
        key.assign(b.text);
        key.push_back('\0');  // the text holds no NUL: the types follow it
        key.append(reinterpret_cast<const char*>(b.types.data()), b.types.size() * sizeof(Oid));
        auto it = texts_.find(key);
        if (it == texts_.end()) {
            if (texts_.size() >= kMaxTexts)
                for (auto k = texts_.begin(); k != texts_.end();)
                    k = k->second.name.empty() ? texts_.erase(k) : std::next(k);
            if (texts_.size() >= kMaxTexts) return nullptr;
            it = texts_.emplace(key, PreparedText{}).first;
        }
        ++it->second.uses;
        return &it->second;
    }
    // The server's prepared statement is no longer used (the next uses prepare the text afresh, under a
    // new name).
    void Forget(PreparedText& p) {
        p.name.clear();
        p.uses = 0;
        --preparedCount_;
    }
    // After a stale failure: the transaction back to the guard sent with the statement, and the server's
    // statement removed where it still has it, in one round trip; then the text is forgotten.
    // Where the guard is the transaction's BEGIN, the transaction is rolled back and begun again: the
    // statement then runs first in it again.
    void Drop(PreparedText& p, const PGresult* failure, bool guarded) {
        const bool begun = guarded && beginGuard_;
        std::string undo = !guarded ? std::string()
                           : begun  ? std::string("ROLLBACK")
                                    : std::string("ROLLBACK TO SAVEPOINT ") + kStatementSavepoint;
        const char* state = PQresultErrorField(failure, PG_DIAG_SQLSTATE);
        if (!state || std::strcmp(state, "26000") != 0)
            undo += (undo.empty() ? "" : "; ") + ("DEALLOCATE " + p.name);
        if (begun) undo += "; BEGIN";
        Forget(p);
        if (undo.empty()) return;
        platform::ScopeExit lost([this, guarded] {  // unless the undo succeeds
            if (guarded) guardHeld_ = beginGuard_ = false;
        });
        RunGuardCommand(undo);
        lost.Release();
    }
    void ForgetAllPrepared() {
        texts_.clear();
        preparedCount_ = 0;
    }
    // A failure of a prepared statement that the same text run unprepared may not meet: the server no longer
    // has the statement, a table it reads changed the shape of its result, or the changed tables no longer
    // fit what the preparation fixed (the parameters' types): the text's analysis failed (class 42) or a
    // value did not convert (class 22). The text is run again unprepared, and its answer is the one given.
    static bool Stale(const PGresult* res) {
        if (!res || PQresultStatus(res) != PGRES_FATAL_ERROR) return false;
        const char* state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
        if (!state || std::strlen(state) != 5) return false;
        if (std::strcmp(state, "26000") == 0 || std::strncmp(state, "42", 2) == 0 ||
            std::strncmp(state, "22", 2) == 0)
            return true;
        if (std::strcmp(state, "0A000") != 0) return false;
        const char* where = PQresultErrorField(res, PG_DIAG_SOURCE_FUNCTION);
        return where && std::strcmp(where, "RevalidateCachedQuery") == 0;
    }

    // A statement with the BEGIN and the guard waiting for it and its text's preparation, in one round
    // trip: BEGIN, the guard's statements, the preparation and the statement are pipelined. A failed BEGIN
    // or guard skips the statement and raises its own error, as it would have done alone (a BEGIN lost with
    // the connection as the loss of the transaction); a failed preparation is the statement's error. The
    // guard of a statement that goes right after its transaction's BEGIN is that BEGIN (beginGuard_): the
    // transaction holds nothing else, so that its rollback undoes the statement alone.
    std::unique_ptr<IDbResult> Pipelined(const Bound& b, Guard guard, PreparedText* known, bool prepare,
                                         bool wasInTransaction) {
        const bool replace = guard == Guard::Replace;
        if (!PQenterPipelineMode(conn_)) {
            SendPendingBegin();
            if (guard != Guard::None) SendGuard(replace);
            return Take(Unprepared(b), wasInTransaction);
        }
        const bool guardIsBegin = pendingBegin_ && guard == Guard::Set;
        std::vector<const std::string*> guards;
        if (pendingBegin_) guards.push_back(&kBegin);
        pendingBegin_ = false;
        if (replace) guards.push_back(&kReleaseGuard);
        if (guard != Guard::None && !guardIsBegin) guards.push_back(&kSetGuard);
        const std::string name = prepare ? "qo_s" + std::to_string(++preparedNames_) : std::string();
        const bool usePrepared = prepare || (known && !known->name.empty());
        const std::string statementName = prepare ? name : usePrepared ? known->name : std::string();
        bool sent = true;
        for (const std::string* g : guards)
            sent = sent && PQsendQueryParams(conn_, g->c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
        if (prepare)
            sent = sent && PQsendPrepare(conn_, name.c_str(), b.text.c_str(), b.Count(), b.types.data());
        if (usePrepared)
            sent = sent && PQsendQueryPrepared(conn_, statementName.c_str(), b.Count(), b.values.data(),
                                               b.lengths.data(), b.formats.data(), 0);
        else
            sent = sent && PQsendQueryParams(conn_, b.text.c_str(), b.Count(), b.types.data(),
                                             b.values.data(), b.lengths.data(), b.formats.data(), 0);
        sent = sent && PQpipelineSync(conn_);
        const size_t expected = guards.size() + (prepare ? 1 : 0) + 1;
        std::vector<PGresult*> results = sent ? ReadSegment(expected) : std::vector<PGresult*>(expected);
        LeavePipeline();
        PGresult* statement = results.back();
        results.pop_back();
        PGresult* prepared = nullptr;
        if (prepare) {
            prepared = results.back();
            results.pop_back();
        }
        // The guard's statements: the first that did not succeed is the error raised.
        PGresult* failed = nullptr;
        for (PGresult* r : results) {
            if (!failed && (!r || PQresultStatus(r) != PGRES_COMMAND_OK))
                failed = r ? r : statement;  // no result at all: the statement's (or the connection's) error
            else if (r)
                PQclear(r);
        }
        if (failed || !statement) {
            if (prepared) PQclear(prepared);
            if (statement && statement != failed) PQclear(statement);
            Raise(failed, wasInTransaction);
        }
        if (guardIsBegin)
            beginGuard_ = true;
        else if (guard != Guard::None)
            guardHeld_ = true;
        if (prepare) {
            if (!prepared || PQresultStatus(prepared) != PGRES_COMMAND_OK) {
                PQclear(statement);
                return Take(prepared, wasInTransaction);
            }
            PQclear(prepared);
            known->name = name;
            ++preparedCount_;
        } else if (usePrepared && Stale(statement)) {
            // Undone to the guard set with it (outside a transaction it undid nothing), the statement runs
            // unprepared.
            Drop(*known, statement, guard != Guard::None);
            PQclear(statement);
            statement = Unprepared(b);
        }
        return Take(statement, wasInTransaction);
    }

    // Leaves pipeline mode once a segment's answers are read. A segment the server cut short (it ended the
    // session while answering) leaves libpq with answers it still waits for, and the connection in
    // pipeline mode, where nothing else can run on it: it is then lost, as the server's end made it.
    bool LeavePipeline() {
        if (PQexitPipelineMode(conn_)) return true;
        pipelineStuck_ = true;
        return false;
    }

    // The answers of the queries of one pipeline segment, read up to its sync: the first result of each
    // query, in order; null where none came (the connection broke). `synced`, where given, says whether the
    // sync's answer came (the segment's implicit transaction then ended as its answers say).
    std::vector<PGresult*> ReadSegment(size_t queries, bool* synced = nullptr) {
        if (synced) *synced = false;
        std::vector<PGresult*> results;
        for (size_t k = 0; k < queries && PQstatus(conn_) == CONNECTION_OK; ++k) {
            PGresult* first = PQgetResult(conn_);
            if (!first) break;
            results.push_back(first);
            while (PGresult* more = PQgetResult(conn_)) PQclear(more);
        }
        if (results.size() == queries && PQstatus(conn_) == CONNECTION_OK)
            while (PGresult* r = PQgetResult(conn_)) {
                const bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
                PQclear(r);
                if (sync) {
                    if (synced) *synced = true;
                    break;
                }
            }
        results.resize(queries, nullptr);
        return results;
    }

    // The texts the pipelines send around their statements.
    inline static const std::string kBegin = "BEGIN";
    inline static const std::string kReleaseGuard = std::string("RELEASE SAVEPOINT ") + kStatementSavepoint;
    inline static const std::string kSetGuard = std::string("SAVEPOINT ") + kStatementSavepoint;

    // After a statement of a pipeline failed under its guard: the transaction rolled back to the guard, so
    // that the failure undoes only the statement. Where that fails too, no guard is held and the transaction
    // stays failed (the statement's own failure is the one reported; the statements after it fail when
    // asked).
    void UndoFailedStatement() {
        try {
            RunGuardCommand(std::string("ROLLBACK TO SAVEPOINT ") + kStatementSavepoint);
        } catch (const std::exception&) {
            guardHeld_ = false;
        }
    }

    // One segment of ExecuteGuarded: the statements from `run.done` to `end`, under one guard (`oneGuard`)
    // or each under its own. Each statement is prepared as Query would prepare it (a text met the second
    // time), so that rows written alike (the lines of a form) are planned once per connection. A prepared
    // statement that failed as one gone stale may have failed for its values too (a value too long): its
    // text is forgotten, the transaction goes back to the guard, and the statements from there go again,
    // the failed one unprepared, whose failure then is its own.
    static constexpr size_t kMaxGuardedBytes = 256 * 1024;
    // A BEGIN waiting for the transaction's first statement goes first; where it fails, nothing after it
    // has run and its error is the run's.
    void PipelineGuarded(const std::vector<Bound>& bound, size_t end, GuardedRun& run, bool oneGuard) {
        const size_t from = run.done;
        beginGuard_ = false;  // replaced by the guards sent
        std::vector<AheadPlan> plans(end - from);
        for (size_t k = from; k < end; ++k) plans[k - from] = PlanAhead(bound[k], plans, k - from);
        if (!PQenterPipelineMode(conn_)) {
            run.failure = std::make_exception_ptr(DbError(TrimRight(PQerrorMessage(conn_))));
            return;
        }
        const auto control = [&](const std::string& text) {
            return PQsendQueryParams(conn_, text.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) != 0;
        };
        const bool begins = std::exchange(pendingBegin_, false);
        bool sent = !begins || control(kBegin);
        size_t queries = begins ? 1 : 0;
        const auto guards = [&](size_t statement) -> size_t {
            if (oneGuard && statement > from) return 0;
            return statement > from || guardHeld_ ? 2 : 1;
        };
        for (size_t k = from; k < end && sent; ++k) {
            const size_t g = guards(k);
            if (g == 2) sent = control(kReleaseGuard);
            if (g > 0) sent = sent && control(kSetGuard);
            const AheadPlan& p = plans[k - from];
            sent = sent && SendPlanned(bound[k], p, 0);
            queries += g + (p.prepare ? 2 : 1);
        }
        sent = sent && PQpipelineSync(conn_);
        std::vector<PGresult*> results = sent ? ReadSegment(queries) : std::vector<PGresult*>(queries);
        LeavePipeline();
        const auto failure = [this](PGresult* result) {
            try {
                Raise(result, true);
            } catch (const std::exception&) {
                return std::current_exception();
            }
        };
        size_t at = 0;
        const auto clearFrom = [&](size_t first) {
            for (; first < results.size(); ++first)
                if (results[first]) PQclear(results[first]);
        };
        if (begins) {
            PGresult* r = results[at++];
            if (!r || PQresultStatus(r) != PGRES_COMMAND_OK) {
                guardHeld_ = false;
                clearFrom(at);
                run.failure = failure(r);
                return;
            }
            PQclear(r);
        }
        for (size_t k = from; k < end; ++k) {
            for (size_t g = guards(k); g > 0; --g, ++at) {
                PGresult* r = results[at];
                if (r && PQresultStatus(r) == PGRES_COMMAND_OK) {
                    PQclear(r);
                    continue;
                }
                guardHeld_ = false;
                clearFrom(at + 1);
                run.failure = failure(r);
                return;
            }
            if (guards(k) > 0) guardHeld_ = true;
            AheadPlan& p = plans[k - from];
            PGresult* r = results[at++];
            if (p.prepare) {
                // Named only once the preparation succeeded; one that failed is the statement's error.
                PGresult* preparation = r;
                r = results[at++];
                if (preparation && PQresultStatus(preparation) == PGRES_COMMAND_OK) {
                    PQclear(preparation);
                    p.known->name = p.name;
                    ++preparedCount_;
                } else {
                    if (r) PQclear(r);
                    r = preparation;
                }
            }
            const ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
            if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) {
                NoteCommand(r);
                lastCommandTag_ = PQcmdStatus(r);
                PQclear(r);
                ++run.done;
                continue;
            }
            clearFrom(at);
            const bool undo = PQtransactionStatus(conn_) == PQTRANS_INERROR;
            if (p.usePrepared && !p.prepare && !p.fresh && Stale(r) && undo && guardHeld_) {
                UndoFailedStatement();
                if (!guardHeld_) {  // the transaction stays failed; this statement's failure is reported
                    run.failure = failure(r);
                    return;
                }
                try {
                    Drop(*p.known, r, false);
                } catch (const std::exception&) {
                    // the text is forgotten; a connection that broke fails the statements that go again
                }
                PQclear(r);
                if (oneGuard) run.done = from;
                PipelineGuarded(bound, end, run, oneGuard);
                return;
            }
            const std::exception_ptr refused = failure(r);
            if (oneGuard && guardHeld_ && undo) {
                // The rollback to the segment's guard undoes the statements before this one too: they go
                // again, each under its guard (the failed one does not run again).
                const size_t failed = run.done;
                UndoFailedStatement();
                if (!guardHeld_) {  // the transaction stays failed; this statement's failure is reported
                    run.failure = refused;
                    return;
                }
                run.done = from;
                if (failed > from) PipelineGuarded(bound, failed, run, false);
                if (!run.failure) run.failure = refused;
                return;
            }
            run.failure = refused;
            if (!oneGuard && undo) UndoFailedStatement();
            return;
        }
    }

    // Inside a usable transaction (SendAhead): each statement under its guard, as the caller runs it between
    // StatementSavepoint and StatementSavepointDone, the BEGIN waiting for the first one before them, in one
    // round trip. A failed statement skips the rest of the segment; its guard is rolled back at once (a
    // round trip of its own), so that its failure undoes only itself, and is answered when it is asked for;
    // the statements after it run when asked, as one by one. A failed BEGIN or guard (a connection that
    // broke) keeps no answers: each statement then runs when asked, and fails as it would have alone.
    // Statements that only read (without effects that a rollback would undo) share the guard of the
    // statement after them: "RELEASE SAVEPOINT a" (where a guard is held) and "SAVEPOINT a" go before the
    // first statement, the last one, and each one after a statement that does not only read. A failure
    // rolls back to its guard before any answer is taken, which undoes the reads before it under the same
    // guard only where they had nothing to undo (their answers stay); a write is never undone with a later
    // statement. The last statement has a guard of its own, the one a later undo of the caller's rolls back
    // to, as one by one. Where the BEGIN goes with them, it is the first statements' guard: a failure among
    // them rolls the transaction back, which holds nothing else, and the BEGIN waits again for the next
    // statement (as StartTransaction's).
    void SendAheadGuarded(const std::vector<AheadStatement>& statements, const std::vector<Bound>& bound) {
        const bool begins = pendingBegin_;
        beginGuard_ = false;  // replaced by the guards sent
        std::vector<AheadPlan> plans(bound.size());
        for (size_t k = 0; k < bound.size(); ++k) plans[k] = PlanAhead(bound[k], plans, k);
        if (!PQenterPipelineMode(conn_)) return;
        // for each query sent: its statement's index (npos for BEGIN and guards), and whether it is the
        // statement's preparation
        std::vector<std::pair<size_t, bool>> runs;
        constexpr size_t kControl = static_cast<size_t>(-1);
        bool sent = true;
        const auto control = [&](const std::string& text) {
            sent = sent && PQsendQueryParams(conn_, text.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
            runs.emplace_back(kControl, false);
        };
        if (begins) control(kBegin);
        size_t firstGuarded = 0;  // the first statement under a savepoint (those before: under the BEGIN)
        bool held = guardHeld_;
        for (size_t k = 0; k < bound.size() && sent; ++k) {
            const Bound& b = bound[k];
            const bool guard = k == 0 || k + 1 == bound.size() || !statements[k - 1].reads;
            if (guard && k == 0 && begins) {
                firstGuarded = static_cast<size_t>(-1);
            } else if (guard) {
                if (firstGuarded == static_cast<size_t>(-1)) firstGuarded = k;
                if (held) control(kReleaseGuard);
                control(kSetGuard);
                held = true;
            }
            if (plans[k].prepare) runs.emplace_back(k, true);
            sent = sent && SendPlanned(b, plans[k], 0);
            runs.emplace_back(k, false);
        }
        sent = sent && PQpipelineSync(conn_);
        std::vector<PGresult*> answers =
            sent ? ReadSegment(runs.size()) : std::vector<PGresult*>(runs.size());
        LeavePipeline();
        pendingBegin_ = false;
        std::deque<Kept> kept;
        for (const AheadStatement& st : statements)
            kept.push_back({st.sql, st.params, {nullptr, &PQclear}, true});
        bool skipped = false, broken = false;
        size_t refused = bound.size();                                            // the statement that failed
        std::unique_ptr<PGresult, void (*)(PGresult*)> stale{nullptr, &PQclear};  // refused's, gone stale
        for (size_t i = 0; i < runs.size(); ++i) {
            PGresult* r = answers[i];
            if (skipped || !r) {
                if (r) PQclear(r);
                broken = broken || !skipped;
                skipped = true;
                continue;
            }
            const ExecStatusType st = PQresultStatus(r);
            const bool ok = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_EMPTY_QUERY;
            const auto [k, preparation] = runs[i];
            if (k == kControl) {
                PQclear(r);
                broken = skipped = !ok;
                continue;
            }
            skipped = !ok;
            if (!ok) refused = k;
            AheadPlan& p = plans[k];
            if (preparation && ok) {
                p.known->name = p.name;
                ++preparedCount_;
                PQclear(r);
                continue;
            }
            if (!ok && !preparation && p.usePrepared && !p.prepare && Stale(r)) {
                stale.reset(r);  // it did not run: undone to its guard, it runs (unprepared) when asked
                continue;
            }
            if (ok) {
                NoteCommand(r);
                lastCommandTag_ = PQcmdStatus(r);
            }
            kept[k].answer.reset(r);  // its answer, or the failure of its preparation
        }
        if (broken) {
            // The BEGIN or a guard never took effect, or the connection broke: nothing is answered ahead;
            // a BEGIN that failed waits for the first statement again, as it did before.
            guardHeld_ = false;
            if (begins && PQtransactionStatus(conn_) == PQTRANS_IDLE) pendingBegin_ = true;
            return;
        }
        const bool underBegin = refused < firstGuarded;
        // the last guard set, or the failed statement's, rolled back to
        guardHeld_ = !underBegin;
        if (refused < bound.size() && PQtransactionStatus(conn_) == PQTRANS_INERROR) {
            if (!underBegin) {
                UndoFailedStatement();
            } else {
                try {
                    RunGuardCommand("ROLLBACK");
                    pendingBegin_ = true;
                } catch (const std::exception&) {
                    // the transaction stays failed: the statements after it fail when asked
                }
            }
        }
        if (stale) {
            try {
                Drop(*plans[refused].known, stale.get(), false);
            } catch (const std::exception&) {
                // the text is forgotten; the server's statement stays unused until the session ends
            }
        }
        ahead_ = std::move(kept);
    }

    // The answers of statements sent ahead, not yet taken.
    struct Kept {
        std::string sql;
        Params params;
        std::unique_ptr<PGresult, void (*)(PGresult*)>
            answer;            // null: none came, the statement runs when asked
        bool guarded = false;  // run under its guard inside the transaction; a failure already undone
        Run run = Run::Query;  // the call that takes the answer
    };
    static constexpr size_t kMaxAheadBytes = 64 * 1024;
    static bool SameParams(const Params& a, const Params& b) {
        if (a.size() != b.size()) return false;
        for (size_t k = 0; k < a.size(); ++k)
            if (a[k].name != b[k].name || a[k].type != b[k].type || a[k].isNull != b[k].isNull ||
                a[k].value != b[k].value)
                return false;
        return true;
    }
    // Drops the answers not taken; a guard that waited for one of them is sent with the next statement.
    void DropAhead() {
        ahead_.clear();
        took_ = Took::None;
        if (!aheadGuard_) return;
        aheadGuard_ = false;
        pendingGuard_ =
            guardHeld_ && PQtransactionStatus(conn_) == PQTRANS_INTRANS ? Guard::Replace : Guard::Set;
    }

    // For a call other than Query: the answer sent ahead for it when it is the next one (popped; null where
    // none came, the statement then runs now); else null, with the answers not taken dropped.
    PGresult* AnswerAhead(Run run, const std::string& sql, const Params& params) {
        if (ahead_.empty() || ahead_.front().run != run || ahead_.front().sql != sql ||
            !SameParams(ahead_.front().params, params)) {
            DropAhead();
            return nullptr;
        }
        PGresult* answer = ahead_.front().answer.release();
        ahead_.pop_front();
        took_ = Took::None;
        return answer;
    }
    // A text that the server could not parse as one statement (a syntax error, or several statements):
    // nothing of it ran.
    static bool Unparsed(const PGresult* res) {
        if (PQresultStatus(res) != PGRES_FATAL_ERROR) return false;
        const char* state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
        return state && std::strcmp(state, "42601") == 0;
    }

    static std::string CheckedName(const std::string& name) {
        if (!detail::IsQualifiedIdentifier(name) || name.find('.') != std::string::npos)
            throw DbError("Invalid savepoint name '" + name + "'");
        return name;
    }

    // A statement that begins or ends a transaction or sets, releases or rolls back to a savepoint may
    // have removed the statement guard (or put a savepoint above it).
    // DISCARD ALL and DEALLOCATE ALL remove the connection's prepared statements; a PREPARE is one of the
    // session's own, which the reset removes.
    void NoteCommand(PGresult* res) {
        const char* tag = PQcmdStatus(res);
        if (std::strcmp(tag, "DISCARD ALL") == 0 || std::strcmp(tag, "DEALLOCATE ALL") == 0)
            ForgetAllPrepared();
        if (std::strcmp(tag, "PREPARE") == 0) ownPrepared_ = true;
        if (ownCommand_ || (!guardHeld_ && !beginGuard_)) return;
        for (const char* control : {"BEGIN", "START TRANSACTION", "COMMIT", "ROLLBACK", "SAVEPOINT",
                                    "RELEASE", "PREPARE TRANSACTION"})
            if (std::strcmp(tag, control) == 0) guardHeld_ = beginGuard_ = false;
    }

    // Wraps a finished result, or raises its error.
    std::unique_ptr<IDbResult> Take(PGresult* res, bool wasInTransaction) {
        const ExecStatusType st = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
        if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_EMPTY_QUERY) {
            NoteCommand(res);
            lastCommandTag_ = PQcmdStatus(res);
            return std::make_unique<PgResult>(res);
        }
        Raise(res, wasInTransaction);
    }

    [[noreturn]] void Raise(PGresult* res, bool wasInTransaction) {
        std::string state, message;
        if (res) {
            if (const char* s = PQresultErrorField(res, PG_DIAG_SQLSTATE)) state = s;
            if (const char* m = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY)) message = m;
            if (message.empty()) message = TrimRight(PQresultErrorMessage(res));
            PQclear(res);
        }
        if (message.empty()) message = TrimRight(PQerrorMessage(conn_));
        if (message.empty()) message = "Unknown PostgreSQL error";
        const bool lost = pipelineStuck_ || PQstatus(conn_) == CONNECTION_BAD || state.rfind("08", 0) == 0 ||
                          state == "57P01" || state == "57P02";
        throw DbError(message, 0, state, lost, lost && wasInTransaction);
    }

    PGconn* conn_ = nullptr;
    bool pipelineStuck_ = false;  // pipeline mode could not be left (LeavePipeline): the connection is lost
    ConnectParams params_;
    std::string lastCommandTag_;
    bool guardHeld_ = false;  // the statement guard set last is still the innermost savepoint
    // The statement guarded last went right after its transaction's BEGIN, with no savepoint: its undo is
    // the transaction's rollback (nothing else ran in it since; a statement sent since without a guard of
    // its own is undone with it, as a rollback to its savepoint would).
    bool beginGuard_ = false;
    Guard pendingGuard_ = Guard::None;  // a guard asked for and not yet sent
    bool pendingBegin_ = false;         // a BEGIN asked for and not yet sent
    bool aheadGuard_ = false;           // a guard asked for that went with the next answer sent ahead
    // The answer the last Query took from those sent ahead under their guards, and whether it was a failure.
    enum class Took : unsigned char { None, Answer, Failure };
    Took took_ = Took::None;
    bool ownCommand_ = false;  // the statement running is the guard's own
    std::unordered_map<std::string, PreparedText> texts_;
    std::string textKey_;  // the buffer Remember makes its key in
    std::unordered_map<std::string, ParsedSql> parsed_;
    size_t preparedCount_ = 0;
    uint64_t preparedNames_ = 0;  // names are never used twice on one connection object
    std::deque<Kept> ahead_;      // answers of statements sent ahead, in the order they are asked for
    size_t resetPending_ = 0;     // statements of a reset begun whose answers are not yet read
    bool endedByServer_ = false;  // the server sent an error unasked (it ends the session)
    bool ownPrepared_ = false;    // the session ran a PREPARE of its own since the last reset
};

}  // namespace

std::unique_ptr<IDbConnection> CreatePgConnection() {
    return std::make_unique<PgConnection>();
}

}  // namespace db
