// The data packet reader: a packet that reads either writes or is refused with the writer's error, and
// what it writes reads again with the same fields and rows; the client dataset loads it as well and shows
// every value (a float text shown as it stands shows what its number is written as). Rows read straight
// from the text are the rows the DOM reading gives.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/CdsText.h"
#include "platform/ClientDataSet.h"
#include "platform/DataPacket.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    TDataPacket packet;
    std::string error;
    try {
        packet = ParseDataPacket(text, "fuzz");
    } catch (const Exception& e) {
        error = e.Message();
    }
    // The rows read straight from the text are the DOM's: the same rows, or the same error.
    try {
        const TDataPacket dom = ParseDataPacketThroughDom(text, "fuzz");
        if (!error.empty() || dom.Fields.size() != packet.Fields.size() || dom.Params != packet.Params ||
            dom.Rows.size() != packet.Rows.size())
            std::abort();
        for (size_t i = 0; i < dom.Rows.size(); ++i)
            if (dom.Rows[i].State != packet.Rows[i].State || dom.Rows[i].Values != packet.Rows[i].Values ||
                dom.Rows[i].OriginalValues != packet.Rows[i].OriginalValues)
                std::abort();
    } catch (const Exception& e) {
        if (e.Message() != error) std::abort();
    }
    if (!error.empty()) return 0;
    std::string saved;
    try {
        saved = WriteDataPacket(packet);
    } catch (const EDatabaseError&) {
        return 0;  // a name the packet form cannot hold (a parameter "a:b"): refused with its own error
    }
    const TDataPacket again = ParseDataPacket(saved, "saved");
    if (again.Fields.size() != packet.Fields.size() || again.Rows.size() != packet.Rows.size()) std::abort();
    if (WriteDataPacket(again) != saved) std::abort();
    try {
        TClientDataSet cds;
        cds.SetXMLData(text, "fuzz");
        cds.XMLData();
        for (cds.First(); !cds.Eof(); cds.Next())
            for (int i = 0; i < cds.FieldCount(); ++i) cds.Fields(i).AsString();
    } catch (const Exception&) {
    }
    for (const TPacketRow& row : packet.Rows)
        for (const TValue& v : row.Values) {
            std::string shown;
            double number;
            if (v && PlainFloatText(*v, '.', shown) &&
                (!cdstext::ParsePacketFloat(*v, number) || shown != FloatToStr(number)))
                std::abort();
        }
    return 0;
}
