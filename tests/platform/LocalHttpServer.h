/*
 * Listens on a loopback port, reads one request from each connection on a background thread and
 * answers with what the handler returns. The constructor has the socket listening before it starts
 * the thread, so a client may connect as soon as the object exists. Run accepts and hands the
 * socket to Serve, which parses, records and replies. The stop pipe is polled next to the sockets
 * so that the destructor can interrupt a wait. The list of requests is shared with the test's
 * thread under a mutex; the handler runs on the server's thread.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for client tests: one connection at a time, one request per
// connection, plain or over TLS with a certificate file given by the test.
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testhttp {

struct Request {
    std::string method;
    std::string target;
    std::string version;
    std::vector<std::string> headerLines;  // as received, without line ends
    std::string body;

    // Compares names without regard to case and returns the first match with leading blanks
    // removed: "Content-Length: 5" gives "5". A missing header and an empty one both give "", so
    // use HasHeader to tell them apart.
    std::string Header(const std::string& name) const {
        for (const auto& line : headerLines) {
            size_t colon = line.find(':');
            if (colon == std::string::npos || colon != name.size()) continue;
            bool same = true;
            for (size_t i = 0; i < colon; ++i)
                if (std::tolower(static_cast<unsigned char>(line[i])) !=
                    std::tolower(static_cast<unsigned char>(name[i])))
                    same = false;
            if (same) {
                size_t v = colon + 1;
                while (v < line.size() && line[v] == ' ') ++v;
                return line.substr(v);
            }
        }
        return "";
    }
    bool HasHeader(const std::string& name) const {
        for (const auto& line : headerLines)
            if (line.size() > name.size() && line[name.size()] == ':' &&
                strncasecmp(line.c_str(), name.c_str(), name.size()) == 0)
                return true;
        return false;
    }
};

struct Reply {
    std::string raw;  // the whole response as sent
    int delayMs = 0;  // wait before answering
};

// Each extra header is a full line without its line end. Content-Length is the body's size in
// bytes, and "Connection: close" matches the one request served per connection.
inline Reply Respond(int status, const std::string& reason, const std::string& body,
                     const std::vector<std::string>& extraHeaders = {}) {
    std::string raw = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
    for (const auto& h : extraHeaders) raw += h + "\r\n";
    raw += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    return {raw, 0};
}

class LocalHttpServer {
public:
    using Handler = std::function<Reply(const Request&)>;

    // certFile/keyFile empty: plain HTTP.
    explicit LocalHttpServer(Handler handler, const std::string& certFile = "",
                             const std::string& keyFile = "")
        : handler_(std::move(handler)) {
        // A client that gives up mid-answer must not end the test program.
        std::signal(SIGPIPE, SIG_IGN);
        if (!certFile.empty()) {
            ctx_ = SSL_CTX_new(TLS_server_method());
            if (!ctx_ || SSL_CTX_use_certificate_file(ctx_, certFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
                SSL_CTX_use_PrivateKey_file(ctx_, keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
                throw std::runtime_error("test server: cannot load the certificate");
        }
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free port, so tests running side by side do not collide;
        // getsockname below reads back the choice.
        addr.sin_port = 0;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listen_, 16) != 0)
            throw std::runtime_error("test server: cannot listen");
        socklen_t len = sizeof addr;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        if (::pipe(stop_) != 0) throw std::runtime_error("test server: no pipe");
        // Started last, because Run uses the listening socket, the TLS context and the pipe at
        // once.
        thread_ = std::thread([this] { Run(); });
    }
    // The byte is never read, so the pipe stays readable and each later Wait returns false as
    // well. The join must come before the closes, since the thread still uses these descriptors,
    // and it waits for a handler that is still running.
    ~LocalHttpServer() {
        char c = 'x';
        (void)!::write(stop_[1], &c, 1);
        thread_.join();
        ::close(listen_);
        ::close(stop_[0]);
        ::close(stop_[1]);
        if (ctx_) SSL_CTX_free(ctx_);
    }

    int Port() const { return port_; }
    std::string Url(const std::string& path = "/") const {
        return std::string(ctx_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Returns a copy, so the caller can go through it while the thread adds more.
    std::vector<Request> Requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

private:
    // Waits for the socket or the stop signal; false when stopping or on time-out.
    bool Wait(int fd, short events, int timeoutMs) {
        pollfd fds[2] = {{fd, events, 0}, {stop_[0], POLLIN, 0}};
        int n = ::poll(fds, 2, timeoutMs);
        // A stop signal wins even when the socket is ready too. Any event on the socket counts,
        // hang-up included, so that the following read can find the end of the stream.
        return n > 0 && fds[1].revents == 0 && fds[0].revents != 0;
    }

    void Run() {
        for (;;) {
            if (!Wait(listen_, POLLIN, -1)) return;
            int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            Serve(fd);
            ::close(fd);
        }
    }

    void Serve(int fd) {
        SSL* ssl = nullptr;
        if (ctx_) {
            ssl = SSL_new(ctx_);
            SSL_set_fd(ssl, fd);
            if (SSL_accept(ssl) != 1) {  // the client refused the certificate, for example
                SSL_free(ssl);
                // The error queue belongs to the thread, so entries left from this handshake could
                // be taken for errors of the next connection.
                ERR_clear_error();
                return;
            }
        }
        auto recv = [&](char* buf, int size) -> int {
            if (!Wait(fd, POLLIN, 5000)) return -1;
            return ssl ? SSL_read(ssl, buf, size) : static_cast<int>(::read(fd, buf, size));
        };
        auto send = [&](const std::string& data) {
            if (ssl)
                SSL_write(ssl, data.data(), static_cast<int>(data.size()));
            else
                (void)!::write(fd, data.data(), data.size());
        };
        std::string data;
        char buf[4096];
        size_t headerEnd;
        // Searches all data read so far, as the blank line may be split between two reads.
        while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
            int n = recv(buf, sizeof buf);
            if (n <= 0) return Close(ssl);
            data.append(buf, static_cast<size_t>(n));
        }
        Request request;
        std::string head = data.substr(0, headerEnd);
        size_t lineEnd = head.find("\r\n");
        std::string first = head.substr(0, lineEnd);
        // With "GET /a HTTP/1.1" the blanks are at 3 and 6, so the target is the two characters
        // from position 4.
        size_t s1 = first.find(' '), s2 = first.rfind(' ');
        request.method = first.substr(0, s1);
        request.target = first.substr(s1 + 1, s2 - s1 - 1);
        request.version = first.substr(s2 + 1);
        // Without header lines there is no line end in `head`, and the loop below is skipped.
        size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (pos < head.size()) {
            size_t e = head.find("\r\n", pos);
            if (e == std::string::npos) e = head.size();
            request.headerLines.push_back(head.substr(pos, e - pos));
            pos = e + 2;
        }
        size_t length = 0;
        std::string cl = request.Header("Content-Length");
        if (!cl.empty()) length = std::stoul(cl);
        // Part or all of the body may have arrived with the headers; the loop fetches the rest,
        // and a body cut short is kept as received.
        request.body = data.substr(headerEnd + 4);
        while (request.body.size() < length) {
            int n = recv(buf, sizeof buf);
            if (n <= 0) break;
            request.body.append(buf, static_cast<size_t>(n));
        }
        {
            // Recorded before the handler runs, so a request shows up even if its answer is
            // delayed or dropped. The lock is released first, which lets a handler call
            // Requests().
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(request);
        }
        Reply reply = handler_(request);
        if (reply.delayMs > 0) {
            // Waits on the pipe instead of sleeping, so that destroying the server does not have
            // to sit out the delay.
            pollfd stop{stop_[0], POLLIN, 0};
            if (::poll(&stop, 1, reply.delayMs) > 0) return Close(ssl);  // the server is stopping
        }
        send(reply.raw);
        Close(ssl);
    }

    // Ends the TLS session if there is one; the socket itself is closed by Run.
    void Close(SSL* ssl) {
        if (ssl) {
            SSL_shutdown(ssl);
            SSL_free(ssl);
        }
    }

    Handler handler_;
    SSL_CTX* ctx_ = nullptr;
    int listen_ = -1;
    int port_ = 0;
    int stop_[2] = {-1, -1};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<Request> requests_;
};

}  // namespace testhttp
