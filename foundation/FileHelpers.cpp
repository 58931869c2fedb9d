#include "foundation/FileHelpers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "platform/Exception.h"
#include "platform/Paths.h"

namespace foundation_files {

std::filesystem::path FsPath(const std::string& path) {
    return std::filesystem::path(platform::NativePath(path));
}

int AppendToFile(const std::string& path, std::string_view text) noexcept {
    std::string native = FsPath(path).string();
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
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    return error;
}

void AppendToFileOrRaise(const std::string& path, std::string_view text) {
    if (int error = AppendToFile(path, text))
        throw platform::EInOutError(std::string(std::strerror(error)) + ": " + path);
}

std::string ProgramFolder() {
    return platform::ExtractFileDir(platform::ProgramFileName());
}

LocalTimeParts LocalNow() {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,          tm.tm_hour,
            tm.tm_min,         tm.tm_sec,     static_cast<int>(ms)};
}

}  // namespace foundation_files
