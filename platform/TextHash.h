#pragma once
// Hash and equality of names ignoring ASCII case, for maps looked up by any string or string_view
// (std::unordered_map<std::string, T, TextHash, TextEqual>), as SameText compares.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept {
        uint64_t h = 14695981039346656037ull;  // FNV-1a over the folded bytes
        for (unsigned char c : s)
            h = (h ^ static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c)) * 1099511628211ull;
        return static_cast<size_t>(h);
    }
};
struct TextEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
            if (x != y && (x | 32) != (y | 32)) return false;
            if (x != y && ((x | 32) < 'a' || (x | 32) > 'z')) return false;
        }
        return true;
    }
};

// `a` is the NUL-terminated `z` ignoring ASCII case (as TextEqual), without measuring `z` first.
inline bool SameTextZ(std::string_view a, const char* z) noexcept {
    for (size_t i = 0; i < a.size(); ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(z[i]);
        if (x == y) continue;  // z ends at a NUL, which no name holds
        if ((x | 32) != (y | 32) || (x | 32) < 'a' || (x | 32) > 'z') return false;
    }
    return z[a.size()] == 0;
}

}  // namespace platform
