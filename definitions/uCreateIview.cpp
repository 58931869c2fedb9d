/*
 * Creates or updates an iview from a SQL text and a parameter list, in one of two forms.
 * CreateIview writes designer rows to the dez_ tables inside a transaction and throws on failure;
 * CreateIviewXML completes the definition document, stores it and returns the error text instead.
 * Both load the default properties first, build nodes under venode, and have the SQL described to
 * learn its result columns. They share state between steps: vxds carries the statement into
 * ExecuteIviewSQL, which fills columns_, and the column steps read that list. New nodes and rows
 * are added, while most of what exists is left as it is.
 */
#include "definitions/uCreateIview.h"

#include <exception>
#include <map>

#include "definitions/IviewDesignerRows.h"
#include "definitions/uAutoPageCreate.h"
#include "definitions/uCreateIviewStructure.h"
#include "definitions/uIViewTables.h"
#include "models/ViewCodes.h"
#include "models/uiViewXML.h"
#include "platform/Concat.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;
using namespace ivrows;

namespace {

const char* const kUnit = "uCreateIView";
using TF = platform::TFieldType;

// The text of a property the element always carries; a missing one fails.
std::string Code(const TXMLNode& node, const std::string& code) {
    const TXMLNode p = node.FindNode(code);
    if (!p) throw Exception("Property \"" + code + "\" is missing in \"" + node.NodeName() + "\"");
    return p.Text();
}

// "true" in any case gives "T", anything else "F".
std::string YesNo(const std::string& v) {
    // Meant for the raw property text and to be applied once: a value already turned into "T"
    // would come back as "F".
    return LowerCase(v) == "true" ? "T" : "F";
}

std::string Quoted(const std::string& column, const std::string& value) {
    return column + " = " + QuotedStr(value);
}

// The highest ordno of the iview's rows in a designer table; 0 without rows.
int HighestOrdno(TXDS& d, const std::string& table, const std::string& iview) {
    Query(d, "select max(ordno) as mordno from " + table + " where " + Quoted("INAME", iview));
    // An aggregate over no rows still answers one row, holding null, so the empty field has to be
    // caught as well as the empty result.
    const std::string m = d.isempty() ? std::string() : Field(d, "mordno");
    return m.empty() ? 0 : static_cast<int>(StrToFloat(m));
}

bool IsWholeNumber(const std::string& v) {
    if (v.empty()) return false;
    // Digits alone pass: "-5", "1.5" and " 5" are refused, so a caller that allows blanks trims
    // first.
    for (char ch : v)
        if (ch < '0' || ch > '9') return false;
    return true;
}

// The header row of a new iview: column, property code, conversion ('t' text, 'f' flag) and type letter;
// `presence` 'r' the code is always there, 'p' the column is written only when it is, 'F' "F" without it.
struct HeaderColumn {
    const char* column;
    // Null marks the one column, pTable, whose value is an attribute of the load-form property and
    // not a property of its own.
    const char* code;
    char conv;
    const char* type;
    char presence;
};

// StoreIviewDetails walks this table for a new iview. A code marked 'r' that is missing from the
// iview node makes Code throw and stops the whole store, so a property that may be absent needs
// 'p' or 'F'.
const HeaderColumn kHeader[] = {
    {"HEADER1", viewcode::kViewReportHeading1, 't', "c", 'r'},
    {"HEADER2", viewcode::kViewReportHeading2, 't', "c", 'r'},
    {"HEADER3", viewcode::kViewReportHeading3, 't', "c", 'r'},
    {"FOOTER1", viewcode::kViewReportFooter1, 't', "c", 'r'},
    {"FOOTER2", viewcode::kViewReportFooter2, 't', "c", 'r'},
    {"GRAND_TOTAL", viewcode::kViewGrandTotal, 'f', "c", 'r'},
    {"DISPLAY_PARAMS", viewcode::kViewDisplayParam, 'f', "c", 'r'},
    {"LOAD_TSTRUCT", viewcode::kViewLoadTStruct, 't', "c", 'r'},
    {"pTable", nullptr, 't', "c", 'r'},
    {"TRAILING_PAGE", viewcode::kViewTrailingSpace, 't', "n", 'r'},
    {"PRINTPAGE_TOTAL", viewcode::kViewPrintPageTotal, 'f', "c", 'r'},
    {"EXPRESSION_SET", viewcode::kViewExpressionSet, 't', "c", 'r'},
    {"GROUP_FIELD", viewcode::kViewGroupField, 't', "c", 'r'},
    {"LINES_PER_PAGE", viewcode::kViewLinesPerPage, 't', "n", 'r'},
    {"FONT", viewcode::kViewFont, 't', "c", 'r'},
    {"ROW_SEPERATOR", viewcode::kViewRowSeparator, 'f', "c", 'r'},
    {"CAPTION_COLUMN", viewcode::kViewCaptionColumn, 't', "c", 'r'},
    {"FOLDER", viewcode::kViewFolder, 't', "c", 'r'},
    {"PRINTER_SETTINGS", viewcode::kViewPrinterSettings, 't', "c", 'r'},
    {"OPTION_TYPE", viewcode::kViewOptionType, 't', "c", 'r'},
    {"TOTAL_SEPERATOR", viewcode::kViewTotalSeparator, 't', "c", 'r'},
    {"DOS_GRAPHIC_MODE", viewcode::kViewDosGraphicMode, 't', "c", 'r'},
    {"LINE_SPACE", viewcode::kViewLineSpace, 'f', "c", 'r'},
    {"CONDENSED", viewcode::kViewCondensed, 'f', "c", 'r'},
    {"PAGE_FOOTER1", viewcode::kViewPageFooter1, 't', "c", 'r'},
    {"PAGE_FOOTER2", viewcode::kViewPageFooter2, 't', "c", 'r'},
    {"PAGE_FOOTER3", viewcode::kViewPageFooter3, 't', "c", 'r'},
    {"REPORT_FOOTER3", viewcode::kViewReportFooter3, 't', "c", 'r'},
    {"RECORDID_COLUMN", viewcode::kViewRecordIdColumn, 't', "n", 'r'},
    {"FILTER_EXPRESSION", viewcode::kViewFilterExpression, 't', "c", 'r'},
    {"FACTOR", viewcode::kViewFactor, 't', "n", 'r'},
    {"PRINT_LOGO", viewcode::kViewPrintLogo, 'f', "c", 'r'},
    {"HEADING_LINE_SPACE", viewcode::kViewHeadingLineSpace, 'f', "c", 'r'},
    {"DETAILS_IN_FOOTER", viewcode::kViewDetailsInFooter, 'f', "c", 'F'},
    {"HEADER_ALIGN", viewcode::kViewHeaderAlign, 't', "c", 'p'},
    {"FOOTER_ALIGN", viewcode::kViewFooterAlign, 't', "c", 'p'},
    {"NEXT_QUERYNAME", viewcode::kViewNextQueryName, 't', "c", 'r'},
    {"TRANSID", viewcode::kViewTransId, 't', "c", 'r'},
    {"PRINTER_NAME", viewcode::kViewPrinterName, 't', "c", 'r'},
    {"REPORT_STYLE", viewcode::kViewReportStyle, 'f', "c", 'r'},
    {"PRINT_INDEXPAGE", viewcode::kViewPrintIndexPage, 'f', "c", 'r'},
    {"HIDDEN", viewcode::kViewHidden, 'f', "c", 'r'},
    {"ABSOLUTE_CHECK", viewcode::kViewAbsoluteCheck, 'f', "c", 'r'},
    {"HEADING_COLOR", viewcode::kViewHeadingColor, 't', "c", 'r'},
    {"HEADING1_FONT", viewcode::kViewHeading1Font, 't', "c", 'r'},
    {"HEADING2_FONT", viewcode::kViewHeading2Font, 't', "c", 'r'},
    {"HEADING3_FONT", viewcode::kViewHeading3Font, 't', "c", 'r'},
    {"HEAD_ROWCOLOR", viewcode::kViewHeadRowColor, 't', "c", 'r'},
    {"HEAD_ROWFONT", viewcode::kViewHeadRowFont, 't', "c", 'r'},
    {"ODD_COLOR", viewcode::kViewOddRowColor, 't', "c", 'r'},
    {"EVEN_COLOR", viewcode::kViewEvenRowColor, 't', "c", 'r'},
    {"ROW_HEIGHT", viewcode::kViewRowHeight, 't', "n", 'r'},
    {"FIXED_ROWS", viewcode::kViewFixedRows, 't', "n", 'r'},
    {"PAPER_SIZE", viewcode::kViewPaperSize, 't', "c", 'r'},
    {"SOURCE_KEY", viewcode::kViewPaperSource, 't', "c", 'r'},
    {"ORIENTATION", viewcode::kViewOrientation, 't', "c", 'r'},
    {"NO_OF_COPIES", viewcode::kViewNoOfCopies, 't', "n", 'r'},
    {"OPEN_FORM", viewcode::kViewPageSize, 't', "c", 'r'},
    {"EXTRACT_DATA", viewcode::kViewExtractData, 't', "c", 'r'},
    {"BEFORE_FILL", viewcode::kViewBeforeFill, 't', "c", 'r'},
    {"CLICK", viewcode::kViewClick, 't', "c", 'r'},
    {"DBLCLICK", viewcode::kViewDblClick, 't', "c", 'r'},
    {"HIDE_FIRSTCOL", viewcode::kViewHideFirstCol, 'f', "c", 'r'},
    {"HIDE_COLUMN_LINES", viewcode::kViewHideColumnLines, 'f', "c", 'r'},
    {"SH_GRAPH", viewcode::kViewShowGraph, 'f', "c", 'p'},
    {"FITTOPAGE", viewcode::kViewFitToPage, 'f', "c", 'p'},
};

// The iview's type word of a result column's field type.
std::string ResultColumnType(TF t) {
    // These words are compared literally later: AddQueryColumnNode right-aligns "Numeric", and
    // StoreColDetails turns "Date/Time" into D, "Character" into C and the rest into N. A new word
    // here would therefore be stored as N.
    switch (t) {
        case TF::ftSmallint:
        case TF::ftInteger:
        case TF::ftFloat:
        case TF::ftCurrency:
        case TF::ftBCD:
        case TF::ftLargeint:
        case TF::ftFMTBcd:
            return "Numeric";
        case TF::ftDate:
        case TF::ftTime:
        case TF::ftDateTime:
        case TF::ftTimeStamp:
            return "Date/Time";
        default:
            return "Character";
    }
}

}  // namespace

TCreateIview::TCreateIview(TQoProvider* Qop) : Qopro(Qop) {
    // Three datasets, because lists are walked while rows are written: vxds holds the iview's
    // statement and the parameter list, qxds the column list, and cxds writes the rows. Writing
    // through the dataset being walked would lose the place in the list.
    vxds = Qopro->dbm->GetXDS(nullptr);
    cxds = Qopro->dbm->GetXDS(nullptr);
    qxds = Qopro->dbm->GetXDS(nullptr);
}

TCreateIview::~TCreateIview() {
    for (TXDS* d : {vxds.get(), cxds.get(), qxds.get()}) CloseQuietly(d);
}

void TCreateIview::Trace(const std::string& s) const {
    defsql::Trace(*Qopro, s);
}

void TCreateIview::Log(const std::string& routine, const std::string& message) const {
    defsql::Log(*Qopro, kUnit, routine, message);
}

template <class Work>
void TCreateIview::Framed(const char* routine, const char* startLine, const char* endLine, Work&& work) {
    // Runs a step between its trace lines; a null line is left out. The end line is traced when
    // the work returns, also by an early return inside it, and not when it throws.
    if (startLine) Trace(startLine);
    try {
        work();
    } catch (const std::exception& e) {
        const std::string message = e.what();
        Log(routine, message);
        Trace(std::string("Error in ") + routine + " - " + message);
        // The failure goes on as a new Exception with the same text, so its first type is lost.
        // Since steps call each other, one failure is logged once for each frame it passes: an
        // error in StoreParamDetails is logged there, again by StoreParams and then by
        // CreateIview.
        throw Exception(message);
    }
    if (endLine) Trace(endLine);
}

void TCreateIview::SubmitBookkeeping(TXDS& d, const std::string& idColumn) {
    TDBManager& dbm = *Qopro->dbm;
    // The id is formatted without decimals or exponent, so that a large number is submitted as
    // plain digits.
    d.Submit(idColumn, FormatFloat("0", dbm.Gen_id(dbm.Connection)), "n");
    // The time is read once from the server, so createdon and modifiedon of a row are equal and
    // don't depend on the local clock.
    const std::string now = DateTimeToStr(dbm.GetServerDateTime());
    d.Submit("username", dbm.gf->username, "c");
    d.Submit("createdby", dbm.gf->username, "c");
    d.Submit("createdon", now, "d");
    d.Submit("modifiedon", now, "d");
    d.Submit("Cancel", "F", "c");
}

// ---- entry points

std::string TCreateIview::CreateIview(const std::string& ivName, const std::string& ivCap,
                                      const std::string& sqltext, const std::string& paramtext) {
    Trace("CreateIview module starts");
    TDBManager& dbm = *Qopro->dbm;
    const std::string con = dbm.gf->connectionname;
    try {
        // Loads the defaults that AddDefProps copies from, so it must come before any step that
        // adds nodes.
        LoadIViewPropsXML();
        // This path starts from an empty document on each call. What exists already is learned
        // from the designer rows, and the nodes serve as the source for new rows.
        vxml = TXMLDocument::FromXML("<root></root>");
        venode = vxml.DocumentElement();
        iViewName = ivName;
        iViewCap = ivCap;
        dbm.StartTransaction(con);
        // Also settles wNewIview, through IviewExists, so it has to run before the buttons are
        // considered.
        StoreIviewDetails();
        if (wNewIview) StoreDefaultButtons();
        StoreSqlDetails(sqltext);
        StoreParams(paramtext);
        // The steps before used vxds for their own queries, so the statement is put into it again
        // here. ExecuteIviewSQL takes its text from there and not from an argument.
        vxds->close();
        vxds->setbuffered(true);
        vxds->CDS->SetCommandText(sqltext);
        // Must run before StoreQueryCols: with columns_ still empty, the stored query columns
        // would be taken as dropped from the SQL and deleted.
        ExecuteIviewSQL(paramtext);
        StoreQueryCols();
        StoreSubTotalDetails();
        dbm.Commit(con);
        // The page caption follows after the commit, when the iview's rows are already kept.
        if (CheckPageExist("PageIv" + iViewName)) UpdatePageCaption();
    } catch (const std::exception& e) {
        const std::string message = e.what();
        Log("CreateIview", message);
        Trace("Error in CreateIview - " + message);
        try {
            dbm.RollBack(con);
        } catch (const std::exception&) {
            // no transaction was open (the failure came before it or after the commit)
        }
        // A designer record's call also removes the header rows; the engine's save-as keeps its own.
        if (recid != "0") DeleteIviewRows(ivName);
        throw Exception(message);
    }
    Trace("CreateIview module ends");
    // Success gives an empty text; a failure leaves by exception, unlike in CreateIviewXML, where
    // the returned text is the error.
    return "";
}

std::string TCreateIview::CreateIviewXML(const std::string& ivName, const std::string& ivCap,
                                         const std::string& sqltext, const std::string& paramtext,
                                         const std::string& defPage) {
    Trace("CreateIviewXML module starts");
    std::string result;
    try {
        LoadIViewPropsXML();
        iViewName = ivName;
        iViewCap = ivCap;
        if (CheckIviewExists(ivName)) {
            // The stored document is extended, not rebuilt: the Add steps below skip nodes that
            // exist, apart from name, caption and SQL text, which are refreshed.
            vxml = Qopro->GetStructure("iviews", ivName, ivCap, "");
            wNewIview = false;
        } else {
            vxml = TXMLDocument::FromXML("<root></root>");
            wNewIview = true;
        }
        venode = vxml.DocumentElement();
        AddIviewNode();
        AddCompNode();
        // AddSqlNode also loads the statement into vxds, which ExecuteIviewSQL reads two steps
        // later; AddColumnNodes in turn needs the columns found there.
        AddSqlNode(sqltext);
        AddParamNodes(paramtext);
        ExecuteIviewSQL(paramtext);
        AddColumnNodes();
        SaveIview(defPage);
    } catch (const std::exception& e) {
        // The exception ends here, so the caller has to test the returned text to notice a
        // failure.
        result = e.what();
        Log("CreateIviewXML", result);
        Trace(Qopro->dbm->gf->Qop_logstr + "\\" + kUnit + "\\CreateIviewXML - " + result);
    }
    Trace("CreateIviewXML module ends");
    return result;
}

// ---- the SQL

std::string TCreateIview::ChangeSQLForDynamicFilter(const std::string& sql) {
    Trace("ChangeSQLForDynamicFilter module starts");
    if (sql.empty()) return sql;
    std::string text = sql;
    for (;;) {
        // The search runs on a lower-cased copy and the cut is made in the original, so the rest
        // of the SQL keeps its case. In "a {dynamicfilter} b" the braces are at 3 and 17; 15
        // characters are erased from offset 2, which leaves "a  b". Each pass removes one
        // placeholder, so the loop ends.
        const int p = Pos("{dynamicfilter", LowerCase(text));
        if (p == 0) break;
        const int q = PosEx("}", text, p);
        if (q == 0) throw Exception("Invalid SQL");
        text.erase(static_cast<size_t>(p - 1), static_cast<size_t>(q - p + 1));
    }
    Trace("ChangeSQLForDynamicFilter module ends");
    return text;
}

std::string TCreateIview::ReplaceBraceParams(const std::string& sqltext, const std::string& paramtext) {
    if (sqltext.find('{') == std::string::npos) return sqltext;
    std::map<std::string, std::string> values;  // lower-cased token -> the value its first occurrence got
    std::string out;
    size_t i = 0;
    while (i < sqltext.size()) {
        const size_t open = sqltext.find('{', i);
        // Covers both ends of the scan: no opening brace left, or one without a closing brace. In
        // either case the remaining text is copied as it stands.
        const size_t close = open == std::string::npos ? open : sqltext.find('}', open);
        if (close == std::string::npos) {
            out.append(sqltext, i, std::string::npos);
            break;
        }
        out.append(sqltext, i, open - i);
        const std::string token = sqltext.substr(open, close - open + 1);
        // With the item dept~c~10, "d = {dept}" becomes "d = 10". The token is looked up once and
        // reused in whatever case it comes back, so the spelling of its first occurrence decides,
        // because FindParamValue compares the name exactly.
        auto [it, fresh] = values.try_emplace(LowerCase(token));
        if (fresh) it->second = FindParamValue(paramtext, Trim(token.substr(1, token.size() - 2)));
        out += it->second;
        // Scanning goes on behind the token in the source text, so a brace inside an inserted
        // value is not replaced again.
        i = close + 1;
    }
    return out;
}

std::string TCreateIview::FindParamValue(const std::string& paramtext, const std::string& name) {
    const TStringList items = StrictList(paramtext);
    static const TGeneralFunctions g;  // its field splitter only
    // An item reads name~type~value, so dept~c~10 answers 10 for dept. The first item with the
    // name wins, and a name that isn't listed gives an empty text.
    for (int i = 0; i < items.Count(); ++i)
        if (g.GetNthString(items[i], 1, '~') == name) return g.GetNthString(items[i], 3, '~');
    return "";
}

void TCreateIview::ExecuteIviewSQL(const std::string& paramtext) {
    Trace("ExecuteIviewSQL module starts");
    try {
        // The dynamic filter is cut out first; left in, its braces would be taken for a parameter
        // name by the next step.
        std::string sql = ChangeSQLForDynamicFilter(vxds->CDS->CommandText());
        sql = ReplaceBraceParams(sql, paramtext);
        vxds->CDS->SetCommandText(sql);
        // Turns dept~c~10 into dept=c=10, so that items written with "~" and items written as
        // dept=c can be split the same way below.
        const TStringList entries = StrictList(StringReplace(paramtext, "~", "=", rfReplaceAll));
        const TGeneralFunctions& g = *Qopro->dbm->gf;
        TParams& params = vxds->CDS->Params();
        for (int i = 0; i < params.Count(); ++i) {
            for (int k = 0; k < entries.Count(); ++k) {
                const std::string entry = entries[k];
                const int eq = Pos("=", entry);
                // Names are compared ignoring case, and the first entry that fits sets the type. A
                // parameter without an entry keeps the type it has.
                if (!SameText(eq > 0 ? Copy(entry, 1, eq - 1) : entry, params[i].Name)) continue;
                std::string type = LowerCase(g.GetNthString(entry, 2, '='));
                if (type.empty()) type = "c";
                // An empty value of the item's type: only the type matters, the statement is not run.
                params[i].DataType = type == "n" ? TF::ftFloat : type == "d" ? TF::ftDateTime : TF::ftString;
                params[i].SetAsString("");
                break;
            }
        }
        // Described, never run: the columns are learned without reading or changing anything.
        if (!g.WebAppConXML.IsEmpty() && !Qopro->dbm->webAppCon.empty()) {
            // With a web application connection set, the statement is described on that database,
            // through a manager and dataset that live for this block alone. The parameters are
            // copied over because their types were set on vxds.
            std::unique_ptr<TDBManager> target = Qopro->GetDBM(Qopro->dbm->webAppCon);
            std::unique_ptr<TXDS> d(target->GetXDS(nullptr));
            d->setbuffered(true);
            d->CDS->SetCommandText(sql);
            d->CDS->Params() = vxds->CDS->Params();
            d->describe();
            columns_.clear();
            for (int c = 0; c < d->Query()->FieldCount(); ++c) columns_.push_back(d->Query()->FieldColumn(c));
            d->close();
        } else {
            vxds->describe();
            // The list is emptied before it is filled, in both branches, so that columns of an
            // earlier statement don't remain in it.
            columns_.clear();
            for (int c = 0; c < vxds->Query()->FieldCount(); ++c)
                columns_.push_back(vxds->Query()->FieldColumn(c));
        }
    } catch (const std::exception& e) {
        Log("ExecuteIviewSQL", e.what());
        Trace(e.what());
        // Passed on unchanged, so the calling entry point decides whether it becomes an exception
        // or a returned text.
        throw;
    }
    Trace("ExecuteIviewSQL module ends");
}

// ---- definition nodes

void TCreateIview::LoadIViewPropsXML() {
    Trace("LoadIViewPropsXML module starts");
    TiViewXML t;
    pxml = t.ConstructXML();
    // penode is a handle into pxml and is what AddDefProps searches.
    penode = pxml.DocumentElement();
    Trace("LoadIViewPropsXML module ends");
}

void TCreateIview::AddDefProps(const std::string& kind, TXMLNode node) {
    Trace("AddDefProps module starts");
    // A kind without a section in the defaults adds nothing. Names and texts are copied,
    // attributes are not. Elements are added without a look at what the node holds, so this
    // belongs on a new node, before its own values are set; a second call would double the
    // properties.
    const TXMLNode cat = penode.FindNode(kind);
    if (!cat) return;
    for (const TXMLNode& p : cat.ChildElements()) node.AddChild(p.NodeName()).SetText(p.Text());
    Trace("AddDefProps module ends");
}

void TCreateIview::AddIviewNode() {
    Trace("AddIviewNode module starts");
    TXMLNode iview = venode.FindNode("iview");
    // The defaults and the fixed starting values go into a new node alone, so settings changed
    // later in a stored iview survive. Name and caption below are set on both paths.
    if (!iview) {
        iview = venode.AddChild("iview");
        AddDefProps("iview", iview);
        iview.SetAttribute("cat", "iview");
        iview.SetAttribute("parrange", "1");
        SetCode(iview, viewcode::kViewReportHeading1, iViewName);
        SetCode(iview, viewcode::kViewDblClick, "select row");
    }
    SetCode(iview, viewcode::kViewName, iViewName);
    SetCode(iview, viewcode::kViewCaption, iViewCap);
    Trace("AddIviewNode module ends");
}

void TCreateIview::AddCompNode() {
    Trace("AddCompNode module starts");
    // An existing comps node is left alone, with whatever buttons it holds by now.
    if (!venode.FindNode("comps")) {
        TXMLNode comps = venode.AddChild("comps");
        comps.SetAttribute("cat", "comps");
        comps.SetAttribute("LocalNum", "9");
        defualtbtnadd(comps);
    }
    Trace("AddCompNode module ends");
}

void TCreateIview::defualtbtnadd(TXMLNode comps) {
    Trace("defualtbtnadd module starts");
    comps.SetAttribute("btn", "6");
    struct Button {
        const char* hint;
        const char* img;
        const char* task;
    };
    static const Button kButtons[] = {
        {"Print", "print.bmp", "print"},
        {"Preview", "preveiw.bmp", "preview"},
        {"Page Setup / Printer Setting", "printersetting.bmp", "printersetting"},
        {"View", "view.bmp", "view"},
        {"Find", "find.bmp", "find"},
        {"Tasks", "tasks.bmp", "tasks"}};
    int n = 0;
    for (const Button& b : kButtons) {
        // The number is raised before the name is formed, so the elements run from btn1 to btn6 in
        // the order of the table.
        TXMLNode e = comps.AddChild("btn" + IntToStr(++n));
        const std::pair<const char*, const char*> attrs[] = {
            {"caption", ""},       {"hint", b.hint},
            {"img", b.img},        {"position", "Left"},
            {"flat", "true"},      {"sname", ""},
            {"container", ""},     {"action", ""},
            {"task", b.task},      {"def", "right"},
            {"cat", "btn"},        {"parent", "btnPanel"},
            {"tlhw", "7,1,20,20"}, {"font", "Tahoma,8,clWindowText,ffff"}};
        for (const auto& [k, v] : attrs) e.SetAttribute(k, v);
    }
    // The title text is a child of comps like the buttons, so StoreDefaultButtons writes a row for
    // it too, after the six buttons.
    TXMLNode head = comps.AddChild("x__head");
    const std::pair<const char*, std::string> attrs[] = {{"caption", iViewCap},
                                                         {"cat", "txt"},
                                                         {"parent", "pnlButton"},
                                                         {"align", "none"},
                                                         {"def", "left"},
                                                         {"tlhw", "7,5,24,75"},
                                                         {"font", "Tahoma,12,clWindowText,tfff"}};
    for (const auto& [k, v] : attrs) head.SetAttribute(k, v);
}

void TCreateIview::AddSqlNode(const std::string& sqltext) {
    Trace("AddSqlNode module starts");
    TXMLNode row = venode.FindNode("row1");
    // The query name and type set here are the same Task1 and reportsql by which the designer rows
    // are looked up, so the two places must change together.
    if (!row) {
        row = venode.AddChild("row1");
        row.SetAttribute("cat", "sql");
        AddDefProps("sql", row);
        SetCode(row, viewcode::kSqlQueryName, "Task1");
        SetCode(row, viewcode::kSqlType, "reportsql");
    }
    // A stored query element without its text element gets one.
    TXMLNode a2 = row.GetOrAddChild(viewcode::kSqlText);
    // Old lines are dropped first, or a shorter text would keep the tail of the longer one. The
    // text is then stored by line: "select a" and "from t" become l0 and l1.
    a2.ClearChildNodes();
    TStringList lines;
    lines.SetText(sqltext);
    for (int i = 0; i < lines.Count(); ++i) a2.AddChild(Concat("l", IntToStr(i))).SetText(lines[i]);
    // Leaves the raw statement in vxds for ExecuteIviewSQL. This also closes the dataset, so no
    // list may still be read from vxds at this point.
    vxds->close();
    vxds->setbuffered(true);
    vxds->CDS->SetCommandText(sqltext);
    Trace("AddSqlNode module ends");
}

// A parameter node of the first query under the view's node, at place `ord`, typed by `type` ("n" numeric,
// "d" date/time, anything else character), entered by the user.
TXMLNode TCreateIview::AddParamNode(const std::string& name, int ord, const std::string& type) {
    // The type is compared in lower case; both callers convert it first, since "N" would fall
    // through to character.
    TXMLNode p = venode.AddChild(name);
    AddDefProps("params", p);
    p.SetAttribute("cat", "params");
    p.SetAttribute("ord", IntToStr(ord));
    SetCode(p, viewcode::kParamQueryName, "Task1");
    SetCode(p, viewcode::kParamName, name);
    SetCode(p, viewcode::kParamCaption, name);
    SetCode(p, viewcode::kParamDataType, type == "n" ? "Numeric" : type == "d" ? "Date/Time" : "Character");
    SetCode(p, viewcode::kParamModeOfEntry, "Accept");
    return p;
}

void TCreateIview::AddParamNodes(const std::string& paramtext) {
    Trace("AddParamNodes module starts");
    ParamList.SetCommaText(paramtext);
    for (int i = 0; i < ParamList.Count(); ++i) {
        const std::string entry = ParamList[i];
        // The entry dept=n gives the name dept and the type n. An entry without "=" is all name,
        // and its empty type makes a character parameter.
        const int eq = Pos("=", entry);
        const std::string name = eq > 0 ? Copy(entry, 1, eq - 1) : entry;
        const std::string type = eq > 0 ? LowerCase(Copy(entry, eq + 1)) : std::string();
        if (venode.FindNode(name)) continue;
        Trace("Adding param " + name);
        // The place comes from the position in the list and not from a count of new nodes: if b of
        // a, b, c is stored already, c still gets 3.
        AddParamNode(name, i + 1, type);
    }
    Trace("AddParamNodes module ends");
}

// The definition node of a result column of the query: its task, names and kind, numbers right-aligned.
TXMLNode TCreateIview::AddQueryColumnNode(const std::string& name, TFieldType kind) {
    Trace("Adding node for column " + name);
    TXMLNode col = venode.AddChild(name);
    col.SetAttribute("cat", "querycol");
    // The defaults come first, so that the values set below go on top of them. A column that isn't
    // numeric keeps the default alignment.
    AddDefProps("querycol", col);
    const std::string type = ResultColumnType(kind);
    if (type == "Numeric") SetCode(col, viewcode::kColumnAlignment, "Right");
    SetCode(col, viewcode::kColumnQueryName, "Task1");
    SetCode(col, viewcode::kColumnName, name);
    SetCode(col, viewcode::kColumnHeading, name);
    SetCode(col, viewcode::kColumnDataType, type);
    return col;
}

void TCreateIview::AddColumnNodes() {
    Trace("AddColumnNodes module starts");
    for (const db::Column& c : columns_) {
        const std::string name = LowerCase(c.name);
        // Columns and parameters are children of the same root, so a name found there is skipped
        // whichever of the two it belongs to; parameters were added earlier.
        if (venode.FindNode(name)) continue;
        AddQueryColumnNode(name, c.type);
    }
    Trace("AddColumnNodes module ends");
}

// ---- the XML path

void TCreateIview::StoreDependencies() {
    Trace("StoreDependencies module starts");
    // The lookup is passed in as a function, so the helper finds a parameter by the same rule as
    // this class.
    RecordParamDependencies(*Qopro, venode, [this](const std::string& name) { return FindParamNode(name); });
    Trace("StoreDependencies module ends");
}

TXMLNode TCreateIview::FindParamNode(const std::string& name) {
    Trace("FindParamNode module starts");
    TXMLNode found;
    for (const TXMLNode& c : venode.ChildElements())
        if (SameText(c.NodeName(), name)) found = c;
    Trace("FindParamNode module ends");
    return found;
}

void TCreateIview::SaveIview(const std::string& defPage) {
    Trace("SaveIview module starts");
    // Comes before SetStructure, so that whatever it changes under venode is stored with the
    // document.
    StoreDependencies();
    Qopro->SetStructure("iviews", iViewName, iViewCap, vxml, false);
    // Access rows and the page are made for a new iview alone; saving an existing one again leaves
    // its rights and its page alone.
    if (wNewIview) {
        SavetoUserAccess();
        const std::string d = LowerCase(defPage);
        if (d == "t" || d == "true") CreatePageXML();
    }
    Trace("Inserting data into iview related tables starts");
    // Filled from the same nodes that were just stored, for new and existing iviews alike.
    TIViewTables tables(Qopro);
    tables.enode = venode;
    tables.InsertIntoIViewTables();
    Trace("Inserting data into iview related tables ends");
    Trace("SaveIview module ends");
}

void TCreateIview::SavetoUserAccess() {
    Trace("SavetoUserAccess module starts");
    std::unique_ptr<TXDS> d = defsql::NewBufferedXDS(*Qopro);
    defsql::InsertRoleAccessRows(*Qopro, *d, iViewName, "i", kUnit);
    Trace("SavetoUserAccess module ends");
}

bool TCreateIview::CheckIviewExists(const std::string& name) {
    Trace("CheckIviewExists module starts");
    // Looks among the stored definitions. IviewExists asks the designer table instead, so the two
    // can answer differently for the same name.
    const bool found = defsql::HasRows(*Qopro, "select name from iviews where name=" + QuotedStr(name));
    Trace("CheckIviewExists module ends");
    return found;
}

void TCreateIview::CreatePageXML() {
    Trace("CreatePageXML module starts");
    TAutoPageCreate page;
    // Qop and the other fields must be in place before SavePageXML; the page it writes is named
    // PageIv plus the iview's name.
    page.Qop = Qopro;
    page.stype = "iview";
    page.name = iViewName;
    page.caption = iViewCap;
    page.SavePageXML();
    Trace("CreatePageXML module ends");
}

// ---- designer rows: header, SQL, parameters

bool TCreateIview::IviewExists(const std::string& name) {
    bool found = false;
    Framed("IviewExists", "IviewExists module begins", "IviewExists module ends", [&] {
        // Assumes a new iview until a row is found, so a result left by an earlier call can't leak
        // in. IviewMainid is set only when there is a row, and is to be read only then.
        wNewIview = true;
        Query(*vxds, "select dez_iviewmainid, iname from dez_iviewmain where " + Quoted("iname", name));
        if (!vxds->isempty()) {
            IviewMainid = StrToFloat(Field(*vxds, "dez_iviewmainid"));
            wNewIview = false;
            found = true;
        }
        vxds->close();
    });
    return found;
}

void TCreateIview::StoreIviewDetails() {
    Framed("StoreIviewDetails", "StoreIviewDetails module starts", "StoreIviewDetails module ends", [&] {
        if (IviewExists(iViewName)) {
            // For an iview the designer already knows, the caption and the time of change are
            // written and the other header columns keep what was set in the designer. The row is
            // addressed by the id that IviewExists has just read.
            cxds->Submit("CAPTION", iViewCap, "c");
            cxds->Submit("modifiedon", DateTimeToStr(Qopro->dbm->GetServerDateTime()), "d");
            cxds->AddOrEdit("dez_iviewmain", "dez_iviewmainid = " + FormatFloat("0", IviewMainid));
            // Leaves the work function alone; Framed still writes its end line.
            return;
        }
        // A new header takes its values from the node, so the node with its defaults has to be
        // built first.
        AddIviewNode();
        const TXMLNode iview = venode.FindNode("iview");
        cxds->close();
        cxds->Submit("INAME", iViewName, "c");
        cxds->Submit("CAPTION", iViewCap, "c");
        cxds->Submit("STYPE", "iview", "c");
        for (const HeaderColumn& c : kHeader) {
            if (!c.code) {
                cxds->Submit(c.column, iview.FindNode(viewcode::kViewLoadTStruct).Attribute("ptable"),
                             c.type);
                continue;
            }
            const TXMLNode p = iview.FindNode(c.code);
            // A missing optional property leaves its column out of the statement, which differs
            // from writing an empty value.
            if (!p && c.presence == 'p') continue;
            if (!p && c.presence == 'F') {
                cxds->Submit(c.column, "F", c.type);
                continue;
            }
            const std::string v = Code(iview, c.code);
            // Flags are turned into T or F and texts go in as they are. An 'r' code that is
            // missing fails here, inside Code.
            cxds->Submit(c.column, c.conv == 'f' ? YesNo(v) : v, c.type);
        }
        const std::string parrange = Trim(iview.Attribute("parrange"));
        cxds->Submit("parrange", parrange.empty() ? "1" : parrange, "n");
        if (const TXMLNode p = iview.FindNode(viewcode::kViewViewType))
            cxds->Submit("ViewType", p.Text(), "c");
        if (const TXMLNode p = iview.FindNode(viewcode::kViewCachingType))
            cxds->Submit("Caching_Type", p.Text(), "c");
        // The page size shares its code with the open form: only a whole number (or nothing) is one.
        if (const TXMLNode p = iview.FindNode(viewcode::kViewPageSize);
            p && (p.Text().empty() || IsWholeNumber(Trim(p.Text()))))
            cxds->Submit("Page_Size", Trim(p.Text()), "n");
        SubmitBookkeeping(*cxds, "dez_iviewmainid");
        cxds->AddOrEdit("dez_iviewmain", Quoted("INAME", iViewName));
    });
}

bool TCreateIview::SqlExists() {
    bool found = false;
    Framed("SqlExists", "SqlExists module begins", "SqlExists module ends", [&] {
        // A query row is identified by iview, task and type. StoreSqlDetails writes with the same
        // three conditions, so a row found here is the one it updates.
        Query(*vxds, "select dez_iviewsqlid from dez_iviewsql where " + Quoted("INAME", iViewName) +
                         " and TASK = 'Task1' and TYPE = 'reportsql'");
        if (!vxds->isempty()) {
            Iviewsqld = StrToFloat(Field(*vxds, "dez_iviewsqlid"));
            found = true;
        }
        vxds->close();
    });
    return found;
}

void TCreateIview::StoreSqlDetails(const std::string& sqltext) {
    Framed("StoreSqlDetails", "StoreSqlDetails module starts", "StoreSqlDetails module ends", [&] {
        const std::string where = Quoted("INAME", iViewName) + " and TASK = 'Task1' and TYPE = 'reportsql'";
        // Starts cxds afresh, since the steps before used it to write other rows.
        cxds->ClearEdit();
        cxds->close();
        // An existing row gets the new SQL, the user and the time, and nothing else. AddSqlNode is
        // not called on this branch, so it doesn't load vxds either; CreateIview does that itself.
        if (SqlExists()) {
            cxds->Submit("SCRIPTTEXT", sqltext, "c");
            cxds->Submit("username", Qopro->dbm->gf->username, "c");
            cxds->Submit("modifiedon", DateTimeToStr(Qopro->dbm->GetServerDateTime()), "d");
        } else {
            AddSqlNode(sqltext);
            const TXMLNode row = venode.FindNode("row1");
            const TXMLNode a2 = row.FindNode(viewcode::kSqlText);
            std::string script;
            // The lines are joined again with a line break after each, the last one included: l0
            // "select a" and l1 "from t" give "select a\r\nfrom t\r\n". A text held directly in
            // the element is taken whole.
            if (a2 && a2.FindNode("l0")) {
                for (const TXMLNode& l : a2.ChildElements()) script += l.Text() + "\r\n";
            } else {
                script = Code(row, viewcode::kSqlText);
            }
            cxds->Submit("INAME", iViewName, "c");
            cxds->Submit("SNAME", row.NodeName(), "c");
            cxds->Submit("STYPE", "iview", "c");
            cxds->Submit("ORDNO", "1", "n");
            cxds->Submit("SCRIPTTEXT", script, "c");
            cxds->Submit("CAT", row.Attribute("cat"), "c");
            cxds->Submit("TYPE", Code(row, viewcode::kSqlType), "c");
            cxds->Submit("TASK", Code(row, viewcode::kSqlQueryName), "c");
            cxds->Submit("BLOBNO", "1", "n");
            cxds->Submit("RELATION_FIELD", Code(row, viewcode::kSqlRelationField), "c");
            SubmitBookkeeping(*cxds, "dez_iviewsqlid");
        }
        cxds->AddOrEdit("dez_iviewsql", where);
        cxds->close();
    });
}

void TCreateIview::LoadParams() {
    Framed("LoadParams", "LoadParams module begins", "LoadParams module ends", [&] {
        // The highest number is read first because both queries use vxds, and the second must stay
        // open: StoreParams and RemoveDeletedParams walk its rows.
        RecCount = HighestOrdno(*vxds, "dez_iviewparams", iViewName);
        Query(*vxds, "select dez_iviewparamsid,pname,query_name from  dez_iviewparams where " +
                         Quoted("INAME", iViewName));
    });
}

void TCreateIview::StoreParams(const std::string& paramtext) {
    Framed("StoreParams", "StoreParams module starts", "StoreParams module ends", [&] {
        LoadParams();
        ParamList = StrictList(paramtext);
        const TGeneralFunctions& g = *Qopro->dbm->gf;
        int counter = 0;
        for (int i = 0; i < ParamList.Count(); ++i) {
            const std::string item = ParamList[i];
            const std::string name = g.GetNthString(item, 1, '~');
            bool exists = false;
            // The stored rows are walked from the start for each item, up to the first match.
            for (vxds->first(); !vxds->eof() && !exists; vxds->next())
                exists =
                    SameText(Field(*vxds, "pname"), name) && SameText(Field(*vxds, "query_name"), "Task1");
            // A stored parameter is left as it is, even if the item now gives another type or
            // value.
            if (exists) continue;
            ++counter;
            const std::string type = LowerCase(g.GetNthString(item, 2, '~'));
            const std::string value = g.GetNthString(item, 3, '~');
            Trace("Adding param " + name);
            // New parameters are numbered behind the stored ones: with 4 as the highest ordno and
            // a, b, c given, of which b is stored, a gets 5 and c gets 6.
            TXMLNode p = AddParamNode(name, RecCount + counter, type);
            SetCode(p, viewcode::kParamValue, value);
            StoreParamDetails(p);
        }
        // Walks the rows that LoadParams read, so it must run while vxds still holds them.
        RemoveDeletedParams(paramtext);
    });
}

void TCreateIview::StoreParamDetails(TXMLNode node) {
    Framed("StoreParamDetails", "StoreParamDetails module begins", "StoreParamDetails module ends", [&] {
        const std::string dtype = Code(node, viewcode::kParamDataType);
        const TXMLNode a15 = node.FindNode(viewcode::kParamDependencies);
        // Both levels may be absent; deps is then null and DEPS is stored empty.
        const TXMLNode deps = a15 ? a15.FindNode("s") : TXMLNode();
        std::string picklist;
        // Pairs are packed into one text: entries with ci 1, cn a and ci 2, cn b give
        // "1~a@#2~b@#", so each pair ends with the mark, the last one too.
        if (const TXMLNode a16 = node.FindNode(viewcode::kParamPickList))
            for (const TXMLNode& l : a16.ChildElements())
                picklist += l.Attribute("ci") + "~" + l.Attribute("cn") + "@#";
        cxds->ClearEdit();
        cxds->Submit("INAME", iViewName, "c");
        cxds->Submit("STYPE", "iview", "c");
        cxds->Submit("PNAME", Code(node, viewcode::kParamName), "c");
        cxds->Submit("PCAPTION", Code(node, viewcode::kParamCaption), "c");
        // Whatever is neither "Character" nor "Date/Time" is stored as numeric.
        cxds->Submit("DTYPE", dtype == "Character" ? "C" : dtype == "Date/Time" ? "D" : "N", "c");
        cxds->Submit("SUGGESTIVE", YesNo(node.FindNode(viewcode::kParamExpression).Attribute("sugg")), "c");
        cxds->Submit("EXP", Code(node, viewcode::kParamExpression), "c");
        cxds->Submit("VAL_EXP", Code(node, viewcode::kParamValidateExpression), "c");
        cxds->Submit("HIDDEN", YesNo(Code(node, viewcode::kParamHidden)), "c");
        cxds->Submit("DECIMALS", Code(node, viewcode::kParamDecimals), "n");
        cxds->Submit("PVALUE", Code(node, viewcode::kParamValue), "c");
        cxds->Submit("MOE", Code(node, viewcode::kParamModeOfEntry), "c");
        cxds->Submit("SCRIPTTEXT", Code(node, viewcode::kParamSqlName), "c");
        cxds->Submit("BLOBNO", "1", "n");
        // The place goes into two columns; LoadParams later takes its maximum from ordno, so that
        // one must be filled for the numbering to go on.
        cxds->Submit("PORD", node.Attribute("ord"), "n");
        cxds->Submit("ordno", node.Attribute("ord"), "n");
        cxds->Submit("isqueryparam", "T", "c");
        cxds->Submit("pixelwidth", "325", "n");
        cxds->Submit("DEPS", deps ? deps.Text() : std::string(), "c");
        cxds->Submit("MULTISELECT", YesNo(Code(node, viewcode::kParamMultiSelect)), "c");
        cxds->Submit("DYNAMIC_PARAM", YesNo(Code(node, viewcode::kParamDynamicParam)), "c");
        cxds->Submit("QUERY_NAME", Code(node, viewcode::kParamQueryName), "c");
        cxds->Submit("SAVE_VALUE", YesNo(Code(node, viewcode::kParamSaveValue)), "c");
        if (const TXMLNode p = node.FindNode(viewcode::kParamWidth))
            cxds->Submit("PARAM_WIDTH", p.Text(), "n");
        const TXMLNode a68 = node.FindNode(viewcode::kParamClearCache);
        cxds->Submit("clrcache", a68 ? YesNo(a68.Text()) : "F", "c");
        cxds->Submit("Picklist_cols", picklist, "c");
        SubmitBookkeeping(*cxds, "dez_iviewparamsid");
        // The key includes the query name, so a parameter of the same name under another query is
        // not overwritten.
        cxds->AddOrEdit("dez_iviewparams", Quoted("INAME", iViewName) + " and " +
                                               Quoted("PNAME", Code(node, viewcode::kParamName)) +
                                               " and query_name = 'Task1'");
        cxds->close();
    });
}

void TCreateIview::RemoveDeletedParams(const std::string& paramtext) {
    Framed("RemoveDeletedParams", "RemoveDeletedParams module begins", "RemoveDeletedParams module ends",
           [&] {
               // Normalised as in ExecuteIviewSQL, so that the name is what stands before the
               // first "=".
               const TStringList items = StrictList(StringReplace(paramtext, "~", "=", rfReplaceAll));
               for (vxds->first(); !vxds->eof(); vxds->next()) {
                   // Rows of other queries are outside this SQL text and stay.
                   if (Field(*vxds, "query_name") != "Task1") continue;
                   const std::string pname = Field(*vxds, "pname");
                   bool named = false;
                   for (int i = 0; i < items.Count() && !named; ++i) {
                       const int eq = Pos("=", items[i]);
                       named = SameText(eq > 0 ? Copy(items[i], 1, eq - 1) : items[i], pname);
                   }
                   if (named) continue;
                   // Rows marked 'F' in isqueryparam are kept although the list doesn't name them.
                   // So are rows with null there, because a comparison with null is not true in
                   // SQL.
                   Qopro->ExecSQL("delete from dez_iviewparams where " + Quoted("INAME", iViewName) +
                                      " and " + Quoted("PNAME", pname) +
                                      " and query_name = 'Task1' and isqueryparam <> 'F'",
                                  "", "", false);
               }
           });
}

// ---- designer rows: columns, buttons, components, subtotals

void TCreateIview::LoadColumns() {
    Framed("LoadColumns", "LoadColumns module begins", "LoadColumns module ends", [&] {
        // The same pattern as LoadParams, on qxds: the maximum first, then the list that stays
        // open for StoreQueryCols and RemoveDeletedCols. vxds is not used here because it holds
        // the described statement.
        RecCount = HighestOrdno(*qxds, "dez_iviewcols", iViewName);
        Query(*qxds, "select dez_iviewcolsid,F_NAME,query_name from  dez_iviewcols where " +
                         Quoted("INAME", iViewName));
    });
}

void TCreateIview::StoreQueryCols() {
    Framed("StoreQueryCols", "StoreQueryCols module begins", "StoreQueryCols module ends", [&] {
        LoadColumns();
        int counter = 0;
        for (const db::Column& c : columns_) {
            const std::string name = LowerCase(c.name);
            bool exists = false;
            for (qxds->first(); !qxds->eof() && !exists; qxds->next())
                exists =
                    SameText(Field(*qxds, "F_NAME"), name) && SameText(Field(*qxds, "query_name"), "Task1");
            // A column stored before keeps its heading, width and other settings; a changed type
            // in the SQL doesn't reach its row.
            if (exists) continue;
            ++counter;
            // The node is built just to supply the row with defaults. If the highest ordno is 3
            // and two columns are new, they get 4 and 5 in the order of the SQL.
            StoreColDetails(AddQueryColumnNode(name, c.type), RecCount + counter);
        }
        // Comes last and compares the rows read at the start with the columns of the statement.
        RemoveDeletedCols();
    });
}

void TCreateIview::StoreColDetails(TXMLNode node, int ordno) {
    Framed("StoreColDetails", "StoreColDetails module begins", nullptr, [&] {
        const std::string cat = node.Attribute("cat");
        // Nodes of other categories have no column properties, so Code would throw on them below;
        // they are passed over without an error.
        if (cat != "querycol" && cat != "column") return;
        const std::string dtype = Code(node, viewcode::kColumnDataType);
        std::string cellfont;
        // Packed like the pick list of a parameter, text and style joined by "~" and closed by
        // "@#"; without the property the column is stored empty.
        if (const TXMLNode a22 = node.FindNode(viewcode::kColumnCellFont))
            for (const TXMLNode& s : a22.ChildElements())
                cellfont += s.Text() + "~" + s.Attribute("textstyle") + "@#";
        TXDS& d = *cxds;
        d.ClearEdit();
        d.Submit("INAME", iViewName, "c");
        d.Submit("STYPE", "iview", "c");
        d.Submit("ICAPTION", iViewCap, "c");
        d.Submit("F_NAME", Code(node, viewcode::kColumnName), "c");
        d.Submit("F_CAPTION", Code(node, viewcode::kColumnHeading), "c");
        d.Submit("DECIMALS", Code(node, viewcode::kColumnDecimals), "n");
        d.Submit("DATATYPE", dtype == "Date/Time" ? "D" : dtype == "Character" ? "C" : "N", "c");
        d.Submit("HIDDEN", YesNo(Code(node, viewcode::kColumnHidden)), "c");
        d.Submit("EXPRESSION", Code(node, viewcode::kColumnExpression), "c");
        d.Submit("RUNNING_TOTAL", YesNo(Code(node, viewcode::kColumnRunningTotal)), "c");
        d.Submit("DISPLAY_TOTAL", YesNo(Code(node, viewcode::kColumnDisplayTotal)), "c");
        d.Submit("Colcat", cat, "c");
        // The number comes from the caller, because the node itself carries no place, unlike a
        // parameter node with its ord attribute.
        d.Submit("ordno", IntToStr(ordno), "n");
        d.Submit("isquerycol", "T", "c");
        // A node of category column is not tied to a query name, so the field is written for query
        // columns alone.
        if (cat == "querycol") d.Submit("QUERY_NAME", Code(node, viewcode::kColumnQueryName), "c");
        const std::pair<const char*, const char*> flags[] = {{"NO_REPEAT", viewcode::kColumnNoRepeat},
                                                             {"APPLY_COMMA", viewcode::kColumnApplyComma},
                                                             {"SET_FACTOR", viewcode::kColumnSetFactor}};
        for (const auto& [column, code] : flags) d.Submit(column, YesNo(Code(node, code)), "c");
        d.Submit("ALIGNMENT", Code(node, viewcode::kColumnAlignment), "c");
        d.Submit("COL_SEPERATOR", YesNo(Code(node, viewcode::kColumnColSeparator)), "c");
        d.Submit("ZERO_OFF", YesNo(Code(node, viewcode::kColumnZeroOff)), "c");
        d.Submit("COMPUTE_POST", YesNo(Code(node, viewcode::kColumnComputePost)), "c");
        // Color and font start blank; the other texts come from the node's defaults.
        d.Submit("COLOR", "", "c");
        d.Submit("FONT", "", "c");
        d.Submit("COLUMN_WIDTH", Code(node, viewcode::kColumnWidth), "n");
        const std::pair<const char*, const char*> texts[] = {
            {"DISP_EXPR", viewcode::kColumnDisplayExpression},
            {"BEFORE_FILL", viewcode::kColumnBeforeFill},
            {"CLICK", viewcode::kColumnClick},
            {"DBLCLICK", viewcode::kColumnDblClick},
            {"TABLE_NAME", viewcode::kColumnTableName},
            {"SEARCH_NAME", viewcode::kColumnSearchName}};
        for (const auto& [column, code] : texts) d.Submit(column, Code(node, code), "c");
        d.Submit("GROUP_NO", Code(node, viewcode::kColumnGroupNo), "n");
        d.Submit("GROUP_HEADING", Code(node, viewcode::kColumnGroupHeading), "c");
        d.Submit("SET_CELLFONT", cellfont, "c");
        SubmitBookkeeping(d, "dez_iviewcolsid");
        // Iview, column name and query together pick the row, so running the step again updates
        // the row rather than adding a second one.
        d.AddOrEdit("dez_iviewcols", Quoted("INAME", iViewName) + " and " +
                                         Quoted("F_NAME", Code(node, viewcode::kColumnName)) +
                                         " and query_name = 'Task1'");
        d.close();
    });
}

void TCreateIview::RemoveDeletedCols() {
    Framed("RemoveDeletedCols", "RemoveDeletedCols module begins", "RemoveDeletedCols module ends", [&] {
        for (qxds->first(); !qxds->eof(); qxds->next()) {
            if (Field(*qxds, "query_name") != "Task1") continue;
            const std::string fname = Field(*qxds, "f_name");
            bool kept = false;
            // A row stays if the SQL still returns its column, compared ignoring case, since new
            // names are stored in lower case while columns_ keeps the case of the database.
            for (const db::Column& c : columns_) kept = kept || SameText(c.name, fname);
            if (kept) continue;
            // Rows marked 'F' in isquerycol, and rows with null there, are kept, as with the
            // parameters.
            Qopro->ExecSQL("delete from dez_iviewcols where " + Quoted("INAME", iViewName) + " and " +
                               Quoted("f_name", fname) + " and query_name = 'Task1' and isquerycol <> 'F'",
                           "", "", false);
        }
    });
}

void TCreateIview::StoreDefaultButtons() {
    // Called for a new iview, whose document starts empty, so this fills in the default buttons
    // that the rows below are read from.
    AddCompNode();
    const TXMLNode comps = venode.FindNode("comps");
    // The row for the bar itself is written first, then one row for each child.
    StoreCompsDetails(comps);
    Framed("StoreDefaultButtons", nullptr, "StoreDefaultButtons module ends", [&] {
        int i = 0;
        for (const TXMLNode& b : comps.ChildElements()) {
            TXDS& d = *cxds;
            d.ClearEdit();
            d.Submit("INAME", iViewName, "c");
            d.Submit("BUTTON_NAME", b.NodeName(), "c");
            d.Submit("CAPTION", b.Attribute("caption"), "c");
            d.Submit("HINT", b.Attribute("hint"), "c");
            // Numbered from 1 in document order, so the six buttons get 1 to 6 and the title text
            // gets 7.
            d.Submit("ordno", IntToStr(++i), "n");
            const std::pair<const char*, const char*> attrs[] = {
                {"IMG", "img"},       {"POSITION", "position"}, {"FLAT", "flat"},
                {"DOWN", "down"},     {"SNAME", "sname"},       {"BCONTAINER", "container"},
                {"ACTION", "action"}, {"BTASK", "task"},        {"BDEF", "def"},
                {"CAT", "cat"},       {"BPARENT", "parent"},    {"TLHW", "tlhw"},
                {"FONT", "font"},     {"BFILE", "file"},        {"BALIGN", "align"}};
            for (const auto& [column, attr] : attrs) d.Submit(column, b.Attribute(attr), "c");
            SubmitBookkeeping(d, "dez_iviewbuttonsid");
            // Iview and button name form the key, so each child of comps has a row of its own.
            d.AddOrEdit("dez_iviewbuttons",
                        Quoted("INAME", iViewName) + " and " + Quoted("BUTTON_NAME", b.NodeName()));
        }
    });
}

void TCreateIview::StoreCompsDetails(TXMLNode comps) {
    Framed("StoreCompsDetails", "StoreCompsDetails module starts", "StoreCompsDetails module ends", [&] {
        cxds->ClearEdit();
        cxds->Submit("INAME", iViewName, "c");
        cxds->Submit("LocalNum", comps.Attribute("LocalNum"), "n");
        cxds->Submit("ABTN", comps.Attribute("btn"), "n");
        cxds->Submit("VUPD", comps.Attribute("vupd"), "c");
        cxds->Submit("pnl_height", comps.Attribute("pnlheight"), "n");
        SubmitBookkeeping(*cxds, "dez_iviewcompsid");
        // The iview name alone is the key here: there is one such row per iview, while buttons
        // have one each.
        cxds->AddOrEdit("dez_iviewcomps", Quoted("INAME", iViewName));
        cxds->close();
    });
}

bool TCreateIview::SubTotalExists() {
    bool found = false;
    Framed("SubTotalExists", "SubTotalExists module begins", "SubTotalExists module ends", [&] {
        Query(*vxds, "select dez_iviewsubtotalshdrsid from dez_iviewsubtotalshdrs where " +
                         Quoted("HINAME", iViewName));
        found = !vxds->isempty();
        vxds->close();
    });
    return found;
}

void TCreateIview::StoreSubTotalDetails() {
    Framed("StoreSubTotalDetails", "Store SubTotalDetails module starts", "StoreSubTotalDetails module ends",
           [&] {
               // The subtotal header is written once. An existing one is left untouched, so
               // calling this on an update changes nothing.
               if (SubTotalExists()) return;
               TDBManager& dbm = *Qopro->dbm;
               TXDS& d = *cxds;
               // The columns are listed here rather than through SubmitBookkeeping, and the name
               // column is HINAME, not INAME as in the other designer tables.
               d.Submit("dez_iviewsubtotalshdrsid", FormatFloat("0", dbm.Gen_id(dbm.Connection)), "n");
               d.Submit("stype", "iview", "c");
               d.Submit("HINAME", iViewName, "c");
               d.Submit("Cancel", "F", "c");
               const std::string now = DateTimeToStr(dbm.GetServerDateTime());
               d.Submit("createdon", now, "d");
               d.Submit("modifiedon", now, "d");
               d.Submit("username", dbm.gf->username, "c");
               d.Submit("createdby", dbm.gf->username, "c");
               d.Submit("app_level", "1", "n");
               d.Submit("app_desc", "1", "n");
               d.AddOrEdit("dez_iviewsubtotalshdrs", Quoted("HINAME", iViewName));
               d.close();
           });
}

bool TCreateIview::CheckPageExist(const std::string& name) {
    Trace("CheckPageExist module starts");
    // The name is compared as given, so the caller passes it in full, with the PageIv in front.
    const bool found = defsql::HasRows(*Qopro, "select name from qopages where " + Quoted("name", name));
    Trace("CheckPageExist module ends");
    return found;
}

void TCreateIview::UpdatePageCaption() {
    TXMLDocument stored = Qopro->GetStructure("iviews", iViewName, iViewCap, "");
    // Both sides are lower-cased: for the iview Sales the row PageIvSales is matched as
    // pageivsales.
    Qopro->ExecSQL("update qopages set caption = " + QuotedStr(iViewCap) + " where " +
                       Qopro->dbm->gf->SQLLower + "(name) = " + QuotedStr("pageiv" + LowerCase(iViewName)),
                   "", "", false);
    // A page without a stored definition keeps it so: an empty document is not stored.
    if (!stored.IsEmpty()) Qopro->SetStructure("iviews", iViewName, iViewCap, stored, false);
}

void TCreateIview::DeleteIviewRows(const std::string& name) {
    // Called from the failure path of CreateIview after the rollback, so these deletes are not
    // undone by it.
    Qopro->ExecSQL("delete from dez_iviews where " + Quoted("name", name), "", "", false);
    Qopro->ExecSQL("delete from dez_iviewcomps where " + Quoted("iname", name), "", "", false);
}
