#pragma once
// The answers of definition reads (db::IDbConnection::QueryDefinition) kept for the connections of one
// database that a service host pools, valid for one value of the deployment's definition stamp (the
// number in qodefstamp that every writer of definitions moves). A session reads the stamp once, at its
// first definition read, and asks with it: an answer kept under another stamp is never given. The stamp
// only grows, so the cache follows the highest one it is asked with: a higher stamp forgets every
// answer, and an answer read under a lower one (a session that began before a writer's commit) is not
// kept. Used from any thread; the answers given are only read.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "data/drivers/DbDriver.h"

class TDefinitionCache {
public:
    // The statement that reads the stamp.
    static constexpr const char* kStampSql = "select stamp from qodefstamp where name = 'definitions'";
    // The statement that moves it.
    static constexpr const char* kMoveSql =
        "update qodefstamp set stamp = stamp + 1 where name = 'definitions'";
    // At most this many answers are kept; a read beyond them forgets the others first.
    static constexpr size_t kMaxAnswers = 4096;

    // The answer kept for `key` under `stamp`; null when there is none.
    std::shared_ptr<const db::IDbResult> Find(const std::string& key, int64_t stamp);
    void Keep(const std::string& key, int64_t stamp, std::shared_ptr<const db::IDbResult> answer);
    // Forgets every answer (a session of this host wrote definitions).
    void Clear();
    // The key of a read: its text, parameters and form.
    static std::string KeyOf(const std::string& sql, const db::Params& params, db::IDbConnection::Run run);

private:
    // A higher stamp forgets what was kept (mutex_ held); false for a lower one.
    bool Follow(int64_t stamp);

    std::mutex mutex_;  // guards everything below
    int64_t stamp_ = 0;
    std::unordered_map<std::string, std::shared_ptr<const db::IDbResult>> answers_;
};
