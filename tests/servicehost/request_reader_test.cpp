// The one reading of a connection's requests: sound requests are passed on in one form (absolute targets
// as paths with their authority as the Host, headers without white space around their values, one length
// or a single chunked coding, chunks without extensions, a higher minor version as HTTP/1.1), never longer
// than the head's limit, whatever pieces they arrive in; heads that a strict recipient refuses are refused
// with their status and reason before anything after them is read, whatever pieces they arrive in (a
// chunk or trailer line over its limit too, whether or not its first piece holds its end).
#include "servicehost/RequestReader.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Strings.h"

namespace {

const std::string kHead = "POST /soap/KMVTStruct HTTP/1.1\r\nHost: h\r\n";
const std::string kOut = "POST /soap/KMVTStruct HTTP/1.1\r\nHost:h\r\n";  // its one form

struct TReading {
    std::string out;
    int status = 0;
    std::string reason;
    int64_t heads = 0;
};

TReading ReadAll(const std::string& bytes, size_t piece) {
    TRequestReader reader;
    TReading r;
    for (size_t at = 0; at < bytes.size(); at += piece)
        if (!reader.Read(std::string_view(bytes).substr(at, piece), r.out)) break;
    r.status = reader.RefusalStatus();
    r.reason = reader.RefusalReason();
    r.heads = reader.Heads();
    return r;
}

// A head of exactly `size` bytes: `first`, header lines "X-N:vvv..." (no blank after the colon; the last
// takes what is left), the blank line.
std::string HeadOfSize(const std::string& first, size_t size) {
    std::string head = first;
    for (int n = 0;; ++n) {
        const std::string name = "X-" + std::to_string(n) + ":";
        const size_t left = size - 2 - head.size();
        if (left < 1000) return head + name + std::string(left - name.size() - 2, 'v') + "\r\n\r\n";
        head += name + std::string(400, 'v') + "\r\n";
    }
}

TEST(RequestReader, SoundRequestsArePassedOnInOneForm) {
    const std::string chunkedBody = "5\r\nhello\r\n0\r\n\r\n";
    const std::string longChunkLine = "5;" + std::string(4092, 'e') + "\r\nhello\r\n0\r\n\r\n";  // 4096
    const std::string atLimit = HeadOfSize(kHead, TRequestReader::kMaxHead);
    const struct {
        const char* form;
        std::string in, out;
    } cases[] = {
        {"a length", kHead + "Content-Length: 5\r\n\r\nhello", kOut + "Content-Length:5\r\n\r\nhello"},
        {"the same length twice, and as a list",
         kHead + "content-length: 05\r\nContent-Length: 05, 05\r\n\r\nhello",
         kOut + "Content-Length:5\r\n\r\nhello"},
        {"white space around values", kHead + "X-A:\t a b \t\r\nContent-Length: 5 \r\n\r\nhello",
         kOut + "X-A:a b\r\nContent-Length:5\r\n\r\nhello"},
        {"chunks with extensions and trailers",
         kHead + "Transfer-Encoding:  Chunked\t\r\n\r\n5 ; a=b;c=\"d;\\\"e\"\r\nhello\r\n0\r\nX-T: 1\r\n\r\n",
         kOut + "Transfer-Encoding:chunked\r\n\r\n" + chunkedBody},
        // Empty items of a list are passed over (RFC 9110, 5.6.1).
        {"chunked and an empty item after it", kHead + "Transfer-Encoding: chunked,\r\n\r\n" + chunkedBody,
         kOut + "Transfer-Encoding:chunked\r\n\r\n" + chunkedBody},
        {"empty items before chunked", kHead + "Transfer-Encoding: , ,chunked\r\n\r\n" + chunkedBody,
         kOut + "Transfer-Encoding:chunked\r\n\r\n" + chunkedBody},
        {"a length and an empty item", kHead + "Content-Length: ,5,\r\n\r\nhello",
         kOut + "Content-Length:5\r\n\r\nhello"},
        {"a chunk line of 4096 bytes", kHead + "Transfer-Encoding: chunked\r\n\r\n" + longChunkLine,
         kOut + "Transfer-Encoding:chunked\r\n\r\n" + chunkedBody},
        {"a trailer line of 4096 bytes",
         kHead + "Transfer-Encoding: chunked\r\n\r\n0\r\nX-T:" + std::string(4090, 't') + "\r\n\r\n",
         kOut + "Transfer-Encoding:chunked\r\n\r\n0\r\n\r\n"},
        {"an absolute target", "GET http://qo.example:8055/wsdl/KMVTStruct?x HTTP/1.1\r\nHost: other\r\n\r\n",
         "GET /wsdl/KMVTStruct?x HTTP/1.1\r\nHost:qo.example:8055\r\n\r\n"},
        {"an absolute target without a path", "GET HTTPS://a HTTP/1.1\r\nHost: a\r\n\r\n",
         "GET / HTTP/1.1\r\nHost:a\r\n\r\n"},
        {"HTTP/1.0 without Host", "GET / HTTP/1.0\r\n\r\n", "GET / HTTP/1.0\r\n\r\n"},
        // A higher minor version of HTTP/1 is served as HTTP/1.1 (RFC 9110, 2.5).
        {"HTTP/1.2", "GET / HTTP/1.2\r\nHost: h\r\n\r\n", "GET / HTTP/1.1\r\nHost:h\r\n\r\n"},
        {"HTTP/1.9 with chunks",
         "POST / HTTP/1.9\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n" + chunkedBody,
         "POST / HTTP/1.1\r\nHost:h\r\nTransfer-Encoding:chunked\r\n\r\n" + chunkedBody},
        {"empty lines before a request line, two requests in a row",
         "\r\n\r\n" + kHead + "Content-Length: 1\r\n\r\nx\r\n" + kHead + "\r\n",
         kOut + "Content-Length:1\r\n\r\nx" + kOut + "\r\n"},
        // A head at its limit whose lines have no blank after the colon: its one form is as long.
        {"a head of 32768 bytes", atLimit, platform::StringReplace(atLimit, kHead, kOut)},
    };
    ASSERT_EQ(atLimit.size(), TRequestReader::kMaxHead);
    for (const auto& c : cases)
        for (const size_t piece : {c.in.size(), size_t{1}, size_t{7}, size_t{4096}}) {
            const TReading r = ReadAll(c.in, piece);
            EXPECT_EQ(r.out, c.out) << c.form << ", pieces of " << piece;
            EXPECT_EQ(r.status, 0) << c.form << ": " << r.reason;
        }
}

TEST(RequestReader, UnsoundRequestsAreRefusedBeforeTheirBody) {
    const std::string get = "GET /wsdl/KMVTStruct HTTP/1.1\r\nHost: h\r\n\r\n";  // a body that is a request
    const std::string length = "Content-Length: " + std::to_string(get.size());
    const std::string framing = "Bad request framing: ", bad = "Bad request: ";
    const struct {
        const char* form;
        std::string in;
        int status;
        std::string reason;
    } cases[] = {
        {"a blank before the colon", kHead + "Content-Length : 42\r\n\r\n" + get, 400,
         bad + "white space before the colon of a header"},
        {"a folded length", kHead + "Content-Length:\r\n 42\r\n\r\n" + get, 400,
         bad + "a header line folded onto the line before"},
        {"a folded coding", kHead + "Transfer-Encoding:\r\n\tchunked\r\n\r\n" + get, 400,
         bad + "a header line folded onto the line before"},
        {"NUL in a length", kHead + "Content-Length: 5" + std::string(1, '\0') + "42\r\n\r\n" + get, 400,
         bad + "a control character in a header"},
        {"a vertical tab before chunked", kHead + "Transfer-Encoding: \vchunked\r\n\r\n" + get, 400,
         bad + "a control character in a header"},
        {"a form feed after chunked", kHead + "Transfer-Encoding: chunked\f\r\n\r\n" + get, 400,
         bad + "a control character in a header"},
        {"a control character in a name", kHead + "X\x01: 1\r\n\r\n", 400,
         bad + "a header name that is no token"},
        {"a bare LF", "GET / HTTP/1.1\nHost: h\n\n", 400, bad + "a line not ended by CR LF"},
        {"a bare CR", kHead + "X: a\rContent-Length: 5\r\n\r\n", 400, bad + "a line not ended by CR LF"},
        {"a line without colon", kHead + "Content-Length 5\r\n\r\n", 400,
         bad + "a header line without a colon"},
        {"two lengths", kHead + length + "\r\nContent-Length: 5\r\n\r\n" + get, 400,
         framing + "Content-Length is not one decimal length"},
        {"a negative length", kHead + "Content-Length: -1\r\n\r\n", 400,
         framing + "Content-Length is not one decimal length"},
        {"a signed length", kHead + "Content-Length: +42\r\n\r\n", 400,
         framing + "Content-Length is not one decimal length"},
        {"an exponent", kHead + "Content-Length: 1e3\r\n\r\n", 400,
         framing + "Content-Length is not one decimal length"},
        {"a list of lengths", kHead + "Content-Length: 42, 5\r\n\r\n", 400,
         framing + "Content-Length is not one decimal length"},
        {"a length too large", kHead + "Content-Length: 1234567890123456789\r\n\r\n", 400,
         framing + "Content-Length is not one decimal length"},
        {"a length and chunks", kHead + length + "\r\nTransfer-Encoding: chunked\r\n\r\n" + get, 400,
         framing + "Content-Length together with Transfer-Encoding"},
        {"a coding not ending in chunked", kHead + "Transfer-Encoding: gzip\r\n\r\n" + get, 400,
         framing + "Transfer-Encoding does not end in chunked"},
        {"chunked twice", kHead + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n", 400,
         framing + "Transfer-Encoding other than chunked"},
        {"chunked in HTTP/1.0", "POST / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n", 400,
         framing + "Transfer-Encoding in an HTTP/1.0 request"},
        {"a chunk size that is none", kHead + "Transfer-Encoding: chunked\r\n\r\nx\r\n" + get, 400,
         framing + "a chunk size that is not one"},
        {"a chunk line of 4097 bytes",
         kHead + "Transfer-Encoding: chunked\r\n\r\n5;" + std::string(4093, 'e') + "\r\nhello\r\n0\r\n\r\n" +
             get,
         400, framing + "a chunk line longer than 4096 bytes"},
        {"a long chunk line with a bare CR",
         kHead + "Transfer-Encoding: chunked\r\n\r\n5;a\r" + std::string(5000, 'e') +
             "\r\nhello\r\n0\r\n\r\n" + get,
         400, framing + "a chunk line longer than 4096 bytes"},
        {"a trailer line of 4097 bytes",
         kHead + "Transfer-Encoding: chunked\r\n\r\n0\r\nX-T:" + std::string(4091, 't') + "\r\n\r\n" + get,
         400, framing + "a trailer line longer than 4096 bytes"},
        {"a trailer line not ended by CR LF",
         kHead + "Transfer-Encoding: chunked\r\n\r\n0\r\nX-T: 1\n\r\n" + get, 400,
         framing + "a trailer line not ended by CR LF"},
        {"an empty coding", kHead + "Transfer-Encoding: ,\r\n\r\n" + get, 400,
         framing + "Transfer-Encoding does not end in chunked"},
        {"an empty length", kHead + "Content-Length: , \r\n\r\n" + get, 400,
         framing + "Content-Length is not one decimal length"},
        {"a chunk not ended by CR LF", kHead + "Transfer-Encoding: chunked\r\n\r\n1\r\nab\r\n0\r\n\r\n", 400,
         framing + "a chunk not followed by CR LF"},
        {"a chunk extension that is none", kHead + "Transfer-Encoding: chunked\r\n\r\n1;\r\na\r\n0\r\n\r\n",
         400, framing + "a chunk extension that is not one"},
        {"no Host", "GET / HTTP/1.1\r\n\r\n", 400, bad + "no Host header"},
        {"two Hosts", kHead + "Host: h\r\n\r\n", 400, bad + "more than one Host header"},
        {"a Host that is no host", "GET / HTTP/1.1\r\nHost: a/b\r\n\r\n", 400,
         bad + "a Host header that names no host"},
        {"an authority with a user", "GET http://u@h/ HTTP/1.1\r\nHost: h\r\n\r\n", 400,
         bad + "a request target that is no path and no http URI"},
        {"two blanks in the request line", "GET  / HTTP/1.1\r\nHost: h\r\n\r\n", 400,
         bad + "a malformed request line"},
        {"another version", "GET / HTTP/2.0\r\nHost: h\r\n\r\n", 505, "HTTP version not supported"},
        {"HTTP/0.9", "GET / HTTP/0.9\r\nHost: h\r\n\r\n", 505, "HTTP version not supported"},
        {"a head of too many lines",
         "GET / HTTP/1.1\r\nHost: h\r\n" +
             [] {
                 std::string lines;
                 for (int i = 0; i < 100; ++i) lines += "X: 1\r\n";
                 return lines + "\r\n";
             }(),
         431, "Request header of more than 100 lines"},
        {"a head too large", "GET / HTTP/1.1\r\nX: " + std::string(40000, 'a'), 431,
         "Request header larger than 32768 bytes"},
        // The one form of a head at the limit that would take one byte more (the "/" of an absolute target
        // without a path): refused as over the limit, not passed on so.
        {"a head whose one form is over the limit", HeadOfSize("GET http://a HTTP/1.0\r\n", 32768), 431,
         "Request header larger than 32768 bytes"},
    };
    for (const auto& c : cases)
        for (const size_t piece : {c.in.size(), size_t{1}, size_t{5}, size_t{4096}}) {
            const TReading r = ReadAll(c.in, piece);
            EXPECT_EQ(r.status, c.status) << c.form << ", pieces of " << piece;
            EXPECT_EQ(r.reason, c.reason) << c.form << ", pieces of " << piece;
            // Nothing of a refused head is passed on, and nothing after a refused one.
            EXPECT_EQ(r.out.find("GET /wsdl"), std::string::npos) << c.form << ": " << r.out;
        }
}

}  // namespace
