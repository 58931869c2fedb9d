#pragma once
// The form runtime of one open transaction: the form definition, the record store that holds the
// transaction's values and the formula parser that holds the current row's values as variables. Field
// entry and exit, field queries, refresh, pick lists, popup grids, field preparation, the checks of single
// fields and of the whole transaction, and the checking of SQL and expressions typed into definitions all
// run through it, without a screen.
//
// A failed check answers false and leaves its message in ErrorStr (with error_fieldname, error_row and
// error_value); exceptions carry malformed designer SQL, database and conversion errors.
//
// A validator belongs to one transaction object and runs on its thread.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "formula/uStoreView.h"
#include "models/uStructDef.h"
#include "platform/FormatSettings.h"
#include "platform/StringList.h"

class TGeneralFunctions;
class TQoProvider;
class TStoreData;

// Runs the fill grid of a frame; set by the transaction controller, skipped while unassigned.
using TExecuteFillGrid = std::function<void(int frmno)>;

// Settings of a field query; only the field CompanySQL, which nothing reads, refers to it.
struct TCompanySQL {
    std::string SQLText;
    bool AutoSelect = false, Refresh = false, Silent = false;
};
using PCompanySQL = TCompanySQL*;

class TValidate {
public:
    explicit TValidate(TQoProvider* QoPro);
    // A validator that works with the host's parser from the start (not owned): no parser of its own is
    // built only to be freed again.
    TValidate(TQoProvider* QoPro, TSorvoEVAL* hostParser);
    virtual ~TValidate();
    TValidate(const TValidate&) = delete;
    TValidate& operator=(const TValidate&) = delete;

    // ---- fields, in declaration order
    double IdValue = 0;      // id of the current field record (the record a source key refers to)
    std::string FieldValue;  // value of the current field and row
    std::unique_ptr<TXDS> WorkQuery;
    std::unique_ptr<TXDS> RepExpr;  // reusable expressions, made on first use
    std::unique_ptr<TXDS> FromList;
    std::unique_ptr<TXDS> fCheck;  // the table-wide duplicate check, made for each check
    PCompanySQL CompanySQL = nullptr;
    int32_t FieldIndex = -1;        // store position of the current field record; -1 when none
    int32_t LastRegisteredRow = 0;  // parent row RegisterRow registered last
    int32_t FCount = 0;
    TStoreData* StoreData() const { return fStoreData; }
    void SetStoreData(TStoreData* Value);
    std::string fSQLText;
    bool fAutoSelect = false;
    int32_t FrameNo = 0;  // frame of the field being validated
    bool fRefreshOnSave = false, fSilent = false;
    bool onsave = false;    // the parser variable onsave holds "s"
    bool TrimRows = false;  // grid rows failing the row-validity check are removed
    std::string FrameNames;
    platform::TStringList RowList;        // frame,row keys of SyncSubFormParentRows
    platform::TStringList ParentRowList;  // parallel to RowList: the parent row of each key
    platform::TStringList ParentList;     // binding values of the parent fields of a popup row
    double LastIdValue = 0;
    TQoProvider* qop = nullptr;  // not owned
    bool AutoVal = false;
    bool isonline = false;  // an online web session (set by whole-transaction validation)
    std::string SubTypeField = "*";
    std::string ErrorStr;
    bool Validation = true;    // the value checks at field exit run
    bool Loading = false;      // a transaction is being loaded
    bool forpicklist = false;  // parameter types come from the parser variables
    bool DeleteTrans = false;
    TSorvoEVAL* Parser = nullptr;  // owned while FreeParser is set
    TXDS* Query = nullptr;         // dataset of the field being worked on; a field definition's, not owned
    bool FreeParser = true;
    bool AutoAddToList = false;
    bool IsError = false;       // false when the last field check ended in a warning
    bool FromMap = false;       // values come from a posting map, a linked posting or an import
    int32_t ParentRowno = 0;    // parent row of the current field record
    int32_t SubFrameNo = 0;     // frame of the current field record
    int32_t ParentFrameNo = 0;  // frame of the parent row of a sub-form (RegisterRow)
    bool SubFormCall = false;
    bool ZeroValue = true;       // ZeroValue of the current field record; true when it has none
    TStructDef* sdef = nullptr;  // not owned
    std::vector<std::unique_ptr<TXDS>> QueryList;  // datasets of the parser's SQL callbacks
    std::string DynamicSQL;  // SQL text with placeholders handed to the next query opening
    TExecuteFillGrid ExecuteFillGrid;
    int32_t ValidRowPos = -1;          // store position of the row's validity record; -1 when absent
    int32_t CurRow = 0;                // row being exited
    int32_t ActualRowNo = 0;           // place of a popup row among the popup rows of its parent row
    pFld fld = nullptr;                // definition of the current field
    platform::TStringList ActualRows;  // row numbers of the popup rows of one parent row
    double starttime = 0;              // start of the current save, set by the owner
    std::string error_fieldname, error_row, error_value;
    bool InFrame = false;
    platform::TStringList chgrowdcs;  // "dc" + frame of each DC a web client changed rows in
    platform::TStringList chgrownos;  // parallel: the changed rows as quoted numbers, or "'*',"
    bool OnWebSave = false;
    bool DeleteRowOnError = false;
    std::string FldDependentFields;  // comma list of dependent fields collected for the web client
    std::string WarningMsg;
    std::string ivParamList;               // iview parameters, while an iview definition is checked
    platform::TStringList FillOnLoadFlds;  // fields whose fill runs on load
    bool FastDataFlag = false;
    bool NonDynamicFilterSQL = false;  // the next paginating open of a service call does not page
    bool FormLoadPrepareField = false;
    bool dependcall = false;
    bool FromADR = false;
    bool ForIviewDef = false;
    TXDS* XQuery = nullptr;  // the dataset the last query opening left as current; not owned

    // Frees the validator's own parser and works with the host's from now on (not owned).
    void UseParser(TSorvoEVAL* hostParser);

    // ---- current field, parser variables, captions
    void FillFieldValue(const std::string& FieldName, int rowno);
    void RegisterRow();
    void RegRow(int FrameNo, int RowNo);
    // RegRow for a row whose records the caller holds: cells[k] is the record of the DC's k-th field on the
    // row (as the store finds it), null where the store is to be asked. Same variables and values.
    void RegRow(int FrameNo, int RowNo, const std::vector<PFieldRec>& cells);
    std::string GetValue(const std::string& FieldName, int rowno);
    void RegisterAfterSave();
    std::string GetRelevantExpression(int PExpressionId);
    std::string GetFieldCaption(pFld fld, int rowno);
    void MarkUsedQuotedStr(pFld xfld);

    // ---- whole-transaction validation
    bool FillAndValidate(bool TrimEmptyRows);
    int GetRowValidity(int Frameno, int RowNo);
    void SyncSubFormParentRows();
    bool IsPopRowBound(int FrameNo, int RowNo);
    void RefreshNonSaveFields();

    // ---- pick lists and number formats
    bool ValidatePickList(pFld fd, const std::string& Value, int rowno);
    // Opens Q (which the field-marker substitution may replace, Q then holding the new dataset).
    TXDS* OpenPickListQuery(std::unique_ptr<TXDS>& Q, int RowNo, const std::string& fName,
                            const std::string& fValue);
    std::string ApplyDynamicFilter(const std::string& SQLText, const std::string& Value,
                                   const platform::TStringList* PickFields, int ColNo);
    static std::string DoubleFilterColons(const std::string& s);
    std::string FormatNumber(const std::string& s);
    std::string FormatNumber(const std::string& fieldname, const std::string& s);
    std::string FormatNumber(pFld tfld, const std::string& s);
    std::string FormatNum(const std::string& s, int wid, int dec);

    // ---- field entry and exit
    bool EnterField(const std::string& FName, int RowNo);
    bool ExitField(const std::string& FName, int RowNo, const std::string& FValue, double Id);
    void FillAutoGenValue(int RowNo);
    void QueuePostAutoGen(int RowNo);
    std::string EvaluateTaxRows(pFld xfld, int RowNo);
    void ChangeSequence(const std::string& sTransid, const std::string& FieldName, const std::string& Prefix);

    // ---- field queries and the parser's SQL callbacks
    void QueryOpen(TXDS& Q, int RowNo);
    // The field-query form: when the substituted text changed, Q is replaced by a new dataset (XQuery).
    void QueryOpen(std::unique_ptr<TXDS>& Q, int RowNo, const std::string& fName, const std::string& fValue);
    void AutoQueryOpen(std::unique_ptr<TXDS>& Q, int RowNo, const std::string& FName,
                       const std::string& fValue);
    std::string GetParamDataType(const std::string& Name);
    void ReplaceSQLParams(TXDS& Q, int RowNo);
    void ReplaceFieldSQLParams(std::unique_ptr<TXDS>& Q, int RowNo, const std::string& fName,
                               const std::string& fValue);
    std::string ReplaceProcParams(const std::string& SQL);
    void OnFireSql(const std::string& SQLName, const std::string& SqlText);
    void SQLGETValue(const std::string& SQLName, const std::string& FieldName, std::string& ResultStr);
    void OnFindRecord(const std::string& SQLName, const std::string& SearchField,
                      const std::string& SearchValue, std::string& resultstr);

    // ---- popup grids
    bool FillPopup(int FrmNo, int rowno);
    bool FillPopupAll(int FrmNo, int rowno);
    bool PopupAutoFill(pPopgrid PopGrid, int rowno);
    void CopyAutoFillResult(TXDS& Q, pPopgrid PopGrid);
    void RefreshPopupRows(int FrmNo);

    // ---- field preparation and drop-downs
    PFieldRec PrepareField(pFld xfld, int RowNo);
    PFieldRec LoadDropDown(pFld xfld, PFieldRec frec);
    PFieldRec EvalExpression(pFld xfld, PFieldRec frec);
    void RefreshDropDownDependents(pFld xfld, int RowNo);

    // ---- definition SQL and expression checks (of editor fields)
    bool CheckEditorSQL(const std::string& TransId, const std::string& FieldName, const std::string& SQLText);
    bool CheckEditorExpression(const std::string& TransId, const std::string& FieldName,
                               const std::string& Expression);

    // ---- field value checks
    bool ValidateFieldValue(int rowno);
    bool CheckFieldWidth();
    bool IsDuplicateInTable(int rowno);
    bool IsUniqueInGrid(int rowno);
    std::string RuleMessage(const std::string& msg, int rowno);
    bool IsFieldEmpty(pFld xFld, int rowno);
    bool EmptyCheck(pFld xFld, int rowno);
    bool FieldParentsBound(pFld xfld, int rowno);

    // ---- field refresh
    std::string RefreshField(const std::string& fname, int rowno);
    std::string RefreshField(pFld xfld, int rowno, bool depcall);
    std::string RefreshAutoGen(TXDS& ModTable, const std::string& FldName, const std::string& NewValue);

    // ---- field preparation for web clients
    std::string Prepare_Selected_Field(pFld xfld, const std::string& visibleDCs, int RowNo);
    std::string Prepare_Selected_Field(pFld xfld, int RowNo, const std::string& fval);

    // ---- popup parent rows
    void GetParentValue(int frmno, int rowno, const std::string& pFields, platform::TStringList& sList);
    void GetPopRowParentValue(int frmno, int rowno, const std::string& pFields);
    std::string GetActualRows(int frmno, platform::TStringList& PList);
    bool IsParentFieldsBound(int FrameNo, int Rowno);
    void GetParentActiveRow(int RowNo, int Popindex);
    int GetParentActiveRowNo(int RowNo, int Popindex);
    void DeleteDetailRows(int frmno, int RowNo);
    void DeletePopRows(int PopFrmNo);
    void SubmitParentValues(int RowNo);
    void UpdatePopParentChanges(pFld fd, const std::string& v, const std::string& ov, int rowno);
    int GetActualRowNo(int RowNo, int PopIndex);

    // ---- session access (the session of the provider given to the constructor)
    TGeneralFunctions& G() const;
    void Trace(const std::string& s) const;
    // An error-log line of this unit for the routine.
    void LogError(const std::string& routine, const std::string& message) const;
    // A new dataset of the provider's session.
    std::unique_ptr<TXDS> NewDataset() const;

private:
    TStoreData* fStoreData = nullptr;  // not owned

    // ---- helpers of the current field, pick lists, entry and exit, queries and value checks
    // A number as SQL text: the value without thousands separators when it reads as a number, else "0".
    std::string NumberChecked(const std::string& value) const;
    bool IsNumericName(const std::string& Name);
    // The text that replaces a value or list placeholder of the general or the field-query form.
    std::string PlaceholderValue(const std::string& name, int RowNo, bool fieldForm);
    std::string ListValue(const std::string& name, int RowNo, bool fieldForm);
    // Replaces the brace placeholders; `inserted` receives the spans of the inserted values.
    std::string SubstituteBraces(const std::string& text, int RowNo, bool fieldForm,
                                 std::vector<std::pair<size_t, size_t>>& inserted);
    // Fills the procedure-call arguments outside the given spans of inserted values.
    std::string ReplaceProcParams(const std::string& SQL,
                                  const std::vector<std::pair<size_t, size_t>>& inserted);
    void BindParams(TXDS& Q, int RowNo, bool lineBreaks, bool parserTypes);
    void PaginateAndOpen(TXDS& Q, bool serviceRule, bool trace);
    // How a field, auto-fill or pick-list query binds and opens: values with a blank before each line
    // break, parameter types from the parser, the service's paging rule whatever the session is, a trace.
    struct OpenRules {
        bool lineBreaks, parserTypes, serviceRule, trace;
    };
    void OpenFieldQuery(std::unique_ptr<TXDS>& Q, int RowNo, const std::string& fName,
                        const std::string& fValue, const OpenRules& rules);
    // The session's number format (its decimal and thousands separators), a number text read with it
    // (thousands separators and stray characters dropped; a number written with an exponent, in either
    // case, read as it stands), and a written number shaped to dec decimals.
    // The record is kept and only its two separators are refreshed per call: the number conversions read
    // nothing else, and copying the whole settings record per value was most of a number's formatting.
    const platform::TFormatSettings& NumberFormat() const;
    mutable platform::TFormatSettings numberFormat_;
    // RegRow's variables: the parser position each field's variable had (by field index), and
    // "activerow"'s; each is checked against the name before it is used.
    void RegisterRowVars(int FrameNo, int RowNo, const std::vector<PFieldRec>* cells);
    std::vector<int> rowVarAt_;
    int activeRowAt_ = -1;
    double NumberOfText(const std::string& s) const;
    std::string ShapeDecimals(const std::string& written, int dec) const;
    // Whether a number text is written with an exponent or begins so ("1.5e2", "1E-9", "2e"), which
    // NumberOfText reads as it stands; v written in fixed notation with dec decimals, in plain decimals
    // where its whole digits are more than wid.
    bool HasExponentMark(const std::string& s) const;
    std::string WrittenFixed(double v, int wid, int dec) const;
    // The field's caption ("~" written as blanks; the hint when it has none), without a row.
    static std::string CaptionText(pFld f);
    // Value checks: a number text that reads as 0 (false for no number), the outcome of a validate or
    // rule expression's result, the evaluation of one such expression (true when it fails the field), and
    // a grid field's rule message named prefix + field name in place of the standard text.
    bool ReadsAsZero(const std::string& value) const;
    enum class TOutcome { Pass, Fail };
    TOutcome ExpressionOutcome(const std::string& result, int rowno);
    bool ExpressionFails(int handle, const std::string& traceText, int rowno);
    std::string RuleOr(const std::string& prefix, const std::string& standard, int rowno);
    // Entry and exit: the field's parser variable, the invalid-selection message ("selection" or
    // "Selection"), the field's prepared expression (true when it gave FieldValue), the opening of a
    // field's query for entry, whether a value is the one located in a column, and the select, pick-list,
    // list and fill steps of EnterField (false, or Reject, with ErrorStr set when the value is refused).
    void RegisterField(pFld f, const std::string& value);
    std::string InvalidSelection(const std::string& value, pFld f, int rowno, const char* word = "selection");
    bool EvaluateExpression(bool markQuoted);
    void OpenFieldDataset(pFld f, int RowNo, const std::string& fValue);
    bool ListedIn(platform::TClientDataSet& rows, int col, const std::string& value);
    bool SelectFromQuery(int RowNo, bool replaceable);
    // On a save, the rows of the current field's list that hold FieldValue in its source column, read in
    // place of the whole list where they answer every check of the value as the whole list would; null
    // where the whole list is read. ValueRowsOf gives those rows of a field read for `value` last.
    TXDS* OpenValueRows();
    TXDS* ValueRowsOf(const TFld* f, const std::string& value) const;
    // The dataset that reads field f's rows for `value` (kept per field, set but not opened); null where
    // the whole list is read instead.
    TXDS* ValueRowsFor(const TFld& f, const std::string& value, double idValue);
    // The reads of those rows that the walk makes next, after field `from`: the header's select fields
    // after it, up to the first grid, for the values the store holds now, as their datasets hand them to
    // the driver. A read made for another value, or after another statement, runs when it is made.
    std::vector<db::IDbConnection::AheadStatement> ValueRowReadsAfter(const TFld& from);
    // The rows of a select field's list read for one value on a save, per field.
    struct TValueRows {
        std::unique_ptr<TXDS> rows;
        std::string list;   // the text of the list they were read from
        std::string value;  // the value they were read for; empty while they hold none
    };
    std::map<const TFld*, TValueRows> ValueRows;
    bool SelectFromPickList(int RowNo, bool replaceable);
    bool SelectFromList(int RowNo, bool replaceable);
    enum class TFill { Done, Accept, Reject };
    TFill FillFromLink(const std::string& FName, int RowNo, bool replaceable, bool& changed);
    // The formula dataset "Expr_" + SQLName, null when none; FormulaResult also checks its statement.
    TXDS* FormulaQuery(const std::string& SQLName) const;
    TXDS* FormulaResult(const std::string& SQLName);

    // ---- helpers of whole-transaction validation, popup grids, refresh and field preparation
    // (members added by the second half of the form runtime, kept in this block)
    struct BindingEntry {
        std::string name;
        bool numeric = false;
        double number = 0;       // the value as a number, for numeric fields
        std::string lowerValue;  // the value lower-cased, for the others
    };
    TPopgrid& PopGrid(int PopIndex) const;
    TPopgrid& PopGridOfFrame(int FrameNo) const;
    // The parent frame number written in the pop grid's Parent ("dc" + number, at most three digits).
    int PopParentFrame(const TPopgrid& pg) const;
    std::vector<std::string> ParentFieldNames(const std::string& pFields) const;
    // The entries of a binding list; numbers converted strictly, or leniently for the parent form.
    std::vector<BindingEntry> BindingEntries(const platform::TStringList& list, bool lenient);
    bool PopRowMatches(int frmno, int row, const std::vector<BindingEntry>& entries);
    // The parent row of a popup row; 0 when none.
    int FindParentRow(int RowNo, int Popindex);
    // Deletes the rows listed in ActualRows from frame frmno, the last first.
    void DeleteRowsOfList(int frmno);
    bool FirmBoundFill(int FrmNo, int rowno, bool allFields);
    // The record rule of the firm-bound fill: does the current record of Q match popup row `row`?
    bool PopRecordMatches(TXDS& Q, const TPopgrid& pg, int row);
    // Writes the current record of Q into popup row `row`: the result columns only, or every field of the
    // popup frame (column or expression; fixedFormat formats numbers with the field's width and decimals).
    void WritePopupRow(TXDS& Q, const TPopgrid& pg, int row, bool allFields, bool fixedFormat);
    // Query steps of field refresh and field preparation (a field query is a buffered dataset).
    static bool HasFieldSQL(const TFld& f);
    static std::string ColumnText(TXDS* q, int col);
    static std::string ColumnText(TXDS* q, const std::string& name);
    static int RecordCount(TXDS* q);
    static bool IsQueryOpen(TXDS* q);
    static bool LocateInColumn(TXDS* q, int col, const std::string& value);
    double ColumnNumber(TXDS* q, int col);
    void OpenFieldQuery(TFld& f, int RowNo, const std::string& value);
    std::string FirstColumnByType(const TFld& f, TXDS* q, const std::string& current);
    // Submits the value (no old value) and registers it as a parser variable.
    void StoreFieldValue(pFld f, int RowNo, const std::string& value, double id);
    std::string LinkFieldValue(TFld& link, const TFld& f, int rowno, const std::string& fallback);
    std::string EmptyGridMessage(const TFrm& frame) const;
    // Field preparation steps: the expression value (parents bound, prepared expression), the field's
    // number format, the drop-down settle against the field's query.
    bool ExpressionValue(pFld xfld, int row, std::string& value);
    void NumberFormat(pFld xfld, std::string& value);
    void SettleDropDown(TFld& f, std::string& value, bool oneRecordRule, bool locate, bool clearNotFound);
    // The web preparation's answer: value, row and id separated by grave accents.
    std::string PreparedFieldText(const std::string& value, int RowNo) const;
    void CollectQueryVars(TXDS* q);
    // The row and value a preparation of an existing record starts from (row 1, empty, without one).
    int RecordStart(PFieldRec frec, std::string& value);
    // An accept field's value for the web (a number 0 counts as none), else its expression's, stored;
    // true when the expression gave it.
    bool AcceptValue(pFld xfld, int RowNo, std::string& value);
    void ClearFieldNameValue(std::string& value);
    bool IsWebRowToWalk(const TFrm& frame, int row, const std::string& changedRows);
    bool EnterAndExit(pFld fd, int row);
    // Walks the grid frame whose first field is at index e; next is where the field walk goes on.
    bool WalkGridFrame(int e, int& next);
    // Removes a grid row with the popup rows of its parent row.
    void DeleteGridRow(const TFrm& frame, int row);
};
