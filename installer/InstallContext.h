#pragma once
// The state of the installer's run (TInstallContext, owned by whoever runs the command loop and handed
// to what it makes) and the console and text helpers every installer unit writes through.
//
// The command interpreter's half of the installer knows several of these values by other names; they are
// the same variables:
//   CurrentVersionName -> CurrentVersion        CurrentPatchName   -> CurrentRelease
//   ReleaseFolder      -> DownloadFolder        GitPatchUrl        -> GitUrl
//   StartPath          -> WorkingFolder         DbManager          -> DBManager
//   AppDbType          -> DbType                RMQClientFolder    -> RmqClientFolder
// Others are no state of the run: whether a connect succeeded (DatabaseConnected, DbConnected) is what
// TDbConnect::DatabaseConnection answers, whether a download came whole (DownloadFailed) what
// TGitManager::pullfromgit answers; what is installed and how (SelectedRelease, SelectedPlugin and
// PluginName, InstallKind, InstallMode, PullStructures, SelectedVersion, the version a release listing
// names) are arguments of the calls that take them; the connection a command names and whether a bulk
// installation runs (UseNamedConnection and NamedConnection, BulkMode) are the running command's own
// (TMain), which hands them to each connect (TConnectTarget); the failed items, the imported definitions and
// the created client folders of an installation are the installation's own.
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/uDBManager.h"
#include "platform/Console.h"
#include "platform/StringList.h"
#include "provider/uQoProvider.h"

class TDbConnect;

// Console colours of the installer (console colour numbers; the colour returns to white after each write).
constexpr int clHeading = platform::ccDarkCyan;        // 3: step headings, highlighted words
constexpr int clPromptNumber = platform::ccDarkRed;    // 4: prompt numbers, connection errors, skipped items
constexpr int clPluginStep = platform::ccDarkMagenta;  // 5: plugin step headings
constexpr int clValue = platform::ccGreen;             // 10: values, file names
constexpr int clError = platform::ccRed;               // 12: errors and warnings
constexpr int clProgress = platform::ccYellow;         // 14: progress lines and labels
constexpr int clNormal = platform::ccWhite;            // 15: everything else

// The state of the installer's run: its settings and the resources it owns, in one object that every command
// reads. The program's entry owns one and hands it to the main object, which hands it to everything it
// makes (a reference member, or the first parameter of a free function); a test makes its own.
//
// What a step found comes back as its result (or a raised failure), never through a field here, and what a
// command chose goes to what needs it as an argument. Each field has one owner that writes it, named at its
// group: the settings of the active connection are TConfig's (one class over uConfig.cpp, which reads them
// from appsetting.config, and uConfig_Prompts.cpp, the settings dialogue); the Git host's lists
// TGitManager's; the database link and the run's session TDbConnect's; the folders and the connection in use
// TMain's (one class over VuVurizuruv18*.cpp, a file per group of commands). Where a second owner writes a
// field, the field says why.
struct TInstallContext {
    TInstallContext();
    ~TInstallContext();  // the database links' datasets go first, then the provider, then the session
    TInstallContext(const TInstallContext&) = delete;
    TInstallContext& operator=(const TInstallContext&) = delete;

    // ---- folders and connection in use (TMain, but where a field says otherwise)
    std::string WorkingFolder;  // working folder with a trailing path delimiter
    // Local releases folder: named at start-up, then after the repository URL by TConfig, which reads it.
    std::string DownloadFolder;
    std::string PluginFolder;  // working folder + "QoPlugins" + delimiter
    // Active connection: TConfig reads it from the settings file, the config commands (VuVurizuruv18_Config)
    // change it there and here.
    std::string ActiveApp;
    std::string ProjectName;         // connection name in use (first item); TConfig's, emptied at start-up
    std::string ProjectNameEntered;  // connection name as typed or stored (TConfig)
    std::string CommandLine;         // the command line being dispatched
    // Instructions for the installation summaries of the running install command: each release's pipeline
    // answers its own, which the install commands collect here.
    platform::TStringList ImportantInstructions;

    // ---- settings of the active connection (TConfig; folders hold every backslash doubled)
    std::string GitUrl;         // repository contents URL
    std::string AccessToken;    // Git host token, plain; never logged or printed
    std::string AdminPassword;  // admin password, plain; never logged or printed
    std::string RunWebCodePath, DevWebCodePath, RunScriptPath, DevScriptPath, TolviConnectPath, VykApiPath,
        VykScriptPath, VykServicePath;
    std::string AppArchitecture;  // "32bit" or "64bit"
    std::string CurrentVersion;   // "Version " and the version number
    std::string CurrentRelease;   // installed release (a release the pipeline installed whole is recorded)

    // ---- Git host lists, filled by TGitManager when a command needs them
    std::vector<std::string> PluginList;   // plugin names
    std::vector<std::string> VersionList;  // version folder names beginning "Version "
    // Version folder name, "/", release name; the release listing command empties it around its own
    // listing, so that an install lists the releases afresh.
    std::vector<std::string> ReleaseList;
    std::string RmqClientFolder;  // a folder setting that nothing sets

    // ---- database link (TDbConnect)
    std::string DbType;  // database kind of the application connected last
    // The run's session and provider, owned here: each connection attempt replaces both (the datasets of
    // the live links go first), and they last until the next attempt or the end of the run.
    std::unique_ptr<TDBManager> DBManager;
    std::unique_ptr<TQoProvider> QoProvider;
    // The link that connects the run's session for the release pipeline, plugins and the uninstall
    // (ApplicationLink makes it when missing).
    std::unique_ptr<TDbConnect> DbLink;
    // Elements this run added to the working registry: a failed connection removes only these (TConfig).
    std::set<std::string> AddedRegistryElements;
    // The database links alive on this run's session: their datasets go before the session does.
    std::set<TDbConnect*> LiveLinks;

    // ---- hooks set by the units that own the work (empty: skipped)
    // Fill PluginList, ReleaseList or VersionList from the Git host; false when a listing failed (it was
    // reported), so that an empty list is not taken for an empty repository.
    std::function<bool()> FetchPluginList, FetchReleaseList, FetchVersionList;
    // Tests the connection ProjectName through the connection set-up; true when it connected.
    std::function<bool()> TestApplicationConnection;
    // The database steps of the installation of the plugin it is given (structures, database scripts,
    // message-queue client files, then the installed-plugin record), answering the items that failed; empty:
    // the plugin installation's own (RunPluginDatabaseSteps). Tests put other steps in their place.
    std::function<int(const std::string& plugin)> PluginDatabaseSteps;

    // ---- the run's outcome (MarkRunFailed)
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
// The entry of the list equal to `name` ignoring case, in the list's spelling; "" when none. An empty list
// is filled first through its hook; `listingFailed`, when given, tells whether that listing failed (it
// was reported): the repository's entries are unknown then.
std::string FindPluginName(TInstallContext& Context, const std::string& name, bool* listingFailed = nullptr);
std::string FindReleaseName(TInstallContext& Context, const std::string& name, bool* listingFailed = nullptr);
std::string FindVersionName(TInstallContext& Context, const std::string& name, bool* listingFailed = nullptr);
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
