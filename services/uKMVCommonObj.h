#pragma once
// The session object of one service call. The form service makes one per call and drives it:
// CreateDbManager builds the call's database session from the request, ConnectToDB connects it to the
// project the call names and checks the session key, the operation runs, and CloseProject writes the API
// response row and the service log, issues the next session key and frees the database session.
//
// Nothing here changes process-wide state: the program folder (ProgramFolder) is the base that
// "qoapps.xml", "qoprops.xml", "Zantro" and "log" are resolved under, and the call's date format lives
// in the session's own format record. Several calls may run at once on different threads, each with its
// own object.
#include <memory>
#include <string>
#include <vector>

#include "data/uDBManager.h"
#include "platform/DateTime.h"
#include "platform/Json.h"
#include "platform/Xml.h"
#include "services/uAPILoggingImpl.h"

class TQoProvider;
class TCallTeardown;
class TEVAL;
class TXDS;
namespace platform {
class TStringList;
}

// The deployment settings a session object starts from (environment, read by Create).
// The answer of a login into a project whose schema is older than the serving program.
inline constexpr const char* kLoginVersionConflict = "Error in login - Version conflict";

struct TSessionSettings {
    std::string SecretFile;  // QO_SESSION_SECRET_FILE; empty: ProgramFolder + "/qosession.secret"
    // QO_SESSION_IDLE_MINUTES: age limit of a key without its key file, and how long a session may be idle
    int IdleMinutes = 20;
    bool AcceptRequestConnection =
        false;              // QO_ACCEPT_REQUEST_CONNECTION: take connection nodes from requests
    std::string KeyFolder;  // QO_SESSION_KEY_FOLDER; empty: the program folder
    // QO_SINGLE_SESSION_CHECK: a later call checks that its session is still the user's registered one
    bool SingleSessionCheck = false;
    // QO_SINGLE_SESSION_STORE: where that registration is kept, "table" (connections) or "cache"; this system
    // keeps no key-value cache, so the connections row is the registration either way
    std::string SingleSessionStore = "table";
    // QO_SSO_KEY_MINUTES: age limit of a single-sign-on key and of a user authentication key
    int SsoKeyMinutes = 1;
    // The schema version the serving program needs (the session's exeverno): a login into a project whose
    // schema is older, with update entries due, is refused. Empty: logins compare no versions.
    std::string ProgramVersion;
    // QO_SIGNATURE_FOLDER: the folder under the key folder (KeyRootIn) where documents sent for signature go
    std::string SignatureFolder = "DigiSign";
    static TSessionSettings FromEnvironment();
    // The idle limit in seconds: keys and sessions are judged by it to the second.
    int64_t IdleLimitSeconds() const { return int64_t{IdleMinutes} * 60; }
    // The secret file: SecretFile, else "qosession.secret" in the program folder.
    std::string SecretFileIn(const std::string& programFolder) const;
    // The folder of key files and session folders: KeyFolder, else the program folder.
    std::string KeyRootIn(const std::string& programFolder) const;
};

// Makes the session key folder of a host serving `programFolder` (TKMVCommonObj::SessionKeyFolder under
// the settings of the environment) with mode 0700 when it is missing. Raises when it cannot be made, or
// when group or others may read, write or enter it: a host refuses to start with such a folder.
void PrepareSessionKeyFolder(const std::string& programFolder);

class TKMVCommonObj {
public:
    TKMVCommonObj();
    ~TKMVCommonObj();
    TKMVCommonObj(const TKMVCommonObj&) = delete;
    TKMVCommonObj& operator=(const TKMVCommonObj&) = delete;

    // ---- call context, set by the caller before CreateDbManager
    platform::TXMLDocument XMLDoc;  // the parsed request
    std::string servicename;
    std::string
        tfile;  // the client's trace request: "true", or the name of a ".txt" file in the trace folder
    std::string spath;
    bool openConnect = true;
    bool ValidateSessionAppKey = true;
    bool GenerateSessionAppKey = true;
    bool direct = false;
    bool enableAPILogging = false;
    bool isZantroPublishedAPI = false;
    std::string saverequest, savereponce;
    std::string requeststring, reponcestring;
    std::string restApiResponse, restApiError;

    // ---- host inputs of this system
    std::string ProgramFolder;  // base folder of the call's files; default: the running program's folder
    TSessionSettings Settings;
    // The host's connection pool the call's database session connects through (not owned); unset: the
    // call opens a connection of its own.
    TConnectionPool* Pool = nullptr;
    // The call's teardown (not owned): CloseProject hands the provider and the database session (and with
    // it the pooled connection's release) to it instead of freeing them; unset: freed in place.
    TCallTeardown* Teardown = nullptr;
    TAPICallContext APICall;  // the API logger's details of this call (the host's LogRequest fills them)

    // ---- call results and log data
    std::string serviceresult;
    std::string structname;
    std::string structrecord = "0";
    std::string close_err;
    platform::TDateTime ServiceStartTtime = 0;
    platform::TDateTime QryStartTime = 0;
    int dbtimetaken = 0;

    // ---- connection
    std::unique_ptr<TDBManager> dbm;
    std::unique_ptr<TQoProvider> QoProvider;
    pConnection connection = nullptr;
    std::string auth_path;  // read from the request as sent; key files live under KeyRoot()
    std::string debugcomp;

    // ---- session keys and login results
    std::string appsessionkey, sesid_filename, internalsso;
    bool keyFileMissing = false;  // the check of the call's key found no key file (sesid_filename) for it
    bool internalssokey = false;
    std::string single_loginkey;
    bool ContinueSessionCall = false;
    std::string seed, loginip, ssoname;
    bool singlelogin = false;
    std::string url, bld, firsttimelogin, webskin, wflow, umanage, u_Group, impaccess, expaccess, NickName,
        MobileNo, UserType, user_emailid, CardDetails;
    std::string userlp, roleslp, AppMgr, poweruser;
    std::string isuniquehybrid = "F";
    std::string otpauth, authpwd, db_otpauth, pwdauth;
    std::unique_ptr<platform::TJSONValue> JObject;

    // ---- session variables
    std::string ses_usergroup, ses_project;
    std::string jsonwidgetstr = ",\"getwidgetdetails\":{";

    // ---- building and connecting the call's session; closing it
    TDBManager* CreateDbManager(const std::string& db);
    void ConnectToDB(const std::string& db);
    void CloseProject();
    void CloseProjectAfterSessionVerify();

    // ---- logs
    bool PopulateSqlPerfLog();
    void CreateLogFile();

    // ---- session keys
    std::string Get_AppSessionKey(const std::string& regkey);
    std::string GetInternalSSOKey(const std::string& regkey);
    // A time id of the present moment for a key of `kind` protecting `text`: "yyyymmddhhnnss", 16 MAC
    // digits, then the digit part's length in 4 digits.
    std::string GetTimeId(const std::string& kind, const std::string& text) const;
    // The length field and code segment of `text` under `digitPart`; raises for a text above 9999 bytes.
    std::string EncodeKeyText(const std::string& digitPart, const std::string& text) const;
    void VerifySession(const std::string& db);
    // A user authentication key naming `uname` (the session key layout, its own MAC kind); empty without
    // a secret.
    std::string GetUserAuthKey(const std::string& uname);

    // ---- sessions without a password
    // Logs in the user a user authentication key names: "done", or the message for the client.
    std::string ValidateAppUser(const std::string& pUserAuthKey);
    // Opens the session for the given groups (comma list) of the user the call has proved by a user key or
    // single-sign-on key, the groups in force on the server date only: "done", or the message.
    std::string OpenSessionForFlutter(const std::string& user_groups);

    // ---- application variables, user groups and roles
    // Loads the application variables, user-variable names and login settings of the application
    // properties, checks the schema version, then the user's global variables, the DB variables and the
    // configuration parameters. Raises "Error in login - Version conflict" or the configured login message.
    void LoadAppVars();
    // The same without the version check, always from the stored properties; "millions" stays a variable.
    void LoadNewAppVars();
    // Runs the DB variables of a form ("tstruct") or report ("iview") into QoMemVars; never raises.
    void GetDBVarsForFormsAndReports(const std::string& sname, const std::string& callfrom, TEVAL& vParser);
    // Registers the configuration parameters of a form; answers {"configdata":{...}} or empty text.
    std::string GetConfigParamForFormsAndReports(const std::string& sname, TEVAL& vParser);
    // Sets usergroup (groups valid on the server date) and appends their roles to userroles; never raises.
    void GetUserRoleResponsibility(const std::string& uname);

    // ---- session establishment
    // Establishes the call's user session: a login when the request root carries username and password,
    // else the session registered under gf SessionId rebuilt from its connections row and the request's
    // globalvars, uservars, dbmemvars and configdata (each removed from the request). Answers the empty
    // text; raises with the reason otherwise.
    std::string ValidateSession();
    // Registers memory variables from their JSON text (an array whose first element is an object).
    void QoMemLoad(const std::string& text);
    // Registers configuration parameters from their JSON text (an object whose first member is an object).
    void ConfigData(const std::string& text);
    // The request's variable nodes (globalvars, uservars, dbmemvars, configdata) into the session settings
    // of the user set before, each node removed; the server-only variables from the registration row's
    // appvars text. Raises "Session Authentication failed..." when globalvars names another user.
    void TakeRequestVariables(platform::TXMLNode root, const std::string& rowAppVars);
    // After this call's successful login (ValidateSession): draws a new session id and writes the session's
    // connections row; raises "Session Authentication failed..." without one.
    void RegisterSession();
    // Deletes the session's connections row (logout).
    void UnregisterSession();
    // Fills gf inuserroles with the items of gf userroles as quoted SQL text literals, comma-separated, up to
    // the first empty item: roles a and b give 'a','b'.
    void MakeInUserRoles();
    // The service's JSON error node {"error":[{"msg":...}]}; double quotes of the message become "^^dq".
    static std::string CreateErrNode(const std::string& errmsg);

    // ---- advanced configurations and widgets
    // The advanced settings of a form or report for the user's roles: the root of a new document held in
    // XMLDoc, or a null node (no rows, no access, or an error).
    platform::TXMLNode GetQop_AdvanceConfigs(const std::string& stype, const std::string& sname);
    // Decodes the entity codes in which clients send special characters.
    static std::string ReplaceSepcialCharsInJSON(const std::string& cond);
    // Renders one SQL widget into jsonwidgetstr (retried once unbuffered after an error).
    void GetSqlWidgetDetails(const std::string& widsql, const std::string& wgid, TEVAL& parser,
                             bool customsql_widget, const std::string& ind_wid, const std::string& cwd,
                             const std::string& cei);
    // The widgets of a page's rows (WIDGET_TYPE, TARGET, WIDGET_ID, CONTENT); closes q.
    void GetPageWidgetDetails(TXDS& q);
    // The widgets a request node names by their stored ids.
    void GetIndividualWIdDetails(const platform::TXMLNode& wxml);
    // Custom SQL widgets of the rows of q (id, select); closes q.
    void GetCustomSQLDetails(TXDS& q);

    // ---- password login
    // "done" when the user is logged in (groups, roles and application variables loaded), else the
    // refusal's message. Never raises.
    std::string ValidatePassword(const std::string& uname, const std::string& pwd, const std::string& seed);
    // The user's stored e-mail address when `email` names it, else the error text ("<error>" form, or a
    // JSON object for mobile clients).
    std::string ValidateUser(const std::string& uname, const std::string& email);
    // Copies the current row of `ds` into JObject for mobile clients (the listed internal columns left out).
    void FillUserJSON(TXDS* ds);
    // The mobile login: user names matched in any letter case, the application row's lock rule without a
    // password policy; "done" or the refusal's message. Never raises.
    std::string ValidateMobPassword(const std::string& uname, const std::string& pwd,
                                    const std::string& seed);
    // A mobile call's session: a login when the request carries a password, else the session of gf
    // SessionId in Qomconnections. Empty text, or a JSON object whose member error holds the reason.
    std::string ValidateSessionForMob();
    // Adds the single-login key column `ssoname` to qousers and stores single_loginkey for gf username.
    bool AddSSOColumn();

    // The folder the key files and the key diagnostic log live under.
    std::string KeyRoot() const;
    // The folder of the session key files ("Zantro" under KeyRoot(), a folder per session in it), made
    // readable by its owner only: the names in it are the ids of the live sessions.
    std::string SessionKeyFolder() const;
    // The deployment secret in use; empty when it was refused (then no key is issued or accepted).
    const std::string& SessionSecret() const { return secret_; }
    // Why the secret was refused (naming its file and mode); empty when it is in use.
    const std::string& SessionSecretError() const { return secretError_; }

private:
    void SaveServiceLog();
    void LoadAppVarsFrom(bool fresh);
    void LoadUserGlobalVars(TEVAL& parser);
    void AddDBVariables(TEVAL& parser);
    void GetConfigParamDetails();
    // Replaces the entry `name` of AppVars and its type letter, or appends both.
    void SetAppVar(const std::string& name, const std::string& value, char type);
    std::unique_ptr<TXDS> NewBufferedQuery(const std::string& sql);
    std::unique_ptr<TXDS> NewQuery(const std::string& sql);
    // The user's groups valid on the server date (with the project's group condition).
    std::vector<std::string> ValidGroups(const std::string& uname);
    // The login key statement of the local properties: -1 none, 0 refused, 1 the password verified.
    int CheckLoginKey(const std::string& uname, const std::string& pwd);
    std::string MobAppRowLogin(const std::string& U, const std::string& pwd, const std::string& seed,
                               bool verifiedByKey, std::string& storedName);
    std::string MobFullRowLogin(const std::string& U, const std::string& pwd, const std::string& seed,
                                bool verifiedByKey, std::string& storedName);
    // The user-row fields both mobile paths take.
    void TakeMobUserFields(TXDS& user, bool isAdmin);
    // Whether the sent password (or one-time password, or single-sign-on key) proves the user of the row.
    bool MobPasswordProves(TXDS& user, const std::string& pwd, const std::string& seed, bool verifiedByKey);
    void ApplyPasswordPolicy(const std::string& uname, int tries, int userExpiryDays);
    // Appends the query performance row of the last query, measured from `from`, to a dataset.
    void AppendPerfRow(TXDS& x, platform::TDateTime from);
    void CheckAppSessionKey(const platform::TXMLDocument& conDoc);
    std::string CheckInternalSSOKey(const platform::TXMLDocument& conDoc);
    void CheckSingleSession();
    void RebuildSession(platform::TXMLNode root);
    // The read of the session's registration row as RebuildSession will hand it to the driver, where the
    // request rebuilds its session from that row (a session id and no login), for the session open to send
    // ahead (TDBManager::OnSessionReadsAhead); none otherwise.
    std::vector<db::IDbConnection::AheadStatement> SessionRowReadAhead();
    void ExeSqlWidgetDetails(const std::string& widsql, const std::string& wgid, TEVAL& parser,
                             bool customsql_widget, const std::string& ind_wid, const std::string& cwd,
                             const std::string& cei);
    void GetIviewWidgetDetails(const std::string& sql, const std::string& wid, const std::string& iname,
                               TEVAL& parser, const std::string& cwd, const std::string& cei);
    void AddWidgetDataJSON(const std::string& wid, const std::string& metaname, TXDS& ds);
    std::string GetTaskMessagesSQL();
    void RunSqlWidget(TXDS& q, const std::string& widsql, const std::string& wgid, TEVAL& parser,
                      bool customsql_widget, const std::string& ind_wid, const std::string& cwd,
                      const std::string& cei);
    void ReopenLastWidget();
    void AddCacheSetup(const std::string& sql, const std::string& cwd, const std::string& cei);
    void AssignWidgetParams(TXDS& q, const std::string& sql, TEVAL& parser);
    std::vector<std::string> ParamNamesOf(const std::string& sql) const;
    std::string StoredWidgetSql(const std::string& id);
    std::string StoredIviewSql(const std::string& iname);
    void AddWidgetRefusal(const std::string& id);
    // Whether the user's roles give access: kind "widget" (QO_WIDGET_RESPONSIBILITY) or a structure kind
    // letter of QOUSERACCESS ("i" report view, "t" form).
    bool RolesGrant(const std::string& kind, const std::string& name);
    // The user a user authentication key names (empty, and the reason answered, when it does not hold).
    std::string UserOfAuthKey(const std::string& key, std::string& uname);
    // usergroup and u_Group (quoted) from the groups.
    void SetGroups(const std::vector<std::string>& groups);
    // The user's groups in force and their roles (traced); the message `noGroup` when there is none.
    std::string TakeGroupsAndRoles(const std::string& uname, const char* noGroup, bool takeHomepage);
    // Empties the login results a login fills (first-login code, skin, import and export access).
    void ClearLoginFields();
    // Appends the roles of the groups in u_Group to userroles; the first home page to roleslp.
    void AppendRolesOfGroups(bool takeHomepage);
    void KeepServerOnlyVars(const std::string& rowAppVars);
    // Removes the type letter of the AppVars entry at index.
    void EraseTypeLetter(int index);

    // Session-key diagnostic log and the common end of a failed check.
    struct KeyCheckFacts {
        int hours = 0, minutes = 0;
        platform::TDateTime previous = 0, current = 0;
        std::string reason;
    };
    void WriteKeyDiagnostics(const KeyCheckFacts& facts);
    // The connection entry named `db` among the request root's children (data rows with rowno passed
    // over), removed from the request; null when there is none.
    platform::TXMLNode TakeConnectionNode(const std::string& db);
    // The registry entry of `db` from "qoapps.xml" of the program folder; raises the registry messages.
    platform::TXMLDocument RegistryConnection(const std::string& db);
    // Local properties from "qoprops.xml" of the program folder; raises when it is missing.
    void LoadLocalPropsFile();
    void TakeRequestLocalProps(platform::TXMLNode qoprops);
    void Trace(const std::string& line) const;
    void ChooseTraceFile();
    TGeneralFunctions& G() const { return *dbm->gf; }

    std::string secret_, secretError_;
    bool appUserVerified_ = false;  // a user authentication key named the session's user
    bool loggedIn_ = false;         // this call's password login succeeded
};

// The parts of a session key: the code segment (4 digits per byte), the whole time id, and its digit part.
struct TSessionKeyParts {
    std::string code, timeId, digitPart;
};
// Splits a key by its layout; raises "Session Authentication key not valid..." when it does not follow it.
TSessionKeyParts SplitSessionKey(const std::string& key);

// ---- session registration
// Variables only the server sets; a client's copy is not used.
bool IsServerOnlySessionVar(const std::string& name);
// A session id of 32 lower-case hex digits from the system's random source.
std::string NewSessionId();
// The application variables of a connections row: {"appvars":[lines],"appvartypes":letters}.
std::string SessionAppVarsText(const platform::TStringList& vars, const std::string& types);
// Reads that text; false (and empty results) for any other text.
bool ReadSessionAppVarsText(const std::string& text, platform::TStringList& vars, std::string& types);

// True when `ip` is one of the comma-separated entries of `list`, each trimmed.
bool AddressListed(const std::string& list, const std::string& ip);

// ---- widgets
// The cache set-up and custom select of a page widget row's CONTENT (a JSON object text, or empty).
struct TWidgetContent {
    std::string cwd, cei, sql;
};
TWidgetContent ReadWidgetContent(const std::string& content);
// One widget a request node names.
struct TWidgetAsk {
    std::string kind, id, sqltext, iname, pagesize;
};
std::vector<TWidgetAsk> ReadWidgetRequest(const platform::TXMLNode& wxml);
// Decodes "&gt;", "&lt;", "&amp;", "&apos;" and "&quot;", in that order.
std::string ReplaceXMLEntities(const std::string& text);

// ---- names from requests
// True for a single-sign-on name that may name a key column: [A-Za-z_][A-Za-z0-9_]{0,29}.
bool IsValidSsoName(const std::string& name);
// True for a session id that may name a folder or file: 1 to 64 of A-Z, a-z, 0-9, "_" and "-".
bool IsValidSessionId(const std::string& id);
// A user or service name reduced to A-Z, a-z, 0-9, "_", "." and "-" for a file name; no ".." remains.
std::string SafeFileNamePart(const std::string& name);
