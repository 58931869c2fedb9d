// Opening an iview or list view definition: the definition document and its header, the SQL, parameter
// and subtotal nodes, one column record per column with its evaluator variables, the page size, the
// expression set, the pivot column and the list of columns not shown.
#include "iviews/uSorvoQuery.h"

#include <algorithm>
#include <array>

#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "models/ViewCodes.h"
#include "models/uStructDef.h"
#include "models/uiViewXML.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Grid.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

// A file name part read from the session or the definition that may name a file next to the platform:
// no separator, drive or "..".
bool IsSafeNamePart(const std::string& name) {
    // The ".." test comes on top of IsBareName. OpenTables passes the application and view names
    // joined, because the .niv file name is the two run together, while ReadPageSize tests them
    // one by one, since there they are separate path parts.
    return IsBareName(name) && !ContainsStr(name, "..");
}

// The numbered codes ("a0" to "a99") of one definition node, found in one pass over its children: a
// column record reads some thirty of them. Each code is the first child of that name, as FindNode answers.
class NodeCodes {
public:
    // A null node leaves every slot empty, so a later Text call answers an empty string and True
    // answers false instead of failing.
    explicit NodeCodes(const TXMLNode& node) {
        if (!node) return;
        for (TXMLNode child = node.FirstChild(); child; child = child.NextSibling()) {
            const int n = CodeNumber(child.NodeName());
            // A slot already filled is left alone, so when a code occurs twice the first child
            // wins.
            if (n >= 0 && !nodes_[static_cast<size_t>(n)]) nodes_[static_cast<size_t>(n)] = child;
        }
    }
    // `code` is one of the "a" codes of models/ViewCodes.h.
    const TXMLNode& Node(const char* code) const { return nodes_[static_cast<size_t>(CodeNumber(code))]; }
    // A missing code and a code with empty text both come back as an empty string; a caller that
    // must tell them apart has to test Node itself.
    std::string Text(const char* code) const {
        const TXMLNode& node = Node(code);
        return node ? node.InnerText() : std::string();
    }
    bool True(const char* code) const { return SameText(Text(code), "true"); }

private:
    // The number of a name "a" + digits without a leading zero, below 100; -1 for any other name.
    static int CodeNumber(std::string_view name) {
        // Two or three characters means one or two digits: "a7" gives 7 and "a42" gives 42, while
        // "a100" is too long and gives -1. That limit keeps the result inside the hundred slots of
        // nodes_.
        if (name.size() < 2 || name.size() > 3 || name[0] != 'a') return -1;
        // "a07" is refused here, as otherwise it would land in the same slot as "a7" and could
        // hide it.
        if (name.size() == 3 && name[1] == '0') return -1;
        int n = 0;
        for (size_t i = 1; i < name.size(); ++i) {
            if (name[i] < '0' || name[i] > '9') return -1;
            n = n * 10 + (name[i] - '0');
        }
        return n;
    }
    std::array<TXMLNode, 100> nodes_;
};

}  // namespace

// Takes both names as given and always runs the load steps, unlike SetQueryName, which does
// nothing for an unchanged name. LoadExprSet has to come after OpenTables because it reads the
// header node XMaster that OpenTables finds.
void TSorvoQuery::Open(const std::string& pName, const std::string& pCaption) {
    fQueryName = pName;
    fQueryCaption = pCaption;
    parser->qop = QoProvider;
    if (parser->valuestock) parser->valuestock->SetQueryMode(true);
    Trace("Reading definition " + pName + "-" + pCaption);
    OpenTables();
    LoadExprSet();
}

// Here the one value serves as both name and caption. OpenTables only fetches a definition while
// xml is empty, so a document already held in xml is used again even though the name has changed.
void TSorvoQuery::SetQueryName(const std::string& Value) {
    if (Value == fQueryName) return;
    fQueryCaption = Value;
    fQueryName = Value;
    parser->qop = QoProvider;
    if (parser->valuestock) parser->valuestock->SetQueryMode(true);
    Trace(">>Reading defintion - " + Value);
    OpenTables();
    LoadExprSet();
}

void TSorvoQuery::OpenTables() {
    // The part loop further down appends to these lists, so without the clearing a second call
    // would hold the nodes of both passes.
    ClearNodeLists();
    TGeneralFunctions& g = gf();
    // A document already in xml, for example one set by the host, is used as it stands, and the
    // names are then not replaced by those of the found row.
    if (xml.IsEmpty()) {
        // The names of the row found; a read that does not report them leaves the names as given.
        QoProvider->GetStructName.clear();
        QoProvider->GetStructCaption.clear();
        if (purpose == "list") {
            xml = tname.empty()
                      ? QoProvider->GetStructure("lviews", fQueryName, fQueryCaption, purpose, g.username)
                      : QoProvider->GetStructure("lviews", fQueryName, fQueryCaption, purpose, g.username,
                                                 tname);
            // A list view has to have a root with children. xml is emptied before the throw, since
            // a document left in it would make the next call skip the fetch and go on with this
            // unusable one.
            if (!xml.DocumentElement() || !xml.DocumentElement().HasChildNodes()) {
                xml = TXMLDocument();
                throw Exception("Parent List View not found for the structure [" + fQueryName +
                                "]. Please check structure definition");
            }
        } else {
            xml = QoProvider->GetStructure("iviews", fQueryName, fQueryCaption, purpose);
        }
        // The provider may find the row under another name or caption than was asked for. Outside
        // a service the found names replace the given ones here, before fQueryName goes into file
        // names and messages; a service keeps the names it was called with.
        if (!g.IsService && !QoProvider->GetStructName.empty()) {
            fQueryName = QoProvider->GetStructName;
            fQueryCaption = QoProvider->GetStructCaption;
        }
    }
    eNode = xml.DocumentElement();
    if (!eNode) throw Exception("Iview definition [" + fQueryName + "] is empty");
    cnode = eNode.FindNode("comps");
    if (cnode) {
        // Access rules are applied to the definition's own components only; the empty part made in
        // the other branch has nothing to hide or disable.
        if (btnaccessnode && cnode.HasChildNodes()) ApplyButtonAccess();
    } else {
        // An empty "comps" part is added to the document itself, so that code after this point can
        // rely on cnode being there.
        cnode = eNode.AddChild("comps");
        cnode.SetAttribute("cat", "comps");
        cnode.SetAttribute("localnum", "0");
    }
    actnode = eNode.FindNode("actions");
    hnode = TXMLNode();
    // This and hnode below must be set before the columns are loaded, because LoadColData uses
    // both to colour the columns of a list that are hyperlink sources.
    HLinkColColor = Trim(parser->GetVarValue("Qop_HyperLinkColColor"));

    XMaster = TXMLNode();
    // One pass sorts the parts of the definition by their "cat" attribute. It must finish before
    // any column is loaded: LoadColData looks at GTotal, XTotals and XSQLs when it decides whether
    // the server's own XML can answer the report.
    for (const TXMLNode& child : eNode.ChildElements()) {
        xNode = child;
        const std::string cat = child.Attribute("cat");
        if (cat == "hyperlinks" || child.NodeName() == "hyperlinks") {
            hnode = child;
        } else if (cat == "iview") {
            XMaster = child;
            hideFirstCol = false;
            hideColLines = false;
            if (child.HasAttribute("block")) block = child.Attribute("block");
            QueryMasterName = Code(child, viewcode::kViewName);
            QueryCaption = Code(child, viewcode::kViewCaption);
            if (QueryCaption.empty()) QueryCaption = fQueryCaption;
            if (IsTrue(Code(child, viewcode::kViewGrandTotal))) GTotal = true;
            if (IsTrue(Code(child, viewcode::kViewHideFirstCol))) hideFirstCol = true;
            if (IsTrue(Code(child, viewcode::kViewHideColumnLines))) hideColLines = true;
            const std::string fixedRows = Code(child, viewcode::kViewFixedRows);
            // One fixed row is the default. SetPivotColumn runs later and raises this to 2 when
            // data columns follow the pivot column.
            rfixedrow = fixedRows.empty() ? 1 : StrToInt(fixedRows);
            rowseparator = IsTrue(Code(child, viewcode::kViewRowSeparator)) || purpose == "list";
            ReadPageSize(child);
            rowheight = Code(child, viewcode::kViewRowHeight);
        } else if (cat == "sql" || cat == "expr") {
            XSQLs.push_back({child});
        } else if (cat == "params") {
            XParams.push_back({child});
        } else if (cat == "subtotals") {
            XTotals.push_back({child});
        }
    }
    // Everything from here on reads header codes from XMaster, so a definition without that part
    // stops here with the view named.
    if (!XMaster) throw Exception("Iview definition [" + fQueryName + "] has no iview part");

    displayParamWin = false;
    Default_displayParamWin = false;
    if (IsTrue(Code(XMaster, viewcode::kViewDisplayParam))) {
        displayParamWin = true;
        Default_displayParamWin = true;
    }
    // A parent that already has its parameters marks them as accepted, which lets ProcessParams go
    // straight to working out the values without calling EnterParams for a hidden window. A view
    // that shows its parameter window by default is left out of this.
    if (ParentParser && ParentParser->GetVarValue("paramgiven") == "yes" && !Default_displayParamWin)
        ParamsAccepted = true;

    XFontColor = eNode.FindNode("fontcolor");
    xRunTimePopup = eNode.FindNode("popupmenu");
    XSplView = eNode.FindNode("splview");

    if (g.MobileWSFlag) {
        if (purpose == "list") {
            const std::string form = Code(XMaster, viewcode::kViewLoadTStruct);
            // The form behind the list must be loaded before ReloadColumns, which takes the
            // primary table from sDef to add the key column to the wanted ones.
            TXMLDocument formXml = QoProvider->GetStructure("tstructs", form, "", "");
            sDef = std::make_unique<TStructDef>(*QoProvider, form, QueryCaption, "", formXml);
        }
        ReloadColumns();
    } else {
        FillColNames();
    }
    MapHyperlinkColumns();
    // The pivot and subtotal columns are found by name through GetColNo, so both steps have to
    // follow the loading of the columns.
    SetPivotColumn();
    const TXMLNode abs = XMaster.FindNode(viewcode::kViewAbsoluteCheck);
    AbsCheck = abs && IsTrue(abs.InnerText());
    FillTotCols();

    // The names become part of a path below the start folder, so the test comes before the path is
    // built. A name that fails it only leaves a trace line, and the view opens without the list of
    // columns not shown.
    if (IsSafeNamePart(g.AppName + fQueryName)) {
        const std::string niv = NativePath(IncludeTrailingPathDelimiter(g.StartPath) + "Views\\" + g.AppName +
                                           fQueryName + ".niv");
        if (FileExists(niv)) NotInView.LoadFromFile(niv);
    } else {
        Trace("Invalid file name " + g.AppName + fQueryName + ".niv");
    }
}

// The page size of the header node: "-1" and a missing a51 mean no paging; a service takes a51 as it is;
// otherwise the page-size file, then a51, the local setting "pagesize" and 500.
void TSorvoQuery::ReadPageSize(const TXMLNode& iview) {
    TGeneralFunctions& g = gf();
    const TXMLNode a51node = iview.FindNode(viewcode::kViewPageSize);
    const std::string a51 = a51node ? a51node.InnerText() : std::string();
    // A page size of 0 goes together with fetch_fullrec here: the whole result is fetched instead
    // of one page.
    if (a51 == "-1") {
        pagesize = 0;
        fetch_fullrec = true;
        return;
    }
    if (g.IsService) {
        // An empty code leaves pagesize at the value it had before the call. A service returns
        // here, so it reads neither the page-size file nor the local setting.
        if (!a51.empty()) pagesize = StrToInt(a51);
        return;
    }
    if (!a51node) {
        pagesize = 0;
        fetch_fullrec = true;
        return;
    }
    std::string value;
    if (IsSafeNamePart(g.AppName) && IsSafeNamePart(fQueryName)) {
        const std::string file = NativePath(IncludeTrailingPathDelimiter(g.ZantroPath) + "Params\\" +
                                            g.AppName + "\\" + fQueryName + "pagesize.txt");
        if (FileExists(file)) {
            // An unreadable page-size file must not stop the view from opening. The error is
            // traced, value stays empty and the choice falls through to the defaults below.
            try {
                TStringList lines;
                lines.LoadFromFile(file);
                // The size is the second item of the first line when split at "=": "pagesize=50"
                // gives "50". The word "All" is turned into "0" so that the number conversion at
                // the end can take it.
                if (lines.Count() > 0 && !lines[0].empty()) value = g.GetNthString(lines[0], 2, '=');
                if (value == "All") value = "0";
            } catch (const std::exception& e) {
                Trace(e.what());
            }
        }
    } else {
        Trace("Invalid file name " + g.AppName + "\\" + fQueryName + "pagesize.txt");
    }
    if (value.empty()) {
        const TXMLNode local = g.LocalProps ? g.LocalProps.FindNode("pagesize") : TXMLNode();
        const std::string localSize = local ? local.InnerText() : std::string();
        // The order of choice shows in an example: with a51 "100" and a local setting of "25" the
        // result is 100; with a51 present but empty it is 25; with neither it is 500.
        value = !a51.empty() ? a51 : !localSize.empty() ? localSize : "500";
    }
    pagesize = StrToInt(value);
}

// After this both lists exist and are empty, whether or not they did before, so callers need no
// null test. The pivot index is dropped with them, as it would otherwise describe values that are
// gone.
void TSorvoQuery::ClearPivotLists() {
    pivotIndex_.clear();
    for (auto* list : {&pivotvals, &valcols}) {
        if (*list)
            (*list)->Clear();
        else
            *list = std::make_unique<TStringList>();
    }
}

// The names, records, type letters, width total and the two lookups by name describe the same set
// of columns and are therefore emptied together. IndexColumns must run after the columns are
// loaded again.
void TSorvoQuery::ClearColumns() {
    ColNames.Clear();
    Cols.clear();
    ColTypes.clear();
    totColWidth = 0;
    colNoByName_.clear();
    colDataByName_.clear();
}

void TSorvoQuery::FillColNames() {
    ClearColumns();
    if (!eNode) return;
    int n = 0;
    for (const TXMLNode& child : eNode.ChildElements()) {
        const std::string cat = child.Attribute("cat");
        if (cat != "querycol" && cat != "column") continue;
        // XCol and QColNo are the unseen arguments of LoadColData: it reads the column from the
        // one and its number, counted from 1, from the other. Both must be set before the call.
        XCol = child;
        QColNo = ++n;
        const std::string name = Code(child, viewcode::kColumnName);
        ColNames.Add(LowerCase(name));
        ColTypes += UpperCase(Copy(Code(child, viewcode::kColumnDataType), 1, 1));
        LoadColData(cat);
    }
    // The lookup is built once, after the last column, rather than kept up to date column by
    // column.
    IndexColumns();
}

// Loads the columns like FillColNames, but only those the caller's field list, the names after
// colons in QoTextList and a few fixed additions ask for. When no ViewList exists, every column is
// loaded.
void TSorvoQuery::ReloadColumns() {
    if (QoTxtList && QoFldList && QoFldList->Count() > 0) {
        ViewList = std::make_unique<TStringList>();
        ViewList->SetStrictDelimiter(true);
        for (const std::string& f : *QoFldList) ViewList->Add(f);
        QoTxtList = ExtractColonNames(QoTextList);
        if (purpose == "list" && sDef) {
            // The key column is named after the table: with the primary table "orders" it is
            // "ordersid". It is added only when the field list does not have it already.
            const std::string key = sDef->PrimaryTable + "id";
            if (QoFldList->IndexOf(key) < 0) ViewList->Add(key);
        }
        if (QoFldList->IndexOf("app_desc") < 0) ViewList->Add("app_desc");
        for (const std::string& t : *QoTxtList)
            if (QoFldList->IndexOf(t) < 0) ViewList->Add(t);
    }
    ClearColumns();
    if (!eNode) return;
    int n = 0;
    for (const TXMLNode& child : eNode.ChildElements()) {
        const std::string cat = child.Attribute("cat");
        if (cat != "querycol" && cat != "column") continue;
        const std::string name = LowerCase(Code(child, viewcode::kColumnName));
        // "recordid" is kept even when nobody asked for it. Skipped columns do not use up a
        // number, so QColNo runs without gaps over the columns that were loaded and matches their
        // place in Cols plus one.
        if (ViewList && ViewList->IndexOf(name) < 0 && name != "recordid") continue;
        XCol = child;
        QColNo = ++n;
        ColNames.Add(name);
        ColTypes += UpperCase(Copy(Code(child, viewcode::kColumnDataType), 1, 1));
        LoadColData(cat);
    }
    IndexColumns();
}

// Builds one column record from XCol and QColNo, which the caller sets first, and appends it to
// Cols. On the way it adds to totColWidth and may raise bGroupHeader or clear bPerfData for the
// whole view.
void TSorvoQuery::LoadColData(const std::string& ColType) {
    TGeneralFunctions& g = gf();
    auto record = std::make_unique<TColData>();
    TColData& c = *record;
    // The record lives on the heap, so this plain pointer stays good when ownership moves into
    // Cols at the end and when Cols grows. It lasts until Cols lets go of the record.
    ColData = &c;
    const NodeCodes code(XCol);
    c.HlinkColNo = -1;
    c.pvcolno = -1;
    c.columnname = code.Text(viewcode::kColumnName);
    c.QuerySQLName = ColType == "querycol" ? code.Text(viewcode::kColumnQueryName) : std::string();
    c.datatype = LowerCase(Copy(code.Text(viewcode::kColumnDataType), 1, 1));
    const char letter = c.datatype.empty() ? 'c' : c.datatype[0];
    // A column "amt" gets the variables amt, groupamt, totamt and tot1amt to tot10amt, all with
    // the column's type letter, or "c" when the definition gives no type. The index of the first
    // is kept in the record.
    c.VIndex = parser->RegisterVar(c.columnname, letter, "");
    parser->RegisterVar("group" + c.columnname, letter, "");
    parser->RegisterVar("tot" + c.columnname, letter, "");
    for (int i = 1; i <= 10; ++i) parser->RegisterVar("tot" + IntToStr(i) + c.columnname, letter, "");

    const std::string display = code.Text(viewcode::kColumnDisplayExpression);
    if (!Trim(display).empty()) {
        c.DisplayExpr = display;
        c.displayexprn =
            parser->PrepareOwned(display, "Iview " + fQueryName + ", display of column " + c.columnname);
    } else {
        // -1 stands for "no expression", both here and in exprid, so code that uses these numbers
        // has to test for it.
        c.displayexprn = -1;
    }
    c.width = StrToInt(code.Text(viewcode::kColumnWidth));
    c.columnno = QColNo;
    const std::string expr = code.Text(viewcode::kColumnExpression);
    if (!Trim(expr).empty()) {
        // an expression the formula language cannot read fails the run with the iview and column named
        c.exprid = parser->PrepareOwned(expr, "Iview " + fQueryName + ", column " + c.columnname);
        c.Expr = expr;
    } else {
        c.exprid = -1;
    }
    c.decimals = StrToInt(code.Text(viewcode::kColumnDecimals));
    c.RunningTotal = code.True(viewcode::kColumnRunningTotal);
    c.ComputePost = code.True(viewcode::kColumnComputePost);
    c.ZeroOff = code.True(viewcode::kColumnZeroOff);
    c.SetFactor = code.True(viewcode::kColumnSetFactor);
    c.norepeat = code.True(viewcode::kColumnNoRepeat);
    c.hidden = code.True(viewcode::kColumnHidden);
    c.displaytotal = code.True(viewcode::kColumnDisplayTotal);
    c.applycomma = code.True(viewcode::kColumnApplyComma);
    c.QIndex = -1;
    c.alignment = code.Text(viewcode::kColumnAlignment);
    c.click = code.Text(viewcode::kColumnClick);
    c.dblclick = code.Text(viewcode::kColumnDblClick);
    c.actname = c.dblclick;

    const std::string heading = code.Text(viewcode::kColumnHeading);
    c.langcaption = heading;
    // A heading is looked up in the caption data only when a character set and that data are both
    // there. Lists look theirs up under "lbl" plus the column name. If nothing is found, the
    // heading of the definition is used, and langcaption holds that one in any case.
    if (!Trim(g.AppFontCharSet).empty() && fontCDS && fontCDS->CDS)
        c.ColumnHeading =
            g.setColHeadings(purpose == "list" ? "lbl" + c.columnname : c.columnname, *fontCDS->CDS);
    if (c.ColumnHeading.empty()) c.ColumnHeading = heading;

    // Font: "[name,size,colour,,bold,italic,underline,strikeout]", kept whole when it begins with "~".
    std::string font = Trim(code.Text(viewcode::kColumnFont));
    if (!font.empty()) {
        if (font[0] == '~') {
            c.font = font;
            // The mark is removed before the text is split, so that the first item starts with "["
            // in both forms. The copy in c.font keeps the mark, and the test for a direct report
            // below looks for it.
            font.erase(0, 1);
        }
        auto item = [&](int position) { return g.GetNthString(font, position, ','); };
        // The brackets stick to the outer items and are cut off there: "[Arial" loses its first
        // character and becomes "Arial", and a last item "true]" loses its final one and becomes
        // "true".
        c.fontname = Copy(item(1), 2);
        c.fontcolor = item(3);
        c.fontbold = IsTrue(item(5));
        c.fontitalic = IsTrue(item(6));
        c.fontunderline = IsTrue(item(7));
        const std::string strike = item(8);
        c.fontstrike = IsTrue(Copy(strike, 1, static_cast<int>(strike.size()) - 1));
        const std::string size = item(2);
        c.fontsize = size.empty() ? 0 : StrToInt(size);
        // A size that is missing or 0 becomes 8, the same size a column without any font gets.
        if (c.fontsize == 0) c.fontsize = 8;
    } else {
        c.fontsize = 8;
    }
    c.colour = code.Text(viewcode::kColumnColor);
    c.tablename = code.Text(viewcode::kColumnTableName);
    c.searchname = code.Text(viewcode::kColumnSearchName);
    c.colseperator = code.True(viewcode::kColumnColSeparator);
    const std::string group = code.Text(viewcode::kColumnGroupNo);
    c.groupno = group.empty() ? 0 : StrToInt(group);
    // One column with a group number is enough to switch on the group header for the whole view.
    if (c.groupno > 0) bGroupHeader = true;
    c.groupheading = code.Text(viewcode::kColumnGroupHeading);
    const TXMLNode cellFont = code.Node(viewcode::kColumnCellFont);
    // The cell font node is kept only when it has child elements. An empty one counts as absent,
    // which also leaves the column fit for a direct report.
    if (cellFont && !cellFont.ChildElements().empty()) c.cellFont = cellFont;

    if (!c.hidden) totColWidth += c.width;
    if (purpose == "list" && !HLinkColColor.empty() && !g.IsService) {
        c.hlinknode = GetColSource(c.columnname);
        if (c.hlinknode) c.colour = "~" + HLinkColColor;
    }
    // A service report is answered by the server's own XML only when no column needs the row loop.
    if (g.IsService && bPerfData && purpose != "list") {
        // Every condition must hold for every column: the first one that fails clears bPerfData
        // and nothing here sets it again. The pivot column is only looked up once all columns are
        // loaded, which is why SetPivotColumn clears the flag as well.
        const bool direct = ColType == "querycol" && !c.cellFont && Trim(c.DisplayExpr).empty() &&
                            Trim(c.Expr).empty() && !GTotal && !c.RunningTotal && pivot == -1 &&
                            XTotals.empty() && XSQLs.size() <= 1 && !StartsStr("~", c.font) &&
                            !StartsStr("~", c.colour) && !XCol.HasAttribute("org_datatype") &&
                            g.Applanguage.empty() && !g.multilingual && !g.MobileWSFlag;
        if (!direct) bPerfData = false;
    }
    // Ownership passes to Cols here. If a number or an expression above throws, the unfinished
    // record is freed and never appears among the columns.
    Cols.push_back(std::move(record));
}

void TSorvoQuery::LoadExprSet() {
    ExprSetList.Clear();
    TStringList lines;
    lines.SetText(Code(XMaster, viewcode::kViewExpressionSet));
    for (const std::string& line : lines) {
        std::string t = Trim(line);
        // Only lines that begin with "{" are put in lower case; others keep their case, since they
        // may hold text where it matters. Empty lines are added too, so the positions in the list
        // match the lines of the definition.
        if (StartsStr("{", t)) t = LowerCase(t);
        ExprSetList.Add(t);
    }
}

void TSorvoQuery::FillTotCols() {
    TotCols.Clear();
    for (const TNodeRecord& rec : XTotals) {
        // A subtotal whose column is not among those loaded gives no positive number and is left
        // out of TotCols.
        const int n = GetColNo(Code(rec.TNode, viewcode::kTotalBlockedColumn));
        if (n > 0) TotCols.Add(IntToStr(n));
    }
}

void TSorvoQuery::ApplyButtonAccess() {
    // The loop runs over the access rules, not over the components, so removing a component does
    // not disturb it. "h" takes the component out of the definition and "d" keeps it but marks it
    // disabled; a rule for an unknown component is passed over.
    for (const TXMLNode& b : btnaccessnode.ChildElements()) {
        if (!b.HasAttribute("a")) continue;
        TXMLNode comp = cnode.FindNode(b.NodeName());
        if (!comp) continue;
        const std::string a = b.Attribute("a");
        if (a == "h")
            cnode.RemoveChild(comp);
        else if (a == "d")
            comp.SetAttribute("dis", "yes");
    }
}

void TSorvoQuery::ClearNodeLists() {
    XSQLs.clear();
    XTotals.clear();
    XBalances.clear();
    XParams.clear();
}

// Collects the words that follow a colon, each running to the next space or the end of the text:
// "x = :cust and y = :dt" gives "cust" and "dt". A colon with nothing after it adds no name, and a
// name used twice is listed twice.
std::unique_ptr<TStringList> TSorvoQuery::ExtractColonNames(const std::string& Text) const {
    auto names = std::make_unique<TStringList>();
    for (size_t p = Text.find(':'); p != std::string::npos; p = Text.find(':', p + 1)) {
        const size_t end = Text.find(' ', p + 1);
        const std::string name =
            Trim(Text.substr(p + 1, end == std::string::npos ? std::string::npos : end - p - 1));
        if (!name.empty()) names->Add(name);
    }
    return names;
}

void TSorvoQuery::AddDefProps(const std::string& name, TXMLNode tnode) {
    // The document of default properties is built on the first call and kept for the later ones.
    if (dxml.IsEmpty()) dxml = TiViewXML().ConstructXML();
    const TXMLNode kind = dxml.DocumentElement().FindNode(name);
    if (!kind) return;
    for (const TXMLNode& prop : kind.ChildElements())
        tnode.AddChild(prop.NodeName()).SetText(prop.InnerText());
}

void TSorvoQuery::SetPivotColumn() {
    int p = GetColNo("pivot");
    // Either column name marks a pivot view; "pivot" is tried first and wins when both are
    // present.
    if (p < 0) p = GetColNo("pivotcol");
    if (p < 0) {
        pivot = -1;
        return;
    }
    // GetColNo counts from 1 while pivot counts from 0. With the pivot as third of five columns,
    // pivot is 2 and LastDataCol is 4, so data columns follow and the grid gets a second heading
    // row. With the pivot as the last column the two are equal and one heading row is enough.
    pivot = p - 1;
    if (pivot >= 0) bPerfData = false;
    ClearPivotLists();
    LastDataCol = static_cast<int>(Cols.size()) - 1;
    if (LastDataCol > pivot) {
        if (fStringGrid) fStringGrid->SetRowCount(fStringGrid->RowCount() + 1);
        rfixedrow = 2;
    }
    gf().IViewSQLPagination = false;
}

// ---------------------------------------------------------------------------------------------------
// Hyperlink sources

TXMLNode TSorvoQuery::GetColSource(const std::string& ColName) const {
    // The answer is an empty node when there are no hyperlinks or none has this source; the caller
    // tests for that. Names are compared exactly, case included, and the first match is taken.
    if (!hnode || !hnode.HasChildNodes()) return {};
    for (const TXMLNode& h : hnode.ChildElements())
        if (h.Attribute("source") == ColName) return h;
    return {};
}
