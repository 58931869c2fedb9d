#pragma once
// The installer's settings file "appsetting.config" (one line of JSON in the working folder), the writers
// of the connection registry "qoapps.xml" in the working folder, and the numbered prompts that define a
// connection. TConfig keeps its state in the context it was made with (Context).
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/Json.h"
#include "platform/Xml.h"

struct TInstallContext;

// "appsetting.config" cannot be read: malformed or truncated, or a setting the program needs is missing.
// The message names the file and the place.
class ESettingsFileError : public platform::Exception {
public:
    using platform::Exception::Exception;
};

// The settings' enciphered secrets cannot be read with the program's field cipher key. The message names
// the file, the setting and the way out (config rekey).
class ESettingsKeyRefused : public ESettingsFileError {
public:
    using ESettingsFileError::ESettingsFileError;
};

// The settings file's text (as the reading rules leave it) as a document; raises ESettingsFileError
// naming the file and the parser's place when it is no JSON.
platform::TJSONValue ParseSettingsText(TInstallContext& Context, const std::string& text);
// Whether the text is a repository URL the program may request: http or https with a host.
bool IsRepositoryUrl(const std::string& url);
// Whether "appsetting.config" holds settings of the connection (name in any case).
bool ConnectionHasSettings(TInstallContext& Context, const std::string& name);

// The deployment folders of a connection, one row each, in the settings file's order, which is also the
// order of their prompts in the settings dialogue (numbered from 3.). Every use reads this table: the
// settings file's members (ReadConfig, CreateJson, UpdateConfig), the dialogue and the settings display
// (uConfig_Prompts.cpp), the folders made for a new connection, and the release parts copied into them
// (uPatchInstallation.cpp).
struct TFolderSetting {
    const char* key;                      // member of a connection in appsetting.config; messages name it
    std::string TInstallContext::*value;  // the context's field: the value with every backslash doubled
    const char* prompt;                   // the dialogue's question
    bool mandatory;                       // an empty answer is asked again
    const char* label;                    // its line in the settings display (UserInfo)
    int shownAt;                          // the line's place among the display's folder lines, from 0
};
const std::vector<TFolderSetting>& FolderSettings();
// The row of the setting `key`; raises std::logic_error for a key that is not one.
const TFolderSetting& FolderSettingNamed(const std::string& key);

// Settings of the installer that replace built-in values.
// The admin password a new settings file starts with: QO_INSTALLER_ADMIN_PASSWORD, else the delivered one.
std::string InitialAdminPassword();
// The repository contents URL a new settings file starts with: QO_INSTALLER_GIT_URL, else the default.
std::string DefaultGitPatchUrl();

// The settings file's text rules.
// Reading: trimmed, every pair of backslashes made one, then every backslash made two.
std::string NormaliseConfigText(const std::string& text);
// A folder value as read from the parsed file becomes its global: every backslash doubled.
std::string FolderValueToGlobal(const std::string& value);
// A folder global as it goes into the file: every doubled backslash halved.
std::string FolderGlobalToValue(const std::string& global);

class TConfig {
public:
    explicit TConfig(TInstallContext& context);
    TInstallContext& Context;  // the run's context (not owned)

    std::string userresp;
    std::string configpath, JSONString;
    bool bUpdateConfig = false;
    bool configeditflag = false;
    // The settings in hand passed their connection test (FillUserInfo sets it): UpdateConfig writes no
    // others.
    bool connectionTested = false;

    // ---- settings file
    void changeadminpassword(const std::string& newpassword);
    std::string readconfigfile();
    // Records the version and release as the active connection's installed release: in the settings file
    // and in CurrentVersion and CurrentRelease.
    void updatecurrentpatch(const std::string& version, const std::string& patch);
    // Takes CurrentVersion and CurrentRelease again from what the settings file records for the active
    // connection; raises when the file cannot be read or holds no settings for it.
    void ReadRecordedRelease();
    // Reads the admin password and the repository URL; raises ESettingsKeyRefused when the settings'
    // secrets do not read with the program's field cipher key.
    void readReleasePasswordandGitUrl();
    // "config rekey": asks for the key the settings were made with (an empty answer: the delivered key) and,
    // when it reads them, enciphers their secrets (the admin password, each connection's access token) with
    // the program's key instead, with the check value of that key beside them; raises ESettingsFileError,
    // changing nothing, when it does not read them.
    void RekeySettings();
    void readactiveconnection();
    bool ReadConfig(const std::string& con, const platform::TJSONValue& JSONObject);
    bool UpdateConfig(const std::string& prjname);
    bool IsConfigFound();
    void CreateConfig();
    void createconfigfile(const std::string& jtext, const std::string& FilePath);
    std::string CreateJson(const std::string& prjname);
    bool isConnectionfound(const std::string& prjctname);

    // ---- connection registry
    bool checkqoapps(const std::string& prjname);
    void updateqoapps(const platform::TXMLNode& Node1, const platform::TXMLNode& Node2);
    void createNode(const std::string& DB, const std::string& DBCon, const std::string& DBUser,
                    const std::string& DBPass, const std::string& schema);
    void addingconToqoapps();

    // Sets GitUrl and stores it as the settings file's gitpatchurl; false (the URL holding for this run
    // only) when the file holds no settings or no gitpatchurl.
    bool WriteGitUrl(const std::string& url);

    // ---- prompts
    // The settings dialogue (questions 1 to 14, then the connection's registry entries when the run script
    // folder has none); a connection that passes its test is written with the folders it names made. True
    // when it passed.
    bool FillUserInfo();
    // Question 14: the repository contents URL, until an http or https URL with a host is given ("/" added
    // at its end when missing); an empty answer keeps the one the settings hold.
    std::string AskRepositoryUrl();
    // Makes the folders the connection's settings name that are not there yet, saying which it made and
    // which it could not make (a failure of the run).
    void MakeDeploymentFolders();
    void UserInfo();
    std::string ReadInputs(const std::string& ReadString, bool IsMandatory);
    std::string EncryptString();
    std::string ExtractNumbers(const std::string& str);

private:
    // The parsed settings file (after the reading rules).
    platform::TJSONValue ReadConfigDocument();
    // Serialises the document as one line, CR LF, in the ANSI code page, readable by its owner only.
    void WriteConfigDocument(const platform::TJSONValue& doc);
};

// ---- the working registry, shared with the connection set-up

// The path of the working registry.
std::string WorkingRegistryPath(const TInstallContext& Context);
// Loads the working registry; a missing or empty file gives an empty document. Raises on malformed XML.
platform::TXMLDocument LoadWorkingRegistry(const TInstallContext& Context);
// Saves the working registry (mode 0600: it holds database passwords).
void SaveWorkingRegistry(TInstallContext& Context, const platform::TXMLDocument& doc);
// Names of the connection elements this run added to the working registry.
bool AddedToRegistryThisRun(const TInstallContext& Context, const std::string& elementName);
// Removes the elements named connection and connection + "qodef" from the working registry, but only
// those this run added; elements that were there before are never removed. The connection set-up calls it
// after a failed attempt outside bulk installations. The file is not rewritten
// when nothing is removed.
void RemoveAddedConnectionFromRegistry(TInstallContext& Context, const std::string& connection);
// The database kind as the session reads it ("mssql" becomes "ms sql").
std::string RegistryDbKind(const std::string& typed);
// "ado" for MS SQL Server, "dbx" otherwise.
std::string RegistryDriver(const std::string& typed);
