// The password login of a service call: the user row, the password check (compared only in the
// provider), inactive, locked and address-restricted users, failed-login counting, the password policy,
// then the user's groups and roles and the application variables. No trace line holds a password, a
// seed, a stored password or a digest.
#include "services/uKMVCommonObj.h"

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "data/uXDS.h"
#include "formula/UParse.h"
#include "platform/Concat.h"
#include "platform/DateTime.h"
#include "platform/Hash.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uPasswordCheck.h"
#include "provider/uQoProvider.h"
#include "services/FormJsonText.h"

using namespace platform;

namespace {

// Decides whether a user may log in and collects what the session needs to know about that user.
// ValidatePassword leads: it asks CheckLoginKey, copies the user row into members and the shared
// G() state, settles the proof of identity, and only then applies the inactive, address, lock and
// policy rules, binds a login key and takes groups and roles. It answers "done" or the text of the
// refusal. Column names built from ssoname pass IsValidSsoName first, because a column name cannot
// be bound as a parameter. ValidateUser stands apart and only compares an email address.
constexpr const char* kInvalidLogin = "Invalid username or password";
// Answers both a failed attempt that passes the limit and a right password on an account already
// past it.
constexpr const char* kLocked = "Your account is locked. Please contact administrator to unlock.";

// Columns FillUserJSON leaves out, in lower case. It searches for a name with a comma on both
// sides, so ",cancel," does not match inside "cancelremarks". A name added without its commas
// would not be found and its column would be sent.
const char* const kUserJsonExcluded =
    ",qousersid,pusername,ppassword,modifiedon,cancelremarks,cancel,sourceid,app_desc,wkid,app_level,app_"
    "slevel,"
    "createdon,updatedon,importedon,createdby,updatedby,importedby,mapname,wfroles,password,status,";

// Reads a number kept as text, for logintry and pwdexpdays alike. Empty or unreadable text counts
// as 0 and a fraction is cut: "2.7" gives 2.
int LoginTries(const std::string& text) {
    const std::string t = Trim(text);
    if (t.empty()) return 0;
    try {
        return static_cast<int>(StrToFloat(t));
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

bool AddressListed(const std::string& list, const std::string& ip) {
    // An unknown caller address is refused outright; otherwise it could equal an empty entry, as
    // in a list that ends with a comma.
    if (Trim(ip).empty()) return false;
    for (const std::string& entry : SplitString(list, ","))
        if (Trim(entry) == Trim(ip)) return true;
    return false;
}

// The whole name must match: a letter or underscore, then up to 29 letters, digits or underscores,
// 30 characters in all. Quotes and spaces are shut out because the name is joined into SQL text.
bool IsValidSsoName(const std::string& name) {
    static const std::regex pattern("[A-Za-z_][A-Za-z0-9_]{0,29}");
    return std::regex_match(name, pattern);
}

// The caller owns the query and gets it unopened: assign the parameters first, then call open or
// execsql.
std::unique_ptr<TXDS> TKMVCommonObj::NewQuery(const std::string& sql) {
    std::unique_ptr<TXDS> q(dbm->GetXDS(nullptr));
    SetStatement(*q, sql);
    return q;
}

std::vector<std::string> TKMVCommonObj::ValidGroups(const std::string& uname) {
    TGeneralFunctions& gf = G();
    // A null start or end date leaves that side open, and both limits are inclusive.
    std::string sql =
        "Select usergroup from QOUSERLEVELGROUPS WHERE (USERNAME =:U) and ((startdate is not null and :dt >= "
        "startdate) or (startdate is null)) and  ((enddate is not null and :dt <= enddate) or (enddate is "
        "null)) ";
    // Joined on as it stands after the last bracket, so the condition from the local properties
    // has to bring its own "and".
    if (!gf.proj_usergroup_cond.empty()) sql += gf.proj_usergroup_cond;
    auto q = NewQuery(sql);
    // Groups in force on the server date: a group that ends today still counts.
    const std::string today = DateTimeToStr(DateOf(dbm->GetServerDateTime()), gf.ShortDateFormat);
    // Parameters by name: the user, the date, and any other of the condition from the session's
    // variables with their type letters.
    TStringList& names = q->GetParamNames();
    // Made only when the condition brings a parameter of its own. It works on QoProvider, which
    // ConnectToDB creates.
    std::unique_ptr<TEVAL> parser;
    for (int i = 0; i < names.Count(); ++i) {
        if (SameText(names[i], "U")) {
            q->AssignParam(i, uname, "c");
        } else if (SameText(names[i], "dt")) {
            q->AssignParam(i, today, "d");
        } else if (!gf.proj_usergroup_cond.empty()) {
            if (!parser) parser = std::make_unique<TEVAL>(QoProvider.get());
            // Fetched into a variable first: LastVarType belongs to the latest lookup, and C++
            // does not fix the order in which call arguments are evaluated.
            const std::string value = parser->GetVarValue(names[i]);
            q->AssignParam(i, value, parser->LastVarType());
        }
    }
    parser.reset();
    q->open();
    std::vector<std::string> groups;
    for (q->first(); !q->eof(); q->next()) groups.push_back(q->fieldbyname("usergroup").AsString());
    q->close();
    return groups;
}

// Copies the current row of an open query, so ValidatePassword calls it before closing the user
// query. In a mobile call JObject is made even when there is no row to copy.
void TKMVCommonObj::FillUserJSON(TXDS* ds) {
    TGeneralFunctions& gf = G();
    if (!gf.MobileWSFlag) return;
    if (!JObject) JObject = std::make_unique<TJSONValue>(TJSONValue::object());
    if (!ds || !ds->Active() || ds->isempty()) return;
    for (const std::string& name : ds->Fields()) {
        if (ContainsText(kUserJsonExcluded, Concat(",", LowerCase(name), ","))) continue;
        const std::string value = ds->fieldbyname(name).AsString();
        AddPair(*JObject, name, TJSONValue(value));
    }
}

// Stores single_loginkey for gf.username in a new column named by ssoname; the caller sets all
// three before. False means at least one step failed, and ValidatePassword then refuses the login.
bool TKMVCommonObj::AddSSOColumn() {
    TGeneralFunctions& gf = G();
    // The column is a checked single-sign-on name, or one followed by "singleloginkey" (the login's form).
    const std::string suffix = "singleloginkey";
    // The second form is for long names: a 20-character name with the 14-character suffix has 34
    // and fails the first test, but passes once the suffix is cut off.
    const bool checked =
        IsValidSsoName(ssoname) || (ssoname.size() > suffix.size() && EndsStr(suffix, ssoname) &&
                                    IsValidSsoName(ssoname.substr(0, ssoname.size() - suffix.size())));
    if (!checked) {
        Trace("Error : invalid single-login key column");
        return false;
    }
    bool ok = true;
    const std::string type = dbm->Connection->DbType == "oracle" ? " varchar2(50)" : " varchar(50)";
    // The update needs the column, so the order matters. Each statement has its own handler: the
    // update is tried even after a failed alter, but the result stays false.
    for (const std::string& sql : {"alter table qousers add " + ssoname + type,
                                   "update qousers set " + ssoname + " = " + QuotedStr(single_loginkey) +
                                       " where username=" + QuotedStr(gf.username)}) {
        try {
            auto q = NewQuery(sql);
            q->execsql();
        } catch (const std::exception& e) {
            Trace(std::string("Error : ") + e.what());
            ok = false;
        }
    }
    return ok;
}

// Returns -1 without a loginkey statement, 0 for a refusal and 1 for a match. ValidatePassword
// stops at 0, takes 1 as proof of the password and makes its own check on -1.
int TKMVCommonObj::CheckLoginKey(const std::string& uname, const std::string& pwd) {
    TGeneralFunctions& gf = G();
    // A login key statement of the local properties: the stored password kept in another database.
    TXMLNode key = gf.LocalProps ? gf.LocalProps.FindNode("loginkey") : TXMLNode();
    if (!key) return -1;
    Trace(
        "Password checking in the sql specified in qoprops.xml(getting username and password from "
        "different DB");
    auto k = NewQuery(key.InnerText());
    k->AssignParam(0, uname, "c");
    k->open();
    if (k->isempty()) return 0;
    k->first();
    const std::string stored = k->fieldbyname(k->Fields().front()).AsString();
    k->close();
    // Plain with enc="no"; otherwise the stored value is the digest already.
    const std::string expected = key.Attribute("enc") == "no" ? MD5Hex(stored) : Trim(stored);
    const std::string sent = Trim(pwd);
    // An empty side does not match, so a blank stored password cannot be met by a blank one sent.
    return sent.empty() || expected.empty() || !SameBytes(sent, expected) ? 0 : 1;
}

std::string TKMVCommonObj::ValidatePassword(const std::string& uname, const std::string& pwd,
                                            const std::string& seed) {
    TGeneralFunctions& gf = G();
    std::string result;
    ClearLoginFields();
    // Cleared ahead of the early returns, so a refused login does not keep these values from an
    // earlier one.
    NickName.clear();
    MobileNo.clear();
    UserType.clear();
    const bool isAdmin = LowerCase(uname) == "admin";
    try {
        const int byKey = CheckLoginKey(uname, pwd);
        if (byKey == 0) return kInvalidLogin;
        const bool verifiedByKey = byKey == 1;

        auto user = NewQuery("Select * from QOUSERS WHERE USERNAME =:U ");
        user->AssignParam(0, uname, "c");
        user->open();
        // The same text as for a wrong password, so the answer does not tell whether the name
        // exists.
        if (user->isempty()) return kInvalidLogin;
        user->first();
        // A missing column reads as empty text instead of failing; has tells a missing column from
        // an empty one where that matters.
        auto col = [&](const char* name) -> std::string {
            TXField* f = user->findfield(name);
            return f ? f->AsString() : std::string();
        };
        auto has = [&](const char* name) { return user->findfield(name) != nullptr; };
        const std::string storedName = col("username");
        NickName = col("nickname");
        if (NickName.empty()) NickName = uname;
        MobileNo = col("mobile");
        UserType = col("usertype");
        FillUserJSON(user.get());
        const std::string actflag = LowerCase(col("actflag"));
        gf.usergroupno = col("groupno");
        bld = col("build");
        umanage = col("manage");
        wflow = col("workflow");
        if (has("email")) user_emailid = col("email");
        if (has("carddetails")) CardDetails = col("carddetails");
        if (has("homepage")) userlp = col("homepage");
        if (has("appmanager")) AppMgr = col("appmanager");
        // Only an exact "F" or the admin user gives "0"; an empty or missing column gives "1".
        // ApplyPasswordPolicy may later raise it to "2" or "3".
        firsttimelogin = isAdmin || col("isfirsttime") == "F" ? "0" : "1";
        webskin = col("webskin");
        if (has("importstruct")) impaccess = col("importstruct");
        if (has("exportstruct")) expaccess = col("exportstruct");
        if (has("isuniquehybrid")) isuniquehybrid = UpperCase(col("isuniquehybrid"));
        pwdauth = UpperCase(col("pwdauth"));
        db_otpauth = UpperCase(col("otpauth"));
        gf.pageaccess = LowerCase(col("pageaccess"));
        const std::string storedPassword = col("password");
        const int tries = LoginTries(col("logintry"));
        const int expiryDays = LoginTries(col("pwdexpdays"));
        const std::string ipaddr = col("ipaddr");
        // The restriction needs both columns and isip set to "t". A restricted user with an empty
        // list is then refused from every address.
        const bool ipRestricted = has("ipaddr") && has("isip") && LowerCase(col("isip")) == "t";

        // The password check.
        bool verified = false;
        bool bindKey = false, keyColumnExists = false;
        std::string keyColumn;
        // A user with pwdauth "F" and a stored otpauth of "T" passes this test, but the next one
        // still refuses unless the call's own otpauth is "t" or a single-sign-on key was accepted.
        if (pwdauth != "T" && db_otpauth != "T" && otpauth != "t") return kInvalidLogin;
        if (pwdauth != "T") {
            if (!(otpauth == "t" || internalssokey)) return kInvalidLogin;
            verified = true;
        } else if (internalssokey || verifiedByKey) {
            verified = true;
        } else {
            Trace("Password checking");
            if (!single_loginkey.empty()) {
                if (!IsValidSsoName(ssoname)) return kInvalidLogin;
                keyColumn = ssoname + "singleloginkey";
                const std::string storedKey = Trim(col(keyColumn.c_str()));
                // A missing column and an empty one both lead to binding; this flag later decides
                // between adding the column and filling it.
                keyColumnExists = has(keyColumn.c_str());
                if (!keyColumnExists || storedKey.empty()) {
                    // A key is bound to the user only by a login that proved the password.
                    verified = singlelogin || VerifyPassword(gf, storedPassword, pwd, seed);
                    // Only noted here. The key is written further down, after the inactive,
                    // address and lock tests, so a user refused by them gets no binding.
                    bindKey = verified;
                } else {
                    verified = SameBytes(storedKey, Trim(single_loginkey));
                }
            } else if (singlelogin) {
                verified = true;
            } else {
                verified = VerifyPassword(gf, storedPassword, pwd, seed);
            }
        }
        user->close();

        if (!verified) {
            result = kInvalidLogin;
            // With a limit of 3, a failure at a stored 2 writes 3 and gets the plain refusal; the
            // next writes 4, which is above 3, and reports the lock. The admin user is not
            // counted.
            if (!isAdmin && gf.pwdmaxlogintry > 0) {
                // The count is text in the user table: the next number is written as a value, which
                // every server accepts (text plus a number is no expression on all of them).
                auto u = NewQuery("update qousers set logintry = :N where username = :U");
                u->AssignParam(0, IntToStr(tries + 1), "c");
                u->AssignParam(1, uname, "c");
                u->execsql();
                if (tries + 1 > gf.pwdmaxlogintry) result = kLocked;
            }
            return result;
        }
        // Tested after the proof of identity, so the state of an account is told only to someone
        // who passed it.
        if (actflag == "n" || actflag == "f") return "Inactive User.";
        if (ipRestricted && !AddressListed(ipaddr, loginip))
            return "You are trying to login from an unauthenticated ip address...";

        if (!isAdmin && !internalssokey) {
            // tries is the count read before this login: with a limit of 3, a stored 3 still gets
            // in and a stored 4 does not.
            if (gf.pwdmaxlogintry > 0 && tries > gf.pwdmaxlogintry) return kLocked;
            try {
                ApplyPasswordPolicy(uname, tries, expiryDays);
            } catch (const std::exception&) {
                // a project without the policy table still logs its users in
            }
        }
        if (bindKey) {
            // Both ways of storing the key find the row by gf.username, so it first takes the
            // spelling kept in the table.
            gf.username = storedName.empty() ? uname : storedName;
            const std::string saved = ssoname;
            // AddSSOColumn takes its column name from ssoname, so the full name goes in here. The
            // short name comes back only if that call fails.
            ssoname = keyColumn;
            if (!keyColumnExists) {
                if (!AddSSOColumn()) {
                    ssoname = saved;
                    return kInvalidLogin;
                }
            } else {
                auto u = NewQuery("update qousers set " + keyColumn + " = :K where username = :U");
                u->AssignParam(0, single_loginkey, "c");
                u->AssignParam(1, gf.username, "c");
                u->execsql();
            }
        }
        Trace("Result : " + result);
        Trace("Verifying completed...");
        Trace("Page Access Category : " + gf.pageaccess);

        const std::string refusal =
            TakeGroupsAndRoles(uname, "Login failed ?Userroles expired or not assigned", true);
        if (!refusal.empty()) return refusal;
        gf.SiteNo = connection ? connection->SiteNo : gf.SiteNo;
        // Set before the variables are loaded; if LoadAppVars throws, the handler below replaces
        // it with the error text.
        result = "done";
        Trace("Loading App/User vars");
        if (gf.MobileWSFlag && !Trim(storedName).empty()) gf.username = storedName;
        LoadAppVars();
        Trace("Password validation done successfully");
    } catch (const std::exception& e) {
        result = e.what();
        Trace("Error in Password check : " + result);
        Trace("Password validation done successfully");
    }
    return result;
}

// Turns the age of the password into firsttimelogin and the days left, then resets the failure
// count. Call it only once the user is verified, since the reset forgives earlier failures.
void TKMVCommonObj::ApplyPasswordPolicy(const std::string& uname, int tries, int userExpiryDays) {
    TGeneralFunctions& gf = G();
    // A period set for the user overrides the project's for the rest of the session state.
    if (userExpiryDays > 0) gf.pwdexpdays = userExpiryDays;
    std::string changed, change;
    if (gf.pwdmaxlogintry > 0 || gf.pwdexpdays > 0 || gf.pwdprevnos > 0) {
        auto p = NewQuery("select pwdchangedate,pwdchange from  qouserspwdpolicy  where username = :u");
        p->AssignParam(0, uname, "c");
        p->open();
        TDateTime changedOn = 0;
        if (!p->isempty()) {
            p->first();
            changed = Trim(p->fieldbyname("pwdchangedate").AsString());
            if (!changed.empty()) changedOn = p->fieldbyname("pwdchangedate").AsDateTime();
            change = LowerCase(p->fieldbyname("pwdchange").AsString());
        }
        p->close();
        if (gf.pwdexpdays > 0) {
            // No recorded change date counts as an expired password.
            if (changed.empty()) {
                firsttimelogin = "2";
            } else {
                // Both times are cut to the date, so a change late yesterday already counts as 1
                // day.
                const int d =
                    static_cast<int>(DaysBetween(DateOf(dbm->GetServerDateTime()), DateOf(changedOn)));
                gf.pwdexpdayswithin = d;
                if (d > gf.pwdexpdays) firsttimelogin = "2";
                if (gf.pwdalterdays > 0) {
                    // With 90 days allowed and a notice of 7, a password changed 85 days ago gives
                    // 90 - 85 + 1 = 6, which is kept; at 60 days the result 31 is above 7 and
                    // becomes 0, meaning no notice.
                    if (d > 0) gf.pwdexpdayswithin = gf.pwdexpdays - d + 1;
                    if (gf.pwdexpdayswithin > gf.pwdalterdays) gf.pwdexpdayswithin = 0;
                } else {
                    gf.pwdexpdayswithin = 0;
                }
            }
        }
        // Comes after the age test, so "3" replaces a "2" set there.
        if (gf.pwdmaxlogintry > 0 && change == "y") firsttimelogin = "3";
    }
    // Writes only when there is a count to reset, so a login without earlier failures causes no
    // update.
    if (tries > 0) {
        auto r = NewQuery("update qousers set logintry = 0 where username = :U");
        r->AssignParam(0, uname, "c");
        r->execsql();
    }
}

// Returns the bare stored address on success and a wrapped error text otherwise, so the caller has
// to tell them apart by form.
std::string TKMVCommonObj::ValidateUser(const std::string& uname, const std::string& email) {
    TGeneralFunctions& gf = G();
    Trace("Username checking in DB");
    std::string error, stored;
    auto q = NewQuery("Select * from QOUSERS where USERNAME = :U");
    q->AssignParam(0, uname, "c");
    q->open();
    if (q->isempty()) {
        error = "Invalid Username / email";
    } else {
        q->first();
        stored = q->fieldbyname("email").AsString();
        Trace("User Email : " + stored);
        // Both sides empty is tested first, so the later branches can rely on at least one being
        // filled. The last comparison is exact, including upper and lower case.
        if (email.empty() && stored.empty())
            error = "email Id is not available";
        else if (stored.empty())
            error = "email cannot be sent.Please contact administrator";
        else if (email.empty())
            error = "Invalid Username / email";  // the stored address goes only to a caller who knows it
        else if (email != stored)
            error = "Invalid Username / email";
    }
    q->close();
    if (error.empty()) return stored;
    return gf.MobileWSFlag ? "{\"error\":\"" + formjson::Text(error) + "\"}" : "<error>" + error + "</error>";
}
