#pragma once
// Size-prefixed compression: a signed 32-bit little-endian count of the uncompressed bytes followed by one
// zlib stream (default level, 32 KiB window) holding exactly those bytes. Definition files travel in this
// form under the "c__" name prefix. The stream operations have byte-string forms beside them; a text
// result of those is UTF-8.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Streams.h"

class TCompress {
public:
    // The most bytes one compressed form may inflate to: QO_MAX_UNCOMPRESSED_SIZE (bytes), else 1 GiB. A
    // size prefix announcing more is refused before anything is inflated, with EInOutError
    // "Uncompressed size N exceeds the limit of M bytes".
    static std::int64_t MaxUncompressedSize;

    // Writes OutFile as the compressed form of inFile; nothing happens when inFile does not exist. Never
    // raises: a failure may leave a partial OutFile.
    void CompressFile(const std::string& inFile, const std::string& OutFile);

    // The compressed form of the whole of inFile, from its first byte. Raises on failure.
    static std::string CompressBytes(std::string_view inFile);

    // The uncompressed bytes of the compressed form starting at position of inFile. Raises "Stream read
    // error" when fewer bytes inflate than the prefix announces, zlib's message on damaged data, and the
    // limit's error above MaxUncompressedSize. The bytes inflate straight into the answer, sized up front
    // to the prefix as far as the input could inflate to that much and at most 64 MiB; beyond that memory
    // grows with what actually inflates.
    static std::string DecompressBytes(std::string_view inFile, std::size_t position = 0);

    // The uncompressed content as text: taken as UTF-8 when utfdecode is True; otherwise in the system's
    // default text encoding (UTF-8 when the bytes are valid UTF-8, else the ANSI code page).
    static std::string DecompressText(std::string_view inFile, bool utfdecode, std::size_t position = 0);

    // The uncompressed content decoded from code page 1252, whatever the ANSI setting.
    static std::string DecompressAnsiText(std::string_view inFile, std::size_t position = 0);

    // The compressed form of the whole of inFile (whatever its position), as a new stream owned by the
    // caller and positioned at its end. A string stream gives a string stream in the ANSI code page.
    std::unique_ptr<platform::TMemoryStream> CompressStream(platform::TMemoryStream& inFile);
    std::unique_ptr<platform::TStringStream> CompressStream(platform::TStringStream& inFile);

    // The uncompressed content of the compressed form at the position of inFile, as a new string stream
    // positioned at its end: UTF-8 when utfdecode is True, else as DecompressText decides. Raises as
    // DecompressBytes does.
    std::unique_ptr<platform::TStringStream> DecompressStream(platform::TStringStream& inFile,
                                                              bool utfdecode);
    // The same, its text in code page 1252.
    static std::unique_ptr<platform::TStringStream> DecompressAnsiStream(platform::TStringStream& inFile);

    // Writes OutFile as the uncompressed content of inFile. OutFile is created empty first when missing;
    // never raises.
    void DecompressFile(const std::string& inFile, const std::string& OutFile);
};

// True when the file-name part of PFileName begins with "c__" (case-sensitive).
bool CheckIfCompressedFile(const std::string& PFileName);

// Decompresses an existing PFileName into the same folder under its file name without its first three
// characters and answers that path; answers PFileName itself when the file does not exist.
std::string DeCompressFile(const std::string& PFileName);
