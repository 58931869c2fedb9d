/*
 * Turns program paths into native ones and appends text to a file with plain system calls,
 * reporting failure by error number instead of an exception.
 */
#include "foundation/FileHelpers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

#include "platform/Paths.h"

namespace foundation_files {

std::filesystem::path FsPath(const std::string& path) {
    return std::filesystem::path(platform::NativePath(path));
}

int AppendToFile(const std::string& path, std::string_view text) noexcept {
    std::string native;
    try {
        native = FsPath(path).string();
    } catch (const std::exception&) {
        // Any standard exception from the path conversion is reported as ENOMEM, since none may
        // leave a noexcept function.
        return ENOMEM;
    }
    int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return errno ? errno : EIO;
    const char* p = text.data();
    std::size_t left = text.size();
    int error = 0;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        // A write may take only part of the text; the rest goes in the next round.
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    return error;
}

std::string ProgramFolder() {
    return platform::ExtractFileDir(platform::ProgramFileName());
}

}  // namespace foundation_files
