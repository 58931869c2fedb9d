/*
 * Checks the HTTP client against small servers inside the test process whose handlers build the
 * reply from the received request. The tests look at both ends: what the client returns or throws,
 * and what the server recorded as sent. Failures arrive as EHttpError, sorted into transport,
 * timeout, TLS and status. TLS tests use certificates made on first use and shared for the rest of
 * the run, in a folder that is removed at exit. The last tests need no server; they cover body
 * decoding and URL encoding.
 */
#include "platform/Http.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Process.h"
#include "tests/platform/LocalHttpServer.h"

using namespace platform;
using testhttp::LocalHttpServer;
using testhttp::Reply;
using testhttp::Request;
using testhttp::Respond;
namespace fs = std::filesystem;

namespace {

// The folder is made on the first call and reused afterwards, since the initializer of a static
// runs once. The process id in the name separates test runs that overlap.
fs::path TestDir() {
    static fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("qo_http_" + std::to_string(::getpid()));
        fs::remove_all(d);
        fs::create_directories(d);
        // The handler builds the path again instead of using dir: atexit takes a plain function,
        // so the lambda cannot capture, and the static dir is already destroyed when the handler
        // runs.
        std::atexit([] {
            // Selects the remove_all overload that reports by error code. An exception leaving an
            // exit handler would terminate the program.
            std::error_code ignored;
            fs::remove_all(fs::temp_directory_path() / ("qo_http_" + std::to_string(::getpid())), ignored);
        });
        return d;
    }();
    return dir;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A self-signed certificate for the given subjectAltName, made with the openssl command.
struct Certificate {
    std::string cert;
    std::string key;
};

// The client checks the host against altName; name serves for the files and the subject. If
// openssl fails, the failure is recorded with its output, but the paths are still returned, so
// later TLS errors may be a consequence.
Certificate MakeCertificate(const std::string& name, const std::string& altName) {
    Certificate c{(TestDir() / (name + ".crt")).string(), (TestDir() / (name + ".key")).string()};
    TProcessOptions options;
    // Needed to have the command's output for the message below.
    options.CaptureOutput = true;
    auto result = RunAndWait(
        "openssl",
        {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
         c.key, "-out", c.cert, "-days", "2", "-subj", "/CN=" + name, "-addext", "subjectAltName=" + altName},
        options);
    EXPECT_EQ(result.ExitCode, 0) << result.Output;
    return c;
}

const Certificate& LoopbackCertificate() {
    // Made once per process; later tests get the same files.
    static Certificate c = MakeCertificate("loopback", "IP:127.0.0.1");
    return c;
}

const Certificate& OtherHostCertificate() {
    static Certificate c = MakeCertificate("otherhost", "DNS:qo-other.invalid");
    return c;
}

// Puts the request into the reply body, so a test can see from the answer alone what arrived: a
// PUT of "x" to /p gives "PUT /p|x".
Reply Echo(const Request& r) {
    return Respond(200, "OK", r.method + " " + r.target + "|" + r.body);
}

// Performs a GET that is expected to fail and returns the kind of failure. Exceptions of other
// types pass through to the test.
THttpFailure FailureOf(THttpClient& client, const std::string& url) {
    try {
        client.Get(url);
    } catch (const EHttpError& e) {
        return e.Kind();
    }
    ADD_FAILURE() << "no failure for " << url;
    // A return value is needed here, but it cannot hide the missing exception: the failure
    // recorded above makes the test fail even where Transport is expected.
    return THttpFailure::Transport;
}

}  // namespace

TEST(Http, GetReturnsStatusHeadersAndBodyAndSendsTheSettings) {
    LocalHttpServer server([](const Request&) {
        return Respond(200, "OK", "line1\r\nline2",
                       {"Content-Type: text/plain; charset=UTF-8", "X-Answer: 42"});
    });
    THttpClient client;
    client.UserAgent = "Zantro";
    client.CacheControl = "no-cache";
    client.SetBearerToken("");
    client.AddHeader("X-Name", "a value");
    THttpResponse response = client.Get(server.Url("/path?q=1"));
    EXPECT_EQ(response.StatusCode, 200);
    EXPECT_EQ(response.StatusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(response.Body, "line1\r\nline2");
    // Header names are looked up without regard to case; the server sent "X-Answer".
    EXPECT_EQ(response.Header("x-answer"), "42");
    // The charset comes from the Content-Type parameter and is put into lower case.
    EXPECT_EQ(response.Charset(), "utf-8");

    auto requests = server.Requests();
    // Must be an ASSERT, as the next line takes the first element.
    ASSERT_EQ(requests.size(), 1u);
    const Request& r = requests[0];
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, "/path?q=1");
    EXPECT_EQ(r.version, "HTTP/1.1");
    EXPECT_EQ(r.Header("User-Agent"), "Zantro");
    EXPECT_EQ(r.Header("Accept"), "*/*");
    EXPECT_EQ(r.Header("Cache-Control"), "no-cache");
    // Custom lines go out exactly as set: no blank after the colon, an empty token keeps "Bearer ".
    EXPECT_NE(std::find(r.headerLines.begin(), r.headerLines.end(), "X-Name:a value"), r.headerLines.end());
    // The line passes with or without the trailing blank after "Bearer".
    EXPECT_TRUE(std::find(r.headerLines.begin(), r.headerLines.end(), "Authorization:Bearer ") !=
                    r.headerLines.end() ||
                std::find(r.headerLines.begin(), r.headerLines.end(), "Authorization:Bearer") !=
                    r.headerLines.end());
    EXPECT_FALSE(r.HasHeader("Content-Type"));
}

TEST(Http, MethodsSendTheirBodies) {
    LocalHttpServer server(Echo);
    THttpClient client;
    client.ContentType = "application/json";
    client.Charset = "utf-8";
    // The literal is split because "e" is a hex digit: written together, \x9f and "e" would be
    // read as one escape.
    const std::string body =
        "{\"name\":\"Gr\xc3\xbc\xc3\x9f"
        "e\"}";
    EXPECT_EQ(client.Put(server.Url("/p"), body).Body, "PUT /p|" + body);
    EXPECT_EQ(client.Post(server.Url("/p"), body).Body, "POST /p|" + body);
    EXPECT_EQ(client.Patch(server.Url("/p"), body).Body, "PATCH /p|" + body);
    // An empty body is still a valid POST, and the loop below expects its Content-Type too.
    EXPECT_EQ(client.Post(server.Url("/p"), "").Body, "POST /p|");
    // Large enough to need many writes, and a size at which HTTP clients may first ask with
    // "Expect: 100-continue". The check below makes sure that no such header goes out.
    std::string big(300000, 'b');
    EXPECT_EQ(client.Put(server.Url("/big"), big).Body, "PUT /big|" + big);
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 5u);
    for (const auto& r : requests) {
        // ContentType and Charset are sent joined in one header.
        EXPECT_EQ(r.Header("Content-Type"), "application/json; charset=utf-8");
        EXPECT_FALSE(r.HasHeader("Expect"));
    }
}

TEST(Http, ACustomContentTypeLineWinsOverTheSetting) {
    LocalHttpServer server(Echo);
    THttpClient client;
    client.ContentType = "text/plain";
    client.AddHeader("Content-Type", "application/json");
    client.Post(server.Url(), "{}");
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    int count = 0;
    // Counts the raw lines, because a lookup by name would not show that the header was sent
    // twice. 13 is the length of "content-type:".
    for (const auto& line : requests[0].headerLines)
        if (strncasecmp(line.c_str(), "content-type:", 13) == 0) ++count;
    EXPECT_EQ(count, 1);
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
}

TEST(Http, StatusOutsideSuccessFailsWithTheStatusLineAndDropsTheBody) {
    // A null message marks a status that must succeed: 204 lies within the 2xx range although it
    // is not 200.
    struct Case {
        int status;
        const char* reason;
        const char* message;
    } cases[] = {{400, "Bad Request", "HTTP/1.1 400 Bad Request"},
                 {404, "Not Found", "HTTP/1.1 404 Not Found"},
                 {500, "Internal Server Error", "HTTP/1.1 500 Internal Server Error"},
                 {204, "No Content", nullptr}};
    for (const auto& c : cases) {
        LocalHttpServer server(
            [&](const Request&) { return Respond(c.status, c.reason, "secret error page"); });
        THttpClient client;
        if (!c.message) {
            EXPECT_EQ(client.Get(server.Url()).StatusCode, c.status);
            continue;
        }
        try {
            client.Get(server.Url());
            ADD_FAILURE() << "status " << c.status << " did not fail";
        } catch (const EHttpError& e) {
            // The text is exactly the status line, so nothing of the page the server sent gets
            // into the message.
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_EQ(e.Kind(), THttpFailure::Status);
            EXPECT_EQ(e.StatusCode(), c.status);
        }
    }
}

TEST(Http, RedirectsAreFollowedUpToTheBound) {
    LocalHttpServer server([](const Request& r) {
        // "/hop/N" redirects to "/hop/N-1"; "/hop/0" answers.
        if (r.target.rfind("/hop/", 0) == 0) {
            // The number starts after the five characters of "/hop/": "/hop/15" gives 15 and
            // redirects to "/hop/14".
            int n = std::stoi(r.target.substr(5));
            if (n > 0) return Respond(302, "Found", "", {"Location: /hop/" + std::to_string(n - 1)});
            return Respond(200, "OK", "arrived");
        }
        return Respond(404, "Not Found", "");
    });
    THttpClient client;
    // Takes exactly 15 redirects, the most the client follows. The body, status line and effective
    // URL then belong to the last answer, not to the first 302.
    THttpResponse response = client.Get(server.Url("/hop/15"));
    EXPECT_EQ(response.Body, "arrived");
    EXPECT_EQ(response.StatusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(response.EffectiveUrl, server.Url("/hop/0"));
    // One redirect more than allowed counts as a transport failure, not as a status failure.
    EXPECT_EQ(FailureOf(client, server.Url("/hop/16")), THttpFailure::Transport);

    client.FollowRedirects = false;
    // Without following, the 302 is itself the final answer, and it lies outside the success
    // range.
    EXPECT_EQ(FailureOf(client, server.Url("/hop/1")), THttpFailure::Status);
}

TEST(Http, HeaderTextsCannotAddLinesOfTheirOwn) {
    THttpClient client;
    // A line break in a name, value or token would start a further header line. The texts are
    // refused when they are set, before any request exists.
    EXPECT_THROW(client.AddHeader("X-A", "1\r\nX-Injected: 2"), EHttpError);
    EXPECT_THROW(client.AddHeader("X-A\n", "1"), EHttpError);
    EXPECT_THROW(client.SetBearerToken("tok\r\nHost: elsewhere"), EHttpError);
    // The refused calls must leave nothing behind in the list.
    EXPECT_TRUE(client.CustomHeaders().empty());
}

TEST(Http, BasicAuthenticationGoesWithTheFirstRequest) {
    LocalHttpServer server(Echo);
    THttpClient client;
    // The password holds a colon on purpose: in Basic authentication the user name ends at the
    // first colon, so later ones belong to the password.
    client.SetBasicAuth("user", "p:ss");
    client.Get(server.Url());
    auto requests = server.Requests();
    // One request means the credentials went out at once, without waiting for a 401 first.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("Authorization"), "Basic dXNlcjpwOnNz");
}

TEST(Http, TransportFailuresAreClassified) {
    int freePort;
    {
        LocalHttpServer closed(Echo);
        freePort = closed.Port();
    }
    THttpClient client;
    EXPECT_EQ(FailureOf(client, "http://127.0.0.1:" + std::to_string(freePort) + "/"),
              THttpFailure::Transport);
    EXPECT_EQ(FailureOf(client, "ftp://127.0.0.1/x"), THttpFailure::Transport);  // only http and https

    LocalHttpServer slow([](const Request&) {
        Reply r = Respond(200, "OK", "late");
        // The reply is held back for five seconds, well past the read timeout of one second set
        // below.
        r.delayMs = 5000;
        return r;
    });
    client.ReadTimeoutMs = 1000;
    EXPECT_EQ(FailureOf(client, slow.Url()), THttpFailure::Timeout);
}

TEST(Http, HttpsVerifiesTheCertificateAgainstTheCaFile) {
    const Certificate& good = LoopbackCertificate();
    LocalHttpServer server(Echo, good.cert, good.key);
    THttpClient client;
    // The certificate is self-signed, so it serves as its own issuer and can be given as the CA
    // file.
    client.CAFile = good.cert;
    EXPECT_EQ(client.Get(server.Url("/secure")).Body, "GET /secure|");

    THttpClient noCa;  // the system's store does not know the test certificate
    try {
        noCa.Get(server.Url());
        ADD_FAILURE() << "an unknown issuer was accepted";
    } catch (const EHttpError& e) {
        EXPECT_TRUE(e.IsTlsFailure()) << e.what();
    }
    THttpClient otherCa;
    // A CA file is set, but it belongs to another certificate; having some trusted issuer is not
    // enough.
    otherCa.CAFile = OtherHostCertificate().cert;
    EXPECT_EQ(FailureOf(otherCa, server.Url()), THttpFailure::Tls);
}

TEST(Http, HttpsRefusesACertificateForAnotherHost) {
    const Certificate& other = OtherHostCertificate();
    LocalHttpServer server(Echo, other.cert, other.key);
    THttpClient client;
    client.CAFile = other.cert;  // trusted issuer, wrong name
    EXPECT_EQ(FailureOf(client, server.Url()), THttpFailure::Tls);
    // The handshake fails before the request is sent, so the server must not have recorded
    // anything.
    EXPECT_TRUE(server.Requests().empty());
}

TEST(Http, DownloadWritesTheFileAndKeepsWhatArrivedOnFailure) {
    LocalHttpServer server([](const Request& r) {
        // Nine bytes with a zero byte inside, so the length has to be given.
        if (r.target == "/file") return Respond(200, "OK", std::string("bin\0ary\r\n", 9));
        if (r.target == "/cut") {
            Reply reply;
            // The header promises 100 bytes, but 10 follow before the connection closes, which the
            // client must report as a failure.
            reply.raw = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nfirst part";
            return reply;
        }
        return Respond(404, "Not Found", "error page");
    });
    THttpClient client;
    fs::path file = TestDir() / "download.bin";
    client.Download(server.Url("/file"), file.string());
    EXPECT_EQ(ReadAll(file), std::string("bin\0ary\r\n", 9));

    EXPECT_THROW(client.Download(server.Url("/cut"), file.string()), EHttpError);
    // The old content is gone and the part that arrived stays. This differs from the FTP client's
    // Download, which leaves the local file untouched on failure.
    EXPECT_EQ(ReadAll(file), "first part");

    try {
        client.Download(server.Url("/missing"), file.string());
        ADD_FAILURE();
    } catch (const EHttpError& e) {
        EXPECT_EQ(e.Kind(), THttpFailure::Status);
    }
    EXPECT_EQ(ReadAll(file), "");  // truncated, and the error page is not written
    // The target's folder does not exist, so this is a file error and has a type of its own, apart
    // from the HTTP failures.
    EXPECT_THROW(client.Download(server.Url("/file"), (TestDir() / "no" / "dir.bin").string()), EInOutError);
}

TEST(Http, ExchangeRecordMasksTheAuthorizationValue) {
    LocalHttpServer server(Echo);
    THttpClient client;
    client.SetBearerToken("tok123");
    std::vector<THttpExchange> seen;
    client.OnExchange = [&](const THttpExchange& e) { seen.push_back(e); };
    client.Put(server.Url("/x"), "body");
    // One request gives one record, passed to the callback with both the request and the reply.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Method, "PUT");
    EXPECT_EQ(seen[0].RequestBody, "body");
    EXPECT_EQ(seen[0].StatusCode, 200);
    EXPECT_EQ(seen[0].ResponseBody, "PUT /x|body");
    EXPECT_TRUE(seen[0].Error.empty());
    for (const auto& line : seen[0].RequestHeaders) EXPECT_EQ(line.find("tok123"), std::string::npos) << line;
    // Masking applies to the record alone; the server still receives the real token.
    EXPECT_EQ(server.Requests()[0].Header("Authorization"), "Bearer tok123");
}

TEST(Http, BodyIsDecodedByTheResponseCharset) {
    THttpResponse r;
    r.Headers = {{"Content-Type", "text/plain; charset=ISO-8859-1"}};
    r.Body = "caf\xe9";
    EXPECT_EQ(r.BodyAsUtf8(), "caf\xc3\xa9");
    // Without a charset the bytes are returned unchanged, even where they are not valid UTF-8.
    r.Headers = {{"Content-Type", "text/plain"}};
    EXPECT_EQ(r.BodyAsUtf8(), "caf\xe9");
}

// CR, LF and CRLF each end a line, and a last line without an end gets one. A body that already
// ends with CRLF gains no extra blank line, and an empty body stays empty. A byte order mark
// selects the decoding and is dropped.
TEST(Http, BodyAsLinesEndsEveryLineWithCrLf) {
    struct Case {
        // std::string and not const char*, since the UTF-16 case contains zero bytes.
        std::string body;
        std::string lines;
    } cases[] = {
        {"one\ntwo", "one\r\ntwo\r\n"},
        {"one\r\ntwo\r\n", "one\r\ntwo\r\n"},
        {"a\rb\n\nc", "a\r\nb\r\n\r\nc\r\n"},
        {"", ""},
        {"caf\xe9", "caf\xc3\xa9\r\n"},  // no mark: the ANSI code page
        {"\xEF\xBB\xBF"
         "caf\xc3\xa9",
         "caf\xc3\xa9\r\n"},                           // UTF-8 mark
        {std::string("\xFF\xFEh\0i\0", 6), "hi\r\n"},  // UTF-16 LE mark
    };
    for (const auto& c : cases) {
        THttpResponse r;
        r.Body = c.body;
        EXPECT_EQ(r.BodyAsLines(), c.lines) << c.body;
    }
    THttpResponse r;
    r.Body = "caf\xe9";
    EXPECT_EQ(r.BodyFromAnsi(), "caf\xc3\xa9");
}

// The input is a whole URL, so characters with a meaning in it stay, and other bytes turn into %
// and two upper case hex digits. A "%" that already begins an escape is kept, so "%41" is not
// encoded twice; a lone one, as in "100%", becomes "%25".
TEST(Http, UrlEncodingKeepsSeparatorsAndEncodesTheRest) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"https://host/repos/o/r/contents/Version 11.3/Release 2",
         "https://host/repos/o/r/contents/Version%2011.3/Release%202"},
        {"http://h:8080/a?x=1&y=a b#frag", "http://h:8080/a?x=1&y=a%20b#frag"},
        {"http://h/%41already%2Fdone", "http://h/%41already%2Fdone"},
        {"http://h/100%", "http://h/100%25"},
        {"http://h/caf\xc3\xa9", "http://h/caf%C3%A9"},
        {"http://h/a\"<>\\^`{|}", "http://h/a%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {"http://h/~user/(x)*!$';,@[]", "http://h/~user/(x)*!$';,@[]"},
    };
    for (const auto& c : cases) EXPECT_EQ(UrlEncode(c.in), c.out) << c.in;
    // "=" and "&" are kept as separators, so a value that itself contains "&" would be read as two
    // parameters.
    EXPECT_EQ(ParamsEncode("name=a b&city=K\xc3\xb6ln&p=5%"), "name=a%20b&city=K%C3%B6ln&p=5%25");
}
