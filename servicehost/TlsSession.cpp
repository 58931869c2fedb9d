// TLS sessions of client connections over GnuTLS.
#include "servicehost/TlsSession.h"

#include <gnutls/gnutls.h>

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

TTlsSession::TTlsSession(const TTlsCredentials& credentials, int fd) {
    if (gnutls_init(&session_, GNUTLS_SERVER | GNUTLS_NONBLOCK | GNUTLS_NO_SIGNAL) != GNUTLS_E_SUCCESS) {
        session_ = nullptr;
        return;
    }
    gnutls_priority_set(session_, credentials.priority_);
    gnutls_credentials_set(session_, GNUTLS_CRD_CERTIFICATE, credentials.cred_);
    gnutls_certificate_server_set_request(session_, GNUTLS_CERT_IGNORE);
    // The host's own limits bound the handshake's time (the first-byte and read limits).
    gnutls_handshake_set_timeout(session_, 0);
    gnutls_transport_set_int(session_, fd);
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
    return Outcome(rc) == kAgain ? kAgain : kFailed;
}

ssize_t TTlsSession::Recv(char* buffer, size_t size) {
    return Outcome(gnutls_record_recv(session_, buffer, size));
}

ssize_t TTlsSession::Send(const char* data, size_t size) {
    return Outcome(gnutls_record_send(session_, data, size));
}

void TTlsSession::Bye() {
    if (session_) gnutls_bye(session_, GNUTLS_SHUT_WR);
}
