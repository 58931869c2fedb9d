// The iview result as JSON for web clients in SmartView mode: what the XML result writes as attributes
// are members whose names begin with "@", element text is "#text". On the first call of a paged request
// the document holds "reporthf" (filled from a component node) and "headrow"; every call adds "row". The
// text leaves the query through SetTotalRowsJSONforWeb, inside an envelope with the counts.
#include "iviews/uSorvoQuery.h"

#include "foundation/TraceSinks.h"
#include "foundation/uGeneralFunctions.h"
#include "models/ViewCodes.h"
#include "platform/ClientDataSet.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

// The flags go out as JSON strings, "true" and "false", not as JSON booleans.
const char* WebTrueFalse(bool b) {
    return b ? "true" : "false";
}

// CR LF and lone CR become LF; the serialiser escapes the rest (LF, tab, backslash, quotes).
std::string WebCellText(std::string v) {
    if (v.find('\r') == std::string::npos) return v;
    std::string out;
    out.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] != '\r') {
            out += v[i];
            continue;
        }
        out += '\n';
        // Skips the LF of a CR LF pair, so the pair gives one line break and not two. A text
        // without CR has already been returned unchanged above.
        if (i + 1 < v.size() && v[i + 1] == '\n') ++i;
    }
    return out;
}

// The attributes of `node` as members name = "@" + value.
void AddAtValues(TJSONTree& to, const TXMLNode& node) {
    for (const auto& [name, value] : node.Attributes()) to.Add(name, "@" + value);
}

}  // namespace

void TSorvoQuery::CreateColumnsJSONForWeb() {
    Trace("Creating Columns");
    // Runs on each call, whereas the headings below are written only while firsttime is "yes". The
    // filter at the end is prepared again each time.
    StartJsonColumns();
    if (firsttime == "yes") {
        Trace("Creating Columns for first time");
        // The order matters: SetCompPropsJSONforWeb takes "reporthf" as member 0 and
        // SetHeadRowJSONForWeb takes "headrow" as member 1, by position and not by name.
        JsonData->AddObject("reporthf");
        TJSONTree& head = JsonData->AddObject("headrow");
        // A placeholder ahead of the columns. SetHeadRowJSONForWeb later fills it with the group
        // headings or removes it.
        head.AddObject("pivotghead");
        head.AddObject("rowno").Add("@hide", WebTrueFalse(hideFirstCol));
        // Two hidden helper columns that do not come from Cols. CopyNewValuesToJSONForWeb writes
        // the font details of a row under "qop__font".
        for (const auto& [name, text] :
             {std::pair{"qorowtype", "qorowtype"}, {"qop__font", "qop__fontdetails"}}) {
            TJSONTree& e = head.AddObject(name);
            e.Add("@hide", "true");
            e.Add("@width", "80");
            e.Add("@dec", "0");
            e.Add("@type", "c");
            e.Add("#text", text);
        }
        const TGeneralFunctions& g = gf();
        const bool english = LowerCase(g.Applanguage) == "english";
        const std::vector<TXMLNode> links = hnode ? hnode.ChildElements() : std::vector<TXMLNode>();
        for (size_t i = 0; i < Cols.size(); ++i) {
            const TColData& col = *Cols[i];
            Trace("Creating " + col.columnname);
            // Stored as a number counted from 1, which is what UpdateRunningTotals expects: the
            // column at index 0 is entered as "1".
            if (col.RunningTotal) RunningTotals.Add(IntToStr(static_cast<int>(i) + 1));
            std::string caption = ContainsStr(col.ColumnHeading, "{")
                                      ? RePlaceCaption("columncaption", col.ColumnHeading)
                                      : col.ColumnHeading;
            // In another language than English a heading found for the column replaces the
            // caption; an empty result keeps the one made above.
            if (!english && fontCDS && fontCDS->CDS) {
                const std::string own = g.setColHeadings(col.columnname, *fontCDS->CDS);
                if (!own.empty()) caption = own;
            }
            TJSONTree& e = head.AddObject(col.columnname);
            e.Add("#text", caption);
            e.Add("@hide", WebTrueFalse(col.hidden));
            e.Add("@width", IntToStr(col.width));
            e.Add("@dec", IntToStr(col.decimals));
            e.Add("@align", col.alignment);
            // The column named exactly "app_desc" is announced as text, whatever its datatype
            // says.
            e.Add("@type", col.columnname == "app_desc" ? std::string("c") : col.datatype);
            if (!col.actname.empty()) {
                e.Add("@hlaction", col.actname);
                getActionPropsJSON(col.actname, e);
            }
            for (auto& [name, value] : HyperlinkProps(links, col.columnname, true))
                e.Add("@" + name, std::move(value));
        }
        Trace("Creating Columns for first time completed");
    }
    parser->RegisterVar("ActiveCol", 'n', "");
    // -1 means no filter. It is set first so that the expression of an earlier call does not stay
    // in force when the filter is blank.
    FilterExprn = -1;
    const std::string filter = Trim(Code(XMaster, viewcode::kViewFilterExpression));
    if (!filter.empty()) FilterExprn = parser->Prepare(filter);
}

void TSorvoQuery::AddColJSONForWeb() {
    // Takes the last column of Cols, so the new column must have been appended there before. When
    // the document has no "headrow", nothing happens.
    TJSONTree* head = JsonData ? JsonData->FindNode("headrow") : nullptr;
    if (!head || Cols.empty()) return;
    AddColumnEntryJSON(*head, *Cols.back(), true);
}

void TSorvoQuery::CopyNewValuesToJSONForWeb() {
    // Writes the current row as one JSON object, a member per column, and gathers fonts and
    // colours into two further members instead of attaching them to the cells.
    const bool tracing = TracesSomewhere(gf().DoDebug.get());
    bool fresh = StartJsonDataRow(tracing);
    std::string colours, fonts;
    for (size_t i = 0; i < Cols.size(); ++i) {
        TColData& col = *Cols[i];
        SetJsonCell(col.columnname, WebCellText(DataCellText(i, true, tracing)), fresh);
        const std::string f = CellFontDetails(col);
        if (!f.empty()) fonts += f + "~";
        // A leading "~" marks a colour to be passed on, and it is dropped in the result: "~red" on
        // column Amt adds "Amt,red~".
        if (!col.colour.empty() && col.colour[0] == '~')
            colours += col.columnname + "," + col.colour.substr(1) + "~";
    }
    if (JsonObj1 && !colours.empty()) {
        // Takes off the "~" after the last item, so that it stands only between items. The test
        // for an empty text must come first, as there would be nothing to remove.
        colours.pop_back();
        JsonObj1->Add("qop__color", colours);
    }
    if (JsonObj1 && !fonts.empty()) {
        fonts.pop_back();
        JsonObj1->Add("qop__font", fonts);
    }
    // With line spacing switched on, each data row is followed by a call for one more row.
    if (LowerCase(Code(XMaster, viewcode::kViewLineSpace)) == "true") AddRows(1);
}

void TSorvoQuery::SetHeadRowJSONForWeb() {
    // Without a second member that is an object there are no headings to adjust, as on later
    // calls, which do not add "headrow".
    if (!JsonData || JsonData->Count() < 2 || JsonData->Members()[1].IsText()) return;
    TJSONTree& head = *JsonData->Members()[1].Node;
    for (const auto& col : Cols) {
        Trace("Rehiding column " + col->columnname);
        // The headings were written earlier and a column may have been hidden or shown since, so
        // "@hide" is written again from the present state.
        if (TJSONTree* e = head.FindNode(col->columnname)) e->MoveToEnd("@hide", WebTrueFalse(col->hidden));
    }
    TJSONTree* pg = head.FindNode("pivotghead");
    if (!pg) return;
    // Group headings need a pivot report or at least two fixed rows; otherwise the placeholder
    // goes.
    if (pivot < 0 && rfixedrow < 2) {
        head.Remove("pivotghead");
        return;
    }
    TJSONTree& list = pg->AddArray("head");
    bool any = false;
    const bool pivotReport = pivot >= 0;
    for (const TGroupHead& e :
         GroupHeadWalk(pivotReport ? THeadWalk::WebPivot : THeadWalk::HiddenLikeVisible, any)) {
        TJSONTree& h = list.AppendObject();
        h.Add("sn", IntToStr(e.sn));
        h.Add("@snno", IntToStr(e.snno));
        // A stretch of columns without a group keeps its place with an empty heading. Placeholders
        // in the heading are replaced for pivot reports only.
        h.Add("ghead", !e.group      ? std::string()
                       : pivotReport ? RePlaceCaption("groupcaption", e.col->groupheading)
                                     : e.col->groupheading);
        h.Add("en", IntToStr(e.en));
        h.Add("@enno", IntToStr(e.enno));
    }
    // GroupHeadWalk reports through this flag whether it met a group. If not, the entries just
    // written are dropped with the placeholder, so pg and list must not be used after this.
    if (!any) head.Remove("pivotghead");
}

void TSorvoQuery::SetCompPropsJSONforWeb(const TXMLNode& cnode) {
    // "reporthf" is expected as the first member. An empty document, a text in that place or a
    // missing node leaves everything as it is.
    if (!JsonData || JsonData->Empty() || JsonData->Members()[0].IsText() || !cnode) return;
    TJSONTree& R = *JsonData->Members()[0].Node;
    AddAtValues(R, cnode);
    // Copies two levels below the node: its children and their children. Whatever lies deeper is
    // not copied.
    for (const TXMLNode& c : cnode.ChildNodes()) {
        TJSONTree& Y = R.AddObject(c.NodeName());
        AddAtValues(Y, c);
        if (c.HasChildNodes()) {
            for (const TXMLNode& gc : c.ChildNodes()) {
                TJSONTree& Z = Y.AddObject(gc.NodeName());
                AddAtValues(Z, gc);
                if (!gc.NodeValue().empty()) Z.Add("text", gc.NodeValue());
            }
        } else if (!c.NodeValue().empty()) {
            // A child's own text is taken only when it has no child nodes.
            Y.Add("text", c.NodeValue());
        }
    }
}

std::string TSorvoQuery::SetTotalRowsJSONforWeb() {
    const TGeneralFunctions& g = gf();
    // Without a page size the count is xmlrow - 1, so xmlrow 21 gives 20. With one, the page size
    // counts unless fewer rows exist: page size 50 and xmlrc 31 give 30.
    int reccount = g.pagination_pagesize != 0 ? g.pagination_pagesize : xmlrow - 1;
    if (xmlrc > 1 && g.pagination_pagesize > xmlrc - 1) reccount = xmlrc - 1;
    // The envelope is put together as text around the document. A missing document becomes an
    // empty object, so that the result remains valid JSON.
    std::string out = "{\"data\":";
    if (JsonData)
        JsonData->WriteTo(out);
    else
        out += "{}";
    // A pagesize of -1 leaves this member out. The number written comes from the shared page
    // settings, not from pagesize itself, and like the count it goes out as a string.
    if (pagesize != -1)
        out += ",\"pagesize\":{\"pagesize\":" + JSONQuote(IntToStr(g.pagination_pagesize)) + "}";
    out += ",\"reccount\":{\"reccount\":" + JSONQuote(IntToStr(reccount)) + "}";
    if (pivot >= 0) out += ",\"pivot\":{\"pivot\":\"true\"}";
    out += "}";
    return out;
}
