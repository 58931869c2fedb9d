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

namespace platform {

// The entries of an archive held in memory, in archive order: name and bytes. Folders are left out.
// Throws EInOutError when the bytes are no archive, an entry cannot be read, or the entries would take
// more than maxBytes once unpacked.
std::vector<std::pair<std::string, std::string>> ReadZipEntries(const std::string& bytes,
                                                                size_t maxBytes = size_t(256) << 20);

// Writes (or replaces) the archive with one deflated entry per pair of name and bytes. Throws EInOutError
// when it cannot be written.
void WriteZipEntries(const std::string& archive,
                     const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace platform
