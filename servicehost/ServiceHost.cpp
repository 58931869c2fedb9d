#include "servicehost/ServiceHost.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Machine.h"
#include "services/InvokableRegistry.h"
#include "services/SoapEndpoint.h"

using namespace platform;

struct TServiceHost::TRequest {
    enum class TState { Reading, Refused, Queued, Done, Answered };
    MHD_Connection* con = nullptr;
    const TInvokableInterface* iface = nullptr;
    std::string body;
    int64_t started = 0;
    TState state = TState::Reading;
    int status = 0;  // a refusal decided while reading
    std::string refusal;
    TSoapReply reply;
};

namespace {

MHD_Result Send(MHD_Connection* con, int status, const std::string& body, const char* type) {
    MHD_Response* r =
        MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (!r) return MHD_NO;
    MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, type);
    const MHD_Result rc = MHD_queue_response(con, static_cast<unsigned>(status), r);
    MHD_destroy_response(r);
    return rc;
}

MHD_Result SendXml(MHD_Connection* con, int status, const std::string& body) {
    return Send(con, status, body, "text/xml; charset=utf-8");
}

MHD_Result SendFault(MHD_Connection* con, int status, const std::string& code, const std::string& message) {
    return SendXml(con, status, SoapFaultEnvelope(code, message));
}

}  // namespace

TServiceHost::TServiceHost(THostSettings settings, const TInvokableRegistry& registry, TLog log)
    : settings_(std::move(settings)), registry_(registry), log_(std::move(log)) {}

TServiceHost::~TServiceHost() {
    Stop();
}

void TServiceHost::Log(const std::string& line) const {
    if (log_) log_(line);
}

void TServiceHost::Start() {
    sockaddr_storage addr{};
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ITC;
    socklen_t len = 0;
    if (settings_.Listen.find(':') != std::string::npos) {
        auto* a6 = reinterpret_cast<sockaddr_in6*>(&addr);
        a6->sin6_family = AF_INET6;
        a6->sin6_port = htons(static_cast<uint16_t>(settings_.Port));
        if (inet_pton(AF_INET6, settings_.Listen.c_str(), &a6->sin6_addr) != 1)
            throw Exception("Not a listen address: " + settings_.Listen);
        flags |= MHD_USE_IPv6;
        len = sizeof(sockaddr_in6);
    } else {
        auto* a4 = reinterpret_cast<sockaddr_in*>(&addr);
        a4->sin_family = AF_INET;
        a4->sin_port = htons(static_cast<uint16_t>(settings_.Port));
        if (inet_pton(AF_INET, settings_.Listen.c_str(), &a4->sin_addr) != 1)
            throw Exception("Not a listen address: " + settings_.Listen);
        len = sizeof(sockaddr_in);
    }
    (void)len;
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
    std::vector<MHD_OptionItem> options = {
        {MHD_OPTION_SOCK_ADDR, 0, &addr},
        {MHD_OPTION_CONNECTION_TIMEOUT, static_cast<intptr_t>(settings_.IdleSeconds), nullptr},
        {MHD_OPTION_CONNECTION_LIMIT, static_cast<intptr_t>(settings_.MaxConnections), nullptr},
        {MHD_OPTION_PER_IP_CONNECTION_LIMIT, static_cast<intptr_t>(settings_.MaxConnectionsPerAddress),
         nullptr},
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(64 * 1024), nullptr},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&TServiceHost::Completed), this},
    };
    if (tls) {
        options.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(certPem_.c_str())});
        options.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(keyPem_.c_str())});
        options.push_back({MHD_OPTION_HTTPS_PRIORITIES, 0,
                           const_cast<char*>("NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2")});
    }
    options.push_back({MHD_OPTION_END, 0, nullptr});
    daemon_ = MHD_start_daemon(flags, 0, nullptr, nullptr,
                               reinterpret_cast<MHD_AccessHandlerCallback>(&TServiceHost::Access), this,
                               MHD_OPTION_ARRAY, options.data(), MHD_OPTION_END);
    if (!daemon_)
        throw Exception("Cannot listen on " + settings_.Listen + ":" + std::to_string(settings_.Port) +
                        (tls ? " (address in use, or a bad TLS certificate or key)" : " (address in use?)"));
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
    port_ = info ? info->port : settings_.Port;
    for (int i = 0; i < settings_.Workers; ++i) workers_.emplace_back([this] { Work(); });
}

void TServiceHost::Stop() {
    if (!daemon_) return;
    // Stops accepting; the listening socket is handed back to be closed here.
    const MHD_socket listening = MHD_quiesce_daemon(daemon_);
    if (listening != MHD_INVALID_SOCKET) close(listening);
    std::deque<TRequest*> refused;
    {
        std::unique_lock lock(mutex_);
        idle_.wait_for(lock, std::chrono::seconds(settings_.StopGraceSeconds),
                       [this] { return queue_.empty() && running_ == 0; });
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
        r->reply = HandleSoapCall(*r->iface, r->body, settings_.SoapNamespace);
        if (!r->reply.internalError.empty())
            Log("Internal error in " + r->reply.operation + ": " + r->reply.internalError);
        {
            std::lock_guard lock(mutex_);
            r->state = TRequest::TState::Done;
            --running_;
        }
        MHD_resume_connection(r->con);
        idle_.notify_all();
    }
}

int TServiceHost::Access(void* cls, MHD_Connection* con, const char* url, const char* method, const char*,
                         const char* upload, size_t* uploadSize, void** state) {
    return static_cast<TServiceHost*>(cls)->Handle(con, url, method, upload, uploadSize, state);
}

void TServiceHost::Completed(void* cls, MHD_Connection*, void** state, int toe) {
    auto* r = static_cast<TRequest*>(*state);
    if (!r) return;
    auto* host = static_cast<TServiceHost*>(cls);
    const int64_t ms = MonotonicMs() - r->started;
    const bool complete = toe == MHD_REQUEST_TERMINATED_COMPLETED_OK;
    if (!complete && !r->reply.operation.empty())
        host->Log("Client gone before answer of " + r->reply.operation);
    else
        host->Log((r->reply.operation.empty() ? std::string("-") : r->reply.operation) + " " +
                  std::to_string(r->status ? r->status : r->reply.status) + " " +
                  std::to_string(r->body.size()) + " " + std::to_string(ms) + "ms" +
                  (complete ? "" : " (cut)"));
    delete r;
    *state = nullptr;
}

int TServiceHost::Handle(MHD_Connection* con, const std::string& url, const std::string& method,
                         const char* upload, size_t* uploadSize, void** state) {
    auto* r = static_cast<TRequest*>(*state);
    if (!r) {
        const std::string soap = "/soap/", wsdl = "/wsdl/";
        if (url.rfind(wsdl, 0) == 0) {
            const TInvokableInterface* iface = registry_.Find(url.substr(wsdl.size()));
            if (!iface) return Send(con, 404, "Not found\n", "text/plain");
            if (method != "GET") return Send(con, 405, "Method not allowed\n", "text/plain");
            const std::string scheme = settings_.TlsCertFile.empty() ? "http://" : "https://";
            const char* host = MHD_lookup_connection_value(con, MHD_HEADER_KIND, MHD_HTTP_HEADER_HOST);
            const std::string location =
                scheme + (host ? host : settings_.Listen + ":" + std::to_string(port_)) + soap + iface->name;
            return SendXml(con, 200, InterfaceWsdl(*iface, settings_.SoapNamespace, location));
        }
        if (url.rfind(soap, 0) != 0) return Send(con, 404, "Not found\n", "text/plain");
        const TInvokableInterface* iface = registry_.Find(url.substr(soap.size()));
        if (!iface) return Send(con, 404, "Not found\n", "text/plain");
        if (method != "POST") return Send(con, 405, "Method not allowed\n", "text/plain");
        r = new TRequest;
        r->con = con;
        r->iface = iface;
        r->started = MonotonicMs();
        *state = r;
        const char* length =
            MHD_lookup_connection_value(con, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
        if (length && std::strtoll(length, nullptr, 10) > settings_.MaxRequestBytes) {
            r->status = 413;
            r->state = TRequest::TState::Answered;
            return SendFault(
                con, 413, "Client",
                "Request body larger than " + std::to_string(settings_.MaxRequestBytes) + " bytes");
        }
        return MHD_YES;
    }
    if (*uploadSize > 0) {
        if (MonotonicMs() - r->started > int64_t{settings_.RequestReadSeconds} * 1000) {
            // A response queued before the body is read is never sent by the HTTP layer: the connection
            // is closed, and no operation runs.
            r->status = 408;
            r->state = TRequest::TState::Answered;
            return MHD_NO;
        }
        if (r->state == TRequest::TState::Reading &&
            static_cast<int64_t>(r->body.size() + *uploadSize) > settings_.MaxRequestBytes) {
            r->status = 413;
            r->state = TRequest::TState::Refused;
            std::string().swap(r->body);
        }
        if (r->state == TRequest::TState::Reading) r->body.append(upload, *uploadSize);
        *uploadSize = 0;  // the rest of a refused body is read and dropped
        return MHD_YES;
    }
    if (r->state == TRequest::TState::Refused) {
        r->state = TRequest::TState::Answered;
        return SendFault(con, 413, "Client",
                         "Request body larger than " + std::to_string(settings_.MaxRequestBytes) + " bytes");
    }
    if (r->state == TRequest::TState::Reading) {
        std::lock_guard lock(mutex_);
        if (stopping_ || static_cast<int>(queue_.size()) >= settings_.QueueLength) {
            r->status = 503;
            r->state = TRequest::TState::Answered;
            return SendFault(con, 503, "Server", "Server busy");
        }
        r->state = TRequest::TState::Queued;
        MHD_suspend_connection(con);
        queue_.push_back(r);
        wake_.notify_one();
        return MHD_YES;
    }
    if (r->state == TRequest::TState::Done) {
        r->state = TRequest::TState::Answered;
        return SendXml(con, r->reply.status, r->reply.body);
    }
    return MHD_YES;  // queued: resumed by its worker
}
