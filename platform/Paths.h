#pragma once
// Path text helpers. Paths arrive in the Windows form the definitions and settings use ("\" separators,
// doubled backslashes, drive letters, folders ending in "\"); every helper here accepts "\" and "/" alike.
// NativePath turns such a text into the "/" form the file system wants; nothing here touches the disk
// except ProgramFileName and CurrentDir.
#include <string>

namespace platform {

constexpr char PathDelim = '\\';

// True for "\" and "/".
bool IsPathDelimiter(char c);

// Adds "\" unless the text already ends in "\" or "/"; an empty text stays empty.
std::string IncludeTrailingPathDelimiter(const std::string& path);
// Drops every trailing "\" or "/" except a lone root "/".
std::string ExcludeTrailingPathDelimiter(const std::string& path);

// The part after the last "\", "/" or ":".
std::string ExtractFileName(const std::string& path);
// Up to and including the last "\", "/" or ":"; "" without one.
std::string ExtractFilePath(const std::string& path);
// ExtractFilePath without its trailing delimiter (a lone root or drive "C:\" keeps it).
std::string ExtractFileDir(const std::string& path);
// From the last "." after the last delimiter, dot included; "" without one.
std::string ExtractFileExt(const std::string& path);
// Replaces (or appends) the extension; extension includes its dot, "" removes it.
std::string ChangeFileExt(const std::string& path, const std::string& extension);

// The file-system form: "\" becomes "/", runs of separators collapse to one ("\\server\x" → "/server/x").
std::string NativePath(const std::string& path);

// A path on a drive ("C:\data", "d:x.txt"): a letter and ":" at its start.
bool HasDriveLetter(const std::string& path);

// Joins base and a relative name and guarantees the result stays under base: the relative part may not be
// absolute, may not carry a drive letter or any ":", and may not hold a ".." part; "." parts are dropped.
// Throws EInOutError otherwise. The result is in NativePath form; an empty relative name gives base.
std::string ConfinedPath(const std::string& base, const std::string& relative);

// A bare file name: not empty, no "\", "/" or ":", not "." or "..".
bool IsBareName(const std::string& name);

// An absolute path in NativePath form with "." and ".." parts resolved; a relative name resolves against
// base (the current folder when base is empty). Pure text: symbolic links are not followed.
std::string ExpandFileName(const std::string& path, const std::string& base = "");

// Short names do not exist here: the path itself.
std::string GetShortPathName(const std::string& path);

// Full path of the running program, read from the executable's link.
std::string ProgramFileName();

// The process's current folder (never changed by this code base).
std::string CurrentDir();

}  // namespace platform
