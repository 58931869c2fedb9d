// The installer's settings file "appsetting.config" and the configuration object's file operations.
#include "installer/uConfig.h"

#include <cstdlib>

#include "foundation/uAES.h"
#include "foundation/uQoLog.h"
#include "installer/InstallerGlobals.h"
#include "installer/InstallerLog.h"
#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Regex.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

const char* const kConfigFile = "appsetting.config";

std::string ConfigPath() {
    return WorkingFile(kConfigFile);
}

std::string SettingOr(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : std::string(fallback);
}

// A member that must be there, as text.
std::string MemberText(const TJSONValue& object, const std::string& name) {
    const TJSONValue* v = FindPair(object, name);
    if (!v) throw ESettingsFileError("Setting \"" + name + "\" not found in " + ConfigPath());
    return JSONValueText(*v);
}

// The member of appsettings whose name equals name ignoring case; nullptr when there is none.
TJSONValue* FindConnectionIgnoringCase(TJSONValue& doc, const std::string& name) {
    TJSONValue* apps = FindPair(doc, "appsettings");
    if (!apps || !apps->is_object()) return nullptr;
    for (auto it = apps->begin(); it != apps->end(); ++it)
        if (SameText(it.key(), name)) return &it.value();
    return nullptr;
}

std::string ConnectionNameIgnoringCase(const TJSONValue& doc, const std::string& name) {
    const TJSONValue* apps = FindPair(doc, "appsettings");
    if (!apps || !apps->is_object()) return std::string();
    for (auto it = apps->begin(); it != apps->end(); ++it)
        if (SameText(it.key(), name)) return it.key();
    return std::string();
}

// The thirteen members of a connection from the globals. versionFirst: currentversionname before
// currentpatchname (a connection added by UpdateConfig).
TJSONValue ConnectionFromGlobals(bool versionFirst) {
    TJSONValue c = TJSONValue::object();
    c["projectname"] = Ctx().ProjectName;
    c["Access_Token"] = EncryptFldValue(Ctx().AccessToken, "t");
    for (const TFolderSetting& folder : FolderSettings()) c[folder.key] = FolderGlobalToValue(*folder.value);
    c["apparchitecture"] = Ctx().AppArchitecture;
    if (versionFirst) {
        c["currentversionname"] = Ctx().CurrentVersion;
        c["currentpatchname"] = Ctx().CurrentRelease;
    } else {
        c["currentpatchname"] = Ctx().CurrentRelease;
        c["currentversionname"] = Ctx().CurrentVersion;
    }
    return c;
}

void PrintError(const std::string& message) {
    ::WriteColored("Error: " + message, clError);
    WriteTextLine();
}

}  // namespace

const std::vector<TFolderSetting>& FolderSettings() {
    static const std::vector<TFolderSetting> folders = {
        {"runwebcodepath", &Ctx().RunWebCodePath},     {"devwebcodepath", &Ctx().DevWebCodePath},
        {"runscriptpath", &Ctx().RunScriptPath},       {"devscriptpath", &Ctx().DevScriptPath},
        {"tolviconnectpath", &Ctx().TolviConnectPath}, {"vykapipath", &Ctx().VykApiPath},
        {"vykscriptpath", &Ctx().VykScriptPath},       {"vykservicepath", &Ctx().VykServicePath}};
    return folders;
}

TJSONValue ParseSettingsText(const std::string& text) {
    try {
        return ParseJSON(text);
    } catch (const EJSONParseError& e) {
        throw ESettingsFileError("The settings file " + ConfigPath() + " cannot be read: " + e.what());
    }
}

bool IsRepositoryUrl(const std::string& url) {
    static const TRegEx form("^https?://[^/?#@\\s:]+(:[0-9]+)?(/\\S*)?$", roIgnoreCase);
    return form.IsMatch(url);
}

bool ConnectionHasSettings(const std::string& name) {
    TConfig config;
    const std::string text = config.readconfigfile();
    if (text == "empty") return false;
    const TJSONValue doc = ParseSettingsText(text);
    return !ConnectionNameIgnoringCase(doc, name).empty();
}

std::string InitialAdminPassword() {
    return SettingOr("QO_INSTALLER_ADMIN_PASSWORD", "quorv");
}

std::string DefaultGitPatchUrl() {
    return SettingOr("QO_INSTALLER_GIT_URL", "https://api.git.invalid/repos/zantro/ZantroReleases/contents/");
}

std::string NormaliseConfigText(const std::string& text) {
    std::string s = Trim(text);
    s = StringReplace(s, "\\\\", "\\", rfReplaceAll);
    return StringReplace(s, "\\", "\\\\", rfReplaceAll);
}

std::string FolderValueToGlobal(const std::string& value) {
    return StringReplace(value, "\\", "\\\\", rfReplaceAll);
}

std::string FolderGlobalToValue(const std::string& global) {
    return StringReplace(global, "\\\\", "\\", rfReplaceAll);
}

TConfig::TConfig() : configeditflag(false) {}

TJSONValue TConfig::ReadConfigDocument() {
    return ParseSettingsText(readconfigfile());
}

void TConfig::WriteConfigDocument(const TJSONValue& doc) {
    ReplaceFileBytes(ConfigPath(), Utf8ToAnsi(JSONToString(doc)) + "\r\n", true);
}

bool TConfig::WriteGitUrl(const std::string& url) {
    Ctx().GitUrl = url;
    const std::string text = readconfigfile();
    if (text == "empty") return false;
    TJSONValue doc = ParseSettingsText(text);
    std::string member;
    for (auto it = doc.begin(); it != doc.end() && member.empty(); ++it)
        if (SameText(it.key(), "gitpatchurl")) member = it.key();
    if (member.empty()) return false;
    RemovePair(doc, member);
    AddPair(doc, "gitpatchurl", url);
    WriteConfigDocument(doc);
    WriteInstallerLog("Git url : " + url);
    return true;
}

std::string TConfig::readconfigfile() {
    TRoutineLog log("readconfigfile");
    const std::string path = ConfigPath();
    if (!FileExists(path)) return "empty";
    return NormaliseConfigText(ReadTextFile(path));
}

void TConfig::CreateConfig() {
    TRoutineLog log("CreateConfig");
    WriteFileBytes(ConfigPath(), std::string(), true);
    WriteInstallerLog("appsetting.config file created");
}

void TConfig::createconfigfile(const std::string& jtext, const std::string& FilePath) {
    TRoutineLog log("createconfigfile");
    const std::string path =
        IsPathDelimiter(FilePath.empty() ? ' ' : FilePath[0]) ? FilePath : WorkingFile(FilePath);
    try {
        ReplaceFileBytes(path, Utf8ToAnsi(jtext) + "\r\n", true);
    } catch (const Exception& e) {
        WriteTextLine(e.what());
        WaitForEnter();
        throw;
    }
    WriteInstallerLog("appsetting.config file created");
}

std::string TConfig::CreateJson(const std::string& prjname) {
    TRoutineLog log("CreateJson");
    std::string result;
    try {
        TJSONValue doc = TJSONValue::object();
        doc["activeapp"] = "";
        doc["adminpwd"] = EncryptFldValue(InitialAdminPassword(), "t");
        doc["gitpatchurl"] = DefaultGitPatchUrl();
        TJSONValue conn = TJSONValue::object();
        for (const char* key :
             {"projectname", "Access_Token", "runwebcodepath", "devwebcodepath", "runscriptpath",
              "devscriptpath", "tolviconnectpath", "vykapipath", "vykscriptpath", "vykservicepath",
              "apparchitecture", "currentpatchname", "currentversionname"})
            conn[key] = "";
        TJSONValue apps = TJSONValue::object();
        apps[prjname] = std::move(conn);
        doc["appsettings"] = std::move(apps);
        result = JSONToString(doc);
    } catch (const std::exception& e) {
        PrintError(e.what());
        WriteInstallerLog("Error while creating empty json in createjson method.");
        WriteInstallerLog(e.what());
        WaitForEnter();
        result.clear();
    }
    WriteInstallerLog("Empty json created");
    return result;
}

void TConfig::changeadminpassword(const std::string& newpassword) {
    TRoutineLog log("changeadminpassword");
    try {
        TJSONValue doc = ReadConfigDocument();
        RemovePair(doc, "adminpwd");
        AddPair(doc, "adminpwd", newpassword);
        WriteConfigDocument(doc);
        WriteInstallerLog("New password is updated successfully in appsetting.config");
    } catch (const std::exception& e) {
        WriteInstallerLog(std::string("Error in changeadminpassword :") + e.what());
    }
}

void TConfig::updatecurrentpatch(const std::string& version, const std::string& patch) {
    TRoutineLog log("updatecurrentpatch");
    TJSONValue doc = ReadConfigDocument();
    if (TJSONValue* conn = FindConnectionIgnoringCase(doc, Ctx().ActiveApp)) {
        AddPair(*conn, "currentversionname", version);
        AddPair(*conn, "currentpatchname", patch);
        WriteInstallerLog("New current version : " + version);
        WriteInstallerLog("New current release : " + patch);
    }
    WriteConfigDocument(doc);
    WriteInstallerLog("current patch updated in config file");
}

void TConfig::ReadRecordedRelease(std::string& version, std::string& release) {
    TJSONValue doc = ReadConfigDocument();
    const TJSONValue* conn = FindConnectionIgnoringCase(doc, Ctx().ActiveApp);
    if (!conn || !conn->is_object())
        throw ESettingsFileError("Connection \"" + Ctx().ActiveApp + "\" not found in " + ConfigPath());
    version = MemberText(*conn, "currentversionname");
    release = MemberText(*conn, "currentpatchname");
}

void TConfig::readReleasePasswordandGitUrl() {
    TRoutineLog log("readReleasePasswordandGitUrl");
    if (!FileExists(ConfigPath())) {
        WriteInstallerLog("Config file not found");
        CreateConfig();
    }
    TJSONValue doc = ReadConfigDocument();
    // The stored form of the password is left out of the log as well.
    WriteInstallerLog("Encrypted password : ");
    Ctx().AdminPassword = DecryptFldValue(MemberText(doc, "adminpwd"), "t");
    Ctx().GitUrl = Trim(MemberText(doc, "gitpatchurl"));
    const std::string parent = UrlParent(Ctx().GitUrl);
    if (!parent.empty())
        Ctx().DownloadFolder = IncludeTrailingPathDelimiter(WorkingFile("")) + parent + PathDelim;
    WriteInstallerLog("Git Url : " + Ctx().GitUrl);
    WriteInstallerLog("Got password in decrypted format");
}

bool TConfig::ReadConfig(const std::string& con, const TJSONValue& JSONObject) {
    WriteInstallerLog("Readconfig function started..");
    try {
        const TJSONValue* conn = nullptr;
        const TJSONValue* apps = FindPair(JSONObject, "appsettings");
        if (apps && apps->is_object() && !apps->empty()) {
            WriteInstallerLog("Reading appsetting.config.");
            conn = FindPair(*apps, con);
        }
        if (!conn || !conn->is_object())
            throw Exception("Connection \"" + con + "\" not found in " + kConfigFile);
        Ctx().ProjectNameEntered = MemberText(*conn, "projectname");
        Ctx().ProjectName = SplitString(Ctx().ProjectNameEntered, ",").empty()
                                ? std::string()
                                : SplitString(Ctx().ProjectNameEntered, ",")[0];
        Ctx().RunWebCodePath = FolderValueToGlobal(MemberText(*conn, "runwebcodepath"));
        Ctx().DevWebCodePath = FolderValueToGlobal(MemberText(*conn, "devwebcodepath"));
        Ctx().RunScriptPath = FolderValueToGlobal(MemberText(*conn, "runscriptpath"));
        Ctx().DevScriptPath = FolderValueToGlobal(MemberText(*conn, "devscriptpath"));
        Ctx().TolviConnectPath = FolderValueToGlobal(MemberText(*conn, "tolviconnectpath"));
        Ctx().VykApiPath = FolderValueToGlobal(MemberText(*conn, "vykapipath"));
        Ctx().VykScriptPath = FolderValueToGlobal(MemberText(*conn, "vykscriptpath"));
        Ctx().VykServicePath = FolderValueToGlobal(MemberText(*conn, "vykservicepath"));
        Ctx().AppArchitecture = MemberText(*conn, "apparchitecture");
        Ctx().CurrentVersion =
            StringReplace(MemberText(*conn, "currentversionname"), "\r\n", " ", rfReplaceAll);
        Ctx().CurrentRelease = MemberText(*conn, "currentpatchname");
        Ctx().AccessToken = DecryptFldValue(MemberText(*conn, "Access_Token"), "t");
        WriteInstallerLog("Readconfig function ends..");
    } catch (const std::exception& e) {
        MarkRunFailed();
        PrintError(e.what());
        WriteInstallerLog(std::string("Error in Readconfig : ") + e.what());
        WaitForEnter();
    }
    return true;
}

bool TConfig::UpdateConfig(const std::string& prjname) {
    WriteInstallerLog("UpdateConfig function started..");
    WriteInstallerLog("Reading appsetting.config");
    TJSONValue doc = ReadConfigDocument();
    WriteInstallerLog("Checking if connection is already exist.");
    TJSONValue* apps = FindPair(doc, "appsettings");
    if (!apps || !apps->is_object()) {
        AddPair(doc, "appsettings", TJSONValue::object());
        apps = FindPair(doc, "appsettings");
    }
    if (TJSONValue* conn = FindPair(*apps, prjname); conn && conn->is_object()) {
        WriteInstallerLog(prjname + " Connection already exist");
        WriteInstallerLog("Updating configuration for " + prjname);
        TJSONValue updated = *conn;
        const TJSONValue values = ConnectionFromGlobals(false);
        for (auto it = values.begin(); it != values.end(); ++it) updated[it.key()] = it.value();
        AddPair(*apps, prjname, std::move(updated));  // moves the member to the end
        WriteInstallerLog("Config JSON updated for " + prjname + " successfully");
    } else {
        WriteInstallerLog(Ctx().ProjectName + " new connection found");
        AddPair(*apps, prjname, ConnectionFromGlobals(true));
        WriteInstallerLog("Added new Connection in Config JSON successfully..");
    }
    if (!Ctx().DatabaseConnected) {
        WriteTextLine("connection details not found from the given script folder");
        WriteTextLine("Please add those connection in corrosponding script folder");
        WriteInstallerLog("connection details not found from the given script folder");
        AbortInstaller();
    }
    WriteConfigDocument(doc);
    WriteInstallerLog("Connection added successfully for " + Ctx().ProjectName);
    WriteTextLine();
    WriteInstallerLog("UpdateConfig function ends..");
    return true;
}

void TConfig::readactiveconnection() {
    TRoutineLog log("readactiveconnection");
    const std::string path = ConfigPath();
    if (!FileExists(path)) {
        WriteInstallerLog("Config file not found");
        CreateConfig();
    }
    TJSONValue doc;
    if (FileSize(path) == 0) {
        try {
            FillUserInfo();
        } catch (const TEndOfInput&) {
            // A dialogue cut off by the end of the input leaves no settings behind: an empty or half-filled
            // file would make every later run start the dialogue again and do nothing.
            DeleteFile(path);
            throw TEndOfInput{"No appsetting.config in " +
                                  ExcludeTrailingPathDelimiter(ExtractFilePath(path)) +
                                  ": the settings dialogue ended at end of input; nothing was written but "
                                  "the run's log " +
                                  InstallerLogFile,
                              false};
        }
        WriteTextLine();
        WriteTextLine("You have not slected any connection as defalut connection.");
        doc = ReadConfigDocument();
        const std::string member = ConnectionNameIgnoringCase(doc, Ctx().ProjectName);
        // Only a connection the dialogue kept (its test passed) becomes the active one.
        const bool kept = Ctx().DatabaseConnected && !member.empty();
        const std::string making = kept ? "Making " + Ctx().ProjectName + " as a active connection."
                                        : "No active connection: " + Ctx().ProjectName +
                                              " was not kept, its connection test failed.";
        WriteTextLine(making);
        WriteInstallerLog(making);
        WriteTextLine();
        if (kept) {
            doc["activeapp"] = Ctx().ProjectName;  // keeps its place
            Ctx().ActiveApp = Ctx().ProjectName;
            WriteConfigDocument(doc);
            WriteInstallerLog(Ctx().ProjectName + " updated in appsetting.config as a active connection.");
            const bool registered = checkqoapps(member);
            ReadConfig(Ctx().ActiveApp, doc);
            if (registered) UpdateConfig(Ctx().ActiveApp);
            WriteTextLine();
            ::WriteColored("Current active connection :" + Ctx().ActiveApp, clProgress);
            WriteTextLine();
        }
    } else {
        doc = ReadConfigDocument();
        const std::string active =
            FindPair(doc, "activeapp") ? JSONValueText(*FindPair(doc, "activeapp")) : "";
        if (!active.empty()) {
            Ctx().ActiveApp = active;
            ::WriteColored("Current active connection :", clProgress);
            ::WriteColored(Ctx().ActiveApp, clValue);
            WriteTextLine();
        }
    }
    WriteTextLine("Initiating Application...");
    ReadConfig(Ctx().ActiveApp, doc);
    WriteTextLine("Application Ready..!");
}

bool TConfig::IsConfigFound() {
    TRoutineLog log("IsConfigFound");
    if (FileExists(ConfigPath())) return true;
    CreateConfig();
    readactiveconnection();
    readReleasePasswordandGitUrl();
    return true;
}

bool TConfig::isConnectionfound(const std::string& prjctname) {
    TRoutineLog log("isConnectionfound");
    bool found = false;
    try {
        TJSONValue doc = ReadConfigDocument();
        const TJSONValue* apps = FindPair(doc, "appsettings");
        found = apps && FindPair(*apps, prjctname) != nullptr;
        WaitForEnter();
    } catch (const Exception& e) {
        WriteTextLine(e.what());
    } catch (const std::exception& e) {
        WriteTextLine(e.what());
    }
    return found;
}
