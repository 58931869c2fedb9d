#pragma once
// The form data object of one service call (or one task action of the process engine): it binds one
// stored form to a transaction controller, owns the action engine whose events it answers, pours the
// client's submitted values into the transaction, works out the user's access letter for the form from
// the role's transaction controls, and renders the form's data and the result nodes as the form-data
// JSON that web clients read.
//
// The form is always bound from its stored definition: a structure XML that a client sends is read only
// for the field lists of the quick paths, whose names must be fields of the stored form.
//
// One object serves one call on the calling thread; nothing here is shared between calls.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/StringList.h"
#include "platform/Xml.h"
#include "services/ActionTaskNodes.h"

class TDBManager;
class TQoProvider;
class TDbCall;
class TDoCoreAction;
class TXDS;
class TKMVCommonObj;
class TEVAL;
class TGeneralFunctions;
struct TConnection;
struct TFld;
struct TFieldRec;
struct TFrm;
struct TPopgrid;
using pConnection = TConnection*;

// The access of the session's roles on a form, read ahead of its check with the form's definition
// (TKMVDataObj::ReadFormWithAccess).
struct TAccessAhead {
    std::optional<platform::TXMLDocument> access;  // as the provider's CheckStructureAccess answers it
};

class TKMVDataObj {
public:
    TKMVDataObj();
    // Frees the controller first, then the action engine.
    ~TKMVDataObj();
    TKMVDataObj(const TKMVDataObj&) = delete;
    TKMVDataObj& operator=(const TKMVDataObj&) = delete;

    // ---- the call's objects, set by the caller (not owned)
    TDBManager* dbm = nullptr;
    TQoProvider* QoProvider = nullptr;
    pConnection connection = nullptr;
    TKMVCommonObj* KMVCommonObj = nullptr;  // absent for the process engine's task actions

    // ---- owned objects
    std::unique_ptr<TDbCall> DbCall;  // the controller of the bound form
    std::unique_ptr<TDoCoreAction> act;

    // ---- call state
    std::string jsonstr;            // the result under construction
    std::string VisibleDCs;         // the DCs the client displays
    platform::TXMLDocument XMLDoc;  // the call's request (shared with the caller)
    bool MakeMemVarNode = true;     // GetJSON appends the memory-variable node
    bool FormLoadingAct = false;    // the form-load actions are running
    bool depCall = false;           // dependent-field call: the newer submission skips empty values
    bool ChangeDCCap = false;       // DC captions with braced variable names are resolved
    bool FastDataFlag = false;      // quick mode, copied into the session and the validator
    bool DataSubmitSort = true;     // the newer submission recomputes the DC start indexes
    std::string FormLoadFldList;    // fields loaded with the form
    int32_t existing_gridrows = 0;  // grid rows the client already holds
    bool LoadDataByAction = false;  // an action or script loaded a record
    bool RefreshGrid = false;       // the grid renderer renders every row again
    bool imagefromdb = false;       // images live in the database
    std::string TransAccess;        // the access letter CheckForAccess found ("n", "v", "e", "d")

    // ---- binding
    // Binds the stored form `transid`. A structure given as a document (preferred) or as text is read
    // only for its quick-path field lists ("wsflds", "nonsaveflds" of its first child element); a name
    // there that is no field of the stored form raises "Field <name> is not in form <transid>".
    void CreateAndSetDbCall(const std::string& transid, const std::string& sxml,
                            const platform::TXMLDocument* StructXml);
    // Binds the stored form `transid` over a definition limited by act ("fload" a form load, "dep"
    // dependent values, "dcload" one DC, empty a data load) to the listed fields, the visible DCs and the
    // fill grids (items "dc<n>`<grid>") of the quick paths. The definition is always the stored one; a
    // name in fldlist, fglist or fillgriddc that is no field, fill grid or DC of it raises "Field <name>
    // is not in form <transid>", and a form without a stored definition "TStructure [<transid>] not
    // available...". A caller that has read the stored definition already passes it as `read`, so that it
    // is not read again.
    void CreateAndSetDbCall(const std::string& act, const std::string& transid, const std::string& fldlist,
                            const std::string& visibleDCs, const std::string& fglist,
                            const std::string& fillgriddc, const platform::TXMLDocument* read = nullptr);
    // Raises "Field <name> is not in form <transid>" for a name of the quick-path lists that is no field
    // (fldlist), DC or fill grid (fglist items "dc<n>`<grid>", fillgriddc) of the form definition.
    static void CheckSelectedNames(const platform::TXMLDocument& definition, const std::string& transid,
                                   const std::string& fldlist, const std::string& fglist,
                                   const std::string& fillgriddc);
    // The same for an API caller; the stored definition runs through the field-dependency analysis
    // first, and a form without one raises "TStructure [<transid>] not available...".
    void CreateAndSetDbCallForAPI(const std::string& transid, const std::string& sxml,
                                  const platform::TXMLDocument* StructXml);
    // Creates the action engine for the bound form (or for none) and connects its fifteen events.
    void CreateActionObj(const std::string& transid, const std::string& stype);
    // The user's access letter for form sname; empty for a user of the default role. Raises "User does
    // not have access to this structure..." when none of the user's roles grants the form.
    std::string CheckForAccess(const std::string& sname);
    // CheckForAccess in two steps, for a call that takes the letter of several records of one form: the
    // roles' access document of form sname (none for a user of the default role; the same refusal), and
    // the letter of such a document on the form's current values (none: the default role's empty letter).
    std::optional<platform::TXMLDocument> ReadAccess(const std::string& sname);
    std::string AccessLetter(const platform::TXMLDocument* access);
    // While the provider keeps structures (TQoProvider::TKeepStructures): form sname's definition kept
    // for the bindings of the scope and the roles' access on it, read together (one round trip where the
    // connection pipelines them); none for a user of the default role, whose check reads nothing, or when
    // they could not be read together (the binding and the check then read each as before).
    std::optional<TAccessAhead> ReadFormWithAccess(const std::string& sname);
    // ReadAccess taking the access read ahead, when there is one: the same answer and the same refusal.
    std::optional<platform::TXMLDocument> ReadAccess(const std::string& sname, const TAccessAhead* ahead);
    // Registers the request's "globalvars" children in the form's parser (or in `parser`); reserved names
    // are ignored.
    void RegisterGlobalVars();
    void RegisterGlobalVars(TEVAL& parser);
    // True for a variable the client may not set (record ids, folders, service addresses).
    bool IsReservedClientVariable(const std::string& name) const;

    // ---- transaction controls
    // Kind "t": the access letter of the controls in doc; any other kind: their SQL condition for sname.
    std::string GetTransControlString(const std::string& stype, const std::string& sname,
                                      const platform::TXMLDocument* doc);
    // True when the access letter of `access` (AccessLetter) evaluates a test on the form's values; false
    // for no document, an empty one, or controls without a test, whose letter the document alone gives.
    bool AccessTestsValues(const platform::TXMLDocument* access);
    // The formula test of one control ("" for operators without one).
    std::string ConvertToExprg(const std::string& f, const std::string& d, const std::string& op,
                               const std::string& value, const std::string& upper);
    // The SQL condition of one control, its field as the placeholder "$$<field>$$".
    std::string ConvertToCondStr(const std::string& f, const std::string& d, const std::string& op,
                                 const std::string& value, const std::string& upper);
    // The strictest letter of the tests that hold; "d" when none does. The bound form's parser is asked
    // only for a test there is.
    std::string GetTransControl(const platform::TStringList& exprs, const std::string& letters);
    // The SQL conditions joined by " and ", with qualified columns and resolved references.
    std::string FrameCondStr(const platform::TStringList& conds, const platform::TStringList& lines,
                             const std::string& sname);

    // ---- client value submission
    void SubmitClientValuesToSD();
    void SubmitClientValuesToSD_New();
    void SubmitClientValuesToSDForPEG();
    void SubmitClientValuesToSD_ForKeyValueSave();
    // Registers the stored values of one row of one DC as parser variables.
    void RegisterActiveRowValues(int32_t FrameNo, int32_t RowNo);
    // The highest grid row number a client may name: kRowGapLimit past the rows the bound store and
    // `requestValues` more values can hold (a client's row is also never negative: the store marks a deleted
    // row so). A grid is rendered up to its highest row, so a row far past its rows would make the grid, and
    // every answer about it, that large; a request may leave rows out (a pop grid's rows of one parent row
    // are numbered across the whole pop grid), so gaps are taken up to the limit.
    static constexpr int64_t kRowGapLimit = 100000;
    int64_t ClientRowLimit(size_t requestValues) const;
    // Raises "Row number <rowText> of <what> is not valid." for a client's row that is negative or past
    // `limit` (a ClientRowLimit).
    static void CheckClientRow(int64_t row, int64_t limit, const std::string& rowText,
                               const std::string& what);

    // ---- form-data JSON: assembly, DC and field nodes
    std::string GetJSON();
    void EndDataJSON();
    void DCToJSON(int32_t DCNumber, int32_t RowCount);
    void DCToJSON(int32_t DCNumber, int32_t RowCount, int32_t ActRow);
    void DummyDCNodeToJSON(int32_t dcnumber, int32_t rowcount, const std::string& s);
    // dcnumber is the DC's position in the form's DC list (from 0).
    std::string DummyDynamicDCNodeToJSON(int32_t dcnumber, int32_t rowcount, const std::string& s);
    void GetQopRecid(int32_t FrameNo, int32_t RowNo);
    void GetQopRecid(int32_t FrameNo);
    void QopRecidToJSON(int32_t FrameNo, int32_t RowNo, double RecordId);
    void FieldToJSON(TFld* fd, TFieldRec* frec, int32_t rno);
    // frec: value, row and id separated by the grave accent.
    void FieldToJSONNew(TFld* fd, const std::string& frec, int32_t rno);
    void LoadDataFieldToJSON(TFld* fd, TFieldRec* frec);
    std::string DropDownToJSON(TFld* fd, std::string& dpm);

    // ---- result nodes
    void CreateMessageNode();
    void CreateFormControlNode();
    void CreateCommandNode();
    void CreateAttachmentNode();
    void CreateWorkflowNode();
    void CreateMemVarNode();
    // The approval history query of a database kind; "mariadb" reads as "mysql", "access" as "ms sql".
    static std::string WorkflowHistorySql(const std::string& kind, const std::string& transid,
                                          const std::string& recordid);

    // ---- grids, popup grids and dependents (each row renderer answers StartIndex + FieldCount of the DC)
    int32_t GridToJSON(int32_t FrameNo, bool WithDropDown, bool OnlyChanged, int32_t actrow);
    // The value records of a DC's fields by row, from one walk over the fields' value lists.
    struct TGridCells {
        int32_t count = 0;              // the DC's rows as TStoreData::RowCount counts them
        size_t width = 0;               // the DC's fields
        std::vector<TFieldRec*> cells;  // field k of row r at r * width + k; rows 0 .. Rows()
        int32_t Rows() const { return width ? static_cast<int32_t>(cells.size() / width) - 1 : 0; }
        // The record of field k on row r as TStoreData::GetFieldRec finds it; null when the walk found none.
        TFieldRec* At(int32_t r, size_t k) const {
            return r >= 1 && r <= Rows() ? cells[static_cast<size_t>(r) * width + k] : nullptr;
        }
    };
    // Rows 1 .. limit of DC FrameNo, or with limit -1 rows 1 .. max(count, 1).
    TGridCells GridCells(int32_t FrameNo, int32_t limit) const;
    // GridToJSON over the DC's records as `grid` holds them (made by GridCells(FrameNo, -1) since the last
    // change of the store).
    int32_t GridToJSON(int32_t FrameNo, bool WithDropDown, bool OnlyChanged, int32_t actrow,
                       const TGridCells& grid);
    int32_t GridToJSONNew(int32_t FrameNo, bool WithDropDown, bool OnlyChanged);
    int32_t LOadDCToJSON(int32_t FrameNo);
    int32_t LoadDCToJSONNew(int32_t FrameNo);
    int32_t LoadSubGridToJSON(int32_t FrameNo);
    void PopDCToJSON(int32_t dcnumber, int32_t rowcount);
    int32_t PopGridToJSON(TPopgrid* PopGrid, int32_t RowNo, bool WithDropDown);
    void GridDependentsToJSON(const std::string& GridDependents);
    void GridDependentsToJSON(const std::string& GridDependents, TFrm* fm);
    void GridDependentsToJSON(const std::string& GridDependents, const platform::TStringList& depflds);
    void QuickChangeHasDataRowStatus(TFrm* fm);

    // ---- image fields
    // Makes the picture of image field fd available in the start folder and appends the field's node to
    // its DC. SrcImgDet: empty, or the image table and the record id; rowstring "0" outside grids. File
    // and folder names from values and variables must be plain names: others are refused (traced and
    // logged) and give no file.
    void ImageFieldToJSON(TFld* fd, const std::string& SrcImgDet, TFieldRec* frec,
                          const std::string& rowstring);

    // ---- must-load fields, DC refresh
    // The must-load list: the names of qop_mustloadfields, those of qop_mustloadfieldswithdep with their
    // field dependants, and the master fields of the form's master-detail relations, each followed by ",".
    std::string GetMustLoadFields();
    // Reads the must-load fields of record recid (a number), one query per DC, into the DCs' JSON.
    void GetMustLoadFieldValues(const std::string& mustloadflds, const std::string& recid);
    // Recomputes DC FrmNo and renders every value it holds.
    void RefreshDC(int32_t FrmNo);
    // Sets the DC's HasDataRows when its row 1 is marked valid and switches its node's "hasdatarows".
    void ChangeHasDataRowStatus(TFrm* fm);

    // ---- grid rows a web client deleted and changed
    // Takes "delrows" out of the request and registers its rows as deletions in the store; the attachment
    // files of each deleted row are deleted from the attachment folder (bare names only).
    void RemoveDeletedWebRowsFromStoreDate();
    // Takes "changedrows" out of the request into the validator's changed-row lists.
    void CreateChangedRowsList();
    // Adds the direct dependants of field fname (the definition's a58 list) to flist, each once.
    void GetDepentendFldList(const std::string& fname, platform::TStringList& flist);
    // Records row rowno of DC dcno as changed.
    void UpdateChangedWebRowsList(int32_t dcno, int32_t rowno);
    // The detached "changedrows" element into the changed-row lists (row numbers trimmed).
    void FillChangedWebRowsList(const platform::TXMLNode& node);
    static platform::TXMLDocument LoadXMLFromWide(const std::string& xml);
    // The server's attachment folder: qopimageserver and qopimagepath, each ended with a delimiter.
    std::string DefaultAttachmentFolder() const;

    // ---- the action engine's events
    std::string SaveFromAction();
    std::string LoadDataInAction(const std::string& s, platform::TXMLNode n);
    std::string OpenDataInAction(const std::string& s, platform::TXMLNode rnode);
    std::string PageDataInAction(const std::string& s, platform::TXMLNode rnode);
    void SetValueInAction(platform::TXMLNode n);
    void DoFillInAction(platform::TXMLNode n);
    std::string DeleteDataInAction();
    std::string CancelDataInAction();
    std::string PostIviewFromAction(platform::TXMLNode n);
    void CopyCSVToDCInAction(const std::string& Filename, const std::string& transname,
                             const std::string& hline, const std::string& seperator,
                             platform::TStringList& Csflist);
    std::string SetValueForScript(const std::string& FieldValues);
    std::string CancelDataForScript(const std::string& trnsid, const std::string& rcdid,
                                    const std::string& rem);
    std::string CancelDataForAction(const std::string& rem);
    std::string LoadDataInScript(const std::string& s, const std::string& pFieldValues);
    std::string DeleteDataInScript(const std::string& trnsid, const std::string& rcdid,
                                   const std::string& showresult);
    // The request's iview parameters ("varlist" row: "iviewparams", or the parameters of
    // "SQL_editor_paramsql" typed from dez_iviewparams); true when it names some (ivParamList set).
    bool GetIviewParamList(const platform::TXMLDocument& document);
    // "<param>~<type letter>" items joined by "," for the parameters of sql listed for iview iname.
    std::string GetIviewParamTypes(const std::string& iname, const std::string& sql);
    // The parser's load-and-save event: reloads and saves record pRecordid of form pTransid.
    std::string LoadAndSave(const std::string& pTransid, const std::string& pRecordid);

    // ---- digital signature
    // Sends the printed document FileName of print document PrintDocName of form TransId for signature:
    // copied into the first signer's signature folder, one tracking row per configured signer, the first
    // signer's mail and SMS; the action engine's DSignStatus "withdraw" or "overwrite" removes a document
    // sent before. Empty on success or when nothing is configured, else the failure's message.
    std::string UpdateDigiSign(const std::string& TransId, const std::string& PrintDocName,
                               const std::string& FileName);
    // The mail address of a user (trimmed), empty when the user is unknown.
    std::string getusermailid(const std::string& username);

private:
    // ---- fields, in declaration order
    std::unique_ptr<TDbCall> dbresave;
    std::string atnode, wfnode, DataFilledDcs, dbTransid, DSignStatus, ivParamList;
    bool msgnode_created = false, IsImpFromCSVToDC = false;
    platform::TXMLDocument boundDefinition_;  // the definition the controller was built from, when handed

    TGeneralFunctions& G() const;
    void Trace(const std::string& line) const;
    // A fixed line: its text is made only when the trace keeps it.
    void Trace(const char* line) const;
    struct TTransControls;  // the tests, letters and conditions of an access document's controls
    TTransControls ReadTransControls(const platform::TXMLDocument& doc);
    // The docname/docuser object of a document sent before (tracking rows exist), else empty.
    std::string CheckFileExistence(const std::string& TransId, const std::string& DocName);
    // Deletes a sent document's file and its tracking rows.
    void RemoveDSignDocument(const std::string& TransId, const std::string& DocName);
    // The folder of signer `user` for form TransId under the signature folder; refuses names that are
    // not bare names.
    std::string SignatureFolderOf(const std::string& TransId, const std::string& user) const;
    // A form field's value for the signature flow.
    std::string GetDSignValue(const std::string& name) const;
    // The controller bound to transid from the stored definition (or, when given, from definition).
    void BindController(const std::string& transid, const platform::TXMLDocument* definition);
    // The structure a client sent: the document, else the parsed text, else none.
    platform::TXMLDocument ClientStructure(const std::string& sxml,
                                           const platform::TXMLDocument* StructXml) const;
    // Checks the quick-path field lists of a client's structure against the bound form.
    void CheckQuickPathFields(const platform::TXMLDocument& structure) const;
    // The stored definition of transid (`read` when the caller has read it); raises "TStructure
    // [<transid>] not available..." without one.
    platform::TXMLDocument StoredDefinition(const std::string& transid,
                                            const platform::TXMLDocument* read = nullptr) const;
    // The submission steps the four members share; `member` picks the differences.
    enum class TSubmitKind { Direct, Quick, ProcessEngine, KeyValue };
    void SubmitValues(TSubmitKind member);
    std::string GetDynamicDCCaption(const std::string& caption);
    std::string MemVarsToJSON(TEVAL& parser);
    // Finishes one of the engine's nodes (drops its last ",", adds closing) and appends it; a node that
    // collected nothing is emptied instead.
    void CloseEngineNode(std::string& node, const char* opening, const char* closing);
    // Appends a result node by the appending rule ("*$*" first when the result is not empty).
    void AppendNode(const std::string& node);
    // The opening of one DC node (name, caption, rows, changes), without "t" and what follows.
    std::string DCNodeHead(int32_t DCNumber, const std::string& caption, int32_t rows,
                           const std::string& changes) const;
    // One field node as the three field renderers write it.
    struct TFieldNode {
        TFieldNode(TFld* f, std::string_view v, std::string_view r) : fd(f), value(v), row(r) {}
        TFld* fd;
        std::string_view value, row, type,
            mr;  // the writer's or the field's, alive while the node is appended
        std::string id, oldid, dpm, items;
        bool rowIsNumber = false;  // the row is the renderer's own decimal text: nothing in it to escape
    };
    // The field's DC, opened with rno rows when it has no text yet; null for a popup DC without data rows.
    TFrm* FieldDC(const TFld& fd, int32_t rno);
    // The same, traced with the field's name and row.
    TFrm* OpenFieldDC(const TFld& fd, int32_t rno, const std::string& name, std::string_view row);
    TFrm* OpenFieldDC(const TFld& fd, int32_t rno, const std::string& name, int32_t row);
    // A stored value, numbers formatted for the field (into formatted, which the answer then views).
    std::string_view NumberValue(TFld* fd, const TFieldRec& frec, std::string& formatted);
    // Appends the node and then its drop-down items.
    static void AppendFieldNode(std::string& out, const TFieldNode& n);
    // True when trace lines go somewhere (lines are not built otherwise).
    bool Tracing() const;
    // False for a user of the default role (no access to read); else the quoted role list made afresh.
    bool PrepareRoleList();
    // The "mr" value of a select field; useCopy: the session's copy-transaction switch counts.
    std::string_view MultiRowFlag(const TFld& fd, bool useCopy) const;
    // The dependents of kind "f" of a field, joined by ",".
    std::string FieldDependents(const TFld& fd) const;
    // The value of the entry "DC<n>" of a DC list (ins_del_rows, subgrid_del_recid_list), its last "," cut.
    static std::string DCListText(const platform::TStringList& list, int32_t DCNumber);
    // For a grid DC: the "hasdatarows" key (a "validrow" of "T" on row 1 marks the DC first).
    void AppendHasDataRows(TFrm& fm, std::string& out);
    // The record-id items of DC FrameNo; rows: its highest stored row number, or -1 to count it here.
    void QopRecidsToJSON(int32_t FrameNo, int32_t rows);
    // One record-id item, the id's text as given.
    void AppendRecid(int32_t FrameNo, int32_t RowNo, std::string_view id);
    // The rows of a DC of a loaded record, recomputed as they are rendered (quick: the quick paths' rules).
    int32_t LoadDCRows(int32_t FrameNo, bool quick);
    int32_t GridCellsToJSON(int32_t FrameNo, bool WithDropDown, bool OnlyChanged, int32_t actrow,
                            const TGridCells& cells);
    // The quick-path rendering of a dependent field: every live row of a grid field, row 1 otherwise.
    void QuickDependentToJSON(TFld* fd);
    // True for a bare file name; otherwise traces "Refused file name <name>" and writes the error log.
    bool PlainImageName(const std::string& name) const;
    // The master fields of the form's 'md' relations that quoted does not hold (added to it), each + ",".
    std::string GetMDRelationFields(std::string& quoted);
    // The DC node, record-id nodes and field nodes of a DC's rows read for must-load fields.
    void MustLoadRowsToJSON(TFrm* fm, TXDS& ds);
    // The detached "delrows" element into row deletions of the store.
    void SetDeletedRowsInStoreData(const platform::TXMLNode& node);
    // Deletes the files a deleted row's qopfile_ fields name, inside defaultFolder; never raises.
    void DeleteQopFileAttach(platform::TStringList& list, const std::string& defaultFolder);

    // ---- the event handlers' shared steps
    // Controllers the handlers replaced: kept until the data object goes, since the call's service
    // object and the engine may still point into them.
    std::vector<std::unique_ptr<TDbCall>> retiredCalls_;
    // A new controller bound to transid (from definition when given, else the stored definition).
    std::unique_ptr<TDbCall> NewController(const std::string& transid,
                                           const platform::TXMLDocument* definition = nullptr);
    // The engine works on the current controller's store and validator (none without a controller).
    void PointEngineAtController();
    // The current controller, when there is one, moves to the retired ones.
    void RetireController();
    // Makes the current controller one bound to form (the present one when it is bound to it).
    void BindCurrentTo(const std::string& form);
    // Runs work with call as the current controller and the call's access letter set aside; both are
    // put back afterwards, also on failure.
    std::string WithController(std::unique_ptr<TDbCall>& call, const std::function<std::string()>& work);
    // The access letter of form: the call's own form keeps its strictest letter, another form's is read
    // alone.
    std::string FormAccess(const std::string& form);
    // The letter a field's values are registered with in a parser.
    static char FieldTypeLetter(const TFld& fd);
    // The connection name of the handlers' database transactions.
    std::string ConnectionName() const;
    // The load handlers: find's record of form s loaded into the current controller; for another form on
    // a controller of its own for the call only (scriptDefinition: the definition it is bound from).
    std::string LoadRecordInto(const std::string& s, const platform::TXMLDocument* scriptDefinition,
                               const std::function<std::string()>& find);
    std::string FindRecordToLoad(const std::string& s, platform::TXMLNode n);
    std::string FindRecordToLoadInScript(const std::string& s, const std::string& pFieldValues);
    // The record of the current form with the key values; lowerCaseColumn: the answer's column is also
    // looked for in lower case.
    std::string FindRecord(const std::vector<actiontasks::TKeyValue>& values, const std::string& s,
                           bool lowerCaseColumn);
    // The open and page handlers' walk: every other computed field of the current form, registered,
    // answered as "<prefix><name>=<value>," and added to the engine's flist.
    std::string ComputedFields(const platform::TStringList& submitted, const std::string& prefix);
    // One set-value entry stored and registered; row and lastDC carry over between entries.
    void ApplySetValue(const actiontasks::TSetValueEntry& e, int& row, int& lastDC, const std::string& framed,
                       bool extendList, platform::TStringList& deps);
    // The refresh pass over the dependants of the set values.
    void RefreshDependants(const platform::TStringList& deps, const std::string& framed, int lastDC,
                           bool extendList);
    // The delete and cancel handlers: the controller made when there is none (bound to the engine's form
    // for "tstructs"), then idText's record removed from the current controller.
    void EnsureRemovalController();
    std::string RemoveRecord(const std::string& idText, bool cancel, const std::string& remarks,
                             bool flagFailure);
    // A ":" reference of a script argument resolved in the current controller's validator parser.
    std::string ScriptArgument(const std::string& text);
    // The script delete and cancel: on trnsid's own controller when given, else the current one.
    std::string ScriptRemoval(const std::string& trnsid, const std::string& idText, bool cancel,
                              const std::string& remarks);
};
