#pragma once
// A TCP relay on 127.0.0.1 in front of a server, for tests of a connection lost on the way: every
// connection a client opens to Port() is relayed to the server byte for byte until Cut() closes all the
// relayed connections at once (the client reads the end of its stream, as from a server that went away).
// Connections opened after a cut are relayed again.
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class CuttableRelay {
public:
    CuttableRelay(std::string host, int port);
    ~CuttableRelay();
    CuttableRelay(const CuttableRelay&) = delete;
    CuttableRelay& operator=(const CuttableRelay&) = delete;

    int Port() const { return port_; }
    // Closes every connection relayed so far; answers how many were open.
    int Cut();

private:
    void Accept();
    void Pump(int client, int server);
    std::string host_;
    int target_ = 0;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::set<int> open_;  // the sockets of relayed connections not yet closed
    std::vector<std::thread> pumps_;
    std::thread acceptor_;
};

}  // namespace testsupport
