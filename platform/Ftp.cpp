#include "platform/Ftp.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include <sys/stat.h>

#include <curl/curl.h>

#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/ScopeExit.h"

namespace platform {

namespace {

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A remote path or command argument must stay one command.
void CheckText(const std::string& text) {
    if (text.find_first_of("\r\n") != std::string::npos)
        throw EFtpError("Line breaks are not allowed in FTP paths");
}

// A host name or address only: nothing that could add a port, a user or a path to the URL.
void CheckHost(const std::string& host) {
    const bool bracketed = host.size() > 2 && host.front() == '[' && host.back() == ']';
    const std::string body = bracketed ? host.substr(1, host.size() - 2) : host;
    bool ok = !body.empty();
    for (const char c : body) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        ok = ok && (alnum || c == '.' || c == '-' || (!bracketed && c == '_') || (bracketed && c == ':'));
    }
    if (!ok) throw EFtpError("Invalid FTP host name: " + host);
}

size_t WriteToFile(char* data, size_t size, size_t count, void* user) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(user)) * size;
}

size_t ReadFromFile(char* data, size_t size, size_t count, void* user) {
    return std::fread(data, size, count, static_cast<std::FILE*>(user)) * size;
}

class Session {
public:
    explicit Session(const TFtpSettings& s) : h_(nullptr) {
        CheckHost(s.Host);
        GlobalInit();
        h_ = curl_easy_init();
        if (!h_) throw EFtpError("Unable to create an FTP session");
        curl_easy_setopt(h_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h_, CURLOPT_ERRORBUFFER, error_);
        curl_easy_setopt(h_, CURLOPT_PROTOCOLS_STR, "ftp");
        curl_easy_setopt(h_, CURLOPT_PROXY, "");
        curl_easy_setopt(h_, CURLOPT_FTP_USE_EPSV, 1L);  // passive
        curl_easy_setopt(h_, CURLOPT_TRANSFERTEXT, 0L);  // binary
        // FTPS when the server offers it (AUTH TLS), verified.
        curl_easy_setopt(h_, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
        curl_easy_setopt(h_, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
        curl_easy_setopt(h_, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h_, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!s.CAFile.empty()) curl_easy_setopt(h_, CURLOPT_CAINFO, s.CAFile.c_str());
        if (s.TimeoutMs > 0) {
            curl_easy_setopt(h_, CURLOPT_CONNECTTIMEOUT_MS, s.TimeoutMs);
            curl_easy_setopt(h_, CURLOPT_SERVER_RESPONSE_TIMEOUT, (s.TimeoutMs + 999) / 1000);
        }
        if (!s.User.empty()) {
            curl_easy_setopt(h_, CURLOPT_USERNAME, s.User.c_str());
            curl_easy_setopt(h_, CURLOPT_PASSWORD, s.Password.c_str());
        }
        base_ = "ftp://" + s.Host + ":" + std::to_string(s.Port > 0 ? s.Port : 21) + "/";
    }
    ~Session() {
        curl_slist_free_all(quote_);
        curl_easy_cleanup(h_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    CURL* Handle() const { return h_; }
    // The URL of a remote path, each segment percent-encoded.
    std::string Url(const std::string& path) const {
        std::string url = base_;
        size_t start = 0;
        while (start <= path.size()) {
            size_t end = path.find('/', start);
            if (end == std::string::npos) end = path.size();
            std::string segment = path.substr(start, end - start);
            char* escaped = curl_easy_escape(h_, segment.c_str(), static_cast<int>(segment.size()));
            url += escaped ? escaped : "";
            curl_free(escaped);
            if (end < path.size()) url += "/";
            start = end + 1;
        }
        return url;
    }
    void Quote(const std::string& command) { quote_ = curl_slist_append(quote_, command.c_str()); }
    void Perform(const std::string& url) {
        curl_easy_setopt(h_, CURLOPT_URL, url.c_str());
        if (quote_) curl_easy_setopt(h_, CURLOPT_QUOTE, quote_);
        CURLcode code = curl_easy_perform(h_);
        if (code != CURLE_OK) throw EFtpError(error_[0] ? error_ : curl_easy_strerror(code));
    }
    const std::string& Base() const { return base_; }

private:
    CURL* h_;
    char error_[CURL_ERROR_SIZE] = {0};
    std::string base_;
    curl_slist* quote_ = nullptr;
};

class File {
public:
    File(const std::string& path, const char* mode) : f_(std::fopen(path.c_str(), mode)) {
        if (!f_) throw EInOutError("Cannot open file \"" + path + "\". " + std::strerror(errno));
    }
    ~File() { std::fclose(f_); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    std::FILE* Get() const { return f_; }

private:
    std::FILE* f_;
};

}  // namespace

TFtpClient::TFtpClient(TFtpSettings settings) : settings_(std::move(settings)) {}

void TFtpClient::Upload(const std::string& localPath, const std::string& remotePath) {
    CheckText(remotePath);
    File file(NativePath(localPath), "rb");
    Session s(settings_);
    curl_easy_setopt(s.Handle(), CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(s.Handle(), CURLOPT_APPEND, 0L);
    curl_easy_setopt(s.Handle(), CURLOPT_READFUNCTION, ReadFromFile);
    curl_easy_setopt(s.Handle(), CURLOPT_READDATA, file.Get());
    s.Perform(s.Url(remotePath));
}

void TFtpClient::Download(const std::string& remotePath, const std::string& localPath) {
    CheckText(remotePath);
    Session s(settings_);
    // The file arrives beside the target and replaces it only when whole; a replaced file keeps its mode.
    const std::string target = NativePath(localPath);
    const std::string dir = ExtractFileDir(target);
    const std::string part =
        NativePath(CreateUniqueFile(dir.empty() ? "." : dir, ExtractFileName(target) + ".", ".part"));
    struct stat old {};
    const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    ScopeExit removePart([&part] { DeleteFile(part); });  // unless it replaced the target
    {
        File file(part, "wb");
        curl_easy_setopt(s.Handle(), CURLOPT_WRITEFUNCTION, WriteToFile);
        curl_easy_setopt(s.Handle(), CURLOPT_WRITEDATA, file.Get());
        s.Perform(s.Url(remotePath));
        if (std::fflush(file.Get()) != 0)
            throw EInOutError("Cannot write file \"" + part + "\". " + std::strerror(errno));
    }
    ::chmod(part.c_str(), mode);
    if (const TMoveResult moved = MoveFileReplace(part, target); !moved)
        throw EInOutError("Cannot replace file \"" + target + "\". " + moved.Message);
    removePart.Release();
}

void TFtpClient::Delete(const std::string& remotePath) {
    CheckText(remotePath);
    Session s(settings_);
    s.Quote("DELE " + remotePath);
    curl_easy_setopt(s.Handle(), CURLOPT_NOBODY, 1L);
    s.Perform(s.Base());
}

void TFtpClient::MakeDir(const std::string& parent, const std::string& name) {
    CheckText(parent);
    CheckText(name);
    Session s(settings_);
    if (!parent.empty()) s.Quote("CWD " + parent);
    s.Quote("MKD " + name);
    curl_easy_setopt(s.Handle(), CURLOPT_NOBODY, 1L);
    s.Perform(s.Base());
}

}  // namespace platform
