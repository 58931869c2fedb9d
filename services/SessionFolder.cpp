// Session folders: their path, their idle time from the stamps of their key files, and their removal.
#include "services/SessionFolder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>

#include "platform/Files.h"
#include "platform/Paths.h"
#include "services/uKMVCommonObj.h"

using namespace platform;

namespace {

// The seconds of a file's last write; false when it does not exist.
bool WriteSecond(const std::string& path, int64_t& second) {
    struct stat st {};
    if (::stat(NativePath(path).c_str(), &st) != 0) return false;
    second = static_cast<int64_t>(st.st_mtim.tv_sec);
    return true;
}

int64_t NowSecond() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec);
}

// The 32 lower-case hex digits a login draws (NewSessionId); other folders under "Zantro" (a user's trace
// folder, say) are no session's.
bool IsDrawnSessionId(const std::string& name) {
    if (name.size() != 32) return false;
    for (char c : name)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

// An existing folder counts as success but keeps the mode it has, since mkdir changes nothing
// then. EEXIST also comes back when a plain file has the name, which is why DirectoryExists is
// asked too.
bool MakePrivateFolder(const std::string& path) {
    const std::string native = NativePath(ExcludeTrailingPathDelimiter(path));
    return ::mkdir(native.c_str(), 0700) == 0 || (errno == EEXIST && DirectoryExists(path));
}

bool MakePrivateFile(const std::string& path) {
    return ::chmod(NativePath(path).c_str(), 0600) == 0;
}

std::string SessionFolderPath(const std::string& keyRoot, const std::string& sessionId) {
    if (!IsValidSessionId(sessionId)) return {};
    return ExcludeTrailingPathDelimiter(keyRoot) + "/Zantro/" + sessionId;
}

std::string ExchangeFolderPath(const std::string& keyRoot, const std::string& sessionId) {
    if (!IsValidSessionId(sessionId)) return {};
    return ExcludeTrailingPathDelimiter(keyRoot) + "/zantro/" + sessionId;
}

int64_t SessionIdleSeconds(const std::string& folder) {
    int64_t newest = 0;
    if (folder.empty() || !WriteSecond(folder, newest)) return -1;
    bool keyFile = false;
    for (const std::string& file : GetFiles(folder, "*.txt")) {
        int64_t second = 0;
        if (!WriteSecond(file, second)) continue;
        // The first key file replaces the folder's own time instead of competing with it, because
        // adding or removing a file stamps the folder as well. With the folder at 500 and key
        // files at 300 and 420, newest goes 500, 300, 420.
        newest = keyFile ? std::max(newest, second) : second;
        keyFile = true;
    }
    // A stamp from a host whose clock runs ahead would give a negative age; it is raised to 0 so
    // that it cannot be taken for the -1 of a folder that does not exist.
    return std::max<int64_t>(0, NowSecond() - newest);
}

bool StampKeyFile(const std::string& path) {
    timespec times[2]{};
    // UTIME_OMIT leaves the access time alone; only the write time, which SessionIdleSeconds
    // reads, is set.
    times[0].tv_nsec = UTIME_OMIT;
    clock_gettime(CLOCK_REALTIME, &times[1]);
    return ::utimensat(AT_FDCWD, NativePath(path).c_str(), times, 0) == 0;
}

bool StampKeyFileInSecond(const std::string& path) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    struct stat st {};
    if (::stat(NativePath(path).c_str(), &st) != 0) return false;
    return st.st_mtim.tv_sec == now.tv_sec || StampKeyFile(path);
}

bool RemoveSessionFolders(const std::string& keyRoot, const std::string& sessionId) {
    bool gone = true;
    // RemoveTree stands left of && so that the second folder is still tried after the first one
    // failed. An invalid id gives two empty paths: nothing is touched and the answer is true.
    for (const std::string& folder :
         {SessionFolderPath(keyRoot, sessionId), ExchangeFolderPath(keyRoot, sessionId)})
        if (!folder.empty() && DirectoryExists(folder)) gone = RemoveTree(folder) && gone;
    return gone;
}

int SweepIdleSessions(const std::string& keyRoot, int64_t idleSeconds) {
    int removed = 0;
    const std::string root = ExcludeTrailingPathDelimiter(keyRoot) + "/Zantro";
    for (const std::string& name : ListDirectories(root)) {
        if (!IsDrawnSessionId(name)) continue;
        // A folder that vanished since the listing gives -1, which exceeds no limit of zero or
        // more, so it is not counted.
        if (SessionIdleSeconds(root + "/" + name) > idleSeconds && RemoveSessionFolders(keyRoot, name))
            ++removed;
    }
    return removed;
}

// thread_ is declared last in the class, so the mutex, the condition variable and the flag exist
// before the thread uses them.
TSessionSweeper::TSessionSweeper(std::string keyRoot, int64_t idleSeconds)
    : thread_([this, keyRoot = std::move(keyRoot), idleSeconds] {
          std::unique_lock lock(mutex_);
          while (!stop_) {
              // The sweep runs unlocked so that the destructor can set stop_ meanwhile; wait_for
              // tests the flag before it sleeps, so such a stop ends the loop right after the
              // sweep.
              lock.unlock();
              try {
                  SweepIdleSessions(keyRoot, idleSeconds);
              } catch (const std::exception&) {
                  // An unreadable key folder is swept again next time.
              }
              lock.lock();
              wake_.wait_for(lock, std::chrono::minutes(1), [this] { return stop_; });
          }
      }) {}

TSessionSweeper::~TSessionSweeper() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}
