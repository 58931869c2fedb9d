#pragma once
// The iview query engine: one object opens one stored iview (report view) or list view, prepares one
// dataset per SQL node, runs them with time-out, selection tables and SQL paging, and walks the rows into
// a report grid or an output document through eight output hooks. A host creates and owns the object on
// its provider, sets the fields that choose the definition source and the output mode, calls Open, then
// ExecuteQuery, and reads the grid, Data, JsonData or SetTotalRowsJSONforWeb. One caller at a time.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Colors.h"
#include "platform/Json.h"
#include "platform/JsonTree.h"
#include "platform/StringList.h"
#include "platform/Xml.h"

class TDBManager;
class TGeneralFunctions;
class TQoProvider;
class TStructDef;
namespace platform {
class TStringGrid;
}

// TColData (pColData), one report column made by LoadColData from a "querycol" or "column" node, is the
// session layer's record (foundation/uGeneralFunctions.h); members the definition does not set stay empty,
// zero or false.

// A definition node filed in XSQLs, XTotals, XBalances or XParams.
struct TNodeRecord {
    platform::TXMLNode TNode;
};
using pNodeRecord = TNodeRecord*;

struct TTempTableRecord {
    std::string TempTableName, ReplacedName;
};
using pTempTableRecord = TTempTableRecord*;

struct TCellFont {
    int col = 0, row = 0;
    std::string FontStr;
};
using pCellFont = TCellFont*;

// Callback types; an empty one is not called.
using TCallProc = std::function<void()>;
using TDispFooter = std::function<void(int totcnt)>;
using TDispHeader = std::function<void(int totcnt)>;
using TDispAdvLine = std::function<void(platform::TXMLNode n)>;
using TGetParamValue = std::function<std::string(const std::string& Paramname, const std::string& ParamType)>;
using TSortIView = std::function<void(const std::string& Columnname, const std::string& SortDirection)>;
using TOnLoadtstruct = std::function<void(const std::string& pname, const std::string& pcaption,
                                          const std::string& optiontype, const std::string& framename)>;
using TOnAcceptParams = std::function<void()>;
using TSelectCellEvent = std::function<void(int ACol, int ARow, bool& CanSelect)>;
using TQueryNotifyEvent = std::function<void()>;

// Whether a column's type word is the one letter `letter` (a comparison without measuring a C text).
inline bool IsTypeLetter(const std::string& type, char letter) {
    return type.size() == 1 && type[0] == letter;
}

// True when `v` is already the fixed-point text of its number with `decimals` decimals (15 significant
// digits at most), so that formatting it again would give it back unchanged.
bool IsFixedText(const std::string& v, int decimals);
// For plain decimal text ([-]digits[.digits]) whose decimals past `decimals` are zeros: `out` := the text
// with its decimals cut or padded with zeros to `decimals`; true when that is a fixed text (IsFixedText),
// which is then what FloatToStrF(ffFixed, 15, decimals) gives for the number `v` reads as.
bool FixedTextByDigits(const std::string& v, int decimals, std::string& out);

// True when `value` may replace a dynamic marker "{name}" in report SQL: empty, or a comma list of items,
// each an identifier, a dotted identifier, a number or a whole single-quoted literal with doubled quotes.
bool IsDynamicMarkerValue(const std::string& value);

class TSorvoQuery {
public:
    explicit TSorvoQuery(TQoProvider* QoPro);
    virtual ~TSorvoQuery();
    TSorvoQuery(const TSorvoQuery&) = delete;
    TSorvoQuery& operator=(const TSorvoQuery&) = delete;

    // ---- virtual operations, in slot order
    virtual void OpenQueries();
    virtual void AssignParams();
    virtual void FillGroupData();
    virtual void SetQueryName(const std::string& Value);
    virtual void PrintSubTotals(int level);
    virtual void SetStringGrid(platform::TStringGrid* Value);
    virtual void EvaluateColumnValues();
    virtual void PrepareSQL();
    virtual void CreateColumns();
    virtual void DisplayFooter(int totcnt);
    virtual void DisplayHeader(int totcnt);
    virtual void PrintFirstHeading();
    virtual void PrintFooters(int level);
    virtual void PrintLastTotals();
    virtual void ExtraHook1() {}
    virtual void ExtraHook2() {}
    virtual void RegisterTotalVars();
    virtual void CopyNewValuesToGrid();
    virtual void NextRecord(TXDS& Q);
    virtual bool ExecuteQuery();
    virtual void CopytoReport();
    virtual void ShowReport();
    virtual void CopyToGrid();

    // ---- properties
    const std::string& QueryName() const { return fQueryName; }
    platform::TStringGrid* StringGrid() const { return fStringGrid; }

    // ---- lifecycle and JSON output state
    void InitJsonVars();

    // ---- opening a definition
    void Open(const std::string& pName, const std::string& pCaption);
    void OpenTables();
    void FillColNames();
    void ReloadColumns();
    void LoadColData(const std::string& ColType);
    void LoadExprSet();
    void FillTotCols();
    void ApplyButtonAccess();
    void ClearNodeLists();
    std::unique_ptr<platform::TStringList> ExtractColonNames(const std::string& Text) const;
    void AddDefProps(const std::string& tname, platform::TXMLNode tnode);
    void SetPivotColumn();

    // ---- the report grid
    int WriteGridCell(const std::string& Value, int ARow, int ACol, int Width, const std::string& Extra,
                      bool DoDisplayExpr);
    static std::string CutAtBreak(std::string& Text, int Count);
    void AddRows(int n);
    void ClearStringGrid();
    pColData GetColData(const std::string& QueryColsName) const;
    int GetColNo(const std::string& ColName) const;
    void RegisterRow(int ARow);
    std::string GetRCell(const std::string& ColName, int RowNo);
    std::string GetCell(const std::string& ColName, const std::string& RColName, const std::string& Rvalue);
    void HideColumn(const std::string& columnname);
    void RemovePivotColumns();

    // ---- SQL preparation and the run
    void SetQueryIndex(const std::string& QueryName, int Value);
    void InitializeReport();
    void InitializeReportForMore();
    void ShowMore();
    void RefreshQuery(bool OnlyCompute);
    // The grid's current row and column, as ShowMore and RefreshQuery leave them (no interactive grid).
    int GridRow = 0, GridCol = 0;

    // ---- report parameters
    void RegisterParamVars();
    void ProcessParams();
    // `message` receives the text of the last validation expression ("" when it passed).
    void ProcessParams(std::string& message);
    void GetMultiSelectParamTableForDrillDownIviews();
    void FillDynamicParams(TXDS& ds);
    TXDS* FindQueryDataset(const std::string& name) const;
    bool LoadParamsFile();
    std::string GetParamValues(const std::string& paramname);
    std::string GetQryParamValue(const std::string& ParamName) const;
    void SetChangedParamValue();
    // The saved parameter file of this iview and user; "" when a part of its path is not a bare name.
    std::string ParamsFilePath() const;
    static std::string ReplaceDynamicFilter(const std::string& sql);

    // ---- row loop and column values
    void EvaluateFilter();
    std::string ColumnValue(int Index);
    // The same, with whether the session traces decided by the caller once for the row.
    std::string ColumnValue(int Index, bool tracing);
    std::string EvalPreparedValue(int handle);
    std::string EvaluateDisplayExpression(int Exprid);
    void CopyNewToOldValues();
    bool NextDataRow();
    void SyncRelatedQueries();
    void PrepareCopyTables(const std::string& names);
    TXDS& GetCopyTable(const std::string& name);
    void DoEvalExprSet(const std::string& EventName, const std::string& CompName);

    // ---- groups, subtotals and totals
    void InitValueList(platform::TStringList& list);
    void ResetValueList(platform::TStringList& list, bool Numeric);
    void RebuildTotalsList();
    void CheckSubTotalBreak();
    void UpdateGrandTotal();
    void UpdateRunningTotals();
    void UpdateTotals();
    void UpdatePageSkip();
    void RegisterGrandTotalVars();
    void ResetBlockedValues(int Start);
    std::string CalculateGrpField(int GColNo);
    void SaveGroupVars(int GColNo);
    void RestoreGroupVars();
    void AddtoXTotals(const platform::TXMLNode& xnode);
    void DeleteFromXTotals(const platform::TXMLNode& xnode);

    // ---- headings, footers and grand-total lines
    void DisplayGrandTotal();
    std::string RePlaceCaption(const std::string& Heading, const std::string& Caption);
    std::string FormatValue(const std::string& value, int Declen, bool ApplyCommas);
    std::string GetParentVarValue(const std::string& name);
    void ActivateTotal(const std::string& ordno, const std::string& active);
    std::string GetFontColorTag(const std::string& kind) const;
    void EvalAdvLines(const std::string& kind);
    void DispAdvHeader();
    void DispAdvFooter();
    // The conditional font entries of `col` for the current row ("" when none); updates its current font.
    std::string CellFontDetails(TColData& col);

    // ---- server-side XML results and pivot columns
    void ShowReportXML();
    void OpenQueriesForXML();
    void PopulateXMLData();
    void GetXMLSQL();
    void AddGridColumn();
    void PivotRowValues();
    void PivotKeyValues();
    void PivotKeyTotals();
    void AddPivotValueColumns(const std::string& P);
    void AccumulateColumnTotals(TColData& col, int index, const std::string& value);

    // ---- services of the output side
    void CopyNewValuesToXML();
    void DisplayHeaderXML(int totcnt);
    void PrintFirstHeadingXML();
    void DisplayGrandTotalXML();
    void AddColXML();
    void CreateColumnsXML();
    void DisplayFooterXML(int totcnt);
    void DispAdvLineXML(platform::TXMLNode n);
    void CopyNewValuesToHTML();
    void DisplayHeaderHTML(int totcnt);
    void PrintFirstHeadingHTML();
    void DisplayGrandTotalHTML();
    void AddColHTML();
    void CreateColumnsHTML();
    void DisplayFooterHTML(int totcnt);
    void DispAdvLineHTML(platform::TXMLNode n);
    void CopyNewValuesToJSON();
    void DisplayHeaderJSON(int totcnt);
    void PrintFirstHeadingJSON();
    void DisplayGrandTotalJSON();
    void AddColJSON();
    void CreateColumnsJSON();
    void DisplayFooterJSON(int totcnt);
    void DispAdvLineJSON(platform::TXMLNode n);
    void CopyNewValuesToJSONForWeb();
    void DisplayHeaderJSONForWeb(int totcnt);
    void PrintFirstHeadingJSONForWeb();
    void DisplayGrandTotalJSONForWeb();
    void AddColJSONForWeb();
    void CreateColumnsJSONForWeb();
    void DisplayFooterJSONForWeb(int totcnt);
    void DispAdvLineJSONForWeb(platform::TXMLNode n);
    void DispAdvLine(platform::TXMLNode n);
    void SetHeadRowJSON();
    void SetHeadRowXML();
    void SetHeadRowSmartViewXML();
    void SetHeadRowJSONForWeb();
    // ---- the JSON results: published steps of the web result, the web subtotal break and action props
    void SetCompPropsJSONforWeb(const platform::TXMLNode& cnode);
    std::string SetTotalRowsJSONforWeb();
    void WriteTotalOnTopRowsJSON(int level);
    void getActionPropsJSON(const std::string& actname, platform::TJSONTree& entry);
    void EndHtml();
    void CreateHtmlHeading();
    void SaveHtmlCodeInTable();
    // ---- the HTML result: shared pieces, the document's frame and its completion
    void AddHtml(const std::string& s);
    std::string GetHtmlNumberId(const std::string& value) const;
    void SetHtmlFontStyle();
    int WrapHtmlCell(std::string text, int width, bool evaluate);
    void CreateHtmlStyles();
    void CreateHtmlHeader();
    void CreateHtmlFooter();
    void DispAdvHeaderHtml();
    // The end of an HTML walk: the pieces joined into HTML and saved to htmlFilePath or the code table.
    void CompleteHtml();
    // ---- continued walks and report utilities
    void CopyToGridCont();
    void RefreshView();
    void RegisterRow(int ARow, platform::TStringGrid& TmpGrid);
    void StoreSubTotals();
    void LoadSubTotals();
    // The state of a subtotal state file's lines restored into the lists (the lines are consumed).
    void RestoreSubTotals(platform::TStringList& lines);
    // The folder and file of this query's subtotal state; false (and an error-log line) when a name in
    // the path is not a bare name.
    bool SubTotalStatePath(std::string& folder, std::string& path) const;
    // The lines of the subtotal state file as the lists stand now.
    std::unique_ptr<platform::TStringList> SubTotalStateLines() const;
    bool HasWkidColumn() const;
    void MapHyperlinkColumns();
    platform::TXMLNode GetColSource(const std::string& ColName) const;
    void GetLedgerDetails(const std::string& Refno, double RefDt, const std::string& ChequeNo, double ChqDt,
                          const std::string& BnkName, const std::string& t1narr, double trans1id,
                          const std::string& Mname, std::string& ResultStr);
    void GetPrimarySQL();
    void SetIndexPageProperty();
    std::string NextSerialNo(bool& flag);
    // Numbers the report SQL definitions 1, 2, ... in order and gives their columns that query index.
    void AssignQIndex();
    // The total columns (owned by the query).
    platform::TStringList& GetTolCols() { return TotCols; }
    // 1-based position of the last `sub` in `s` when nothing from there on holds "from" or "where"; else 0.
    static int GetOrderByPos(const std::string& sub, const std::string& s);

    // The statement of a report or parameter dataset as it was last set (the driver query keeps its text
    // as lines); it reaches the client dataset's command text when the dataset is buffered.
    std::string DatasetSql(TXDS& q) const;
    // `keepParams`: the new text is the old statement wrapped whole (paging, counting) or with the
    // session's selection tables put in, so the values bound to its parameters stay; any other new text
    // starts with unbound parameters.
    void SetDatasetSql(TXDS& q, const std::string& sql, bool keepParams = false);

    // The session's selection-table names this query accepts: an identifier, "selection" and the session
    // number (the form the parameter run gives them); any other name never reaches SQL.
    bool IsSelectionTableName(const std::string& name) const;
    // The selection-table placeholders of `sql` replaced by the session's tables (see OpenQueries).
    std::string SubstituteSelectionTables(const std::string& sql);

protected:
    // ---- protected fields, in declaration order
    pColData ColData = nullptr;
    bool AbsCheck = false;
    int FilterExprn = -1;
    platform::TStringList RelationFields;
    platform::TStringList TotCols;
    platform::TStringList PList;
    platform::TStringList Grandtotals;
    platform::TStringList RunningTotals;
    platform::TStringList OldValues;
    std::string OldvalidQueryStr;
    std::string validquerystr;
    int VActiveRow = 0;
    int LastActiveRow = 0;
    int QSQLId = 0;
    std::string Groupvalue;
    std::string RunningGrpValue;
    std::string fQueryName;
    std::string fQueryCaption;
    bool ValidRowFlag = false;
    bool GroupQuery = false;
    bool PrintingSubTotal = false;
    bool SubTotalPrinted = false;
    bool TotalPrinted = false;
    platform::TXMLDocument dxml;
    std::string selTables;
    platform::TStringList sql_slist;

public:
    // ---- public fields, in declaration order
    platform::TStringList NotInView;
    int pivot = -1;
    int Subtotalscnt = 0;
    platform::TXMLDocument Data;
    std::unique_ptr<platform::TJSONTree> JsonData;
    std::vector<std::unique_ptr<TColData>> Cols;
    bool WordWrap = true;
    bool chkgrandtotal = false;
    bool FirstFlag = true;
    int ActiveRow = 0;
    int DbRow = 0;
    std::string Footer1, Footer2, Footer3;
    std::string Summary1, Summary2, Summary3;
    std::vector<std::unique_ptr<TXDS>> QueryList;
    std::vector<std::unique_ptr<TXDS>> PQueryList;
    platform::TXMLNode paramvalues;
    bool build = false;
    bool Cancelled = false;
    bool DirectView = false;
    int Level = 0;
    int TransidColNo = 0;
    int pageno = 1;
    std::string QueryMasterName;
    TSorvoEVAL* ParentParser = nullptr;  // not owned
    platform::TStringList NewValues;
    int FirstVisibleColNo = 0;
    int Factor = 0;
    bool DirectPrint = false;
    platform::TStringList LevelList;
    platform::TStringList HiColData;
    std::unique_ptr<TXDS> Exprset, LedgerQry, QueryTempTable, QueryBalanceDef;
    platform::TXMLNode XMaster, XSQL, XTotal, XBalance, XParam, XCol, XFontColor, XSplView, xRunTimePopup;
    std::vector<TNodeRecord> XSQLs, XTotals, XBalances, XParams;
    bool Endoffile = false;
    std::unique_ptr<TSorvoEVAL> parser;
    bool printIndexPage = false;
    bool IsAppendIndpage = false;
    std::string DynamicFilterExprn;
    int NextQueryColNo = 0;
    int FontColNo = 0;
    platform::TStringList AlignmentList;
    platform::TStringList ColNames;
    std::string ColTypes;
    platform::TStringList ExprSetList;
    bool RefQuery = false;
    int ParentRowNo = 0;
    TQueryNotifyEvent OnCloseForm;
    TGetParamValue GetParamValue;
    platform::TStringList Selections;
    bool ParamsGiven = false;
    TSortIView SortIView;
    bool ISShift = false;
    TDBManager* dbm = nullptr;  // not owned; the host sets it
    TOnLoadtstruct OnLoadtstruct;
    platform::TXMLDocument xml;  // the definition; set by the host before opening, no store read
    platform::TXMLNode cnode, actnode;
    int QColNo = 0;
    int rfixedrow = 0;
    std::string QueryCaption;
    std::string purpose;
    int totColWidth = 0;
    TOnAcceptParams EnterParams;
    bool hideFirstCol = false;
    bool hideColLines = false;
    bool displayParamWin = false;
    bool Default_displayParamWin = false;
    TCallProc OnRefreshHeading;
    TXDS* fontCDS = nullptr;  // not owned
    std::string block;
    platform::TXMLNode btnaccessnode;
    int TotRecCount = 0;
    int filterreccount = 0;
    int RecordNo = 0;
    bool MatchCase = true;
    platform::TXMLNode eNode;
    TQoProvider* QoProvider = nullptr;  // not owned
    bool rowseparator = false;
    std::string rowheight;
    std::vector<TCellFont> CellFontList;
    int TotPivotRows = 0;
    platform::TXMLNode sqlnode;
    int startingpageno = 0;
    bool DelSelTables = true;
    bool PaginationParamsGiven = false;
    bool filtered_sql = false;
    int org_pagesize = -1;
    int pagesize = -1;
    std::string filtered_sqltext;
    std::string tname;
    bool fetch_fullrec = false;
    bool ShowAsHtml = false;
    bool ShowAsJson = false;
    bool ShowAsJsonForWeb = false;
    platform::TStringList HTML, ReportHeaderHtml, ReportColHtml, rowdataHtml, ReportGrpHeadHtml;
    bool DispHeadHtml = false;
    std::string htmlfontcolor, htmlfontface, htmlfontsize, htmlfontstyle, htmlSStyle1, htmlSStyle2;
    std::string HtmlDATAAlignMent;
    std::string htmlFilePath;
    platform::TFont HtmlFont;
    bool bPerfData = true;
    bool ToSaveHtmlInTable = false;
    bool IsColumnCreation = false;
    std::string HtmlJobId, HtmlTableName;
    bool ProcessParamForHiddenWin = false;
    bool ParamsAccepted = false;
    platform::TStringList* HiddenRows = nullptr;  // given by the host, not owned
    std::unique_ptr<platform::TStringList> QoFldList, QoTxtList;
    std::string QoTextList;
    bool SmartView = false;
    bool bGroupHeader = false;
    std::string firsttime;
    std::string structxml = "yes";

private:
    // ---- private fields, in declaration order
    std::unique_ptr<platform::TStringList> AdvList;
    std::string CurrValue, OldValue;
    int PageSkipColNo = 0;
    platform::TStringList oldvaluelist;
    TXDS* CopyTable = nullptr;  // one of CopyTables
    std::unique_ptr<TXDS> CopyPost;
    std::vector<std::pair<std::string, std::unique_ptr<TXDS>>> CopyTables;  // by table name
    // One list of subtotal values per subtotal level; the evaluator reads them through TotalsList.
    std::vector<std::unique_ptr<platform::TStringList>> totalLists_;
    std::vector<platform::TStringList*> TotalsList;
    std::string CopyTablesAtLoad;
    std::string NoAppend;
    platform::TStringList CopyRecordIds;
    platform::TXMLNode xNode, pnode, hnode;
    std::string colchar = "o";
    std::unique_ptr<platform::TStringList> pivotvals, valcols;
    platform::TStringList headrows;
    int LastDataCol = -1;
    bool pivotchanged = false;
    std::string selectedtableid;
    platform::TXMLNode rownode, colnode;
    TCallProc CallCopyNewValues, CallPrintFirstHeading, CallDisplayGrandTotal, CallAddCol, CallCreateColumns,
        CallEnterParams;
    TDispFooter CallDisplayFooter;
    TDispHeader CallDisplayHeader;
    TDispAdvLine CallDispAdvLine;
    int xmlrow = 0, xmlrc = 0;
    bool totalontop = false;
    bool WkidFound = false;
    std::string Errorstr;
    std::string QueryChanges_sql;
    int QopSNo = 0;
    bool GTotal = false;
    // ---- the JSON results
    std::unique_ptr<platform::TJSONTree> detachedRows_;  // the row list until the walk attaches it
    platform::TJSONTree* JsonArray = nullptr;            // the row list, inside JsonData once attached
    platform::TJSONTree* JsonObj1 = nullptr;             // the current row object
    std::unordered_map<int, platform::TJSONTree*> jsonRowsByNo_;  // row objects by "rowno"
    // The row list made the member "row" of JsonData (once per list).
    void AttachJsonRows();
    // A new row object at the end of the row list with "rowno" = xmlrow.
    platform::TJSONTree& NewJsonRow();
    // xmlrow, xmlrc and the lists a column creation starts afresh.
    void StartJsonColumns();
    // A column the mobile client sees only through the row text template.
    bool TemplateOnlyColumn(const TColData& col) const;
    // The shown text of column i of the current data row; `blankIsZero` stores "0" for a blank number.
    std::string DataCellText(size_t i, bool blankIsZero, bool tracing);
    // The "beforedisplaycol" hook of a column, its name lower-cased (copied only when it has capitals).
    void BeforeDisplayCol(const TColData& col);
    // The head row properties of `column` from the hyperlink definitions that name it, in order: hlink,
    // pop, hltype, parentrefresh (`withRefresh`) and map of each (every definition traced).
    std::vector<std::pair<std::string, std::string>> HyperlinkProps(
        const std::vector<platform::TXMLNode>& links, const std::string& column, bool withRefresh);
    // The cells of the grand-total row; false when the row is not written.
    bool GrandTotalValues(std::vector<std::string>& values);
    void AddColumnEntryJSON(platform::TJSONTree& head, const TColData& col, bool web);
    platform::TJSONTree& WebBlankRow();
    // A data row begins: a new row object unless a pivot row goes on; true when one was made.
    bool StartJsonDataRow(bool tracing);
    // The member of a data row: added, or written again at the end when its text changes to a non-empty
    // one (the row object is made first when there is none; `fresh`: it holds no column yet).
    void SetJsonCell(const std::string& name, std::string v, bool& fresh);
    // The headings before the first data row: `write` writes the heading row of a subtotal position.
    void FirstHeadings(const std::function<void(int, const std::string&)>& write);
    // The start of a footer: the expression set, the footer lines' formulas and the caption; the level's
    // total list, or nullptr when the footer writes nothing.
    const platform::TStringList* StartFooter(int totcnt, std::string& caption);
    // The shown values of an advanced line, one per column.
    std::vector<std::string> AdvLineValues(const platform::TXMLNode& line, const char* routine);
    // Removes the last entry of headrows for subtotal `level`.
    void DeleteLastHeadRow(int level);
    // The shown text of a subtotal: `stored` read as a number (0 after the error-log line of `routine`),
    // empty for a zero ZeroOff column, divided by Factor for SetFactor, formatted or through the column's
    // display expression.
    std::string SubtotalText(TColData& col, const std::string& stored, const char* routine);
    void WriteWebHeadingRow(int level, const std::string& caption);
    void SetWebRowColour(platform::TJSONTree* row, const char* code);
    // The group heading walk of the head rows: one entry per head, in walk order. SkipHidden leaves
    // hidden columns out (XML and mobile results), HiddenLikeVisible treats them as visible (SmartView and
    // the web result with fixed rows), WebPivot gives them an ungrouped entry and gives the last column
    // none (web pivot reports). `any`: a visible column had a group heading.
    enum class THeadWalk { SkipHidden, HiddenLikeVisible, WebPivot };
    struct TGroupHead {
        int sn = 0, snno = 0, en = 0, enno = 0;
        const TColData* col = nullptr;
        bool group = false;
    };
    std::vector<TGroupHead> GroupHeadWalk(THeadWalk rule, bool& any);
    std::unique_ptr<TStructDef> sDef;
    std::unique_ptr<platform::TStringList> ViewList;
    std::string HLinkColColor;
    platform::TStringGrid* fStringGrid = nullptr;  // the host's grid, not owned

    // ---- lookups by column name, rebuilt whenever the columns change (first match wins)
    std::unordered_map<std::string, int> colNoByName_;    // lower-cased name -> column number
    std::unordered_map<std::string, int> colDataByName_;  // exact name -> index in Cols
    void IndexColumns();
    void ClearColumns();     // the column lists, records and lookups emptied
    void ClearPivotLists();  // pivot values and value columns made, empty

    void FreeWebLists();
    void DropTempSelTables();
    // Reads the definition parts into the lists and the header state (OpenTables step 5 and 6).
    void ReadPageSize(const platform::TXMLNode& iview);
    std::string NodeSqlText(const platform::TXMLNode& node);
    std::vector<std::string> ExpressionLines(const platform::TXMLNode& node) const;
    void ApplyTimeout();
    void PaginateReportQuery(TXDS& q, bool& paged);
    void CountRows(TXDS& q);
    void UpdateRowCounts(TXDS& q, bool paged);
    void FreeQueryLists();
    void UseDatasetMode(TXDS& q);
    std::unordered_map<const TXDS*, std::string> statements_;
    std::unordered_map<const TXDS*, std::string> datasetNames_;  // the SQL node's element name, trimmed
    int dbRowVar_ = -1;                                          // the evaluator's "DBRow" variable
    void SetDbRowVar();
    int letterWidth_ = -1;         // width of "A" in the grid font, measured once
    std::string letterWidthFont_;  // by dataset of QueryList and PQueryList
    std::string FixedText(const std::string& v, int decimals) const;
    // A cell text read as a number with the fixed format settings; a text that is none counts as 0 after
    // the error-log line of `routine`.
    double CellNumber(const std::string& text, const std::string& routine) const;
    // `x` in fixed notation with the column's decimals, then FormatValue with its decimals and commas.
    std::string FormattedNumber(double x, const TColData& col);
    // FormattedNumber of the number a fixed text (IsFixedText with the column's decimals) reads as: the
    // text itself under the point separator, no commas to add and a thousand separator that cannot be
    // part of it; FormatValue of it otherwise.
    std::string FormattedFixedText(const std::string& fixed, const TColData& col);
    // The shown text of the grand total of column `col` (index i); sets the column's variable to it.
    std::string GrandTotalText(TColData& col, size_t i, const char* routine);
    // Every column name registered as a variable holding the current row's value (first headings).
    void RegisterColumnNameVars();
    // ---- the XML result
    void getActionProps(const std::string& actname, platform::TXMLNode anode);
    void WriteGroupHeaderXML(int index, const std::string& caption);
    void SetHeadRowOf(bool smartView);
    // The group heading heads under `pg`; true when a visible column had a group heading.
    bool WriteGroupHeads(platform::TXMLNode pg, bool smartView);
    // The element of column index i in an XML row whose column elements start at child `first`.
    platform::TXMLNode RowCell(const platform::TXMLNode& row, int first, size_t i) const;
    // The subtotal header rows of levels with totals on top, by row number.
    std::unordered_map<int, platform::TXMLNode> subheadRows_;
    std::vector<platform::TXMLNode> rowCells_;
    std::unique_ptr<platform::TStringList> pageState_;  // the state a paged run stores, taken at its last row
                                                        // // column elements of the current data row
    // The shown value of a cell of an advanced line for the column `col` (":name" reads the variable).
    std::string AdvCellValue(const std::string& text, TColData& col, const char* routine);
    // Positions of the total variables: [0] "Tot" + name, [k] "Tot" + k + name, per column index.
    std::vector<std::vector<int>> totVars_;
    void SetTotVar(size_t col, int level, const std::string& value);
    // The exact values (ten-thousandths) of the entries of a total list as the walk last wrote them,
    // trusted while the list's version is the one it had after those writes (a list changed elsewhere
    // is read again).
    struct KnownTotals {
        uint64_t version = 0;
        std::vector<std::optional<int64_t>> values;
    };
    std::vector<KnownTotals> knownTotals_;  // by level of TotalsList
    KnownTotals knownGrandTotals_;
    std::vector<std::optional<int64_t>> rowNumbers_;  // UpdateTotals: the row's exact numbers by column
    // XTotal and totalontop := the subtotal entry at `position`; false when there is none or it is off.
    bool SelectTotalEntry(int position);
    void DispAdvLineOf(const char* child, const char* trace, const char* marks);
    struct SavedVar {
        int index;
        char type;
        std::string value;
    };
    std::vector<SavedVar> savedGroupVars_;
    // Grid rows of the open header lines of levels with totals on top, by subtotal position (last = open).
    std::vector<std::vector<int>> headRowsByLevel_;
    // Position in pivotvals of each pivot value met, by its lower-cased text.
    std::unordered_map<std::string, int> pivotIndex_;
    void RunQueries(bool forXml);
    // ---- the row walk shared by CopyToGrid and CopyToGridCont
    void WalkAcceptedRow();           // steps of one row that passed the filter
    void FinishWalk(bool continued);  // the closing rows and the completion at the end of the data
    // ---- the HTML result
    bool escapeCaptionValues_ = false;  // RePlaceCaption escapes the values it puts in (HTML captions)
    std::string HtmlCaption(const std::string& heading, const std::string& caption);
    std::string HtmlRowStart();  // toggles the row colour
    void SaveHtmlFile() const;   // HTML into htmlFilePath in the ANSI code page
    // The HTML font fields last made for a column, with the column's font they were made from.
    struct HtmlStyleMemo {
        std::string fontcolor;
        int fontsize = 0;
        unsigned styles = 0;
        bool numeric = false;
        std::string colour, size, open, close, style;
        std::string cell;  // a data cell's style attribute, ">" and the opening tags
    };
    // The memo of the column's font (made again when the font changed; a cell font may change it).
    const HtmlStyleMemo& HtmlStyleOf(TColData& col);
    // The HTML font fields (htmlfontface, htmlfontcolor, ..., HtmlFont) from a memo.
    void ApplyHtmlStyle(const HtmlStyleMemo& m);
    void ClearHtmlStyle();  // the six text fields of the HTML font emptied
    std::unordered_map<const TColData*, HtmlStyleMemo> htmlStyles_;
    int HtmlTableWidth() const;
    void AddHtmlHeadingCells(const std::string& caption);
    void MoveHtmlRow();  // the buffered row into HTML
    std::string HtmlTotalText(const TColData& col, const std::string& stored, const char* routine);
    // The shown text of a numeric data cell: read (first 20 characters), factor, decimals, display
    // expression.
    std::string DataCellNumber(TColData& col, const std::string& value, const char* routine);

    // ---- session access
    TGeneralFunctions& gf() const;
    TDBManager& Dbm() const;
    const std::string& DbKind() const;
    void Trace(const std::string& s) const;
    void ErrorLog(const std::string& routine, const std::string& message) const;
    // A definition code's text under `node` ("" when absent); element text that holds child elements
    // reads as its inner text.
    static std::string Code(const platform::TXMLNode& node, const std::string& code);
    static bool IsTrue(const std::string& text);
};
