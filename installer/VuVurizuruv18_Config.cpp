// The "config ..." commands: list, add, edit and delete connections of "appsetting.config", make one the
// active connection, change the repository URL and encipher the settings' secrets with the program's key.
#include "installer/VuVurizuruv18.h"

#include "foundation/uQoLog.h"
#include "installer/InstallContext.h"
#include "installer/uConfig.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

const char* const kNoConnection = "Connection not found need to add new connection";
const char* const kCheckCommand = "Please check given command once again ";

bool HasWord(const std::string& Command, const char* word) {
    return ContainsText(Command, word);
}

// The third word, trimmed; false (after the message) when the line has fewer words.
bool ThirdWord(const std::string& Command, std::string& name) {
    const std::vector<std::string> words = SplitItems(Command);
    if (words.size() < 3) {
        WriteTextLine();
        WriteTextLine(kCheckCommand);
        return false;
    }
    name = Trim(words[2]);
    return true;
}

// The first top-level member whose name equals name in any case; empty when there is none.
std::string MemberNamedIgnoringCase(const TJSONValue& object, const std::string& name) {
    if (!object.is_object()) return std::string();
    for (auto it = object.begin(); it != object.end(); ++it)
        if (SameText(it.key(), name)) return it.key();
    return std::string();
}

// The settings file as the settings object writes it: one line of JSON, CR LF, in the ANSI code page,
// readable by its owner only (it holds the enciphered admin password and tokens).
void WriteSettings(TInstallContext& Context, const TJSONValue& doc) {
    ReplaceFileBytes(WorkingFile(Context, "appsetting.config"), Utf8ToAnsi(JSONToString(doc)) + "\r\n", true);
}

void ListConnections(TConfig& config) {
    TInstallContext& Context = config.Context;
    WriteTextLine();
    WriteTextLine("Available Connections ");
    WriteTextLine("==================");
    const std::string text = config.readconfigfile();
    if (text == "empty") {
        WriteTextLine(kNoConnection);
        return;
    }
    const TJSONValue doc = ParseSettingsText(Context, text);
    const TJSONValue* apps = FindPair(doc, "appsettings");
    if (!apps || !apps->is_object()) return;
    for (auto it = apps->begin(); it != apps->end(); ++it) WriteTextLine("  -" + it.key());
}

void SetGitUrl(TConfig& config) {
    TInstallContext& Context = config.Context;
    WriteTextLine();
    WriteText("Write a git url :");
    const std::string typed = ReadConsoleLine();
    if (!IsRepositoryUrl(Trim(typed))) {
        ReportCommandError(
            Context,
            "\"" + typed + "\" is not an http or https URL with a host; the git url is not changed.");
        return;
    }
    if (!config.WriteGitUrl(typed)) return;  // without a settings file the new URL holds for this run only
    WriteTextLine("Git url is updated successfully..!");
    WriteInstallerLog("Git url is updated successfully.");
}

void DeleteConnection(TConfig& config, const std::string& Command) {
    TInstallContext& Context = config.Context;
    const std::string text = config.readconfigfile();
    std::string name;
    if (!ThirdWord(Command, name)) return;
    if (text == "empty") {
        WriteTextLine(kNoConnection);
        return;
    }
    if (SameText(name, Context.ActiveApp)) {
        ::WriteColored("You cannot delete active connection", clError);
        WriteTextLine();
        return;
    }
    TJSONValue doc = ParseSettingsText(Context, text);
    if (TJSONValue* apps = FindPair(doc, "appsettings"); apps && apps->is_object()) {
        for (std::string member = MemberNamedIgnoringCase(*apps, name); !member.empty();
             member = MemberNamedIgnoringCase(*apps, name)) {
            RemovePair(*apps, member);
            WriteSettings(Context, doc);
            ::WriteColored("Connection Deleted successfully..! ", clProgress);
        }
    }
    WriteTextLine();
}

void SetActiveConnection(TMain& owner, TConfig& config, const std::string& Command, bool bSkipReadCmd) {
    TInstallContext& Context = owner.Context;
    std::string name;
    if (!ThirdWord(Command, name)) return;
    const std::string text = config.readconfigfile();
    if (text == "empty") {
        WriteTextLine(kNoConnection);
        return;
    }
    TJSONValue doc = ParseSettingsText(Context, text);
    const std::string activeMember = MemberNamedIgnoringCase(doc, "activeapp");
    if (activeMember.empty()) {
        if (!bSkipReadCmd) return;
        WriteTextLine("Please check your app name ");
        WriteText("VuVurizuruv> ");
        owner.parseCommand(ReadConsoleLine());
        return;
    }
    // Only a connection that has settings can become the active one.
    const TJSONValue* apps = FindPair(doc, "appsettings");
    const std::string connection = apps ? MemberNamedIgnoringCase(*apps, name) : std::string();
    if (connection.empty()) {
        MarkRunFailed(Context);
        WriteTextLine();
        ::WriteColored("Connection " + name +
                           " has no settings in appsetting.config; the active connection is "
                           "not changed.",
                       clError);
        WriteTextLine();
        return;
    }
    Context.ActiveApp = LowerCase(name);
    RemovePair(doc, activeMember);
    AddPair(doc, "activeapp", Context.ActiveApp);
    WriteSettings(Context, doc);
    if (!owner.Config) owner.Config = std::make_unique<TConfig>(Context);
    owner.Config->ReadConfig(connection, doc);
    owner.Config.reset();
    WriteTextLine();
    ::WriteColored("Current active connection :", clProgress);
    ::WriteColored(Context.ActiveApp, clValue);
    WriteTextLine();
}

// After a connection was added: where none is active (a first start whose connection test failed), the new
// one becomes the active connection, as the first start makes its own.
void MakeActiveWhenNoneIs(TConfig& config) {
    TInstallContext& Context = config.Context;
    TJSONValue doc = ParseSettingsText(Context, config.readconfigfile());
    const std::string activeMember = MemberNamedIgnoringCase(doc, "activeapp");
    if (!activeMember.empty() && !JSONValueText(doc[activeMember]).empty()) return;
    const TJSONValue* apps = FindPair(doc, "appsettings");
    const std::string connection = apps ? MemberNamedIgnoringCase(*apps, Context.ProjectName) : std::string();
    if (connection.empty()) return;
    Context.ActiveApp = connection;
    if (activeMember.empty())
        AddPair(doc, "activeapp", connection);
    else
        doc[activeMember] = connection;  // keeps its place
    WriteSettings(Context, doc);
    WriteInstallerLog(connection + " updated in appsetting.config as a active connection.");
    config.ReadConfig(connection, doc);
    WriteTextLine();
    ::WriteColored("Current active connection :", clProgress);
    ::WriteColored(Context.ActiveApp, clValue);
    WriteTextLine();
}

}  // namespace

void TMain::HandleAllConfigCommand(const std::string& Command, bool bSkipReadCmd) {
    TConfig config(Context);
    if (HasWord(Command, "rekey")) {
        config.RekeySettings();
    } else if (HasWord(Command, "list")) {
        ListConnections(config);
    } else if (HasWord(Command, "set") && HasWord(Command, "giturl")) {
        SetGitUrl(config);
    } else if (HasWord(Command, "set")) {
        SetActiveConnection(*this, config, Command, bSkipReadCmd);
    } else if (HasWord(Command, "new")) {
        if (config.FillUserInfo()) MakeActiveWhenNoneIs(config);
        WriteTextLine();
    } else if (HasWord(Command, "edit")) {
        config.configeditflag = true;
        config.FillUserInfo();
        ::WriteColored("Connection updated successfully..!", clProgress);
        WriteTextLine();
    } else if (HasWord(Command, "delete")) {
        DeleteConnection(config, Command);
    }
}

void TMain::SwitchActiveConnection(const std::string& connection) {
    // Set here too: "config set" leaves it unchanged when the settings file names no active connection.
    Context.ActiveApp = connection;
    HandleAllConfigCommand("config set " + connection, true);
}

void TMain::HandleConfigCommand() {
    if (!Config) Config = std::make_unique<TConfig>(Context);
    Config->IsConfigFound();
    WriteTextLine();
    WriteTextLine("write command for any process");
    Config.reset();
}

void TMain::HandleDebug() {}
