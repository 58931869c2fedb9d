#pragma once
// Tests on eight bytes read as one word, for scanners that skip plain runs of text eight bytes at a time.
// Each answers whether ANY byte of the word passes (not which one): exact for that question.
#include <cstdint>

namespace platform {

inline constexpr uint64_t kByteOnes = 0x0101010101010101ULL;
inline constexpr uint64_t kByteHighs = 0x8080808080808080ULL;

// Non-zero when a byte of `word` is below `n` (n at most 0x80).
constexpr uint64_t BytesBelow(uint64_t word, uint64_t n) {
    return (word - kByteOnes * n) & ~word & kByteHighs;
}

// Non-zero when a byte of `word` equals `c`.
constexpr uint64_t BytesEqual(uint64_t word, unsigned char c) {
    return BytesBelow(word ^ (kByteOnes * c), 1);
}

}  // namespace platform
