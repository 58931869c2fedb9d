// The iview result as one XML document in Data: a "headrow" with the columns and their attributes, then
// one "row" per output row (data, group header, subtotal, advanced line, grand total), each numbered in
// "rowno"; the head row's counts and group heading are completed after the walk.
#include "iviews/uSorvoQuery.h"

#include <algorithm>

#include "foundation/TraceSinks.h"
#include "foundation/uGeneralFunctions.h"
#include "iviews/ValueLists.h"
#include "models/ViewCodes.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

using iviews::EntryAt;

// Column elements of a data, header or subtotal row follow "rowno" and "qorowtype"; of the head row,
// "pivotghead", "rowno", "qorowtype" and "qop__font".
constexpr int kFirstRowCell = 2;
constexpr int kFirstHeadCell = 4;

const char* TrueFalse(bool b) {
    return b ? "true" : "false";
}

// Throws for a column name that cannot be an element name, because each column becomes a child
// element named after it. Callers run it before they add the element.
void RequireXmlName(const std::string& name) {
    if (!IsValidXmlName(name)) throw Exception("Column " + name + " is not a valid XML name");
}

}  // namespace

// Finds column i's cell by position first: with first = 2, column 3 is looked for at child 5. The
// name check catches rows whose children have shifted or are incomplete, and FindNode then
// searches the row by name. Callers must test the result, as the row may have no such cell.
TXMLNode TSorvoQuery::RowCell(const TXMLNode& row, int first, size_t i) const {
    const std::string& name = Cols[i]->columnname;
    const int index = first + static_cast<int>(i);
    if (index < row.ChildCount()) {
        TXMLNode n = row.Child(index);
        if (n.NodeName() == name) return n;
    }
    return row.FindNode(name);
}

// Starts a new result: resets the counters and the state kept per row, then writes the head row.
// xmlrow holds the number the next output row will get, so after three rows it is 4 and xmlrow - 1
// is the count. The column elements go in after the four fixed ones and in Cols order, which is
// what lets RowCell find them by position.
void TSorvoQuery::CreateColumnsXML() {
    Trace("Creating Columns");
    xmlrow = 1;
    xmlrc = 1;
    FirstVisibleColNo = 0;
    OldValues.Clear();
    AlignmentList.Clear();
    HiColData.Clear();
    RunningTotals.Clear();
    subheadRows_.clear();
    rowCells_.clear();
    // All names are checked before the head row is added, so a bad one throws without leaving a
    // half-built head row in Data.
    for (const auto& col : Cols) RequireXmlName(col->columnname);
    rownode = Data.DocumentElement().AddChild("headrow");
    // Holds the group headings. It is added empty here to keep its place as first child;
    // SetHeadRowOf fills it or removes it once the rows are written.
    rownode.AddChild("pivotghead");
    rownode.AddChild("rowno").SetAttribute("hide", TrueFalse(hideFirstCol));
    for (const auto& [name, text] :
         {std::pair{"qorowtype", "qorowtype"}, {"qop__font", "qop__fontdetails"}}) {
        TXMLNode n = rownode.AddChild(name);
        n.SetText(text);
        n.SetAttribute("hide", "true");
        n.SetAttribute("width", "80");
        n.SetAttribute("dec", "0");
        n.SetAttribute("type", "c");
    }
    const std::vector<TXMLNode> links = hnode ? hnode.ChildElements() : std::vector<TXMLNode>();
    for (size_t i = 0; i < Cols.size(); ++i) {
        TColData& col = *Cols[i];
        Trace("Creating " + col.columnname);
        // Positions in RunningTotals count from 1, so the first column is stored as "1".
        if (col.RunningTotal) RunningTotals.Add(IntToStr(static_cast<int>(i) + 1));
        const std::string caption = ContainsStr(col.ColumnHeading, "{")
                                        ? RePlaceCaption("columncaption", col.ColumnHeading)
                                        : col.ColumnHeading;
        colnode = rownode.AddChild(col.columnname);
        colnode.SetText(caption);
        colnode.SetAttribute("hide", TrueFalse(col.hidden));
        colnode.SetAttribute("width", IntToStr(col.width));
        colnode.SetAttribute("dec", IntToStr(col.decimals));
        colnode.SetAttribute("align", col.alignment);
        // The app_desc column is declared as "c" whatever its own data type is.
        colnode.SetAttribute("type", col.columnname == "app_desc" ? std::string("c") : col.datatype);
        if (!col.actname.empty()) {
            colnode.SetAttribute("hlaction", col.actname);
            getActionProps(col.actname, colnode);
        }
        for (const auto& [name, value] : HyperlinkProps(links, col.columnname, true))
            colnode.SetAttribute(name, value);
    }
    // ActiveCol is registered before the view filter is prepared, so that the filter expression
    // can refer to it. FilterExprn stays -1 when the view has no filter.
    parser->RegisterVar("ActiveCol", 'n', "");
    FilterExprn = -1;
    const std::string filter = Trim(Code(XMaster, viewcode::kViewFilterExpression));
    if (!filter.empty()) FilterExprn = parser->Prepare(filter);
}

// Collects the attributes of each link whose source is this column, in document order, so two
// links on one column give two runs of the same names. The map joins the link's parameters:
// children with n="a" v="1" and n="b" v=":c" give "a=1,b=:c". A link without child nodes passes
// the column itself, "id=:id" for column id.
std::vector<std::pair<std::string, std::string>> TSorvoQuery::HyperlinkProps(
    const std::vector<TXMLNode>& links, const std::string& column, bool withRefresh) {
    std::vector<std::pair<std::string, std::string>> props;
    for (const TXMLNode& link : links) {
        Trace("source" + link.Attribute("source"));
        if (link.Attribute("source") != column) continue;
        props.emplace_back("hlink", link.Attribute("sname"));
        props.emplace_back("pop", link.Attribute("pop"));
        // Only the exact text "False" gives "open"; a missing or differently cased value gives
        // "load". The refresh attribute below is compared without regard to case.
        props.emplace_back("hltype", link.Attribute("load") == "False" ? "open" : "load");
        if (withRefresh)
            props.emplace_back("parentrefresh", TrueFalse(LowerCase(link.Attribute("refresh")) == "true"));
        std::string map;
        for (const TXMLNode& m : link.ChildElements()) {
            if (!map.empty()) map += ',';
            map += m.Attribute("n");
            map += '=';
            map += m.Attribute("v");
        }
        if (!link.HasChildNodes()) map = column + "=:" + column;
        props.emplace_back("map", map);
    }
    return props;
}

// Copies an action's description and apply setting onto a column's head element. The action is
// looked up as an element name, so a name that is not valid XML counts as not found, and anode is
// then left as it was.
void TSorvoQuery::getActionProps(const std::string& actname, TXMLNode anode) {
    const TXMLNode root = xml.DocumentElement();
    const TXMLNode actions = root ? root.FindNode("actions") : TXMLNode();
    Trace("Action Name : " + actname);
    if (!actions) return;
    const TXMLNode action = IsValidXmlName(actname) ? actions.FindNode(actname) : TXMLNode();
    Trace("Action Name : " + actname);
    if (!action) return;
    anode.SetAttribute("desc", action.Attribute("desc"));
    anode.SetAttribute("apply", action.Attribute("apply"));
}

// Writes the heading row of one subtotal level; index is the level, from 0. The children go in as
// rowno, qorowtype, then the columns, the order that kFirstRowCell relies on when DisplayFooterXML
// comes back to fill in totals.
void TSorvoQuery::WriteGroupHeaderXML(int index, const std::string& caption) {
    rownode = Data.DocumentElement().AddChild("row");
    rownode.AddChild("rowno").SetText(IntToStr(xmlrow));
    // With totals on top the row must be found again later, so its number is filed under its level
    // and its node under its number. This has to happen before xmlrow moves on, or the number
    // filed would be the next row's. A first heading at level 2 grows the list to three levels,
    // the lower two empty.
    if (totalontop) {
        if (headRowsByLevel_.size() <= static_cast<size_t>(index))
            headRowsByLevel_.resize(static_cast<size_t>(index) + 1);
        headRowsByLevel_[static_cast<size_t>(index)].push_back(xmlrow);
        subheadRows_[xmlrow] = rownode;
    }
    ++xmlrow;
    rownode.AddChild("qorowtype").SetText("subhead");
    const std::string captionColumn =
        GetParentVarValue(LowerCase(Code(XTotal, viewcode::kTotalCaptionColumn)));
    for (const auto& col : Cols)
        rownode.AddChild(col->columnname).SetText(col->columnname == captionColumn ? caption : std::string());
}

void TSorvoQuery::PrintFirstHeadingXML() {
    if (XTotals.empty()) return;
    FirstHeadings([this](int level, const std::string& caption) { WriteGroupHeaderXML(level, caption); });
    if (TracesSomewhere(gf().DoDebug.get())) {
        std::string open;
        for (size_t p = 0; p < headRowsByLevel_.size(); ++p)
            for (int r : headRowsByLevel_[p])
                open += IntToStr(static_cast<int>(p)) + "=" + IntToStr(r) + "\r\n";
        Trace("Headrow : " + open);
    }
}

// Writes the headings that stand before the first data row, level by level from 0; write supplies
// the output format, so the XML and web JSON results share this walk. A level without a caption
// column is skipped. A blank header caption writes no heading but still runs the advanced header
// lines, whereas a caption whose placeholders expand to nothing skips those lines too.
void TSorvoQuery::FirstHeadings(const std::function<void(int, const std::string&)>& write) {
    RegisterColumnNameVars();
    Trace("First Heading");
    for (size_t p = 0; p < XTotals.size(); ++p) {
        if (!SelectTotalEntry(static_cast<int>(p))) continue;
        if (Code(XTotal, viewcode::kTotalCaptionColumn).empty()) continue;
        std::string caption = Code(XTotal, viewcode::kTotalHeaderCaption);
        if (!Trim(caption).empty()) {
            if (ContainsStr(caption, "{")) caption = RePlaceCaption("headercaption", caption);
            if (caption.empty()) continue;
            write(static_cast<int>(p), caption);
        }
        EvalAdvLines("h");
        DispAdvHeader();
    }
}

// Writes the current record. Without a pivot each call makes a new row; with one, a new row starts
// only when pivotchanged is set, and the calls in between fill further cells of the same row
// through the handles kept in rowCells_.
void TSorvoQuery::CopyNewValuesToXML() {
    TGeneralFunctions& g = gf();
    const bool tracing = TracesSomewhere(g.DoDebug.get());
    if (tracing) Trace("Creating Row");
    std::string fonts;
    if (pivot < 0 || pivotchanged) {
        rownode = Data.DocumentElement().AddChild("row");
        rownode.AddTextChild("rowno", IntToStr(xmlrow));
        if (tracing) Trace("Row No" + IntToStr(xmlrow) + " Created");
        ++xmlrow;
        ++xmlrc;
        rownode.AddChild("qorowtype");
        rownode.AddChild("qop__font");
        if (tracing) Trace("Displaying columns");
        rowCells_.assign(Cols.size(), TXMLNode());
    }
    // Columns may have been added since the row was started. The new slots hold empty nodes, which
    // makes the loop append a cell for them.
    if (rowCells_.size() < Cols.size()) rowCells_.resize(Cols.size());
    for (size_t i = 0; i < Cols.size(); ++i) {
        TColData& col = *Cols[i];
        const std::string v = DataCellText(i, false, tracing);
        TXMLNode& cell = rowCells_[i];
        if (!cell) {
            // An existing cell is overwritten only by a non-empty value, so a later record of the
            // same pivot row does not wipe what an earlier one put there.
            cell = rownode.AddTextChild(col.columnname, v);
        } else if (!v.empty()) {
            cell.SetText(v);
        }
        colnode = cell;
        const std::string f = CellFontDetails(col);
        if (!f.empty()) fonts += f + "~";
    }
    // Each entry was added with a trailing "~", so the last one is dropped: "f1~f2~" becomes
    // "f1~f2".
    if (!fonts.empty()) {
        fonts.pop_back();
        rownode.GetOrAddChild("qop__font").SetText(fonts);
    }
    if (LowerCase(Code(XMaster, viewcode::kViewLineSpace)) == "true") AddRows(1);
}

// Opens a subtotal level. The advanced lines are evaluated first and printed last, with the
// optional separator row and the heading between them. The separator has no column cells but still
// uses up a row number.
void TSorvoQuery::DisplayHeaderXML(int totcnt) {
    EvalAdvLines("h");
    if (LowerCase(Code(XTotal, viewcode::kTotalLineSeparator)) == "true") {
        TXMLNode sep = Data.DocumentElement().AddChild("row");
        sep.SetAttribute("type", "empty");
        sep.AddChild("rowno").SetText(IntToStr(xmlrow++));
    }
    std::string caption = Code(XTotal, viewcode::kTotalHeaderCaption);
    if (!Trim(caption).empty()) {
        if (ContainsStr(caption, "{")) caption = RePlaceCaption("headercaption", caption);
        if (!caption.empty()) WriteGroupHeaderXML(totcnt, caption);
    }
    DispAdvHeader();
}

// Does the work that comes before a footer in both the XML and web JSON results. The expression
// set runs first because displaytotal is read after it; its name counts levels from 1, so totcnt 0
// runs "beforeprintst 1". Null means no footer: displaytotal is "F", or the caption is empty or
// "0". A level outside TotalsList gets a static empty list, so its footer is still written.
const TStringList* TSorvoQuery::StartFooter(int totcnt, std::string& caption) {
    DoEvalExprSet("beforeprintst " + IntToStr(totcnt + 1), "");
    EvalAdvLines("f");
    if (UpperCase(parser->GetVarValue("displaytotal")) == "F") return nullptr;
    TotalPrinted = false;
    caption = Code(XTotal, viewcode::kTotalFooterCaption);
    if (!Trim(caption).empty() && ContainsStr(caption, "{"))
        caption = RePlaceCaption("footercaption", caption);
    if (caption.empty() || caption == "0") return nullptr;
    static const TStringList noTotals;
    return totcnt >= 0 && totcnt < static_cast<int>(TotalsList.size())
               ? TotalsList[static_cast<size_t>(totcnt)]
               : &noTotals;
}

// Closes a subtotal level. Normally this adds a "stot" row; with totals on top no row is added,
// and each numeric total is written into the level's remembered heading rows instead.
void TSorvoQuery::DisplayFooterXML(int totcnt) {
    std::string caption;
    const TStringList* levelTotals = StartFooter(totcnt, caption);
    if (!levelTotals) return;
    const TStringList& totals = *levelTotals;
    if (!totalontop) {
        rownode = Data.DocumentElement().AddChild("row");
        rownode.AddChild("rowno").SetText(IntToStr(xmlrow++));
        rownode.AddChild("qorowtype").SetText("stot");
    }
    static const std::vector<int> noHeads;
    const std::vector<int>& heads =
        totalontop && totcnt >= 0 && static_cast<size_t>(totcnt) < headRowsByLevel_.size()
            ? headRowsByLevel_[static_cast<size_t>(totcnt)]
            : noHeads;
    const std::string captionColumn =
        GetParentVarValue(LowerCase(Code(XTotal, viewcode::kTotalCaptionColumn)));
    for (size_t i = 0; i < Cols.size(); ++i) {
        TColData& col = *Cols[i];
        std::string v;
        const bool total = col.displaytotal && col.datatype == "n";
        if (total) {
            TotalPrinted = true;
            v = SubtotalText(col, EntryAt(totals, static_cast<int>(i)), "DisplayFooterXML");
        }
        // The caption wins over a total when both fall in the same column.
        if (col.columnname == captionColumn) v = caption;
        if (!totalontop) {
            rownode.AddChild(col.columnname).SetText(v);
        } else if (total) {
            for (auto r = heads.rbegin(); r != heads.rend(); ++r) {
                const auto it = subheadRows_.find(*r);
                if (it == subheadRows_.end()) continue;
                TXMLNode cell = RowCell(it->second, kFirstRowCell, i);
                if (!cell) cell = it->second.AddChild(col.columnname);
                cell.SetText(v);
            }
        }
    }
    DispAdvFooter();
}

// Turns a stored total into the text shown. Zero is tested before any scaling, so ZeroOff blanks
// only totals that are themselves zero. With SetFactor and Factor 1000, a stored "1500" becomes
// 1.5; a Factor of 0 divides by 1. A display expression gets the value through the column's
// variable and replaces the normal decimals and comma formatting.
std::string TSorvoQuery::SubtotalText(TColData& col, const std::string& stored, const char* routine) {
    ColData = &col;
    const double x = CellNumber(Copy(stored, 1, 20), routine);
    if (col.ZeroOff && x == 0) return {};
    std::string v = stored;
    if (col.SetFactor) {
        double whole = x;
        TryStrToFloat(Trim(stored), whole, DefaultFormatSettings());
        v = FloatToStr(whole / (Factor == 0 ? 1 : Factor), DefaultFormatSettings());
    }
    if (col.displayexprn < 0) return FormatValue(v, col.decimals, col.applycomma);
    parser->SetVarValue(col.VIndex, 'n', v);
    return EvaluateDisplayExpression(col.displayexprn);
}

// Builds one text per column for the grand-total row, shared by the XML and JSON writers. False
// means no row is to be written, and values is then untouched. Any view setting other than empty
// or "false" turns the row on.
bool TSorvoQuery::GrandTotalValues(std::vector<std::string>& values) {
    if (purpose == "list" || TotRecCount == 0) return false;
    const std::string G = LowerCase(Code(XMaster, viewcode::kViewGrandTotal));
    if (G.empty() || G == "false") return false;
    DoEvalExprSet("beforeprintgt", "");
    if (UpperCase(parser->GetVarValue("displaytotal")) == "F") return false;
    values.assign(Cols.size(), std::string());
    bool labelled = false;
    for (size_t i = 0; i < Cols.size(); ++i) {
        TColData& col = *Cols[i];
        // The label goes to the first visible column. If that column is itself a numeric total,
        // its figure replaces the label below and no other column takes the label.
        if (!labelled && !col.hidden) {
            values[i] = "Grand Total";
            labelled = true;
        }
        if (col.displaytotal && col.datatype == "n")
            values[i] = GrandTotalText(col, i, "DisplayGrandTotalXML");
    }
    return true;
}

void TSorvoQuery::DisplayGrandTotalXML() {
    std::vector<std::string> values;
    if (!GrandTotalValues(values)) return;
    rownode = Data.DocumentElement().AddChild("row");
    rownode.AddChild("rowno").SetText(IntToStr(xmlrow++));
    rownode.AddChild("qorowtype").SetText("gtot");
    for (size_t i = 0; i < Cols.size(); ++i) rownode.AddChild(Cols[i]->columnname).SetText(values[i]);
}

// Appends the newest entry of Cols to the head row, so it must be called after the column is added
// to Cols and once per column; the head cells then stay in Cols order. The head row is taken to be
// the document's first child.
void TSorvoQuery::AddColXML() {
    TXMLNode head = Data.DocumentElement().FirstChild();
    if (!head || Cols.empty()) return;
    const TColData& col = *Cols.back();
    RequireXmlName(col.columnname);
    TXMLNode n = head.AddChild(col.columnname);
    n.SetText(col.ColumnHeading);
    n.SetAttribute("hide", TrueFalse(col.hidden));
    n.SetAttribute("width", IntToStr(col.width));
    n.SetAttribute("dec", IntToStr(col.decimals));
    n.SetAttribute("type", col.datatype);
}

void TSorvoQuery::SetHeadRowXML() {
    SetHeadRowOf(false);
}

void TSorvoQuery::SetHeadRowSmartViewXML() {
    SetHeadRowOf(true);
}

// Completes the head row after all rows are written, since the counts and the final hidden flags
// are known only then.
void TSorvoQuery::SetHeadRowOf(bool smartView) {
    TXMLNode head = Data.DocumentElement().FindNode("headrow");
    if (!head) return;
    const TGeneralFunctions& g = gf();
    // Without pagination every numbered row counts. With it, the page size is used unless fewer
    // rows came: page size 50 and xmlrc 21 give 20. A page size of 0 falls back to the row count.
    int reccount = xmlrow - 1;
    if (g.IViewSQLPagination) {
        reccount = g.pagination_pagesize == 0 ? xmlrow - 1 : g.pagination_pagesize;
        if (xmlrc > 1 && g.pagination_pagesize > xmlrc - 1) reccount = xmlrc - 1;
    }
    head.SetAttribute("reccount", IntToStr(reccount));
    if (g.pagination_totalrows > 0) {
        head.SetAttribute("totalrows", IntToStr(g.pagination_totalrows));
        head.SetAttribute("datarows", IntToStr(g.pagination_totalrows));
    }
    if (g.IViewSQLPagination && pagesize != -1)
        head.SetAttribute("pagesize", IntToStr(g.pagination_pagesize));
    // This runs before pivotghead may be removed, while the columns still start at child 4.
    for (size_t i = 0; i < Cols.size(); ++i) {
        Trace("Rehiding column " + Cols[i]->columnname);
        if (TXMLNode n = RowCell(head, kFirstHeadCell, i)) n.SetAttribute("hide", TrueFalse(Cols[i]->hidden));
    }
    TXMLNode pg = head.FindNode("pivotghead");
    if (!pg) return;
    const bool grouped = (pivot >= 0 || rfixedrow >= 2) && WriteGroupHeads(pg, smartView);
    if (!grouped) head.RemoveChild(pg);
}

// Writes one "head" element per entry of the walk and tells whether any visible column has a group
// heading. Entries are added even when the answer is false; the caller then removes the whole
// pivotghead element.
bool TSorvoQuery::WriteGroupHeads(TXMLNode pg, bool smartView) {
    bool any = false;
    const bool hideAttribute = smartView && pivot >= 0;
    for (const TGroupHead& e :
         GroupHeadWalk(smartView ? THeadWalk::HiddenLikeVisible : THeadWalk::SkipHidden, any)) {
        TXMLNode h = pg.AddChild("head");
        h.AddChild("sn").SetText(IntToStr(e.sn));
        h.SetAttribute("snno", IntToStr(e.snno));
        TXMLNode ghead = h.AddChild("ghead");
        if (e.group) ghead.SetText(RePlaceCaption("groupcaption", e.col->groupheading));
        h.AddChild("en").SetText(IntToStr(e.en));
        h.SetAttribute("enno", IntToStr(e.enno));
        if (hideAttribute) h.SetAttribute("hide", TrueFalse(e.col->hidden));
    }
    return any;
}

// Splits the columns into spans for the group headings. c is a position among all columns and v
// among the counted ones, both from 1. A group starting at c = 2, v = 2 with two visible columns
// gives sn 2, snno 2, en 4, enno 3: en is one past the span, enno its last position. The walk then
// goes on at column 4. A group's columns are expected to stand side by side, as they are counted
// by heading text alone.
std::vector<TSorvoQuery::TGroupHead> TSorvoQuery::GroupHeadWalk(THeadWalk rule, bool& any) {
    Trace("Creating Pivot Group Heading");
    any = false;
    std::vector<TGroupHead> heads;
    const int count = static_cast<int>(Cols.size());
    if (count == 0) return heads;
    const bool tracing = TracesSomewhere(gf().DoDebug.get());
    std::unordered_map<std::string, int> visibleInGroup;
    for (const auto& col : Cols)
        if (!col->hidden) ++visibleInGroup[col->groupheading];
    int c = 1, v = 0;
    for (;;) {
        TColData& col = *Cols[static_cast<size_t>(c - 1)];
        ColData = &col;
        if (tracing) {
            Trace("Column No : " + IntToStr(c));
            Trace("Column Name : " + col.columnname);
            Trace("Group No : " + IntToStr(col.groupno));
            Trace("Group Heading : " + col.groupheading);
        }
        // Skipped columns do not advance v, so snno and enno number only the columns that remain.
        if (col.hidden && rule == THeadWalk::SkipHidden) {
            if (++c >= count) break;
            continue;
        }
        const bool group = !Trim(col.groupheading).empty() && !(col.hidden && rule == THeadWalk::WebPivot);
        const int k = group ? visibleInGroup[col.groupheading] : 1;
        ++v;
        heads.push_back(TGroupHead{c, v, c + k, v + k - 1, &col, group});
        if (!group) {
            // The web pivot walk ends as soon as the next position is the last one.
            if (rule == THeadWalk::WebPivot ? ++c >= count : c >= count) break;
            if (rule != THeadWalk::WebPivot) ++c;
            continue;
        }
        if (!col.hidden) any = true;
        // A hidden group column with no visible one beside it still moves the walk on.
        c += std::max(k, 1);
        // v already moved by one for this entry, so only k - 1 is added. For a group with no
        // visible column k is 0, and this takes that step back.
        v += k - 1;
        if (c >= count) break;
    }
    return heads;
}
