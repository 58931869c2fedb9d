// The service host's reading of a request's framing headers: the input is a request head (lines of
// "Name: value"; the first line, the request line, is passed over). Sound framing is one decimal
// Content-Length or a single chunked coding, never both.
#include <strings.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "servicehost/RequestFraming.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    in.Line();
    std::vector<std::pair<std::string, std::string>> headers;
    bool length = false, coding = false;
    for (std::string line = in.Line(); !line.empty() && line != "\r"; line = in.Line()) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        headers.emplace_back(line.substr(0, colon), line.substr(colon + 1));
        length = length || strcasecmp(headers.back().first.c_str(), "Content-Length") == 0;
        coding = coding || strcasecmp(headers.back().first.c_str(), "Transfer-Encoding") == 0;
    }
    const std::string fault = FramingFault(headers);
    if (length && coding && fault.empty()) __builtin_trap();
    return 0;
}
