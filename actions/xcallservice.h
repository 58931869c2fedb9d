#pragma once
// The SOAP interface the "xcall" task calls: ServiceSoap with HelloWorld, XCallMain and MD5, registered
// with a placeholder namespace (a service description's target namespace takes its place), the encoding
// "utf-8", the SOAP action "namespace + operation name" and document/literal calls.
#include <memory>
#include <string>

#include "platform/Soap.h"

class ServiceSoap {
public:
    virtual ~ServiceSoap() = default;
    virtual std::string HelloWorld() = 0;
    virtual std::string XCallMain(const std::string& a) = 0;
    virtual std::string MD5(const std::string& a) = 0;
};

namespace xcallservice {

inline constexpr const char* Namespace = "http://tempuri.org/";

}  // namespace xcallservice

// The ServiceSoap interface of a proxy, with the interface's registration applied to it; the interface
// keeps the proxy alive.
std::shared_ptr<ServiceSoap> GetServiceSoap(std::shared_ptr<platform::THTTPRIO> rio);
