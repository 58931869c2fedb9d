#include "platform/KeptFile.h"

#include "platform/Files.h"
#include "platform/Paths.h"

namespace platform {

namespace {

// Longer than the coarsest timestamp step of the file systems a deployment's folder lies on.
constexpr time_t kSettleSeconds = 2;

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool Before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

TKeptFiles& Store() {
    static TKeptFiles store;
    return store;
}

}  // namespace

TFileStamp TFileStamp::Of(const struct stat& st) {
    TFileStamp s;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mode = st.st_mode;
    s.uid = st.st_uid;
    s.mtime = st.st_mtim;
    s.ctime = st.st_ctim;
    return s;
}

bool TFileStamp::operator==(const TFileStamp& other) const {
    return dev == other.dev && ino == other.ino && size == other.size && mode == other.mode &&
           uid == other.uid && SameTime(mtime, other.mtime) && SameTime(ctime, other.ctime);
}

bool TFileStamp::SettledBefore(const timespec& readAt) const {
    const timespec last = Before(mtime, ctime) ? ctime : mtime;
    const timespec settled{last.tv_sec + kSettleSeconds, last.tv_nsec};
    return !Before(readAt, settled);
}

timespec FileReadTime() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

std::shared_ptr<const std::string> TKeptFiles::Find(const std::string& key, const TFileStamp& now) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto it = entries_.find(key);
    if (it == entries_.end() || !(it->second.stamp == now)) return nullptr;
    return it->second.bytes;
}

void TKeptFiles::Keep(const std::string& key, const TFileStamp& stamp, const timespec& readAt,
                      std::shared_ptr<const std::string> bytes) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (stamp.SettledBefore(readAt))
        entries_[key] = Entry{stamp, std::move(bytes)};
    else
        entries_.erase(key);
}

std::shared_ptr<const std::string> ReadKeptFile(const std::string& path) {
    const std::string native = NativePath(path);
    struct stat st {};
    // As FileExists: links are followed, and a folder is no file.
    if (::stat(native.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return nullptr;
    const TFileStamp stamp = TFileStamp::Of(st);
    if (std::shared_ptr<const std::string> kept = Store().Find(native, stamp)) return kept;
    // The stamp is taken before the bytes: a change in between gives the next call another stamp.
    const timespec readAt = FileReadTime();
    auto bytes = std::make_shared<const std::string>(ReadFileBytes(path));
    Store().Keep(native, stamp, readAt, bytes);
    return bytes;
}

}  // namespace platform
