/*
 * Runs a test peer as a child process, learns its address from the first line it prints, and later
 * ends it with a signal and collects its exit status. pid_ carries the state: it is above zero
 * from a successful spawn until Kill has waited for the child, and Start does nothing in that
 * time. A child that never announces itself is stopped before Start throws.
 */
#include "tests/support/ChildServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace testsupport {

void ChildServer::Start(const std::vector<std::string>& args, const std::string& what) {
    if (pid_ > 0) return;
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error(what + ": pipe failed");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the pipe, and its two original descriptors are closed, so its
    // stdout is what keeps the write end open.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must go, or the pipe would not end when the child dies
    // and the loop below would wait out its full time.
    close(out[1]);
    // posix_spawnp returns the error number itself, so rc is used and not errno.
    if (rc != 0) {
        close(out[0]);
        throw std::runtime_error(what + ": cannot start " + args[0] + ": " + std::strerror(rc));
    }
    pid_ = pid;

    // Read the listening line, for at most 60 seconds: a child that fails ends the pipe at once, and one that
    // starts on a loaded machine (a pinned run, tests side by side) may take long to print it.
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool done = false;
    while (!done) {
        // The time left is worked out anew on each round, so neither a signal nor a child that
        // prints slowly can extend the deadline.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{out[0], POLLIN, 0};
        int n = poll(&p, 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        char c;
        ssize_t got = read(out[0], &c, 1);
        if (got <= 0) break;
        if (c == '\n') {
            done = true;
        } else {
            line += c;
        }
    }
    close(out[0]);  // later output of the child is not read; it prints nothing more on stdout
    const std::string prefix = "listening on ";
    if (!done || line.compare(0, prefix.size(), prefix) != 0) {
        Stop();
        throw std::runtime_error(what + " did not start (got '" + line + "')");
    }
    address_ = line.substr(prefix.size());
}

int ChildServer::Stop() {
    return Kill(SIGTERM);
}

int ChildServer::Kill(int signal) {
    if (pid_ <= 0) return -1;
    kill(pid_, signal);
    int status = 0;
    // A child that has already ended stays a zombie until this wait, so its exit status is still
    // found here.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string WriteSecretFile(const std::string& line) {
    char name[] = "/tmp/qo-secret-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) throw std::runtime_error("cannot create a private file");
    const std::string text = line + "\n";
    // A short write counts as a failure, and the file is then removed.
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (!ok) {
        unlink(name);
        throw std::runtime_error("cannot write a private file");
    }
    return name;
}

}  // namespace testsupport
