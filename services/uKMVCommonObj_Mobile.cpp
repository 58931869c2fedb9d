// The mobile login and the mobile session: user names in any letter case, the application row's lock
// rule for projects without a password policy, the user row as JSON, and sessions kept in Qomconnections.
#include "services/uKMVCommonObj.h"

#include <memory>
#include <string>
#include <vector>

#include "data/uXDS.h"
#include "formula/UParse.h"
#include "platform/DateTime.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Numbers.h"
#include "platform/StringList.h"
#include "platform/Strings.h"
#include "provider/uPasswordCheck.h"
#include "provider/uQoProvider.h"
#include "services/SessionFolder.h"

using namespace platform;

namespace {

constexpr const char* kMobInvalid = "Invalid username or password";
constexpr const char* kMobLocked = "Your account is locked. Please contact administrator to unlock.";

int TriesOf(const std::string& text, int empty) {
    const std::string t = Trim(text);
    if (t.empty()) return empty;
    try {
        return static_cast<int>(StrToFloat(t));
    } catch (const std::exception&) {
        return empty;
    }
}

// The mobile client's error object; double quotes of the message are marked "^^dq".
std::string MobError(const std::string& message) {
    return "{\"error\":" + JSONQuote(StringReplace(message, "\"", "^^dq", rfReplaceAll)) + "}";
}

}  // namespace

void TKMVCommonObj::TakeMobUserFields(TXDS& user, bool isAdmin) {
    TGeneralFunctions& gf = G();
    auto col = [&](const char* name) -> std::string {
        TXField* f = user.findfield(name);
        return f ? f->AsString() : std::string();
    };
    gf.usergroupno = user.fieldbyname("groupno").AsString();
    bld = user.fieldbyname("build").AsString();
    umanage = user.fieldbyname("manage").AsString();
    wflow = user.fieldbyname("workflow").AsString();
    firsttimelogin = isAdmin || user.fieldbyname("isfirsttime").AsString() == "F" ? "0" : "1";
    webskin = user.fieldbyname("webskin").AsString();
    gf.pageaccess = LowerCase(user.fieldbyname("pageaccess").AsString());
    if (user.findfield("importstruct")) impaccess = col("importstruct");
    if (user.findfield("exportstruct")) expaccess = col("exportstruct");
}

bool TKMVCommonObj::MobPasswordProves(TXDS& user, const std::string& pwd, const std::string& seed,
                                      bool verifiedByKey) {
    auto col = [&](const char* name) -> std::string {
        TXField* f = user.findfield(name);
        return f ? f->AsString() : std::string();
    };
    pwdauth = UpperCase(col("pwdauth"));
    db_otpauth = UpperCase(col("otpauth"));
    if (pwdauth != "T" && db_otpauth != "T" && otpauth != "t") return false;
    if (pwdauth != "T") return otpauth == "t" || internalssokey;
    if (internalssokey || verifiedByKey) return true;
    if (!seed.empty()) Trace("Password checked against the seeded digest");
    return VerifyPassword(G(), col("password"), pwd, seed);
}

std::string TKMVCommonObj::MobAppRowLogin(const std::string& U, const std::string& pwd,
                                          const std::string& seed, bool verifiedByKey,
                                          std::string& storedName) {
    TGeneralFunctions& gf = G();
    const bool isAdmin = U == "admin";
    auto user = NewQuery("Select a.*, b.maxlogintry from QOUSERS a , qoprops b WHERE " + gf.SQLLower +
                         "(a.USERNAME) = :U and b.name = 'app'");
    user->AssignParam(0, U, "c");
    user->open();
    if (user->isempty()) return kMobInvalid;
    user->first();
    const std::string actflag = LowerCase(user->fieldbyname("actflag").AsString());
    if (actflag == "n" || actflag == "f") return "Inactive User.";
    storedName = user->fieldbyname("username").AsString();
    const std::string triesText = user->fieldbyname("logintry").AsString();
    const int tries = TriesOf(triesText, 0);
    const int maxTries = TriesOf(user->fieldbyname("maxlogintry").AsString(), -1);
    if (!isAdmin && maxTries > 0 && tries >= maxTries) return kMobLocked;
    TakeMobUserFields(*user, isAdmin);
    Trace("Password checking along with max.no of login specified in app.xml");
    const bool proved = MobPasswordProves(*user, pwd, seed, verifiedByKey);
    const std::string ipaddr = user->findfield("ipaddr") ? user->fieldbyname("ipaddr").AsString() : "";
    const bool ipRestricted = user->findfield("ipaddr") && user->findfield("isip") &&
                              LowerCase(user->fieldbyname("isip").AsString()) == "t";
    NickName = user->findfield("nickname") ? Trim(user->fieldbyname("nickname").AsString()) : "";
    if (NickName.empty()) NickName = U;
    MobileNo = user->findfield("mobile") ? user->fieldbyname("mobile").AsString() : "";
    UserType = user->findfield("usertype") ? user->fieldbyname("usertype").AsString() : "";
    FillUserJSON(user.get());
    user->close();
    // The count is text in the user table: the next number is written as a value.
    auto setTries = [&](int tries) {
        auto u = NewQuery("update qousers set logintry = :N where " + gf.SQLLower + "(username) = :U");
        u->AssignParam(0, IntToStr(tries), "c");
        u->AssignParam(1, U, "c");
        u->execsql();
    };
    if (!proved) {
        if (!isAdmin && maxTries > 0) setTries(triesText.empty() ? 1 : tries + 1);
        return kMobInvalid;
    }
    if (ipRestricted && !AddressListed(ipaddr, loginip))
        return "You are trying to login from an unauthenticated ip address...";
    if (!isAdmin && maxTries > 0 && tries > 0) setTries(0);
    return {};
}

std::string TKMVCommonObj::MobFullRowLogin(const std::string& U, const std::string& pwd,
                                           const std::string& seed, bool verifiedByKey,
                                           std::string& storedName) {
    TGeneralFunctions& gf = G();
    const bool isAdmin = U == "admin";
    auto user = NewQuery("Select * from QOUSERS WHERE " + gf.SQLLower + "(username) =:U ");
    user->AssignParam(0, U, "c");
    user->open();
    if (user->isempty()) return kMobInvalid;
    user->first();
    storedName = user->fieldbyname("username").AsString();
    NickName = user->findfield("nickname") ? Trim(user->fieldbyname("nickname").AsString()) : "";
    if (NickName.empty()) NickName = U;
    MobileNo = user->findfield("mobile") ? user->fieldbyname("mobile").AsString() : "";
    UserType = user->findfield("usertype") ? user->fieldbyname("usertype").AsString() : "";
    FillUserJSON(user.get());
    const std::string actflag = LowerCase(user->fieldbyname("actflag").AsString());
    if (actflag == "n" || actflag == "f") return "Inactive User.";
    TakeMobUserFields(*user, isAdmin);
    const std::string triesText = user->fieldbyname("logintry").AsString();
    const int tries = TriesOf(triesText, 0);
    const int expiryDays =
        user->findfield("pwdexpdays") ? TriesOf(user->fieldbyname("pwdexpdays").AsString(), 0) : 0;
    const std::string ipaddr = user->findfield("ipaddr") ? user->fieldbyname("ipaddr").AsString() : "";
    const bool ipRestricted = user->findfield("ipaddr") && user->findfield("isip") &&
                              LowerCase(user->fieldbyname("isip").AsString()) == "t";
    Trace("Password checking");
    const bool proved = MobPasswordProves(*user, pwd, seed, verifiedByKey);
    user->close();
    if (!proved) {
        if (!isAdmin && gf.pwdmaxlogintry > 0) {
            auto u = NewQuery("update qousers set logintry = :N where " + gf.SQLLower + "(username) = :U");
            u->AssignParam(0, IntToStr(triesText.empty() ? 1 : tries + 1), "c");
            u->AssignParam(1, U, "c");
            u->execsql();
        }
        return gf.pwdmaxlogintry > 0 && tries > gf.pwdmaxlogintry ? kMobLocked : kMobInvalid;
    }
    if (ipRestricted && !AddressListed(ipaddr, loginip))
        return "You are trying to login from an unauthenticated ip address...";
    if (isAdmin) return {};
    if (gf.pwdmaxlogintry > 0 && tries > gf.pwdmaxlogintry) return kMobLocked;
    try {
        ApplyPasswordPolicy(storedName, tries, expiryDays);
    } catch (const std::exception&) {
        // a project without the policy table still logs its users in
    }
    return {};
}

std::string TKMVCommonObj::ValidateMobPassword(const std::string& uname, const std::string& pwd,
                                               const std::string& seed) {
    TGeneralFunctions& gf = G();
    ClearLoginFields();
    std::string result;
    const std::string U = LowerCase(uname);
    try {
        const int byKey = CheckLoginKey(uname, pwd);
        if (byKey == 0) return kMobInvalid;
        const bool verifiedByKey = byKey == 1;
        const bool policy = gf.pwdmaxlogintry > 0 || gf.pwdexpdays > 0 || gf.pwdprevnos > 0 ||
                            gf.pwdalterdays > 0 || gf.pwdalphanum;
        std::string storedName;
        bool answered = false;
        if (!policy) {
            try {
                result = MobAppRowLogin(U, pwd, seed, verifiedByKey, storedName);
                answered = true;
            } catch (const std::exception& e) {
                Trace(std::string("Result : ") + e.what());
            }
        }
        if (!answered) result = MobFullRowLogin(U, pwd, seed, verifiedByKey, storedName);
        if (!result.empty()) return result;
        Trace("Result : " + result);
        Trace("Verifying completed...");
        Trace("Page Access Category : " + gf.pageaccess);

        const std::string refusal =
            TakeGroupsAndRoles(storedName, "Login failed. Userroles expired or not assigned", false);
        if (!refusal.empty()) return refusal;
        result = "done";
        Trace("Loading App/User vars");
        if (!Trim(storedName).empty()) gf.username = storedName;
        LoadAppVars();
        Trace("Password validation done successfully");
    } catch (const std::exception& e) {
        result = e.what();
    }
    return result;
}

std::string TKMVCommonObj::ValidateSessionForMob() {
    TGeneralFunctions& gf = G();
    const TXMLNode root = XMLDoc.IsEmpty() ? TXMLNode() : XMLDoc.DocumentElement();
    const std::string password = root && root.HasAttribute("password") ? root.Attribute("password") : "";
    if (!password.empty() && !gf.username.empty()) {
        Trace("Verifying username and password");
        const std::string seedText = root.HasAttribute("seed") ? root.Attribute("seed") : "";
        const std::string answer = Trim(ValidatePassword(gf.username, password, seedText));
        if (answer != "done") return MobError(answer);
        gf.StartPath = ProgramFolder + "/MobileLog/" + SafeFileNamePart(gf.username);
        gf.SessionId.clear();
        ForceDirectories(gf.StartPath);
        gf.pagination_pageno = 0;
        return {};
    }
    Trace("Validating Session");
    if (gf.SessionId.empty()) return MobError("Invalid Session");
    if (!IsValidSessionId(gf.SessionId))
        return MobError("Disconnected because you have logged into another session.");
    std::unique_ptr<TXDS> x(dbm->GetXDS(nullptr));
    x->setbuffered(true);
    SetStatement(*x, "select * from Qomconnections where sessionid = :sesid");
    x->AssignParam(0, gf.SessionId, "c");
    x->open();
    if (x->isempty()) return MobError("Disconnected because you have logged into another session.");
    x->first();
    const std::string user = x->fieldbyname("username").AsString();
    // A request that names a user names the session's own.
    if (!gf.username.empty() && !SameText(gf.username, user))
        return MobError("Session Authentication failed...");
    gf.DoDebug->Qop_logfname = ProgramFolder + "/log/" + gf.SessionId + ".txt";
    gf.username = user;
    gf.usergroup = x->fieldbyname("usergroup").AsString();
    gf.usergroupno = x->fieldbyname("groupno").AsString();
    gf.userroles = x->fieldbyname("userroles").AsString();
    gf.pageaccess = x->fieldbyname("pageaccess").AsString();
    gf.Qop_logstr = DateTimeToStr(Now(), gf.ShortDateFormat) + ": " + gf.connectionname + "\\" + gf.username;
    const std::string project = x->fieldbyname("project").AsString();
    if (project.find(',') != std::string::npos) gf.Applanguage = gf.GetNthString(project, 1, ',');
    // The session's working folder is its session folder, as for a web session: every host that shares
    // the key folder finds what earlier calls left there (its iview page states among them). A mobile
    // session has no key files, so each call stamps the folder: the sweep of idle sessions keeps it.
    gf.StartPath = SessionFolderPath(KeyRoot(), gf.SessionId);
    if (DirectoryExists(gf.StartPath)) StampKeyFile(gf.StartPath);
    if (!spath.empty()) Trace("Script path set in WEB : " + gf.StartPath);
    gf.pagination_pageno = 0;
    // Lines, a backquote, then the type letters (which hold no backquote: the last one separates).
    const std::string appvars = x->fieldbyname("appvars").AsString();
    const size_t tick = appvars.rfind('`');
    gf.AppVars = std::make_unique<TStringList>();
    gf.AppVars->SetText(appvars.substr(0, tick));
    gf.AppVarTypes = tick == std::string::npos ? std::string() : appvars.substr(tick + 1);
    x->close();
    Trace("User Group " + gf.usergroup);
    Trace("User Roles " + gf.userroles);
    Trace("Validate Session completed");
    return {};
}
