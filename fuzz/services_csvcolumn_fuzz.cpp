// The column reader of the grid import, over lines of files a user supplies: the first byte chooses the
// column (from -8), the first line (after it) is the separator, the rest the line. Each column is a piece
// of the line; with a one-character separator the columns joined by it give the line back, and the
// column after the last is empty; any other separator, or a column below 1, gives nothing.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzInput.h"
#include "services/ActionTaskNodes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    const int column = static_cast<int>(in.Byte() % 24) - 8;
    const std::string sep = in.Line();
    const std::string line = in.Rest();
    const std::string one = actiontasks::GetCSVColumn(line, sep, column);
    if ((column < 1 || sep.size() != 1) && !one.empty()) abort();
    if (line.find(one) == std::string::npos) abort();
    if (sep.size() != 1) return 0;
    size_t columns = 1;
    for (const char c : line) columns += c == sep[0] ? 1 : 0;
    std::string joined;
    for (size_t k = 1; k <= columns; ++k) {
        const std::string part = actiontasks::GetCSVColumn(line, sep, static_cast<int>(k));
        if (part.find(sep[0]) != std::string::npos) abort();
        joined += (k > 1 ? sep : "") + part;
    }
    if (joined != line) abort();
    if (!actiontasks::GetCSVColumn(line, sep, static_cast<int>(columns + 1)).empty()) abort();
    return 0;
}
