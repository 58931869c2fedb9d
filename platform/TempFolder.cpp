/*
 * Creates a uniquely named working folder on construction and removes its whole tree on
 * destruction.
 */
#include "platform/TempFolder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/Exception.h"
#include "platform/Files.h"

namespace platform {

TTempFolder::TTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qo_work_XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the real path.
    if (!::mkdtemp(pattern.data()))
        throw EInOutError("No working folder could be made: " + std::string(std::strerror(errno)));
    path_ = pattern;
}

TTempFolder::~TTempFolder() {
    RemoveTree(path_);
}

}  // namespace platform
