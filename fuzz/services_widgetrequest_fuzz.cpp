// The widget requests of a client: the first byte chooses the reader, the rest is its text — a request
// node naming widgets, a page widget row's CONTENT, or a text with the clients' entity codes.
#include <cstdint>
#include <string>

#include "fuzz/FuzzInput.h"
#include "platform/Exception.h"
#include "platform/Xml.h"
#include "services/uKMVCommonObj.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    const uint8_t choice = in.Byte() % 3;
    const std::string text = in.Rest();
    try {
        if (choice == 0) {
            const platform::TXMLDocument doc = platform::TXMLDocument::FromXML(text);
            for (const TWidgetAsk& a : ReadWidgetRequest(doc.DocumentElement()))
                if (a.pagesize.empty()) __builtin_trap();
        } else if (choice == 1) {
            ReadWidgetContent(text);
        } else {
            TKMVCommonObj::ReplaceSepcialCharsInJSON(text);
        }
    } catch (const platform::Exception&) {
    }
    return 0;
}
