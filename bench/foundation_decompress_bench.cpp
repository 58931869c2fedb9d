// Inflating the size-prefixed compressed form (TCompress::DecompressBytes) beside the raw library on the
// same bytes: the prefix read by hand, a string of that size and one zlib uncompress into it. Inputs of
// 100 KB and 1 MB of text-like data, in alternating rounds (bench/BenchRounds.h; --rounds=N,
// --iterations=N).
#include <malloc.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "bench/BenchRounds.h"
#include "bench/BenchText.h"
#include "foundation/uCompress.h"

namespace {

using benchtext::TextInput;

// Freed memory stays in the process between iterations, for both sides: on a virtual machine the first
// touch of fresh pages costs more than the work on them, and whether a freed block of a megabyte goes back
// to the system depends on the sizes freed before it, not on the code measured.
const bool kKeepHeap = [] {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    return true;
}();

std::string RawDecompress(const std::string& packed) {
    const std::uint32_t n = static_cast<std::uint8_t>(packed[0]) | static_cast<std::uint8_t>(packed[1]) << 8 |
                            static_cast<std::uint8_t>(packed[2]) << 16 |
                            static_cast<std::uint32_t>(static_cast<std::uint8_t>(packed[3])) << 24;
    std::string out(n, '\0');
    uLongf len = n;
    uncompress(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(packed.data() + 4),
               static_cast<uLong>(packed.size() - 4));
    out.resize(len);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const benchrounds::Options options = benchrounds::ParseOptions(argc, argv);
    int failures = 0;
    for (const std::size_t size : {std::size_t{100} << 10, std::size_t{1} << 20}) {
        const std::string plain = TextInput(size);
        const std::string packed = TCompress::CompressBytes(plain);
        if (TCompress::DecompressBytes(packed) != plain || RawDecompress(packed) != plain) {
            std::printf("%zu bytes: a side did not give the input back\n", size);
            ++failures;
            continue;
        }
        const std::string label = "DecompressBytes " + std::to_string(size >> 10) + " KB";
        std::size_t sink = 0;
        benchrounds::Compare(
            label.c_str(), options, size < (1 << 20) ? 200 : 20,
            [&] { sink += TCompress::DecompressBytes(packed).size(); },
            [&] { sink += RawDecompress(packed).size(); });
        if (sink == 0) ++failures;
    }
    return failures;
}
