#pragma once
// The update manager: brings one project's metadata schema up to the program's version. A host creates it
// on the project's provider, may attach its hooks, calls execUpdate, then optionally CheckforPatches,
// ExecutePatchFilesList and DeleteLocalStructs.
//
// The run walks the version list and runs each due entry's step once, recording it in the ledger
// qoschemaupdates ("D" done, "F" failed); an entry recorded "D" is never run again. After the last entry
// of a version the version is written as the appverno attribute of the application properties. A failed
// step stops the run with "Error in update step <name> (<version>): <message>". On PostgreSQL each entry
// runs in one transaction. One run per project at a time (a server lock of the session).
//
// Steps run their statements through RunStatement (once; a failure raises), or in one of the guard forms
// that trace a failure and pass over it (PassesOver: only one that says the object is there already or
// missing, on every kind but "oracle" and "ms sql", whose steps run their texts as written). On "postgre"
// and "mysql"/"mariadb" a step's DDL is EnsureStep: the catalogue objects tagged with the step.
//
// Steps that move data through a copy (a back-up table, a temporary column, a rename) finish, on the next
// run, what an interrupted run left: on MySQL and MariaDB each schema statement commits on its own, so such
// a step reads its own leftovers (a copy that holds the rows, a temporary column that holds the values)
// and goes on from them, and drops a copy only once the data is in place. These steps are
// AlterQoCustomviewsTable (the custom views through qocustomviews_copy), ImageUpdate of CreatelViewTable
// (images through the column imgtmp), UpdateHistoryTable (each history through new__<history>),
// ProdIDUpdate (tstructs through tmp_tstructs and the column props_new), UpdatePdfFormat (a format's
// rewrite and its transid in one transaction) and CreatePageOrder (the page columns into the documents
// before they go); outside the run, DownGradeVersion (tstructs back through tstructs_restore).
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/StringList.h"
#include "platform/Xml.h"
#include "schemaupdate/uUpdateMgrVerDetails.h"

class TDBManager;
class TQoProvider;
class TStructDef;
class TupdateMgr;
struct TConnection;
namespace schemaensure {
struct LiveSchema;
class SchemaWatch;
}  // namespace schemaensure
namespace db {
class DbError;
class IDbConnection;
class IDbResult;
}  // namespace db

// The host's status caption: set its text, then refresh it.
struct TStatusCaption {
    std::function<void(const std::string& text)> SetText;
    std::function<void()> Refresh;
};

using TRunPatches = std::function<void(const std::string& s)>;

// One row of the step dispatcher: the step's name as the version list spells it, whether it is compared
// unchanged (else lower-cased), and its operation (empty: not built in this program).
struct TUpdateStep {
    std::string name;
    bool exact = false;
    std::function<void(TupdateMgr&)> run;
};

class TupdateMgr {
public:
    explicit TupdateMgr(TQoProvider* qopro);
    ~TupdateMgr();
    TupdateMgr(const TupdateMgr&) = delete;
    TupdateMgr& operator=(const TupdateMgr&) = delete;

    std::unique_ptr<TUpdateMgrVerDetails> updVerDetails;
    bool structureUpgraded = false;
    bool prodidupdated = false;
    TQoProvider* qop = nullptr;  // not owned
    bool structtablescreated = false;
    bool structtablescreatedforqop98 = false;
    platform::TStringList patchlist;
    platform::TStringList PatchFiles;
    std::function<void()> pb;  // the host's progress indicator: one step
    bool updateavailable = false;
    std::unique_ptr<TStructDef> sdef;  // the form definition of the steps that visit every form
    TStatusCaption pbtm;
    TRunPatches RunPatches;
    // The host's operator message (an error with an OK button); unset, the trace only.
    std::function<void(const std::string& text)> OnMessage;
    // Runs in place of a dispatcher row whose step this program does not build. Unset, a run that has such
    // an entry due refuses to start ("Schema step <name> is not built").
    std::function<void(TupdateMgr&, const std::string& progname)> StandInStep;

    // ---- a deployment made from an empty schema ("postgre", "mysql", "mariadb")
    // On a schema that carries the platform, releases make the tables and columns the catalogue marks as
    // theirs, and an administrator the users. A run on a schema that starts empty makes them itself when
    // NewDeployment is set (NewDeploymentDue tells when): after the version list, the rest of the catalogue
    // (its tables, columns, keys, indexes and seed rows, as the baseline has them) and the first user
    // "admin" with every right (the role "default"), whose password's MD5 digest (the form the login
    // compares) is FirstUserDigest; an admin already there is left as it is. The ledger records this as the
    // entry "newdeployment" of the program's version: "F" from the run's start, "D" once made, so that the
    // next run finishes a deployment a failed step stopped.
    static bool NewDeploymentDue(db::IDbConnection& conn);
    // Whether the schema of the registry entry `connection` lacks a finished deployment (NewDeploymentDue or
    // DeploymentUnversioned), read through `probe`, a session made for the question (its registry folder and
    // settings given by the caller) that draws no connection number and writes nothing. False when it cannot
    // be asked: the caller's own outcome then stands. The installer and the service host refuse such a schema
    // with UnfinishedDeploymentText, which names the command that finishes it.
    static bool DeploymentUnfinished(TDBManager& probe, const std::string& connection);
    // Whether the ledger of the schema `conn` works in records a new deployment begun and not made (false
    // without the ledger): the one read a connected session makes to refuse a half-made deployment.
    static bool DeploymentRowUnfinished(db::IDbConnection& conn);
    // Whether the ledger records the new deployment made while the application properties hold no version
    // (a whole deployment whose version was never written, which the host refuses as older than the program);
    // false without the ledger's row.
    static bool DeploymentUnversioned(db::IDbConnection& conn);
    static std::string UnfinishedDeploymentText(const std::string& connection, const std::string& folder);
    static constexpr const char* kNewDeploymentEntry = "newdeployment";
    // On "mysql" and "mariadb": a database whose default character set is not utf8mb4 (the server's built-in
    // default is latin1, in which the platform's wide tables exceed the row size) is given utf8mb4 as its
    // default, so that every table made in it from then on (the catalogue's, the steps', the imported
    // forms', the releases') is utf8mb4 in the character set's default collation; the tables already there
    // are left as they are. Answers the character set it replaced, empty when nothing changed. A utf8mb4
    // database keeps its collation.
    static std::string MakeDefaultCharsetUtf8mb4(db::IDbConnection& conn);
    bool NewDeployment = false;
    std::string FirstUserDigest;  // a secret: never traced or logged
    // Set by a run told of a new deployment (NewDeployment) that found it whole once it held the run's lock:
    // another run made it meanwhile, so NewDeployment was cleared and nothing of it was made again (nor the
    // first user's password set).
    bool DeploymentFoundWhole = false;
    // Set by a run that made a new deployment and found the first user admin there already (a row an
    // earlier program wrote, or one made by hand): that user was left as it was, its password not set to
    // the one FirstUserDigest gives.
    bool FirstUserKept = false;

    void execUpdate();
    // ---- the deployment's field cipher key (uUpdateMgr_CipherKey.cpp)
    // Records the check value of the program's field cipher key (foundation/FieldCipherKeyCheck.h) in the
    // application properties where they hold none, under the run lock: a deployment made before there was
    // one gets it from its next run. True when it was recorded now. Raises EFieldCipherKeyRefused, recording
    // nothing, when the properties hold another key's value (recorded meanwhile by another run) or when the
    // enciphered values the schema holds do not read with the program's key; the run lock held by another
    // run raises AlreadyRunningText; a failed write says that the value was not recorded, and why (a lost
    // connection as such).
    bool RecordFieldCipherKeyCheck();
    // execUpdate, then RecordFieldCipherKeyCheck, under one hold of the run lock: another run taking the
    // lock between them would refuse this run's recording as already running although its steps were done.
    // Answers what RecordFieldCipherKeyCheck answers.
    bool UpdateAndRecordFieldCipherKeyCheck();
    // Raises EFieldCipherKeyRefused when the application properties hold no check value and the enciphered
    // values the schema holds do not read with the program's key: asked before the run changes anything.
    void RefuseKeyOfStoredValues();
    // One enciphered value the schema holds, and where ("sinv.note").
    struct TCipherValue {
        std::string where, value;
    };
    // A few values of each place that holds enciphered values: the mail password of the application
    // properties `props`, the users' enciphered passwords, and the columns of the enciphered fields of the
    // stored form definitions.
    std::vector<TCipherValue> StoredCipherValues(const platform::TXMLDocument& props);
    // Empty when the program's key reads `values` (more of those that are cipher texts read under it than
    // do not; with none, nothing tells), else the refusal that names QO_FIELD_CIPHER_KEY, with how many of
    // them did not read and where they are.
    static std::string StoredValuesKeyRefusal(const std::vector<TCipherValue>& values,
                                              const std::string& project);
    void DeleteLocalStructs();
    bool CheckforPatches();
    void ExecutePatchFilesList();

    // ---- the conventions every step follows
    // The session dialect (lower-cased remotedbType under a remote login, else the connection's DbType),
    // the stored kind as stored, and the stored kind lower-cased.
    std::string SessionDialect() const;
    std::string StoredKind() const;
    std::string StoredKindLower() const;
    // Runs one statement once on the project's connection, traced in the firing form; a failure raises,
    // its message led by "Table NAME: " where the server's own does not name the statement's table.
    void RunStatement(const std::string& sql);
    // The table a statement makes, changes, removes or writes (create, alter, drop or rename table, create
    // index, insert, update, delete), as written; empty for any other statement.
    static std::string StatementTable(const std::string& sql);
    // As RunStatement; a failure whose code says the object exists or is missing (ThereOrMissing) is traced
    // and passed over.
    void GuardedStatement(const std::string& sql);
    // Whether the failure of a statement on a server of `kind` (lower case) says that the object it makes
    // is there already or that the object it changes or removes is missing ("postgre": SQLSTATE 42P07,
    // 42701, 42710, 42P01, 42703, 42704; "mysql", "mariadb": 1050, 1060, 1061, 1068, 1091, 1051, 1146,
    // 1054; "oracle": ORA-00955, ORA-01430, ORA-00942; "ms sql": 2714, 2705, 3701). A statement the server
    // cannot take as written (a syntax error, an unknown qualifier, a value too long) is none of them.
    static bool ThereOrMissing(const db::DbError& e, const std::string& kind);
    // Whether a guard form of a step passes over the failure of its statement: on "oracle" and "ms sql" any
    // statement failure (their steps run the texts as given, some of which the server rejects), on the
    // other kinds only one ThereOrMissing accepts.
    bool PassesOver(const db::DbError& e) const;
    // The same for a step's guard around more than statements: any failure that is no statement failure.
    bool PassesOver(const std::exception& e) const;
    // Adds each column of `list` ("NAME,c,20,0" entries) that `table` lacks; nothing when the table is
    // missing. True when a column was added.
    bool AddMissingColumns(const std::string& table, const std::vector<std::string>& list);
    // Makes the catalogue objects tagged with the step (version, step): tables, columns, wider columns,
    // keys, counters and seed rows that are missing ("postgre", "mysql", "mariadb").
    void EnsureStep(const std::string& version, const std::string& step);
    // As RunStatement; a failure PassesOver accepts is traced and passed over.
    void LoggedStatement(const std::string& sql);
    // Runs one statement once, untraced; a failure PassesOver accepts traces the exception's message alone
    // and is passed over.
    void NotedStatement(const std::string& sql);

    // One item of a step written as data: a trace line, a statement in its guard form, or the ensure of
    // the catalogue objects tagged with a step.
    struct TStepItem {
        // Noted: a failure traces its message alone; Silent: untraced, a failure passed over; Failures: a
        // success untraced, a failure traced in the firing form and passed over; Columns: AddMissingColumns
        // of table `text` with the entries of `step` (separated by ";"); Stopping: as Noted, and a failure
        // ends the plan. The failures passed over are those PassesOver accepts; any other raises.
        enum Form { Heading, Run, Guarded, Logged, Ensure, Noted, Silent, Failures, Columns, Stopping };
        Form form = Run;
        std::string text;  // the trace line, the statement, the ensured step's version, or the table
        std::string step;  // Ensure: the step's name; Columns: the column list
    };
    using TStepPlan = std::vector<TStepItem>;
    // Runs the items in order.
    void RunPlan(const TStepPlan& plan);
    // The items as lines ("trace: ...", "run: ...", "guarded: ...", "logged: ...", "ensure: v step",
    // "noted: ...", "silent: ...", "failures: ...", "columns: table list", "stopping: ...").
    static std::vector<std::string> PlanText(const TStepPlan& plan);

    // The statements of the base-table steps (update32 ... update7444) for `kind`.
    static TStepPlan BaseStepPlan(const std::string& step, const std::string& kind);

    // ---- steps
    // The base tables of the first versions: definition stores, users, groups, roles, pages, prints, trees,
    // connection slots, list views, messages and the inbox page.
    void Update32();
    void Update33();
    void Update731();
    void Update733();
    void Update736();
    void Update741();
    void Update7444();
    // Rewrites of stored definitions: the alignment of non-numeric iview columns, the print-form flag of
    // forms, the page-order document made from the pages, and the menu columns of qopages written from it.
    void AlignmentCorrection();
    void UpdatePrintForm();
    bool HasPrintForms(const std::string& sname);
    void CreatePageOrder();
    void UpdatePorderOneTime();
    // The fixed statements of the rewrite steps for `kind`: the column drop of createpageorder and the menu
    // columns of UpdatePorderOneTime.
    static TStepPlan RewriteStepPlan(const std::string& step, const std::string& kind);
    // Adds the six menu columns of qopages; the number that could not be added (were there already).
    int AddPageOrderColumns();
    // The run's own folder for work files, under StartPath + "temp\"; removed when the run ends.
    std::string RunFolder();
    void RemoveRunFolder();
    // Stored images and PDF print formats: the reference count that deletes unreferenced images, the image
    // column from text to binary, the table of PDF images, and the one-time rewrite of the PDF formats.
    void UpdateImgTable(bool flag);
    void ImageUpdate();
    void CreatePdfImageTable();
    void AlterPdfImageTable();
    void UpdatePdfFormat();
    // The fixed statements of the image and PDF steps for `kind` (createpdfimagetable, alterpdfimagetable,
    // updateimgtable: its column add and its delete).
    static TStepPlan ImageStepPlan(const std::string& step, const std::string& kind);
    // The image names a stored definition of `table` holds, in document order (qopages: every file of an
    // image item, empty ones included, and the root's img).
    static std::vector<std::string> ImageReferences(const std::string& table, const platform::TXMLNode& root);
    // The elements of a PDF section ordered by top (stable), each swapped element rebuilt with the
    // attributes of its type; raises on a top that is not a whole number.
    static void SortPdfElements(platform::TXMLNode section);
    static void AssignBoxParents(platform::TXMLNode section);
    static void AssignBoxParent(platform::TXMLNode section, int k);
    // The back-up table of updatepdfformat for the time `now`: "pdfprops" + ddmm + "_" + hhnnss.
    static std::string PdfBackupName(double now);

    // "updateinbox": the built-in inbox page and inbox iview, their rows replaced and the definitions below
    // written into them.
    void UpdateInbox();
    static TStepPlan InboxStepPlan();
    static const char* InboxPageDefinition();
    static const char* InboxIviewDefinition();

    // List views, relations, languages, trees, scheduler and graphs (7.4.4.8 to 7.6.1.14).
    void CreateFormSizeTable();
    void CreatelViewTable();
    void UpgradeTree();
    void UpgradeRelation();
    void CreateQoScheduler();
    void CreateGraphTable();
    // The early role table: dropped when empty, else kept as qoroles_backup (its rows are nobody else's).
    void RetireRoleTable();
    static TStepPlan ListViewStepPlan(const std::string& step, const std::string& kind);
    // Error log, custom views, fill grids, schemas, delegation and user columns (7.6.4.3 to 9.6.0.0).
    void CreateErrorLogTable();
    void CreateQoCustomViews();
    void CreateFillGridDefTable();
    void AlterConnectionTable();
    void CreateQoSchemaTable();
    void Update7760();
    void AddDelegateTable();
    void AlterQoUserTable();
    void AlterPublishPropsTable();
    // `owner`: the schema owner that qualifies the connections and publishing tables.
    static TStepPlan SmallStepPlan(const std::string& step, const std::string& kind,
                                   const std::string& owner);
    // Workflow, message and user-profile tables (7.7.5.0 to 8.1.1.0).
    void WorkflowRelated();
    void UpdateQoAttachWorkflow();
    void CreateQoMessageTable();
    void CreateUserProfileTables();
    static TStepPlan WorkflowStepPlan(const std::string& step, const std::string& kind);
    // Print tables, page details, page types and the PDF flag of forms (7.7.1.0 to 7.7.8.0).
    void AlterPrintsTable();
    void CreateQoPageDetail();
    void FillPageDetail(const std::string& name, const platform::TXMLDocument& definition);
    void UpdatePdfFlagToTStructsXML();
    void UpdPageType();
    void SetPageType(const platform::TXMLDocument& document, const std::string& page);
    // The page-detail rows of a page definition (target, "i"/"t"/"r") and its page type.
    struct TPageDetail {
        std::string sname, stype;
    };
    static std::vector<TPageDetail> PageDetails(const platform::TXMLDocument& definition);
    static std::string PageType(const platform::TXMLDocument& document);
    // The statements of the print-table step on "ms sql" for the primary-key names found (empty: none).
    static TStepPlan PrintKeyPlan(const std::string& printsKey, const std::string& printpropsKey);
    static TStepPlan PageStepPlan(const std::string& step, const std::string& kind);
    // "postgre", "mysql" and "mariadb" (any case): the kinds whose DDL is the catalogue's ensure.
    static bool IsEnsureKind(const std::string& kind);
    // "varchar" on "ms sql" and "mysql", "varchar2" on every other kind.
    static std::string Varchar(const std::string& kind);
    // The text of a result cell, empty for null.
    static std::string CellText(db::IDbResult& r, int64_t row, int col);

    // "upgradetstruct": the stored-definition upgrade, at most once per run.
    void UpgradeTStruct();
    // "UpdateDependencies": the relation rebuild of every form.
    void UpdateDependencies();
    // "prodidupdate": tstructs.props to a binary column in the stored form, the old rows kept in
    // tmp_tstructs; at most once per run. A conversion that fails raises "Product ID not updated properly".
    void ProdIDUpdate();
    bool PropsIsBlob();
    // True when `column` of `table` is a binary column (false when either is missing).
    bool ColumnIsBinary(const std::string& table, const std::string& column);
    // Rewrites every form definition from tstructs (chkupdate; a form that does not read there, left as
    // plain text by a conversion stopped after its column swap, from tmp_tstructs) or tmp_tstructs; true
    // when all were.
    bool ProdIDUpgrade(bool chkupdate);
    // Restores tstructs from tmp_tstructs.
    void DownGradeVersion();

    // One statement of the storage conversion, or (sql empty) a query that must answer 0.
    struct TStorageStep {
        std::string sql;
        std::string check;
    };
    // The conversion's statements for what tstructs holds: the copy tmp_tstructs, the temporary column
    // props_new and props itself (gone after a run stopped between its drop and the rename).
    static std::vector<TStorageStep> ProdIdStatements(const std::string& kind, bool tmpExists, bool newExists,
                                                      bool propsExists = true);
    static std::vector<TStorageStep> DowngradeStatements(const std::string& kind, bool restoreExists);
    // The downgrade's statements when tstructs is gone (a downgrade stopped after its drop).
    static std::vector<TStorageStep> DowngradeResumeStatements(const std::string& kind, bool restoreExists);

    // The statement that takes (or releases) the run lock of the project on `kind`: on PostgreSQL and
    // MariaDB it answers 1 when the lock was free; on "oracle" and "ms sql" it raises when the lock is
    // held; empty for kinds without one (and for the release on Oracle, whose lock goes with the session).
    static std::string RunLockStatement(const std::string& kind, bool take);
    // Takes the run lock of the project `c` is connected to: false when another session holds it (a
    // kind without one: true). The refusal a second run gets.
    static bool TryRunLock(db::IDbConnection& c, const std::string& kind);
    static std::string AlreadyRunningText(const std::string& project);

    // ---- the steps of 7.7.6 to 9.7: workflow columns, history layout, small tables, logs, data exchange,
    // flattened form and iview tables
    // What a step's statements depend on besides the kind: whether a table it tests is there, the
    // project's schema and the dialect's lower-case function.
    struct TStepFacts {
        std::function<bool(const std::string& table)> found;  // unset: every table missing
        std::string project;
        std::string sqllower;
        // Whether `table` has `column`; unset: every column present.
        std::function<bool(const std::string& column, const std::string& table)> field;
        bool Found(const std::string& table) const { return found && found(table); }
        bool FieldFound(const std::string& column, const std::string& table) const {
            return !field || field(column, table);
        }
    };
    // The facts of this project: TableFound, ProjectName, SQLLower.
    TStepFacts Facts();
    // The kind a step's statements are chosen by: the ensure kind of the connection ("postgre", "mysql",
    // "mariadb"), else the stored kind as stored (`stored`) or the session dialect.
    std::string StepKind(bool stored) const;
    // The fixed statements of the steps of each group for `kind`.
    static TStepPlan WorkflowColumnStepPlan(const std::string& step, const std::string& kind,
                                            const TStepFacts& facts);
    static TStepPlan SelectionStepPlan(const std::string& step, const std::string& kind,
                                       const TStepFacts& facts);
    static TStepPlan LogStepPlan(const std::string& step, const std::string& kind, const TStepFacts& facts);
    static TStepPlan ExchangeStepPlan(const std::string& step, const std::string& kind,
                                      const TStepFacts& facts);
    static TStepPlan StructTableStepPlan(const std::string& step, const std::string& kind,
                                         const TStepFacts& facts);
    // The five 9.7.0.0 steps, and "createiviewtables" for the DDL of CreateIViewTables.
    static TStepPlan IViewTableStepPlan(const std::string& step, const std::string& kind,
                                        const TStepFacts& facts);
    // Workflow tables and columns.
    void Update7763();
    void UpdateForAddFields();
    void AddDelegatedTasksTable();
    void AlterQoTasksTable();
    void CreateReportingTo();
    void CreateAppsLevelColumn();
    void CreateWFRolesColumn();
    void AlterAttachWorkflowTbl();
    // The update of one user-field row ("update qotempuserfields set fldtype = 'C', ...").
    static std::string UserFieldUpdate(const std::string& fldname, int width, int ordno);
    // History tables of tracked forms from one row per field change to one row per record.
    void UpdateHistoryTable();
    // The create statement of the current layout of a history table for `kind` (the long text in the kind's
    // type), and the statement that gives table `from` (qualified as written) the unqualified name `to`.
    static std::string HistoryLayoutStatement(const std::string& kind, const std::string& table);
    static std::string HistoryRenameStatement(const std::string& kind, const std::string& schema,
                                              const std::string& from, const std::string& to);
    // Writes the current-layout row of `recordid` into `table` from the old rows in `source`;
    // ConvertHistoryRecords does it for every record of `source` in one pass, written in batches, and
    // answers the number of records it wrote.
    int64_t ConvertHistoryRecords(const std::string& table, const std::string& source);
    void ConvertHistoryRecord(const std::string& recordid, const std::string& table,
                              const std::string& source);
    // The text of one record's history from its old rows (columns username, modifieddate, transdeleted,
    // fieldname, rowno, delflag, oldvalue, newvalue, in the conversion's order; the texts the rows view
    // outlive the call); `nonGrid` tells whether a field is one the form has in a non-grid DC. Sets modno
    // and transdeleted.
    struct THistoryRow {
        std::string_view username, modifieddate, transdeleted, fieldname, rowno, delflag, oldvalue, newvalue;
    };
    static std::vector<std::string> HistoryLines(const std::vector<THistoryRow>& rows,
                                                 const std::function<bool(const std::string&)>& nonGrid,
                                                 int& modno, std::string& transdeleted);
    struct THistoryRecord;
    THistoryRecord HistoryRecord(const std::string& recordid, const std::vector<THistoryRow>& rows);
    // Writes the records and empties the list.
    void WriteHistoryRecords(const std::string& table, std::vector<THistoryRecord>& records);
    // Called after a history's rows are in the new table, before the old table goes; a failure there
    // leaves the old table as it was.
    std::function<void(const std::string& histname)> OnHistoryCopied;
    // Selection, sequence, language, user and site tables.
    void CreatePopupSizes();
    void CreateMultiSelectTables();
    void CreateUserSequenceTable();
    void AlterSequenceTable();
    void LanguageUpdate();
    void AddActiveFlag();
    void CreateQoConstraints();
    void CreateQoSites();
    void CreateColumnImportStruct();
    void DeleteFromQoSchema();
    void CreatePrintPrmsTable();
    void CreateSequence();
    // Service log, audit, packet and report-job tables.
    void CreateTableForLog();
    void CreatePktsAndLogTables();
    void AlterZantroLogTable();
    void CreateAlterZantroLogTable();
    void CreateAlterQoAuditTable();
    void AlterZantroLogTableForDBTime();
    void CreateTableForSQLPerfomance();
    void CreateTableForReportJobs();
    // Data exchange tables.
    void CreateTablesForYbqInMSSQL();
    void CreateTablesForYbqInOracle();
    void CreateTableForPromotion();
    void AlterQopExchangeTable();
    void AlterOutboundTable();
    void CreateTablesForYbqInMySQL();
    void InoutToYbqInout();
    // Flattened form definition tables.
    void CreateStructTables();
    void UpdateStructTables();
    // Flattened iview tables: the first layout made when missing, the writer's columns added, every iview's
    // rows rebuilt; no step calls it.
    void CreateIViewTables();
    void AddFieldsInIviewSubtotals();
    void AddFieldsInIviewSQL();
    void AddFieldsInIviewParams();
    void AddFieldsInIviewButtons();
    void AddFieldsInIviewMain();

    // ---- the steps of 8.9 to 10.2: import logs, packets and audit; designer and definition tables; report
    // templates, printing and publishing; task and user columns, custom views and record locks; digital
    // signature, report-view, web-client and scheduler tables
    static TStepPlan ImportLogStepPlan(const std::string& step, const std::string& kind,
                                       const TStepFacts& facts);
    static TStepPlan DesignerStepPlan(const std::string& step, const std::string& kind,
                                      const TStepFacts& facts);
    static TStepPlan ReportStepPlan(const std::string& step, const std::string& kind,
                                    const TStepFacts& facts);
    static TStepPlan TaskStepPlan(const std::string& step, const std::string& kind, const TStepFacts& facts);
    static TStepPlan WebClientStepPlan(const std::string& step, const std::string& kind,
                                       const TStepFacts& facts);
    // Import logs, packet columns and the login audit.
    void AlterTableForSendRecvPKTS();
    void CreateImportDetailsTables();
    void AlterQopExchangeTableForPrefix();
    void AddMacidInQoAuditTable();
    // Translations, form-design rows, the audit columns of the definition tables, history tables of
    // tracked forms, custom types, pop-up DCs and the application manager.
    void CreateAlterQoLanguageTable();
    void AlterQopFldsTable();
    void AlterStructTables();
    void AlterHistoryTable();
    void AlterQolanguage();
    void CreateQopCustomTypes();
    void CreateandAlterTablesForMassUpdate();
    // Report templates, publishing, published versions and print jobs.
    void CreateQofastreportstables();
    void AlterQofastlink();
    void CreatePublishPropstable();
    void CreateQopVersions();
    void CreateQoprintingTable();
    void AddPublishDBVersion();
    // Task, delegation and user columns, saved custom views per list view, record locks and the password
    // policy.
    void CreateDueActInQoTasks();
    void AddColFinalApproveInDelTasks();
    void AlterQoUsers();
    void AddLeftFields();
    void AlterQoCustomviewsTable();
    void CreateQoTransControlTable();
    void CreateQoUsersPwdPolicyTable();
    // The copy of the custom views in the old layout (qocustomviews_copy), made before their rows go, and
    // the statements that keep it as tmp_qocustomviews once the views are split: an earlier back-up renamed
    // to `kept` first (empty: there is none; on MySQL and MariaDB both renames in one statement).
    static TStepPlan CustomViewCopyPlan(const std::string& kind);
    static TStepPlan CustomViewBackupPlan(const std::string& kind, const std::string& kept);
    // The key statements of the custom views on "oracle" and "ms sql" (`found`: the key name found on MS
    // SQL).
    static TStepPlan CustomViewKeyPlan(const std::string& kind, const std::string& found);
    // The name an earlier custom-view back-up is kept under for the time `now`: "tmp_qocustomviews_" +
    // yymmddhhnnss (30 characters, within every kind's name length).
    static std::string CustomViewBackupName(double now);
    // The saved views of one list view: the children of `document`'s root whose cond names `lview` (letter
    // case aside); the others are removed.
    static void KeepViewsOf(platform::TXMLDocument& document, const std::string& lview);
    // Called after the copy of the custom views, before the rows are counted; a failure stops the step.
    std::function<void()> OnCustomViewsCopied;
    // Digital signature, report-view, web-client and scheduler tables.
    void AddStructureForDigitalSignature();
    void AlterQoPagesTableForPruvoView();
    void AddTablesForDOTNetChanges();
    void AlterStructureForDigitalSignature();
    void AddFieldsInQoScheduler();

    // ---- the steps of 9.6 to 10.2: publishing and cloud settings, iview hyperlink and column tables, the
    // iview fast-path routines, session, user and workflow columns, form property tables, home-page and
    // widget tables, search mode and page shortcuts
    static TStepPlan CloudStepPlan(const std::string& step, const std::string& kind);
    static TStepPlan IViewLinkStepPlan(const std::string& step, const std::string& kind,
                                       const TStepFacts& facts);
    // The routine texts (and on "oracle" the work table) of the fast path; `project` qualifies the Oracle
    // names. Other kinds: none.
    static TStepPlan FastPathStepPlan(const std::string& kind, const std::string& project);
    // A statement that, trimmed and lower-cased, begins with "create " or "declare " and names "procedure".
    static bool IsProcedureText(const std::string& sql);
    static TStepPlan SessionStepPlan(const std::string& step, const std::string& kind,
                                     const TStepFacts& facts);
    static TStepPlan StructPropStepPlan(const std::string& step, const std::string& kind,
                                        const TStepFacts& facts);
    static TStepPlan HomePageStepPlan(const std::string& kind, const std::string& project);
    static TStepPlan SearchStepPlan(const std::string& step, const std::string& kind,
                                    const std::string& project);
    // Publishing and cloud settings.
    void AddFieldsInPublishPropsTableForCloud();
    void AddFieldsInPublishPropsTable();
    void AddQopCloudDevSettingsTable();
    // Iview hyperlinks, their parameter values and the presentation columns of IVIEWCOLS.
    void CreateTableIviewHyperlink();
    void CreateTableIviewHypParamValues();
    void AddFieldsInIviewColumns();
    // The routines of the fast iview and service path (MS SQL and Oracle): each routine's text goes to the
    // driver connection, traced between two empty lines; a failure is traced and the next one runs.
    void AddStructureForPerfIViewChanges();
    // The connection counter, users' debug flag, workflow mail columns, the attachments' key, session
    // address and connection time, the mobile session tables, and the long text of a task.
    void CreateMySqlSequence();
    void AddDebugFldInQousersTable();
    void AddFieldsInQoWorkflowTable();
    void AlterConstraintsinQoAttachWorkflowTable();
    void AlterConnectionAndLogTable();
    void AddFieldsForWorkflowMail();
    void AddZantroMobileTableChanges();
    // qotasks.message as the catalogue's long text on a task table made with a bounded one (also part of
    // AddFieldsForWorkflowMail; a project already past that step gets it from this one).
    void AlterQoTasksMessage();
    // The 9.8 property columns of the flattened form tables, the rewrite of every form's rows after them
    // (only in a run in which the column step ran), and the field-SQL and user-settings tables.
    void AddFieldsForTstructProps();
    void UpdateStructTablesforZantro98();
    void CreateTstructTables();
    // The home-page builder's tables.
    void CreateNodeRelatedTables();
    // Search mode configuration tables and page shortcuts.
    void CreateTablesForSearchMode();
    void AddShortcutIntoQoPages();
    // The look-up indexes of every stored form (definitions/LookupIndexes.h) that its tables lack, as the
    // import makes them for the forms it brings: a form whose model cannot be read, or a table or column
    // that is not there, is passed over.
    void CreateLookupIndexes();
    // The definition stamp (qodefstamp) with its one row; DefinitionStampPlan is its plan for a kind.
    void CreateDefinitionStamp();
    static TStepPlan DefinitionStampPlan(const std::string& kind, const std::string& project);

    // The dispatcher's rows, each step name of the version list once.
    static const std::vector<TUpdateStep>& Steps();
    // The row of `progname`, or null.
    static const TUpdateStep* FindStep(const std::string& progname);

private:
    struct Ledger;
    db::IDbConnection& Conn() const;
    // Runs one statement untraced (on PostgreSQL under a savepoint); a failure raises.
    void Exec(const std::string& sql);
    void Trace(const std::string& text) const;
    void Message(const std::string& text) const;
    void RunUpdateStep(const std::string& progname);
    // Runs an entry of the version list (its step, then its statement), or `work` in place of the step;
    // `recorded` writes rows in the transaction of the entry's ledger row (on MySQL and MariaDB, where the
    // work's schema statements commit as they go, they are thus undone with the row; no schema statement).
    void RunEntry(const Tverupd& entry, bool lastOfVersion, const std::function<void()>& work = nullptr,
                  const std::function<void()>& recorded = nullptr);
    // The work of the entry "newdeployment": the whole catalogue ensured; then, with the entry's row, the
    // first user.
    void MakeNewDeployment();
    void MakeFirstUser();
    void TakeRunLock();
    void ReleaseRunLock();
    void EnsureLedger();
    // The entries the ledger holds a "D" row of; notes every row it holds in ledgerRows_.
    std::vector<std::string> DoneEntries();
    static std::string LedgerKey(const std::string& verno, const std::string& progname);
    void RecordEntry(const Tverupd& entry, const std::string& status, const std::string& message,
                     const std::string& startedon);
    void WriteAppVersion(const std::string& verno);
    // The application properties as stored, read afresh; empty when the project has none.
    platform::TXMLDocument ReadAppPropsDocument();
    // Reads the application properties (the catalogue's seed where the project has none), lets `change`
    // change their document element and writes them back when it answers true (what it answers).
    bool WriteAppProps(const std::function<bool(platform::TXMLNode root)>& change);
    // The server's clock as an expression of the ledger's insert (PostgreSQL, MySQL, MariaDB), in the terms
    // of the session's time read; empty where the time is read apart (other kinds, a service's kept time).
    std::string ServerTimeExpression() const;
    // Runs each step in a transaction of its own unless one is open; false after the first failure.
    bool RunStorageSteps(const std::vector<TStorageStep>& steps);
    // Runs the statements `plan` makes against the run's live schema (and adds to `made` what they make):
    // the schema read last by an ensure of this run while the run's connection has sent nothing since that
    // may change it (schemaensure::SchemaWatch), else read afresh; kept current by the plan's statements.
    using EnsurePlanner = std::function<std::vector<std::string>(const schemaensure::LiveSchema& live,
                                                                 schemaensure::LiveSchema* made)>;
    void RunEnsurePlan(const EnsurePlanner& plan);
    // Puts a SchemaWatch around the session's driver connection for the run (postgre, mysql, mariadb);
    // the other end of the pair gives the connection back and forgets the run's live schema.
    void WatchSchema();
    void StopWatchingSchema();
    int lockHolds_ = 0;  // TakeRunLock calls not yet ended by ReleaseRunLock (the lock is held while > 0)
    schemaensure::SchemaWatch* watch_ = nullptr;
    TConnection* watched_ = nullptr;  // the connection record whose driver object watch_ is
    std::unique_ptr<schemaensure::LiveSchema> live_;
    uint64_t liveAt_ = 0;               // watch_->Changes() when live_ was current
    std::set<std::string> ledgerRows_;  // LedgerKey of every row the ledger may hold in this run
    std::string runFolder_;
    std::map<std::string, bool, std::less<>>
        nonGridFields_;  // the history conversion's field answers of one form
};
