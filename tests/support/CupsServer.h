#pragma once
// The CUPS scheduler as the tests' print peer: cupsd started as a child process on 127.0.0.1 with a
// configuration of its own in a fresh folder of the system temporary folder (nothing under /etc or /run
// is used), with raw queues "qo-text" and "qo-pdf" whose backend keeps every job it is given.
#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

class CupsServer {
public:
    CupsServer() = default;
    ~CupsServer();
    CupsServer(const CupsServer&) = delete;
    CupsServer& operator=(const CupsServer&) = delete;

    // Whether the scheduler is installed.
    static bool Installed();
    // Starts the scheduler, waits (10 s) until it runs and adds the two queues (none when queues is false).
    // Throws std::runtime_error with the scheduler's error log when it does not come up.
    void Start(bool queues = true);
    // Adds a capture queue that uses the PPD file ppdPath.
    void AddQueue(const std::string& name, const std::string& ppdPath);
    void Stop();
    // The scheduler's error and access logs (for a failing test's message).
    std::string Log() const;
    // "127.0.0.1:<port>".
    const std::string& Server() const { return server_; }

    struct Job {
        std::string queue, id, title, bytes;
        std::string copies, options;  // as the backend was given them
    };
    // The jobs the queues have been given so far, by queue and id.
    std::vector<Job> Jobs() const;
    // Waits (10 s) until there are at least n jobs; answers them.
    std::vector<Job> WaitForJobs(size_t n) const;

private:
    std::string dir_, server_;
    pid_t pid_ = -1;
};

}  // namespace testsupport
