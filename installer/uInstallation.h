#pragma once
// Plugin installation: web files, structures, database scripts and message-queue client files of a
// downloaded plugin, and the installed-plugin record "plugininfo.dat".
#include <string>
#include <utility>
#include <vector>

#include "installer/InstallOutcome.h"
#include "platform/Json.h"
#include "platform/StringList.h"

struct TInstallContext;

// The installation of one plugin: its steps, and what they did.
class TInstallation {
public:
    TInstallation(TInstallContext& context, std::string plugin)
        : Context(context), PluginName(std::move(plugin)) {}
    TInstallContext& Context;      // the run's context (not owned)
    const std::string PluginName;  // the plugin installed, as the repository names it

    // The plugin's web files (after the download), the installation's first step: Failures starts anew.
    // Answers the items that failed.
    int InstallPlugin();
    void InstallZantroStructures();
    void ExecuteDBScripts();
    void InstallRMQClient();
    void CompletionStatus();
    // ---- web files (uInstallation.cpp)
    // Copies one file byte for byte and prints its line; a failed read is raised, a failed write reported.
    void ReadFile(const std::string& Sourcepath, const std::string& destpath);
    // Prints the web-file heading, prepares target\QoPlugins\<plugin>\ and mirrors source into it.
    void InstallPluginWebFiles(const std::string& source, const std::string& target);
    // Recursive copy of a folder tree (empty folders included); a failure ends that folder only.
    void MirrorFolder(const std::string& Sourcepath, const std::string& destpath);
    // ---- installed-plugin record
    void IsPublicInfoFound();
    std::string createpluginjson();
    void pluginUpdate();
    std::string AddPlugin();
    void Readplugininfo(const std::string& nameofplugin);

    // ---- what this installation did, for its summary and its record
    // Items that failed (a file or step that failed, the record not written); the installation goes on.
    TFailedItems Failures;
    // The definition files its structures step imported: the record keeps them for the uninstall.
    platform::TStringList ImportedStructures;
    // Client folders below VykServicePath that its message-queue step created (full paths, in order), with
    // those the plugin's earlier record held: the record keeps them for the uninstall, which removes
    // exactly these.
    std::vector<std::string> CreatedRmqClientFolders;

private:
    // Moves the names an importer just imported to ImportedStructures.
    void MoveImported(platform::TStringList& imported);
};

// ---- helpers of the plugin installation (uInstallation.cpp)
// The local folder of the plugin `plugin`: DownloadFolder joined with its name, in the file system's form.
// Raises EInOutError when the name is not a bare folder name.
std::string PluginLocalFolder(TInstallContext& Context, const std::string& plugin);
// "plugininfo.dat" in the working folder.
std::string PluginInfoPath(TInstallContext& Context);
// The record text as every reader takes it: read by byte-order mark (else UTF-8 when valid, else the ANSI
// code page), trimmed, each pair of backslashes made one and then each backslash made two.
std::string ReadPluginInfoText(TInstallContext& Context);

// Replaces the record file with `text` (trimmed, in the ANSI code page, one line).
void WritePluginInfo(TInstallContext& Context, const std::string& text);
// The "plugininfo" array of a parsed record; raises when the text is not the expected JSON.
platform::TJSONValue& PluginEntries(platform::TJSONValue& doc);
// True for an entry whose "name" equals `name` ignoring case.
bool PluginEntryNamed(const platform::TJSONValue& entry, const std::string& name);

// One plugin's lists as the record holds them.
struct TPluginRecord {
    bool found = false;
    std::vector<std::string> webfiles, rmqclients, zantrostructures;
};
// The record of one plugin (its "name" compared ignoring case); raises when the file is missing or not
// the expected JSON.
TPluginRecord ReadPluginRecord(TInstallContext& Context, const std::string& nameofplugin);

// Runs the database steps of the installation of `plugin` after a connection (structures, scripts,
// message-queue client files) and records the plugin in "plugininfo.dat"; answers the items that failed.
int RunPluginDatabaseSteps(TInstallContext& Context, const std::string& plugin);
