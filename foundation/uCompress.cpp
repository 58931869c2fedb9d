#include "foundation/uCompress.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "foundation/FileHelpers.h"
#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"

using namespace platform;
using foundation_files::FsPath;

namespace {

constexpr std::size_t kChunk = 64 * 1024;

void AppendPrefix(std::string& out, std::int64_t size) {
    if (size > INT32_MAX) throw Exception("Input too large for the size prefix");
    auto v = static_cast<std::uint32_t>(static_cast<std::int32_t>(size));
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::int32_t ReadPrefix(std::string_view data, std::size_t position) {
    if (position > data.size() || data.size() - position < 4) throw EInOutError("Stream read error");
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[position + i])) << (8 * i);
    return static_cast<std::int32_t>(v);
}

std::int64_t DefaultMaxUncompressedSize() {
    const char* setting = std::getenv("QO_MAX_UNCOMPRESSED_SIZE");
    std::int64_t bytes = 0;
    if (setting && platform::TryStrToInt64(setting, bytes) && bytes >= 0) return bytes;
    return std::int64_t{1} << 30;
}

// The announced size of the compressed form at position, within the limit; -1 when negative.
std::int32_t ReadCheckedPrefix(std::string_view data, std::size_t position) {
    const std::int32_t want = ReadPrefix(data, position);
    if (want > TCompress::MaxUncompressedSize)
        throw EInOutError("Uncompressed size " + std::to_string(want) + " exceeds the limit of " +
                          std::to_string(TCompress::MaxUncompressedSize) + " bytes");
    return want;
}

class Deflater {
public:
    Deflater() {
        if (deflateInit2(&zs_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw Exception("Compression initialisation failed");
    }
    ~Deflater() { deflateEnd(&zs_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Deflates input (finish: the last piece) and hands every produced piece to sink.
    template <class Sink>
    void Feed(std::string_view input, bool finish, Sink&& sink) {
        zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        zs_.avail_in = static_cast<uInt>(input.size());
        unsigned char out[kChunk];
        int rc;
        do {
            zs_.next_out = out;
            zs_.avail_out = sizeof out;
            rc = deflate(&zs_, finish ? Z_FINISH : Z_NO_FLUSH);
            if (rc == Z_STREAM_ERROR) throw Exception("Compression failed");
            sink(reinterpret_cast<const char*>(out), sizeof out - zs_.avail_out);
        } while (zs_.avail_out == 0 || (finish && rc != Z_STREAM_END));
    }

private:
    z_stream zs_{};
};

// Inflates the zlib stream in data into exactly want bytes, handed to sink piece by piece.
template <class Sink>
void InflateExactly(std::string_view data, std::int64_t want, Sink&& sink) {
    if (want <= 0) return;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) throw Exception("Decompression initialisation failed");
    std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&zs, inflateEnd);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    unsigned char out[kChunk];
    std::int64_t got = 0;
    while (got < want) {
        std::size_t room = static_cast<std::size_t>(std::min<std::int64_t>(sizeof out, want - got));
        zs.next_out = out;
        zs.avail_out = static_cast<uInt>(room);
        int rc = inflate(&zs, Z_NO_FLUSH);
        std::size_t produced = room - zs.avail_out;
        got += static_cast<std::int64_t>(produced);
        sink(reinterpret_cast<const char*>(out), produced);
        if (rc == Z_STREAM_END) break;
        if (rc == Z_BUF_ERROR && produced == 0) break;  // input exhausted
        if (rc != Z_OK && rc != Z_BUF_ERROR) throw Exception(zs.msg ? zs.msg : zError(rc));
    }
    if (got < want) throw EInOutError("Stream read error");
}

// The most one byte of a zlib stream can inflate to is a little over 1,032 bytes.
constexpr std::int64_t kMaxInflateRatio = 1033;
// What the prefix alone may make us take at once, beyond what the input could possibly inflate to.
constexpr std::int64_t kMaxFirstReserve = std::int64_t{64} << 20;

// Inflates the zlib stream in data into exactly want bytes, straight into the answered string. The first
// reservation is what the prefix announces, bounded by what data can inflate to and by kMaxFirstReserve
// (a damaged prefix takes no more than that); the string grows beyond it only as real output arrives.
// Answers, raises and stops where InflateExactly does.
std::string InflateToString(std::string_view data, std::int64_t want) {
    std::string out;
    if (want <= 0) return out;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) throw Exception("Decompression initialisation failed");
    std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&zs, inflateEnd);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    const std::int64_t possible = static_cast<std::int64_t>(data.size()) * kMaxInflateRatio + 64;
    out.resize(static_cast<std::size_t>(std::min({want, possible, kMaxFirstReserve})));
    std::size_t got = 0;
    for (;;) {
        if (got == out.size()) {
            if (static_cast<std::int64_t>(got) >= want) break;
            out.resize(
                static_cast<std::size_t>(std::min<std::int64_t>(want, static_cast<std::int64_t>(got) * 2)));
        }
        const std::size_t room = std::min<std::size_t>(out.size() - got, UINT_MAX);
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + got);
        zs.avail_out = static_cast<uInt>(room);
        const int rc = inflate(&zs, Z_NO_FLUSH);
        const std::size_t produced = room - zs.avail_out;
        got += produced;
        if (rc == Z_STREAM_END) break;
        if (rc == Z_BUF_ERROR && produced == 0) break;  // input exhausted
        if (rc != Z_OK && rc != Z_BUF_ERROR) throw Exception(zs.msg ? zs.msg : zError(rc));
    }
    if (static_cast<std::int64_t>(got) < want) throw EInOutError("Stream read error");
    out.resize(got);
    return out;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(FsPath(path), std::ios::binary);
    if (!in) throw EInOutError("Cannot open file " + path);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw EInOutError("Cannot read file " + path);
    return data;
}

// Position of the file-name part (behind the last "\" or "/").
std::size_t FileNameStart(const std::string& path) {
    std::size_t sep = path.find_last_of("\\/");
    return sep == std::string::npos ? 0 : sep + 1;
}

}  // namespace

std::int64_t TCompress::MaxUncompressedSize = DefaultMaxUncompressedSize();

void TCompress::CompressFile(const std::string& inFile, const std::string& OutFile) {
    try {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(FsPath(inFile), ec)) return;
        std::ifstream in(FsPath(inFile), std::ios::binary);
        if (!in) return;
        std::ofstream out(FsPath(OutFile), std::ios::binary | std::ios::trunc);
        if (!out) return;
        std::string prefix;
        AppendPrefix(prefix, static_cast<std::int64_t>(std::filesystem::file_size(FsPath(inFile))));
        out.write(prefix.data(), static_cast<std::streamsize>(prefix.size()));
        Deflater deflater;
        auto sink = [&out](const char* bytes, std::size_t count) {
            out.write(bytes, static_cast<std::streamsize>(count));
        };
        std::vector<char> buffer(kChunk);
        while (in) {
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            std::size_t n = static_cast<std::size_t>(in.gcount());
            deflater.Feed(std::string_view(buffer.data(), n), !in, sink);
        }
    } catch (const std::exception&) {
        // A failed compression leaves the output as far as it got.
    }
}

std::string TCompress::CompressBytes(std::string_view inFile) {
    std::string out;
    out.reserve(16 + inFile.size() / 3);
    AppendPrefix(out, static_cast<std::int64_t>(inFile.size()));
    Deflater deflater;
    auto sink = [&out](const char* bytes, std::size_t count) { out.append(bytes, count); };
    constexpr std::size_t kFeed = 1 << 30;
    std::size_t done = 0;
    do {
        std::size_t n = std::min(kFeed, inFile.size() - done);
        deflater.Feed(inFile.substr(done, n), done + n == inFile.size(), sink);
        done += n;
    } while (done < inFile.size());
    return out;
}

std::string TCompress::DecompressBytes(std::string_view inFile, std::size_t position) {
    const std::int32_t want = ReadCheckedPrefix(inFile, position);
    if (want < 0) throw EInOutError("Stream read error");
    return InflateToString(inFile.substr(position + 4), want);
}

std::string TCompress::DecompressText(std::string_view inFile, bool utfdecode, std::size_t position) {
    std::string bytes = DecompressBytes(inFile, position);
    if (utfdecode || IsValidUtf8(bytes)) return bytes;
    return AnsiToUtf8(bytes);
}

std::string TCompress::DecompressAnsiText(std::string_view inFile, std::size_t position) {
    return CodePageToUtf8(DecompressBytes(inFile, position), "WINDOWS-1252");
}

namespace {

std::unique_ptr<TStringStream> TextStream(const std::string& bytes, const std::string& encoding) {
    auto stream = std::make_unique<TStringStream>(std::string(), encoding);
    stream->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return stream;
}

std::size_t StreamPosition(TStream& stream) {
    return static_cast<std::size_t>(stream.Position());
}

}  // namespace

std::unique_ptr<TMemoryStream> TCompress::CompressStream(TMemoryStream& inFile) {
    std::string packed = CompressBytes(inFile.Bytes());
    auto out = std::make_unique<TMemoryStream>();
    out->WriteBuffer(packed.data(), static_cast<std::int64_t>(packed.size()));
    return out;
}

std::unique_ptr<TStringStream> TCompress::CompressStream(TStringStream& inFile) {
    return TextStream(CompressBytes(inFile.Bytes()), AnsiCodePage());
}

std::unique_ptr<TStringStream> TCompress::DecompressStream(TStringStream& inFile, bool utfdecode) {
    std::string bytes = DecompressBytes(inFile.Bytes(), StreamPosition(inFile));
    bool utf8 = utfdecode || IsValidUtf8(bytes);
    return TextStream(bytes, utf8 ? std::string("UTF-8") : AnsiCodePage());
}

std::unique_ptr<TStringStream> TCompress::DecompressAnsiStream(TStringStream& inFile) {
    return TextStream(DecompressBytes(inFile.Bytes(), StreamPosition(inFile)), "WINDOWS-1252");
}

void TCompress::DecompressFile(const std::string& inFile, const std::string& OutFile) {
    try {
        std::error_code ec;
        if (!std::filesystem::exists(FsPath(OutFile), ec)) std::ofstream(FsPath(OutFile), std::ios::binary);
        std::string data = ReadWholeFile(inFile);
        std::int32_t want = ReadCheckedPrefix(data, 0);
        std::ofstream out(FsPath(OutFile), std::ios::binary | std::ios::trunc);
        if (!out || want < 0) return;
        InflateExactly(std::string_view(data).substr(4), want, [&out](const char* bytes, std::size_t count) {
            out.write(bytes, static_cast<std::streamsize>(count));
        });
    } catch (const std::exception&) {
        // A missing or damaged input leaves the output as far as it got.
    }
}

bool CheckIfCompressedFile(const std::string& PFileName) {
    return PFileName.compare(FileNameStart(PFileName), 3, "c__") == 0;
}

std::string DeCompressFile(const std::string& PFileName) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(FsPath(PFileName), ec)) return PFileName;
    std::size_t start = FileNameStart(PFileName);
    std::string name = PFileName.substr(start);
    std::string target = PFileName.substr(0, start) + (name.size() > 3 ? name.substr(3) : std::string());
    TCompress().DecompressFile(PFileName, target);
    return target;
}
