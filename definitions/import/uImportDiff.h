#pragma once
// The import engine: takes one definition file at a time, recognises its kind by the file's extension
// and sends it down the road of that kind. A form or an iview is compared with the installed definition
// of the same name; the differences of a form reach the schema through the change events (the schema
// change executor's handlers, copied in by the caller), are kept in the engine's difference list, and the
// definition is stored with its recorded dependencies. The engine keeps, for one import run, the names it
// compared and imported and, for its whole life, the difference record of every compared definition.
//
// Modes: service mode (FromService) takes every form whatever the selection, reports no progress and
// deletes the files it imported; compare-only mode (CompareOnly without FromService) compares and
// records, stores nothing, and a later pass with CompareOnly cleared stores by replaying the change lines
// recorded then.
//
// Print formats, report templates, pages, application properties and table rows are handed to their
// importers. A run drives a list of files through the dispatcher, orders the pages it imported and writes
// the version rows; the form builder's direct imports and the comparison workbook complete the engine.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "definitions/import/uImportStructDef.h"
#include "platform/StringList.h"
#include "platform/Xml.h"

class TQoProvider;
class TXDS;
class TDbCall;
class TStructDef;
class TIViewTables;
class TstructInTable;
class TStoreDependencies;
class TTolviCloudObj;
struct TDef;
struct TStoreDataRec;
struct TFrm;
struct TFld;
struct TFg;
namespace platform {
class TClientDataSet;
}
namespace viewdef {
class TViewDef;
struct TColData;
struct TSQL;
struct TParam;
struct TSubTotal;
struct TButton;
}  // namespace viewdef

// ---- difference records

// An item present only in the incoming definition.
struct TCreatedDetail {
    std::string SType, SName;
};
// An item present only in the installed definition.
struct TDeletedDetail {
    std::string SType, SName;
};
// A compared property whose values differ: OldValue installed, NewValue incoming.
struct TModifiedDetail {
    std::string SType, SName, SProperty, OldValue, NewValue;
};
// A compared property whose values are equal; SValue is the installed value.
struct TUnModifiedDetail {
    std::string SType, SName, SProperty, SValue;
};
using pCreatedDetail = TCreatedDetail*;
using pDeletedDetail = TDeletedDetail*;
using pModifiedDetail = TModifiedDetail*;
using pUnModifiedDetail = TUnModifiedDetail*;

// The differences of one compared definition.
struct TStructDiff {
    std::string Transid;   // the definition's name as the incoming header gives it
    std::string SType;     // "TStruct" for a form, "IView" for an iview
    std::string ErrorMsg;  // why a form could not be loaded; empty otherwise
    // Change lines ("Kind=" + arguments joined by "<<<>>>"), in the order their steps ran.
    platform::TStringList LogSQLScript;
    // Declared with the record; nothing creates or fills them.
    std::unique_ptr<platform::TStringList> CreateFieldSQLScript, CreateConstraintSQLScript,
        DeleteFieldSQLScript, DeleteConstraintSQLScript;
    std::vector<std::unique_ptr<TCreatedDetail>> CreatedDetailList;
    std::vector<std::unique_ptr<TDeletedDetail>> DeletedDetailList;
    std::vector<std::unique_ptr<TModifiedDetail>> ModifiedDetailList;
    std::vector<std::unique_ptr<TUnModifiedDetail>> UnModifiedDetailList;
};
using pStructDiff = TStructDiff*;
using TStructDiffList = std::vector<std::unique_ptr<TStructDiff>>;

// The arguments of one change line, split as the replay applies them.
struct TChangeLineParts {
    std::string table, field, dtype, rest;  // rest: the constraint, column or statement text
    int width = 0, dec = 0;
};

// Splits the value of a change line of `Kind`. False for a kind the replay does not know (letter case
// counts); raises platform::EConvertError when the width or decimals of a five-part line is not an integer.
bool SplitChangeLine(const std::string& Kind, const std::string& Value, TChangeLineParts& parts);

using TOnWriteStatus = std::function<void(const std::string& s)>;
using TOnStepIt = std::function<void()>;

class TImportDiff {
public:
    // Raises what a part of the construction raised; what was made is freed.
    TImportDiff(TQoProvider* PQopro, bool PFromService);
    ~TImportDiff();
    TImportDiff(const TImportDiff&) = delete;
    TImportDiff& operator=(const TImportDiff&) = delete;

    // ---- fields, in declaration order
    TQoProvider* Qopro = nullptr;  // not owned
    std::unique_ptr<TDbCall> OldDBCall, NewDBCall;
    TStructDef* OldStruct = nullptr;  // owned by OldDBCall
    TStructDef* NewStruct = nullptr;  // owned by NewDBCall
    std::unique_ptr<viewdef::TViewDef> OldView, NewView;
    std::unique_ptr<TXDS> Ixds;
    std::unique_ptr<TStoreDependencies> StoreDependencies;
    std::unique_ptr<TstructInTable> StructInTable;
    platform::TStringList FileContent;
    platform::TXMLDocument FXML;
    platform::TXMLNode Enode, NNode;
    std::string Stype, Transid, Caption;
    pCreatedDetail CreatedDetail = nullptr;
    pDeletedDetail DeletedDetail = nullptr;
    pModifiedDetail ModifiedDetail = nullptr;
    pUnModifiedDetail UnModifiedDetail = nullptr;
    pStructDiff StructDiff = nullptr;
    TStructDiffList StructDiffList;
    std::string newtext, oldtext;
    platform::TStringList ofldslist, nfldslist;
    // The MD-map definitions of the two forms of a comparison; they belong to the controllers' map objects.
    const std::vector<std::unique_ptr<TDef>>* omdmapdefs = nullptr;
    const std::vector<std::unique_ptr<TDef>>* nmdmapdefs = nullptr;
    // The gen maps of the two forms; they belong to the controllers' link objects.
    const std::vector<std::unique_ptr<TStoreDataRec>>* ogenmapsdrecs = nullptr;
    const std::vector<std::unique_ptr<TStoreDataRec>>* ngenmapsdrecs = nullptr;
    platform::TStringList ocolslist, ncolslist, osqlslist, nsqlslist, oparamslist, nparamslist,
        nsubtotalslist, osubtotalslist, obuttonslist, nbuttonslist;
    std::string nschemaname, oschemaname;
    std::string ntransid, otransid, nprimarytable, oprimarytable;
    // The pages of a run: "ordno,name,parent" each, until the page ordering consumes them.
    std::unique_ptr<platform::TStringList> pinfo;
    std::unique_ptr<TXDS> x1, Cxds;
    std::unique_ptr<platform::TClientDataSet> FCDS, WCDS;
    std::string errmsg;
    bool selected_struct = false;
    std::unique_ptr<TIViewTables> IviewTbl;
    std::string FImpDir;  // the import folder, with a trailing delimiter
    std::string servicename;
    bool IsQopDefStructure = false;
    bool chktstruct = false;
    bool FromService = false;
    bool IsTransidSelectedfromapm = false;
    platform::TStringList* FFilestoImport = nullptr;   // not owned
    platform::TStringList* SelectedTStruct = nullptr;  // not owned
    platform::TStringList* SelectedIview = nullptr;    // not owned
    platform::TStringList* SelectedPage = nullptr;     // not owned
    bool CreateLog = false;
    std::string ErrorMessage;  // the last failure of a form import, for the caller to report
    platform::TStringList ComparedTStructs, ComparedIViews, ImportedTStructs, ImportedIViews, ImportedPages;

    // The change events; unset ones are skipped.
    TOnCreateField OnCreateField;
    TOnDeleteField OnDeleteField;
    TOnFieldNameChange OnFieldNameChange;
    TOnSourceKeyChange OnSourceKeyChange;
    TOnFieldBasicPropertiesChange OnFieldBasicPropertiesChange;
    TOnSaveValueChange OnSaveValueChange;
    TOnTableNameChange OnTableNameChange;
    TOnSchemaNameChange OnSchemaNameChange;
    TOnCreateTStruct OnCreateTStruct;
    TOnCreateDC OnCreateDC;
    TOnDeleteDC OnDeleteDC;
    TOnAsGridChange OnAsGridChange;
    TOnModeOfEntryChange OnModeOfEntryChange;
    TOnDeleteDetailRelations OnDeleteDetailRelations;
    TOnCreateorDeleteAttachTable OnCreateorDeleteAttachTable;
    TOnCreateorDeleteHistoryTable OnCreateorDeleteHistoryTable;
    TOnCreateorDeleteWorkflowTable OnCreateorDeleteWorkflowTable;
    TOnCreateSeqInfo OnCreateSeqInfo;

    TOnWriteLog WriteLog;        // import log; unset: the error log
    TOnWriteStatus WriteStatus;  // progress texts, outside service mode
    TOnStepIt StepIt;            // one step per selected form, iview or page, outside service mode
    std::string Verno, domain, Publishedby, publishedfrom, comments;
    TTolviCloudObj* TolviCloudObj = nullptr;  // not owned; may be absent
    bool Display_Error_Message = false;
    bool CompareOnly = false;
    platform::TXMLNode inode;

    // ---- the dispatcher
    // Sends one definition file down the road of its kind; selected_struct tells whether it was taken. A
    // form or iview file's document must be in FXML. Errors are not caught.
    void StructureDiff(const std::string& PFileName);
    const TStructDiffList& GetStructDiffList() const { return StructDiffList; }

    // ---- runs, direct imports and the workbook
    // Runs FFilestoImport through StructureDiff, orders the imported pages and writes the version rows.
    void DoImportDiff();
    // The form builder's ways in; none raises, failures go to the import log and ErrorMessage.
    void ImportStructure(const std::string& FormName, platform::TXMLDocument& SXML, const std::string& fextn);
    void ImportAutoPage(const std::string& PageName, platform::TXMLDocument& PXML);
    void ImportStructXMLandCreateTransactionTables(const std::string& sTransid, platform::TXMLDocument& sXML);
    // Copies the change events and OnCreateSeqInfo of the form builder's schema change executor into the
    // engine. While a DC deletion runs the executor sees the incoming form, so that a DC moved within the
    // form keeps its table. A form whose DC tables the executor could not make fails its import with the
    // executor's messages and is not stored. The executor must outlive the engine's imports.
    void TakeEvents(TImportStructDef& executor);
    // Writes the difference list as a workbook; failures are caught.
    void WriteDiffinExcelFile(const std::string& filename);
    // Orders the pages of pinfo in qopages, then frees pinfo.
    void SetPageOrder();

    // ---- the importers of the other definition kinds
    // File names of print formats and report templates: transid "$" name ext.
    static std::string GetTransidFromFileName(const std::string& FileName);
    static std::string GetNameFromFileName(const std::string& FileName);
    static std::string GetOutputFromName(const std::string& Name);

    void ImportPage(const std::string& FileName);
    void ImportListView(const std::string& FileName);
    void ImportPrintFormat(const std::string& FileName, const std::string& Transid);
    void ImportPDFFormat(const std::string& FileName, const std::string& Transid);
    void ImportFastReport(const std::string& FileName, const std::string& Transid);
    void ImportTableData(const std::string& PFileName, const std::string& Transid);

    // The text of a definition file: its "c__" original decompressed when one lies beside it, else the
    // file itself.
    static std::string ReadDefinitionFile(const std::string& FileName);

    // ---- the change-list replay
    // Applies the change lines of every difference record of definition Transid (any letter case) and
    // kind SType (exact), in list order. A line that fails writes one import-log line and the next runs.
    void RunLogSQLScript(const std::string& Transid, const std::string& SType);
    // Applies one change line; raises when its provider operation fails or its numbers are not integers.
    void RunLogSQLLine(const std::string& Kind, const std::string& Value);

    // ---- the comparison steps, in the order the engine runs them
    void ReadTStructHeader(const platform::TXMLDocument& xml);
    // Raises "Form definition <fileName> names no form" when the header read last gave no form name: a
    // definition is stored and its tables made under that name, so without one there is nothing to bind.
    void RequireFormName(const std::string& fileName) const;
    void CreateStructDiff();
    // 0 when the installed and the incoming form were loaded and their headers compared; 1 for a new form
    // or one that could not be loaded (its message in ErrorMsg). The record joins the list on every path.
    int PrepareTStructDiff(const platform::TXMLDocument& xml);
    void CompareTStructHeader(TStructDef& n, TStructDef& o, const std::string& SType,
                              const std::string& SName);
    void CompareDCs(TStructDef& n, TStructDef& o);
    void CompareDC(TFrm& n, TFrm& o, const std::string& SType, const std::string& SName);
    void CompareFields(TStructDef& n, TStructDef& o);
    void CompareField(TFld& n, TFld& o, const std::string& SType, const std::string& SName);
    void CompareFillGrids(TStructDef& n, TStructDef& o);
    void CompareFillGrid(TFg& n, TFg& o, const std::string& SType, const std::string& SName);
    void CompareMDMaps(const std::vector<std::unique_ptr<TDef>>* n,
                       const std::vector<std::unique_ptr<TDef>>* o);
    void CompareMDMap(const TDef& n, const TDef& o, const std::string& SType, const std::string& SName);
    void CompareGenMaps(const std::vector<std::unique_ptr<TStoreDataRec>>* n,
                        const std::vector<std::unique_ptr<TStoreDataRec>>* o);
    void CompareGenMap(const TStoreDataRec& n, const TStoreDataRec& o, const std::string& SType,
                       const std::string& SName);

    void ReadIViewHeader(const platform::TXMLDocument& xml);
    // 0 when the iview is installed and both models were built; 1 for a new iview.
    int PrepareIViewDiff(const platform::TXMLDocument& xml);
    void CompareIViewHeader(viewdef::TViewDef& n, viewdef::TViewDef& o, const std::string& SType,
                            const std::string& SName);
    void CompareColumns(viewdef::TViewDef& n, viewdef::TViewDef& o);
    void CompareSQLs(viewdef::TViewDef& n, viewdef::TViewDef& o);
    void CompareParams(viewdef::TViewDef& n, viewdef::TViewDef& o);
    void CompareSubTotals(viewdef::TViewDef& n, viewdef::TViewDef& o);
    void CompareButtons(viewdef::TViewDef& n, viewdef::TViewDef& o);
    void CompareColumn(viewdef::TColData& n, viewdef::TColData& o, const std::string& SType,
                       const std::string& SName);
    void CompareSQL(viewdef::TSQL& n, viewdef::TSQL& o, const std::string& SType, const std::string& SName);
    void CompareParam(viewdef::TParam& n, viewdef::TParam& o, const std::string& SType,
                      const std::string& SName);
    void CompareSubTotal(viewdef::TSubTotal& n, viewdef::TSubTotal& o, const std::string& SType,
                         const std::string& SName);
    void CompareButton(viewdef::TButton& n, viewdef::TButton& o, const std::string& SType,
                       const std::string& SName);

    // ---- the value comparers: one detail record each; true when the values differ
    bool CompareStrValue(const std::string& n, const std::string& o, const std::string& SType,
                         const std::string& SName, const std::string& SProperty);
    bool CompareIntValue(int n, int o, const std::string& SType, const std::string& SName,
                         const std::string& SProperty);
    bool CompareBoolValue(bool n, bool o, const std::string& SType, const std::string& SName,
                          const std::string& SProperty);
    bool CompareListValue(const platform::TStringList* n, const platform::TStringList* o,
                          const std::string& SType, const std::string& SName, const std::string& SProperty);
    bool CompareCharValue(char n, char o, const std::string& SType, const std::string& SName,
                          const std::string& SProperty);
    bool CompareNodeValue(const platform::TXMLNode& n, const platform::TXMLNode& o, const std::string& SType,
                          const std::string& SName, const std::string& SProperty);

    // ---- shared with the importers of the other definition kinds
    void WriteImportLog(const std::string& s) const;
    // Deletes an imported file and its "c__" copy in FImpDir, in service mode only; `keepCopyForQop`
    // keeps the copy while IsQopDefStructure is set.
    void ServiceCleanUp(const std::string& F, bool keepCopyForQop);
    // Rewrites the root's row stamps of a definition made on another kind of database.
    void AdjustRowStamps(platform::TXMLDocument& xml);
    std::string ConvertRowStamp(const std::string& dbtype, const std::string& value);
    void ClearStructs();
    void ClearViews();
    void ClearStructDiffList();

private:
    void FormRoad(const std::string& PFileName);
    void IViewRoad(const std::string& PFileName);
    void AppRoad(const std::string& PFileName);
    // The comparison of a form whose two sides loaded: names, then DCs, fields, fill grids, MD maps and
    // gen maps; OnCreateTStruct follows in a service session whose servicename is createService.
    void CompareLoadedForm(const std::string& createService);
    // Lists in the import log each field expression and validation of the form in FXML that is no
    // expression of the formula language, with the form, the field and the refusal; the form is imported
    // all the same (its saves fail with the same message until it is mended).
    void ListUnreadableExpressions();
    // The recorder's rows of the form in FXML.
    void RecordFormDependencies();
    void PrintRoad(const std::string& PFileName);
    void ReportRoad(const std::string& PFileName);
    void PageRoad(const std::string& PFileName);
    void TableRoad(const std::string& PFileName);
    bool CompareOnlyMode() const { return CompareOnly && !FromService; }
    void Status(const std::string& s) const;
    void Step() const;
    std::string Lower() const;
    void AddCreated(const std::string& SType, const std::string& SName);
    void AddDeleted(const std::string& SType, const std::string& SName);
    // The values' texts recorded as one detail; `differ` decides which kind.
    bool Record(bool differ, const std::string& nText, const std::string& oText, const std::string& SType,
                const std::string& SName, const std::string& SProperty);
    // Binds a new controller to Transid (with `xml` as its definition when given); the message of a
    // failure, empty on success.
    std::string Bind(std::unique_ptr<TDbCall>& call, const platform::TXMLDocument* xml);
    std::string BuildMaps(TDbCall& call);
    // The end of PrepareTStructDiff: the record joins the list, Ixds goes, and with `freeCalls` the two
    // controllers.
    int EndPrepare(int result, bool freeCalls);
    void DeleteCacheFile(const std::string& name);
    // Sets Transid, Caption and Stype from the header element of a definition.
    void ReadHeader(const platform::TXMLDocument& xml, const char* nameCode, const char* captionCode,
                    const char* kind);
    // Whether a definition named Transid (any letter case) is stored in `table`; Ixds holds the query.
    bool IsInstalled(const std::string& table);
    template <class Item>
    void CompareIViewItems(const std::vector<std::unique_ptr<Item>>& nItems,
                           const std::vector<std::unique_ptr<Item>>& oItems, platform::TStringList& nlist,
                           platform::TStringList& olist, const std::string& SType, std::string Item::*key,
                           void (TImportDiff::*compare)(Item&, Item&, const std::string&,
                                                        const std::string&));
    void AddWidthMessage(TFld& n, const std::string& oldWidth, const std::string& message);

    std::unique_ptr<TStructDiff>
        pendingDiff_;  // the record CreateStructDiff started, until it joins the list

    // ---- shared by the importers
    void Trace(const std::string& s) const;
    void ResetRowWriter();  // Cxds closed, with no value left submitted

    // ---- the schema change executor whose events were taken (TakeEvents); not owned
    TImportStructDef* executor_ = nullptr;
    // Raises the DC table failures of the executor since the last call, if any.
    void RaiseDCFailures();

    // ---- pages and list views
    bool pageDocumentGiven_ = false;  // ImportAutoPage handed the page's document in FXML
    std::string GetPageParent(const std::string& PageName, const std::string& Parent);
    void SavePageStruct(platform::TXMLDocument& Doc, const std::string& PageName);
    bool CheckInPageDetails(const std::string& PageName, const std::string& SType, const std::string& SName);

    // ---- page order
    static int ComparePageInfo(const platform::TStringList& list, int index1, int index2);
    void PlacePage(const std::string& name, const std::string& parent);
    void PlacePageUnderParent(const std::string& parent, const std::string& name);
    int GetLastChildOrdNo(int v);
    void PlacePageAtEnd(const std::string& name);
    void SetPageLevel(const std::string& name);
    std::string GetSQLValue(const std::string& sql, const std::string& column);
    void ExecPageSQL(const std::string& sql);

    // ---- report templates
    void WriteFastReportTemplate(const std::string& Where, const std::string& Caption,
                                 const std::string& FileName);

    // ---- table rows
    bool UpgradeAttachWorkflowKey(const std::string& table);
    void CreateDataTable(const std::string& table);
    void AddMissingColumns(const std::string& table, const platform::TStringList& names);
    void DeleteTableRows(const std::string& table, const std::string& condition);
    void InsertTableRow(const std::string& table, const std::string& K, const std::string& Transid);
    std::string GetPrimaryKeyClause(const std::string& table);
    std::string GetRowKeyCondition(const std::string& table);
    // The lower-cased key values of the stored rows of the table being imported, and of the current row.
    void ReadStoredRowKeys(const std::string& table);
    std::string StoredRowKey(const std::string& table);
    std::optional<std::unordered_set<std::string>> storedKeys_;
    std::string GetRowDeleteCondition(const std::string& table);
    static std::string GetTypeLetter(const std::string& word);
    std::string GetFieldWidth(const std::string& name, const std::string& letter);
    std::string PrimaryKeyConstraintName(const std::string& table);

    // ---- version rows
    void ProbeVersionTable(const std::string& table, const std::string& createAs, const std::string& columns);
    void UpdateVersion();
    void UpdateVersionChanges();
    void UpdateVersionChangeList(const std::string& table, const platform::TStringList& names);
    void UpdateVersionChangeDetails();
};
