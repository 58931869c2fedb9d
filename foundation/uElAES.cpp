/*
 * Runs AES-128 in ECB mode through OpenSSL, for byte strings and for platform streams. Each public
 * function first settles its byte count with EffectiveCount. The string versions pass whole blocks
 * to RunBlocks; the stream versions go through StreamBlocks, which calls the string versions piece
 * by piece. ECB blocks do not depend on each other, so a fresh context for each piece gives the
 * same bytes as one long pass. Decryption returns the zero padding along with the data.
 */
#include "foundation/uElAES.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace {

// Lets unique_ptr free the context on the throwing paths too.
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// One ECB pass over whole blocks; encrypt selects the forward or the inverse cipher.
void RunBlocks(const TAESKey128& key, bool encrypt, const unsigned char* in, std::size_t length,
               std::string& dest) {
    if (length == 0) return;
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx ||
        EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key.data(), nullptr, encrypt ? 1 : 0) != 1)
        throw EAESError("AES initialisation failed");
    // With OpenSSL's default padding, decryption would hold back the last block and the written
    // check below would fail. Without it, whole blocks come out at once and no final call is
    // needed.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    std::size_t start = dest.size();
    dest.resize(start + length);
    // Taken after the resize, which may move the buffer.
    auto* out = reinterpret_cast<unsigned char*>(dest.data() + start);
    // EVP_CipherUpdate counts in int; feed large inputs in slices of whole blocks.
    constexpr std::size_t kSlice = 1 << 24;
    std::size_t done = 0;
    while (done < length) {
        std::size_t n = std::min(kSlice, length - done);
        int written = 0;
        if (EVP_CipherUpdate(ctx.get(), out + done, &written, in + done, static_cast<int>(n)) != 1 ||
            static_cast<std::size_t>(written) != n)
            throw EAESError("AES block operation failed");
        done += n;
    }
}

// Count rule shared by both directions: 0 means the whole source from its start, otherwise at most the
// bytes left behind the position.
std::size_t EffectiveCount(std::string_view source, std::size_t& position, std::int32_t count) {
    // For 40 bytes at position 10, a count of 20 gives 20, 50 is cut to 30, and 0 gives 40 with
    // position back at 0. A negative count gives 0.
    if (count == 0) {
        position = 0;
        return source.size();
    }
    std::size_t left = position < source.size() ? source.size() - position : 0;
    if (count < 0) return 0;
    return std::min<std::size_t>(static_cast<std::size_t>(count), left);
}

}  // namespace

void AESStreamEncrypt(std::string_view source, std::size_t& position, std::int32_t count,
                      const TAESKey128& key, std::string& dest) {
    std::size_t n = EffectiveCount(source, position, count);
    const auto* in = reinterpret_cast<const unsigned char*>(source.data() + position);
    // For n = 20, 16 bytes go through directly and the other 4 are filled up with 12 zeros, giving
    // 32 bytes of output. An n of 32 adds no extra block.
    std::size_t whole = n - n % 16;
    RunBlocks(key, true, in, whole, dest);
    if (n % 16 != 0) {
        unsigned char last[16] = {};
        std::copy(in + whole, in + n, last);
        RunBlocks(key, true, last, 16, dest);
    }
    position += n;
}

void AESStreamDecrypt(std::string_view source, std::size_t& position, std::int32_t count,
                      const TAESKey128& key, std::string& dest) {
    std::size_t n = EffectiveCount(source, position, count);
    if (n % 16 != 0) throw EAESError("Invalid buffer size for decryption");
    RunBlocks(key, false, reinterpret_cast<const unsigned char*>(source.data() + position), n, dest);
    position += n;
}

namespace {

std::int64_t EffectiveCount(platform::TStream& source, std::int32_t count) {
    if (count == 0) {
        source.SetPosition(0);
        return source.Size();
    }
    if (count < 0) return 0;
    return std::max<std::int64_t>(0, std::min<std::int64_t>(count, source.Size() - source.Position()));
}

// Runs whole blocks through the cipher in pieces, so that the memory used does not grow with the input.
void StreamBlocks(platform::TStream& source, std::int64_t count, const TAESKey128& key, bool encrypt,
                  platform::TStream& dest) {
    // Must stay a multiple of 16: then only the last piece can be partial, and zero padding cannot
    // land in the middle of the output.
    constexpr std::int64_t kPiece = 64 * 1024;
    std::string in, out;
    while (count > 0) {
        std::int64_t n = std::min(count, kPiece);
        in.resize(static_cast<std::size_t>(n));
        source.ReadBuffer(in.data(), n);
        out.clear();
        std::size_t position = 0;
        if (encrypt)
            AESStreamEncrypt(in, position, static_cast<std::int32_t>(n), key, out);
        else
            AESStreamDecrypt(in, position, static_cast<std::int32_t>(n), key, out);
        dest.WriteBuffer(out.data(), static_cast<std::int64_t>(out.size()));
        count -= n;
    }
}

}  // namespace

void AESStreamEncrypt(platform::TStream& source, std::int32_t count, const TAESKey128& key,
                      platform::TStream& dest) {
    StreamBlocks(source, EffectiveCount(source, count), key, true, dest);
}

void AESStreamDecrypt(platform::TStream& source, std::int32_t count, const TAESKey128& key,
                      platform::TStream& dest) {
    std::int64_t n = EffectiveCount(source, count);
    // Tested on the whole count before the first piece, so a bad length raises with nothing
    // written to dest.
    if (n % 16 != 0) throw EAESError("Invalid buffer size for decryption");
    StreamBlocks(source, n, key, false, dest);
}
