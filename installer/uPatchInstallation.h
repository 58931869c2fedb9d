#pragma once
// The release installation pipeline: copies a downloaded release into the application's folders, runs its
// scripts and hands its definition files to the structure import.
#include <string>
#include <vector>

class TPatchInstallation {
public:
    TPatchInstallation();
    ~TPatchInstallation();
    TPatchInstallation(const TPatchInstallation&) = delete;
    TPatchInstallation& operator=(const TPatchInstallation&) = delete;

    // ---- pipeline (uPatchInstallation.cpp)
    std::string databaseConnectivity(const std::string& Patch);
    std::string InstallPatch(const std::string& Patch);
    std::string InstallPatchWithoutweb(const std::string& Patch);
    std::string InstallPatchWebFiles(const std::string& Sourcepath, const std::string& destpath,
                                     bool isRuntime);
    std::string InstallPatchScriptFiles(const std::string& Sourcepath, const std::string& destpath,
                                        bool isRuntime);
    std::string InstallZantroStructureFiles(const std::string& Sourcepath, bool isRuntime);
    std::string InstallVYKFiles(const std::string& Sourcepath, const std::string& destpath);

    // ---- file copy and manual-action files (uPatchInstallation_Files.cpp)
    std::string FindFile(const std::string& Sourcepath, const std::string& destpath);
    std::string ReadFile(const std::string& Sourcepath, const std::string& destpath);
    void ClearDirectoryContents(const std::string& folder);

    // ---- promotion between repository folders (uPatchInstallation_Promote.cpp)
    // Copies every file below the source folder URL to the same place below the destination folder URL
    // through the Git host's contents endpoint. A failed listing or read of the source raises; a file that
    // could not be written is logged, named in FailedWrites, and the copy goes on.
    std::string pushfoldertoOr(const std::string& sorceurl, const std::string& destinationurl);
    // Paths below the destination folder of the last pushfoldertoOr that could not be written.
    std::vector<std::string> FailedWrites;
};

// One path segment percent-encoded for a URL: everything but letters, digits and "-._~" becomes %XX.
std::string UrlPathSegment(const std::string& segment);
