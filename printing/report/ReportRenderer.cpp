/*
 * Turns a report template into laid-out pages of positioned texts, pictures and shapes, measured
 * in points. Prepare runs PreparePage for each template page, which sorts the bands into groups
 * and prints them; PrintGroup walks a group's rows and calls itself for detail bands. BandItems
 * builds a band's items, reading fields and expressions through Evaluate, and PrintBand moves them
 * to the current position after FitOrBreak has made room. Query results, the current row of each
 * data set and the running totals are shared state, so a row must be selected and summed before
 * its band is built. Page numbers are filled in afterwards through placeholder tokens.
 */
#include "printing/report/ReportRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/Base64.h"
#include "platform/Colors.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Regex.h"
#include "platform/Strings.h"

using namespace platform;

namespace report {

namespace {

constexpr double kPt = 0.75;         // points per layout pixel (96 per inch)
constexpr double kMm = 72.0 / 25.4;  // points per millimetre
constexpr double kGapX = kTextGapX, kGapY = kTextGapY;
// Page numbers are known only when a band lands on its page, the page count only at the end.
const std::string kPageToken = "\x01P\x01", kTotalPagesToken = "\x01T\x01";

// Called once the page of an item is settled. A band is built before FitOrBreak may move it to a
// new page, so its text carries the token until then: with page 3 the text "Page \x01P\x01"
// becomes "Page 3".
void PutPageNumber(std::string& text, int page) {
    if (text.find(kPageToken) != std::string::npos)
        text = StringReplace(text, kPageToken, std::to_string(page), rfReplaceAll);
}

// The text is trimmed first because ReportNumber refuses blanks. A missing property, text that is
// no number, and an overflow such as "1e999" (infinite after conversion) give the default, so
// callers can clamp and multiply the result without further checks.
double Num(const TReportObject& o, const char* name, double def) {
    if (!o.HasProperty(name)) return def;
    double v = 0;
    return ReportNumber(Trim(o.Property(name)), v) && std::isfinite(v) ? v : def;
}

bool IsTrue(const TReportObject& o, const char* name) {
    return SameText(Trim(o.Property(name)), "True");
}

// An unreadable colour gives the default instead of ending the report: StringToColor reports bad
// text by throwing, and that is caught here.
TColor Color(const std::string& text, TColor def) {
    if (Trim(text).empty()) return def;
    try {
        return StringToColor(Trim(text));
    } catch (const std::exception&) {
        return def;
    }
}

// Frame.Typ as bits ("15") or as a set of names ("ftLeft, ftTop").
unsigned FrameLines(const std::string& text) {
    // The number form is tried first. Values outside 0 to 15 are clamped, so no bits beyond the
    // four sides get set. Empty text is neither a number nor a list of names and yields 0, no
    // frame.
    const std::string t = Trim(text);
    double v = 0;
    if (ReportNumber(t, v)) return static_cast<unsigned>(std::clamp(v, 0.0, 15.0));
    unsigned bits = 0;
    const std::string l = LowerCase(t);
    if (l.find("ftleft") != std::string::npos) bits |= flLeft;
    if (l.find("ftright") != std::string::npos) bits |= flRight;
    if (l.find("fttop") != std::string::npos) bits |= flTop;
    if (l.find("ftbottom") != std::string::npos) bits |= flBottom;
    return bits;
}

// Font.Size, in points, wins over Font.Height, in pixels. The sign of the height is ignored: -13
// becomes 13 * 0.75 = 9.75 points. A size of zero or less, or above 500, falls back to 10, since
// the measuring and wrapping further down need a usable line height.
TCanvasFont FontOf(const TReportObject& v) {
    TCanvasFont f;
    if (v.HasProperty("Font.Name") && !Trim(v.Property("Font.Name")).empty())
        f.Name = Trim(v.Property("Font.Name"));
    if (v.HasProperty("Font.Size"))
        f.Size = Num(v, "Font.Size", 10);
    else if (v.HasProperty("Font.Height"))
        f.Size = std::fabs(Num(v, "Font.Height", -13)) * kPt;
    if (!(f.Size > 0) || f.Size > 500) f.Size = 10;
    f.Style = static_cast<TFontStyles>(std::clamp(Num(v, "Font.Style", 0), 0.0, 15.0));
    f.Color = Color(v.Property("Font.Color"), clBlack);
    return f;
}

// The classes PreparePage can assign to a place in the layout. A class added here without a branch
// there would end up in its last two branches and be printed as a data band.
bool IsBand(const std::string& cls) {
    static const char* const kBands[] = {"TfrxReportTitle",   "TfrxPageHeader", "TfrxHeader",
                                         "TfrxMasterData",    "TfrxDetailData", "TfrxFooter",
                                         "TfrxReportSummary", "TfrxPageFooter"};
    for (const char* b : kBands)
        if (cls == b) return true;
    return false;
}

std::string DataSetOf(const TReportObject& band) {
    std::string ds = Trim(band.Property("DataSet"));
    if (ds.empty()) ds = Trim(band.Property("DataSetName"));
    return ds;
}

// Plain text of a rich view: RTF control words and groups dropped, \par as a line end.
std::string RtfToPlain(const std::string& text) {
    // Text without the RTF signature is returned as it is, so a rich view may also hold plain
    // text. Otherwise the body is what stands at depth 1: "{\rtf1 Hello\par World}" gives "Hello",
    // a line end and "World".
    if (!StartsStr("{\\rtf", text)) return text;
    std::string out;
    // skipDepth is the depth of the group being dropped, or -1 when none is. It is cleared when
    // the brace closing that very group arrives, so groups nested inside it are dropped as well.
    int depth = 0, skipDepth = -1;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '{') {
            ++depth;
            // A group that opens with \* is a destination which readers may ignore by the RTF
            // standard; its content is not document text.
            if (i + 2 < text.size() && text[i + 1] == '\\' && text[i + 2] == '*' && skipDepth < 0)
                skipDepth = depth;
        } else if (c == '}') {
            if (depth == skipDepth) skipDepth = -1;
            --depth;
        } else if (c == '\\') {
            size_t j = i + 1;
            // A control symbol is a backslash and one character that is no letter. It has to be
            // consumed here as a pair: an escaped brace seen by the branches above would change
            // the depth and shift the end of the surrounding groups.
            if (j < text.size() && !std::isalpha(static_cast<unsigned char>(text[j]))) {
                if (skipDepth < 0 && (text[j] == '\\' || text[j] == '{' || text[j] == '}')) out += text[j];
                i = j;
                continue;
            }
            while (j < text.size() && std::isalpha(static_cast<unsigned char>(text[j]))) ++j;
            const std::string word = text.substr(i + 1, j - i - 1);
            while (j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == '-'))
                ++j;
            // One space after a control word belongs to the word as its delimiter. Kept, it would
            // show up as an extra blank before the text; a second space is real text and stays.
            if (j < text.size() && text[j] == ' ') ++j;
            if (skipDepth < 0 && depth <= 1 && (word == "par" || word == "line")) out += "\n";
            if (word == "fonttbl" || word == "colortbl" || word == "stylesheet" || word == "info")
                skipDepth = depth;
            // The loop's own increment then lands on j, the first character after the control
            // word.
            i = j - 1;
        } else if (skipDepth < 0 && depth <= 1 && c != '\r' && c != '\n') {
            out += c;
        }
    }
    return TrimRight(out);
}

// "2024-03-01", "2024-03-01 10:20:30" or "2024-03-01T10:20:30" as a date; false otherwise.
bool IsoDate(const std::string& text, TDateTime& value) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    const std::string t = Trim(text);
    if (t.size() < 10 || t[4] != '-' || t[7] != '-') return false;
    char sep = 0;
    // The count tells how much was given: 3 for a date alone, 6 with hours and minutes, 7 with
    // seconds. The %c takes either the space or the T. With 4 or 5 parts the time is incomplete
    // and only the date is used.
    const int n = std::sscanf(t.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d", &y, &mo, &d, &sep, &h, &mi, &s);
    if (n < 3) return false;
    TDateTime date = 0, time = 0;
    if (!TryEncodeDate(y, mo, d, date)) return false;
    if (n >= 6 && !TryEncodeTime(h, mi, n >= 7 ? s : 0, 0, time)) return false;
    value = date + time;
    return true;
}

}  // namespace

// Stricter than strtod alone: the character check keeps out blanks, hexadecimal forms and words
// like "inf" or "nan", which strtod would accept, and the whole text must be used up. Callers have
// to trim first. An exponent can still overflow to infinity, which Num tests for itself. The value
// may be changed even when the result is false.
bool ReportNumber(const std::string& text, double& value) {
    if (text.empty() || text.size() > 64) return false;
    const char* begin = text.c_str();
    char* end = nullptr;
    for (char c : text)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' ||
              c == 'E'))
            return false;
    value = std::strtod(begin, &end);
    return end && *end == '\0' && end != begin;
}

// Names are compared without regard to case. If a query returns two columns of the same name, the
// first is used.
int TReportRows::Column(std::string_view name) const {
    for (size_t i = 0; i < Columns.size(); ++i)
        if (SameText(Columns[i], name)) return static_cast<int>(i);
    return -1;
}

// A data band with what belongs to it. An object left unset tests as false, which is how
// PrintGroup knows that there is no header or footer. Detail groups are printed once after each
// row of the band above them.
struct TReportRenderer::Group {
    TReportObject header, band, footer;
    std::vector<Group> details;
};

// State of one template page while it is being printed, in points. y is the next free position,
// bodyTop the position below the headings of the current page and footerTop the lower limit for
// bands. reprint points into the groups of PreparePage, which therefore must not grow once
// printing has begun.
struct TReportRenderer::Layout {
    TPreparedReport* out = nullptr;
    size_t firstPage = 0;  // of this preparation
    double width = 0, height = 0, left = 0, top = 0, bottom = 0, usableWidth = 0;
    double y = 0, bodyTop = 0, footerTop = 0;
    TReportObject title, pageHeader, pageFooter, summary;
    std::vector<const TReportObject*> reprint;  // headers printed again on each new page (of the groups)
    int pageNo = 0;
    bool pageOpen = false;
    bool titleDone = false;
};

TReportRenderer::TReportRenderer(const TReportTemplate& templ, TCanvas& measure)
    : templ_(templ), measure_(measure) {}

void TReportRenderer::TraceOnce(const std::string& text) {
    // The text is remembered even when no Trace handler is set. A message raised for each row of a
    // large data set so appears once. Prepare does not clear this memory.
    if (traced_.insert(text).second && Trace) Trace(text);
}

void TReportRenderer::NotDrawn(const std::string& className) {
    TraceOnce("Report object not drawn: " + className);
}

// Pages are appended, so a report that already holds pages keeps them. Data sets opened for one
// template page stay loaded for the next, and the grand totals run on across template pages,
// because both are cleared only here.
void TReportRenderer::Prepare(TPreparedReport& out) {
    data_.clear();
    sums_.clear();
    // Totals are kept only for a template that asks for one.
    sumsUsed_ = false;
    for (const TReportObject& o : templ_.AllObjects())
        if (ContainsText(o.ViewText(), "SUM(")) sumsUsed_ = true;
    const size_t first = out.Pages.size();
    for (const TReportObject& page : templ_.Pages()) PreparePage(page, out);
    // The total can be known only after the last page exists. It counts the pages added by this
    // call, so with 2 pages present before and 5 after, the token becomes "3".
    const std::string total = std::to_string(out.Pages.size() - first);
    for (size_t p = first; p < out.Pages.size(); ++p)
        for (TPreparedItem& item : out.Pages[p].Items)
            if (item.Text.find(kTotalPagesToken) != std::string::npos)
                item.Text = StringReplace(item.Text, kTotalPagesToken, total, rfReplaceAll);
}

void TReportRenderer::PreparePage(const TReportObject& page, TPreparedReport& out) {
    // The cache is keyed by the address of a band object, and the bands live in the Layout and
    // groups local to this call. The next call may put other bands at the same addresses and would
    // then get stale views.
    specs_.clear();  // keyed by the bands of this page's layout
    Layout l;
    l.out = &out;
    l.firstPage = out.Pages.size();
    // Paper and margins are given in millimetres: the default 210 by 297 becomes about 595.3 by
    // 841.9 points. The clamps keep a damaged template from producing pages of no size or absurd
    // size.
    l.width = std::clamp(Num(page, "PaperWidth", 210), 10.0, 5000.0) * kMm;
    l.height = std::clamp(Num(page, "PaperHeight", 297), 10.0, 5000.0) * kMm;
    l.left = std::clamp(Num(page, "LeftMargin", 10), 0.0, 1000.0) * kMm;
    l.top = std::clamp(Num(page, "TopMargin", 10), 0.0, 1000.0) * kMm;
    l.bottom = std::clamp(Num(page, "BottomMargin", 10), 0.0, 1000.0) * kMm;
    const double right = std::clamp(Num(page, "RightMargin", 10), 0.0, 1000.0) * kMm;
    l.usableWidth = std::max(0.0, l.width - l.left - right);

    // The bands in the order of their places on the page; data bands with their headers and footers.
    std::vector<TReportObject> bands;
    for (const TReportObject& o : page.Children()) {
        const std::string cls = o.ClassName();
        if (IsBand(cls))
            bands.push_back(o);
        else
            NotDrawn(cls);  // group, child and column bands, and objects placed on the page itself
    }
    // Matching headers and footers to data bands depends on this order from top to bottom. The
    // sort is stable, so bands with the same Top keep the order in which the template lists them.
    std::stable_sort(bands.begin(), bands.end(), [](const TReportObject& first, const TReportObject& second) {
        return Num(first, "Top", 0) < Num(second, "Top", 0);
    });
    std::vector<Group> groups;
    TReportObject pendingHeader;
    Group* master = nullptr;
    Group* last = nullptr;
    for (const TReportObject& b : bands) {
        const std::string cls = b.ClassName();
        if (cls == "TfrxReportTitle") {
            if (!l.title) l.title = b;
        } else if (cls == "TfrxPageHeader") {
            if (!l.pageHeader) l.pageHeader = b;
        } else if (cls == "TfrxPageFooter") {
            if (!l.pageFooter) l.pageFooter = b;
        } else if (cls == "TfrxReportSummary") {
            if (!l.summary) l.summary = b;
        } else if (cls == "TfrxHeader") {
            // The header is held until the next data band, master or detail, takes it. A further
            // header before that band replaces this one.
            pendingHeader = b;
        } else if (cls == "TfrxFooter") {
            // A footer belongs to the nearest data band above it. One standing above the first
            // data band, or following another footer of the same band, is not used.
            if (last && !last->footer) last->footer = b;
        } else if (cls == "TfrxMasterData" || !master) {
            groups.push_back(Group{pendingHeader, b, {}, {}});
            pendingHeader = TReportObject();
            // A detail band without a master above it prints as a data band of its own. The pointers
            // into `groups` are set again after every growth of the vector.
            master = cls == "TfrxMasterData" ? &groups.back() : nullptr;
            last = &groups.back();
        } else {
            master->details.push_back(Group{pendingHeader, b, {}, {}});
            pendingHeader = TReportObject();
            last = &master->details.back();
        }
    }

    // From here on the groups must stay as they are: printing keeps pointers to their headers and
    // uses the addresses of their bands as cache keys.
    StartPage(l);
    for (const Group& g : groups) PrintGroup(l, g, false);
    if (l.summary) PrintBand(l, l.summary, "");
    EndPage(l);
}

void TReportRenderer::StartPage(Layout& l) {
    // Stops a runaway report before it fills the memory. The count starts at firstPage, which
    // PreparePage sets, so each template page has the limit for itself.
    if (l.out->Pages.size() - l.firstPage >= MaxPages)
        throw Exception("The report has more than " + std::to_string(MaxPages) + " pages.");
    TPreparedPage& p = l.out->Pages.emplace_back();
    p.Width = l.width;
    p.Height = l.height;
    ++l.pageNo;
    l.pageOpen = true;
    l.y = l.top;
    // The footer's room is taken off in advance from its design height, because the footer itself
    // is built only in EndPage. With default paper and margins and no footer the limit is 841.9 -
    // 28.3 = 813.5 points.
    l.footerTop = l.height - l.bottom - (l.pageFooter ? Num(l.pageFooter, "Height", 0) * kPt : 0);
    // Headings are placed directly and not through PrintBand, which could call FitOrBreak and so
    // start another page from within this method. The empty scope makes a SUM in them read the
    // totals of the whole report.
    auto place = [&](const TReportObject& band) {
        std::vector<TPreparedItem> items;
        const double h = BandItems(band, l.y, "", items);
        for (TPreparedItem& i : items) {
            i.X += l.left;
            PutPageNumber(i.Text, l.pageNo);
            l.out->Pages.back().Items.push_back(std::move(i));
        }
        l.y += h;
    };
    // The flag lives in the Layout, so the title comes once for a template page, above the page
    // header of its first printed page.
    if (l.title && !l.titleDone) {
        l.titleDone = true;
        place(l.title);
    }
    if (l.pageHeader) place(l.pageHeader);
    for (const TReportObject* h : l.reprint) place(*h);
    // FitOrBreak compares y with this mark to see whether anything has been printed below the
    // headings yet.
    l.bodyTop = l.y;
}

void TReportRenderer::EndPage(Layout& l) {
    // Closing a page twice does nothing, so the footer cannot be printed a second time.
    if (!l.pageOpen) return;
    l.pageOpen = false;
    if (!l.pageFooter) return;
    std::vector<TPreparedItem> items;
    BandItems(l.pageFooter, l.footerTop, "", items);
    for (TPreparedItem& i : items) {
        i.X += l.left;
        PutPageNumber(i.Text, l.pageNo);
        l.out->Pages.back().Items.push_back(std::move(i));
    }
}

// Makes room for a band by moving to a new page if needed. The 0.01 absorbs rounding from the
// conversions to points. With the limit at 813.5, a band 15 points high at y = 800 would end at
// 815 and goes to the next page.
bool TReportRenderer::FitOrBreak(Layout& l, double height) {
    if (l.y + height <= l.footerTop + 0.01) return true;
    // Nothing stands below the headings yet, so a further page would offer no more room and only
    // leave this one blank. The band is printed here and may run past the limit.
    if (l.y <= l.bodyTop + 0.01) return false;  // does not fit an empty page either: printed as it is
    EndPage(l);
    StartPage(l);
    return true;
}

void TReportRenderer::PrintBand(Layout& l, const TReportObject& band, const std::string& sumScope) {
    std::vector<TPreparedItem> items;
    // Built at top 0, since the position is known only after FitOrBreak. That call may open a new
    // page and change both y and the page number, so the offsets and the number are applied after
    // it.
    const double h = BandItems(band, 0, sumScope, items);
    FitOrBreak(l, h);
    for (TPreparedItem& i : items) {
        i.X += l.left;
        i.Y += l.y;
        PutPageNumber(i.Text, l.pageNo);
        l.out->Pages.back().Items.push_back(std::move(i));
    }
    l.y += h;
}

void TReportRenderer::PrintGroup(Layout& l, const Group& g, bool detail) {
    const std::string name = DataSetOf(g.band);
    size_t count = 0;
    Data* d = nullptr;
    if (!name.empty()) {
        // The query's parameters are evaluated when it is opened, against the current row of the
        // other data sets. Dropping the old result forces FindData to run the query again for the
        // master's present row.
        if (detail) data_.erase(LowerCase(name));  // opened again: its parameters follow the master's row
        if (Dataset(name)) {
            d = &data_[LowerCase(name)];
            count = d->rows.Rows.size();
        }
    } else {
        // A band without a data set prints a fixed number of times, at most 100000. No RowCount
        // means 0 and the group is left out.
        count = static_cast<size_t>(std::clamp(Num(g.band, "RowCount", 0), 0.0, 100000.0));
    }
    // A group without rows prints neither header nor footer.
    if (count == 0) return;
    const std::string scope = LowerCase(g.band.Name());
    // The band's own totals begin anew with each run of the group; the entries for the whole
    // report, "*" + scope and "", run on. If a detail prints 10 and 20 under one master row and 5
    // under the next, its footers show 30 and 5 while "*" + scope ends at 35.
    sums_[scope].clear();
    const size_t reprints = l.reprint.size();
    if (g.header) {
        if (IsTrue(g.band, "KeepHeader") || IsTrue(g.header, "KeepHeader")) {
            // The header's height with the first row's nominal height: both go to the next page together.
            const double need = Num(g.header, "Height", 0) * kPt + Num(g.band, "Height", 0) * kPt;
            FitOrBreak(l, need);
        }
        PrintBand(l, g.header, scope);
        // Added only after the header has been printed. Were it in the list before, a page break
        // caused by the header itself would print it twice on the new page.
        if (IsTrue(g.header, "ReprintOnNewPage")) l.reprint.push_back(&g.header);
    }
    for (size_t r = 0; r < count; ++r) {
        if (d) {
            d = &data_[LowerCase(name)];  // a detail's reopening may have moved the map's nodes: it does not
            // Set before anything is built for the row: field values, and the parameters of the
            // detail queries opened below, are read from this row. After the loop it stays on the
            // last row, which is what the footer's fields show.
            d->row = r;
            // Summed before the band is printed, so a SUM inside the data band is a running total
            // that includes the present row.
            if (sumsUsed_) AddSums(name, scope);
        }
        PrintBand(l, g.band, scope);
        for (const Group& detail : g.details) PrintGroup(l, detail, true);
    }
    // Taken out before the footer, so a footer that falls on a new page is not preceded by the
    // group's header. The headers of an enclosing group remain in the list.
    l.reprint.resize(reprints);
    if (g.footer) PrintBand(l, g.footer, scope);
}

void TReportRenderer::AddSums(const std::string& dataset, const std::string& scope) {
    const Data& d = data_[LowerCase(dataset)];
    if (d.row >= d.rows.Rows.size()) return;
    const std::vector<std::string>& row = d.rows.Rows[d.row];
    for (size_t c = 0; c < d.rows.Columns.size() && c < row.size(); ++c) {
        double v = 0;
        // Empty cells and text are passed over, so they count as nothing in a total.
        if (!ReportNumber(row[c], v)) continue;
        const std::string key = LowerCase(dataset + "." + d.rows.Columns[c]);
        sums_[scope][key] += v;
        sums_["*" + scope][key] += v;
        sums_[""][key] += v;
    }
}

// Opens a data set on first use. A result without rows is kept and not queried again, whereas a
// name that matches no query leaves no entry and is looked up anew each time.
TReportRenderer::Data* TReportRenderer::FindData(const std::string& name) {
    auto it = data_.find(LowerCase(name));
    if (it == data_.end()) {
        OpenData(name);
        it = data_.find(LowerCase(name));
    }
    return it == data_.end() ? nullptr : &it->second;
}

const TReportRows* TReportRenderer::Dataset(const std::string& name) {
    const Data* d = FindData(name);
    return d ? &d->rows : nullptr;
}

void TReportRenderer::OpenData(const std::string& name) {
    TReportObject query;
    for (const TReportObject& o : templ_.AllObjects())
        if (EndsStr("Query", o.ClassName()) &&
            (SameText(o.Name(), name) || SameText(o.Property("UserName"), name))) {
            query = o;
            break;
        }
    if (!query) {
        TraceOnce("Report data set not found: " + name);
        return;
    }
    // The entry is made before the parameters are evaluated, because an expression in them can
    // come back here through Evaluate and FieldValue. This is also how a detail follows its
    // master: a parameter such as Orders."Id" takes the value of the row currently selected in
    // Orders.
    Data& d = data_[LowerCase(name)];
    d.open = true;  // a parameter that names its own query finds it empty instead of looping
    std::vector<std::pair<std::string, std::string>> params;
    for (const TReportParam& p : query.Params()) {
        std::string value = p.Value();
        const std::string expr = Trim(p.Expression());
        if (!expr.empty()) {
            bool numeric = false;
            double number = 0;
            value = Evaluate(expr, "", numeric, number);
        }
        params.emplace_back(p.Name(), value);
    }
    if (!OpenQuery) return;
    try {
        TReportRows rows = OpenQuery(query, params);
        data_[LowerCase(name)].rows = std::move(rows);
    } catch (const std::exception& e) {
        // A failed query leaves the entry with no rows, so its bands are skipped and the rest of
        // the report is still printed.
        if (Trace) Trace("Report query " + name + " failed: " + e.what());
    }
}

std::string TReportRenderer::FieldValue(const std::string& dataset, const std::string& field) {
    const Data* d = FindData(dataset);
    if (!d) return std::string();
    const TReportRows* rows = &d->rows;
    const int c = rows->Column(field);
    if (c < 0) {
        TraceOnce("Report field not found: " + dataset + "." + field);
        return std::string();
    }
    const size_t r = d->row;
    // Covers a data set without rows, where row 0 does not exist, and rows shorter than the list
    // of columns. Both read as empty text.
    if (r >= rows->Rows.size() || static_cast<size_t>(c) >= rows->Rows[r].size()) return std::string();
    return rows->Rows[r][static_cast<size_t>(c)];
}

// Returns the value as text and, when it is a number, also in number, so that Format need not read
// it back from the text. The forms are tried in order: a field, a SUM, then page and date words.
// Anything else is traced and becomes empty text.
std::string TReportRenderer::Evaluate(const std::string& expression, const std::string& sumScope,
                                      bool& numeric, double& number) {
    numeric = false;
    std::string e = Trim(expression);
    if (e.size() >= 2 && e.front() == '<' && e.back() == '>') e = Trim(e.substr(1, e.size() - 2));
    static const TRegEx sum(
        "^SUM\\(\\s*<?([A-Za-z_][A-Za-z0-9_]*)\\.\"([^\"]+)\">?\\s*(?:,\\s*([A-Za-z_][A-Za-z0-9_]*))?[^()]*"
        "\\)$",
        roIgnoreCase);
    // Query."Field": the common case, read without the pattern.
    const size_t dot = e.find(".\"");
    // The closing quote must be the next one after the opening quote and also the last character;
    // otherwise this is more than a single field. For Orders."Total" the dot is at 6 and the
    // length is 14, so the field is the 14 - 6 - 3 = 5 characters from position 8.
    if (dot != std::string::npos && e.size() > dot + 3 && e.back() == '"' &&
        e.find('"', dot + 2) == e.size() - 1 && IsValidIdent(std::string_view(e).substr(0, dot))) {
        const std::string v = FieldValue(e.substr(0, dot), e.substr(dot + 2, e.size() - dot - 3));
        numeric = ReportNumber(v, number);
        return v;
    }
    TMatch m;
    try {
        m = sum.Match(e);
    } catch (const std::exception&) {
    }
    if (m.Success) {
        const std::string key = LowerCase(m.Groups[1].Value + "." + m.Groups[2].Value);
        // The band name in a SUM is optional, and the match may then have no third group, hence
        // the check of the count.
        const std::string band = LowerCase(m.Groups.size() > 3 ? m.Groups[3].Value : std::string());
        std::string scope = sumScope;
        // A named band is looked up by where the SUM stands. Inside a group its current total is
        // meant; in the title, page bands or summary, where the scope is empty, the "*" entry
        // gives its total over the whole run. Without a name the scope of the printing band
        // applies. A total that was not collected reads as 0.
        if (!band.empty()) scope = sumScope.empty() ? "*" + band : band;
        const auto s = sums_.find(scope);
        number = 0;
        if (s != sums_.end()) {
            const auto v = s->second.find(key);
            if (v != s->second.end()) number = v->second;
        }
        numeric = true;
        return FloatToStr(number);
    }
    const std::string l = LowerCase(e);
    // Tokens and not numbers, as the page is still open at this point. Format leaves them alone:
    // they are neither a number nor long enough for a date.
    if (l == "page" || l == "page#") return kPageToken;
    if (l == "totalpages" || l == "totalpages#") return kTotalPagesToken;
    if (l == "date") return DateToStr(Now);
    if (l == "time") return TimeToStr(Now);
    TraceOnce("Report expression not evaluated: " + expression);
    return std::string();
}

// Applies the view's mask only if the value suits its kind. Text under a numeric mask, or a value
// that is no ISO date under a date mask, is printed unchanged, and so is a value whose mask makes
// the formatter throw.
std::string TReportRenderer::Format(const ViewSpec& view, const std::string& value, bool numeric,
                                    double number) {
    const std::string& mask = view.formatMask;
    if (mask.empty()) return value;
    try {
        if (view.formatKind == "fkNumeric" && (numeric || ReportNumber(value, number)))
            return FormatFloat(mask, number);
        TDateTime dt = 0;
        if (view.formatKind == "fkDateTime" && IsoDate(value, dt)) return FormatDateTime(mask, dt);
    } catch (const std::exception& e) {
        TraceOnce("Report display format " + mask + " failed: " + e.what());
    }
    return value;
}

// Replaces each delimited expression by its formatted value and copies the text between. The
// search goes on behind the closing delimiter in the source text, so brackets inside a field's
// value are not taken for expressions. An opening delimiter without a closing one is printed as it
// stands.
std::string TReportRenderer::Expand(const ViewSpec& view, const std::string& text,
                                    const std::string& sumScope) {
    const std::string &open = view.open, &close = view.close;
    if (open.empty() || close.empty()) return text;
    std::string out;
    size_t done = 0;
    for (;;) {
        const size_t at = text.find(open, done);
        if (at == std::string::npos) break;
        const size_t end = text.find(close, at + open.size());
        if (end == std::string::npos) break;
        bool numeric = false;
        double number = 0;
        const std::string v =
            Evaluate(text.substr(at + open.size(), end - at - open.size()), sumScope, numeric, number);
        out.append(text, done, at - done);
        out += Format(view, v, numeric, number);
        done = end + close.size();
    }
    out.append(text, done, std::string::npos);
    return out;
}

// Counts lines by filling them word by word. With 80 points of width, a space of 3 and words of
// 30, 40 and 50, the first two take 73, the third would reach 126 and starts line two. A word
// wider than the view stays on one line. Empty text still counts as one line.
double TReportRenderer::TextHeight(const TPreparedItem& item) {
    measure_.SetFont(item.Font);
    const double lineH = measure_.LineHeightPt();
    const double width = std::max(1.0, item.W - 2 * kGapX);
    const std::string text =
        StringReplace(StringReplace(item.Text, "\r\n", "\n", rfReplaceAll), "\r", "\n", rfReplaceAll);
    size_t lines = 0;
    for (const std::string& hard : SplitString(text, "\n")) {
        ++lines;
        if (!item.WordWrap) continue;
        double x = 0;
        for (const std::string& word : SplitString(hard, " ")) {
            const double w = measure_.TextWidthPt(word), space = measure_.TextWidthPt(" ");
            if (x > 0 && x + space + w > width) {
                ++lines;
                x = w;
            } else {
                x += (x > 0 ? space : 0) + w;
            }
        }
    }
    return static_cast<double>(std::max<size_t>(lines, 1)) * lineH + 2 * kGapY;
}

TReportRenderer::ViewSpec TReportRenderer::ParseView(const TReportObject& v) {
    ViewSpec sp;
    const std::string cls = v.ClassName();
    sp.kind = v.Is(kMemoViewClass)      ? ViewSpec::Memo
              : v.Is(kRichViewClass)    ? ViewSpec::Rich
              : v.Is(kHtmlViewClass)    ? ViewSpec::Html
              : v.Is(kPictureViewClass) ? ViewSpec::Picture
              : cls == "TfrxShapeView"  ? ViewSpec::Shape
              : cls == "TfrxLineView"   ? ViewSpec::Line
                                        : ViewSpec::Other;
    // Only the class name is kept for a view that cannot be drawn; BandItems uses it for the trace
    // and places nothing.
    if (sp.kind == ViewSpec::Other) {
        sp.className = cls;
        return sp;
    }
    sp.visible = !SameText(Trim(v.Property("Visible")), "False");
    TPreparedItem& it = sp.base;
    it.Name = v.Name();
    it.X = Num(v, "Left", 0) * kPt;
    it.Y = Num(v, "Top", 0) * kPt;
    // Negative sizes become 0, so the comparisons of edges in BandItems hold.
    it.W = std::max(0.0, Num(v, "Width", 0) * kPt);
    it.H = std::max(0.0, Num(v, "Height", 0) * kPt);
    it.Frame = FrameLines(v.Property("Frame.Typ"));
    it.FrameColor = Color(v.Property("Frame.Color"), clBlack);
    it.FrameWidth = std::clamp(Num(v, "Frame.Width", 1), 0.0, 50.0) * kPt;
    it.Fill =
        Color(v.HasProperty("Fill.BackColor") ? v.Property("Fill.BackColor") : v.Property("Color"), clNone);
    sp.shift = Trim(v.Property("ShiftMode"));
    sp.dataSet = Trim(v.Property("DataSet"));
    sp.dataField = Trim(v.Property("DataField"));
    sp.text = v.ViewText();
    if (sp.kind == ViewSpec::Memo || sp.kind == ViewSpec::Rich) {
        it.Font = FontOf(v);
        const std::string ha = Trim(v.Property("HAlign"));
        it.Align = ha == "haRight"    ? TTextAlign::Right
                   : ha == "haCenter" ? TTextAlign::Center
                                      : TTextAlign::Left;
        it.Block = ha == "haBlock";
        it.WordWrap = !SameText(Trim(v.Property("WordWrap")), "False");
        sp.vAlign = Trim(v.Property("VAlign"));
        sp.stretch = Trim(v.Property("StretchMode"));
        if (sp.kind == ViewSpec::Rich) sp.text = RtfToPlain(sp.text);
        // Expressions between the delimiters; an empty pair (or AllowExpressions False) prints as written.
        const std::string delimiters =
            v.HasProperty("ExpressionDelimiters") ? v.Property("ExpressionDelimiters") : std::string("[,]");
        const size_t comma = delimiters.find(',');
        sp.open = comma == std::string::npos ? delimiters : delimiters.substr(0, comma);
        sp.close = comma == std::string::npos ? std::string() : delimiters.substr(comma + 1);
        // Expand returns the text untouched when either delimiter is empty, so clearing one is
        // enough to switch expressions off. A delimiter property without a comma has the same
        // effect through the empty closing one.
        if (SameText(Trim(v.Property("AllowExpressions")), "False")) sp.open.clear();
        sp.formatKind = v.Property("DisplayFormat.Kind");
        sp.formatMask = v.Property("DisplayFormat.FormatStr");
    } else if (sp.kind == ViewSpec::Shape) {
        it.Kind = TPreparedItem::TKind::Shape;
        // A shape that says nothing about its frame gets a full outline; one that names its sides,
        // even none of them, keeps what it says.
        if (!v.HasProperty("Frame.Typ")) it.Frame = flLeft | flRight | flTop | flBottom;
    } else if (sp.kind == ViewSpec::Line) {
        it.Kind = TPreparedItem::TKind::Line;
        // For a line, Color is the colour of the stroke. It was read above as a fill too, so the
        // fill is cleared again.
        it.FrameColor = Color(v.Property("Color"), it.FrameColor);
        it.Fill = clNone;
    } else if (sp.kind == ViewSpec::Picture) {
        it.Kind = TPreparedItem::TKind::Picture;
    } else {
        it.Kind = TPreparedItem::TKind::Shape;  // an HTML view's box: frame and fill
        // Field expressions of the report's queries, as template generation writes them ([Q."F"]).
        sp.open = "[";
        sp.close = "]";
    }
    return sp;
}

// Returns the height the band takes up and appends its items, with Y already moved by top but X
// still relative to the band; callers add the left margin. Heights and shifts are worked out
// within the band, and top is added only at the end.
double TReportRenderer::BandItems(const TReportObject& band, double top, const std::string& sumScope,
                                  std::vector<TPreparedItem>& items) {
    // origTop and origBottom keep the design position, so the shifting below does not depend on
    // views already moved. growth is what stretching added. shift points into the ViewSpec, which
    // must stay in place until the band is finished.
    struct Placed {
        TPreparedItem item;
        double origTop, origBottom, growth;
        const std::string* shift;
    };
    // Without a before-print event the views cannot change: they are read once per band.
    std::vector<ViewSpec> fresh;
    const std::vector<ViewSpec>* specs = nullptr;
    std::vector<TReportObject> children;
    if (!OnBeforePrint) {
        auto it = specs_.find(static_cast<const void*>(&band));
        if (it == specs_.end()) {
            std::vector<ViewSpec> parsed;
            for (const TReportObject& v : band.Children()) parsed.push_back(ParseView(v));
            it = specs_.emplace(static_cast<const void*>(&band), std::move(parsed)).first;
        }
        specs = &it->second;
    } else {
        children = band.Children();
        // The reserve is needed for correctness, not just speed: placed keeps pointers to the
        // shift text of earlier entries, and a reallocation in push_back would leave them
        // dangling.
        fresh.reserve(children.size());
        specs = &fresh;
    }
    std::vector<Placed> placed;
    const size_t count = OnBeforePrint ? children.size() : specs->size();
    for (size_t k = 0; k < count; ++k) {
        if (OnBeforePrint) {
            TReportObject v = children[k];
            const ViewSpec before = ParseView(v);
            if (before.kind != ViewSpec::Other) OnBeforePrint(v, views_[v.Name()]);
            // Read again after the handler, which may have changed text, position or visibility.
            // The first reading only establishes whether the view is of a kind that can be drawn
            // and so worth an event.
            fresh.push_back(before.kind == ViewSpec::Other ? before : ParseView(v));
        }
        const ViewSpec& sp = (*specs)[k];
        if (sp.kind == ViewSpec::Other) {
            NotDrawn(sp.className);
            continue;
        }
        // A hidden view neither adds to the height of the band nor pushes others down.
        if (!sp.visible) continue;
        Placed p{sp.base, sp.base.Y, sp.base.Y + sp.base.H, 0, &sp.shift};
        TPreparedItem& t = p.item;
        if (sp.kind == ViewSpec::Memo || sp.kind == ViewSpec::Rich) {
            if (t.W <= 0) continue;  // a view without width shows nothing (a hidden column of a table)
            if (sp.kind == ViewSpec::Memo && !sp.dataSet.empty() && !sp.dataField.empty()) {
                const std::string value = FieldValue(sp.dataSet, sp.dataField);
                double n = 0;
                t.Text = Format(sp, value, ReportNumber(value, n), n);
            } else {
                t.Text = Expand(sp, sp.text, sumScope);
            }
            if (sp.vAlign == "vaCenter" || sp.vAlign == "vaBottom") {
                const double free = t.H - TextHeight(t);
                // Only spare height is shared out. Text 20 points high in a view of 50 starts 15
                // down when centred and 30 down at the bottom; text taller than the view starts at
                // the top.
                if (free > 0) t.TextTop = sp.vAlign == "vaCenter" ? free / 2 : free;
            }
            if (sp.stretch == "smActualHeight" || sp.stretch == "smMaxHeight") {
                const double need = TextHeight(t);
                const double h = sp.stretch == "smActualHeight" ? need : std::max(t.H, need);
                // smActualHeight can also shrink the view, which makes the growth negative. Such a
                // view does not pull the ones below it upwards, as only positive growth counts
                // there.
                p.growth = h - t.H;
                t.H = h;
            }
        } else if (sp.kind == ViewSpec::Html) {
            std::vector<TPreparedItem> parts;
            try {
                HtmlItems(t, Expand(sp, sp.text, sumScope), parts);
            } catch (const std::exception& e) {
                TraceOnce("Report HTML view " + t.Name + ": " + e.what());
            }
            if (t.Frame || t.Fill != clNone) placed.push_back(p);
            // The parts carry the design edges of their box, not their own, so a view growing
            // above moves box and content by the same distance. The box goes first in the list,
            // ahead of its content.
            for (TPreparedItem& part : parts)
                placed.push_back(Placed{part, p.origTop, p.origBottom, 0, p.shift});
            continue;
        } else if (sp.kind == ViewSpec::Picture) {
            t.Picture = views_[t.Name].Picture;
            // A picture supplied by the event handler comes before the one from the data set.
            if (!t.Picture && !sp.dataSet.empty() && !sp.dataField.empty()) {
                const std::string bytes = FieldValue(sp.dataSet, sp.dataField);
                if (!bytes.empty()) try {
                        t.Picture = TPicture::LoadFromBytes(bytes);
                    } catch (const std::exception& e) {
                        TraceOnce("Report picture " + t.Name + ": " + e.what());
                    }
            }
        }
        placed.push_back(std::move(p));
    }
    // Views below a grown view move down with it.
    double height = std::max(0.0, Num(band, "Height", 0) * kPt);
    double bottom = 0;
    for (size_t j = 0; j < placed.size(); ++j) {
        Placed& pj = placed[j];
        double shift = 0;
        if (*pj.shift != "smDontShift")
            for (size_t i = 0; i < placed.size(); ++i) {
                const Placed& pi = placed[i];
                // Only views that ended above this one in the design push it. The largest growth
                // counts, not the sum: if two memos side by side grow by 10 and 30, a view below
                // both moves down by 30.
                if (i == j || pi.growth <= 0 || pi.origBottom > pj.origTop + 0.01) continue;
                const bool overlaps = pi.item.X < pj.item.X + pj.item.W && pj.item.X < pi.item.X + pi.item.W;
                // With smWhenOverlapped a grown view matters only if it shares some horizontal
                // range with this one, so separate columns move independently.
                if (*pj.shift == "smWhenOverlapped" && !overlaps) continue;
                shift = std::max(shift, pi.growth);
            }
        pj.item.Y += shift;
        bottom = std::max(bottom, pj.item.Y + pj.item.H);
    }
    // Without Stretched the band keeps its design height even if its content reaches further down.
    // With it the band can grow but does not get lower than designed.
    if (IsTrue(band, "Stretched")) height = std::max(height, bottom);
    for (Placed& p : placed) {
        p.item.Y += top;
        items.push_back(std::move(p.item));
    }
    return height;
}

// Lays out a small part of HTML in one pass over the tags. x and y run inside the box, less its
// gap; lines break only at tags, not at the box's width. Tags without a branch below are skipped
// while their text is kept.
void TReportRenderer::HtmlItems(const TPreparedItem& box, const std::string& html,
                                std::vector<TPreparedItem>& items) {
    // Runs of text with their style, broken into lines at paragraphs, breaks, divs and table rows.
    struct Style {
        TFontStyles style = 0;
        TColor color = clBlack;
    };
    // The lowest entry is the plain style and is not popped, so stack.back() stays valid even with
    // surplus closing tags.
    std::vector<Style> stack{Style{}};
    // Block elements (p, div, headings): alignment of their lines, and a heading's size and weight.
    struct Block {
        std::string name;
        bool center = false;
        double size = 0;  // points; 0: the view's font
        bool bold = false;
    };
    std::vector<Block> blocks;
    double x = 0, y = 0, lineH = 0;
    size_t lineStart = items.size();
    TCanvasFont base;
    auto centered = [&] { return !blocks.empty() && blocks.back().center; };
    // Centring waits until the line is complete, because its width is unknown before. With 200
    // points inside and a line of 50, the items since lineStart move right by 75.
    auto endLine = [&] {
        if (centered() && x > 0 && x < box.W - 2 * kGapX) {
            const double shift = (box.W - 2 * kGapX - x) / 2;
            for (size_t k = lineStart; k < items.size(); ++k) items[k].X += shift;
        }
        lineStart = items.size();
    };
    auto newLine = [&] {
        endLine();
        measure_.SetFont(base);
        // A line is as high as its tallest item. An empty one takes the height of the base font,
        // so two breaks in a row leave a visible gap.
        y += lineH > 0 ? lineH : measure_.LineHeightPt();
        x = 0;
        lineH = 0;
    };
    auto addText = [&](const std::string& raw) {
        std::string t = raw;
        // The ampersand has to come last in this list: "&amp;lt;" must end as the text "&lt;", and
        // decoding it first would turn that into "<".
        for (const auto& [from, to] :
             std::initializer_list<std::pair<const char*, const char*>>{{"&nbsp;", " "},
                                                                        {"&lt;", "<"},
                                                                        {"&gt;", ">"},
                                                                        {"&quot;", "\""},
                                                                        {"&#39;", "'"},
                                                                        {"&amp;", "&"}})
            t = StringReplace(t, from, to, rfReplaceAll);
        t = StringReplace(StringReplace(StringReplace(t, "\r", " ", rfReplaceAll), "\n", " ", rfReplaceAll),
                          "\t", " ", rfReplaceAll);
        // Blanks and line ends of the source that fall at the start of a line are not shown.
        if (x == 0) t = TrimLeft(t);
        if (t.empty()) return;
        TCanvasFont f = base;
        f.Style = stack.back().style;
        f.Color = stack.back().color;
        // Runs from the outermost block to the innermost, so an inner size replaces an outer one,
        // while bold from one of them is enough.
        for (const Block& b : blocks) {
            if (b.size > 0) f.Size = b.size;
            if (b.bold) f.Style |= fsBold;
        }
        measure_.SetFont(f);
        const double w = measure_.TextWidthPt(t);
        TPreparedItem it;
        it.Name = box.Name;
        it.X = box.X + kGapX + x;
        it.Y = box.Y + kGapY + y;
        it.W = std::max(0.0, std::min(w + 1, box.W - x));
        it.H = measure_.LineHeightPt();
        it.Text = t;
        it.Font = f;
        it.WordWrap = false;
        lineH = std::max(lineH, it.H);
        x += w;
        // Lines that start below the box, and runs with no width left, are not added. The position
        // still advances, so later text is not drawn in their place.
        if (it.W > 0 && it.Y < box.Y + box.H) items.push_back(std::move(it));
    };
    static const TRegEx imgSrc("src\\s*=\\s*\"data:[^;\"]*;base64,([^\"]*)\"", roIgnoreCase);
    static const TRegEx styleHeight("height\\s*:\\s*([0-9.]+)", roIgnoreCase);
    static const TRegEx styleWidth("width\\s*:\\s*([0-9.]+)", roIgnoreCase);
    static const TRegEx colorAttr("color\\s*[=:]\\s*\"?\\s*#([0-9A-Fa-f]{6})", roIgnoreCase);
    static const TRegEx textAlignCenter("text-align\\s*:\\s*center|align\\s*=\\s*\"?center", roIgnoreCase);
    static const TRegEx fontSizePx("font-size\\s*:\\s*([0-9.]+)\\s*px", roIgnoreCase);
    static const TRegEx displayBlock("display\\s*:\\s*block", roIgnoreCase);
    size_t i = 0;
    while (i < html.size()) {
        const size_t lt = html.find('<', i);
        addText(html.substr(i, lt == std::string::npos ? std::string::npos : lt - i));
        if (lt == std::string::npos) break;
        const size_t gt = html.find('>', lt);
        // A tag that is not closed ends the layout; what follows has no certain meaning.
        if (gt == std::string::npos) break;
        const std::string tag = html.substr(lt + 1, gt - lt - 1);
        i = gt + 1;
        const bool closing = !tag.empty() && tag[0] == '/';
        std::string name = LowerCase(tag.substr(closing ? 1 : 0));
        // Cuts off attributes and a closing slash, so "br/" and "br /" both become "br".
        name = name.substr(0, name.find_first_of(" \t\r\n/"));
        const bool heading = name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
        if (heading || name == "p" || name == "div") {
            // Breaks only when the line has content, so "</p><p>" gives one break and not an empty
            // line between paragraphs.
            if (x > 0) newLine();
            if (closing) {
                // Closes the innermost open block of that name.
                for (size_t k = blocks.size(); k-- > 0;)
                    if (blocks[k].name == name) {
                        // Blocks opened inside it and left open are dropped along with it. A
                        // closing tag with no open partner changes nothing.
                        blocks.resize(k);
                        break;
                    }
                lineStart = items.size();
            } else {
                Block b;
                b.name = name;
                // A block inside a centred one is centred as well, even if its own tag does not
                // say so.
                b.center = textAlignCenter.Match(tag).Success || centered();
                if (heading) {
                    // Heading sizes in pixels as browsers default them, or the style's font-size.
                    static const double kHeadingPx[] = {32, 24, 18.72, 16, 13.28, 10.72};
                    double px = kHeadingPx[name[1] - '1'];
                    const TMatch m = fontSizePx.Match(tag);
                    if (m.Success) ReportNumber(m.Groups[1].Value, px);
                    // Pixels to points: an h1 of 32 becomes 24 points.
                    b.size = px * kPt;
                    b.bold = true;
                }
                blocks.push_back(b);
                lineStart = items.size();
            }
        } else if (name == "br" || name == "tr" || (name == "li" && x > 0)) {
            // A table row breaks at its opening tag, not at its closing one, which would double
            // the distance. A list item breaks only if the line already has text.
            if (!(name == "tr" && closing)) newLine();
        } else if (name == "td" || name == "th") {
            // Table cells are not set in columns; two spaces part them on the line.
            if (!closing && x > 0) addText("  ");
        } else if (name == "b" || name == "strong" || name == "i" || name == "em" || name == "u" ||
                   name == "font" || name == "span") {
            if (closing) {
                if (stack.size() > 1) stack.pop_back();
            } else {
                // Starts from the enclosing style, so nested tags add up: an i inside a b gives
                // bold italic. A closing tag takes off the newest entry whatever its name.
                Style s = stack.back();
                if (name == "b" || name == "strong") s.style |= fsBold;
                if (name == "i" || name == "em") s.style |= fsItalic;
                if (name == "u") s.style |= fsUnderline;
                const TMatch c = colorAttr.Match(tag);
                if (c.Success) {
                    const long rgb = std::strtol(c.Groups[1].Value.c_str(), nullptr, 16);
                    s.color =
                        static_cast<TColor>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
                }
                stack.push_back(s);
            }
        } else if (name == "img" && !closing) {
            const TMatch src = imgSrc.Match(tag);
            std::string bytes;
            // Only pictures embedded as base64 data can be shown; other sources are passed over.
            // The position already stands behind the tag, so the loop goes on from there.
            if (!src.Success || !TryDecodeBase64(src.Groups[1].Value, bytes)) continue;
            try {
                TPreparedItem it;
                it.Kind = TPreparedItem::TKind::Picture;
                it.Name = box.Name;
                it.Picture = TPicture::LoadFromBytes(bytes);
                const TMatch h = styleHeight.Match(tag), w = styleWidth.Match(tag);
                // The picture's own size in pixels applies to whichever of the two the style
                // leaves out. The proportions are not adjusted to the other.
                double hv = it.Picture->Height, wv = it.Picture->Width;
                if (h.Success) ReportNumber(h.Groups[1].Value, hv);
                if (w.Success) ReportNumber(w.Groups[1].Value, wv);
                it.X = box.X + kGapX + x;
                it.Y = box.Y + kGapY + y;
                it.W = std::min(wv * kPt, std::max(0.0, box.W - x));
                it.H = hv * kPt;
                x += it.W;
                lineH = std::max(lineH, it.H);
                items.push_back(std::move(it));
                if (displayBlock.Match(tag).Success) newLine();
            } catch (const std::exception& e) {
                TraceOnce("Report HTML picture of " + box.Name + ": " + e.what());
            }
        }
    }
    // The last line has no break after it, so its centring is done here.
    endLine();
}

}  // namespace report
