// TLS sessions of client connections over GnuTLS.
#include "servicehost/TlsSession.h"

#include <gnutls/gnutls.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/Exception.h"

using platform::Exception;

namespace {

gnutls_datum_t Datum(const std::string& text) {
    return {reinterpret_cast<unsigned char*>(const_cast<char*>(text.data())),
            static_cast<unsigned>(text.size())};
}

}  // namespace

TTlsCredentials::TTlsCredentials(const std::string& certPem, const std::string& keyPem) {
    if (gnutls_certificate_allocate_credentials(&cred_) != GNUTLS_E_SUCCESS)
        throw Exception("Cannot set up TLS");
    const gnutls_datum_t cert = Datum(certPem), key = Datum(keyPem);
    const int rc = gnutls_certificate_set_x509_key_mem(cred_, &cert, &key, GNUTLS_X509_FMT_PEM);
    if (rc < 0) {
        gnutls_certificate_free_credentials(cred_);
        throw Exception(std::string("Not a TLS certificate and key: ") + gnutls_strerror(rc));
    }
    if (gnutls_priority_init(&priority_, "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2", nullptr) < 0) {
        gnutls_certificate_free_credentials(cred_);
        throw Exception("Cannot set up TLS");
    }
}

TTlsCredentials::~TTlsCredentials() {
    gnutls_priority_deinit(priority_);
    gnutls_certificate_free_credentials(cred_);
}

TTlsSession::TTlsSession(const TTlsCredentials& credentials, int fd) : fd_(fd) {
    if (gnutls_init(&session_, GNUTLS_SERVER | GNUTLS_NONBLOCK | GNUTLS_NO_SIGNAL) != GNUTLS_E_SUCCESS) {
        session_ = nullptr;
        return;
    }
    gnutls_priority_set(session_, credentials.priority_);
    gnutls_credentials_set(session_, GNUTLS_CRD_CERTIFICATE, credentials.cred_);
    gnutls_certificate_server_set_request(session_, GNUTLS_CERT_IGNORE);
    // The host's own limits bound the handshake's time (the first-byte and read limits).
    gnutls_handshake_set_timeout(session_, 0);
    // The session reads and writes the socket through these. The end of the client's sending side is kept
    // from the session, which would fail on an end without a close_notify alert and then write nothing more:
    // a client may close its sending side once its request is sent and still read the answer. Handshake
    // and Recv report the end once the session has nothing more to give.
    gnutls_transport_set_ptr(session_, this);
    gnutls_transport_set_pull_function(session_, [](gnutls_transport_ptr_t p, void* data, size_t size) {
        auto* self = static_cast<TTlsSession*>(p);
        ssize_t n = recv(self->fd_, data, size, 0);
        if (n == 0) {
            self->ended_ = true;
            errno = EAGAIN;
            n = -1;
        }
        if (n < 0) gnutls_transport_set_errno(self->session_, errno);
        return n;
    });
    gnutls_transport_set_push_function(session_, [](gnutls_transport_ptr_t p, const void* data, size_t size) {
        auto* self = static_cast<TTlsSession*>(p);
        const ssize_t n = send(self->fd_, data, size, MSG_NOSIGNAL);
        if (n < 0) gnutls_transport_set_errno(self->session_, errno);
        return n;
    });
    gnutls_transport_set_pull_timeout_function(session_, [](gnutls_transport_ptr_t p, unsigned ms) {
        auto* self = static_cast<TTlsSession*>(p);
        pollfd in{self->fd_, POLLIN, 0};
        return self->ended_ ? 1 : poll(&in, 1, static_cast<int>(ms));
    });
}

TTlsSession::~TTlsSession() {
    if (session_) gnutls_deinit(session_);
}

ssize_t TTlsSession::Outcome(ssize_t rc) {
    wantsWrite_ = false;
    if (rc >= 0) return rc;
    if (rc == GNUTLS_E_AGAIN || rc == GNUTLS_E_INTERRUPTED) {
        wantsWrite_ = gnutls_record_get_direction(session_) == 1;
        return kAgain;
    }
    // A client that ends the connection without its close_notify alert has closed it all the same.
    if (rc == GNUTLS_E_PREMATURE_TERMINATION) return 0;
    return kFailed;
}

ssize_t TTlsSession::Handshake() {
    if (!session_) return kFailed;
    const int rc = gnutls_handshake(session_);
    if (rc == GNUTLS_E_SUCCESS) return 1;
    if (Outcome(rc) == kAgain) return ended_ ? kFailed : kAgain;  // a client gone mid-handshake
    // A handshake the host refuses (a version before TLS 1.2, nothing in common) ends with the alert that
    // says why, as far as it goes without blocking; one the client broke off or ended with an alert of its
    // own gets none.
    if (gnutls_error_is_fatal(rc) && rc != GNUTLS_E_PREMATURE_TERMINATION &&
        rc != GNUTLS_E_FATAL_ALERT_RECEIVED && rc != GNUTLS_E_PULL_ERROR && rc != GNUTLS_E_PUSH_ERROR)
        (void)gnutls_alert_send_appropriate(session_, rc);
    return kFailed;
}

ssize_t TTlsSession::Recv(char* buffer, size_t size) {
    const ssize_t n = Outcome(gnutls_record_recv(session_, buffer, size));
    // The client closed its sending side without a close_notify alert (a TCP half-close): its side has
    // ended all the same, once every record it sent before is read.
    return n == kAgain && ended_ ? 0 : n;
}

ssize_t TTlsSession::Send(const char* data, size_t size) {
    return Outcome(gnutls_record_send(session_, data, size));
}

void TTlsSession::Bye() {
    if (session_) gnutls_bye(session_, GNUTLS_SHUT_WR);
}
