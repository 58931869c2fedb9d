#pragma once
// Message-queue client files of a plugin: every client folder below the plugin's "VYK Services" folder is
// mirrored into the application's VYK service folder. Only folders and files are made; nothing is
// registered, started or stopped.
#include <string>
#include <utility>
#include <vector>

struct TInstallContext;

class TInstallRMQClients {
public:
    TInstallRMQClients(TInstallContext& context, std::string plugin)
        : Context(context), PluginName(std::move(plugin)) {}
    TInstallContext& Context;      // the run's context (not owned)
    const std::string PluginName;  // the plugin whose client files are installed

    // The whole step for the plugin PluginName. Each client folder it creates below VykServicePath is
    // appended to `created` as it is made, so that a step that fails midway still names what it made.
    void InstallRMQClients(std::vector<std::string>& created);
    // Creates the targets of the folder's sub-folders and fills them, deeper files first.
    void MirrorClientSubfolders(const std::string& folder);
    // Copies each file lying directly in the folder to the folder's target.
    void CopyClientFolderFiles(const std::string& folder);
    // Copies one file byte for byte and prints its line.
    void PlaceClientFile(const std::string& source, const std::string& target);

    // Cut at the last "/" and then keep up to and including the new last "/": "a/b/c/" -> "a/b/",
    // "a/b/c" -> "a/"; a text without "/" is returned unchanged.
    static std::string RemoveLastSegmentFromURL(const std::string& URL);
    // The text from the fifth path separator on, counting from the second character; "" with fewer.
    // Both "\" and "/" count, so the file system's paths here shorten like the settings' Windows paths.
    static std::string PathTailFromFifthSeparator(const std::string& path);
};

// The target below VykServicePath of a folder lying below the "VYK Services" folder of the plugin `plugin`.
std::string RmqClientTarget(TInstallContext& Context, const std::string& plugin, const std::string& folder);
