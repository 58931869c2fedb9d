#pragma once
// The Word print engine: fills a Word template whose text holds "~name" field markers from its field list
// (record values, print SQL rows, string-grid rows), fills grid tables in fixed layout (page by page from
// copies of the template) or auto-grow (row by row), and saves, converts or prints the result.
//
//   uMSWord.cpp             create, FillDoc, Init, the table catalogue, the fixed-layout replace loop,
//                           EndPrint and the output conversions
//   uMSWord_Fields.cpp      the field list and the values written for markers
//   uMSWord_PrintSQL.cpp    print SQLs, brace references and expression sets
//   uMSWord_Fixed.cpp       fixed-layout grid tables
//   uMSWord_AutoGrow.cpp    auto-grow grid tables and their replace loop
//   uMSWord_Iview.cpp       an iview result grid written as a Word document
//   uMSWord_Bulk.cpp        bulk runs: many records merged into one document
//   uMSWord_Route.cpp       the print dispatcher's Word route
//
// The document is reached only through word::TWordDocument; the engine makes a TDocxDocument unless the
// caller's NewDocument makes another. The engine can be created without any document back end (the text
// print path uses it only to load print SQLs). Failures of a fill are kept in PrintJobException.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/StringList.h"
#include "platform/Xml.h"
#include "printing/word/WordDocument.h"

class TDBManager;
class TSorvoEVAL;
class TStoreData;
class TXDS;
namespace platform {
class TStringGrid;
struct TDocumentConverter;
}  // namespace platform

// One value of the field list.
struct TPrintFieldRec {
    std::string FieldName;  // trimmed, lower-cased
    int RowNo = 1;
    std::string DataType;  // lower-cased type letter
    std::string Value;
    int Decimals = 0;
};
using pPrintFieldRec = TPrintFieldRec*;

// One entry of the table catalogue.
struct TPrintTable {
    std::string Doc;
    int TableNo = 0;
    bool Fixed = true, Grid = false, Partial = false, StartGridInNewPage = false;
    int TotalRow = 0, RowCount = 0, OTotalRow = 0, OERow = 0, SRow = 2, ERow = 0, SCol = 1, ECol = 0;
    platform::TStringList Cols;
    std::vector<int> ColNos;  // the table column of each name of Cols (a cell without a marker names none)
    int TemplateRow = 0;      // the row whose markers name Cols; 0: none
    std::string TextRows = ",", OTextRows = ",";
};
using pPrintTable = TPrintTable*;

using TOnClearObjects = std::function<void()>;

class TMSWord {
public:
    TMSWord();
    ~TMSWord();
    TMSWord(const TMSWord&) = delete;
    TMSWord& operator=(const TMSWord&) = delete;

    // ---- settings
    TStoreData* SD = nullptr;      // not owned; nil: the string grid SG fills the field list
    TDBManager* dbm = nullptr;     // not owned
    TSorvoEVAL* parser = nullptr;  // not owned
    bool ForMail = false;
    std::string SaveFile, TransDesc;
    bool AutoGrow = false;
    std::string DefaultDecimals;
    bool ShowPrintDialog = false, PreviewReadOnly = false;
    std::string GridTables, StartGridTablesNewPage, PageHeadTable;
    bool AutoSize = false;  // accepted and ignored
    // The CUPS destination PrintOut submits to ("" : QO_WORD_PRINTER, else the server's default) and the
    // number of copies.
    std::string PrinterName;
    int Copies = 1;
    // The LibreOffice program of the conversions (looked up in PATH without a "/").
    std::string OfficeProgram = "soffice";
    // Makes the document of a fill; empty: a TDocxDocument.
    std::function<std::unique_ptr<word::TWordDocument>()> NewDocument;

    // ---- string-grid source (also the grid CopyIViewToWord writes)
    platform::TStringGrid* SG = nullptr;  // not owned
    platform::TStringList ColNames;
    // ---- iview grid to Word
    platform::TStringList AlignList;
    std::string Querycaption, Head1, Head2, Head3, HdrAlign, Foot1, Foot2, Foot3, FtrAlign, Details;
    bool showdetails = false;
    std::string DataTypes, VarCol, ValueCol;

    // ---- working state
    std::string Doc, Filename, PrvFile = "DocPreview";
    std::string NoCommas, BDCaption;
    int CapCol = -1;
    bool PrintBD = false;
    int PageNo = 0, TableCount = 0, STIndex = -1;
    std::vector<std::unique_ptr<TPrintTable>> TableList;
    pPrintTable PrintTable = nullptr;
    bool InTable = false;
    int TableNumber = 1;
    bool CanCreateGridInNewPage = false, PrintedPageHeadTable = false, AutoQuit = true;
    TOnClearObjects ClearObjects;
    std::string Errstr, PrintJobException;
    std::string FieldDataType;
    int FieldDecimal = 0;
    platform::TStringList flist, fnames, totcols;
    std::vector<std::unique_ptr<TPrintFieldRec>> fieldlist;
    std::vector<pPrintFieldRec> fieldlistA;
    pPrintFieldRec FRecA = nullptr;
    platform::TXMLDocument PrintSQLS;
    platform::TStringList ExprSetList;
    // The document of the current fill (the Word session's active document); exists during FillDoc.
    std::unique_ptr<word::TWordDocument> ActiveDocument;
    int mytable = 0;  // the document's number of the table being filled

    // ---- the fill
    void FillDoc(const std::string& DocName, bool PrintMode);

    // ---- iview grid to Word: writes SG as a table under the caption and headings; never raises (a
    // failure is logged and leaves no file).
    void CopyIViewToWord();

    // ---- bulk runs: StartBulkPrint once, DoBulkPrint per loaded record, PreviewBulkPrintDoc at the end of
    // an interactive run, EndBulkPrint when the run is over (it writes the bulk document).
    bool StartBulkPrint(const std::string& DocName, bool PrintMode);
    bool DoBulkPrint();
    bool PreviewBulkPrintDoc();
    void EndBulkPrint();
    bool ToPrinter = false, FileSaved = false;
    bool BulkRunning() const { return bulkRunning_; }
    std::string CFCaption;
    // The bulk document, open across the records of a run (file and mail mode).
    std::unique_ptr<word::TWordDocument> BulkDocument;

    // ---- field list
    void ClearFields();
    void AddToList(const std::string& FieldName, int RowNo, const std::string& DataType,
                   const std::string& Value, int Decimals);
    int FindFieldRec(const std::string& name, int row) const;
    int CountUses(const std::string& name) const;
    int CountRecords(const std::string& name) const;
    std::string ResolveFieldValue(const std::string& name);
    std::string GetFormattedValue(const std::string& name, int row);
    std::string GetTotal(const std::string& name, int uses);
    static std::string FormatDecimals(double x, int Decimals);
    void FillFromStoreData();
    int GetDecimals(const std::string& name) const;
    void FillFromGrid();
    void FillFromParser();

    // ---- print SQLs
    void LoadPrintSQL(const std::string& SQLName, const std::string& SQLText);
    void LoadPrintSQLs();
    void BindPrintParams(TXDS& ds);
    std::string ExpandBraces(const std::string& text);
    void LoadExprSet(const std::string& Transid, const std::string& DocName);

private:
    bool Init(const std::string& DocName);
    void MaketableList();
    void ParseGridRange(TPrintTable& t, int i);
    bool IsTableField(const std::string& name);
    bool ReplaceFields();
    bool EndPrint(bool PrintMode);
    void ClearObjs();
    void QuitWord();
    void SetFoundText(const std::string& text);
    std::string NextMarker(bool& found);
    void SetPageNo(int page);
    // Runs one routine of a fill: a failure is kept in PrintJobException, traced and logged (as the trace
    // line with logAsTrace), the objects cleared (and the fields with clearFields); false then.
    bool Guarded(const std::string& routine, bool clearFields, bool logAsTrace,
                 const std::function<void()>& body);
    // The output conversions by LibreOffice; step names the step in its messages.
    void Convert(const std::string& source, const std::string& convertTo, const std::string& target,
                 const std::string& step) const;
    std::string TemplateFile(const std::string& DocName) const;
    std::unique_ptr<word::TWordDocument> MakeDocument() const;
    // PrvFile (and Filename when a file was named outside mail mode) from the mode and SaveFile.
    void FixOutputFiles();
    void SaveOutput(const std::string& path);
    void SaveDocument(word::TWordDocument& document, const std::string& path);
    // The file a bulk run writes its document to.
    std::string BulkFile() const;
    bool BulkGuarded(const std::string& routine, const std::function<void()>& body);
    bool bulkDirty_ = false;    // records appended since the bulk document was written
    bool bulkRunning_ = false;  // StartBulkPrint succeeded and no clean-up ended the run
    void PrintOut();

    // fixed layout
    void FillFixedTable();
    bool DeleteRowsAfter(int row, int n);
    void ReleaseRowUses();
    bool AllRowsPrinted() const;
    void NewPageFromTemplate();

    // auto-grow
    bool ReplaceFieldsAG();
    void FillTable();
    void WriteBroughtDownRow(int& InsRow);
    void WriteTotalRow(bool Complete);
    void CopyTemplateRemainder(int table, int row);  // from that row of the table to the end
    void ContinueTableAg();
    void CreateNewPageAg();
    void CreatePageHead();
    void RemoveEmptyGridRows();
    bool RowIsBlank(const TPrintTable& entry, int table, int row);
    bool CopyPageHeadTable(const std::string& routine);

    // The bound on the grid-table passes of a fill: each page or pass prints a row of some field and meets
    // each table at most once, so a fill takes at most two passes a record and table of the document;
    // StartPasses sets it, CountPass counts a pass of grid table mytable and stops the fill, naming the
    // table, past the bound.
    void StartPasses();
    void CountPass();
    int passes_ = 0, passLimit_ = 0;

    // A grid data row: the name of Cols that counts the table's rows (the first that is no running
    // total), and the values of the row's names, in order: the fields first (each takes its next row),
    // then the running totals, each over the rows through the record the row prints, wherever its cell
    // stands.
    static std::string RowCountName(const TPrintTable& t);
    std::vector<std::string> DataRowValues(const std::vector<std::string>& names,
                                           const std::string& counting);
    // The running total of a field in a grid table's row: over the field's rows used so far, and at least
    // over the printed rows of the table (a field the table shows only as a total has no uses of its own).
    std::string GridTotal(const std::string& field, int printed);

    // flist with its counts kept by name (CountUses is asked for every value written).
    void AddUse(const std::string& name);
    void RemoveUse(const std::string& name);
    void ClearUses();

    std::string Var(const std::string& name) const;
    void Trace(const std::string& s) const;
    bool Tracing() const;  // whether Trace writes (so that a row's trace texts are made only then)
    void Log(const std::string& text) const;
    std::string LogPrefix() const;
    static std::string CellName(const std::string& text);

    std::unordered_map<std::string, std::map<int, size_t>> fieldIndex_;  // name -> row -> fieldlist index
    struct TotalWalk {
        std::vector<int> maxRow, decimals;  // at each record: the largest row and decimals so far
        std::vector<double> sumBefore;      // the sum of the values before each record (and of all, last)
        std::vector<std::pair<size_t, std::string>> failures;  // records whose value is no number
    };
    const TotalWalk& WalkOf(const std::string& name);
    std::unordered_map<std::string, TotalWalk> totals_;  // by name, dropped when its records change
    std::unordered_map<std::string, int> useCounts_;
};

namespace msword {
// One LibreOffice conversion of the engine (the converter's program and time limit); `step` names it in
// the failures a print shows: "LibreOffice is not available for <step>", "LibreOffice did not finish
// <step> within <n> seconds"; any other failure is the converter's own.
void ConvertStep(const platform::TDocumentConverter& converter, const std::string& source,
                 const std::string& convertTo, const std::string& target, const std::string& step);
}  // namespace msword

namespace printsql {
// Whether position pos of the statement lies inside a single-quoted literal.
bool InsideQuotes(const std::string& sql, size_t pos);
// A valid number ("." decimal point, no blanks or separators).
bool IsNumberText(const std::string& s);
}  // namespace printsql
