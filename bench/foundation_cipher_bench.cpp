// The field cipher on 1 MB of text against the raw library: EncryptStr beside AES-128-ECB of the same
// bytes (OpenSSL EVP) followed by a plain hex encode, DecryptStr beside a plain hex decode followed by
// the deciphering. The text is ASCII, as most field values are.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <string>

#include "bench/BenchRatio.h"
#include "foundation/uAES.h"

namespace {

// Freed memory stays in the process between iterations: on a virtual machine the first touch of fresh
// pages costs more than the work on them, and would be measured instead of either side.
const bool kKeepHeap = [] {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    return true;
}();

const std::string& Text() {
    static const std::string text = [] {
        std::string t;
        for (int i = 0; t.size() < 1024 * 1024; ++i)
            t += "Invoice line " + std::to_string(i) + ", amount 12.50; ";
        t.resize(1024 * 1024);
        t.back() = '.';  // the deciphered text is trimmed of blanks
        return t;
    }();
    return text;
}

const std::string kKey = "0123456789ABCDEF";

// The raw side: the length prefix in hex, then the zero-padded blocks through EVP in hex.
std::string RawEncrypt(const std::string& plain) {
    std::string in = plain;
    in.resize((in.size() + 15) / 16 * 16, '\0');
    std::string out(4 + in.size(), '\0');
    const auto n = static_cast<std::uint32_t>(plain.size());
    for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char*>(kKey.data()),
                       nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    int written = 0;
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data() + 4), &written,
                      reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
    EVP_CIPHER_CTX_free(ctx);
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string hex(out.size() * 2, '\0');
    for (size_t i = 0; i < out.size(); ++i) {
        const auto b = static_cast<unsigned char>(out[i]);
        hex[2 * i] = digits[b >> 4];
        hex[2 * i + 1] = digits[b & 15];
    }
    return hex;
}

std::string RawDecrypt(const std::string& hex) {
    static const auto values = [] {
        std::array<unsigned char, 256> t{};
        for (int c = 0; c < 10; ++c) t[static_cast<size_t>('0' + c)] = static_cast<unsigned char>(c);
        for (int c = 0; c < 6; ++c)
            t[static_cast<size_t>('A' + c)] = t[static_cast<size_t>('a' + c)] =
                static_cast<unsigned char>(10 + c);
        return t;
    }();
    auto value = [](char symbol) { return values[static_cast<unsigned char>(symbol)]; };
    std::string bytes(hex.size() / 2, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(value(hex[2 * i]) * 16 + value(hex[2 * i + 1]));
    std::string out(bytes.size() - 4, '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char*>(kKey.data()),
                       nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    int written = 0;
    EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &written,
                      reinterpret_cast<const unsigned char*>(bytes.data() + 4), static_cast<int>(out.size()));
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

void BM_EncryptStr1MB(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(EncryptStr(Text(), kKey));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Text().size()));
}
BENCHMARK(BM_EncryptStr1MB)->Unit(benchmark::kMillisecond);

void BM_RawEncrypt1MB(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(RawEncrypt(Text()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Text().size()));
}
BENCHMARK(BM_RawEncrypt1MB)->Unit(benchmark::kMillisecond);

void BM_DecryptStr1MB(benchmark::State& state) {
    const std::string hex = EncryptStr(Text(), kKey);
    if (DecryptStr(hex, kKey) != Text()) return state.SkipWithError("the text did not come back");
    for (auto _ : state) benchmark::DoNotOptimize(DecryptStr(hex, kKey));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Text().size()));
}
BENCHMARK(BM_DecryptStr1MB)->Unit(benchmark::kMillisecond);

void BM_RawDecrypt1MB(benchmark::State& state) {
    const std::string hex = RawEncrypt(Text());
    if (hex != EncryptStr(Text(), kKey)) return state.SkipWithError("the raw side enciphers differently");
    for (auto _ : state) benchmark::DoNotOptimize(RawDecrypt(hex));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Text().size()));
}
BENCHMARK(BM_RawDecrypt1MB)->Unit(benchmark::kMillisecond);

}  // namespace

QO_BENCH_RATIOS({"BM_EncryptStr1MB", "BM_RawEncrypt1MB"}, {"BM_DecryptStr1MB", "BM_RawDecrypt1MB"})
