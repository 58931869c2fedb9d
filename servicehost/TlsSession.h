#pragma once
// The host's side of TLS on a client connection, on a non-blocking socket: the certificate and key the
// host presents (TLS 1.2 and later), and one connection's session over them.
#include <sys/types.h>

#include <memory>
#include <string>

struct gnutls_certificate_credentials_st;
struct gnutls_priority_st;
struct gnutls_session_int;

class TTlsCredentials {
public:
    // The certificate (chain) and key, in PEM; raises platform::Exception with the reason they are refused.
    TTlsCredentials(const std::string& certPem, const std::string& keyPem);
    ~TTlsCredentials();
    TTlsCredentials(const TTlsCredentials&) = delete;
    TTlsCredentials& operator=(const TTlsCredentials&) = delete;

private:
    friend class TTlsSession;
    gnutls_certificate_credentials_st* cred_ = nullptr;
    gnutls_priority_st* priority_ = nullptr;
};

class TTlsSession {
public:
    TTlsSession(const TTlsCredentials& credentials, int fd);
    ~TTlsSession();
    TTlsSession(const TTlsSession&) = delete;
    TTlsSession& operator=(const TTlsSession&) = delete;

    // What a call that returns kAgain waits for: the socket to be readable, or writable (WantsWrite).
    static constexpr ssize_t kAgain = -1, kFailed = -2;
    // The handshake: 1 once it is done; kFailed once it failed (with the alert that says why sent, when
    // the host refused it).
    ssize_t Handshake();
    // The bytes read (0: the client closed the session or its sending side), or kAgain or kFailed.
    ssize_t Recv(char* buffer, size_t size);
    // The bytes written of `size` (after kAgain, the same bytes are offered again), or kAgain or kFailed.
    ssize_t Send(const char* data, size_t size);
    // Ends the session's sending side (a close_notify alert), as far as it goes without blocking.
    void Bye();
    bool WantsWrite() const { return wantsWrite_; }

private:
    ssize_t Outcome(ssize_t rc);
    int fd_;
    gnutls_session_int* session_ = nullptr;
    bool wantsWrite_ = false;
    bool ended_ = false;  // the client has closed its sending side
};
