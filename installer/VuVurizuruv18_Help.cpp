// The help table and the plugin and release listings.
#include "installer/VuVurizuruv18.h"

#include "installer/InstallContext.h"
#include "installer/uConfig.h"
#include "installer/uGitManager.h"

namespace {

struct THelpRow {
    const char* command;
    bool ownLine;  // the command stands on a line of its own, the purpose text below it
    const char* purpose;
    const char* second;  // one more line after the purpose, or nullptr
};

// The command table, in the order it is printed.
const THelpRow kHelpRows[] = {
    {"help", false, "\t\t\t\t\t\tLists available commands", nullptr},
    {"show current release", false, "\t\t\t\tIt will help to show current version and release", nullptr},
    {"bulkinstall <filename>.txt", false,
     "\t\t\tReads the specified .txt file and Pulls the selected release from the GIT repository.",
     "\t\t\t\t\t\tAnd installs it to all specified schemas listed in the file."},
    {"bulkinstall <product_version> <target_release> <filename>.txt -web", true,
     "\t\t\t\t\t\tReads the specified .txt file containing schema names (comma-separated or Multi-line)and "
     "Executes only scripts",
     "\t\t\t\t\t\tand import structures of the given release to each listed schema."},
    {"config new <appname>", false, "\t\t\t\tAllows the user to set up new configurations for VuVurizuruv.",
     nullptr},
    {"config edit <appname>", false,
     "\t\t\t\tAllows the user to edit existing configurations for VuVurizuruv.", nullptr},
    {"config delete <appname>", false, "\t\t\t\tDeletes the specified appname from the configuration file.",
     "\t\t\t\t\t\tIf its the default or active app,deletion is not allowed."},
    {"config list app", false,
     "\t\t\t\t\tLists all available applications from the current machine based on the configuration.",
     nullptr},
    {"config set <appname>", false,
     "\t\t\t\tSets the specified application as the currently active application.", nullptr},
    {"config set giturl", false, "\t\t\t\tIt will update git url.", nullptr},
    {"config rekey", false, "\t\t\t\t\tEnciphers the settings' secrets with QO_FIELD_CIPHER_KEY.",
     "\t\t\t\t\t\tAsks for the key they were made with (empty: the delivered key)."},
    {"list plugins", false, "\t\t\t\t\tLists all available plugins from the GIT repository.", nullptr},
    {"install \"<plugin_name>\"", false,
     "\t\t\t\tPulls the selected plugin from the GIT repository and installs it into the target application.",
     nullptr},
    {"list versions", false, "\t\t\t\t\tLists all available versions.", nullptr},
    {"list release <product_version>", false,
     "\t\t\tLists all available releases under the specified product version.", nullptr},
    {"install <product_version> <release_name>", false,
     "\tPulls the selected release from the GIT repository and installs/applies it to the target "
     "application.",
     nullptr},
    {"install <product_version> <release_name> -web [ConnectionName]", true,
     "\t\t\t\t\t\tExecutes only scripts and import structures of given release for mentioned Connection.",
     nullptr},
    {"install <product_version> <from_release_name> <to_release_name> -web [ConnectionName]", true,
     "\t\t\t\t\t\tExecutes scripts and import structures of given release range for mentioned Connection.",
     nullptr},
    {"upgrade <product_version>", false, "\t\t\tPull releases up to main folder of <product_version>.",
     nullptr},
    {"upgrade <product_version> latest", false, "\t\tPull all available releases  for <product_version>.",
     nullptr},
    {"debug on", false, "\t\t\t\t\tThis command creates log for application.", nullptr},
    {"debug off", false, "\t\t\t\t\tThis command will stop creating log for application.", nullptr},
    {"quit", false, "\t\t\t\t\t\tThis command exits the VuVurizuruv application.", nullptr},
    {"promote <version> <release>", false,
     "\t\t\tCopies a release from the development area to the official releases in GIT.", nullptr},
    {"uninstall <plugin_name>", false,
     "\t\t\t\tRemoves an installed plugin: its web files, client folders, definitions and record entry.",
     nullptr},
};

const std::string kRule(79, '-');

}  // namespace

void TMain::HandleHelpCommand() {
    WriteTextLine();
    WriteTextLine("Command\t\t\t\t\t\tPurpose");
    WriteTextLine(kRule);
    const std::size_t count = std::size(kHelpRows);
    for (std::size_t i = 0; i < count; ++i) {
        const THelpRow& row = kHelpRows[i];
        ::WriteColored(row.command, clValue);
        if (row.ownLine) WriteTextLine();
        WriteTextLine(row.purpose);
        if (row.second) WriteTextLine(row.second);
        if (i + 1 < count) WriteTextLine();
        if (i == 2) WriteTextLine();  // the first bulkinstall row stands apart
    }
    WriteTextLine(kRule);
}

void TMain::HandleListCommand(const std::string& res, const std::string& version) {
    if (!Config) Config = std::make_unique<TConfig>(Context);
    if (!git) git = std::make_unique<TGitManager>(Context);
    if (res == "plugin") {
        ListPlugins();
    } else if (res == "release") {
        // The list shown is the listing command's own: an install fetches its list afresh.
        Context.ReleaseList.clear();
        git->createPatchArray();
        ListReleases(version);
        Context.ReleaseList.clear();
    }
}
