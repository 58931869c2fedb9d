// The page preview: after the measuring pass, one page of Preview.txt at a time is replayed onto an image
// at `zoom` pixels per inch and written as "Preview<page>.png" in the start folder. The frame's navigation
// is a model: the page buttons and the page list change the page or answer why they did not.
#include "printing/UPrintReport.h"

#include <cmath>

#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/StringList.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

const char* const kFirstPage = " This is the First Page";
const char* const kLastPage = " This is the Last Page";
const char* const kSamePage = " This is the Same Page";

}  // namespace

// Clears ToClose first, so ShowForm skips flushing the records and closing the preview file.
void TPrintReport::PreviewRange() {
    ToClose = false;
    ShowForm();
}

// Resets the report state, then shows page one. The order matters: SrlPgNo is read after
// ReadPageStarts, and BuildPreviewFrame must set zoom and margins before ShowPreviewPage sizes the
// image.
void TPrintReport::ShowForm() {
    if (ToClose) {
        FlushRecords();
        ClosePreviewFile();
    }
    RemoveEndOfFileMarker();
    SrlPreview.clear();
    BoxList.clear();
    BoxWidths.clear();
    FPreview = true;
    ReadPageStarts();
    YPos = FTopMargin;
    PreviewIdx = 0;
    FooterHeight = 0;
    EmptyCapturedTexts();
    RepFooterWritten = false;
    PgNo = 1;
    SendTotal = false;
    BuildPreviewFrame();
    CmbPgNo.Items.clear();
    for (size_t i = 1; i <= SrlPgNo.size(); ++i) CmbPgNo.Items.push_back(IntToStr(i));
    // With no page starts the list has no selection (-1) and an empty text, but page 1 is still
    // drawn below.
    CmbPgNo.ItemIndex = CmbPgNo.Items.empty() ? -1 : 0;
    CmbPgNo.Text = CmbPgNo.Items.empty() ? std::string() : CmbPgNo.Items.front();
    ShowPreviewPage(1);
}

void TPrintReport::BuildPreviewFrame() {
    zoom = 108;
    ApplyPreviewZoom(108);
    CanvasFont.Name = "Arial";
    CanvasFont.Size = 8;
    CanvasFont.Style = 0;
    CanvasFont.Color = clBlack;
}

// Converts the page size from printer units to z pixels per inch. With a resolution of 600, a page
// of 5100 by 6600 at z = 108 becomes 918 by 1188 pixels. The image is larger than the page, a
// tenth wider and a fifth taller: 1010 by 1426. The zoom member is not changed here.
void TPrintReport::ApplyPreviewZoom(int z) {
    const double dx = PrinterResolution, dy = PrinterResolution;
    PgHght = static_cast<int>(Round(page_height * z / dy));
    PgWidth = static_cast<int>(Round(page_width * z / dx));
    PreviewImageHeight = PgHght + static_cast<int>(Round(PgHght * 0.2));
    PreviewImageWidth = PgWidth + static_cast<int>(Round(PgWidth / 10.0));
    FLeftMargin = 0;
    FTopMargin = 0;
    FBottomMargin = static_cast<int>(Round(PgHght * static_cast<double>(PreviewBottomMargin)));
    FRightMargin = PgWidth;
    PixelsPerInchHorizontal = z;
    PixelsPerInchVertical = z;
}

// n is one more than the number of the page's start record. The file name comes from PreviewIdx,
// not from n, so callers set PreviewIdx and PgNo before the call.
void TPrintReport::ShowPreviewPage(int n) {
    const int page = PreviewIdx + 1;
    const std::string prefix = StartFolder() + "Preview" + IntToStr(page) + "_";
    preview_ = NewPreviewCanvas ? NewPreviewCanvas(prefix, zoom) : NewPngCanvas(prefix, zoom);
    measuredFontKey_ = -1;
    // Slightly less than the pixel count, so that the image is not rounded up by a pixel.
    const double k = 72.0 / zoom;
    // k turns pixels into points of 1/72 inch. At zoom 108 it is 2/3, so a width of 1010 pixels is
    // passed as about 673.33.
    preview_->NewPage((PreviewImageWidth - 0.01) * k, (PreviewImageHeight - 0.01) * k);

    PrintToCanvas = true;
    HLineList.clear();
    HLineWidths.clear();
    VLineList.clear();
    VLineWidths.clear();
    XPos = FLeftMargin;
    YPos = FTopMargin;
    PagenoWritten = false;
    if (n == 1) EmptyCapturedTexts();
    NewPg = true;
    // The record numbered skipTo is itself passed over. A page starting at record 57 arrives as n
    // = 58, skipTo is 57 and record 58 is the first one printed. n = 1 also skips record 1.
    const int skipTo = n > 1 ? n - 1 : 1;
    bool skipping = true;
    // The callback returns true to go on and false to end the page. Skipping is tested before the
    // last-record flag, so when skipTo is the final record nothing is printed from the file.
    ReadRecords([&](int, const std::string& line, bool last) {
        std::string number;
        const std::string text = RecordText(line, &number);
        if (skipping) {
            if (StrToInt(number) == skipTo) skipping = false;
            return true;
        }
        if (last) {
            // The document's last line shows too (the printer prints it); a closing page start does not.
            if (UpperCase(text).find("NEWPAGE") == std::string::npos) PrintLine(text);
            CheckReportFooterFit();
            return false;
        }
        if (Trim(text) == "{/NEWPAGE}") return false;
        // A page number command is applied but not printed, and it closes the page just as
        // {/NEWPAGE} does.
        if (UpperCase(text).find("/PAGENO=") != std::string::npos) {
            ChangePgno(text);
            return false;
        }
        PrintLine(text);
        return true;
    });
    // Cleared before the replay; the footer and number are added here only if the replay has not
    // already marked them as written.
    if (!PagenoWritten) {
        if (PgFooter) PrintPageFooter();
        if (PrintPgno) PrintPageNumber();
    }
    NewPg = false;
    preview_->Finish();
    const std::string written = prefix + "1.png";
    LastPreviewImage = StartFolder() + "Preview" + IntToStr(page) + ".png";
    // The canvas output "Preview3_1.png" becomes "Preview3.png". An image left by an earlier visit
    // to the page is deleted first, to clear the name for the rename.
    if (FileExists(written)) {
        DeleteFile(LastPreviewImage);
        if (!RenameFile(written, LastPreviewImage)) throw EInOutError("I/O error 5");
    }
}

// The page-start line number of the page at index i of the page list.
static int PageStartAt(const std::vector<int>& starts, int i) {
    if (i < 0 || i >= static_cast<int>(starts.size()))
        throw EStringListError("List index out of bounds (" + std::to_string(i) + ")");
    return starts[static_cast<size_t>(i)];
}

// Like the other navigation methods, returns a message when the page stays and an empty string
// once the new page is drawn.
std::string TPrintReport::FirstPageClick() {
    if (PreviewIdx == 0) return kFirstPage;
    PreviewIdx = 0;
    ApplyPreviewZoom(zoom);
    EmptyCapturedTexts();
    PgNo = 1;
    ShowPreviewPage(PageStartAt(SrlPgNo, 0) + 1);
    return {};
}

std::string TPrintReport::PrevPageClick() {
    if (PreviewIdx == 0) return kFirstPage;
    --PreviewIdx;
    // Records before this page's start are not replayed, so a table opened on an earlier page
    // would not set this flag again.
    Table = true;
    PgNo = PreviewIdx + 1;
    if (PreviewIdx == 0) {
        ApplyPreviewZoom(zoom);
        EmptyCapturedTexts();
    }
    ShowPreviewPage(PageStartAt(SrlPgNo, PreviewIdx) + 1);
    return {};
}

std::string TPrintReport::NextPageClick() {
    const int count = static_cast<int>(SrlPgNo.size());
    if (PreviewIdx + 1 == count) return kLastPage;
    ++PreviewIdx;
    PgNo = PreviewIdx + 1;
    if (PreviewIdx + 1 == count) {
        // Replaying the page can overwrite the stored table header, so the text held before the
        // last page is put back afterwards.
        const std::string held = THString;
        ShowPreviewPage(PageStartAt(SrlPgNo, PreviewIdx) + 1);
        THString = held;
    } else {
        ShowPreviewPage(PageStartAt(SrlPgNo, PreviewIdx) + 1);
    }
    return {};
}

std::string TPrintReport::LastPageClick() {
    const int count = static_cast<int>(SrlPgNo.size());
    if (PreviewIdx + 1 == count) return kLastPage;
    PreviewIdx = count - 1;
    PgNo = PreviewIdx + 1;
    if (PreviewIdx == 0) EmptyCapturedTexts();
    ShowPreviewPage(PageStartAt(SrlPgNo, PreviewIdx) + 1);
    return {};
}

// An empty box does nothing. The typed number is one-based: "3" gives PreviewIdx 2 and PgNo 3.
// Page one starts with emptied captured texts, while the last page keeps the table header it was
// entered with.
std::string TPrintReport::PageComboChange() {
    const std::string text = Trim(CmbPgNo.Text);
    if (text.empty()) return {};
    const int p = StrToInt(text);
    if (p == PreviewIdx + 1) return kSamePage;
    const int count = static_cast<int>(SrlPgNo.size());
    PreviewIdx = p - 1;
    PgNo = p;
    const int start = PageStartAt(SrlPgNo, PreviewIdx);
    if (p == 1) {
        ApplyPreviewZoom(zoom);
        EmptyCapturedTexts();
        Table = true;
        ShowPreviewPage(start + 1);
    } else if (p == count) {
        const std::string held = THString;
        ShowPreviewPage(start + 1);
        THString = held;
    } else {
        Table = true;
        ShowPreviewPage(start + 1);
    }
    return {};
}
