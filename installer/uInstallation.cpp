// Plugin installation after the download: the plugin's files into the run web-code folder, its structure
// files into the schema, its SQL scripts, its message-queue client files, and the installed-plugin record.
#include "installer/uInstallation.h"

#include <algorithm>
#include <exception>

#include "foundation/uQoLog.h"
#include "installer/InstallContext.h"
#include "installer/uConfig.h"
#include "installer/uImportDefinition.h"
#include "installer/uImportStructures.h"
#include "installer/uInstallDbScripts.h"
#include "installer/uInstallRMQClients.h"
#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Paths.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

const char* const kPluginInfoFile = "plugininfo.dat";
const char* const kPluginsFolder = "QoPlugins";

void ReportError(const std::string& prefix, const std::exception& e) {
    ::WriteColored(prefix + e.what(), clError);
    WriteTextLine();
}

// The file-system form of a folder taken from the settings; an unset folder is refused, since it would
// put the plugin's files below the root of the file system.
std::string SettingFolder(const std::string& value, const char* what) {
    if (Trim(value).empty()) throw EInOutError(std::string("The ") + what + " is not set");
    return NativePath(value);
}

// The display form of a placed file: the part after "QoPlugins", at most its last 80 characters.
std::string PlacedFileDisplay(const std::string& destpath) {
    std::string shown = NativePath(destpath);
    const int at = Pos(kPluginsFolder, shown);
    if (at > 0) shown = Copy(shown, at + static_cast<int>(std::string(kPluginsFolder).size()), MaxInt);
    return ShortenTextTo(shown, 80);
}

// Full paths of the folders directly below a folder; nothing for an unset folder.
TJSONValue FolderList(const std::string& folder) {
    TJSONValue list = TJSONValue::array();
    if (Trim(folder).empty()) return list;
    const std::string native = ExcludeTrailingPathDelimiter(NativePath(folder));
    for (const std::string& name : ListDirectories(native)) list.push_back(native + "/" + name);
    return list;
}

TJSONValue FreshEntry(const std::string& plugin, const TJSONValue& webfiles, const TJSONValue& rmqclients,
                      const TJSONValue& structures) {
    TJSONValue lists = TJSONValue::object();
    lists["webfiles"] = webfiles;
    lists["rmqclients"] = rmqclients;
    lists["zantrostructures"] = structures;
    TJSONValue entry = TJSONValue::object();
    entry["name"] = plugin;
    entry[plugin] = std::move(lists);
    return entry;
}

std::vector<std::string> TextsOf(const TJSONValue* list) {
    std::vector<std::string> texts;
    if (!list || !list->is_array()) return texts;
    for (const TJSONValue& item : *list) texts.push_back(JSONValueText(item));
    return texts;
}

void AddOnce(std::vector<std::string>& list, const std::string& item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

}  // namespace

void WritePluginInfo(TInstallContext& Context, const std::string& text) {
    WriteFileBytes(PluginInfoPath(Context), Utf8ToAnsi(Trim(text)) + "\r\n");
}

TJSONValue& PluginEntries(TJSONValue& doc) {
    TJSONValue* entries = FindPair(doc, "plugininfo");
    if (!entries || !entries->is_array()) throw Exception("plugininfo.dat holds no \"plugininfo\" array");
    return *entries;
}

bool PluginEntryNamed(const TJSONValue& entry, const std::string& name) {
    const TJSONValue* stored = FindPair(entry, "name");
    return stored && stored->is_string() && SameText(stored->get<std::string>(), name);
}

std::string PluginLocalFolder(TInstallContext& Context, const std::string& plugin) {
    if (!IsBareName(plugin)) throw EInOutError("The plugin name \"" + plugin + "\" is not a folder name");
    return ConfinedPath(Context.DownloadFolder, plugin);
}

std::string PluginInfoPath(TInstallContext& Context) {
    return WorkingFile(Context, kPluginInfoFile);
}

std::string ReadPluginInfoText(TInstallContext& Context) {
    return NormaliseConfigText(ReadTextFile(PluginInfoPath(Context)));
}

TPluginRecord ReadPluginRecord(TInstallContext& Context, const std::string& nameofplugin) {
    TJSONValue doc = ParseJSON(ReadPluginInfoText(Context));
    TPluginRecord record;
    for (const TJSONValue& entry : PluginEntries(doc)) {
        if (!PluginEntryNamed(entry, nameofplugin)) continue;
        const TJSONValue* lists = FindPair(entry, FindPair(entry, "name")->get<std::string>());
        if (!lists || !lists->is_object()) continue;
        record.found = true;
        record.webfiles = TextsOf(FindPair(*lists, "webfiles"));
        record.rmqclients = TextsOf(FindPair(*lists, "rmqclients"));
        record.zantrostructures = TextsOf(FindPair(*lists, "zantrostructures"));
        break;
    }
    return record;
}

int RunPluginDatabaseSteps(TInstallContext& Context, const std::string& plugin) {
    TInstallation installation(Context, plugin);
    installation.InstallZantroStructures();
    installation.ExecuteDBScripts();
    installation.InstallRMQClient();
    try {
        installation.IsPublicInfoFound();
        WriteInstallerLog(plugin + " recorded in " + kPluginInfoFile);
    } catch (const std::exception& e) {
        installation.Failures.Add();
        ReportError("Error: ", e);
        WriteInstallerLog(std::string("Error while recording the plugin in ") + kPluginInfoFile + " : " +
                          e.what());
    }
    return installation.Failures.Count();
}

// ---- web files

int TInstallation::InstallPlugin() {
    Failures = TFailedItems();
    WriteTextLine();
    ::WriteColored("2. Starting Plugin Installation:", clHeading);
    WriteTextLine();
    try {
        InstallPluginWebFiles(PluginLocalFolder(Context, PluginName), Context.RunWebCodePath);
    } catch (const std::exception& e) {
        Failures.Add();
        ReportError("Error: ", e);
        WriteInstallerLog(std::string("Error in InstallPlugin : ") + e.what());
    }
    WriteTextLine();
    return Failures.Count();
}

void TInstallation::InstallPluginWebFiles(const std::string& source, const std::string& target) {
    ::WriteColored("  - Installing Webfiles:", clPluginStep);
    WriteTextLine();
    ::WriteColored("   - Copying files to corresponding webfolders from the local plugin directory.",
                   clValue);
    WriteTextLine();
    WriteTextLine();
    const std::string plugins = SettingFolder(target, "run web-code path") + "/" + kPluginsFolder;
    if (!IsBareName(PluginName))
        throw EInOutError("The plugin name \"" + PluginName + "\" is not a folder name");
    const std::string destination = ConfinedPath(plugins, PluginName);
    if (!ForceDirectories(destination)) throw EInOutError("Cannot create the folder " + destination);
    MirrorFolder(source, IncludeTrailingPathDelimiter(destination));
}

void TInstallation::MirrorFolder(const std::string& Sourcepath, const std::string& destpath) {
    const std::string source = NativePath(Sourcepath);
    const std::string dest = NativePath(destpath);
    try {
        for (const std::string& name : ListFiles(source)) ReadFile(source + "/" + name, dest + "/" + name);
        for (const std::string& name : ListDirectories(source)) {
            const std::string sub = dest + "/" + name;
            if (!ForceDirectories(sub)) throw EInOutError("Cannot create the folder " + sub);
            MirrorFolder(source + "/" + name, sub);
        }
    } catch (const std::exception& e) {
        ReportError("Error: ", e);
        WriteInstallerLog("Error in FindFile funtion while processing " + ExtractFileName(source) + " file");
        WriteInstallerLog(std::string("Error : ") + e.what());
        WaitForEnter();
    }
}

void TInstallation::ReadFile(const std::string& Sourcepath, const std::string& destpath) {
    // Files are placed byte for byte: scripts, pages and binaries arrive exactly as the plugin holds them.
    const std::string bytes = ReadFileBytes(NativePath(Sourcepath));
    try {
        WriteFileBytes(NativePath(destpath), bytes);
        WriteText("   - Placing file ");
        ::WriteColored(ExtractFileName(destpath) + " ", clValue);
        WriteText("in " + PlacedFileDisplay(destpath));
        WriteTextLine();
    } catch (const std::exception& e) {
        ReportError("Error: ", e);
        WaitForEnter();
    }
}

// ---- database steps

void TInstallation::InstallZantroStructures() {
    try {
        ::WriteColored("  - Importing Zantro Structures:", clPluginStep);
        WriteTextLine();
        ::WriteColored("   - Finding form and report-related structure files for import.", clValue);
        WriteInstallerLog("InstallZantroStructures function started..");
        WriteInstallerLog("Importing form and report structures one by one.");
        WriteTextLine();
        WriteTextLine();
        const std::string folder = PluginLocalFolder(Context, PluginName) + "/Structures";
        if (!DirectoryExists(folder)) {
            WriteInstallerLog("No structures available for import from " + folder);
            WriteTextLine();
            WriteTextLine();
            WriteTextLine("    -No files available to process.");
            WriteTextLine();
            return;
        }
        ::WriteColored("   - Importing form and report structures one by one.", clValue);
        WriteTextLine();
        TImportStructures structures(Context, Context.QoProvider.get());
        TImportDefinition definitions(Context);
        for (const std::string& sub : ListDirectories(folder)) {
            const std::string subFolder = folder + "/" + sub;
            for (const std::string& name : ListFiles(subFolder)) {
                const std::string file = subFolder + "/" + name;
                if (ExtractFileExt(name) == ".cds") {
                    definitions.ImportCDS(file);
                    if (!definitions.Imported) Failures.Add();
                } else {
                    // One file that fails is reported and counted; the other files are still imported.
                    try {
                        structures.ImportStructure(file);
                    } catch (const std::exception& e) {
                        Failures.Add();
                        WriteTextLine("Error in " + file + ": " + e.what());
                        WriteInstallerLog("Error while importing " + name + " : " + e.what());
                    }
                }
                // The record lists what the files brought in the order they were imported.
                MoveImported(structures.ImportedStructures);
                MoveImported(definitions.ImportedStructures);
            }
            structures.FinishFolder();
        }
        WriteTextLine();
        WriteInstallerLog("InstallZantroStructures function ends..");
    } catch (const std::exception& e) {
        Failures.Add();
        ReportError("Error: ", e);
        WriteTextLine();
        WriteInstallerLog(std::string("Error occured in InstallZantroStructures : ") + e.what());
    }
}

void TInstallation::MoveImported(TStringList& imported) {
    for (int i = 0; i < imported.Count(); ++i) ImportedStructures.Add(imported[i]);
    imported.Clear();
}

void TInstallation::ExecuteDBScripts() {
    try {
        TInstallDbScripts scripts(Context);
        scripts.ExecuteDBScripts(PluginName);
        Failures.Add(scripts.StatementsFailed);
    } catch (const std::exception& e) {
        Failures.Add();
        ReportError("Error: ", e);
        WaitForEnter();
    }
}

void TInstallation::InstallRMQClient() {
    try {
        TInstallRMQClients clients(Context, PluginName);
        clients.InstallRMQClients(CreatedRmqClientFolders);
    } catch (const std::exception& e) {
        Failures.Add();
        ReportError("Error from installation: ", e);
        WaitForEnter();
    }
}

void TInstallation::CompletionStatus() {
    try {
        WriteTextLine(" INSTALLATION SUMMARY  ");
        WriteTextLine("=======================");
        WriteTextLine();
        WriteText("  -");
        ::WriteColored(PluginName, clHeading);
        WriteText(" installation completed without errors.");
        WriteTextLine();
        WriteTextLine();
    } catch (const std::exception& e) {
        ReportError("Error: ", e);
        WaitForEnter();
    }
}

// ---- installed-plugin record

void TInstallation::IsPublicInfoFound() {
    if (!FileExists(PluginInfoPath(Context))) WritePluginInfo(Context, createpluginjson());
    pluginUpdate();
}

std::string TInstallation::createpluginjson() {
    TJSONValue entries = TJSONValue::array();
    entries.push_back(FreshEntry(PluginName, TJSONValue::array(), TJSONValue::array(), TJSONValue::array()));
    TJSONValue doc = TJSONValue::object();
    doc["plugininfo"] = std::move(entries);
    return JSONToString(doc);
}

void TInstallation::pluginUpdate() {
    std::string text = ReadPluginInfoText(Context);
    if (text.size() < 10) {
        WritePluginInfo(Context, createpluginjson());
        text = ReadPluginInfoText(Context);
    }
    TJSONValue doc = ParseJSON(text);
    TJSONValue& entries = PluginEntries(doc);
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (!PluginEntryNamed(*it, PluginName)) continue;
        // The client folders of the earlier installation stay the plugin's.
        if (const TJSONValue* lists = FindPair(*it, FindPair(*it, "name")->get<std::string>()))
            for (const std::string& folder : TextsOf(FindPair(*lists, "rmqclients")))
                AddOnce(CreatedRmqClientFolders, folder);
        entries.erase(it);
        WritePluginInfo(Context, JSONToString(doc));
        break;
    }
    AddPlugin();
}

std::string TInstallation::AddPlugin() {
    TJSONValue doc = TJSONValue::object();
    doc["plugininfo"] = TJSONValue::array();
    if (FileExists(PluginInfoPath(Context))) {
        TJSONValue read = ParseJSON(ReadPluginInfoText(Context));
        doc["plugininfo"] = PluginEntries(read);
    }
    const std::string html =
        Trim(Context.RunWebCodePath).empty() ? std::string() : NativePath(Context.RunWebCodePath) + "/HTML";
    TJSONValue structures = TJSONValue::array();
    for (int i = 0; i < ImportedStructures.Count(); ++i) structures.push_back(ImportedStructures[i]);
    // The client folder setting's folders, then those the installation made.
    const TJSONValue setting = FolderList(Context.RmqClientFolder);
    std::vector<std::string> listed = TextsOf(&setting);
    for (const std::string& folder : CreatedRmqClientFolders) AddOnce(listed, folder);
    TJSONValue clients = TJSONValue::array();
    for (const std::string& folder : listed) clients.push_back(folder);
    TJSONValue entry = FreshEntry(PluginName, FolderList(html), clients, structures);
    doc["plugininfo"].push_back(entry);
    WritePluginInfo(Context, JSONToString(doc));
    return JSONToString(entry);
}

void TInstallation::Readplugininfo(const std::string& nameofplugin) {
    ReadPluginRecord(Context, nameofplugin);
}
