// Plugin uninstall.
#include "installer/uUnIstallation.h"

#include <exception>
#include <memory>
#include <vector>

#include "actions/uDoCoreAction.h"
#include "foundation/uQoLog.h"
#include "installer/InstallContext.h"
#include "installer/uConfig.h"
#include "installer/uInstallation.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Paths.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

const char* const kPluginsFolder = "QoPlugins";

// The comparable form of a folder setting: single backslashes, the file system's separators, no trailing
// delimiter; "" for an unset one.
std::string SettingForm(const std::string& folder) {
    const std::string single = StringReplace(folder, "\\\\", "\\", rfReplaceAll);
    return Trim(single).empty() ? std::string() : ExcludeTrailingPathDelimiter(NativePath(single));
}

bool IsSettingFolder(TInstallContext& Context, const std::string& folder) {
    const std::string form = SettingForm(folder);
    return !form.empty() &&
           (form == SettingForm(Context.RmqClientFolder) || form == SettingForm(Context.RunWebCodePath));
}

// The folder the plugin installer mirrors the plugin's web files into; "" while the run web-code path is
// not set.
std::string PluginWebFolder(TInstallContext& Context, const std::string& plugin) {
    if (Trim(Context.RunWebCodePath).empty()) return {};
    return ConfinedPath(SettingForm(Context.RunWebCodePath) + "/" + kPluginsFolder, plugin);
}

// A recorded client folder when it lies below the VYK service folder (the folder itself excluded); ""
// otherwise.
std::string ConfinedClientFolder(TInstallContext& Context, const std::string& recorded) {
    const std::string root = SettingForm(Context.VykServicePath);
    const std::string path = ExcludeTrailingPathDelimiter(NativePath(recorded));
    if (root.empty() || path.size() <= root.size() + 1 || path.compare(0, root.size() + 1, root + "/") != 0)
        return {};
    try {
        const std::string folder = ConfinedPath(root, path.substr(root.size() + 1));
        return ExcludeTrailingPathDelimiter(folder) == root ? std::string() : folder;
    } catch (const std::exception&) {
        return {};
    }
}

// After DeleteFiles: the folders of the tree that are empty now go, the root included.
void RemoveEmptiedFolders(TInstallContext& Context, const std::string& folder) {
    if (folder.empty() || !DirectoryExists(folder)) return;
    for (const std::string& sub : ListDirectories(folder)) RemoveEmptiedFolders(Context, folder + "/" + sub);
    if (ListFiles(folder).empty() && ListDirectories(folder).empty() && !IsSettingFolder(Context, folder))
        RemoveDir(folder);
}

// A list item without surrounding double quotes.
std::string Unquoted(const std::string& item) {
    if (item.size() >= 2 && item.front() == '"' && item.back() == '"') return item.substr(1, item.size() - 2);
    return item;
}

}  // namespace

void TUnIstallation::startUninstallation(const std::string& plugin) {
    WriteTextLine("PLUGIN UNINSTALLATION PROCESS");
    WriteTextLine("================================");
    WriteTextLine();
    WriteTextLine();
    checkplugininfo(plugin);
    WaitForEnter();
}

bool TUnIstallation::checkplugininfo(const std::string& nameofplugin) {
    try {
        if (!FileExists(PluginInfoPath(Context))) return false;
        const std::string text = ReadPluginInfoText(Context);
        if (text.size() < 10) {
            ::WriteColored("   -" + nameofplugin + "is not installed..", clValue);
            WriteTextLine();
            return false;
        }
        // Nothing is removed unless the definitions can be removed too: a connect that failed leaves no
        // provider.
        if (!Context.QoProvider) throw Exception("The application database is not connected");
        const TPluginRecord record = ReadPluginRecord(Context, nameofplugin);
        ::WriteColored("1. Starting Plugin UnInstallation:", clHeading);
        WriteTextLine();

        WriteTextLine("  - Deleting Webfiles:");
        const std::string web = PluginWebFolder(Context, nameofplugin);
        if (!DeleteFiles(web)) throw Exception("The web files of " + nameofplugin + " were not all removed");
        RemoveEmptiedFolders(Context, web);
        ::WriteColored("   - Webfiles deleted successfully.", clValue);
        WriteTextLine();
        WriteTextLine();

        WriteTextLine("  - Deleting RMQClient Files:");
        std::vector<std::string> clients;
        for (const std::string& recorded : record.rmqclients) {
            const std::string folder = ConfinedClientFolder(Context, recorded);
            if (folder.empty())
                WriteInstallerLog("Client folder " + recorded + " is not below the VYK service folder; kept");
            else
                clients.push_back(folder);
        }
        // Without a recorded folder nothing is removed; the line is the one an unset folder's removal prints.
        if (clients.empty()) WriteTextLine();
        for (const std::string& folder : clients) {
            if (!DeleteFiles(folder))
                throw Exception("The client files of " + nameofplugin + " were not all removed");
            RemoveEmptiedFolders(Context, folder);
        }
        ::WriteColored("   - RMQClient Files deleted successfully.", clValue);
        WriteTextLine();
        WriteTextLine();

        WriteTextLine("  - Deleting Structures,Reports :");
        DeleteStructures(nameofplugin);
        ::WriteColored("   - Structures,Reports deleted successfully.", clValue);

        TJSONValue doc = ParseJSON(text);
        TJSONValue& entries = PluginEntries(doc);
        const size_t before = entries.size();
        for (auto it = entries.begin(); it != entries.end();)
            it = PluginEntryNamed(*it, nameofplugin) ? entries.erase(it) : it + 1;
        if (entries.size() != before) {
            TJSONValue kept = TJSONValue::object();
            kept["plugininfo"] = entries;
            WritePluginInfo(Context, JSONToString(kept));
        }
        WriteTextLine();
        PrintSummary(nameofplugin);
        return true;
    } catch (const std::exception& e) {
        WriteTextLine(std::string("An exception occurred: ") + e.what());
        MarkRunFailed(Context);
        return false;
    }
}

bool TUnIstallation::DeleteFiles(const std::string& folder) {
    const std::string native =
        folder.empty() ? std::string() : ExcludeTrailingPathDelimiter(NativePath(folder));
    if (native.empty() || !DirectoryExists(native)) {
        WriteTextLine();
        if (!IsSettingFolder(Context, folder) && !Trim(folder).empty())
            WriteTextLine("  - Webfiles are not available for " +
                          StringReplace(folder, "\\\\", "\\", rfReplaceAll));
        return true;
    }
    try {
        const std::vector<std::string> folders = ListDirectories(native);
        const std::vector<std::string> files = ListFiles(native);
        for (const std::string& name : files) {
            if (!DeleteFile(native + "/" + name))
                throw EInOutError("Cannot delete the file " + native + "/" + name);
            WriteText("   - ");
            ::WriteColored(name, clValue);
            WriteText(" deleted Successfully...!");
            WriteTextLine();
        }
        bool removed = true;
        for (const std::string& name : folders) removed = DeleteFiles(native + "/" + name) && removed;
        if (files.empty() && folders.empty() && !IsSettingFolder(Context, native)) RemoveDir(native);
        return removed;
    } catch (const std::exception& e) {
        ::WriteColored(std::string("Error: ") + e.what(), clError);
        WriteTextLine();
        WaitForEnter();
        return false;
    }
}

void TUnIstallation::DeleteStructures(const std::string& plugin) {
    TJSONValue doc = ParseJSON(ReadPluginInfoText(Context));
    for (const TJSONValue& entry : PluginEntries(doc)) {
        if (!PluginEntryNamed(entry, plugin)) continue;
        const TJSONValue* lists = FindPair(entry, plugin);
        const TJSONValue* items = lists ? FindPair(*lists, "zantrostructures") : nullptr;
        TDoCoreAction engine(Context.QoProvider.get());
        if (!items || !items->is_array()) continue;
        for (const TJSONValue& item : *items) {
            const std::string file = Unquoted(JSONValueText(item));
            const std::string ext = ExtractFileExt(file);
            const std::string name = Unquoted(ChangeFileExt(file, ""));
            if (ext == ".ivw")
                engine.DeleteIviewDef(name, true);
            else if (ext == ".trn")
                engine.DeleteTStructDef(name, true, "");
        }
    }
}

void TUnIstallation::PrintSummary(const std::string& plugin) {
    ::WriteColored("3. Plugin UnInstallation Completed Successfully!", clHeading);
    WriteTextLine();
    WriteTextLine();
    WriteTextLine(" UNINSTALLATION SUMMARY");
    WriteTextLine("=========================");
    WriteTextLine();
    WriteTextLine("  -" + plugin + " uninstallation completed without errors.");
}
