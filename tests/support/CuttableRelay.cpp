// A TCP relay in front of a server whose relayed connections a test can cut at once.
#include "tests/support/CuttableRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

namespace testsupport {

namespace {

// Takes a numeric IPv4 address only; a name such as "localhost" is not looked up and throws.
sockaddr_in Address(const std::string& host, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1)
        throw std::runtime_error("relay: bad host " + host);
    return a;
}

// Sends all of `size` bytes (no SIGPIPE when the other end is gone); false when the connection failed.
bool SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// Port 0 lets the kernel choose, and getsockname reads the choice back into port_. The thread
// starts last, when the listener is ready for it.
CuttableRelay::CuttableRelay(std::string host, int port) : host_(std::move(host)), target_(port) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Address("127.0.0.1", 0);
    socklen_t size = sizeof a;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
        throw std::runtime_error("relay: cannot listen");
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
}

// The order matters. Held connections are released first, as their threads would otherwise wait
// for ever. Joining the acceptor next means that no new pump can appear and the listener is no
// longer in use. Cut then wakes pumps blocked on a socket, so that the joins can finish.
CuttableRelay::~CuttableRelay() {
    Release();
    stopping_ = true;
    acceptor_.join();
    close(listener_);
    Cut();
    for (std::thread& t : pumps_) t.join();
}

// Shuts the sockets down but leaves closing them to the threads that use them. The answer counts
// clients, not sockets: one relayed connection has two entries in open_ and gives 1.
int CuttableRelay::Cut() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const int fd : open_) shutdown(fd, SHUT_RDWR);
    return static_cast<int>(clients_.size());
}

void CuttableRelay::HoldConnection(int nth) {
    std::lock_guard<std::mutex> lock(mutex_);
    holdAt_ = nth;
    released_ = false;
}

void CuttableRelay::Release() {
    {
        // The flag changes under the lock, so a waiting thread cannot miss the notification
        // between testing it and going to sleep.
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
    }
    release_.notify_all();
}

void CuttableRelay::Accept() {
    while (!stopping_) {
        pollfd p{listener_, POLLIN, 0};
        // The 50 ms limit lets the loop notice stopping_ when nobody connects.
        if (poll(&p, 1, 50) <= 0) continue;
        const int client = accept(listener_, nullptr, nullptr);
        if (client < 0) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        open_.insert(client);
        clients_.insert(client);
        // Counts down to the chosen connection. After HoldConnection(2) the first client takes
        // holdAt_ from 2 to 1 and passes, the second takes it to 0 and is held, and later ones
        // pass.
        const bool hold = holdAt_ > 0 && --holdAt_ == 0;
        pumps_.emplace_back([this, client, hold] {
            // A held connection reaches the server only once released: a server ends a connection whose
            // handshake has not begun within its own time-out (MariaDB's connect_timeout, 10 s), which a
            // long hold on a busy machine would pass.
            if (hold) {
                holding_ = true;
                std::unique_lock<std::mutex> wait(mutex_);
                // Waiting gives up the mutex, so other connections are still accepted and cut
                // meanwhile.
                release_.wait(wait, [this] { return released_; });
                holding_ = false;
            }
            const int server = Connect();
            if (server >= 0) {
                Pump(client, server);
                return;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            open_.erase(client);
            clients_.erase(client);
            close(client);
        });
    }
}

int CuttableRelay::Connect() {
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in a = Address(host_, target_);
    if (server < 0 || connect(server, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        if (server >= 0) close(server);
        return -1;
    }
    // The lock is taken only after connecting, so a slow server does not hold up Accept or Cut.
    std::lock_guard<std::mutex> lock(mutex_);
    open_.insert(server);
    return server;
}

// Copies bytes both ways until either side ends or fails, then closes both. The end of one
// direction therefore ends the other as well.
void CuttableRelay::Pump(int client, int server) {
    char buffer[16384];
    for (bool open = true; open;) {
        pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (poll(p, 2, 50) < 0) break;
        for (int i = 0; i < 2 && open; ++i) {
            // A hang-up or an error is also passed to recv, whose result of 0 or less then ends
            // the loop.
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = recv(p[i].fd, buffer, sizeof buffer, 0);
            open = n > 0 && SendAll(i == 0 ? server : client, buffer, static_cast<size_t>(n));
        }
        if (stopping_) break;
    }
    // Removal and closing happen under one lock. Otherwise Cut could shut down a descriptor number
    // that had already been closed and given to another socket.
    std::lock_guard<std::mutex> lock(mutex_);
    open_.erase(client);
    clients_.erase(client);
    open_.erase(server);
    close(client);
    close(server);
}

}  // namespace testsupport
