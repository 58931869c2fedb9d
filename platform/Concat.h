#pragma once
// Concat joins pieces of text into one new string, each appended in place. It stands where a chain of
// operator+ would start with a literal and a temporary string ("(" + Quoted(name) + ")"): libstdc++ then
// inserts the literal at the front of the temporary, and g++ 12 at -O3 reports a false
// -Wstringop-overflow on that insert (a copy bound "exceeding the maximum object size").
#include <string>
#include <string_view>

namespace platform {

template <typename... Pieces>
std::string Concat(const Pieces&... pieces) {
    std::string out;
    out.reserve((std::string_view(pieces).size() + ... + 0));
    (out.append(std::string_view(pieces)), ...);
    return out;
}

}  // namespace platform
