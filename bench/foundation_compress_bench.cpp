// Size-prefixed compression and the field cipher on inputs from 100 KB to 5 MB.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/BenchText.h"
#include "foundation/uAES.h"
#include "foundation/uCompress.h"

namespace {

using benchtext::TextInput;

// The input is built before the loop, so only CompressBytes is timed. The byte rate counts the
// requested plain size, not the smaller or larger result, which lets it be compared with the
// decompress rate.
void BM_CompressStream(benchmark::State& state) {
    std::string input = TextInput(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(TCompress::CompressBytes(input));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_DecompressStream(benchmark::State& state) {
    // Packing happens once, outside the timed loop. The rate again counts plain bytes coming out,
    // not packed bytes read.
    std::string packed = TCompress::CompressBytes(TextInput(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(TCompress::DecompressText(packed, true));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_EncryptStr(benchmark::State& state) {
    std::string input = TextInput(static_cast<std::size_t>(state.range(0)));
    std::string key = FieldCipherKey();
    // DoNotOptimize keeps the compiler from dropping a call whose result is otherwise unused.
    for (auto _ : state) benchmark::DoNotOptimize(EncryptStr(input, key));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_DecryptStr(benchmark::State& state) {
    std::string key = FieldCipherKey();
    // Encrypted with the same key that the loop decrypts with. The rate is per plain byte, not per
    // character of this string.
    std::string hex = EncryptStr(TextInput(static_cast<std::size_t>(state.range(0))), key);
    for (auto _ : state) benchmark::DoNotOptimize(DecryptStr(hex, key));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

// The three sizes are 102,400, 1,048,576 and 5,242,880 bytes, the same for all four benchmarks.
BENCHMARK(BM_CompressStream)->Arg(100 << 10)->Arg(1 << 20)->Arg(5 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecompressStream)->Arg(100 << 10)->Arg(1 << 20)->Arg(5 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncryptStr)->Arg(100 << 10)->Arg(1 << 20)->Arg(5 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecryptStr)->Arg(100 << 10)->Arg(1 << 20)->Arg(5 << 20)->Unit(benchmark::kMillisecond);
