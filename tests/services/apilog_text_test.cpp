// The API logger's text routines and the masking of secrets.
#include <gtest/gtest.h>

#include "platform/DateTime.h"
#include "services/MaskSecrets.h"
#include "services/uAPILoggingImpl.h"

namespace {

using namespace apilog;

TEST(ApiLogText, SizesAndDurations) {
    EXPECT_EQ(FormatContentSize(std::string(1023, 'x')), "1023 B");
    EXPECT_EQ(FormatContentSize(std::string(1024, 'x')), "1 KB");
    EXPECT_EQ(FormatContentSize(std::string(1536, 'x')), "1.5 KB");
    EXPECT_EQ(FormatContentSize(std::string(1024 * 1024 - 1, 'x')), "1,024 KB");
    EXPECT_EQ(FormatContentSize(std::string(3 * 1024 * 1024, 'x')), "3 MB");
    EXPECT_EQ(FormatContentSize(""), "0 B");
    EXPECT_EQ(FormatDurationMs(999), "999 ms");
    EXPECT_EQ(FormatDurationMs(1000), "1.0 s");
    EXPECT_EQ(FormatDurationMs(1500), "1.5 s");
    EXPECT_EQ(FormatDurationMs(59999), "60.0 s");
    EXPECT_EQ(FormatDurationMs(60000), "1.0 min");
    EXPECT_EQ(FormatDurationMs(90000), "1.5 min");
    const platform::TDateTime t = platform::EncodeDateTime(2024, 1, 1, 0, 0, 0, 0);
    EXPECT_EQ(FormatDuration(t, platform::IncMilliSecond(t, 1500)), "1.5 s");
}

TEST(ApiLogText, EndpointsNamesAndParams) {
    // The query is cut off before the last separator is looked for; otherwise the slash in "x=1/2"
    // would make the name "2". A path that ends in a slash gives an empty name.
    EXPECT_EQ(GetEndpointName("http://h/api/v1/ZantroJobsAPI?x=1/2"), "ZantroJobsAPI");
    EXPECT_EQ(GetEndpointName("a\\b/c"), "c");
    EXPECT_EQ(GetEndpointName("plain"), "plain");
    EXPECT_EQ(GetEndpointName("/api/"), "");
    // The name is found at the top level, one object down, or in an object within the _parameters
    // array. Text that is not JSON, or is not an object, gives an empty name and no exception.
    EXPECT_EQ(GetAPIName(R"({"apiname":"a"})"), "a");
    EXPECT_EQ(GetAPIName(R"({"x":{"apiname":"a"}})"), "a");
    EXPECT_EQ(GetAPIName(R"({"_parameters":[{"x":{"apiname":"a"}}]})"), "a");
    EXPECT_EQ(GetAPIName(R"({"_parameters":[]})"), "");
    EXPECT_EQ(GetAPIName("[1]"), "");
    EXPECT_EQ(GetAPIName("not json"), "");
    EXPECT_EQ(GetURLParams("http://h/p?a=1&b=2 c=3"), "a=1, b=2, c=3");
    EXPECT_EQ(GetURLParams("http://h/p"), "");
    EXPECT_EQ(AuthScheme("Bearer abc.def"), "Bearer");
    // The scheme is the word before the blank. Without a blank there is no scheme, and nothing of
    // the header's value is returned.
    EXPECT_EQ(AuthScheme("abc"), "");
    EXPECT_EQ(HttpDate(platform::EncodeDateTime(2024, 3, 5, 10, 11, 12, 0)), "Tue, 05 Mar 2024 10:11:12 GMT");
}

TEST(ApiLogText, ResponseTexts) {
    // Both markers between two objects are replaced, together with the braces around them, by a
    // comma, so the parts become one object.
    EXPECT_EQ(MergeJSONParts(R"({"a":1}*$*{"b":2}#$#{"c":3})"), R"({"a":1,"b":2,"c":3})");
    EXPECT_EQ(EscapeJSONText(std::string("a\\b/\"c\b\t\n\f\r") + '\x01'),
              "a\\\\b\\/\"c\\b\\t\\n\\f\\r\\u0001");
    // Text that parses as JSON passes through unchanged; other text is escaped, so the single
    // backslash of "c:\x" is doubled.
    EXPECT_EQ(FormatResponseText("other", R"({"a":1})"), R"({"a":1})");
    EXPECT_EQ(FormatResponseText("other", "c:\\x"), "c:\\\\x");
    EXPECT_EQ(FormatResponseText("other", ""), "");
    // For this endpoint a blank response counts as success and is given a message of its own.
    EXPECT_EQ(FormatResponseText("ZantroJobsAPI", "  "),
              R"({"status":"success","msg":"Script executed successfully"})");
    EXPECT_EQ(FormatResponseText("zantrojobsapi", R"({"a":1}*$*{"b":2)"),
              R"({"error":{"status":"failed","msg":"{"a":1,"b":2"}})");
}

TEST(ApiLogText, RequestHeadersKeepNoCredentials) {
    TWebRequest r;
    r.Headers.Set("authorization", "Basic dXNlcjpwYXNz");
    r.Headers.Set("Cookie", "sid=abc");
    r.Headers.Set("Accept", "*/*");
    // Authorization keeps just its scheme and Cookie becomes "***". The order and the spelling of
    // the names differ from how the headers were set.
    EXPECT_EQ(GetRequestHeaders(r), "Accept: */*\r\nAuthorization: Basic\r\nCookie: ***");
    EXPECT_EQ(GetClientApp(r), "Unknown");
    r.URL = "https://x/a";
    r.Host = "h";
    EXPECT_EQ(GetRequestURL(r), "https://hhttps://x/a");
    r.ProtocolVersion = "HTTP/1.0";
    EXPECT_EQ(GetRequestURL(r), "http://hhttps://x/a");
    THttpExchange http;
    http.CustomHeaders.Set("content-type", "  text/xml ");
    EXPECT_EQ(GetOutgoingContentType(http), "text/xml");
    EXPECT_EQ(GetOutgoingClientApp(http), "unknown");
}

// Names match without regard to case but only as a whole, so mypassword and passwordx keep their
// values. An element's text is masked across line breaks, and the escaped quote in the JSON
// password does not end the value early. Masked JSON numbers and nulls become the string "***",
// and a single-quoted attribute comes back in double quotes.
TEST(MaskSecretsTest, EveryFormOfTheList) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {R"(<root password="p1" dbpwd='p2' username="u"/>)",
         R"(<root password="***" dbpwd="***" username="u"/>)"},
        {R"(<root appsessionkey="00041234" seed="77" redispwd="r"/>)",
         R"(<root appsessionkey="***" seed="***" redispwd="***"/>)"},
        {"<app1><dbuser>u</dbuser><pwd>secret</pwd></app1>", "<app1><dbuser>u</dbuser><pwd>***</pwd></app1>"},
        {"<Password a=\"1\">x\ny</Password>", "<Password a=\"1\">***</Password>"},
        {R"({"user":"u","password":"p\"w","seed":12,"pwd":null})",
         R"({"user":"u","password":"***","seed":"***","pwd":"***"})"},
        {"Accept: x\r\nCookie: a=b\r\nSet-Cookie: c=d\r\nAuthorization: Basic abc",
         "Accept: x\r\nCookie: ***\r\nSet-Cookie: ***\r\nAuthorization: Basic"},
        {"a=1&password=p&dbpwd=q", "a=1&password=***&dbpwd=***"},
        {R"(<root mypassword="keep" passwordx="keep"/>)", R"(<root mypassword="keep" passwordx="keep"/>)"},
        {"no secrets here", "no secrets here"},
    };
    for (const Case& c : cases) EXPECT_EQ(MaskSecrets(c.in), c.out) << c.in;
}

}  // namespace
