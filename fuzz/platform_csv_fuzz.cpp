// The CSV reader: any text either parses or is refused with a conversion error, and what it parsed is
// written back as text that parses to the same records (a record of one empty field is written as an
// empty line, which reads as a record without fields).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/Csv.h"
#include "platform/Exception.h"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        std::vector<TCsvRecord> records = ParseCsv(text);
        for (TCsvRecord& r : records)
            if (r.size() == 1 && r[0].empty()) r.clear();
        std::string written;
        for (const TCsvRecord& r : records) written += FormatCsvRecord(r) + "\r\n";
        if (ParseCsv(written) != records) std::abort();
    } catch (const EConvertError&) {
    }
    return 0;
}
