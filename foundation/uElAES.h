#pragma once
// AES-128 block cipher over byte streams, whole 16-byte blocks in electronic-codebook order.
// The operations come for platform streams and for byte strings (a source read from a position onwards
// and a destination that grows at its end).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Exception.h"
#include "platform/Streams.h"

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

// The same on streams, from the source's position into the destination's position. A short read or write
// raises "Stream read error" / "Stream write error".
void AESStreamEncrypt(platform::TStream& source, std::int32_t count, const TAESKey128& key,
                      platform::TStream& dest);
void AESStreamDecrypt(platform::TStream& source, std::int32_t count, const TAESKey128& key,
                      platform::TStream& dest);
