// The build of an iview definition from the iview designer tables: the header, scripts, toolbar
// components, queries, parameters, columns, subtotals and hyperlinks, each from its designer table.
#include "definitions/uCreateIviewStructure.h"

#include <exception>

#include "definitions/IviewDesignerRows.h"
#include "definitions/uAutoPageCreate.h"
#include "foundation/DbKinds.h"
#include "models/ViewCodes.h"
#include "models/uiViewXML.h"
#include "platform/Concat.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;
using namespace ivrows;

namespace {

// The unit name under which Report writes its error-log lines.
const char* const kUnit = "uCreateIviewStructure";

// "t" in any case, exactly, gives "true"; anything else "false".
std::string Flag(const std::string& v) {
    return LowerCase(v) == "t" ? "true" : "false";
}
// The same test as Flag with capitalised words, for the subtotal and hyperlink flags.
std::string CapitalFlag(const std::string& v) {
    return LowerCase(v) == "t" ? "True" : "False";
}

// The designer's type letter as the definition's type word (case-sensitive).
std::string TypeWord(const std::string& letter) {
    // A lower-case "d" or an empty letter therefore ends as "Numeric".
    if (letter == "D") return "Date/Time";
    if (letter == "C") return "Character";
    return "Numeric";
}

// The lines of a text: CR, LF or CR LF end a line; a break at the very end adds no empty line.
std::vector<std::string> Lines(const std::string& text) {
    TStringList l;
    l.SetText(text);
    std::vector<std::string> out;
    for (int i = 0; i < l.Count(); ++i) out.push_back(l[i]);
    return out;
}

// The header row: column, property code and conversion ('t' text, 'f' flag, 'p' the "ptable" attribute
// of viewcode::kViewLoadTStruct, 'r' the "parrange" attribute of the header element).
struct HeaderColumn {
    const char* column;
    // Empty for the 'r' entry, which writes to the header element itself and needs no property
    // code.
    const char* code;
    char conv;
};

// LoadIViewProps applies the entries from top to bottom to one "iview" element. Two entries may
// share a code: load_tstruct gives the property its text and pTable gives the same property an
// attribute.
const HeaderColumn kHeaderColumns[] = {
    {"iname", viewcode::kViewName, 't'},
    {"caption", viewcode::kViewCaption, 't'},
    {"header1", viewcode::kViewReportHeading1, 't'},
    {"header2", viewcode::kViewReportHeading2, 't'},
    {"header3", viewcode::kViewReportHeading3, 't'},
    {"header_align", viewcode::kViewHeaderAlign, 't'},
    {"footer1", viewcode::kViewReportFooter1, 't'},
    {"footer2", viewcode::kViewReportFooter2, 't'},
    {"footer_align", viewcode::kViewFooterAlign, 't'},
    {"ROW_SEPERATOR", viewcode::kViewRowSeparator, 'f'},
    {"ROW_HEIGHT", viewcode::kViewRowHeight, 't'},
    {"grand_total", viewcode::kViewGrandTotal, 'f'},
    {"display_params", viewcode::kViewDisplayParam, 'f'},
    {"HIDE_FIRSTCOL", viewcode::kViewHideFirstCol, 'f'},
    {"HIDE_COLUMN_LINES", viewcode::kViewHideColumnLines, 'f'},
    {"SH_GRAPH", viewcode::kViewShowGraph, 'f'},
    {"FITTOPAGE", viewcode::kViewFitToPage, 'f'},
    {"DETAILS_IN_FOOTER", viewcode::kViewDetailsInFooter, 'f'},
    {"GROUP_FIELD", viewcode::kViewGroupField, 't'},
    {"CAPTION_COLUMN", viewcode::kViewCaptionColumn, 't'},
    {"load_tstruct", viewcode::kViewLoadTStruct, 't'},
    {"pTable", viewcode::kViewLoadTStruct, 'p'},
    {"CLICK", viewcode::kViewClick, 't'},
    {"DBLCLICK", viewcode::kViewDblClick, 't'},
    {"parrange", "", 'r'},
    {"OPTION_TYPE", viewcode::kViewOptionType, 't'},
    {"ViewType", viewcode::kViewViewType, 't'},
    {"Caching_Type", viewcode::kViewCachingType, 't'},
    {"Page_Size", viewcode::kViewPageSize, 't'},
    {"TRAILING_PAGE", viewcode::kViewTrailingSpace, 't'},
    {"PRINTPAGE_TOTAL", viewcode::kViewPrintPageTotal, 'f'},
    {"EXPRESSION_SET", viewcode::kViewExpressionSet, 't'},
    {"LINES_PER_PAGE", viewcode::kViewLinesPerPage, 't'},
    {"FONT", viewcode::kViewFont, 't'},
    {"FOLDER", viewcode::kViewFolder, 't'},
    {"PRINTER_SETTINGS", viewcode::kViewPrinterSettings, 't'},
    {"TOTAL_SEPERATOR", viewcode::kViewTotalSeparator, 't'},
    {"DOS_GRAPHIC_MODE", viewcode::kViewDosGraphicMode, 't'},
    {"LINE_SPACE", viewcode::kViewLineSpace, 'f'},
    {"CONDENSED", viewcode::kViewCondensed, 'f'},
    {"PAGE_FOOTER1", viewcode::kViewPageFooter1, 't'},
    {"PAGE_FOOTER2", viewcode::kViewPageFooter2, 't'},
    {"PAGE_FOOTER3", viewcode::kViewPageFooter3, 't'},
    {"REPORT_FOOTER3", viewcode::kViewReportFooter3, 't'},
    {"RECORDID_COLUMN", viewcode::kViewRecordIdColumn, 't'},
    {"FILTER_EXPRESSION", viewcode::kViewFilterExpression, 't'},
    {"FACTOR", viewcode::kViewFactor, 't'},
    {"PRINT_LOGO", viewcode::kViewPrintLogo, 'f'},
    {"HEADING_LINE_SPACE", viewcode::kViewHeadingLineSpace, 'f'},
    {"NEXT_QUERYNAME", viewcode::kViewNextQueryName, 't'},
    {"TRANSID", viewcode::kViewTransId, 't'},
    {"PRINTER_NAME", viewcode::kViewPrinterName, 't'},
    {"REPORT_STYLE", viewcode::kViewReportStyle, 'f'},
    {"PRINT_INDEXPAGE", viewcode::kViewPrintIndexPage, 'f'},
    {"HIDDEN", viewcode::kViewHidden, 'f'},
    {"ABSOLUTE_CHECK", viewcode::kViewAbsoluteCheck, 'f'},
    {"HEADING_COLOR", viewcode::kViewHeadingColor, 't'},
    {"HEADING1_FONT", viewcode::kViewHeading1Font, 't'},
    {"HEADING2_FONT", viewcode::kViewHeading2Font, 't'},
    {"HEADING3_FONT", viewcode::kViewHeading3Font, 't'},
    {"HEAD_ROWCOLOR", viewcode::kViewHeadRowColor, 't'},
    {"HEAD_ROWFONT", viewcode::kViewHeadRowFont, 't'},
    {"ODD_COLOR", viewcode::kViewOddRowColor, 't'},
    {"EVEN_COLOR", viewcode::kViewEvenRowColor, 't'},
    {"FIXED_ROWS", viewcode::kViewFixedRows, 't'},
    {"PAPER_SIZE", viewcode::kViewPaperSize, 't'},
    {"SOURCE_KEY", viewcode::kViewPaperSource, 't'},
    {"ORIENTATION", viewcode::kViewOrientation, 't'},
    {"NO_OF_COPIES", viewcode::kViewNoOfCopies, 't'},
    {"OPEN_FORM", viewcode::kViewPageSize, 't'},
    {"EXTRACT_DATA", viewcode::kViewExtractData, 't'},
    {"BEFORE_FILL", viewcode::kViewBeforeFill, 't'},
};

// The parameter row: column, code and conversion ('t' text, 'f' flag, 'd' type letter, 's' the "sugg"
// attribute of viewcode::kParamExpression).
const HeaderColumn kParamColumns[] = {
    {"QUERY_NAME", viewcode::kParamQueryName, 't'},
    {"PNAME", viewcode::kParamName, 't'},
    {"PCAPTION", viewcode::kParamCaption, 't'},
    {"DTYPE", viewcode::kParamDataType, 'd'},
    {"EXP", viewcode::kParamExpression, 't'},
    {"SUGGESTIVE", viewcode::kParamExpression, 's'},
    {"VAL_EXP", viewcode::kParamValidateExpression, 't'},
    {"HIDDEN", viewcode::kParamHidden, 'f'},
    {"SCRIPTTEXT", viewcode::kParamSqlName, 't'},
    {"DECIMALS", viewcode::kParamDecimals, 't'},
    {"PIXELWIDTH", viewcode::kParamWidth, 't'},
    {"PVALUE", viewcode::kParamValue, 't'},
    {"MOE", viewcode::kParamModeOfEntry, 't'},
    {"DEPS", viewcode::kParamDependencies, 't'},
    {"MULTISELECT", viewcode::kParamMultiSelect, 'f'},
    {"DYNAMIC_PARAM", viewcode::kParamDynamicParam, 'f'},
    {"SAVE_VALUE", viewcode::kParamSaveValue, 'f'},
    {"clrcache", viewcode::kParamClearCache, 'f'},
};

}  // namespace

// Called from a builder's own catch block. As the failure is not raised again, the builders after
// it still run and the definition is finished without the failed part.
void TCreateIviewStructure::Report(const std::string& routine, const std::string& message) const {
    if (message.empty()) return;
    defsql::Log(*Qopro, kUnit, routine, message);
    Trace(message);
}

// Used at the end of ReadIviewDef. After CreateAndSaveIviewStructure the datasets stay until the
// next build replaces them or the destructor closes them.
void TCreateIviewStructure::ReleaseDatasets() {
    CloseQuietly(vxds.get());
    CloseQuietly(dxds.get());
    vxds.reset();
    dxds.reset();
}

// ---- entry points

void TCreateIviewStructure::LoadIViewTemplate() {
    TiViewXML t;
    pxml = t.ConstructXML();
    // AddTemplateProps looks up its categories under this node, so the template has to be loaded
    // before a builder runs.
    xenode = pxml.DocumentElement();
}

// Gives the builders their common ground: an empty document whose root is enode, the iview's name
// and two fresh datasets. It must run before RunNodeBuilders, because the builders append to enode
// and query through vxds and dxds without creating them.
void TCreateIviewStructure::NewDefinition(const std::string& name) {
    ivxml = TXMLDocument();
    enode = ivxml.AddChild("root");
    enode.SetAttribute("pform", "yes");
    iviewname = name;
    vxds = defsql::NewBufferedXDS(*Qopro);
    dxds = defsql::NewBufferedXDS(*Qopro);
}

// The order sets the order of the elements in the document and also carries data. AddIViewNode
// comes first because it fills iviewCap, which the toolbar header shows, and creates the "iview"
// element that AddColumnNodes changes later. AddSQLNodes fills sIncludePage for the caller.
void TCreateIviewStructure::RunNodeBuilders() {
    AddIViewNode();
    AddScriptNodes();
    AddButtonNodes();
    AddSQLNodes();
    AddParamNodes();
    AddColumnNodes();
    AddSubTotalNodes();
    AddHyperLinkNodes();
    // Copied because the node belongs to the caller's document.
    if (dtasknode) enode.AppendChild(dtasknode.CloneNode(true));
}

void TCreateIviewStructure::CreateAndSaveIviewStructure(const std::string& sName, std::string DefPg) {
    Trace("CreateAndSaveIviewStructure Method Starts");
    LoadIViewTemplate();
    try {
        // The stored actions must be in actnode before the builders run, since AddScriptNodes
        // merges them into the new document.
        ReadStoredActions(sName);
        NewDefinition(sName);
        RunNodeBuilders();
        // Leaves the finished document in ivxml. No definition, access rows or page are written on
        // this way out.
        if (bSkipSaveStructureToDB) return;
        const std::string include = LowerCase(sIncludePage);
        // Has to follow RunNodeBuilders, because AddSQLNodes reads sIncludePage from the query
        // rows. With DefPg "f" and includepage "T", DefPg becomes "T" and StoreIviewDef does not
        // hide the page.
        if (include == "t" || include == "true") DefPg = sIncludePage;
        StoreIviewDef(DefPg);
    } catch (const std::exception& e) {
        errormsg = e.what();
    }
    Trace("CreateAndSaveIviewStructure Method ends");
}

std::string TCreateIviewStructure::ReadIviewDef(const std::string& sIviewName) {
    Trace("ReadIviewDef method starts");
    std::string result;
    // Keeps AddScriptNodes from merging stored actions, so the text shows what the designer tables
    // hold. When the text comes back through WriteIviewDef, the stored actions are added there.
    bSkipActionNodePreparation = true;
    LoadIViewTemplate();
    try {
        NewDefinition(sIviewName);
        RunNodeBuilders();
        LoadIviewPageSettings();
        enode = ivxml.DocumentElement();
        // The child names here are the ones WriteIviewDef looks for in "temp". A name changed on
        // one side alone would be read as empty on the other.
        TXMLNode temp = enode.AddChild("temp");
        temp.AddChild("iviewcaption").SetText(iviewCap);
        temp.AddChild("menupos").SetText(ivwMenuPos);
        temp.AddChild("menupath").SetText(ivwMenuPath);
        temp.AddChild("defpage").SetText(sCreateIvwDefaultPage);
        temp.AddChild("includepage").SetText(sIncludePage);
        // Taken as the last step, so a failure in any earlier step leaves the result empty.
        result = ivxml.Xml();
    } catch (const std::exception& e) {
        errormsg = e.what();
    }
    // Reached after success and after a caught failure alike, so a later
    // CreateAndSaveIviewStructure on this object merges the stored actions again.
    bSkipActionNodePreparation = false;
    ReleaseDatasets();
    Trace("ReadIviewDef method ends.");
    return result;
}

// ---- template, header element, scripts, page settings

void TCreateIviewStructure::AddTemplateProps(const std::string& category, TXMLNode node) {
    // Copies the template's properties of one category as plain name and text pairs. It appends
    // without looking for existing children, so it belongs on a fresh element, before the row's
    // own values are set. A category the template lacks adds nothing.
    const TXMLNode cat = xenode ? xenode.FindNode(category) : TXMLNode();
    if (!cat) return;
    for (const TXMLNode& prop : cat.ChildElements()) node.AddChild(prop.NodeName()).SetText(prop.Text());
}

void TCreateIviewStructure::AddIViewNode() {
    Trace("AddIViewNode Method Starts");
    TXMLNode iview = enode.AddChild("iview");
    iview.SetAttribute("cat", "iview");
    AddTemplateProps("iview", iview);
    // Finds the element again through enode, so it must already hang in the document, with its
    // template values in place.
    LoadIViewProps();
    Trace("AddIViewNode Method Ends");
}

void TCreateIviewStructure::AddScriptNodes() {
    // Comes before the early return below, so an iview without designer scripts still gets its
    // stored actions.
    if (!bSkipActionNodePreparation) AddStoredActions();
    Query(*vxds, "select * from dez_iviewscripts where iname = " + QuotedStr(iviewname));
    if (vxds->isempty()) return;
    // Created after the empty check, so an iview without scripts has no "scripts" element.
    TXMLNode scripts = enode.AddChild("scripts");
    scripts.SetAttribute("cat", "actions");
    const std::string lower = Qopro->dbm->gf->SQLLower;
    while (!vxds->eof()) {
        const std::string name = Field(*vxds, "name");
        TXMLNode script = scripts.AddChild(name);
        script.SetAttribute("script", "true");
        script.SetAttribute("cap", Field(*vxds, "caption"));
        script.SetAttribute("type", "iview");
        script.SetAttribute("apply", Field(*vxds, "event"));
        script.SetAttribute("applyon", "");
        script.SetAttribute("sname", iviewname);
        script.SetAttribute("desc", "");
        script.SetAttribute("failmessage", "");
        script.SetAttribute("validate", "no");
        script.SetAttribute("web", "no");
        script.SetAttribute("breakonerror", "no");
        // Uses the second dataset so that vxds keeps its place in the outer loop. Each row found
        // for this script name becomes one step.
        Query(*dxds, "select * from dez_iviewscripts where " + lower +
                         "(iname)= " + QuotedStr(LowerCase(iviewname)) + " and name = " + QuotedStr(name));
        // A script none of whose steps has a text counts as one of an empty text.
        int count = 1;
        // Steps are numbered from 1 and the number goes into all their names: the second row gives
        // element r2 with id "a2" and child param2.
        for (int n = 1; !dxds->eof(); ++n, dxds->next()) {
            const std::string num = IntToStr(n);
            TXMLNode step = script.AddChild("r" + num);
            step.SetAttribute("id", "a" + num);
            step.SetAttribute("op", "5");
            step.SetAttribute("task", "scripts");
            for (const char* a : {"type", "sname", "apply", "applyon"}) step.SetAttribute(a, "");
            TXMLNode param = step.AddChild("param" + num);
            param.SetAttribute("task", "scripts");
            param.SetAttribute("op", "7");
            const std::string text = Field(*dxds, "exp_editor_script");
            // A row without text still gets its step and param elements, but no "exprset", and
            // count stays as it was.
            if (!text.empty()) AddScriptLines(param.AddChild("exprset"), text, count);
        }
        dxds->close();
        // Holds the value of the last step that had a text: three lines give 4, and a script
        // without any text gives 1.
        script.SetAttribute("localnum", IntToStr(count));
        vxds->next();
    }
    vxds->close();
}

// Writes the lines as l0, l1 and so on, and sets count to one more than their number. A text of
// two lines gives l0 and l1 and a count of 3.
TXMLNode TCreateIviewStructure::AddScriptLines(TXMLNode exprset, const std::string& text, int& count) {
    const std::vector<std::string> lines = Lines(text);
    for (size_t i = 0; i < lines.size(); ++i)
        exprset.AddChild(Concat("l", IntToStr(static_cast<int>(i)))).SetText(lines[i]);
    count = static_cast<int>(lines.size()) + 1;
    return exprset;
}

void TCreateIviewStructure::LoadIviewPageSettings() {
    std::unique_ptr<TXDS> d = defsql::NewBufferedXDS(*Qopro);
    // Declared after d, so it runs before d is freed, and it closes the dataset on a failing query
    // too. Without a row the page settings keep their earlier values.
    ScopeExit closeAfter([&d] { d->close(); });
    Query(*d, "select * from dez_iviews where name= " + QuotedStr(iviewname));
    if (!d->isempty()) {
        sCreateIvwDefaultPage = LowerCase(Field(*d, "pagecreate"));
        ivwMenuPos = Field(*d, "menuposition");
        ivwMenuPath = Field(*d, "menulist");
    }
}

// ---- header properties

void TCreateIviewStructure::LoadIViewProps() {
    Trace("LoadIViewProps Method Starts");
    try {
        // The prefix picks the set of tables: "dez_" gives dez_iviewmain, an empty prefix gives
        // iviewmain. TblName is a shared member that each builder sets anew before its own query.
        TblName = TblPrefix + "iviewmain";
        Query(*vxds, "select * from " + TblName + " where iname = " + QuotedStr(iviewname));
        // Without a header row the element keeps the template's values and iviewCap is not
        // touched.
        if (!vxds->isempty()) {
            TXMLNode iview = enode.FindNode("iview");
            for (const HeaderColumn& c : kHeaderColumns) {
                const std::string v = Field(*vxds, c.column);
                switch (c.conv) {
                    case 'f':
                        SetCode(iview, c.code, Flag(v));
                        break;
                    case 'p':
                        // Sets an attribute and leaves the property's text alone, since the
                        // load_tstruct entry supplies that.
                        iview.GetOrAddChild(c.code).SetAttribute("ptable", v);
                        break;
                    case 'r':
                        iview.SetAttribute("parrange", v);
                        break;
                    default:
                        SetCode(iview, c.code, v);
                        // The std::string makes this a comparison of text, not of pointers. The
                        // caption is kept because the store, the page and the toolbar header take
                        // it from iviewCap.
                        if (std::string(c.code) == viewcode::kViewCaption) iviewCap = v;
                }
            }
        }
    } catch (const std::exception& e) {
        Report("LoadIViewProps", e.what());
    }
    // Closed after success and failure alike, because the next builder queries through the same
    // dataset.
    CloseQuietly(vxds.get());
    Trace("LoadIViewProps Method Ends");
}

// ---- columns

void TCreateIviewStructure::AddColumnNodes() {
    Trace("AddColumnNodes Method Starts");
    TblName = TblPrefix + "iviewcols";
    try {
        const TGeneralFunctions& g = *Qopro->dbm->gf;
        // An entry reads name=width|group number|group heading. The third entry
        // "amount=80|1|Totals" gives column amount the ordno 3 and the width 80, and puts it in
        // group 1 with the heading Totals. The updates must precede the select below, which sorts
        // by ordno.
        if (ChangedColumnOrder) {
            const TStringList entries = StrictList(ColumnOrder);
            for (int i = 0; i < entries.Count(); ++i) {
                const std::string entry = entries[i];
                const int eq = Pos("=", entry);
                // An entry without "=" is a bare name: its width is then empty and it belongs to
                // no group.
                const std::string name = eq > 0 ? Copy(entry, 1, eq - 1) : entry;
                const std::string rest = eq > 0 ? Copy(entry, eq + 1, MaxInt) : std::string();
                const std::string width = g.GetNthString(rest, 1, '|');
                // A non-blank group number marks a grouped column. The whole entry is kept,
                // because AddColumnMergingDetails splits it again when it reaches that column.
                if (!Trim(g.GetNthString(rest, 2, '|')).empty()) {
                    grpColList.Add(entry);
                    IsColumnMerged = true;
                }
                // Positions count from 1 while i starts at 0. The width goes in as the bound value
                // :w and not as part of the SQL text.
                Qopro->ExecSQL("update " + TblName + " set ordno = " + IntToStr(i + 1) +
                                   ", column_width = :w where iname = " + QuotedStr(iviewname) +
                                   " and f_name = " + QuotedStr(name),
                               width, "n", false);
            }
        }
        Query(*vxds,
              "select * from " + TblName + " where iname = " + QuotedStr(iviewname) + " order by ordno");
        while (!vxds->eof()) {
            TXMLNode col = enode.AddChild(Field(*vxds, "f_name"));
            const std::string cat = Field(*vxds, "colcat");
            col.SetAttribute("cat", cat);
            // The row's category picks the template properties, which go in before the row's own
            // values.
            AddTemplateProps(cat, col);
            LoadColProps(col);
            vxds->next();
        }
        // LoadColProps puts a comma before each name, so ",'a','b'" becomes "'a','b'" and fits the
        // "not in" list.
        if (StartsStr(",", Trim(MergedCols))) MergedCols.erase(0, 1);
        // Removes the merge rows of columns that are no longer grouped. It is skipped for an empty
        // list, because "not in ()" is not valid SQL.
        if (!Trim(MergedCols).empty())
            Qopro->ExecSQL("Delete from dez_iviewcolsmerge where " + g.SQLLower + "(iname) = " +
                               QuotedStr(LowerCase(iviewname)) + " and colname not in (" + MergedCols + ")",
                           "", "", false);
        // LoadIViewProps has already filled this property from FIXED_ROWS. It is set again here
        // once a grouped column was seen, which needs the "iview" element to exist.
        if (IsColumnMerged) SetCode(enode.FindNode("iview"), viewcode::kViewFixedRows, "2");
    } catch (const std::exception& e) {
        Report("AddColumnNodes", e.what());
    }
    CloseQuietly(vxds.get());
    Trace("AddColumnNodes Method Ends");
}

// Works on the row vxds stands on and must not move or close that dataset, because AddColumnNodes
// steps through it. The helpers called at the end therefore query through dxds or a dataset of
// their own.
void TCreateIviewStructure::LoadColProps(TXMLNode node) {
    Trace("LoadColProps Method Starts");
    TXDS& d = *vxds;
    SetCode(node, viewcode::kColumnName, Field(d, "f_Name"));
    SetCode(node, viewcode::kColumnHeading, Field(d, "f_Caption"));
    SetCode(node, viewcode::kColumnDataType, TypeWord(Field(d, "DataType")));
    // Set just for a named query, so a column without one keeps what the template gave.
    if (const std::string q = Field(d, "QUERY_NAME"); !q.empty())
        SetCode(node, viewcode::kColumnQueryName, q);
    SetCode(node, viewcode::kColumnDecimals, Field(d, "Decimals"));
    SetCode(node, viewcode::kColumnExpression, Field(d, "Expression"));
    SetCode(node, viewcode::kColumnDisplayExpression, Field(d, "DISP_EXPR"));
    SetCode(node, viewcode::kColumnBeforeFill, Field(d, "BEFORE_FILL"));
    SetCode(node, viewcode::kColumnClick, Field(d, "CLICK"));
    std::string dbl = Field(d, "DBLCLICK");
    // Keeps the part before the first bracket: for "openform(x)" the bracket is at position 9 and
    // the first 8 characters, "openform", remain.
    if (const int p = Pos("(", dbl); p > 0) dbl = Trim(Copy(dbl, 1, p - 1));
    SetCode(node, viewcode::kColumnDblClick, dbl);
    SetCode(node, viewcode::kColumnTableName, Field(d, "TABLE_NAME"));
    SetCode(node, viewcode::kColumnSearchName, Field(d, "SEARCH_NAME"));
    const std::string font = Field(d, "FONT");
    // A blank font gets the default text in square brackets; a given one is written with "~" in
    // front. The colour below follows the same pattern with its own default.
    SetCode(node, viewcode::kColumnFont,
            Trim(font).empty() ? "[Arial,8,clBlack,,False,False,False,False]" : "~" + font);
    const std::string color = Field(d, "COLOR");
    SetCode(node, viewcode::kColumnColor, Trim(color).empty() ? "Clwindow" : "~" + color);
    const std::pair<const char*, const char*> flags1[] = {{"RUNNING_TOTAL", viewcode::kColumnRunningTotal},
                                                          {"DISPLAY_TOTAL", viewcode::kColumnDisplayTotal},
                                                          {"HIDDEN", viewcode::kColumnHidden},
                                                          {"NO_REPEAT", viewcode::kColumnNoRepeat},
                                                          {"APPLY_COMMA", viewcode::kColumnApplyComma},
                                                          {"SET_FACTOR", viewcode::kColumnSetFactor}};
    for (const auto& [column, code] : flags1) SetCode(node, code, Flag(Field(d, column)));
    SetCode(node, viewcode::kColumnAlignment, Field(d, "ALIGNMENT"));
    SetCode(node, viewcode::kColumnColSeparator, Flag(Field(d, "COL_SEPERATOR")));
    SetCode(node, viewcode::kColumnZeroOff, Flag(Field(d, "ZERO_OFF")));
    SetCode(node, viewcode::kColumnWidth, Field(d, "COLUMN_WIDTH"));
    SetCode(node, viewcode::kColumnComputePost, Flag(Field(d, "COMPUTE_POST")));
    const std::string name = Field(d, "f_Name");
    // Collects the columns whose merge row was written. AddColumnNodes then deletes the merge rows
    // of the others.
    if (AddColumnMergingDetails(node, name)) MergedCols += Concat(",", QuotedStr(name));
    CheckAndAddConditionalFormat(node, name);
    Trace("LoadColProps Method Ends");
}

// True means that the column is grouped and its dez_iviewcolsmerge row was written. An ungrouped
// column and a failed write both give false, and the caller then leaves the name out of
// MergedCols.
bool TCreateIviewStructure::AddColumnMergingDetails(TXMLNode node, const std::string& colname) {
    if (Trim(grpColList.Text()).empty()) return false;
    const TGeneralFunctions& g = *Qopro->dbm->gf;
    std::string rest;
    bool found = false;
    for (int i = 0; i < grpColList.Count() && !found; ++i) {
        const std::string entry = grpColList[i];
        const int eq = Pos("=", entry);
        // Names are compared without regard to case and the first matching entry ends the search.
        if (SameText(eq > 0 ? Copy(entry, 1, eq - 1) : entry, colname)) {
            found = true;
            rest = eq > 0 ? Copy(entry, eq + 1, MaxInt) : std::string();
        }
    }
    if (!found) return false;
    std::unique_ptr<TXDS> d;
    try {
        // For "amount=80|1|Totals", rest is "80|1|Totals": part 2 is the group number 1 and part 3
        // the heading Totals. Part 1, the width, was already stored by AddColumnNodes.
        const std::string groupNo = g.GetNthString(rest, 2, '|');
        const std::string heading = g.GetNthString(rest, 3, '|');
        SetCode(node, viewcode::kColumnGroupNo, groupNo);
        SetCode(node, viewcode::kColumnGroupHeading, heading);
        // A dataset of its own, because vxds stands on the column row being loaded.
        d = Qopro->dbm->GetXDS(nullptr);
        d->close();
        d->Submit("iname", iviewname, "c");
        d->Submit("colname", colname, "c");
        d->Submit("groupid", groupNo, "n");
        d->Submit("groupname", heading, "c");
        // The condition limits the write to this iview and column, the pair that identifies a
        // merge row here.
        d->AddOrEdit("dez_iviewcolsmerge",
                     "iname =" + QuotedStr(iviewname) + " and colname =" + QuotedStr(colname));
    } catch (const std::exception& e) {
        Trace(std::string("Error in AddColumnMergingDetails - ") + e.what());
        CloseQuietly(d.get());
        return false;
    }
    CloseQuietly(d.get());
    return true;
}

// Joins the format rows of the column with their details, and turns each detail row into an "s"
// element with the condition as text and the font as "textstyle". A column without formats keeps
// its template value. A failure is reported here, so the columns after it still load.
void TCreateIviewStructure::CheckAndAddConditionalFormat(TXMLNode node, const std::string& colname) {
    try {
        Query(*dxds,
              "select a.dez_iviewcformatid,a.iname,a.name,b.cnd,b.font from dez_iviewcformat "
              "a,dez_iviewcformatdtl b where a.iname = " +
                  QuotedStr(iviewname) + " and a.name = " + QuotedStr(colname) +
                  " and a.dez_iviewcformatid = b.dez_iviewcformatid");
        if (!dxds->isempty()) {
            TXMLNode a22 = node.FindNode(viewcode::kColumnCellFont);
            // Emptied first so that what the template put there does not mix with the column's own
            // conditions.
            if (a22)
                a22.ClearChildNodes();
            else
                a22 = node.AddChild(viewcode::kColumnCellFont);
            const TGeneralFunctions& g = *Qopro->dbm->gf;
            for (; !dxds->eof(); dxds->next()) {
                TXMLNode s = a22.AddChild("s");
                s.SetText(Field(*dxds, "cnd"));
                s.SetAttribute("textstyle",
                               g.FindAndReplace(g.FindAndReplace(Field(*dxds, "font"), "[", ""), "]", ""));
            }
        }
    } catch (const std::exception& e) {
        Report("CheckAndAddConditionalFormat of " + colname, e.what());
    }
    CloseQuietly(dxds.get());
}

// ---- subtotals

void TCreateIviewStructure::AddSubTotalNodes() {
    Trace("AddSubTotalNodes Method Starts");
    try {
        TblName = TblPrefix + "iviewsubtotals";
        // A MySQL comparison ignores trailing blanks ("yes " would match); its LIKE does not.
        const bool padding = Qopro->dbm->Connection && IsMySqlDialect(Qopro->dbm->Connection->DbType);
        Query(*vxds, "select * from " + TblName + " where iname = " + QuotedStr(iviewname) + " and " +
                         Qopro->dbm->gf->SQLLower + "(st_col) " + (padding ? "like" : "=") +
                         " 'yes' order by ordno");
        for (; !vxds->eof(); vxds->next()) {
            // The suffix keeps the subtotal apart from the element of its column: key column
            // "region" gives "regionst" beside "region".
            TXMLNode st = enode.AddChild(Field(*vxds, "KEY_COLUMN") + "st");
            st.SetAttribute("cat", "subtotals");
            // The defaults go in first; LoadSobTotalProps then sets the row's values.
            AddTemplateProps("subtotals", st);
            LoadSobTotalProps(st);
        }
    } catch (const std::exception& e) {
        Report("AddSubTotalNodes", e.what());
    }
    CloseQuietly(vxds.get());
    Trace("AddSubTotalNodes Method Ends");
}

void TCreateIviewStructure::LoadSobTotalProps(TXMLNode node) {
    Trace("LoadSobTotalProps Method Starts");
    TXDS& d = *vxds;
    SetCode(node, viewcode::kTotalBlockedColumn, Field(d, "KEY_COLUMN"));
    const std::string caption = Field(d, "CAPTION");
    // A blank caption is replaced by the word TEXT.
    SetCode(node, viewcode::kTotalCaptionColumn, Trim(caption).empty() ? "TEXT" : caption);
    SetCode(node, viewcode::kTotalHeaderCaption, Field(d, "HEADER"));
    SetCode(node, viewcode::kTotalFooterCaption, Field(d, "FOOTER"));
    SetCode(node, viewcode::kTotalOrder, Field(d, "SUBTOTAL_ORDER"));
    SetCode(node, viewcode::kTotalLineSpace, CapitalFlag(Field(d, "LINE_SPACE")));
    SetCode(node, viewcode::kTotalPageSkip, CapitalFlag(Field(d, "PAGESKIP")));
    // An attribute of the subtotal element itself, unlike the flags above, which are properties
    // below it.
    node.SetAttribute("totalontop", CapitalFlag(Field(d, "Total_Ontop")));
    // The colour hangs on the header caption property as an attribute, and is left out when blank.
    // The footer colour is treated alike.
    if (const std::string c = Field(d, "HEADER_COLOR"); !Trim(c).empty())
        node.GetOrAddChild(viewcode::kTotalHeaderCaption).SetAttribute("fcolor", c);
    if (const std::string c = Field(d, "FOOTER_COLOR"); !Trim(c).empty())
        node.GetOrAddChild(viewcode::kTotalFooterCaption).SetAttribute("fcolor", c);
    Trace("LoadSobTotalProps Method Ends");
}

// ---- toolbar components

void TCreateIviewStructure::AddButtonNodes() {
    Trace("AddButtonNodes Method Starts");
    TXMLNode comps = enode.AddChild("comps");
    comps.SetAttribute("cat", "comps");
    // QoToolbar rows take precedence: when the iview has any, the designer's button table is not
    // read. This branch has no catch of its own, so a failing button query ends the build and its
    // message lands in errormsg at the entry point.
    if (CheckToolbarExists()) {
        comps.SetAttribute("dwbtb", "true");
        LoadToolbarCompAttr(comps);
        TblName = "QoToolbar";
        // Fetches the top level; AddToolbarChildNodes fetches the rows below each folder. Both
        // parent tests are needed, since a missing parent may be stored as null or as an empty
        // text.
        Query(*vxds, "select * from " + TblName + " where name = " + QuotedStr(iviewname) + " and stype = " +
                         QuotedStr("iview") + " and (parent is null or parent = '') order by ordno");
        for (int n = 1; !vxds->eof(); ++n, vxds->next()) {
            // Named by position and not by key: btn1, btn2 and so on.
            TXMLNode button = comps.AddChild("btn" + IntToStr(n));
            LoadButtonProps(button, *vxds);
        }
        vxds->close();
        // The order of these calls matters. The Tasks button needs the finished buttons and their
        // count in "btn", and the sub-caption labels number themselves from the LocalNum that
        // LoadToolbarCompAttr set.
        AddTasksButton(comps);
        AddHeaderComp(comps);
        AddSubCaptionLabels(comps);
        return;
    }
    try {
        LoadCompAttr(comps);
        // Set after LoadCompAttr, which leaves TblName at its own table and closes vxds.
        TblName = TblPrefix + "iviewbuttons";
        Query(*vxds,
              "select * from " + TblName + " where iname = " + QuotedStr(iviewname) + " order by ordno");
        for (; !vxds->eof(); vxds->next()) LoadButtonProps(comps.AddChild(Field(*vxds, "BUTTON_NAME")));
    } catch (const std::exception& e) {
        Report("AddButtonNodes", e.what());
    }
    CloseQuietly(vxds.get());
    Trace("AddButtonNodes Method Ends");
}

bool TCreateIviewStructure::CheckToolbarExists() {
    // Looks at the rows of all levels, so even an iview whose rows all have a parent counts as
    // having a toolbar.
    std::unique_ptr<TXDS> d = defsql::NewBufferedXDS(*Qopro);
    d->CDS->SetCommandText("select * from QoToolbar where name = " + QuotedStr(iviewname) +
                           " and stype = 'iview'");
    d->open();
    const bool found = !d->isempty();
    d->close();
    return found;
}

void TCreateIviewStructure::LoadCompAttr(TXMLNode comps) {
    Trace("LoadCompAttr Method Starts");
    try {
        TblName = TblPrefix + "iviewcomps";
        Query(*vxds, "select * from " + TblName + " where iname = " + QuotedStr(iviewname));
        // Without a row the four attributes are left out altogether.
        if (!vxds->isempty()) {
            comps.SetAttribute("LocalNum", Field(*vxds, "LocalNum"));
            comps.SetAttribute("btn", Field(*vxds, "ABTN"));
            comps.SetAttribute("vupd", Field(*vxds, "VUPD"));
            comps.SetAttribute("pnlheight", Field(*vxds, "pnl_height"));
        }
    } catch (const std::exception& e) {
        Report("LoadCompAttr", e.what());
    }
    CloseQuietly(vxds.get());
    Trace("LoadCompAttr Method Ends");
}

void TCreateIviewStructure::LoadToolbarCompAttr(TXMLNode comps) {
    Trace("LoadCompAttr Method Starts");
    try {
        TblName = "QoToolbar";
        // Only the iview's own rows: a form of the same name has rows of its own.
        Query(*vxds, "select Count(*) as cnt from " + TblName + " where name = " + QuotedStr(iviewname) +
                         " and stype = 'iview' and (parent is null or parent = '')");
        // The base from which AddSubCaptionLabels numbers its labels: with 9 the first one is
        // lbl10.
        comps.SetAttribute("LocalNum", "9");
        // A count query without grouping returns one row, so no empty check is needed.
        // AddTasksButton takes the next number from here: 4 buttons make its own button btn5.
        comps.SetAttribute("btn", Field(*vxds, "cnt"));
        comps.SetAttribute("vupd", "");
        comps.SetAttribute("pnlheight", "35");
    } catch (const std::exception& e) {
        Report("LoadCompAttr", e.what());
    }
    CloseQuietly(vxds.get());
    Trace("LoadCompAttr Method Ends");
}

// Fills a component from the designer row vxds stands on. Four attributes are common to all; the
// category then picks the table of further pairs, attribute name first and column second. The
// category is compared with regard to case, and one that is not btn, img or txt gets the common
// four alone.
void TCreateIviewStructure::LoadButtonProps(TXMLNode node) {
    Trace("LoadButtonProps Method Starts");
    TXDS& d = *vxds;
    const std::string cat = Field(d, "CAT");
    node.SetAttribute("caption", Field(d, "CAPTION"));
    node.SetAttribute("cat", cat);
    node.SetAttribute("tlhw", Field(d, "TLHW"));
    node.SetAttribute("parent", Field(d, "BPARENT"));
    using Pair = std::pair<const char*, const char*>;
    static const Pair kBtn[] = {{"font", "FONT"},
                                {"def", "BDEF"},
                                {"task", "BTASK"},
                                {"action", "ACTION"},
                                {"container", "BCONTAINER"},
                                {"sname", "SNAME"},
                                {"flat", "FLAT"},
                                {"position", "POSITION"},
                                {"img", "IMG"},
                                {"hint", "HINT"},
                                {"down", "DOWN"}};
    static const Pair kImg[] = {{"hint", "HINT"}, {"file", "BFILE"}};
    static const Pair kTxt[] = {
        {"font", "FONT"}, {"def", "BDEF"}, {"type", "PTYPE"}, {"align", "BALIGN"}, {"color", "BCOLOR"}};
    // Generic because the three tables differ in length and so in type.
    auto write = [&](const auto& pairs) {
        for (const Pair& p : pairs) node.SetAttribute(p.first, Field(d, p.second));
    };
    if (cat == "btn")
        write(kBtn);
    else if (cat == "img")
        write(kImg);
    else if (cat == "txt")
        write(kTxt);
    Trace("LoadButtonProps Method Ends");
}

// Fills a button from a QoToolbar row. The dataset is a parameter because folders call this again
// for their own rows, each level with its own open dataset.
void TCreateIviewStructure::LoadButtonProps(TXMLNode node, TXDS& d) {
    Trace("LoadButtonProps Method Starts");
    const std::string key = Field(d, "key");
    node.SetAttribute("key", key);
    node.SetAttribute("caption", Field(d, "title"));
    node.SetAttribute("cat", "btn");
    node.SetAttribute("tlhw", "7,1,20,20");
    const std::string parent = Field(d, "parent");
    // A button without a parent hangs on the main panel; one inside a folder keeps the folder's
    // key.
    node.SetAttribute("parent", parent.empty() ? "btnPanel" : parent);
    node.SetAttribute("font", "Tahoma,8,clWindowText,ffff");
    node.SetAttribute("def", "right");
    const std::string task = Field(d, "task");
    node.SetAttribute("task", task);
    const std::string action = Field(d, "action"), script = Field(d, "script");
    // An action wins over a script. Either one goes into "action", so the mark script="true" is
    // what tells a script apart.
    if (!action.empty()) {
        node.SetAttribute("action", action);
    } else if (!script.empty()) {
        node.SetAttribute("action", script);
        node.SetAttribute("script", "true");
    } else {
        node.SetAttribute("action", "");
    }
    node.SetAttribute("container", "");
    node.SetAttribute("sname", "");
    node.SetAttribute("flat", "true");
    node.SetAttribute("position", "Left");
    if (const std::string icon = Field(d, "icon"); !icon.empty()) {
        // An icon with a bar holds a text and a class: "fact_check|material-icons" has the bar at
        // position 11, giving the text "fact_check" and the class "material-icons". Without a bar
        // the value is an image and goes into "img".
        if (const int bar = Pos("|", icon); bar == 0) {
            node.SetAttribute("img", icon);
        } else {
            TXMLNode i = node.AddChild("icon");
            i.AddChild("text").SetText(Copy(icon, 1, bar - 1));
            i.AddChild("addClass").SetText(Copy(icon, bar + 1, MaxInt));
        }
    }
    // Takes the word "true" in any case; other values, an empty one included, give "false". The
    // footer flag below also accepts "t" and ignores blanks around the value.
    node.SetAttribute("visible", LowerCase(Field(d, "visible")) == "true" ? "true" : "false");
    const std::string footer = LowerCase(Trim(Field(d, "footer")));
    node.SetAttribute("footer", footer == "t" || footer == "true" ? "true" : "false");
    node.SetAttribute("hint", Field(d, "title"));
    node.SetAttribute("down", "");
    Trace("Before Creating Child Nodes of " + key + " : " + node.Xml());
    // Leads back to this method for each child, so folders can nest to any depth.
    if (LowerCase(Field(d, "haschildren")) == "t") AddToolbarChildNodes(node, key);
    // A tasks button counts as a folder even when it has no rows below it.
    if (LowerCase(Trim(task)) == "tasks") node.SetAttribute("folder", "true");
    Trace("LoadButtonProps Method Ends");
}

// Marks the button as a folder and adds its child rows as pop1, pop2 and so on. The mark comes
// before the check of the chain, so a repeated key stays in the definition as an empty folder.
void TCreateIviewStructure::AddToolbarChildNodes(TXMLNode node, const std::string& key) {
    // With A holding B and B holding A again, the chain is A, B when the second A arrives. It is
    // found, reported and not opened.
    node.SetAttribute("folder", "true");
    // A folder whose key is already on its own parent chain would nest without end.
    for (const std::string& outer : toolbarChain_)
        if (outer == key) {
            Report("AddToolbarChildNodes",
                   "Toolbar key " + key + " of " + iviewname + " repeats on its own parent chain");
            return;
        }
    // Each level has its own dataset, because the caller's is still open on the folder's row.
    std::unique_ptr<TXDS> d = defsql::NewBufferedXDS(*Qopro);
    // All columns: the toolbar table's "key" is a reserved word on some servers.
    d->CDS->SetCommandText("select * from qotoolbar where name = " + QuotedStr(iviewname) + " and stype = " +
                           QuotedStr("iview") + " and parent = " + QuotedStr(key) + " order by ordno");
    d->open();
    {
        toolbarChain_.push_back(key);
        // Takes the key off again even when a child row fails. Without that, a later folder of the
        // same key would wrongly count as repeated.
        ScopeExit leave([this] { toolbarChain_.pop_back(); });
        for (int n = 1; !d->eof(); ++n, d->next()) LoadButtonProps(node.AddChild("pop" + IntToStr(n)), *d);
    }
    d->close();
}

void TCreateIviewStructure::AddTasksButton(TXMLNode comps) {
    if (!comps) return;
    // An existing tasks button among the direct children, known by its hint or task in any case,
    // makes a second one needless.
    for (const TXMLNode& c : comps.ChildElements())
        if (LowerCase(c.Attribute("hint")) == "tasks" || LowerCase(c.Attribute("task")) == "tasks") return;
    const std::string btn = comps.Attribute("btn");
    // The next free number after the counted buttons: "4" gives btn5, and an empty count gives
    // btn1. The new count is written back at the end.
    const int b = btn.empty() ? 1 : StrToInt(btn) + 1;
    TXMLNode t = comps.AddChild("btn" + IntToStr(b));
    const std::pair<const char*, const char*> first[] = {
        {"key", "btnTask"},    {"caption", "Tasks"},   {"cat", "btn"},
        {"tlhw", "7,1,20,20"}, {"parent", "btnPanel"}, {"font", "Tahoma,8,clWindowText,ffff"},
        {"def", "right"},      {"task", "tasks"},      {"action", ""},
        {"container", ""},     {"sname", ""},          {"flat", "true"},
        {"position", "Left"}};
    for (const auto& [n, v] : first) t.SetAttribute(n, v);
    // The same text and addClass pair that LoadButtonProps makes from an icon with a bar.
    TXMLNode icon = t.AddChild("icon");
    icon.AddChild("text").SetText("fact_check");
    icon.AddChild("addClass").SetText("material-icons");
    const std::pair<const char*, const char*> last[] = {
        {"visible", "true"}, {"footer", "false"}, {"folder", "true"}, {"hint", "Tasks"}, {"down", ""}};
    for (const auto& [n, v] : last) t.SetAttribute(n, v);
    comps.SetAttribute("btn", IntToStr(b));
}

void TCreateIviewStructure::AddHeaderComp(TXMLNode comps) {
    TXMLNode h = comps.AddChild("x__head");
    // The caption comes from iviewCap, which LoadIViewProps fills, so the header row must have
    // been read by now.
    const std::pair<const char*, std::string> attrs[] = {
        {"caption", iviewCap}, {"cat", "txt"},  {"parent", "pnlButton"}, {"color", "$00F2F0F0"},
        {"align", "none"},     {"def", "left"}, {"tlhw", "7,5,19,53"},   {"font", "_Tahoma,,,clWindowText"},
        {"type", "pnl"}};
    for (const auto& [n, v] : attrs) h.SetAttribute(n, v);
}

void TCreateIviewStructure::AddSubCaptionLabels(TXMLNode comps) {
    try {
        int i = 1;
        const int L = StrToInt(comps.Attribute("LocalNum"));
        const TGeneralFunctions& g = *Qopro->dbm->gf;
        // Reads from dez_iviewmain whatever TblPrefix holds, through dxds.
        Query(*dxds, "select qopiv_sub_caption from dez_iviewmain where " + g.SQLLower +
                         "(iname) = " + QuotedStr(LowerCase(iviewname)));
        if (!dxds->isempty()) {
            const std::string sub = Field(*dxds, "qopiv_sub_caption");
            // The text does not change in the loop; the break at the first blank piece ends it. A
            // blank text skips the loop altogether.
            while (!Trim(sub).empty()) {
                const std::string piece = g.GetNthString(sub, i, std::string("~$~"));
                if (Trim(piece).empty()) break;
                // With LocalNum 9, "Region~$~Year" gives lbl10 and lbl11, and the second number of
                // "tlhw" is 100 for the first and 200 for the second.
                TXMLNode l = comps.AddChild("lbl" + IntToStr(L + i));
                const std::pair<const char*, std::string> attrs[] = {
                    {"cat", "text"},
                    {"caption", piece},
                    {"parent", "pnlButton"},
                    {"type", "pnl"},
                    {"tlhw", "11," + IntToStr(i * 100) + ",18,150"},
                    {"color", "$00FDEDE1"},
                    {"font", ",8,,"},
                    {"align", "none"},
                    {"hint", piece}};
                for (const auto& [n, v] : attrs) l.SetAttribute(n, v);
                ++i;
            }
        }
        // After the loop i is one past the last label. Two labels from 9 give 9 + 3 - 1 = 11, and
        // no labels leave the number as it was.
        comps.SetAttribute("LocalNum", IntToStr(L + i - 1));
    } catch (const std::exception& e) {
        Trace(e.what());
    }
    CloseQuietly(dxds.get());
}

// ---- queries, parameters, hyperlinks

void TCreateIviewStructure::AddSQLNodes() {
    Trace("AddSQLNodes Method Starts");
    try {
        TblName = TblPrefix + "iviewsql";
        Query(*vxds,
              "select * from " + TblName + " where iname = " + QuotedStr(iviewname) + " order by ordno");
        for (; !vxds->eof(); vxds->next()) {
            const std::string sname = Field(*vxds, "sname");
            // Each row replaces the value, so the last query in ordno order decides.
            // CreateAndSaveIviewStructure and ReadIviewDef use it after the build.
            sIncludePage = Field(*vxds, "includepage");
            TXMLNode q = enode.AddChild(sname);
            q.SetAttribute("cat", Field(*vxds, "cat"));
            // The template category is the fixed "sql", whatever category the row itself gives the
            // element.
            AddTemplateProps("sql", q);
            LoadSQLProps(q);
        }
    } catch (const std::exception& e) {
        Report("AddSQLNodes", e.what());
    }
    CloseQuietly(vxds.get());
    Trace("AddSQLNodes Method Ends");
}

void TCreateIviewStructure::LoadSQLProps(TXMLNode node) {
    Trace("LoadSQLProps Method Starts");
    SetCode(node, viewcode::kSqlQueryName, Field(*vxds, "TASK"));
    // Uses the property the template may have added already, so the query text does not end up in
    // a second element.
    TXMLNode a2 = node.GetOrAddChild(viewcode::kSqlText);
    const std::vector<std::string> lines = Lines(Field(*vxds, "SCRIPTTEXT"));
    // The SQL is kept line by line as l0, l1 and so on, which preserves its line breaks in the
    // document.
    for (size_t k = 0; k < lines.size(); ++k)
        a2.AddChild(Concat("l", IntToStr(static_cast<int>(k)))).SetText(lines[k]);
    SetCode(node, viewcode::kSqlRelationField, Field(*vxds, "RELATION_FIELD"));
    SetCode(node, viewcode::kSqlType, Field(*vxds, "TYPE"));
    Trace("LoadSQLProps Method Ends");
}

void TCreateIviewStructure::AddParamNodes() {
    Trace("AddParamNodes Method Starts");
    try {
        TblName = TblPrefix + "iviewparams";
        // A new order is written to the rows first, because the select below sorts by ordno. The
        // place in the list, counted from 1, goes into both pord and ordno: the second name gets 2
        // in each.
        if (ChangedParamOrder) {
            const TStringList names = StrictList(ParamOrder);
            for (int k = 1; k <= names.Count(); ++k)
                Qopro->ExecSQL("update " + TblName + " set pord = " + IntToStr(k) +
                                   ", ordno = " + IntToStr(k) + " where iname = " + QuotedStr(iviewname) +
                                   " and pname = " + QuotedStr(Trim(names[k - 1])),
                               "", "", false);
        }
        Query(*vxds,
              "select * from " + TblName + " where iname = " + QuotedStr(iviewname) + " order by ordno");
        for (; !vxds->eof(); vxds->next()) {
            TXMLNode p = enode.AddChild(Field(*vxds, "PNAME"));
            // RecordParamDependencies and FindIviewNode recognise a parameter by this category,
            // not by its place in the document.
            p.SetAttribute("cat", "params");
            p.SetAttribute("ord", Field(*vxds, "PORD"));
            AddTemplateProps("params", p);
            LoadParamProps(p);
        }
    } catch (const std::exception& e) {
        Report("AddParamNodes", e.what());
    }
    CloseQuietly(vxds.get());
    Trace("AddParamNodes Method Ends");
}

void TCreateIviewStructure::LoadParamProps(TXMLNode node) {
    Trace("LoadParamProps Method Starts");
    TXDS& d = *vxds;
    for (const HeaderColumn& c : kParamColumns) {
        const std::string v = Field(d, c.column);
        switch (c.conv) {
            case 'f':
                SetCode(node, c.code, Flag(v));
                break;
            case 'd':
                SetCode(node, c.code, v == "C" ? "Character" : v == "D" ? "Date/Time" : "Numeric");
                break;
            case 's':
                // An attribute on the expression property, whose text the EXP entry supplies.
                node.GetOrAddChild(c.code).SetAttribute("sugg", Flag(v));
                break;
            default:
                SetCode(node, c.code, v);
        }
    }
    // The pick list is rebuilt from the row, so whatever the template put there is emptied first.
    TXMLNode a16 = node.FindNode(viewcode::kParamPickList);
    if (a16)
        a16.ClearChildNodes();
    else
        a16 = node.AddChild(viewcode::kParamPickList);
    const TGeneralFunctions& g = *Qopro->dbm->gf;
    const std::string list = Field(d, "Picklist_cols");
    // Entries are split by "@#" and each one by "~": "1~City@#2~State" gives two "l" elements, the
    // first with ci "1" and cn "City". The first empty entry ends the list.
    for (int i = 1;; ++i) {
        const std::string entry = g.GetNthString(list, i, std::string("@#"));
        if (entry.empty()) break;
        TXMLNode l = a16.AddChild("l");
        l.SetAttribute("ci", g.GetNthString(entry, 1, '~'));
        l.SetAttribute("cn", g.GetNthString(entry, 2, '~'));
    }
    Trace("LoadParamProps Method Ends");
}

void TCreateIviewStructure::AddHyperLinkNodes() {
    Trace("AddHyperLinkNodes Method Starts");
    // Created before the rows are read, so the element is there even for an iview without
    // hyperlinks.
    TXMLNode links = enode.AddChild("hyperlinks");
    links.SetAttribute("cat", "hyperlinks");
    try {
        TblName = TblPrefix + "IVIEWHYPLINK";
        Query(*vxds,
              "select * from " + TblName + " where iname = " + QuotedStr(iviewname) + " order by ordno");
        // The link's name becomes the element name, and LoadHLinkParams uses that name to find the
        // link's parameter rows.
        for (; !vxds->eof(); vxds->next()) LoadHLinkProps(links.AddChild(Field(*vxds, "HYPNAME")));
    } catch (const std::exception& e) {
        Report("AddHyperLinkNodes", e.what());
    }
    CloseQuietly(vxds.get());
    Trace("AddHyperLinkNodes Method Ends");
}

void TCreateIviewStructure::LoadHLinkProps(TXMLNode node) {
    Trace("LoadHLinkProps Method Starts");
    node.SetAttribute("sname", Field(*vxds, "SNAME"));
    node.SetAttribute("source", Field(*vxds, "HYPSOURCE"));
    node.SetAttribute("pop", CapitalFlag(Field(*vxds, "POPUP")));
    node.SetAttribute("refresh", CapitalFlag(Field(*vxds, "HYPREFRESH")));
    node.SetAttribute("load", CapitalFlag(Field(*vxds, "LOADNAME")));
    // Runs while vxds still stands on the link's row, from which it reads one more flag.
    LoadHLinkParams(node);
}

void TCreateIviewStructure::LoadHLinkParams(TXMLNode node) {
    // Changes the shared TblName while AddHyperLinkNodes is still looping. That loop is not
    // disturbed, because its query has already been built and run.
    TblName = TblPrefix + "IVIEWHYPPARVAL";
    Query(*dxds, "select * from " + TblName + " where hiname = " + QuotedStr(iviewname) +
                     " and HHYPNAME = " + QuotedStr(node.NodeName()));
    // The flag belongs to the link and is read from vxds, while the parameters come from dxds. It
    // decides for the whole link which column supplies "n": PFIELD_DHL for a dynamic link, else
    // PFIELD.
    const bool dynamic = LowerCase(Field(*vxds, "ISDYNAMICHL")) == "t";
    for (int n = 1; !dxds->eof(); ++n, dxds->next()) {
        // Named by position, p1, p2 and so on, in the order the rows arrive, since the query has
        // no sort of its own.
        TXMLNode p = node.AddChild(Concat("p", IntToStr(n)));
        p.SetAttribute("n", Field(*dxds, dynamic ? "PFIELD_DHL" : "PFIELD"));
        p.SetAttribute("v", Field(*dxds, "PARVALUE"));
    }
    dxds->close();
}
