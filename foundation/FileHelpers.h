#pragma once
// File helpers of this folder: the path conversion at the file-system boundary (paths may be written with
// "\" or "/") and appending text to a file that is opened and closed for every write.
#include <filesystem>
#include <string>
#include <string_view>

namespace foundation_files {

std::filesystem::path FsPath(const std::string& path);

// Appends text to path, creating the file when missing; answers 0 or the system error number.
int AppendToFile(const std::string& path, std::string_view text) noexcept;

// Appends text to path; raises EInOutError with the system's message when the file cannot be written.
void AppendToFileOrRaise(const std::string& path, std::string_view text);

// Folder of the running program.
std::string ProgramFolder();

// Local time parts now (milliseconds included).
struct LocalTimeParts {
    int year, month, day, hour, minute, second, millisecond;
};
LocalTimeParts LocalNow();

}  // namespace foundation_files
