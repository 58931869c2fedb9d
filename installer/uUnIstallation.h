#pragma once
// Plugin uninstall: the plugin's web files below the run web-code folder's QoPlugins folder, the
// message-queue client folders its installation created, the form and iview definitions it brought, and
// then its entry in the installed-plugin record "plugininfo.dat". Works on PluginName.
#include <string>

struct TInstallContext;

class TUnIstallation {
public:
    explicit TUnIstallation(TInstallContext& context) : Context(context) {}
    TInstallContext& Context;  // the run's context (not owned)

    // The heading, the removal and the final wait for Enter.
    void startUninstallation(const std::string& plugin);
    // Every step under one error guard; the answer is not used.
    bool checkplugininfo(const std::string& nameofplugin);
    // Removes the files below a folder, deepest folders too; a folder that held files stays, emptied. A file
    // that cannot be deleted is reported and ends that folder's removal; the answer is false then.
    bool DeleteFiles(const std::string& folder);
    // Removes the plugin's ".trn" and ".ivw" definitions through the action engine.
    void DeleteStructures();
    void PrintSummary();
};
