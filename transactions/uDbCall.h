#pragma once
// The transaction controller: one object serves one form and is the single path through which a
// transaction of that form is filled, validated and saved. It owns the parser, the form model, the record
// store, the validator, the tree object, the workflow run time and the master-data maps of the open
// transaction and wires their callbacks to each other.
//
// The database transaction belongs to the caller: the controller writes inside it and neither commits nor
// rolls it back. Two steps commit on their own: PostXML runs each record of its document in a transaction
// of its own on the controller's session (committed when the record saved, rolled back when it failed), so
// it is called outside a transaction; and a save or deletion of a definition-editor form copied into the
// application schema commits that copy on a session of its own to that schema (a failed copy is rolled back
// there and raises).
//
// A failure comes back in one of two ways, and the caller checks both before it commits:
// - raised: SaveData, LoadData, LoadDataForWeb, DeleteData and CancelTransaction raise when a statement
//   fails, the connection was lost, the store refuses a deletion or an after-save, after-delete or
//   after-cancel status refuses;
// - left in ErrorStr: a refused validation (DataValidate, ValidateData, ValidateAndSave, ValidateAndMap)
//   leaves its message in ErrorStr and saves nothing; all but DataValidate then clear the store, and
//   ValidateData and ValidateAndSave answer the message too. An event action that answers "@error*"
//   (RunEventActions, as a load's "After DBLoad" actions) leaves its message there and the run goes on.
// SQLPost answers its failure as "@error*<message> in <Target>" and raises none; PostXML answers the message
// of the last record that failed (or "Transactions commited"). So a caller commits only when the call did
// not raise and ErrorStr is empty.
//
// A controller belongs to one request or run and its thread.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "models/uStructDef.h"
#include "platform/DateTime.h"
#include "platform/StringList.h"
#include "platform/Xml.h"
#include "transactions/uActionRunner.h"
#include "transactions/uMDMap.h"
#include "transactions/uProvideLink.h"
#include "transactions/uStoreData.h"
#include "transactions/uTreeObj.h"
#include "transactions/uValidate.h"
#include "transactions/uWorkFlowRuntime.h"

class TDBManager;
class TQoProvider;
class TGeneralFunctions;
class TFormNotifications;

using TSaveImages = std::function<void()>;
using TSaveAttach = std::function<void()>;
using TLoadSDValue = std::function<void(const platform::TXMLNode& dnode, TStoreData& sd)>;
using TSaveTrans = std::function<std::string()>;
// A post-save processor of the publishing subsystem (outbound queue, form notifications, automatic prints).
using TPublishHook = std::function<void(TStructDef& def, TStoreData& sd, TSorvoEVAL& parser,
                                        const std::string& dataMode, double recordId)>;

// One "target=source" entry of a fill grid's map.
struct TFillMapEntry {
    std::string target, source;
};

class TDbCall {
public:
    TDbCall();
    ~TDbCall();
    TDbCall(const TDbCall&) = delete;
    TDbCall& operator=(const TDbCall&) = delete;

    // ---- fields, in declaration order
    std::unique_ptr<TXDS> WorkQuery;  // the record lookups' dataset, made on first use
    std::string FrameNames;
    platform::TStringList maxrows;  // per frame: loaded row count of a grid, "*" for a non-grid frame
    std::vector<TEventRec> EventList;
    platform::TXMLNode ActNode, ScriptNode;
    std::string QopAttPath, QopImgPath;
    std::unique_ptr<TValidate> MainValidate;
    bool BreakOnError = false;
    std::string GridDependentFields;
    std::string DependentFgs = ",";
    std::string attachments;
    std::unique_ptr<TStructDef> Struct;  // the form model ("struct")
    TDBManager* Dbm = nullptr;           // not owned
    std::unique_ptr<TStoreData> StoreData;
    std::unique_ptr<TMDMap> MDMap;
    std::unique_ptr<TSorvoEVAL> Parser;
    TValidate* Validate = nullptr;  // the validator in effect; not owned
    std::string ErrorStr, TransDetails, ErrorDisplay;
    TQoProvider* qoprovider = nullptr;  // not owned
    bool ClearFields = true;
    std::string OptionName;
    std::unique_ptr<TWorkflowRuntime> WorkFlow;
    platform::TStringList TLines;
    platform::TStringList NewMaxRows;  // per frame: highest row submitted since the load
    std::string TableNames;
    std::string AutoGenString;
    double LastSavedId = 0;
    std::unique_ptr<TTreeObj> TreeObj;
    platform::TXMLNode attNode, imgNode;
    TSaveImages SaveImages;
    TSaveAttach SaveAttach;
    platform::TXMLNode ApprovalNode;
    platform::TStringList SecRecList;
    TLoadSDValue LoadSDValue;
    int LastRowNo = 0;
    const platform::TXMLDocument* sxml = nullptr;  // the caller's form definition; not owned
    std::string fillgrid_targetdc;
    bool RefreshInLoadDc = false;
    platform::TStringList fnames;  // every field name submitted since the last clear
    platform::TDateTime starttime = 0;
    bool CallWorkFlowApproval = false;
    bool dataval = true;
    TSaveTrans SaveTrans;
    IActionRunner* act = nullptr;  // not owned
    platform::TStringList ParentList, ActualRows;
    bool FromSync = false;
    bool CallFromSaveDataInWFAction = false;
    std::string cmdnode = "{\"command\":[";
    std::string sqlpostkeyfld;
    bool RecordLocked = false;
    int activerow = -1, fg_record_count = -1;
    std::string act_fgname, VisibleDCs;
    bool dc_image_fillgrid = false, imagesavetodb = false;
    bool WorkFlowProcessed = false;
    bool bCallFromImport = false;
    bool EventActs = false;

    // Post-save processors of the publishing subsystem, set by the constructor; unset ones only trace.
    TPublishHook DataExchProcessor, FormNotifyProcessor;
    std::function<void(TDbCall& call)> AutoPrintProcessor;
    // Hands the save the reads of the processors' rule rows for the form (TStoreData::ReadsWithSave), which
    // it runs into PostSaveRules before it writes its record, so that those reads do not fall between the
    // drawing of an auto number and the commit, while the number's sequence row is locked against every
    // other save of the form. A processor takes the rows it finds there for its form, or the failure of
    // their read (and reads them itself otherwise); the save forgets what is left at its end.
    struct TPostSaveRules {
        std::unique_ptr<TXDS> rows;
        std::string failure;
    };
    std::function<void(TDbCall& call)> ReadPostSaveRules;
    std::unordered_map<std::string, TPostSaveRules> PostSaveRules;
    // The messages the form notifications collected over the controller's saves, deletions and
    // cancellations, for the form service to push after its save.
    std::shared_ptr<TFormNotifications> FormNotifications;

    // ---- linked-transaction postings
    std::unique_ptr<TProvideLink> ProvideLink;
    // The posting object's event hooks: a target's event script runs with the target's validator.
    void DoBeforeLinkEvent(TValidate* RecValidate);
    void DoAfterLinkEvent();

    // ---- fill grids
    void DoFillgrid(const std::string& aname);
    void DoExecuteFillGrid(int frmno);
    void FillGrid(pfg fg);
    void DoMultiSelectFillGrid(pfg fg, const platform::TXMLNode& xnode);
    void ExcelGridImport(int fno, const platform::TXMLNode& xnode);
    void FillValues(const std::string& SQLText, const std::string& MapString, const std::string& groupfld,
                    int sframe);
    void FillValuesToFrame(pfg fg, const std::string& SQLText, const std::string& MapString,
                           const std::string& groupfld, int sframe, int tframe, int startrow);
    void FillGroupedValues(pfg fg, int rowcount);
    static std::string GetRowNodeValue(const platform::TXMLNode& row, const std::string& name);
    void InitGrid(int FrameNo);
    void DoFillGridRefresh(int fno);
    void RefreshFilledFrameDependents(pfrm fm);

    // ---- web load and approval bar
    void LoadDataForWeb(double ModifyRecordId);
    bool EnableApprovalBar(double ModifyRecordId);
    // Registers the variables the field Qop_WorkFlowFields lists (variable=field items).
    void RegWFFields();
    // The workflow run time's event after a step: the posting maps' word and the form's event.
    void DoWorkFlowAction();
    // The parser's fillonload: the rows of the statement go into the record being loaded.
    void DoFillOnLoad(const std::string& SQLText);

    // ---- application-schema copy
    std::string sHTMLPageNo, sHTMLPageCaption;
    void SaveDataToAppDB(const std::string& Transid, double Recid, const std::string& TargetConnectionName);
    void DeleteDataFromAppDB(const std::string& Transid, double Recid,
                             const std::string& TargetConnectionName);
    bool CreateAndSaveAppVars(const std::string& Act, const std::string& VarName);
    void UpdateAppPages(const std::string& Act, bool ReadValues, TDBManager* dbm);
    bool CreateAndSaveAppProps();

    // ---- data packets
    // Writes the packet of the send-packet row q stands on into pktfile (compressed XML).
    void Createpkt(TXDS& q, const std::string& pktfile);

    // ---- properties
    const std::string& transid() const { return fTransid; }
    void Settransid(const std::string& Value);
    const std::string& caption() const { return fCaption; }
    void Setcaption(const std::string& Value);

    // ---- binding and housekeeping
    void CreateObjects();
    // Binds to form transid over a definition built from sxml (which must be set) and limited to the
    // listed fields, visible DCs and fill grids by act ("fload", "dep", "dcload" or empty); further fields
    // are loaded when first asked for. No tree object is made.
    void CreateObjects(const std::string& act, const std::string& transid, const std::string& fldlist,
                       const std::string& visibleDCs, const std::string& fglist,
                       const std::string& fillgriddc);
    void CreateMapObjects();
    void Clear();
    bool IsFound(const std::string& SearchField);
    // The record id of the row whose columns SearchField (a comma list) hold the values SearchValue
    // ("~"-joined) of the kinds FieldTypes (one letter each: c text, d date, else a number); 0 for none.
    double GetRecordId(const std::string& SearchField, const std::string& SearchValue,
                       const std::string& FieldTypes);
    // The same with the values as a list, for values that may hold "~" themselves.
    double GetRecordId(const std::string& SearchField, const std::vector<std::string>& SearchValues,
                       const std::string& FieldTypes);
    double GetRecordId(const std::string& FieldName, const std::string& FieldValue);
    bool IsRecFound(double RecId);
    // Locks the header row of record RecId for the open database transaction (the session's forupdate), so
    // that a second edit of the record waits for this one's commit.
    void LockRecordRow(double RecId);
    std::string SDEvaluateExpr(const std::string& sExpression);
    void SDRegVarToParser(const std::string& pVarname, const std::string& pVarDType,
                          const std::string& pVarValue);

    // ---- saving
    std::string SaveData();
    std::string ValidateAndSave();
    void ValidateAndMap();
    void MapData();
    void DataValidate(const std::string& context, bool DoValidation);
    void DoEvalExprSet(const std::string& CompName, const std::string& EventName);
    void MakeDetailStr();
    void SubmitValue(const std::string& FieldName, const std::string& Value, const std::string& OldValue,
                     double IdValue, double OldIdValue, double Recordid);
    // Counts row `row` of field f's grid as submitted since the load, so that TrimExtraRows keeps it.
    void NoteSubmittedRow(const TFld* f, int row);
    void TrimExtraRows();
    void ProcessRMQMessages();
    void ProcessAutoPrints();
    void ProcessDataExch(TStructDef* pStruct, TStoreData* pStoreData, TSorvoEVAL* pParser);
    void ProcessFormNotifications(const std::string& pDataMode, TStructDef* pStruct, TStoreData* pStoreData,
                                  TSorvoEVAL* pParser, double pLastSavedId);

    // ---- load, delete, cancel, XML posting
    void LoadData(double ModifyRecordId);
    void DeleteData(double ModifyRecordId);
    void CancelTransaction(double ModifyRecordId, const std::string& Rem);
    std::string PostXML(const std::string& filename, const std::string& wtransid);

    // ---- history
    void SaveHistory(bool DeletedTrans, bool DetailStruct, platform::TStringList* ParentTrackList);
    void SaveHistoryTable(bool DeletedTrans);

    // ---- the form's event list and its action runs
    // Reads the form's "actions" and "scripts" elements into EventList, ActNode and ScriptNode.
    void LoadEventList();
    // Runs every action registered for the event (and element, when given) through the action engine and
    // answers the last result; an "@error*" result leaves its message in ErrorStr and the run goes on.
    std::string RunEventActions(const std::string& Event, const std::string& Element);

    // ---- event scripts, sql posting, record operations of formulas, recomputation and save steps
    const platform::TXMLDocument* XMLData = nullptr;  // the client's data document; not owned
    // Runs the script step of the first action registered for the event through the parser; always "".
    std::string ExecuteEventAction(const std::string& Event, const std::string& Element);
    // Appends one command item to cmdnode (the caller appends "},").
    void createcmdnode(const std::string& cmd, const std::string& val);
    // Posts the rows of a SQL result as transactions of form Target; "" or "@error*<message> in <Target>".
    std::string SQLPost(const std::string& SQLText, const std::string& Target, const std::string& GroupField,
                        const std::string& PrimaryField, const std::string& SQLName);
    void CopyTrans(double pRecordId);
    void NewTrans();
    // Cancels the record held in the store without loading or validating it again.
    void CancelData(double ModifyRecordId, const std::string& Rem);
    bool DoPopup(int FrameNo, int RowNo);
    std::string RefreshField(const std::string& FldName, int RowNo);
    void RefreshFrame(int FrmNo);
    void DoFill(const std::string& xmlstring);
    void PostAutoGenValues();
    void CheckEmptyImageFields();
    void SaveImageFields();

    // ---- dependants, sub-row functions, detail rows, attachments and validation without saving
    // One row of a detail structure kept beside the open transaction.
    struct TDetailRow {
        int RowNo = 0;  // from 1; -1 for a row the user deleted
        std::vector<std::unique_ptr<TFieldRec>> Fields;
        double RecordId = 0;  // 0 while never saved
    };
    std::vector<std::unique_ptr<TDetailRow>> DetailData;
    double MasterRecord = 0;
    int PopAtThisField(pFld fd);
    void RefreshGridDependents(pfrm fm);
    void RefreshGridRowDependents(pfrm fm, pFld fd);
    double DoGetSubTotal(const std::string& DetFldName, int ParentRowNo);
    std::string DoGetSubDelimitedStr(const std::string& DetFldName, const std::string& Delimiter,
                                     const std::string& Quoted, int ParentRowNo);
    std::string DoGetSubValue(const std::string& Fieldname, int RowNo, int ParentRowNo);
    int DoGetSubRow(const std::string& Fieldname, const std::string& FieldValue, int ParentRowNo);
    void GetParentValue(int popindex, int rowno, platform::TStringList& sList);
    std::string GetActualRows(int popindex, platform::TStringList& PList);
    std::string FormatParentNumber(pFld fld, const std::string& value);
    void DetailAddRow();
    void StoreDataToFList(int RowNo);  // RowNo: position in DetailData from 0
    void FListToStoreData(int Rowno);  // likewise
    void SetRecordid(int RowNo, double Recid);
    void SaveDetailStructs(platform::TXMLNode mnode);
    void SaveAttachmentFiles();
    std::string ValidateData();
    std::string ValidateFrame(int fno);

    TGeneralFunctions& G() const;

private:
    // Whether nothing SaveData does after StoreTrans runs a statement or fails before it writes the history
    // row of a new record (TStoreData::HistoryWithRows).
    bool NothingRunsBeforeNewHistory();
    std::string fTransid, fCaption;
    platform::TXMLDocument approvalDoc;  // holds ApprovalNode
    // How often each name in fnames is listed (names spelt the same, case included), good while fnames
    // has the version noted; SubmitValue numbers grid rows from it.
    struct SubmittedCounts {
        uint64_t version = 0;
        std::unordered_map<std::string, int> byName;
    };
    SubmittedCounts submitted_;

    // The record and its rows read into the store, with the parser's ChildDoc and recordid.
    void LoadRecord(double RecordId);
    // The validator's walk over a record loaded for deletion or cancelling, the store's refusal and the
    // maps' approval word.
    void ValidateForRemoval(bool Loading);
    // Fails with the text of an after-delete or after-cancel status that is not accepted.
    void CheckStatusVariable(const std::string& name);

    void PrepareFieldExpressions();
    // The approval node's attributes from the workflow run time (a load also writes dlgusr and hides the
    // actions and status of a cancelled record).
    void BuildApprovalBar(bool load);
    // maxrows and NewMaxRows from the grids of the record in the store; fnames emptied.
    void SetRowMarkers();
    // The common start and end of LoadData and LoadDataForWeb: the traces and the record lock; the maps,
    // load events and checks, approval bar and row markers.
    void StartLoad(double ModifyRecordId, const std::string& shownId);
    void FinishLoad(const std::string& id, bool dataval);
    // The workflow's step event and the parser's fill-on-load, fill-grid and init-grid events.
    void ConnectLoadAndWorkflowEvents();
    // Fill-grid steps: the fields of a DC, a filled value with its parser variable, the image-column flag,
    // the blank first row of an appending fill, the fill query, one query record into a row, the copy and
    // grouped copy fills, the dependants of filled fields, and the pop-grid and grid-dependant steps.
    std::vector<pFld> FieldsOfFrame(int frame) const;
    void SubmitFilled(pFld f, int row, const std::string& value, double id);
    void MarkImageColumn(pFld f);
    bool FirstRowBlank(const TFg& fg);
    std::unique_ptr<TXDS> OpenFillQuery(const std::string& SQLText);
    void FillQueryRow(TXDS& q, const std::vector<TFillMapEntry>& map, int frame, int row, bool depcall,
                      bool imageRule);
    void CopyFill(const std::vector<TFillMapEntry>& map, const std::string& groupfld, int sframe);
    void GroupedCopy(const std::vector<TFillMapEntry>& map, const std::string& groupfld, int n,
                     const std::function<std::string(const std::string&, int)>& read,
                     const std::function<void()>& afterGroup);
    void RefreshDependants(const std::vector<pFld>& fields, bool direct, const TFrm* own);
    void FillPopRows(pFld f, int row);
    // The save's copy into the application schema (or its properties document), as the action asks.
    void CopyToAppSchema();
    std::unique_ptr<TDBManager> TargetSession(const std::string& target);
    bool AppCopyParamsValid(const std::string& Transid, double Recid, const std::string& target);
    // The linked-posting object of CreateMapObjects, sharing the controller's map object with its targets.
    void CreateLinkObject();
    // The record store settings that binding gives a store of this form.
    void PrepareStore(TStoreData& sd);
    // The lists of a selective binding.
    struct TSelection {
        std::string act, fldlist, visibleDCs, fglist, fillgriddc;
    };
    // The steps both bindings share; selection null: the whole definition.
    void BuildObjects(const TSelection* selection);
    // The first entry of EventList for the event (and element, when given); nullptr when none.
    const TEventRec* FindEvent(const std::string& Event, const std::string& Element) const;
    // The sub rows of a parent row for the pop grid of a field into ParentList and ActualRows; false (with
    // popindex -1) when the field is unknown, outside a pop grid, or the parent row has no sub rows.
    bool SubRowsOf(const std::string& FieldName, int ParentRowNo, int& popindex);
    // The client's value of an image field; "" when missing.
    std::string ClientImageValue(const std::string& FieldName) const;
    void LogError(const std::string& where, const std::string& message) const;
    // The transaction check of the linked postings: the save's start value, the save's check, the count of
    // a deletion or cancellation and its check.
    bool HasLinks() const;
    void StartLinkTransCheck(const std::string& where);
    void CheckSaveTransCheck();
    void CountRemovalTransCheck(const std::string& where);
    void CheckRemovalTransCheck(const std::string& message);
    // Deletes (or cancels, with the remarks) the linked transactions of the record.
    void RemoveLinks(double RecordId, bool Cancel, const std::string& Remarks);
    void Trace(const std::string& s) const;
    TXDS& Lookup();
    // Opens `sql` on the lookup dataset and answers the first column of its first row ("" without one).
    bool LookupFirst(const std::string& sql, std::string& value);
    std::string SchemaPrefix() const;
    int64_t ElapsedMs() const;
    // Runs a post-save hook, writing its traces and containing its failures.
    void RunHook(const std::string& start, const std::string& failure, const std::string& end,
                 const std::function<void()>& work);
};
