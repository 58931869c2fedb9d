#pragma once
// The installer console's main object: start-up, the command loop, the command interpreter and the
// commands. Its operations are spread over several files, one per group of commands:
//   VuVurizuruv18.cpp          start-up, command loop, interpreter, echo/debug/show/quit/password
//   VuVurizuruv18_Config.cpp   "config ..." commands
//   VuVurizuruv18_Help.cpp     help and list commands
//   VuVurizuruv18_Install.cpp  install, upgrade, bulkinstall and the install handlers
//   VuVurizuruv18_Web.cpp      structure-only ("-web") installations
//   VuVurizuruv18_Promote.cpp  release promotion between repository folders
#include <memory>
#include <string>
#include <vector>

#include "installer/InstallOutcome.h"

class TInItApp;
class TConfig;
class TGitManager;
class TInstallation;
class TPatchInstallation;
class TDbConnect;
class TUnIstallation;

struct TInstallContext;
enum class TInstallKind;

class TMain {
public:
    explicit TMain(TInstallContext& context);  // all objects empty; InitFolders (names the folders)
    ~TMain();
    TMain(const TMain&) = delete;
    TMain& operator=(const TMain&) = delete;

    TInstallContext& Context;  // the run's context, handed to every object the commands make
    // The running command's choices, handed to each connect (ConnectTarget): the connection a "-web"
    // command names (empty: the active one), and whether a bulk installation runs (either bulkinstall
    // command).
    std::string NamedConnection;
    bool BulkInstall = false;
    TConnectTarget ConnectTarget() const { return {NamedConnection, BulkInstall}; }
    std::unique_ptr<TInItApp> Welcome;
    std::unique_ptr<TConfig> Config;
    std::unique_ptr<TGitManager> git;
    std::unique_ptr<TInstallation> inst;
    std::unique_ptr<TPatchInstallation> pinst;
    std::unique_ptr<TUnIstallation> unst;
    std::unique_ptr<TDbConnect> database;

    // ---- start-up and command loop (VuVurizuruv18.cpp)
    void InitFolders();
    // Makes the plug-in and download folders InitFolders named; one that cannot be made raises.
    void MakeFolders();
    void InitSessionGlobals();
    void ShowWelcome();
    // Reads the settings, takes the first command (the arguments, or one console line) and runs the loop.
    void SetApplication(const std::vector<std::string>& arguments);
    // Dispatches lines until "quit" or the end of the console input; starts with `line`.
    void CommandLoop(std::string line);
    void parseCommand(const std::string& Command);
    void ListReleases(const std::string& version);  // the releases of the version folder `version`
    void ListPlugins();
    void InitObj();
    void DestroyObj();
    void HandleQuitCommand(const std::string& Command);
    // Whether the command just dispatched ends with the prompt alone (no empty line before it).
    bool PromptOnly = false;

    // ---- configuration commands (VuVurizuruv18_Config.cpp)
    void HandleAllConfigCommand(const std::string& Command, bool bSkipReadCmd);
    // Makes `connection` the active connection ("config set", its question skipped), as the commands that
    // work on another connection for a while do.
    void SwitchActiveConnection(const std::string& connection);
    void HandleConfigCommand();
    void HandleDebug();

    // ---- help and list commands (VuVurizuruv18_Help.cpp)
    void HandleHelpCommand();
    // "plugin": the plugin list; "release": the releases of the version folder `version`.
    void HandleListCommand(const std::string& res, const std::string& version = std::string());

    // ---- release installation commands and install handlers (VuVurizuruv18_Install.cpp)
    // "install ..." (a plugin in quotes, or a release); a failure that stops it is reported with the
    // release the settings record as installed.
    void InstallCommand(const std::string& Command);
    void InstallLine(const std::string& Command);
    void UpgradeCommand(const std::string& Command);      // "upgrade <version> [latest]"
    void BulkInstallCommand(const std::string& Command);  // "bulkinstall <file>.txt"
    // The lines of the file the command names ("" lines when it cannot be found; see the messages).
    std::vector<std::string> ReadCommandListFile(const std::string& line, bool& found);
    // Downloads and installs the release entry or the plugin `Plugin` (a plugin with its summary); answers
    // what came of it. The working folder's lock and the schema are checked first.
    TInstallResult HandleInstallationCommand(TInstallKind kind, const std::string& Plugin);
    // The structures of the release entry `patch` alone, downloaded first when `pullStructures` is set.
    TInstallResult HandleStructureInstallation(const std::string& patch, bool pullStructures);
    void IIsStatus();
    int findpatchindex(const std::string& patch);
    int findLatestPatchAccordingToVersion(const std::string& Version);
    static int findindex(const std::vector<std::string>& MyArray, const std::string& Mystring);
    static int ExtractPatchNumber(const std::string& str);
    void findfolder(const std::string& sourcepath, const std::string& destpath);
    bool SearchCommand(const std::string& Cmd);

    // ---- plugin uninstall: connects the active application and removes the plugin `Plugin`
    void HandleUnInstallationCommand(const std::string& Plugin);

    // ---- structure-only installations (VuVurizuruv18_Web.cpp)
    void StructureOnlyCommand(const std::string& Command);  // every line that contains "-web"
    // What the items of a "-web" install line name (items 2 to 6; the first is the command word).
    struct TWebLine {
        std::string Version;      // item 2
        std::string FromRelease;  // item 3 (the release of a single install)
        std::string ToRelease;    // item 4 ("-web" in a single install)
        std::string Connection;   // the connection after "-web"; empty: none named
        bool Range = false;       // a range of releases
    };
    // Items of a line split at blanks (each blank separates; double quotes enclose one item).
    static std::vector<std::string> SplitWebLine(const std::string& line);
    static TWebLine ParseWebItems(const std::vector<std::string>& items);
    // The line without its "-web" items (any case), commas turned into blanks.
    static std::string RemoveWebTokens(const std::string& line);
    // The install line of a bulk list with "-web" put before the connection it names: the fourth item of
    // a line of four, before the last item of a longer line, appended to a shorter one; commas turned
    // into blanks.
    static std::string InsertWebToken(const std::string& line);

    // ---- release promotion (VuVurizuruv18_Promote.cpp)
    void handlereleasecommand(const std::string& Command);
};

// The main object of the running program (set by the program's entry).
extern TMain* MainObject;

// The program (VuVurizuruv18.cpp): makes the main object on `Context`, opens the run log, greets, reads the
// settings and runs the command loop on the arguments (each followed by one blank) or on the console's lines
// until "quit" or the end of the console input. Answers the exit status of the run (0 when every command
// succeeded, else 1).
int RunInstaller(TInstallContext& Context, const std::vector<std::string>& arguments);

// Which command a console line is, by the interpreter's tests in their fixed order (VuVurizuruv18.cpp).
enum class TCommandKind {
    Empty,
    Echo,
    Debug,
    Show,
    Quit,
    Help,
    Config,
    List,
    StructureOnly,  // contains "-web"
    Password,
    Uninstall,
    Promote,
    Upgrade,
    BulkInstall,
    Install,
    Unrecognised
};
TCommandKind ClassifyCommand(const std::string& Command);

// The end of a summary line of `entry` (VuVurizuruv18_Install.cpp): " installation completed without
// errors." (true), or the number of failed items (false; the run is marked failed and the log told).
bool WriteSummaryOutcome(TInstallContext& Context, int failures, const std::string& entry);
