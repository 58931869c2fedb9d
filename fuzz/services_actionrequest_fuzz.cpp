// The task actions' request reader, which turns the save payload of a task-action request (JSON from a
// client) into the transaction request XML of the form data object: whatever the text, the conversion
// ends or raises an exception with a message; a converted request is a "transaction" document that reads
// back as itself, with one data element holding a record-id element per row and an element per column.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/Json.h"
#include "platform/Xml.h"
#include "services/uQoPEGActions.h"

namespace {

// The number of row and column elements the save data's "recdata" gives.
size_t ExpectedDataElements(const platform::TJSONValue& saveData) {
    const platform::TJSONValue* recdata = platform::FindPair(saveData, "recdata");
    if (!recdata || !recdata->is_array()) return 0;
    size_t n = 0;
    for (const auto& container : *recdata) {
        if (!container.is_object() || container.empty() || !container.begin().value().is_array()) continue;
        for (const auto& row : container.begin().value()) {
            if (!row.is_object()) continue;
            ++n;
            const platform::TJSONValue* columns = platform::FindPair(row, "columns");
            if (columns && columns->is_object()) n += columns->size();
        }
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto parsed = platform::TryParseJSON(std::string(reinterpret_cast<const char*>(data), size));
    if (!parsed || !parsed->is_object()) return 0;  // the action refuses a request that is no object
    TQoPEGActions a;
    a.servicename = "Saving data";
    try {
        const platform::TJSONValue payload = a.PrepareSaveFormPayLoad(*parsed, "f", "1234");
        const platform::TXMLDocument doc = a.JSONToTransactionXML(payload);
        const platform::TXMLNode root = doc.DocumentElement();
        if (!root || root.NodeName() != "transaction") abort();
        if (platform::TXMLDocument::FromXML(doc.Xml()).Xml() != doc.Xml()) abort();
        const platform::TXMLNode dataNode = root.FindNode("data");
        if (!dataNode) abort();
        if (static_cast<size_t>(dataNode.ChildCount()) != ExpectedDataElements(payload.begin().value()))
            abort();
    } catch (const std::exception& e) {
        if (std::string(e.what()).empty()) abort();
    }
    return 0;
}
