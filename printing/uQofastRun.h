#pragma once
// The report-template engine: one report object (a template model), the export filters and add-in objects
// the system uses, and query component sets bound to the session's current connection. Templates are
// stored compressed in zantroreports and read back by name; their output kind and image-server flag come
// from qofastlink; produced documents can be kept in qofastdocs. Before a run lays out pages, the record's
// values are bound into the loaded template: conditional blocks are evaluated, placeholders in views and
// query statements are filled and query parameters are set.
//
// Progress goes to the session's trace; failures that end an operation are also logged, as
// Qop_logstr + "\uQoFastRun\" + routine + " - " + message. The map credentials of the session are never
// traced or logged.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/FieldType.h"
#include "platform/Streams.h"
#include "platform/StringList.h"
#include "printing/report/ReportRenderer.h"
#include "printing/report/ReportTemplate.h"
#include "transactions/uAutoPrint.h"

class TQoProvider;
class TXDS;
class TGeneralFunctions;
struct TConnection;
using pConnection = TConnection*;

// One export filter (or add-in object) of the engine: known by its name, configured by each run.
struct TReportComponent {
    std::string Name;
};

// A query component set: its queries use the session's current connection.
struct TReportQueryComponents {
    pConnection DefaultDatabase = nullptr;  // not owned
};

struct TDetailColumnLayout;

class TQofastRunEngine : public TQofastRun {
public:
    // Builds the report object, the filters, the add-in objects and the component sets on the provider's
    // current connection.
    explicit TQofastRunEngine(TQoProvider& qopro);
    ~TQofastRunEngine() override;
    TQofastRunEngine(const TQofastRunEngine&) = delete;
    TQofastRunEngine& operator=(const TQofastRunEngine&) = delete;

    // The report run: loads the template(s), binds the record(s), lays the pages out and exports, prints
    // or saves them by the output kind. Raises on failure (logged and traced first).
    void PrintQoreport() override;

    // ---- fields
    TQoProvider* Qopro1 = nullptr;                     // not owned
    platform::TStringList* Reclist = nullptr;          // not owned
    platform::TStringList* F_PrintFormList = nullptr;  // not owned
    std::function<void(long double recid)> SetRecid;

    std::unique_ptr<report::TReportTemplate> frxReport;
    std::unique_ptr<TReportQueryComponents> frxDBXComponents, frxADOComponents;
    // The queries of the loaded template while parameters are bound (not owned: objects of frxReport).
    report::TReportObject dbquery, adoquery;
    std::unique_ptr<TReportComponent> frxExportPDF, frxBarcode, frxOLEObject, frxCrossObject,
        frxGradientObject, frxChartObject, frxHTMLExport, frxRTFExport, frxDocxExport, frxDotMatrixExport,
        frxXLSXExport, frxXMLExport, frxODTExport, frxSimpleTextExport, frxCSVExport, frxMailExport,
        frxXLSExport, frxRichObject;
    // The registered export filters in creation order (the engine's own list; entries not owned).
    std::vector<TReportComponent*> ExportFilters;

    // ---- storage
    // Compresses sfile into the work file tfile and stores it whole in the zantroreports rows of Whrstr.
    void WriteFastReport(const std::string& Whrstr, const std::string& sfile, const std::string& tfile);
    // The template named frTemplateName (caption in any letter case) into ResultStm, positioned at 0; the
    // report object has loaded it.
    void ReadFastReport(const std::string& frTemplateName, platform::TStringStream& ResultStm);
    // The template of the rows of Whrstr into the file tfile, with sfile as work file.
    void ReadFastReport(const std::string& Whrstr, const std::string& sfile, const std::string& tfile);
    // Output_Format and Embeddedfont from qofastlink for Structname and Reportname.
    void GetOutputFormat();
    // Stores folder+filename in qofastdocs under (transid, recordid, filename).
    void SaveFastReportInToDB(const std::string& transid, const std::string& recordid,
                              const std::string& folder, const std::string& filename);
    const std::string& OutputFormat() const { return Output_Format; }
    const std::string& EmbeddedFont() const { return Embeddedfont; }
    const std::string& ErrorText() const { return Errorstr; }

    // ---- engine operations of the run
    // The platform's preparation (`prepare`) and export (`exportTo`) with the image server's folder made
    // reachable around them.
    void PrepareFrxReport(bool ClearLast, const std::function<void(bool ClearLast)>& prepare);
    void ExportFrxReport(TReportComponent& filter, const std::function<void(TReportComponent&)>& exportTo);
    bool IsTemplateCreatedThroughFastPrintForm();
    std::string GetImageServerPath();
    std::string GetImagePath();
    bool HasServerImage();
    std::string MapNetWorkDrive(const std::string& path);
    void LimitPreviewExportFilters();

    // ---- parameters and text substitution
    void SetParamValues();
    std::string ReplaceSqlFieldParams(const std::string& sql);
    std::string ReplaceFieldPlaceholders(const std::string& text);
    static std::string StripHtmlTags(const std::string& text);

    // ---- dynamic content
    std::string FillDynamicParamWithQueryColumn(const std::string& Content,
                                                const report::TReportObject& Query,
                                                const std::vector<std::string>& QueryFields);
    std::string FillDynamicParams(const std::string& Content);
    std::string EvalFRContent(const std::string& Content);
    static std::string StripHtmlBreaks(const std::string& Condition);
    void PrepareDynamicContent();

    // ---- the run
    // Raises when an entry of the list is blank (kind "recordid" or "report").
    void CheckPrintList(const platform::TStringList& list, const std::string& kind);
    // Writes the batch that prints DPfile<n>.txt and answers its name.
    std::string WriteDosPrintBatch(int n);
    // The prepared PDF to the CUPS destination named by Qop_VirtualPDFPrinter, kept at filename.
    void PrintReportToPDFPrinter(const std::string& filename);
    // The prepared pages of the last run (appended over a multi-record run).
    report::TPreparedReport Prepared;
    // The n of DPfile<n>.txt, 0 to 98; random unless set.
    std::function<int()> DosFileNumber;

    // ---- before-print binding of pictures and HTML image tags
    void AssignBeforePrintEvent();
    void frxReport1BeforePrint(report::TReportObject& Sender, report::TViewState& state);
    void SetHTMLImgSrcForDynamicFields(report::TReportObject& view);
    std::string PrepareHTMLImgSrc(const std::string& FieldName);
    std::string GetValue(const std::string& Name);
    std::string GetFileUsingPattern(const std::string& Pattern);
    bool FindQueryField(const std::string& Name, bool& IsImage);

    // ---- template generation from a configuration row of qo_configure_fast_prints
    // Generates pTargetTemplateName from pSourceTemplateName for form pFormName; never raises: progress
    // and failures go to the trace. A failure that ended it before the template was stored is kept in
    // DesignError ("" otherwise).
    void DesignFastReport(const std::string& pFormName, const std::string& pSourceTemplateName,
                          const std::string& pTargetTemplateName);
    const std::string& DesignError() const { return designError_; }
    // The primary query (master data) and the detail query of the loaded template; neither raises.
    void BindDataSource(const std::string& sql);
    void BindDetailDataSource(TXDS& Row);
    // The detail table laid out on Detail from the row's column layouts; Header and Detail may be unset.
    void PrepareDetailData(report::TReportObject Header, report::TReportObject Detail, TXDS& Row);
    void CreateFrxMemo(double Left, double Top, double Width, double Height, std::string Frame,
                       const std::string& Text, std::string HAlign, const std::string& BandAlign,
                       const std::string& Layout, bool AutoWidth, report::TReportObject& Parent,
                       bool IsHeader);
    void SetFRObjectProps(TXDS& Row);
    void setFrxPageProperties(TXDS& Row, report::TReportObject& Page);
    void SetFrxViewHeight(TXDS& Row, const std::string& Prefix, report::TReportObject& View);
    void SetFrxViewWidth(TXDS& Row, const std::string& Prefix, report::TReportObject& View);
    void SetFrxAppTitle(report::TReportObject& View, TXDS& Row);
    void InsertTemplateCaption(const std::string& Caption);
    void SaveDesignedTemplate(const std::string& Caption, const std::string& FormName,
                              std::string OutputFormat, std::string EFont);

private:
    // CreateFrxMemo on a layout the caller has parsed already (null: parsed here).
    void MakeFrxMemo(double Left, double Top, double Width, double Height, std::string Frame,
                     const std::string& Text, std::string HAlign, const std::string& BandAlign,
                     const std::string& Layout, const TDetailColumnLayout* Parsed, bool AutoWidth,
                     report::TReportObject& Parent, bool IsHeader);
    void connectQofast();
    void PrepareReport(bool ClearLast);
    void LoadTemplate(platform::TStringStream& stm);
    std::string RecordIdText() const;
    void ExportKind(const std::string& kind, std::string& base, const std::string& ext);
    void DosRun();
    const report::TReportRows* PrimaryRows();
    std::string PrimaryValue(const std::string& name);
    bool UnderImageRoots(const std::string& path);
    std::string FormImageBytes(const std::string& Name, bool& found, bool forHtml);
    void SetQueryParams(report::TReportObject& query, bool dbExpress);
    std::string SqlPlaceholderValue(const std::string& name, const std::string& sql, size_t at);
    bool ImageFolderNeedsMapping(std::string& server);
    TGeneralFunctions& G() const;
    void Trace(const std::string& s) const;
    void Log(const std::string& routine, const std::string& message) const;

    std::string Embeddedfont, Output_Format, Errorstr, Qop_VirtualPDFPrinter;
    const report::TReportRows* frxPrimaryDataSet = nullptr;  // not owned: rows of renderer_
    report::TReportRenderer* renderer_ = nullptr;            // while a preparation runs
    bool beforePrintAssigned_ = false;
    // Template generation: the primary query's columns, the failure that ended it, whether it stored.
    std::vector<std::string> primaryFields_;
    std::string designError_;
    bool designStored_ = false;
    bool MsSql() const;
    std::string DbKind() const;
    report::TReportObject FindReportObject(const std::string& name) const;
    report::TReportObject AddQuery(const std::string& name, const std::string& sql, bool primary,
                                   std::vector<std::string>* fields);
    void SetFrxViewSize(TXDS& Row, const std::string& Prefix, report::TReportObject& View, bool width);
    // A name not yet used in the template: stem and the first free number.
    std::string NewObjectName(const std::string& stem);
    bool layingOut_ = false;                    // PrepareDetailData runs: the names below are kept
    std::set<std::string> objectNames_;         // lower case
    std::map<std::string, int> objectNumbers_;  // the next number to try, by stem
};

// Makes TQofastRunEngine the report engine of the automatic prints (NewQofastRun).
void InstallReportEngine();

// The value type letter of a dataset field type: "c", "n", "d", "t", "i", "b", "u" or "".
std::string FieldTypeLetter(platform::TFieldType type);
// Whether the folder part of the path, made absolute, exists.
bool PathFolderExists(const std::string& Path);
std::string GetMimeTypeForExtension(const std::string& Ext);
std::string BuildBase64ImgTag(const std::string& Base64, const std::string& Ext, int Height, int Width);

// One entry of a generated detail table's column layouts ("|"-separated items, Part of tbl_detail_band).
struct TDetailColumnLayout {
    std::string Caption;   // item 2 as written
    bool Hidden = false;   // item 3 trimmed is "yes" (any case): the cells get no width
    bool Skipped = false;  // item 3 as written is "yes" (any case): the column gets no cells
    std::string Step;      // item 4 as written: the step to the next column
    std::string Width, HAlign, FontName, FontSize, FontColor, FontStyle, DisplayFormat;  // trimmed
};
// The "~"-separated entries of the layouts; entry k (from 1) is the k-th column's, a missing one empty.
std::vector<std::string> DetailColumnEntries(const std::string& Layouts);
TDetailColumnLayout ParseDetailColumnLayout(const TGeneralFunctions& g, const std::string& Layout);
// The frame lines (report::TFrameLine bits) whose letters L, R, T, B occur in Text.
unsigned FrameLinesFromText(const std::string& Text);
