#pragma once
// A peer of the tests run as a child process that prints "listening on ADDRESS" as its first line.
#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

class ChildServer {
public:
    ChildServer() = default;
    ~ChildServer() { Stop(); }
    ChildServer(const ChildServer&) = delete;
    ChildServer& operator=(const ChildServer&) = delete;

    // Starts args and waits (at most 20 seconds) for its listening line; throws std::runtime_error,
    // naming the peer by `what`, when it does not come.
    void Start(const std::vector<std::string>& args, const std::string& what);
    // Ends the child (SIGTERM) and waits for it; answers its exit status, -1 when a signal ended it or it
    // was not running.
    int Stop();
    // Ends the child with `signal` (a SIGKILL: as if its machine failed) and waits for it; its exit status
    // as Stop answers it.
    int Kill(int signal);
    bool Running() const { return pid_ > 0; }
    // The child's process id (its processor time is in /proc/PID/stat); -1 when it is not running.
    pid_t Pid() const { return pid_; }
    // The text after "listening on ".
    const std::string& Address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

// A private file (mode 0600) holding one line; its path. Throws std::runtime_error when it cannot be written.
std::string WriteSecretFile(const std::string& line);

}  // namespace testsupport
