#pragma once
// A small SOAP 1.1 client (document/literal) over the HTTP client: the proxy reads the service's address
// and target namespace from its WSDL, posts one envelope per call in UTF-8 with the SOAPAction header
// "namespace + operation", and answers the text of the operation's result element. A SOAP Fault is
// raised as ESoapError with its faultstring as the message.
#include <string>
#include <utility>
#include <vector>

#include "platform/Exception.h"

namespace platform {

class ESoapError : public Exception {
    using Exception::Exception;
};

// The SOAP 1.1 address of one port of a service in a WSDL document, and the document's target
// namespace (empty when it names none).
struct TWsdlPort {
    std::string Address;
    std::string TargetNamespace;
};

// Element and attribute names are matched by their local names. Raises ESoapError when the text is no
// WSDL document or does not hold the service, the port, or a SOAP 1.1 address of it.
TWsdlPort ReadWsdlPort(const std::string& wsdl, const std::string& service, const std::string& port);

// The arguments of a call: element name and text, in order.
using TSoapArguments = std::vector<std::pair<std::string, std::string>>;

// The request envelope of a document/literal call: the operation element in namespace ns holding one
// element per argument, texts XML-escaped.
std::string SoapEnvelope(const std::string& ns, const std::string& operation, const TSoapArguments& args);

// The text of the first child element of the answer's "<operation>Response" element (empty when it has
// none). A Fault raises ESoapError with its faultstring; anything else that is no such answer raises
// ESoapError too.
std::string ReadSoapAnswer(const std::string& answer, const std::string& operation);

// The HTTP SOAP proxy. The WSDL is fetched on the first call and again whenever WSDLLocation, Service or
// Port changed.
class THTTPRIO {
public:
    std::string WSDLLocation;  // an http or https URL
    std::string Service;
    std::string Port;
    // The namespace the interface was registered with; the WSDL's target namespace takes its place when
    // it names one.
    std::string Namespace;
    long TimeoutMs = 30000;  // connect time-out and longest wait without data, of each request

    std::string Invoke(const std::string& operation, const TSoapArguments& args);

private:
    TWsdlPort port_;
    std::string portOf_;  // location, service and port port_ was read for
};

}  // namespace platform
