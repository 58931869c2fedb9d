#pragma once
// The password login on a real server: one table of cases, each with the stored password, the seed, the
// sent value, the row's flags, the policy and the host inputs, and the answer, logintry and first-login
// code it must leave.
#include <gtest/gtest.h>

#include <string>

#include "platform/Hash.h"
#include "tests/services/AppVarsServerCases.h"

namespace logintest {

using namespace sessiontest;
using appvarstest::Exec;

constexpr const char* kInvalid = "Invalid username or password";
constexpr const char* kLocked = "Your account is locked. Please contact administrator to unlock.";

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
    std::string triesAfter = "<same>";
    std::string firstTime = {};
};

inline std::string Prepared(const std::string& form, const std::string& cipher) {
    if (form == "digest") return platform::MD5Hex("secret");
    if (form == "cipher") return cipher;
    return form;
}

inline void PasswordLogins(const testsupport::ServerSettings& s, const std::string& kind) {
    Bed bed(s, kind);
    for (const char* c : {"pwdauth varchar(1)", "otpauth varchar(1)", "isip varchar(1)",
                          "ipaddr varchar(200)", "pageaccess varchar(10)", "webskin varchar(20)"})
        Exec(bed, std::string("alter table qousers add ") + c);
    Exec(bed, "insert into qouserlevelgroups (username, usergroup) values ('ann', 'SALES')");
    Exec(bed, "insert into qouserlevelgroups (username, usergroup) values ('admin', 'SALES')");
    Exec(bed, "insert into qousergroups (groupname, userroles) values ('SALES', 'r1')");
    bed.db.StoreAppProps(appvarstest::Props("<x value=\"1\"/>"), 1);
    std::string cipher;
    {
        TKMVCommonObj minter;
        minter.ProgramFolder = bed.Folder();
        minter.Settings = bed.settings;
        minter.XMLDoc = platform::TXMLDocument::FromXML(R"(<root sessionid="S1" username="admin"/>)");
        minter.CreateDbManager("app1");
        cipher = minter.dbm->gf->EncryptStr("secret");
    }
    ASSERT_GT(cipher.size(), 32u);
    const std::string d = platform::MD5Hex("secret");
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
        if (c.pwd == "right") sent = c.seed.empty() ? d : platform::MD5Hex(c.seed + d);
        std::string answer, firstTime, roles;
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
        if (!c.firstTime.empty()) EXPECT_EQ(firstTime, c.firstTime) << c.label;
        if (c.answer == "done") EXPECT_EQ(roles, "SALES/r1") << c.label;
    }
}

}  // namespace logintest
