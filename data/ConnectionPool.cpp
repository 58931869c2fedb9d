// The connection pool: connections lent one session at a time, reset when they come back, replaced when
// the server has ended them, closed when idle too long.
#include "data/ConnectionPool.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/ScopeExit.h"
#include "platform/Strings.h"

using Clock = std::chrono::steady_clock;

namespace {

// A result kept with a pooled connection (its answer of a constant read), given to each session that
// asks: the values are only read, by one session at a time.
class KeptResult final : public db::IDbResult {
public:
    explicit KeptResult(std::shared_ptr<const db::IDbResult> kept) : kept_(std::move(kept)) {}
    int ColumnCount() const override { return kept_->ColumnCount(); }
    const db::Column& ColumnAt(int index) const override { return kept_->ColumnAt(index); }
    int64_t RowCount() const override { return kept_->RowCount(); }
    bool IsNull(int64_t row, int column) const override { return kept_->IsNull(row, column); }
    std::string_view Value(int64_t row, int column) const override { return kept_->Value(row, column); }
    int64_t RowsAffected() const override { return kept_->RowsAffected(); }
    uint64_t InsertId() const override { return kept_->InsertId(); }
    bool ValueIfNotNull(int64_t row, int column, std::string_view& value) const override {
        return kept_->ValueIfNotNull(row, column, value);
    }
    bool Cells(db::CellTable& table) const override { return kept_->Cells(table); }

private:
    std::shared_ptr<const db::IDbResult> kept_;
};

}  // namespace

// The driver object of a pooled record: a connection of the pool while connected, none otherwise. What the
// session runs goes to the connection it holds.
class TConnectionPool::Lease final : public db::IDbConnection {
public:
    explicit Lease(TConnectionPool& pool) : pool_(pool) {}
    ~Lease() override { Disconnect(); }

    void Connect(const db::ConnectParams& params) override {
        Disconnect();
        params_ = params;
        key_ = KeyOf(params);
        held_ = pool_.Take(key_, params);
        kind_ = held_.conn->Kind();
        definitions_ = &pool_.DefinitionsOf(key_);
    }
    // Gives the connection back to the pool, which resets it for the next session (or closes it).
    void Disconnect() override {
        if (held_.conn) pool_.Give(key_, std::move(held_));
        held_ = {};
        stamp_ = kUnread;  // the next session reads it again
        guardPending_ = false;
    }
    bool Connected() const override { return held_.conn && held_.conn->Connected(); }
    void Reconnect() override { Connect(params_); }
    const std::string& Kind() const override { return kind_; }
    bool EndedByServer() override { return !held_.conn || held_.conn->EndedByServer(); }

    std::unique_ptr<db::IDbResult> Query(const std::string& sql, const db::Params& params) override {
        return Held().Query(sql, params);
    }
    std::unique_ptr<db::IDbResult> QueryDirect(const std::string& sql) override {
        return Held().QueryDirect(sql);
    }
    // Asked once per pooled connection: the answer stays with it.
    std::unique_ptr<db::IDbResult> QueryConstant(const std::string& sql) override {
        Held();
        std::shared_ptr<const db::IDbResult>& kept = held_.constants[sql];
        if (!kept) kept = held_.conn->QueryDirect(sql);
        return std::make_unique<KeptResult>(kept);
    }
    std::unique_ptr<db::IDbResult> QueryBinary(const std::string& sql) override {
        return Held().QueryBinary(sql);
    }
    std::unique_ptr<db::IDbResult> QueryBinary(const std::string& sql, const db::Params& params) override {
        return Held().QueryBinary(sql, params);
    }
    std::unique_ptr<db::IDbResult> Describe(const std::string& sql, const db::Params& params) override {
        return Held().Describe(sql, params);
    }
    // Definition reads with a kept answer are left out; the session's stamp is read first when it has
    // not been read yet. Statements sent outside a transaction before the session's first definition read
    // take the stamp's read with them, last: that read is the next the session asks for when its first
    // definition read follows them, and otherwise it is dropped unasked (a read, it changes nothing).
    void SendAhead(const std::vector<AheadStatement>& statements) override {
        const bool definitions = std::any_of(statements.begin(), statements.end(),
                                             [](const AheadStatement& st) { return st.definition; });
        if (!definitions && stamp_ == kUnread && definitions_ && !statements.empty() && !InTransaction()) {
            std::vector<AheadStatement> withStamp(statements);
            withStamp.push_back({TDefinitionCache::kStampSql, {}, Run::Query, true});
            return Held().SendAhead(withStamp);
        }
        if (!definitions) return Held().SendAhead(statements);
        if (stamp_ == kUnread && !InTransaction()) ReadStamp();
        std::vector<AheadStatement> sent;
        for (const AheadStatement& st : statements)
            if (!st.definition || stamp_ < 0 ||
                !definitions_->Find(TDefinitionCache::KeyOf(st.sql, st.params, st.run), stamp_))
                sent.push_back(st);
        if (!sent.empty()) Held().SendAhead(sent);
    }
    std::unique_ptr<db::IDbResult> QueryDefinition(const std::string& sql, const db::Params& params,
                                                   Run run) override {
        if (stamp_ == kUnread && !InTransaction()) ReadStamp();
        if (stamp_ < 0) return Held().QueryDefinition(sql, params, run);
        const std::string key = TDefinitionCache::KeyOf(sql, params, run);
        std::shared_ptr<const db::IDbResult> kept = definitions_->Find(key, stamp_);
        if (!kept) {
            kept = Held().QueryDefinition(sql, params, run);
            definitions_->Keep(key, stamp_, kept);
        }
        return std::make_unique<KeptResult>(std::move(kept));
    }
    void DefinitionsWritten() override {
        stamp_ = kNone;
        if (definitions_) definitions_->Clear();
    }
    GuardedRun ExecuteGuarded(const std::vector<AheadStatement>& statements) override {
        return Held().ExecuteGuarded(statements);
    }
    GuardedRun ExecuteBatch(const std::vector<AheadStatement>& statements) override {
        return Held().ExecuteBatch(statements);
    }
    void StartTransaction() override { Held().StartTransaction(); }
    void Commit() override { Held().Commit(); }
    void CommitThenAhead(const std::vector<AheadStatement>& then) override { Held().CommitThenAhead(then); }
    void Rollback() override { Held().Rollback(); }
    bool InTransaction() const override { return held_.conn && held_.conn->InTransaction(); }
    void Savepoint(const std::string& name) override { Held().Savepoint(name); }
    void RollbackToSavepoint(const std::string& name) override { Held().RollbackToSavepoint(name); }
    void ReleaseSavepoint(const std::string& name) override { Held().ReleaseSavepoint(name); }
    // A statement's guard reaches the connection with the next thing that runs on it: a definition read
    // answered from what is kept runs nothing, and its guard none (the connection's guards and the
    // answers sent ahead stay in step).
    void StatementSavepoint() override {
        Held();
        guardPending_ = true;
    }
    void StatementSavepointDone(bool failed) override {
        if (std::exchange(guardPending_, false)) return;
        Held().StatementSavepointDone(failed);
    }
    std::vector<std::string> CallProcedure(const std::string& name, const std::vector<std::string>& inputs,
                                           int outputCount) override {
        return Held().CallProcedure(name, inputs, outputCount);
    }

private:
    // The session's definition stamp: unread, none (the schema has no stamp, or the session wrote
    // definitions: nothing is kept or given), or its value.
    static constexpr int64_t kUnread = -1, kNone = -2;
    void ReadStamp() {
        stamp_ = kNone;
        try {
            // through Query, so that the driver may keep the statement prepared
            const std::unique_ptr<db::IDbResult> r = Held().Query(TDefinitionCache::kStampSql, {});
            if (r->RowCount() == 1 && !r->IsNull(0, 0)) stamp_ = std::stoll(std::string(r->Value(0, 0)));
        } catch (const db::DbError& e) {
            if (e.ConnectionLost()) throw;
        } catch (const std::logic_error&) {  // not a number: nothing is kept
        }
    }
    // The connection held, with the statement guard begun before; raises as a driver does when it is not
    // connected.
    db::IDbConnection& Held() {
        if (!held_.conn) throw db::DbError("Not connected to the database", 0, "08003", true);
        if (std::exchange(guardPending_, false)) held_.conn->StatementSavepoint();
        return *held_.conn;
    }

    TConnectionPool& pool_;
    db::ConnectParams params_;  // the password among them: never logged
    std::string key_;
    std::string kind_;
    Pooled held_;
    TDefinitionCache* definitions_ = nullptr;  // the pool's, for key_
    int64_t stamp_ = kUnread;
    bool guardPending_ = false;  // StatementSavepoint called, not yet sent
};

TConnectionPool::TConnectionPool(int size, int idleSeconds)
    : size_(std::max(1, size)), idleLimit_(std::max(1, idleSeconds)) {
    reaper_ = std::thread([this] { CloseIdle(); });
}

TConnectionPool::~TConnectionPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_.notify_all();
    reaper_.join();
}

bool TConnectionPool::Serves(const std::string& driver, const std::string& kind) {
    const std::string k = platform::LowerCase(kind);
    return platform::LowerCase(driver) == "dbx" &&
           (k == "postgre" || k == "postgresql" || k == "mysql" || k == "mariadb");
}

std::unique_ptr<db::IDbConnection> TConnectionPool::NewConnection(const std::string& driver,
                                                                  const std::string& kind) {
    if (Serves(driver, kind)) return std::make_unique<Lease>(*this);
    return db::CreateConnection(driver, kind);
}

int TConnectionPool::OpenConnections() const {
    std::lock_guard lock(mutex_);
    int open = 0;
    for (const auto& [key, entry] : entries_) open += entry.open;
    return open;
}

// Every setting, each as its length and its text, so that no two sets of settings give one key.
std::string TConnectionPool::KeyOf(const db::ConnectParams& p) {
    std::string key;
    for (const std::string* part : {&p.kind, &p.host, &p.user, &p.password, &p.database, &p.schema,
                                    &p.odbcConnectionString, &p.odbcDriver})
        key += std::to_string(part->size()) + ":" + *part;
    return key + std::to_string(p.port) + "/" + std::to_string(p.connectTimeoutSeconds) + "/" +
           std::to_string(p.commandTimeoutSeconds) + (p.decimalsAsFloat ? "/f" : "/t");
}

TDefinitionCache& TConnectionPool::DefinitionsOf(const std::string& key) {
    std::lock_guard lock(mutex_);
    return entries_[key].definitions;
}

TConnectionPool::Pooled TConnectionPool::Take(const std::string& key, const db::ConnectParams& params) {
    const int waitSeconds = db::ConnectTimeoutOf(params);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(waitSeconds);
    std::unique_lock lock(mutex_);
    Entry& entry = entries_[key];
    for (;;) {
        if (!entry.idle.empty()) {
            Pooled pooled = std::move(entry.idle.back().pooled);
            entry.idle.pop_back();
            lock.unlock();
            if (ResetFinished(*pooled.conn) && !pooled.conn->EndedByServer()) return pooled;
            pooled = {};  // not reset, or ended by the server while idle: closed, and its place is free
            lock.lock();
            --entry.open;
            continue;
        }
        if (entry.open < size_) {
            ++entry.open;
            lock.unlock();
            platform::ScopeExit giveBack([&] {  // the place, unless the connection is made
                lock.lock();
                --entry.open;
                lock.unlock();
                freed_.notify_all();
            });
            Pooled pooled{db::CreateConnection("dbx", params.kind), {}};
            pooled.conn->Connect(params);
            giveBack.Release();
            return pooled;
        }
        if (freed_.wait_until(lock, deadline) == std::cv_status::timeout && entry.idle.empty() &&
            entry.open >= size_)
            throw db::DbError("No database connection came free within " + std::to_string(waitSeconds) +
                              " seconds: all " + std::to_string(size_) +
                              " connections of the host to this database are in use");
    }
}

bool TConnectionPool::ResetFinished(db::IDbConnection& conn) {
    try {
        return conn.FinishResetSession();
    } catch (const std::exception&) {
        return false;
    }
}

void TConnectionPool::Give(const std::string& key, Pooled pooled) {
    bool keep = false;
    try {
        // The reset's answer is taken when the connection is taken next, so that its round trip overlaps
        // with what the host does meanwhile.
        keep = pooled.conn->Connected() && pooled.conn->BeginResetSession();
    } catch (const std::exception&) {
        keep = false;  // a session that cannot be reset is not handed to anybody
    }
    if (!keep) pooled = {};
    {
        std::lock_guard lock(mutex_);
        Entry& entry = entries_[key];
        if (keep)
            entry.idle.push_back({std::move(pooled), Clock::now()});
        else
            --entry.open;
    }
    freed_.notify_all();
}

void TConnectionPool::CloseIdle() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // Wakes when the connection idle longest reaches the limit (with none idle: a limit from now).
        Clock::time_point next = Clock::now() + idleLimit_;
        for (const auto& [key, entry] : entries_)
            if (!entry.idle.empty()) next = std::min(next, entry.idle.front().since + idleLimit_);
        stop_.wait_until(lock, next, [this] { return stopping_; });
        std::vector<Pooled> closing;
        const Clock::time_point now = Clock::now();
        for (auto& [key, entry] : entries_)
            while (!entry.idle.empty() && (stopping_ || entry.idle.front().since + idleLimit_ <= now)) {
                closing.push_back(std::move(entry.idle.front().pooled));
                entry.idle.pop_front();
                --entry.open;
            }
        if (closing.empty()) continue;
        lock.unlock();
        closing.clear();  // closed outside the lock: a close may wait on the network
        freed_.notify_all();
        lock.lock();
    }
}
