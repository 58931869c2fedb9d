// The SOAP client: the WSDL port reader, the request envelope, the answer reader, and calls of the proxy
// against the fake SOAP service on 127.0.0.1 (results, escaping, SOAPAction, Faults, an unreachable WSDL).
#include "platform/Soap.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Http.h"
#include "tests/foundation/TempFolder.h"
#include "tests/support/TransferPeers.h"

using namespace platform;

namespace {

const std::string kWsdlHead =
    R"(<?xml version="1.0" encoding="utf-8"?><wsdl:definitions xmlns:wsdl="http://schemas.xmlsoap.org/wsdl/" )"
    R"(xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/" xmlns:soap12="http://schemas.xmlsoap.org/wsdl/soap12/" )";

struct WsdlCase {
    const char* name;
    std::string wsdl;
    std::string address, ns;  // expected; empty address: error
    std::string error;
};

// The first row puts the SOAP 1.2 port ahead of the wanted one, so taking the first port or the
// first address would fail. The second row has no prefixes at all, so elements have to be
// recognised by namespace and local name. The failing rows go wrong one step later each time:
// service, port, then address, followed by texts that are no WSDL or no XML.
const WsdlCase kWsdl[] = {
    {"prefixed, the SOAP 1.2 port first",
     kWsdlHead + R"(targetNamespace="urn:x/"><wsdl:service name="Service">)"
                 R"(<wsdl:port name="ServiceSoap12"><soap12:address location="http://h/s12"/></wsdl:port>)"
                 R"(<wsdl:port name="ServiceSoap"><soap:address location="http://h/s"/></wsdl:port>)"
                 R"(</wsdl:service></wsdl:definitions>)",
     "http://h/s", "urn:x/", ""},
    {"default namespaces, no target namespace",
     R"(<definitions xmlns="http://schemas.xmlsoap.org/wsdl/"><service name="Service"><port name="ServiceSoap">)"
     R"(<address xmlns="http://schemas.xmlsoap.org/wsdl/soap/" location="https://h/x"/></port></service>)"
     R"(</definitions>)",
     "https://h/x", "", ""},
    {"another service",
     kWsdlHead +
         R"(><wsdl:service name="Other"><wsdl:port name="ServiceSoap"><soap:address location="http://h/"/>)"
         R"(</wsdl:port></wsdl:service></wsdl:definitions>)",
     "", "", "Service \"Service\" not found in the service description"},
    {"another port",
     kWsdlHead +
         R"(><wsdl:service name="Service"><wsdl:port name="Other"><soap:address location="http://h/"/>)"
         R"(</wsdl:port></wsdl:service></wsdl:definitions>)",
     "", "", "Port \"ServiceSoap\" not found in service \"Service\""},
    {"a SOAP 1.2 address only",
     kWsdlHead + R"(><wsdl:service name="Service"><wsdl:port name="ServiceSoap">)"
                 R"(<soap12:address location="http://h/"/></wsdl:port></wsdl:service></wsdl:definitions>)",
     "", "", "Port \"ServiceSoap\" has no SOAP 1.1 address"},
    {"no WSDL", "<html><body>not found</body></html>", "", "", "The service description is no WSDL document"},
    {"no XML", "<definitions", "", "", "The service description could not be read: "},
};

class Wsdl : public testing::TestWithParam<WsdlCase> {};

TEST_P(Wsdl, GivesTheSoapAddressOfThePortOrFails) {
    const WsdlCase& c = GetParam();
    if (!c.address.empty()) {
        // Service and port names are the same for all rows; only the document varies. An empty ns
        // is a valid outcome, so the address alone decides which branch a row takes.
        const TWsdlPort p = ReadWsdlPort(c.wsdl, "Service", "ServiceSoap");
        EXPECT_EQ(p.Address, c.address);
        EXPECT_EQ(p.TargetNamespace, c.ns);
        return;
    }
    try {
        ReadWsdlPort(c.wsdl, "Service", "ServiceSoap");
        ADD_FAILURE() << "no error";
    } catch (const ESoapError& e) {
        // Only the start of the message is compared, because the last row's message ends in a
        // colon and the details after it are not fixed here.
        EXPECT_EQ(std::string(e.what()).substr(0, c.error.size()), c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Wsdl, testing::ValuesIn(kWsdl));

TEST(SoapEnvelope, IsDocumentLiteralWithEscapedTexts) {
    // The argument is XML itself but travels as text. Its markup is escaped once more, so "&amp;"
    // becomes "&amp;amp;" and one unescape at the receiver gives back the original. Quotes need no
    // escape in element content. The comparison covers the whole string, so attribute order and
    // the lack of line breaks count too.
    EXPECT_EQ(
        SoapEnvelope("urn:x/", "XCallMain", {{"a", "<r id=\"1\">&amp; 'x'</r>"}}),
        R"(<?xml version="1.0" encoding="utf-8"?>)"
        R"(<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/" )"
        R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:xsd="http://www.w3.org/2001/XMLSchema">)"
        R"(<soap:Body><XCallMain xmlns="urn:x/"><a>&lt;r id="1"&gt;&amp;amp; 'x'&lt;/r&gt;</a></XCallMain>)"
        R"(</soap:Body></soap:Envelope>)");
    // With no arguments the operation element closes itself.
    EXPECT_EQ(
        SoapEnvelope("urn:x/", "HelloWorld", {}),
        R"(<?xml version="1.0" encoding="utf-8"?>)"
        R"(<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/" )"
        R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:xsd="http://www.w3.org/2001/XMLSchema">)"
        R"(<soap:Body><HelloWorld xmlns="urn:x/"/></soap:Body></soap:Envelope>)");
    // Names become element names, where escaping cannot help, so a blank or a bracket in an
    // operation or argument name has to be refused.
    EXPECT_THROW(SoapEnvelope("urn:x/", "a b", {}), ESoapError);
    EXPECT_THROW(SoapEnvelope("urn:x/", "Op", {{"<a>", ""}}), ESoapError);
}

struct AnswerCase {
    const char* name;
    std::string body;
    std::string result;  // expected text, or the error when error is set
    bool error;
};

// The prefix here is "s", while SoapEnvelope writes "soap"; the reader must not depend on the
// prefix.
const std::string kEnv = R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body>)";
const std::string kEnd = "</s:Body></s:Envelope>";

// The response element has to be the operation's name plus "Response", so MD5Response is refused
// for XCallMain. The element inside it may have another name, as "r" in the CDATA row shows, and a
// response without one gives an empty text and no error. A Fault raises its faultstring, or "SOAP
// Fault" when it has none.
const AnswerCase kAnswers[] = {
    {"result",
     kEnv +
         R"(<XCallMainResponse xmlns="urn:x/"><XCallMainResult>&lt;ok/&gt; done</XCallMainResult>)"
         R"(</XCallMainResponse>)" +
         kEnd,
     "<ok/> done", false},
    {"CDATA result", kEnv + "<XCallMainResponse><r><![CDATA[a<b]]></r></XCallMainResponse>" + kEnd, "a<b",
     false},
    {"no result element", kEnv + "<XCallMainResponse/>" + kEnd, "", false},
    {"fault",
     kEnv + "<s:Fault><faultcode>s:Server</faultcode><faultstring>Bad input</faultstring></s:Fault>" + kEnd,
     "Bad input", true},
    {"fault without text", kEnv + "<s:Fault><faultcode>s:Client</faultcode></s:Fault>" + kEnd, "SOAP Fault",
     true},
    {"another operation", kEnv + "<MD5Response/>" + kEnd, "Unexpected SOAP answer: MD5Response", true},
    {"no envelope", "<html/>", "The answer is no SOAP envelope", true},
    {"empty body", kEnv + kEnd, "The answer is no SOAP envelope", true},
};

class Answer : public testing::TestWithParam<AnswerCase> {};

TEST_P(Answer, GivesTheResultTextOrRaisesTheFault) {
    const AnswerCase& c = GetParam();
    if (!c.error) {
        EXPECT_EQ(ReadSoapAnswer(c.body, "XCallMain"), c.result);
        return;
    }
    try {
        ReadSoapAnswer(c.body, "XCallMain");
        ADD_FAILURE() << "no error";
    } catch (const ESoapError& e) {
        // Unlike the WSDL cases, the whole message is compared here.
        EXPECT_EQ(std::string(e.what()), c.result);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Answer, testing::ValuesIn(kAnswers));

// GoogleTest builds a new fixture for each test, so every test begins with its own service, an
// empty request list and a proxy set up afresh.
class SoapServiceTest : public testing::Test {
protected:
    void SetUp() override {
        service_ = std::make_unique<testsupport::FakeSoapService>(dir_.path().string());
        rio_.WSDLLocation = service_->WsdlUrl();
        rio_.Service = "Service";
        rio_.Port = "ServiceSoap";
        // Differs from the target namespace in the service's WSDL. The calls below are expected to
        // use the WSDL's namespace, so this value must not take its place.
        rio_.Namespace = "http://registered.example/";
        rio_.TimeoutMs = 5000;
    }
    // Declared before the service that is given its path, so it is destroyed after the service.
    TempFolder dir_;
    std::unique_ptr<testsupport::FakeSoapService> service_;
    THTTPRIO rio_;
};

TEST_F(SoapServiceTest, CallsTheOperationsOfTheWsdlNamespace) {
    EXPECT_EQ(rio_.Invoke("HelloWorld", {}), "Hello World");
    // The markup characters and the non-ASCII letter must survive escaping, sending and reading
    // back.
    EXPECT_EQ(rio_.Invoke("XCallMain", {{"a", "<r>& ü</r>"}}), "received:<r>& ü</r>");
    EXPECT_EQ(rio_.Invoke("MD5", {{"a", "abc"}}), "900150983cd24fb0d6963f7d28e17f72");
    const auto requests = service_->Requests();
    // Three calls give three entries in call order, so index 1 is XCallMain. Fetching the WSDL is
    // not counted among them.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].path, "/service");
    // The quotes are part of the header value, which joins the WSDL namespace and the operation
    // name.
    EXPECT_EQ(requests[1].soapAction, "\"http://qo.test/xcall/XCallMain\"");
    EXPECT_EQ(requests[1].contentType, "text/xml; charset=utf-8");
    // Ties the bytes sent to the envelope test above: what SoapEnvelope builds is what the service
    // receives.
    EXPECT_EQ(requests[1].body, SoapEnvelope("http://qo.test/xcall/", "XCallMain", {{"a", "<r>& ü</r>"}}));
}

TEST_F(SoapServiceTest, AFaultIsRaisedWithItsFaultString) {
    try {
        // The fake service answers this argument with a Fault.
        rio_.Invoke("XCallMain", {{"a", "<fail/>"}});
        ADD_FAILURE() << "no error";
    } catch (const ESoapError& e) {
        EXPECT_EQ(std::string(e.what()), "XCallMain refused the document");
    }
    EXPECT_EQ(rio_.Invoke("XCallMain", {{"a", "next"}}), "received:next");  // the proxy stays usable
}

TEST_F(SoapServiceTest, AMissingOrUnreachableWsdlFails) {
    // Both failures here concern fetching the WSDL, so they surface as EHttpError: first the
    // server has no such page, then nothing is expected to listen on port 1.
    rio_.WSDLLocation = service_->BaseUrl() + "/missing?wsdl";
    EXPECT_THROW(rio_.Invoke("HelloWorld", {}), EHttpError);
    rio_.WSDLLocation = "http://127.0.0.1:1/service?wsdl";
    EXPECT_THROW(rio_.Invoke("HelloWorld", {}), EHttpError);
    rio_.WSDLLocation = service_->WsdlUrl();
    // Now the WSDL can be fetched and read, so the failure is an ESoapError about its content.
    rio_.Port = "ServiceSoap12";  // its address is SOAP 1.2 only
    EXPECT_THROW(rio_.Invoke("HelloWorld", {}), ESoapError);
    // A failure before the address is known must not send any operation call to the service.
    EXPECT_TRUE(service_->Requests().empty());
}

}  // namespace
