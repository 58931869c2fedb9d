#pragma once
// A graceful stop behind nginx, on a real server: three hosts of one deployment behind the README's proxy
// settings, clients saving and loading through nginx, and one host told to stop (SIGTERM) midway. The
// stopping host answers what it is given, and nginx's kept-alive connections to it end with an answer or
// by nginx's own close, so that no client sees an error: every call of every client is answered, and nginx
// meets no reset from the host. So with nginx named in TrustedProxies, and with nginx not named there (its
// connections the host's as any client's, the per-address limit raised instead).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/servicehost/HostScaleOutServerCases.h"

namespace hostgracefulstoptest {

using hostformsavetest::Data;
using hostformsavetest::Header;
using hostformsavetest::SessionClient;
using hostscaleouttest::SavedId;
namespace fs = std::filesystem;

// `config`: the hosts' settings; `clientCount` clients call through nginx.
inline void StopOneOfThree(const testsupport::ServerSettings& s, const std::string& kind,
                           const std::string& config, const int clientCount) {
    TempFolder shared, second, third, proxy, logs;
    const std::vector<std::string> env = {"QO_SESSION_KEY_FOLDER=" + shared.path().string(),
                                          "QO_SESSION_SECRET_FILE=" + (shared / "qosession.secret")};
    hostformsavetest::InvoiceHost first(s, kind, config, hostformsavetest::InvoiceForm(), env);
    testsupport::ChildServer hosts[2];
    std::vector<int> ports = {first.Port()};
    for (int i = 0; i < 2; ++i) {
        const TempFolder& folder = i == 0 ? second : third;
        for (const char* file : {"qoapps.xml", "qoprops.xml", "servicehost.config"})
            fs::copy_file(fs::path(first.bed.Folder()) / file, folder.path() / file);
        hosts[i].Start(
            hosttest::HostCommand(folder.path().string(), env, logs / ("host" + std::to_string(i))),
            "service host");
        ports.push_back(std::stoi(hosts[i].Address().substr(hosts[i].Address().rfind(':') + 1)));
    }
    hostscaleouttest::Nginx nginx(ports, proxy.path().string());

    // The clients for 20 s, each logged in through nginx, saving an invoice and loading it back in turn; the
    // second host is stopped after 4 s, so that the load outlasts its StopGraceSeconds (10).
    const auto start = std::chrono::steady_clock::now();
    std::atomic<int> calls{0}, failed{0}, afterStop{0};
    std::atomic<bool> stopped{false};
    std::vector<std::thread> clients;
    for (int c = 0; c < clientCount; ++c)
        clients.emplace_back([&, c] {
            SessionClient client;
            client.address = nginx.Address();
            // Behind a proxy it does not trust, the host's WSDL names the proxy's upstream, not the proxy.
            client.posted = config.find("TrustedProxies") == std::string::npos;
            try {
                client.Login("ann");
            } catch (const std::exception&) {
                ++failed;
                return;
            }
            for (int n = 0; std::chrono::steady_clock::now() - start < std::chrono::seconds(20); ++n) {
                const std::string item = "g" + std::to_string(c) + "n" + std::to_string(n);
                calls += 2;
                try {
                    const std::string rid = SavedId(
                        client.Call("SaveData", "", Data(Header("100"), {{item, "1", "3.00", "3.00"}})));
                    const bool loaded =
                        !rid.empty() &&
                        client.Call("LoadData", "transid=\"sinv\" recordid=\"" + rid + "\"").find(item) !=
                            std::string::npos;
                    if (!loaded) ++failed;
                    if (loaded && stopped) ++afterStop;
                } catch (const std::exception& e) {
                    ++failed;
                    std::printf("client %d: %s\n", c, e.what());
                }
            }
        });
    std::this_thread::sleep_for(std::chrono::seconds(4));
    stopped = true;
    EXPECT_EQ(hosts[0].Stop(), 0);  // SIGTERM; returns once the host has exited
    for (std::thread& t : clients) t.join();
    std::printf(
        "%d clients for 20 s over three hosts (%s), one stopped after 4 s: %d calls, %d failed, %d saves "
        "after the stop\n",
        clientCount,
        config.find("TrustedProxies") == std::string::npos ? "no trusted proxy" : "nginx trusted",
        calls.load(), failed.load(), afterStop.load());
    const std::string proxyLog = hosttest::Shell("cat " + proxy / "error.log").first;
    EXPECT_EQ(failed.load(), 0) << "nginx's log: " << proxyLog;
    // Nor did nginx meet a reset it could pass on to another host (a GET): no connection came up to be reset.
    EXPECT_EQ(proxyLog.find("reset by peer"), std::string::npos) << proxyLog;
    EXPECT_GT(afterStop.load(), 0) << "the other hosts serve on";
    EXPECT_NE(
        hosttest::FileOnceItHolds(logs / "host0", "Stopping on signal 15").find("Stopping on signal 15"),
        std::string::npos);
    EXPECT_EQ(hosts[1].Stop(), 0);
}

inline void GracefulStopBehindNginx(const testsupport::ServerSettings& s, const std::string& kind) {
    StopOneOfThree(s, kind, "TrustedProxies=127.0.0.1\nMaxConnectionsPerAddress=64\n", 20);
}

inline void GracefulStopBehindAnUntrustedNginx(const testsupport::ServerSettings& s,
                                               const std::string& kind) {
    StopOneOfThree(s, kind, "MaxConnectionsPerAddress=256\n", 40);
}

}  // namespace hostgracefulstoptest

#define QO_HOST_GRACEFUL_STOP_CASES(Suite, key, kind)                                \
    QO_SERVER_CASES(Suite, key, kind, hostgracefulstoptest, GracefulStopBehindNginx, \
                    GracefulStopBehindAnUntrustedNginx)
