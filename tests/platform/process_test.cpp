/*
 * Starts real programs (true, false, sh, printf, cat, pwd) and checks what the caller gets back,
 * so it needs a POSIX system with these on the search path. RunAndWait returns one result with the
 * exit code and, if asked through TProcessOptions, the captured output. StartDetached returns a
 * process id without waiting, so its test has to poll for a file the program leaves behind.
 */
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/Exception.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// The process id keeps runs at the same moment apart, and a leftover folder of the same name is
// emptied first. The caller removes the folder at its end.
fs::path TempDir(const std::string& name) {
    fs::path dir = fs::temp_directory_path() / ("qo_process_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

}  // namespace

TEST(Process, ReturnsTheExitCode) {
    EXPECT_EQ(RunAndWait("true", {}).ExitCode, 0);
    EXPECT_EQ(RunAndWait("false", {}).ExitCode, 1);
    EXPECT_EQ(RunAndWait("sh", {"-c", "exit 42"}).ExitCode, 42);
    // A program ended by a signal has no exit code of its own, so 128 plus the signal number is
    // expected: SIGTERM is 15, which gives 143. The shell sends the signal to itself through $$.
    EXPECT_EQ(RunAndWait("sh", {"-c", "kill -TERM $$"}).ExitCode, 128 + 15);
}

TEST(Process, ArgumentsReachTheProgramUnchangedWithoutAShell) {
    TProcessOptions options;
    options.CaptureOutput = true;
    // A shell would change each of these: split at the blank, expand $HOME, run `id`, strip the
    // quotes, drop the empty argument or match files with the star.
    const std::vector<std::string> args = {"a b", "$HOME", "; rm -rf /", "`id`", "'q'", "", "*"};
    auto result = RunAndWait(
        "printf",
        [&] {
            // printf repeats its format for each further argument, so every argument lands on its
            // own line in brackets and an empty one shows as "[]". The backslash and n reach
            // printf as two characters, and printf makes the line break.
            std::vector<std::string> all = {"[%s]\\n"};
            all.insert(all.end(), args.begin(), args.end());
            return all;
        }(),
        options);
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(result.Output, "[a b]\n[$HOME]\n[; rm -rf /]\n[`id`]\n['q']\n[]\n[*]\n");
}

TEST(Process, FeedsInputAndCapturesLargeOutputWithoutBlocking) {
    TProcessOptions options;
    options.CaptureOutput = true;
    // This is more than a pipe normally holds. cat writes while it is still reading, so sending
    // all the input before taking any output would leave both sides waiting.
    options.Input = std::string(1 << 20, 'x') + "\n";
    auto result = RunAndWait("cat", {}, options);
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(result.Output, options.Input);
}

TEST(Process, AProgramThatIgnoresItsInputDoesNotHurtTheCaller) {
    TProcessOptions options;
    // The shell exits without reading, so the write meets a closed pipe. The default action of
    // SIGPIPE would end the test program; the exit code 3 has to arrive instead.
    options.Input = std::string(4 << 20, 'x');
    EXPECT_EQ(RunAndWait("sh", {"-c", "exit 3"}, options).ExitCode, 3);
}

TEST(Process, ErrorsAreMergedOrLeftOut) {
    TProcessOptions options;
    options.CaptureOutput = true;
    EXPECT_EQ(RunAndWait("sh", {"-c", "echo out; echo err >&2"}, options).Output, "out\nerr\n");
    options.MergeErrors = false;
    // Keeps what reaches this process's error output during the run out of the test report; the
    // captured text is dropped.
    testing::internal::CaptureStderr();
    auto result = RunAndWait("sh", {"-c", "echo out; echo err >&2"}, options);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(result.Output, "out\n");
}

TEST(Process, RunsInTheWorkingFolderGiven) {
    fs::path dir = TempDir("cwd");
    TProcessOptions options;
    options.CaptureOutput = true;
    options.WorkingDir = dir.string();
    // The temporary folder may lie behind a symbolic link, so the expected path is resolved first.
    EXPECT_EQ(RunAndWait("pwd", {}, options).Output, fs::canonical(dir).string() + "\n");
    fs::remove_all(dir);
}

TEST(Process, AMissingProgramFailsToStart) {
    EXPECT_THROW(RunAndWait("qo-no-such-program", {}), EInOutError);
    EXPECT_THROW(RunAndWait("/nonexistent/prog", {}), EInOutError);
    EXPECT_THROW(StartDetached("qo-no-such-program", {}), EInOutError);
    try {
        RunAndWait("qo-no-such-program", {});
    } catch (const EInOutError& e) {
        EXPECT_STREQ(e.what(), "Unable to start qo-no-such-program: No such file or directory");
    }
}

TEST(Process, DetachedProgramRunsWithoutBeingWaitedFor) {
    fs::path dir = TempDir("detached");
    fs::path marker = dir / "done";
    auto start = std::chrono::steady_clock::now();
    int pid = StartDetached("sh", {"-c", "sleep 0.3; echo ok > done"}, dir.string());
    EXPECT_GT(pid, 0);
    // The program sleeps 300 ms, so a call that waited for it could not return within 250 ms.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    for (int i = 0; i < 100 && !fs::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The marker file is written last; wait for its content.
    std::string text;
    // The shell creates the file before echo writes into it, so an existing marker can still be
    // empty. This allows up to 40 times 50 ms more.
    for (int i = 0; i < 40 && text.empty(); ++i) {
        std::ifstream in(marker);
        std::getline(in, text);
        if (text.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(text, "ok");
    fs::remove_all(dir);
}

TEST(Process, ShellOpenOnlyLogs) {
    std::string logged;
    ShellOpen("report.pdf", [&](const std::string& line) { logged = line; });
    EXPECT_NE(logged.find("report.pdf"), std::string::npos);
    ShellOpen("report.pdf");  // no callback: nothing happens
}
