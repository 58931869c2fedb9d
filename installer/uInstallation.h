#pragma once
// Plugin installation: web files, structures, database scripts and message-queue client files of a
// downloaded plugin, and the installed-plugin record "plugininfo.dat".
#include <string>

class TInstallation {
public:
    std::string InstallPlugin(const std::string& Plugin);
    std::string InstallZantroStructures();
    std::string ExecuteDBScripts();
    std::string InstallRMQClient();
    std::string CompletionStatus();
    // ---- installed-plugin record
    std::string IsPublicInfoFound();
    std::string createpluginjson();
    std::string pluginUpdate();
    std::string AddPlugin();
    std::string Readplugininfo(const std::string& nameofplugin);
};
