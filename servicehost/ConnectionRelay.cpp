// A client connection relayed to the HTTP layer through the request reader.
#include "servicehost/ConnectionRelay.h"

#include <linux/sockios.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "services/SoapEndpoint.h"

namespace {

// The most bytes held for either side before the relay stops reading from the other.
constexpr size_t kHeld = 256 * 1024;
// How long a closing connection waits for the client to close its side.
constexpr int64_t kLingerMs = 1000;

const char* ReasonPhrase(int status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 408:
            return "Request Timeout";
        case 431:
            return "Request Header Fields Too Large";
        case 505:
            return "HTTP Version Not Supported";
        default:
            return "Error";
    }
}

}  // namespace

std::string TConnectionRelay::Answer(int status, const std::string& body) {
    char date[64] = "";
    const time_t now = time(nullptr);
    tm utc{};
    if (gmtime_r(&now, &utc)) strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return "HTTP/1.1 " + std::to_string(status) + " " + ReasonPhrase(status) + "\r\nDate: " + date +
           "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

TConnectionRelay::TConnectionRelay(int epoll, void* tag, int client, int layer,
                                   std::unique_ptr<TTlsSession> tls, int64_t stallMs)
    : epoll_(epoll),
      tag_(tag),
      client_(client),
      layer_(layer),
      tls_(std::move(tls)),
      handshaken_(!tls_),
      stallMs_(stallMs) {
    Watch();
}

TConnectionRelay::~TConnectionRelay() {
    Close();
}

bool TConnectionRelay::Pump(int64_t answered, int64_t now) {
    if (client_ < 0) return false;
    if (!handshaken_) {
        const ssize_t rc = tls_->Handshake();
        if (rc == TTlsSession::kFailed) {
            DropUnread();  // so that the alert the session sent is not lost to a reset
            Close();
            return false;
        }
        handshaken_ = rc == 1;
    }
    if (handshaken_) {
        ReadClient(now);
        WriteLayer();
    }
    // Nothing more goes to the HTTP layer once a request was refused and the HTTP layer has answered every
    // request before it (or was reading the refused one's body), or once the client has stopped sending
    // and the HTTP layer has answered every whole request it was given (one whose body the client cut off
    // never is whole): it then ends the connection, and the refusal's answer follows its last one. A
    // client may close its sending side once its request is sent: the answer still reaches it.
    const bool allAnswered = answered >= reader_.Heads();
    const bool refusalDue = reader_.Refused() && (reader_.RefusedInBody() || allAnswered);
    const bool cutOff = !reader_.InHead() && !reader_.Refused() && answered + 1 >= reader_.Heads();
    if (!layerShut_ && toLayer_.empty() && ((clientEof_ && (allAnswered || cutOff)) || refusalDue)) {
        if (layer_ >= 0) shutdown(layer_, SHUT_WR);
        layerShut_ = true;
    }
    // The HTTP layer's end is read in every state, the handshake's too: once it has ended, it would
    // otherwise report so at every poll.
    ReadLayer(now);
    if (!handshaken_ && layerEof_) {
        Close();
        return false;
    }
    if (handshaken_) {
        if (layerEof_ && reader_.Refused() && !answeredRefusal_) {
            if (toClient_.empty()) written_ = now;
            toClient_ +=
                Answer(reader_.RefusalStatus(), SoapFaultEnvelope("Client", reader_.RefusalReason()));
            answeredRefusal_ = true;
        }
        WriteClient(now);
    }
    if (clientFailed_) {
        Close();
        return false;
    }
    if (layerEof_ && toClient_.empty() && lingerUntil_ == 0) {
        if (tls_ && handshaken_) tls_->Bye();
        shutdown(client_, SHUT_WR);
        lingerUntil_ = now + kLingerMs;
    }
    if (lingerUntil_ != 0 && (clientEof_ || now >= lingerUntil_)) {
        Close();
        return false;
    }
    Watch();
    return true;
}

bool TConnectionRelay::Tick(int64_t now) {
    if (client_ >= 0 && toClient_.empty() && inSendBuffer_) {
        // What was written may wait in the system's send buffer, all of an answer that fits there: it is
        // held for the client as well, until the client has taken it.
        int unsent = 0;
        if (ioctl(client_, SIOCOUTQ, &unsent) != 0) unsent = 0;
        if (unsent < sendBuffered_) written_ = now;  // the client has taken bytes since the last look
        sendBuffered_ = unsent;
        inSendBuffer_ = unsent > 0;
    }
    const bool held = !toClient_.empty() || inSendBuffer_;
    if (client_ >= 0 && ((lingerUntil_ != 0 && now >= lingerUntil_) || (held && now - written_ > stallMs_)))
        Close();
    return client_ >= 0;
}

void TConnectionRelay::Cut() {
    Close();
}

bool TConnectionRelay::AwaitsAnswers() const {
    return client_ >= 0 && !layerShut_ && (reader_.Refused() || clientEof_);
}

void TConnectionRelay::DropUnread() {
    char buffer[16 * 1024];
    for (int i = 0; i < 4 && recv(client_, buffer, sizeof buffer, 0) > 0; ++i) {
    }
}

bool TConnectionRelay::Quiet() const {
    int waiting = 0, unsent = 0;
    return toClient_.empty() && toLayer_.empty() && client_ >= 0 &&
           (layer_ < 0 || (ioctl(layer_, FIONREAD, &waiting) == 0 && waiting == 0)) &&
           ioctl(client_, SIOCOUTQ, &unsent) == 0 && unsent == 0;
}

void TConnectionRelay::ReadClient(int64_t now) {
    char buffer[16 * 1024];
    // A closing connection's client is read to its end: what it still sends is dropped.
    while (!clientEof_ && (toLayer_.size() < kHeld || lingerUntil_ != 0)) {
        const ssize_t n = tls_ ? tls_->Recv(buffer, sizeof buffer) : recv(client_, buffer, sizeof buffer, 0);
        if (n > 0) {
            const int64_t heads = reader_.Heads();
            if (!reader_.Refused() && lingerUntil_ == 0)
                reader_.Read(std::string_view(buffer, static_cast<size_t>(n)), toLayer_);
            if (reader_.Heads() != heads || !reader_.InHead() || reader_.HeadBytes() == 0) headStart_ = 0;
            if (reader_.InHead() && reader_.HeadBytes() > 0 && headStart_ == 0) headStart_ = now;
            continue;
        }
        if (n == 0) {
            clientEof_ = true;
        } else if (tls_ ? n == TTlsSession::kFailed
                        : errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            clientEof_ = true;
            clientFailed_ = lingerUntil_ == 0;
        }
        break;
    }
}

void TConnectionRelay::WriteLayer() {
    while (!toLayer_.empty() && !layerShut_ && layer_ >= 0) {
        const ssize_t n = send(layer_, toLayer_.data(), toLayer_.size(), MSG_NOSIGNAL);
        if (n > 0) {
            toLayer_.erase(0, static_cast<size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            break;
        } else {
            // The HTTP layer has ended the connection: what it did not take is dropped.
            toLayer_.clear();
            layerShut_ = true;
        }
    }
}

void TConnectionRelay::ReadLayer(int64_t now) {
    char buffer[16 * 1024];
    while (layer_ >= 0 && toClient_.size() < kHeld) {
        const ssize_t n = recv(layer_, buffer, sizeof buffer, 0);
        if (n > 0) {
            if (toClient_.empty()) written_ = now;
            toClient_.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
        layerEof_ = true;
        layerShut_ = true;
        toLayer_.clear();
        CloseLayer();
    }
}

void TConnectionRelay::WriteClient(int64_t now) {
    while (!toClient_.empty()) {
        const ssize_t n = tls_ ? tls_->Send(toClient_.data(), std::min<size_t>(toClient_.size(), 16 * 1024))
                               : send(client_, toClient_.data(), toClient_.size(), MSG_NOSIGNAL);
        if (n > 0) {
            toClient_.erase(0, static_cast<size_t>(n));
            written_ = now;
            inSendBuffer_ = true;
            continue;
        }
        if (tls_ ? n == TTlsSession::kAgain
                 : n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            break;
        clientFailed_ = true;
        toClient_.clear();
    }
}

void TConnectionRelay::CloseLayer() {
    if (layer_ < 0) return;
    if (layerEvents_ != 0) epoll_ctl(epoll_, EPOLL_CTL_DEL, layer_, nullptr);
    layerEvents_ = 0;
    close(layer_);
    layer_ = -1;
}

void TConnectionRelay::Close() {
    CloseLayer();
    if (client_ < 0) return;
    if (clientEvents_ != 0) epoll_ctl(epoll_, EPOLL_CTL_DEL, client_, nullptr);
    clientEvents_ = 0;
    close(client_);
    client_ = -1;
}

// Each socket is polled for what the relay can do with it now; one with nothing to do is not polled at all
// (a socket whose peer has gone would otherwise report so at every poll).
void TConnectionRelay::Watch() {
    auto update = [this](int fd, uint32_t& current, uint32_t wanted) {
        if (fd < 0 || wanted == current) return;
        epoll_event e{};
        e.events = wanted;
        e.data.ptr = tag_;
        epoll_ctl(epoll_, current == 0 ? EPOLL_CTL_ADD : wanted == 0 ? EPOLL_CTL_DEL : EPOLL_CTL_MOD, fd, &e);
        current = wanted;
    };
    uint32_t client = 0;
    if (!handshaken_) {
        client = tls_->WantsWrite() ? EPOLLOUT : EPOLLIN;
    } else {
        if (!clientEof_ && (toLayer_.size() < kHeld || lingerUntil_ != 0)) client |= EPOLLIN;
        if (!toClient_.empty() || (tls_ && tls_->WantsWrite())) client |= EPOLLOUT;
    }
    uint32_t layer = 0;
    if (toClient_.size() < kHeld) layer |= EPOLLIN;
    if (!toLayer_.empty() && !layerShut_) layer |= EPOLLOUT;
    update(client_, clientEvents_, client);
    update(layer_, layerEvents_, layer);
}
