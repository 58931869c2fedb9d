// Session object: files and folders of the local machine, the program's version text, and facts about the
// machine (name, user, address).
#include "foundation/uGeneralFunctions.h"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Machine.h"
#include "platform/Paths.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

void Trace(const TGeneralFunctions& gf, const std::string& line) {
    if (gf.DoDebug && gf.DoDebug->Msg) gf.DoDebug->Msg(line);
}

bool StatPath(const std::string& path, struct stat& st) {
    return ::stat(NativePath(path).c_str(), &st) == 0;
}

// No write permission for anyone counts as the read-only attribute; a path that cannot be read counts too.
bool ReadOnlyOrUnknown(const std::string& path) {
    struct stat st {};
    if (!StatPath(path, st)) return true;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

[[noreturn]] void NoDriveMapping() {
    throw ENotSupported("Network drive mapping is not supported on this platform");
}

}  // namespace

std::string TGeneralFunctions::GetRealExeName() const {
    return ProgramFileName();
}

std::string TGeneralFunctions::GetLocalSystemName() const {
    return Trim(ComputerName());
}

std::string TGeneralFunctions::GetVersion(const std::string& sFileName) {
    // The last-write time of the file of that name in the current folder.
    double written = 0;
    if (!FileAge(ExtractFileName(sFileName), written)) return std::string();
    std::string text = "[Compiled on " + DateTimeToStr(written);
    // Program files carry no version resource here: the text ends after the compile time, and exeverno
    // and AppVarComments keep their values.
    return text;
}

void TGeneralFunctions::DeleteFilesFromFolder(const std::string& PathWithPattern) const {
    const std::string dir = ExtractFilePath(PathWithPattern);
    const std::string mask = ExtractFileName(PathWithPattern);
    if (mask.empty()) return;
    for (const std::string& name : ListFiles(dir.empty() ? CurrentDir() : dir, mask))
        platform::DeleteFile(IncludeTrailingPathDelimiter(dir.empty() ? CurrentDir() : dir) + name);
}

bool TGeneralFunctions::IsDirectoryEmpty(const std::string& directory) const {
    bool empty = true;
    for (const std::string& name : ListEntries(directory)) {
        if (name == "." || name == "..") continue;
        if (SameText(name, "thumbs.db") && FileExists(IncludeTrailingPathDelimiter(directory) + name)) {
            platform::DeleteFile(IncludeTrailingPathDelimiter(directory) + name);
            continue;
        }
        empty = false;
    }
    return empty;
}

void TGeneralFunctions::DeleteDirectories(const std::string& DirName) const {
    try {
        std::string path = DirName;
        while (!path.empty()) {
            if (!DirectoryExists(path) || !IsDirectoryEmpty(path)) return;
            path = ExcludeTrailingPathDelimiter(path);
            // A folder that exists and is empty but cannot be removed ends the walk.
            if (!RemoveDir(path)) return;
            const size_t cut = path.find_last_of("\\/");
            if (cut == std::string::npos) return;
            path = path.substr(0, cut);
        }
    } catch (const std::exception&) {
    }
}

bool TGeneralFunctions::FileIsReadOnly(const std::string& FileName) const {
    if (!FileExists(FileName)) return true;
    return ReadOnlyOrUnknown(FileName);
}

bool TGeneralFunctions::RemoveReadOnly(const std::string& FileName) const {
    if (!FileIsReadOnly(FileName)) return true;
    struct stat st {};
    if (!StatPath(FileName, st)) return false;
    if (::chmod(NativePath(FileName).c_str(), (st.st_mode & 07777) | S_IWUSR) != 0) return false;
    return !FileIsReadOnly(FileName);
}

int TGeneralFunctions::FileSize(const std::string& fileName) const {
    std::string pattern = fileName;
    if (ExtractFileExt(fileName).empty()) pattern = IncludeTrailingPathDelimiter(fileName) + "*.*";
    const std::string dir = ExtractFilePath(pattern);
    int64_t total = 0;
    for (const std::string& name : ListFiles(dir.empty() ? CurrentDir() : dir, ExtractFileName(pattern)))
        total += platform::FileSize(IncludeTrailingPathDelimiter(dir.empty() ? CurrentDir() : dir) + name);
    return static_cast<int>(total);
}

bool TGeneralFunctions::ShellExecute_WithInfo(const std::string& FileWithPathName) const {
    if (!FileExists(FileWithPathName)) return false;
    // A server has no desktop to open documents on: the request is traced and counts as done.
    Trace(*this, "ShellExecute_WithInfo - not opened on this platform: " + FileWithPathName);
    return true;
}

void TGeneralFunctions::DeleteStructureResource() const {
    const std::string folder = StartPath + "Structures\\" + AppName;
    DeleteFilesFromFolder(folder + "\\*.res");
    DeleteFilesFromFolder(folder + "\\*.cls");
}

// ---------------------------------------------------------------- network drives

bool TGeneralFunctions::IsAccessiblePath(const std::string& sPath) {
    (void)sPath;
    // Shares are reached through the file system's own mounts here; there is no drive letter to map.
    return true;
}

bool TGeneralFunctions::DisconnectMap(const std::string& sPath, bool IsInitCall) {
    (void)sPath;
    (void)IsInitCall;
    NoDriveMapping();
}

bool TGeneralFunctions::ConnectMap(const std::string& path, const std::string& letter,
                                   const std::string& user, const std::string& password) {
    (void)path;
    (void)letter;
    (void)user;
    (void)password;
    IsConnectMap = false;
    NoDriveMapping();
}

std::string TGeneralFunctions::GetDriveLetter() {
    NoDriveMapping();
}

void TGeneralFunctions::DeleteReadOnlyFile(const std::string& ReadOnlyFile) const {
    if (!ReadOnlyOrUnknown(ReadOnlyFile)) return;
    try {
        Trace(*this, "Removing ReadOnly mode from the file");
        struct stat st {};
        if (StatPath(ReadOnlyFile, st))
            ::chmod(NativePath(ReadOnlyFile).c_str(), (st.st_mode & 07777) | S_IWUSR | S_IRUSR);
        Trace(*this, "Deleting the file again");
        if (::unlink(NativePath(ReadOnlyFile).c_str()) != 0) throw EInOutError(std::strerror(errno));
        Trace(*this, "File has been deleted successfully.");
    } catch (const std::exception& e) {
        Trace(*this, "Error while deleting file " + ReadOnlyFile);
        Trace(*this, std::string("Error : ") + e.what());
        // The routine reports its failure and never raises, not even when the error log cannot be written.
        try {
            if (DoDebug)
                DoDebug->Log(std::string("uGeneralFunction\\DeleteReadOnlyFile - Error : ") + e.what());
        } catch (const std::exception&) {
        }
    }
}

bool TGeneralFunctions::IsFileInUse(const std::string& FileName) const {
    if (!FileExists(FileName)) return false;
    return platform::IsFileInUse(FileName);
}

void TGeneralFunctions::GetSortedFileList(TStringList& fl, const std::string& fpath) const {
    const std::string dirPart = ExtractFilePath(fpath);
    const std::string dir = dirPart.empty() ? CurrentDir() : dirPart;
    std::vector<std::pair<double, std::string>> entries;
    for (const std::string& name : ListEntries(dir, ExtractFileName(fpath)))
        entries.emplace_back(LastWriteTime(IncludeTrailingPathDelimiter(dir) + name), name);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& left, const auto& right) { return left.first < right.first; });
    fl.Clear();
    for (const auto& e : entries) fl.Add(e.second);
}

std::string TGeneralFunctions::GetUserFromWindows() const {
    return LogonUserName();
}

std::string TGeneralFunctions::GetIP() const {
    return FirstIPv4Address();
}

std::string TGeneralFunctions::GetIPAddress() const {
    const std::string address = FirstIPv4Address();
    if (!address.empty()) return address;
    Trace(*this, "GetIPAddress error : no IPv4 address on this machine");
    return "No. IP Address";
}

void TGeneralFunctions::TrimAppMemorySize() const {
    ::malloc_trim(0);
}
