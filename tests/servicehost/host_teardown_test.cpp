// A call's teardown runs after its answer is handed over: on a host of its own with one worker and a test
// interface whose calls leave a teardown step behind, the answer arrives while that step still waits to be
// let go; a stop begun meanwhile returns only after the step ended; a step that raises is logged as an
// internal error of its operation, and the worker serves the next call. With a call that waits at a gate
// of its own: a client that half-closes its connection once its request is sent gets the answer whole,
// one that resets it while the call runs is logged as gone; a stop ends at its grace with idle connections
// left open (closed then, not waited for), and logs the queued call it refuses with its operation.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Exception.h"
#include "platform/Soap.h"
#include "servicehost/ServiceHost.h"
#include "services/CallTeardown.h"
#include "services/InvokableRegistry.h"
#include "tests/servicehost/HostTestSupport.h"

namespace {

constexpr const char* kNs = "urn:teardown-test";

// A gate a teardown step waits at until the test opens it; the wait is bounded so that a host that
// answers only after its teardown fails the test instead of hanging it.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    bool waiting = false;
    void Open() {
        std::lock_guard lock(m);
        open = true;
        cv.notify_all();
    }
    bool Wait() {
        std::unique_lock lock(m);
        waiting = true;
        cv.notify_all();
        return cv.wait_for(lock, std::chrono::seconds(30), [this] { return open; });
    }
    bool WaitUntilWaiting() {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(30), [this] { return waiting; });
    }
};

struct Fixture {
    Gate gate;
    Gate held;  // where a call of "Held" waits
    std::atomic<bool> stepEnded{false};
    std::atomic<bool> stopReturned{false};
    std::atomic<bool> ranAfterFailure{false};
    bool stopReturnedBeforeStepEnded = false;
    std::mutex logMutex;
    std::vector<std::string> log;
    TInvokableRegistry registry;

    Fixture() {
        TInvokableInterface iface;
        iface.name = "Slow";
        iface.ns = kNs;
        iface.operations = {
            {"Answer", {"text"}, false}, {"Failing", {"text"}, false}, {"Held", {"text"}, false}};
        registry.RegisterInterface(std::move(iface));
        registry.RegisterInvokableClass(
            "Slow", TInvoker([this](const TInvokableOperation& operation,
                                    const std::vector<std::string>& args, TCallTeardown& teardown) {
                if (operation.name == "Held") {
                    held.Wait();
                } else if (operation.name == "Failing") {
                    teardown.Add([] { throw platform::Exception("the session could not be freed"); });
                    teardown.Add([this] { ranAfterFailure = true; });  // although the step before raised
                } else {
                    teardown.Add([this] {
                        gate.Wait();
                        stopReturnedBeforeStepEnded = stopReturned.load();
                        stepEnded = true;
                    });
                }
                return operation.name + ":" + args.at(0);
            }));
    }
    THostSettings Settings() const {
        THostSettings s;
        s.Port = 0;
        s.Workers = 1;
        s.SoapNamespace = kNs;
        return s;
    }
    TServiceHost::TLog Log() {
        return [this](const std::string& line) {
            std::lock_guard lock(logMutex);
            log.push_back(line);
        };
    }
    bool Logged(const std::string& line) {
        std::lock_guard lock(logMutex);
        for (const std::string& l : log)
            if (l == line) return true;
        return false;
    }
    // The lines of the log that begin with `start`.
    int LinesStarting(const std::string& start) {
        std::lock_guard lock(logMutex);
        int n = 0;
        for (const std::string& l : log) n += l.rfind(start, 0) == 0 ? 1 : 0;
        return n;
    }
};

// A connection with one call sent on it; -1 when none could be made.
int Send(int port, const std::string& operation, const std::string& text) {
    const std::string body = platform::SoapEnvelope(kNs, operation, {{"text", text}});
    const int fd = hosttest::Connect(port);
    if (fd >= 0) hosttest::SendText(fd, hosttest::PostHead(body.size(), "", "Slow") + body);
    return fd;
}

// One call on a connection of its own: the answer as the raw client read it.
std::string Call(int port, const std::string& operation, const std::string& text) {
    const int fd = Send(port, operation, text);
    if (fd < 0) return "<no connection>";
    std::string answer = hosttest::ReadAnswer(fd, 30000);
    close(fd);
    return answer;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(ServiceHostTeardown, TheAnswerArrivesWhileTheTeardownRunsAndAStopWaitsForIt) {
    Fixture f;
    TServiceHost host(f.Settings(), f.registry, f.Log());
    host.Start();
    const std::string answer = Call(host.Port(), "Answer", "first");
    ASSERT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    EXPECT_NE(answer.find("<return>Answer:first</return>"), std::string::npos) << answer;
    // The answer is in while its teardown still waits at the gate.
    ASSERT_TRUE(f.gate.WaitUntilWaiting());
    EXPECT_FALSE(f.stepEnded.load());

    std::thread stopper([&] {
        host.Stop();
        f.stopReturned = true;
    });
    // The stop has begun (it waits for the running call); the teardown is let go only now.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(f.stopReturned.load());
    f.gate.Open();
    stopper.join();
    EXPECT_TRUE(f.stepEnded.load());
    EXPECT_FALSE(f.stopReturnedBeforeStepEnded);
}

TEST(ServiceHostTeardown, AFailingTeardownIsLoggedAndTheNextCallServed) {
    Fixture f;
    f.gate.Open();  // the answering operation's teardown passes at once here
    TServiceHost host(f.Settings(), f.registry, f.Log());
    host.Start();
    const std::string failing = Call(host.Port(), "Failing", "x");
    EXPECT_NE(failing.find("<return>Failing:x</return>"), std::string::npos) << failing;
    // The one worker tears the failing call down before it takes the next one.
    const std::string next = Call(host.Port(), "Answer", "y");
    EXPECT_NE(next.find("<return>Answer:y</return>"), std::string::npos) << next;
    host.Stop();
    EXPECT_TRUE(f.Logged("Internal error in Failing teardown: the session could not be freed"));
    EXPECT_TRUE(f.ranAfterFailure.load());
}

// The client closes its sending side once the call is sent, and the call is still running when the host
// reads that: the answer comes whole, then the close. A client that resets its connection while its call
// runs is answered to nobody, and the log says so.
TEST(ServiceHostHalfClose, AHalfClosedCallIsAnsweredAndAResetOneLoggedAsGone) {
    for (const bool reset : {false, true}) {
        Fixture f;
        f.gate.Open();
        TServiceHost host(f.Settings(), f.registry, f.Log());
        host.Start();
        const int fd = Send(host.Port(), "Held", "a");
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(f.held.WaitUntilWaiting());
        if (reset) {
            const linger now{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
            close(fd);
        } else {
            ASSERT_EQ(shutdown(fd, SHUT_WR), 0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the host has read the close
        f.held.Open();
        if (!reset) {
            const std::string answer = hosttest::ReadAnswer(fd, 10000);
            EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << answer;
            EXPECT_NE(answer.find("<return>Held:a</return>"), std::string::npos) << answer;
            EXPECT_EQ(hosttest::ReadAnswer(fd, 3000), "<closed>");
            close(fd);
        }
        // The next call is served (on the one worker: the held call has ended) and the log is whole.
        EXPECT_NE(Call(host.Port(), "Answer", "b").find("<return>Answer:b</return>"), std::string::npos);
        host.Stop();
        EXPECT_EQ(f.LinesStarting("Held 200 "), reset ? 0 : 1) << reset;
        EXPECT_EQ(f.Logged("Client gone before answer of Held"), reset) << reset;
    }
}

// A stop with idle connections open (IdleSeconds far off): it ends at StopGraceSeconds, not later; with a
// call running and one queued, the queued one is refused 503 at the grace's end (no grace here) and logged
// with its operation, and once the running one is answered the stop ends at once, the idle connections
// closed.
TEST(ServiceHostStop, AStopKeepsItsGraceAndLogsTheCallItRefuses) {
    Fixture f;
    THostSettings settings = f.Settings();
    settings.StopGraceSeconds = 1;
    settings.IdleSeconds = 60;
    f.gate.Open();
    // Connections kept open after a call's answer.
    auto idleConnections = [](int port) {
        std::vector<int> fds;
        for (int i = 0; i < 3; ++i) {
            fds.push_back(Send(port, "Answer", "idle"));
            EXPECT_NE(hosttest::ReadAnswer(fds.back(), 5000).find("<return>Answer:idle</return>"),
                      std::string::npos);
        }
        return fds;
    };
    {
        TServiceHost host(settings, f.registry, f.Log());
        host.Start();
        const std::vector<int> idle = idleConnections(host.Port());
        const auto start = std::chrono::steady_clock::now();
        host.Stop();
        const double seconds = SecondsSince(start);
        std::printf("a stop with 3 idle connections and a grace of 1 s took %.2f s\n", seconds);
        EXPECT_GE(seconds, 0.9);
        EXPECT_LE(seconds, 1.5);
        for (int fd : idle) {
            EXPECT_EQ(hosttest::ReadAnswer(fd, 1000), "<closed>");
            close(fd);
        }
    }
    settings.StopGraceSeconds = 0;  // the queued call is refused as the stop begins
    TServiceHost host(settings, f.registry, f.Log());
    host.Start();
    const std::vector<int> idle = idleConnections(host.Port());
    const int running = Send(host.Port(), "Held", "a");
    ASSERT_TRUE(f.held.WaitUntilWaiting());
    const int queued = Send(host.Port(), "Answer", "b");
    std::thread stopper([&] { host.Stop(); });
    const std::string refused = hosttest::ReadAnswer(queued, 5000);
    EXPECT_EQ(refused.rfind("HTTP/1.1 503 ", 0), 0u) << refused;
    EXPECT_NE(refused.find("\r\nRetry-After: 1\r\n"), std::string::npos) << refused;
    const auto opened = std::chrono::steady_clock::now();
    f.held.Open();
    EXPECT_NE(hosttest::ReadAnswer(running, 5000).find("<return>Held:a</return>"), std::string::npos);
    stopper.join();
    EXPECT_LE(SecondsSince(opened), 0.5) << "the idle connections are not waited for";
    for (int fd : idle) EXPECT_EQ(hosttest::ReadAnswer(fd, 1000), "<closed>");
    for (int fd : idle) close(fd);
    close(running);
    close(queued);
    EXPECT_EQ(f.LinesStarting("Answer 503 "), 1);
    EXPECT_EQ(f.LinesStarting("- 503 "), 0);
}

}  // namespace
