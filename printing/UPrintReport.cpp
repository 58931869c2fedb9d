// The text print engine: creation, the printer's metrics and margins, the measuring pass into Preview.txt,
// page breaks, page headers, footers and numbers, and the drawing pass onto the printer.
#include "printing/UPrintReport.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Printers.h"
#include "platform/StringList.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

const char* const kSeparator = "\xC2\xBF";  // "¿" between a record's number and its text

std::ifstream OpenForReading(const std::string& path) {
    std::ifstream in(NativePath(path), std::ios::binary);
    if (!in) throw EInOutError("I/O error 2");
    return in;
}

bool ReadLine(std::ifstream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = AnsiToUtf8(line);
    return true;
}

}  // namespace

std::string TPrintReport::RecordText(const std::string& line, std::string* number) {
    const size_t at = line.find(kSeparator);
    if (at == std::string::npos) {
        if (number) *number = line;
        return line;
    }
    if (number) *number = line.substr(0, at);
    return line.substr(at + 2);
}

struct TPrintReport::PreviewFile {
    std::unique_ptr<TTextFileWriter> writer;
};

TPrintReport::TPrintReport(TDBManager* dbMan) : dbm(dbMan), previewFile_(std::make_unique<PreviewFile>()) {
    PrintFileName = StartFolder() + "PrintReport.pdf";
    if (const char* p = std::getenv("QO_MARKUP_PRINTER")) PrinterName = p;
    CupsServer = platform::CupsServerSetting();
    if (dbm && dbm->gf) {
        PrintOnlypageNo = LowerCase(dbm->gf->GetRegistry("printonlypageno")) == "true";
        PageNoFix = LowerCase(dbm->gf->GetRegistry("pagenofix")) == "true";
    }
}

TPrintReport::~TPrintReport() {
    try {
        // A document still running here was left by a failure: its file is closed, not printed.
        EndDoc(false);
    } catch (...) {
        // A destructor has no caller to tell.
    }
    ClearLists();
}

void TPrintReport::ClearLists() {
    try {
        ClosePreviewFile();
    } catch (const std::exception& e) {
        LogError("ClearLists", e.what());
    }
    HeaderString.clear();
    FooterString.clear();
    RepFooterString.clear();
    THString.clear();
    ColList.clear();
    SrlPgNo.clear();
    SrlPreview.clear();
    HLineList.clear();
    VLineList.clear();
    BoxList.clear();
    HLineWidths.clear();
    VLineWidths.clear();
    BoxWidths.clear();
}

std::string TPrintReport::StartFolder() const {
    return dbm && dbm->gf ? IncludeTrailingPathDelimiter(dbm->gf->StartPath) : std::string();
}

std::string TPrintReport::PreviewPath() const {
    return StartFolder() + "Preview.txt";
}

void TPrintReport::SetFPath(const std::string& Value) {
    (void)Value;
}

void TPrintReport::SetFont(const TFont& font) {
    CanvasFont.Name = font.Name;
    CanvasFont.Size = font.Size;
    CanvasFont.Style = font.Style;
    CanvasFont.Color = font.Color;
}

// ---- the target

TCanvas& TPrintReport::Target() {
    if (FPreview && preview_) return *preview_;
    if (!printer_) MakePrinter();
    return *printer_;
}

void TPrintReport::MakePrinter() {
    printer_ = NewCanvas ? NewCanvas(PrintFileName) : NewPdfCanvas(PrintFileName);
    printerUsed_ = false;
    measuredFontKey_ = -1;
}

int TPrintReport::Scaled(int pixels) const {
    if (!FPreview || page_width == 0) return pixels;
    return static_cast<int>(Round(static_cast<double>(pixels) * PgWidth / page_width));
}

int TPrintReport::TextWidth(const std::string& text) {
    if (text.empty()) return 0;
    TFont f = CanvasFont;
    f.PixelsPerInch = PixelsPerInchHorizontal;
    return Target().TextWidth(text, f);
}

int TPrintReport::CurrentFontHeight() {
    // The height depends only on the face, size, style and resolution: measured once per change.
    TFont f = CanvasFont;
    f.PixelsPerInch = PixelsPerInchVertical;
    f.Color = 0;
    const int key = FPreview ? 1 : 0;
    if (key != measuredFontKey_ || !(f == measuredFont_)) {
        measuredHeight_ = Target().LineHeight(f);
        measuredFont_ = f;
        measuredFontKey_ = key;
    }
    return measuredHeight_;
}

int TPrintReport::InchToPixelsH(double inches) const {
    // A ten-thousandth of a pixel absorbs the binary error of single-precision inches (0.7 gives 420).
    return static_cast<int>(std::trunc(inches * PixelsPerInchHorizontal + (inches < 0 ? -1e-4 : 1e-4)));
}

int TPrintReport::InchToPixelsV(double inches) const {
    return static_cast<int>(std::trunc(inches * PixelsPerInchVertical + (inches < 0 ? -1e-4 : 1e-4)));
}

// ---- the printer

void TPrintReport::InitPrinter() {
    Target();
    if (page_height == 0) page_height = PrinterPageHeight;
    if (page_width == 0) page_width = PrinterPageWidth;
    PgHght = page_height;
    PgWidth = page_width;
    PixelsPerInchHorizontal = PrinterResolution;
    PixelsPerInchVertical = PrinterResolution;
    FMinMarginLeftInches = 0;
    FMinMarginTopInches = 0.2;
    FMinMarginRightInches = static_cast<double>(PgWidth) / PixelsPerInchHorizontal;
    FMinMarginBottomInches = static_cast<double>(PgHght) / PixelsPerInchVertical;
    FLeftMargin = InchToPixelsH(0);
    FRightMargin = InchToPixelsH(FMinMarginRightInches);
    FBottomMargin = InchToPixelsV(FMinMarginBottomInches);
    FTopMargin = InchToPixelsV(0.2);
    PrintToCanvas = false;
    InitReportPageno();
}

void TPrintReport::InitReportPageno() {
    if (StartingPageNo > 0) IniFilePgno = StartingPageNo - 1;
}

void TPrintReport::BeginDoc() {
    if (DocRunning) return;
    if (!printer_ || printerUsed_) MakePrinter();
    DocRunning = true;
    PrinterNewPage();
}

void TPrintReport::PrinterNewPage() {
    if (!DocRunning) {
        BeginDoc();
        return;
    }
    const double k = 72.0 / PrinterResolution;
    printer_->NewPage(page_width * k, page_height * k);
}

TPrintSubmit CupsPrintSubmit() {
    return [](const std::string& server, const std::string& destination, const std::string& pdfPath,
              const std::string& title) {
        platform::PrintFile(platform::TPrintJob{server, destination, title, false}, pdfPath);
    };
}

void TPrintReport::EndDoc(bool submit) {
    if (!DocRunning) return;
    DocRunning = false;
    printerUsed_ = true;
    printer_->Finish();
    if (submit && SubmitPrint) SubmitPrint(CupsServer, PrinterName, PrintFileName, Title);
}

// ---- margins

void TPrintReport::RecordMargin(const char* command, float x) {
    // A margin set by the caller in the measuring pass is set again in the drawing pass from its record.
    if (PrintToCanvas || FPreview || marginFromMarkup_) return;
    ++LineIdx;
    AddRecord(command + FloatToStr(x) + "}");
}

void TPrintReport::WriteLeftMargin(float x) {
    RecordMargin("{/LEFTMARGIN VALUE = ", x);
    const double v = static_cast<double>(x) - 0.15;
    FLeftMargin = v > FMinMarginLeftInches ? InchToPixelsH(v) : InchToPixelsH(FMinMarginLeftInches);
    XPos = FLeftMargin;
}

void TPrintReport::WriteRightMargin(float x) {
    RecordMargin("{/RIGHTMARGIN VALUE = ", x);
    FRightMargin -= InchToPixelsH(x);
}

void TPrintReport::WriteTopMargin(float x) {
    RecordMargin("{/TOPMARGIN VALUE = ", x);
    const double v = static_cast<double>(x) - 0.3;
    FTopMargin = v > FMinMarginTopInches ? InchToPixelsV(v) : InchToPixelsV(FMinMarginTopInches);
    YPos = FTopMargin;
    LastYPos = FTopMargin;
}

void TPrintReport::WriteBottomMargin(float x) {
    RecordMargin("{/BOTTOMMARGIN VALUE = ", x);
    FBottomMargin -= InchToPixelsV(x);
}

bool TPrintReport::CheckEOP() {
    return YPos > FBottomMargin - static_cast<int>(Round(FBottomMargin * 0.1)) - 10 - TRFontHeight -
                      (PgFooter ? FooterHeight : 0);
}

// ---- Preview.txt

void TPrintReport::AddRecord(const std::string& text) {
    SrlPreview.push_back(IntToStr(LineIdx) + kSeparator + text);
}

void TPrintReport::FlushRecords() {
    if (!SrlPreview.empty()) {
        if (!previewFile_->writer) throw EInOutError("I/O error 103");  // not open
        for (const std::string& r : SrlPreview) previewFile_->writer->WriteLine(r);
        previewFile_->writer->Flush();
    }
    SrlPreview.clear();
}

void TPrintReport::ClosePreviewFile() {
    if (!previewFile_->writer) return;
    auto writer = std::move(previewFile_->writer);
    writer->Close();
}

void TPrintReport::ReadRecords(const std::function<bool(int, const std::string&, bool)>& f) const {
    std::ifstream in = OpenForReading(PreviewPath());
    std::string line, next;
    bool have = ReadLine(in, line);
    int index = 0;
    while (have) {
        const bool more = ReadLine(in, next);
        if (!f(index, line, !more)) return;
        line.swap(next);
        have = more;
        ++index;
    }
}

void TPrintReport::SetPreview(bool flag) {
    FPreview = false;
    zoom = 108;
    InitPrinter();
    // The layout starts where the drawing pass starts, at the top margin, so both break pages alike.
    XPos = FLeftMargin;
    YPos = FTopMargin;
    ClosePreviewFile();
    previewFile_->writer = std::make_unique<TTextFileWriter>(PreviewPath(), TTextEncoding::Ansi);
    ++LineIdx;
    previewFile_->writer->WriteLine(IntToStr(LineIdx) + kSeparator + "{/NEWPAGE}");
    SrlPreview.clear();
    PgNo = flag ? 0 : 1;
    if (PageNoFix) PgNo = 1;
}

void TPrintReport::PrintString(const std::string& Str) {
    ++LineIdx;
    const std::string up = UpperCase(Str);
    if (up.find("{/ENDOFFILE}") == std::string::npos) {
        AddRecord(Str);
        if (up.find("{/NEWPAGE}") != std::string::npos) {
            XPos = FLeftMargin;
            YPos = FTopMargin;
            StartPageSections();
        } else {
            lineRecord_ = SrlPreview.back();
            PrintLine(Str);
        }
    } else {
        PrintLine(Str);
        AddRecord(Str);
    }
}

void TPrintReport::RemoveEndOfFileMarker() {
    std::vector<std::string> lines;
    {
        std::ifstream in = OpenForReading(PreviewPath());
        std::string line;
        while (ReadLine(in, line)) lines.push_back(line);
    }
    if (lines.empty() || UpperCase(RecordText(lines.back())).find("ENDOFFILE") == std::string::npos) return;
    const std::string scratch = StartFolder() + "Preview1.txt";
    {
        TTextFileWriter out(scratch, TTextEncoding::Ansi);
        for (size_t i = 0; i + 1 < lines.size(); ++i) out.WriteLine(lines[i]);
        out.Close();
    }
    DeleteFile(PreviewPath());
    if (!RenameFile(scratch, PreviewPath())) throw EInOutError("I/O error 5");
}

void TPrintReport::ReadPageStarts() {
    SrlPgNo.clear();
    ReadRecords([this](int, const std::string& line, bool last) {
        std::string number;
        const std::string text = RecordText(line, &number);
        if (!last && text == "{/NEWPAGE}") SrlPgNo.push_back(StrToInt(number));
        return true;
    });
}

// ---- pages

void TPrintReport::NewPage() {
    if (measuringSection_) return;  // a section measured for its height breaks no page
    // A page footer or page-number line that itself breaks the page does not print them again.
    const bool ending = endingPage_;
    {
        TRestore<bool> restore(endingPage_, true);
        if (FPreview && PrintToCanvas) {
            if (PrintPgno && !ending) {
                if (PgFooter) PrintPageFooter();
                PrintPageNumber();
            }
        } else if (!PrintToCanvas) {
            ++LineIdx;
            AddRecord("{/PAGENO=" + IntToStr(PgNo + IniFilePgno) + "}");
            ++LineIdx;
            AddRecord("{/NEWPAGE}");
            ++IndexPgNo;
            ++PgNo;
            FlushRecords();
        } else {
            if (PgFooter && !ending) PrintPageFooter();
            if (PrintPgno && !ending) PrintPageNumber();
            PrinterNewPage();
            PagenoWritten = false;
        }
    }
    XPos = FLeftMargin;
    YPos = FTopMargin;
    NewPg = true;
}

void TPrintReport::StartPageSections() {
    if (HeaderString.find("PHEND") != std::string::npos) {
        PrintPageHeader();
        NewPg = false;
        YPos += Scaled(4);
        FooterHeight = YPos - FTopMargin;
    }
    if (!THString.empty() && THString.find("THEND") != std::string::npos) {
        if (ChangeFont) CanvasFont = OldFont;
        if (Table) {
            TRestore<int> noTrailing(TrailingSpace, 0);
            PrintTableHeader();
        }
        YPos += Scaled(4);
    }
}

void TPrintReport::WalkStoredText(const std::string& text, const std::string& closing, bool runClosing) {
    // A stored text whose commands lead back to it (a report footer holding its own end command with a
    // parameter, say) is not walked again inside itself.
    static const char* const kClosings[] = {"{/PHEND}", "{/PFEND}", "{/RFEND}", "{/THEND}"};
    unsigned bit = 0;
    for (unsigned k = 0; k < 4; ++k)
        if (closing == kClosings[k]) bit = 1u << k;
    if (walking_ & bit) return;
    TRestore<unsigned> restore(walking_, walking_ | bit);
    WalkText(text, closing, runClosing);
}

void TPrintReport::WalkText(const std::string& text, const std::string& closing, bool runClosing) {
    std::string word;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '{') {
            if (!word.empty()) PrintWord(word);
            word.clear();
            const std::string group = CollectGroup(text, i);
            const bool stop = group == closing;
            if (stop && !runClosing) return;
            ExecCommand(group);
            if (stop) return;
            continue;
        }
        word += c;
        if (i == text.size() - 1 || c == ' ') {
            PrintWord(word);
            word.clear();
        }
        ++i;
    }
}

void TPrintReport::ReplaySection(const std::string& text, const std::string& closing, bool measure) {
    const TFont saved = CanvasFont;
    CanvasFont.Style = 0;
    if (measure) MeasureLine(text);
    WalkStoredText(text, closing, false);
    SetFont(saved);
}

void TPrintReport::PrintPageHeader() {
    if (FPreview) {
        XPos = FLeftMargin;
        YPos = FTopMargin;
    }
    ReplaySection(HeaderString, "{/PHEND}", true);
    NewPg = false;
}

void TPrintReport::PrintPageFooter() {
    XPos = FLeftMargin;
    YPos += Scaled(6);
    ReplaySection(FooterString, "{/PFEND}", true);
    if (FooterEndsInOpenLine()) {  // the line the closing command ends, so that what follows goes below it
        XPos = FLeftMargin;
        YPos += MaxFontHeight;
    }
}

bool TPrintReport::FooterEndsInOpenLine() const {
    bool open = false;
    for (size_t i = 0; i < FooterString.size();) {
        if (FooterString[i] != '{') {
            open = open || FooterString[i] != ' ';
            ++i;
            continue;
        }
        const std::string group = UpperCase(CollectGroup(FooterString, i));
        if (group == "{/PFEND}") break;
        if (StartsStr("{/NEWLINE", group) || StartsStr("{/SKIPLINE", group)) open = false;
    }
    return open;
}

void TPrintReport::PrintReportFooter() {
    XPos = FLeftMargin;
    YPos += Scaled(6);
    ReplaySection(RepFooterString, "{/RFEND}", true);
    RepFooterWritten = true;
}

int TPrintReport::PageFootRoom() {
    int room = 0;
    if (PgFooter) room += Scaled(6) + PageFooterHeight();
    if (PrintPgno) room += Scaled(4) + PageNumberHeight();
    return room;
}

int TPrintReport::PageFooterHeight() {
    // The footer replays in the font of the moment with its style cleared: measured again only when that
    // font or the footer's text changes, so the line feeds do not measure it every time.
    TFont font = CanvasFont;
    font.Style = 0;
    font.Color = 0;
    font.PixelsPerInch = PixelsPerInchVertical;
    if (footerMeasured_ && footerOnPreview_ == FPreview && footerLength_ == FooterString.size() &&
        footerFont_ == font)
        return footerHeight_;
    // Its lines (each line end of the stored text feeds one, a skipped line two) at the height of its
    // largest type; measured without replaying it, which would run its commands.
    const std::string up = UpperCase(FooterString);
    int lines = 0;
    for (const auto& [feed, count] : {std::pair<const char*, int>{"{/NEWLINE", 1}, {"{/SKIPLINE", 2}})
        for (size_t at = up.find(feed); at != std::string::npos; at = up.find(feed, at + 1)) lines += count;
    if (FooterEndsInOpenLine()) ++lines;
    const TFont saved = CanvasFont;
    const int savedHeight = MaxFontHeight;
    CanvasFont.Style = 0;
    MeasureLine(FooterString);
    footerHeight_ = lines * MaxFontHeight;
    MaxFontHeight = savedHeight;
    CanvasFont = saved;
    footerMeasured_ = true;
    footerOnPreview_ = FPreview;
    footerLength_ = FooterString.size();
    footerFont_ = font;
    return footerHeight_;
}

int TPrintReport::PageNumberHeight() {
    TFont number;
    number.Name = "Arial";
    number.Size = FitToPage ? 4 : To_Be_Ratioed_by > 0 ? static_cast<int>(Round(10 * To_Be_Ratioed_by)) : 8;
    number.Style = fsBold;
    number.PixelsPerInch = PixelsPerInchVertical;
    const bool beside = PrintLogo || PrintFooterDetails;
    if (numberHeight_ >= 0 && numberOnPreview_ == FPreview && numberBeside_ == beside &&
        numberFont_ == number)
        return numberHeight_;
    int height = Target().LineHeight(number);
    if (beside) {
        TFont text = number;
        text.Name = "Courier New";
        text.Size = 7;
        text.Style = 0;
        height = std::max(height, Target().LineHeight(text));
    }
    numberHeight_ = height;
    numberOnPreview_ = FPreview;
    numberBeside_ = beside;
    numberFont_ = number;
    return height;
}

int TPrintReport::BodyTop() const {
    return FTopMargin + (HeaderString.find("PHEND") != std::string::npos ? FooterHeight : 0);
}

void TPrintReport::KeepLineAboveFoot(const std::string& record, int height) {
    if (PrintToCanvas || (!PgFooter && !PrintPgno)) return;
    if (YPos + height <= FBottomMargin - PageFootRoom()) return;
    // Only while the line's record is the last one (a margin command before its first word records one
    // after it) can the page end before it.
    if (YPos > BodyTop() && !SrlPreview.empty() && SrlPreview.back() == record) {
        // The page ends before the line: its page-end records go before the line's own record.
        const std::string text = RecordText(SrlPreview.back());
        SrlPreview.pop_back();
        --LineIdx;
        NewPage();
        LinesPrinted = 0;
        ++LineIdx;
        AddRecord(text);
        if (NewPg && !HeaderString.empty()) StartPageSections();
    }
    RefuseFootThatDoesNotFit(height);
}

void TPrintReport::RefuseFootThatDoesNotFit(int lineHeight) {
    if (!PgFooter && !PrintPgno) return;
    const int room = PageFootRoom(), body = FBottomMargin - BodyTop();
    if (lineHeight + room <= body) return;
    throw Exception("The page footer does not fit the page: with the page number it takes " + IntToStr(room) +
                    " of the " + IntToStr(body) + " pixels between the page header and the bottom margin, " +
                    "where a line of " + IntToStr(lineHeight) + " pixels must fit above it.");
}

bool TPrintReport::FootDoesNotFit() {
    if (!PgFooter && !PrintPgno) return false;
    return TPrintReport::CheckEOP() || YPos > FBottomMargin - MaxFontHeight - PageFootRoom();
}

void TPrintReport::MeasureReportFooter() {
    ReportFooterHeight = 0;
    const int y = YPos;
    {
        TRestore<bool> measuring(PrintToCanvas, false);
        TRestore<bool> section(measuringSection_, true);
        ReplaySection(RepFooterString, "{/RFEND}", false);
    }
    ReportFooterHeight = YPos - y;
    YPos = y;
    if (PrintToCanvas) return;
    // A page foot that leaves no room for a line is the page footer's fault, whatever follows.
    RefuseFootThatDoesNotFit(MaxFontHeight);
    // The report footer goes on a page of its own at worst: taller than that, it would run off the paper.
    const int room = FBottomMargin - BodyTop() - PageFootRoom();
    if (ReportFooterHeight > room)
        throw Exception("The report footer does not fit the page: it takes " + IntToStr(ReportFooterHeight) +
                        " of the " + IntToStr(room) + " pixels a page has for it.");
}

bool TPrintReport::ReportFooterFits() {
    return ReportFooterHeight + PageFootRoom() <= FBottomMargin - YPos;
}

void TPrintReport::CheckReportFooterFit() {
    if (!PrintToCanvas) {
        // The drawing pass reads a page start that is the last record as the document's end, where the
        // report footer prints, and counts no page for it. A report footer that opens a page of its own
        // therefore follows a page end as a full page writes it (counted), then that closing page start.
        const bool pageEnded = SrlPreview.empty();  // a page end writes out the records
        if (!ReportFooterFits())
            NewPage();
        else if (!(pageEnded && ReportFooterHeight > 0))
            return;
        ++LineIdx;
        AddRecord("{/NEWPAGE}");
        FlushRecords();
    } else if (RepFooter) {
        if (NewPg && !HeaderString.empty()) StartPageSections();  // the report footer's own page
        if (ReportFooterFits()) PrintReportFooter();
    }
}

void TPrintReport::FinishReport() {
    if (!RepFooterWritten) {
        if (RepFooter && ReportFooterFits()) {
            PrintReportFooter();
        } else {
            // The page footer and number of the report footer's page follow below.
            PrintLine("{/NEWPAGE}");
            PrintPageHeader();
            PrintReportFooter();
        }
    }
    if (!PagenoWritten) {
        if (PgFooter) {
            // Down towards the page's foot, as far as the footer and the page number still fit.
            YPos = std::max(YPos, std::min(FBottomMargin - 5 * MaxFontHeight - FooterHeight,
                                           FBottomMargin - PageFootRoom()));
            PrintPageFooter();
        }
        if (PrintPgno) PrintPageNumber();
    }
}

void TPrintReport::PrintLines(const std::vector<std::string>& lines) {
    for (const std::string& l : lines) PrintLine(l);
}

void TPrintReport::PrintPageNumber() {
    const TFont saved = CanvasFont;
    CanvasFont.Style = 0;
    YPos += Scaled(4);
    PrintLines({"{/FontStart FontName = Arial; FontSize = 8; FontColor = clBlack}", "{/BoldStart}"});
    if (!FPreview && PrintToCanvas && !PageNoFix) ++PgNo;
    const std::string text = PrintOnlypageNo ? "Page : " + IntToStr(PgNo + IniFilePgno)
                                             : "Page : " + IntToStr(PgNo) + " of " + IntToStr(SrlPgNo.size());
    if (PageNoFix) ++PgNo;
    MeasureLine(text);
    if (PrintPgno) {
        if (FitToPage)
            CanvasFont.Size = 4;
        else if (To_Be_Ratioed_by > 0)
            CanvasFont.Size = static_cast<int>(Round(10 * To_Be_Ratioed_by));
        PrintCentred(YPos, text);
    }
    PrintLines({"{/BoldEnd}", "{/FontStart FontName = Courier New; FontSize = 7; FontColor = clBlack}"});
    // The title or user text stands at the first column's left edge; without a table, at the left margin.
    const int left = ColList.empty() ? FLeftMargin : ColList.front().XPosition;
    if (PrintLogo) {
        PrintAt(left, YPos, (dbm && dbm->gf ? dbm->gf->AppTitle : std::string()) + DateTimeToStr(Now()));
    } else if (PrintFooterDetails) {
        PrintAt(left, YPos,
                (dbm && dbm->gf ? dbm->gf->username : std::string()) + " " + DateTimeToStr(Now()));
    }
    CanvasFont = saved;
    PagenoWritten = true;
}

void TPrintReport::PrintPageNoHere() {
    const TFont saved = CanvasFont;
    CanvasFont.Style = 0;
    PrintLines({"{/FontStart FontName = Arial; FontSize = 8; FontColor = clBlack}", "{/BoldStart}"});
    if (!FPreview && !PageNoFix) ++PgNo;
    std::string text;
    if (SrlPgNo.size() > 1) {
        text = "Page No: " + IntToStr(PgNo);
        if (!PrintOnlypageNo) text += " of " + IntToStr(SrlPgNo.size());
    }
    if (PageNoFix) ++PgNo;
    MeasureLine(text);
    PrintWord(text);
    PrintLines({"{/BoldEnd}", "{/FontStart FontName = Courier New; FontSize = 6; FontColor = clBlack}"});
    CanvasFont = saved;
}

// ---- the drawing pass

void TPrintReport::EmptyCapturedTexts() {
    HeaderString.clear();
    FooterString.clear();
    RepFooterString.clear();
    THString.clear();
}

void TPrintReport::ResetForPrint() {
    SrlPreview.clear();
    FPreview = false;
    PreviewIdx = 0;
    FooterHeight = 0;
    EmptyCapturedTexts();
    SendTotal = false;
    NewPg = true;
    PgNo = PageNoFix ? 1 : 0;
    InitPrinter();
    XPos = FLeftMargin;
    YPos = FTopMargin;
    PrintToCanvas = true;
    PagenoWritten = false;
    RepFooterWritten = false;
}

void TPrintReport::StartPrint() {
    if (ToClose) {
        FlushRecords();
        ClosePreviewFile();
    }
    ResetForPrint();
    RemoveEndOfFileMarker();
    ReadPageStarts();
    if ((FromPageNo > 0 || ToPageNo > 0) &&
        !(FromPageNo == 1 && ToPageNo == static_cast<int>(SrlPgNo.size()))) {
        PrintFromFile = false;
        PrintRange(FromPageNo, ToPageNo);
        return;
    }
    BeginDoc();
    ReadRecords([this](int index, const std::string& line, bool last) {
        const std::string text = RecordText(line);
        if (index == 0 && Trim(text) == "{/NEWPAGE}") return true;
        if (last && UpperCase(text).find("NEWPAGE") != std::string::npos) {
            CheckReportFooterFit();
            return false;
        }
        PrintLine(text);
        return true;
    });
    FinishReport();
    NewPg = false;
    EndDoc();
}

// The record is a table body's start, with or without its BORDER and TYPE.
static bool OpensTableBody(const std::string& text) {
    const std::string t = UpperCase(Trim(text));
    return t == "{/TABLESTART}" || StartsStr("{/TABLESTART ", t);
}

// The page-start line number of a page (from 1), with the list's index error beyond the count.
static int PageStart(const std::vector<int>& starts, int page) {
    if (page < 1 || page > static_cast<int>(starts.size()))
        throw EStringListError("List index out of bounds (" + std::to_string(page - 1) + ")");
    return starts[static_cast<size_t>(page - 1)];
}

void TPrintReport::PrintRange(int FromPage, int ToPage) {
    ResetForPrint();
    if (!PrintFromFile) {
        IniFilePgno = 0;
    } else {
        RemoveEndOfFileMarker();
        ReadPageStarts();
    }
    // The printer counts a page up before it prints its number (unless pages are counted by "pagenofix"):
    // a range whose first page has no marker before it, the last page, starts one lower.
    PgNo = PageNoFix ? FromPage : FromPage - 1;
    ToClose = false;
    const int count = static_cast<int>(SrlPgNo.size());
    if (FromPage == 1 && ToPage == count) {
        FromPageNo = 0;
        ToPageNo = 0;
        StartPrint();
        return;
    }
    const int b = PageStart(SrlPgNo, FromPage);
    // A range that ends on the last page reads to the end of the file, however long that page is.
    const int e = ToPage == count ? INT_MAX : PageStart(SrlPgNo, ToPage + 1);
    BeginDoc();
    if (FromPage == 1) {
        bool reached = false;
        ReadRecords([&](int index, const std::string& line, bool) {
            std::string number;
            const std::string text = RecordText(line, &number);
            if (StrToInt(number) == e) {
                reached = true;
                return false;
            }
            if (index == 0 && text == "{/NEWPAGE}") return true;
            PrintLine(text);
            return true;
        });
        if (reached) PrintLine("{/NEWPAGE}");
        EndDoc();
        return;
    }
    // The preamble: the document's settings, captured texts and table header up to the first table body.
    ReadRecords([&](int index, const std::string& line, bool) {
        const std::string text = RecordText(line);
        if (index == 0 && text == "{/NEWPAGE}") return true;
        PrintLine(text);
        return !OpensTableBody(text);
    });
    bool finished = false;
    ReadRecords([&](int index, const std::string& line, bool last) {
        std::string number;
        const std::string text = RecordText(line, &number);
        if (StrToInt(number) == e) {
            FinishReport();
            finished = true;
            return false;
        }
        if (last) {
            if (UpperCase(text).find("NEWPAGE") != std::string::npos) {
                CheckReportFooterFit();
                FinishReport();
                finished = true;
                return false;
            }
            FinishReport();
            finished = true;
        }
        if (index == 0 && text == "{/NEWPAGE}") return true;
        if (index >= b) PrintLine(text);
        return true;
    });
    if (!finished) FinishReport();
    EndDoc();
}

void TPrintReport::SaveToFile(const std::string& SaveToFilePath) {
    FlushRecords();
    ClosePreviewFile();
    TTextFileWriter out(SaveToFilePath, TTextEncoding::Ansi);
    ReadRecords([&](int, const std::string& line, bool) {
        out.WriteLine(line);
        return true;
    });
    out.WriteLine(std::string("printreportfile savedsuccessfully ") + (PrintPgno ? kSeparator : "") +
                  (PrintLogo ? "\xC2\xB6" : ""));
    out.Close();
}
