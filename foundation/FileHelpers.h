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

// Folder of the running program.
std::string ProgramFolder();

}  // namespace foundation_files
