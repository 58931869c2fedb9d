/*
 * Checks, on a real database, that a session opened by key gets exactly the groups and roles its
 * user holds. MakeUsers seeds users, groups and application properties, and MintKey makes keys
 * with a second object that shares the bed's settings. The test passes each key to ValidateAppUser
 * inside a running session and compares the answer and the session state it leaves. It then calls
 * OpenSessionForFlutter, which needs that proof in the same session before it accepts a list of
 * groups. Keys and sessions share one frozen clock, so a key's age is exact.
 */
#pragma once
// Sessions opened without a password on a real server: the user authentication key, the user row, groups
// in force on the server date and their roles; and the groups a proved user's session may open.
#include <gtest/gtest.h>

#include <string>

#include "tests/services/AppVarsServerCases.h"
#include "tests/support/ServerCase.h"

namespace appusertest {

using namespace sessiontest;
using appvarstest::Exec;

// Compared character for character with the answer, and expected whenever no requested group is
// left to open.
constexpr const char* kOpenFailed = "Open Seesion failed ?Userroles expired or not assigned";

// Gives each user one situation: ann has groups both in force and ended, admin a single group, bob
// is inactive and carl has only an ended group.
inline void MakeUsers(Bed& bed, const std::string& kind) {
    // pageaccess and webskin are the catalogue's.
    for (const char* c : {"homepage varchar(50)"}) Exec(bed, std::string("alter table qousers add ") + c);
    for (const char* row : {"'ann', 'T', 'T', 'Paper', 'Home'", "'admin', 't', 'T', '', ''",
                            "'bob', 'F', 'T', '', ''", "'carl', 'T', 'F', '', ''"})
        Exec(bed,
             std::string("insert into qousers (username, actflag, isfirsttime, webskin, homepage) values (") +
                 row + ")");
    // The date comes from the database server, so the end date below is today by the same clock
    // that the server's own date functions use.
    const std::string today = kind == "postgre" ? "current_date" : "curdate()";
    Exec(bed, "insert into qouserlevelgroups (username, usergroup) values ('ann', 'SALES')");
    // An end date of today still counts as in force: ann's expected groups include TODAY but not
    // OLD, which ended in 2000.
    Exec(bed, "insert into qouserlevelgroups (username, usergroup, enddate) values ('ann', 'TODAY', " +
                  today + ")");
    Exec(bed, "insert into qouserlevelgroups (username, usergroup) values ('ann', 'THIRD')");
    Exec(bed,
         "insert into qouserlevelgroups (username, usergroup, enddate) values ('ann', 'OLD', '2000-01-01')");
    Exec(bed, "insert into qouserlevelgroups (username, usergroup) values ('admin', 'SALES')");
    Exec(bed,
         "insert into qouserlevelgroups (username, usergroup, enddate) values ('carl', 'OLD', '2000-01-01')");
    // Home pages differ so that the expected roleslp shows which group supplied it: for ann, SALES
    // has none, so "A" from TODAY wins over "B" from THIRD.
    Exec(bed, "insert into qousergroups (groupname, userroles, homepage) values ('SALES', 'a1', '')");
    Exec(bed, "insert into qousergroups (groupname, userroles, homepage) values ('TODAY', 'b1', 'A')");
    Exec(bed, "insert into qousergroups (groupname, userroles, homepage) values ('THIRD', 'c1', 'B')");
    Exec(bed, "insert into qousergroups (groupname, userroles, homepage) values ('OLD', 'z1', 'Z')");
    // No user is assigned to ADMINS, so a request for it must be dropped although the group
    // exists.
    Exec(bed, "insert into qousergroups (groupname, userroles, homepage) values ('ADMINS', 'all', '')");
    bed.db.StoreAppProps(appvarstest::Props("<x value=\"1\"/>"), 1);
}

// A key minted with the bed's secret at `at` (a key of another secret when `foreign` is set).
inline std::string MintKey(Bed& bed, const std::string& user, platform::TDateTime at, bool foreign = false) {
    TKMVCommonObj minter;
    minter.ProgramFolder = bed.Folder();
    minter.Settings = bed.settings;
    // Must come before CreateDbManager and GetUserAuthKey, so that the key is made with the other
    // secret.
    if (foreign) minter.Settings.SecretFile = bed.dir / "other-secret";
    minter.XMLDoc = platform::TXMLDocument::FromXML(R"(<root sessionid="S1" username="admin"/>)");
    minter.CreateDbManager("app1");
    // The clock hangs off the manager, so it can be replaced only after CreateDbManager has run,
    // and it must be set before the key is minted.
    minter.dbm->gf->Clock = [at] { return at; };
    return minter.GetUserAuthKey(user);
}

inline void UserKeysGroupsAndRoles(const testsupport::ServerSettings& s, const std::string& kind) {
    Bed bed(s, kind);
    MakeUsers(bed, kind);
    // One instant serves both minting and checking, so a slow server cannot age the keys: the
    // fresh ones are zero minutes old and the late one exactly two.
    const platform::TDateTime now = platform::Now();
    bed.clock = [now] { return now; };
    const std::string annKey = MintKey(bed, "ann", now);
    std::string withLetter = annKey;
    withLetter[5] = 'x';
    // An answer with an empty user name means the key itself was refused; one that names the user
    // means the key was accepted and the user's row or groups decided. Fields left out of a row
    // are empty strings.
    struct Case {
        const char* label;
        std::string key, answer;
        std::string firstTime = {}, groups = {}, roles = {}, inroles = {}, roleslp = {};
    } const cases[] = {
        {"valid key", annKey, "done", "1", "SALES,TODAY,THIRD", "a1,b1,c1", "'a1','b1','c1'", "A"},
        {"admin", MintKey(bed, "admin", now), "done", "0", "SALES", "a1"},
        {"a letter in the key", withLetter, "The username '' is not a valid user."},
        {"empty key", "", "The username '' is not a valid user."},
        {"oversized key", std::string(1 << 20, '1'), "The username '' is not a valid user."},
        {"another secret", MintKey(bed, "ann", now, true), "The username '' is not a valid user."},
        {"two minutes old", MintKey(bed, "ann", platform::IncMinute(now, -2)),
         "The username '' is not a valid user."},
        {"unknown user", MintKey(bed, "zed", now), "The username 'zed' is not a valid user."},
        {"user name with SQL", MintKey(bed, "x' or '1'='1", now),
         "The username 'x' or '1'='1' is not a valid user."},
        {"inactive", MintKey(bed, "bob", now), "The username bob belongs to an inactive user."},
        {"no group in force", MintKey(bed, "carl", now),
         "User roles are either expired or not assigned for the user carl."},
    };
    for (const Case& c : cases) {
        Case seen;
        // The request names no user, so any name in an answer comes from the key. State is copied
        // out inside the callback, while the session object is at hand, and compared afterwards.
        Result r =
            Run(bed, {.service = "OpenSessionForFlutter", .user = "", .during = [&](TKMVCommonObj& obj) {
                          seen.answer = obj.ValidateAppUser(c.key);
                          TGeneralFunctions& g = *obj.dbm->gf;
                          seen.firstTime = obj.firsttimelogin;
                          seen.groups = g.usergroup;
                          seen.roles = g.userroles;
                          seen.inroles = g.inuserroles;
                          seen.roleslp = obj.roleslp;
                          if (seen.answer == "done") {
                              // Only ann and admin reach "done", so every other success expects
                              // ann's skin. The label is compared as a std::string because
                              // comparing two char pointers would compare addresses.
                              EXPECT_EQ(obj.webskin, c.label == std::string("admin") ? "" : "Paper");
                              // Index 0 shows that the stored property x was loaded as the first
                              // application variable.
                              EXPECT_EQ(g.AppVars->IndexOfName("x"), 0) << c.label;
                          }
                      }});
        // A refused key is reported through the answer alone; the call itself must end without an
        // error.
        EXPECT_EQ(r.error, "") << c.label;
        EXPECT_EQ(seen.answer, c.answer) << c.label;
        if (c.answer != "done") continue;
        EXPECT_EQ(seen.firstTime, c.firstTime) << c.label;
        EXPECT_EQ(seen.groups, c.groups) << c.label;
        EXPECT_EQ(seen.roles, c.roles) << c.label;
        // The admin row leaves inroles out, so it is not checked there, whereas roleslp is
        // compared even when left out and must then be empty.
        if (!c.inroles.empty()) {
            EXPECT_EQ(seen.inroles, c.inroles) << c.label;
        }
        EXPECT_EQ(seen.roleslp, c.roleslp) << c.label;
    }

    // Opening a session for groups: only after the user was proved, only the user's groups in force.
    struct Open {
        // With proved set, ann's key is validated first. Groups are then filtered by her own:
        // "ADMINS,OLD,THIRD" leaves THIRD with role c1, and "TODAY,,SALES" gives only TODAY
        // because reading ends at the gap.
        const char* label;
        bool proved;
        std::string groups, answer, usergroup = {}, roles = {};
    } const opens[] = {
        {"not proved", false, "SALES", "Session Authentication failed..."},
        {"one group", true, "SALES", "done", "SALES", "a1"},
        {"stops at the first empty item", true, "TODAY,,SALES", "done", "TODAY", "b1"},
        {"another user's and an ended group dropped", true, "ADMINS,OLD,THIRD", "done", "THIRD", "c1"},
        {"empty", true, "", kOpenFailed},
        {"only groups not in force", true, "OLD,ADMINS", kOpenFailed},
        {"quote in a group name", true, "SALES') or ('1'='1", kOpenFailed},
    };
    for (const Open& o : opens) {
        std::string answer, usergroup, roles;
        Run(bed, {.service = "OpenSessionForFlutter", .user = "ann", .during = [&](TKMVCommonObj& obj) {
                      if (o.proved) {
                          // The same key is accepted again for each proved case. A failed
                          // assertion leaves only this callback, so the answer stays empty and the
                          // comparison below fails too.
                          ASSERT_EQ(obj.ValidateAppUser(annKey), "done");
                      }
                      // Validation has already filled in all of ann's roles, a1,b1,c1; clearing
                      // them makes sure the roles read below were set by OpenSessionForFlutter.
                      obj.dbm->gf->userroles.clear();
                      answer = obj.OpenSessionForFlutter(o.groups);
                      usergroup = obj.dbm->gf->usergroup;
                      roles = obj.dbm->gf->userroles;
                  }});
        EXPECT_EQ(answer, o.answer) << o.label;
        // After a refusal only the answer is checked, not the group or roles left in the session.
        if (o.answer != "done") continue;
        EXPECT_EQ(usergroup, o.usergroup) << o.label;
        EXPECT_EQ(roles, o.roles) << o.label;
    }
}

}  // namespace appusertest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_APP_USER_SERVER_CASES(Suite, server, kind) \
    QO_SERVER_CASES(Suite, server, kind, appusertest, UserKeysGroupsAndRoles)
