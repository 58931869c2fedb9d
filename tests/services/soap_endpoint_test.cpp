// The SOAP endpoint of the form service without a server: envelopes read by local names in RPC and
// document/literal-wrapped form, the answer envelope in the request's namespace, the faults, the facade
// reached through the registry, and the served WSDL read back by the platform's own SOAP client.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/Soap.h"
#include "platform/Xml.h"
#include "services/CallTeardown.h"
#include "services/InvokableRegistry.h"
#include "services/SoapEndpoint.h"
#include "services/uKMVT.h"
#include "services/uKMVTStruct.h"

namespace {

const std::string kNs = "urn:uKMVTStruct-KMVTStruct";

TInvokableRegistry FormService() {
    TInvokableRegistry r;
    RegisterKMVTStructInterface(r);
    RegisterKMVTStructClass(r, std::string());
    return r;
}

std::string Rpc(const std::string& op, const std::string& ns, const std::string& params) {
    return "<?xml version=\"1.0\"?><SOAP-ENV:Envelope "
           "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><SOAP-ENV:Body><NS1:" +
           op + " xmlns:NS1=\"" + ns +
           "\" SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">" + params +
           "</NS1:" + op + "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

std::string Faultstring(const std::string& body) {
    platform::TXMLDocument d = platform::TXMLDocument::FromXML(body);
    return d.DocumentElement()
        .FindNode("SOAP-ENV:Body")
        .FindNode("SOAP-ENV:Fault")
        .FindNode("faultstring")
        .Text();
}

TEST(SoapEndpoint, CallsInBothFormsReachTheFacade) {
    const TInvokableRegistry reg = FormService();
    const TInvokableInterface& iface = *reg.Find("KMVTStruct");
    ASSERT_EQ(iface.operations.size(), kKMVTStructOpCount);
    const std::string missing = "*$*{\"error\":[{\"msg\":\"Sessionid not specified in DoFormLoad\"}]}";

    // RPC form with xsi:type, an own namespace: the answer uses it.
    TSoapReply rpc = HandleSoapCall(
        iface,
        Rpc("DoFormLoad", "urn:other", "<xml xsi:type=\"xsd:string\">&lt;root qopapp=\"a\"/&gt;</xml>"), kNs);
    EXPECT_EQ(rpc.status, 200);
    EXPECT_EQ(rpc.operation, "DoFormLoad");
    EXPECT_EQ(platform::ReadSoapAnswer(rpc.body, "DoFormLoad"), missing);
    EXPECT_NE(rpc.body.find("<NS1:DoFormLoadResponse xmlns:NS1=\"urn:other\"><return>"), std::string::npos);

    // Document/literal-wrapped, built by the platform's client, without a namespace: the default one.
    TSoapReply lit = HandleSoapCall(
        iface, platform::SoapEnvelope("", "FastDoFormLoad", {{"xml", "<root qopapp=\"a\"/>"}, {"sxml", ""}}),
        kNs);
    EXPECT_EQ(platform::ReadSoapAnswer(lit.body, "FastDoFormLoad"), missing);
    EXPECT_NE(lit.body.find("xmlns:NS1=\"" + kNs + "\""), std::string::npos);

    // A parameter left out is the empty text: the request is not XML, answered as the error result.
    TSoapReply none = HandleSoapCall(iface, Rpc("GetRecordId", kNs, ""), kNs);
    EXPECT_EQ(none.status, 200);
    EXPECT_EQ(platform::ReadSoapAnswer(none.body, "GetRecordId").rfind("<error>", 0), 0u);

    // UTF-16 with a byte-order mark.
    const std::string utf8 = Rpc("GetSearchVal", kNs, "<s>&lt;r sessionid=\"é\"/&gt;</s>");
    std::string utf16 = "\xFF\xFE";
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c == 0xC3) {  // é
            utf16 += static_cast<char>(0xE9);
            utf16 += '\0';
            ++i;
            continue;
        }
        utf16 += static_cast<char>(c);
        utf16 += '\0';
    }
    TSoapReply wide = HandleSoapCall(iface, utf16, kNs);
    EXPECT_EQ(wide.status, 200);
    EXPECT_EQ(platform::ReadSoapAnswer(wide.body, "GetSearchVal"),
              "<error>qopapp tag not specified in call to GetSearchVal WebService</error>");
}

TEST(SoapEndpoint, FaultsRunNoOperation) {
    TInvokableRegistry reg;
    RegisterKMVTStructInterface(reg);
    int calls = 0;
    reg.RegisterInvokableClass(
        "KMVTStruct",
        [&calls](const TInvokableOperation& op, const std::vector<std::string>&) -> std::string {
            ++calls;
            if (op.name == "ViewComments") throw platform::Exception("raised \"here\"");
            if (op.name == "GetWFButtons") throw std::runtime_error("secret detail");
            return "ok";
        });
    const TInvokableInterface& iface = *reg.Find("KMVTStruct");
    struct Case {
        std::string body, code, message;
        int status;
    } cases[] = {
        {"not xml", "Client", "Malformed SOAP envelope: ", 500},
        {"<e:Envelope xmlns:e=\"x\"><e:Header/></e:Envelope>", "Client", "Malformed SOAP envelope: no Body",
         500},
        {"<Other/>", "Client", "Malformed SOAP envelope: the root is not Envelope", 500},
        {"<e:Envelope xmlns:e=\"x\"><e:Body/></e:Envelope>", "Client",
         "Malformed SOAP envelope: Body holds no operation", 500},
        {Rpc("NoSuch", kNs, ""), "Client", "Operation NoSuch is not part of KMVTStruct", 500},
    };
    for (const Case& c : cases) {
        TSoapReply r = HandleSoapCall(iface, c.body, kNs);
        EXPECT_EQ(r.status, c.status) << c.body;
        EXPECT_NE(r.body.find("<faultcode>SOAP-ENV:" + c.code + "</faultcode>"), std::string::npos) << r.body;
        EXPECT_EQ(Faultstring(r.body).rfind(c.message, 0), 0u) << r.body;
        EXPECT_TRUE(r.operation.empty());
    }
    EXPECT_EQ(calls, 0);

    TSoapReply raised = HandleSoapCall(iface, Rpc("ViewComments", kNs, "<xml>x</xml>"), kNs);
    EXPECT_EQ(raised.status, 500);
    EXPECT_EQ(Faultstring(raised.body), "raised \"here\"");
    TSoapReply internal = HandleSoapCall(iface, Rpc("GetWFButtons", kNs, "<xml>x</xml>"), kNs);
    EXPECT_EQ(Faultstring(internal.body), "Internal error");
    EXPECT_EQ(internal.internalError, "secret detail");
    // Answer texts are escaped and read back unchanged.
    TSoapReply ok = HandleSoapCall(iface, Rpc("DeleteData", kNs, "<S>x</S>"), kNs);
    EXPECT_EQ(platform::ReadSoapAnswer(ok.body, "DeleteData"), "ok");
    EXPECT_EQ(calls, 3);
}

// With the call's teardown, the facade's service object is left to it: the answer is the same, and what
// the call made goes only when the teardown runs. Without it the call is torn down before the answer.
TEST(SoapEndpoint, TheFacadeLeavesItsServiceObjectToTheCallsTeardown) {
    const TInvokableRegistry reg = FormService();
    const TInvokableInterface& iface = *reg.Find("KMVTStruct");
    const std::string request = Rpc("GetSearchVal", kNs, "<s>&lt;r sessionid=\"x\"/&gt;</s>");
    const TSoapReply inPlace = HandleSoapCall(iface, request, kNs);
    TCallTeardown teardown;
    const TSoapReply deferred = HandleSoapCall(iface, request, kNs, teardown);
    EXPECT_EQ(deferred.status, inPlace.status);
    EXPECT_EQ(deferred.body, inPlace.body);
    EXPECT_FALSE(teardown.Empty());
    EXPECT_TRUE(teardown.Run().empty());
    EXPECT_TRUE(teardown.Empty());

    // A plain invoker (one that tears down before it answers) leaves nothing.
    TInvokableRegistry plain;
    RegisterKMVTStructInterface(plain);
    plain.RegisterInvokableClass(
        "KMVTStruct",
        [](const TInvokableOperation&, const std::vector<std::string>&) { return std::string("ok"); });
    TCallTeardown none;
    EXPECT_EQ(
        platform::ReadSoapAnswer(
            HandleSoapCall(*plain.Find("KMVTStruct"), Rpc("DeleteData", kNs, "<S>x</S>"), kNs, none).body,
            "DeleteData"),
        "ok");
    EXPECT_TRUE(none.Empty());
}

// The endpoint hands the facade's class the operation it found: the class runs the operation table's row at
// that operation's place in the interface, and refuses an operation that is not the row at its place.
TEST(SoapEndpoint, TheFacadeRunsTheOperationTheEndpointFound) {
    const TInvokableRegistry reg = FormService();
    const TInvokableInterface& iface = *reg.Find("KMVTStruct");
    const std::vector<TKMVTStructOperation>& table = KMVTStructOperations();
    ASSERT_EQ(iface.operations.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(iface.operations[i].index, i);
        EXPECT_EQ(iface.operations[i].name, table[i].name);
    }
    TInvokableOperation misplaced = *iface.Find("DeleteData");
    misplaced.index = 0;
    TCallTeardown teardown;
    try {
        iface.invoker(misplaced, {"<S/>"}, teardown);
        ADD_FAILURE() << "a misplaced operation ran";
    } catch (const EInvokableNotFound& e) {
        EXPECT_STREQ(e.what(), "Operation DeleteData is not part of KMVTStruct");
    }
    EXPECT_TRUE(teardown.Empty());
}

// The teardown's steps run in the order handed over; one that raises is reported and the rest still run.
TEST(SoapEndpoint, TeardownStepsRunInOrderPastAFailure) {
    std::vector<int> ran;
    TCallTeardown t;
    t.Add([&] { ran.push_back(1); });
    t.Add([] { throw platform::Exception("first failure"); });
    t.Destroy(std::make_unique<int>(3));
    t.Add([&] { ran.push_back(4); });
    EXPECT_EQ(t.Run(), std::vector<std::string>{"first failure"});
    EXPECT_EQ(ran, (std::vector<int>{1, 4}));
    EXPECT_TRUE(t.Empty());
}

TEST(SoapEndpoint, WsdlListsEveryOperationAndNamesTheAddress) {
    const TInvokableRegistry reg = FormService();
    const std::string wsdl =
        InterfaceWsdl(*reg.Find("KMVTStruct"), kNs, "http://127.0.0.1:8055/soap/KMVTStruct");
    const platform::TWsdlPort port = platform::ReadWsdlPort(wsdl, "KMVTStructservice", "KMVTStructPort");
    EXPECT_EQ(port.Address, "http://127.0.0.1:8055/soap/KMVTStruct");
    EXPECT_EQ(port.TargetNamespace, kNs);
    platform::TXMLDocument d = platform::TXMLDocument::FromXML(wsdl);
    int operations = 0;
    for (platform::TXMLNode n : d.DocumentElement().FindNode("wsdl:portType").ChildElements()) {
        ++operations;
        EXPECT_FALSE(n.Attribute("name").empty());
    }
    EXPECT_EQ(operations, 41);
    EXPECT_NE(
        wsdl.find("<xs:element name=\"DeleteData\"><xs:complexType><xs:sequence><xs:element name=\"S\""),
        std::string::npos);
}

}  // namespace
