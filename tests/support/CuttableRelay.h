#pragma once
// A TCP relay on 127.0.0.1 in front of a server, for tests of a connection lost on the way: every
// connection a client opens to Port() is relayed to the server byte for byte until Cut() closes all the
// relayed connections at once (the client reads the end of its stream, as from a server that went away).
// Connections opened after a cut are relayed again. One connection can be held: accepted, but nothing of it
// relayed until the test releases it (a client held at that connection's start).
#include <atomic>
#include <condition_variable>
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
    // Holds the nth connection opened from now on (1: the next one) until Release().
    void HoldConnection(int nth);
    // Whether the held connection has been opened (and is waiting).
    bool Holding() const { return holding_; }
    void Release();

private:
    void Accept();
    // Opens a connection to the server (registered as open); -1 when it cannot.
    int Connect();
    void Pump(int client, int server);
    std::string host_;
    int target_ = 0;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> holding_{false};
    int holdAt_ = 0;  // the opened connection to hold, counted from HoldConnection (0: none)
    bool released_ = false;
    std::condition_variable release_;
    std::mutex mutex_;
    std::set<int> open_;     // the sockets of relayed connections not yet closed
    std::set<int> clients_;  // their client ends
    std::vector<std::thread> pumps_;
    std::thread acceptor_;
};

}  // namespace testsupport
