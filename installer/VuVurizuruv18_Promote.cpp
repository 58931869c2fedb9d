// "promote <version> <release>": publishes a release by copying its folder from the repository's
// development area to its official area.
#include "installer/VuVurizuruv18.h"

#include <exception>
#include <memory>
#include <string>

#include "foundation/uQoLog.h"
#include "installer/InstallContext.h"
#include "installer/uConfig.h"
#include "installer/uGitManager.h"
#include "installer/uPatchInstallation.h"
#include "platform/Exception.h"
#include "platform/Paths.h"
#include "platform/StringList.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

const char* kDevelopmentArea = "DevReleases/Patches/";
const char* kOfficialArea = "OfficialReleases/Patches/";

// "Main" for the main line, otherwise the first letter in upper case and the rest in lower case.
std::string ReleaseFolderName(const std::string& typed, bool& capitalised) {
    capitalised = false;
    if (LowerCase(typed) == "main") return "Main";
    capitalised = true;
    return UpperCase(Copy(typed, 1, 1)) + LowerCase(Copy(typed, 2, static_cast<int>(typed.size())));
}

// Pushes one release folder and tells the operator how it went; the files that could not be written are
// named on the console and in the run log.
void PushRelease(TPatchInstallation& pinst, const std::string& version, const std::string& release) {
    TInstallContext& Context = pinst.Context;
    // An empty or path-like name would reach another folder of the repository (an empty release: the
    // whole version).
    if (!IsBareName(version) || !IsBareName(release))
        throw Exception("'" + version + "/" + release + "' does not name one release folder");
    if (!IsRepositoryUrl(Context.GitUrl))
        throw Exception("the repository URL \"" + Context.GitUrl +
                        "\" is not an http or https URL with a host");
    const std::string folder = UrlPathSegment(version) + "/" + UrlPathSegment(release);
    pinst.pushfoldertoOr(Context.GitUrl + kDevelopmentArea + folder, Context.GitUrl + kOfficialArea + folder);
    WriteTextLine();
    if (pinst.FailedWrites.empty()) {
        ::WriteColored("Patch pushed to official release folder in Git successfully..!", clValue);
        WriteTextLine();
        return;
    }
    MarkRunFailed(Context);
    const std::string count = std::to_string(pinst.FailedWrites.size());
    ::WriteColored("Patch was not pushed to official release folder in Git completely: " + count +
                       " file(s) could not be written.",
                   clError);
    WriteTextLine();
    WriteInstallerLog("Release " + version + " " + release + " not pushed completely; files not written:");
    for (const std::string& path : pinst.FailedWrites) {
        ::WriteColored("    - " + path, clError);
        WriteTextLine();
        WriteInstallerLog("    - " + path);
    }
}

}  // namespace

void TMain::handlereleasecommand(const std::string& Command) {
    std::string version;
    std::string release;
    try {
        TStringList items;
        items.SetDelimiter(' ');
        items.SetQuoteChar('"');
        items.SetStrictDelimiter(false);
        items.SetDelimitedText(Command);
        version = "Version " + items[1];

        if (!git) git = std::make_unique<TGitManager>(Context);
        if (Context.VersionList.empty()) git->initversion();
        if (Context.ReleaseList.empty()) git->createPatchArray();

        bool capitalised = false;
        const std::vector<std::string> versions = Context.VersionList;
        for (const std::string& entry : versions) {
            if (!SameText(entry, version)) continue;
            version = entry;
            release = ReleaseFolderName(items[2], capitalised);
            if (!pinst) pinst = std::make_unique<TPatchInstallation>(Context);
            PushRelease(*pinst, version, release);
        }
        if (!capitalised) {
            // No listed version matched, or the main line: the folder is pushed as typed (the main line of
            // a listed version thus a second time).
            version = "Version " + items[1];
            release = ReleaseFolderName(items[2], capitalised);
            if (!pinst) pinst = std::make_unique<TPatchInstallation>(Context);
            PushRelease(*pinst, version, release);
        }
    } catch (const std::exception& e) {
        MarkRunFailed(Context);
        WriteInstallerLog("Error While releasing " + version + " " + release + " " + e.what());
        ::WriteColored("Error While releasing " + version + " " + release, clError);
        WriteTextLine();
        ::WriteColored("Please confirm given release is avaialable in git or not", clError);
        WriteTextLine();
    }
}
