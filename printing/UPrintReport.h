#pragma once
// The text print engine: prints documents written in the print markup (plain lines with in-line commands in
// braces for fonts, styles, colours, lines, boxes, alignment, margins, page headers and footers, ruled
// tables and page breaks) on a printer page or a preview image.
//
// Two passes over Preview.txt in the start folder. The measuring pass (SetPreview, then PrintString per
// line) lays every line out without drawing, records it with a line number and inserts page-number and
// page-start records wherever the layout runs off a page; at most one page of records is held in memory.
// The drawing pass (StartPrint, PrintRange) replays the file onto the printer canvas, breaking pages at the
// recorded markers and replaying the page header, page footer, page number and report footer; ShowForm
// replays one page onto the preview image. The measuring pass breaks a page that has a foot (a page footer,
// page numbers) early enough for the foot, as laid out, to print below its last line and above the bottom
// margin; page numbers asked for only after the measuring pass have no room kept for them. A report footer
// that does not fit above the last page's foot goes to a page of its own, which counts among the pages.
//
// The printer is a canvas at 600 dots per inch whose document is a PDF file (PrintFileName); when the
// caller sets SubmitPrint, the finished PDF is handed to it with the CUPS server, the destination
// (PrinterName, from the setting QO_MARKUP_PRINTER) and the title; unset, the PDF stays a file. The
// preview writes "Preview<page>.png" in the start folder at `zoom` pixels per inch. Positions are device
// pixels of the target, font sizes points, margins inches.
//
// Conversion errors of the markup's numbers and colours reach the caller; one engine serves one caller on
// one thread and owns its canvases.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "platform/Colors.h"

class TDBManager;

// One column of a ruled table.
struct TColumnInfoRecord {
    int XPosition = 0;  // left edge, device pixels
    int YPosition = 0;  // YPos when the column was defined
    platform::TFont Font;
    int Width = 0;  // device pixels; 0 when not given
    int Index = 0;
    std::string Alignment;  // "LEFT", "RIGHT" or "CENTER" for cells that print
    bool Line = true;       // a vertical rule at the column's left edge
};

// Hands a finished PDF to a print queue: the CUPS server (empty: the client's default), the destination
// (empty: the server's default), the file and the job's title.
using TPrintSubmit = std::function<void(const std::string& server, const std::string& destination,
                                        const std::string& pdfPath, const std::string& title)>;

// The submission to a CUPS queue: the PDF as one job on a connection of the call's own (platform/Printers).
TPrintSubmit CupsPrintSubmit();

// A point of device pixels.
struct TPixelPoint {
    int X = 0, Y = 0;
};

class TPrintReport {
public:
    static constexpr int kFontLimit = 1000;      // points
    static constexpr int kLengthLimit = 100000;  // pixels
    explicit TPrintReport(TDBManager* dbMan);
    virtual ~TPrintReport();
    TPrintReport(const TPrintReport&) = delete;
    TPrintReport& operator=(const TPrintReport&) = delete;

    // ---- the virtual operations, in slot order
    virtual void StartPrint();
    virtual void PrintString(const std::string& Str);
    virtual bool CheckEOP();
    virtual void SetPreview(bool flag);
    virtual void ShowForm();
    virtual void WriteLeftMargin(float x);
    virtual void WriteRightMargin(float x);
    virtual void WriteBottomMargin(float x);
    virtual void WriteTopMargin(float x);

    void SaveToFile(const std::string& SaveToFilePath);
    void PrintRange(int FromPage, int ToPage);
    void PreviewRange();
    void InitPrinter();
    void InitReportPageno();
    void SetFPath(const std::string& Value);
    // The `Font` property: the font becomes the target's font.
    void SetFont(const platform::TFont& font);

    // ---- the preview's navigation: each answers the refusal's message, or "" when the page changed
    std::string FirstPageClick();
    std::string PrevPageClick();
    std::string NextPageClick();
    std::string LastPageClick();
    std::string PageComboChange();  // reads CmbPgNo.Text

    // ---- the interpreter (the print markup)
    void PrintLine(const std::string& text);
    void ExecCommand(const std::string& group);
    void PrintWord(const std::string& word);
    void NewLine();
    void SkipLine();
    // The value of keyword in a command's parameter text ("" when absent).
    static std::string GetCommandParam(const std::string& text, const std::string& keyword);
    // The same with keyword looked up in `searched` (the text upper-cased) and the value cut from text.
    static std::string GetCommandParam(const std::string& text, const std::string& keyword,
                                       const std::string& searched);
    static platform::TFontStyles GetFontStyle(const std::string& text);
    void MeasureLine(const std::string& text);
    void PrintAt(int x, int y, const std::string& text);
    void PrintCentred(int y, const std::string& text);
    void PrintRight(int y, const std::string& text);
    void DrawLine(int x1, int y1, int x2, int y2, int width);
    void DrawBox(int x1, int y1, int x2, int y2, int width);
    void ChangePgno(const std::string& text);

    // ---- pages and sections
    void NewPage();
    void StartPageSections();
    void PrintPageHeader();
    void PrintPageFooter();
    void PrintReportFooter();
    void MeasureReportFooter();
    void CheckReportFooterFit();
    void PrintPageNumber();
    void PrintPageNoHere();
    void FinishReport();
    void ResetForPrint();
    void ReadPageStarts();
    void RemoveEndOfFileMarker();
    int InchToPixelsH(double inches) const;
    int InchToPixelsV(double inches) const;

    // ---- tables
    int TableLeft(int width);
    void PrintTableHeader();
    void DrawHeaderRules(bool bottom);
    void DrawRowRules(bool bottom);
    void CheckTableOverflow();
    void UpdateRowHeight();
    void PrintCellCentred(int column, int y, const std::string& text);
    void PrintCellRight(int column, int y, const std::string& text);

    // ---- the printer: its canvas, its document and where the PDF goes
    // Makes the printer canvas of a document written to path; unset: a PDF file.
    std::function<std::unique_ptr<platform::TCanvas>(const std::string& path)> NewCanvas;
    // Makes the preview canvas of one page image (a PNG file of path prefix + "1.png"); unset: a PNG canvas.
    std::function<std::unique_ptr<platform::TCanvas>(const std::string& prefix, double dpi)> NewPreviewCanvas;
    TPrintSubmit SubmitPrint;   // unset: the PDF stays a file
    std::string PrintFileName;  // the printer's PDF; default StartPath + "PrintReport.pdf"
    std::string CupsServer;     // from QO_CUPS_SERVER; empty: the client's default server
    std::string PrinterName;    // the destination; from QO_MARKUP_PRINTER, empty: the default
    int PrinterPageWidth = 4961, PrinterPageHeight = 7016;  // the paper (A4) in printer pixels
    int PrinterResolution = 600;
    bool DocRunning = false;  // the printer's document is begun and not yet ended

    // ---- fields of the engine
    TDBManager* dbm = nullptr;  // not owned
    double FMinMarginLeftInches = 0, FMinMarginRightInches = 0, FMinMarginTopInches = 0,
           FMinMarginBottomInches = 0;
    int PgWidth = 0, PgHght = 0;
    int page_width = 0, page_height = 0;
    int PixelsPerInchHorizontal = 600, PixelsPerInchVertical = 600;
    bool PrintToCanvas = false;
    bool FPreview = false;
    bool ToClose = true;
    std::vector<std::string> SrlPreview;  // "n¿text" records not yet written
    int LineIdx = 0;
    std::vector<int> SrlPgNo;  // line numbers of the page-start records
    int PgNo = 0;
    int IndexPgNo = 1;
    int IniFilePgno = 0;
    int StartingPageNo = 0;
    int FromPageNo = 0, ToPageNo = 0;
    bool PrintFromFile = false;
    bool PrintOnlypageNo = false;
    bool PageNoFix = false;
    bool PrintPgno = false;
    bool PrintLogo = false;
    bool PrintFooterDetails = false;
    bool PgFooter = false;
    bool RepFooter = true;
    int FooterHeight = 0;
    int ReportFooterHeight = 0;
    bool PagenoWritten = false, RepFooterWritten = false;
    bool FitToPage = false;
    double To_Be_Ratioed_by = 0;
    std::string Title;
    int TrailingSpace = 0;
    int row_height = 0;
    bool Tableheaderbold = true;
    float PreviewBottomMargin = 1.0f;
    int zoom = 108;
    platform::TFont OldFont;

    // ---- layout state (the markup)
    int XPos = 0, YPos = 0, LastYPos = 0;
    int FLeftMargin = 0, FRightMargin = 0, FTopMargin = 0, FBottomMargin = 0;
    int FontHeight = 0, MaxFontHeight = 0, PrevFontHeight = 0;
    int LineWidth = 1;
    bool FWordWrap = true;
    std::string PrevColor;
    std::vector<std::string> HLineList, VLineList, BoxList;  // "x,y"
    std::vector<int> HLineWidths, VLineWidths, BoxWidths;    // the thickness of each entry
    TPixelPoint HLine, Vline, Box;
    bool Header = false, PageFooter = false, ReportFooter = false, TableHeader = false;
    std::string HeaderString, FooterString, RepFooterString, THString;
    bool NewPg = true;
    int LinesPrinted = 0;
    // The target canvas's font (its resolution follows the target), brush colour and pen width.
    platform::TFont CanvasFont;
    platform::TColor BrushColor = platform::clWhite;
    int PenWidth = 1;

    // ---- tables
    std::vector<TColumnInfoRecord> ColList;
    int ColIndex = 0;
    int TableDataIndex = 0;
    TPixelPoint TH;
    int LastTDYPos = 0;
    int TRFontHeight = 0;
    bool Table = false;
    bool SendTotal = false;
    bool ChangeFont = false;
    int TableThickness = 0;
    std::string TableType;
    TPixelPoint TableStart;

    // ---- the preview's model
    struct TPageList {
        std::vector<std::string> Items;
        int ItemIndex = -1;
        std::string Text;
    };
    TPageList CmbPgNo;
    int PreviewIdx = 0;
    int PreviewImageWidth = 0, PreviewImageHeight = 0;  // the page image's bitmap in pixels
    std::string LastPreviewImage;                       // the file the last shown page went to

protected:
    // The text of a Preview.txt record after its number and "¿" (the whole line without a separator);
    // the number's text into number when given.
    static std::string RecordText(const std::string& line, std::string* number = nullptr);
    // A whole number of the markup, bounded to +-limit so that the layout's sums cannot overflow (a font
    // size to 1000 points, a length to 100000 pixels); the platform's conversion error when it is none.
    static int MarkupNumber(const std::string& text, int limit);
    // The command group from the "{" at text[i] to its "}" (or the end of the text); i moves past it.
    static std::string CollectGroup(const std::string& text, size_t& i);
    // The canvas drawn on: the preview image while FPreview is set, else the printer.
    platform::TCanvas& Target();
    // A fixed pixel amount of the printer, scaled to the preview image.
    int Scaled(int pixels) const;
    int TextWidth(const std::string& text);
    // Height of the current font: text-metric height on the preview, "h" height on the printer.
    int CurrentFontHeight();
    // The session's start folder ending in its separator (a service session's comes without one), so
    // that a file name appended to it names a file inside it; "" without a session.
    std::string StartFolder() const;

private:
    // Puts a field back to its value when the scope ends, however it ends.
    template <class T>
    struct TRestore {
        TRestore(T& field, T value) : field_(field), saved_(field) { field_ = value; }
        ~TRestore() { field_ = saved_; }
        TRestore(const TRestore&) = delete;
        TRestore& operator=(const TRestore&) = delete;
        T& field_;
        T saved_;
    };

    // The markup's commands, one handler per command word.
    void ExecParams(int command, const std::string& params);
    void CmdTableHeaderStart(const std::string& params);
    void CmdColumn(const std::string& params);
    void CmdColumnsEnd(const std::string& params);
    void CmdRowStart();
    void CmdRowEnd(const std::string& params);
    void CmdTableStart(const std::string& params);
    void CmdReportEnd();
    void CmdCell(const std::string& params);
    void CmdLineEnd(std::vector<std::string>& list, std::vector<int>& widths, TPixelPoint& at, bool vertical);
    void CmdBoxEnd();
    void CmdMargin(int command, const std::string& params);
    void RecordMargin(const char* command, float x);

    // The walk over a stored text shared by the replays and the table header: stops at the group equal to
    // closing, after executing it when runClosing.
    void WalkStoredText(const std::string& text, const std::string& closing, bool runClosing);
    void WalkText(const std::string& text, const std::string& closing, bool runClosing);
    // A replay of a captured text in regular style, the font set back afterwards.
    void ReplaySection(const std::string& text, const std::string& closing, bool measure);
    // ---- the page's foot: what prints below a page's last line (the page footer, the page-number line)
    // The room the foot takes, in pixels: 0 for a page without footer or page number.
    int PageFootRoom();
    // The page footer's height: its lines at the height of its largest type, in the current font.
    int PageFooterHeight();
    // The page footer's last line has text without a line end (its closing command on that line): that
    // line is measured and fed like the others.
    bool FooterEndsInOpenLine() const;
    // The height of the page-number line's text (its own type, and the title or user text beside it).
    int PageNumberHeight();
    // In the measuring pass: the next line at YPos and the page's foot below it would not stay above the
    // bottom margin, or the page has a foot and the cursor is past the end-of-page threshold (CheckEOP).
    bool FootDoesNotFit();
    // Where a page's body starts: below the page header when there is one.
    int BodyTop() const;
    // In the measuring pass, before the first word of the line PrintString recorded: a line of that height
    // (larger type than the line before it, say) that would reach into the page's foot starts the next
    // page, its record after the page-end records.
    void KeepLineAboveFoot(const std::string& record, int height);
    // Raises when the page's foot leaves no room for a line of that height even on a fresh page.
    void RefuseFootThatDoesNotFit(int lineHeight);
    // The report footer fits between the cursor and the page's foot.
    bool ReportFooterFits();
    // The left edge of the first column and the largest left edge of all.
    void TableEdges(int& left, int& right) const;
    void DrawText(int x, int y, const std::string& text);
    void AddRecord(const std::string& text);
    void FlushRecords();
    void ClosePreviewFile();
    void ClearLists();
    void LogError(const std::string& routine, const std::string& message) const;
    void PrintLines(const std::vector<std::string>& lines);
    void MakePrinter();
    void BeginDoc();
    void EndDoc(bool submit = true);
    void PrinterNewPage();
    // Reads Preview.txt one record at a time: f(position from 0, the record's line, whether it is the
    // last) returns false to stop.
    void ReadRecords(const std::function<bool(int index, const std::string& text, bool last)>& f) const;
    std::string PreviewPath() const;
    void ApplyPreviewZoom(int z);
    void BuildPreviewFrame();
    void ShowPreviewPage(int n);
    void EmptyCapturedTexts();

    std::unique_ptr<platform::TCanvas> printer_;  // the printer canvas
    bool printerUsed_ = false;                    // its document was finished: the next begins a new one
    std::unique_ptr<platform::TCanvas> preview_;  // the page image being drawn
    struct PreviewFile;
    std::unique_ptr<PreviewFile> previewFile_;
    bool marginFromMarkup_ = false;  // a margin setter runs for a command of the document
    bool endingPage_ = false;        // a page break prints the page's footer and number
    std::string lineRecord_;         // the record of the line PrintString hands to PrintLine
    bool measuringSection_ = false;  // a captured text is laid out for its height: no page breaks
    int commandDepth_ = 0;           // commands running inside commands (replays, page breaks)
    unsigned walking_ = 0;           // the stored texts being walked, one bit per closing group
    // The page footer's last measure, for the text of that length in that font.
    bool footerMeasured_ = false, footerOnPreview_ = false;
    size_t footerLength_ = 0;
    platform::TFont footerFont_;
    int footerHeight_ = 0;
    // The page-number line's last measure, for that type (and the text beside it, or not).
    int numberHeight_ = -1;
    bool numberOnPreview_ = false, numberBeside_ = false;
    platform::TFont numberFont_;
    int measuredFontKey_ = -1;
    platform::TFont measuredFont_;
    int measuredHeight_ = 0;
};
