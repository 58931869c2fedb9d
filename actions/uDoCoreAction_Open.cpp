// The open and load tasks: the client is asked to show another form, iview or page, filled with values
// of the parser, after the user's access has been checked.
#include "actions/uDoCoreAction.h"

#include "actions/ActionNodes.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;
using actionnodes::ChildValue;

namespace {

// A key appended to the open command entry.
void AddKey(std::string& cmdnode, const std::string& key, const std::string& value) {
    cmdnode += ",\"" + key + "\":\"" + FragmentText(value) + "\"";
}

std::string DropColon(const std::string& s) {
    return !s.empty() && s[0] == ':' ? s.substr(1) : s;
}

}  // namespace

void TDoCoreAction::CheckAccess(const std::string& kind, const std::string& target,
                                const std::string& denied) {
    if (HasDefaultRole(qop->dbm->gf->userroles)) return;
    std::optional<TXMLDocument> access = qop->CheckStructureAccess(kind, target);
    if (!access) throw Exception(denied);
    tmpxml = *access;
}

namespace {

// The pname and pvalue keys of the field values: the target names and the parser's values of the
// variables, each list joined by "###".
struct FieldValueLists {
    std::string names, values;
};

FieldValueLists ReadFieldValues(const TXMLNode& fv, TSorvoEVAL& parser, bool quoteMarker, bool lowerNames) {
    FieldValueLists out;
    bool first = true;
    for (const TXMLNode& c : fv.ChildElements()) {
        std::string n = DropColon(c.Attribute("n"));
        if (lowerNames) n = LowerCase(n);
        std::string v = parser.GetVarValue(DropColon(c.Attribute("v")));
        if (quoteMarker) v = StringReplace(v, "\"", "^^dq", rfReplaceAll);
        out.names += (first ? "" : "###") + n;
        out.values += (first ? "" : "###") + v;
        first = false;
    }
    return out;
}

void AddFieldValues(std::string& cmdnode, const FieldValueLists& l) {
    AddKey(cmdnode, "pname", l.names);
    AddKey(cmdnode, "pvalue", l.values);
}

// The container a form or iview is shown in.
std::string ContainerOf(const TXMLNode& n) {
    std::string c = LowerCase(ChildValue(n, "showin"));
    if (c == "popup") c = "pop";
    if (LowerCase(ChildValue(n, "visible")) == "false") c.clear();
    return c;
}

}  // namespace

std::string TDoCoreAction::OpenTStruct(const TXMLNode& n, const std::string& mode) {
    Trace("open tstruct " + n.Xml());
    auto nameFrom = [this, &n](const char* child) {
        std::string v = ChildValue(n, child);
        if (!v.empty() && v[0] == ':') v = CoreParser->GetVarValue(v.substr(1));
        return v;
    };
    std::string form = nameFrom("name");
    if (form.empty()) form = nameFrom("caption");
    CheckAccess("tstructs", form, "User does not have access to the structure...");
    std::string result = mode + "," + form + ",";
    Container = ContainerOf(n);
    const std::string refresh = LowerCase(ChildValue(n, "Refresh"));
    result += Container + ",";
    const TXMLNode fv = n.FindNode("fieldvalues");
    Trace("Result : " + result);

    if (mode == "open") {
        createcmdnode("opentstruct", form);
        AddKey(cmdnode, "showin", Container);
        AddKey(cmdnode, "parentrefresh", refresh);
        Moved_To_Other_Page = true;
        if (fv && !fv.ChildElements().empty())
            AddFieldValues(cmdnode, ReadFieldValues(fv, *CoreParser, true, false));
        cmdnode += "},";
        return result;
    }

    if (!LoadDataInAction) throw Exception("LoadDataInAction is not assigned");
    const std::string answer = LoadDataInAction(form, fv);
    Trace("After Load Data s=" + answer + " t=" + form);
    if (answer == form) return result;
    const std::string recordid = CoreParser->GetVarValue("recordid");
    Trace("v=" + recordid);
    if (recordid == "0" || recordid.empty()) {
        createmsgnode("Recordid not available to load the transaction.");
    } else {
        createcmdnode("loadtstruct", form);
        AddKey(cmdnode, "showin", Container);
        AddKey(cmdnode, "parentrefresh", refresh);
        AddKey(cmdnode, "pname", "recordid");
        AddKey(cmdnode, "pvalue", recordid);
        cmdnode += "},";
    }
    return result + "recordid=" + CoreParser->GetVarValue("recordid");
}

std::string TDoCoreAction::OpenIview(const TXMLNode& n) {
    Trace("n node" + n.Xml());
    const std::string iview = ChildValue(n, "name");
    std::string result = iview + ",";
    Container = ContainerOf(n);
    result += Container + ",";
    Moved_To_Other_Page = true;
    createcmdnode("openiview", iview);
    AddKey(cmdnode, "showin", Container);
    if (const TXMLNode fv = n.FindNode("fieldvalues"))
        AddFieldValues(cmdnode, ReadFieldValues(fv, *CoreParser, false, false));
    cmdnode += "},";
    return result;
}

std::string TDoCoreAction::OpenPage(const TXMLNode& n, const std::string& mode) {
    Trace("n node" + n.Xml());
    const std::string page = ChildValue(n, "name");
    if (page.empty()) return {};
    std::string result = page + ",";
    CheckAccess("qopages", page,
                "Open/Load Page action failed since user does not have access to the page...");
    const TXMLDocument def = qop->GetStructure("qopages", page, "", "");
    std::string forms;
    if (const TXMLNode top = def.DocumentElement())
        for (const TXMLNode& c : top.ChildElements())
            if (c.Attribute("cat") == "tstruct") forms += c.Attribute("transid") + ",";
    Trace("Structures in Page : " + forms);
    createcmdnode(mode, page);
    AddKey(cmdnode, "showin", Container);
    if (const TXMLNode fv = n.FindNode("fieldvalues"))
        AddFieldValues(cmdnode, ReadFieldValues(fv, *CoreParser, false, true));
    cmdnode += "},";
    Moved_To_Other_Page = true;
    Trace(result);
    result.pop_back();
    return result;
}
