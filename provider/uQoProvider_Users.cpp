// Users, user groups and their level groups, roles, and the password changes under the session's rules.
#include "provider/uQoProvider.h"

#include "foundation/DbKinds.h"
#include "platform/Concat.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Hash.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uPasswordCheck.h"
#include "provider/uQoProvider_Internal.h"

using namespace platform;

namespace {

std::string ChildText(const TXMLNode& node, const std::string& name) {
    TXMLNode c = node ? node.FindNode(name) : TXMLNode();
    return c ? c.InnerText() : std::string();
}

}  // namespace

namespace qosql {

std::string RoleHeldStatement(const std::string& kind, const std::string& role) {
    const std::string held = kind == "ms sql"       ? "(',' + userroles + ',')"
                             : IsMySqlDialect(kind) ? "CONCAT(',', userroles, ',')"
                                                    : "(',' || userroles || ',')";
    return "select groupname from qousergroups where " + held + " like " + QuotedStr("%," + role + ",%");
}

}  // namespace qosql

// ---------------------------------------------------------------------------------------------------
// Passwords

bool TQoProvider::IsAdministratorSession() {
    const std::string user = G().username;
    if (LowerCase(user) == "admin") return true;
    auto d = qoprov::Snapshot(
        *dbm, "select manage from qousers where " + Lower() + "(username) = " + QuotedStr(LowerCase(user)));
    const bool manage = !d->isempty() && d->fieldbyname("manage").AsString() == "T";
    d->close();
    return manage;
}

bool TQoProvider::UserExists(const std::string& uname) {
    auto d = qoprov::Snapshot(*dbm, "select username from qousers where " + Lower() +
                                        "(username) = " + QuotedStr(LowerCase(uname)));
    const bool found = !d->isempty();
    d->close();
    return found;
}

bool TQoProvider::AdministratorChange(const std::string& mode, const std::string& uname) {
    if (mode == "yes" && IsAdministratorSession()) return true;
    if (!SameText(uname, G().username))
        throw Exception("Only an administrator may change another user's password");
    return false;
}

bool TQoProvider::CheckOldPassword(const std::string& oldPassword, const std::string& uname) {
    x->close();
    SetStatement(
        *x, "select password from qousers where " + Lower() + "(username) = " + QuotedStr(LowerCase(uname)));
    x->open();
    std::string stored;
    if (!x->isempty()) {
        x->first();
        stored = x->fieldbyname("password").AsString();
    }
    x->close();
    return VerifyPassword(G(), stored, MD5Hex(oldPassword), "");
}

bool VerifyPassword(const TGeneralFunctions& gf, const std::string& stored, const std::string& sent,
                    const std::string& seed) {
    const std::string s = Trim(stored);
    if (sent.empty() || s.empty()) return false;
    std::string digest = s;
    if (s.size() > 32) {
        try {
            digest = MD5Hex(gf.DecryptStr(s));
        } catch (const std::exception&) {
            return false;  // not a cipher text of this deployment
        }
    }
    const std::string expected = seed.empty() ? digest : MD5Hex(seed + digest);
    return platform::SameBytes(sent, expected);
}

bool TQoProvider::CheckPreviousPasswords(const std::string& newPassword, const std::string& uname) {
    x->close();
    SetStatement(*x, "select prevpwds from qouserspwdpolicy where " + Lower() +
                         "(username) = " + QuotedStr(LowerCase(uname)));
    x->open();
    prev_pwds.clear();
    if (!x->isempty()) {
        x->first();
        prev_pwds = x->fieldbyname("prevpwds").AsString();
    }
    x->close();
    std::string text = prev_pwds + ",";
    if (!text.empty() && text[0] == ',') text.erase(0, 1);
    std::vector<std::string> entries;
    for (int n = 1;; ++n) {
        const std::string e = G().GetNthString(text, n);
        if (e.empty()) break;
        entries.push_back(e);
    }
    for (const std::string& e : entries)
        if (SameText(e, newPassword)) {
            prev_pwds = text.empty() ? text : text.substr(0, text.size() - 1);
            return false;
        }
    if (static_cast<int>(entries.size()) + 1 > G().pwdprevnos && !entries.empty())
        entries.erase(entries.begin());
    entries.push_back(newPassword);
    prev_pwds = JoinStrings(entries, ",");
    return true;
}

void TQoProvider::WritePasswordPolicy(const std::string& uname, bool byAdmin, bool withUser) {
    auto d = NewXDS();
    d->ClearEdit();
    if (withUser) d->Submit("username", Trim(uname), "c");
    d->Submit("pwdchange", byAdmin ? "Y" : "N", "c");
    if (!byAdmin && withUser) {
        d->Submit("pwdchangedate", DateTimeToStr(dbm->GetServerDateTime()), "d");
        d->Submit("prevpwds", prev_pwds, "c");
    }
    d->AddOrEdit("qouserspwdpolicy", Lower() + "(username) = " + QuotedStr(LowerCase(Trim(uname))));
    d->Post();
    d->close();
}

std::string TQoProvider::ChangePassword(const std::string& uname, platform::TXMLNode enode,
                                        const std::string& FirstTime) {
    TGeneralFunctions& g = G();
    const std::string pwd = ChildText(enode, g.pwd_AES ? "pwd" : "md5pwd");
    const bool reset = AdministratorChange(LowerCase(ChildText(enode, "changebyadmin")), uname);
    if (reset) {
        if (!UserExists(uname)) throw Exception("User not found");
    } else {
        const std::string trimmed = Trim(pwd);
        if (!trimmed.empty()) {
            if (g.pwdalphanum && !g.IsAlphaNumeric(trimmed))
                throw Exception("Password should be Alpha Numeric");
            if (g.pwdminchars > 0 && static_cast<int>(trimmed.size()) < g.pwdminchars)
                throw Exception("Password should be minimum " + IntToStr(g.pwdminchars) + " characters");
        }
        if (!CheckOldPassword(ChildText(enode, "oldpwd"), uname)) throw Exception("Incorrect old password.");
        if (g.pwdprevnos > 0 && !CheckPreviousPasswords(pwd, uname))
            throw Exception("New password should not be same as last " + IntToStr(g.pwdprevnos) +
                            " passwords");
    }
    const std::string name = dbm->Connection ? dbm->Connection->ConnectionName : g.connectionname;
    dbm->StartTransaction(name);
    ScopeExit rollBack([&] { dbm->RollBack(name); });  // unless committed
    x->close();
    SetStatement(*x, "update qousers set password = " + QuotedStr(pwd) + ",isfirsttime = " +
                         QuotedStr(FirstTime) + (reset ? ",logintry = " + QuotedStr("0") : std::string()) +
                         " where " + Lower() + "(username) = " + QuotedStr(LowerCase(uname)));
    x->execsql();
    x->close();
    WritePasswordPolicy(uname, reset, true);
    dbm->Commit(name);
    rollBack.Release();
    return FirstTime == "T" ? "Password is reset" : "Password is changed successfully";
}

// ---------------------------------------------------------------------------------------------------
// Roles and groups

platform::TXMLDocument TQoProvider::GetDetails() {
    TXMLDocument doc = TXMLDocument::FromXML("<root></root>");
    TXMLNode root = doc.DocumentElement();
    auto list = [&](const char* tag, const char* column, const std::string& sql) {
        TXMLNode group = root.AddChild(tag);
        x->close();
        SetStatement(*x, sql);
        x->open();
        int n = 0;
        for (x->first(); !x->eof(); x->next())
            group.AddChild(Concat("l", IntToStr(++n))).SetText(x->fieldbyname(column).AsString());
        x->close();
    };
    // Grouped rather than distinct, so that every kind accepts the order by the lower-cased name.
    list("roles", "rname", "select rname from qouseraccess group by rname order by " + Lower() + "(rname)");
    list("usergroup", "groupname", "select groupname from qousergroups order by " + Lower() + "(groupname)");
    return doc;
}

platform::TXMLDocument TQoProvider::GetUserGroupDetails(const std::string& UserGrp) {
    TXMLDocument doc = TXMLDocument::FromXML("<root></root>");
    x->close();
    SetStatement(*x, "select userroles from qousergroups where groupname = " + QuotedStr(UserGrp));
    x->open();
    const bool isNew = x->isempty();
    std::string marker;
    if (!isNew) {
        x->first();
        marker = LowerCase("," + x->fieldbyname("userroles").AsString() + ",");
    }
    x->close();
    SetStatement(*x, "select distinct rname from qouseraccess");
    x->open();
    TXMLNode root = doc.DocumentElement();
    int n = 0;
    for (x->first(); !x->eof(); x->next()) {
        const std::string role = x->fieldbyname("rname").AsString();
        const bool checked = marker.find(Concat(",", LowerCase(role), ",")) != std::string::npos ||
                             (isNew && role == "default");
        TXMLNode e = root.AddChild(Concat("l", IntToStr(++n)));
        e.SetText(role);
        e.SetAttribute("checked", checked ? "true" : "false");
    }
    x->close();
    return doc;
}

platform::TXMLDocument TQoProvider::GetUserDetails(const std::string& sUser) {
    TXMLDocument doc = TXMLDocument::FromXML("<root></root>");
    x->close();
    SetStatement(
        *x,
        "select username,usergroup,build,tools,email,actflag,workflow,exportstruct,importstruct,manage,"
        "pwdexpdays from qousers where username = " +
            QuotedStr(sUser));
    x->open();
    const bool found = !x->isempty();
    if (found) x->first();
    auto value = [&](const char* column, const char* fallback) {
        return found ? x->fieldbyname(column).AsString() : std::string(fallback);
    };
    TXMLNode root = doc.DocumentElement();
    root.AddChild("uname").SetText(sUser);
    TXMLNode group = root.AddChild("usergroup");
    group.SetAttribute("value", value("usergroup", ""));
    const std::pair<const char*, const char*> fields[] = {
        {"mailid", "email"},     {"build", "build"},       {"tools", "tools"},
        {"act", "actflag"},      {"workflow", "workflow"}, {"exp", "exportstruct"},
        {"imp", "importstruct"}, {"manage", "manage"},     {"pwdexpdays", "pwdexpdays"}};
    for (const auto& [tag, column] : fields) {
        const char* fallback = std::string(tag) == "mailid"       ? ""
                               : std::string(tag) == "pwdexpdays" ? "0"
                                                                  : "F";
        root.AddChild(tag).SetText(value(column, fallback));
    }
    x->close();
    auto d =
        qoprov::Snapshot(*dbm, "select usergroup,startdate,enddate from QOUSERLEVELGROUPS where username = " +
                                   QuotedStr(sUser));
    const std::vector<std::string> cols = d->Fields();
    for (d->first(); !d->eof(); d->next()) {
        TXMLNode row = group.AddChild("row");
        std::string last;
        for (const std::string& c :
             {std::string("usergroup"), std::string("startdate"), std::string("enddate")}) {
            TXField* f = d->findfield(c);
            last = f ? f->AsString() : std::string();
            std::string tag = c;
            for (const std::string& reported : cols)
                if (SameText(reported, c)) tag = reported;
            row.AddChild(tag).SetText(last);
        }
        Trace("CDS Value : " + last);
    }
    d->close();
    return doc;
}

std::string TQoProvider::AddUserGroup(const std::string& gName, const std::string& sRoles, const std::string&,
                                      const std::string& actflag) {
    try {
        x->close();
        SetStatement(*x, "select groupname from qousergroups where " + Lower() +
                             "(groupname) = " + QuotedStr(LowerCase(gName)));
        x->open();
        const bool exists = !x->isempty();
        x->close();
        if (exists) throw Exception("Usergroup already exists");
        SetStatement(*x, "insert into qousergroups(groupno,groupname,userroles,actflag) values(" +
                             std::string("0") + "," + QuotedStr(gName) + "," + QuotedStr(sRoles) + "," +
                             QuotedStr(actflag) + ")");
        x->execsql();
        x->close();
        return "success";
    } catch (const Exception& e) {
        x->close();
        return e.what();
    }
}

std::string TQoProvider::UpdateUserGroup(const std::string& gName, const std::string& sRoles,
                                         const std::string&, const std::string& actflag) {
    try {
        x->close();
        SetStatement(*x, "update qousergroups set userroles = " + QuotedStr(sRoles) +
                             ",actflag = " + QuotedStr(actflag) + " where groupname = " + QuotedStr(gName));
        x->execsql();
        x->close();
        return "success";
    } catch (const Exception& e) {
        x->close();
        return e.what();
    }
}

std::string TQoProvider::RemoveUserGroup(const std::string& gName) {
    ScopeExit closeOnFailure([this] { x->close(); });
    x->close();
    SetStatement(*x, "select * from qouserlevelgroups WHERE usergroup = " + QuotedStr(gName));
    x->open();
    const bool assigned = !x->isempty();
    x->close();
    if (assigned) throw Exception("Since this role has been assigned to users, it can't be deleted");
    SetStatement(*x, "select groupno from qousergroups where groupname = " + QuotedStr(gName));
    x->open();
    std::string no;
    if (!x->isempty()) {
        x->first();
        no = x->fieldbyname("groupno").AsString();
    }
    x->close();
    SetStatement(*x, "delete from qousergroups where groupname = " + QuotedStr(gName));
    x->execsql();
    x->close();
    const std::string msgs = "msgs" + Trim(no);
    if (qosql::IsIdentifier(msgs) && TableFound(msgs)) DropTable(msgs);
    closeOnFailure.Release();
    return "success";
}

std::string TQoProvider::RemoveUser(const std::string& uName) {
    try {
        for (const char* t : {"qouserlevelgroups", "qousers"}) {
            x->close();
            SetStatement(*x, std::string("delete from ") + t + " where username = " + QuotedStr(uName));
            x->execsql();
        }
        x->close();
        return "success";
    } catch (const Exception& e) {
        x->close();
        return e.what();
    }
}

std::string TQoProvider::RemoveSingleRole(const std::string& role) {
    const TDefinitionWrite definitionWrite(dbm);
    Trace("Delete Role " + role);
    std::string answer;
    try {
        x->close();
        SetStatement(*x, qosql::RoleHeldStatement(LowerCase(Kind()), role));
        x->open();
        const bool held = !x->isempty();
        x->close();
        if (held) {
            answer = role;
        } else {
            SetStatement(*x, "delete from qouseraccess where rname = " + QuotedStr(role));
            x->execsql();
        }
    } catch (const Exception& e) {
        answer = e.what();
    }
    x->close();
    return answer;
}

std::string TQoProvider::RemoveRole(const std::string& rName) {
    std::string refused;
    if (rName.find(',') == std::string::npos) {
        refused = RemoveSingleRole(rName);
    } else {
        for (int n = 1;; ++n) {
            const std::string r = G().GetNthString(rName, n);
            if (r.empty()) break;
            refused += RemoveSingleRole(r);
            if (!refused.empty()) refused += ",";
        }
    }
    if (refused.empty()) return "success";
    return "Since " + refused + " assigned to User Roles, can't be deleted";
}

// ---------------------------------------------------------------------------------------------------
// Users

void TQoProvider::SaveUserLevelGroups(platform::TXMLNode ug, const std::string& uname) {
    Trace("Updating qouserlevelgroups");
    Trace("ug node : " + ug.Xml());
    TGeneralFunctions& g = G();
    auto date = [&](const std::string& date) -> std::string {
        // An empty date is written as null.
        if (date.empty()) return "null";
        const std::string text = g.ConvertToDBDateTime(Kind(), StrToDate(date));
        return StringReplace(g.DbDateString, ":value", text);
    };
    for (const TXMLNode& a : ug.ChildElements()) {
        const std::string group = ChildText(a, "USERGROUP");
        if (group.empty()) continue;
        const std::string sql =
            "insert into qouserlevelgroups(USERNAME,USERGROUP,STARTDATE,ENDDATE) values (" +
            QuotedStr(uname) + "," + QuotedStr(group) + "," + date(ChildText(a, "STARTDATE")) + "," +
            date(ChildText(a, "ENDDATE")) + ")";
        Trace("SQL Text : " + sql);
        x->close();
        SetStatement(*x, sql);
        x->execsql();
        x->close();
    }
}

namespace {

// The values of a user element for the user's row; a level-group list must not be empty.
struct UserValues {
    explicit UserValues(const TXMLNode& e) : node(e), ug(e.FindNode("ug")) {
        if (ug && ug.ChildElements().empty()) throw Exception("Usergroups is not assigned to this user");
        const std::string d = ChildText(e, "pwdexpdays");
        days = QuotedStr(d.empty() ? std::string("0") : d);
    }
    std::string Quoted(const char* tag) const { return QuotedStr(ChildText(node, tag)); }
    std::string Upper(const char* tag) const { return QuotedStr(UpperCase(ChildText(node, tag))); }
    TXMLNode node, ug;
    std::string days;
};

}  // namespace

std::string TQoProvider::AddUser(const std::string& uName, platform::TXMLNode enode) {
    ScopeExit closeOnFailure([this] { x->close(); });
    if (UserExists(uName)) throw Exception("Username already exists");
    const UserValues v(enode);
    x->close();
    SetStatement(*x,
                 "insert into qousers(username,password,usergroup,groupno,build,tools,workflow,actflag,email,"
                 "exportstruct,importstruct,manage,isfirsttime,pwdexpdays) values(" +
                     QuotedStr(uName) + "," + v.Quoted("pwd") + "," + v.Quoted("usergroup") + ",0," +
                     v.Upper("build") + "," + v.Upper("tools") + "," + v.Upper("workflow") + "," +
                     v.Upper("act") + "," + v.Quoted("mailid") + "," + v.Quoted("exp") + "," +
                     v.Quoted("imp") + "," + v.Quoted("manage") + ",'T'," + v.days + ")");
    x->execsql();
    x->close();
    if (v.ug) {
        Trace("Adding Userlevel groups ");
        Trace("ug node : " + v.ug.Xml());
        SaveUserLevelGroups(v.ug, uName);
    }
    if (LowerCase(uName) != "admin") {
        prev_pwds.clear();
        WritePasswordPolicy(uName, false, true);
    }
    closeOnFailure.Release();
    return "success";
}

std::string TQoProvider::UpdateUser(const std::string& uName, platform::TXMLNode enode) {
    ScopeExit closeOnFailure([this] { x->close(); });
    TGeneralFunctions& g = G();
    const UserValues v(enode);
    const std::string pwd = ChildText(enode, "pwd");
    const bool byAdmin = AdministratorChange(LowerCase(enode.Attribute("changebyadmin")), uName);
    // The history is written only when it was checked in this call, for this user.
    bool checked = false;
    if (!byAdmin && g.pwdprevnos > 0 && !pwd.empty()) {
        if (!CheckPreviousPasswords(pwd, uName))
            throw Exception("New password should not be same as last " + IntToStr(g.pwdprevnos) +
                            " passwords");
        checked = true;
    }
    std::string sql = "update qousers set usergroup=" + v.Quoted("usergroup") + ",groupno=" + "0" +
                      ",build=" + v.Upper("build") + ",tools=" + v.Upper("tools") +
                      ",email=" + v.Quoted("mailid");
    if (!pwd.empty()) sql += ",password=" + QuotedStr(pwd);
    if (byAdmin) sql += ",logintry=" + std::string("'0'");
    sql += ",actflag=" + v.Quoted("act") + ",workflow=" + v.Quoted("workflow") +
           ",exportstruct=" + v.Quoted("exp") + ",importstruct=" + v.Quoted("imp") +
           ",manage=" + v.Quoted("manage") + ",isfirsttime=" + "'F'" + ",pwdexpdays=" + v.days +
           " where username = " + QuotedStr(uName);
    x->close();
    SetStatement(*x, sql);
    x->execsql();
    SetStatement(*x, "delete  from qouserlevelgroups where " + Lower() +
                         "(username) = " + QuotedStr(LowerCase(uName)));
    x->execsql();
    x->close();
    if (v.ug) SaveUserLevelGroups(v.ug, uName);
    if (LowerCase(uName) != "admin") {
        if (byAdmin || checked) {
            WritePasswordPolicy(uName, byAdmin, true);
        } else {
            // No history was checked: the change date alone is written.
            auto d = NewXDS();
            d->ClearEdit();
            d->Submit("username", Trim(uName), "c");
            d->Submit("pwdchange", "N", "c");
            d->Submit("pwdchangedate", DateTimeToStr(dbm->GetServerDateTime()), "d");
            d->AddOrEdit("qouserspwdpolicy", Lower() + "(username) = " + QuotedStr(LowerCase(Trim(uName))));
            d->Post();
            d->close();
        }
    } else {
        WritePasswordPolicy(uName, byAdmin, false);
    }
    closeOnFailure.Release();
    return "success";
}
