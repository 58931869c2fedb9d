/*
 * Runs a program under test in two ways: RunProgram feeds it through pipes and collects its output
 * until it closes that or the time is up, and TmuxSession runs it on a terminal inside a tmux
 * server of its own. Both take the same options and fall back on the installer when no program is
 * named. Both report death by a signal as 128 plus the signal's number. A session needs a
 * successful Start before text is sent, captured or waited for; Kill or the destructor ends it.
 */
#include "tests/support/ProgramDriver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "platform/Process.h"

extern char** environ;

#ifndef QO_BINARY_DIR
// This fallback is relative, so paths built from it depend on the folder the tests are run in.
#define QO_BINARY_DIR "build"
#endif

namespace testsupport {

namespace {

// An exit with 3 gives 3; death by SIGKILL, signal 9, gives 137.
int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

std::string InstallerProgramPath() {
    const char* set = std::getenv("QO_INSTALLER_PROGRAM");
    // A variable that is set but empty counts as not set.
    if (set && *set) return set;
    return QO_BINARY_DIR "/installer/qoinstall";
}

std::string BuildDir() {
    return QO_BINARY_DIR;
}

ProgramRun RunProgram(const ProgramOptions& options, const std::string& input) {
    const std::string program = options.program.empty() ? InstallerProgramPath() : options.program;
    // Everything the child needs is made before the fork: between fork and exec only plain system calls.
    std::vector<std::string> args{program};
    args.insert(args.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change from here until the exec; the
    // same holds for envText and envp.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        // The "=" is part of the comparison, so an override of PATH drops "PATH=/bin" but keeps
        // "PATHS=x". Dropped entries are added again below with their new value, which leaves one
        // entry for the name.
        for (const auto& kv : options.env)
            if (entry.rfind(kv.first + "=", 0) == 0) replaced = true;
        if (!replaced) envText.push_back(entry);
    }
    for (const auto& [name, value] : options.env) envText.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);

    int in[2], out[2];
    // With O_CLOEXEC the program keeps only the copies made by dup2. If it inherited the write end
    // of its own input, it would not see the end of that input.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        // The codes 126 and 127 reach the caller as ordinary exit codes. The folder is changed
        // before the exec, so a relative program path is looked up from workingDir; execve does
        // not search PATH.
        if (!options.workingDir.empty() && ::chdir(options.workingDir.c_str()) != 0) ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // A program that stops reading must not block the feeder: write from a thread of its own.
    const int writeFd = in[1];
    ::signal(SIGPIPE, SIG_IGN);
    // The thread reads input by reference, so it has to be joined before this function returns.
    // With SIGPIPE ignored, a program that has gone away makes write fail and ends the loop.
    // Closing the descriptor afterwards gives the program its end of input.
    std::thread feeder([writeFd, &input] {
        size_t done = 0;
        while (done < input.size()) {
            const ssize_t n = ::write(writeFd, input.data() + done, input.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::close(writeFd);
    });

    ProgramRun run;
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // On a timeout the output read so far is kept, and the killed program is still reaped
        // below, which normally gives exit code 137.
        if (left.count() <= 0) {
            run.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        // Waits at most a second at a time, which also keeps a long timeout within the range of
        // int; the deadline is checked again on the next round.
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // Zero means that no process holds the write end any more. A background child that
        // inherited the output keeps this loop going after the program itself has ended.
        if (n <= 0) break;
        run.output.append(buffer, static_cast<size_t>(n));
    }
    // The wait comes after the reading because a program blocked on a full output pipe could not
    // exit.
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Whatever the program left unread is dropped: close the read side so that the feeder ends.
    ::close(out[0]);
    feeder.join();
    run.exitCode = ExitCodeOf(status);
    return run;
}

TmuxSession::TmuxSession() {
    // The process id separates test programs running side by side, the counter the sessions within
    // one: process 4711 gets "qo_e2e_4711_0", then "qo_e2e_4711_1".
    static std::atomic<int> counter{0};
    const std::string id = std::to_string(::getpid()) + "_" + std::to_string(counter++);
    socket_ = "qo_e2e_" + id;
    target_ = "qo" + id;
}

TmuxSession::~TmuxSession() {
    Kill();
}

bool TmuxSession::Available() {
    platform::TProcessOptions options;
    options.CaptureOutput = true;
    // A tmux that cannot be run at all counts as not available instead of failing the caller.
    try {
        return platform::RunAndWait("tmux", {"-V"}, options).ExitCode == 0;
    } catch (const std::exception&) {
        return false;
    }
}

std::string TmuxSession::Tmux(const std::vector<std::string>& args, int* exitCode) const {
    // -L selects this session's own server, apart from a tmux the user may be running, and has to
    // stand before the command. A failing command is noticed only by a caller that passes
    // exitCode.
    std::vector<std::string> all{"-L", socket_};
    all.insert(all.end(), args.begin(), args.end());
    platform::TProcessOptions options;
    options.CaptureOutput = true;
    options.MergeErrors = false;
    const platform::TProcessResult r = platform::RunAndWait("tmux", all, options);
    if (exitCode) *exitCode = r.ExitCode;
    return r.Output;
}

void TmuxSession::Start(const ProgramOptions& options) {
    // The pane must outlive the program from its first moment, so the option comes from a start file.
    const std::string conf = (std::filesystem::temp_directory_path() / (socket_ + ".conf")).string();
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // tmux reads it. The long history is what lets Capture return lines that have scrolled away.
    std::ofstream(conf) << "set -g remain-on-exit on\nset -g history-limit 20000\n";
    std::vector<std::string> args{"-f", conf, "new-session", "-d", "-s", target_, "-x", "200", "-y", "50"};
    if (!options.workingDir.empty()) args.insert(args.end(), {"-c", options.workingDir});
    for (const auto& [name, value] : options.env) args.insert(args.end(), {"-e", name + "=" + value});
    // Ends tmux's own options, so that program arguments starting with a dash are not taken for
    // them.
    args.push_back("--");
    args.push_back(options.program.empty() ? InstallerProgramPath() : options.program);
    args.insert(args.end(), options.arguments.begin(), options.arguments.end());
    int code = 0;
    Tmux(args, &code);
    // Removed before the code is checked, so a failed start leaves no file behind.
    std::filesystem::remove(conf);
    if (code != 0) throw std::runtime_error("tmux new-session failed");
    started_ = true;
}

void TmuxSession::SendLine(const std::string& text) {
    // -l types the text literally; without it a text such as "Enter" or "C-c" would be read as a
    // key. The Enter key therefore needs a call of its own.
    Tmux({"send-keys", "-t", target_, "-l", text});
    Tmux({"send-keys", "-t", target_, "Enter"});
}

std::string TmuxSession::Capture(bool withEscapes) const {
    // "-S -" starts at the beginning of the history, and -J joins wrapped lines, so a text that
    // runs over the 200 columns of the pane can still be found in one piece.
    std::vector<std::string> args{"capture-pane", "-p", "-J", "-S", "-", "-t", target_};
    if (withEscapes) args.push_back("-e");
    return Tmux(args);
}

bool TmuxSession::WaitFor(const std::string& text, std::chrono::seconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Looks at least once, even with a timeout of zero. The whole history is searched, so a text
    // printed earlier matches at once; waiting for a repeated prompt needs something that tells
    // the two apart.
    do {
        if (Capture().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

namespace {

// The exit status of the zombie `pid` as waitpid would give it (the last field of its /proc stat); -1 when it
// is not a zombie or the field cannot be read.
int ZombieStatus(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/stat");
    std::string stat;
    std::getline(in, stat);
    // The program's name stands in parentheses and may itself contain spaces or parentheses, so
    // the last ")" is the one that ends it; the state letter is two places further on.
    const size_t name = stat.rfind(')');
    if (name == std::string::npos || stat.size() < name + 3 || stat[name + 2] != 'Z') return -1;
    const size_t last = stat.find_last_of(' ');
    // The field is a raw wait status: 256 decodes to exit code 1, and 9 to signal 9, so 137.
    const int status = std::atoi(stat.c_str() + last + 1);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

}  // namespace

int TmuxSession::WaitForExit(std::chrono::seconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        // tmux marks the pane dead when its terminal closes and learns the status only when it has reaped
        // the program, which it may do late or (seen with tmux 3.3) not at all: an empty status is not 0, and
        // the status of a program left unreaped is read from its process entry.
        const std::string state = Tmux({"display-message", "-p", "-t", target_,
                                        "#{pane_dead}|#{pane_dead_status}|#{pane_dead_signal}|#{pane_pid}"});
        std::vector<std::string> fields;
        // A program that ended with 3 may give "1|3||4711" and a line break: four fields, the
        // third empty. The line break stays on the last field and is trimmed before the process id
        // is used.
        for (size_t at = 0;;) {
            const size_t bar = state.find('|', at);
            fields.push_back(state.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
            if (bar == std::string::npos) break;
            at = bar + 1;
        }
        if (fields.size() == 4 && fields[0] == "1") {
            // Tells an empty field from a real 0, which atoi alone would not.
            const auto number = [](const std::string& f) { return !f.empty() && std::isdigit(f[0]) != 0; };
            if (number(fields[1])) return std::atoi(fields[1].c_str());
            if (number(fields[2])) return 128 + std::atoi(fields[2].c_str());  // as RunProgram gives it
            while (!fields[3].empty() && std::isspace(static_cast<unsigned char>(fields[3].back())))
                fields[3].pop_back();
            // -1 here means that the process is not a readable zombie yet, so the loop asks tmux
            // again until the deadline.
            const int status = number(fields[3]) ? ZombieStatus(fields[3]) : -1;
            if (status >= 0) return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    return -1;
}

void TmuxSession::Kill() {
    // Makes repeated calls harmless, such as the destructor's after an explicit Kill, and skips a
    // session whose Start failed.
    if (!started_) return;
    Tmux({"kill-server"});
    started_ = false;
}

}  // namespace testsupport
