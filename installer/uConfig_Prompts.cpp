// The numbered prompts that define a connection, the settings display and the masked input.
#include "installer/uConfig.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/uQoLog.h"
#include "installer/InstallContext.h"
#include "installer/InstallerLog.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Paths.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

// A prompt's number ("3.") in dark red.
void Number(int number) {
    ::WriteColored(std::to_string(number) + ".", clPromptNumber);
}

void LabelValue(const std::string& label, const std::string& value) {
    ::WriteColored(label, clError);
    ::WriteColored(value, clValue);
    WriteTextLine();
}

}  // namespace

std::string TConfig::ExtractNumbers(const std::string& str) {
    std::string out;
    for (char c : str)
        if ((c >= '0' && c <= '9') || c == '.') out += c;
    return out;
}

std::string TConfig::ReadInputs(const std::string& ReadString, bool IsMandatory) {
    WriteText(ReadString + ": ");
    std::string answer = ReadConsoleLine();
    while (IsMandatory && answer.empty()) {
        WriteTextLine();
        WriteTextLine(ReadString + " is mandatory. Please enter the required details.");
        answer = ReadConsoleLine();
    }
    return answer;
}

std::string TConfig::EncryptString() {
    try {
        return ReadConsoleSecret();
    } catch (const std::exception& e) {
        WriteTextLine(std::string("Exception: ") + e.what());
    }
    return std::string();
}

bool TConfig::FillUserInfo() {
    TRoutineLog log("FillUserInfo");
    WriteTextLine();
    WriteTextLine("Configuration Settings:");
    WriteTextLine("=========================");
    WriteTextLine();

    Number(1);
    WriteText("Project Name: ");
    Context.ProjectName = ReadConsoleLine();
    Context.ProjectNameEntered = Context.ProjectName;
    const std::string configPath = WorkingFile(Context, "appsetting.config");
    if (FileExists(configPath) && FileSize(configPath) == 0) {
        WriteInstallerLog("Creating empty JSON");
        const std::string text = CreateJson(Context.ProjectName);
        WriteInstallerLog("Adding empty json in appsetting.config file");
        createconfigfile(text, "appsetting.config");
    }

    Number(2);
    WriteText("Access_Token: ");
    Context.AccessToken = EncryptString();

    // The folder settings take the numbers from 3 in their table's order (3. to 10.); the prompts after
    // them follow on (11. to 14.).
    int number = 3;
    for (const TFolderSetting& folder : FolderSettings()) {
        Number(number++);
        Context.*folder.value = FolderValueToGlobal(ReadInputs(folder.prompt, folder.mandatory));
    }
    Number(number++);
    Context.AppArchitecture = ReadInputs("Zantro apparchitecture (32bit/64bit)", true);
    Number(number++);
    Context.CurrentVersion =
        "Version " + Trim(ExtractNumbers(ReadInputs("Zantro current Version name", true)));
    Number(number++);
    WriteText("Zantro current Release name: ");
    Context.CurrentRelease = ReadConsoleLine();
    Number(number);
    const std::string repositoryUrl = AskRepositoryUrl();

    addingconToqoapps();
    connectionTested = Context.TestApplicationConnection && Context.TestApplicationConnection();

    // The repository URL is the settings file's, not the connection's: it is kept whatever the test found.
    WriteGitUrl(repositoryUrl);
    if (connectionTested) {
        UpdateConfig(Context.ProjectName);
        MakeDeploymentFolders();
        WriteTextLine();
        if (!configeditflag) {
            ::WriteColored("Connection added successfuly", clValue);
            WriteTextLine();
        }
    } else {
        ::WriteColored("Unable to create connection", clPromptNumber);
        WriteTextLine();
        WriteTextLine();
        WriteInstallerLog("Unable to create connection");
    }
    return connectionTested;
}

std::string TConfig::AskRepositoryUrl() {
    std::string current = DefaultGitPatchUrl();
    if (const std::string text = readconfigfile(); text != "empty") {
        const TJSONValue doc = ParseSettingsText(Context, text);
        if (const TJSONValue* url = FindPair(doc, "gitpatchurl"); url && !JSONValueText(*url).empty())
            current = JSONValueText(*url);
    }
    for (;;) {
        WriteText("Git repository URL (contents URL of the releases) [" + current + "]: ");
        std::string typed = Trim(ReadConsoleLine());
        if (typed.empty()) return current;
        if (IsRepositoryUrl(typed)) return typed.back() == '/' ? typed : typed + "/";
        WriteTextLine();
        WriteTextLine("\"" + typed +
                      "\" is not an http or https URL with a host. Please enter the repository URL.");
    }
}

void TConfig::MakeDeploymentFolders() {
    for (const TFolderSetting& setting : FolderSettings()) {
        const std::string folder = FolderGlobalToValue(Context.*setting.value);
        if (Trim(folder).empty() || DirectoryExists(folder)) continue;
        std::string reason;
        if (HasDriveLetter(folder)) {
            reason = "drive-letter paths are not supported on this platform";
        } else {
            std::error_code ec;
            std::filesystem::create_directories(NativePath(folder), ec);
            if (ec || !DirectoryExists(folder)) reason = ec ? ec.message() : "it is not a folder";
        }
        if (reason.empty()) {
            WriteTextLine("Made the folder " + folder + " (" + setting.key + ")");
            WriteInstallerLog("Made the folder " + folder + " (" + setting.key + ")");
        } else {
            ReportCommandError(
                Context, "The folder " + folder + " (" + setting.key + ") could not be made: " + reason);
        }
    }
}

void TConfig::UserInfo() {
    TRoutineLog log("UserInfo");
    // Folder values are shown, and kept, with their doubled backslashes halved.
    for (const TFolderSetting& folder : FolderSettings())
        Context.*folder.value = FolderGlobalToValue(Context.*folder.value);
    WriteTextLine();
    WriteTextLine("Current Configuration:");
    WriteTextLine("=========================");
    LabelValue("Project Name        : ", Context.ProjectName);
    LabelValue("GIT Release URL      : ", Context.GitUrl);
    LabelValue("Git Access Token    : ", "************");
    const std::vector<TFolderSetting>& folders = FolderSettings();
    for (int place = 0; place < static_cast<int>(folders.size()); ++place)
        for (const TFolderSetting& folder : folders)
            if (folder.shownAt == place) LabelValue(folder.label, Context.*folder.value);
    LabelValue("Zantro apparchitecture : ", Context.AppArchitecture);
    LabelValue("Zantro current Version name : ", Context.CurrentVersion);
    LabelValue("Zantro current Release name : ", Context.CurrentRelease);
    WriteTextLine();
    WriteTextLine("Do you want to continue with these settings?");
    WriteTextLine();
    WriteTextLine("Press 'M' to Moodify");
    userresp = LowerCase(ReadConsoleLine());
    if (userresp == "m") {
        FillUserInfo();
        WriteTextLine();
        WriteTextLine("Configurations applied successfully...");
        WriteTextLine();
    }
}
