// Message-queue client files of a plugin: the client folders below "VYK Services" mirrored into the VYK
// service folder, deeper files before a folder's own.
#include "installer/uInstallRMQClients.h"

#include <exception>

#include "foundation/uQoLog.h"
#include "installer/InstallContext.h"
#include "installer/uInstallation.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

const char* const kServicesFolder = "VYK Services";

std::string ServicesRoot(TInstallContext& Context, const std::string& plugin) {
    return PluginLocalFolder(Context, plugin) + "/" + kServicesFolder;
}

void ReportError(const std::string& prefix, const std::exception& e) {
    ::WriteColored(prefix + e.what(), clError);
    WriteTextLine();
}

void MakeFolder(const std::string& folder) {
    if (!ForceDirectories(folder)) throw EInOutError("Cannot create the folder " + folder);
}

}  // namespace

std::string RmqClientTarget(TInstallContext& Context, const std::string& plugin, const std::string& folder) {
    if (Trim(Context.VykServicePath).empty()) throw EInOutError("The VYK service path is not set");
    const std::string root = ServicesRoot(Context, plugin) + "/";
    const std::string native = NativePath(folder);
    if (native.compare(0, root.size(), root) != 0)
        throw EInOutError("The folder " + native + " is not below " + ExcludeTrailingPathDelimiter(root));
    return ConfinedPath(Context.VykServicePath, native.substr(root.size()));
}

void TInstallRMQClients::InstallRMQClients(std::vector<std::string>& created) {
    WriteInstallerLog("InstallRMQClients function started..");
    WriteTextLine();
    ::WriteColored("  - Installing RMQClients file:", clPluginStep);
    WriteTextLine();
    ::WriteColored("   - Finding RMQ client files to move to their corresponding directory.", clValue);
    WriteInstallerLog("Copying files to corresponding RMQclient folder from the local plugin directory.");
    WriteTextLine();
    const std::string root = ServicesRoot(Context, PluginName);
    if (!DirectoryExists(root)) {
        WriteTextLine();
        WriteTextLine("    -No files available to process.");
        WriteInstallerLog("No VYK files are available to process at " + root);
        return;
    }
    WriteTextLine();
    ::WriteColored("   - Copying files to corresponding RMQclient folder from the local plugin directory.",
                   clValue);
    WriteTextLine();
    for (const std::string& name : ListDirectories(root)) {
        const std::string client = root + "/" + name;
        const std::string target = RmqClientTarget(Context, PluginName, client);
        const bool existed = DirectoryExists(target);
        MakeFolder(target);
        if (!existed) created.push_back(target);
        WriteInstallerLog("Placing all RMQ files to desired path");
        MirrorClientSubfolders(client);
        CopyClientFolderFiles(client);
        WriteInstallerLog("InstallRMQClients function ends..");
    }
    WriteTextLine();
}

void TInstallRMQClients::MirrorClientSubfolders(const std::string& folder) {
    try {
        const std::string native = NativePath(folder);
        for (const std::string& name : ListDirectories(native)) {
            const std::string sub = native + "/" + name;
            MakeFolder(RmqClientTarget(Context, PluginName, sub));
            MirrorClientSubfolders(sub);
            CopyClientFolderFiles(sub);
        }
    } catch (const std::exception& e) {
        ReportError("Error from find folder: ", e);
        WriteInstallerLog(std::string("Error from find folder function: ") + e.what());
        WaitForEnter();
    }
}

void TInstallRMQClients::CopyClientFolderFiles(const std::string& folder) {
    try {
        const std::string native = NativePath(folder);
        if (!DirectoryExists(native)) return;
        const std::string target = RmqClientTarget(Context, PluginName, native);
        for (const std::string& name : ListFiles(native))
            PlaceClientFile(native + "/" + name, target + "/" + name);
    } catch (const std::exception& e) {
        ReportError("Error from findfile: ", e);
        WriteInstallerLog(std::string("Error from find folder function: ") + e.what());
        WaitForEnter();
    }
}

void TInstallRMQClients::PlaceClientFile(const std::string& source, const std::string& target) {
    try {
        // Byte for byte: client programs and their settings arrive exactly as the plugin holds them.
        WriteFileBytes(NativePath(target), ReadFileBytes(NativePath(source)));
        const std::string path = NativePath(StringReplace(target, "\\\\", "\\", rfReplaceAll));
        std::string shown = PathTailFromFifthSeparator(path);
        if (Trim(shown).empty()) shown = path;
        const int length = Utf8Length(shown);
        if (length > 100) shown = Utf8Copy(shown, length - 100 + 1, 100);
        WriteText("   - Placing file ");
        ::WriteColored(ExtractFileName(target) + " ", clValue);
        WriteText("in ..." + shown);
        WriteTextLine();
    } catch (const std::exception& e) {
        ReportError("Error from read file: ", e);
        WriteInstallerLog(std::string("Error from read folder function : ") + e.what());
        WaitForEnter();
    }
}

std::string TInstallRMQClients::RemoveLastSegmentFromURL(const std::string& URL) {
    const std::size_t last = URL.rfind('/');
    if (last == std::string::npos) return URL;
    const std::string cut = URL.substr(0, last);
    const std::size_t previous = cut.rfind('/');
    return previous == std::string::npos ? std::string() : cut.substr(0, previous + 1);
}

std::string TInstallRMQClients::PathTailFromFifthSeparator(const std::string& path) {
    int seen = 0;
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (!IsPathDelimiter(path[i])) continue;
        if (++seen == 5) return path.substr(i);
    }
    return {};
}
