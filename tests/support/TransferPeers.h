#pragma once
// The peers of the file transfer and SOAP call tests, run as child processes on 127.0.0.1: an FTP server
// (tests/support/ftp_server.py, pyftpdlib) over a folder, in the clear or requiring explicit TLS, and a
// fake SOAP service (tests/support/fake_soap_service.py) that serves its WSDL and answers SOAP 1.1 calls.
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ChildServer.h"

namespace testsupport {

struct FtpServerOptions {
    std::string root;  // the folder served
    std::string user = "tester";
    std::string password = "secret";
    std::string tlsCert, tlsKey;  // both: AUTH TLS offered and required
};

class FtpServer {
public:
    explicit FtpServer(const FtpServerOptions& options);
    ~FtpServer();
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;
    int Port() const;

private:
    std::string passwordFile_;
    ChildServer child_;
};

// An FTP server requiring TLS over dir/served for the user "tester" with the password "secret", its
// certificate (cert, key) made for 127.0.0.1 in dir.
struct TlsFtpServer {
    explicit TlsFtpServer(const std::string& dir);
    // Whether pyftpdlib can offer TLS here (python3-openssl).
    static bool Available();
    std::string served, cert, key;
    std::unique_ptr<FtpServer> server;
};

// One call the SOAP service received.
struct SoapRequest {
    std::string path, soapAction, contentType, body;
};

class FakeSoapService {
public:
    // Answers HelloWorld, XCallMain and MD5 of the namespace `ns` at "/service"; its WSDL is at
    // "/service?wsdl". An XCallMain argument whose text holds "<fail" is answered by a Fault.
    explicit FakeSoapService(const std::string& dir, const std::string& ns = "http://qo.test/xcall/");
    // "http://127.0.0.1:PORT/service?wsdl".
    std::string WsdlUrl() const { return child_.Address() + "/service?wsdl"; }
    std::string BaseUrl() const { return child_.Address(); }
    std::vector<SoapRequest> Requests() const;

private:
    std::string log_;
    ChildServer child_;
};

}  // namespace testsupport
