// The flow of a print format's control groups over pages: each group starts on a new page; its controls,
// sorted by top, are re-based on the content band, go to a new page when they do not fit, and grids are
// cut into a piece per page (continuations g1, g11, ... with their own `startrow` and `rows`) while the
// controls below a grid move by the height it really takes. The laid-out copy is bound and placed.
#include "printing/uPDFPrint.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

// The attributes a control keeps when the sort moves it, by type.
const char* const kSortCommon[] = {"name", "type", "top", "left", "width", "height"};
const char* const kSortText[] = {"fontname", "fontcolor", "fontsize", "bold",      "italic",     "constant",
                                 "field",    "al",        "border",   "linecolor", "applycomma", "sourcesql"};
const char* const kSortGrid[] = {"fontname",  "fontcolor", "fontsize",   "rows",       "cols",
                                 "colwidths", "coltypes",  "colnames",   "datasource", "rowheight",
                                 "startrow",  "heading",   "titlecolor", "linecolor",  "showemptyg",
                                 "showtitle", "trcount",   "headline"};
const char* const kSortImage[] = {"field", "constant", "imgsource"};

bool IsGridOrMemo(const TXMLNode& c) {
    return SameText(c.Attribute("type"), "grid") || SameText(c.Attribute("type"), "memo");
}

// The element rebuilt with the attributes a moved control keeps.
TXMLNode MovedControl(const TXMLNode& c) {
    TXMLNode n = c.OwnerDocument().CreateElement(c.NodeName());
    auto copy = [&](const char* attribute) {
        if (c.HasAttribute(attribute)) n.SetAttribute(attribute, c.Attribute(attribute));
    };
    for (const char* a : kSortCommon) copy(a);
    const std::string type = c.Attribute("type");
    if (SameText(type, "textbox") || SameText(type, "memo")) {
        for (const char* a : kSortText) copy(a);
    } else if (SameText(type, "grid")) {
        for (const char* a : kSortGrid) copy(a);
        n.SetAttribute("showvg", c.HasAttribute("showvg") ? c.Attribute("showvg") : c.Attribute("showg"));
        n.SetAttribute("showhg", c.HasAttribute("showhg") ? c.Attribute("showhg") : c.Attribute("showg"));
        n.SetAttribute("footline", c.HasAttribute("footline") ? c.Attribute("footline") : "True");
    } else if (SameText(type, "box")) {
        copy("linecolor");
    } else if (SameText(type, "image")) {
        for (const char* a : kSortImage) copy(a);
    }
    return n;
}

}  // namespace

TXMLNode TPDFPrint::SortControlsByTop(TXMLNode group) {
    const int count = group.ChildCount();
    for (int pass = 0; pass < count; ++pass) {
        std::vector<TXMLNode> c = group.ChildElements();
        for (size_t i = 0; i + 1 < c.size(); ++i) {
            if (StrToInt(c[i].Attribute("top")) <= StrToInt(c[i + 1].Attribute("top"))) continue;
            const int at = group.IndexOf(c[i]);
            TXMLNode second = MovedControl(c[i + 1]), first = MovedControl(c[i]);
            group.RemoveChild(c[i]);
            group.RemoveChild(c[i + 1]);
            // the rebuilt elements take the places of these, which nothing refers to any more
            PDFXML.ReleaseNode(c[i]);
            PDFXML.ReleaseNode(c[i + 1]);
            group.InsertChild(at, first);
            group.InsertChild(at, second);
            c[i] = second;
            c[i + 1] = first;
        }
    }
    return group;
}

void TPDFPrint::LayoutPageControls() {
    const TXMLNode page = enode.FindNode("page");
    const TXMLNode controls = page ? page.FindNode("controls") : TXMLNode();
    if (!controls) return;
    const std::vector<TXMLNode> groups = controls.ChildElements();
    tot_page = static_cast<int>(groups.size());
    const int bandHeight = PRLayoutPanel3->Height;
    double previousId = 0;
    for (TXMLNode group : groups) {
        // A group starts on a page of its own and never goes back: the pages so far are complete, and
        // are written before the next record is loaded (record grids read the record as they print).
        WritePagesUpTo(pgcount);
        if (pglist->Count() > 0) {
            const double id = RecordIdOf(group, "recordid");
            if (id != previousId) {
                LoadRecord(id);
                previousId = id;
            }
        }
        SortControlsByTop(group);
        // The laid-out copy of the group before is done with (its pages are written): only the last one
        // stays, so that a render of many groups holds one copy at a time.
        PDFXML.ReleaseNode(node4);
        TXMLNode out = group.CloneNode(true);
        long long y = 0, previousTop = 0;  // wide: the tops are any integers of the format
        diff_top = 0;
        std::vector<TXMLNode> cs = group.ChildElements();
        std::vector<TXMLNode> os = out.ChildElements();  // grows by the continuations inserted
        int inserted = 0;
        long long previousDesigned = 0;  // the top of the control before, as designed
        for (size_t i = 0; i < cs.size(); ++i) {
            TXMLNode c = cs[i];
            TXMLNode o = os[i + inserted];
            const int t = StrToInt(c.Attribute("top"));
            const long long diff = t - previousTop;
            diff_top = pdfpack::ClampToInt(diff);
            previousTop = t;
            if (!SameText(c.Attribute("type"), "grid")) {
                previousDesigned = t;
                if (y + diff + StrToInt(c.Attribute("height")) > bandHeight) {
                    y = 0;
                    ++tot_page;
                } else {
                    y += diff;
                }
                c.SetAttribute("top", IntToStr(y));
                o.SetAttribute("top", IntToStr(y));
                continue;
            }
            // A grid beside the grid or memo before it (the same top in the design) starts where that one
            // was put, even when that one was cut across pages.
            if (i > 0 && IsGridOrMemo(cs[i - 1]) && t == previousDesigned) {
                y = StrToInt(cs[i - 1].Attribute("top"));
                diff_top = 0;
            }
            previousDesigned = t;
            LayoutGrid(cs, i, os, inserted, y, previousTop, bandHeight);
        }
        node4 = out;
        BindControlValues();
        PlaceGroupControls();
    }
}

namespace {

bool IsOff(const std::string& v) {
    return SameText(v, "false");
}

// The attributes a continuation takes from the piece it continues, as they stand.
const char* const kContinuedShape[] = {"left", "width", "height", "cols", "colwidths", "coltypes"};
const char* const kContinuedLook[] = {"datasource", "colnames", "heading",    "rowheight", "fontname",
                                      "fontcolor",  "fontsize", "titlecolor", "linecolor"};
const char* const kContinuedSwitches[] = {"showemptyg", "showtitle", "trcount", "headline"};

}  // namespace

// Lays out the grid cs[i]: re-bases its top, cuts it into a piece per page where its rows do not fit (each
// continuation inserted into the output copy after its piece) and shifts the controls after it by the
// height the grid really takes.
void TPDFPrint::LayoutGrid(std::vector<TXMLNode>& cs, size_t i, std::vector<TXMLNode>& os, int& inserted,
                           long long& y, long long& previousTop, int bandHeight) {
    TXMLNode c = cs[i];
    TXMLNode o = os[i + inserted];
    const int trc = StrToInt(c.Attribute("trcount"));
    const int gtop = StrToInt(c.Attribute("top"));
    const int gheight = StrToInt(c.Attribute("height"));
    const int rowHeight = StrToInt(c.Attribute("rowheight"));
    const int rows = StrToInt(c.Attribute("rows"));
    const long long need = rows == 2 ? 2LL * rowHeight : 0;
    if (y + diff_top + need > bandHeight)
        y = 0;
    else
        y += diff_top;
    const long long start = y;
    long long gY = 0;
    c.SetAttribute("top", IntToStr(y));
    o.SetAttribute("top", IntToStr(y));
    const bool last = i + 1 == cs.size();
    const bool shift = !(last || (IsGridOrMemo(cs[i + 1]) && StrToInt(cs[i + 1].Attribute("top")) == y));
    if (i > 0 && IsGridOrMemo(cs[i - 1]) && StrToInt(cs[i - 1].Attribute("top")) == y) {
        c.SetAttribute("paralelto", cs[i - 1].Attribute("name"));
        o.SetAttribute("paralelto", cs[i - 1].Attribute("name"));
    }
    const std::string fr = c.Attribute("fixedrows");
    const bool fixed = !fr.empty() && fr != "0" && StrToInt(c.Attribute("srows")) > StrToInt(fr);
    const long long limit = fixed ? y + static_cast<long long>(rowHeight) * (StrToInt(fr) + trc) : bandHeight;
    if (y + static_cast<long long>(rows) * rowHeight > limit && y == 0) y = 1;

    TXMLNode piece = c, pieceOut = o;
    long long used = 0, Y = 0;
    while (true) {
        const int n = StrToInt(piece.Attribute("rows"));
        const long long pieceTop = StrToInt(piece.Attribute("top"));
        Y = n * (rowHeight + 1LL) + 2;
        // The first row k from 1 to n that ends below the limit (0 when all fit), as a count, not a walk.
        const long long step = rowHeight + 1LL;
        long long k = 0;
        if (n >= 1) {
            if (pieceTop + step > limit)
                k = 1;
            else if (step > 0)
                k = (limit - pieceTop) / step + 1;
            if (k > n) k = 0;
        }
        if (k == 1 || n < 1) {
            if (k != 0) ++tot_page;
            pieceOut.SetAttribute("top", "1");
            gY = start;
            break;
        }
        if (k == 0) break;
        // A continuation at the same top as its piece cuts at the same row: when the title rows it repeats
        // leave it no fewer rows than the piece, the cutting would never end; the piece keeps its rows.
        const long long contTop = fixed ? gtop : 1;
        if (n - k + 1 + trc >= n && pieceTop == contTop) {
            Trace("          " + piece.Attribute("name") + ": the title rows leave no room for data rows");
            break;
        }
        piece.SetAttribute("rows", IntToStr(k - 1));
        pieceOut.SetAttribute("rows", IntToStr(k - 1));
        Y = (k - 1) * (rowHeight + 1LL) + 2;
        ++tot_page;
        gY = start;

        TXMLNode cont = pieceOut.OwnerDocument().CreateElement(pieceOut.NodeName());
        cont.SetAttribute("top", fixed ? IntToStr(gtop) : "1");
        cont.SetAttribute("gridcon", "true");
        for (const char* a : kContinuedShape) cont.SetAttribute(a, piece.Attribute(a));
        cont.SetAttribute("rows", IntToStr(n - k + 1 + trc));
        cont.SetAttribute("startrow", IntToStr(used + k - 1 - trc));
        cont.SetAttribute("type", "grid");
        cont.SetAttribute("name", piece.Attribute("name") + "1");
        for (const char* a : kContinuedLook) cont.SetAttribute(a, piece.Attribute(a));
        cont.SetAttribute(
            "showvg", piece.HasAttribute("showvg") ? piece.Attribute("showvg") : piece.Attribute("showg"));
        cont.SetAttribute(
            "showhg", piece.HasAttribute("showhg") ? piece.Attribute("showhg") : piece.Attribute("showg"));
        for (const char* a : kContinuedSwitches) cont.SetAttribute(a, piece.Attribute(a));
        cont.SetAttribute("footline", piece.HasAttribute("footline") ? piece.Attribute("footline") : "True");
        // right after its piece, found from the piece (not by counting the group's controls)
        cont = pieceOut.ParentNode().InsertBefore(cont, pieceOut.NextSibling());
        ++inserted;
        os.insert(os.begin() + static_cast<long>(i) + inserted, cont);

        previousTop = 2;
        y = 0;
        used += k - 1 - trc;
        piece = pieceOut = cont;
    }
    if (!shift) return;
    const bool hidden = StrToInt(piece.Attribute("rows")) == trc && IsOff(c.Attribute("showemptyg"));
    if (hidden) {
        long long h = 0;
        for (size_t j = i; j-- > 0 && StrToInt(cs[j].Attribute("top")) == gtop;)
            h = std::max<long long>(h, StrToInt(cs[j].Attribute("height")));
        const long long next = StrToInt(cs[i + 1].Attribute("top"));
        for (size_t j = i + 1; j < cs.size(); ++j)
            cs[j].SetAttribute("top", IntToStr(StrToInt(cs[j].Attribute("top")) - (next - gtop) + h));
    } else {
        for (size_t j = i + 1; j < cs.size(); ++j)
            cs[j].SetAttribute("top", IntToStr(StrToInt(cs[j].Attribute("top")) + Y - (gheight + gY + 7)));
    }
}

void TPDFPrint::PlaceGroupControls() {
    if (!node4) return;
    auto open = [this](int number) {
        active_page = PageNumbered(number);
        if (!active_page) throw Exception("The page Page_" + IntToStr(number) + " does not exist");
        active_pnl = active_page->FindBand(active_page->Name() + "_pnl_2");
        if (!active_pnl) throw Exception("The page " + active_page->Name() + " has no content band");
    };
    NewPage();
    open(pgcount);
    Trace("     Printing Page " + IntToStr(pgcount));
    std::string lastPage = "0";
    long long previousTop = LLONG_MIN;
    const std::vector<TXMLNode> cs = node4.ChildElements();
    // A control beside an earlier one goes on that one's page: lastUse[j] is the last control placed
    // beside control j (0 for none), and the page of j is kept open until that one is placed.
    std::vector<size_t> lastUse(cs.size(), 0);
    for (size_t k = 0; k < cs.size(); ++k) {
        const std::string parallel = cs[k].Attribute("paralelto");
        if (parallel.empty()) continue;
        for (size_t j = 0; j < k; ++j)
            if (SameText(cs[j].Attribute("name"), parallel)) {
                lastUse[j] = k;
                break;
            }
    }
    std::vector<size_t> held;  // controls whose page stays open
    auto writeCompletePages = [&](size_t placed) {
        int first = pgcount;
        std::erase_if(held, [&](size_t control) { return lastUse[control] <= placed; });
        for (size_t j : held) first = std::min(first, StrToIntDef(cs[j].Attribute("pageno"), 0));
        if (lastUse[placed] > placed) {
            held.push_back(placed);
            first = std::min(first, StrToIntDef(cs[placed].Attribute("pageno"), 0));
        }
        WritePagesUpTo(first - 1);
    };
    for (size_t i = 0; i < cs.size(); ++i) {
        if (i > 0) writeCompletePages(i - 1);
        TXMLNode c = cs[i];
        const int top = StrToInt(c.Attribute("top"));
        const std::string parallel = c.Attribute("paralelto");
        if (!parallel.empty()) {
            size_t j = 0;
            while (j < i && !SameText(cs[j].Attribute("name"), parallel)) ++j;
            if (j == i) continue;  // no such control before it: not drawn
            lastPage = cs[j].Attribute("pageno");
            open(StrToInt(lastPage));
            previousTop = top;
            CreateControl(*active_pnl, c);
            continue;
        }
        const bool grid = SameText(c.Attribute("type"), "grid");
        // A grid's continuation goes on the page after its piece's also when the piece stood at the top
        // of the band (the continuation's top 1 is then below the piece's 0).
        const bool continued = grid && c.Attribute("gridcon") == "true";
        if ((!grid && top < previousTop) || (grid && (top <= previousTop || continued))) {
            if (lastPage != "0" && StrToInt(lastPage) + 1 <= pgcount) {
                lastPage = IntToStr(pgcount);
            } else {
                NewPage();
            }
            open(pgcount);
        }
        previousTop = top;
        c.SetAttribute("pageno", IntToStr(pgcount));
        CreateControl(*active_pnl, c);
    }
}
