// The service host's request reading: the input is a SOAP envelope; the endpoint reads it by local names
// and dispatches it through the form service's operation table, and the called operation runs the frame's
// request checks (the request XML parsed, the required items checked in order) on its request argument.
#include <cstdint>
#include <string>

#include "platform/Exception.h"
#include "services/InvokableRegistry.h"
#include "services/SoapEndpoint.h"
#include "services/uKMVTStruct.h"
#include "services/uKMVTStructObj.h"

namespace {

const TInvokableInterface& Interface() {
    static TInvokableRegistry registry = [] {
        TInvokableRegistry r;
        RegisterKMVTStructInterface(r);
        r.RegisterInvokableClass(
            "KMVTStruct", [](const TInvokableOperation& op, const std::vector<std::string>& args) {
                const TOperationSpec* spec = TKMVTStructObj::FindOperation(op.name);
                if (!spec) throw platform::Exception("no spec");
                TKMVTStructObj::CheckRequired(*spec, TKMVTStructObj::LoadXMLDoc(args.at(0)));
                return std::string("checked");
            });
        return r;
    }();
    return *registry.Find("KMVTStruct");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    const TSoapReply reply = HandleSoapCall(Interface(), body, "urn:uKMVTStruct-KMVTStruct");
    if (reply.body.empty()) __builtin_trap();
    return 0;
}
