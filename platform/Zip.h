#pragma once
// Writing zip archives (libzip).
#include <string>
#include <utility>
#include <vector>

namespace platform {

// Writes (or replaces) the archive with one deflated entry per pair: the entry's name inside the
// archive and the path of the file it holds. Throws EInOutError when a file cannot be read or the
// archive cannot be written.
void WriteZipArchive(const std::string& archive,
                     const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace platform
