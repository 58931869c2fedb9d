#pragma once
// Small files that every call reads and that seldom change (the connection registry, the local properties,
// the deployment secret), kept in memory while the file stays as it was read: the same device and inode,
// size, mode, owner, and modification and change times. Every read asks the file system for these first
// (one stat), so an edited, replaced, removed or re-permissioned file is read afresh by the next call.
//
// A file changed less than two seconds before it was read is not kept: a second change within the file
// system's timestamp granularity could leave every stamp as it was. Kept bytes are immutable once
// published; the store is safe for parallel calls.
#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace platform {

// What tells two states of a file apart without reading it.
struct TFileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    mode_t mode = 0;
    uid_t uid = 0;
    timespec mtime{};
    timespec ctime{};

    static TFileStamp Of(const struct stat& st);
    bool operator==(const TFileStamp& other) const;
    // Whether the file's last change lies at least two seconds before `readAt` (wall clock), so that any
    // later change gives it other times.
    bool SettledBefore(const timespec& readAt) const;
};

// The wall-clock time, taken before a file is read, for TFileStamp::SettledBefore.
timespec FileReadTime();

// Bytes kept by key (a path, or a path and what the reader required of it), each with the stamp of the
// file they were read from.
class TKeptFiles {
public:
    // The bytes kept under `key` when they were read from a file of stamp `now`; null otherwise.
    std::shared_ptr<const std::string> Find(const std::string& key, const TFileStamp& now) const;
    // Keeps `bytes` under `key` when the file of `stamp` had settled before `readAt`; forgets the key
    // otherwise.
    void Keep(const std::string& key, const TFileStamp& stamp, const timespec& readAt,
              std::shared_ptr<const std::string> bytes);

private:
    struct Entry {
        TFileStamp stamp;
        std::shared_ptr<const std::string> bytes;
    };
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

// The bytes of the file at `path` (as ReadFileBytes reads them), kept between calls as described above;
// null when `path` names no file or a directory (where FileExists answers false). Throws EInOutError as
// ReadFileBytes does when the file cannot be read.
std::shared_ptr<const std::string> ReadKeptFile(const std::string& path);

}  // namespace platform
