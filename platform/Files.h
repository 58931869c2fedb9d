#pragma once
// Files and folders. Every path may be written in the Windows form ("\" or "/", runs collapsed); it is
// converted with NativePath at the file-system boundary. Nothing here changes the current folder.
// Functions that answer a Boolean return false on failure; the rest throw EInOutError.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Paths.h"

namespace platform {

bool FileExists(const std::string& path);       // a file (not a folder) exists
bool DirectoryExists(const std::string& path);  // a folder exists
// Creates one folder level; false when the parent is missing or the folder could not be made.
bool CreateDir(const std::string& path);
// Creates every missing level; true when the folder exists afterwards.
bool ForceDirectories(const std::string& path);
bool DeleteFile(const std::string& path);  // a file only
// Clears the read-only state of a file and deletes it.
bool ForceDeleteFile(const std::string& path);
bool RemoveDir(const std::string& path);   // an empty folder only
bool RemoveTree(const std::string& path);  // a folder and all it holds; true when it is gone
bool RenameFile(const std::string& from, const std::string& to);
// Byte-for-byte copy. With overwrite false an existing target makes the copy fail and stays untouched.
// A failed copy leaves no partial target behind, and errno tells why it failed.
bool CopyFile(const std::string& source, const std::string& target, bool overwrite = true);

// Result of a move: target-exists is told apart from the other failures.
struct TMoveResult {
    enum Kind { Ok, TargetExists, Failed } Result = Ok;
    std::string Message;  // the system's message when not Ok
    explicit operator bool() const { return Result == Ok; }
};
// Moves without replacing; a file also moves across file systems (copy and delete), a folder only within one.
TMoveResult MoveFile(const std::string& from, const std::string& to);
// Moves and replaces an existing target; same file system only.
TMoveResult MoveFileReplace(const std::string& from, const std::string& to);
// For a file a process writes again and again for itself, such as the state a paged report keeps between
// its pages: replaces `to` by `from` as MoveFileReplace does (a reader of `to` finds the old file or the new
// one, never neither), by exchanging the two names and deleting the old file under `from`'s name. Moving a
// file over an existing one makes ext4 write the new file's data out at once (its guard for files replaced
// without a sync, about half a millisecond for a small file); the exchange does not, so after a system
// crash the file may hold the old state or nothing. Where the file system cannot exchange names, or `to`
// does not exist yet, it is MoveFileReplace.
TMoveResult ReplaceScratchFile(const std::string& from, const std::string& to);

// Size in bytes; -1 when the file is missing.
std::int64_t FileSize(const std::string& path);
// Last-write time as a local date-time (days since 30 Dec 1899); false when the file is missing.
bool FileAge(const std::string& path, double& dateTime);
// Last-write time as a local date-time; throws EInOutError when the file is missing.
double LastWriteTime(const std::string& path);
// True when another holder keeps an exclusive lock on the file or it cannot be opened for writing.
bool IsFileInUse(const std::string& path);

// Case-blind mask match: "*", "?", "[set]" with ranges and "[!set]"; a mask ending in ".*" also
// matches the name without any extension ("*.*" matches every name).
bool MatchesMask(const std::string& name, const std::string& mask);
// Names (not paths) of the top level of dir matching mask, sorted by name ignoring case (compared
// upper-cased, so "_" sorts after the letters).
std::vector<std::string> ListFiles(const std::string& dir, const std::string& mask = "*");
std::vector<std::string> ListDirectories(const std::string& dir, const std::string& mask = "*");
// Files and folders together ("any file"); "." and ".." are never listed.
std::vector<std::string> ListEntries(const std::string& dir, const std::string& mask = "*");
// Full paths (dir joined with each name) of ListFiles / ListDirectories.
std::vector<std::string> GetFiles(const std::string& dir, const std::string& mask = "*");
std::vector<std::string> GetDirectories(const std::string& dir, const std::string& mask = "*");

// The existing path that matches path ignoring letter case in every part, preferring an exact match;
// none when nothing matches.
std::optional<std::string> FindPathIgnoringCase(const std::string& path);

// Whole-file reads and writes of raw bytes. privateFile writes with mode 0600 (files holding secrets).
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes, bool privateFile = false);
// WriteFileBytes through a file beside `path` (path + ".new~") that then replaces it: a write that fails (a
// full disk) leaves the old file as it was, and a reader finds the old file or the new one, never a part.
void ReplaceFileBytes(const std::string& path, const std::string& bytes, bool privateFile = false);

// Creates a new empty file with a name unique to this process and call in dir
// (prefix + unique part + extension) and answers its path.
std::string CreateUniqueFile(const std::string& dir, const std::string& prefix, const std::string& extension);

}  // namespace platform
