#pragma once
// The definition and metadata provider: the one object through which stored definitions, pages, record
// locks and save checks are read and written, SQL runs with an XML answer, and the schema is changed in
// the dialect of the session's database kind.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "platform/Xml.h"

// Statement texts of the schema operations, one function per operation, for a database kind. They check
// every name that reaches the text (EDatabaseError "Invalid name 'x'" otherwise); a table may be
// schema-qualified ("schema.table"), which MS SQL and Access bracket part by part.
namespace qosql {
// True when `name` is [A-Za-z_][A-Za-z0-9_]*.
bool IsIdentifier(const std::string& name);
// Raises EDatabaseError "Invalid name '<name>'" unless IsIdentifier.
void CheckIdentifier(const std::string& name);
// A table name: an identifier, or a schema and an identifier joined by one ".".
bool IsTableName(const std::string& name);
// Raises EDatabaseError "Invalid name '<name>'" unless IsTableName.
void CheckTableName(const std::string& name);
// The column definition of a field of type letter `DType` (see TQoProvider::GetJoinStr).
std::string JoinStr(const std::string& kind, const std::string& unicodeChar, const std::string& Fname,
                    const std::string& DType, int Width, int Dec, bool ToModify);
std::string CreateTable(const std::string& kind, const std::string& t, const std::string& FName);
// The column list of a table that keeps finished HTML reports by job id (JobId, IviewName, HtmlCode,
// Blobno) for database kind `kind`; "" for a kind that has none.
std::string HtmlCodeTableColumns(const std::string& kind);
std::string CreateField(const std::string& kind, const std::string& t, const std::string& def);
std::string EditField(const std::string& kind, const std::string& t, const std::string& def);
// A count (column n) of the rows of `t` whose column `c` holds more than `width` characters: a column
// is narrowed only when none does, since some kinds cut such values without a word.
std::string LongerValueProbe(const std::string& kind, const std::string& t, const std::string& c, int width);
std::string DeleteField(const std::string& kind, const std::string& t, const std::string& c);
std::string DropTable(const std::string& t);
std::string AddConstraint(const std::string& kind, const std::string& t, const std::string& Constraints);
std::string DropConstraint(const std::string& kind, const std::string& t, const std::string& name);
// Empty when the kind changes nothing.
std::string AlterNotNull(const std::string& kind, const std::string& t, const std::string& c,
                         const std::string& def, bool nullable);
// The main statement of a default change; empty when the kind changes nothing. `def2` is the MySQL
// column definition (with " NOT NULL " already appended when not nullable).
std::string AlterDefault(const std::string& kind, const std::string& t, const std::string& c,
                         const std::string& def2, const std::string& v);
// The MS SQL drop of the named default constraint that runs before the main statement.
std::string MsSqlDropDefault(const std::string& t, const std::string& c);
// Empty for the kinds that answer without querying.
std::string ConstraintNameQuery(const std::string& kind, const std::string& lower, const std::string& table);
// True when ExecSQL opens `sql` as a query: it begins with "select " (any case) and, on MS SQL, holds no
// word INTO outside quoted text (a select that fills a table is executed).
bool RunsAsQuery(const std::string& kind, const std::string& sql);
std::string TableProbe(const std::string& kind, const std::string& t);
// `field` is a column or a comma list of columns.
std::string FieldProbe(const std::string& field, const std::string& table);

// ---- nested menu documents. N is the session's null-replacement function, LOWER its lower-case function,
// LANG the quoted lower-case session language (empty: none).
// The IN-list chunks of the granted names and their parents (each quoted once), at most 999 names each.
std::vector<std::string> GrantChunks(const std::vector<std::pair<std::string, std::string>>& rows);
// Quoted items cut into chunks of at most 999, joined by commas.
std::vector<std::string> NameChunks(const std::vector<std::string>& quoted);
std::string MenuAccessStatement(const std::string& N, const std::string& inuserroles, bool arrange,
                                bool language);
// `chunks` are used for a session without the default role.
std::string MenuStatement(const std::string& N, const std::string& LOWER, const std::string& LANG,
                          bool arrange, bool defaultRole, const std::vector<std::string>& chunks);
std::string FilterMenuAccessStatement(const std::string& N, const std::string& inuserroles);
std::string FilterMenuStatement(const std::string& N, const std::vector<std::string>& chunks);
// The select `s` rewritten for page `p` of `n` rows; unchanged for page 0 and the kinds without a form.
std::string PaginateSql(const std::string& kind, const std::string& s, int p, int n);
// The groups holding `role` in their comma-separated role list.
std::string RoleHeldStatement(const std::string& kind, const std::string& role);

// ---- print forms
// The report-designer forms of a transaction for the quoted output list; a form without an output counts
// for "'pdf'" (an empty text through the ADO driver, a null one otherwise).
std::string FastLinkStatement(bool ado, const std::string& LOWER, const std::string& transid,
                              const std::string& outputs);
// The stored report-designer templates named in the comma-separated list (extensions left out).
std::string ReportTemplateStatement(const std::string& LOWER, const std::string& formnames);

// ---- messages
// The message list "R" (received), "S" (sent) or "D" (deleted) of `user`, newest first, with the search
// text `fs`; empty for any other list code.
std::string MessageListStatement(const std::string& LOWER, const std::string& loc, const std::string& user,
                                 const std::string& fs);
// Sender, recipients and text of the numeric `msgid` when `user` sent or received it.
std::string MessageStatement(const std::string& LOWER, const std::string& msgid, const std::string& user);
}  // namespace qosql

class TQoProvider {
public:
    explicit TQoProvider(TDBManager* pdbm);
    virtual ~TQoProvider();
    TQoProvider(const TQoProvider&) = delete;
    TQoProvider& operator=(const TQoProvider&) = delete;

    // While held, a definition write reads the columns of its table (tstructs, qopages, qoprops, ...) once
    // and reuses them for the next writes instead of asking the server each time. For runs of many writes
    // during which nothing but this provider changes those tables (an import of a folder of definitions);
    // a schema change run through this provider forgets what was learnt of the tables it changes.
    class TKeepTableColumns {
    public:
        explicit TKeepTableColumns(TQoProvider* provider) : provider_(provider) {
            if (provider_) ++provider_->keepColumns_;
        }
        ~TKeepTableColumns() {
            if (provider_ && --provider_->keepColumns_ == 0) provider_->keptColumns_.clear();
        }
        TKeepTableColumns(const TKeepTableColumns&) = delete;
        TKeepTableColumns& operator=(const TKeepTableColumns&) = delete;

    private:
        TQoProvider* provider_;
    };
    // While held, a stored definition read again (GetStructure of the same table, name and caption) is
    // parsed from the text of the first read instead of being asked of the server again. For a few reads
    // in a row of one call between which nothing writes definitions (a save's bindings of its form for the
    // save and for the access check); a definition written or deleted through this provider forgets them.
    // The columns a binding probes of its form's tables are kept the same way (KeptProbe), so that the
    // second binding does not probe the table again; a schema change of the table through this provider
    // forgets them.
    class TKeepStructures {
    public:
        explicit TKeepStructures(TQoProvider* provider) : provider_(provider) {
            if (provider_) ++provider_->keepStructures_;
        }
        ~TKeepStructures() {
            if (provider_ && --provider_->keepStructures_ == 0) {
                provider_->keptStructures_.clear();
                provider_->keptProbes_.clear();
            }
        }
        TKeepStructures(const TKeepStructures&) = delete;
        TKeepStructures& operator=(const TKeepStructures&) = delete;

    private:
        TQoProvider* provider_;
    };
    // A table's columns (lower-case name, whether it holds numbers) as a binding probed them while a
    // TKeepStructures is held; null when none is kept. KeepProbe keeps them only while one is held.
    using TProbedColumns = std::unordered_map<std::string, bool>;
    const TProbedColumns* KeptProbe(const std::string& table) const;
    void KeepProbe(const std::string& table, const TProbedColumns& columns);
    // The lower-cased column names of a definition table, from the server or, under TKeepTableColumns,
    // as learnt before.
    std::set<std::string> DefinitionTableColumns(const std::string& table);

    TDBManager* dbm = nullptr;  // not owned
    std::string GetStructName, GetStructCaption;
    std::string GetPageName, GetPageCaption, GetPageImg, GetPageVisible;
    std::string savedimages;
    int GetPageOrdNo = 0;
    bool bImportPrintDoc = false;
    std::string ErrorStr;

    // ---- operations without work in this system
    std::optional<platform::TXMLDocument> GetBOMXML() { return std::nullopt; }
    std::optional<platform::TXMLDocument> GetPage(const std::string&, const std::string&,
                                                  const std::string&) {
        return std::nullopt;
    }
    std::string RemoteReadMemo(const std::string&, const std::string&, const std::string&) { return {}; }
    void DownLoadFile(const std::string&, const std::string&) {}
    void RemoteSaveWorkflow(const std::string&, const std::string&, platform::TXMLDocument&) {}
    std::string RemoteServerDateTime() { return {}; }
    void RemoteSetPrefix(const std::string&, const std::string&, const std::string&) {}

    // ---- SQL execution and probes
    platform::TXMLDocument ExecSQL(const std::string& SQLText, const std::string& ParamValues,
                                   const std::string& ParamTypes, bool WithData);
    platform::TXMLDocument GetOneRecord(const std::string& SQLText, const std::string& ParamValues,
                                        const std::string& ParamTypes, const std::string& UniqueVal);
    // The probes: true when the probe statement runs, false when the server refuses it (the table or
    // column is not there, or the name is none). A probe that could not ask, its connection lost (also one
    // the session then restored or not), raises that failure: "not there" is never read from a lost session.
    bool TableFound(const std::string& Tablename);
    bool FieldFound(const std::string& FldName, const std::string& TblName);
    // Whether a probe's failure `e` answers "not there": every failure but a lost connection.
    static bool AbsentOnFailure(const std::exception& e);
    void ExecuteSQL(const std::string& pSQLQuery, TDBManager* targetDBM = nullptr);
    std::unique_ptr<TDBManager> GetDBM(const std::string& pTargetDBSchemaConnectionName);
    TXDS* GetDataFromAppDB(TXDS* orgXDS, const std::string& TargetConnectionName);

    // ---- schema changes. They log their own failures and do not raise; CreateTable, CreateField,
    // EditField, Deletefields, DropTable, AddConstraint, AlterNOTNULLConstraint and AlterDEFAULTConstraint
    // leave the failure's message in ErrorStr (empty after a success).
    std::string GetJoinStr(const std::string& Fname, const std::string& DType, int Width, int Dec,
                           bool ToModify);
    void CreateTable(const std::string& TableName, const std::string& FName);
    void CreateField(const std::string& TableName, const std::string& FName, const std::string& DType,
                     int FWidth, int FDec);
    std::string EditField(const std::string& TableName, const std::string& FName, const std::string& DType,
                          int FWidth, int FDec);
    void Deletefields(const std::string& TableName, const std::string& FieldName);
    void DropTable(const std::string& TableName);
    void AddConstraint(const std::string& TableName, const std::string& Constraints);
    void DropConstraint(const std::string& TableName, const std::string& Constraints);
    void AlterNOTNULLConstraint(const std::string& sTableName, const std::string& sColumnName,
                                const std::string& sDataType, int iWidth, int iDec, bool bToModify,
                                bool bIsNullable);
    void AlterDEFAULTConstraint(const std::string& sTableName, const std::string& sColumnName,
                                const std::string& sDataType, int iWidth, int iDec, bool bToModify,
                                bool bIsNullable, const std::string& sDefaultValue);
    std::string GetConstraintName(const std::string& Tablenm);

    // ---- menu and page documents
    platform::TXMLDocument GetPageOrderXML();
    platform::TXMLDocument MenuHeadInfo(const std::string& appname, const std::string& mname,
                                        const std::string& level);
    platform::TXMLDocument GetMultiLevelMenuInfo(const std::string& head, const std::string& level);
    platform::TXMLDocument MultiLevelMenuXML(const std::string& headname, const std::string& headlevel);
    platform::TXMLDocument MultiLevelFilterMenuXML();
    platform::TXMLDocument MenuXMLForArrangeMenu(const std::string& headname, const std::string& headlevel);

    // ---- menu editing; AlterMenu runs in one transaction when the caller holds none
    void AlterMenu(platform::TXMLNode xml);
    void DeleteMenu(const std::string& name);
    void AddMenu(const std::string& parent, const std::string& nextSibling, const std::string& caption,
                 const std::string& link);
    int NextMenuNo();
    void AddMenuAccess(const std::string& name);
    void movemenu(const std::string& name, int T);
    void UpdateQopagesTableforHTMLPage(const std::string& pHTMLPageNo, const std::string& pHTMLPagecaption,
                                       const std::string& transid, bool pIsNewPage, TDBManager* targetDBM);
    std::string GetHTMLOrdNo(TDBManager* targetDBM);

    // ---- access rights: loading (the caller's group elements are filled)
    void LoadItems(platform::TXMLNode mNode, const std::string& sName, const std::string& sRole);
    void LoadAccess(platform::TXMLNode mNode, const std::string& sRole);
    void LoadTstructDetails(platform::TXMLNode enode, const std::string& transid);
    void LoadIviewDetails(platform::TXMLNode enode, const std::string& ivname);
    void LoadAccControl(platform::TXMLNode enode, const std::string& sName, const std::string& sRole,
                        const std::string& sType, bool lview);
    // Operator word to code and code to word; empty for any other text.
    static std::string ConvertOperator(const std::string& s);
    // Pre-order search from `start` on through its following siblings, each with its subtree.
    static platform::TXMLNode FindNodeByName(platform::TXMLNode start, const std::string& name);

    // ---- access rights: saving
    std::string AddRoles(platform::TXMLNode enode);
    bool RoleExists(const std::string& rName);
    std::string AddViewControlDetails(platform::TXMLNode enode, platform::TXMLNode vnode);
    std::string AddListViewControlDetails(platform::TXMLNode enode, platform::TXMLNode vnode);
    std::string AddTransControlDetails(platform::TXMLNode enode, platform::TXMLNode vnode,
                                       const std::string& transid);
    std::string SaveAccessDetails(platform::TXMLNode pxml, const std::string& rName, const std::string& sName,
                                  const std::string& sType);

    // ---- the access of the session's roles on one structure; none when no role may open it
    std::optional<platform::TXMLDocument> CheckStructureAccess(const std::string& sname,
                                                               const std::string& name);
    // While a TKeepStructures is held: the definition GetStructure(sname, name, "", "") reads, kept for the
    // scope, and into `access` what CheckStructureAccess(sname, name) answers, their reads sent to the
    // server together (one round trip where the connection pipelines them). False, with nothing kept and
    // `access` unchanged, when no scope is held, the definition is kept already or a read failed: each is
    // then read where it is asked for, and a failure raises there.
    bool KeepStructureWithAccess(const std::string& sname, const std::string& name,
                                 std::optional<platform::TXMLDocument>& access);
    static platform::TXMLDocument MergeRoleSections(const platform::TXMLDocument& doc);
    platform::TXMLDocument GetAllWorkFlowTStructs();
    platform::TXMLDocument GetModuleWiseTStruct(const std::string& head);

    // ---- passwords; "changebyadmin" is honoured only for an administrator's session
    std::string ChangePassword(const std::string& uname, platform::TXMLNode enode,
                               const std::string& FirstTime);
    bool CheckOldPassword(const std::string& oldPassword, const std::string& uname);
    bool CheckPreviousPasswords(const std::string& newPassword, const std::string& uname);

    // ---- users, user groups and roles
    platform::TXMLDocument GetDetails();
    platform::TXMLDocument GetUserGroupDetails(const std::string& UserGrp);
    platform::TXMLDocument GetUserDetails(const std::string& sUser);
    std::string AddUserGroup(const std::string& gName, const std::string& sRoles, const std::string& roletype,
                             const std::string& actflag);
    std::string UpdateUserGroup(const std::string& gName, const std::string& sRoles,
                                const std::string& roletype, const std::string& actflag);
    std::string RemoveUserGroup(const std::string& gName);
    std::string AddUser(const std::string& uName, platform::TXMLNode enode);
    std::string UpdateUser(const std::string& uName, platform::TXMLNode enode);
    std::string RemoveUser(const std::string& uName);
    std::string RemoveRole(const std::string& rName);
    std::string RemoveSingleRole(const std::string& role);
    void SaveUserLevelGroups(platform::TXMLNode ug, const std::string& uname);

    // ---- paged administration lists (page number and size from the session; page 1 counts)
    platform::TXMLDocument GetUsersList(const std::string& user, const std::string& roles,
                                        const std::string& active, const std::string& resp,
                                        const std::string& page, const std::string& structs);
    platform::TXMLDocument GetRolesList(const std::string& roles, const std::string& active,
                                        const std::string& resp, const std::string& page,
                                        const std::string& structs);
    platform::TXMLDocument GetResponsibilityList(const std::string& resp, const std::string& active,
                                                 const std::string& page, const std::string& structs);
    std::string PaginateSql(const std::string& s);

    // ---- attachments and images; file names are bare names inside StartPath
    std::string SetAttachments(const std::string& sname, const std::string& recordid,
                               const std::string& filename);
    std::string ViewAttachments(const std::string& sessionid, const std::string& sname,
                                const std::string& recordid, const std::string& filename);
    std::string ViewAttachment(const std::string& sname, const std::string& recordid,
                               const std::string& filename);
    std::string RemoveAttachments(const std::string& sname, const std::string& recordid,
                                  const std::string& filename);
    // None when the attachment table does not exist.
    std::optional<platform::TXMLDocument> GetAttachments(const std::string& sname, const std::string& wrecid);
    void GetAttachments(const std::string& transid, platform::TXMLNode enode, double recid);
    std::string GetAttachmentAsStr(const std::string& transid, double recid);
    bool SaveImage(const std::string& sname, const std::string& imgName, double recid);
    void SaveImage(const std::string& foldername, const std::string& filename, const std::string& tblname,
                   double recid);
    void SaveImage(const std::string& sFolderName, const std::string& sFileName,
                   const std::string& tFolderName, const std::string& tFileName);
    std::string LoadImage(const std::string& sname, const std::string& fname, const std::string& dtype,
                          const std::string& fldval, double recid);
    std::string GetObject(const std::string& sname, const std::string& fname, const std::string& where);
    void GetFontCDS(const std::string& sname, TXDS& fcds);

    // ---- print forms, PDF forms and report-designer forms of a transaction type
    platform::TXMLDocument GetPDFs(const std::string& stransid);
    platform::TXMLDocument GetPrintDocs(const std::string& stransid);
    bool CheckForPDF(const std::string& stransid);
    platform::TXMLDocument GetPrintForms(const std::string& sname);
    // "pdf", "qofast" or empty.
    std::string FindPrintSourceFormat(const std::string& strans, const std::string& formname, bool OnlyPDF);
    std::string GetFastReportFileExt(const std::string& stransid, const std::string& Rname);
    static std::string ExtractFilenameWithoutExtension(const std::string& FRfileName);
    // Outside an import the template is the file of the settings' "filename" in StartPath/Docs.
    void SetPrintTemplate(const std::string& name, const std::string& sname, const std::string& printdoctype,
                          platform::TXMLDocument& PropsXML);

    // ---- messages between the session's user and others, and the user's profile; the sender is the
    // session's user, and a message is read or changed only by its sender or recipient
    std::string MessageSent(const std::string& fromwhom, const std::string& towhom,
                            const std::string& msgstring);
    platform::TXMLDocument GetAllMessages(const std::string& loc, const std::string& fs);
    platform::TXMLDocument GetMessage(const std::string& msgid);
    std::string MessageSetReadStatus(const std::string& msgid);
    std::string MessageDelete(const std::string& msgid);
    // `profilefile` and the profile's "imagefile" are bare names inside StartPath.
    std::string SaveUserProfile(const std::string& profilefile);
    platform::TXMLDocument GetUserProfile();

    // ---- copies between the provider's schema and another one reached by connection name (empty: the
    // session's webAppCon); the writes of one copy are one transaction of the writing session
    void CopyTableDataBetweenDBSchema(const std::string& sTargetDBSchemaConnectionName,
                                      const std::string& sSourceTable, const std::string& sWhereCond,
                                      const std::string& sTargetTable);
    void CopyFlatTableDataBetweenDBSchema(const std::string& sSourceTable,
                                          const std::string& sTargetDBSchemaConnectionName);
    void CopyFlatTableDataFromDefToApp(const std::string& sSourceTable,
                                       const std::string& sTargetDBSchemaConnectionName,
                                       const std::string& sWhereCond);
    void CopyFlatTableDataBetweenSchema(const std::string& sSourceTable, const std::string& sPrimaryField,
                                        bool bDeleteIfExists,
                                        const std::string& sTargetDBSchemaConnectionName);
    // Every file of `sFolder` into the existing folder `tFolder`, replacing files of the same name.
    static void CopyFiles(const std::string& sFolder, const std::string& tFolder);

    // ---- application properties and mail settings; the password is answered as a mask
    std::string SetAppProps(platform::TXMLNode enode);
    platform::TXMLDocument GetAppProps();
    void SetMailVars(platform::TXMLNode n);

    // ---- definition store: reading
    platform::TXMLDocument GetStructure(const std::string& sname, const std::string& name,
                                        const std::string& caption, const std::string& purpose);
    // The text GetStructure(sname, name, caption, purpose) parses: decompressed and trimmed, "<root/>"
    // when nothing is stored.
    std::string GetStructureText(const std::string& sname, const std::string& name,
                                 const std::string& caption);
    platform::TXMLDocument GetStructureForScript(const std::string& sname, const std::string& name,
                                                 const std::string& caption, const std::string& purpose);
    platform::TXMLDocument GetStructure(const std::string& sname, const std::string& name,
                                        const std::string& caption, const std::string& purpose,
                                        const std::string& uname);
    platform::TXMLDocument GetStructure(const std::string& sname, const std::string& name,
                                        const std::string& caption, const std::string& purpose,
                                        const std::string& uname, const std::string& transid);
    platform::TXMLDocument GetAllStructures(const std::string& sname);

    // ---- definition store: writing and deleting
    void SetStructure(const std::string& sname, const std::string& name, const std::string& caption,
                      platform::TXMLDocument& xml, bool UpdSrcDate);
    void SetStructure(const std::string& sname, const std::string& name, const std::string& caption,
                      const std::string& uname, platform::TXMLDocument& xml, bool UpdSrcDate);
    void SetStructure(const std::string& sname, const std::string& name, const std::string& caption,
                      const std::string& uname, const std::string& transid, platform::TXMLDocument& xml,
                      bool UpdSrcDate);
    void SetStructure(const std::string& sname, const std::string& name, const std::string& caption,
                      const std::string& uname, const std::string& transid, const std::string& purpose,
                      platform::TXMLDocument& xml, bool UpdSrcDate);
    void DeleteStructure(const std::string& tName, const std::string& cvName);
    void DeleteStructure(const std::string& tName, const std::string& cvName, const std::string& transid);
    void DeleteStructure(const std::string& sname, const std::string& name, const std::string& caption,
                         const std::string& transid);

    // ---- record locks, save checks, process definitions
    bool CheckExistanceInTransControl(const std::string& recid, const std::string& transid);
    void InsertIntoTransControl(const std::string& transid, double recid);
    void DeleteTransControl();
    void DeleteTransControl(const std::string& recid, const std::string& transid, const std::string& suser);
    // Removes the lock rows of record recid of form transid that the session's user holds, in any session.
    void DeleteUserTransControl(const std::string& recid, const std::string& transid);
    void InsertIntoTransCheck();
    void DeleteFromTransCheck();
    bool ValidateTransCheck();
    // The caller owns a returned dataset; null when there is none.
    std::unique_ptr<TXDS> CheckQoProcessDef(const std::string& transtype, const std::string& PEGVersion);
    std::unique_ptr<TXDS> IsAmendmentEnabled(const std::string& transtype);

private:
    std::string RemoteSetStructure(const std::string&, const std::string&, const std::string&,
                                   const std::string&, platform::TXMLDocument&) {
        return {};
    }
    bool ReadStoredStamps(const std::string& table, const std::string& where);
    // Raises when column FName of TableName holds a value longer than FWidth characters.
    void RefuseLongerValues(const std::string& TableName, const std::string& FName, int FWidth);
    void EnsurePrintTemplate(const std::string& table, const std::string& name, const std::string& filename);

    // One write of a definition; `variant` 0 plain, 1 with uname, 2 with uname and transid, 3 with purpose.
    void WriteStructure(int variant, const std::string& sname, const std::string& nameIn,
                        const std::string& captionIn, const std::string& uname, const std::string& transid,
                        platform::TXMLDocument& xml, bool UpdSrcDate);
    // The per-user read behind the GetStructure forms with uname (and transid).
    platform::TXMLDocument ReadUserStructure(const std::string& sname, const std::string& clause,
                                             std::vector<std::pair<std::string, std::string>> values);
    // GetStructure's read of a definition: its clause, bound key and the key it is kept under; `quoted`
    // is the clause with the key written in as a quoted literal, for a read sent ahead with others (a read
    // without parameters goes ahead on every driver, see db::IDbConnection::SendAhead).
    struct TStructureRead {
        std::string clause, key, kept, quoted;
    };
    TStructureRead StructureRead(const std::string& sname, const std::string& name,
                                 const std::string& caption) const;
    // A definition's text from its stored bytes: decompressed and trimmed, "<root/>" for none.
    static std::string StructureText(const std::string& sname, const std::string& bytes);
    // GetStructureText's text without a copy: the kept one, or the one read into `read`.
    const std::string& StructureTextOf(const std::string& sname, const std::string& name,
                                       const std::string& caption, std::string& read);
    // CheckStructureAccess's reads, set up, not yet run: whether any role is granted the structure, then
    // each role's access document; no reads for a table without access rights. Their values are written
    // in as quoted literals, so that they go ahead together on every driver.
    struct TAccessReads {
        std::string kind;  // the access letter of the table
        std::unique_ptr<TXDS> granted;
        std::vector<std::unique_ptr<TXDS>> roles;  // in the order of the session's roles
        void AddTo(std::vector<TXDS::TAhead>& ahead) const;
    };
    TAccessReads AccessReads(const std::string& sname, const std::string& name);
    // Runs the reads in their order and merges the roles' documents.
    std::optional<platform::TXMLDocument> AccessOf(TAccessReads& reads);
    // The joined bytes of column props for `clause` with its named values bound in order.
    std::string ReadProps(const std::string& sname, const std::string& clause,
                          const std::vector<std::pair<std::string, std::string>>& values);
    // ReadProps in two steps, so that several reads can be sent ahead together (TXDS::SendAhead): the
    // read set up and bound, not yet run; then its joined bytes, read and closed.
    std::unique_ptr<TXDS> PropsRead(const std::string& sname, const std::string& clause,
                                    const std::vector<std::pair<std::string, std::string>>& values);
    static std::string PropsOf(TXDS& read);
    // The rows of qopages the session's roles may see, for a statement pair of the role filter.
    std::string RoleFilterList(const std::string& accessSql, const std::string& head);
    // Opens a menu statement on x; a failure adds a missing webenable column once and opens again, any
    // other failure is raised.
    void OpenMenuStatement(const std::string& sql, bool final);
    void LoadPageTree(platform::TXMLNode mNode, const std::string& sRole);
    void LoadListViewButtons(platform::TXMLNode enode, const std::string& transid);
    void LoadButtons(platform::TXMLNode comps, platform::TXMLNode target);
    void LoadViewControl(platform::TXMLNode vc, platform::TXMLNode enode, const std::string& kind);
    void LoadTransControl(platform::TXMLNode tc, platform::TXMLNode enode);
    bool ItemInAccessList(platform::TXMLNode enode, const std::string& name, const std::string& kind);
    // The trimmed access document of (role, structure, kind), matched lower-cased.
    std::string ReadAccessProps(const std::string& role, const std::string& sname, const std::string& stype);
    std::unique_ptr<TXDS> AccessPropsRead(const std::string& role, const std::string& sname,
                                          const std::string& stype);
    // True for the session user "admin" or one with the manage flag "T".
    bool IsAdministratorSession();
    bool UserExists(const std::string& uname);
    // True for an administrator's change; an own change must name the session user.
    bool AdministratorChange(const std::string& mode, const std::string& uname);
    // The policy row of `uname`: pwdchange, and for an own change the date and prev_pwds; `withUser`
    // writes the user name and, for an own change, the date and history.
    void WritePasswordPolicy(const std::string& uname, bool byAdmin, bool withUser);
    std::vector<std::string> SearchItems(const std::string& input);
    // The lower-cased `column` like any item, joined by " or ".
    std::string LikeAny(const std::string& column, const std::vector<std::string>& items);
    // The quoted values of `column` of `sql`'s rows, read on x.
    std::vector<std::string> QuotedColumn(const std::string& sql, const std::string& column);
    // The roles granted the rows of `table` whose captions match `input`.
    std::vector<std::string> CaptionRoles(const std::string& table, const std::string& input,
                                          const std::string& letter);
    void CountRows(const std::string& sql);
    std::string ActiveCondition(const std::string& active);
    std::string JoinedColumn(const std::string& sql, const std::string& column, int limit);
    // The path of the bare file name `name` in StartPath, which `create` makes when missing.
    std::string WorkFile(const std::string& name, bool create);
    std::vector<std::string> AttachmentNames(const std::string& transid, double recid);
    // The form-list answer of `sql`'s rows (caption, name), with the report-designer forms of `outputs`
    // in a service session.
    platform::TXMLDocument FormList(const std::string& stransid, const std::string& sql,
                                    const std::string& source, const std::string& outputs);
    std::string PdfFormStatement(const std::string& stransid);
    // The traces, the raise text and the error-log routine (none: traces only) of one schema copy.
    struct CopyTexts {
        const char *start, *error, *raise, *end, *logged;
    };
    // The common frame of the schema copies: resolves the connection, opens the other session and runs
    // `copy` in one transaction of the writing session (the other one when `toOther`).
    void CopyBetweenSchemas(const CopyTexts& texts, const std::string& connectionName,
                            const std::string& table, bool toOther,
                            const std::function<void(TDBManager& reader, TDBManager& writer)>& copy);
    // Opens on x one page of a paged list: `select` with the list's condition (the alternatives of
    // `filter`, `key` other than `excluded`, the active flag) in the order of `key`; page 1 counts first.
    void OpenListPage(const std::string& select, const std::string& table, const std::string& key,
                      const std::string& excluded, const std::string& filter, const std::string& active);
    void SetTotalRows(platform::TXMLNode root, bool any);
    // The session user's rows of a profile table.
    std::string ProfileCondition() const;
    void WriteProfileRow(const std::string& table);
    platform::TXMLDocument NestedMenu(const std::string& headname, const std::string& headlevel,
                                      bool arrange);

    std::string Kind() const;
    std::string Lower() const;
    TGeneralFunctions& G() const { return *dbm->gf; }
    void Trace(const std::string& s) const;
    // A fixed line: its text is made only when the trace keeps it.
    void Trace(const char* s) const;
    bool Tracing() const;
    void Log(const std::string& routine, const std::string& message) const;
    void LogPlain(const std::string& line) const;
    std::string LockTable() const;
    std::string LockSessionId() const;
    bool LockGateOpen() const;
    std::unique_ptr<TXDS> NewXDS(bool buffered = false);
    // Forgets the columns learnt (kept columns and probes) of the tables schema change `ddl` names, or of
    // every table where it is not a create, alter or drop of a named table or a create of an index.
    void ForgetColumns(const std::string& ddl);
    // Column names of definition tables learnt while a TKeepTableColumns is held; a schema change run
    // through this provider forgets those of the tables it changes (ForgetColumns).
    int keepColumns_ = 0;
    std::map<std::string, std::set<std::string>> keptColumns_;
    // Stored definitions' texts (decompressed) read while a TKeepStructures is held, by table, clause and
    // key; each read parses its own document from them.
    int keepStructures_ = 0;
    std::map<std::string, std::string> keptStructures_;
    std::map<std::string, TProbedColumns> keptProbes_;  // by the probed table's name, in lower case

    std::unique_ptr<TXDS> x, q, forcds, xTransCheck;
    platform::TXMLNode xnode;
    std::string CreatedOn, CreatedBy, ImportedOn, ImportedBy;
    std::string prev_pwds;
};

// Sets the statement of a dataset: the client dataset's command text when it is buffered.
void SetStatement(TXDS& d, const std::string& sql);

// True when the comma-separated role list holds the item "default" (trimmed, any case).
bool HasDefaultRole(const std::string& userroles);
