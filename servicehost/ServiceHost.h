#pragma once
// The HTTP host of the invokable interfaces. Its polling thread only reads requests and writes answers;
// a complete request goes to a bounded worker pool while its connection is suspended, so a slow client
// never holds a worker. Bad clients are bounded by an inactivity time-out, a per-connection memory limit
// (which caps the header size), total and per-address connection limits, a body size limit enforced while
// reading and a time limit on receiving the whole body.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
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
    // Stops accepting, lets queued and running calls finish for up to StopGraceSeconds, then closes.
    void Stop();
    int Port() const { return port_; }
    const THostSettings& Settings() const { return settings_; }

    struct TRequest;  // one request on a connection

private:
    static int Access(void* cls, MHD_Connection* con, const char* url, const char* method,
                      const char* version, const char* upload, size_t* uploadSize, void** state);
    static void Completed(void* cls, MHD_Connection* con, void** state, int toe);
    int Handle(MHD_Connection* con, const std::string& url, const std::string& method, const char* upload,
               size_t* uploadSize, void** state);
    void Work();
    void Log(const std::string& line) const;

    THostSettings settings_;
    const TInvokableRegistry& registry_;
    TLog log_;
    MHD_Daemon* daemon_ = nullptr;
    int port_ = 0;
    std::string certPem_, keyPem_;

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<TRequest*> queue_;
    int running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};
