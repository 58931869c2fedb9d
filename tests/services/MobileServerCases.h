/*
 * Drives ValidateMobPassword and ValidateSessionForMob with a real database behind them.
 * MobileLogins rewrites the one qousers row for each case, logs in with the typed name and
 * compares the answer, logintry and the user's JSON; it ends by dropping a qoprops column, so a
 * case added after that point would run under different rules. MobileSessions stores one
 * connection row that its cases share. Both call the server object inside Run's callback and
 * compare the copied results afterwards.
 */
#pragma once
// The mobile login and mobile sessions on a real server: user names in any letter case, the two lock
// rules, and sessions restored from Qomconnections.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/Hash.h"
#include "platform/Json.h"
#include "services/SessionFolder.h"
#include "tests/services/AppVarsServerCases.h"
#include "tests/support/ServerCase.h"

namespace mobiletest {

using namespace sessiontest;
using appvarstest::Exec;

constexpr const char* kInvalid = "Invalid username or password";
constexpr const char* kLocked = "Your account is locked. Please contact administrator to unlock.";

inline void MobileLogins(const testsupport::ServerSettings& s, const std::string& kind) {
    Bed bed(s, kind);
    // qoprops.maxlogintry is a catalogue column (the login-log step adds it).
    bed.db.StoreAppProps(appvarstest::Props("<x value=\"1\"/>"), 1);
    Exec(bed, "update qoprops set maxlogintry = 3 where name = 'app'");
    Exec(bed, "insert into qouserlevelgroups (username, usergroup) values ('JSmith', 'SALES')");
    Exec(bed, "insert into qouserlevelgroups (username, usergroup) values ('admin', 'SALES')");
    Exec(bed, "insert into qousergroups (groupname, userroles) values ('SALES', 'r1')");
    const std::string d = platform::MD5Hex("secret");
    // The two lock rules differ by one try. Under the application row's 3, logintry 3 already
    // refuses before the password is looked at, and the count stays 3. Under a policy of 3, a
    // wrong password at 3 is still merely invalid and stores 4; at 4 the login is locked, and a
    // wrong password there raises the count to 5 while a right one leaves it at 4. The user admin
    // is exempt under the application row.
    struct Case {
        const char* label;
        // `user` is the spelling stored in the row and `typed` the one sent; after a login the
        // session must carry the stored one.
        std::string user = "JSmith", typed = "jsmith";
        std::string tries = {};
        std::string pwd = "right";
        int policyMax = 0;  // pwdmaxlogintry; 0: no policy, the application row's maxlogintry (3) holds
        std::string answer = "done", triesAfter = "<same>";
    } const cases[] = {
        {.label = "mixed case"},
        {.label = "seeded digest", .pwd = "seeded"},
        {.label = "wrong", .pwd = "x", .answer = kInvalid, .triesAfter = "1"},
        {.label = "app row: locked before the password", .tries = "3", .answer = kLocked},
        {.label = "app row: right resets", .tries = "2", .triesAfter = "0"},
        {.label = "app row: admin with many tries", .user = "admin", .typed = "Admin", .tries = "10"},
        {.label = "app row: admin wrong not counted",
         .user = "admin",
         .typed = "admin",
         .tries = "10",
         .pwd = "x",
         .answer = kInvalid},
        {.label = "policy: wrong past the limit",
         .tries = "4",
         .pwd = "x",
         .policyMax = 3,
         .answer = kLocked,
         .triesAfter = "5"},
        {.label = "policy: wrong at the limit",
         .tries = "3",
         .pwd = "x",
         .policyMax = 3,
         .answer = kInvalid,
         .triesAfter = "4"},
        {.label = "policy: right past the limit", .tries = "4", .policyMax = 3, .answer = kLocked},
        {.label = "policy: right resets", .tries = "2", .policyMax = 3, .triesAfter = "0"},
        {.label = "cipher-length garbage",
         .pwd = std::string(40, 'a'),
         .answer = kInvalid,
         .triesAfter = "1"},
        {.label = "empty password", .pwd = "", .answer = kInvalid, .triesAfter = "1"},
        {.label = "oversized user name",
         .typed = std::string(1 << 20, 'j'),
         .answer = kInvalid,
         .triesAfter = "<none>"},
    };
    for (const Case& c : cases) {
        Exec(bed, "delete from qousers");
        Exec(bed,
             "insert into qousers (username, password, actflag, pwdauth, isfirsttime, logintry) values (" +
                 platform::QuotedStr(c.user) + ", '" + d + "', 'T', 'T', 'F', " +
                 (c.tries.empty() ? "null" : platform::QuotedStr(c.tries)) + ")");
        // Other texts are sent as they are. The 40-letter one is longer than the 32 characters of
        // a digest, and it must count as a wrong password like any other.
        std::string sent = c.pwd == "right" ? d : c.pwd == "seeded" ? platform::MD5Hex("S9" + d) : c.pwd;
        std::string answer, username, json;
        // The call starts without a user name, so the name compared after a successful login has
        // to come from the login itself.
        Run(bed, {.service = "Login", .user = "", .during = [&](TKMVCommonObj& obj) {
                      obj.dbm->gf->MobileWSFlag = true;
                      obj.dbm->gf->pwdmaxlogintry = c.policyMax;
                      answer = obj.ValidateMobPassword(c.typed, sent, c.pwd == "seeded" ? "S9" : "");
                      username = obj.dbm->gf->username;
                      if (obj.JObject) json = platform::JSONToString(*obj.JObject);
                  }});
        EXPECT_EQ(answer, c.answer) << c.label;
        const std::string after = bed.One("select logintry from qousers");
        const std::string before = c.tries.empty() ? "<none>" : c.tries;
        const std::string want = c.triesAfter == "<same>" ? before : c.triesAfter;
        EXPECT_EQ(after == "" ? "<none>" : after, want) << c.label;
        if (c.answer == "done") {
            EXPECT_EQ(username, c.user) << c.label;
            EXPECT_NE(json.find("\"username\":\"" + c.user + "\""), std::string::npos) << c.label << json;
            EXPECT_EQ(json.find(d), std::string::npos) << c.label;
        }
    }

    // Without the application row's maxlogintry the full-row path logs the user in.
    Exec(bed, "alter table qoprops drop column maxlogintry");
    // The row is still the one the last case inserted, so JSMITH has to find the stored JSmith;
    // clearing the count keeps earlier tries out of the result.
    Exec(bed, "update qousers set logintry = null");
    std::string answer;
    Run(bed, {.service = "Login", .user = "", .during = [&](TKMVCommonObj& obj) {
                  answer = obj.ValidateMobPassword("JSMITH", d, "");
              }});
    EXPECT_EQ(answer, "done");
}

inline void MobileSessions(const testsupport::ServerSettings& s, const std::string& kind) {
    Bed bed(s, kind);
    Exec(bed, "insert into qousers (username, password, actflag, pwdauth) values ('ann', '" +
                  platform::MD5Hex("secret") + "', 'T', 'T')");
    // Builds two lines, a=1 and b=2, with a backquote before the type letters cn. PostgreSQL joins
    // text with ||, which MariaDB reads as a logical or by default, so that server gets concat.
    const std::string appvars =
        kind == "postgre" ? "'a=1' || chr(10) || 'b=2`cn'" : "concat('a=1', char(10), 'b=2`cn')";
    Exec(bed,
         "insert into qomconnections (sessionid, username, usergroup, groupno, userroles, pageaccess, "
         "project, "
         "appvars) values ('M1', 'ann', 'SALES', '2', 'r1', 'p', 'crm,ENGLISH', " +
             appvars + ")");
    struct Case {
        const char* label;
        // An empty answer means that the session was restored; otherwise it is the whole JSON
        // error. With no session id, a user name turns the call into a login, and attrs carries
        // the password for it.
        std::string session, user, attrs, answer;
    } const cases[] = {
        {"restored", "M1", "", "", ""},
        {"restored, user named", "M1", "ANN", "", ""},
        {"another user named", "M1", "bob", "", "{\"error\":\"Session Authentication failed...\"}"},
        {"unknown id", "M2", "", "",
         "{\"error\":\"Disconnected because you have logged into another session.\"}"},
        {"id with SQL", "M1' or '1'='1", "", "",
         "{\"error\":\"Disconnected because you have logged into another session.\"}"},
        {"no id", "", "", "", "{\"error\":\"Invalid Session\"}"},
        {"login refused", "", "ann", "password=\"wrong\"", "{\"error\":\"Invalid username or password\"}"},
    };
    for (const Case& c : cases) {
        std::string answer, vars, types, lang, roles, start, sessionFolder;
        int64_t idle = -1;
        Run(bed, {.service = "Login",
                  .session = c.session,
                  .user = c.user,
                  .extraAttrs = c.attrs,
                  .during = [&](TKMVCommonObj& obj) {
                      // The session's folder, last changed an hour ago.
                      sessionFolder = SessionFolderPath(obj.KeyRoot(), "M1");
                      // The folder must exist before its time can be set. An hour back makes it
                      // 3600 seconds idle, so a value under 60 afterwards shows that the call
                      // renewed it.
                      platform::ForceDirectories(sessionFolder);
                      std::filesystem::last_write_time(
                          sessionFolder,
                          std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
                      answer = obj.ValidateSessionForMob();
                      idle = SessionIdleSeconds(sessionFolder);
                      TGeneralFunctions& g = *obj.dbm->gf;
                      // A refused session may leave no AppVars, so the pointer is tested first.
                      if (g.AppVars) vars = g.AppVars->CommaText();
                      types = g.AppVarTypes;
                      lang = g.Applanguage;
                      roles = g.userroles;
                      start = g.StartPath;
                  }});
        EXPECT_EQ(answer, c.answer) << c.label;
        if (!c.answer.empty()) continue;
        EXPECT_EQ(vars, "a=1,b=2") << c.label;
        EXPECT_EQ(types, "cn") << c.label;
        EXPECT_EQ(lang, "crm") << c.label;
        EXPECT_EQ(roles, "r1") << c.label;
        // The session works in its session folder, which the hosts of a deployment share.
        EXPECT_EQ(start, sessionFolder) << c.label;
        // The call counts as the session's last: the sweep of idle sessions keeps its folder.
        EXPECT_LT(idle, 60) << c.label;
    }
}

}  // namespace mobiletest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_MOBILE_SERVER_CASES(Suite, server, kind) \
    QO_SERVER_CASES(Suite, server, kind, mobiletest, MobileLogins, MobileSessions)
