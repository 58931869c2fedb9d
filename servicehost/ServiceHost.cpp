#include "servicehost/ServiceHost.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/tcp.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Machine.h"
#include "servicehost/ConnectionRelay.h"
#include "servicehost/TlsSession.h"
#include "services/CallTeardown.h"
#include "services/InvokableRegistry.h"
#include "services/SoapEndpoint.h"

using namespace platform;

struct TServiceHost::TConnection {
    // Set as it is accepted, before the HTTP layer sees it.
    std::string peer;        // the address of the other end
    bool trusted = false;    // the peer is a trusted proxy
    bool overLimit = false;  // opened beyond MaxConnectionsPerAddress: every request answered 503
    int64_t accepted = 0;
    std::unique_ptr<TConnectionRelay> relay;  // run by the relay thread alone
    bool refusalLogged = false;               // the relay thread's
    // Under mutex_.
    int64_t waitStart = 0;     // since when it waits for its request: accepted, or its last answer sent
    int64_t answered = 0;      // the requests the HTTP layer has answered on it
    bool counted = true;       // counted as open: its client is served
    bool relayEnded = false;   // the relay has closed its sockets
    bool layerClosed = false;  // the HTTP layer has closed its end of the pair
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

// Every X-Forwarded-For header of a request, in order.
std::vector<std::string> ForwardedFor(MHD_Connection* con) {
    std::vector<std::string> values;
    MHD_get_connection_values(
        con, MHD_HEADER_KIND,
        [](void* out, MHD_ValueKind, const char* key, const char* value) -> MHD_Result {
            if (key && strcasecmp(key, "X-Forwarded-For") == 0)
                static_cast<std::vector<std::string>*>(out)->emplace_back(value ? value : "");
            return MHD_YES;
        },
        &values);
    return values;
}

// The TCP counters of a connection; all 0 when there are none.
tcp_info TcpInfo(int fd) {
    tcp_info info{};
    socklen_t size = sizeof info;
    if (fd < 0 || getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return tcp_info{};
    return info;
}

// Refusals and cuts are logged once per address, reason and minute: a flood writes a line a minute.
constexpr int64_t kRefusalLogMs = 60000;
// A request head under way must come at this rate at least, once the first-byte limit has passed since its
// first byte.
constexpr int64_t kMinHeaderBytesPerSecond = 100;
// How often the relay thread checks the limits.
constexpr int64_t kWatchMs = 200;
// The most connections one pass of the relay accepts: between passes it reads what the connections it
// holds have sent, so that clients reconnecting as fast as they are cut never keep it accepting while a
// connection it took has its whole request waiting unread (and is cut in turn, as one without one).
constexpr int kAcceptsAPass = 16;

// The 408 answer of a request whose body did not arrive in time, written as its connection closes: the
// HTTP layer sends no answer before a body is read whole, so it goes onto its end of the connection
// directly (the relay passes it on, through the client's TLS session when it has one).
void Send408(MHD_Connection* con, int seconds) {
    const std::string text = TConnectionRelay::Answer(
        408,
        SoapFaultEnvelope("Client", "Request not received within " + std::to_string(seconds) + " seconds"));
    const MHD_ConnectionInfo* info = MHD_get_connection_info(con, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (info) (void)send(info->connect_fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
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
// How long the end of a stop waits for the answers still on their way to go out.
constexpr int64_t kLastAnswersMs = 1000;

// The operation a request's envelope names, for the log of a call that is refused before it runs; empty
// when the envelope names none.
std::string OperationOf(const std::string& body) {
    try {
        return ReadSoapRequest(body).operation;
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

TServiceHost::TServiceHost(THostSettings settings, const TInvokableRegistry& registry, TLog log)
    : settings_(std::move(settings)), registry_(registry), log_(std::move(log)) {}

TServiceHost::~TServiceHost() {
    Stop();
    for (int* fd : {&listen_, &epoll_, &wakeFd_})
        if (*fd >= 0) close(*fd);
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
        case TRefusal::SlowHeaders:
            line = "Connection from " + peer + " closed: request headers coming at under " +
                   std::to_string(kMinHeaderBytesPerSecond) + " bytes a second";
            break;
        case TRefusal::ReadLimit:
            line = "Connection from " + peer + " closed: no whole request within " +
                   std::to_string(settings_.RequestReadSeconds) + " seconds";
            break;
        case TRefusal::Giving:
            line = "Connection from " + peer + " closed: no whole request while every one of " +
                   std::to_string(settings_.MaxConnections) + " connections was taken";
            break;
        case TRefusal::Forwarded:
            line = "Requests forwarded for " + peer + " refused: more than " +
                   std::to_string(settings_.MaxConnectionsPerAddress) + " at once from one address";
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

void TServiceHost::LogRefusalCounts(int64_t now, std::vector<std::string>& lines) {
    for (auto it = refusals_.begin(); it != refusals_.end();) {
        if (now - it->second.logged < kRefusalLogMs) {
            ++it;
            continue;
        }
        if (it->second.count > 0)
            lines.push_back(RefusalLine(it->first.second, it->first.first, it->second.count));
        it = refusals_.erase(it);
    }
}

void TServiceHost::Start() {
    sockaddr_storage addr{};
    socklen_t addrSize = 0;
    const bool v6 = settings_.Listen.find(':') != std::string::npos;
    if (v6) {
        auto* a6 = reinterpret_cast<sockaddr_in6*>(&addr);
        a6->sin6_family = AF_INET6;
        a6->sin6_port = htons(static_cast<uint16_t>(settings_.Port));
        if (inet_pton(AF_INET6, settings_.Listen.c_str(), &a6->sin6_addr) != 1)
            throw Exception("Not a listen address: " + settings_.Listen);
        addrSize = sizeof(sockaddr_in6);
    } else {
        auto* a4 = reinterpret_cast<sockaddr_in*>(&addr);
        a4->sin_family = AF_INET;
        a4->sin_port = htons(static_cast<uint16_t>(settings_.Port));
        if (inet_pton(AF_INET, settings_.Listen.c_str(), &a4->sin_addr) != 1)
            throw Exception("Not a listen address: " + settings_.Listen);
        addrSize = sizeof(sockaddr_in);
    }
    const bool tls = !settings_.TlsCertFile.empty() || !settings_.TlsKeyFile.empty();
    if (tls) {
        if (settings_.TlsCertFile.empty() || settings_.TlsKeyFile.empty())
            throw Exception("TLS needs both TlsCertFile and TlsKeyFile");
        std::string cert, key;
        try {
            cert = ReadFileBytes(settings_.TlsCertFile);
            key = ReadFileBytes(settings_.TlsKeyFile);
        } catch (const Exception& e) {
            throw Exception(std::string("Cannot read the TLS certificate or key: ") + e.what());
        }
        tls_ = std::make_unique<TTlsCredentials>(cert, key);
    }
    const std::string where = settings_.Listen + ":" + std::to_string(settings_.Port);
    listen_ = socket(addr.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int yes = 1;
    if (listen_ < 0 || setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
        (v6 && setsockopt(listen_, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes) != 0) ||
        bind(listen_, reinterpret_cast<const sockaddr*>(&addr), addrSize) != 0 ||
        listen(listen_, SOMAXCONN) != 0)
        throw Exception("Cannot listen on " + where + " (" + std::strerror(errno) + ")");
    socklen_t size = sizeof addr;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &size);
    port_ = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port
                     : reinterpret_cast<sockaddr_in*>(&addr)->sin_port);

    // The host accepts its connections itself (Accept) and hands the HTTP layer its end of each relay's
    // socket pair; the layer's own limit stays far clear of the host's: the layer keeps a connection that
    // the relay has ended until its polling thread next closes it, which under a flood of connections cut
    // as fast as they come can be many (a stop once hung after such a flood with the layer at its limit).
    // The layer has no time-out of its own while a connection waits for a request: the relay passes a head
    // on only once it is whole, so the layer sees nothing of one still arriving, and the relay's limits
    // (Watch) time that wait. A body's time is the layer's (ArmReadTimeout).
    const unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL | MHD_ALLOW_SUSPEND_RESUME |
                           MHD_USE_ITC | MHD_USE_NO_LISTEN_SOCKET;
    std::vector<MHD_OptionItem> options = {
        {MHD_OPTION_CONNECTION_TIMEOUT, static_cast<intptr_t>(0), nullptr},
        {MHD_OPTION_CONNECTION_LIMIT, static_cast<intptr_t>(settings_.MaxConnections) * 8 + 1024, nullptr},
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(64 * 1024), nullptr},
        {MHD_OPTION_END, 0, nullptr},
    };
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
    void* const host = this;
    daemon_ = MHD_start_daemon(flags, 0, nullptr, nullptr, access, host, MHD_OPTION_NOTIFY_COMPLETED,
                               completed, host, MHD_OPTION_NOTIFY_CONNECTION, notify, host, MHD_OPTION_ARRAY,
                               options.data(), MHD_OPTION_END);
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.ptr = &listen_;
    const bool polled = epoll_ >= 0 && wakeFd_ >= 0 && epoll_ctl(epoll_, EPOLL_CTL_ADD, listen_, &e) == 0;
    e.data.ptr = &wakeFd_;
    if (!daemon_ || !polled || epoll_ctl(epoll_, EPOLL_CTL_ADD, wakeFd_, &e) != 0) {
        if (daemon_) MHD_stop_daemon(daemon_);
        daemon_ = nullptr;
        throw Exception("Cannot serve on " + where);
    }
    // Anyone who reaches such a host reads what its clients send, passwords and session keys included.
    if (!tls && (settings_.Listen == "0.0.0.0" || settings_.Listen == "::"))
        Log("Plain HTTP is served on every address of this machine (Listen=" + settings_.Listen +
            ", no TLS): passwords and session keys cross the network in the clear");
    for (int i = 0; i < settings_.Workers; ++i) workers_.emplace_back([this] { Work(); });
    relay_ = std::thread([this] { Relay(); });
}

void TServiceHost::Stop() {
    if (!daemon_) return;
    // StopGraceSeconds bound the whole wait, from here.
    const auto graceEnd = std::chrono::steady_clock::now() + std::chrono::seconds(settings_.StopGraceSeconds);
    // New connections are dropped first, and those already coming up accepted for a moment longer, so
    // that none comes up once the listening socket is closed; the relay thread then takes those the system
    // has already accepted for it (closing them with the socket would reset them with their requests sent,
    // which a proxy may not pass on to another host) and closes it.
    if (DropNewConnections(listen_)) std::this_thread::sleep_for(kHandshakesSettle);
    std::deque<TRequest*> refused;
    {
        std::unique_lock lock(mutex_);
        closeListening_ = true;
        WakeRelay();
        relayed_.wait(lock, [this] { return listeningClosed_; });
        draining_ = true;
        // Every connection ends with its next answer, when its client closes it, or at the idle limit.
        idle_.wait_until(lock, graceEnd, [this] { return queue_.empty() && running_ == 0 && open_ == 0; });
        stopping_ = true;
        refused.swap(queue_);
    }
    // Calls not yet started when the grace ends are answered as refused.
    for (TRequest* r : refused) {
        r->reply.status = 503;
        r->reply.body = SoapFaultEnvelope("Server", "Server busy");
        r->reply.operation = OperationOf(r->body);  // for the log: the call is refused, not run
        r->state = TRequest::TState::Done;
        MHD_resume_connection(r->con);
    }
    work_.notify_all();
    for (std::thread& t : workers_) t.join();  // running calls finish: a save commits or rolls back whole
    workers_.clear();
    {
        // The relay thread gives the answers still on their way a moment to go out, and closes every other
        // connection at once.
        std::lock_guard lock(mutex_);
        relayStop_ = true;
        relayStopBy_ = MonotonicMs() + kLastAnswersMs;
    }
    WakeRelay();
    relay_.join();
    MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
}

void TServiceHost::Work() {
    for (;;) {
        TRequest* r = nullptr;
        {
            std::unique_lock lock(mutex_);
            work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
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

void TServiceHost::WakeRelay() const {
    const uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof one);
}

void TServiceHost::Relay() {
    epoll_event events[64];
    int64_t watched = 0;
    bool ending = false;  // the stop's last moment: connections end as soon as their answers are out
    for (;;) {
        const int n = epoll_wait(epoll_, events, 64, ending ? 10 : static_cast<int>(kWatchMs));
        const int64_t now = MonotonicMs();
        bool accept = false, woken = false;
        std::vector<TConnection*> ready;
        for (int i = 0; i < n; ++i) {
            void* tag = events[i].data.ptr;
            if (tag == &listen_) {
                accept = true;
            } else if (tag == &wakeFd_) {
                uint64_t count = 0;
                (void)!read(wakeFd_, &count, sizeof count);
                woken = true;
            } else if (std::find(ready.begin(), ready.end(), tag) == ready.end()) {
                ready.push_back(static_cast<TConnection*>(tag));
            }
        }
        bool closeListening = false, over = false;
        if (woken) {
            // A request answered may let a refused one be answered, a half-closed connection end, and a
            // connection that was busy give way.
            std::lock_guard lock(mutex_);
            for (auto& [key, c] : connections_)
                if (!c->relayEnded && c->relay->AwaitsAnswers() &&
                    std::find(ready.begin(), ready.end(), key) == ready.end())
                    ready.push_back(key);
            closeListening = closeListening_ && !listeningClosed_;
            accept = accept || listenPaused_;
        }
        std::vector<TConnection*> ended;
        for (TConnection* c : ready)
            if (!Pump(c, now)) ended.push_back(c);
        std::vector<std::string> lines;
        {
            std::lock_guard lock(mutex_);
            for (TConnection* c : ended) Ended(c);
            if (now - watched >= kWatchMs) {
                watched = now;
                Watch(now, lines);
                LogRefusalCounts(now, lines);
                accept = accept || listenPaused_;
            }
            if (relayStop_) {
                ending = true;
                over = true;
                for (auto it = connections_.begin(); it != connections_.end();) {
                    TConnection* c = (it++)->first;  // Ended may erase it
                    if (c->relayEnded) continue;
                    if (now < relayStopBy_ && AnswerDue(*c)) {
                        over = false;
                        continue;
                    }
                    c->relay->Cut();
                    Ended(c);
                }
            }
        }
        for (const std::string& line : lines) Log(line);
        if (over) return;
        if (accept || closeListening) Accept(now, closeListening);
        if (closeListening) {
            std::lock_guard lock(mutex_);
            epoll_ctl(epoll_, EPOLL_CTL_DEL, listen_, nullptr);
            close(listen_);
            listen_ = -1;
            listeningClosed_ = true;
            relayed_.notify_all();
        }
    }
}

bool TServiceHost::Pump(TConnection* c, int64_t now) {
    int64_t answered = 0;
    {
        std::lock_guard lock(mutex_);
        answered = c->answered;
    }
    const bool open = c->relay->Pump(answered, now);
    const TRequestReader& reader = c->relay->Reader();
    if (reader.Refused() && !c->refusalLogged) {
        c->refusalLogged = true;
        Log("- " + std::to_string(reader.RefusalStatus()) + " 0 0ms");
    }
    // A connection stops counting as soon as its client has closed it, or its sending side (the answers it
    // still waits for are bounded by the queue), or the HTTP layer is done with it.
    if (!open || c->relay->Closing() || c->relay->ClientClosed()) {
        std::lock_guard lock(mutex_);
        Released(c);
    }
    return open;
}

void TServiceHost::Released(TConnection* c) {
    if (!c->counted) return;
    c->counted = false;
    --open_;
    if (!c->trusted && --perAddress_[c->peer] <= 0) perAddress_.erase(c->peer);
    if (listenPaused_) {
        // A place is free: connections waiting to be accepted are taken again.
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.ptr = &listen_;
        if (listen_ >= 0) epoll_ctl(epoll_, EPOLL_CTL_MOD, listen_, &e);
        listenPaused_ = false;
    }
    idle_.notify_all();  // a stop waits for the last connection
}

void TServiceHost::Ended(TConnection* c) {
    Released(c);
    c->relayEnded = true;
    if (c->layerClosed) connections_.erase(c);
}

bool TServiceHost::AnswerDue(const TConnection& c) const {
    const TConnectionRelay& relay = *c.relay;
    const TRequestReader& reader = relay.Reader();
    // A closing connection whose last answer its client has taken whole is not waited for: what the client
    // has received stays its to read, even if the close resets the connection.
    return !relay.Quiet() || c.answered < reader.Heads() || (reader.Refused() && !relay.Closing());
}

TServiceHost::TConnection* TServiceHost::Giving() const {
    // Those still sending their head or silent, then those idle after an answer, a trusted proxy's last;
    // the one that has waited longest first. None with an answer still on its way to its client.
    TConnection* giving = nullptr;
    int rank = 3;
    for (const auto& [key, c] : connections_) {
        if (!c->counted || c->relayEnded) continue;
        const TConnectionRelay& relay = *c->relay;
        const TRequestReader& reader = relay.Reader();
        if (relay.ClientFd() < 0 || relay.Closing() || !reader.InHead() || c->answered < reader.Heads() ||
            !relay.Quiet())
            continue;
        const int r = c->trusted ? 2 : reader.HeadBytes() > 0 || c->answered == 0 ? 0 : 1;
        if (r < rank || (r == rank && c->waitStart < giving->waitStart)) {
            giving = key;
            rank = r;
        }
    }
    return giving;
}

void TServiceHost::Accept(int64_t now, bool all) {
    const int limit = settings_.MaxConnectionsPerAddress;
    for (int accepted = 0; all || accepted < kAcceptsAPass; ++accepted) {
        {
            std::lock_guard lock(mutex_);
            if (listen_ < 0) return;
            // Every connection is taken: a new one is accepted only in place of one that gives way;
            // without such a one, new connections wait in the listen queue.
            if (open_ >= settings_.MaxConnections && !Giving()) {
                if (!listenPaused_) {
                    epoll_event e{};
                    e.data.ptr = &listen_;
                    epoll_ctl(epoll_, EPOLL_CTL_MOD, listen_, &e);
                    listenPaused_ = true;
                }
                return;
            }
        }
        sockaddr_storage peer{};
        socklen_t size = sizeof peer;
        const int fd =
            accept4(listen_, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        const std::string address = AddressText(reinterpret_cast<const sockaddr*>(&peer));
        const bool trusted = InRanges(settings_.TrustedProxies, address);
        if (!trusted) Settle(address, now);
        std::string line;
        bool refused = false;
        {
            std::lock_guard lock(mutex_);
            TConnection* giving = open_ >= settings_.MaxConnections ? Giving() : nullptr;
            // Beyond its limit an address's connections are taken, to be answered 503, only while at most
            // half the host's connections are open: the other half stays for other addresses.
            const auto open = perAddress_.find(address);
            if (!trusted && open != perAddress_.end() && open->second >= limit &&
                open_ >= settings_.MaxConnections / 2) {
                line = NoteRefusal(TRefusal::Accept, address, now);
                close(fd);
                refused = true;
            } else if (giving) {
                giving->relay->Cut();
                line = NoteRefusal(TRefusal::Giving, giving->peer, now);
                Ended(giving);
            }
        }
        if (!line.empty()) Log(line);
        if (refused) continue;
        // What the client sent with its connection is read at once: a whole request in is no longer one
        // that gives way to the next connection accepted.
        TConnection* c = Open(fd, peer, size, address, trusted, now);
        if (c && !Pump(c, now)) {
            std::lock_guard lock(mutex_);
            Ended(c);
        }
    }
}

void TServiceHost::Settle(const std::string& address, int64_t now) {
    std::vector<TConnection*> counted;
    {
        std::lock_guard lock(mutex_);
        const auto open = perAddress_.find(address);
        if (open == perAddress_.end() || open->second < settings_.MaxConnectionsPerAddress) return;
        for (const auto& [key, c] : connections_)
            if (c->counted && !c->relayEnded && c->peer == address) counted.push_back(key);
    }
    std::vector<pollfd> fds;
    for (TConnection* c : counted) fds.push_back({c->relay->ClientFd(), POLLIN, 0});
    if (poll(fds.data(), fds.size(), 0) <= 0) return;
    std::vector<TConnection*> ended;
    for (size_t i = 0; i < counted.size(); ++i)
        if (fds[i].revents != 0 && !Pump(counted[i], now)) ended.push_back(counted[i]);
    std::lock_guard lock(mutex_);
    for (TConnection* c : ended) Ended(c);
}

TServiceHost::TConnection* TServiceHost::Open(int fd, const sockaddr_storage& peer, socklen_t size,
                                              const std::string& address, bool trusted, int64_t now) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) {
        close(fd);
        return nullptr;
    }
    auto owned = std::make_unique<TConnection>();
    TConnection* c = owned.get();
    c->peer = address;
    c->trusted = trusted;
    c->accepted = c->waitStart = now;
    // A client that takes nothing of an answer for the idle limit is gone, as one that sends nothing.
    c->relay = std::make_unique<TConnectionRelay>(epoll_, c, fd, pair[0],
                                                  tls_ ? std::make_unique<TTlsSession>(*tls_, fd) : nullptr,
                                                  int64_t{settings_.IdleSeconds} * 1000);
    {
        std::lock_guard lock(mutex_);
        c->overLimit = !trusted && ++perAddress_[address] > settings_.MaxConnectionsPerAddress;
        ++open_;
        layerFds_[pair[1]] = c;
        connections_.emplace(c, std::move(owned));
    }
    // The HTTP layer closes its end when it cannot take it.
    if (MHD_add_connection(daemon_, pair[1], reinterpret_cast<const sockaddr*>(&peer), size) != MHD_YES) {
        std::lock_guard lock(mutex_);
        layerFds_.erase(pair[1]);
        c->layerClosed = true;
        c->relay->Cut();
        Ended(c);
        return nullptr;
    }
    return c;
}

// A connection without a whole request at the HTTP layer is cut when it has sent nothing within the
// first-byte limit, when its request head, that long after its first byte, has come at under the minimum
// rate, or when its request is not in within RequestReadSeconds of when it began to wait for it; and it is
// closed, unlogged, as an idle connection's end, once the client has sent nothing for IdleSeconds (nor been
// answered in that time). (Once a head is in, the body's time is the HTTP layer's time-out,
// ArmReadTimeout.) These are the only limits of the wait: the HTTP layer has none of its own then.
void TServiceHost::Watch(int64_t now, std::vector<std::string>& lines) {
    const int64_t limit = ReadLimitMs(), firstByte = int64_t{settings_.FirstByteSeconds} * 1000,
                  idle = int64_t{settings_.IdleSeconds} * 1000;
    std::vector<TConnection*> cut;
    for (const auto& [key, c] : connections_) {
        if (c->relayEnded) continue;
        TConnectionRelay& relay = *c->relay;
        if (!relay.Tick(now)) {
            cut.push_back(key);
            continue;
        }
        const TRequestReader& reader = relay.Reader();
        if (!c->counted || !reader.InHead() || reader.Refused() || c->answered < reader.Heads()) continue;
        TRefusal reason = TRefusal::ReadLimit;
        bool idled = false;  // an idle connection's end: not logged
        const int64_t head = relay.HeadStart();
        if (c->answered == 0 && reader.HeadBytes() == 0 && now - c->accepted > firstByte &&
            TcpInfo(relay.ClientFd()).tcpi_bytes_received == 0) {
            reason = TRefusal::FirstByte;
        } else if (head != 0 && now - head > firstByte &&
                   static_cast<int64_t>(reader.HeadBytes()) * 1000 <
                       kMinHeaderBytesPerSecond * (now - head)) {
            reason = TRefusal::SlowHeaders;
        } else if (now - c->waitStart > idle && TcpInfo(relay.ClientFd()).tcpi_last_data_recv > idle &&
                   relay.Quiet()) {
            idled = true;
        } else if (now - c->waitStart <= limit || !relay.Quiet()) {
            continue;
        }
        relay.Cut();
        cut.push_back(key);
        if (idled) continue;
        if (std::string line = NoteRefusal(reason, c->peer, now); !line.empty()) lines.push_back(line);
    }
    for (TConnection* c : cut) Ended(c);
}

void TServiceHost::Notify(MHD_Connection* con, void** socketContext, int code) {
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        const MHD_ConnectionInfo* info = MHD_get_connection_info(con, MHD_CONNECTION_INFO_CONNECTION_FD);
        std::lock_guard lock(mutex_);
        const auto it = info ? layerFds_.find(info->connect_fd) : layerFds_.end();
        if (it == layerFds_.end()) return;
        *socketContext = it->second;
        layerFds_.erase(it);
    } else if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
        auto* c = static_cast<TConnection*>(*socketContext);
        if (!c) return;
        std::lock_guard lock(mutex_);
        c->layerClosed = true;
        if (c->relayEnded) connections_.erase(c);
    }
}

void TServiceHost::ArmReadTimeout(MHD_Connection* con, const TConnection* c) const {
    if (!c) return;
    // waitStart is written on this thread (Completed) or before the connection reached it (Open).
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
    if (r->timedOut) Send408(con, settings_.RequestReadSeconds);
    const int64_t ms = MonotonicMs() - r->started;
    const bool complete = toe == MHD_REQUEST_TERMINATED_COMPLETED_OK;
    // The connection waits for its next request, which the relay times.
    if (complete) MHD_set_connection_option(con, MHD_CONNECTION_OPTION_TIMEOUT, 0u);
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
            ++r->conn->answered;
            r->conn->waitStart = MonotonicMs();
        }
    }
    // A refused request after this one may now be answered, and a client that has closed its sending side
    // told that its connection ends.
    WakeRelay();
}

int TServiceHost::Begin(MHD_Connection* con, TRequest& r, const std::string& url, const std::string& method) {
    TConnection* c = r.conn;
    const int limit = settings_.MaxConnectionsPerAddress;
    // Whatever the answer, the body that follows the head is read within the read limit.
    ArmReadTimeout(con, c);
    if (c && c->overLimit) {
        r.status = 503;
        r.refusal = SoapFaultEnvelope(
            "Server", "More than " + std::to_string(limit) + " connections from one address; try again");
        r.state = TRequest::TState::Refused;
        return MHD_YES;  // answered once the request is read
    }
    const std::string soap = "/soap/", wsdl = "/wsdl/";
    r.quiet = url.rfind(soap, 0) != 0;
    if (r.quiet) {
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
        r.quiet = true;
        return Send(con, 404, "Not found\n", "text/plain", Closing());
    }
    if (method != "POST") {
        r.quiet = true;
        return Send(con, 405, "Method not allowed\n", "text/plain", Closing());
    }
    // A proxy's connections carry many clients: the client it names counts for the per-address limit, for
    // as long as its request is in progress.
    if (c && c->trusted) {
        const std::string client = ForwardedClient(settings_.TrustedProxies, c->peer, ForwardedFor(con));
        bool refused = false;
        std::string line;
        {
            std::lock_guard lock(mutex_);
            int& inProgress = perAddress_[client];
            refused = inProgress >= limit;
            if (!refused) ++inProgress;
            if (refused) line = NoteRefusal(TRefusal::Forwarded, client, MonotonicMs());
        }
        if (!line.empty()) Log(line);
        if (refused) {
            r.status = 503;
            r.refusal = SoapFaultEnvelope("Server", "More than " + std::to_string(limit) +
                                                        " requests at once from one address; try again");
            r.state = TRequest::TState::Refused;
            return MHD_YES;
        }
        r.client = client;
    }
    const char* length = MHD_lookup_connection_value(con, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    if (length && std::strtoll(length, nullptr, 10) > settings_.MaxRequestBytes) {
        r.status = 413;
        r.state = TRequest::TState::Answered;
        return SendXml(con, 413, BodyTooLarge(settings_.MaxRequestBytes), Closing());
    }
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
        r->state = TRequest::TState::Answered;
        if (r->status == 503) return SendBusy(con, r->refusal, true);
        return SendXml(con, r->status, r->refusal, Closing());
    }
    if (r->state == TRequest::TState::Reading) {
        {
            std::lock_guard lock(mutex_);
            if (!stopping_ && static_cast<int>(queue_.size()) < settings_.QueueLength) {
                r->state = TRequest::TState::Queued;
                MHD_suspend_connection(con);
                queue_.push_back(r);
                work_.notify_one();
                return MHD_YES;
            }
        }
        r->status = 503;
        r->state = TRequest::TState::Answered;
        r->reply.operation = OperationOf(r->body);  // for the log: the call is refused, not run
        return SendBusy(con, SoapFaultEnvelope("Server", "Server busy"), draining_);
    }
    if (r->state == TRequest::TState::Done) {
        r->state = TRequest::TState::Answered;
        if (r->reply.status == 503) return SendBusy(con, r->reply.body, draining_);  // refused at the stop
        return SendXml(con, r->reply.status, r->reply.body, Closing());
    }
    return MHD_YES;  // queued: resumed by its worker
}
