/*
 * Calls one SOAP 1.1 operation over HTTP and turns the XML that comes back into text or an error.
 * THTTPRIO::Invoke drives the rest: ReadWsdlPort finds the address and namespace, which stay
 * cached in the proxy, SoapEnvelope builds the request, and ReadSoapAnswer takes the result out of
 * the reply. The parser keeps prefixes as part of element names, so the helpers compare local
 * names and look up a namespace just where it decides something. Unreadable XML and Faults end as
 * ESoapError, while an HTTP failure without a Fault passes through unchanged.
 */
#include "platform/Soap.h"

#include <optional>
#include <sstream>

#include <pugixml.hpp>

#include "platform/Http.h"
#include "platform/Xml.h"
#include "platform/XmlText.h"

namespace platform {

namespace {

constexpr const char* kEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";
// Tells a port's SOAP 1.1 address from the address elements of other bindings, which share the
// local name.
constexpr const char* kWsdlSoapNs = "http://schemas.xmlsoap.org/wsdl/soap/";

// "soap:Body" gives "Body" and "Body" stays as it is. A null node has an empty name, so it matches
// none of the names looked for here.
std::string LocalName(const pugi::xml_node& n) {
    const std::string name = n.name();
    const size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

// The namespace URI of an element's prefix, from the xmlns declarations on it and its ancestors.
std::string NamespaceOf(const pugi::xml_node& n) {
    const std::string name = n.name();
    const size_t colon = name.find(':');
    const std::string attr = colon == std::string::npos ? "xmlns" : "xmlns:" + name.substr(0, colon);
    // Starts at the element itself and goes outward, so the nearest declaration wins as XML
    // scoping demands. For "soap:address" the attribute sought is "xmlns:soap", for "address"
    // plain "xmlns"; an undeclared prefix gives an empty string.
    for (pugi::xml_node a = n; a; a = a.parent())
        if (const pugi::xml_attribute x = a.attribute(attr.c_str())) return x.value();
    return {};
}

// Looks at direct children only and answers the first match, or a null node. A null n has no
// children, so lookups can be chained and checked once at the end. The attribute value is compared
// whole, without dropping a prefix.
pugi::xml_node ChildNamed(const pugi::xml_node& n, const std::string& local, const char* nameAttr = nullptr,
                          const std::string& name = "") {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && LocalName(c) == local &&
            (!nameAttr || c.attribute(nameAttr).value() == name))
            return c;
    return {};
}

pugi::xml_node FirstElement(const pugi::xml_node& n) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) return c;
    return {};
}

// The text and CDATA directly inside an element.
std::string OwnText(const pugi::xml_node& n) {
    // Text can be split over several nodes: "a<![CDATA[b]]>c" is three and gives "abc". Text
    // inside child elements is left out.
    std::string text;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) text += c.value();
    return text;
}

void Parse(pugi::xml_document& doc, const std::string& bytes, const char* what) {
    std::string text;
    try {
        // The bytes are converted first and the parser is then told UTF-8, so it does not detect
        // an encoding itself. A failed conversion becomes ESoapError like a failed parse, which
        // lets FaultOf catch a single type. load_buffer copies the text, so the local string may
        // end here.
        text = XmlBytesToUtf8(bytes);
    } catch (const Exception& e) {
        throw ESoapError(std::string("The ") + what + " could not be read: " + e.what());
    }
    const pugi::xml_parse_result r =
        doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!r) throw ESoapError(std::string("The ") + what + " could not be read: " + r.description());
}

// The body element's first child of a SOAP envelope.
pugi::xml_node BodyContent(const pugi::xml_document& doc) {
    // Each step hands on a null node when it fails, so the one check below covers a wrong root, a
    // missing Body and an empty Body. The node returned points into doc and is valid only as long
    // as doc lives.
    const pugi::xml_node env = doc.document_element();
    const pugi::xml_node body = LocalName(env) == "Envelope" ? ChildNamed(env, "Body") : pugi::xml_node();
    const pugi::xml_node content = body ? FirstElement(body) : pugi::xml_node();
    if (!content) throw ESoapError("The answer is no SOAP envelope");
    return content;
}

// The faultstring of a Fault answer; none for any other text.
std::optional<std::string> FaultOf(const std::string& answer) {
    pugi::xml_document doc;
    try {
        // Parse and BodyContent throw on text that is no envelope; the catch turns that into "no
        // Fault", so the caller can go on to report its own error. A Fault without a faultstring
        // still counts as one, under a general message.
        Parse(doc, answer, "SOAP answer");
        const pugi::xml_node content = BodyContent(doc);
        if (LocalName(content) != "Fault") return std::nullopt;
        const std::string text = OwnText(ChildNamed(content, "faultstring"));
        return text.empty() ? "SOAP Fault" : text;
    } catch (const ESoapError&) {
        return std::nullopt;
    }
}

}  // namespace

TWsdlPort ReadWsdlPort(const std::string& wsdl, const std::string& service, const std::string& port) {
    pugi::xml_document doc;
    Parse(doc, wsdl, "service description");
    const pugi::xml_node root = doc.document_element();
    if (LocalName(root) != "definitions") throw ESoapError("The service description is no WSDL document");
    const pugi::xml_node s = ChildNamed(root, "service", "name", service);
    if (!s) throw ESoapError("Service \"" + service + "\" not found in the service description");
    const pugi::xml_node p = ChildNamed(s, "port", "name", port);
    if (!p) throw ESoapError("Port \"" + port + "\" not found in service \"" + service + "\"");
    for (pugi::xml_node a = p.first_child(); a; a = a.next_sibling()) {
        // A port may hold extension elements of other kinds; they are skipped until a SOAP 1.1
        // address turns up.
        if (a.type() != pugi::node_element || LocalName(a) != "address" || NamespaceOf(a) != kWsdlSoapNs)
            continue;
        const std::string location = a.attribute("location").value();
        // An address without a location ends the search, and the error below is raised.
        if (location.empty()) break;
        return {location, root.attribute("targetNamespace").value()};
    }
    throw ESoapError("Port \"" + port + "\" has no SOAP 1.1 address");
}

std::string SoapEnvelope(const std::string& ns, const std::string& operation, const TSoapArguments& args) {
    // Names are written into the markup as they stand, unlike texts, which are escaped on saving,
    // so they have to be valid before the document is built.
    if (!IsValidXmlName(operation)) throw ESoapError("Invalid SOAP operation name: " + operation);
    for (const auto& a : args)
        if (!IsValidXmlName(a.first)) throw ESoapError("Invalid SOAP argument name: " + a.first);
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    pugi::xml_node env = doc.append_child("soap:Envelope");
    env.append_attribute("xmlns:soap") = kEnvelopeNs;
    env.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
    env.append_attribute("xmlns:xsd") = "http://www.w3.org/2001/XMLSchema";
    pugi::xml_node call = env.append_child("soap:Body").append_child(operation.c_str());
    // Declared as the default namespace on the operation element, so the unprefixed argument
    // elements below inherit it.
    call.append_attribute("xmlns") = ns.c_str();
    for (const auto& [name, value] : args) call.append_child(name.c_str()).text() = value.c_str();
    std::ostringstream out;
    // Raw format adds no indentation or line breaks between the elements.
    doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return out.str();
}

std::string ReadSoapAnswer(const std::string& answer, const std::string& operation) {
    // Catches a Fault that came with a success status; Invoke handles those that came with status
    // 500.
    if (const auto fault = FaultOf(answer)) throw ESoapError(*fault);
    pugi::xml_document doc;
    Parse(doc, answer, "SOAP answer");
    const pugi::xml_node content = BodyContent(doc);
    // For operation "GetRate" the element must be "GetRateResponse", under any prefix. The name of
    // the result element inside it is not checked.
    if (LocalName(content) != operation + "Response")
        throw ESoapError("Unexpected SOAP answer: " + LocalName(content));
    return OwnText(FirstElement(content));
}

std::string THTTPRIO::Invoke(const std::string& operation, const TSoapArguments& args) {
    THttpClient http;
    http.ConnectTimeoutMs = TimeoutMs;
    http.ReadTimeoutMs = TimeoutMs;
    // The line breaks keep the parts apart, so "ab" and "c" do not give the same key as "a" and
    // "bc". They also make the key differ from the empty initial portOf_, so the first call reads
    // the WSDL.
    const std::string key = WSDLLocation + "\n" + Service + "\n" + Port;
    if (portOf_ != key) {
        port_ = ReadWsdlPort(http.Get(WSDLLocation).Body, Service, Port);
        // Set only after the WSDL was read: if that throws, the old key stays and the next call
        // with these settings tries again.
        portOf_ = key;
    }
    const std::string ns = port_.TargetNamespace.empty() ? Namespace : port_.TargetNamespace;
    http.ContentType = "text/xml";
    http.Charset = "utf-8";
    http.Accept = "text/xml";
    // Namespace and operation are joined without a separator: "urn:x/" and "Get" give "urn:x/Get",
    // inside the quotes. This and the content settings above are made after the WSDL request, so
    // they apply to the POST alone.
    http.AddHeader("SOAPAction", "\"" + ns + operation + "\"");
    // A Fault comes with status 500; its body is the error text.
    std::string failedAnswer;
    http.OnExchange = [&failedAnswer](const THttpExchange& exchange) {
        if (exchange.StatusCode == 500) failedAnswer = exchange.ResponseBody;
    };
    try {
        return ReadSoapAnswer(http.Post(port_.Address, SoapEnvelope(ns, operation, args)).Body, operation);
    } catch (const EHttpError& e) {
        // With any status but 500 failedAnswer is still empty, which FaultOf reads as no Fault,
        // and the HTTP error goes on to the caller.
        if (e.Kind() == THttpFailure::Status)
            if (const auto fault = FaultOf(failedAnswer)) throw ESoapError(*fault);
        throw;
    }
}

}  // namespace platform
