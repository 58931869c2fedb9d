/*
 * Logs users in against a real database and compares both the reply and what the login leaves in
 * the tables. PasswordLogins walks independent table rows, replacing the content of qousers before
 * each one, while PolicyKeysAndUserCheck is one long script in which later steps rely on the user
 * rows, key column and property file left by earlier ones. Both reach the server object for a
 * login only inside the `during` callback of Run: there they set policy and host inputs, call the
 * login and copy the results into locals.
 */
#pragma once
// The password login on a real server: one table of cases, each with the stored password, the seed, the
// sent value, the row's flags, the policy and the host inputs, and the answer, logintry and first-login
// code it must leave.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/Hash.h"
#include "platform/Json.h"
#include "tests/services/AppVarsServerCases.h"
#include "tests/support/ServerCase.h"

namespace logintest {

using namespace sessiontest;
using appvarstest::Exec;

constexpr const char* kInvalid = "Invalid username or password";
constexpr const char* kLocked = "Your account is locked. Please contact administrator to unlock.";

// The defaults describe a login that succeeds: an active user with a digest stored, the right
// password and no try limit. A case names only what differs from that. The cases use designated
// initializers, which C++ accepts only in declaration order, so moving a field here can stop the
// table from compiling.
struct LoginCase {
    const char* label;
    std::string user = "ann";
    std::string stored = "digest";  // "digest", "cipher", or a literal stored value
    std::string seed = {};
    std::string pwd = "right";  // "right" (the client's value for the stored form and seed), or literal
    std::string tries = {};     // logintry before
    int maxTries = 0;
    std::string actflag = "T", pwdauth = "T", otpauth = "F", isip = "F", ipaddr = {}, isfirsttime = {};
    std::string hostOtp = {}, loginip = {};
    std::string answer = "done";
    // `<same>` expects logintry to keep its value from before the login, empty expects a null or
    // empty column, and other text is the expected value itself.
    std::string triesAfter = "<same>";
    std::string firstTime = {};
};

// Turns LoginCase::stored into the column value. A text other than the two keywords passes through
// unchanged, so blanks around a digest or an empty password reach the table exactly as the case
// wrote them.
inline std::string Prepared(const std::string& form, const std::string& cipher) {
    if (form == "digest") return platform::MD5Hex("secret");
    if (form == "cipher") return cipher;
    return form;
}

inline void PasswordLogins(const testsupport::ServerSettings& s, const std::string& kind) {
    Bed bed(s, kind);
    // pageaccess, webskin and pwdauth are the catalogue's.
    for (const char* c : {"otpauth varchar(1)", "isip varchar(1)", "ipaddr varchar(200)"})
        Exec(bed, std::string("alter table qousers add ") + c);
    Exec(bed, "insert into qouserlevelgroups (username, usergroup) values ('ann', 'SALES')");
    Exec(bed, "insert into qouserlevelgroups (username, usergroup) values ('admin', 'SALES')");
    Exec(bed, "insert into qousergroups (groupname, userroles) values ('SALES', 'r1')");
    bed.db.StoreAppProps(appvarstest::Props("<x value=\"1\"/>"), 1);
    std::string cipher;
    {
        // The cipher text is made at run time by EncryptStr, so no stored sample has to be kept in
        // step with it. The manager has to be created first, since gf is reached through it, and
        // the scope destroys the helper before the cases begin.
        TKMVCommonObj minter;
        minter.ProgramFolder = bed.Folder();
        minter.Settings = bed.settings;
        minter.XMLDoc = platform::TXMLDocument::FromXML(R"(<root sessionid="S1" username="admin"/>)");
        minter.CreateDbManager("app1");
        cipher = minter.dbm->gf->EncryptStr("secret");
    }
    // An MD5 hex digest has 32 characters, so the enciphered value must be longer or it could not
    // be told from a digest by its length.
    ASSERT_GT(cipher.size(), 32u);
    const std::string d = platform::MD5Hex("secret");
    // The limit cases trace the lock rule for maxTries 3: a wrong password at logintry 2 stores 3
    // and is merely invalid, one at 3 stores 4 and answers locked, and at 4 even the right
    // password is refused with the count left at 4. A right password at 2 resets it to 0. The user
    // admin is outside this rule, so 10 tries neither lock nor grow.
    const LoginCase cases[] = {
        {.label = "digest", .triesAfter = "", .firstTime = "1"},
        {.label = "digest upper case", .pwd = platform::UpperCase(d), .answer = kInvalid},
        {.label = "digest with seed", .seed = "s1"},
        {.label = "digest without the seed applied", .seed = "s1", .pwd = d, .answer = kInvalid},
        {.label = "stored with blanks", .stored = " " + d + " "},
        {.label = "sent with blanks", .pwd = " " + d, .answer = kInvalid},
        {.label = "enciphered", .stored = "cipher"},
        {.label = "enciphered with seed", .stored = "cipher", .seed = "s9"},
        {.label = "cipher text sent", .stored = "cipher", .pwd = cipher, .answer = kInvalid},
        {.label = "empty pwd", .pwd = "", .answer = kInvalid},
        {.label = "empty pwd, empty stored", .stored = "", .pwd = "", .answer = kInvalid},
        {.label = "first wrong", .pwd = "x", .maxTries = 3, .answer = kInvalid, .triesAfter = "1"},
        {.label = "third wrong",
         .pwd = "x",
         .tries = "2",
         .maxTries = 3,
         .answer = kInvalid,
         .triesAfter = "3"},
        {.label = "fourth wrong locks",
         .pwd = "x",
         .tries = "3",
         .maxTries = 3,
         .answer = kLocked,
         .triesAfter = "4"},
        {.label = "right while locked", .tries = "4", .maxTries = 3, .answer = kLocked, .triesAfter = "4"},
        {.label = "right below the limit resets", .tries = "2", .maxTries = 3, .triesAfter = "0"},
        {.label = "admin never locked",
         .user = "admin",
         .tries = "10",
         .maxTries = 3,
         .triesAfter = "10",
         .firstTime = "0"},
        {.label = "admin wrong not counted",
         .user = "admin",
         .pwd = "x",
         .tries = "10",
         .maxTries = 3,
         .answer = kInvalid,
         .triesAfter = "10"},
        {.label = "no limit, no counting", .pwd = "x", .tries = "2", .answer = kInvalid, .triesAfter = "2"},
        {.label = "inactive", .actflag = "F", .answer = "Inactive User."},
        {.label = "inactive, wrong password", .pwd = "x", .actflag = "n", .answer = kInvalid},
        {.label = "first login done", .isfirsttime = "F", .firstTime = "0"},
        {.label = "address listed", .isip = "T", .ipaddr = "10.0.0.1, 10.0.0.2", .loginip = "10.0.0.2"},
        {.label = "address prefix",
         .isip = "t",
         .ipaddr = "10.0.0.1",
         .loginip = "10.0.0.12",
         .answer = "You are trying to login from an unauthenticated ip address..."},
        {.label = "no address",
         .isip = "T",
         .ipaddr = "10.0.0.1",
         .loginip = "",
         .answer = "You are trying to login from an unauthenticated ip address..."},
        {.label = "restriction off", .isip = "F", .ipaddr = "10.0.0.1", .loginip = "9.9.9.9"},
        {.label = "no login way", .pwdauth = "F", .otpauth = "F", .answer = kInvalid},
        {.label = "one-time password not verified", .pwdauth = "F", .otpauth = "T", .answer = kInvalid},
        {.label = "one-time password verified", .pwd = "", .pwdauth = "F", .otpauth = "T", .hostOtp = "t"},
        {.label = "one-time password, wrong pwd ignored",
         .pwd = "x",
         .pwdauth = "",
         .otpauth = "",
         .hostOtp = "t"},
    };
    for (const LoginCase& c : cases) {
        // Emptying the table first leaves exactly one user, which is why logintry can be read back
        // below without a where clause.
        Exec(bed, "delete from qousers");
        const std::string stored = Prepared(c.stored, cipher);
        Exec(bed,
             "insert into qousers (username, password, actflag, logintry, pwdauth, otpauth, isip, ipaddr, "
             "isfirsttime) values (" +
                 platform::QuotedStr(c.user) + ", " + platform::QuotedStr(stored) + ", " +
                 platform::QuotedStr(c.actflag) + ", " +
                 (c.tries.empty() ? "null" : platform::QuotedStr(c.tries)) + ", " +
                 platform::QuotedStr(c.pwdauth) + ", " + platform::QuotedStr(c.otpauth) + ", " +
                 platform::QuotedStr(c.isip) + ", " + platform::QuotedStr(c.ipaddr) + ", " +
                 (c.isfirsttime.empty() ? "null" : platform::QuotedStr(c.isfirsttime)) + ")");
        std::string sent = c.pwd;
        // The seed goes in front of the digest's hex text, not of the plain password: for seed s1
        // the client sends MD5 of "s1" followed by d. The same value has to match whether the row
        // holds the digest or the cipher text, as both stand for the same password.
        if (c.pwd == "right") sent = c.seed.empty() ? d : platform::MD5Hex(c.seed + d);
        std::string answer, firstTime, roles;
        // The limit and host values are set before ValidatePassword so that they apply to this
        // login, and firsttimelogin and the roles are copied after it because they are results of
        // the call.
        Result r = Run(bed, {.service = "Login", .user = c.user, .during = [&](TKMVCommonObj& obj) {
                                 TGeneralFunctions& g = *obj.dbm->gf;
                                 g.pwdmaxlogintry = c.maxTries;
                                 obj.otpauth = c.hostOtp;
                                 obj.loginip = c.loginip;
                                 answer = obj.ValidatePassword(c.user, sent, c.seed);
                                 firstTime = obj.firsttimelogin;
                                 roles = g.usergroup + "/" + g.userroles;
                             }});
        EXPECT_EQ(r.error, "") << c.label;
        EXPECT_EQ(answer, c.answer) << c.label;
        const std::string after = bed.One("select logintry from qousers");
        const std::string before = c.tries.empty() ? "<none>" : c.tries;
        const std::string wantAfter = c.triesAfter == "<same>" ? before
                                      : c.triesAfter.empty()   ? "<none>"
                                                               : c.triesAfter;
        // an empty logintry reads back as null or empty text, depending on the server
        EXPECT_EQ(after == "" ? "<none>" : after, wantAfter) << c.label;
        if (!c.firstTime.empty()) {
            EXPECT_EQ(firstTime, c.firstTime) << c.label;
        }
        if (c.answer == "done") {
            EXPECT_EQ(roles, "SALES/r1") << c.label;
        }
    }
}

// The login's single run for one user row: the answer, the first-login code and the days left.
struct Outcome {
    std::string answer, firstTime;
    // Stays -1 when the callback did not get as far as reading it, which keeps that apart from 0,
    // a real result in the expiry table.
    int daysLeft = -1;
};

// Runs one unseeded login in its own call. `set` adjusts the object before the password is
// checked, and an error of the call is put in the answer with a prefix, so a caller that compares
// only the answer still sees the failure.
inline Outcome LoginOnce(Bed& bed, const std::string& user, const std::string& pwd,
                         const std::function<void(TKMVCommonObj&)>& set = {}) {
    Outcome o;
    Result r = Run(bed, {.service = "Login", .user = user, .during = [&](TKMVCommonObj& obj) {
                             if (set) set(obj);
                             o.answer = obj.ValidatePassword(user, pwd, "");
                             o.firstTime = obj.firsttimelogin;
                             o.daysLeft = obj.dbm->gf->pwdexpdayswithin;
                         }});
    if (!r.error.empty()) o.answer = "call: " + r.error;
    return o;
}

// Password expiry codes, the login gate and version test through the login, groups, the single-login key,
// the external login key and the user check without password.
inline void PolicyKeysAndUserCheck(const testsupport::ServerSettings& s, const std::string& kind) {
    Bed bed(s, kind);
    Exec(bed, "alter table qousers add otpauth varchar(1)");  // pwdauth is the catalogue's
    Exec(bed, "insert into qouserlevelgroups (username, usergroup) values ('ann', 'SALES')");
    Exec(bed,
         "insert into qouserlevelgroups (username, usergroup, enddate) values ('bob', 'OLD', '2000-01-01')");
    Exec(bed, "insert into qousergroups (groupname, userroles) values ('SALES', 'r1')");
    bed.db.StoreAppProps(appvarstest::Props("<x value=\"1\"/>"), 1);
    const std::string d = platform::MD5Hex("secret");
    // `extra` is raw SQL for the last two columns, email and pwdexpdays, so it must hold exactly
    // two values, with null written out. Only the named user is replaced, which lets ann and bob
    // exist side by side, and a replaced user loses the old try count.
    auto user = [&](const std::string& name, const std::string& extra) {
        Exec(bed, "delete from qousers where username = " + platform::QuotedStr(name));
        Exec(bed,
             "insert into qousers (username, password, actflag, pwdauth, isfirsttime, email, pwdexpdays) "
             "values (" +
                 platform::QuotedStr(name) + ", '" + d + "', 'T', 'T', 'F', " + extra + ")");
    };
    auto changed = [&](int daysAgo, const std::string& change) {
        Exec(bed, "delete from qouserspwdpolicy");
        if (daysAgo < 0) return;
        // PostgreSQL takes whole days straight off a date, while MariaDB needs the interval form.
        // The server's own date is used, so the stored age does not depend on the test machine's
        // clock.
        const std::string when = kind == "postgre"
                                     ? "current_date - " + std::to_string(daysAgo)
                                     : "current_date - interval " + std::to_string(daysAgo) + " day";
        Exec(bed, "insert into qouserspwdpolicy (username, pwdchange, pwdchangedate) values ('ann', '" +
                      change + "', " + when + ")");
    };
    auto policy = [](int exp, int alter, int maxTries) {
        return [=](TKMVCommonObj& obj) {
            obj.dbm->gf->pwdexpdays = exp;
            obj.dbm->gf->pwdalterdays = alter;
            obj.dbm->gf->pwdmaxlogintry = maxTries;
        };
    };
    user("ann", "'ann@example.org', null");
    // The days left count the current day: 27 of 30 days gives 30 - 27 + 1 = 4, which is inside
    // the warning span of 5, while 10 of 30 gives 21, outside it, and so 0. With a lifetime set,
    // an absent policy row counts as expired (code 2). The demanded change gives code 3 although
    // no lifetime is set.
    struct Expiry {
        const char* label;
        int daysAgo;
        std::string change;
        int exp, alter, maxTries;
        std::string firstTime;
        int daysLeft;
    } expiry[] = {
        {"27 days of 30, warn 5", 27, "n", 30, 5, 0, "0", 4}, {"10 days of 30", 10, "n", 30, 5, 0, "0", 0},
        {"31 days of 30", 31, "n", 30, 5, 0, "2", 0},         {"no policy row", -1, "", 30, 5, 0, "2", 0},
        {"change demanded", 1, "y", 0, 0, 3, "3", 0},         {"no policy", -1, "", 0, 0, 0, "0", 0}};
    for (const Expiry& e : expiry) {
        changed(e.daysAgo, e.change);
        const Outcome o = LoginOnce(bed, "ann", d, policy(e.exp, e.alter, e.maxTries));
        // Expiry does not refuse the login: the answer stays done, and the host learns of it from
        // the first-login code.
        EXPECT_EQ(o.answer, "done") << e.label;
        EXPECT_EQ(o.firstTime, e.firstTime) << e.label;
        EXPECT_EQ(o.daysLeft, e.daysLeft) << e.label;
    }
    // The user's own lifetime applies when the application has none.
    user("ann", "'ann@example.org', '10'");
    // Eleven days exceed the row's own lifetime of 10, so code 2 is expected although the setter
    // passes 0 for the application.
    changed(11, "n");
    EXPECT_EQ(LoginOnce(bed, "ann", d, policy(0, 0, 0)).firstTime, "2");
    user("ann", "'ann@example.org', null");
    changed(-1, "");

    // No group valid today.
    user("bob", "null, null");
    EXPECT_EQ(LoginOnce(bed, "bob", d).answer, "Login failed ?Userroles expired or not assigned");

    // The login gate and the version test answer through the login.
    bed.db.StoreAppProps(
        appvarstest::Props("<qop_proceed value=\"F\"/><qop_loginmessage value=\"Maintenance\"/>"), 1);
    EXPECT_EQ(LoginOnce(bed, "ann", d).answer, "Maintenance");
    bed.db.StoreAppProps(appvarstest::Props("<x value=\"1\"/>", " appverno=\"1.0\""), 1);
    auto versions = [](const std::string& exe) {
        return [exe](TKMVCommonObj& obj) {
            obj.dbm->gf->exeverno = exe;
            obj.dbm->gf->fileverno = "0";
        };
    };
    EXPECT_EQ(LoginOnce(bed, "ann", d, versions("99.0")).answer, "Error in login - Version conflict");
    EXPECT_EQ(LoginOnce(bed, "ann", d, versions("1.0")).answer, "done");
    // Puts neutral properties back, as the version entry would otherwise go on applying to the
    // logins below.
    bed.db.StoreAppProps(appvarstest::Props("<x value=\"1\"/>"), 1);

    // The single-login key: an empty key column is bound only by a login that proved the password.
    auto key = [](const std::string& k, const std::string& sso) {
        // The try limit is part of this setter because wrong passwords are counted only under a
        // limit, and the steps below check that count.
        return [k, sso](TKMVCommonObj& obj) {
            obj.single_loginkey = k;
            obj.ssoname = sso;
            obj.dbm->gf->pwdmaxlogintry = 3;
        };
    };
    // The column name is the ssoname ext followed by singleloginkey, so the name given by the host
    // becomes part of an SQL identifier.
    const std::string column = "extsingleloginkey";
    EXPECT_EQ(LoginOnce(bed, "ann", "wrong", key("K1", "ext")).answer, kInvalid);
    EXPECT_EQ(bed.One("select logintry from qousers where username = 'ann'"), "1");  // counted
    EXPECT_EQ(LoginOnce(bed, "ann", d, key("K1", "ext")).answer, "done");  // adds the column, binds K1
    EXPECT_EQ(bed.One("select " + column + " from qousers where username = 'ann'"), "K1");
    EXPECT_EQ(LoginOnce(bed, "ann", "", key("K1", "ext")).answer, "done");   // the key alone
    EXPECT_EQ(LoginOnce(bed, "ann", d, key("K2", "ext")).answer, kInvalid);  // another key
    EXPECT_EQ(bed.One("select " + column + " from qousers where username = 'ann'"), "K1");
    // A name with other characters in it, or one of 31 letters, is refused even though the
    // password is right and K1 is the bound key.
    EXPECT_EQ(LoginOnce(bed, "ann", d, key("K1", "x; drop table qousers")).answer, kInvalid);
    EXPECT_EQ(LoginOnce(bed, "ann", d, key("K1", std::string(31, 'a'))).answer, kInvalid);  // too long a name
    EXPECT_NE(bed.One("select count(*) from qousers"), "<none>");
    // Clears the key and the count but keeps the column, which sets up the second way to bind: the
    // column exists and is empty.
    Exec(bed, "update qousers set " + column + " = null, logintry = null");
    EXPECT_EQ(LoginOnce(bed, "ann", "wrong", key("K3", "ext")).answer, kInvalid);
    EXPECT_EQ(bed.One("select coalesce(" + column + ", 'empty') from qousers where username = 'ann'"),
              "empty");
    EXPECT_EQ(LoginOnce(bed, "ann", d, key("K3", "ext")).answer, "done");  // column there, empty: bound
    EXPECT_EQ(bed.One("select " + column + " from qousers where username = 'ann'"), "K3");
    Exec(bed, "update qousers set logintry = null");

    // ValidateUser: the stored address only for a caller who names it.
    struct Check {
        const char* label;
        std::string user, email, answer;
        bool mobile = false;
    } checks[] = {
        {"same address", "ann", "ann@example.org", "ann@example.org"},
        {"other case", "ann", "Ann@example.org", "<error>Invalid Username / email</error>"},
        {"other case, mobile", "ann", "Ann@example.org", "{\"error\":\"Invalid Username / email\"}", true},
        {"no address given", "ann", "", "<error>Invalid Username / email</error>"},
        {"unknown user", "zed", "a@b.c", "<error>Invalid Username / email</error>"},
        {"no stored address", "bob", "a@b.c",
         "<error>email cannot be sent.Please contact administrator</error>"},
        {"neither", "bob", "", "<error>email Id is not available</error>"}};
    // An unknown user and a wrong address get the same text, so that reply does not tell which of
    // the two was wrong. The address is compared with its letter case, and the mobile flag only
    // changes the shape of the refusal from an error element to a JSON object.
    for (const Check& c : checks) {
        std::string answer;
        Run(bed, {.service = "Login", .during = [&](TKMVCommonObj& obj) {
                      obj.dbm->gf->MobileWSFlag = c.mobile;
                      answer = obj.ValidateUser(c.user, c.email);
                  }});
        EXPECT_EQ(answer, c.answer) << c.label;
    }

    // The external login key of the local properties: enc="no" expects md5 of the stored value.
    const std::string sql = "select password from qousers where username = :u";
    // The statement returns the stored digest d. With enc="no" the client must send MD5 of d, and
    // sending d itself is refused; without the attribute d itself is the right value.
    for (const std::string& enc : {std::string(" enc=\"no\""), std::string()}) {
        WriteBytes(bed.dir / "qoprops.xml", "<qoprops><loginkey" + enc + ">" + sql + "</loginkey></qoprops>");
        const std::string good = enc.empty() ? d : platform::MD5Hex(d);
        // Blanks around the value are accepted on this path, unlike in the password table above,
        // where a leading blank makes the login fail.
        EXPECT_EQ(LoginOnce(bed, "ann", " " + good + " ").answer, "done") << enc;
        EXPECT_EQ(LoginOnce(bed, "ann", enc.empty() ? "x" : d).answer, kInvalid) << enc;
        EXPECT_EQ(LoginOnce(bed, "ann", "").answer, kInvalid) << enc;
        EXPECT_EQ(LoginOnce(bed, "zed", good).answer, kInvalid) << enc;
    }
    // The file under the name the installer writes serves the same.
    std::filesystem::remove(bed.dir / "qoprops.xml");
    // The lower-case file is removed first so that it cannot supply the key; on a file system that
    // ignores case the two names would also be one file.
    WriteBytes(bed.dir / "Qoprops.xml", "<qoprops><loginkey enc=\"no\">" + sql + "</loginkey></qoprops>");
    EXPECT_EQ(LoginOnce(bed, "ann", platform::MD5Hex(d)).answer, "done");
    EXPECT_EQ(LoginOnce(bed, "ann", d).answer, kInvalid);
    std::filesystem::remove(bed.dir / "Qoprops.xml");
    // An empty property file ends the external key, so the logins below compare with the password
    // column again: d on its own is accepted once more.
    WriteBytes(bed.dir / "qoprops.xml", "");

    // A mobile login copies the user row into the JSON object, internal columns and the password left out.
    std::string json;
    Run(bed, {.service = "Login", .user = "ann", .during = [&](TKMVCommonObj& obj) {
                  obj.dbm->gf->MobileWSFlag = true;
                  EXPECT_EQ(obj.ValidatePassword("ann", d, ""), "done");
                  if (obj.JObject) json = platform::JSONToString(*obj.JObject);
              }});
    EXPECT_NE(json.find("\"email\":\"ann@example.org\""), std::string::npos) << json;
    EXPECT_EQ(json.find("\"password\""), std::string::npos) << json;
    EXPECT_EQ(json.find(d), std::string::npos) << json;

    // No trace of a login holds the password value, the seed or the stored digest.
    const std::string seeded = platform::MD5Hex("SEED77" + d);
    for (const std::string& sent : {seeded, platform::MD5Hex("SEED77x")}) {
        Run(bed, {.service = "Login", .user = "ann", .tfile = "true", .during = [&](TKMVCommonObj& obj) {
                      obj.ValidatePassword("ann", sent, "SEED77");
                  }});
    }
    std::string everything;
    // Reads the whole folder tree rather than one trace file, so a value written to an unexpected
    // file is found too. A file named secret is left out of the search.
    for (const auto& e : fs::recursive_directory_iterator(bed.dir.path()))
        if (e.is_regular_file() && e.path().filename() != "secret")
            everything += ReadBytes(e.path().string());
    EXPECT_NE(everything.find("Password checking"), std::string::npos);  // the trace was written
    for (const std::string& secret : {d, seeded, platform::MD5Hex("SEED77x"), std::string("SEED77")})
        EXPECT_EQ(everything.find(secret), std::string::npos) << secret;
}

}  // namespace logintest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_LOGIN_SERVER_CASES(Suite, server, kind) \
    QO_SERVER_CASES(Suite, server, kind, logintest, PasswordLogins, PolicyKeysAndUserCheck)
