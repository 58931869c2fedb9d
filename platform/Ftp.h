#pragma once
// FTP file transfer (libcurl): binary, passive. Upload replaces the remote file, download replaces
// the local one.
#include <string>

#include "platform/Exception.h"

namespace platform {

class EFtpError : public Exception {
    using Exception::Exception;
};

struct TFtpSettings {
    std::string Host;
    int Port = 21;
    std::string User;  // empty: anonymous
    std::string Password;
    long TimeoutMs = 0;  // connect time-out; 0: the library's default
};

class TFtpClient {
public:
    explicit TFtpClient(TFtpSettings settings);

    // Remote paths are relative to the folder the login starts in, "/"-separated.
    void Upload(const std::string& localPath, const std::string& remotePath);
    void Download(const std::string& remotePath, const std::string& localPath);
    void Delete(const std::string& remotePath);
    // Changes into parent (empty: stays) and makes the folder name there.
    void MakeDir(const std::string& parent, const std::string& name);

private:
    TFtpSettings settings_;
};

}  // namespace platform
