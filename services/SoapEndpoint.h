#pragma once
// The SOAP 1.1 endpoint of the invokable interfaces: reads a request envelope by local names (namespace
// prefixes, xsi:type and encodingStyle are ignored, so RPC and document/literal-wrapped requests both
// work), runs the operation through the registry and wraps its text in the answer envelope; failures
// become SOAP faults. Also writes the document/literal-wrapped WSDL of an interface.
#include <map>
#include <string>

#include "platform/Exception.h"

struct TInvokableInterface;
class TCallTeardown;

// A failure answered as a SOAP fault: code "Client" or "Server", and the HTTP status.
class ESoapFault : public platform::Exception {
public:
    ESoapFault(std::string code, const std::string& message, int status = 500)
        : Exception(message), code_(std::move(code)), status_(status) {}
    const std::string& Code() const { return code_; }
    int Status() const { return status_; }

private:
    std::string code_;
    int status_;
};

struct TSoapRequest {
    std::string operation;                      // local name of the first element child of Body
    std::string ns;                             // the namespace of that element, empty when it has none
    std::map<std::string, std::string> params;  // element children by local name: their text
};

// The request of a SOAP envelope (UTF-8, UTF-16 with a byte-order mark, or the code page its declaration
// names). Raises ESoapFault (Client) "Malformed SOAP envelope: <reason>", also for bytes that are not valid
// in that encoding: such a request is refused whole, never read in another encoding.
TSoapRequest ReadSoapRequest(const std::string& body);

std::string SoapAnswerEnvelope(const std::string& operation, const std::string& ns, const std::string& text);
std::string SoapFaultEnvelope(const std::string& code, const std::string& message);

struct TSoapReply {
    int status = 200;
    std::string body;           // text/xml; charset=utf-8
    std::string operation;      // the operation run, empty when none was
    std::string internalError;  // for the host log: what a non-platform exception said
};

// Runs one call of `iface` from its envelope; never raises. Answers use the request's namespace, else
// `defaultNs`. What the call leaves to tear down goes to `teardown`, for the caller to run once the reply
// is handed over; without it the call is torn down before the reply is answered.
TSoapReply HandleSoapCall(const TInvokableInterface& iface, const std::string& body,
                          const std::string& defaultNs, TCallTeardown& teardown);
TSoapReply HandleSoapCall(const TInvokableInterface& iface, const std::string& body,
                          const std::string& defaultNs);

// The document/literal-wrapped WSDL of `iface`: string parts, one string `return`.
std::string InterfaceWsdl(const TInvokableInterface& iface, const std::string& ns,
                          const std::string& location);
