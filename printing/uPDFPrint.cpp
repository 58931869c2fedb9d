/*
 * Drives a render from the format's XML to the finished PDF: page settings, template bands, data
 * sources, pages, then the file. CreatePDF fixes this order. A hidden template page holds the
 * geometry that NewPage copies to each page, along with header and footer contents. Completed
 * pages go to a work file while later ones are still being laid out, and written_ and pgcount keep
 * the two sides in step. The work file takes the target's name only after the last page is
 * written.
 */
#include "printing/uPDFPrint.h"

#include <unistd.h>
#include <atomic>
#include <cstdio>

#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "transactions/uStoreData.h"

using namespace platform;

namespace {

const char* const kTemplateBandNames[] = {"PRLayoutPanel1", "PRLayoutPanel2", "PRLayoutPanel3",
                                          "PRLayoutPanel4", "PRLayoutPanel5"};

// A null parent counts as a missing section, so the caller gets a message naming the element
// instead of an empty node.
TXMLNode RequiredSection(const TXMLNode& parent, const std::string& name) {
    TXMLNode n = parent ? parent.FindNode(name) : TXMLNode();
    if (!n) throw Exception("The print format has no " + name + " element");
    return n;
}

int BandHeight(const TXMLNode& section) {
    return StrToInt(section.Attribute("height"));
}

}  // namespace

TPDFPrint::TPDFPrint(TDBManager* pdbm)
    : pglist(std::make_unique<TStringList>()),
      AOwner(std::make_unique<pdfpack::TPRHost>()),
      FromSQLResultSet(std::make_unique<TStringList>()),
      dbm(pdbm) {
    // The template is page 0 of the host and is never printed: the writing loops start at index 1.
    PRPage1 = &AOwner->AddPage("PRPage1", PageWidth, PageHeight);
    PRPage1->Visible = false;
    pdfpack::TPRLayoutPanel** bands[] = {&PRLayoutPanel1, &PRLayoutPanel2, &PRLayoutPanel3, &PRLayoutPanel4,
                                         &PRLayoutPanel5};
    for (int k = 0; k < 5; ++k) *bands[k] = &PRPage1->AddBand(kTemplateBandNames[k]);
}

TPDFPrint::~TPDFPrint() {
    // The pictures this render wrote go with it.
    if (!pictureFolder_.empty()) RemoveTree(pictureFolder_);
}

// Needs both dbm and its gf. Trace and Log test them first, so they do nothing without a session.
TGeneralFunctions& TPDFPrint::G() const {
    return *dbm->gf;
}

void TPDFPrint::Trace(const std::string& s) const {
    if (!dbm || !dbm->gf) return;
    TGeneralFunctions& g = G();
    if (g.DoDebug && g.DoDebug->Msg) g.DoDebug->Msg(s);
}

void TPDFPrint::Log(const std::string& routine, const std::string& message) const {
    if (!dbm || !dbm->gf) return;
    TGeneralFunctions& g = G();
    if (g.DoDebug) g.DoDebug->Log(g.Qop_logstr + "\\uPDFPrint\\" + routine + " - " + message);
}

// An unknown type falls back to A4. "A3" with "Landscape" gives 1191 by 842, while "custom"
// returns before the swap and keeps the caller's width and height.
std::pair<int, int> TPDFPrint::PageSize(const std::string& ptype, const std::string& porient, int customWidth,
                                        int customHeight) {
    const std::string t = LowerCase(ptype);
    int w = 596, h = 842;
    if (t == "a3") {  // the paper size A3, not a property code
        w = 842, h = 1191;
    } else if (t == "letter") {
        w = 593, h = 699;
    } else if (t == "legal") {
        w = 612, h = 1008;
    } else if (t == "custom") {
        return {customWidth, customHeight};  // not turned
    }
    if (SameText(porient, "landscape")) std::swap(w, h);
    return {w, h};
}

void TPDFPrint::CreatePDF() {
    Trace(">>Creating PDF Document ");
    enode = PDFXML.DocumentElement();
    if (!enode) throw Exception("The print format is empty");
    if (pglist->Count() > 0) ExpandRecordList();

    const std::string height = enode.Attribute("height");
    // Changes the template page only; the pages NewPage adds take their height from PageHeight.
    if (!height.empty()) PRPage1->Height = StrToInt(height);
    std::string ptype = enode.Attribute("ptype"), porient = enode.Attribute("porient");
    ShowRFFirst = enode.HasAttribute("pshowrffirst") ? StrToBool(enode.Attribute("pshowrffirst")) : false;
    if (enode.HasAttribute("customheight")) CustomPageHeight = StrToInt(enode.Attribute("customheight"));
    if (enode.HasAttribute("customwidth")) CustomPageWidth = StrToInt(enode.Attribute("customwidth"));
    if (ptype.empty()) ptype = "A4";
    if (porient.empty()) porient = "portrait";
    // The custom sizes must be read before this call. A custom format without them gets the
    // defaults, 612 by 1008.
    std::tie(PageWidth, PageHeight) = PageSize(ptype, porient, CustomPageWidth, CustomPageHeight);

    const TXMLNode page = RequiredSection(enode, "page");
    const int rh = BandHeight(RequiredSection(enode, "reportheader"));
    const int rf = BandHeight(RequiredSection(enode, "reportfooter"));
    const int ch = BandHeight(RequiredSection(page, "controls"));
    const int ph = BandHeight(RequiredSection(page, "pageheader"));
    const int pf = BandHeight(RequiredSection(page, "pagefooter"));
    LayoutTemplateBands(rh, ph, ch, rf, pf);

    // Runs before the writer opens, so an error up to this point leaves no work file to remove.
    ExecuteDataSource();
    // Set up before OpenWriter so that an exception from there on drops the canvas and the work
    // file. Release comes only after CloseWriter has moved the file into place.
    ScopeExit abandon([this] { AbandonWriter(); });  // unless the writer is closed
    OpenWriter();
    LayoutPageControls();  // writes the pages completed on the way
    RemoveRepeatedBands();
    CloseWriter();
    abandon.Release();
    Trace(">>PDF Created Successfully");
}

// Stacks the bands with a gap of one point. Heights rh 50, ph 30, ch 600, rf 40 and pf 20 without
// ShowRFFirst give tops 0, 51, 82, 683 and 704, the page footer lying above the report footer.
void TPDFPrint::LayoutTemplateBands(int rh, int ph, int ch, int rf, int pf) {
    const int heights[] = {rh, ph, ch, ShowRFFirst ? rf : pf, ShowRFFirst ? pf : rf};
    pdfpack::TPRLayoutPanel* bands[] = {PRLayoutPanel1, PRLayoutPanel2, PRLayoutPanel3, PRLayoutPanel4,
                                        PRLayoutPanel5};
    long long top = 0;  // wide: the heights are any integers of the format
    for (int k = 0; k < 5; ++k) {
        bands[k]->Left = 0;
        bands[k]->Width = pdfpack::ClampToInt(PageWidth - 2LL * static_cast<int>(pdfpack::kPageMargin));
        bands[k]->Top = pdfpack::ClampToInt(top);
        bands[k]->Height = heights[k];
        top += static_cast<long long>(heights[k]) + 1;
    }
}

// Each page first gets both report bands, since it is not yet known whether it will be the last.
// RemoveRepeatedBandsOf later takes off those that do not belong.
void TPDFPrint::NewPage() {
    ++pgcount;
    pdfpack::TPRPage& page = AOwner->AddPage("Page_" + IntToStr(pgcount), PageWidth, PageHeight);
    page.Top = pgtop;
    pgtop = pdfpack::ClampToInt(static_cast<long long>(pgtop) + page.Height + 1);
    const auto& templ = PRPage1->Bands();
    for (size_t k = 0; k < templ.size(); ++k) {
        pdfpack::TPRLayoutPanel& b = page.AddBand("Page_" + IntToStr(pgcount) + "_pnl_" + IntToStr(k));
        b.Left = templ[k]->Left;
        b.Height = templ[k]->Height;
        b.Top = templ[k]->Top;
        b.Width = templ[k]->Width;
    }
    for (size_t k = 0; k < page.Bands().size(); ++k) {
        // The section builders draw into active_pnl, so it must be set before each call. Band 2,
        // the content, is left empty here.
        active_pnl = page.Bands()[k].get();
        switch (k) {
            case 0:
                CreateReportHeader();
                break;
            case 1:
                CreatePageHeader();
                break;
            case 3:
                ShowRFFirst ? CreateReportFooter() : CreatePageFooter();
                break;
            case 4:
                ShowRFFirst ? CreatePageFooter() : CreateReportFooter();
                break;
            default:
                break;
        }
    }
}

void TPDFPrint::RemoveRepeatedBands() {
    // A single page is both first and last, so it keeps its report header and footer.
    if (pgcount == 1) return;
    for (int n = written_ + 1; n <= pgcount; ++n)
        if (pdfpack::TPRPage* page = PageNumbered(n)) RemoveRepeatedBandsOf(*page, n, n == pgcount);
}

pdfpack::TPRPage* TPDFPrint::PageNumbered(int number) const {
    // The host holds the template page first, then Page_1, Page_2, ... in order: the page is found at
    // its number unless a page of another name was added.
    const std::string name = "Page_" + IntToStr(number);
    const auto& pages = AOwner->Pages();
    if (number > 0 && static_cast<size_t>(number) < pages.size() && SameText(pages[number]->Name(), name))
        return pages[number].get();
    return AOwner->FindPage(name);
}

// The report header stays on the first page only, the report footer on the last.
void TPDFPrint::RemoveRepeatedBandsOf(pdfpack::TPRPage& page, int number, bool last) {
    const int footer = ShowRFFirst ? 3 : 4;
    for (int k = 0; k <= 4; ++k) {
        // Looking up by name still works once a band has been freed, when positions may no longer
        // match; a band already gone is skipped.
        pdfpack::TPRLayoutPanel* band = page.FindBand("Page_" + IntToStr(number) + "_pnl_" + IntToStr(k));
        if (!band) continue;
        if (k == footer) {
            if (!last) page.FreeBand(*band);
        } else if (k == 0 && number > 1) {
            page.FreeBand(*band);
        }
    }
}

void TPDFPrint::OpenWriter() {
    static std::atomic<unsigned> renders{0};
    // Process id and render counter keep simultaneous renders of one target apart, as in
    // "out.pdf.4711-3.part". The work file lies beside the target, so the final rename stays
    // within one folder.
    workFile_ = NativePath(PDFFileName) + "." + IntToStr(::getpid()) + "-" + IntToStr(++renders) + ".part";
    written_ = 0;
    canvas_ = NewCanvas ? NewCanvas(workFile_) : NewPdfCanvas(workFile_);
    report_ = std::make_unique<pdfpack::TPRReport>(*canvas_);
    report_->BeginDoc();
}

void TPDFPrint::WritePagesUpTo(int last) {
    // The host holds the template page first, then Page_1, Page_2, ... in order.
    const auto& pages = AOwner->Pages();
    // Page n sits at index n. With written_ 0 and last 2, pages 1 and 2 are printed and written_
    // ends at 2.
    for (; written_ < last && static_cast<size_t>(written_) + 1 < pages.size(); ++written_) {
        pdfpack::TPRPage& page = *pages[static_cast<size_t>(written_) + 1];
        RemoveRepeatedBandsOf(page, written_ + 1, false);  // a later page or group follows
        report_->Print(page);
        // Only the items are freed. The page object stays in the host, so the index arithmetic
        // here and in PageNumbered still holds.
        page.DropPrintedItems();
    }
}

void TPDFPrint::CloseWriter() {
    const auto& pages = AOwner->Pages();
    for (size_t k = static_cast<size_t>(written_) + 1; k < pages.size(); ++k) report_->Print(*pages[k]);
    written_ = pgcount;
    report_->EndDoc();
    // The report works on the canvas and so goes first. Both are gone before the file is renamed.
    report_.reset();
    canvas_.reset();
    const std::string target = NativePath(PDFFileName);
    // A canvas from NewCanvas that writes no file at this path is no error: there is simply
    // nothing to rename. An existing target is replaced.
    if (FileExists(workFile_) && std::rename(workFile_.c_str(), target.c_str()) != 0) {
        AbandonWriter();
        throw EInOutError("Cannot create file \"" + PDFFileName + "\"");
    }
}

void TPDFPrint::AbandonWriter() {
    report_.reset();
    canvas_.reset();
    std::remove(workFile_.c_str());
}

// ---- record ids and the record store

double TPDFPrint::RecordIdOf(TXMLNode node, const char* attribute) const {
    const std::string id = Trim(node.Attribute(attribute));
    // Without an id in the attribute the first entry of pglist is used, so the list must not be
    // empty then.
    return StrToFloat(id.empty() ? (*pglist)[0] : id);
}

void TPDFPrint::LoadRecord(double recid) {
    if (SetStoreData) SetStoreData(recid);
}

std::string TPDFPrint::RecordValue(const std::string& name) {
    return storedata ? storedata->GetFieldValue(name, 1) : std::string();
}
