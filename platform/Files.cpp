/*
 * Carries out file and folder work with POSIX calls and std::filesystem, turning each caller's
 * path into its native form before the system sees it. Queries and simple operations answer with a
 * bool or a number, moves answer with a TMoveResult carrying a message, and reading, writing and
 * creating files raise EInOutError. Copies and whole-file replacements first build a complete
 * temporary file beside the target and then give it the final name, so a reader meets the old
 * content or the new, never half of it. errno passes between the helpers as the cause of a
 * failure, so it is saved before any cleanup call that could change it. Listings, masks and path
 * look-ups share one byte-wise, ASCII-only treatment of letter case.
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>

#include "platform/Exception.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

// Folds A to Z only and ignores the locale, so the bytes of a multi-byte UTF-8 character pass
// unchanged and "É" and "é" stay different.
char FoldCase(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Used for ordering, where the direction of the fold matters: "_" (95) sorts after "A" (65) but
// would sort before "a" (97). Equality tests use FoldCase instead.
char UpCase(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Listing order: names compared upper-cased, the order stored definitions rely on (so "_x" comes
// after the letters).
bool LessIgnoringCase(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Compared as unsigned bytes, so UTF-8 bytes of 128 and above sort after ASCII whether or
        // not char is signed.
        const unsigned char x = static_cast<unsigned char>(UpCase(a[i]));
        const unsigned char y = static_cast<unsigned char>(UpCase(b[i]));
        if (x != y) return x < y;
    }
    // With an equal common part the shorter name goes first: "log" before "LOG1".
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;  // names differing only in case: a stable order
}

bool SameTextAscii(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    return true;
}

fs::path Native(const std::string& path) {
    return fs::path(NativePath(path));
}

std::string SystemMessage(int code) {
    return std::strerror(code);
}

// Matches name[ni..] against mask[mi..]; a plain backtracking matcher over bytes.
bool MatchFrom(const std::string& name, std::size_t ni, const std::string& mask, std::size_t mi) {
    while (mi < mask.size()) {
        const char m = mask[mi];
        if (m == '*') {
            while (mi < mask.size() && mask[mi] == '*') ++mi;
            if (mi == mask.size()) return true;
            // Tries each possible length for the star, beginning with nothing. k may reach
            // name.size() so that the star can swallow the whole rest. For "ab.txt" against
            // "a*.txt", k = 1 fails on "b" and k = 2 matches ".txt".
            for (std::size_t k = ni; k <= name.size(); ++k)
                if (MatchFrom(name, k, mask, mi)) return true;
            return false;
        }
        // Past this point each mask element needs one byte of the name, so a name that has run out
        // cannot match. The star is handled before this test because it may match nothing.
        if (ni >= name.size()) return false;
        if (m == '?') {
            ++ni;
            ++mi;
            continue;
        }
        if (m == '[') {
            // The search begins right after "[", so the first "]" closes the set: "[]" is an empty
            // set that matches nothing, and "[!]" matches any one byte.
            std::size_t close = mask.find(']', mi + 1);
            if (close == std::string::npos) {  // an unclosed "[" is a plain character
                if (FoldCase(name[ni]) != '[') return false;
                ++ni;
                ++mi;
                continue;
            }
            std::size_t k = mi + 1;
            bool negate = false;
            if (k < close && mask[k] == '!') {
                negate = true;
                ++k;
            }
            const char c = FoldCase(name[ni]);
            bool found = false;
            while (k < close) {
                char lo = FoldCase(mask[k]);
                char hi = lo;
                // A range needs a character on both sides of the "-" inside the brackets. In
                // "[a-f]" lo is "a" and hi is "f"; in "[a-]" the "-" has nothing after it and
                // counts as a plain character.
                if (k + 2 < close && mask[k + 1] == '-') {
                    hi = FoldCase(mask[k + 2]);
                    k += 3;
                } else {
                    ++k;
                }
                if (static_cast<unsigned char>(c) >= static_cast<unsigned char>(lo) &&
                    static_cast<unsigned char>(c) <= static_cast<unsigned char>(hi))
                    found = true;
            }
            // Fails when a plain set did not contain the byte, or when a negated set did.
            if (found == negate) return false;
            ++ni;
            mi = close + 1;
            continue;
        }
        if (FoldCase(name[ni]) != FoldCase(m)) return false;
        ++ni;
        ++mi;
    }
    // The mask is used up, so the name must be too: "abc" does not match "ab".
    return ni == name.size();
}

enum class EntryKind { Files, Directories, Any };

// Common body of the three listings, answering bare names in sorted order. A folder that cannot be
// opened gives an empty list, not an error, so callers cannot tell it from an empty folder.
std::vector<std::string> List(const std::string& dir, const std::string& mask, EntryKind kind) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(Native(dir), ec);
    if (ec) return names;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code typeError;
        // is_directory follows links, so a link to a folder is listed among the folders. An entry
        // whose type cannot be determined is left out of both the file and the folder listing but
        // appears under Any.
        const bool isDir = it->is_directory(typeError);
        if (kind == EntryKind::Files && (isDir || typeError)) continue;
        if (kind == EntryKind::Directories && !isDir) continue;
        std::string name = it->path().filename().string();
        if (MatchesMask(name, mask)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end(), LessIgnoringCase);
    return names;
}

std::vector<std::string> Joined(const std::string& dir, const std::vector<std::string>& names) {
    std::vector<std::string> paths;
    paths.reserve(names.size());
    const std::string prefix = IncludeTrailingPathDelimiter(dir);
    for (const std::string& name : names) paths.push_back(prefix + name);
    return paths;
}

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // January and February are counted as the end of the previous year, which puts the leap day
    // last in the year and lets one formula give the day for every month.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. The shift by 399 makes the division round down for
    // negative years, so yoe stays within 0 to 399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the year becomes 1969, era is 4, yoe 369, doy 306 and doe 135080; 4 * 146097
    // + 135080 - 719468 gives 0.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Answers local time as days since 1899-12-30, with the time of day as the fraction. 2000-01-01
// 06:00 is day 10957 + 25569 = 36526 plus 21600 / 86400, so 36526.25. Nanoseconds are cut to whole
// milliseconds.
double ToLocalDateTime(const struct timespec& ts) {
    std::tm local{};
    const std::time_t seconds = ts.tv_sec;
    localtime_r(&seconds, &local);
    const long long days = DaysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                                         static_cast<unsigned>(local.tm_mday)) +
                           25569;  // 1899-12-30 → 1970-01-01
    const double secondsOfDay = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
                                static_cast<double>(ts.tv_nsec / 1000000) / 1000.0;
    return static_cast<double>(days) + secondsOfDay / 86400.0;
}

// Copies source to a temporary name next to target, then renames it into place.
// On failure errno holds the cause (the failing call's), so that callers can say why.
bool CopyBytes(const fs::path& source, const fs::path& target, bool overwrite) {
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st {};
    // Only regular files are copied. A folder can be opened for reading, so it is refused here
    // with EINVAL, before a temporary file exists.
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISREG(st.st_mode) ? errno : EINVAL;
        ::close(in);
        errno = error;
        return false;
    }
    static std::atomic<unsigned> counter{0};
    // The process id keeps processes apart and the counter keeps calls within one process apart.
    // The temporary name stays in the target's folder because rename and link work only within one
    // file system.
    fs::path temp = target;
    temp += ".copy" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    // O_EXCL refuses a name already in use instead of writing into somebody's file. The copy takes
    // the source's permission bits, less those the umask removes.
    int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        errno = error;
        return false;
    }
    int error = 0;
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0) break;
        ssize_t done = 0;
        // write may accept fewer bytes than offered, so the rest is offered again from where it
        // stopped.
        while (done < n) {
            ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                // A write that takes nothing without reporting an error counts as EIO; otherwise
                // the loop would never end.
                error = w < 0 ? errno : EIO;
                break;
            }
            done += w;
        }
        if (error) break;
    }
    ::close(in);
    // Some file systems report a failed write only at close, so its result decides whether the
    // copy may take the target's name. An earlier error is kept, being the first cause.
    if (::close(out) != 0 && !error) error = errno;
    if (!error) {
        if (overwrite) {
            // rename() replaces the target in one step.
            if (::rename(temp.c_str(), target.c_str()) != 0) error = errno;
        } else {
            // link() refuses an existing target, so a target that appeared meanwhile is kept.
            if (::link(temp.c_str(), target.c_str()) != 0) error = errno;
        }
    }
    ::unlink(temp.c_str());
    // The unlink above drops the temporary name, which link leaves behind as a second name of the
    // file. After a successful rename that name is already gone and unlink sets ENOENT, so the
    // copy's own result is put back, 0 on success.
    errno = error;
    return error == 0;
}

}  // namespace

bool FileExists(const std::string& path) {
    // stat follows links as fs::status does, without building a path object: a call asks this of its
    // settings and key files several times.
    struct stat st {};
    // Whatever exists and is not a folder counts, devices included. A link whose target is missing
    // answers false.
    return ::stat(NativePath(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(Native(path), ec);
}

// Makes one level only: it fails when the parent is missing and also when the folder already
// exists.
bool CreateDir(const std::string& path) {
    return ::mkdir(NativePath(ExcludeTrailingPathDelimiter(path)).c_str(), 0777) == 0;
}

bool ForceDirectories(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    fs::path native = Native(ExcludeTrailingPathDelimiter(path));
    fs::create_directories(native, ec);
    // The answer is whether the folder is there now, not whether this call made it, so an existing
    // folder gives true.
    return fs::is_directory(native, ec);
}

// unlink(2) removes no directory (it answers EISDIR), so no look-up of what the path is goes first.
bool DeleteFile(const std::string& path) {
    return ::unlink(NativePath(path).c_str()) == 0;
}

// A failed chmod is not reported by itself; the answer is that of the deletion.
bool ForceDeleteFile(const std::string& path) {
    const std::string native = NativePath(path);
    struct stat st {};
    if (::stat(native.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR))
        ::chmod(native.c_str(), st.st_mode | S_IWUSR);
    return DeleteFile(path);
}

bool RemoveDir(const std::string& path) {
    return ::rmdir(NativePath(ExcludeTrailingPathDelimiter(path)).c_str()) == 0;
}

bool RemoveTree(const std::string& path) {
    std::error_code ec;
    fs::path native = Native(ExcludeTrailingPathDelimiter(path));
    // symlink_status looks at the link itself, so a link to a folder is refused and the tree
    // behind it stays untouched.
    if (!fs::is_directory(fs::symlink_status(native, ec))) return false;
    fs::remove_all(native, ec);
    return !ec && !fs::exists(fs::symlink_status(native, ec));
}

bool RenameFile(const std::string& from, const std::string& to) {
    const std::string target = NativePath(to);
    struct stat st {};
    // lstat also sees a link whose target is missing, so such a link blocks the rename too.
    if (::lstat(target.c_str(), &st) == 0) return false;  // never replaces
    return ::rename(NativePath(from).c_str(), target.c_str()) == 0;
}

bool CopyFile(const std::string& source, const std::string& target, bool overwrite) {
    const fs::path to = Native(target);
    std::error_code ec;
    // errno is set by hand here and below because callers read the cause of a false answer from
    // it, as they do after CopyBytes.
    if (fs::is_directory(to, ec)) {
        errno = EISDIR;
        return false;
    }
    if (!overwrite && fs::exists(fs::symlink_status(to, ec))) {
        errno = EEXIST;
        return false;
    }
    return CopyBytes(Native(source), to, overwrite);
}

// Tries the hard link first and falls back according to the errno it gives. The result is returned
// as constructed on success; the other outcomes set Result and Message.
TMoveResult MoveFile(const std::string& from, const std::string& to) {
    TMoveResult result;
    const std::string source = NativePath(from);
    const std::string target = NativePath(to);
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) {
        result.Result = TMoveResult::TargetExists;
        result.Message = "Cannot create a file when that file already exists.";
        return result;
    }
    // link + unlink never replaces a target that appears meanwhile.
    if (::link(source.c_str(), target.c_str()) == 0) {
        ::unlink(source.c_str());
        return result;
    }
    int error = errno;
    if (error == EEXIST) {
        result.Result = TMoveResult::TargetExists;
        result.Message = "Cannot create a file when that file already exists.";
        return result;
    }
    if (error == EXDEV) {  // another file system: copy, then drop the source
        if (CopyBytes(source, target, false)) {
            ::unlink(source.c_str());
            return result;
        }
        // CopyBytes would report a folder as EINVAL; EXDEV names the actual obstacle.
        error = DirectoryExists(from) ? EXDEV : errno;  // folders are not copied across file systems
    } else if (error == EPERM || error == EMLINK || error == EOPNOTSUPP) {  // folders, no hard links
        if (::rename(source.c_str(), target.c_str()) == 0) return result;
        error = errno;
    }
    result.Result = TMoveResult::Failed;
    result.Message = SystemMessage(error);
    return result;
}

// The target is replaced in one step, but only within one file system: unlike MoveFile there is no
// fallback to copying, and EXDEV comes back as Failed.
TMoveResult MoveFileReplace(const std::string& from, const std::string& to) {
    TMoveResult result;
    if (::rename(NativePath(from).c_str(), NativePath(to).c_str()) != 0) {
        result.Result = TMoveResult::Failed;
        result.Message = SystemMessage(errno);
    }
    return result;
}

// Swaps the two names in one step and then deletes the old file under the scratch name. The swap
// needs both names to exist and a file system that supports it; otherwise, as when the target is
// not there yet, the plain replacing move does the work.
TMoveResult ReplaceScratchFile(const std::string& from, const std::string& to) {
    const std::string source = NativePath(from), target = NativePath(to);
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0)
        return MoveFileReplace(from, to);
    // `from` names the old file now. One that cannot be deleted (a folder, say) is put back, and the move
    // answers as it always did.
    if (::unlink(source.c_str()) == 0) return {};
    ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE);
    return MoveFileReplace(from, to);
}

// Answers -1 for a folder or a path that cannot be examined, which keeps both apart from an empty
// file's 0.
std::int64_t FileSize(const std::string& path) {
    struct stat st {};
    if (::stat(NativePath(path).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

// dateTime is written only on success, so a caller's preset value survives a false answer. Folders
// have an age too.
bool FileAge(const std::string& path, double& dateTime) {
    struct stat st {};
    if (::stat(NativePath(path).c_str(), &st) != 0) return false;
    dateTime = ToLocalDateTime(st.st_mtim);
    return true;
}

double LastWriteTime(const std::string& path) {
    double result = 0;
    if (!FileAge(path, result)) throw EInOutError("The file \"" + path + "\" does not exist");
    return result;
}

bool IsFileInUse(const std::string& path) {
    int fd = ::open(NativePath(path).c_str(), O_RDWR | O_CLOEXEC);
    // A missing file is not in use, but any other refusal to open for reading and writing counts
    // as in use, including missing permission.
    if (fd < 0) return errno != ENOENT;
    // The lock is advisory: a program that holds the file open without an flock on it goes
    // unnoticed. LOCK_NB makes the call answer at once instead of waiting for the holder.
    bool inUse = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (!inUse) ::flock(fd, LOCK_UN);
    ::close(fd);
    return inUse;
}

bool MatchesMask(const std::string& name, const std::string& mask) {
    if (MatchFrom(name, 0, mask, 0)) return true;
    // A name without a dot may also match a mask ending in ".*" with that ending dropped: "readme"
    // fails "*.*" at first, then matches "*". A name containing a dot gets no second try.
    if (mask.size() >= 2 && mask.compare(mask.size() - 2, 2, ".*") == 0 &&
        name.find('.') == std::string::npos)
        return MatchFrom(name, 0, mask.substr(0, mask.size() - 2), 0);
    return false;
}

std::vector<std::string> ListFiles(const std::string& dir, const std::string& mask) {
    return List(dir, mask, EntryKind::Files);
}

std::vector<std::string> ListDirectories(const std::string& dir, const std::string& mask) {
    return List(dir, mask, EntryKind::Directories);
}

std::vector<std::string> ListEntries(const std::string& dir, const std::string& mask) {
    return List(dir, mask, EntryKind::Any);
}

std::vector<std::string> GetFiles(const std::string& dir, const std::string& mask) {
    return Joined(dir, ListFiles(dir, mask));
}

std::vector<std::string> GetDirectories(const std::string& dir, const std::string& mask) {
    return Joined(dir, ListDirectories(dir, mask));
}

// Walks the path one component at a time, keeping a component that exists as spelled and otherwise
// taking the first listed name that differs only in ASCII case. With "/srv/Data" on disk,
// "/srv/data" keeps "/srv" and then finds "Data". Answers nullopt as soon as a component has no
// match.
std::optional<std::string> FindPathIgnoringCase(const std::string& path) {
    const std::string native = NativePath(path);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(native, ec))) return native;
    // An absolute path starts at the root. A relative one starts empty, and its first component is
    // looked up in ".".
    std::string current = (!native.empty() && native.front() == '/') ? "/" : "";
    std::size_t start = current.size();
    while (start <= native.size()) {
        std::size_t end = native.find('/', start);
        if (end == std::string::npos) end = native.size();
        std::string part = native.substr(start, end - start);
        start = end + 1;
        // Doubled or trailing slashes yield empty parts, which add nothing to the result.
        if (part.empty()) continue;
        std::string candidate =
            current.empty() ? part : (current.back() == '/' ? current : current + "/") + part;
        if (!fs::exists(fs::symlink_status(candidate, ec))) {
            std::optional<std::string> found;
            for (const std::string& name : ListEntries(current.empty() ? "." : current))
                if (SameTextAscii(name, part)) {
                    found = name;
                    break;
                }
            if (!found) return std::nullopt;
            candidate = current.empty() ? *found : (current.back() == '/' ? current : current + "/") + *found;
        }
        current = candidate;
    }
    return current;
}

std::string ReadFileBytes(const std::string& path) {
    const std::string native = NativePath(path);
    int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw EInOutError("Cannot open file \"" + path + "\". " + SystemMessage(errno));
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first, since close may change errno before the message is built.
            int error = errno;
            ::close(fd);
            throw EInOutError("Cannot read file \"" + path + "\". " + SystemMessage(error));
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

namespace {

// Creates (or empties) the file `path` and writes the bytes; 0, or the errno of the step that failed
// (`opened` tells whether the file could be created).
int WriteWholeFile(const std::string& path, const std::string& bytes, bool privateFile, bool& opened) {
    // The mode argument applies only when the file is created; an existing file is emptied and
    // keeps its permissions unless the fchmod below changes them.
    int fd =
        ::open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, privateFile ? 0600 : 0666);
    opened = fd >= 0;
    if (!opened) return errno;
    // Narrows a file that already existed with wider permissions, before any of the bytes are
    // written.
    if (privateFile) ::fchmod(fd, 0600);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            const int error = w < 0 ? errno : EIO;
            ::close(fd);
            return error;
        }
        done += static_cast<std::size_t>(w);
    }
    // A close that fails can mean that the data did not reach the file, so it counts as a failed
    // write.
    return ::close(fd) != 0 ? errno : 0;
}

}  // namespace

// Writes in place: the old content is gone once the file is opened, and a failure midway leaves a
// partial file. ReplaceFileBytes keeps the old content until the new is complete.
void WriteFileBytes(const std::string& path, const std::string& bytes, bool privateFile) {
    bool opened = false;
    if (const int error = WriteWholeFile(path, bytes, privateFile, opened))
        throw EInOutError((opened ? "Cannot write file \"" : "Cannot create file \"") + path + "\". " +
                          SystemMessage(error));
}

void ReplaceFileBytes(const std::string& path, const std::string& bytes, bool privateFile) {
    // Beside the target, so that the final rename stays within one file system.
    const std::string temp = path + ".new~";
    bool opened = false;
    const int error = WriteWholeFile(temp, bytes, privateFile, opened);
    TMoveResult moved;
    // The move is tried only after a complete write, so a failed write leaves the target as it
    // was.
    if (error == 0 && (moved = MoveFileReplace(temp, path))) return;
    // Removes the temporary file only if this call managed to open it.
    if (opened) ::unlink(NativePath(temp).c_str());
    throw EInOutError("Cannot write file \"" + path + "\". " +
                      (error ? SystemMessage(error) : moved.Message));
}

// Creates the file empty and answers its name, so the name is already taken when the caller gets
// it. With prefix "t", process 812, seed 204711 and extension ".tmp" the first name is
// "t812_4711_0.tmp" and the next "t812_4711_1.tmp".
std::string CreateUniqueFile(const std::string& dir, const std::string& prefix,
                             const std::string& extension) {
    static std::atomic<unsigned long> counter{0};
    static const unsigned long seed = std::random_device{}();
    const std::string folder = IncludeTrailingPathDelimiter(dir);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = folder + prefix + std::to_string(::getpid()) + "_" +
                                 std::to_string(seed % 100000) + "_" + std::to_string(counter++) + extension;
        // O_EXCL makes creation itself the test for a free name, leaving no gap between looking
        // and creating. Mode 0600 gives access to the owner alone.
        int fd = ::open(NativePath(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        // Only a name already taken is worth another attempt; a missing folder or a full disk
        // would fail the same way each time.
        if (errno != EEXIST)
            throw EInOutError("Cannot create file \"" + name + "\". " + SystemMessage(errno));
    }
    throw EInOutError("Cannot create a unique file in \"" + dir + "\"");
}

}  // namespace platform
