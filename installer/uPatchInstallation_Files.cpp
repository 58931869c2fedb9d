// Release file copy: the recursive folder copy, the manual-action placement of configuration files and
// the emptying of the developer studio web folder.
#include "installer/uPatchInstallation.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "foundation/uQoLog.h"
#include "installer/InstallContext.h"
#include "installer/uDbConnect.h"
#include "installer/uInstallDbScripts.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Regex.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

const std::string kManualFolder = "ManualActionRequired";

// Every run of backslashes made one.
std::string Collapse(const std::string& path) {
    static const TRegEx runs("\\\\+");
    return runs.Replace(path, "\\");
}

std::string Halve(const std::string& path) {
    return StringReplace(path, "\\\\", "\\", rfReplaceAll);
}

// The last name of a path ("" for an empty path).
std::string LastName(const std::string& path) {
    return ExtractFileName(ExcludeTrailingPathDelimiter(path));
}

// The two configuration files that must be merged by hand instead of replacing the application's copy.
bool IsManualActionFile(const std::string& name, const std::string& sourcePath) {
    const bool vyk = ContainsText(sourcePath, "zantrovyk");
    if (SameText(name, "appsettings.json")) return vyk;
    if (SameText(name, "web.config")) return !vyk;
    return false;
}

// What a clearing of the developer studio web folder leaves in place.
bool KeptWhenClearing(const std::string& name, bool folder) {
    if (folder) return SameText(name, kManualFolder);
    return SameText(name, "web.config") || SameText(name, "appsettings.json");
}

void ReportError(const std::string& message) {
    ::WriteColored("Error: " + message, clError);
}

}  // namespace

bool TPatchInstallation::ConnectAfresh() {
    connected_ =
        ConnectApplication ? ConnectApplication() : ApplicationLink(Context).DatabaseConnection(Target);
    return connected_;
}

void TPatchInstallation::RunScript(const std::string& file) {
    TInstallDbScripts runner(Context, ScriptTarget);
    runner.ExecuteSQLFile(file);  // a missing connection is reported and counted there
    Failures.Add(runner.StatementsFailed);
    StopIfConnectionLost(ExtractFileName(file), runner.ConnectionLost, runner.TimedOut);
}

void TPatchInstallation::StopIfConnectionLost(const std::string& during, bool lost, bool timedOut) {
    if (!lost && (ScriptTarget || !SessionConnectionLost(Context))) return;
    ConnectionLost = true;
    throw TReleaseStop{during, timedOut};
}

void TPatchInstallation::FindFile(const std::string& Sourcepath, const std::string& destpath) {
    try {
        if (!DirectoryExists(Sourcepath)) throw EInOutError("Directory not found: " + Sourcepath);
        const std::vector<std::string> files = ListFiles(Sourcepath);
        const std::vector<std::string> folders = ListDirectories(Sourcepath);
        if (files.empty()) {
            for (const std::string& sub : folders) {
                const std::string target = Collapse(Collapse(destpath) + "\\" + sub);
                if (!ForceDirectories(target)) throw EInOutError("Unable to create the folder " + target);
                FindFile(Collapse(Collapse(Sourcepath) + "\\" + sub), target);
            }
        } else {
            for (const std::string& name : files) {
                const std::string target = destpath + "\\" + name;
                ReadFile(Sourcepath + "\\" + name, target);
                if (LowerCase(ExtractFileExt(target)) != ".sql") continue;
                // A script whose copy failed is not run: what lies at its target is not this release's.
                if (copiedTo_.empty()) continue;
                WriteInstallerLog("DBConnect object created");
                if (!ConnectAfresh()) StopIfConnectionLost(name, true);
                WriteInstallerLog("Executing " + name);
                RunScript(copiedTo_);
                WriteInstallerLog(name + " Executed successfully..");
            }
            for (const std::string& sub : folders) {
                const std::string target = destpath + "\\" + sub;
                if (!ForceDirectories(target)) throw EInOutError("Unable to create the folder " + target);
                FindFile(Sourcepath + "\\" + sub, target);
            }
        }
    } catch (const std::exception& e) {
        Failures.Add();
        ReportError(e.what());
        WriteInstallerLog("Error in FindFile funtion while processing " + LastName(Sourcepath) + " file");
        WriteInstallerLog(std::string("Error : ") + e.what());
        WriteTextLine();
        WaitForEnter();
    }
}

void TPatchInstallation::ReadFile(const std::string& Sourcepath, const std::string& destpath) {
    copiedTo_.clear();
    std::string target = Collapse(destpath);
    try {
        const std::string folder = ExtractFilePath(target);
        if (!folder.empty() && !DirectoryExists(folder)) {
            if (!ForceDirectories(folder)) throw EInOutError("Unable to create the folder " + folder);
            WriteInstallerLog("Creating " + folder);
        }
        const std::string name = ExtractFileName(Sourcepath);
        if (IsManualActionFile(name, Sourcepath)) {
            WriteInstallerLog("processing " + LowerCase(name) + " file.");
            const std::string entryPath = StringReplace(ReleaseEntry, "/", "\\", rfReplaceAll);
            // The release entry comes from the Git host: it may only name folders below the target's.
            const std::string manualEntry = kManualFolder + "\\" + entryPath;
            ConfinedPath(folder.empty() ? std::string(".") : folder, manualEntry);
            // Shown to the operator and kept in the instructions: in this file system's form.
            const std::string manualFolder = NativePath(IncludeTrailingPathDelimiter(folder) + manualEntry);
            try {
                ForceDirectories(manualFolder);
            } catch (const std::exception&) {
            }
            std::string placed;
            if (DirectoryExists(manualFolder)) {
                WriteTextLine("  -" + manualFolder + " created.");
                placed = NativePath(manualFolder + "\\" + name);
            } else {
                WriteTextLine("Unable to create " + manualFolder);
                std::string flat =
                    kManualFolder + "_" + StringReplace(ReleaseEntry, "/", "_", rfReplaceAll) + "_";
                if (SameText(name, "appsettings.json")) flat += LastName(ExtractFilePath(Sourcepath)) + "_";
                placed = folder + flat + name;
            }
            target = placed;
            Instructions.push_back("The " + ReleaseEntry + " includes " + LowerCase(name) +
                                   " changes and they must be applied manually.");
            Instructions.push_back(LowerCase(name) + " can be found at " + target + ".");
            WriteInstallerLog(LowerCase(name) + " file placed at " + target);
        }
        if (!CopyFile(Sourcepath, target, true)) {
            // The system's reason ("No space left on device", "Permission denied") tells what to mend.
            const std::string reason = std::generic_category().message(errno);
            throw EInOutError("Unable to copy " + Sourcepath + " to " + target + ": " + reason);
        }
        copiedTo_ = target;

        std::string shown = Halve(target);
        const int at = Pos("zantroreleases", LowerCase(shown));
        if (at > 0) shown = Copy(shown, at + 14, MaxInt);
        // Shown in this file system's form, so that the path can be copied.
        shown = NativePath(Halve(ShortenText(shown)));
        WriteText("   - Placing file ");
        ::WriteColored(name + " ", clValue);
        WriteText("in ..." + shown);
        WriteTextLine();
    } catch (const std::exception& e) {
        Failures.Add();
        ReportError(e.what());
        WriteInstallerLog(std::string("Error in Readfile function :") + e.what());
        WriteInstallerLog("Error while copying file from " + Sourcepath + "to " + target);
        WriteTextLine();
        WaitForEnter();
    }
}

bool TPatchInstallation::ClearDirectoryContents(const std::string& folder) {
    if (!DirectoryExists(folder)) throw Exception(Format("Directory not found: %s", {folder}));
    try {
        for (const std::string& name : ListEntries(folder)) {
            const std::string path = IncludeTrailingPathDelimiter(folder) + name;
            std::error_code ec;
            const auto status = std::filesystem::symlink_status(NativePath(path), ec);
            const bool isFolder = !ec && std::filesystem::is_directory(status);
            if (KeptWhenClearing(name, isFolder)) continue;
            if (isFolder) {
                if (!ClearDirectoryContents(path))
                    throw Exception(Format("Failed to clear subdirectory: %s", {path}));
                // A folder that still holds kept files stays.
                if (ListEntries(path).empty() && !RemoveDir(path))
                    throw Exception(Format("Failed to remove subdirectory: %s", {path}));
            } else {
                // A link is removed itself, never what it points at.
                if (!std::filesystem::remove(NativePath(path), ec) || ec)
                    throw Exception(Format("Failed to delete file: %s", {path}));
            }
        }
        return true;
    } catch (const std::exception& e) {
        Failures.Add();
        ReportError(e.what());
        WriteInstallerLog(std::string("Error in ClearDirectoryContents function :") + e.what());
        WriteTextLine();
        return false;
    }
}
