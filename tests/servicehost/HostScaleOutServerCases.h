#pragma once
// Three hosts of one deployment behind nginx, on a real server, as the README's deployment part sets them
// up: each host with its own program folder (its copy of the connection registry and local properties),
// all three sharing the key folder and the session secret, nginx before them on 127.0.0.1 passing requests
// round-robin with the forwarded headers the hosts trust. One session's 30 calls and a paged iview are
// spread over the three; an idle session gets the same answer from each; 50 clients save and load for 20 s
// while one host is killed midway; then the hosts are restarted one at a time as the README's rolling restart
// says, under load, with the README's own proxy block. Every answered save is a whole row under an id of its
// own, every page's totals are right, each host answered the session's calls, nothing half-written is left,
// and the proxy never runs out of hosts during the restart.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/Files.h"
#include "platform/Strings.h"
#include "tests/servicehost/HostDeployedServerCases.h"
#include "tests/servicehost/HostIviewServerCases.h"
#include "tests/servicehost/NginxProxy.h"
#include "tests/support/ServerCase.h"
#include "tests/support/SourceTree.h"

namespace hostscaleouttest {

using hostformsavetest::Data;
using hostformsavetest::Header;
using hostformsavetest::SessionClient;
namespace fs = std::filesystem;

using hostnginx::Nginx;
using hostnginx::ReadmeFailTimeout;
using hostnginx::ReadmeProxyBlock;

// HostCommand's host on a fixed port: a host started again where the proxy looks for it.
inline std::vector<std::string> OnPort(std::vector<std::string> command, int port) {
    std::string& line = command.back();
    const size_t at = line.rfind(" --port 0");
    if (at != std::string::npos) line.replace(at, 9, " --port " + std::to_string(port));
    return command;
}

// One step of the README's rolling restart: the host stopped with SIGTERM and waited for (a host that is
// not running is only started), started again on its port and waited for until it listens, then the
// proxy's fail_timeout waited before the next host may go.
inline void RestartInTurn(testsupport::ChildServer& host, const std::vector<std::string>& command) {
    if (host.Running()) {
        EXPECT_EQ(host.Stop(), 0);
    }
    host.Start(command, "service host");
    std::this_thread::sleep_for(std::chrono::seconds(ReadmeFailTimeout()));
}

// The lines of a host's log that a call of one of the operations ended with status 200.
inline int Served(const std::string& log, const std::vector<std::string>& operations) {
    const std::string text = hosttest::FileOnceItHolds(log, "", 0);
    int n = 0;
    for (const std::string& op : operations)
        for (size_t at = text.find(op + " 200 "); at != std::string::npos;
             at = text.find(op + " 200 ", at + 1))
            n += at == 0 || text[at - 1] == '\n';
    return n;
}

// The three hosts' logs' counts of the operations' calls, once they add up to at least `total` more than
// `before` (their logs reach their files through pipes).
inline std::vector<int> ServedSince(const std::vector<std::string>& logs,
                                    const std::vector<std::string>& operations,
                                    const std::vector<int>& before, int total) {
    std::vector<int> now(logs.size());
    for (int waited = 0; waited < 3000; waited += 100) {
        int sum = 0;
        for (size_t i = 0; i < logs.size(); ++i) sum += (now[i] = Served(logs[i], operations) - before[i]);
        if (sum >= total) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return now;
}

inline std::vector<int> ServedNow(const std::vector<std::string>& logs,
                                  const std::vector<std::string>& operations) {
    std::vector<int> n;
    for (const std::string& log : logs) n.push_back(Served(log, operations));
    return n;
}

// A save's record id from its answer; empty when it did not save.
inline std::string SavedId(const std::string& answer) {
    static const std::regex saved(R"re(recordid=(\d+)"\}\]\}\*\$\*\{"result":\[\{"save": "success"\}\]\})re");
    std::smatch m;
    return std::regex_search(answer, m, saved) ? m[1].str() : std::string();
}

inline void ThreeHostsBehindNginx(const testsupport::ServerSettings& s, const std::string& kind) {
    // The folder every host shares: key files, session folders (the iview page states in them), the secret.
    TempFolder shared, second, third, proxy, logs;
    const std::vector<std::string> env = {"QO_SESSION_KEY_FOLDER=" + shared.path().string(),
                                          "QO_SESSION_SECRET_FILE=" + (shared / "qosession.secret"),
                                          "QO_SESSION_IDLE_MINUTES=1"};
    const std::string config = "TrustedProxies=127.0.0.1\nMaxConnectionsPerAddress=64\n";
    hostiviewtest::IviewDeployment d(s, kind, env, config);
    hostiviewtest::StoreIview(d);
    hostformsavetest::InvoiceHost& first = d.h;
    testsupport::ChildServer hosts[2];
    std::vector<std::string> hostLogs = {first.LogFile(), logs / "second.log", logs / "third.log"};
    std::vector<int> ports = {first.Port()};
    for (int i = 0; i < 2; ++i) {
        const TempFolder& folder = i == 0 ? second : third;
        for (const char* file : {"qoapps.xml", "qoprops.xml", "servicehost.config"})
            fs::copy_file(fs::path(first.bed.Folder()) / file, folder.path() / file);
        hosts[i].Start(hosttest::HostCommand(folder.path().string(), env, hostLogs[i + 1]), "service host");
        ports.push_back(std::stoi(hosts[i].Address().substr(hosts[i].Address().rfind(':') + 1)));
    }
    Nginx nginx(ports, proxy.path().string());
    d.address = d.h.address = nginx.Address();

    // The pages of the iview, each from the host after the one before.
    std::vector<int> before = ServedNow(hostLogs, {"RunIview"});
    hostiviewtest::ExpectPagesAddUp(d);
    for (int n : ServedSince(hostLogs, {"RunIview"}, before, 4)) EXPECT_GE(n, 1);

    // One session's 30 calls through nginx: blank forms, saves and loads in turn, each with the key the one
    // before it got; every host answers some of them.
    const std::vector<std::string> calls = {"DoFormLoad", "SaveData", "LoadData"};
    before = ServedNow(hostLogs, calls);
    SessionClient ann;
    ann.address = nginx.Address();
    ann.Login("ann");
    for (int i = 0; i < 10; ++i) {
        const std::string blank = ann.Call("DoFormLoad", "recordid=\"0\" transid=\"sinv\" act=\"open\"");
        EXPECT_EQ(blank.rfind("{\"data\":[{\"n\":\"DC1\"", 0), 0u) << i << ": " << blank;
        const std::string item = "chain" + std::to_string(i);
        const std::string rid =
            SavedId(ann.Call("SaveData", "", Data(Header("100"), {{item, "1", "2.00", "2.00"}})));
        ASSERT_FALSE(rid.empty()) << i;
        const std::string loaded = ann.Call("LoadData", "transid=\"sinv\" recordid=\"" + rid + "\"");
        EXPECT_NE(loaded.find(item), std::string::npos) << i << ": " << loaded;
    }
    for (int n : ServedSince(hostLogs, calls, before, 30)) EXPECT_GE(n, 3);
    // An export of the list (the 15 lines saved so far) lies in the shared key folder, where an import of
    // the session on any host reads it.
    const std::string exported =
        ann.Call("ExportData", "transid=\"sinv\" type=\"csv\" filename=\"chain.csv\"",
                 "<map>Number(docno),Item(item)</map>");
    EXPECT_NE(exported.find("<expcount>15</expcount>"), std::string::npos) << exported;
    EXPECT_TRUE(fs::exists(shared.path() / "zantro" / ann.id / "chain.csv"));
    std::smatch issued;
    if (std::regex_search(exported, issued, std::regex(" appsessionkey=\"([^\"]+)\"")))
        ann.key = issued[1].str();

    // Idle sessions asked of each host directly: one whose last call was 50 s ago passes on every host, one
    // idle for 61 s is refused by every host.
    TSessionSettings deployment;
    deployment.SecretFile = shared / "qosession.secret";
    deployment.KeyFolder = shared.path().string();
    for (const auto& [seconds, answer] : std::vector<std::pair<int, std::string>>{
             {50, "done"}, {61, TKMVTStructObj::ErrorResult(sessiontest::kAuthFailed, false)}}) {
        SessionClient idle;
        idle.address = nginx.Address();
        idle.Login("ann");
        const std::string key = hostservertest::KeyIssuedAt(
            first.bed, idle.id, platform::IncSecond(platform::Now(), -seconds), deployment);
        for (int port : ports) {
            // As idle as before each call (a host that refuses the session removes its folder).
            for (const std::string& file : hosttest::Listing((shared.path() / "Zantro" / idle.id).string()))
                if (fs::path(file).extension() == ".txt")
                    hosttest::SetAge((shared.path() / "Zantro" / idle.id / file).string(), seconds);
            idle.address = "127.0.0.1:" + std::to_string(port);
            EXPECT_EQ(hostdeployedtest::Unlock(idle, key), answer) << seconds << " s, port " << port;
        }
    }

    // 50 clients for 20 s, each logged in through nginx, saving an invoice of one line and loading it back in
    // turn; the second host is killed after 10 s.
    constexpr int kClients = 50;
    const auto start = std::chrono::steady_clock::now();
    const auto sinceStart = [start] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    };
    std::atomic<int> afterKill{0};
    std::atomic<bool> killed{false};
    std::mutex failuresMutex;
    std::vector<int64_t> failures;  // when each failed call ended, in ms from the start
    const auto fail = [&] {
        std::lock_guard lock(failuresMutex);
        failures.push_back(sinceStart());
    };
    std::vector<std::map<std::string, std::string>> saved(kClients);  // record id -> item
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] {
            SessionClient client;
            client.address = nginx.Address();
            try {
                client.Login("ann");
            } catch (const std::exception&) {
                fail();
            }
            for (int n = 0; std::chrono::steady_clock::now() - start < std::chrono::seconds(20); ++n) {
                const std::string item = "c" + std::to_string(c) + "n" + std::to_string(n);
                try {
                    const std::string rid = SavedId(
                        client.Call("SaveData", "", Data(Header("100"), {{item, "1", "3.00", "3.00"}})));
                    if (rid.empty()) {
                        fail();
                        continue;
                    }
                    saved[static_cast<size_t>(c)][rid] = item;
                    if (killed) ++afterKill;
                    if (client.Call("LoadData", "transid=\"sinv\" recordid=\"" + rid + "\"").find(item) ==
                        std::string::npos)
                        fail();
                } catch (const std::exception&) {
                    fail();  // a call in flight on the killed host
                }
            }
        });
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const int64_t killedAt = sinceStart();
    hosts[0].Kill(SIGKILL);
    killed = true;
    for (std::thread& t : clients) t.join();

    // Every answered save is a whole row under an id and a number of its own; no invoice of the run is
    // half-written (each holds its one line), answered or not.
    std::set<std::string> ids;
    size_t answered = 0;
    for (const auto& client : saved)
        for (const auto& [rid, item] : client) {
            ++answered;
            ids.insert(rid);
            EXPECT_EQ(
                first.One("select concat(h.amount, ' ', d.item, ' ', d.ltotal) from sinv h, sinvdet d where "
                          "d.sinvid = h.sinvid and h.sinvid = " +
                          rid),
                "100.00 " + item + " 3.00");
        }
    std::printf(
        "50 clients for 20 s over three hosts, one killed after 10 s: %zu saves answered (%d after the "
        "kill), %zu calls failed\n",
        answered, afterKill.load(), failures.size());
    EXPECT_EQ(ids.size(), answered);
    for (size_t c = 0; c < saved.size(); ++c) EXPECT_FALSE(saved[c].empty()) << "client " << c;
    EXPECT_GT(afterKill.load(), 0) << "the other hosts serve on";
    // Only the calls the killed host was running failed: none before it went, none once the proxy left it.
    for (const int64_t at : failures) {
        EXPECT_GE(at, killedAt) << "a call failed before the host was killed";
        EXPECT_LE(at, killedAt + 5000) << "a call failed " << at - killedAt << " ms after the kill";
    }
    EXPECT_EQ(first.One("select count(*) from sinv h where (select count(*) from sinvdet d where d.sinvid = "
                        "h.sinvid) <> 1 and h.sinvid in (select sinvid from sinvdet where item like 'c%n%')"),
              "0");
    EXPECT_EQ(first.One("select count(distinct docno) from sinv"), first.One("select count(*) from sinv"));

    // The README's rolling restart while 10 clients save and load: the killed host started again, then
    // the other two restarted one at a time. The proxy never runs out of hosts it will try (no "no live
    // upstreams"), and the clients' saves go on through every step.
    ASSERT_GT(ReadmeFailTimeout(), 0) << "README.md names no fail_timeout";
    std::atomic<bool> restarted{false};
    std::atomic<int> savesDuringRestart{0}, failedDuringRestart{0};
    std::vector<std::thread> load;
    for (int c = 0; c < 10; ++c)
        load.emplace_back([&, c] {
            SessionClient client;
            client.address = nginx.Address();
            try {
                client.Login("ann");
            } catch (const std::exception&) {
                ++failedDuringRestart;
                return;
            }
            for (int n = 0; !restarted; ++n) {
                try {
                    const std::string rid = SavedId(client.Call(
                        "SaveData", "",
                        Data(Header("100"),
                             {{"r" + std::to_string(c) + "n" + std::to_string(n), "1", "3.00", "3.00"}})));
                    rid.empty() ? ++failedDuringRestart : ++savesDuringRestart;
                } catch (const std::exception&) {
                    ++failedDuringRestart;  // a call the stopping host did not take
                }
            }
        });
    const std::vector<std::string> secondCommand =
        OnPort(hosttest::HostCommand(second.path().string(), env, hostLogs[1]), ports[1]);
    const std::vector<std::string> thirdCommand =
        OnPort(hosttest::HostCommand(third.path().string(), env, hostLogs[2]), ports[2]);
    const std::vector<std::string> firstCommand = OnPort(
        hosttest::HostCommand(first.bed.Folder(), first.env, first.LogFile(), first.cwd.path().string()),
        ports[0]);
    RestartInTurn(hosts[0], secondCommand);
    RestartInTurn(hosts[1], thirdCommand);
    RestartInTurn(first.host, firstCommand);
    restarted = true;
    for (std::thread& t : load) t.join();
    std::printf("rolling restart of three hosts under 10 clients: %d saves answered, %d calls failed\n",
                savesDuringRestart.load(), failedDuringRestart.load());
    EXPECT_GT(savesDuringRestart.load(), 0);
    EXPECT_EQ(platform::ReadFileBytes(nginx.ErrorLog()).find("no live upstreams"), std::string::npos)
        << platform::ReadFileBytes(nginx.ErrorLog());
    for (int p = 0; p < 3; ++p)
        EXPECT_NE(
            hostservertest::Call(nginx.Address(), "Login", "Login",
                                 "<root qopapp=\"app1\" sessionid=\"new\" username=\"ann\" password=\"" +
                                     platform::MD5Hex("secret") + "\"/>")
                .find("\"sessionid\""),
            std::string::npos)
            << "a login through the proxy after the restart";

    // Logout through nginx removes the session's folder from the shared key folder.
    ASSERT_TRUE(fs::exists(shared.path() / "Zantro" / ann.id));
    EXPECT_EQ(hostservertest::Call(nginx.Address(), "Login", "Logout", "<root " + ann.Session() + "/>"),
              "{\"logout\":\"done\"}");
    EXPECT_FALSE(fs::exists(shared.path() / "Zantro" / ann.id));
    EXPECT_FALSE(fs::exists(shared.path() / "zantro" / ann.id));
    EXPECT_EQ(hosts[1].Stop(), 0);
}

}  // namespace hostscaleouttest

#define QO_HOST_SCALE_OUT_CASES(Suite, key, kind) \
    QO_SERVER_CASES(Suite, key, kind, hostscaleouttest, ThreeHostsBehindNginx)
