#pragma once
// The print dispatcher: one object per request turns a stored print form, a PDF print format or a list of
// report templates into a document for the record the caller hands it (or that it loads itself when the
// request comes from an iview).
//
//   PrintDocument / PrintDocForm   print forms (kind "printprops"): "D" goes to the text route, "M" to the
//                                  Word route (single, or bulk for a remote action over RecidList)
//   PDFPrint                       a PDF print format (kind "pdfprops") into StartPath\PDF, or else the
//                                  report templates of that name
//   FastReportPrint                report templates into StartPath\Printdocs (or the caller's folder)
//   BulkPrinting (4 parameters)    a Word print form over the records of RecidList merged into one
//                                  document per output file (uPrintDocs_Bulk.cpp)
//   BulkPrint                      the queue of print jobs in QoPrinting, each row under a database
//                                  session lock (uPrintDocs_Jobs.cpp)
//
// Progress goes to the session's trace; failures are logged as Qop_logstr + "\uPrintDocs\" + routine +
// " - " + message. PrintDocForm never raises: its message stays in LastPrintError.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "actions/PrintDocs.h"
#include "actions/uDoCoreAction.h"
#include "platform/Xml.h"

class TDbCall;
class TGeneralFunctions;
class TMSWord;
class TStructDef;
class TXDS;
class TQofastRunEngine;
class TProvidePrintdata;
class TValidate;
class Tprintdocument;
class TPrinterSettings;

// The page settings of a print form, parsed from its "props" text.
struct TPrintPageSettings {
    bool AutoSize = false, AutoGrow = false, ShowPrintDialog = false;
    std::string LinesPerPage, PGColumn, PaperSize, PaperSource, PaperOrientation, PrinterName,
        CustomPaperWidth, CustomPaperHeight, NoOfCopy, LeftMargin, RightMargin, TopMargin, BottomMargin,
        GridTables, PageHeadTable, DefaultDecimals;

    // Applies the entries "key=value," of props: text after the last comma is no entry; the key is trimmed
    // and matched in any case; the value is lower-cased and keeps its blanks; a flag is true only for
    // "true"; "gridtables" turns ";" into ","; keys not listed keep their values.
    void ParsePageSettings(const std::string& props);
};

class TPrintDocsEngine;

// The Word print path of print forms of kind "M". Set by the Word print engine; unset, a Word print fails
// with "The Word print engine is not available.".
class IWordPrintRoute {
public:
    virtual ~IWordPrintRoute() = default;
    // The single Word print of the dispatcher's current record.
    virtual void PrintWordDocument(TPrintDocsEngine& docs, const platform::TXMLDocument& def, bool PrintMode,
                                   const std::string& FileName) = 0;
    // The bulk Word print of the records of docs.RecidList (a remote action over selected rows).
    virtual void PrintBulkWordDocument(TPrintDocsEngine& docs, const platform::TXMLDocument& def,
                                       bool PrintMode, const std::string& FileName) = 0;
};
void SetWordPrintRoute(std::shared_ptr<IWordPrintRoute> route);

// The text-template path of print forms of kind "D". Set by the text print engine; unset, a text print
// fails with "The text print path is not available.".
class ITextPrintRoute {
public:
    virtual ~ITextPrintRoute() = default;
    virtual void PrintTextDocument(TPrintDocsEngine& docs, const platform::TXMLDocument& def, bool PrintMode,
                                   const std::string& FormName, const std::string& FileName) = 0;
};
void SetTextPrintRoute(std::shared_ptr<ITextPrintRoute> route);

namespace printdocs {

// The value a ":" reference names (a formula variable or a record field, as the dispatcher decides).
using TReferenceValue = std::function<std::string(const std::string& name)>;

// A print form's name or file name: ":x" is replaced by the value of x.
std::string ResolveReference(const std::string& name, const TReferenceValue& value, bool isFileName);
// The form name of a PDF or report print: ":x" names the value of the first 25 characters of x.
std::string ResolveFormName(const std::string& name, const TReferenceValue& value);
// The file name of a PDF or report print: ":x" names the value of the first 25 (fromIview) or 100
// characters of x; a first ":" at the ninth character keeps the eight characters before it and appends
// the value of what follows it.
std::string ResolveFileName(const std::string& name, bool fromIview, const TReferenceValue& value);
// A value used as an output file name: its file-name part only (no folder, drive or "..").
std::string FileNameOfValue(const std::string& value);
// A value used as a form name (or a comma list of them): names only, never paths.
std::string FormNameOfValue(const std::string& value);

// s without its extension: the text before the last "." after the last "\", "/" or ":".
std::string RemoveFileExt(const std::string& s);

// Where FastReportPrint writes: the folder (ending in a delimiter) and whether it is made when missing.
struct TReportFolder {
    std::string Folder;
    bool Make = false;
};
TReportFolder FastReportFolder(bool isService, bool asHtml, const std::string& startPath,
                               const std::string& bkStartPath, const std::string& formName,
                               const std::string& fileName);
// The PDF file PDFPrint writes (".pdf" appended unless the name holds ".pdf" in any case) and the folder
// it makes first ("" when the file name brings its own folder).
struct TPdfTarget {
    std::string File, MakeFolder;
};
TPdfTarget PdfTarget(bool isService, const std::string& startPath, const std::string& fileName);
// The Docs folder of the start folder (given with or without its trailing separator), ending in "\": the
// templates of text and Word print forms, as the definition provider writes them there.
std::string TemplateFolder(const std::string& startPath);

// ---- print jobs

// A formula variable as a job SQL macro reads it.
struct TSqlVariable {
    std::string Value, Type;  // Type: the variable's type letter, "" when there is none
};
using TSqlVariableLookup = std::function<TSqlVariable(const std::string& name)>;
using TSqlTrace = std::function<void(const std::string& line)>;
// The macros of a job SQL: "{name}" takes the variable's trimmed value (a numeric variable's without
// thousands separators through removeSeparators, "0" when empty): inside a quoted literal of the
// statement with its quotes doubled, outside one only as a valid number. Then the list macros (see
// ReplaceListParams). Inserted text is not scanned again. Raises "Invalid SQL" for a "{" without "}" and
// for a value that breaks these rules.
std::string ReplaceSQLVariables(const std::string& sql, const TSqlVariableLookup& var,
                                const std::function<std::string(const std::string&)>& removeSeparators,
                                const TSqlTrace& trace);
// "(:name)" becomes "(" + the variable's value + ")", the value a comma-separated list of numbers and
// quoted literals; an empty value gives "(' ')"; "(:" without ")" gives "(' ')" for its "(". Raises
// "Invalid SQL" for any other value.
std::string ReplaceListParams(const std::string& sql, const TSqlVariableLookup& var, const TSqlTrace& trace);

// The name of the session lock of a queue row: "qoprinting:" + the MD5 of its key values.
std::string PrintJobLockName(const std::vector<std::string>& keys);
// The statements that take (at once, without waiting) and release the session lock `name` on a database
// kind. With AnswersRow the take statement answers one value, true when the lock was taken; without it
// the statement raises when the lock is held.
struct TLockSql {
    std::string Take, Release;
    bool AnswersRow = true;
};
TLockSql PrintJobLockSql(const std::string& dbKind, const std::string& name);
// The folder of a job row's output: StartPath + "PrintJobs\" and, below it, the folder names of filepath
// (drives, "." and ".." left out); ends with "\".
std::string PrintJobFolder(const std::string& startPath, const std::string& filepath);

}  // namespace printdocs

// One merged Word document of a bulk print of selected records, keyed by its output file.
struct TBulkPrint {
    std::string Name;
    std::unique_ptr<Tprintdocument> PrintDoc;
    std::unique_ptr<TProvidePrintdata> ProvidePrintData;
    std::unique_ptr<TDbCall> DbCall;
    std::unique_ptr<TMSWord> MSWord;
    ~TBulkPrint();
};
// One merged Word document of a print job and print form.
struct TPJBulkPrint {
    std::string Name;
    std::unique_ptr<TMSWord> MSWord;
    ~TPJBulkPrint();
};
class TPrintDocsEngine : public TPrintDocs, public TPrintPageSettings {
public:
    explicit TPrintDocsEngine(TQoProvider& provider);
    ~TPrintDocsEngine() override;
    TPrintDocsEngine(const TPrintDocsEngine&) = delete;
    TPrintDocsEngine& operator=(const TPrintDocsEngine&) = delete;

    bool BulkPrint() override;
    std::string FastReportPrint(double Recordid, const std::string& FormName,
                                const std::string& FileName) override;
    std::string PDFPrint(double Recordid, const std::string& FormName, const std::string& FileName) override;
    void PrintDocForm(bool PrintMode, const std::string& PrintType, const std::string& FormName,
                      const std::string& FileName) override;
    void PrintDocument(double recordid, const std::string& formname, const std::string& filename,
                       bool printmode) override;

    // Loads record recid into the dispatcher's own controller (the renderers' record callback).
    void SetStoreData(double recid);
    // Copies the page settings into ps and applies them to the default printer.
    void LoadPrintSettings(TPrinterSettings& ps);

    TValidate* validate = nullptr;        // not owned; the form runtime handed to the text route
    bool formail = false;                 // the Word document is a mail attachment
    bool ShowPrintDialogForPrint = true;  // handed to the report run
    int noofcopies = 0;                   // above 1: overrides the copies setting in LoadPrintSettings
    std::string LastPrintError;           // the message PrintDocForm logged; empty after a print that worked

    std::unique_ptr<TDbCall> dbCall;  // own controller, made when the dispatcher loads records
    bool bCreateDBCall = false;
    std::unique_ptr<TQofastRunEngine> qofast;  // made on the first report run
    std::string oldTransid;                    // the transaction dbCall was made for by FastReportPrint
    std::string BkStartpath;                   // the real start path while a print job replaced it
    std::unique_ptr<Tprintdocument> PrintDoc;  // the text route's field store, kept for the next print
    std::unique_ptr<TProvidePrintdata> provideprintdata;
    std::function<int()> TextPrintFileNumber;  // the text print's file number; unset, a random one

    // ---- bulk Word print of selected records
    void BulkPrinting(bool PrintMode, const std::string& name, const std::string& FileName,
                      const platform::TXMLDocument& definition);
    std::vector<std::unique_ptr<TBulkPrint>> BulkPrintList;
    TMSWord* msword = nullptr;     // the current entry's engine during a run
    TDbCall* BlkDBCall = nullptr;  // the current entry's controller
    bool blkPrinting = false;

    // ---- print jobs
    void BulkPrintDoc(const std::string& iviewname, const std::string& printfilename);
    // Prints the rows of the select; the job's outcome stays in PrintJobException (empty on success). The
    // select's parameters take the parser's values, or those of `values` (name, value and type) where it
    // names them.
    struct TJobParam {
        std::string name, value, type;
    };
    using TJobParams = std::vector<TJobParam>;
    void BulkPrinting(const std::string& sql, const std::string& printfilename, bool expandMacros = true,
                      const TJobParams& values = {});
    std::string ReplaceSQLVariables(const std::string& sql);
    void LoadParamsfromNameValue(const std::string& list);
    std::vector<std::unique_ptr<TPJBulkPrint>> PJBulkPrintList;
    std::string pjName;
    TMSWord* pjmsword = nullptr;
    bool PJBlkPrinting = false, printstructs = false;
    std::string PrintJobId, Jobid, PrintJobException, savetofile, rid;
    std::vector<std::unique_ptr<TDbObj>> DbObjs;
    TDbObj* Dbobj = nullptr;

private:
    // bulk Word print of selected records
    TBulkPrint& GetBulkPrintEntry(bool PrintMode, const std::string& name, const std::string& FileName,
                                  const platform::TXMLDocument& definition, bool& made);
    void StartWordBulkPrint(bool PrintMode, const std::string& name, const std::string& FileName,
                            const platform::TXMLDocument& definition);
    void ClearBulkPrintList();
    // The page settings a merged Word document takes from the print form.
    void GiveBulkWordSettings(TMSWord& w) const;
    // print jobs
    TPJBulkPrint& GetBulkPrint(const std::string& printfilename);
    void PrintJobDocForm(const std::string& FormName, const std::string& FileName);
    void PrintDocToMSWord(const std::string& FormName, const platform::TXMLDocument& definition,
                          const std::string& FileName);
    void PrintJobFastReport(TXDS& row, const std::string& printfilename);
    // `selection` names its values as parameters, given in `values`.
    void UpdateJobFileInfo(const std::string& folder, const std::string& result, const std::string& selection,
                           const std::string& filepath, const std::string& filename,
                           const TJobParams& values);
    void ClearPJBulkPrintList();
    void LoadJobRecord(const std::string& transid, const std::string& recordid);
    TDbObj& GetDbObj(const std::string& transid);
    void RegisterStructFields(TStructDef& sdef, TSorvoEVAL& p);
    void FreeDbObjs();
    void UpdateStatusForPrintJob(const std::string& jobname, const std::string& status);
    void UpdateStatusForPrintJob(const std::string& id, const std::string& status, double time);
    void UpdateJobRowStatus(const std::string& transid, const std::string& status, TXDS* next = nullptr);
    // Runs a statement that changes rows (through open in a remote-login session).
    void RunChange(TXDS& ds);
    // The job's select, set and bound (BulkPrinting).
    std::unique_ptr<TXDS> JobSelection(const std::string& sql, bool expandMacros, const TJobParams& values);
    // BulkPrinting over `selection` when given (JobSelection of the same arguments), else its own.
    void BulkPrinting(const std::string& sql, const std::string& printfilename, bool expandMacros,
                      const TJobParams& values, std::unique_ptr<TXDS> selection);
    // Writes the row's outcome (PrintJobException) and then releases its lock.
    void EndRow(const std::string& id, const std::string& lock);
    // The row's session lock: taken (false when another run holds it), released.
    bool TakeRowLock(const std::string& name, TXDS& statusRead);
    void ReleaseRowLock(const std::string& name);
    // The read of the queue row's status, and the status it reads as stored now ("" when the row is gone).
    std::unique_ptr<TXDS> RowStatusRead(bool recordRow, const std::string& a, const std::string& b,
                                        const std::string& c);
    std::string CurrentRowStatus(TXDS& read);

    void CreateDbCall();
    std::string ReferenceValue(const std::string& name, bool serviceFallback) const;
    std::string GetPrintSourceFormat(const std::string& FormName);
    // Runs the report templates of the comma list FormName into folder/outfile; answers the "|"-joined
    // names. Stops at the first failure (traced) and keeps it in failure.
    std::string RunReportList(const std::string& FormName, const std::string& outfile, std::string& failure);
    std::string RunFastReport(const std::string& name, const std::string& outfile);
    TGeneralFunctions& G() const;
    void Trace(const std::string& s) const;
    void Log(const std::string& routine, const std::string& message) const;
};

// Makes TPrintDocsEngine the print dispatcher (NewPrintDocs).
void InstallPrintDispatcher();
