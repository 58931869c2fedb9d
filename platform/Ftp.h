#pragma once
// FTP file transfer (libcurl): binary, passive. Upload replaces the remote file; download replaces the
// local one only when the whole file has arrived. Each operation makes its own connection and closes it.
// FTPS: the client asks for TLS (AUTH TLS) and, when the server offers it, speaks TLS 1.2 or later on the
// control and the data connections, verifying the server's certificate and host name; a server that
// refuses AUTH is spoken to in the clear. The password is never part of a URL or a message.
#include <string>

#include "platform/Exception.h"

namespace platform {

class EFtpError : public Exception {
    using Exception::Exception;
};

struct TFtpSettings {
    std::string Host;  // a host name or address, without port or path
    int Port = 21;
    std::string User;  // empty: anonymous
    std::string Password;
    long TimeoutMs = 0;  // connect time-out and longest wait for an answer; 0: the library's default
    std::string CAFile;  // trusted certificates (PEM) for FTPS; empty: the system's store
};

class TFtpClient {
public:
    TFtpClient() = default;
    explicit TFtpClient(TFtpSettings settings);

    // Host, user and password may change between operations.
    TFtpSettings& Settings() { return settings_; }
    const TFtpSettings& Settings() const { return settings_; }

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
