/*
 * Starts programs with posix_spawn, either waiting for them or leaving them to run. SpawnSetup
 * collects the signal settings and the file actions, which the child carries out in the order they
 * were added, so they must be complete before Spawn is called. RunAndWait then feeds input and
 * collects output in one poll loop and reaps the program, ending its process group when a time
 * limit passes. StartDetached connects the program to /dev/null and leaves the reaping to a
 * background thread. Start failures are raised as EInOutError, while a program's own failure shows
 * only in its exit code.
 */
#include "platform/Process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Exception.h"

// Spawn hands this on, so a child starts with the environment of this process.
extern char** environ;

namespace platform {

namespace {

// Owns a file descriptor.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { Close(); }
    // Two owners would close the same number twice, and the second close could hit a descriptor
    // opened in the meantime.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    void Close() { Reset(-1); }
    // Takes ownership of fd and closes the one held before. After Close the value is -1, so
    // closing again or destroying the object does nothing.
    void Reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// Close-on-exec keeps both ends out of programs started at the same time by other threads; a stray
// copy of the write end would hold back the end of the output. The copies that dup2 makes in the
// child do not carry the flag.
void MakePipe(Fd& readEnd, Fd& writeEnd) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw EInOutError(std::string("Unable to create a pipe: ") + std::strerror(errno));
    readEnd.Reset(fds[0]);
    writeEnd.Reset(fds[1]);
}

// The input channel is a socket pair rather than a pipe: a program that ends without reading its
// input then makes the write fail with EPIPE instead of sending SIGPIPE to this process.
void MakeInputChannel(Fd& childEnd, Fd& parentEnd) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        throw EInOutError(std::string("Unable to create a pipe: ") + std::strerror(errno));
    ::shutdown(fds[0], SHUT_WR);
    ::shutdown(fds[1], SHUT_RD);
    childEnd.Reset(fds[0]);
    parentEnd.Reset(fds[1]);
}

// Spawn attributes and file actions, released on every path.
class SpawnSetup {
public:
    SpawnSetup() {
        ::posix_spawn_file_actions_init(&actions_);
        ::posix_spawnattr_init(&attr_);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions_);
        ::posix_spawnattr_destroy(&attr_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t* Actions() { return &actions_; }
    posix_spawnattr_t* Attr() { return &attr_; }

    // The child starts with default signal handling and no blocked signals, whatever this
    // process has set up for itself.
    void DefaultSignals(short extraFlags) {
        // The attribute flags are set as a whole, so a caller's own flags must come in through
        // extraFlags; a later call would replace them.
        sigset_t none;
        sigemptyset(&none);
        // A started program gets default handling for caught signals anyway, but ignored ones stay
        // ignored. A SIGPIPE ignored here would otherwise be ignored in the child too.
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGQUIT);
        sigaddset(&defaults, SIGTERM);
        sigaddset(&defaults, SIGCHLD);
        ::posix_spawnattr_setsigmask(&attr_, &none);
        ::posix_spawnattr_setsigdefault(&attr_, &defaults);
        ::posix_spawnattr_setflags(
            &attr_, static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | extraFlags));
    }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attr_;
};

// The argument array borrows the strings of program and args, which must live until the call
// returns. It holds the program name first and a null pointer last, hence the two extra places.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args, SpawnSetup& setup) {
    if (program.empty()) throw EInOutError("Unable to start a program without a name");
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, program.c_str(), setup.Actions(), setup.Attr(), argv.data(), environ);
    // posix_spawnp returns the error number itself and does not report it through errno.
    if (rc != 0) throw EInOutError("Unable to start " + program + ": " + std::strerror(rc));
    return pid;
}

// Exit code 3 answers 3; a program ended by SIGKILL (signal 9) answers 137. The answer is -1 when
// waitpid fails for a reason other than an interruption.
int WaitForExit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// The folder changes before the program is loaded, so a relative program path with a "/" is
// resolved from workingDir.
void AddChdir(SpawnSetup& setup, const std::string& workingDir) {
    if (!workingDir.empty()) ::posix_spawn_file_actions_addchdir_np(setup.Actions(), workingDir.c_str());
}

}  // namespace

TProcessResult RunAndWait(const std::string& program, const std::vector<std::string>& args,
                          const TProcessOptions& options) {
    // These close themselves, so an exception from MakePipe or Spawn leaves no descriptor open.
    Fd inRead, inWrite, outRead, outWrite;
    SpawnSetup setup;
    const bool limited = options.TimeoutSeconds > 0;
    // A limited program leads a process group of its own (group id 0: its own process id), so that
    // ending the group at the limit also ends what it started.
    setup.DefaultSignals(limited ? POSIX_SPAWN_SETPGROUP : 0);
    if (limited) ::posix_spawnattr_setpgroup(setup.Attr(), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.TimeoutSeconds);
    // Milliseconds to the limit (-1: none); 0 once it has passed.
    const auto remaining = [&]() -> int {
        // The value goes straight to poll, where -1 waits without limit. With a limit of 2
        // seconds, 500 ms after the start it is 1500.
        if (!limited) return -1;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        return left.count() > 0 ? static_cast<int>(left.count()) : 0;
    };
    AddChdir(setup, options.WorkingDir);
    // Made even without input, so that the program reads an end of input instead of sharing this
    // process's standard input.
    MakeInputChannel(inRead, inWrite);
    ::posix_spawn_file_actions_adddup2(setup.Actions(), inRead.Get(), STDIN_FILENO);
    // Without capture the child keeps this process's output and error streams, and MergeErrors has
    // no effect.
    if (options.CaptureOutput) {
        MakePipe(outRead, outWrite);
        ::posix_spawn_file_actions_adddup2(setup.Actions(), outWrite.Get(), STDOUT_FILENO);
        if (options.MergeErrors)
            ::posix_spawn_file_actions_adddup2(setup.Actions(), outWrite.Get(), STDERR_FILENO);
    }
    pid_t pid = Spawn(program, args, setup);
    // The child has its own copies now. While this process held outWrite, reading outRead would
    // never reach its end; while it held inRead, writing to an ended program would not fail.
    inRead.Close();
    outWrite.Close();

    TProcessResult result;
    // A negative process id addresses the group. That fits only a limited run, where the group id
    // is the program's process id.
    const auto endAtLimit = [&] {
        ::kill(-pid, SIGKILL);
        result.TimedOut = true;
    };
    size_t written = 0;
    if (options.Input.empty()) inWrite.Close();
    // Feed the input and collect the output together, so that neither side can block the other.
    while (inWrite.Get() >= 0 || outRead.Get() >= 0) {
        pollfd fds[2];
        nfds_t n = 0;
        if (inWrite.Get() >= 0) fds[n++] = {inWrite.Get(), POLLOUT, 0};
        if (outRead.Get() >= 0) fds[n++] = {outRead.Get(), POLLIN, 0};
        const int wait = remaining();
        if (wait == 0) {
            endAtLimit();
            break;
        }
        const int ready = ::poll(fds, n, wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (nfds_t i = 0; i < n; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == inWrite.Get()) {
                // The socket can be writable yet too full for all of the input; MSG_DONTWAIT then
                // sends a part instead of blocking while the output goes unread.
                ssize_t w = ::send(inWrite.Get(), options.Input.data() + written,
                                   options.Input.size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (w > 0) written += static_cast<size_t>(w);
                // The program no longer reads its input. Counting it as sent closes the channel,
                // and the loop goes on collecting output.
                if (w < 0 && errno != EINTR && errno != EAGAIN) written = options.Input.size();
                if (written >= options.Input.size()) inWrite.Close();
            } else {
                char buffer[8192];
                ssize_t r = ::read(outRead.Get(), buffer, sizeof buffer);
                if (r > 0) {
                    result.Output.append(buffer, static_cast<size_t>(r));
                } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
                    // The end of output comes once every process holding the write end has closed
                    // it, which may be later than the program's own end.
                    outRead.Close();
                }
            }
        }
    }
    // The program can outlive its streams, and without input or capture the loop above never runs.
    // Its end is therefore checked every 20 ms until the limit.
    if (limited && !result.TimedOut) {
        int status = 0;
        pid_t done;
        while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && remaining() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (done == pid) {
            ::kill(-pid, SIGKILL);  // whatever the program left running in its group
            result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return result;
        }
        endAtLimit();
    }
    result.ExitCode = WaitForExit(pid);
    if (limited) ::kill(-pid, SIGKILL);
    return result;
}

int StartDetached(const std::string& program, const std::vector<std::string>& args,
                  const std::string& workingDir) {
    SpawnSetup setup;
    setup.DefaultSignals(POSIX_SPAWN_SETSID);
    AddChdir(setup, workingDir);
    ::posix_spawn_file_actions_addopen(setup.Actions(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(setup.Actions(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(setup.Actions(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = Spawn(program, args, setup);
    // Without a wait the ended process would remain as a zombie. The thread holds its own copy of
    // pid and drops the exit code.
    std::thread([pid] { WaitForExit(pid); }).detach();
    return pid;
}

void ShellOpen(const std::string& target, const std::function<void(const std::string&)>& log) {
    // The default log is empty, and calling an empty std::function throws.
    if (log)
        log("Opening " + target + " with its associated program is not available on this server; skipped");
}

}  // namespace platform
