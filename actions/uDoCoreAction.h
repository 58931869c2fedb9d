#pragma once
// The action engine: walks the node list of one action of a form (conditions and tasks), runs the active
// tasks and collects what the client has to do next as JSON fragments (data, commands, messages and form
// control). Tasks that act on the open transaction raise events that the engine's owner assigns. The same
// object carries the definition delete services, which share its fields but not its walk.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/uXDS.h"
#include "platform/Ftp.h"
#include "platform/Json.h"
#include "platform/Soap.h"
#include "platform/StringList.h"
#include "platform/Xml.h"
#include "transactions/uActionRunner.h"

class TCreateIviewStructure;
class TDbCall;
class TPrintDocs;
class TQoProvider;
class TSorvoEVAL;
class TSorvoQuery;
class TStoreData;
class TStructDef;
class TValidate;
class TXSMTP;
class TImport;
namespace platform {
class TStringGrid;
class TWorkbookReader;
}  // namespace platform
namespace metasql {
struct Catalog;
struct CatalogConstraint;
struct MetaTable;
}  // namespace metasql

// Ops of the steps of an action; the ordinals are stored in definitions.
enum class TOpset { osIf = 0, osElse, osElseif, osAnd, osOr, osDo, osCond, osPrm, osEnd };
enum class TConditionSet { csAnyTrue = 0, csAllTrue, csAnyNotTrue, csAllNotTrue };

// What the walk of a node list calls; each runs one step.
struct TActionWalkSteps {
    std::function<bool(int step)> Condition;    // the condition of step i
    std::function<std::string(int step)> Task;  // runs the task of step i, answers its result
    std::function<void(TOpset op)> Entered;     // told the op of each step before it is applied
    std::function<bool()> MovedToOtherPage;     // true ends the walk after the current step
};

// Walks the steps (the children of root) by their ops and answers the result of the last task that ran.
// A task result "Exceptions" ends the walk. A root without children raises "Action <name> has no steps";
// a step whose op is missing or not an integer raises a conversion error; errors of the callables go on.
std::string WalkActionSteps(const platform::TXMLNode& root, const TActionWalkSteps& steps);

// Text inserted into a result fragment: backslashes and control characters written as JSON escapes,
// everything else (double quotes included) as it is.
std::string FragmentText(const std::string& text);

// One form's objects cached for the length of one mail or report job run: the definition, the record store,
// its validator and the validator's parser (owned here, not by the validator).
struct TDbObj {
    TDbObj();
    ~TDbObj();
    TDbObj(const TDbObj&) = delete;
    TDbObj& operator=(const TDbObj&) = delete;
    std::string name;  // the form (transid) the entry belongs to
    // Declared so that they are freed as sd, val, sdef, parser.
    std::unique_ptr<TSorvoEVAL> parser;
    std::unique_ptr<TStructDef> sdef;
    std::unique_ptr<TValidate> val;
    std::unique_ptr<TStoreData> sd;
};
using pDbObj = TDbObj*;
// A new entry for form transid: its definition, an empty record store, and a validator working with the
// entry's parser.
std::unique_ptr<TDbObj> NewDbObj(TQoProvider& qop, const std::string& transid);

class TDoCoreAction : public IActionRunner {
public:
    // The fragments' opening texts.
    static const char* const DataOpening;         // {"data":[
    static const char* const CommandOpening;      // {"command":[
    static const char* const FormControlOpening;  // {"formcontrol":[
    static const char* const MessageOpening;      // {"message":[{"msg":"

    // A provider without a database session raises.
    explicit TDoCoreAction(TQoProvider* QoPro);
    ~TDoCoreAction() override;
    TDoCoreAction(const TDoCoreAction&) = delete;
    TDoCoreAction& operator=(const TDoCoreAction&) = delete;

    // ---- the walk
    std::string Execute() override;
    // The task of step i. A task error ends the walk; without breakonerror it is first added to the
    // messages, and one whose text begins with "@error*" becomes the task's result instead.
    std::string ExecTask(int i);
    // The condition of node n (EvalCondition).
    bool GetCResult(const platform::TXMLNode& n);

    // ---- fragments
    void createmsgnode(const std::string& msg);
    void createcmdnode(const std::string& cmd, const std::string& val);

    // ---- parameters
    std::string GetParamValue(const std::string& paramstring);
    std::string GetValueFromTask(const std::string& paramString);

    // ---- parsers: the engine owns its own; an outside one stays its caller's
    void SetParser(TSorvoEVAL* tp) override;
    void ReSetParser() override;

    // ---- definition delete services (uDoCoreAction_Delete.cpp)
    // A statement that fails because its table or column is missing only leaves an error-log line; any
    // other failure is logged, the operation goes on and then raises "Removing <name> failed: <n>
    // statement(s) failed; first error: <message>". DeleteIview answers that text instead of raising.
    std::string DeleteTStructDef(const std::string& sTransId, bool bIsAppSchema,
                                 const std::string& sDelTransTables);
    std::string DeleteIviewDef(const std::string& sTransid, bool bIsAppSchema);
    std::string DeleteStructure(const std::string& sname);
    std::string DeleteStructureWithDC(const std::string& sname);
    std::string DeleteIview(const std::string& ivName);

    // ---- conditions, scripts and tasks (uDoCoreAction_Conditions.cpp, _Dispatch.cpp, _Open.cpp, _Post.cpp,
    // _Import.cpp, _Control.cpp)
    // A condition step: an expression set "name - expression", or a comparison "name op value" in its text.
    // A failing expression raises its error.
    bool EvalCondition(const platform::TXMLNode& n);
    // Runs the script of a "user defined task" / "scripts" parameter node in CoreParser.
    void EvalUserDefinedTask(const platform::TXMLNode& n);
    // Copy to table: the listed tables get the parser's values, in the row of their key fields.
    TXDS* GetCopyTable(const std::string& S);
    void InitCopyToTable(const std::string& CTableNames);
    void CopyToTable(const std::string& CTableNames);
    // Post to table: one node names a table, its primary fields and the values of its columns.
    void PostToTable(const platform::TXMLNode& n);
    // Import tasks into a form through the importer; the report "Results.txt" lies in the start folder.
    std::string CSVImport(const platform::TXMLNode& n);
    std::string ExcelImport(const platform::TXMLNode& n);
    std::string SQLResultImport(const platform::TXMLNode& n);
    // Opens an .xlsx or .xls workbook for the Excel import; raises "Unable to connect to Excel, make sure
    // given file is an valid Excel file" when it cannot.
    std::unique_ptr<platform::TWorkbookReader> ConnectToExcel(const std::string& FileName);
    // Data posting from scripts: answer empty, or "@error*<message> in <Target>".
    std::string SQLPost(const std::string& SQLText, const std::string& Target, const std::string& GroupField,
                        const std::string& PrimaryField, const std::string& SQLName);
    std::string PostFromIview(const std::string& Target, const std::string& GroupField,
                              const std::string& PrimaryField, const std::string& Map);
    // The iview rows of the action (rnode, enode): column names, one row's values, one row as variables.
    std::string GetIviewColNames();
    void GetIviewRowValues(int row, platform::TStringList& collist, platform::TStringList& vallist);
    void RegisterIviewRowVars(int row);
    // "import into grid": the CSV file of "__file" and its column map go to CopyCSVToDCInAction.
    std::string CopyCSVToDC(const platform::TXMLNode& n);

    // ---- the rest of the controller's view
    void SetRoot(const platform::TXMLNode& action) override { root = action; }
    void SetSType(const std::string& value) override { stype = value; }
    void SetSName(const std::string& value) override { sName = value; }
    void SetStoreData(TStoreData* value) override { StoreData = value; }
    void SetRecId(const std::string& value) override { RecId = value; }
    std::string& CommandNode() override { return cmdnode; }
    std::string Notify(const std::string& NotifyTo, const std::string& NotifyTitle,
                       const std::string& NotifyText, const std::string& OnClickData) override;
    std::string ReadQoGloDef() override;
    void RepostGenmap() override;

    // ---- provider and parsers
    TQoProvider* qop = nullptr;        // not owned
    TSorvoEVAL* CoreParser = nullptr;  // the current parser: the own one, or the one SetParser made current
    platform::TStringList varComps;

    // ---- node walk
    platform::TXMLNode root, tnode, pnode, cnode, rnode, enode;
    TOpset op = TOpset::osIf;
    TConditionSet cset = TConditionSet::csAnyTrue;
    std::string act, name, failmessage, Error_msg, errmsg, actEvent;
    bool breakonerror = false;
    bool Moved_To_Other_Page = false;
    bool SavedFromAction = false, ValidationErrorInAction = false, errorinactionsave = false,
         FromRemoteDoAction = false;

    // ---- form context, set by the owner
    std::string stype, sName, transid, RecId, AssTStruct, iviewtable;
    TStoreData* StoreData = nullptr;    // not owned
    TStructDef* SDef = nullptr;         // not owned
    TValidate* MainValidate = nullptr;  // not owned
    TSorvoQuery* IviewQuery = nullptr;  // the run iview a mail of this action is sent from; not owned
    platform::TXMLDocument MainXML;
    std::unique_ptr<platform::TStringGrid> SelectedRowList;
    std::string VisibleDCs, checkFillGrid, Container, pageaction;

    // ---- result fragments
    std::string fldnode, cmdnode, msgnode, formControlNode;

    // ---- copy and post to table
    TXDS* CopyTable = nullptr;  // one of CopyTables
    std::unique_ptr<TXDS> CopyPost;
    std::vector<std::unique_ptr<TXDS>> CopyTables;
    std::string CopyTablesAtLoad, NoAppend;
    platform::TStringList CopyRecordIds;

    // ---- task state
    platform::TXMLDocument xml, tmpxml, ixmlDocStructureXML;
    platform::TXMLNode mailnode;
    std::unique_ptr<TXDS> cxds;  // buffered
    std::string mailfrom, jobid, schActName, DSignStatus, DSignResult, DSignMsg, Qop_ReportJob_Table;
    int mstatus = 0, dtopint = 0;
    platform::TStringList fnames, flist;
    bool isScheduled = false, mexec = false, mclose = false, refreshData = false, downloadfilepath = false,
         SavefrToDB = false, exportfp3 = false, ValidateBeforeImpFlag = false, bSkipSaveStructureToDB = false,
         bSkipLviewCreationONPublish = false, bIsPublishStructure = false, MultiDoc = false;

    // ---- events (unassigned: see each task)
    std::function<std::string()> SaveFromAction;
    std::function<std::string(const std::string& s, platform::TXMLNode n)> LoadDataInAction;
    std::function<std::string()> DeleteDataInAction;
    std::function<std::string()> CancelDataInAction;
    std::function<std::string(platform::TXMLNode n)> PostIviewFromAction;
    std::function<void(platform::TXMLNode n)> SetValueInAction;
    std::function<void(platform::TXMLNode n)> DoFillInAction;
    std::function<void(const std::string& Filename, const std::string& transname, const std::string& hline,
                       const std::string& seperator, platform::TStringList& Csflist)>
        CopyCSVToDCInAction;
    std::function<TSorvoEVAL*(const std::string& s)> OnGetparser;
    std::function<TSorvoEVAL*(TXSMTP& smtp)> AssignIviewProps;
    std::function<std::string(const std::string& TransId, const std::string& PrintDocName,
                              const std::string& FileName)>
        OnUpdateDigiSign;
    std::function<void(const std::string& iname, TSorvoEVAL& Coreparser, TXDS& cxds)> LoadIview;
    std::function<std::string(const std::string& s, platform::TXMLNode rnode)> OpenDataInAction;
    std::function<std::string(const std::string& s, platform::TXMLNode rnode)> PageDataInAction;
    std::function<std::string(const std::string& FieldValues)> SetValueForScript;
    std::function<std::string(const std::string& trnsid, const std::string& rcdid, const std::string& rem)>
        CancelDataForScript;
    std::function<std::string(const std::string& s, const std::string& pFieldValues)> LoadDataInScript;
    std::function<std::string(const std::string& trnsid, const std::string& rcdid,
                              const std::string& showresult)>
        DeleteDataInScript;
    std::function<std::string(const std::string& rem)> CancelDataForAction;
    std::function<void(platform::TXMLNode n)> OnDoAction;
    std::function<void(TSorvoEVAL& hp)> OnAssignParser;
    std::function<void*(const std::string& s)> OnGetStructure;
    std::function<bool(void* sender, const std::string& name)> ShowRelated;

    // ---- print, PDF and attachment tasks (uDoCoreAction_Print.cpp)
    // Runs the queued print jobs of the form through the print dispatcher; a failure is only traced.
    // Answers empty.
    std::string BulkPrinting();

private:
    // ---- delete services
    // DeleteStructure, and with withDC DeleteStructureWithDC, which also drops the container tables.
    std::string RemoveStructure(const std::string& sname, bool withDC);
    void DropDCTables(const std::string& tables);
    void RemoveUserAccess(const std::string& name);
    void RemoveFromQoScripts(const std::string& name);
    void RemovePageAccess(const std::string& stype, const std::string& name);
    void DeleteFromCoreStruct(const std::string& SQLText);
    void DeleteFlatStructRows(const std::string& transid);
    void LayoutDesign(const std::string& transid);
    std::string GetDCTables(const std::string& transid);
    void DeleteIviewTableRows(const std::string& name);
    // The name an operation works on: a leading ":" names a parser variable; without it the argument is
    // the name itself, or (forVariable) also a variable.
    std::string ResolveName(const std::string& argument, bool forVariable);
    // Runs one statement of a delete on `d`, or through the provider when d is null; a failure is logged
    // under `routine` (and traced when asked) and counted unless its table or column is missing.
    void RunDeleteStatement(const std::string& sql, const char* routine, TXDS* d, bool traced);
    void NoteFailure(const std::exception& e);
    // Raises the failure text when statements of the operation on `name` failed.
    void RaiseFailedStatements(const std::string& name);
    // The message entry of a definition delete: the result, then "transid" and the name.
    void AddResultMessage(const std::string& result, const std::string& name);
    std::string DbKind() const;

    void Trace(const std::string& s) const;
    void Log(const std::string& s) const;

    // ---- conditions, scripts and tasks
    // Step i of root; during a walk the steps come from the list Execute made of them.
    platform::TXMLNode StepNode(int i) const;
    platform::TXMLNode walkRoot_;
    std::vector<platform::TXMLNode> walkSteps_;
    void EvalRowExprSet(platform::TStringList& lines);
    void AssignParserHooks();
    // Runs the task `act` on the parameter node; the dispatch table of ExecTask.
    std::string DispatchTask(int i);
    std::string AfterUserDefinedTask();
    // "pdf", "print form", "preview form": the source the task's list asks for.
    std::string PrintSource(const std::string& listName);
    // Adds command openfile "Results.txt" when the start folder holds that report.
    void OpenReportWhenPresent();
    std::string ReportPath() const;
    std::string OpenTStruct(const platform::TXMLNode& n, const std::string& mode);
    std::string OpenIview(const platform::TXMLNode& n);
    std::string OpenPage(const platform::TXMLNode& n, const std::string& mode);
    // The "open tstruct" check of the user's access to a form or page; raises `denied`.
    void CheckAccess(const std::string& kind, const std::string& name, const std::string& denied);
    void FieldAccess(const platform::TXMLNode& n);
    void SetCaptionTask(const platform::TXMLNode& n);
    void SetFieldCaption(const std::string& FldName, const std::string& FldCaption);
    void DoSetFocus(const platform::TXMLNode& n);
    void AddFormControl(const std::vector<std::pair<std::string, std::string>>& entry);
    // The form definition and validator of the data posting, made on first need and kept.
    void EnsureSDef(const std::string& form);
    TValidate* EnsureValidate();
    // The files of the import tasks: the file name part of "__file", in the start folder (`folder`, with
    // its closing separator); raises "File not found". The name may hold wildcards.
    std::string ImportFileName(std::string& folder);
    // The importer of a file import task set up with the engine's validation flag and the report; answers
    // the file name (ImportFileName).
    std::string PrepareFileImport(TImport& imp, std::string& folder);
    // Runs a script in CoreParser; the parser keeps no pointer to the lines afterwards.
    void RunScript(platform::TStringList& lines);
    // The failure of a data posting: logged under `routine`, answered as "@error*<message> in <Target>".
    std::string PostingFailure(const char* routine, const std::exception& e, const std::string& Target);
    // The start folder's files matching the name; raises "Specified File not found" when there is none.
    std::vector<std::string> ImportMatches(const std::string& folder, const std::string& fileName);
    // The column map from the first non-empty line of a delimited file: "<column>=col_<k>", k from 1.
    void MapFromHeaderLine(const std::string& path, const std::string& sep, platform::TStringList& map);
    // The kind's date literal of a date value (the database's date pattern); a value that does not parse is
    // logged under `routine` and gives the session's dummy date.
    std::string DateLiteral(const std::string& value, const std::string& routine);
    // The prepared statement of each copy table by its name: a date key's parameter is wrapped into the
    // statement when it is assigned, so every copy starts again from the prepared text.
    std::map<std::string, std::string> copySql_;
    // The user text createmsgnode found for each message (the constraint-message table read once per text
    // in the engine's life: a list of deleted records answers "done" for each).
    std::map<std::string, std::string> mappedMessages_;
    std::unique_ptr<TStructDef> ownSDef_;
    std::unique_ptr<TValidate> ownValidate_;

    std::unique_ptr<TSorvoEVAL> ownParser_;
    int failedStatements_ = 0;  // failures of the delete operation running
    std::string firstFailure_;

    // ---- print, PDF and attachment tasks (uDoCoreAction_Print.cpp)
    // "pdf", "print form" and "preview form" for PDF, text and Word print formats: a failure becomes a
    // message entry and an error-log line; the answer is the file reached (the PDF only when shown).
    std::string PDF(const platform::TXMLNode& n);
    std::string PrintForm(const platform::TXMLNode& n);
    std::string PreviewForm(const platform::TXMLNode& n);
    std::string PrintOrPreview(const platform::TXMLNode& n, bool preview);
    // "view attachment" and "doattach" / "attach"; failures raise to the dispatcher.
    std::string ViewAttachment(const platform::TXMLNode& n);
    std::string DoAttach(const platform::TXMLNode& n);
    // The downloadattachment hook: stored attachments of a record into the Downloads folder of the start
    // folder (FilePath is not used); a failure becomes a message entry.
    void DownLoadAttachment(const std::string& Transid, const std::string& RecordId,
                            const std::string& AttachmentNames, const std::string& FilePath);
    // Record ids of the selected-row grid (each once), or every row's id and print form.
    void GetSelectedRecIds(platform::TStringList& list);
    void GetSelectedRecIdsAndForms(platform::TStringList& ids, platform::TStringList& forms);
    // A print dispatcher on the form and the record store; without a store, with loadWithoutStore, it
    // loads the record itself.
    std::unique_ptr<TPrintDocs> NewPrintDispatcher(bool loadWithoutStore);
    // The dispatcher's record ids from the selected-row grid, when there is one; RecId becomes the first.
    void SelectPrintRecords(TPrintDocs& docs, bool withForms);
    // Copies a produced file (with Multi, the "|"-list of names in the file-name part) into the folder
    // of the parser variable "Qop_PrintFilePath" for the form, as "<RecordId>_<name>".
    void CopyToPrintFilePath(const std::string& FileName, const std::string& RecordId, bool Multi);
    // The base name of a print or download file: the part after the last separator; "." and ".." give
    // empty.
    static std::string PrintFileName(const std::string& name);

    // ---- report-template tasks (uDoCoreAction_Report.cpp)
    // "pdf", "print form" and "preview form" of a report template; a failure is traced and raised.
    std::string FastReportTask(const platform::TXMLNode& n);
    // "fastreport" when the print form named by the parser variable `list` is a report template.
    std::string GetPrintSourceFormat(const std::string& list);
    static std::string RemoveFileExt(const std::string& s);

    // ---- definition create, read, write and save-as services (uDoCoreAction_Defs.cpp, _SaveAs.cpp)
public:
    // Forms: built from the designer rows, or stored from the escaped XML of the designer; each adds
    // "Structure Created Successfully...!" to the messages. A failure is logged, kept as the session's
    // action error and raised; nothing is added then.
    std::string CreateTStruct(const std::string& transid);
    std::string WriteTStructDef(const std::string& sTransid, const std::string& sXML);
    // Iviews: stored from the escaped XML ("Iview created successfully...!"), or built from the designer
    // rows (empty; a failure raises without touching the session's action error).
    std::string WriteIviewDef(const std::string& sTransid, const std::string& sDefaultPage,
                              const std::string& sStructXML);
    std::string SaveIview(const std::string& ivname, const std::string& defaultPage);
    // Definition XML inside a JSON string value: line breaks as backslash sequences, backslashes doubled,
    // double quotes as "^^dq"; the reverse leaves backslashes as they are.
    static std::string EscapeJsonText(const std::string& text);
    static std::string UnescapeJsonText(const std::string& text);
    // The developer-studio tables of the metadata compare, as a comma list.
    std::string GetDEZTables();

private:
    // Read entries: "Success" with "transid" and the escaped definition as "structxml".
    std::string ReadTStructDef(const std::string& sTransid);
    std::string ReadIviewDef(const std::string& sTransid);
    std::string CreateIview(const std::string& ivName, const std::string& ivCap, const std::string& sqltext,
                            const std::string& paramtext);
    void GetChangedColumnOrder(std::string& order, bool& changed) const;
    void GetChangedParamOrder(std::string& order, bool& changed) const;
    // Hands an iview builder the stored iview's "actions" and "dtasks" elements (none when missing or
    // unreadable) and the client's column order.
    void PrepareIviewBuilder(TCreateIviewStructure& b, const std::string& name);
    // Appends to the message fragment: Success, the name as transid and the escaped definition.
    void AddReadEntry(const std::string& name, const std::string& definitionXml);
    // The failure frame of the definition services: a failure is logged under `routine`, kept as the
    // session's action error and raised again.
    std::string InFailureFrame(const char* routine, const std::function<std::string()>& work);
    // Save-as of a form or an iview under a new name, which must be free; the copy is read back into the
    // message fragment. A copy the builder answers with an error text raises that text.
    std::string DoSaveAsStructure(const std::string& sType, const std::string& OldTransId,
                                  const std::string& NewTransId, const std::string& NewTransCaption);
    bool IsNew(const std::string& table, const std::string& column, const std::string& value);
    std::string SubmitAndGetDataForIview(const std::string& OldName, const std::string& NewName,
                                         const std::string& Caption, std::string& ParamText);

    // ---- table metadata and the flattened form tables (uDoCoreAction_MetaRead.cpp, _MetaUpdate.cpp,
    // _MetaKeys.cpp, _FlatTables.cpp)
public:
    // The metadata document of the developer-studio tables, appended to the message entry under
    // "metadataxml"; answers "MetaData fetched successfully.".
    std::string GetMETAdata();
    // Brings the connected schema's tables in line with a document of GetMETAdata (as escaped there).
    // Answers "MetaData updated successfully."; when statements failed or parts of the document were
    // refused, "MetaData updated with <n> errors." followed by one message per failure.
    std::string UpdateMETAdata(const std::string& sMETAdataXML);
    // Rewrites the flattened rows of every form whose field rows do not match its definition; answers
    // "Zantro core definition tables updated successfully.".
    std::string UpdateStructTables();

    // Catalogue readers of the connected schema.
    platform::TXMLNode getTableInfo(const std::string& tables, platform::TXMLNode root);
    std::unique_ptr<TXDS> FetchTableInfo(const std::string& tables);
    std::unique_ptr<TXDS> FetchTableConstraints(const std::string& tables);
    platform::TXMLNode PrepareTableInfoInXMLFormat(TXDS* columns, TXDS* constraints, platform::TXMLNode root);
    std::string GetMetaDataType(const std::string& typeName) const;
    std::string GetDefaultValue(const std::string& value) const;

private:
    void AddConstraintInfo(const std::string& table, platform::TXMLNode tableNode,
                           const metasql::Catalog& catalog);
    void DoMetaDataComparison(const std::vector<metasql::MetaTable>& tables);
    void DoTableComparison(const std::vector<metasql::MetaTable>& tables);
    static bool TableExists(const metasql::Catalog& catalog, const std::string& table);
    static std::string GetTableNames(const std::vector<metasql::MetaTable>& tables);
    void CreateMissingTable(const metasql::MetaTable& table);
    void DoFieldcomparison(const std::string& table, const metasql::Catalog& catalog,
                           const metasql::MetaTable& element);
    void FindandRemoveDeletedFields(const std::string& columns, const std::string& table,
                                    const metasql::Catalog& catalog);
    void DoConstraintsComparison(const std::string& table, const metasql::MetaTable& element,
                                 const metasql::Catalog& catalog);
    // On MySQL: true when a document key that the add pass leaves alone, as equal, counts on target key
    // r's columns, so that dropping r would lose it.
    bool KeptByEqualKey(const metasql::CatalogConstraint& r, const std::string& table,
                        const metasql::MetaTable& element, const metasql::Catalog& catalog) const;
    bool DoDiffConstraints(const std::string& name, const std::string& table, const std::string& columns,
                           const std::string& type, const metasql::Catalog& catalog) const;
    void AddConstraints(const std::string& name, const std::string& type, const std::string& table,
                        const std::string& columns, const std::string& rtable, const std::string& rcolumns);
    // Counts the failure the provider left in ErrorStr after a schema change on `what`.
    void NoteDdlFailure(const std::string& what);
    std::vector<std::string> metaFailures_;  // of the metadata update running

    // ---- mail and message tasks (uDoCoreAction_Mail.cpp)
public:
    // "email": sends the mail of parameter node n through the mail sender, with the print hooks of the
    // owner's structure type. Sets mstatus (1 sent, 2 failed) and errmsg; a failure is added to the
    // messages and raised only while the service call is "Login". Answers the mail sender's text.
    std::string SendMail(const platform::TXMLNode& n);
    // "send": one message row per recipient in the message table of the recipient's user group. Answers
    // "Done" or the error text.
    std::string SendMessage(const platform::TXMLNode& n);
    // A parser variable as an SQL literal of the connection's kind.
    std::string GetPValue(const std::string& pName);

private:
    // "show message": the lines of n's first child with their ":name" references replaced.
    std::string showUserMessage(const platform::TXMLNode& n);

    // ---- scheduled mail and approval jobs (uDoCoreAction_Jobs.cpp)
public:
    // The form objects of the job run, one entry per form name, and the one of the current row.
    std::vector<std::unique_ptr<TDbObj>> DbObjs;
    pDbObj Dbobj = nullptr;
    // The cache entry of form transid (exact name), made on first use.
    pDbObj GetDbObj(const std::string& transid);
    // Loads the record of the current row of cxds (columns transid and recordid) into its form's cache
    // entry and makes that entry's record store and parser the current ones.
    void LoadFormRecord();
    // Frees every cache entry; StoreData and Dbobj no longer point into it.
    void FreeDbObjs();
    // Applies the due action of the overdue workflow tasks of form Transid (every form when blank).
    void ActOnOverDue(const std::string& Transid);
    // Applies the pending approval actions of Qop_BulkApproval (status 1 done, 2 failed with remarks).
    void BulkApprove();
    // Sends the pending mails of qop_mailjobs (status 1 sent, 2 failed, senton set); releases cxds.
    void BulkEmail();
    // The user groups of uname, comma-joined.
    std::string GetUserGroup(const std::string& uname);

private:
    // The rows of an approval queue (column sname and these) in the order of the statement.
    struct ApprovalColumns {
        const char *recordid, *code, *user;
    };
    void WalkApprovalQueue(const std::string& sql, const ApprovalColumns& columns, bool bulk);
    // One queue row of ActOnOverDue (bulk false) or BulkApprove (bulk true) on the controller of its form,
    // which is made anew when the form differs from the previous row's.
    void ApproveQueueRow(std::unique_ptr<TDbCall>& call, std::string& callForm, const std::string& form,
                         double recordid, int code, const std::string& user, int level, bool bulk);
    void PrepareMailNode();
    std::string GetUserMailAddress(const std::string& uname);
    void UpdateMailJobStatus();

    // ---- transfer (uDoCoreAction_Transfer.cpp)
public:
    // FTP tasks. A path parameter holding a colon is read through GetParamValue; a password beginning
    // with ":" is the value of the parser variable named by the rest. Missing details are answered with
    // "Provided FTP Details not correct... Please check and try again..."; a failure is logged and
    // answered as its message, never raised. The password is never traced nor logged.
    std::string doFtpJob(const platform::TXMLNode& n);
    // Upload of a local file (a missing one answers "Local file not found : " + spath) and download of a
    // remote one; fDel "True" deletes the source after the transfer. Answer the error text or empty.
    std::string FileOut(const std::string& urlname, const std::string& uname, const std::string& pword,
                        const std::string& spath, const std::string& tpath, const std::string& fDel);
    std::string FileIn(const std::string& urlname, const std::string& uname, const std::string& pword,
                       const std::string& spath, const std::string& tpath, const std::string& fDel);
    std::string doftpfiledel(const platform::TXMLNode& n);
    std::string doftpfoldercreate(const platform::TXMLNode& n);
    // Calls XCallMain of the ServiceSoap interface whose WSDL the parameter "name" locates, with the XML
    // text of the parameter lines (an element text ":name" replaced by that parser variable's value);
    // answers the reply or the error text.
    std::string doXCall(const platform::TXMLNode& n, int npos, const std::string& rowid);
    // The FTP client, made on first use with the settings QO_FTP_TIMEOUT (seconds, default 30) and
    // QO_FTP_CA_FILE (trusted certificates for FTPS).
    platform::TFtpClient& FtpClient();
    std::unique_ptr<platform::TFtpClient> ftp;
    std::shared_ptr<platform::THTTPRIO> HTTPRIO1;  // the proxy of the last "xcall"

private:
    std::string FtpPathParam(const platform::TXMLNode& n, const std::string& name);
    std::string FtpPassword(const platform::TXMLNode& n);
    platform::TFtpClient& FtpLogin(const std::string& host, const std::string& user,
                                   const std::string& password);
    // doftpfiledel and doftpfoldercreate: the details, sfilepath and the parameter nameParam checked and
    // resolved, then the work on the logged-in client; a failure is logged under `routine`.
    std::string RemoteFtpTask(
        const platform::TXMLNode& n, const char* nameParam, const char* routine,
        const std::function<void(platform::TFtpClient&, const std::string&, const std::string&)>& work);
    // Logs the failure of `routine` and answers its message.
    std::string TransferFailure(const char* routine, const std::exception& e);

    // ---- push notifications and mail-settings test (uDoCoreAction_Push.cpp)
public:
    // Notify (above) posts to QO_PUSH_SEND_URL with the key of QO_PUSH_SERVER_KEY.
    // The outcome of a test mail to mailfrom through the given SMTP settings; never raises. With IsValAuth
    // "true" the user's own credentials are checked in qousers instead of authenticating at the server.
    std::string TestMailSettings(const std::string& host, const std::string& portno,
                                 const std::string& userid, const std::string& pwd,
                                 const std::string& IsValAuth, const std::string& mailfrom);

private:
    std::string DeviceQuery(const std::string& username) const;
    std::string GetFireBaseID(const std::string& username);
    platform::TJSONValue GetMultiUserArray(const std::string& users);
    platform::TJSONValue OnClickJSON(const std::string& OnClickData);
    std::string GetNotificationStatus(const std::string& answer);
    bool IsValidMailUser(const std::string& email, const std::string& pwd);

    // ---- scheduled report job (uDoCoreAction_HtmlReport.cpp)
public:
    // Renders the report template of every pending form row of the table Qop_ReportJob_Table as HTML
    // through the print dispatcher, stores the HTML in the row's TableName when it names one, and marks
    // the row 1 (done) or 2 (failed, with the message); iview rows go to LoadIview. Releases cxds.
    void LoadHtmlReport();

private:
    void UpdateReportJobStatus();
    // Renders the current job row's template for form `name`; a failure is logged and raised.
    void PrintFastReportAsHTML(const std::string& name);
    // Inserts the job row into `table` (made when missing), writes the file's text into its htmlcode
    // column and deletes the file; a failure is logged and raised.
    void SaveFastReportHtmlInToDB(const std::string& table, const std::string& filename);
};

// Sets the action-runner factory of the transaction controller to this engine; called once at start-up.
void InstallActionEngine();
