// The application's mail settings in the properties row "app" of qoprops, and their loading into the
// session before a mail is sent. The SMTP password is stored enciphered and never answered or traced.
#include "provider/uQoProvider.h"

#include "platform/Exception.h"
#include "platform/ScopeExit.h"
#include "platform/Streams.h"
#include "platform/Strings.h"
#include "provider/uQoProvider_Internal.h"

using namespace platform;

namespace {

const char* const kMailItems[] = {"host", "port", "userid", "password"};
const char* const kPasswordMask = "********";

TXMLNode Child(const TXMLNode& node, const char* name) {
    return node ? node.FindNode(name) : TXMLNode();
}

}  // namespace

std::string TQoProvider::SetAppProps(platform::TXMLNode enode) {
    const TDefinitionWrite definitionWrite(dbm);
    Trace("Saving Application Properties");
    ScopeExit closeAfter([this] { x->close(); });
    TXMLDocument doc = GetStructure("qoprops", "app", "app", "");
    if (!doc.DocumentElement()) doc = TXMLDocument::FromXML("<root></root>");
    TXMLNode props = doc.DocumentElement().GetOrAddChild("props");
    TXMLNode mail = props.GetOrAddChild("mail");
    for (const char* item : kMailItems) {
        TXMLNode given = Child(enode, item);
        TXMLNode stored = mail.GetOrAddChild(item);
        const std::string value = given ? given.InnerText() : std::string();
        if (std::string(item) != "password")
            stored.SetText(value);
        else if (value != kPasswordMask)  // the mask keeps the stored password
            stored.SetText(value.empty() ? value : G().EncryptFldValue(value, "t"));
    }
    const std::string now = G().ConvertToDBDateTime(Kind(), dbm->GetServerDateTime());
    x->close();
    x->ClearEdit();
    x->Submit("name", "app", "c");
    x->Submit("updatedon", now, "c");
    x->Submit("updusername", G().username, "c");
    x->AddOrEdit("qoprops", "name = 'app'");
    x->Post();
    x->close();
    SetStatement(*x, "select props from qoprops where name = 'app'");
    x->open();
    const bool found = !x->isempty();
    x->close();
    if (found) {
        TStringStream stm(doc.Xml());
        x->WriteStream("props", "qoprops", "name = 'app'", stm, false);
    }
    return "done";
}

platform::TXMLDocument TQoProvider::GetAppProps() {
    Trace("Getting Application Properties");
    TXMLDocument answer = TXMLDocument::FromXML("<root></root>");
    TXMLNode row = answer.DocumentElement().AddChild("row");
    row.SetAttribute("caption", "Mail Settings");
    TXMLDocument doc = GetStructure("qoprops", "app", "app", "");
    TXMLNode mail = Child(Child(doc.DocumentElement(), "props"), "mail");
    if (!mail) return answer;
    for (const char* item : kMailItems) {
        const std::string value = Child(mail, item) ? Child(mail, item).InnerText() : std::string();
        const bool password = std::string(item) == "password";
        row.AddChild(item).SetText(password && !value.empty() ? kPasswordMask : value);
    }
    return answer;
}

void TQoProvider::SetMailVars(platform::TXMLNode n) {
    const TDefinitionWrite definitionWrite(dbm);
    TGeneralFunctions& g = G();
    TXMLDocument doc = GetStructure("qoprops", "app", "", "");
    TXMLNode root = doc.DocumentElement();
    {
        // The traced copy leaves the password out.
        TXMLDocument traced = TXMLDocument::FromXML(root ? root.Xml() : std::string("<root/>"));
        if (TXMLNode pw = Child(Child(Child(traced.DocumentElement(), "props"), "mail"), "password"))
            pw.SetText("");
        Trace("xml : " + traced.DocumentElement().Xml());
    }
    TXMLNode props = root ? root.FirstChild() : TXMLNode();
    while (props && props.NodeType() != ntElement) props = props.NextSibling();
    if (!props) throw Exception("The application properties have no properties section");
    g.GlobalProps = props;
    if (TXMLNode mail = props.FindNode("mail")) {
        auto text = [&](const char* item) {
            return Child(mail, item) ? Child(mail, item).InnerText() : std::string();
        };
        g.MailHost = text("host");
        g.MailPort = text("port");
        if (g.MailUserId.empty() && g.MailPassword.empty()) {
            g.MailUserId = text("userid");
            g.MailPassword = g.DecryptFldValue(text("password"), "t");
        }
    }
    Trace("Reading mail parameters");
    if (TXMLNode from = Child(n, "mailfrom")) {
        g.MailFrom = from.InnerText();
    } else {
        x->close();
        SetStatement(*x, "select email from qousers where username = :u");
        x->parambyname("u").SetAsString(g.ServiceName == "Login" ? std::string("admin") : g.username);
        x->open();
        g.MailFrom = x->isempty() ? std::string() : x->fieldbyname("email").AsString();
        x->close();
    }
    if (g.MailFrom.empty()) g.MailFrom = g.MailUserId;
    Trace("Mail from " + g.MailFrom);
}
