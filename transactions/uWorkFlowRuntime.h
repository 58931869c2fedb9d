#pragma once
// The approval workflow run time of one form: which workflow applies to a saved record, the level the
// record reaches, the users who act next (roles, identity fields, reporting chains and delegations), the
// history and task rows of every step, the approval bar, the approvers' actions and the workflow mails.
// The transaction controller owns one per bound form and works through the operations marked as its own;
// everything runs inside the caller's database transaction.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/DateTime.h"
#include "platform/StringList.h"
#include "platform/Xml.h"

class TQoProvider;
class TSorvoEVAL;
class TXDS;
class TWorkflow;
class TGeneralFunctions;

// Workflow status codes of a record (the words come from TGeneralFunctions::GetWFString).
enum TWorkflowCode : int {
    wfCreated = 0,
    wfApproved = 1,
    wfReview = 2,
    wfReturn = 3,
    wfApprove = 4,
    wfRejected = 5,
    wfOrphan = 9
};

// The identity values written into one user's task (name=value lines).
struct TUserFldData {
    platform::TStringList FldData;
};
using pUserFldData = TUserFldData*;

class TWorkflowRuntime {
public:
    using TWorkFlowAction = std::function<void()>;
    using TOnPrintPDF = std::function<void(const std::string& FormName, const std::string& FileName)>;
    using TOnPrintDocForm = std::function<void(const std::string& PrintMode, const std::string& PrintType,
                                               const std::string& FormName, const std::string& FileName)>;
    using TOnPrintPDFhux = std::function<std::string(const std::string& Recordid, const std::string& FormName,
                                                     const std::string& FileName)>;
    using TFormatNumber = std::function<std::string(const std::string& varname, const std::string& varvalue)>;

    explicit TWorkflowRuntime(TQoProvider* Qop);
    virtual ~TWorkflowRuntime();
    TWorkflowRuntime(const TWorkflowRuntime&) = delete;
    TWorkflowRuntime& operator=(const TWorkflowRuntime&) = delete;

    // ---- session, parser and working datasets
    TQoProvider* Qopro = nullptr;  // not owned
    TSorvoEVAL* Parser = nullptr;  // not owned; set by the owner before anything reads it
    std::unique_ptr<TWorkflow> workobj;
    std::string Schema;  // written directly before every primary and history table name
    std::unique_ptr<TXDS> WorkQry, Work1, Work2, dWork, wmxds;
    std::string FUsername, FUsergroup;
    platform::TXMLNode unode;  // the "unamesql" local property; null when absent

    // ---- the record being decided
    bool Active = false;
    std::string Ftransid, Wtransid, Wrecordid, Wwkid;
    std::optional<platform::TXMLDocument> wfXML;  // empty until loaded
    int maxlevel = 0;
    std::string WLevel;
    int Wapplevel = 0, WappInt = 0;
    std::string WAppDesc, AppStatus, StrStatus;
    int LastAppLevel = 0, LastAppInt = 0, PriorAppLevel = 0;
    int StAppLevel = 0, ActAppLevel = 0, EnblAppLevel = 0;
    std::string WRoles, RemovedRoles, WFReturnUser;
    int Wdays = 0, Whrs = 0, WAct = wfApprove;
    bool bMndtry = false, bRolesFound = false, OrphanEntry = false, MoveNextLevel = false;
    int AutoforwardedLevel = -1;
    // Automatic steps of one decision: each item is preceded by the separator AutoSep.
    std::string AutoLevel, AutoComments, AutoInt;
    bool CalledCheckRole = false, AutoForwarded = false, LevelSkipped = false, CustomList = false,
         bCreatedUser = false;
    int LastNo = 0;
    platform::TDateTime LastDateTime = 0;
    std::string QopWF;
    platform::TStringList WActList, identifylist, slUser, slUserId;
    std::vector<std::unique_ptr<TUserFldData>> FldData;

    // ---- delegation
    bool DelegatedTask = false, DlgTaskFinalApprove = true, ChkDelegateUser = false,
         ApprovedByDelegatedUser = false, ProcessForDelegatedUser = false;
    std::string DlgFromUserGroup, DelegatedUsers, DelegatedRoles;

    // ---- workflow mail
    std::string getfrommail, mattach, Mmailsub, chkauth, mailcc, mailbcc, geturl, getmailcont, fromurl,
        mailsub, chkmsoutlook, applname;
    platform::TStringList mstlist, menlist, mcontlist, muserlist, maillist, NickNameList;
    bool chkmailcont = false;

    // ---- options and outputs
    bool AllowCancel = false, AllowEdit = false, AllowReApprove = false;
    bool EnabledTrans = true;
    bool ToBeSaved = false;
    std::string TransFullCap, ErrString;

    // ---- events
    TWorkFlowAction WorkFlowAction;  // raised once per level decision
    TOnPrintPDF OnPrintPDF;
    TOnPrintDocForm OnPrintDocForm;
    TOnPrintPDFhux OnPrintPDFhux;
    TFormatNumber FormatNumber;

    // The separator of the automatic-step lists; comments cannot hold it.
    static constexpr const char* AutoSep = "\x1f";

    // ---- the controller's operations
    virtual void SetTransid(const std::string& transid);
    virtual void CheckOptionsAfterApproval(const std::string& transid, const std::string& wkid);
    virtual void DeleteWFData(const std::string& Transid, double Recid);
    virtual bool DoWorkflowProcess(const std::string& transid, const std::string& tblName,
                                   const std::string& Recordid);
    virtual bool EnableToolbar(const std::string& transid, const std::string& recordid,
                               const std::string& ptabname);
    virtual bool ResetWorkFlowProcess(const std::string& pTabName, const std::string& Transid,
                                      const std::string& Recordid);
    virtual std::string SaveTrans();
    virtual void UpdateCancelInQoTasks(const std::string& Transid, double Recid);
    virtual bool UpdatePrimaryTable(const std::string& transid, const std::string& Ptabname,
                                    const std::string& recordid);

    // ---- runtime and selection
    platform::TXMLDocument GetPropsXML(const std::string& transid, const std::string& recordid,
                                       const std::string& ptabname);
    platform::TXMLDocument GetConditionXML(const std::string& transid);
    int GetWorkMaxLevel(const std::string& wkid);
    bool SelectWorkflow(const std::string& transid);
    std::string GetWorkflowNameByCaption(const std::string& caption);
    bool LoadWorkflowProps(const std::string& wkid);
    void ResetRunState();
    void ReadIdentification(const platform::TXMLNode& levelNode);
    void SetDefaultActions();

    // ---- level progression on save
    int GetCurrentAppLevel(const std::string& transid, const std::string& Ptabname,
                           const std::string& recordid);
    int FindUserLevel(int startLevel, const std::string& levelRoles, const std::string& wkid, bool keepRoles,
                      const std::string& userRoles);
    void WritePrimaryColumns(const std::string& oldWkid, const std::string& tableName, int oldLevel,
                             int oldDesc);
    std::string GetStartLevelUser(const std::string& transid, const std::string& recordid);
    void GetStartLevelUsers(const std::string& transid, const std::string& recordid,
                            platform::TStringList& users);
    // The dialect's filter that keeps the history rows at the earliest time of a level (text up to "from ").
    std::string StartLevelTimeFilter() const;

    // ---- approval actions
    void SetAction(const std::string& Actname, const std::string& Ptabname, const std::string& Transid,
                   const std::string& Recordid, const std::string& Comments, int lno, int elno, bool DlgUsr);
    int ProcessAction(const std::string& Actname, const std::string& Ptabname, int lno);
    int GetNextLevel(const std::string& Actname, const std::string& Ptabname, int lno);
    bool Checkmandatory(int level);
    int GetActionCode(const std::string& word);
    void ReturnToPrevious(int level);
    void GetReturnUsers(const platform::TXMLDocument& doc, const std::string& returnUser,
                        const std::string& previousUser, const std::string& recordid,
                        platform::TStringList& users);
    void UpdatePrimaryTable(const std::string& TblName);

    // ---- level walk
    void Checkrole(const platform::TXMLDocument& doc, int level, const std::string& returnUser, bool next);
    void CheckLevelUsers(const platform::TXMLDocument& doc, int level, bool next);
    void RecordAutoForward(const std::string& configuredRoles, const std::string& transid,
                           const std::string& recordid, int level, int status);
    void ApplyLevelJump();
    void WriteActionHistory(const std::string& comments);

    // ---- roles and users
    void GetRoleUsers(const std::string& Roles, platform::TStringList& Users, bool CollectRoles);
    std::string GetCustomRoles(const std::string& Roles);
    void MatchUsersByIdentity(platform::TStringList& Users, const std::string& User,
                              const platform::TStringList& Kinds, const std::string& Mode);
    void FilterUsersByReporting(platform::TStringList& Users, const std::string& User,
                                const platform::TStringList& Kinds, const std::string& Mode);
    std::string GetReportingTo(const std::string& User);
    bool UserExists(const std::string& User);
    void ClearUserFldData();
    void AddToUserFldList(const platform::TXMLNode& tnode);
    std::string GetUserNickNames(const std::string& Users, int MaxCount);
    static bool AllRolesIn(const std::string& List, const std::string& Items);
    std::string ReplaceListParams(const std::string& Sql, const std::string& List);

    // ---- task and history rows
    std::string getdatatime(bool Increment);
    void InsertHistory(const std::string& Comments, int Level, int Code);
    void InsertReturnHistory(const std::string& Comments, int Level);
    void CreateTasks(const std::string& sname, const std::string& recordid, const std::string& ptabname,
                     const platform::TXMLDocument* PropsXML, bool NextLevel, bool StayOnLevel);
    void CloseDelegatedTasks(const std::string& sname, const std::string& recordid);
    std::string GetTransCaption(const std::string& sname);
    bool DeleteTransaction(const std::string& transid, const std::string& recordid);

    // ---- delegates in role resolution
    std::string GetDelegatedUsers(const std::string& User, const std::string& Direction);
    bool IsUserInLevelRoles();
    void RemoveActedRoles();
    int GetDelegatedLevel(int startLevel, const std::string& levelRoles, const std::string& wkid,
                          bool keepRoles, const std::string& userRoles);
    void ApplyDelegatorApproval(platform::TStringList& Users, bool Mandatory);
    std::string GetTaskDelegator(const std::string& DelUser, const std::string& RecId);
    void ReplaceDelegators(platform::TStringList& Users, const std::string& RecId);

    // ---- approval bar
    bool CheckUserCanAct(const platform::TXMLDocument& PropsXML);
    bool CanEditRecord(const std::string& transid, const std::string& recordid);
    void GetActList(int sAppLevel);

    // ---- status text and history views
    std::string GetStatus(const std::string& transid, const std::string& recordid);
    std::string GetActedMessage(const std::string& transid, const std::string& recordid, int Level);
    bool IsCustomerUser();
    // A new open dataset with the record's history; the caller frees it.
    TXDS* GetViewHistoryCDS(const std::string& transid, const std::string& recordid);
    platform::TXMLDocument SendHistory(const std::string& transid, const std::string& recordid);

    // ---- delegation and pending tasks
    bool IsDelegatedTask(const std::string& transid, double recordid);
    std::string UpdateDelegatedTasks(const std::string& sname, const std::string& transcap,
                                     const std::string& FromWhom, const std::string& ToWhom, double recordid,
                                     bool Returned, const std::string& Finalapp);
    platform::TXMLDocument GetUserPendingTasks(const std::string& uname);

    // ---- workflow mails with action links
    void SendMailWorkflow();
    void SaveWorkFlowMailStatus(const std::string& sTransid, const std::string& sRecid,
                                const std::string& usrname, const std::string& MailEMsg);
    void LoadMailSettings(const std::string& wkid);
    void LoadMailRecipients();
    void PrepareHtmlDocument(const std::string& recordid, const std::string& recipient);
    std::string EncodeActionLink(const std::string& text);
    // The action links' key for the settings folder (a service call's program folder, else the start path); a
    // refused key file is logged for `routine`.
    std::string LinkKey(const std::string& routine);
    void SetMailVars();
    void ReplaceStatusPlaceholder(const std::string& status);
    void AddFinalMailRecipients();
    // Decodes the "enc" value of an action link into its items and accepts it only when its MAC matches
    // and the recipient still holds the pending task; ErrMsg says why a link is refused.
    bool VerifyActionLink(const std::string& enc, std::vector<std::string>& items, std::string& ErrMsg);

    // ---- helpers shared by the areas
    // Whether item occurs in the comma list (ASCII case ignored).
    static bool InCommaList(const std::string& item, const std::string& list);
    // Whether the list holds name, trimmed, ASCII case ignored.
    static bool ListHas(const platform::TStringList& l, const std::string& name);
    std::string Quoted(const std::string& s) const;
    std::string Lower() const;   // the session's lower-case function name
    std::string DbKind() const;  // the connection's kind; MariaDB takes the MySQL forms
    void Trace(const std::string& s) const;
    void RegisterLevelVars();  // WF_Applevel and WF_Status from Wapplevel and WAppDesc
    std::string ParserValue(const std::string& name) const;
    platform::TDateTime ServerDate();
    void BindServerDate(TXDS& ds, const std::string& param);
    void BindParserValues(TXDS& ds, const std::string& skip);
    // A record id as the number written into statements; raises the conversion error for other text.
    std::string RecIdSql(const std::string& recordid) const;
    std::unique_ptr<TXDS> NewXDS();
    TGeneralFunctions& G() const;
};

// ---- workflow mail action links
// The link text: the bytes of the request (UTF-8) in the URL-safe base64 alphabet, without padding.
std::string EncodeLinkText(const std::string& bytes);
// False for a character outside the alphabet, a length no encoding gives, or fill bits that are not zero.
bool DecodeLinkText(const std::string& text, std::string& bytes);
// The file beside the program's settings that holds the action links' key when no setting gives one.
inline constexpr const char* kWorkflowLinkKeyFile = "workflowlink.key";
// The key of the action links' signature: the setting QO_WORKFLOW_LINK_KEY when set; otherwise the key in
// the file kWorkflowLinkKeyFile of `folder` (the program's settings folder; none when empty), made there
// on first use from 32 random bytes and readable by its owner only. "" when there is none, with the reason
// in `why` when a key file is there but refused (open to other users, say) or cannot be made.
std::string WorkflowLinkKey(const std::string& folder, std::string& why);
// HMAC-SHA256 of the request under the key, as lower-case hex digits.
std::string WorkflowLinkMac(const std::string& request, const std::string& key);
// The encoded link of a request (its nine items joined by ","): the request with its signature as tenth item.
std::string SignedLinkText(const std::string& request, const std::string& key);
// The nine items of an encoded link whose signature matches under the key; false (items empty) otherwise.
bool OpenLinkText(const std::string& enc, const std::string& key, std::vector<std::string>& items);

// ---- statement texts of the history readers, per database kind (MariaDB takes the "mysql" form)
// The history time read back as a date.
std::string HistoryDateExpression(const std::string& dbKind);
// The filter that keeps the latest history rows: text up to the "from " of its subquery.
std::string HistoryTimeFilter(const std::string& dbKind);
// The latest history row of the record among those meeting condition (user, comments and level).
std::string LatestHistorySQL(const std::string& dbKind, const std::string& history,
                             const std::string& recordid, const std::string& condition);
// The record's history rows for its status text, latest first.
std::string StatusHistorySQL(const std::string& dbKind, const std::string& history,
                             const std::string& recordid);
// The record's history as users see it (LevelNo, DateTime, Username, Status, Comments), latest first.
std::string ViewHistorySQL(const std::string& dbKind, const std::string& history,
                           const std::string& recordid);
// The key sname + "_" + recordid of a delegated-task row, in the kind's text concatenation.
std::string PendingTaskKeySql(const std::string& dbKind);
