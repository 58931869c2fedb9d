// The release installation commands ("install", "upgrade", "bulkinstall"), the install handlers and the
// release lookups of the main object.
#include "installer/VuVurizuruv18.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>

#include "foundation/uQoLog.h"
#include "installer/InstallContext.h"
#include "installer/uConfig.h"
#include "installer/uDbConnect.h"
#include "installer/uGitManager.h"
#include "installer/uInItApp.h"
#include "installer/uInstallation.h"
#include "installer/uPatchInstallation.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Regex.h"
#include "platform/StringList.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

const char* const kUnrecognized =
    "Error: Unrecognized command. Type 'h' or 'help' for a list of available commands.";

// The line with every "install" (any case) removed, lower-cased and trimmed.
std::string WithoutInstallWord(const std::string& line) {
    return Trim(StringReplace(LowerCase(line), "install", "", rfReplaceAll | rfIgnoreCase));
}

std::string Collapse(const std::string& path) {
    static const TRegEx runs("\\\\+");
    return runs.Replace(path, "\\");
}

// How the release step of one command writes its lines.
enum class TStepVariant { First, Next, Upgrade };

std::string CurrentEntry(TInstallContext& Context) {
    return Context.CurrentVersion + "/" + Context.CurrentRelease;
}

void PrintCurrentlyInstalled(TInstallContext& Context) {
    WriteTextLine();
    WriteText("Currently installed : ");
    ::WriteColored(CurrentEntry(Context), clValue);
    WriteInstallerLog("Your current applied release is : " + CurrentEntry(Context));
    WriteTextLine();
    WriteTextLine();
}

void PrintDowngradeRefusal(TInstallContext& Context, const std::string& entry) {
    MarkRunFailed(Context);
    WriteTextLine();
    WriteText("You have applied ");
    ::WriteColored(entry, clProgress);
    WriteTextLine();
    WriteText(" already.");
    WriteTextLine();
    ::WriteColored("downgrade installation cannot be done", clError);
    WriteInstallerLog(entry + " is already applied. so downgrade is not possible");
    WriteTextLine();
}

void PrintImportantInstructions(TInstallContext& Context) {
    if (Context.ImportantInstructions.Count() == 0) return;
    WriteTextLine();
    WriteTextLine("Important Instruction :-");
    for (int i = 0; i < Context.ImportantInstructions.Count(); ++i)
        WriteTextLine("    -" + Context.ImportantInstructions[i]);
    WriteTextLine();
}

// The summary line of a release that ended with failed items.
void PrintNotRecorded(const std::string& entry, int failures) {
    const std::string text = entry + " was not recorded as installed: " + IntToStr(failures) +
                             " failed items; fix the cause and run the install again";
    ::WriteColored(text, clError);
    WriteTextLine();
    WriteInstallerLog(text);
}

// Installs one release entry and records it as the current release. False when the installation of the
// range has to stop: the release could not be downloaded whole, its connection could not be made, or it
// ended with failed items (it is then not recorded).
bool ReleaseStep(TMain& main, const std::string& entry, TStepVariant variant) {
    TInstallContext& Context = main.Context;
    WriteTextLine();
    WriteText("Installing ");
    ::WriteColored(entry, clProgress);
    WriteTextLine();
    if (variant == TStepVariant::First) WriteInstallerLog("Installing " + entry);
    WriteTextLine();

    const TInstallResult result = main.HandleInstallationCommand(TInstallKind::Release, entry);
    for (const std::string& instruction : result.instructions) Context.ImportantInstructions.Add(instruction);
    if (result.outcome == TInstallOutcome::NotBegun || result.outcome == TInstallOutcome::NotDownloaded)
        return false;  // said, and counted as the run's failure
    if (result.outcome == TInstallOutcome::NotConnected) {
        // Nothing of this release ran; a later one recorded on top of it would skip it for good.
        MarkRunFailed(Context);
        return false;
    }
    if (result.failures > 0) {
        // A release with failed items is not recorded: the recorded release stays the last whole one, so
        // that the next install command runs this one again from its start.
        WriteTextLine(" INSTALLATION SUMMARY  ");
        WriteTextLine("=======================");
        WriteText("  -");
        ::WriteColored(entry, clHeading);
        WriteSummaryOutcome(Context, result.failures, entry);
        WriteTextLine();
        PrintNotRecorded(entry, result.failures);
        PrintImportantInstructions(Context);
        return false;
    }
    const std::vector<std::string> items = SplitItems(entry, '/');
    const std::string version = variant == TStepVariant::First ? "Version " + ItemAt(items, 1)
                                                               : ItemAt(items, 0) + " " + ItemAt(items, 1);
    if (!main.Config) main.Config = std::make_unique<TConfig>(Context);
    main.Config->updatecurrentpatch(version, ItemAt(items, 2));

    WriteTextLine(" INSTALLATION SUMMARY  ");
    WriteTextLine("=======================");
    WriteText("  -");
    ::WriteColored(entry, clHeading);
    WriteSummaryOutcome(Context, 0, entry);
    if (variant == TStepVariant::First)
        WriteInstallerLog(" installation completed without errors for " + entry);
    WriteTextLine();
    if (variant == TStepVariant::Next) WriteTextLine();
    PrintImportantInstructions(Context);
    return true;
}

// Install steps from the "Currently installed" line on: the web server question and the releases after
// the current one up to the release entry `selected`. The summaries list the instructions of this command
// only.
void InstallUpToSelected(TMain& main, const std::string& selected) {
    TInstallContext& Context = main.Context;
    Context.ImportantInstructions.Clear();
    const int current = main.findpatchindex(CurrentEntry(Context));
    const int target = main.findpatchindex(selected);
    if (target < current) {
        PrintDowngradeRefusal(Context, selected);
        return;
    }
    main.Config = std::make_unique<TConfig>(Context);
    PrintCurrentlyInstalled(Context);
    main.IIsStatus();
    if (target == current && current != -1) {
        WriteTextLine(selected + " is already installed; nothing was done.");
        WriteInstallerLog(selected + " is already installed; nothing was done.");
    }
    if (current == -1) {
        for (int index = 0; index <= target; ++index)
            if (!ReleaseStep(main, Context.ReleaseList[index], TStepVariant::First)) break;
    } else {
        if (target - current > 2) {
            const std::string text =
                "Installing Releases from Release" + CurrentEntry(Context) + " to " + selected;
            ::WriteColored(text, clProgress);
            WriteInstallerLog(text);
            WriteTextLine();
        }
        for (int index = current + 1; index <= target; ++index)
            if (!ReleaseStep(main, Context.ReleaseList[index], TStepVariant::Next)) break;
    }
    main.Config.reset();
}

// A plugin named in double quotes as the only argument: installed, true. Otherwise false; a quoted name
// the repository does not have is reported.
bool InstallQuotedPlugin(TMain& main, const std::string& line) {
    TInstallContext& Context = main.Context;
    if (SplitItems(line).size() != 2) return false;
    const std::string wanted = Unquote(WithoutInstallWord(line));
    const std::string plugin = FindPluginName(Context, wanted);
    if (plugin.empty()) {
        if (!wanted.empty()) {
            WriteTextLine();
            ReportCommandError(Context, "The plugin \"" + ItemAt(SplitItems(line), 1) +
                                            "\" is not in the repository; nothing is installed.");
        }
        return false;
    }
    main.HandleInstallationCommand(TInstallKind::Plugin, plugin);
    return true;
}

// True when the install ends here: `version` comes before the installed version in the repository's list
// and its folder holds the release `release` (the downgrade refusal is given), or that folder's listing
// failed (it was reported).
bool RefuseOlderVersionRelease(TInstallContext& Context, const std::string& version,
                               const std::string& release) {
    const auto position = [&](const std::string& name) {
        return std::find_if(Context.VersionList.begin(), Context.VersionList.end(),
                            [&](const std::string& listed) { return SameText(listed, name); });
    };
    const auto installed = position(Context.CurrentVersion);
    if (installed == Context.VersionList.end() || position(version) >= installed) return false;
    std::vector<std::string> names;
    if (!TGitManager(Context).ListReleaseNames(version, names)) return true;
    const auto named = std::find_if(names.begin(), names.end(),
                                    [&](const std::string& name) { return SameText(name, release); });
    if (named == names.end()) return false;
    PrintDowngradeRefusal(Context, version + "/" + *named);
    return true;
}

// Looks up the version number `versionNumber` and the release `release`: the release entry in the list's
// spelling, or "" (after saying which is missing) when either is not in the repository.
std::string SelectRelease(TInstallContext& Context, const std::string& versionNumber,
                          const std::string& release) {
    if (Trim(versionNumber).empty()) {
        WriteTextLine();
        ReportCommandError(Context,
                           "The install command names no version and release; nothing is installed.");
        return {};
    }
    const std::string versionName = Trim("Version " + versionNumber);
    bool listingFailed = false;
    const std::string version = FindVersionName(Context, versionName, &listingFailed);
    // A listing that failed was reported as such; the repository's versions are then unknown.
    if (version.empty() && listingFailed) return {};
    if (version.empty()) {
        WriteTextLine();
        ReportCommandError(
            Context, versionName +
                         (Context.VersionList.empty() ? " was not found: the repository lists no versions"
                                                      : " is not in the repository") +
                         "; nothing is installed.");
        return {};
    }
    const std::string entry = FindReleaseName(Context, versionName + "/" + release);
    // The release list starts at the installed version: a release of an older version is a downgrade.
    if (entry.empty() && !RefuseOlderVersionRelease(Context, version, release)) {
        WriteTextLine();
        ReportCommandError(Context, (release.empty() ? std::string("No release") : release) +
                                        " is not a release of " + version +
                                        " in the repository; nothing is installed.");
    }
    return entry;
}

// A failure that stopped an install command (a file that could not be written, say), with what the settings
// file records as installed on the active connection: the release the next install goes on from. The
// current release is taken again from the file, which a failure after the record's write may have left
// ahead of it.
std::string WithRecordedRelease(TInstallContext& Context, const std::string& failure) {
    std::string recorded;
    try {
        TConfig(Context).ReadRecordedRelease();
        recorded = "the recorded release of " + Context.ActiveApp + " is " + CurrentEntry(Context);
    } catch (const std::exception& e) {
        recorded = "what is recorded as installed cannot be read: " + std::string(e.what());
    }
    return failure + "; " + recorded;
}

void MakeObjects(TMain& main) {
    TInstallContext& Context = main.Context;
    if (!main.git) main.git = std::make_unique<TGitManager>(Context);
    if (!main.database) main.database = std::make_unique<TDbConnect>(Context);
    if (!main.pinst) main.pinst = std::make_unique<TPatchInstallation>(Context);
}

// The download of a release or plugin failed: nothing of it is installed or recorded.
TInstallResult ReportNotInstalled(TInstallContext& Context, TInstallKind kind, const std::string& what) {
    MarkRunFailed(Context);
    WriteTextLine();
    // A release's range stops here: the operator is told where the next install goes on from.
    const std::string recorded =
        kind == TInstallKind::Plugin
            ? std::string()
            : " The recorded release of " + Context.ActiveApp + " is " + CurrentEntry(Context) + ".";
    ::WriteColored("    - " + what +
                       " was not installed: its files could not be downloaded whole. The installation "
                       "stops here." +
                       recorded,
                   clError);
    WriteTextLine();
    WriteInstallerLog(what + " not installed: download failed");
    WriteTextLine();
    return {TInstallOutcome::NotDownloaded};
}

}  // namespace

// ------------------------------------------------------------------------------------ install commands

bool WriteSummaryOutcome(TInstallContext& Context, int failures, const std::string& entry) {
    if (failures == 0) {
        WriteText(" installation completed without errors.");
        return true;
    }
    // Failed items were reported one by one above; the summary does not call them a success.
    MarkRunFailed(Context);
    const std::string text = " installation completed with " + IntToStr(failures) +
                             (failures == 1 ? " failed item" : " failed items") + "; see the messages above.";
    WriteText(text);
    WriteInstallerLog(text + " (" + entry + ")");
    return false;
}

void TMain::InstallCommand(const std::string& Command) {
    try {
        InstallLine(Command);
    } catch (const TCommandFailed&) {
        MarkRunFailed(Context);  // said where it happened
    } catch (const std::exception& e) {
        WriteTextLine();
        ReportCommandError(Context, WithRecordedRelease(Context, e.what()));
    }
}

void TMain::InstallLine(const std::string& Command) {
    // A deployment that takes no install is refused before anything of the repository is listed.
    if (Pos("install", Command) > 0) {
        MakeObjects(*this);
        if (database->RefuseDeploymentBeforeWork(ConnectTarget())) return;
    }
    if (InstallQuotedPlugin(*this, Command)) return;
    if (Pos("install", Command) == 0) {
        // Command words are lower case: an upper-case line installs nothing, and says so.
        WriteTextLine();
        ReportCommandError(Context,
                           "\"" + Trim(Command) +
                               "\" is no install command: the word install is written in lower case; " +
                               "nothing is installed.");
        return;
    }
    const std::vector<std::string> items = SplitItems(Command);
    if (items.size() == 2) {
        WriteTextLine();
        ::WriteColored(kUnrecognized, clError);
        WriteTextLine();
        throw TCommandFailed{"an install command names a version without a release"};
    }
    if (items.size() > 3) {
        // A bulk list line names its connection as the fourth word: typed here, the same line must not
        // install on the active connection instead.
        const std::vector<std::string> extra(items.begin() + 3, items.end());
        WriteTextLine();
        ReportCommandError(Context,
                           JoinStrings(extra, " ") +
                               " is not part of the install command; name a connection with -web or in a "
                               "bulkinstall list; nothing is installed");
        return;
    }
    const std::string selected = SelectRelease(Context, ItemAt(items, 1), ItemAt(items, 2));
    if (!selected.empty()) InstallUpToSelected(*this, selected);
}

void TMain::UpgradeCommand(const std::string& Command) {
    Context.ImportantInstructions.Clear();
    try {
        const std::vector<std::string> items = SplitItems(Command);
        const std::string wanted = "Version " + ItemAt(items, 1);
        if (!git) git = std::make_unique<TGitManager>(Context);
        if (Context.VersionList.empty()) git->initversion();
        if (Context.ReleaseList.empty()) git->createPatchArray();
        bool any = false;
        const std::vector<std::string> versions = Context.VersionList;
        for (const std::string& version : versions) {
            if (!SameText(version, wanted)) continue;
            any = true;
            const int current = findpatchindex(CurrentEntry(Context));
            const int target = ContainsText(Command, "latest") ? findLatestPatchAccordingToVersion(version)
                                                               : findpatchindex(version + "/main");
            PrintCurrentlyInstalled(Context);
            IIsStatus();
            for (int index = current + 1;
                 index <= target && index < static_cast<int>(Context.ReleaseList.size()); ++index)
                if (!ReleaseStep(*this, Context.ReleaseList[index], TStepVariant::Upgrade)) break;
        }
        if (!any) {
            WriteTextLine();
            WriteTextLine(kUnrecognized);
            throw TCommandFailed{"the version to upgrade to is not in the repository"};
        }
    } catch (const TCommandFailed&) {
        MarkRunFailed(Context);  // said where it happened
    } catch (const std::exception& e) {
        ReportCommandError(Context, WithRecordedRelease(Context, e.what()));
    }
}

void TMain::BulkInstallCommand(const std::string& Command) {
    const std::string active = Context.ActiveApp;
    BulkInstall = true;
    auto restore = [&] { SwitchActiveConnection(active); };
    std::exception_ptr failure;
    try {
        bool found = false;
        const std::vector<std::string> lines = ReadCommandListFile(Command, found);
        int number = 0;
        for (const std::string& line : lines) {
            ++number;
            try {
                const std::vector<std::string> items = SplitItems(line);
                bool release =
                    !InstallQuotedPlugin(*this, line) && ContainsText(line, "install") && items.size() >= 3;
                if (release && items.size() > 3 && !ConnectionHasSettings(Context, items[3])) {
                    // Never the active connection in place of one that does not exist.
                    WriteTextLine();
                    ReportCommandError(Context,
                                       "The connection " + items[3] +
                                           " is unknown: appsetting.config has no settings for it; " +
                                           "nothing is installed for \"" + line + "\".");
                    release = false;
                }
                std::string selected;
                if (release) {
                    SwitchActiveConnection(items.size() == 3 ? active : LowerCase(items[3]));
                    selected = SelectRelease(Context, items[1], items[2]);
                }
                if (!selected.empty()) {
                    const int current = findpatchindex(CurrentEntry(Context));
                    const int target = findpatchindex(selected);
                    if (target < current) {
                        PrintDowngradeRefusal(Context, selected);
                    } else {
                        WriteTextLine();
                        WriteText("Processing command : ");
                        ::WriteColored(line, clValue);
                        WriteTextLine();
                        InstallUpToSelected(*this, selected);
                    }
                }
            } catch (...) {
                failure = std::current_exception();
            }
            restore();
            WriteTextLine("** Install command " + IntToStr(number) + " completed.");
            WriteTextLine(" ");
            if (failure) break;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    BulkInstall = false;
    restore();
    if (failure) std::rethrow_exception(failure);
}

std::vector<std::string> TMain::ReadCommandListFile(const std::string& line, bool& found) {
    found = false;
    std::string name;
    const int blank = Pos(" ", line);
    if (blank == 0) {
        ::WriteColored("Invalid command. Filename not found.", clError);
        WriteTextLine();
        name = Trim(line);
    } else {
        name = Trim(Copy(line, blank + 1, MaxInt));
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
            name = name.substr(1, name.size() - 2);
    }
    const std::string path =
        ExpandFileName(name, Context.WorkingFolder.empty() ? CurrentDir() : Context.WorkingFolder);
    if (!FileExists(path)) {
        MarkRunFailed(Context);
        ::WriteColored("Error: File not found " + name, clError);
        WriteTextLine();
        return {};
    }
    TStringList list;
    list.LoadFromFile(path);
    found = true;
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
    return lines;
}

// ------------------------------------------------------------------------------------ install handlers

TInstallResult TMain::HandleInstallationCommand(TInstallKind kind, const std::string& Plugin) {
    if (!LockWorkingFolder(Context)) return {TInstallOutcome::NotBegun};
    MakeObjects(*this);
    // A deployment that takes no install (unfinished, or enciphered with another key) is refused before
    // anything of the release or plugin is fetched.
    const TConnectTarget target = ConnectTarget();
    if (database->RefuseDeploymentBeforeWork(target)) return {TInstallOutcome::NotBegun};
    if (!git->pullfromgit(kind, Plugin))
        return ReportNotInstalled(Context, kind,
                                  (kind == TInstallKind::Plugin ? "The plugin " : "The release ") + Plugin);
    if (kind == TInstallKind::Release) {
        const TInstallResult result = pinst->databaseConnectivity(Plugin, TInstallMode::Full, target);
        WriteTextLine();
        return result;
    }
    inst = std::make_unique<TInstallation>(Context, Plugin);
    TInstallResult result{TInstallOutcome::Installed, inst->InstallPlugin()};
    // One link connects the run's session for the pipeline and for plugins alike (ApplicationLink).
    if (!ApplicationLink(Context).DatabaseConnection(target)) {
        // The database steps did not run: no summary that calls this a success.
        MarkRunFailed(Context);
        WriteText("  -");
        ::WriteColored(Plugin, clHeading);
        ::WriteColored(" was not installed completely: the application's database could not be connected.",
                       clError);
        WriteTextLine();
        result.outcome = TInstallOutcome::NotConnected;
        return result;
    }
    result.failures += database->installOperation(Plugin, result.failures);
    WriteTextLine(" INSTALLATION SUMMARY  ");
    WriteTextLine("=======================");
    WriteTextLine();
    WriteText("  -");
    ::WriteColored(Plugin, clHeading);
    WriteSummaryOutcome(Context, result.failures, Plugin);
    WriteTextLine();
    return result;
}

TInstallResult TMain::HandleStructureInstallation(const std::string& patch, bool pullStructures) {
    if (!LockWorkingFolder(Context)) return {TInstallOutcome::NotBegun};
    MakeObjects(*this);
    const TConnectTarget target = ConnectTarget();
    if (database->RefuseDeploymentBeforeWork(target)) return {TInstallOutcome::NotBegun};
    if (pullStructures && !git->pullStructuresfromgit(patch))
        return ReportNotInstalled(Context, TInstallKind::Release, "The release " + patch);
    return pinst->databaseConnectivity(patch, TInstallMode::Structure, target);
}

void TMain::IIsStatus() {
    if (!IsIISRunning()) return;
    WriteText("IIS Status : ");
    ::WriteColored("Running", clValue);
    WriteTextLine();
    WriteInstallerLog("IIS Status : Running");
    OfferWebServerStop(Context, Welcome ? Welcome->StopWaitSeconds : 15, 0);
}

// ------------------------------------------------------------------------------------ lookups

int TMain::findpatchindex(const std::string& patch) {
    return findindex(Context.ReleaseList, patch);
}

int TMain::findLatestPatchAccordingToVersion(const std::string& Version) {
    const std::string prefix = Version + "/";
    for (int i = static_cast<int>(Context.ReleaseList.size()) - 1; i >= 0; --i)
        if (StartsText(prefix, Context.ReleaseList[i])) return i;
    return -1;
}

int TMain::findindex(const std::vector<std::string>& MyArray, const std::string& Mystring) {
    const std::string wanted = LowerCase(Mystring);
    for (std::size_t i = 0; i < MyArray.size(); ++i)
        if (LowerCase(MyArray[i]) == wanted) return static_cast<int>(i);
    return -1;
}

int TMain::ExtractPatchNumber(const std::string& str) {
    return StrToInt(Copy(str, 8, MaxInt));
}

void TMain::findfolder(const std::string& sourcepath, const std::string& destpath) {
    const std::string source = Collapse(sourcepath);
    const std::string dest = Collapse(destpath);
    for (const std::string& name : ListFiles(source)) {
        const std::string target = Collapse(dest + "\\" + name);
        if (!CopyFile(Collapse(source + "\\" + name), target, true))
            throw EInOutError("Unable to copy " + source + "\\" + name + " to " + target);
    }
    for (const std::string& sub : ListDirectories(source)) {
        const std::string target = Collapse(dest + "\\" + sub);
        if (!FileExists(target) && !ForceDirectories(target))
            throw EInOutError("Unable to create the folder " + target);
        findfolder(source + "\\" + sub, target);
    }
}

bool TMain::SearchCommand(const std::string& Cmd) {
    static const char* const kCommands[] = {"VuVurizuruv/help", "VuVurizuruv/list",
                                            "VuVurizuruv/listpatch <version>", "VuVurizuruv/config"};
    const std::string lower = LowerCase(Cmd);
    for (const char* command : kCommands)
        if (lower == LowerCase(command)) return true;
    return false;
}
