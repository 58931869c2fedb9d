#pragma once
// Copies of the short texts values and names mostly are, without a call: column reads and date texts
// copy millions of them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace platform {

// Copies the `n` bytes (at least sizeof(Word), at most twice as many) at `from` to `to`, which may
// overlap: the first and the last Word, both loaded before either is stored.
template <typename Word>
inline void CopyTwoWords(char* to, const char* from, size_t n) {
    Word head, tail;
    std::memcpy(&head, from, sizeof(Word));
    std::memcpy(&tail, from + n - sizeof(Word), sizeof(Word));
    std::memcpy(to, &head, sizeof(Word));
    std::memcpy(to + n - sizeof(Word), &tail, sizeof(Word));
}

// Copies `n` bytes from `from` to `to`, which may overlap; texts up to 16 bytes without a call, longer
// ones through memmove.
inline void CopyShort(char* to, const char* from, size_t n) {
    if (n > 16) {
        std::memmove(to, from, n);
    } else if (n >= 8) {
        CopyTwoWords<uint64_t>(to, from, n);
    } else if (n >= 4) {
        CopyTwoWords<uint32_t>(to, from, n);
    } else if (n >= 2) {
        CopyTwoWords<uint16_t>(to, from, n);
    } else if (n == 1) {
        *to = *from;
    }
}

// Sets `to` to `from` (which may lie in `to`) in the buffer `to` already has: a text no longer than the
// current one is copied in place, without the calls of an assignment.
inline void AssignText(std::string& to, std::string_view from) {
    const size_t n = from.size();
    if (n > to.size()) {  // then `from` does not lie in `to`
        to.clear();
        to.append(from);
        return;
    }
    CopyShort(to.data(), from.data(), n);
    to.resize(n);  // no longer: the length set, without the checks of an erase
}

}  // namespace platform
