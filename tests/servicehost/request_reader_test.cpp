// The one reading of a connection's requests: sound requests are passed on in one form (absolute targets
// as paths with their authority as the Host, headers without white space around their values, one length
// or a single chunked coding, chunks without extensions), whatever pieces they arrive in; heads that a
// strict recipient refuses are refused with their status and reason before anything after them is read.
#include "servicehost/RequestReader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kHead = "POST /soap/KMVTStruct HTTP/1.1\r\nHost: h\r\n";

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

TEST(RequestReader, SoundRequestsArePassedOnInOneForm) {
    const struct {
        const char* form;
        std::string in, out;
    } cases[] = {
        {"a length", kHead + "Content-Length: 5\r\n\r\nhello", kHead + "Content-Length: 5\r\n\r\nhello"},
        {"the same length twice, and as a list",
         kHead + "content-length: 05\r\nContent-Length: 05, 05\r\n\r\nhello",
         kHead + "Content-Length: 5\r\n\r\nhello"},
        {"white space around values", kHead + "X-A:\t a b \t\r\nContent-Length: 5 \r\n\r\nhello",
         kHead + "X-A: a b\r\nContent-Length: 5\r\n\r\nhello"},
        {"chunks with extensions and trailers",
         kHead + "Transfer-Encoding:  Chunked\t\r\n\r\n5 ; a=b;c=\"d;\\\"e\"\r\nhello\r\n0\r\nX-T: 1\r\n\r\n",
         kHead + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"},
        {"an absolute target", "GET http://qo.example:8055/wsdl/KMVTStruct?x HTTP/1.1\r\nHost: other\r\n\r\n",
         "GET /wsdl/KMVTStruct?x HTTP/1.1\r\nHost: qo.example:8055\r\n\r\n"},
        {"an absolute target without a path", "GET HTTPS://a HTTP/1.1\r\nHost: a\r\n\r\n",
         "GET / HTTP/1.1\r\nHost: a\r\n\r\n"},
        {"HTTP/1.0 without Host", "GET / HTTP/1.0\r\n\r\n", "GET / HTTP/1.0\r\n\r\n"},
        {"empty lines before a request line, two requests in a row",
         "\r\n\r\n" + kHead + "Content-Length: 1\r\n\r\nx\r\n" + kHead + "\r\n",
         kHead + "Content-Length: 1\r\n\r\nx" + kHead + "\r\n"},
    };
    for (const auto& c : cases)
        for (const size_t piece : {c.in.size(), size_t{1}, size_t{7}}) {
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
    };
    for (const auto& c : cases)
        for (const size_t piece : {c.in.size(), size_t{1}, size_t{5}}) {
            const TReading r = ReadAll(c.in, piece);
            EXPECT_EQ(r.status, c.status) << c.form << ", pieces of " << piece;
            EXPECT_EQ(r.reason, c.reason) << c.form << ", pieces of " << piece;
            // Nothing of a refused head is passed on, and nothing after a refused one.
            EXPECT_EQ(r.out.find("GET /wsdl"), std::string::npos) << c.form << ": " << r.out;
        }
}

}  // namespace
