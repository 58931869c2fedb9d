// The definition answers of a pooled database, kept under the definition stamp.
#include "data/DefinitionCache.h"

#include <utility>

// Find and Keep both pass through Follow under the lock, so even a lookup with a newer stamp
// empties the map. With 5 held, asking with 7 clears and adopts 7; a later 5 then finds and stores
// nothing.
bool TDefinitionCache::Follow(int64_t stamp) {
    if (stamp < stamp_) return false;
    if (stamp > stamp_) {
        answers_.clear();
        stamp_ = stamp;
    }
    return true;
}

std::shared_ptr<const db::IDbResult> TDefinitionCache::Find(const std::string& key, int64_t stamp) {
    std::lock_guard lock(mutex_);
    if (!Follow(stamp)) return nullptr;
    const auto it = answers_.find(key);
    // The caller shares ownership, so an answer in use outlives a clear by another thread.
    return it == answers_.end() ? nullptr : it->second;
}

void TDefinitionCache::Keep(const std::string& key, int64_t stamp,
                            std::shared_ptr<const db::IDbResult> answer) {
    std::lock_guard lock(mutex_);
    if (!Follow(stamp)) return;
    // The 4097th answer empties the map and is then stored alone.
    if (answers_.size() >= kMaxAnswers) answers_.clear();
    answers_[key] = std::move(answer);
}

void TDefinitionCache::Clear() {
    std::lock_guard lock(mutex_);
    answers_.clear();
}

std::string TDefinitionCache::KeyOf(const std::string& sql, const db::Params& params,
                                    db::IDbConnection::Run run) {
    std::string key;
    key += static_cast<char>('0' + static_cast<int>(run));
    key += std::to_string(sql.size()) + ':' + sql;
    for (const db::Param& p : params) {
        key +=
            std::to_string(p.name.size()) + ':' + p.name + static_cast<char>('0' + static_cast<int>(p.type));
        // A null gives "n", an empty value "0:" and the text n "1:n", so the three never share a
        // key.
        key += p.isNull ? std::string("n") : std::to_string(p.value.size()) + ':' + p.value;
    }
    return key;
}
