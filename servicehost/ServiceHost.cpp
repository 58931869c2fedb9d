#include "servicehost/ServiceHost.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gnutls/gnutls.h>
#include <linux/filter.h>
#include <linux/tcp.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Machine.h"
#include "servicehost/RequestFraming.h"
#include "services/CallTeardown.h"
#include "services/InvokableRegistry.h"
#include "services/SoapEndpoint.h"

using namespace platform;

struct TServiceHost::TConnection {
    enum class TPhase { Waiting, Reading, Serving };
    int fd = -1;
    std::string peer;        // the address of the other end
    bool trusted = false;    // the peer is a trusted proxy
    bool overLimit = false;  // opened beyond MaxConnectionsPerAddress: every request answered 503
    TPhase phase = TPhase::Waiting;
    int64_t waitStart = 0;  // since when it waits for its request: accepted, or its last answer sent
    bool cut = false;       // the watchdog ended it
    bool heard = false;     // it has sent bytes (a request, or some of one)
    uint64_t rested = 0;    // the bytes it had sent when it last began to wait
    TRequest* request = nullptr;
};

struct TServiceHost::TRequest {
    enum class TState { Reading, Refused, Queued, Done, Answered };
    MHD_Connection* con = nullptr;
    TConnection* conn = nullptr;
    const TInvokableInterface* iface = nullptr;
    std::string body;
    int64_t started = 0;
    TState state = TState::Reading;
    int status = 0;         // a refusal decided while reading
    std::string refusal;    // its fault envelope, sent once the body is read
    std::string client;     // the forwarded client this request counts for; empty when none
    bool quiet = false;     // no call (the WSDL, an unknown path): not logged
    bool timedOut = false;  // not read whole in time: answered 408 as its connection closes
    TSoapReply reply;
};

namespace {

using THeaders = std::vector<std::pair<const char*, const char*>>;

MHD_Result Send(MHD_Connection* con, int status, const std::string& body, const char* type,
                const THeaders& headers = {}) {
    MHD_Response* r =
        MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (!r) return MHD_NO;
    MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, type);
    for (const auto& [name, value] : headers) MHD_add_response_header(r, name, value);
    const MHD_Result rc = MHD_queue_response(con, static_cast<unsigned>(status), r);
    MHD_destroy_response(r);
    return rc;
}

MHD_Result SendXml(MHD_Connection* con, int status, const std::string& body, const THeaders& headers = {}) {
    return Send(con, status, body, "text/xml; charset=utf-8", headers);
}

// A 503 tells the client when to try again; one for a connection beyond its address's limit also ends the
// connection, which frees its place.
MHD_Result SendBusy(MHD_Connection* con, const std::string& envelope, bool close) {
    THeaders headers = {{MHD_HTTP_HEADER_RETRY_AFTER, "1"}};
    if (close) headers.push_back({MHD_HTTP_HEADER_CONNECTION, "close"});
    return SendXml(con, 503, envelope, headers);
}

std::string BodyTooLarge(int64_t limit) {
    return SoapFaultEnvelope("Client", "Request body larger than " + std::to_string(limit) + " bytes");
}

// Every header of a request, in order.
std::vector<std::pair<std::string, std::string>> RequestHeaders(MHD_Connection* con) {
    std::vector<std::pair<std::string, std::string>> headers;
    MHD_get_connection_values(
        con, MHD_HEADER_KIND,
        [](void* out, MHD_ValueKind, const char* key, const char* value) -> MHD_Result {
            if (key)
                static_cast<std::vector<std::pair<std::string, std::string>>*>(out)->emplace_back(
                    key, value ? value : "");
            return MHD_YES;
        },
        &headers);
    return headers;
}

// Every X-Forwarded-For header of a request, in order.
std::vector<std::string> ForwardedFor(MHD_Connection* con) {
    std::vector<std::string> values;
    for (const auto& [key, value] : RequestHeaders(con))
        if (strcasecmp(key.c_str(), "X-Forwarded-For") == 0) values.push_back(value);
    return values;
}

// The bytes the other end of a connection has sent so far.
uint64_t BytesReceived(int fd) {
    tcp_info info{};
    socklen_t size = sizeof info;
    if (fd < 0 || getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return 0;
    return info.tcpi_bytes_received;
}

// Refusals and cuts are logged once per address, reason and minute: a flood writes a line a minute.
constexpr int64_t kRefusalLogMs = 60000;

// The 408 answer of a request whose body did not arrive in time, written as its connection closes: the
// HTTP layer sends no answer before a body is read whole, so it goes onto the connection directly (through
// its TLS session when it has one).
void Send408(MHD_Connection* con, int fd, int seconds) {
    const std::string body =
        SoapFaultEnvelope("Client", "Request not received within " + std::to_string(seconds) + " seconds");
    const std::string text =
        "HTTP/1.1 408 Request Timeout\r\nContent-Type: text/xml; charset=utf-8\r\n"
        "Content-Length: " +
        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    const MHD_ConnectionInfo* tls = MHD_get_connection_info(con, MHD_CONNECTION_INFO_GNUTLS_SESSION);
    if (tls && tls->tls_session)
        gnutls_record_send(static_cast<gnutls_session_t>(tls->tls_session), text.data(), text.size());
    else if (fd >= 0)
        (void)send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Makes a listening TCP socket drop the opening packet (a SYN without ACK) of every new connection, while
// the handshakes already under way still complete and wait to be accepted. A connection attempt then either
// comes up and is served, or goes unanswered until the socket is closed and is refused on its next try,
// before any request is sent on it (a proxy passes such a call on to another host). Closing the socket
// while connections still come up would reset those that came up after the last accept, with their
// requests sent. The filter runs over the TCP header, whose flags are its 14th byte.
bool DropNewConnections(int listening) {
    constexpr uint32_t kSyn = 0x02, kAck = 0x10;
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_B | BPF_ABS, 13),
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, kSyn | kAck),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kSyn, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, 0),            // a new connection's SYN: dropped
        BPF_STMT(BPF_RET | BPF_K, 0xFFFFFFFFu),  // everything else passes whole
    };
    sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    return setsockopt(listening, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0;
}

// How long a stopping host goes on accepting after it has begun to drop new connections: the handshakes
// under way complete within a round trip.
constexpr auto kHandshakesSettle = std::chrono::milliseconds(200);

}  // namespace

TServiceHost::TServiceHost(THostSettings settings, const TInvokableRegistry& registry, TLog log)
    : settings_(std::move(settings)), registry_(registry), log_(std::move(log)) {}

TServiceHost::~TServiceHost() {
    Stop();
}

void TServiceHost::Log(const std::string& line) const {
    if (log_) log_(line);
}

std::vector<std::pair<const char*, const char*>> TServiceHost::Closing() const {
    if (!draining_) return {};
    return {{MHD_HTTP_HEADER_CONNECTION, "close"}};
}

std::string TServiceHost::RefusalLine(TRefusal reason, const std::string& peer, int count) const {
    std::string line;
    switch (reason) {
        case TRefusal::Accept:
            line = "Connections from " + peer + " refused: more than " +
                   std::to_string(settings_.MaxConnectionsPerAddress) + " open from one address";
            break;
        case TRefusal::FirstByte:
            line = "Connection from " + peer + " closed: nothing sent within " +
                   std::to_string(settings_.FirstByteSeconds) + " seconds";
            break;
        case TRefusal::ReadLimit:
            line = "Connection from " + peer + " closed: no whole request within " +
                   std::to_string(settings_.RequestReadSeconds) + " seconds";
            break;
    }
    if (count > 0) line += " (" + std::to_string(count) + " more in the last minute)";
    return line;
}

std::string TServiceHost::NoteRefusal(TRefusal reason, const std::string& peer, int64_t now) {
    auto [it, fresh] = refusals_.try_emplace({peer, reason});
    if (!fresh) {
        ++it->second.count;
        return {};
    }
    it->second.logged = now;
    return RefusalLine(reason, peer, 0);
}

bool TServiceHost::Admit(const sockaddr* address) {
    const std::string peer = AddressText(address);
    if (InRanges(settings_.TrustedProxies, peer)) return true;
    std::string line;
    {
        std::lock_guard lock(mutex_);
        const auto open = perAddress_.find(peer);
        // Beyond its limit an address's connections are taken, to be answered 503, only while at most half
        // the host's connections are open: the other half stays for other addresses.
        if (open == perAddress_.end() || open->second < settings_.MaxConnectionsPerAddress ||
            static_cast<int>(connections_.size()) < settings_.MaxConnections / 2)
            return true;
        line = NoteRefusal(TRefusal::Accept, peer, MonotonicMs());
    }
    if (!line.empty()) Log(line);
    return false;
}

void TServiceHost::CloseIdle() {
    for (auto& [con, c] : connections_) {
        if (c->cut || c->trusted || c->phase != TConnection::TPhase::Waiting || c->request) continue;
        if (BytesReceived(c->fd) != c->rested) continue;  // a request is coming
        c->cut = true;
        shutdown(c->fd, SHUT_RDWR);
    }
}

void TServiceHost::Start() {
    sockaddr_storage addr{};
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ITC;
    if (settings_.Listen.find(':') != std::string::npos) {
        auto* a6 = reinterpret_cast<sockaddr_in6*>(&addr);
        a6->sin6_family = AF_INET6;
        a6->sin6_port = htons(static_cast<uint16_t>(settings_.Port));
        if (inet_pton(AF_INET6, settings_.Listen.c_str(), &a6->sin6_addr) != 1)
            throw Exception("Not a listen address: " + settings_.Listen);
        flags |= MHD_USE_IPv6;
    } else {
        auto* a4 = reinterpret_cast<sockaddr_in*>(&addr);
        a4->sin_family = AF_INET;
        a4->sin_port = htons(static_cast<uint16_t>(settings_.Port));
        if (inet_pton(AF_INET, settings_.Listen.c_str(), &a4->sin_addr) != 1)
            throw Exception("Not a listen address: " + settings_.Listen);
    }
    const bool tls = !settings_.TlsCertFile.empty() || !settings_.TlsKeyFile.empty();
    if (tls) {
        if (settings_.TlsCertFile.empty() || settings_.TlsKeyFile.empty())
            throw Exception("TLS needs both TlsCertFile and TlsKeyFile");
        try {
            certPem_ = ReadFileBytes(settings_.TlsCertFile);
            keyPem_ = ReadFileBytes(settings_.TlsKeyFile);
        } catch (const Exception& e) {
            throw Exception(std::string("Cannot read the TLS certificate or key: ") + e.what());
        }
        flags |= MHD_USE_TLS;
    }
    // Beyond MaxConnections the HTTP layer stops accepting: further connections wait in the listen queue
    // until one closes. The per-address limit is the host's own (Notify), so that a connection beyond it
    // gets an answer instead of being closed unread.
    std::vector<MHD_OptionItem> options = {
        {MHD_OPTION_SOCK_ADDR, 0, &addr},
        {MHD_OPTION_CONNECTION_TIMEOUT, static_cast<intptr_t>(settings_.IdleSeconds), nullptr},
        {MHD_OPTION_CONNECTION_LIMIT, static_cast<intptr_t>(settings_.MaxConnections), nullptr},
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(64 * 1024), nullptr},
    };
    if (tls) {
        options.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(certPem_.c_str())});
        options.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(keyPem_.c_str())});
        options.push_back({MHD_OPTION_HTTPS_PRIORITIES, 0,
                           const_cast<char*>("NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2")});
    }
    options.push_back({MHD_OPTION_END, 0, nullptr});
    // The library's callbacks, declared with its own types; each hands over to this host.
    const MHD_AccessHandlerCallback access = [](void* cls, MHD_Connection* con, const char* url,
                                                const char* method, const char*, const char* upload,
                                                size_t* uploadSize, void** state) {
        return static_cast<MHD_Result>(
            static_cast<TServiceHost*>(cls)->Handle(con, url, method, upload, uploadSize, state));
    };
    const MHD_RequestCompletedCallback completed = [](void* cls, MHD_Connection* con, void** state,
                                                      MHD_RequestTerminationCode toe) {
        static_cast<TServiceHost*>(cls)->Completed(con, state, toe);
    };
    const MHD_NotifyConnectionCallback notify = [](void* cls, MHD_Connection* con, void** socketContext,
                                                   MHD_ConnectionNotificationCode code) {
        static_cast<TServiceHost*>(cls)->Notify(con, socketContext, code);
    };
    const MHD_AcceptPolicyCallback admit = [](void* cls, const sockaddr* address, socklen_t) {
        return static_cast<TServiceHost*>(cls)->Admit(address) ? MHD_YES : MHD_NO;
    };
    void* const host = this;
    daemon_ = MHD_start_daemon(flags, 0, admit, host, access, host, MHD_OPTION_NOTIFY_COMPLETED, completed,
                               host, MHD_OPTION_NOTIFY_CONNECTION, notify, host, MHD_OPTION_ARRAY,
                               options.data(), MHD_OPTION_END);
    if (!daemon_)
        throw Exception("Cannot listen on " + settings_.Listen + ":" + std::to_string(settings_.Port) +
                        (tls ? " (address in use, or a bad TLS certificate or key)" : " (address in use?)"));
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
    port_ = info ? info->port : settings_.Port;
    for (int i = 0; i < settings_.Workers; ++i) workers_.emplace_back([this] { Work(); });
    watchdog_ = std::thread([this] { Watch(); });
}

void TServiceHost::Stop() {
    if (!daemon_) return;
    // New connections are dropped first, and those already coming up accepted for a moment longer, so
    // that none comes up once the listening socket is handed back below.
    if (const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_LISTEN_FD);
        info && info->listen_fd != MHD_INVALID_SOCKET && DropNewConnections(info->listen_fd))
        std::this_thread::sleep_for(kHandshakesSettle);
    // Stops accepting; the listening socket is handed back to be closed here. Connections the system has
    // already accepted for it are served as the others: closing them with the socket would reset them with
    // their requests sent, which a proxy may not pass on to another host.
    const MHD_socket listening = MHD_quiesce_daemon(daemon_);
    if (listening != MHD_INVALID_SOCKET) {
        fcntl(listening, F_SETFL, fcntl(listening, F_GETFL) | O_NONBLOCK);
        for (;;) {
            sockaddr_storage peer{};
            socklen_t size = sizeof peer;
            const int fd =
                accept4(listening, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) break;
            (void)MHD_add_connection(daemon_, fd, reinterpret_cast<sockaddr*>(&peer),
                                     size);  // closes it on failure
        }
        close(listening);
    }
    std::deque<TRequest*> refused;
    {
        std::unique_lock lock(mutex_);
        draining_ = true;
        CloseIdle();
        // Every connection ends with its next answer (or when its peer closes it).
        idle_.wait_for(lock, std::chrono::seconds(settings_.StopGraceSeconds),
                       [this] { return queue_.empty() && running_ == 0 && connections_.empty(); });
        stopping_ = true;
        refused.swap(queue_);
    }
    // Calls not yet started when the grace ends are answered as refused.
    for (TRequest* r : refused) {
        r->reply.status = 503;
        r->reply.body = SoapFaultEnvelope("Server", "Server busy");
        r->state = TRequest::TState::Done;
        MHD_resume_connection(r->con);
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();  // running calls finish: a save commits or rolls back whole
    workers_.clear();
    // Give the polling thread a moment to write the last answers.
    for (int i = 0; i < 20; ++i) {
        const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_CURRENT_CONNECTIONS);
        if (!info || info->num_connections == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    {
        std::lock_guard lock(mutex_);
        watchStop_ = true;
    }
    watch_.notify_all();
    watchdog_.join();
    MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
}

void TServiceHost::Work() {
    for (;;) {
        TRequest* r = nullptr;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            r = queue_.front();
            queue_.pop_front();
            ++running_;
        }
        // The reply goes to the client as soon as its text is final; the call's objects are destroyed and
        // its connection released after that, still counted as running, so that a stop or drain waits for
        // them. Once resumed the request belongs to the polling thread: only copies are used below.
        TCallTeardown teardown;
        r->reply = HandleSoapCall(*r->iface, r->body, settings_.SoapNamespace, teardown);
        const std::string operation = r->reply.operation;
        if (!r->reply.internalError.empty())
            Log("Internal error in " + operation + ": " + r->reply.internalError);
        {
            std::lock_guard lock(mutex_);
            r->state = TRequest::TState::Done;
        }
        MHD_resume_connection(r->con);
        for (const std::string& failure : teardown.Run())
            Log("Internal error in " + operation + " teardown: " + failure);
        {
            std::lock_guard lock(mutex_);
            --running_;
        }
        idle_.notify_all();
    }
}

// The watchdog: a connection whose request headers are not in within RequestReadSeconds of when it began
// to wait for them is shut, and so is one that has sent no byte at all within FirstByteSeconds of being
// accepted; there is no request to answer yet. (Once the headers are in, the body's time is the
// connection's time-out, ArmReadTimeout.)
void TServiceHost::Watch() {
    const int64_t limit = ReadLimitMs(), firstByte = int64_t{settings_.FirstByteSeconds} * 1000;
    std::unique_lock lock(mutex_);
    while (!watchStop_) {
        watch_.wait_for(lock, std::chrono::milliseconds(200));
        const int64_t now = MonotonicMs();
        std::vector<std::string> lines;
        for (auto& [con, c] : connections_) {
            if (c->cut || c->phase != TConnection::TPhase::Waiting) continue;
            TRefusal reason = TRefusal::ReadLimit;
            if (!c->heard && now - c->waitStart > firstByte) {
                c->heard = BytesReceived(c->fd) > 0;
                if (!c->heard) reason = TRefusal::FirstByte;
            }
            if (reason != TRefusal::FirstByte && now - c->waitStart <= limit) continue;
            c->cut = true;
            shutdown(c->fd, SHUT_RDWR);
            if (std::string line = NoteRefusal(reason, c->peer, now); !line.empty()) lines.push_back(line);
        }
        // The counts of the minutes that have passed.
        for (auto it = refusals_.begin(); it != refusals_.end();) {
            if (now - it->second.logged < kRefusalLogMs) {
                ++it;
                continue;
            }
            if (it->second.count > 0)
                lines.push_back(RefusalLine(it->first.second, it->first.first, it->second.count));
            it = refusals_.erase(it);
        }
        if (lines.empty()) continue;
        lock.unlock();
        for (const std::string& line : lines) Log(line);
        lock.lock();
    }
}

void TServiceHost::Notify(MHD_Connection* con, void** socketContext, int code) {
    const int limit = settings_.MaxConnectionsPerAddress;
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        auto c = std::make_unique<TConnection>();
        if (const MHD_ConnectionInfo* i = MHD_get_connection_info(con, MHD_CONNECTION_INFO_CONNECTION_FD))
            c->fd = i->connect_fd;
        if (const MHD_ConnectionInfo* i = MHD_get_connection_info(con, MHD_CONNECTION_INFO_CLIENT_ADDRESS))
            c->peer = AddressText(i->client_addr);
        c->trusted = InRanges(settings_.TrustedProxies, c->peer);
        c->waitStart = MonotonicMs();
        *socketContext = c.get();
        std::lock_guard lock(mutex_);
        if (!c->trusted) c->overLimit = ++perAddress_[c->peer] > limit;
        connections_.emplace(con, std::move(c));
    } else if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
        std::lock_guard lock(mutex_);
        const auto it = connections_.find(con);
        if (it == connections_.end()) return;
        if (!it->second->trusted && --perAddress_[it->second->peer] <= 0) perAddress_.erase(it->second->peer);
        connections_.erase(it);
        idle_.notify_all();  // a stop waits for the last connection
    }
}

void TServiceHost::ArmReadTimeout(MHD_Connection* con, const TConnection* c) const {
    if (!c) return;
    const int64_t left = c->waitStart + ReadLimitMs() - MonotonicMs();
    const int64_t seconds = std::clamp<int64_t>((left + 999) / 1000, 1, settings_.IdleSeconds);
    MHD_set_connection_option(con, MHD_CONNECTION_OPTION_TIMEOUT, static_cast<unsigned>(seconds));
}

void TServiceHost::Completed(MHD_Connection* con, void** state, int toe) {
    // The library held the request since Handle made it; it ends here.
    const std::unique_ptr<TRequest> r(static_cast<TRequest*>(*state));
    *state = nullptr;
    if (!r) return;
    // A body still being read when the read limit ends it: the connection timed out at the limit. The
    // library keeps its time-outs in whole seconds of its own clock, so it may end the connection up to a
    // second before the limit by ours.
    const bool reading = r->state == TRequest::TState::Reading || r->state == TRequest::TState::Refused;
    if (reading && toe == MHD_REQUEST_TERMINATED_TIMEOUT_REACHED && r->conn &&
        MonotonicMs() - r->conn->waitStart >= ReadLimitMs() - 1000)
        r->timedOut = true;
    if (r->timedOut) Send408(con, r->conn ? r->conn->fd : -1, settings_.RequestReadSeconds);
    const int64_t ms = MonotonicMs() - r->started;
    const bool complete = toe == MHD_REQUEST_TERMINATED_COMPLETED_OK;
    if (r->quiet) {
    } else if (!complete && !r->reply.operation.empty()) {
        Log("Client gone before answer of " + r->reply.operation);
    } else {
        const int status = r->timedOut ? 408 : r->status ? r->status : r->reply.status;
        Log((r->reply.operation.empty() ? std::string("-") : r->reply.operation) + " " +
            std::to_string(status) + " " + std::to_string(r->body.size()) + " " + std::to_string(ms) + "ms" +
            (complete ? "" : " (cut)"));
    }
    {
        std::lock_guard lock(mutex_);
        if (!r->client.empty() && --perAddress_[r->client] <= 0) perAddress_.erase(r->client);
        if (r->conn) {
            r->conn->request = nullptr;
            r->conn->phase = TConnection::TPhase::Waiting;
            r->conn->waitStart = MonotonicMs();
            r->conn->rested = BytesReceived(r->conn->fd);
            // Answered as the stop began: a direct client's connection goes as the idle ones did.
            if (draining_ && !r->conn->trusted) {
                r->conn->cut = true;
                shutdown(r->conn->fd, SHUT_RDWR);
            }
        }
    }
}

int TServiceHost::Begin(MHD_Connection* con, TRequest& r, const std::string& url, const std::string& method) {
    using TPhase = TConnection::TPhase;
    TConnection* c = r.conn;
    auto phase = [this, c](TPhase p) {
        std::lock_guard lock(mutex_);
        if (c) c->phase = p;
    };
    {
        std::lock_guard lock(mutex_);
        if (c) {
            c->request = &r;
            c->phase = TPhase::Reading;
            c->heard = true;
        }
    }
    // Headers that leave in doubt where the body ends: nothing of it is read, and the connection closes
    // with the answer, so that no part of it is taken for the next request.
    if (const std::string fault = FramingFault(RequestHeaders(con)); !fault.empty()) {
        phase(TPhase::Serving);
        r.status = 400;
        r.state = TRequest::TState::Answered;
        return SendXml(con, 400, SoapFaultEnvelope("Client", "Bad request framing: " + fault),
                       {{MHD_HTTP_HEADER_CONNECTION, "close"}});
    }
    const int limit = settings_.MaxConnectionsPerAddress;
    if (c && c->overLimit) {
        r.status = 503;
        r.refusal = SoapFaultEnvelope(
            "Server", "More than " + std::to_string(limit) + " connections from one address; try again");
        r.state = TRequest::TState::Refused;
        ArmReadTimeout(con, c);
        return MHD_YES;  // answered once the request is read
    }
    const std::string soap = "/soap/", wsdl = "/wsdl/";
    r.quiet = url.rfind(soap, 0) != 0;
    if (r.quiet) {
        phase(TPhase::Serving);
        if (url.rfind(wsdl, 0) != 0) return Send(con, 404, "Not found\n", "text/plain", Closing());
        const TInvokableInterface* iface = registry_.Find(url.substr(wsdl.size()));
        if (!iface) return Send(con, 404, "Not found\n", "text/plain", Closing());
        if (method != "GET") return Send(con, 405, "Method not allowed\n", "text/plain", Closing());
        std::string scheme = settings_.TlsCertFile.empty() ? "http" : "https";
        const char* hostHeader = MHD_lookup_connection_value(con, MHD_HEADER_KIND, MHD_HTTP_HEADER_HOST);
        std::string host = hostHeader ? hostHeader : settings_.Listen + ":" + std::to_string(port_);
        // Behind a trusted proxy the WSDL names the address clients reach the proxy at.
        if (c && c->trusted) {
            const TPublicAddress forwarded =
                ForwardedAddress(MHD_lookup_connection_value(con, MHD_HEADER_KIND, "X-Forwarded-Proto"),
                                 MHD_lookup_connection_value(con, MHD_HEADER_KIND, "X-Forwarded-Host"));
            if (!forwarded.scheme.empty()) scheme = forwarded.scheme;
            if (!forwarded.host.empty()) host = forwarded.host;
        }
        return SendXml(
            con, 200,
            InterfaceWsdl(*iface, settings_.SoapNamespace, scheme + "://" + host + soap + iface->name),
            Closing());
    }
    r.iface = registry_.Find(url.substr(soap.size()));
    if (!r.iface) {
        phase(TPhase::Serving);
        r.quiet = true;
        return Send(con, 404, "Not found\n", "text/plain", Closing());
    }
    if (method != "POST") {
        phase(TPhase::Serving);
        r.quiet = true;
        return Send(con, 405, "Method not allowed\n", "text/plain", Closing());
    }
    // A proxy's connections carry many clients: the client it names counts for the per-address limit, for
    // as long as its request is in progress.
    if (c && c->trusted) {
        const std::string client = ForwardedClient(settings_.TrustedProxies, c->peer, ForwardedFor(con));
        bool refused = false;
        {
            std::lock_guard lock(mutex_);
            int& inProgress = perAddress_[client];
            refused = inProgress >= limit;
            if (!refused) ++inProgress;
        }
        if (refused) {
            r.status = 503;
            r.refusal = SoapFaultEnvelope("Server", "More than " + std::to_string(limit) +
                                                        " requests at once from one address; try again");
            r.state = TRequest::TState::Refused;
            ArmReadTimeout(con, c);
            return MHD_YES;
        }
        r.client = client;
    }
    const char* length = MHD_lookup_connection_value(con, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    if (length && std::strtoll(length, nullptr, 10) > settings_.MaxRequestBytes) {
        phase(TPhase::Serving);
        r.status = 413;
        r.state = TRequest::TState::Answered;
        return SendXml(con, 413, BodyTooLarge(settings_.MaxRequestBytes), Closing());
    }
    ArmReadTimeout(con, c);
    return MHD_YES;
}

int TServiceHost::Handle(MHD_Connection* con, const std::string& url, const std::string& method,
                         const char* upload, size_t* uploadSize, void** state) {
    auto* r = static_cast<TRequest*>(*state);
    if (!r) {
        auto request = std::make_unique<TRequest>();
        request->con = con;
        request->started = MonotonicMs();
        const MHD_ConnectionInfo* info = MHD_get_connection_info(con, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        request->conn = info ? static_cast<TConnection*>(info->socket_context) : nullptr;
        r = request.get();
        *state = request.release();  // the library holds it in the request's slot until Completed
        return Begin(con, *r, url, method);
    }
    // Late: the connection closes, and the 408 answer goes out as it does.
    if ((r->state == TRequest::TState::Reading || r->state == TRequest::TState::Refused) && r->conn &&
        MonotonicMs() - r->conn->waitStart > ReadLimitMs()) {
        r->timedOut = true;
        return MHD_NO;
    }
    if (*uploadSize > 0) {
        ArmReadTimeout(con, r->conn);
        if (r->state == TRequest::TState::Reading &&
            static_cast<int64_t>(r->body.size() + *uploadSize) > settings_.MaxRequestBytes) {
            r->status = 413;
            r->refusal = BodyTooLarge(settings_.MaxRequestBytes);
            r->state = TRequest::TState::Refused;
            std::string().swap(r->body);
        }
        if (r->state == TRequest::TState::Reading) r->body.append(upload, *uploadSize);
        *uploadSize = 0;  // the rest of a refused body is read and dropped
        return MHD_YES;
    }
    // The body is in: the connection's time-out is the idle limit again.
    if (r->state == TRequest::TState::Reading || r->state == TRequest::TState::Refused)
        MHD_set_connection_option(con, MHD_CONNECTION_OPTION_TIMEOUT,
                                  static_cast<unsigned>(settings_.IdleSeconds));
    if (r->state == TRequest::TState::Refused) {
        {
            std::lock_guard lock(mutex_);
            if (r->conn) r->conn->phase = TConnection::TPhase::Serving;
        }
        r->state = TRequest::TState::Answered;
        if (r->status == 503) return SendBusy(con, r->refusal, true);
        return SendXml(con, r->status, r->refusal, Closing());
    }
    if (r->state == TRequest::TState::Reading) {
        std::lock_guard lock(mutex_);
        if (r->conn) r->conn->phase = TConnection::TPhase::Serving;
        if (stopping_ || static_cast<int>(queue_.size()) >= settings_.QueueLength) {
            r->status = 503;
            r->state = TRequest::TState::Answered;
            return SendBusy(con, SoapFaultEnvelope("Server", "Server busy"), draining_);
        }
        r->state = TRequest::TState::Queued;
        MHD_suspend_connection(con);
        queue_.push_back(r);
        wake_.notify_one();
        return MHD_YES;
    }
    if (r->state == TRequest::TState::Done) {
        r->state = TRequest::TState::Answered;
        if (r->reply.status == 503) return SendBusy(con, r->reply.body, draining_);  // refused at the stop
        return SendXml(con, r->reply.status, r->reply.body, Closing());
    }
    return MHD_YES;  // queued: resumed by its worker
}
