#pragma once
// The form service object: one web-client request about one form at a time. The facade makes one per
// call, runs exactly one operation on it and frees it. Every operation runs the same frame: parse the
// request, check its required attributes, open the service session, validate the session, do the work,
// turn a failure into the error result, close the session, then add the timing trailer and the new
// session key.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Xml.h"
#include "services/ChoiceSql.h"
#include "services/uKMVTStruct.h"

class TCallTeardown;
class TConnectionPool;
class TDBManager;
class TQoProvider;
class TKMVCommonObj;
class TKMVDataObj;
struct TAccessAhead;
class TDbCall;
class TDoCoreAction;
class TXDS;
class TValidate;
class TEVAL;
namespace platform {
class TStringList;
}
struct TFg;
struct TFld;
struct TFrm;
struct TFieldRec;
struct TPopgrid;
struct TConnection;
using pConnection = TConnection*;

// A required root attribute (or, with element set, a child element) and the failure when it is missing.
struct TRequiredItem {
    const char* name;
    const char* message;
    bool element = false;        // a child element of the root
    bool needsChildren = false;  // the element counts only with at least one child element
};

// What the frame needs to know of one operation.
struct TOperationSpec {
    const char* name = nullptr;   // the wire name (the table sets it from the operation list)
    const char* label;            // servicename: names the call in the service log
    bool xmlAnswer = false;       // error result and session key in XML form
    bool keepsTrailer = false;    // the timing trailer and "*$*" stand in front of the answer
    bool carriesKey = true;       // a new session key is added to the answer
    bool openConnect = false;     // the connect opens the connection itself (else dbm->remoteOpen is off)
    bool startsDone = false;      // the answer starts as "done"
    bool readsScriptPath = true;  // a request's scriptpath attribute is taken (confined to the script folder)
    // A request whose root names a user and a password (both not empty) is not checked against the session's
    // app key (ValidateSessionAppKey off): it carries its own login.
    bool credentialsSkipKeyCheck = false;
    std::vector<TRequiredItem> required;
    // The pick-list searches: a close error never reaches the answer, and a failure whose message tells
    // of an access violation is answered with an empty message.
    bool searchRules = false;
    const char* trailerJoint = "*$*";  // between the timing trailer and the answer
};

class TKMVTStructObj {
public:
    TKMVTStructObj();
    ~TKMVTStructObj();
    TKMVTStructObj(const TKMVTStructObj&) = delete;
    TKMVTStructObj& operator=(const TKMVTStructObj&) = delete;

    // ---- call state
    std::string servicename, tfile, spath, close_err, tcstr, VisibleDCs;
    platform::TXMLDocument XMLDoc;
    platform::TXMLDocument StructXml;
    platform::TXMLNode xnode;
    bool openConnect = false;
    TDBManager* dbm = nullptr;
    TQoProvider* QoProvider = nullptr;
    pConnection connection = nullptr;
    std::unique_ptr<TKMVCommonObj> KMVCommonObj;
    std::unique_ptr<TKMVDataObj> KMVDataObj;
    TDoCoreAction* act = nullptr;
    TDbCall* dbCall = nullptr;
    bool FastDataFlag = false;
    std::string appsessionkey;
    bool GenerateSessionAppKey = true;
    bool ValidateSessionAppKey = true;
    bool SetDefaultValues = true;
    bool GetServerDT = true;

    // The program folder the session object resolves its files under; empty: the running program's.
    std::string ProgramFolder;
    // The host's connection pool the session connects through (not owned); unset: a connection of its own.
    TConnectionPool* Pool = nullptr;
    // The call's teardown (not owned): the session objects of each call go there once its answer is made;
    // unset: freed in place.
    TCallTeardown* Teardown = nullptr;
    // Hooks of the open step: the session object before and after it made the database session, and the
    // form data object once made (a host or a test sets the session's settings and clock, or watches).
    std::function<void(TKMVCommonObj&)> OnSessionObjectCreated;
    std::function<void(TKMVCommonObj&)> OnDbManagerCreated;
    std::function<void(TKMVDataObj&)> OnDataObjCreated;

    // ---- the operations of the form service, in the order of the interface
#define QO_KMVT_SUFFIX
    QO_KMVTSTRUCT_OPERATIONS(QO_KMVT_DECLARE1, QO_KMVT_DECLARE2)
#undef QO_KMVT_SUFFIX

    // ---- history, attachments, exchange files and memory-load variables
    // The tagged history text of a change-list memo, ending with "<end>".
    static platform::TStringList HistoryMemoLines(const std::string& memo);
    // The history document of a tagged history text; raises for a value line before its change or field.
    static platform::TXMLDocument HistoryTextToXML(const platform::TStringList& list);
    // The answer text of a tagged history text; raises when it cannot be rendered or read back as XML.
    static std::string HistoryAnswer(const platform::TStringList& list);
    // Appends the tagged text of the history rows of record recordId of history table `table` + "history".
    void HistoryRowsToText(platform::TStringList& list, const std::string& table,
                           const std::string& recordId);
    // The file names of an attachment request's filename (a comma list when `list`); raises for a name
    // that is not a bare file name.
    static std::vector<std::string> AttachmentFileNames(const std::string& filename, bool list);
    // The exchange folder of the call's session and a bare file name in it (raises for any other name).
    std::string ExchangeFolder() const;
    static std::string ExchangeFile(const std::string& folder, const std::string& name);
    // The node of a memory-load request whose children are the client's values.
    static platform::TXMLNode ClientDataNode(const platform::TXMLNode& root);
    // Registers the request's global variables and client values in `parser` (reserved names ignored).
    void RegisterClientVars(TEVAL& parser);
    // The folder a request's scriptpath must name: the configured program folder, else the running program's.
    std::string ScriptFolder() const;

    // ---- the frame's steps
    static platform::TXMLDocument LoadXMLDoc(const std::string& text);
    void OpenServiceSession(const std::string& project);
    void SetWebAppConnection(const std::string& name);
    // The timing trailer, or empty text when no session was opened.
    std::string CloseServiceSession();
    // Checks the required items of `op` on the root of `doc` in order; raises the first one's message.
    static void CheckRequired(const TOperationSpec& op, const platform::TXMLDocument& doc);
    // The frame of `op` around `work`, which builds the answer body once the session is validated.
    // `failed`, when given, builds the answer of a failure from its message (else the error result).
    std::string RunFrame(const TOperationSpec& op, const std::string& xml,
                         const std::function<std::string()>& work,
                         const std::function<std::string(const std::string&)>& failed = {});
    // Steps after the close: trailer in front, a close failure replacing all, the new session key.
    static std::string FinishAnswer(const TOperationSpec& op, const std::string& answer,
                                    const std::string& trailer, const std::string& closeErr,
                                    const std::string& key);

    // ---- fill grids
    // Runs the fill grid of DC DCNumber when the occasion `mode` calls for it (0 form load, 1 the client
    // asks for fill grid `fgname`, 2 a field it depends on changed, 3 a DC of a new record is rendered),
    // after preparing the target grid by the fill grid's AddRows; the fill grid that ran, or null.
    TFg* ExecuteFillGrid(int32_t DCNumber, int32_t mode, const std::string& fgname);
    // True when every parameter the fill grid's query refers to has a value.
    bool FillGridParamsReady(const TFg& fg);
    // Adds a head row (tlhw sizeText when given, column widths from widthList) and one row per record of
    // ds under resultNode; fgNode is the fill grid's element of the form definition (its map, a7).
    // Raises "Column <name> cannot be written as XML" for a column name that is not an XML name.
    void FillGridDataToXML(TXDS& ds, platform::TXMLNode resultNode, const platform::TXMLNode& fgNode,
                           const std::string& sizeText, const std::string& widthList);
    // The stored window size and column widths of a fill grid: "Formsize~Colsize", or empty.
    std::string GetFillGridSize(const std::string& transid, const std::string& fgname);
    // The popup grids under DC dc whose DC has data rows, for parent rows 1 .. parentRows.
    void PopGridsToJSON(int32_t dc, int32_t parentRows);

    // ---- renderers of the form and record JSON (results in KMVDataObj->jsonstr)
    void FormLoadJSON();
    void LoadDCJSON(int32_t FrameNo, bool NoFill);
    void LoadSubGridJSON(int32_t FrameNo);
    // The record's DCs, then its amendment and process-engine status nodes.
    void LoadDataJSON();
    void NewRowToJSON(int32_t FrameNo, int32_t RowNo);
    void AllDCsToJSON();
    // The quick twins, over a selectively loaded definition. FieldList: the comma list of the fields the
    // client asked for (a DC is entered at its first listed field, or for its fill grid).
    void QuickFormLoadJSON(const std::string& FieldList);
    void QuickLoadDCJSON(int32_t FrameNo, bool NoFill);
    void QuickLoadDataJSON();
    TFld* fld = nullptr;  // the field the record renderer walked last

    // ---- dependent field refresh (results in KMVDataObj->jsonstr)
    // Recomputes and renders what depends on field `name` changed at `row` (1 outside grids).
    void RefreshDependents(const std::string& name, int32_t row);
    void RefreshDependentsInRow(TFld& changed, int32_t row);
    // The done-list entries of the pop grids it refreshed whole.
    std::string RefreshDependentsInGrid(TFld& changed, TFld& grid);
    // The index of the pop grid hanging at field f, -1 when none.
    int32_t FindPopGridAt(const TFld& f);
    std::string RefreshPopupFields(int32_t popIndex, const TFld& changed, int32_t parentRow);
    std::string RefreshPopup(int32_t dc, int32_t parentRow);
    std::string FillDependentGrid(int32_t dc);

    // ---- the quick paths: a structure XML whose header element (the first child element of its root)
    // carries the field lists "wsflds" hands the call to a quick twin over a selectively loaded definition
    // The wsflds value of the header element of sxml (parsed into StructXml); empty when there is none.
    std::string QuickDescriptor(const std::string& sxml);
    // The four parts of a wsflds value: form-load flag, field list, fill-grid list, web-service fields.
    static std::vector<std::string> DescriptorParts(const std::string& wsflds);
    std::string QuickDoFormLoad(const std::string& xml, const std::string& sxml, const std::string& wsflds);
    std::string QuickLoadData(const std::string& xml, const std::string& sxml,
                              const std::string& nonsaveflds);
    std::string QuickGetDepentendFieldValues(const std::string& xml, const std::string& sxml,
                                             const std::string& wsflds);
    std::string QuickLoadDCCombos(const std::string& xml, const std::string& sxml, const std::string& wsflds);
    std::string QuickAddGridRowValues(const std::string& xml, const std::string& sxml,
                                      const std::string& wsflds);
    std::string QuickDeleteGridRowValues(const std::string& xml, const std::string& sxml,
                                         const std::string& wsflds);
    std::string QuickDoFillGridValues(const std::string& xml, const std::string& sxml,
                                      const std::string& wsflds);
    std::string QuickRefreshGridDependents(const std::string& xml, const std::string& sxml,
                                           const std::string& wsflds);
    // The n-th item (from 1) of a comma list as it stands; empty past the end.
    static std::string GetCommaItem(const std::string& list, int n);
    // The DC numbers of the listed fields into the record store's NoSaveFldDcs (unknown names skipped).
    void MarkNonSaveFieldDCs(const std::string& fields);
    // Loads the fill fields of definition linked to select field `field`; ",<name>" for each.
    std::string LoadLinkedFillFields(const platform::TXMLDocument& definition, const std::string& field);
    // The global variables used in SQL parameters as {"n":..,"v":..} objects joined by commas.
    std::string GlobalVarsToJSON() const;
    void NewGridRowToJSON(int32_t DCNumber, int32_t RowNo);
    void QuickRefreshDependents(int32_t row, TFld& field);

    // ---- save paths (the formula and record store hooks of a save)
    std::unique_ptr<TDbCall> WithDbCall;  // the open with-transaction record of a formula, or none
    std::string SaveTrans();
    std::string LoadTrans(const std::string& Transid, double Recordid);
    std::string EndTrans();
    void CopyTransAndSave(const std::string& SrcTransid, double SrcRecid, const std::string& FldDets);
    std::string ParserSendMail(platform::TXMLNode& XmlString);
    // The request's values submitted and validated; raises a refused access or the failure (traced).
    void SubmitAndValidate(const std::string& recordid);
    // The bound record saved on behalf of a workflow action, with its image fields, in the caller's
    // transaction; raises a refused access or the failure (traced).
    void SaveForWorkFlowAction();
    // The form's values into the session's application variables, stored in its connections row.
    void SaveSessionAppVars();
    std::string SDEvaluateExpr(const std::string& sExpression);
    void SDRegVarToParser(const std::string& pVarname, const std::string& pVarDType,
                          const std::string& pVarValue);
    void ProcessRMQMessages();
    // The failed answer of a save: split, or one object with the quotes escaped.
    static std::string SaveFailedAnswer(const std::string& text, bool split);

    // ---- load-time actions
    void RunFormLoadActions();
    void RunDataLoadActions();
    void RefreshExpressionsOnLoad(const std::string& NonSaveFields);
    // The record id of the stored transaction whose fields hold the request's key values; 0 for none.
    double GetLoadRecordId();
    // ---- field values, choices and search rows
    // Adds the current field's element (value, choice rows, ntype, idcol, ctype) under the result's
    // response (its dep or fieldvalue child when there is one).
    void FieldValueToXML(const std::string& value, platform::TXMLNode resultRoot,
                         const platform::TXMLNode& structureRoot);
    std::string ChangeWhereCondition(const std::string& sql, const std::string& cond);
    // Writes the field macros of ds's text as literals and binds its parameters from the parser's
    // variables; false when a macro found no value.
    bool AssignParams(TXDS& ds);
    void ChoicesToXML(TXDS& ds, platform::TXMLNode node, const std::string& colMap);
    void ChoicesWithSqlColumnsToXML(TXDS& ds, platform::TXMLNode node, bool dynamicFilter,
                                    const std::string& colMap);
    void SearchRowsToXML(TXDS& ds, platform::TXMLNode node);
    void FieldChoiceRowsToXML(TXDS& ds, platform::TXMLNode fieldNode);

    // The answer of GetFieldChoices to the request in XMLDoc, over the form bound in dbCall and the
    // session's paging settings.
    std::string FieldChoicesAnswer();

    // ---- pick lists
    // Runs fld's pick-list query for a search value; the query stays open in f->QSelect.
    void GetPickListSQLResult(TFld* f, const std::string& sqlfield, const std::string& value,
                              const std::string& cond, const std::string& value1);
    // The choice query's markers replaced by conditions on column `column` of each pick-field entry.
    std::string ApplyDynamicFilter(const std::string& sql, const std::string& value,
                                   const platform::TStringList& pickfields, int column,
                                   const std::string& cond, const std::string& value1);
    std::string SearchPickListToJSON(TFld* f, const std::string& fname, const std::string& value,
                                     const std::string& cond, TXDS* query);
    std::string PickListToJSON(TFld* f, const std::string& fname, const std::string& value,
                               const std::string& idupdate, TXDS* query);
    std::string OpenPickListToJSON(TFld* f, const std::string& fname, const std::string& value,
                                   const std::string& idupdate, TXDS* query);
    std::string PickRowsToJSON(TFld* f, TXDS& query, int valueColumn);
    void CollectDetailColumns(TFld* f, TXDS& query, platform::TStringList& names,
                              platform::TStringList& columns);
    // A detail text inside a JSON string: backslashes doubled, double quotes escaped, other control
    // characters as \u00XX.
    static std::string PickDetailText(const std::string& s);
    // The pick-list search and the multi-select list of select field f (its stored query, searched for
    // text); fname names the field in the answer, as the request wrote it.
    std::string SearchPickListToJSON(TFld& f, const std::string& fname, const std::string& text,
                                     const std::string& cond);
    std::string MultiSelectToJSON(TFld& f, const std::string& fname, const std::string& text,
                                  const std::string& cond);
    std::string PickRowsToJSON(const std::string& field, TXDS& ds, int displayColumn, bool sourceKey);
    std::string MultiSelectRowsToJSON(const std::string& field, TXDS& ds, int displayColumn, bool sourceKey);
    void GetPickFillFields(const std::string& field, TXDS& ds, const platform::TXMLNode& dependants,
                           std::vector<std::string>& names, std::vector<std::string>& columns);

    // ---- the result texts
    // {"error":[{"msg":"message"}]}, or AsXML <error>message</error> with the message escaped; "<error>"
    // and "</error>" inside the message are left out in both forms.
    static std::string ErrorResult(const std::string& message, bool AsXML);
    std::string AddSessionKey(platform::TXMLDocument* Doc, const std::string& Body) const;
    static std::string ReplaceAll(const std::string& Source, const std::string& Find,
                                  const std::string& Replacement);
    static std::string ReshapeJSONText(const std::string& Source, const std::string& Mode);
    // The names of a comma list, each in single quotes, joined by commas.
    static std::string QuoteDCList(const std::string& dcname);

    // The operation table of the form service (41 entries, interface order).
    static const std::vector<TOperationSpec>& Operations();
    // The frame of an operation of the list.
    static const TOperationSpec& Operation(TKMVTStructOp op);
    // The frame of the operation with wire name `name`; null for an unknown name.
    static const TOperationSpec* FindOperation(std::string_view name);

private:
    // State of one dependent refresh: DCs opened or refreshed whole (",n," entries), the row a DC node
    // is opened with (-1 none) and the pick-list text of the changed field.
    std::string depDone, depPickList;
    int32_t depActiveRow = -1;
    TFrm& FrameOf(const TFld& f);
    bool depQuick = false;  // the dependent refresh runs on a quick path
    // Operation `base` under a quick twin's name and label.
    static TOperationSpec QuickTwin(TKMVTStructOp base, const char* name, const char* label);
    // The frame of a quick twin: `before` checks the request and its descriptor ahead of the session (a
    // failure there is answered without session, trailer or key), then RunFrame with work and failed.
    std::string QuickFrame(const TOperationSpec& op, const std::string& xml,
                           const std::function<void()>& before, const std::function<std::string()>& work,
                           const std::function<std::string(const std::string&)>& failed = {});
    // Refuses a user whose access letter for the bound form, with row 1's values registered, is "n".
    void RefuseBarredUser(const std::string& transid);
    // The DB variables and configuration of the form when the session lists it for them; the
    // configuration text.
    std::string FormVarsAndConfig(const std::string& transid, bool dbVars, bool config);
    // The memory variables, then "$*$" and the configuration, after a non-empty answer.
    std::string WithMemVars(const std::string& answer, const std::string& config) const;
    // The quick twins of the grid row operations and the DC load share their binding ("dcload").
    void QuickBindDC(const std::string& fields, const std::string& visible, const std::string& fglist,
                     const std::string& fillgriddc);
    // Prepares the target grid of a multi-select fill grid by its AddRows (kept, cleared, or cleared when
    // it holds at most one row).
    void PrepareMultiSelectTarget(TFg& fg);
    // Fills DC frameno from the request: the chosen rows of its GridList by fill grid fg (1; -1 when there
    // is no fill grid), or, without chosen rows, by running fill grid fgname (0).
    int FillFromRequest(TFg* fg, int32_t frameno, const std::string& fgname);
    const TFld* depChanged = nullptr;  // the changed field of the running quick refresh
    // Recomputes (when asked) and renders dependant f at row: the value text of the recompute on a quick
    // path (rendered by FieldToJSONNew), else empty (rendered from the record store).
    std::string RenderDependent(TFld& f, int32_t row, bool recompute);
    // On a quick path, a select dependant without automatic choice or expression whose changed field is
    // empty at changedRow is emptied at row and rendered so, without its query; true when that happened.
    bool EmptiedSelect(TFld& x, const TFld& changed, int32_t row, int32_t changedRow);
    void OpenDCOnce(const TFld& f);
    void RegisterStored(const TFld& f, TFieldRec* rec);
    void PickListCheck(TFld& f, int32_t row);
    // Binds the request's form over sxml (the stored definition when empty), refuses a user barred from
    // it and pours the client's values.
    void BindForRows(const std::string& sxml);
    // The DCs the client shows (a comma list of DC names), when the list is not empty.
    void ShowDCs(const std::string& dcnames);
    // The number of DC "dc<n>"; fails for a text naming no DC of the form.
    int32_t RequestDCNumber(const std::string& dcname);
    // Shows and binds for the DC named in dcname (after a line of `dashes` dashes and the request).
    int32_t BindForDC(const std::string& xml, const std::string& sxml, size_t dashes);
    // The first fill grid filling DC FrameNo whose name is fgname (exact); null when none.
    TFg* FindFillGrid(int32_t FrameNo, const std::string& fgname) const;
    // Binds the request's form, pours the client's values and refuses a user barred from the form.
    void BindForFillGrid(const std::string& xml, const std::string& sxml, bool withActions);
    // DC FrameNo is shown by the client (VisibleDCs empty, or naming it).
    bool DCVisible(int32_t FrameNo) const;
    // The picture of an image field outside grids: by its table, else by its evaluated expression; false
    // when neither gives one.
    bool ImageOfField(TFld* f);
    // The pop grid whose DC is FrameNo; null when none.
    TPopgrid* PopGridOfFrame(int32_t FrameNo) const;
    // The rows of popup DC fm under each live parent row; the position after the DC, or -1 when the
    // parent has no live rows (the DC's fields are then written one by one).
    int32_t PopupFrameToJSON(TFrm& fm);
    // The rows of grid DC FrameNo as the quick renderers write them (without drop-downs, every row once
    // whatever RefreshGrid says; RefreshGrid is left as found); the position after the DC.
    int32_t QuickGridToJSON(int32_t FrameNo);
    // One DC, ordinary or quick (LoadDCJSON, QuickLoadDCJSON).
    void DCJSON(int32_t FrameNo, bool NoFill, bool quick);
    // The amendment and process status nodes of a loaded record (after the data node).
    void AppendStatusNodes();
    // The target grid counts as empty: no row, or one row that is not a valid row.
    bool TargetGridEmpty(int32_t FrameNo) const;
    // The hooks of a save wired into the controller, its record store and its parser.
    void WireSaveHooks(TDbCall& call);
    // Stores the image fields of the saved record (after the commit).
    void SaveImageFieldsOf(double recordId);
    // The access letter of a save: the stored record's (when recordId > 0) and the submitted values',
    // the stricter counting; a record its process holds reads "v" for a user without its open task.
    // `ahead`: the roles' access read ahead with the form's definition, when it was.
    std::string SaveAccessLetter(const std::string& form, double recordId, const TAccessAhead* ahead);
    // Binds `check` to the form and, when recordId > 0, loads the stored record into it without a record
    // lock and registers its row-1 values, so that its access letter and workflow state are the record's.
    void BindCheck(TKMVDataObj& check, const std::string& form, double recordId);
    // Gives `check` the call's session, provider, connection and request, binding nothing.
    void AttachCheck(TKMVDataObj& check);
    // Loads the stored record into `data`'s controller without a record lock and registers its row-1 values.
    void LoadForCheck(TKMVDataObj& data, double recordId);
    // ---- the save operation (SaveData) in its steps, in order; a failed step raises
    class TOwnTransaction;  // a database transaction begun when none is open, ended only by its owner
    struct TSaveRequest;    // what the steps of one save share
    // 1. The request's answer form and options, and the form it saves.
    void ReadSaveRequest(TSaveRequest& request, const std::string& xml);
    // 2. The form bound to the controller and the action engine, the save hooks wired, the access letter
    //    in tcstr; false when the letter refuses the save.
    bool BindSaveForm(const TSaveRequest& request, const std::string& sxml);
    // 3. The client's deleted rows and values into the record store.
    void SubmitSaveRequest(const TSaveRequest& request);
    // 4. Validated, then saved with the session's application variables in one database transaction.
    void StoreSave(TSaveRequest& request);
    // 5. The steps after the commit (queue messages, the workflow approval save and mail): a failure adds
    //    a message and an error-log line, and undoes nothing.
    void RunAfterSaveCommit(const TSaveRequest& request);
    // 6. The answer: the saved message and the form data object's JSON.
    std::string SavedAnswer(const TSaveRequest& request);
    // The form's caption as the answer writes it, and the saved message of a split answer.
    std::string SavedCaption() const;
    std::string SavedMessage() const;
    // The answer of a failed save: rolled back, an error-log row, the message configured for the error.
    std::string SaveDataFailedAnswer(TSaveRequest& request, const std::string& message);
    // The access letter of a delete or cancel of the stored record from the roles' access document of the
    // form (none: the default role's empty letter); raises the workflow's refusal when the form's workflow,
    // or the request, does not allow it.
    std::string RemovalLetter(const std::string& form, const platform::TXMLDocument* access, double recordId,
                              bool cancel, bool requestAllows);
    // The error answer of a failed delete: rolled back, an error-log row, and (mapConstraint) the message
    // configured for a violated constraint.
    std::string RemovalFailedAnswer(const std::string& operation, const std::string& message,
                                    bool mapConstraint);
    // Binds `check` to the form and the stored record recordText, as a load reads it; its access letter.
    std::string StoredRecordLetter(TKMVDataObj& check, const std::string& form,
                                   const std::string& recordText);
    // An attachment operation's frame: names checked, the action engine, the stored record's letter in
    // tcstr; `work` gets the form's table stem (schema and form name).
    std::string AttachmentCall(TKMVTStructOp operation, const std::string& S,
                               const std::function<std::string(const std::string&)>& work);
    // Storing and removal of attachments: the letters that may (besides the default role's empty one), the
    // refusal, and the provider's operation whose text becomes the answer's message.
    using TStoredFilesCall = std::string (TQoProvider::*)(const std::string&, const std::string&,
                                                          const std::string&);
    std::string StoredFilesCall(TKMVTStructOp operation, const std::string& S, const std::string& letters,
                                const char* refusal, const TStoredFilesCall& call);
    // The session user is named by an open task of the record (that task, when taskId is given).
    bool HoldsOpenTask(const std::string& form, double recordId, const std::string& taskId = "");
    // The workflow mail with the print dispatcher's attachments; raises when it was not sent.
    void SendWorkflowMail(const std::string& project);
    // Runs the structure's actions and scripts whose apply is `apply`, as event `event`.
    void RunLoadActions(const std::string& apply, const std::string& event, bool formLoad);
    // LoadData's and LoadDataFromHTML's binding, access letter, action engine and values; the record id.
    double BindForLoad(const std::string& sxml);
    // The error result of a load, with its error-log row.
    std::string LoadFailedAnswer(const std::string& message);
    // ---- approval workflow operations
    // Binds the request's form from its stored definition, with its action engine (dbCall, act).
    void BindWorkflowForm(const std::string& form);
    // The access letter of the stored record recordId (the form's when <= 0) for the session's user; raises
    // for a user without an access document.
    std::string StoredRecordLetter(const std::string& form, double recordId);
    // The error answer of a workflow operation: an open database transaction rolled back, and the message
    // configured for a violated constraint in place of the message.
    std::string WorkflowFailedAnswer(const std::string& message, bool asXml);
    // Verifies the signed action link of the request (its "enc") for the form, record, action and the
    // recipient usrname, then makes the recipient the acting user; raises the refusal otherwise.
    void ActForLinkRecipient(const platform::TXMLNode& root, const std::string& form, double recordId,
                             const std::string& actname);
    // Raises "Workflow action not allowed at this level" unless lno, elno and dlgusr are the record's
    // pending level, the level enabled for the acting user and his acting for a delegator.
    void CheckActionLevel(const std::string& form, double recordId, int lno, int elno, bool dlgusr);
    // The save once more of a saved record its workflow changed (the workflow approval save).
    void SaveForWorkflowChange();
    // Traces the request (secrets masked) between empty lines.
    void TraceRequest(const std::string& xml);
    platform::TXMLDocument delrowsCopy_;  // the deleted rows the record store keeps for the save
    // ---- choices and searches
    struct ChoiceCell;
    std::vector<ChoiceCell> ChoiceCells(TXDS& ds, const std::vector<std::string>& columns,
                                        const std::string& colMap);
    // The form field that column fills when a choice of the current field is taken; null when none.
    TFld* LinkedField(const std::string& column) const;
    // A macro value of the parser or the form, written as a literal of its type letter.
    choicesql::TMacroValue MacroValue(const std::string& value, const std::string& typeLetter);
    // Pages and search attributes of a search request: pageno, pagesize (integers) into the session.
    void ReadPaging(bool emptyPageSizeKept);
    // GetSearchResult and AutoGetSearchResult.
    std::string SearchFieldPickList(TKMVTStructOp operation, const std::string& s, const std::string& sxml);
    // AutoGetSearchResultNew and GetMultiSelectValues.
    std::string PickListSearch(TKMVTStructOp operation, bool multi, const std::string& s,
                               const std::string& sxml);
    std::string PickEnvelope(const char* key, TFld& f, const std::string& fname, const std::string& text,
                             const std::string& cond);
    std::string PickRows(const std::string& field, TXDS& ds, int displayColumn, bool sourceKey, bool multi);
    std::string PickEnvelope(TFld* f, const std::string& fname, const std::string* idupdate, TXDS* query,
                             const std::function<void()>& run);
    void Trace(const std::string& line) const;
    // A fixed line: its text is made only when the trace keeps it.
    void Trace(const char* line) const;
    bool Tracing() const;
    // Traces prefix + text with its secret values masked; the masking is skipped when the line would go
    // nowhere.
    void TraceMasked(const std::string& prefix, const std::string& text) const;
    int64_t started_ = 0;
};
