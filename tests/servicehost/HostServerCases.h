#pragma once
// The service host on a real server: a login through the host's Login service (one of a user with a long
// page list too), a form service call with the session it opened, a key with one digit changed refused, and a
// logout that removes the session's connections row; a stop signal while ten logins are running, all answered
// before the host exits 0. Every operation of KMVTStruct without a session, with a wrong session id, with a
// key older than 20 minutes, with the session's id and no key and with another session's key answers what the
// frame answers in-process for the same request (a refusal), and leaves every table but the logs unchanged.
// The calls go through the platform's SOAP client, reading the served WSDL.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/DateTime.h"
#include "platform/Hash.h"
#include "platform/Http.h"
#include "platform/Soap.h"
#include "platform/Strings.h"
#include "services/SessionFolder.h"
#include "services/uKMVCommonObj.h"
#include "services/uKMVT.h"
#include "services/uKMVTStruct.h"
#include "services/uKMVTStructObj.h"
#include "tests/servicehost/HostTestSupport.h"
#include "tests/services/SessionEstablishServerCases.h"
#include "tests/support/ChildServer.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/ServerCase.h"

namespace hostservertest {

using namespace sessiontest;

inline std::string Call(const std::string& address, const std::string& service, const std::string& op,
                        const platform::TSoapArguments& args) {
    platform::THTTPRIO rio;
    rio.WSDLLocation = "http://" + address + "/wsdl/" + service;
    rio.Service = service + "service";
    rio.Port = service + "Port";
    return rio.Invoke(op, args);
}

// A call posted to the service's endpoint at `address` itself, as a client does that does not take its
// address from the WSDL (behind a proxy the host does not trust, the WSDL names the proxy's upstream).
inline std::string PostCall(const std::string& address, const std::string& service, const std::string& op,
                            const platform::TSoapArguments& args) {
    platform::THttpClient http;
    http.ConnectTimeoutMs = http.ReadTimeoutMs = 30000;
    http.ContentType = "text/xml";
    http.Charset = "utf-8";
    const std::string ns = "urn:uKMVTStruct-KMVTStruct";
    http.AddHeader("SOAPAction", "\"" + ns + op + "\"");
    return platform::ReadSoapAnswer(
        http.Post("http://" + address + "/soap/" + service, platform::SoapEnvelope(ns, op, args)).Body, op);
}

inline std::string Call(const std::string& address, const std::string& service, const std::string& op,
                        const std::string& xml) {
    return Call(address, service, op, platform::TSoapArguments{{"xml", xml}});
}

// A test database with the user ann, the host serving its program folder, and ann's session opened through
// the host's Login service (its answer: a 32-hex session id and the first key).
struct HostedSession {
    HostedSession(const testsupport::ServerSettings& s, const std::string& kind) : bed(s, kind) {
        establishtest::MakeUser(bed);
        host.Start({hosttest::Program(), "--folder", bed.Folder(), "--port", "0"}, "service host");
        address = host.Address();
        const std::string login =
            Call(address, "Login", "Login",
                 "<root qopapp=\"app1\" sessionid=\"new\" username=\"ann\" password=\"" +
                     platform::MD5Hex("secret") + "\"/>");
        std::smatch m;
        static const std::regex answer("\\{\"sessionid\":\"([0-9a-f]{32})\",\"appsessionkey\":\"(.+)\"\\}");
        if (std::regex_match(login, m, answer)) {
            id = m[1].str();
            key = m[2].str();
        } else {
            ADD_FAILURE() << "login: " << login;
        }
    }
    // UnlockTstructsRecord in the session with the key given: "done" once the session passes (no lock is
    // held, and the operation hands out no new key).
    std::string Load(const std::string& k) const {
        return Call(address, "KMVTStruct", "UnlockTstructsRecord",
                    "<root sessionid=\"" + id +
                        "\" qopapp=\"app1\" recordid=\"0\" transid=\"sinv\" username=\"ann\" "
                        "appsessionkey=\"" +
                        k + "\"/>");
    }
    Bed bed;
    testsupport::ChildServer host;
    std::string address, id, key;
};

inline void LoginCallAndLogout(const testsupport::ServerSettings& s, const std::string& kind) {
    HostedSession session(s, kind);
    ASSERT_FALSE(session.id.empty());
    Bed& bed = session.bed;
    const std::string &a = session.address, &id = session.id, &key = session.key;
    EXPECT_EQ(establishtest::Count(bed, "connections"), "1");

    auto load = [&](const std::string& k) { return session.Load(k); };
    const std::string ok = load(key);
    EXPECT_EQ(ok, "done");

    std::string changed = key;
    const size_t digit = changed.find_first_of("0123456789");
    ASSERT_NE(digit, std::string::npos);
    changed[digit] = changed[digit] == '1' ? '2' : '1';
    const std::string refused = load(changed);
    EXPECT_EQ(refused.rfind("{\"error\":[{\"msg\":\"", 0), 0u) << refused;
    EXPECT_EQ(refused.find("is not available"), std::string::npos) << refused;

    EXPECT_EQ(Call(a, "Login", "Logout",
                   "<root qopapp=\"app1\" sessionid=\"" + id + "\" username=\"ann\" appsessionkey=\"" + key +
                       "\"/>"),
              "{\"logout\":\"done\"}");
    EXPECT_EQ(establishtest::Count(bed, "connections"), "0");
}

// A user whose page list is longer than 50 characters (63 here) logs in through the host's Login service:
// the session's connections row holds the whole list.
inline void LoginWithALongPageList(const testsupport::ServerSettings& s, const std::string& kind) {
    Bed bed(s, kind);
    establishtest::MakeUser(bed);
    const std::string pages = "sales,purchase,inventory,accounts,payroll,reports,admin,masters";
    ASSERT_EQ(pages.size(), 63u);
    appvarstest::Exec(bed, "update qousers set pageaccess = '" + pages + "' where username = 'ann'");
    testsupport::ChildServer host;
    host.Start({hosttest::Program(), "--folder", bed.Folder(), "--port", "0"}, "service host");
    const std::string login = Call(host.Address(), "Login", "Login",
                                   "<root qopapp=\"app1\" sessionid=\"new\" username=\"ann\" password=\"" +
                                       platform::MD5Hex("secret") + "\"/>");
    EXPECT_TRUE(
        std::regex_match(login, std::regex(R"re(\{"sessionid":"[0-9a-f]{32}","appsessionkey":".+"\})re")))
        << login;
    EXPECT_EQ(bed.One("select pageaccess from connections where username = 'ann'"), pages);
}

// Ten logins wait on a lock the test holds on the sessions table; the host is told to stop (SIGTERM) while
// they wait, the lock is let go a moment later, and every login is answered with its session before the
// host exits with status 0.
inline void StopSignalWhileCallsRun(const testsupport::ServerSettings& s, const std::string& kind) {
    Bed bed(s, kind);
    establishtest::MakeUser(bed);
    testsupport::ChildServer host;
    host.Start({hosttest::Program(), "--folder", bed.Folder(), "--port", "0"}, "service host");
    const std::string a = host.Address();
    db::IDbConnection& admin = bed.db.admin();
    const bool pg = kind == "postgre";
    if (pg) {
        admin.StartTransaction();
        admin.QueryDirect("lock table connections in access exclusive mode");
    } else {
        admin.QueryDirect("lock tables connections write");
    }
    constexpr int kCalls = 10;
    std::atomic<int> answered{0};
    std::vector<std::string> answers(kCalls);
    std::vector<std::thread> clients;
    for (int i = 0; i < kCalls; ++i)
        clients.emplace_back([&, i] {
            try {
                answers[static_cast<size_t>(i)] =
                    Call(a, "Login", "Login",
                         "<root qopapp=\"app1\" sessionid=\"new\" username=\"ann\" password=\"" +
                             platform::MD5Hex("secret") + "\"/>");
            } catch (const std::exception& e) {
                answers[static_cast<size_t>(i)] = std::string("failed: ") + e.what();
            }
            ++answered;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(answered.load(), 0) << "the logins did not wait on the lock";
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        if (pg)
            admin.Rollback();
        else
            admin.QueryDirect("unlock tables");
    });
    EXPECT_EQ(host.Stop(), 0);
    release.join();
    for (std::thread& t : clients) t.join();
    const std::regex answer("\\{\"sessionid\":\"[0-9a-f]{32}\",\"appsessionkey\":\".+\"\\}");
    for (const std::string& text : answers) EXPECT_TRUE(std::regex_match(text, answer)) << text;
    EXPECT_EQ(establishtest::Count(bed, "connections"), std::to_string(kCalls));
}

// The rows of every table of the test schema except the logs a call writes (service, API and request
// logs), sorted: what a refused call may not change. MariaDB lists the connect-number sequence as a table;
// every call takes a number from it, and its row moves whenever the server's cached block of numbers is
// dropped (a table-cache eviction under load), so it is left out too.
inline std::string TablesText(Bed& bed, const std::string& kind) {
    static const std::set<std::string> logs = {"zantrolog", "connectno"};
    const std::string list =
        std::string("select table_name from information_schema.tables where table_schema = ") +
        (kind == "postgre" ? "current_schema()" : "database()") + " order by 1";
    std::string text;
    auto tables = bed.db.admin().QueryDirect(list);
    for (int64_t t = 0; t < tables->RowCount(); ++t) {
        const std::string name = platform::LowerCase(std::string(tables->Value(t, 0)));
        if (logs.count(name)) continue;
        std::vector<std::string> rows =
            testsupport::RowTexts(*bed.db.admin().QueryDirect("select * from " + name));
        std::sort(rows.begin(), rows.end());
        text += "[" + name + "]\n";
        for (const std::string& r : rows) text += r + "\n";
    }
    return text;
}

// A session key of `id` for ann as the session's clock at `at` mints it, issued by a deployment whose key
// folder and secret file the settings name (empty: the program folder's), with its key file written as it
// was then (its time set back to `at`), as when the session's last call was at `at`.
inline std::string KeyIssuedAt(Bed& bed, const std::string& id, platform::TDateTime at,
                               const TSessionSettings& deployment = {}) {
    TKMVCommonObj minter;
    minter.ProgramFolder = bed.Folder();
    minter.Settings.KeyFolder = deployment.KeyFolder;
    minter.Settings.SecretFile = deployment.SecretFile;
    minter.XMLDoc = platform::TXMLDocument::FromXML("<root sessionid=\"" + id + "\" username=\"ann\"/>");
    minter.CreateDbManager("app1");
    minter.dbm->gf->Clock = [at] { return at; };
    const std::string dbUser = bed.db.DbUser();  // the registry's user, before any "\\schema"
    const std::string key = minter.Get_AppSessionKey(id + "ann" + dbUser.substr(0, dbUser.find('\\')));
    const TSessionKeyParts parts = SplitSessionKey(key);
    hosttest::SetAge(SessionFolderPath(minter.KeyRoot(), id) + "/" + parts.digitPart + ".txt",
                     platform::SecondsBetween(platform::Now(), at));
    return key;
}

// The same key with its key file removed: a key the server no longer holds, judged by its age alone.
inline std::string KeyMintedAt(Bed& bed, const std::string& id, platform::TDateTime at) {
    const std::string key = KeyIssuedAt(bed, id, at);
    std::filesystem::remove(bed.Folder() + "/Zantro/" + id + "/" + SplitSessionKey(key).digitPart + ".txt");
    return key;
}

// The answer with the timing trailer's figures set to 0.
inline std::string WithoutTimes(const std::string& answer) {
    static const std::regex times(R"re("(total|dbtime)":"\d+")re");
    return std::regex_replace(answer, times, "\"$1\":\"0\"");
}

inline void EveryOperationRefusesWithoutAValidSession(const testsupport::ServerSettings& s,
                                                      const std::string& kind) {
    HostedSession session(s, kind);
    ASSERT_FALSE(session.id.empty());
    Bed& bed = session.bed;
    const std::string &a = session.address, &id = session.id, &key = session.key;
    std::string wrongId = id;
    wrongId[0] = wrongId[0] == 'a' ? 'b' : 'a';

    // The session clock sets the key's age: 19 minutes old passes the check, 21 minutes old is refused.
    const platform::TDateTime now = platform::Now();
    const std::string aged19 = KeyMintedAt(bed, id, platform::IncMinute(now, -19));
    const std::string aged21 = KeyMintedAt(bed, id, platform::IncMinute(now, -21));
    ASSERT_FALSE(aged19.empty());
    ASSERT_FALSE(aged21.empty());
    auto load = [&](const std::string& k) { return session.Load(k); };
    const std::string passed = load(aged19);
    EXPECT_EQ(passed, "done");
    const std::string stale = load(aged21);
    EXPECT_EQ(stale.rfind("{\"error\":[{\"msg\":\"", 0), 0u) << stale;

    // A second session of ann: its key is not the first session's.
    const std::string second = Call(a, "Login", "Login",
                                    "<root qopapp=\"app1\" sessionid=\"new\" username=\"ann\" password=\"" +
                                        platform::MD5Hex("secret") + "\"/>");
    std::smatch other;
    ASSERT_TRUE(std::regex_match(
        second, other, std::regex("\\{\"sessionid\":\"[0-9a-f]{32}\",\"appsessionkey\":\"(.+)\"\\}")))
        << second;
    const std::string otherKey = other[1].str();

    struct Case {
        const char* label;
        std::string session;  // root attributes naming the session
        bool keyRefused;      // the session's key check is what refuses the call
    } const cases[] = {
        {"no session", "qopapp=\"app1\" username=\"ann\"", false},
        {"wrong session id",
         "sessionid=\"" + wrongId + "\" qopapp=\"app1\" username=\"ann\" appsessionkey=\"" + key + "\"",
         false},
        {"key older than 20 minutes",
         "sessionid=\"" + id + "\" qopapp=\"app1\" username=\"ann\" appsessionkey=\"" + aged21 + "\"", true},
        {"session id without its key", "sessionid=\"" + id + "\" qopapp=\"app1\" username=\"ann\"", true},
        {"another session's key",
         "sessionid=\"" + id + "\" qopapp=\"app1\" username=\"ann\" appsessionkey=\"" + otherKey + "\"",
         true},
    };
    const std::string tables = TablesText(bed, kind);
    TKMVTStruct inProcess(bed.Folder());
    int operations = 0;
    for (const TKMVTStructOperation& op : KMVTStructOperations()) {
        ++operations;
        const TOperationSpec& spec = *TKMVTStructObj::FindOperation(op.name);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(op.name) + ", " + c.label);
            // The operation's other required items, present and empty, so that the session is what fails.
            std::string attrs = " " + c.session, children;
            for (const TRequiredItem& item : spec.required) {
                const std::string name = item.name;
                if (name == "sessionid" || name == "qopapp" || name == "username" || name == "appsessionkey")
                    continue;
                if (item.element)
                    children += "<" + name + (item.needsChildren ? "><v/></" + name + ">" : "/>");
                else
                    attrs += " " + name + "=\"\"";
            }
            const std::string xml = "<root" + attrs + ">" + children + "</root>";
            std::vector<std::string> args(op.params.size());  // the request goes in the first parameter
            args[0] = xml;
            platform::TSoapArguments soapArgs;
            for (size_t i = 0; i < op.params.size(); ++i) soapArgs.push_back({op.params[i], args[i]});
            const std::string answer = Call(a, "KMVTStruct", op.name, soapArgs);
            EXPECT_EQ(WithoutTimes(answer), WithoutTimes(op.call(inProcess, args)));
            EXPECT_EQ(answer.find("is not available"), std::string::npos) << answer;
            EXPECT_EQ(answer.find("appsessionkey"), std::string::npos) << answer;
            // The exchange operations answer in their result document's experr or imperr element.
            EXPECT_TRUE(answer.find("error") != std::string::npos ||
                        answer.find("<experr>") != std::string::npos ||
                        answer.find("<imperr>") != std::string::npos)
                << answer;
            if (c.keyRefused) {
                EXPECT_NE(answer.find(kAuthFailed), std::string::npos) << answer;
            }
        }
    }
    EXPECT_EQ(operations, 41);
    EXPECT_EQ(TablesText(bed, kind), tables);
}

}  // namespace hostservertest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_HOST_SERVER_CASES(Suite, server, kind)                                                    \
    QO_SERVER_CASES(Suite, server, kind, hostservertest, LoginCallAndLogout, LoginWithALongPageList, \
                    StopSignalWhileCallsRun, EveryOperationRefusesWithoutAValidSession)
