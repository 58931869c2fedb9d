#pragma once
// Plugin uninstall: the plugin's web files below the run web-code folder's QoPlugins folder, the
// message-queue client folders its installation created, the form and iview definitions it brought, and
// then its entry in the installed-plugin record "plugininfo.dat". Works on the plugin it is given.
#include <string>

struct TInstallContext;

class TUnIstallation {
public:
    explicit TUnIstallation(TInstallContext& context) : Context(context) {}
    TInstallContext& Context;  // the run's context (not owned)

    // The heading, the removal of `plugin` (as the installed-plugin record names it) and the final wait for
    // Enter.
    void startUninstallation(const std::string& plugin);
    // Every step of the removal of `nameofplugin` under one error guard; the answer is not used.
    bool checkplugininfo(const std::string& nameofplugin);
    // Removes the files below a folder, deepest folders too; a folder that held files stays, emptied. A file
    // that cannot be deleted is reported and ends that folder's removal; the answer is false then.
    bool DeleteFiles(const std::string& folder);
    // Removes the ".trn" and ".ivw" definitions of `plugin` through the action engine.
    void DeleteStructures(const std::string& plugin);
    void PrintSummary(const std::string& plugin);
};
