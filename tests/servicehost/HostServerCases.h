#pragma once
// The service host on a real server: a login through the host's Login service, a form service call with
// the session it opened, a key with one digit changed refused, and a logout that removes the session's
// connections row; a stop signal while ten logins are running, all answered before the host exits 0.
// The calls go through the platform's SOAP client, reading the served WSDL.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Hash.h"
#include "platform/Soap.h"
#include "tests/servicehost/HostTestSupport.h"
#include "tests/services/SessionEstablishServerCases.h"
#include "tests/support/ChildServer.h"

namespace hostservertest {

using namespace sessiontest;

inline std::string Call(const std::string& address, const std::string& service, const std::string& op,
                        const std::string& xml) {
    platform::THTTPRIO rio;
    rio.WSDLLocation = "http://" + address + "/wsdl/" + service;
    rio.Service = service + "service";
    rio.Port = service + "Port";
    return rio.Invoke(op, {{"xml", xml}});
}

inline void LoginCallAndLogout(const testsupport::ServerSettings& s, const std::string& kind) {
    Bed bed(s, kind);
    establishtest::MakeUser(bed);
    testsupport::ChildServer host;
    host.Start({hosttest::Program(), "--folder", bed.Folder(), "--port", "0"}, "service host");
    const std::string a = host.Address();

    const std::string login = Call(a, "Login", "Login",
                                   "<root qopapp=\"app1\" sessionid=\"new\" username=\"ann\" password=\"" +
                                       platform::MD5Hex("secret") + "\"/>");
    std::smatch m;
    const std::regex answer("\\{\"sessionid\":\"([0-9a-f]{32})\",\"appsessionkey\":\"(.+)\"\\}");
    ASSERT_TRUE(std::regex_match(login, m, answer)) << login;
    const std::string id = m[1].str(), key = m[2].str();
    EXPECT_EQ(establishtest::Count(bed, "connections"), "1");

    const std::regex trailer(R"(\{"timetaken":\[\{"total":"\d+"\},\{"dbtime":"\d+"\}\]\}\*\$\*(.*))");
    auto load = [&](const std::string& k) {
        return Call(a, "KMVTStruct", "DoFormLoad",
                    "<root sessionid=\"" + id +
                        "\" qopapp=\"app1\" recordid=\"0\" transid=\"sinv\" username=\"ann\" "
                        "appsessionkey=\"" +
                        k + "\"/>");
    };
    const std::string ok = load(key);
    ASSERT_TRUE(std::regex_match(ok, m, trailer)) << ok;
    EXPECT_EQ(m[1].str(), "{\"error\":[{\"msg\":\"Operation DoFormLoad is not available.\"}]}");

    std::string changed = key;
    const size_t digit = changed.find_first_of("0123456789");
    ASSERT_NE(digit, std::string::npos);
    changed[digit] = changed[digit] == '1' ? '2' : '1';
    const std::string refused = load(changed);
    ASSERT_TRUE(std::regex_match(refused, m, trailer)) << refused;
    EXPECT_EQ(m[1].str().find("is not available"), std::string::npos) << refused;

    EXPECT_EQ(Call(a, "Login", "Logout",
                   "<root qopapp=\"app1\" sessionid=\"" + id + "\" username=\"ann\" appsessionkey=\"" + key +
                       "\"/>"),
              "{\"logout\":\"done\"}");
    EXPECT_EQ(establishtest::Count(bed, "connections"), "0");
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

}  // namespace hostservertest
