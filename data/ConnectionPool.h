#pragma once
// Database connections kept open from one session of a process to the next (the service host's calls),
// a bounded set per set of connect settings.
//
// A session's connection record gets its driver object from NewConnection. For the native clients of
// PostgreSQL, MySQL and MariaDB that object stands in for a connection of the pool: its Connect takes one
// (an idle one with the same settings, else one connected now, at most `size` open at once; a session
// beyond them waits for one to come back), and its Disconnect, or its end, gives it back. A connection
// given back has its session reset (db::IDbConnection::ResetSession: no open transaction, temporary
// table, variable, statement it prepared or lock of one session reaches the next; the driver's own
// prepared statements may stay, so that the statements every call runs are parsed once per connection):
// the reset is sent at once and its answer taken before the connection is handed out again; one that
// cannot be reset is closed. An idle connection the server has ended meanwhile is closed when it would be
// taken, never handed out; idle ones are closed after `idleSeconds`. The answers of constant reads
// (db::IDbConnection::QueryConstant) stay with the connection they were read on, for each session that
// holds it later. The answers of definition reads (db::IDbConnection::QueryDefinition) are kept for all
// the connections of one set of settings (data/DefinitionCache.h), each session checking them with one
// read of the definition stamp, sent with its first definition reads.
//
// Each connection is used by one session at a time; the pool itself may be used from any thread.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "data/DefinitionCache.h"
#include "data/drivers/DbDriver.h"

class TConnectionPool {
public:
    TConnectionPool(int size, int idleSeconds);
    // Closes the idle connections. Every driver object made by NewConnection must be gone before.
    ~TConnectionPool();
    TConnectionPool(const TConnectionPool&) = delete;
    TConnectionPool& operator=(const TConnectionPool&) = delete;

    // The driver object of a connection record with the registry's `driver` and `kind`: one of the pool's
    // for the pairs it serves ("dbx" to "postgre", "mysql" or "mariadb"), else db::CreateConnection's.
    std::unique_ptr<db::IDbConnection> NewConnection(const std::string& driver, const std::string& kind);
    // Whether NewConnection answers one of the pool's for the pair.
    static bool Serves(const std::string& driver, const std::string& kind);

    // The connections open now, lent and idle, of all settings.
    int OpenConnections() const;

private:
    class Lease;
    using Clock = std::chrono::steady_clock;
    // A connection of the pool and what is kept with it.
    struct Pooled {
        std::unique_ptr<db::IDbConnection> conn;
        std::map<std::string, std::shared_ptr<const db::IDbResult>> constants;  // by statement text
    };
    struct Idle {
        Pooled pooled;
        Clock::time_point since;
    };
    // The connections of one set of connect settings: how many are open, and the idle ones, the one given
    // back last at the end.
    struct Entry {
        int open = 0;
        std::deque<Idle> idle;
        TDefinitionCache definitions;  // guarded by its own lock
    };

    // One of the connections for `params`: an idle one the server has not ended, else a new one while
    // fewer than `size` are open; else waits for one, at most the connect time-out of `params`.
    Pooled Take(const std::string& key, const db::ConnectParams& params);
    // The definition answers kept for the connections of `key`.
    TDefinitionCache& DefinitionsOf(const std::string& key);
    // Whether the reset begun when the connection came back succeeded.
    static bool ResetFinished(db::IDbConnection& conn);
    // A connection taken for `key` comes back: its reset begun and kept idle, or closed.
    void Give(const std::string& key, Pooled pooled);
    // The reaper's loop: closes connections idle for longer than the limit.
    void CloseIdle();
    static std::string KeyOf(const db::ConnectParams& params);

    const int size_;
    const std::chrono::seconds idleLimit_;
    mutable std::mutex mutex_;              // guards everything below
    std::condition_variable freed_;         // a connection came back or was closed
    std::condition_variable stop_;          // the pool stops
    std::map<std::string, Entry> entries_;  // entries are never removed: references to them stay valid
    bool stopping_ = false;
    std::thread reaper_;
};
