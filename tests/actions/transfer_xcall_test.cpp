// The "xcall" task through the dispatcher against the fake SOAP service on 127.0.0.1: the XML text of the
// parameter lines with ":" values replaced by parser variables, the reply as the result, a Fault, an
// unreachable WSDL and lines that are no XML answered as logged error texts.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "actions/uDoCoreAction.h"
#include "formula/USorvoEVAL.h"
#include "platform/Soap.h"
#include "tests/actions/TransferTestSupport.h"
#include "tests/foundation/TempFolder.h"
#include "tests/support/TransferPeers.h"

using transfertest::TaskRunner;

namespace {

// The parameter node of "xcall": the lines (XML escaped into the definition) first, then the WSDL.
std::string XCallParams(const std::vector<std::string>& lines, const std::string& wsdl) {
    std::string p = "<lines>";
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string escaped;
        for (const char c : lines[i])
            escaped += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
        const std::string name = "l" + std::to_string(i);
        p += "<" + name + ">" + escaped + "</" + name + ">";
    }
    return p + "</lines><name>" + wsdl + "</name>";
}

class XCall : public testing::Test {
protected:
    void SetUp() override {
        service_ = std::make_unique<testsupport::FakeSoapService>(dir_.path().string());
        r_.e().CoreParser->RegisterVar("custname", 'c', "Acme & Co");
    }
    TempFolder dir_;
    std::unique_ptr<testsupport::FakeSoapService> service_;
    TaskRunner r_;
};

TEST_F(XCall, SendsTheLinesWithColonValuesReplacedAndAnswersTheReply) {
    const std::string answer = r_.Run(
        "xcall", XCallParams({"<order><cust>:custname</cust>", "<qty>5</qty><note>:</note>", "</order>"},
                             service_->WsdlUrl()));
    const std::string sent = "<order><cust>Acme &amp; Co</cust><qty>5</qty><note></note></order>";
    EXPECT_EQ(answer, "received:" + sent);
    EXPECT_TRUE(r_.es.s.Traced("XCall Value : received:" + sent));
    EXPECT_EQ(r_.Messages(), "");  // the reply is no message
    ASSERT_NE(r_.e().HTTPRIO1, nullptr);
    EXPECT_EQ(r_.e().HTTPRIO1->WSDLLocation, service_->WsdlUrl());
    EXPECT_EQ(r_.e().HTTPRIO1->Port, "ServiceSoap");
    const auto requests = service_->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].soapAction, "\"http://qo.test/xcall/XCallMain\"");
    EXPECT_EQ(requests[0].body, platform::SoapEnvelope("http://qo.test/xcall/", "XCallMain", {{"a", sent}}));
}

struct FailureCase {
    const char* name;
    std::vector<std::string> lines;
    std::string wsdl;      // "" : the fake's
    std::string expected;  // "" : any non-empty text
};

TEST_F(XCall, FailuresAreLoggedAndAnsweredAsText) {
    const FailureCase cases[] = {
        {"a Fault", {"<fail reason=\"test\"/>"}, "", "XCallMain refused the document"},
        {"an unreachable WSDL", {"<r/>"}, "http://127.0.0.1:1/service?wsdl", ""},
        {"a missing WSDL", {"<r/>"}, service_->BaseUrl() + "/none?wsdl", "HTTP/1.1 404 Not Found"},
        {"lines that are no XML", {"<r>", "<x>"}, "", ""},
    };
    for (const FailureCase& c : cases) {
        const std::string answer =
            r_.Run("xcall", XCallParams(c.lines, c.wsdl.empty() ? service_->WsdlUrl() : c.wsdl));
        if (c.expected.empty())
            EXPECT_NE(answer, "") << c.name;
        else
            EXPECT_EQ(answer, c.expected) << c.name;
        EXPECT_TRUE(r_.Logged("\\uDoCoreAction\\doXCall - " + answer)) << c.name;
        EXPECT_EQ(r_.e().Error_msg, "") << c.name;
    }
    EXPECT_EQ(r_.Messages(), "");
}

}  // namespace
