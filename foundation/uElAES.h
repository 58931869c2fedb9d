#pragma once
// AES-128 block cipher over byte streams, whole 16-byte blocks in electronic-codebook order.
// A byte stream here is a byte string read from a position onwards (the source) and a byte string that
// grows at its end (the destination).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Exception.h"

class EAESError : public platform::Exception {
    using platform::Exception::Exception;
};

using TAESKey128 = std::array<std::uint8_t, 16>;

// Enciphers count bytes of source from position into dest, the last block zero-padded. A count of 0 takes
// the whole source from its start; a larger count is cut to the bytes left behind position. position is
// left behind the bytes read.
void AESStreamEncrypt(std::string_view source, std::size_t& position, std::int32_t count,
                      const TAESKey128& key, std::string& dest);

// Deciphers count bytes of source from position into dest (count as for AESStreamEncrypt); raises EAESError
// "Invalid buffer size for decryption" when count is not a multiple of 16.
void AESStreamDecrypt(std::string_view source, std::size_t& position, std::int32_t count,
                      const TAESKey128& key, std::string& dest);
