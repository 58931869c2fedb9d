/*
 * Turns each ServiceSoap call into a SOAP operation invoked by name on the caller's THTTPRIO, and
 * returns its answer unchanged.
 */
#include "actions/xcallservice.h"

namespace {

class ServiceSoapProxy : public ServiceSoap {
public:
    explicit ServiceSoapProxy(std::shared_ptr<platform::THTTPRIO> rio) : rio_(std::move(rio)) {
        // Set through rio_ because the move has emptied rio; the pointer must not be null, and a
        // Namespace the caller set earlier is overwritten.
        rio_->Namespace = xcallservice::Namespace;
    }
    std::string HelloWorld() override { return rio_->Invoke("HelloWorld", {}); }
    std::string XCallMain(const std::string& a) override { return rio_->Invoke("XCallMain", {{"a", a}}); }
    std::string MD5(const std::string& a) override { return rio_->Invoke("MD5", {{"a", a}}); }

private:
    std::shared_ptr<platform::THTTPRIO> rio_;
};

}  // namespace

std::shared_ptr<ServiceSoap> GetServiceSoap(std::shared_ptr<platform::THTTPRIO> rio) {
    return std::make_shared<ServiceSoapProxy>(std::move(rio));
}
