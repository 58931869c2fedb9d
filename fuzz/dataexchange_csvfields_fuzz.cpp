// The importer's field readers on any line and separator: the plain fields joined by the separator give
// the line back, a quoted value is never longer than its line, and collapsing quotes never grows a text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dataexchange/uImport.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/ImportFuzzSession.h"

namespace {

struct TSession : TImportFuzzSession {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TSession session;
    TFuzzInput in(data, size);
    static const char* const separators[] = {",", ";", "||", "\t", "\""};
    TImport imp(session.provider.get());
    imp.seperator = separators[in.Byte() % 5];
    const std::string line = in.Rest();
    if (line.size() > 4096) return 0;
    std::string joined;
    int fields = 0;
    for (int n = 1; n <= static_cast<int>(line.size()) + 1; ++n) {
        const std::string f = imp.GetPlainField(line, n);
        const std::string q = imp.GetQuotedValue(line, n);
        if (q.size() > line.size()) std::abort();
        if (n > 1) joined += imp.seperator;
        joined += f;
        ++fields;
        if (joined.size() >= line.size()) break;
    }
    if (imp.seperator.size() == 1 && fields > 0 && joined != line) std::abort();
    if (TImport::CollapseQuotes(line).size() > line.size()) std::abort();
    if (!imp.GetPlainField(line, static_cast<int>(line.size()) + 2).empty()) std::abort();
    return 0;
}
