#pragma once
// The HTTP host of the invokable interfaces. Its polling thread only reads requests and writes answers;
// a complete request goes to a bounded worker pool while its connection is suspended, so a slow client
// never holds a worker. Bad clients are bounded by an inactivity time-out, a per-connection memory limit
// (which caps the header size), a body size limit enforced while reading, and a time limit on receiving
// each whole request (headers and body, counted from when the connection starts waiting for it): a
// watchdog cuts a connection whose headers are late or that sends nothing at all within the first-byte
// limit, and a request whose body is late gets the 408 answer before the close. A request whose framing
// headers are ambiguous is answered 400 and its connection closed, its body unread. Connections beyond the
// total limit wait to be accepted; one beyond the per-address limit is answered 503 with Retry-After while
// the host has room for other addresses, and closed as it is accepted once it has not, so that one address
// never fills the host. Behind trusted proxies the client address a proxy forwards counts for that limit
// (its requests in progress), and the address a proxy forwards is the one the WSDL names.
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
    // are taken and served) and closes the idle connections of direct clients at once; for up to
    // StopGraceSeconds lets queued and running calls finish and serves the requests that still arrive on
    // open connections, each answer with "Connection: close" (a trusted proxy's idle connections are its
    // own to close: it may be sending on one), then closes.
    void Stop();
    int Port() const { return port_; }
    const THostSettings& Settings() const { return settings_; }

    struct TRequest;     // one request on a connection
    struct TConnection;  // one connection: its peer, what it is doing, since when it waits

private:
    // What the library's callbacks (Start) hand over: the end of a request (toe: its termination code),
    // and a connection started or closed (code: the notification's code).
    void Completed(MHD_Connection* con, void** state, int toe);
    void Notify(MHD_Connection* con, void** socketContext, int code);
    // Whether a connection from the address is taken at all (the library closes it otherwise).
    bool Admit(const struct sockaddr* address);
    int Handle(MHD_Connection* con, const std::string& url, const std::string& method, const char* upload,
               size_t* uploadSize, void** state);
    // The first call of a request (its headers are in): the answer, or MHD_YES to read its body.
    int Begin(MHD_Connection* con, TRequest& r, const std::string& url, const std::string& method);
    // The connection's time-out while a body is read: the time left of the read limit (at most the idle
    // limit), so that a body that stops coming ends the request at the limit.
    void ArmReadTimeout(MHD_Connection* con, const TConnection* c) const;
    int64_t ReadLimitMs() const { return int64_t{settings_.RequestReadSeconds} * 1000; }
    void Work();
    void Watch();
    void Log(const std::string& line) const;
    // The headers every answer carries: "Connection: close" while the host stops.
    std::vector<std::pair<const char*, const char*>> Closing() const;
    // Counts a refused or cut connection (mutex_ held); the line to log now, empty when this address's
    // line for the reason was logged within the last minute (the count goes into the next one).
    enum class TRefusal { Accept, FirstByte, ReadLimit };
    std::string NoteRefusal(TRefusal reason, const std::string& peer, int64_t now);
    std::string RefusalLine(TRefusal reason, const std::string& peer, int count) const;
    // The idle connections of direct clients closed at once (mutex_ held).
    void CloseIdle();

    THostSettings settings_;
    const TInvokableRegistry& registry_;
    TLog log_;
    MHD_Daemon* daemon_ = nullptr;
    int port_ = 0;
    std::string certPem_, keyPem_;

    std::mutex mutex_;  // guards everything below
    std::condition_variable wake_, idle_, watch_;
    std::deque<TRequest*> queue_;
    int running_ = 0;
    bool stopping_ = false;
    std::atomic<bool> draining_{false};  // the stop has begun: answers close their connections
    std::vector<std::thread> workers_;
    std::thread watchdog_;
    bool watchStop_ = false;
    std::unordered_map<MHD_Connection*, std::unique_ptr<TConnection>> connections_;
    // Per address: the open connections of an untrusted peer, plus the requests in progress a trusted
    // proxy forwards from it.
    std::unordered_map<std::string, int> perAddress_;
    struct TRefusals {
        int64_t logged = 0;  // when its last line was logged
        int count = 0;       // refusals since
    };
    std::map<std::pair<std::string, TRefusal>, TRefusals> refusals_;
};
