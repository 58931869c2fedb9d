#pragma once
// The release installation pipeline: copies a downloaded release into the application's folders, runs its
// scripts and hands its definition files to the structure import.
#include <string>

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
    std::string pushfoldertoOr(const std::string& sorceurl, const std::string& destinationurl);
};
