// The installer console's entry: the main object, start-up, the command loop, the command interpreter and
// the commands it carries out itself (echo, debug, show current release, quit, set password, the list and
// uninstall selections).
#include "installer/VuVurizuruv18.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "foundation/uAES.h"
#include "foundation/uQoLog.h"
#include "installer/InstallContext.h"
#include "installer/uConfig.h"
#include "installer/uDbConnect.h"
#include "installer/uGitManager.h"
#include "installer/uInItApp.h"
#include "installer/uInstallation.h"
#include "installer/uPatchInstallation.h"
#include "installer/uUnIstallation.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Paths.h"
#include "platform/Strings.h"

using namespace platform;

TMain* MainObject = nullptr;

namespace {

const char* const kPrompt = "VuVurizuruv> ";
const char* const kFarewell = "Thank's for using zantro installer...!!!";
const char* const kUnrecognized =
    "Error: Unrecognized command. Type 'h' or 'help' for a list of available commands.";

// The folder the installer works in: the working folder when one is fixed, else the current directory.
std::string CurrentFolder(TInstallContext& Context) {
    return IncludeTrailingPathDelimiter(Context.WorkingFolder.empty() ? CurrentDir() : Context.WorkingFolder);
}

bool Contains(const std::string& lowerLine, const char* word) {
    return lowerLine.find(word) != std::string::npos;
}

// The unrecognised-command answer: an empty line and the line, plain or in light red. `failed`: the line
// answers a command that was not understood, which a script must see in the exit status.
void PrintUnrecognised(TInstallContext& Context, bool colored, bool failed = true) {
    if (failed) MarkRunFailed(Context);
    WriteTextLine();
    if (colored) {
        ::WriteColored(kUnrecognized, clError);
        WriteTextLine();
    } else {
        WriteTextLine(kUnrecognized);
    }
}

void SwitchDebug(const std::string& lowerLine) {
    if (Contains(lowerLine, "on")) {
        DebugMode = true;
        WriteTextLine("Debug mode Enabled");
    } else if (Contains(lowerLine, "off")) {
        DebugMode = false;
        WriteTextLine("Debug mode Disabled");
    } else {
        WriteTextLine("Invalid Input");
    }
}

void ShowCurrentRelease(TInstallContext& Context, const std::string& lowerLine) {
    if (!Contains(lowerLine, "current") || !Contains(lowerLine, "release")) return;
    WriteTextLine();
    WriteText("Current Version : ");
    ::WriteColored(Context.CurrentVersion, clValue);
    WriteTextLine();
    WriteText("Current Release   : ");
    ::WriteColored(Context.CurrentRelease, clValue);
    WriteTextLine();
}

[[noreturn]] void Quit(TInstallContext& Context) {
    ::WriteColored(kFarewell, clProgress);
    WriteTextLine();
    WriteTextLine();
    try {
        FlushInstallerLog();
    } catch (const std::exception& e) {
        ReportCommandError(Context, e.what());
    }
    FreeInstallerLog();
    ::WriteColored(kFarewell, clProgress);
    WriteTextLine();
    std::cout.flush();
    std::fflush(stdout);
    std::exit(RunExitStatus(Context));
}

void ListSelection(TMain& owner, const std::string& Command) {
    TInstallContext& Context = owner.Context;
    const std::string lower = LowerCase(Command);
    if (Contains(lower, "plugins")) {
        if (!owner.git) owner.git = std::make_unique<TGitManager>(Context);
        if (Context.PluginList.empty()) owner.git->initplugin();
        owner.HandleListCommand("plugin");
    } else if (Contains(lower, "versions")) {
        if (!owner.git) owner.git = std::make_unique<TGitManager>(Context);
        if (Context.VersionList.empty() && !owner.git->createVersionArray())
            return;  // reported; an empty list would say otherwise
        try {
            owner.git->listOfVersions();
        } catch (const std::exception&) {
            PrintUnrecognised(Context, false);
        }
    } else if (Contains(lower, "release")) {
        if (!owner.git) owner.git = std::make_unique<TGitManager>(Context);
        if (!owner.git->initversion()) return;  // reported
        const std::string requested = "Version " + Trim(Copy(Command, 13));
        bool found = false;
        const std::vector<std::string> versions = Context.VersionList;
        for (const std::string& version : versions) {
            if (!SameText(requested, version)) continue;
            found = true;
            WriteTextLine();
            owner.HandleListCommand("release", version);
        }
        if (!found) PrintUnrecognised(Context, false);
    } else {
        PrintUnrecognised(Context, false);
    }
}

void SetPasswordCommand(TMain& owner) {
    TInstallContext& Context = owner.Context;
    WriteTextLine();
    WriteTextLine("Do you want to change password ?");
    WriteTextLine("Please give response in 'y' or 'n' only.");
    if (LowerCase(ReadAnswer(Context, "the password change")) != "y") {
        PrintUnrecognised(Context, true, false);
        return;
    }
    WriteTextLine();
    WriteTextLine("Admin privileges are required. Please enter the current admin password to proceed.");
    if (ReadConsoleSecret() != Context.AdminPassword) {
        WriteTextLine();
        WriteTextLine(
            "The Admin password is incorrect. Please enter the correct password to proceed with the update.");
        return;
    }
    WriteTextLine();
    WriteTextLine("Please enter the new password to complete the update.");
    WriteInstallerLog("Current password is corect.");
    WriteInstallerLog("Validtion successfull");
    const std::string newPassword = ReadConsoleSecret();
    if (newPassword.empty()) {
        WriteTextLine();
        ::WriteColored("The new admin password cannot be empty. The admin password has not been changed.",
                       clError);
        WriteTextLine();
        return;
    }
    if (!owner.Config) owner.Config = std::make_unique<TConfig>(Context);
    owner.Config->changeadminpassword(EncryptFldValue(newPassword, "t"));
    owner.Config->readReleasePasswordandGitUrl();
    WriteTextLine();
    if (Context.AdminPassword != newPassword) {
        // the settings file could not be written: the stored password is still the old one
        ::WriteColored("The admin password could not be changed in appsetting.config.", clError);
        WriteTextLine();
        return;
    }
    ::WriteColored("Admin password changed successfully..!", clValue);
    WriteTextLine();
}

// The name of the installed plugin `name` (compared ignoring case) as "plugininfo.dat" records it; "" when
// the record has no such plugin.
std::string InstalledPluginName(TInstallContext& Context, const std::string& name) {
    if (!FileExists(PluginInfoPath(Context))) return {};
    const std::string text = ReadPluginInfoText(Context);
    if (Trim(text).size() < 10) return {};  // too short to record a plugin, as the uninstall itself takes it
    TJSONValue doc = ParseJSON(text);
    for (const TJSONValue& entry : PluginEntries(doc))
        if (PluginEntryNamed(entry, name)) return entry["name"].get<std::string>();
    return {};
}

// The plugin is looked up in the installed-plugin record itself: a script that names a plugin the run has
// not listed still uninstalls it, and one that is not installed is told so.
void UninstallSelection(TMain& owner, const std::string& Command) {
    TInstallContext& Context = owner.Context;
    const std::string name = Trim(Copy(Command, 10));
    const std::string plugin = name.empty() ? std::string() : InstalledPluginName(Context, name);
    if (plugin.empty()) {
        WriteTextLine();
        ReportCommandError(Context, "Plugin " + name + " is not installed");
        return;
    }
    owner.HandleUnInstallationCommand(plugin);
}

// The first command made of the program's arguments: the arguments joined by one blank. A blank after the
// last would make "qoinstall help" no help command, which its own answer tells the operator to type.
std::string ArgumentsLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& argument : arguments) line += (line.empty() ? "" : " ") + argument;
    return line;
}

// The start-up error handler: the message, Enter, the log line, then the command loop. Settings that
// cannot be read end the program there: no command runs on them.
void HandleStartUpError(TMain& owner, const std::string& message, bool settingsBroken) {
    TInstallContext& Context = owner.Context;
    MarkRunFailed(Context);
    WriteTextLine("Error :" + message);
    std::string discarded;
    if (!InstallerConsole().ReadLine(discarded)) return;
    try {
        WriteInstallerLog("Error : " + message);
    } catch (...) {
        // a log that cannot be written does not stop the console
    }
    if (settingsBroken) return;
    WriteTextLine();
    WriteText(kPrompt);
    if (!InstallerConsole().ReadLine(Context.CommandLine)) return;
    owner.CommandLoop(Context.CommandLine);
}

}  // namespace

TMain::TMain(TInstallContext& context) : Context(context) {
    InitFolders();
}

TMain::~TMain() {
    Welcome.reset();
    Config.reset();
    git.reset();
    inst.reset();
    pinst.reset();
    database.reset();
}

void TMain::InitFolders() {
    const std::string folder = CurrentFolder(Context);
    Context.PluginFolder = folder + "QoPlugins" + PathDelim;
    Context.DownloadFolder = folder + "ZantroReleases" + PathDelim;
    // Without its working folders the installer cannot run at all: a name another file holds is told at
    // once; the folders themselves are made once there are settings (MakeFolders).
    for (const std::string& folder : {Context.PluginFolder, Context.DownloadFolder}) {
        const std::string path = ExcludeTrailingPathDelimiter(folder);
        if (FileExists(path)) throw EInOutError("Unable to create the folder " + folder);
    }
    BulkInstall = false;
}

void TMain::MakeFolders() {
    for (const std::string& folder : {Context.PluginFolder, Context.DownloadFolder})
        if (!ForceDirectories(folder)) throw EInOutError("Unable to create the folder " + folder);
}

void TMain::InitSessionGlobals() {
    NamedConnection.clear();
    Context.ProjectName.clear();
    Context.WorkingFolder = CurrentFolder(Context);
}

void TMain::ShowWelcome() {
    InitSessionGlobals();
    Welcome = std::make_unique<TInItApp>(Context);
    Welcome->WelcomeUser();
    // The settings' access tokens and admin password, and the records of the deployment, are enciphered
    // with this key: one every delivered copy holds is no secret.
    if (FieldCipherKeyIsDelivered())
        WriteTextLine(
            "The field cipher uses the delivered key: set QO_FIELD_CIPHER_KEY, the same for every program of "
            "the deployment, before anything is enciphered");
    if (const std::string note = FieldCipherKeyLengthNote(); !note.empty()) WriteTextLine(note);
}

void TMain::SetApplication(const std::vector<std::string>& arguments) {
    if (!Config) Config = std::make_unique<TConfig>(Context);
    Config->readactiveconnection();
    // Made once there are settings: a first start whose dialogue ends unanswered leaves no folders.
    MakeFolders();
    // The one command that runs on settings the program's key does not read: the one that enciphers them
    // with it (a console started without the deployment's key made them with the delivered one).
    const bool rekey =
        arguments.size() == 2 && SameText(arguments[0], "config") && SameText(arguments[1], "rekey");
    if (rekey) Config->RekeySettings();
    Config->readReleasePasswordandGitUrl();
    WriteTextLine();
    WriteText(kPrompt);
    bool haveLine = true;
    if (!arguments.empty() && !rekey) {
        Context.CommandLine = ArgumentsLine(arguments);
    } else {
        haveLine = InstallerConsole().ReadLine(Context.CommandLine);
    }
    if (haveLine) CommandLoop(Context.CommandLine);
    git.reset();
    Config.reset();
}

void TMain::CommandLoop(std::string line) {
    for (;;) {
        bool promptOnly = false;
        try {
            parseCommand(line);
            promptOnly = PromptOnly;
        } catch (const TEndOfInput& end) {
            // The input ended inside the command (a question, a dialogue): the command is not done, and
            // there is no further line to run.
            if (!end.reported) {
                WriteTextLine();
                ReportCommandError(Context, "No answer: " + Trim(line) + " not done");
            }
            MarkRunFailed(Context);
            break;
        } catch (const std::exception& e) {
            // the command stopped on an error it did not report itself; the prompt comes back
            ReportCommandError(Context, e.what());
            promptOnly = false;
        } catch (...) {
            MarkRunFailed(Context);
            promptOnly = false;
        }
        if (!promptOnly) WriteTextLine();
        WriteText(kPrompt);
        if (!InstallerConsole().ReadLine(line)) break;
    }
}

TCommandKind ClassifyCommand(const std::string& Command) {
    const std::string lower = LowerCase(Command);
    const std::string trimmed = Trim(lower);
    const auto startsWith = [&](const char* word) { return StartsText(word, trimmed); };
    if (Command.empty()) return TCommandKind::Empty;
    if (Contains(lower, "echo")) return TCommandKind::Echo;
    if (Contains(lower, "debug")) return TCommandKind::Debug;
    if (Contains(lower, "show")) return TCommandKind::Show;
    if (lower == "quit") return TCommandKind::Quit;
    if (lower == "help" || lower == "h") return TCommandKind::Help;
    if (startsWith("config")) return TCommandKind::Config;
    if (startsWith("list")) return TCommandKind::List;
    if (Contains(lower, "-web")) return TCommandKind::StructureOnly;
    if (Contains(lower, "password")) return TCommandKind::Password;
    if (Command.find("uninstall") != std::string::npos) return TCommandKind::Uninstall;
    if (startsWith("promote")) return TCommandKind::Promote;
    if (startsWith("upgrade")) return TCommandKind::Upgrade;
    if (Contains(lower, "bulkinstall")) return TCommandKind::BulkInstall;
    if (Contains(lower, "install")) return TCommandKind::Install;
    return TCommandKind::Unrecognised;
}

void TMain::parseCommand(const std::string& Command) {
    PromptOnly = false;
    const std::string lower = LowerCase(Command);
    try {
        switch (ClassifyCommand(Command)) {
            case TCommandKind::Empty:
                PromptOnly = true;
                break;
            case TCommandKind::Echo:
                WriteTextLine("echo command found");
                WriteTextLine(Command);
                PromptOnly = true;
                break;
            case TCommandKind::Debug:
                SwitchDebug(lower);
                break;
            case TCommandKind::Show:
                ShowCurrentRelease(Context, lower);
                break;
            case TCommandKind::Quit:
                Quit(Context);
            case TCommandKind::Help:
                HandleHelpCommand();
                break;
            case TCommandKind::Config:
                try {
                    HandleAllConfigCommand(Command, false);
                } catch (const std::exception& e) {
                    WriteTextLine(std::string("Error: ") + e.what());
                    WaitForEnter();
                    throw TCommandFailed{e.what()};
                }
                break;
            case TCommandKind::List:
                ListSelection(*this, Command);
                break;
            case TCommandKind::StructureOnly:
                StructureOnlyCommand(Command);
                break;
            case TCommandKind::Password:
                if (Contains(lower, "set")) SetPasswordCommand(*this);
                break;
            case TCommandKind::Uninstall:
                UninstallSelection(*this, Command);
                break;
            case TCommandKind::Promote:
                handlereleasecommand(Command);
                break;
            case TCommandKind::Upgrade:
                UpgradeCommand(Command);
                break;
            case TCommandKind::BulkInstall:
                BulkInstallCommand(Command);
                break;
            case TCommandKind::Install:
                InstallCommand(Command);
                break;
            case TCommandKind::Unrecognised:
                PrintUnrecognised(Context, true);
                break;
        }
    } catch (const TCommandFailed&) {
        // said where it happened; counted once, here, where the command ends
        MarkRunFailed(Context);
        PromptOnly = false;
    }
}

void TMain::ListReleases(const std::string& version) {
    if (!git) git = std::make_unique<TGitManager>(Context);
    git->listOfPatches(version);
}

void TMain::ListPlugins() {
    git = std::make_unique<TGitManager>(Context);
    git->listOfPlugins();
}

void TMain::InitObj() {}

void TMain::DestroyObj() {}

void TMain::HandleQuitCommand(const std::string&) {}

void TMain::HandleUnInstallationCommand(const std::string& Plugin) {
    if (!LockWorkingFolder(Context)) return;
    if (!unst) unst = std::make_unique<TUnIstallation>(Context);
    if (!database) database = std::make_unique<TDbConnect>(Context);
    // The program's one connecting link makes the session (ApplicationLink). A failed connect is reported
    // there and leaves no provider; the uninstall then removes nothing.
    ApplicationLink(Context).ConnecttoDB(ConnectTarget());
    unst->startUninstallation(Plugin);
}

int RunInstaller(TInstallContext& Context, const std::vector<std::string>& arguments) {
    // An unrecognised command given as the arguments in a folder without settings ("qoinstall --help" in an
    // empty folder) would start the settings dialogue: it is refused before anything is made or written.
    if (!arguments.empty() && FileSize(WorkingFile(Context, "appsetting.config")) <= 0) {
        if (ClassifyCommand(ArgumentsLine(arguments)) == TCommandKind::Unrecognised) {
            PrintUnrecognised(Context, true);
            return RunExitStatus(Context);
        }
    }
    auto program = std::make_unique<TMain>(Context);
    MainObject = program.get();
    try {
        OpenInstallerLog();
        program->ShowWelcome();
        program->SetApplication(arguments);
        WriteTextLine();
    } catch (const TEndOfInput& end) {
        // The settings dialogue of a first start ended with the input: no command can run.
        MarkRunFailed(Context);
        WriteTextLine();
        if (!end.reported) ReportCommandError(Context, end.message);
    } catch (const ESettingsFileError& e) {
        HandleStartUpError(*program, e.what(), true);
    } catch (const std::exception& e) {
        HandleStartUpError(*program, e.what(), false);
    }
    program.reset();
    MainObject = nullptr;
    try {
        FlushInstallerLog();
    } catch (const std::exception& e) {
        ReportCommandError(Context,
                           e.what());  // the run log could not be written (a full disk): said, and a failure
    }
    FreeInstallerLog();
    return RunExitStatus(Context);
}
