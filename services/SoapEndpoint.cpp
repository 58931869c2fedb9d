/*
 * Turns the text of a SOAP envelope into one call of an interface's invoker, and the outcome back
 * into envelope text. ReadSoapRequest extracts operation, namespace and parameters; HandleSoapCall
 * looks the operation up, puts the arguments in the declared order, runs the invoker and wraps the
 * result. Failures on the way travel as exceptions and become fault envelopes in HandleSoapCall,
 * so its caller gets a reply either way. InterfaceWsdl stands apart from that path but describes
 * the same operation list that the calls are checked against.
 */
#include "services/SoapEndpoint.h"

#include <vector>

#include "platform/Xml.h"
#include "platform/XmlText.h"
#include "services/CallTeardown.h"
#include "services/InvokableRegistry.h"

using namespace platform;

namespace {

// Cuts at the first colon: "NS1:Login" gives "Login", and a name without a prefix comes back
// whole.
std::string LocalName(const std::string& qualified) {
    const size_t colon = qualified.find(':');
    return colon == std::string::npos ? qualified : qualified.substr(colon + 1);
}

std::string Prefix(const std::string& qualified) {
    const size_t colon = qualified.find(':');
    return colon == std::string::npos ? std::string() : qualified.substr(0, colon);
}

// The namespace the element's prefix is bound to on it or an ancestor.
std::string NamespaceOf(TXMLNode element) {
    const std::string prefix = Prefix(element.NodeName());
    const std::string attr = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
    // The walk goes outward from the element itself, so the nearest declaration wins over one
    // further out, as XML scoping asks. It ends at the first node that is no element, above the
    // root.
    for (TXMLNode n = element; n && n.NodeType() == TNodeType::ntElement; n = n.ParentNode())
        if (n.HasAttribute(attr)) return n.Attribute(attr);
    return std::string();
}

// The loop returns in its first turn; with no element child the result is an empty node, which
// callers must test before use.
TXMLNode FirstElement(TXMLNode parent) {
    for (TXMLNode child : parent.ChildElements()) return child;
    return TXMLNode();
}

TXMLNode ChildByLocalName(TXMLNode parent, const std::string& name) {
    for (TXMLNode child : parent.ChildElements())
        if (LocalName(child.NodeName()) == name) return child;
    return TXMLNode();
}

[[noreturn]] void Malformed(const std::string& reason) {
    throw ESoapFault("Client", "Malformed SOAP envelope: " + reason);
}

}  // namespace

TSoapRequest ReadSoapRequest(const std::string& body) {
    TXMLDocument doc;
    try {
        std::string converted;
        // Decoding and parsing errors are raised again as a Client fault; left as they are, they
        // would reach HandleSoapCall's general clause and be answered as a Server fault.
        doc = TXMLDocument::FromXML(XmlBytesAsUtf8Strict(body, converted));
    } catch (const Exception& e) {
        Malformed(e.what());
    }
    TXMLNode envelope = doc.DocumentElement();
    if (!envelope || LocalName(envelope.NodeName()) != "Envelope") Malformed("the root is not Envelope");
    TXMLNode soapBody = ChildByLocalName(envelope, "Body");
    if (!soapBody) Malformed("no Body");
    TXMLNode call = FirstElement(soapBody);
    if (!call) Malformed("Body holds no operation");
    TSoapRequest r;
    r.operation = LocalName(call.NodeName());
    r.ns = NamespaceOf(call);
    // emplace keeps the first of several parameters with the same local name: a=1 followed by
    // x:a=2 leaves a=1.
    for (TXMLNode param : call.ChildElements()) r.params.emplace(LocalName(param.NodeName()), param.Text());
    return r;
}

// Only `ns` and `text` are escaped. `operation` goes into the tags as it is and must be a valid
// XML name; HandleSoapCall passes the registered name, not the one from the request.
std::string SoapAnswerEnvelope(const std::string& operation, const std::string& ns, const std::string& text) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<SOAP-ENV:Body><NS1:" +
           operation + "Response xmlns:NS1=\"" + EscapeXml(ns, TXmlEscape::Attribute) + "\"><return>" +
           EscapeXml(text, TXmlEscape::ContentKeepingCR) + "</return></NS1:" + operation +
           "Response></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

std::string SoapFaultEnvelope(const std::string& code, const std::string& message) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<SOAP-ENV:Body><SOAP-ENV:Fault><faultcode>SOAP-ENV:" +
           code + "</faultcode><faultstring>" + EscapeXml(message, TXmlEscape::ContentKeepingCR) +
           "</faultstring></SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

TSoapReply HandleSoapCall(const TInvokableInterface& iface, const std::string& body,
                          const std::string& defaultNs) {
    TCallTeardown teardown;
    TSoapReply reply = HandleSoapCall(iface, body, defaultNs, teardown);
    // Every teardown failure is walked through, but just the first is kept, and only if the call
    // itself left no internal error. Status and body stay as the call made them.
    for (const std::string& failure : teardown.Run())
        if (reply.internalError.empty()) reply.internalError = "teardown: " + failure;
    return reply;
}

TSoapReply HandleSoapCall(const TInvokableInterface& iface, const std::string& body,
                          const std::string& defaultNs, TCallTeardown& teardown) {
    TSoapReply reply;
    try {
        const TSoapRequest req = ReadSoapRequest(body);
        const TInvokableOperation* op = iface.Find(req.operation);
        if (!op || !iface.invoker)
            throw ESoapFault("Client", "Operation " + req.operation + " is not part of " + iface.name);
        std::vector<std::string> args;
        // The invoker takes its arguments by position, so they follow the declared order, not the
        // order of the request. For declared a, b and a request with only b=2 the list is "", "2";
        // parameters that are not declared are passed over.
        for (const std::string& p : op->params) {
            auto it = req.params.find(p);
            args.push_back(it == req.params.end() ? std::string() : it->second);
        }
        // Set before the invoker runs, so that the reply names the operation even when the call
        // fails.
        reply.operation = op->name;
        const std::string text = iface.invoker(*op, args, teardown);
        reply.body = SoapAnswerEnvelope(op->name, req.ns.empty() ? defaultNs : req.ns, text);
        reply.status = 200;
    } catch (const ESoapFault& f) {
        // This clause must stand before the one for Exception, its base class, or a fault would
        // lose its own code and status.
        reply.status = f.Status();
        reply.body = SoapFaultEnvelope(f.Code(), f.what());
    } catch (const Exception& e) {
        reply.status = 500;
        reply.body = SoapFaultEnvelope("Server", e.what());
    } catch (const std::exception& e) {
        reply.status = 500;
        // The text of such an exception goes to the host log only; the client reads a fixed
        // message instead.
        reply.internalError = e.what();
        reply.body = SoapFaultEnvelope("Server", "Internal error");
    }
    return reply;
}

std::string InterfaceWsdl(const TInvokableInterface& iface, const std::string& ns,
                          const std::string& location) {
    const std::string n = iface.name;
    // One pass over the operations fills four strings, because the WSDL groups its content by
    // section (types, messages, port type, binding) and not by operation.
    std::string types, messages, ports, bindings;
    for (const TInvokableOperation& op : iface.operations) {
        types += "<xs:element name=\"" + op.name + "\"><xs:complexType><xs:sequence>";
        // minOccurs="0" agrees with HandleSoapCall, which passes an empty string for a parameter
        // that is not sent.
        for (const std::string& p : op.params)
            types += "<xs:element name=\"" + p + "\" type=\"xs:string\" minOccurs=\"0\"/>";
        types += "</xs:sequence></xs:complexType></xs:element><xs:element name=\"" + op.name +
                 "Response\"><xs:complexType><xs:sequence><xs:element name=\"return\" type=\"xs:string\"/>"
                 "</xs:sequence></xs:complexType></xs:element>";
        messages += "<wsdl:message name=\"" + op.name +
                    "Request\"><wsdl:part name=\"parameters\" element=\"tns:" + op.name +
                    "\"/></wsdl:message><wsdl:message name=\"" + op.name +
                    "Response\"><wsdl:part name=\"parameters\" element=\"tns:" + op.name +
                    "Response\"/></wsdl:message>";
        ports += "<wsdl:operation name=\"" + op.name + "\"><wsdl:input message=\"tns:" + op.name +
                 "Request\"/><wsdl:output message=\"tns:" + op.name + "Response\"/></wsdl:operation>";
        // The action is the namespace, "#" and the operation: "urn:demo" and Login give
        // "urn:demo#Login".
        bindings += "<wsdl:operation name=\"" + op.name + "\"><soap:operation soapAction=\"" +
                    EscapeXml(ns, TXmlEscape::Attribute) + "#" + op.name +
                    "\" style=\"document\"/><wsdl:input><soap:body use=\"literal\"/></wsdl:input>"
                    "<wsdl:output><soap:body use=\"literal\"/></wsdl:output></wsdl:operation>";
    }
    const std::string tns = EscapeXml(ns, TXmlEscape::Attribute);
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<wsdl:definitions xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" "
           "xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" "
           "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
           "xmlns:tns=\"" +
           tns + "\" targetNamespace=\"" + tns + "\" name=\"" + n +
           "service\"><wsdl:types><xs:schema targetNamespace=\"" + tns +
           "\" elementFormDefault=\"unqualified\">" + types + "</xs:schema></wsdl:types>" + messages +
           "<wsdl:portType name=\"" + n + "\">" + ports + "</wsdl:portType><wsdl:binding name=\"" + n +
           "binding\" type=\"tns:" + n +
           "\"><soap:binding style=\"document\" transport=\"http://schemas.xmlsoap.org/soap/http\"/>" +
           bindings + "</wsdl:binding><wsdl:service name=\"" + n + "service\"><wsdl:port name=\"" + n +
           "Port\" binding=\"tns:" + n + "binding\"><soap:address location=\"" +
           EscapeXml(location, TXmlEscape::Attribute) + "\"/></wsdl:port></wsdl:service></wsdl:definitions>";
}
