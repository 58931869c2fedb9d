// Reading and making a private secret file.
#include "foundation/SecretFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <openssl/rand.h>

#include "platform/KeptFile.h"

namespace {

// Secrets read before, by path and the least size their reader asked for; a file is read again as soon
// as its stamp differs from the one it had when read.
platform::TKeptFiles& KeptSecrets() {
    static platform::TKeptFiles kept;
    return kept;
}

std::string SystemText(int error) {
    return std::strerror(error);
}

// Writes `minBytes` random bytes into a file of its own beside `path` and links it in under `path`, so
// that nobody ever reads a half-written secret; false when another process made it first (the caller then
// reads that one) or on failure (`error` says which).
bool MakeSecretFile(const std::string& path, std::size_t minBytes, std::string& error) {
    std::string bytes(minBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size())) != 1) {
        error = "no random bytes for the secret file " + path;
        return false;
    }
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = "cannot create the secret file " + path + ": " + SystemText(errno);
        return false;
    }
    ::fchmod(fd, 0600);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += static_cast<std::size_t>(w);
    }
    const bool written = ::close(fd) == 0 && done == bytes.size();
    const bool linked = written && ::link(temp.c_str(), path.c_str()) == 0;
    const int linkError = errno;
    ::unlink(temp.c_str());
    if (!written)
        error = "cannot write the secret file " + path;
    else if (!linked && linkError != EEXIST)
        error = "cannot create the secret file " + path + ": " + SystemText(linkError);
    return linked;
}

}  // namespace

std::string LoadOrCreateSecretFile(const std::string& path, std::size_t minBytes, std::string& error) {
    error.clear();
    if (path.empty()) {
        error = "no secret file is configured";
        return {};
    }
    struct stat st {};
    // A file as it was when read and found sound is not read again: the stamp of the name itself (not
    // what a link points to) takes in its mode and owner.
    const std::string key = path + '\0' + std::to_string(minBytes);
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        if (const auto kept = KeptSecrets().Find(key, platform::TFileStamp::Of(st))) return *kept;
    const timespec readAt = platform::FileReadTime();
    if (::stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            error = "cannot read the secret file " + path + ": " + SystemText(errno);
            return {};
        }
        if (!MakeSecretFile(path, minBytes, error) && !error.empty()) return {};
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        error = "cannot read the secret file " + path + ": " + SystemText(errno);
        return {};
    }
    std::string bytes;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "the secret file " + path + " is not a plain file";
    } else if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        error = "the secret file " + path + " may be read by others than its owner (mode " + mode +
                "; it must be 0600)";
    } else {
        char buf[4096];
        for (;;) {
            const ssize_t r = ::read(fd, buf, sizeof buf);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            bytes.append(buf, static_cast<std::size_t>(r));
        }
        if (bytes.size() < minBytes) {
            error = "the secret file " + path + " holds fewer than " + std::to_string(minBytes) + " bytes";
            bytes.clear();
        }
    }
    ::close(fd);
    if (!error.empty()) {
        bytes.clear();
        return bytes;
    }
    // st is the opened file's (the name itself, as O_NOFOLLOW opened it), taken before its bytes.
    KeptSecrets().Keep(key, platform::TFileStamp::Of(st), readAt, std::make_shared<const std::string>(bytes));
    return bytes;
}
