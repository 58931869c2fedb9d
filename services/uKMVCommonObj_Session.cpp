// Establishing a call's user session: the login path or the session rebuilt from the request's variable
// nodes, the memory variables and configuration parameters a client sends back, the quoted role list of
// the access checks and the service's JSON error node.
#include "services/uKMVCommonObj.h"

#include <openssl/rand.h>

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "data/uXDS.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Numbers.h"
#include "platform/StringList.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "services/SessionFolder.h"

using namespace platform;

namespace {

constexpr const char* kOtherSession = "Disconnected because you have logged into another session.";

// The read of a session's registration row, set on `x` with its session id.
void SetSessionRowRead(TXDS& x, const std::string& sessionId) {
    SetStatement(x,
                 "select username, usergroup, usergroupno, userroles, pageaccess, appvars from connections "
                 "where sessionid = :sesid");
    x.AssignParam(0, sessionId, "c");
}

// Whether a request logs in (a user name and a password), rather than rebuilding its session.
bool LogsIn(const TXMLNode& root) {
    return root.HasAttribute("password") && !root.Attribute("password").empty() &&
           root.HasAttribute("username") && !root.Attribute("username").empty();
}

// Session variables whose values only the server sets: a client's copy is dropped and the value the
// session's registration row holds is used.
const char* const kServerOnlyVars[] = {"QoRMQAPIURL",  "QoRapidSaveURL", "QopImagePath", "qopimageserver",
                                       "qopimagepath", "qop_lockonread", "auth_path",    "qodecimal"};

// "<br><br>" stands for a carriage return and line feed, "<br>" for a carriage return.
std::string MarkupLineBreaks(const std::string& s) {
    return StringReplace(StringReplace(s, "<br><br>", "\r\n", rfReplaceAll), "<br>", "\r", rfReplaceAll);
}

std::string AppVarName(const std::string& line) {
    const size_t eq = line.find('=');
    return eq == std::string::npos ? line : line.substr(0, eq);
}

}  // namespace

bool IsServerOnlySessionVar(const std::string& name) {
    for (const char* n : kServerOnlyVars)
        if (SameText(name, n)) return true;
    return false;
}

std::string NewSessionId() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw Exception("Cannot draw a session id");
    static const char hex[] = "0123456789abcdef";
    std::string id;
    for (unsigned char b : bytes) {
        id += hex[b >> 4];
        id += hex[b & 15];
    }
    return id;
}

std::string SessionAppVarsText(const TStringList& vars, const std::string& types) {
    TJSONValue lines = TJSONValue::array();
    for (int i = 0; i < vars.Count(); ++i) lines.push_back(vars[i]);
    TJSONValue o = TJSONValue::object();
    AddPair(o, "appvars", lines);
    AddPair(o, "appvartypes", TJSONValue(types));
    return JSONToString(o);
}

bool ReadSessionAppVarsText(const std::string& text, TStringList& vars, std::string& types) {
    vars.Clear();
    types.clear();
    const std::optional<TJSONValue> o = TryParseJSON(text);
    if (!o || !o->is_object()) return false;
    const TJSONValue* lines = FindPair(*o, "appvars");
    const TJSONValue* letters = FindPair(*o, "appvartypes");
    if (!lines || !lines->is_array() || !letters || !letters->is_string()) return false;
    for (const TJSONValue& l : *lines)
        if (l.is_string()) vars.Add(l.get<std::string>());
    types = letters->get<std::string>();
    return true;
}

void TKMVCommonObj::RegisterSession() {
    TGeneralFunctions& gf = G();
    // Only a call whose own login succeeded registers a session.
    if (!loggedIn_) throw Exception("Session Authentication failed...");
    gf.SessionId = NewSessionId();
    auto q = NewQuery(
        "insert into connections (sessionid, logintime, username, usergroup, usergroupno, userroles, "
        "project, "
        "pageaccess, ip, appvars) values (:sesid, :logintime, :username, :usergroup, :usergroupno, "
        ":userroles, "
        ":project, :pageaccess, :ip, :appvars)");
    const TStringList none;
    const std::string values[] = {gf.SessionId,
                                  DateTimeToStr(dbm->GetServerDateTime(), gf.ShortDateFormat),
                                  gf.username,
                                  gf.usergroup,
                                  gf.usergroupno,
                                  gf.userroles,
                                  ses_project.empty() ? gf.connectionname : ses_project,
                                  gf.pageaccess,
                                  loginip,
                                  SessionAppVarsText(gf.AppVars ? *gf.AppVars : none, gf.AppVarTypes)};
    for (int i = 0; i < 10; ++i) q->AssignParam(i, values[i], i == 1 ? "d" : "c");
    q->execsql();
    Trace("Session registered");
}

void TKMVCommonObj::UnregisterSession() {
    TGeneralFunctions& gf = G();
    auto q = NewQuery("delete from connections where sessionid = :sesid and username = :username");
    q->AssignParam(0, gf.SessionId, "c");
    q->AssignParam(1, gf.username, "c");
    q->execsql();
    Trace("Session ended");
}

std::string TKMVCommonObj::ValidateSession() {
    TGeneralFunctions& gf = G();
    TXMLNode root = XMLDoc.IsEmpty() ? TXMLNode() : XMLDoc.DocumentElement();
    if (!root) throw Exception("Invalid request");
    if (LogsIn(root)) {
        const std::string password = root.Attribute("password"), username = root.Attribute("username");
        Trace("Verifying username and password");
        const std::string seedText = root.HasAttribute("seed") ? root.Attribute("seed") : "";
        const std::string answer = Trim(ValidatePassword(username, password, seedText));
        if (answer != "done") throw Exception(answer);
        loggedIn_ = true;
        gf.StartPath = ProgramFolder + "/Zantro/" + SafeFileNamePart(gf.username);
        MakePrivateFolder(gf.StartPath);
        gf.pagination_pageno = 0;
    } else {
        RebuildSession(root);
    }
    // The single-session check (QO_SINGLE_SESSION_CHECK) finds the session's registration where it is kept:
    // the row of connections that RebuildSession read, whichever store QO_SINGLE_SESSION_STORE names. This
    // system keeps no key-value cache, so a registration looked up there ("cache") would never be found and
    // every later call of every session would be refused.
    return {};
}

// The session of a later call: the user, groups, roles and page access of its registration row, the
// request's variables, and the server-only variables of the row.
void TKMVCommonObj::RebuildSession(TXMLNode root) {
    TGeneralFunctions& gf = G();
    Trace("Registering app/user variables for the session");
    std::string rowAppVars;
    {
        std::unique_ptr<TXDS> x(dbm->GetXDS(nullptr));
        x->setbuffered(true);
        if (!IsValidSessionId(gf.SessionId)) throw Exception(kOtherSession);
        SetSessionRowRead(*x, gf.SessionId);
        x->open();
        if (x->isempty()) throw Exception(kOtherSession);
        x->first();
        const std::string user = x->fieldbyname("username").AsString();
        if (!gf.username.empty() && gf.username != user) throw Exception("Session Authentication failed...");
        gf.username = user;
        ses_usergroup = x->fieldbyname("usergroup").AsString();
        gf.usergroup = ses_usergroup.substr(0, ses_usergroup.find('~'));
        gf.usergroupno = x->fieldbyname("usergroupno").AsString();
        gf.userroles = x->fieldbyname("userroles").AsString();
        gf.pageaccess = x->fieldbyname("pageaccess").AsString();
        rowAppVars = x->fieldbyname("appvars").AsString();
        x->close();
    }
    TakeRequestVariables(root, rowAppVars);
}

std::vector<db::IDbConnection::AheadStatement> TKMVCommonObj::SessionRowReadAhead() {
    // The call reads the row after its session open unless it logs API requests to the database first.
    const TXMLNode root = XMLDoc.IsEmpty() ? TXMLNode() : XMLDoc.DocumentElement();
    if (!root || LogsIn(root) || (enableAPILogging && !isZantroPublishedAPI)) return {};
    const std::string id = Trim(root.Attribute("sessionid"));  // as the service frame sets the session's
    if (!IsValidSessionId(id)) return {};
    // The statement of the buffered read, whose dataset hands the driver its command and parameters as
    // a dataset without a buffer does.
    std::unique_ptr<TXDS> x(dbm->GetXDS(nullptr));
    SetSessionRowRead(*x, id);
    std::optional<db::IDbConnection::AheadStatement> st = TXDS::StatementAhead({x.get(), false});
    if (!st) return {};
    return {std::move(*st)};
}

void TKMVCommonObj::TakeRequestVariables(TXMLNode root, const std::string& rowAppVars) {
    TGeneralFunctions& gf = G();
    TXMLNode globals = root.FindNode("globalvars");
    if (globals) {
        // The client's copies of the row's settings are read and taken out; the row's values hold.
        for (const char* name : {"username", "usergroup", "groupno", "userroles", "pageaccess"}) {
            TXMLNode n = globals.FindNode(name);
            if (!n) continue;
            const std::string sent = n.InnerText();
            globals.RemoveChild(n);
            if (SameText(name, "username") && sent != gf.username)
                throw Exception("Session Authentication failed...");
        }
        if (TXMLNode n = globals.FindNode("project")) {
            ses_project = n.InnerText();
            if (ses_project.find(',') != std::string::npos)
                gf.Applanguage = gf.GetNthString(ses_project, 1, ',');
            globals.RemoveChild(n);
        }
        if (TXMLNode n = globals.FindNode("appvartypes")) {
            gf.AppVarTypes = n.InnerText();
            globals.RemoveChild(n);
        }
    }

    // The session's working folder is its session folder, where every host that shares the key folder
    // finds what earlier calls left there (a request's auth_path does not move it).
    gf.StartPath = SessionFolderPath(KeyRoot(), gf.SessionId);
    if (!spath.empty()) {
        if (spath.back() != '\\' && spath.back() != '/') spath += "\\";
        Trace("Script path set in WEB : " + gf.StartPath);
    }
    gf.pagination_pageno = 0;

    gf.AppVars = std::make_unique<TStringList>();
    for (const char* list : {"globalvars", "uservars"}) {
        TXMLNode node = root.FindNode(list);
        if (!node) continue;
        for (const TXMLNode& c : node.ChildElements())
            gf.AppVars->Add(c.NodeName() + "=" + MarkupLineBreaks(c.InnerText()));
        root.RemoveChild(node);
    }
    // One type letter per variable: a client's type text of another length would shift the types of every
    // variable added after it.
    gf.AppVarTypes.resize(static_cast<size_t>(gf.AppVars->Count()), 'c');

    Trace("Registering DBMem variables");
    if (TXMLNode n = root.FindNode("dbmemvars")) {
        const std::string text = n.InnerText();
        root.RemoveChild(n);
        if (!text.empty()) QoMemLoad(text);
    }
    Trace("Registering DBMem variables completed");
    Trace("Registering ConfigParam variables");
    if (TXMLNode n = root.FindNode("configdata")) {
        const std::string text = n.InnerText();
        root.RemoveChild(n);
        if (!text.empty()) ConfigData(text);
    }
    Trace("Registering ConfigParam variables completed");

    KeepServerOnlyVars(rowAppVars);

    TStringList& vars = *gf.AppVars;
    for (int i = vars.Count() - 1; i >= 0; --i) {
        const std::string line = vars[i];
        if (Trim(line).empty()) {
            vars.Delete(i);
            EraseTypeLetter(i);
            continue;
        }
        const std::string lower = LowerCase(line);
        if (line == "millions=T") gf.Millions = true;
        if (lower == "qop_lockonread=t" || lower == "qop_lockonread=true") gf.Qop_LockOnRead = true;
        if (lower == "autoselectcompatibility=t" || lower == "autoselectcompatibility=true") {
            gf.AutoselectCompatibility = true;
            vars.Delete(i);
            EraseTypeLetter(i);
            continue;
        }
        int decimals = 0;
        if (LowerCase(vars.Names(i)) == "qodecimal" && TryStrToInt(vars.ValueFromIndex(i), decimals))
            gf.qodecimal = decimals;
        Trace(line);
    }

    gf.SiteNo = connection ? connection->SiteNo : gf.SiteNo;
    Trace("User Group " + gf.usergroup);
    Trace("User Roles " + gf.userroles);
    Trace("Registering app/user variables for the session completed");
}

void TKMVCommonObj::EraseTypeLetter(int index) {
    std::string& types = G().AppVarTypes;
    if (index >= 0 && static_cast<size_t>(index) < types.size()) types.erase(static_cast<size_t>(index), 1);
}

// Drops the client's copies of server-only variables and of every variable the login registered, and
// appends those of the registration row with their type letters.
void TKMVCommonObj::KeepServerOnlyVars(const std::string& rowAppVars) {
    TGeneralFunctions& gf = G();
    TStringList rowVars;
    std::string rowTypes;
    ReadSessionAppVarsText(rowAppVars, rowVars, rowTypes);
    std::set<std::string> loginNames;
    for (int i = 0; i < rowVars.Count(); ++i) loginNames.insert(LowerCase(AppVarName(rowVars[i])));
    auto serverOnly = [&](const std::string& name) {
        return IsServerOnlySessionVar(name) || loginNames.count(LowerCase(name)) > 0;
    };
    TStringList& vars = *gf.AppVars;
    for (int i = vars.Count() - 1; i >= 0; --i) {
        const std::string name = AppVarName(vars[i]);
        if (!serverOnly(name)) continue;
        Trace("Session variable " + name + " sent by the client is not used");
        vars.Delete(i);
        EraseTypeLetter(i);
    }
    for (int i = 0; i < rowVars.Count(); ++i) {
        vars.Add(rowVars[i]);
        gf.AppVarTypes += static_cast<size_t>(i) < rowTypes.size() ? rowTypes[static_cast<size_t>(i)] : 'c';
    }
}

void TKMVCommonObj::QoMemLoad(const std::string& text) {
    TGeneralFunctions& gf = G();
    Trace("QoMemLoad - JSON : " + text);
    if (text.empty()) return;
    const std::optional<TJSONValue> json = TryParseJSON(text);
    if (!json) return;
    try {
        if (!json->is_array() || json->empty() || !(*json)[0].is_object())
            throw Exception("The memory variables are not an array of objects");
        Trace("QoMemLoad - registering vars...");
        for (const auto& [key, value] : (*json)[0].items()) {
            std::string v = JSONValueText(value);
            Trace("1) Key=" + key + " Value=" + v);
            if (v == "null") v.clear();
            const char type = key.empty() ? 'c' : key.back();
            const std::string name = key.empty() ? key : key.substr(0, key.size() - 1);
            if (!gf.AppVars) gf.AppVars = std::make_unique<TStringList>();
            gf.AppVarTypes += type;
            gf.AppVars->Add(name + "=" + v);
        }
    } catch (const std::exception& e) {
        const std::string m = std::string("uParse\\QoMemLoad Error : ") + e.what();
        Trace(m);
        if (gf.DoDebug) gf.DoDebug->Log(m);
    }
}

void TKMVCommonObj::ConfigData(const std::string& text) {
    TGeneralFunctions& gf = G();
    Trace("Registering ConfigData ");
    const std::optional<TJSONValue> json = TryParseJSON(text);
    if (!json) return;
    if (!json->is_object() || json->empty() || !json->begin()->is_object())
        throw Exception("The configuration parameters are not an object of objects");
    if (!gf.AppVars) gf.AppVars = std::make_unique<TStringList>();
    for (const auto& [key, value] : json->begin()->items()) {
        std::string v = JSONValueText(value);
        v = StringReplace(StringReplace(v, "<br><br>", "", rfReplaceAll), "<br>", "", rfReplaceAll);
        Trace("1) Key=" + key + " Value=" + v);
        gf.AppVarTypes += 'c';
        gf.AppVars->Add(key + "=" + v);
    }
    Trace("Registering ConfigData over");
}

void TKMVCommonObj::MakeInUserRoles() {
    TGeneralFunctions& gf = G();
    gf.inuserroles.clear();
    // The items of the comma list in order, up to the first empty one (one pass: a long list stays linear).
    const std::string& roles = gf.userroles;
    size_t start = 0;
    while (start <= roles.size()) {
        size_t end = roles.find(',', start);
        if (end == std::string::npos) end = roles.size();
        if (end == start) break;
        if (!gf.inuserroles.empty()) gf.inuserroles += ",";
        AppendQuotedStr(gf.inuserroles, std::string_view(roles).substr(start, end - start));
        start = end + 1;
    }
}

std::string TKMVCommonObj::CreateErrNode(const std::string& errmsg) {
    const std::string msg = StringReplace(errmsg, "\"", "^^dq", rfReplaceAll);
    return "{\"error\":[{\"msg\":" + JSONQuote(msg) + "}]}";
}
