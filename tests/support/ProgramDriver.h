#pragma once
// Drives the built installer program for the acceptance tests: through a pipe (the whole console input
// given up front, everything it prints collected with its exit code) or on a terminal inside a detached
// tmux session (keys sent, the screen read back with its colours).
#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// The built console program: QO_INSTALLER_PROGRAM when set, else build/installer/qoinstall of this build.
std::string InstallerProgramPath();

struct ProgramRun {
    int exitCode = -1;      // the exit code; 128 + signal number when a signal ended it
    bool timedOut = false;  // the program was killed after the time limit
    std::string output;     // standard output and standard error, interleaved as written
};

// This build's folder (where the program and the tools were built).
std::string BuildDir();

struct ProgramOptions {
    std::string program;                                   // empty: the installer console
    std::string workingDir;                                // the folder the program runs in
    std::vector<std::string> arguments;                    // program arguments
    std::vector<std::pair<std::string, std::string>> env;  // added to the environment
    std::chrono::seconds timeout{120};
};

// Runs the program with `input` as its whole console input (the pipe is closed after it) and waits for
// its end, or kills it after the time limit.
ProgramRun RunProgram(const ProgramOptions& options, const std::string& input);

// A terminal session of its own tmux server (a private socket), running one program.
class TmuxSession {
public:
    TmuxSession();
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // Whether the tmux program is there.
    static bool Available();

    // Starts the program in a detached 200x50 session; the pane stays after the program ends.
    void Start(const ProgramOptions& options);
    // Types the text and Enter.
    void SendLine(const std::string& text);
    // The screen and its history; with escapes: the colour sequences as well.
    std::string Capture(bool withEscapes = false) const;
    // Waits until the plain screen holds `text` (true) or the time is up (false).
    bool WaitFor(const std::string& text, std::chrono::seconds timeout = std::chrono::seconds(30)) const;
    // Waits for the program to end; its exit status, or -1 when it is still running after the time.
    int WaitForExit(std::chrono::seconds timeout = std::chrono::seconds(30)) const;
    void Kill();

private:
    std::string Tmux(const std::vector<std::string>& args, int* exitCode = nullptr) const;
    std::string socket_;
    std::string target_;
    bool started_ = false;
};

}  // namespace testsupport
