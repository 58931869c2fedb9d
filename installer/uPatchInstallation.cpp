// The release installation pipeline: connects the application, copies the release's web, script and VYK
// files, and runs the structures folder of the connected database kind (before-import script, every
// definition file through the structure import, then the other scripts).
#include "installer/uPatchInstallation.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "foundation/uQoLog.h"
#include "installer/InstallContext.h"
#include "installer/uConfig.h"
#include "installer/uDbConnect.h"
#include "installer/uImportStructures.h"
#include "installer/uInstallDbScripts.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Regex.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

std::string Collapse(const std::string& path) {
    static const TRegEx runs("\\\\+");
    return runs.Replace(path, "\\");
}

// The developer studio has its own web, script and structure steps only on version 11.3.
bool DeveloperVersionRule(TInstallContext& Context) {
    return LowerCase(Context.CurrentVersion) == "version 11.3";
}

void ColoredLine(const std::string& text, int color) {
    ::WriteColored(text, color);
    WriteTextLine();
}

// An empty folder setting would send the files to the file-system root: the step is skipped instead.
bool TargetFolderSet(const std::string& destpath, const std::string& setting) {
    if (!Trim(destpath).empty()) return true;
    WriteTextLine("    - The folder setting " + setting +
                  " of this connection is empty; these files are skipped.");
    WriteInstallerLog("No target folder in " + setting + ": files skipped");
    return false;
}

// The parts of a release: the folders below its local folder that a full installation takes, in the order
// it takes them (the VYK parts in the order the release's ZantroVYK folder lists them). Every use reads
// this list: InstallPatch, InstallPatchWithoutweb (the structures), TargetFoldersPresent and the web and
// script steps naming their folder setting.
enum class TPartStep { WebFiles, ScriptFiles, Structures, VykFiles };
struct TReleasePart {
    const char* tree;     // "ZantroWeb", "ZantroDeveloper" or "ZantroVYK", below the release folder
    const char* folder;   // below the tree; a VYK part is the ZantroVYK sub-folder of exactly this name
    bool byArchitecture;  // its sub-folder named by the connection's apparchitecture is taken
    TPartStep step;
    bool runtime;         // false: a developer studio part (DeveloperVersionRule)
    const char* setting;  // the folder setting it is copied to (FolderSettings); null: not copied
    // VYK parts: the run log's lines before and after the copy.
    const char* copying = nullptr;
    const char* copied = nullptr;
};
const TReleasePart kReleaseParts[] = {
    {"ZantroWeb", "Webcodes", false, TPartStep::WebFiles, true, "runwebcodepath"},
    {"ZantroDeveloper", "Webcodes", false, TPartStep::WebFiles, false, "devwebcodepath"},
    {"ZantroWeb", "KMV", true, TPartStep::ScriptFiles, true, "runscriptpath"},
    {"ZantroDeveloper", "KMV", true, TPartStep::ScriptFiles, false, "devscriptpath"},
    {"ZantroWeb", "ZantroStructures", false, TPartStep::Structures, true, nullptr},
    {"ZantroDeveloper", "ZantroStructures", false, TPartStep::Structures, false, nullptr},
    {"ZantroVYK", "VYKAPI", false, TPartStep::VykFiles, true, "vykapipath",
     "Copying VYKAPI files to desired location", "VYKAPI files copied to desired location"},
    {"ZantroVYK", "VYKServices", false, TPartStep::VykFiles, true, "vykservicepath",
     "Copying VYK services files to desired location", "VYK Services files copied to desired location"},
    {"ZantroVYK", "TolviConnect", false, TPartStep::VykFiles, true, "tolviconnectpath",
     "Copying VYK tolviconnect files to desired location",
     "VYK tolvi connect files copied to desired location"},
    {"ZantroVYK", "KMV", true, TPartStep::VykFiles, true, "vykscriptpath",
     "Copying VYk KMV files to desired location", "VYK KMV files copied to desired location"},
};

const TReleasePart& PartOf(TPartStep step, bool runtime) {
    for (const TReleasePart& part : kReleaseParts)
        if (part.step == step && part.runtime == runtime) return part;
    throw std::logic_error("No release part of that step");
}

// Where a part lies in the release's local folder.
std::string PartSource(TInstallContext& Context, const std::string& releaseFolder, const TReleasePart& part) {
    return releaseFolder + "\\" + part.tree + "\\" + part.folder +
           (part.byArchitecture ? "\\" + Context.AppArchitecture : std::string());
}

// The folder a part is copied to: the value of its folder setting.
const std::string& PartTarget(TInstallContext& Context, const TReleasePart& part) {
    return Context.*FolderSettingNamed(part.setting).value;
}

// Whether a full installation copies the part on this application: a developer studio part other than its
// web files only on version 11.3 (its web files on every version, the folder emptied first after 11.3).
bool PartCopied(TInstallContext& Context, const TReleasePart& part) {
    return part.runtime || part.step == TPartStep::WebFiles || DeveloperVersionRule(Context);
}

// The structures sub-folder of the connected database kind. A MariaDB connection reports the kind
// "mysql" once connected; its own "mariadb" folder is taken when the release has one.
std::string KindFolder(TInstallContext& Context, const std::string& structures) {
    const std::string base = IncludeTrailingPathDelimiter(structures);
    if (Context.DbType == "mysql" && Context.DBManager && Context.DBManager->gf &&
        Context.DBManager->gf->dbase == "mariadb" && DirectoryExists(base + "mariadb"))
        return base + "mariadb";
    return base + Context.DbType;
}

}  // namespace

TPatchInstallation::TPatchInstallation(TInstallContext& context) : Context(context) {
    ReleaseApplicationLink(Context);
}

TPatchInstallation::~TPatchInstallation() {
    ReleaseApplicationLink(Context);
}

TInstallResult TPatchInstallation::databaseConnectivity(const std::string& Patch, TInstallMode mode,
                                                        const TConnectTarget& target) {
    Failures = TFailedItems();
    Instructions.clear();
    ReleaseEntry = Patch;
    Target = target;
    ConnectionLost = false;
    if (ConnectAfresh()) {
        try {
            if (mode == TInstallMode::Full)
                InstallPatch(Patch);
            else
                InstallPatchWithoutweb(Patch);
        } catch (const TReleaseStop& stop) {
            // Every later statement would fail the same way: nothing further of the release runs.
            Failures.Add();
            // A time-out names its setting: an operator with a longer legitimate script can raise it.
            const std::string text = stop.timedOut
                                         ? "A statement of " + stop.file + " did not answer within " +
                                               std::to_string(DbCommandTimeoutSeconds()) +
                                               " s (setting QO_DB_COMMAND_TIMEOUT); the installation of " +
                                               Patch + " stops here"
                                         : "The connection to the database was lost during " + stop.file +
                                               "; the installation of " + Patch + " stops here";
            WriteTextLine();
            ReportCommandError(Context, text);
        }
    } else {
        ::WriteColored("Unable to establish connection", clPromptNumber);
        WriteTextLine();
    }
    // A connect of the pipeline that failed leaves the release unrecorded: nothing of it ran after that.
    return {connected_ ? TInstallOutcome::Installed : TInstallOutcome::NotConnected, Failures.Count(),
            Instructions};
}

std::string TPatchInstallation::LocalReleaseFolder(const std::string& Patch) const {
    const std::vector<std::string> items = SplitItems(Patch, '/');
    return Context.DownloadFolder + "Version " + ItemAt(items, 1) + "\\" + ItemAt(items, 2);
}

void TPatchInstallation::InstallPatch(const std::string& Patch) {
    const std::string releaseFolder = LocalReleaseFolder(Patch);
    WriteInstallerLog("InstallPatch function started..");
    WriteTextLine();
    ColoredLine("2. Starting Patch Installation:", clHeading);
    if (!TargetFoldersPresent(releaseFolder, Patch)) return;

    for (const TReleasePart& part : kReleaseParts) {
        const std::string source = PartSource(Context, releaseFolder, part);
        if (part.step == TPartStep::WebFiles)
            InstallPatchWebFiles(source, PartTarget(Context, part), part.runtime);
        else if (part.step == TPartStep::ScriptFiles)
            InstallPatchScriptFiles(source, PartTarget(Context, part), part.runtime);
        else if (part.step == TPartStep::Structures)
            InstallZantroStructureFiles(ExpandFileName(source), part.runtime);
    }

    WriteTextLine();
    ColoredLine("3. Starting VYK Patch Installation:", clHeading);
    const std::string vyk = releaseFolder + "\\ZantroVYK\\";
    if (!DirectoryExists(vyk)) {
        WriteTextLine("    -No files available to process.");
        WriteInstallerLog("No VYK files are available to process at " + vyk);
    } else {
        ColoredLine("   - Copying files to corresponding folders from the local patch directory.", clValue);
        for (const std::string& sub : ListDirectories(vyk)) {
            for (const TReleasePart& part : kReleaseParts) {
                if (part.step != TPartStep::VykFiles || sub != part.folder) continue;
                WriteInstallerLog(part.copying);
                const std::string& target = PartTarget(Context, part);
                if (TargetFolderSet(target, part.setting))
                    InstallVYKFiles(Collapse(PartSource(Context, releaseFolder, part)), Collapse(target));
                WriteInstallerLog(part.copied);
            }
        }
    }
    WriteInstallerLog("InstallPatch function ends..");
}

bool TPatchInstallation::TargetFoldersPresent(const std::string& releaseFolder, const std::string& Patch) {
    int missing = 0;
    for (const TReleasePart& part : kReleaseParts) {
        if (!part.setting || !PartCopied(Context, part)) continue;
        const std::string& target = PartTarget(Context, part);
        if (Trim(target).empty() || !DirectoryExists(PartSource(Context, releaseFolder, part))) continue;
        if (DirectoryExists(target)) continue;
        ++missing;
        Failures.Add();
        WriteTextLine();
        ReportCommandError(Context,
                           "The folder " + FolderGlobalToValue(target) + " that the setting " + part.setting +
                               " of " + AttemptedConnectionName(Context, Target) +
                               " names does not exist: make it, or set another folder with config edit");
    }
    if (missing == 0) return true;
    // Nothing is copied or run while a folder of the release is missing: the release is then not recorded,
    // and the next install, once the folder is there, runs it from its start.
    WriteTextLine("    - Nothing of " + Patch + " was copied or run.");
    WriteInstallerLog(std::to_string(missing) + " deployment folders missing: " + Patch + " not installed");
    return false;
}

void TPatchInstallation::InstallPatchWithoutweb(const std::string& Patch) {
    const std::string releaseFolder = LocalReleaseFolder(Patch);
    WriteInstallerLog("InstallPatchWithoutweb function started..");
    WriteTextLine();
    ColoredLine("1. Starting Patch Installation by assuming you already applied web files:", clHeading);
    for (const TReleasePart& part : kReleaseParts)
        if (part.step == TPartStep::Structures)
            InstallZantroStructureFiles(ExpandFileName(PartSource(Context, releaseFolder, part)),
                                        part.runtime);
    WriteInstallerLog("InstallPatchWithoutweb function ends..");
}

void TPatchInstallation::InstallPatchWebFiles(const std::string& Sourcepath, const std::string& destpath,
                                              bool isRuntime) {
    WriteInstallerLog("InstallPatchWebFiles function started..");
    WriteTextLine();
    ColoredLine(isRuntime ? "  - Installing Runtime Webfiles:" : "  - Installing Developer studio Webfiles:",
                clPluginStep);
    if (!DirectoryExists(Sourcepath)) {
        WriteInstallerLog("No files available to process in " + Sourcepath);
        WriteTextLine("    -No files available to process.");
        return;
    }
    if (!TargetFolderSet(destpath, PartOf(TPartStep::WebFiles, isRuntime).setting)) return;
    ColoredLine("   - Copying files to corresponding webfolders from the local patch directory.", clValue);
    WriteTextLine();
    if (isRuntime || DeveloperVersionRule(Context)) {
        FindFile(Sourcepath, destpath);
    } else {
        ColoredLine(
            "   - Existing Developer Studio files are being cleared to prepare for the new update "
            "installation.",
            clValue);
        if (ClearDirectoryContents(destpath))
            FindFile(Sourcepath, destpath);
        else
            WriteTextLine("    - Warning: Incomplete WebFiles update in Developer Studio.");
    }
    WriteInstallerLog("InstallPatchWebFiles function ends..");
}

void TPatchInstallation::InstallPatchScriptFiles(const std::string& Sourcepath, const std::string& destpath,
                                                 bool isRuntime) {
    if (!isRuntime && !DeveloperVersionRule(Context)) {
        WriteInstallerLog(
            "InstallPatchScriptFiles : Version 11.4 and above does not have a separate script for Developer "
            "studio, so it is being skipped.");
        return;
    }
    WriteInstallerLog("InstallPatchScriptFiles function started...");
    WriteTextLine();
    ColoredLine(isRuntime ? "  - Installing Runtime Scripts:" : "  - Installing Developer studio Scripts:",
                clPluginStep);
    if (DirectoryExists(Sourcepath)) {
        if (!TargetFolderSet(destpath, PartOf(TPartStep::ScriptFiles, isRuntime).setting)) return;
        ColoredLine("   - Copying files to corresponding scriptolders from the local patch directory.",
                    clValue);
        WriteTextLine();
        WriteInstallerLog("FindFile function started..");
        FindFile(Sourcepath, destpath);
        WriteInstallerLog("InstallPatchScriptFiles function ends");
    } else {
        WriteInstallerLog("files are not available to process at " + Sourcepath);
        WriteTextLine("    -No files available to process.");
    }
}

void TPatchInstallation::InstallVYKFiles(const std::string& Sourcepath, const std::string& destpath) {
    WriteInstallerLog("InstallVYKFiles function started...");
    WriteInstallerLog("FindFile function started..");
    FindFile(Sourcepath, destpath);
    WriteInstallerLog("InstallVYKFiles function ends...");
}

void TPatchInstallation::InstallZantroStructureFiles(const std::string& Sourcepath, bool isRuntime) {
    if (!isRuntime && !DeveloperVersionRule(Context)) {
        WriteInstallerLog(
            "InstallZantroStructureFiles : Version 11.4 and above does not have a separate DB for Developer "
            "studio, so it is being skipped.");
        return;
    }
    WriteInstallerLog("InstallZantroStructureFiles function started...");
    WriteTextLine();
    ColoredLine(isRuntime ? "  - Importing Runtime Zantro Structures:"
                          : "  - Importing Developer studio Zantro Structures:",
                clPluginStep);
    if (!DirectoryExists(Sourcepath)) {
        WriteInstallerLog("No structures available for import from " + Sourcepath);
        WriteTextLine("    -No files available to process.");
        return;
    }
    ColoredLine("   - Importing form and report structures one by one.", clValue);
    WriteInstallerLog("DBConnect object created");
    if (!ConnectAfresh())
        StopIfConnectionLost(ExtractFileName(ExcludeTrailingPathDelimiter(Sourcepath)), true);

    const std::string kindFolder = KindFolder(Context, Sourcepath);
    if (!DirectoryExists(kindFolder)) {
        WriteTextLine();
        WriteInstallerLog("No structures available for import from " + kindFolder);
        ColoredLine("   - No structures available for import.", clPluginStep);
        return;
    }
    const std::string folder = IncludeTrailingPathDelimiter(kindFolder);
    const std::vector<std::string> files = ListFiles(kindFolder);

    // Each file of each pass under its own guard: a failure is reported and the pass goes on.
    auto guarded = [&](const std::string& name, const auto& work) {
        try {
            work();
        } catch (const std::exception& e) {
            Failures.Add();
            // The cause (a decompression or parse error with its position, the server's answer) is what
            // the operator needs to mend the file.
            WriteTextLine("Error in " + folder + name + ": " + e.what());
            WriteInstallerLog("Error while importing " + name);
            WriteInstallerLog(std::string("Error : ") + e.what());
            if (IsLostConnectionError(e)) StopIfConnectionLost(name, true);
        }
        if (!name.empty()) StopIfConnectionLost(name);
    };
    auto runScript = [&](const std::string& name) {
        guarded(name, [&] {
            WriteTextLine();
            ColoredLine("   - Executing " + name + " script.", clPluginStep);
            WriteInstallerLog("Executing " + name);
            RunScript(folder + name);
        });
    };

    for (const std::string& name : files)
        if (SameText(name, "Before_import_Script.sql")) runScript(name);

    {
        std::unique_ptr<TImportStructures> importer;
        guarded("", [&] {
            importer = ImportServices ? std::make_unique<TImportStructures>(Context, nullptr, *ImportServices)
                                      : std::make_unique<TImportStructures>(Context);
        });
        if (importer) {
            for (const std::string& name : files)
                guarded(name, [&] {
                    WriteInstallerLog("Importing structure " + name);
                    importer->ImportStructure(folder + name);
                });
            guarded("", [&] { importer->FinishFolder(); });
        }
    }

    for (const std::string& name : files) {
        const bool after = SameText(name, "After_import_Script.sql");
        const bool other =
            SameText(ExtractFileExt(name), ".sql") && !SameText(name, "Before_import_Script.sql");
        if (after || other) runScript(name);
    }
    WriteInstallerLog("InstallZantroStructureFiles function ends...");
}
