/*
 * Cuts, joins and normalises path texts, taking "\" and "/" as equal separators and ":" as one
 * more end of a folder part. The functions that take a name apart search backwards through
 * LastDelimiter. ConfinedPath and ExpandFileName instead rebuild a path from the pieces SplitParts
 * returns, and differ on "..": the first refuses it, the second resolves it. The system is asked
 * for a path in ProgramFileName, which keeps its answer, and in CurrentDir, which asks again on
 * each call.
 */
#include "platform/Paths.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/Exception.h"

namespace platform {

namespace {

bool IsNameDelimiter(char c) {
    return c == '\\' || c == '/' || c == ':';
}

// Position of the last "\", "/" or ":", or npos.
std::string::size_type LastDelimiter(const std::string& path) {
    // The counter stays one above the tested index, so the unsigned value ends at 0 without
    // wrapping and an empty text skips the loop.
    for (auto i = path.size(); i > 0; --i)
        if (IsNameDelimiter(path[i - 1])) return i - 1;
    return std::string::npos;
}

// Empty pieces vanish, so "/a//b\" gives "a" and "b". The leading separator is lost too: callers
// must test for it or put it back. "." and ".." come through as ordinary pieces.
std::vector<std::string> SplitParts(const std::string& path) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : path) {
        if (IsPathDelimiter(c)) {
            if (!current.empty()) parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) parts.push_back(current);
    return parts;
}

}  // namespace

bool HasDriveLetter(const std::string& path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

bool IsPathDelimiter(char c) {
    return c == '\\' || c == '/';
}

std::string IncludeTrailingPathDelimiter(const std::string& path) {
    if (path.empty() || IsPathDelimiter(path.back())) return path;
    return path + PathDelim;
}

// The last character left is never removed, so "/" survives, but "C:\" becomes "C:", unlike in
// ExtractFileDir.
std::string ExcludeTrailingPathDelimiter(const std::string& path) {
    std::string result = path;
    while (result.size() > 1 && IsPathDelimiter(result.back())) result.pop_back();
    return result;
}

std::string ExtractFileName(const std::string& path) {
    auto pos = LastDelimiter(path);
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string ExtractFilePath(const std::string& path) {
    auto pos = LastDelimiter(path);
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

std::string ExtractFileDir(const std::string& path) {
    std::string dir = ExtractFilePath(path);
    // "C:\data\a.txt" gives "C:\data". For "C:\a.txt" the character before the last "\" is ":", so
    // "C:\" keeps its delimiter and still means the root of the drive.
    if (dir.size() > 1 && IsPathDelimiter(dir.back()) && !IsNameDelimiter(dir[dir.size() - 2]))
        dir.pop_back();
    return dir;
}

std::string ExtractFileExt(const std::string& path) {
    auto delim = LastDelimiter(path);
    auto dot = path.rfind('.');
    // A dot before the last delimiter belongs to a folder name: "a.b\c" has no extension.
    if (dot == std::string::npos || (delim != std::string::npos && dot < delim)) return std::string();
    return path.substr(dot);
}

std::string ChangeFileExt(const std::string& path, const std::string& extension) {
    auto delim = LastDelimiter(path);
    auto dot = path.rfind('.');
    if (dot == std::string::npos || (delim != std::string::npos && dot < delim)) return path + extension;
    return path.substr(0, dot) + extension;
}

std::string NativePath(const std::string& path) {
    std::string result;
    result.reserve(path.size());
    for (char c : path) {
        if (IsPathDelimiter(c)) {
            // Comparing with the last character written, not read, collapses mixed runs such as
            // "\/" as well.
            if (result.empty() || result.back() != '/') result += '/';
        } else {
            result += c;
        }
    }
    return result;
}

std::string ConfinedPath(const std::string& base, const std::string& relative) {
    // Always throws; the string return type just lets the checks below write "return refuse()".
    auto refuse = [&]() -> std::string {
        throw EInOutError("The path \"" + relative + "\" is not a relative name under its folder");
    };
    // SplitParts would drop a leading separator and let "/etc" pass as "etc", so it is tested here
    // first.
    if (!relative.empty() && IsPathDelimiter(relative.front())) return refuse();
    if (relative.find(':') != std::string::npos || HasDriveLetter(relative)) return refuse();
    // A std::string can hold a NUL, but C file calls stop at it and would open a shorter name than
    // the one checked.
    if (relative.find('\0') != std::string::npos) return refuse();
    std::string result = NativePath(base);
    for (const std::string& part : SplitParts(relative)) {
        // Refused even where the result would stay under base, as in "a/../b".
        if (part == "..") return refuse();
        if (part == ".") continue;
        if (!result.empty() && result.back() != '/') result += '/';
        result += part;
    }
    return result;
}

bool IsBareName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (IsNameDelimiter(c) || c == '\0') return false;
    return true;
}

std::string ExpandFileName(const std::string& path, const std::string& base) {
    std::string native = NativePath(path);
    // The rebuilt text starts with "/" whatever base holds, so base has to be absolute itself.
    if (native.empty() || native.front() != '/') {
        std::string from = base.empty() ? CurrentDir() : NativePath(base);
        native = from + "/" + native;
    }
    std::vector<std::string> kept;
    for (const std::string& part : SplitParts(native)) {
        if (part == ".") continue;
        if (part == "..") {
            // With nothing left to drop, ".." stays at the root: "/../a" gives "/a".
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
    std::string result;
    for (const std::string& part : kept) result += "/" + part;
    if (result.empty()) result.push_back('/');
    // SplitParts lost a trailing delimiter, so it is put back from the original text; the empty
    // test guards back().
    if (IsPathDelimiter(path.empty() ? '\0' : path.back()) && result != "/") result += '/';
    return result;
}

std::string GetShortPathName(const std::string& path) {
    return path;
}

std::string ProgramFileName() {
    // The running program's path does not change while it runs: it is read once (a failed read raises
    // and is tried again by the next call).
    static const std::string path = [] {
        std::vector<char> buffer(PATH_MAX + 1);
        // readlink writes no closing NUL, so the string is built from the returned length.
        ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
        if (n < 0) throw EInOutError(std::string("Cannot read the program's path: ") + std::strerror(errno));
        return std::string(buffer.data(), static_cast<std::size_t>(n));
    }();
    return path;
}

std::string CurrentDir() {
    std::vector<char> buffer(PATH_MAX + 1);
    if (::getcwd(buffer.data(), buffer.size()) == nullptr)
        throw EInOutError(std::string("Cannot read the current folder: ") + std::strerror(errno));
    return std::string(buffer.data());
}

}  // namespace platform
