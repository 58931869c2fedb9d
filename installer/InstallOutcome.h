#pragma once
// What one installation of a release or a plugin goes to, the connection the running command chose, and
// what it comes to: its outcome and the count of its failed items, which the install steps answer up to the
// command that writes the summary.
#include <string>
#include <utility>
#include <vector>

// What a connection attempt is for, as the running command chose it: each connect is handed it.
struct TConnectTarget {
    // The connection a structure-only ("-web") command names; empty: the active one.
    std::string NamedConnection;
    // A bulk installation runs: a failed attempt leaves the registry entries this run added.
    bool Bulk = false;
};

// The items of one installation that failed while it went on (a file not copied, a folder not walked, a
// statement or a definition import that failed, the plugin record not written): its summary counts them.
// The release pipeline and the plugin installation count through it alike.
class TFailedItems {
public:
    void Add(int count = 1) { count_ += count; }
    int Count() const { return count_; }

private:
    int count_ = 0;
};
// What one release or plugin installation came to.
enum class TInstallOutcome {
    NotBegun,       // refused before anything was fetched (the working folder is another installer's, or
                    // the schema holds no finished deployment); said
    NotDownloaded,  // the download did not arrive whole: nothing of it was installed or recorded; said
    NotConnected,   // the application's database could not be connected: its steps did not run; said
    Installed,      // its steps ran; `failures` counts the items that failed
};
struct TInstallResult {
    TInstallResult(TInstallOutcome cameTo = TInstallOutcome::NotBegun, int failedItems = 0,
                   std::vector<std::string> summaryInstructions = {})
        : outcome(cameTo), failures(failedItems), instructions(std::move(summaryInstructions)) {}

    TInstallOutcome outcome;
    int failures;
    // Instructions of the release for the installation summary (configuration files placed to be
    // merged by hand).
    std::vector<std::string> instructions;
};
