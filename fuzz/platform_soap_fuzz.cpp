// The SOAP client's readers of outside text: a service description (WSDL) and a SOAP answer. Whatever the
// text, the readers answer or raise ESoapError; an address read from a description is never empty.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzInput.h"
#include "platform/Soap.h"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    const bool wsdl = in.Byte() % 2 == 0;
    const std::string text = in.Rest();
    try {
        if (wsdl) {
            if (ReadWsdlPort(text, "Service", "ServiceSoap").Address.empty()) std::abort();
        } else {
            (void)ReadSoapAnswer(text, "XCallMain");
        }
    } catch (const ESoapError&) {
    }
    return 0;
}
