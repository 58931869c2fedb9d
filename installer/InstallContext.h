#pragma once
// The state of the installer's run (TInstallContext, owned by whoever runs the command loop and handed
// to what it makes) and the console and text helpers every installer unit writes through.
//
// The command interpreter's half of the installer knows several of these values by other names; they are
// the same variables:
//   CurrentVersionName -> CurrentVersion        CurrentPatchName   -> CurrentRelease
//   BulkMode           -> BulkInstall           ReleaseFolder      -> DownloadFolder
//   GitPatchUrl        -> GitUrl                StartPath          -> WorkingFolder
//   DbManager          -> DBManager             DbConnected        -> DatabaseConnected
//   UseNamedConnection -> WebMode               NamedConnection    -> WebConnectionName
//   AppDbType          -> DbType                RequestedVersion   -> ListReleasePath
//   SelectedPlugin     -> PluginName            RMQClientFolder    -> RmqClientFolder
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/uDBManager.h"
#include "platform/Console.h"
#include "platform/StringList.h"
#include "provider/uQoProvider.h"

class TGitManager;
class TDbConnect;

// Console colours of the installer (console colour numbers; the colour returns to white after each write).
constexpr int clHeading = platform::ccDarkCyan;        // 3: step headings, highlighted words
constexpr int clPromptNumber = platform::ccDarkRed;    // 4: prompt numbers, connection errors, skipped items
constexpr int clPluginStep = platform::ccDarkMagenta;  // 5: plugin step headings
constexpr int clValue = platform::ccGreen;             // 10: values, file names
constexpr int clError = platform::ccRed;               // 12: errors and warnings
constexpr int clProgress = platform::ccYellow;         // 14: progress lines and labels
constexpr int clNormal = platform::ccWhite;            // 15: everything else

// The state of the installer's run: the active connection and its settings, the folders, the Git host's
// lists, the database link, the counts and the run's outcome, in one object that every command reads and
// writes. The program's entry owns one and hands it to the main object, which hands it to everything it
// makes (a reference member, or the first parameter of a free function); a test makes its own.
struct TInstallContext {
    TInstallContext();
    ~TInstallContext();  // frees the database link, then the session and provider
    TInstallContext(const TInstallContext&) = delete;
    TInstallContext& operator=(const TInstallContext&) = delete;

    // ---- folders and connection in use
    std::string WorkingFolder;       // working folder with a trailing path delimiter
    std::string DownloadFolder;      // local releases folder
    std::string PluginFolder;        // working folder + "QoPlugins" + delimiter
    std::string ActiveApp;           // active connection
    std::string ProjectName;         // connection name in use (first comma-separated item)
    std::string ProjectNameEntered;  // connection name as typed or stored
    std::string WebConnectionName;   // connection named by a -web command
    bool WebMode = false;            // a -web command runs: connect WebConnectionName
    bool BulkInstall = false;        // a bulk installation runs
    std::string InstallKind;         // "Plugin", "Release" or empty
    std::string InstallMode;         // "Full" or "Structure"
    bool PullStructures = false;     // the next structure-only install downloads structures first
    bool RangeInstall = false;       // the structure-only command names a range of releases
    std::string CommandLine;         // the command line being dispatched
    platform::TStringList ImportantInstructions;  // instructions for the installation summary

    // ---- settings of the active connection (folders hold every backslash doubled)
    std::string GitUrl;         // repository contents URL
    std::string AccessToken;    // Git host token, plain; never logged or printed
    std::string AdminPassword;  // admin password, plain; never logged or printed
    std::string RunWebCodePath, DevWebCodePath, RunScriptPath, DevScriptPath, TolviConnectPath, VykApiPath,
        VykScriptPath, VykServicePath;
    std::string AppArchitecture;  // "32bit" or "64bit"
    std::string CurrentVersion;   // "Version " and the version number
    std::string CurrentRelease;   // installed release

    // ---- Git host lists and selections
    std::vector<std::string> PluginList;   // plugin names
    std::vector<std::string> VersionList;  // version folder names beginning "Version "
    std::vector<std::string> ReleaseList;  // version folder name, "/", release name
    std::string SelectedVersion;
    std::string ListReleasePath;  // "Version " and the version of the last release listing command
    std::string SelectedRelease;
    bool DownloadFailed = false;
    bool ListingFailed = false;   // the last folder listing asked of the Git host failed (it was reported)
    std::string RmqClientFolder;  // nothing sets it
    std::string PluginName;       // plugin being installed

    // ---- database link
    bool DatabaseConnected = false;  // result of the last connection attempt
    std::string DbType;              // database kind of the connected application
    // The run's session and provider; the connection set-up owns them and replaces them on each
    // connection attempt.
    TDBManager* DBManager = nullptr;
    TQoProvider* QoProvider = nullptr;
    std::unique_ptr<TDbConnect> DbLink;        // database link of the release pipeline
    platform::TStringList ImportedStructures;  // definition files imported by the running installation
    // Elements this run added to the working registry: a failed connection removes only these.
    std::set<std::string> AddedRegistryElements;
    // The database links alive on this run's session: their datasets go before the session does.
    std::set<TDbConnect*> LiveLinks;
    // Client folders below VykServicePath that the running plugin installation created (full paths, in
    // order), with those the plugin's earlier record held; the record keeps them for the uninstall, which
    // removes exactly these. Emptied when the client files' installation starts.
    std::vector<std::string> CreatedRmqClientFolders;
    TGitManager* GitManager = nullptr;
    // Items of the running plugin installation that failed (a definition or data-set file not imported, a
    // statement that failed, the record not written); its summary counts them. Emptied when a plugin
    // installation starts; counted through ItemsFailed.
    int PluginFailedItems = 0;
    // Records `count` items of the running installation that failed while the installation goes on.
    void ItemsFailed(int count = 1) { PluginFailedItems += count; }

    // ---- hooks set by the units that own the work (empty: skipped)
    // Fill PluginList, ReleaseList or VersionList from the Git host.
    std::function<void()> FetchPluginList, FetchReleaseList, FetchVersionList;
    // Tests the connection ProjectName through the connection set-up and sets DatabaseConnected.
    std::function<void()> TestApplicationConnection;
    // The database steps of a plugin installation (structures, database scripts, message-queue client
    // files, then the installed-plugin record); empty: the plugin installation's own
    // (RunPluginDatabaseSteps). Tests put other steps in their place.
    std::function<void()> PluginDatabaseSteps;

    // ---- the run's outcome
    bool Failed = false;  // a command did not succeed: the program ends with 1
};

// A file in the working folder.
std::string WorkingFile(const TInstallContext& Context, const std::string& name);

// The longest a statement of the installer's database connections may run: QO_DB_COMMAND_TIMEOUT seconds
// (a whole number; 0: no bound), else 600.
int DbCommandTimeoutSeconds();

// Takes the advisory lock of the working folder (a lock file holding this process's id) before anything
// is downloaded or written there; kept until the process ends. False, after saying which process holds
// it ("Another installer is working in <folder> (process <pid>)"), when another installer has it.
bool LockWorkingFolder(TInstallContext& Context);

// ---- the run's outcome
// A command that did not succeed (failed items, a release not downloaded whole, a connection not made, a
// release, version, plugin or connection that does not exist, a failed promotion, a settings or registry
// file that could not be read or written) marks the run as failed: the program then ends with 1.
void MarkRunFailed(TInstallContext& Context);
bool RunFailed(const TInstallContext& Context);
void ResetRunOutcome(TInstallContext& Context);  // for tests that run several commands on one context
// The exit status of a normal end: 0 when every command succeeded, else 1.
int RunExitStatus(const TInstallContext& Context);
// A command that cannot go on: what went wrong is on the console already, in the form the command gives
// it, and `cause` says it for the program. The command's end (the interpreter's dispatch, or the command's
// own last handler) counts it, once, as the command's failure; the prompt comes back. Not an
// std::exception, so that the handlers of the command's own steps let it through.
struct TCommandFailed {
    std::string cause;
};
// An error of a command in light red ("Error: " and the text, one line), also in the run log; marks the
// run as failed.
void ReportCommandError(TInstallContext& Context, const std::string& text);

// ---- console
// The console the installer talks to: the process console unless a test put another in its place.
platform::TConsole& InstallerConsole();
void SetInstallerConsole(platform::TConsole* console);  // nullptr: back to the process console

// Colour, two blanks, the text and a line end; back to white.
void WriteColoredLine(const std::string& text, int color);
// Colour and the text without line end, flushed; back to white.
void WriteColored(const std::string& text, int color);
// Plain (white) text, without and with a line end.
void WriteText(const std::string& text);
void WriteTextLine(const std::string& text = "");
// The console input ended inside a command (a question, a dialogue): the command is not done. Not an
// std::exception, so that the handlers of a command's own failures let it through to the command loop,
// which counts it as the command's failure and ends the run. `reported`: the message is on the console.
struct TEndOfInput {
    std::string message;
    bool reported = false;
};
// One console line; at the end of input TEndOfInput is raised.
std::string ReadConsoleLine();
// The answer to a question; at the end of input "No answer: <what> not done" is printed, the run marked
// failed and TEndOfInput raised.
std::string ReadAnswer(TInstallContext& Context, const std::string& what);
// A secret typed without echo ("*" per character on a terminal); at the end of input TEndOfInput is raised.
std::string ReadConsoleSecret();
// Says that it waits for Enter and reads one line; at the end of input it returns as after Enter.
void WaitForEnter();
// An empty line, "VuVurizuruv> ", and one console line.
std::string PromptAndReadLine();
// Ends the installer after a step that cannot go on: the output is flushed, the run log written, exit code 1.
[[noreturn]] void AbortInstaller();

// ---- lookups and text helpers
std::string FindPluginName(TInstallContext& Context, const std::string& name);
std::string FindReleaseName(TInstallContext& Context, const std::string& name);
std::string FindVersionName(TInstallContext& Context, const std::string& name);
// The connection name of a connection attempt: WebConnectionName trimmed when WebMode is set and it is not
// empty, otherwise ProjectName trimmed and lower-cased.
std::string AttemptedConnectionName(const TInstallContext& Context);
// True when the working registry exists and its root has a child element of exactly that name.
bool ConnectionExists(const TInstallContext& Context, const std::string& name);
// Name of the segment before the last one ("" when there is none).
std::string UrlParent(const std::string& URL);
// The inside of a text wholly enclosed in double quotes without inner quotes; otherwise "".
std::string Unquote(const std::string& text);
// Texts over 90 characters become "..." and their last 90 characters.
std::string ShortenText(const std::string& text);
std::string ShortenTextTo(const std::string& text, int n);
// The items of a command line or release entry: `delimiter` and blanks separate, a double-quoted part is one
// item ("Version 11.3/Release2" split at "/" gives "Version", "11.3", "Release2").
std::vector<std::string> SplitItems(const std::string& text, char delimiter = ' ');
// Item `index` (from 0), or "" when there are fewer.
std::string ItemAt(const std::vector<std::string>& items, std::size_t index);
