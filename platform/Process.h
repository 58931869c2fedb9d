#pragma once
// Starting other programs. Arguments are handed to the program as they are, one by one; nothing
// passes through a shell, so no text can change what is run.
#include <functional>
#include <string>
#include <vector>

namespace platform {

struct TProcessOptions {
    std::string WorkingDir;      // empty: the current folder of this process
    std::string Input;           // written to the program's standard input, which is then closed
    bool CaptureOutput = false;  // collect standard output (and, with MergeErrors, standard error)
    bool MergeErrors = true;
    // Longest run in seconds; 0: no limit. A program still running then is ended together with every
    // process it started (the program runs in a process group of its own).
    int TimeoutSeconds = 0;
};

struct TProcessResult {
    int ExitCode = 0;    // the program's exit code; 128 + the signal number when a signal ended it
    std::string Output;  // what the program wrote, when captured
    bool TimedOut = false;  // ended at the time limit
};

// Runs the program and waits for its end. A program without a "/" is looked up in PATH. Fails with
// EInOutError when the program cannot be started.
TProcessResult RunAndWait(const std::string& program, const std::vector<std::string>& args,
                          const TProcessOptions& options = {});

// Starts the program hidden (standard input, output and error on /dev/null, in a session of its own)
// and returns at once; the process is reaped when it ends. Returns its process id. Fails with
// EInOutError when the program cannot be started.
int StartDetached(const std::string& program, const std::vector<std::string>& args,
                  const std::string& workingDir = "");

// Opening a document with the program associated to it has no meaning on a server: the request is
// passed to the log callback (when set) and nothing is started.
void ShellOpen(const std::string& target, const std::function<void(const std::string&)>& log = {});

}  // namespace platform
