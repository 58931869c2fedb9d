// The framing headers of a request: Content-Length and Transfer-Encoding.
#include "servicehost/RequestFraming.h"

#include <strings.h>

#include "platform/Strings.h"

using namespace platform;

namespace {

// The comma-separated items of every value, trimmed, in order (empty items kept).
std::vector<std::string> Items(const std::vector<std::string>& values) {
    std::vector<std::string> items;
    for (const std::string& value : values) {
        size_t from = 0;
        for (;;) {
            const size_t comma = value.find(',', from);
            // The item is stored before the test for a comma, so even an empty value gives one
            // item. FramingFault relies on this when it calls back() and front() without asking
            // whether the list is empty.
            items.push_back(
                Trim(value.substr(from, comma == std::string::npos ? std::string::npos : comma - from)));
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
    }
    return items;
}

// Eighteen digits at most, so that the number fits a 64-bit integer.
bool Decimal(const std::string& s) {
    return !s.empty() && s.size() <= 18 && s.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

std::string FramingFault(const std::vector<std::pair<std::string, std::string>>& headers) {
    std::vector<std::string> lengths, codings;
    for (const auto& [name, value] : headers) {
        if (strcasecmp(name.c_str(), "Content-Length") == 0) lengths.push_back(value);
        if (strcasecmp(name.c_str(), "Transfer-Encoding") == 0) codings.push_back(value);
    }
    if (!lengths.empty() && !codings.empty()) return "Content-Length together with Transfer-Encoding";
    if (!codings.empty()) {
        const std::vector<std::string> items = Items(codings);
        // "chunked, gzip" fails here, because its last coding is not chunked; "gzip, chunked"
        // passes here and fails at the count below.
        if (strcasecmp(items.back().c_str(), "chunked") != 0)
            return "Transfer-Encoding does not end in chunked";
        if (items.size() > 1) return "Transfer-Encoding other than chunked";
    }
    if (!lengths.empty()) {
        const std::vector<std::string> items = Items(lengths);
        // Repeated lengths are compared as text: "5, 5" is accepted as one length, while "5, 05"
        // is refused although both mean five.
        for (const std::string& item : items)
            if (!Decimal(item) || item != items.front()) return "Content-Length is not one decimal length";
    }
    return {};
}
