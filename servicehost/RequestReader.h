#pragma once
// One reading of the requests a client sends on a connection: HTTP/1.1 message syntax and framing as a
// strict recipient reads them. Each request head is read whole and checked before any of its body is read;
// a sound one is passed on in one form (its request line with an origin-form target and HTTP/1.0 or
// HTTP/1.1, one Host header, every other header as "Name:value" without white space around the value, one
// Content-Length or a single chunked coding), its body as sent, chunks in one form as well, so that the
// HTTP layer behind frames every request exactly as it is read here. The one form of a head is never longer
// than the limit of the head as sent. The reading is the same whatever pieces the bytes arrive in. A
// request that is not sound is refused with a status and a reason, and nothing after it is read: a line not
// ended by CR LF, a header name that is no token (white space before the colon), a header folded onto the
// next line, a control character in a header, lengths that are not one decimal length, a length beside a
// coding or codings other than a single chunked (empty items of a list are passed over), a malformed chunk,
// a chunk or trailer line longer than its limit, no Host header or more than one, a head larger than the
// limit or of more than 100 lines. A higher minor version of HTTP/1 is read as HTTP/1.1.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TRequestReader {
public:
    explicit TRequestReader(size_t maxHead = kMaxHead, size_t maxLine = kMaxLine)
        : maxHead_(maxHead), maxLine_(maxLine) {}

    // The most bytes a request head (its request line, header lines and blank line) may take.
    static constexpr size_t kMaxHead = 32 * 1024;
    // The most bytes a chunk line or a trailer line (its CR LF included) may take.
    static constexpr size_t kMaxLine = 4096;

    // Reads the next bytes the client sent and appends what the HTTP layer is to read of them to `out`;
    // false once a request is refused, and on every later call (nothing more is read).
    bool Read(std::string_view in, std::string& out);

    // Whether the next byte begins or continues a request head (no body is being read).
    bool InHead() const { return state_ == TState::Head; }
    // The bytes of the request head under way (0 between requests).
    size_t HeadBytes() const { return head_.size(); }
    // The request heads passed on so far.
    int64_t Heads() const { return heads_; }

    bool Refused() const { return state_ == TState::Refused; }
    // Whether the refused request's head had been passed on (its body was not sound).
    bool RefusedInBody() const { return refusedInBody_; }
    // The refusal's status (400, 431 or 505) and reason, a sentence of its own.
    int RefusalStatus() const { return status_; }
    const std::string& RefusalReason() const { return reason_; }

private:
    enum class TState { Head, Body, ChunkLine, ChunkData, ChunkEnd, Trailer, Refused };

    bool ReadHead(std::string_view& in, std::string& out);
    // Passes on what `in` holds of the body or chunk bytes left; true once none are left.
    bool PassBytes(std::string_view& in, std::string& out);
    // Reads a chunk or trailer line (`what`) into line_; true once it is whole.
    bool ReadLine(std::string_view& in, const char* what);
    // Checks a whole head (without its blank line) and writes its one form; false when it is refused.
    bool PassHead(std::string_view head, std::string& out);
    bool PassChunkLine(const std::string& line, std::string& out);
    bool PassTrailerLine(const std::string& line);
    bool Refuse(int status, std::string reason);
    void EndRequest();

    size_t maxHead_, maxLine_;
    TState state_ = TState::Head;
    std::string head_;    // the head under way, as sent
    std::string line_;    // a chunk line, a chunk's CR LF or a trailer line under way
    size_t scanned_ = 0;  // the bytes of head_ already checked for line ends
    uint64_t left_ = 0;   // the body or chunk bytes still to pass on
    size_t trailer_ = 0;  // the bytes of the trailer section so far
    int64_t heads_ = 0;
    bool refusedInBody_ = false;
    int status_ = 0;
    std::string reason_;
};
