// The framing headers of a request: a body delimited by one Content-Length or by chunks passes; two
// different lengths, a length beside a transfer coding, or codings other than a single chunked are refused
// with their reason.
#include "servicehost/RequestFraming.h"

#include <gtest/gtest.h>

namespace {

TEST(RequestFraming, AmbiguousFramingHeadersAreRefused) {
    using THeaders = std::vector<std::pair<std::string, std::string>>;
    const std::string twoLengths = "Content-Length is not one decimal length",
                      both = "Content-Length together with Transfer-Encoding",
                      notChunked = "Transfer-Encoding does not end in chunked",
                      other = "Transfer-Encoding other than chunked";
    const struct {
        THeaders headers;
        std::string fault;
    } cases[] = {
        {{}, ""},
        {{{"Host", "x"}, {"Content-Length", "12"}}, ""},
        {{{"content-length", "12"}, {"CONTENT-LENGTH", "12"}}, ""},  // the same length twice
        {{{"Content-Length", "12, 12"}}, ""},
        {{{"Transfer-Encoding", "chunked"}}, ""},
        {{{"transfer-encoding", " Chunked "}}, ""},
        {{{"Content-Length", "12"}, {"Content-Length", "5"}}, twoLengths},
        {{{"Content-Length", "12, 5"}}, twoLengths},
        {{{"Content-Length", "-1"}}, twoLengths},
        {{{"Content-Length", "0x10"}}, twoLengths},
        {{{"Content-Length", ""}}, twoLengths},
        {{{"Content-Length", "1234567890123456789"}}, twoLengths},
        {{{"Content-Length", "12"}, {"Transfer-Encoding", "chunked"}}, both},
        {{{"Transfer-Encoding", "chunked"}, {"Content-Length", "12"}}, both},
        {{{"Transfer-Encoding", "gzip"}}, notChunked},
        {{{"Transfer-Encoding", "chunked, gzip"}}, notChunked},
        {{{"Transfer-Encoding", "chunked"}, {"Transfer-Encoding", "identity"}}, notChunked},
        {{{"Transfer-Encoding", ""}}, notChunked},
        {{{"Transfer-Encoding", "gzip, chunked"}}, other},
        {{{"Transfer-Encoding", "chunked"}, {"Transfer-Encoding", "chunked"}}, other},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& [name, value] : c.headers) shown += name + ": " + value + "; ";
        EXPECT_EQ(FramingFault(c.headers), c.fault) << shown;
    }
}

}  // namespace
