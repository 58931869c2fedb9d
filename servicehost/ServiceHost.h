#pragma once
// The HTTP host of the invokable interfaces. The host accepts its connections itself and relays each to
// the HTTP layer through a request reader (TConnectionRelay): every request is read once, strictly, and the
// HTTP layer frames it as the reader did; a request that is not sound is answered 400 and its connection
// closed before any of its body is read. The HTTP layer's polling thread only reads requests and writes
// answers; a complete request goes to a bounded worker pool while its connection is suspended, so a slow
// client never holds a worker.
//
// Bad clients are bounded: a connection that sends nothing within the first-byte limit is closed, and so is
// one whose request head comes at under a minimum rate once that long has passed since its first byte, or is
// not in within RequestReadSeconds of when the connection began to wait for it, or whose client has sent
// nothing for the idle limit while it waits (these are the only limits of that wait: the HTTP layer, which
// sees a head only once it is whole, has none then); a request whose body is late gets the 408 answer before
// the close; a client that takes nothing of an answer for the idle limit is gone; a per-connection memory
// limit caps the head, a size limit the body. A connection stops counting for the limits below as soon as its
// client has closed it. When every one of MaxConnections is taken, a new connection takes the place of one
// that has not sent a whole request (one still sending its head or silent first, oldest first, then one kept
// open idle after its answer, a trusted proxy's last); while there is none, connections wait to be accepted.
// A connection beyond the per-address limit is answered 503 with Retry-After while the host has room for
// other addresses, and closed as it is accepted once it has not. Behind trusted proxies the client address a
// proxy forwards counts for that limit (its requests in progress), and the address a proxy forwards is the
// one the WSDL names.
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "servicehost/HostSettings.h"

struct MHD_Daemon;
struct MHD_Connection;
class TInvokableRegistry;
class TTlsCredentials;
struct TInvokableInterface;

class TServiceHost {
public:
    using TLog = std::function<void(const std::string&)>;
    // The registry is filled and only read from here on.
    TServiceHost(THostSettings settings, const TInvokableRegistry& registry, TLog log);
    ~TServiceHost();
    TServiceHost(const TServiceHost&) = delete;
    TServiceHost& operator=(const TServiceHost&) = delete;

    // Starts listening; raises platform::Exception with the reason (port in use, bad certificate).
    void Start();
    // Stops accepting (new connection attempts go unanswered, then are refused; those already coming up
    // are taken and served); for up to StopGraceSeconds from the call lets queued and running calls finish
    // and serves the requests that still arrive on open connections, each answer with "Connection: close".
    // An idle connection is left to its client to close, or to the idle limit, whoever the client is: a
    // request may be on its way on it. Then answers the calls still queued 503, waits for the running ones,
    // gives the answers on their way a moment (a second at most) and closes what is left.
    void Stop();
    int Port() const { return port_; }
    const THostSettings& Settings() const { return settings_; }

    struct TRequest;     // one request on a connection
    struct TConnection;  // one connection: its peer, its relay, since when it waits

private:
    // What the library's callbacks (Start) hand over: the end of a request (toe: its termination code),
    // and a connection started or closed (code: the notification's code).
    void Completed(MHD_Connection* con, void** state, int toe);
    void Notify(MHD_Connection* con, void** socketContext, int code);
    int Handle(MHD_Connection* con, const std::string& url, const std::string& method, const char* upload,
               size_t* uploadSize, void** state);
    // The first call of a request (its headers are in): the answer, or MHD_YES to read its body.
    int Begin(MHD_Connection* con, TRequest& r, const std::string& url, const std::string& method);
    // The connection's time-out while a body is read: the time left of the read limit (at most the idle
    // limit), so that a body that stops coming ends the request at the limit.
    void ArmReadTimeout(MHD_Connection* con, const TConnection* c) const;
    int64_t ReadLimitMs() const { return int64_t{settings_.RequestReadSeconds} * 1000; }
    void Work();
    void Log(const std::string& line) const;
    // The headers every answer carries: "Connection: close" while the host stops.
    std::vector<std::pair<const char*, const char*>> Closing() const;

    // The relay thread: accepts connections, relays them, and cuts those the limits end.
    void Relay();
    // Accepts the connections waiting, a bounded number a pass unless `all` (the listening socket is to
    // close: every handshake completed is taken first).
    void Accept(int64_t now, bool all);
    // The connection a new one takes the place of when every one is taken (mutex_ held); null: none.
    TConnection* Giving() const;
    // Whether a connection has an answer on its way (mutex_ held): the end of a stop waits for it a moment.
    bool AnswerDue(const TConnection& c) const;
    // Cuts the connections that the first-byte, header-rate and read limits end (mutex_ held).
    void Watch(int64_t now, std::vector<std::string>& lines);
    // Runs the relay of a connection; false once it has ended.
    bool Pump(TConnection* c, int64_t now);
    // Before a new connection of an address at its limit is counted: the relays of that address's
    // connections that have something to read run first, so that those their clients have closed (and
    // whose ends the relay thread has not polled yet) no longer count.
    void Settle(const std::string& address, int64_t now);
    // Relays an accepted connection to the HTTP layer; null when the HTTP layer could not take it.
    TConnection* Open(int fd, const sockaddr_storage& peer, socklen_t size, const std::string& address,
                      bool trusted, int64_t now);
    // A relay that has ended (mutex_ held): its counts go, and so does the connection once the HTTP layer
    // has closed it too.
    void Ended(TConnection* c);
    // A relay whose client has stopped counting as an open connection (mutex_ held).
    void Released(TConnection* c);
    // Wakes the relay thread.
    void WakeRelay() const;

    // Counts a refused or cut connection (mutex_ held); the line to log now, empty when this address's
    // line for the reason was logged within the last minute (the count goes into the next one).
    enum class TRefusal { Accept, FirstByte, SlowHeaders, ReadLimit, Giving, Forwarded };
    std::string NoteRefusal(TRefusal reason, const std::string& peer, int64_t now);
    std::string RefusalLine(TRefusal reason, const std::string& peer, int count) const;
    void LogRefusalCounts(int64_t now, std::vector<std::string>& lines);

    THostSettings settings_;
    const TInvokableRegistry& registry_;
    TLog log_;
    MHD_Daemon* daemon_ = nullptr;
    int port_ = 0;
    int listen_ = -1, epoll_ = -1, wakeFd_ = -1;
    std::unique_ptr<TTlsCredentials> tls_;

    std::mutex mutex_;  // guards everything below
    std::condition_variable work_, idle_, relayed_;
    std::deque<TRequest*> queue_;
    int running_ = 0;
    bool stopping_ = false;
    std::atomic<bool> draining_{false};  // the stop has begun: answers close their connections
    std::vector<std::thread> workers_;
    std::thread relay_;
    bool closeListening_ = false, listeningClosed_ = false, relayStop_ = false;
    int64_t relayStopBy_ = 0;    // once relayStop_: when the connections left are closed whatever they hold
    bool listenPaused_ = false;  // every connection is taken: new ones wait in the listen queue
    std::unordered_map<TConnection*, std::unique_ptr<TConnection>> connections_;
    std::unordered_map<int, TConnection*> layerFds_;  // handed to the HTTP layer, not yet started there
    int open_ = 0;                                    // connections whose clients are served
    // Per address: the open connections of an untrusted peer, plus the requests in progress a trusted
    // proxy forwards from it.
    std::unordered_map<std::string, int> perAddress_;
    struct TRefusals {
        int64_t logged = 0;  // when its last line was logged
        int count = 0;       // refusals since
    };
    std::map<std::pair<std::string, TRefusal>, TRefusals> refusals_;
};
