#pragma once
// Text-like input for the compression benches: words from a small vocabulary with line ends, so that
// deflate and inflate have work to do. The same seed gives the same bytes in every bench.
#include <cstddef>
#include <random>
#include <string>

namespace benchtext {

inline std::string TextInput(std::size_t size) {
    static const char* words[] = {"select", "from", "where", "tstructs", "<field>", "</field>",
                                  "name",   "=",    "'x'",   "12345",    "caption", "\r\n"};
    std::mt19937 rng(42);
    std::string s;
    s.reserve(size + 16);
    while (s.size() < size) {
        s += words[rng() % 12];
        s += ' ';
    }
    s.resize(size);
    return s;
}

}  // namespace benchtext
