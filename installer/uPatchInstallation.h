#pragma once
// The release installation pipeline: copies a downloaded release into the application's folders, runs its
// scripts and hands its definition files to the structure import.
#include <functional>
#include <string>
#include <vector>

#include "installer/InstallOutcome.h"

class IScriptTarget;

// Raised inside the pipeline when the release cannot go on (the connection to the database is gone); it
// is not an std::exception, so that the per-file handlers, which report a file and go on, let it through.
struct TReleaseStop {
    std::string file;       // the file being installed when the connection went
    bool timedOut = false;  // a statement ran into the command time-out
};
struct TStructureImportServices;
struct TInstallContext;

// How a release is installed: whole (its web, script and VYK files, then its structures), or its structures
// only (the "-web" commands).
enum class TInstallMode { Full, Structure };

class TPatchInstallation {
public:
    explicit TPatchInstallation(TInstallContext& context);
    TInstallContext& Context;  // the run's context (not owned)
    ~TPatchInstallation();
    TPatchInstallation(const TPatchInstallation&) = delete;
    TPatchInstallation& operator=(const TPatchInstallation&) = delete;

    // ---- pipeline (uPatchInstallation.cpp)
    // Connects the application (`target`) afresh and installs the release entry `Patch` as `mode` says;
    // answers whether the pipeline's last connect succeeded, with the failed items and the release's
    // instructions.
    TInstallResult databaseConnectivity(const std::string& Patch, TInstallMode mode,
                                        const TConnectTarget& target = {});
    void InstallPatch(const std::string& Patch);
    void InstallPatchWithoutweb(const std::string& Patch);
    // The local folder of a downloaded release entry: the download folder, its version folder ("Version "
    // and the entry's version number) and its release folder.
    std::string LocalReleaseFolder(const std::string& Patch) const;
    // Whether every folder that a part of the downloaded release (its local folder `releaseFolder`) is
    // copied to exists; each that does not is reported with the setting naming it and counted as a failed
    // item.
    bool TargetFoldersPresent(const std::string& releaseFolder, const std::string& Patch);
    void InstallPatchWebFiles(const std::string& Sourcepath, const std::string& destpath, bool isRuntime);
    void InstallPatchScriptFiles(const std::string& Sourcepath, const std::string& destpath, bool isRuntime);
    void InstallZantroStructureFiles(const std::string& Sourcepath, bool isRuntime);
    void InstallVYKFiles(const std::string& Sourcepath, const std::string& destpath);

    // Items of the release that failed (a file not copied, a folder not walked, a statement or a definition
    // import that failed) since databaseConnectivity began; none: all went well. Definitions the structure
    // import reports as not imported for want of a builder are its own report and not counted here.
    TFailedItems Failures;
    // The release entry being installed (databaseConnectivity sets it): the manual-action folders of its
    // configuration files are named after it.
    std::string ReleaseEntry;
    // The connection it is installed into (databaseConnectivity sets it): each connect of the pipeline
    // goes there.
    TConnectTarget Target;
    // Instructions for the installation summary that the release's files asked for since
    // databaseConnectivity began.
    std::vector<std::string> Instructions;
    // The connection to the database was lost while the release was installed: the pipeline stopped at
    // once (nothing further ran) and said so; the release is not whole.
    bool ConnectionLost = false;
    // Where the pipeline's work goes; tests put doubles here. ScriptTarget null: the run's session.
    // ConnectApplication (answering whether it connected) empty: the run's link (ApplicationLink) connects
    // afresh. ImportServices null: the structure import's own services.
    IScriptTarget* ScriptTarget = nullptr;
    std::function<bool()> ConnectApplication;
    const TStructureImportServices* ImportServices = nullptr;

    // ---- file copy and manual-action files (uPatchInstallation_Files.cpp)
    void FindFile(const std::string& Sourcepath, const std::string& destpath);
    void ReadFile(const std::string& Sourcepath, const std::string& destpath);
    // Empties the folder, keeping the folder itself and the application's own configuration files
    // ("web.config", "appsettings.json") and manual-action folders; false after a reported failure.
    // Raises "Directory not found: <folder>" for a missing folder.
    bool ClearDirectoryContents(const std::string& folder);
    // Connects the application (Target) afresh (see ConnectApplication); true when it connected.
    bool ConnectAfresh();
    // Runs one script file on the connected application and counts its failures; stops the release
    // (TReleaseStop) when the connection was lost in it.
    void RunScript(const std::string& file);
    // Stops the release (TReleaseStop) when the run's session's connection is gone; `during` names
    // the file that was being installed.
    void StopIfConnectionLost(const std::string& during, bool lost = false, bool timedOut = false);

    // ---- promotion between repository folders (uPatchInstallation_Promote.cpp)
    // Copies every file below the source folder URL to the same place below the destination folder URL
    // through the Git host's contents endpoint. A failed listing or read of the source raises; a file that
    // could not be written is logged, named in FailedWrites, and the copy goes on.
    void pushfoldertoOr(const std::string& sorceurl, const std::string& destinationurl);
    // Paths below the destination folder of the last pushfoldertoOr that could not be written.
    std::vector<std::string> FailedWrites;

private:
    std::string copiedTo_;    // where the last ReadFile put its file; empty when the copy failed
    bool connected_ = false;  // the last connect of the pipeline succeeded
};

// One path segment percent-encoded for a URL: everything but letters, digits and "-._~" becomes %XX.
std::string UrlPathSegment(const std::string& segment);
