#pragma once
// The import engine: takes one definition file at a time, compares a form with the installed one and
// keeps the differences of each compared definition in its difference list. Here: the difference record
// with the change list that the schema change executor writes, and the replay of those change lists.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "data/uXDS.h"
#include "definitions/import/uImportStructDef.h"
#include "definitions/uStructInTable.h"
#include "platform/ClientDataSet.h"
#include "platform/StringList.h"
#include "platform/Xml.h"

class TQoProvider;
class TTolviCloudObj;

// The items of a compared definition: created, deleted, changed and unchanged ones.
struct TCreatedDetail {
    std::string SType, SName;
};
struct TDeletedDetail {
    std::string SType, SName;
};
struct TModifiedDetail {
    std::string SType, SName, SProperty, OldValue, NewValue;
};
struct TUnModifiedDetail {
    std::string SType, SName, SProperty, SValue;
};

// The differences of one compared definition.
struct TStructDiff {
    std::string Transid;   // the definition's name
    std::string SType;     // its kind ("TStruct" for a form)
    std::string ErrorMsg;  // why loading the definition failed; empty otherwise
    // Change lines ("Kind=" + arguments joined by "<<<>>>"), in the order their steps ran.
    platform::TStringList LogSQLScript;
    std::vector<std::unique_ptr<TCreatedDetail>> CreatedDetailList;
    std::vector<std::unique_ptr<TDeletedDetail>> DeletedDetailList;
    std::vector<std::unique_ptr<TModifiedDetail>> ModifiedDetailList;
    std::vector<std::unique_ptr<TUnModifiedDetail>> UnModifiedDetailList;
};

// The arguments of one change line, split as the replay applies them.
struct TChangeLineParts {
    std::string table, field, dtype, rest;  // rest: the constraint, column or statement text
    int width = 0, dec = 0;
};

// Splits the value of a change line of `Kind`. False for a kind the replay does not know (letter case
// counts); raises platform::EConvertError when the width or decimals of a five-part line is not an integer.
bool SplitChangeLine(const std::string& Kind, const std::string& Value, TChangeLineParts& parts);

class TImportDiff {
public:
    explicit TImportDiff(TQoProvider* PQopro);
    ~TImportDiff();
    TImportDiff(const TImportDiff&) = delete;
    TImportDiff& operator=(const TImportDiff&) = delete;

    TQoProvider* Qopro = nullptr;  // not owned
    std::vector<std::unique_ptr<TStructDiff>> StructDiffList;
    TOnWriteLog WriteLog;  // import log; unset: the error log

    // Applies the change lines of every difference record of definition Transid (any letter case) and
    // kind SType (exact), in list order. A line that fails writes one import-log line and the next runs.
    void RunLogSQLScript(const std::string& Transid, const std::string& SType);
    // Applies one change line; raises when its provider operation fails or its numbers are not integers.
    void RunLogSQLLine(const std::string& Kind, const std::string& Value);

    // ==== Release definition imports: pages, print formats, report templates, table rows, direct
    // imports, runs over a file list, version rows and the comparison workbook.

    // PFromService True: service mode (every file taken, no progress, imported files deleted); False:
    // compare-only mode until a caller clears CompareOnly.
    TImportDiff(TQoProvider* PQopro, bool PFromService);

    bool FromService = false;
    bool CompareOnly = true;
    bool IsQopDefStructure = false;  // service imports keep the "c__" copies; runs write no version rows
    bool IsTransidSelectedfromapm = false;
    bool chktstruct = false;
    bool CreateLog = false;
    bool selected_struct = false;  // whether StructureDiff took its last file
    std::string FImpDir;           // the import folder, with a trailing delimiter
    std::string servicename;
    std::string ErrorMessage;  // the last failure of a form import, for the caller to report
    std::string errmsg;        // column-width messages of the last form comparison
    std::string Stype, Transid, Caption;
    std::string nschemaname, oschemaname, ntransid, otransid, nprimarytable, oprimarytable;
    // The version row of a run.
    std::string Verno, domain, Publishedby, publishedfrom, comments;

    platform::TXMLDocument FXML;  // the definition being handled
    platform::TXMLNode Enode;     // its root element
    platform::TStringList FileContent;
    platform::TStringList ComparedTStructs, ComparedIViews, ImportedTStructs, ImportedIViews, ImportedPages;
    // Supplied by the caller, not owned; looked up without regard to case.
    platform::TStringList* SelectedTStruct = nullptr;
    platform::TStringList* SelectedIview = nullptr;
    platform::TStringList* SelectedPage = nullptr;
    platform::TStringList* FFilestoImport = nullptr;
    TTolviCloudObj* TolviCloudObj = nullptr;
    // The pages of a run: "ordno,name,parent" each, until the page ordering consumes them.
    std::unique_ptr<platform::TStringList> pinfo;

    std::unique_ptr<TXDS> x1;    // buffered: look-ups, page ordering, version tables
    std::unique_ptr<TXDS> Cxds;  // row writes through Submit and AddOrEdit
    std::unique_ptr<TXDS> Ixds;  // one page's menu-column update
    std::unique_ptr<platform::TClientDataSet> FCDS, WCDS;
    std::unique_ptr<TstructInTable> StructInTable;

    TOnCreateSeqInfo OnCreateSeqInfo;
    TOnDeleteDetailRelations OnDeleteDetailRelations;
    TOnCreateTStruct OnCreateTStruct;
    std::function<void(const std::string& s)> WriteStatus;  // progress texts, outside service mode
    std::function<void()> StepIt;                           // one step per selected definition

    // Dispatches one definition file by its extension.
    void StructureDiff(const std::string& PFileName);
    const std::vector<std::unique_ptr<TStructDiff>>& GetStructDiffList() const { return StructDiffList; }
    // Runs FFilestoImport through StructureDiff, orders the imported pages and writes the version rows.
    void DoImportDiff();
    // The form builder's ways in; none raises, failures go to the import log and ErrorMessage.
    void ImportStructure(const std::string& FormName, platform::TXMLDocument& SXML, const std::string& fextn);
    void ImportAutoPage(const std::string& PageName, platform::TXMLDocument& PXML);
    void ImportStructXMLandCreateTransactionTables(const std::string& sTransid, platform::TXMLDocument& sXML);
    // Writes the difference list as a workbook; failures are caught.
    void WriteDiffinExcelFile(const std::string& filename);
    // Orders the pages of pinfo in qopages, then frees pinfo.
    void SetPageOrder();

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

private:
    void ImportLog(const std::string& line) const;

    // ---- shared by the imports
    void WriteImportLog(const std::string& s) const { ImportLog(s); }
    void ReportStatus(const std::string& s) const;
    void Trace(const std::string& s) const;
    void ServiceCleanUp(const std::string& F, bool keepCompressedCopy);
    void ResetRowWriter();  // Cxds closed, with no value left submitted
    // The roads of the dispatcher for print and PDF formats, report templates, pages and table rows.
    void PrintRoad(const std::string& PFileName);
    void ReportRoad(const std::string& PFileName);
    void PageRoad(const std::string& PFileName);
    void TableRoad(const std::string& PFileName);
    void AdjustRowStamps(platform::TXMLDocument& doc);
    std::string ConvertRowStamp(const std::string& dbtype, const std::string& value);

    // ---- the form comparison as the direct imports use it
    void ReadTStructHeader(platform::TXMLDocument& doc);
    void CreateStructDiff();
    int PrepareTStructDiff(platform::TXMLDocument& doc);
    void CompareDCs();
    void CompareFields();
    void CompareFillGrids();
    void CompareMDMaps();
    void CompareGenMaps();
    void ClearStructs();
    void StoreFormDependencies();
    TStructDiff* StructDiff = nullptr;  // the record being filled; owned by StructDiffList
    TStructDef* NewStruct = nullptr;
    TStructDef* OldStruct = nullptr;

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
