/*
 * Drives a TKMVCommonObj through Run against a test database and checks what ValidateSession
 * leaves in the general functions object, in the request document and in the connections table.
 * One case follows a single user through login, later calls, refusals and logout; its steps depend
 * on their order, since the id and key captured at login are used up to the end. The other writes
 * a connections row by hand and replays a table of request bodies against it. Both do their checks
 * inside the `during` callback, because the service object lives only as long as Run.
 */
#pragma once
// Session establishment on a real server: a login registers the session in connections under a new
// session id, later calls rebuild the session from that row and the request's variable nodes, and what a
// client may not set comes from the row.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/Hash.h"
#include "platform/StringList.h"
#include "tests/services/AppVarsServerCases.h"
#include "tests/support/ServerCase.h"

namespace establishtest {

using namespace sessiontest;
using appvarstest::Entries;
using appvarstest::Exec;

// Expected when the session id has no row in connections. An id that has a row but comes with
// another user gives kAuthFailed instead, so the two texts tell the cases apart.
constexpr const char* kOtherSession = "Disconnected because you have logged into another session.";

// Seeds one user whose roles are reached in two steps: ann belongs to SALES, and SALES carries
// 'r1,r2'. The login case expects exactly these texts in the connections row.
inline void MakeUser(Bed& bed) {
    // The password is stored as its MD5 hex text, the same form the login case sends in the
    // password attribute.
    Exec(bed, "insert into qousers (username, password, actflag, pwdauth, isfirsttime) values ('ann', '" +
                  platform::MD5Hex("secret") + "', 'T', 'T', 'F')");
    Exec(bed, "insert into qouserlevelgroups (username, usergroup) values ('ann', 'SALES')");
    Exec(bed, "insert into qousergroups (groupname, userroles) values ('SALES', 'r1,r2')");
    // The schema is at the version the service host serves, so that its logins compare equal.
    bed.db.StoreAppProps(
        appvarstest::Props("<QoRMQAPIURL value=\"https://queue.example\"/><city value=\"Paris\"/>",
                           appvarstest::ServedVersion()),
        1);
}

// The count comes back as text, so callers compare it with "1" and not 1. The table name is pasted
// into the statement, so pass literals only.
inline std::string Count(Bed& bed, const std::string& table) {
    return bed.One("select count(*) from " + table);
}

// A login, the row it registers, and later calls that rebuild the session from it.
inline void LoginRegistersAndLaterCallsRebuild(const testsupport::ServerSettings& s,
                                               const std::string& kind) {
    Bed bed(s, kind);
    MakeUser(bed);
    const std::string pwd = platform::MD5Hex("secret");
    std::string sessionId, appvarsAtLogin;
    // The request brings its own session id, which must not survive: "client-chosen" could not
    // match the pattern of 32 hex digits checked below.
    Result login = Run(bed, {.service = "Login",
                             .session = "client-chosen",
                             .user = "ann",
                             .extraAttrs = "password=\"" + pwd + "\"",
                             .during = [&](TKMVCommonObj& obj) {
                                 // An accepted session returns an empty string, a refused one
                                 // throws. RegisterSession comes after it, and the new id is read
                                 // from the general functions object only then.
                                 EXPECT_EQ(obj.ValidateSession(), "");
                                 obj.RegisterSession();
                                 sessionId = obj.dbm->gf->SessionId;
                                 for (const std::string& e : Entries(obj)) appvarsAtLogin += e + ";";
                             }});
    // Fatal on failure, because the steps below need the id and the key of this login.
    ASSERT_EQ(login.error, "");
    EXPECT_TRUE(std::regex_match(sessionId, std::regex("[0-9a-f]{32}"))) << sessionId;
    // The properties stored by MakeUser arrive as variables of type c, in their stored order: the
    // city element with value Paris becomes "city=Paris:c;".
    EXPECT_EQ(appvarsAtLogin, "QoRMQAPIURL=https://queue.example:c;city=Paris:c;");
    EXPECT_EQ(bed.One("select username from connections where sessionid = '" + sessionId + "'"), "ann");
    EXPECT_EQ(bed.One("select userroles from connections where sessionid = '" + sessionId + "'"), "r1,r2");
    EXPECT_EQ(bed.One("select usergroup from connections where sessionid = '" + sessionId + "'"), "SALES");
    EXPECT_EQ(Count(bed, "connections"), "1");
    ASSERT_FALSE(login.key.empty());

    // The next call carries the new id, the first key and the variables as the client got them, with
    // its own claims of group, roles and the queue address: the row's values hold.
    struct Seen {
        // Holds copies taken inside the callback, as the service object is gone once Run returns.
        std::string group, roles, pageaccess, vars;
    } seen;
    // The letters in appvartypes go with the variable nodes in order: "cc" covers QoRMQAPIURL and
    // city, while username, usergroup and userroles have no letter.
    const std::string body =
        "<globalvars><username>ann</username><usergroup>ADMINS</usergroup><userroles>admin</userroles>"
        "<QoRMQAPIURL>https://evil.example</QoRMQAPIURL><city>Paris</city><appvartypes>cc</appvartypes>"
        "</globalvars>";
    // No service is named, so this runs as the default "Save" of Call and takes the path of an
    // ordinary call with a key.
    Result next = Run(bed, {.session = sessionId,
                            .user = "ann",
                            .key = login.key,
                            .body = body,
                            .during = [&](TKMVCommonObj& obj) {
                                EXPECT_EQ(obj.ValidateSession(), "");
                                TGeneralFunctions& g = *obj.dbm->gf;
                                seen = {g.usergroup, g.userroles, g.pageaccess, ""};
                                for (const std::string& e : Entries(obj)) seen.vars += e + ";";
                                // ValidateSession takes the node out of the request once it is
                                // read, so the operation that follows does not meet it.
                                EXPECT_FALSE(obj.XMLDoc.DocumentElement().FindNode("globalvars"));
                            }});
    ASSERT_EQ(next.error, "");
    // The body claimed ADMINS and admin; the values written at login win. The same goes for the
    // queue address, while city agrees on both sides.
    EXPECT_EQ(seen.group, "SALES");
    EXPECT_EQ(seen.roles, "r1,r2");
    EXPECT_EQ(seen.vars, "QoRMQAPIURL=https://queue.example:c;city=Paris:c;");

    // The single-session check finds the registration in its row, whichever store is named: with the
    // "cache" store (no key-value cache is kept) the later call is served all the same.
    for (const char* store : {"table", "cache"}) {
        // Starts with a text that cannot pass. If the call ended before the callback, an empty
        // start value would look like an accepted session.
        std::string checked = "not run";
        // login.key has already been exchanged for a newer key by the call above; it still passes
        // because it is only seconds old on the session clock.
        Run(bed, {.session = sessionId, .user = "ann", .key = login.key, .during = [&](TKMVCommonObj& obj) {
                      obj.Settings.SingleSessionCheck = true;
                      obj.Settings.SingleSessionStore = store;
                      // Caught here because Run would put the message into its Result, which this
                      // loop drops.
                      try {
                          checked = obj.ValidateSession();
                      } catch (const std::exception& e) {
                          checked = e.what();
                      }
                  }});
        EXPECT_EQ(checked, "") << store;
    }

    // Refusals: another user named in globalvars, a forged id, a deleted row. Each leaves the tables alone.
    const std::string users = bed.One("select count(*) from qousers");
    // The id with quotes would match the existing row if it were pasted into the query as it
    // stands, so it must end like any unknown id. The oversized values are 1,048,576 characters
    // long and must get the ordinary message, not a database error.
    struct Refusal {
        const char* label;
        std::string session, user, body, error;
    } refusals[] = {
        {"another user in globalvars", sessionId, "ann", "<globalvars><username>bob</username></globalvars>",
         kAuthFailed},
        {"another user in the request", sessionId, "bob", "", kAuthFailed},
        {"forged id", "0123456789abcdef0123456789abcdef", "ann", "", kOtherSession},
        {"id with SQL", "x' or '1'='1", "ann", "", kOtherSession},
        {"oversized id", std::string(1 << 20, 'a'), "ann", "", kOtherSession},
        {"oversized user", sessionId, std::string(1 << 20, 'u'), "", kAuthFailed},
    };
    for (const Refusal& r : refusals) {
        std::string error;
        // No key is sent, and the expected text is caught inside the callback: this service gets
        // past ConnectToDB without a key, so the refusal comes from ValidateSession. If the
        // callback were not reached, error would stay empty and the comparison would fail.
        Run(bed, {.service = "ValidateExpression",
                  .session = r.session,
                  .user = r.user,
                  .body = r.body,
                  .during = [&](TKMVCommonObj& obj) {
                      try {
                          obj.ValidateSession();
                      } catch (const std::exception& e) {
                          error = e.what();
                      }
                  }});
        EXPECT_EQ(error, r.error) << r.label;
        // The one row is ann's from the first login; a refusal neither adds a row nor removes
        // hers.
        EXPECT_EQ(Count(bed, "connections"), "1") << r.label;
        EXPECT_EQ(bed.One("select count(*) from qousers"), users) << r.label;
    }

    // A refused login registers nothing and changes no row of connections.
    std::string refused;
    Run(bed, {.service = "Login",
              .user = "ann",
              .extraAttrs = "password=\"wrong\"",
              .during = [&](TKMVCommonObj& obj) {
                  try {
                      obj.ValidateSession();
                  } catch (const std::exception& e) {
                      refused = e.what();
                  }
              }});
    EXPECT_EQ(refused, "Invalid username or password");
    EXPECT_EQ(Count(bed, "connections"), "1");
    // Without this the text of the refusal above would satisfy the next check even if nothing were
    // thrown.
    refused.clear();
    // The password is right and only the name is unknown, yet the answer is the same as for a
    // wrong password.
    Run(bed, {.service = "Login",
              .user = std::string(1 << 20, 'a'),
              .extraAttrs = "password=\"" + pwd + "\"",
              .during = [&](TKMVCommonObj& obj) {
                  try {
                      obj.ValidateSession();
                  } catch (const std::exception& e) {
                      refused = e.what();
                  }
              }});
    EXPECT_EQ(refused, "Invalid username or password");
    EXPECT_EQ(Count(bed, "connections"), "1");
    EXPECT_EQ(bed.One("select count(*) from qousers"), users);

    // Logout removes the row; the session is refused afterwards.
    Run(bed, {.service = "Logout", .session = sessionId, .user = "ann", .during = [](TKMVCommonObj& obj) {
                  // The session is validated before it is unregistered. An exception here would
                  // end in the dropped Result, so the row count below is what shows that the
                  // logout worked.
                  obj.ValidateSession();
                  obj.UnregisterSession();
              }});
    EXPECT_EQ(Count(bed, "connections"), "0");
    std::string after;
    // The same id and user that were served above; with the row gone they are answered like a
    // forged id.
    Run(bed, {.service = "ValidateExpression",
              .session = sessionId,
              .user = "ann",
              .during = [&](TKMVCommonObj& obj) {
                  try {
                      obj.ValidateSession();
                  } catch (const std::exception& e) {
                      after = e.what();
                  }
              }});
    EXPECT_EQ(after, kOtherSession);
}

// The request shapes a rebuilt session reads, against one registration row.
inline void RequestShapes(const testsupport::ServerSettings& s, const std::string& kind) {
    Bed bed(s, kind);
    // The row keeps its variables as one packed text, built here from a list and a string with one
    // type letter per entry: qodecimal=3 with "n".
    platform::TStringList rowVars;
    rowVars.Add("qodecimal=3");
    const std::string rowAppVars = SessionAppVarsText(rowVars, "n");
    // Written without a login. 'S1' is the default session of Call and 'ann' the user sent below,
    // so each request in the table finds this row.
    Exec(bed,
         "insert into connections (sessionid, username, usergroup, usergroupno, userroles, pageaccess, "
         "appvars) "
         "values ('S1', 'ann', 'SALES~7', '4', 'r1', 'p', " +
             platform::QuotedStr(rowAppVars) + ")");
    // A case with an error text expects ValidateSession to throw; its vars are then not compared
    // and its check does not run.
    struct Case {
        const char* label;
        std::string body;
        // Variables of the request come first, the row's qodecimal last. In the memory variables
        // the last letter of a JSON name is the type: "qtyn" with "12" gives "qty=12:n;", null
        // gives an empty value, and a second array element is ignored. One br in a global variable
        // becomes \r and two in a row \r\n, but in configuration parameters it is dropped, so "1",
        // br, "2" gives 12.
        std::string vars;  // "name=value:letter;" each
        std::string error = {};
        std::function<void(TKMVCommonObj&)> check = {};
    } const cases[] = {
        {"group, project and markup",
         "<globalvars><usergroup>SALES~7</usergroup><project>crm,ENGLISH</project><city>North&lt;br&gt;East"
         "</city><street>a&lt;br&gt;&lt;br&gt;b</street><appvartypes>cc</appvartypes></globalvars>",
         "city=North\rEast:c;street=a\r\nb:c;qodecimal=3:n;",
         {},
         [](TKMVCommonObj& obj) {
             TGeneralFunctions& g = *obj.dbm->gf;
             // The group is cut at the tilde here, while ses_usergroup keeps the whole text.
             EXPECT_EQ(g.usergroup, "SALES");
             EXPECT_EQ(obj.ses_usergroup, "SALES~7");
             EXPECT_EQ(obj.ses_project, "crm,ENGLISH");
             // Only the part of the project before the comma: "crm,ENGLISH" gives crm.
             EXPECT_EQ(g.Applanguage, "crm");
             // Comes from the row's usergroupno column, not from the 7 behind the tilde.
             EXPECT_EQ(g.usergroupno, "4");
             EXPECT_EQ(g.pageaccess, "p");
             EXPECT_EQ(g.qodecimal, 3);
             EXPECT_EQ(g.pagination_pageno, 0);
             EXPECT_NE(g.StartPath.find("Zantro"), std::string::npos);
         }},
        {"settings lines",
         "<globalvars><autoselectcompatibility>TRUE</autoselectcompatibility><millions>T</millions>"
         "<Millions>T</Millions><blank></blank><appvartypes>cccc</appvartypes></globalvars>",
         "millions=T:c;Millions=T:c;blank=:c;qodecimal=3:n;",
         {},
         [](TKMVCommonObj& obj) {
             // This node sets a flag and does not show up among the variables, whereas millions
             // and Millions stay two separate variables.
             EXPECT_TRUE(obj.dbm->gf->AutoselectCompatibility);
             EXPECT_TRUE(obj.dbm->gf->Millions);
         }},
        {"a client's qodecimal and lock setting are not used",
         "<globalvars><qodecimal>5</qodecimal><qop_lockonread>t</qop_lockonread><appvartypes>nc</appvartypes>"
         "</globalvars>",
         "qodecimal=3:n;",
         {},
         [](TKMVCommonObj& obj) {
             // The client sent 5; the 3 packed into the row is used.
             EXPECT_EQ(obj.dbm->gf->qodecimal, 3);
             EXPECT_FALSE(obj.dbm->gf->Qop_LockOnRead);
         }},
        {"user variables", "<uservars><u1>x</u1><u2/></uservars>", "u1=x:c;u2=:c;qodecimal=3:n;"},
        {"memory variables",
         "<dbmemvars>[{\"ratec\":null,\"qtyn\":\"12\",\"c\":\"v\"},{\"ignoredc\":1}]</dbmemvars>",
         "rate=:c;qty=12:n;=v:c;qodecimal=3:n;"},
        {"memory variables not JSON", "<dbmemvars>[{oops</dbmemvars>", "qodecimal=3:n;"},
        {"memory variables not an array", "<dbmemvars>{\"ac\":1}</dbmemvars>", "qodecimal=3:n;"},
        {"memory variables, server-only name", "<dbmemvars>[{\"QoRMQAPIURLc\":\"x\"}]</dbmemvars>",
         "qodecimal=3:n;"},
        {"configuration parameters", "<configdata>{\"f1\":{\"a\":\"1&lt;br&gt;2\",\"b\":3}}</configdata>",
         "a=12:c;b=3:c;qodecimal=3:n;"},
        {"configuration parameters not JSON", "<configdata>nope</configdata>", "qodecimal=3:n;"},
        {"configuration parameters not an object", "<configdata>[1]</configdata>", "",
         "The configuration parameters are not an object of objects"},
        {"configuration inner value not an object", "<configdata>{\"f1\":2}</configdata>", "",
         "The configuration parameters are not an object of objects"},
    };
    for (const Case& c : cases) {
        std::string vars, error;
        Run(bed, {.service = "ValidateExpression",
                  .user = "ann",
                  .body = c.body,
                  .during = [&](TKMVCommonObj& obj) {
                      try {
                          obj.ValidateSession();
                      } catch (const std::exception& e) {
                          error = e.what();
                          // After a refusal there is no rebuilt session to look at, so the
                          // remaining checks are skipped.
                          return;
                      }
                      TGeneralFunctions& g = *obj.dbm->gf;
                      // Variables and type letters are parallel, matched by index. A letter string
                      // that is too short shows up as "?" in the compared text instead of making
                      // substr throw.
                      for (int i = 0; i < g.AppVars->Count(); ++i)
                          vars += (*g.AppVars)[i] + ":" +
                                  (static_cast<size_t>(i) < g.AppVarTypes.size() ? g.AppVarTypes.substr(i, 1)
                                                                                 : std::string("?")) +
                                  ";";
                      // None of the bodies sends roles, so r1 can only come from the row.
                      EXPECT_EQ(g.userroles, "r1") << c.label;
                      if (c.check) c.check(obj);
                      const platform::TXMLNode root = obj.XMLDoc.DocumentElement();
                      // The variable nodes must be gone after every accepted call, even where
                      // their content was not valid JSON and was passed over.
                      for (const char* n : {"globalvars", "uservars", "dbmemvars", "configdata"})
                          EXPECT_FALSE(root.FindNode(n)) << c.label << " " << n;
                  }});
        EXPECT_EQ(error, c.error) << c.label;
        if (c.error.empty()) {
            EXPECT_EQ(vars, c.vars) << c.label;
        }
    }
}

}  // namespace establishtest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_SESSION_ESTABLISH_SERVER_CASES(Suite, server, kind) \
    QO_SERVER_CASES(Suite, server, kind, establishtest, LoginRegistersAndLaterCallsRebuild, RequestShapes)
