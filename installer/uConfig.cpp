// The installer's settings file "appsetting.config" and the configuration object's file operations.
#include "installer/uConfig.h"

#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "foundation/FieldCipherKeyCheck.h"
#include "foundation/uAES.h"
#include "foundation/uQoLog.h"
#include "installer/InstallContext.h"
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

std::string ConfigPath(TInstallContext& Context) {
    return WorkingFile(Context, kConfigFile);
}

std::string SettingOr(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : std::string(fallback);
}

// A member that must be there, as text.
std::string MemberText(TInstallContext& Context, const TJSONValue& object, const std::string& name) {
    const TJSONValue* v = FindPair(object, name);
    if (!v) throw ESettingsFileError("Setting \"" + name + "\" not found in " + ConfigPath(Context));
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
TJSONValue ConnectionFromGlobals(TInstallContext& Context, bool versionFirst) {
    TJSONValue connection = TJSONValue::object();
    connection["projectname"] = Context.ProjectName;
    connection["Access_Token"] = EncryptFldValue(Context.AccessToken, "t");
    for (const TFolderSetting& folder : FolderSettings())
        connection[folder.key] = FolderGlobalToValue(Context.*folder.value);
    connection["apparchitecture"] = Context.AppArchitecture;
    if (versionFirst) {
        connection["currentversionname"] = Context.CurrentVersion;
        connection["currentpatchname"] = Context.CurrentRelease;
    } else {
        connection["currentpatchname"] = Context.CurrentRelease;
        connection["currentversionname"] = Context.CurrentVersion;
    }
    return connection;
}

// The check value (foundation/FieldCipherKeyCheck.h) of the key the settings' secrets are enciphered with,
// beside them in the file: it tells that key from any other for every length of secret (a secret of 16
// bytes has no padding that would tell). A file made before it has none: its secrets are then tested one
// by one.
const char* const kSettingsKeyCheck = "fieldcipherkeycheck";

// The settings file's enciphered settings: the admin password and each connection's access token, with
// the name each is told by.
std::vector<std::pair<std::string, TJSONValue*>> Secrets(TJSONValue& doc) {
    std::vector<std::pair<std::string, TJSONValue*>> secrets;
    if (TJSONValue* pwd = FindPair(doc, "adminpwd")) secrets.emplace_back("The admin password", pwd);
    TJSONValue* apps = FindPair(doc, "appsettings");
    if (!apps || !apps->is_object()) return secrets;
    for (auto it = apps->begin(); it != apps->end(); ++it)
        if (TJSONValue* token = it->is_object() ? FindPair(*it, "Access_Token") : nullptr)
            secrets.emplace_back("The access token of connection " + it.key(), token);
    return secrets;
}

// What of the settings does not read with `key` ("The settings" when their check value is of another key,
// else the first secret that does not read); empty when they all read. A setting enciphered under another
// key deciphers to garbage.
std::string UnreadableSecret(const TJSONValue& doc, const std::string& key) {
    if (const TJSONValue* check = FindPair(doc, kSettingsKeyCheck))
        return FieldCipherKeyFits(JSONValueText(*check), key) ? std::string() : std::string("The settings");
    TJSONValue copy = doc;
    for (const auto& [what, value] : Secrets(copy))
        if (ReadingOfFldValue(JSONValueText(*value), key) == TFieldValueReading::Unreadable) return what;
    return {};
}

// The settings' secrets are refused before anything uses them when they do not read with the program's
// key (an access token sent to the Git host would be refused there, for a reason the operator could not
// see).
void RequireReadableSecrets(TInstallContext& Context, const TJSONValue& doc) {
    const std::string what = UnreadableSecret(doc, FieldCipherKey());
    if (what.empty()) return;
    throw ESettingsKeyRefused(
        what + " in " + NativePath(ConfigPath(Context)) + " cannot be read with this QO_FIELD_CIPHER_KEY" +
        (FieldCipherKeyIsDelivered()
             ? " (it is " + FieldCipherKeyUnsetWord() + ": the delivered key is in use)"
             : std::string()) +
        ": run the console with the key the settings were made with, or encipher them with this key with: "
        "qoinstall config rekey (it asks for the key they were made with)");
}

void PrintError(const std::string& message) {
    ::WriteColored("Error: " + message, clError);
    WriteTextLine();
}

}  // namespace

const std::vector<TFolderSetting>& FolderSettings() {
    using C = TInstallContext;
    static const std::vector<TFolderSetting> table = {
        {"runwebcodepath", &C::RunWebCodePath, "Zantro Run Webcode Path", true,
         "Zantro run webcode Path     : ", 0},
        {"devwebcodepath", &C::DevWebCodePath, "Zantro Dev code Path", false,
         "Zantro Dev Code Path     : ", 1},
        {"runscriptpath", &C::RunScriptPath, "Zantro Run Script Path", true, "Zantro Scripts Path : ", 2},
        {"devscriptpath", &C::DevScriptPath, "Zantro Dev script Path (applies to 11.3 only, not 11.4)", false,
         "Zantro devscript Path : ", 4},
        {"tolviconnectpath", &C::TolviConnectPath, "Zantro tolviconnect Path", true,
         "Zantro tolviconnectpath Path : ", 5},
        {"vykapipath", &C::VykApiPath, "Zantro VYK API Path", true, "Zantro VYK api path Path : ", 6},
        {"vykscriptpath", &C::VykScriptPath, "Zantro VYK Script Path", true,
         "Zantro vykscriptpath Path : ", 7},
        {"vykservicepath", &C::VykServicePath, "Zantro VYK service Path", true,
         "VYK service Path     : ", 3}};
    return table;
}

const TFolderSetting& FolderSettingNamed(const std::string& key) {
    for (const TFolderSetting& setting : FolderSettings())
        if (key == setting.key) return setting;
    throw std::logic_error("No folder setting " + key);
}

TJSONValue ParseSettingsText(TInstallContext& Context, const std::string& text) {
    try {
        return ParseJSON(text);
    } catch (const EJSONParseError& e) {
        throw ESettingsFileError("The settings file " + ConfigPath(Context) + " cannot be read: " + e.what());
    }
}

bool IsRepositoryUrl(const std::string& url) {
    static const TRegEx form("^https?://[^/?#@\\s:]+(:[0-9]+)?(/\\S*)?$", roIgnoreCase);
    return form.IsMatch(url);
}

bool ConnectionHasSettings(TInstallContext& Context, const std::string& name) {
    TConfig config(Context);
    const std::string text = config.readconfigfile();
    if (text == "empty") return false;
    const TJSONValue doc = ParseSettingsText(Context, text);
    return !ConnectionNameIgnoringCase(doc, name).empty();
}

std::string InitialAdminPassword() {
    return SettingOr("QO_INSTALLER_ADMIN_PASSWORD", "quorv");
}

std::string DefaultGitPatchUrl() {
    return SettingOr("QO_INSTALLER_GIT_URL", "https://api.git.invalid/repos/zantro/ZantroReleases/contents/");
}

std::string NormaliseConfigText(const std::string& text) {
    const std::string single = StringReplace(Trim(text), "\\\\", "\\", rfReplaceAll);
    return StringReplace(single, "\\", "\\\\", rfReplaceAll);
}

std::string FolderValueToGlobal(const std::string& value) {
    return StringReplace(value, "\\", "\\\\", rfReplaceAll);
}

std::string FolderGlobalToValue(const std::string& global) {
    return StringReplace(global, "\\\\", "\\", rfReplaceAll);
}

TConfig::TConfig(TInstallContext& context) : Context(context), configeditflag(false) {}

TJSONValue TConfig::ReadConfigDocument() {
    return ParseSettingsText(Context, readconfigfile());
}

void TConfig::WriteConfigDocument(const TJSONValue& doc) {
    ReplaceFileBytes(ConfigPath(Context), Utf8ToAnsi(JSONToString(doc)) + "\r\n", true);
}

bool TConfig::WriteGitUrl(const std::string& url) {
    Context.GitUrl = url;
    const std::string text = readconfigfile();
    if (text == "empty") return false;
    TJSONValue doc = ParseSettingsText(Context, text);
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
    const std::string path = ConfigPath(Context);
    if (!FileExists(path)) return "empty";
    return NormaliseConfigText(ReadTextFile(path));
}

void TConfig::CreateConfig() {
    TRoutineLog log("CreateConfig");
    WriteFileBytes(ConfigPath(Context), std::string(), true);
    WriteInstallerLog("appsetting.config file created");
}

void TConfig::createconfigfile(const std::string& jtext, const std::string& FilePath) {
    TRoutineLog log("createconfigfile");
    const std::string path =
        IsPathDelimiter(FilePath.empty() ? ' ' : FilePath[0]) ? FilePath : WorkingFile(Context, FilePath);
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
        for (const char* key : {"projectname", "Access_Token"}) conn[key] = "";
        for (const TFolderSetting& folder : FolderSettings()) conn[folder.key] = "";
        for (const char* key : {"apparchitecture", "currentpatchname", "currentversionname"}) conn[key] = "";
        TJSONValue apps = TJSONValue::object();
        apps[prjname] = std::move(conn);
        doc["appsettings"] = std::move(apps);
        doc[kSettingsKeyCheck] = FieldCipherKeyCheck(FieldCipherKey());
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
    if (TJSONValue* conn = FindConnectionIgnoringCase(doc, Context.ActiveApp)) {
        AddPair(*conn, "currentversionname", version);
        AddPair(*conn, "currentpatchname", patch);
        WriteInstallerLog("New current version : " + version);
        WriteInstallerLog("New current release : " + patch);
    }
    WriteConfigDocument(doc);
    WriteInstallerLog("current patch updated in config file");
    Context.CurrentVersion = version;
    Context.CurrentRelease = patch;
}

void TConfig::ReadRecordedRelease() {
    TJSONValue doc = ReadConfigDocument();
    const TJSONValue* conn = FindConnectionIgnoringCase(doc, Context.ActiveApp);
    if (!conn || !conn->is_object())
        throw ESettingsFileError("Connection \"" + Context.ActiveApp + "\" not found in " +
                                 ConfigPath(Context));
    const std::string version = MemberText(Context, *conn, "currentversionname");
    const std::string release = MemberText(Context, *conn, "currentpatchname");
    Context.CurrentVersion = version;
    Context.CurrentRelease = release;
}

void TConfig::readReleasePasswordandGitUrl() {
    TRoutineLog log("readReleasePasswordandGitUrl");
    if (!FileExists(ConfigPath(Context))) {
        WriteInstallerLog("Config file not found");
        CreateConfig();
    }
    TJSONValue doc = ReadConfigDocument();
    RequireReadableSecrets(Context, doc);
    // The stored form of the password is left out of the log as well.
    WriteInstallerLog("Encrypted password : ");
    Context.AdminPassword = DecryptFldValue(MemberText(Context, doc, "adminpwd"), "t");
    Context.GitUrl = Trim(MemberText(Context, doc, "gitpatchurl"));
    const std::string parent = UrlParent(Context.GitUrl);
    if (!parent.empty())
        Context.DownloadFolder = IncludeTrailingPathDelimiter(WorkingFile(Context, "")) + parent + PathDelim;
    WriteInstallerLog("Git Url : " + Context.GitUrl);
    WriteInstallerLog("Got password in decrypted format");
}

void TConfig::RekeySettings() {
    TRoutineLog log("RekeySettings");
    const std::string path = NativePath(ConfigPath(Context));
    if (FileSize(ConfigPath(Context)) <= 0) throw ESettingsFileError("There are no settings in " + path);
    TJSONValue doc = ReadConfigDocument();
    WriteText("The field cipher key the settings in " + path +
              " were made with (empty: the delivered key): ");
    std::string made = ReadConsoleSecret();
    if (made.empty()) made = DeliveredFieldCipherKey();
    const std::string key = FieldCipherKey();
    if (FieldCipherAESKey(made) == FieldCipherAESKey(key)) {
        WriteTextLine("That is this QO_FIELD_CIPHER_KEY: nothing was changed");
        return;
    }
    if (const std::string what = UnreadableSecret(doc, made); !what.empty())
        throw ESettingsFileError(what + " in " + path +
                                 " cannot be read with the key given either: nothing was changed");
    for (auto& secret : Secrets(doc))
        *secret.second = EncryptFldValue(DecryptFldValue(JSONValueText(*secret.second), "t", made), "t", key);
    if (TJSONValue* check = FindPair(doc, kSettingsKeyCheck))
        *check = FieldCipherKeyCheck(key);
    else
        AddPair(doc, kSettingsKeyCheck, FieldCipherKeyCheck(key));
    WriteConfigDocument(doc);
    const std::string done = "The admin password and the access tokens in " + path +
                             " are enciphered with this QO_FIELD_CIPHER_KEY now";
    WriteTextLine(done);
    WriteInstallerLog(done);
    // The active connection's token as it reads now.
    if (!Context.ActiveApp.empty()) ReadConfig(Context.ActiveApp, doc);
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
        Context.ProjectNameEntered = MemberText(Context, *conn, "projectname");
        Context.ProjectName = SplitString(Context.ProjectNameEntered, ",").empty()
                                  ? std::string()
                                  : SplitString(Context.ProjectNameEntered, ",")[0];
        for (const TFolderSetting& folder : FolderSettings())
            Context.*folder.value = FolderValueToGlobal(MemberText(Context, *conn, folder.key));
        Context.AppArchitecture = MemberText(Context, *conn, "apparchitecture");
        Context.CurrentVersion =
            StringReplace(MemberText(Context, *conn, "currentversionname"), "\r\n", " ", rfReplaceAll);
        Context.CurrentRelease = MemberText(Context, *conn, "currentpatchname");
        Context.AccessToken = DecryptFldValue(MemberText(Context, *conn, "Access_Token"), "t");
        WriteInstallerLog("Readconfig function ends..");
    } catch (const std::exception& e) {
        MarkRunFailed(Context);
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
        const TJSONValue values = ConnectionFromGlobals(Context, false);
        for (auto it = values.begin(); it != values.end(); ++it) updated[it.key()] = it.value();
        AddPair(*apps, prjname, std::move(updated));  // moves the member to the end
        WriteInstallerLog("Config JSON updated for " + prjname + " successfully");
    } else {
        WriteInstallerLog(Context.ProjectName + " new connection found");
        AddPair(*apps, prjname, ConnectionFromGlobals(Context, true));
        WriteInstallerLog("Added new Connection in Config JSON successfully..");
    }
    if (!connectionTested) {
        WriteTextLine("connection details not found from the given script folder");
        WriteTextLine("Please add those connection in corrosponding script folder");
        WriteInstallerLog("connection details not found from the given script folder");
        AbortInstaller();
    }
    WriteConfigDocument(doc);
    WriteInstallerLog("Connection added successfully for " + Context.ProjectName);
    WriteTextLine();
    WriteInstallerLog("UpdateConfig function ends..");
    return true;
}

void TConfig::readactiveconnection() {
    TRoutineLog log("readactiveconnection");
    const std::string path = ConfigPath(Context);
    if (!FileExists(path)) {
        WriteInstallerLog("Config file not found");
        CreateConfig();
    }
    TJSONValue doc;
    if (FileSize(path) == 0) {
        const bool registryThere = FileExists(WorkingRegistryPath(Context));
        bool tested = false;
        try {
            tested = FillUserInfo();
        } catch (const TEndOfInput&) {
            // A dialogue cut off by the end of the input leaves no settings behind: an empty or half-filled
            // file would make every later run start the dialogue again and do nothing. Nor does it leave a
            // registry it made, or the entries it added to one that was there.
            DeleteFile(path);
            if (registryThere)
                RemoveAddedConnectionFromRegistry(Context, Context.ProjectName);
            else
                DeleteFile(WorkingRegistryPath(Context));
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
        const std::string member = ConnectionNameIgnoringCase(doc, Context.ProjectName);
        // Only a connection the dialogue kept (its test passed) becomes the active one.
        const bool kept = tested && !member.empty();
        const std::string making =
            kept
                ? "Making " + Context.ProjectName + " as a active connection."
                : "No active connection: " + Context.ProjectName +
                      " was not kept, its connection test failed (of its answers only the repository URL was "
                      "kept); mend the cause and answer again with: config new " +
                      Context.ProjectName;
        WriteTextLine(making);
        WriteInstallerLog(making);
        WriteTextLine();
        if (!kept && !member.empty()) {
            // The empty member the dialogue began the file with is no connection: the next start reads a
            // file without one, and `config new` adds it whole.
            if (TJSONValue* apps = FindPair(doc, "appsettings")) RemovePair(*apps, member);
            WriteConfigDocument(doc);
        }
        if (kept) {
            doc["activeapp"] = Context.ProjectName;  // keeps its place
            Context.ActiveApp = Context.ProjectName;
            WriteConfigDocument(doc);
            WriteInstallerLog(Context.ProjectName + " updated in appsetting.config as a active connection.");
            const bool registered = checkqoapps(member);
            ReadConfig(Context.ActiveApp, doc);
            if (registered) UpdateConfig(Context.ActiveApp);
            WriteTextLine();
            ::WriteColored("Current active connection :" + Context.ActiveApp, clProgress);
            WriteTextLine();
        }
    } else {
        doc = ReadConfigDocument();
        const std::string active =
            FindPair(doc, "activeapp") ? JSONValueText(*FindPair(doc, "activeapp")) : "";
        if (!active.empty()) {
            Context.ActiveApp = active;
            ::WriteColored("Current active connection :", clProgress);
            ::WriteColored(Context.ActiveApp, clValue);
            WriteTextLine();
        } else {
            // A first start whose connection test failed leaves the file so: the console runs on without a
            // connection until one is added or chosen.
            WriteTextLine(
                "No active connection: add one with config new NAME, or choose one with config set "
                "NAME");
        }
    }
    WriteTextLine("Initiating Application...");
    if (!Context.ActiveApp.empty()) ReadConfig(Context.ActiveApp, doc);
    WriteTextLine("Application Ready..!");
}

bool TConfig::IsConfigFound() {
    TRoutineLog log("IsConfigFound");
    if (FileExists(ConfigPath(Context))) return true;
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
