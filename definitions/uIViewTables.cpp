/*
 * Copies iview definitions, held as XML, into relational tables whose rows are keyed by the
 * iview's name. InsertIntoIViewTables handles the definition already in enode, while
 * UpdateIViewTables loads the definitions named in the iviews table one after another. Both delete
 * old rows first and then run WriteTables, whose steps walk the children of enode and pick theirs
 * by the "cat" attribute or by element name. The steps share enode, iname, icaption and the
 * dataset cxds, so they must run one at a time. A row is built by ClearEdit, a series of Submit
 * calls and AddOrEdit. Most failures cost one row, which is reported while the work goes on.
 */
#include "definitions/uIViewTables.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <set>

#include "definitions/uAutoPageCreate.h"
#include "models/ViewCodes.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

const char* const kUnit = "uIViewTables";

// Log-file names held by the writers of this process.
std::mutex heldMutex;
// A function-local static, so the set exists from its first use on. It has no lock of its own: a
// caller must hold heldMutex while it reads or changes the set.
std::set<std::string>& HeldLogNames() {
    static std::set<std::string> names;
    return names;
}

// ---- reading the definition

TXMLNode RequiredProp(const TXMLNode& e, const std::string& code) {
    // The exception names both the property and its element. Inside a row's try block it makes the
    // whole row fail, so calling this for a property declares it mandatory for that row.
    TXMLNode p = e.FindNode(code);
    if (!p) throw Exception("Property \"" + code + "\" is missing in \"" + e.NodeName() + "\"");
    return p;
}

// The text of a required property; one that holds elements fails.
std::string Prop(const TXMLNode& e, const std::string& code) {
    return RequiredProp(e, code).Text();
}

// Only "true", in any letter case, gives "T". Everything else, such as "yes", "1" or an empty
// text, gives "F", so a malformed flag never fails a row.
std::string YesNo(const std::string& v) {
    return LowerCase(v) == "true" ? "T" : "F";
}

// The two names are compared exactly, letter case included. Whatever does not match, an empty text
// or "character" for instance, counts as numeric and gives "N".
std::string DataTypeLetter(const std::string& v) {
    if (v == "Date/Time") return "D";
    if (v == "Character") return "C";
    return "N";
}

// One leading sign is allowed and at least one digit must follow: "50" and "-1" pass, while "",
// "+", "12.5" and "5 " do not. The size of the number is not checked, and blanks must be trimmed
// by the caller.
bool IsWholeNumber(const std::string& v) {
    size_t i = (!v.empty() && (v[0] == '-' || v[0] == '+')) ? 1 : 0;
    if (i >= v.size()) return false;
    for (; i < v.size(); ++i)
        if (v[i] < '0' || v[i] > '9') return false;
    return true;
}

// Builds one comparison of a where clause, for example INAME = 'sales' for the column INAME and
// the value sales. Callers join several with " and " to form the key that AddOrEdit receives.
std::string Key(const std::string& column, const std::string& value) {
    return column + " = " + QuotedStr(value);
}

// The header row: column, type letter, property code and rule ('t' text, 'y' yes/no), and how an absent
// property is taken ('r' required, 's' column not submitted, 'f' "F").
struct MainColumn {
    const char* column;
    const char* type;
    // Null marks the one column that does not come from a property's text;
    // InsertIntoIViewMainTable tests for it before it uses the code in a lookup.
    const char* code;
    char rule;
    // Consulted only when the property element is missing. A property that is present goes through
    // its rule whatever it holds.
    char absent;
};

// InsertIntoIViewMainTable walks this table from top to bottom, so a new header column that
// follows these rules needs only a new line here. Marking it 'r' makes the header row of every
// definition without that property fail; for a property that older definitions may lack, 's' or
// 'f' keeps the row.
const MainColumn kMainColumns[] = {
    {"HEADER1", "c", viewcode::kViewReportHeading1, 't', 'r'},
    {"HEADER2", "c", viewcode::kViewReportHeading2, 't', 'r'},
    {"HEADER3", "c", viewcode::kViewReportHeading3, 't', 'r'},
    {"FOOTER1", "c", viewcode::kViewReportFooter1, 't', 'r'},
    {"FOOTER2", "c", viewcode::kViewReportFooter2, 't', 'r'},
    {"GRAND_TOTAL", "c", viewcode::kViewGrandTotal, 'y', 'r'},
    {"DISPLAY_PARAMS", "c", viewcode::kViewDisplayParam, 'y', 'r'},
    {"LOAD_TSTRUCT", "c", viewcode::kViewLoadTStruct, 't', 'r'},
    {"pTable", "c", nullptr, 't', 'r'},
    {"TRAILING_PAGE", "n", viewcode::kViewTrailingSpace, 't', 'r'},
    {"PRINTPAGE_TOTAL", "c", viewcode::kViewPrintPageTotal, 'y', 'r'},
    {"EXPRESSION_SET", "c", viewcode::kViewExpressionSet, 't', 'r'},
    {"GROUP_FIELD", "c", viewcode::kViewGroupField, 't', 'r'},
    {"LINES_PER_PAGE", "n", viewcode::kViewLinesPerPage, 't', 'r'},
    {"FONT", "c", viewcode::kViewFont, 't', 'r'},
    {"ROW_SEPERATOR", "c", viewcode::kViewRowSeparator, 'y', 'r'},
    {"CAPTION_COLUMN", "c", viewcode::kViewCaptionColumn, 't', 'r'},
    {"FOLDER", "c", viewcode::kViewFolder, 't', 'r'},
    {"PRINTER_SETTINGS", "c", viewcode::kViewPrinterSettings, 't', 'r'},
    {"OPTION_TYPE", "c", viewcode::kViewOptionType, 't', 'r'},
    {"TOTAL_SEPERATOR", "c", viewcode::kViewTotalSeparator, 't', 'r'},
    {"DOS_GRAPHIC_MODE", "c", viewcode::kViewDosGraphicMode, 't', 'r'},
    {"LINE_SPACE", "c", viewcode::kViewLineSpace, 'y', 'r'},
    {"CONDENSED", "c", viewcode::kViewCondensed, 'y', 'r'},
    {"PAGE_FOOTER1", "c", viewcode::kViewPageFooter1, 't', 'r'},
    {"PAGE_FOOTER2", "c", viewcode::kViewPageFooter2, 't', 'r'},
    {"PAGE_FOOTER3", "c", viewcode::kViewPageFooter3, 't', 'r'},
    {"REPORT_FOOTER3", "c", viewcode::kViewReportFooter3, 't', 'r'},
    {"RECORDID_COLUMN", "n", viewcode::kViewRecordIdColumn, 't', 'r'},
    {"FILTER_EXPRESSION", "c", viewcode::kViewFilterExpression, 't', 'r'},
    {"FACTOR", "n", viewcode::kViewFactor, 't', 'r'},
    {"PRINT_LOGO", "c", viewcode::kViewPrintLogo, 'y', 'r'},
    {"HEADING_LINE_SPACE", "c", viewcode::kViewHeadingLineSpace, 'y', 'r'},
    {"DETAILS_IN_FOOTER", "c", viewcode::kViewDetailsInFooter, 'y', 'f'},
    {"HEADER_ALIGN", "c", viewcode::kViewHeaderAlign, 't', 's'},
    {"FOOTER_ALIGN", "c", viewcode::kViewFooterAlign, 't', 's'},
    {"NEXT_QUERYNAME", "c", viewcode::kViewNextQueryName, 't', 'r'},
    {"TRANSID", "c", viewcode::kViewTransId, 't', 'r'},
    {"PRINTER_NAME", "c", viewcode::kViewPrinterName, 't', 'r'},
    {"REPORT_STYLE", "c", viewcode::kViewReportStyle, 'y', 'r'},
    {"PRINT_INDEXPAGE", "c", viewcode::kViewPrintIndexPage, 'y', 'r'},
    {"HIDDEN", "c", viewcode::kViewHidden, 'y', 'r'},
    {"ABSOLUTE_CHECK", "c", viewcode::kViewAbsoluteCheck, 'y', 'r'},
    {"HEADING_COLOR", "c", viewcode::kViewHeadingColor, 't', 'r'},
    {"HEADING1_FONT", "c", viewcode::kViewHeading1Font, 't', 'r'},
    {"HEADING2_FONT", "c", viewcode::kViewHeading2Font, 't', 'r'},
    {"HEADING3_FONT", "c", viewcode::kViewHeading3Font, 't', 'r'},
    {"HEAD_ROWCOLOR", "c", viewcode::kViewHeadRowColor, 't', 'r'},
    {"HEAD_ROWFONT", "c", viewcode::kViewHeadRowFont, 't', 'r'},
    {"ODD_COLOR", "c", viewcode::kViewOddRowColor, 't', 'r'},
    {"EVEN_COLOR", "c", viewcode::kViewEvenRowColor, 't', 'r'},
    {"ROW_HEIGHT", "n", viewcode::kViewRowHeight, 't', 'r'},
    {"FIXED_ROWS", "n", viewcode::kViewFixedRows, 't', 'r'},
    {"PAPER_SIZE", "c", viewcode::kViewPaperSize, 't', 'r'},
    {"SOURCE_KEY", "c", viewcode::kViewPaperSource, 't', 'r'},
    {"ORIENTATION", "c", viewcode::kViewOrientation, 't', 'r'},
    {"NO_OF_COPIES", "n", viewcode::kViewNoOfCopies, 't', 'r'},
    {"OPEN_FORM", "c", viewcode::kViewPageSize, 't', 'r'},
    {"EXTRACT_DATA", "c", viewcode::kViewExtractData, 't', 'r'},
    {"BEFORE_FILL", "c", viewcode::kViewBeforeFill, 't', 'r'},
    {"CLICK", "c", viewcode::kViewClick, 't', 'r'},
    {"DBLCLICK", "c", viewcode::kViewDblClick, 't', 'r'},
    {"HIDE_FIRSTCOL", "c", viewcode::kViewHideFirstCol, 'y', 'r'},
    {"HIDE_COLUMN_LINES", "c", viewcode::kViewHideColumnLines, 'y', 'r'},
    {"SH_GRAPH", "c", viewcode::kViewShowGraph, 'y', 's'},
    {"FITTOPAGE", "c", viewcode::kViewFitToPage, 'y', 's'},
};

// A column row's properties after the key part: column, type, code, rule.
struct PropColumn {
    const char* column;
    const char* type;
    const char* code;
    char rule;
};

// There is no rule for absence here: each of these properties is read with Prop, so a column
// element that lacks one gets no row at all.
const PropColumn kColumnTail[] = {
    {"NO_REPEAT", "c", viewcode::kColumnNoRepeat, 'y'},
    {"APPLY_COMMA", "c", viewcode::kColumnApplyComma, 'y'},
    {"SET_FACTOR", "c", viewcode::kColumnSetFactor, 'y'},
    {"ALIGNMENT", "c", viewcode::kColumnAlignment, 't'},
    {"COL_SEPERATOR", "c", viewcode::kColumnColSeparator, 'y'},
    {"ZERO_OFF", "c", viewcode::kColumnZeroOff, 'y'},
    {"COMPUTE_POST", "c", viewcode::kColumnComputePost, 'y'},
    {"COLOR", "c", viewcode::kColumnColor, 't'},
    {"FONT", "c", viewcode::kColumnFont, 't'},
    {"COLUMN_WIDTH", "n", viewcode::kColumnWidth, 't'},
    {"DISP_EXPR", "c", viewcode::kColumnDisplayExpression, 't'},
    {"BEFORE_FILL", "c", viewcode::kColumnBeforeFill, 't'},
    {"CLICK", "c", viewcode::kColumnClick, 't'},
    {"DBLCLICK", "c", viewcode::kColumnDblClick, 't'},
    {"TABLE_NAME", "c", viewcode::kColumnTableName, 't'},
    {"SEARCH_NAME", "c", viewcode::kColumnSearchName, 't'},
    {"GROUP_NO", "n", viewcode::kColumnGroupNo, 't'},
    {"GROUP_HEADING", "c", viewcode::kColumnGroupHeading, 't'},
};

// Read the same way as kColumnTail: each property is required, and a parameter without one of them
// is reported and left out.
const PropColumn kParamTail[] = {
    {"MULTISELECT", "c", viewcode::kParamMultiSelect, 'y'},
    {"DYNAMIC_PARAM", "c", viewcode::kParamDynamicParam, 'y'},
    {"QUERY_NAME", "c", viewcode::kParamQueryName, 't'},
    {"SAVE_VALUE", "c", viewcode::kParamSaveValue, 'y'},
};

// Any rule letter other than 'y' passes the text on unchanged.
std::string ByRule(const std::string& v, char rule) {
    return rule == 'y' ? YesNo(v) : v;
}

// Each pair holds the table column first and the attribute of the button element second. The two
// often differ in name: BCONTAINER is filled from "container" and BTASK from "task".
const char* const kButtonAttributes[][2] = {
    {"IMG", "img"},       {"POSITION", "position"}, {"FLAT", "flat"},
    {"DOWN", "down"},     {"SNAME", "sname"},       {"BCONTAINER", "container"},
    {"ACTION", "action"}, {"BTASK", "task"},        {"BDEF", "def"},
    {"CAT", "cat"},       {"BPARENT", "parent"},    {"TLHW", "tlhw"},
    {"FONT", "font"},     {"BFILE", "file"},        {"BALIGN", "align"},
};

}  // namespace

// Takes three datasets so that nested work does not collide: cxds writes most rows, Sxds writes
// the parameter values of a hyperlink while its links are being walked, and ixds reads the list of
// iview names. The provider is kept as a plain pointer and is used by later calls, so it must
// outlive them. The constructor throws when no log file can be opened.
TIViewTables::TIViewTables(TQoProvider* qop) : qopro(qop) {
    cxds = qopro->dbm->GetXDS(nullptr);
    Sxds = qopro->dbm->GetXDS(nullptr);
    ixds = qopro->dbm->GetXDS(nullptr);
    ixds->setbuffered(true);
    OpenLogFile();
}

// Each close has its own try block, so one failing dataset does not keep the others open and no
// such exception leaves the destructor, which would end the process.
TIViewTables::~TIViewTables() {
    for (TXDS* d : {cxds.get(), Sxds.get(), ixds.get()}) {
        try {
            if (d) d->close();
        } catch (const std::exception&) {
        }
    }
    // Lets go of the node before the members, document_ among them, are destroyed.
    enode = TXMLNode();
    // Closing the descriptor gives up the file lock, and only then is the name taken out of the
    // set. A writer in this process that finds the name free therefore does not run into this
    // object's lock.
    if (logFd_ >= 0) {
        ::close(logFd_);
        std::lock_guard<std::mutex> lock(heldMutex);
        HeldLogNames().erase(logName_);
    }
}

// Tries one file name after another, relative to the current directory, until one can be opened,
// locked and emptied. Several writers, in this process or in others, thus each get a file of their
// own. It returns only with logFd_ and logName_ set; the other way out is the exception for an
// overlong name.
void TIViewTables::OpenLogFile() {
    std::string stem = "iviewtbl_service";
    for (int counter = 1;; ++counter) {
        const std::string name = stem + ".txt";
        // This limit is what ends the loop when no name works, for instance in a directory without
        // write permission. The names grow from 20 characters to 257 with the 116th try; the next
        // would have 260 and throws.
        if (name.size() > 259) throw EInOutError("I/O error 3: the path " + name + " was not found");
        std::string failure;
        {
            // Held over the check, the open and the insert together, so two threads cannot both
            // find the same name free. The block ends before the next name is tried.
            std::lock_guard<std::mutex> lock(heldMutex);
            if (HeldLogNames().count(name)) {
                failure = "Cannot open file \"" + name + "\". The file is in use by another writer";
            } else {
                // Opened without O_TRUNC because the file may still belong to another process; it
                // is emptied by ftruncate only once the lock is held. O_CLOEXEC keeps programs
                // started by this process from inheriting the descriptor, which would hold the
                // lock after this object has closed it.
                const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                if (fd < 0) {
                    failure = "Cannot open file \"" + name + "\". " + std::strerror(errno);
                } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                    // LOCK_NB makes flock return at once when another holder has the lock, so the
                    // constructor moves on to the next name and never waits.
                    failure = "Cannot open file \"" + name + "\". The file is in use by another writer";
                    ::close(fd);
                } else if (::ftruncate(fd, 0) != 0) {
                    // The text is built before close is called, because close may change errno.
                    failure = "Cannot open file \"" + name + "\". " + std::strerror(errno);
                    ::close(fd);
                } else {
                    logFd_ = fd;
                    logName_ = name;
                    HeldLogNames().insert(name);
                }
            }
        }
        if (logFd_ >= 0) {
            errorstr.clear();
            return;
        }
        errorstr = failure;
        // Unlike errorstr, which is cleared again below, ErrorMsg keeps the text of the last
        // failed try even when a later name succeeds. InsertIntoIViewTables clears it before it
        // starts.
        ErrorMsg = failure;
        // The counter is appended to the stem already extended, so the names run
        // iviewtbl_service.txt, iviewtbl_service1.txt, iviewtbl_service12.txt,
        // iviewtbl_service123.txt and so on.
        stem += IntToStr(counter);
        errorstr.clear();
    }
}

// Sends one failure to the error log, the trace and this object's log file; only the error log
// also gets the routine name. It leaves ErrorMsg and errorstr alone, so a caller that wants the
// failure to be visible there must set them itself.
void TIViewTables::Report(const std::string& routine, const std::string& message) {
    defsql::Log(*qopro, kUnit, routine, message);
    defsql::Trace(*qopro, message);
    if (logFd_ >= 0) {
        const std::string line = message + "\r\n";
        if (::write(logFd_, line.data(), line.size()) < 0) {
            // the error log and the trace already hold the failure
        }
    }
}

// Expects enode to be the root element of a definition, the one that carries "name" and "caption".
// Most failures are handled inside the steps, but a definition without "comps" makes the button
// step throw, and that exception passes through here to the caller.
void TIViewTables::InsertIntoIViewTables() {
    iname = enode.Attribute("name");
    icaption = enode.Attribute("caption");
    // After the call a text in ErrorMsg means that the header row failed. Failed rows of the other
    // tables are only reported and do not show up here.
    ErrorMsg.clear();
    // The steps that follow write rows only for items they find in the definition. Without the
    // delete, rows of columns, buttons or parameters since removed from it would stay.
    DeleteRecordsInIviewTables();
    WriteTables();
}

// Needs enode, iname and icaption to belong to the same definition. The button step is the one
// that can throw on purpose; when it does, the parameter, SQL and hyperlink steps after it do not
// run.
void TIViewTables::WriteTables() {
    InsertIntoIViewMainTable();
    InsertIntoIViewColsTable();
    InsertIntoIviewSubTotalsTable();
    InsertIntoIviewButtonsTable();
    InsertIntoIviewParamsTable();
    InsertIntoIviewSqlTable();
    InsertIntoIviewHyperlinksTable();
}

// The statements end in "=", so that the quoted iview name can be appended directly. Each runs in
// its own try block: a table that cannot be cleared is reported, the rest are still cleared, and
// the caller goes on to write.
void TIViewTables::DeleteRecordsInIviewTables() {
    static const char* const statements[] = {
        "delete from IVIEWMAIN WHERE INAME =",    "delete from IVIEWCOLS WHERE INAME =",
        "delete from IVIEWBUTTONS WHERE INAME =", "delete from IVIEWSUBTOTALS WHERE INAME =",
        "delete from IVIEWPARAMS  WHERE INAME =", "delete from IVIEWSQL WHERE INAME =",
        "delete from IVIEWHYPLINK WHERE INAME =", "delete from IVIEWHYPPARVAL WHERE INAME =",
    };
    for (const char* s : statements) {
        try {
            qopro->ExecSQL(s + QuotedStr(iname), "", "", false);
        } catch (const std::exception& e) {
            Report("DeleteRecordsInIviewTables", e.what());
        }
    }
}

// Rebuilds the rows of each iview named in the iviews table. One iview's failure does not stop the
// rest.
void TIViewTables::UpdateIViewTables() {
    ixds->close();
    SetStatement(*ixds, "select distinct name from iviews");
    ixds->open();
    // With no iviews stored the method ends here, having deleted and written nothing.
    if (ixds->isempty()) {
        ixds->close();
        return;
    }
    // The names are copied out and the query is closed before any definition is loaded, so no
    // result set stays open while the rows of the iviews are deleted and rewritten.
    std::vector<std::string> names;
    for (ixds->first(); !ixds->eof(); ixds->next()) names.push_back(ixds->fieldbyname("name").AsString());
    ixds->close();
    for (const std::string& name : names) {
        try {
            // Loading comes before the delete, so an iview whose definition cannot be fetched
            // keeps the rows it has. enode is taken from document_, and the two must be replaced
            // together.
            document_ = qopro->GetStructure("iviews", name, "", "");
            enode = document_.DocumentElement();
            // The rows are keyed by the name attribute inside the definition, not by the name the
            // query returned.
            iname = enode.Attribute("name");
            icaption = enode.Attribute("caption");
            DeleteRecordsInIviewTables();
            // The progress callback is optional and is skipped when none is set.
            if (pnlBtm) pnlBtm("Storing Values to " + iname + "(IView) tables");
            WriteTables();
        } catch (const std::exception& e) {
            Report("UpdateIViewTables", e.what());
            // Each failure overwrites the one before, so after the loop ErrorMsg tells only of the
            // last iview that failed here or in the header step; the log holds them all.
            ErrorMsg = e.what();
        }
    }
}

// Writes the single IVIEWMAIN row. All values are gathered within one try block, so one missing
// required property means no header row, while the other tables are still written. Unlike the row
// failures of the other steps, a failure here is also left in errorstr and ErrorMsg.
void TIViewTables::InsertIntoIViewMainTable() {
    errorstr.clear();
    try {
        const TXMLNode iview = enode.FindNode("iview");
        if (!iview) throw Exception("The iview definition has no \"iview\" element");
        cxds->ClearEdit();
        cxds->Submit("INAME", iname, "c");
        cxds->Submit("CAPTION", icaption, "c");
        for (const MainColumn& c : kMainColumns) {
            if (!c.code) {  // pTable: an attribute of the load-form property
                cxds->Submit(c.column, RequiredProp(iview, viewcode::kViewLoadTStruct).Attribute("ptable"),
                             c.type);
                continue;
            }
            const TXMLNode p = iview.FindNode(c.code);
            // A skipped column is not submitted at all, which differs from submitting an empty
            // value.
            if (!p && c.absent == 's') continue;
            if (!p && c.absent == 'f') {
                cxds->Submit(c.column, "F", c.type);
                continue;
            }
            cxds->Submit(c.column, ByRule(Prop(iview, c.code), c.rule), c.type);
        }
        const std::string parrange = Trim(iview.Attribute("parrange"));
        // An absent or blank "parrange" is stored as 1.
        cxds->Submit("parrange", parrange.empty() ? "1" : parrange, "n");
        if (const TXMLNode p = iview.FindNode(viewcode::kViewViewType))
            cxds->Submit("ViewType", p.Text(), "c");
        if (const TXMLNode p = iview.FindNode(viewcode::kViewCachingType))
            cxds->Submit("Caching_Type", p.Text(), "c");
        // The page size shares the open-form property: only a whole number is a page size.
        const std::string pageSize = Trim(Prop(iview, viewcode::kViewPageSize));
        // Three outcomes: an empty text stores 0, "50" stores 50, and a text such as "A4" leaves
        // Page_Size unsubmitted. OPEN_FORM receives the same property's text in each case.
        if (pageSize.empty())
            cxds->Submit("Page_Size", "0", "n");
        else if (IsWholeNumber(pageSize))
            cxds->Submit("Page_Size", pageSize, "n");
        cxds->AddOrEdit("IVIEWMAIN", Key("INAME", iname));
        cxds->close();
    } catch (const std::exception& e) {
        errorstr = e.what();
        ErrorMsg = e.what();
        // Drops the values gathered for the failed row, so that they cannot end up in the next row
        // written through cxds.
        cxds->ClearEdit();
        Report("InsertIntoIViewMainTable", e.what());
    }
}

// Writes one row for each child whose category is "querycol" or "column"; both kinds share one
// numbering in document order.
void TIViewTables::InsertIntoIViewColsTable() {
    int counter = 0;
    for (const TXMLNode& col : enode.ChildElements()) {
        const std::string cat = col.Attribute("cat");
        if (cat != "querycol" && cat != "column") continue;
        // Counted before the row is attempted, so a failed column leaves a gap: if the second of
        // three fails, the stored ordno values are 1 and 3. The order of the remaining columns
        // still matches the definition.
        ++counter;
        try {
            const std::string fname = Prop(col, viewcode::kColumnName);
            const std::string fcaption = Prop(col, viewcode::kColumnHeading);
            const std::string decimals = Prop(col, viewcode::kColumnDecimals);
            const std::string datatype = Prop(col, viewcode::kColumnDataType);
            const std::string expression = Prop(col, viewcode::kColumnExpression);
            const std::string running = Prop(col, viewcode::kColumnRunningTotal);
            const std::string display = Prop(col, viewcode::kColumnDisplayTotal);
            const std::string hidden = Prop(col, viewcode::kColumnHidden);
            cxds->ClearEdit();
            cxds->Submit("INAME", iname, "c");
            cxds->Submit("ICAPTION", icaption, "c");
            cxds->Submit("F_NAME", fname, "c");
            cxds->Submit("F_CAPTION", fcaption, "c");
            cxds->Submit("DECIMALS", decimals, "n");
            cxds->Submit("DATATYPE", DataTypeLetter(datatype), "c");
            cxds->Submit("HIDDEN", YesNo(hidden), "c");
            cxds->Submit("EXPRESSION", expression, "c");
            cxds->Submit("RUNNING_TOTAL", YesNo(running), "c");
            cxds->Submit("DISPLAY_TOTAL", YesNo(display), "c");
            cxds->Submit("Colcat", cat, "c");
            cxds->Submit("ordno", IntToStr(counter), "n");
            // Only a query column has to name its query. A "column" element gets no QUERY_NAME, so
            // the property may be missing there.
            if (cat == "querycol") cxds->Submit("QUERY_NAME", Prop(col, viewcode::kColumnQueryName), "c");
            for (const PropColumn& c : kColumnTail)
                cxds->Submit(c.column, ByRule(Prop(col, c.code), c.rule), c.type);
            // Packs the cell fonts into one text, each as its text, "~", its text style and "@#".
            // Two fonts A and B with the styles 1 and 2 give "A~1@#B~2@#"; a column without cell
            // fonts gets an empty text.
            std::string cellFont;
            if (const TXMLNode fonts = col.FindNode(viewcode::kColumnCellFont))
                for (const TXMLNode& f : fonts.ChildElements())
                    cellFont += f.Text() + "~" + f.Attribute("textstyle") + "@#";
            cxds->Submit("SET_CELLFONT", cellFont, "c");
            // The key is the iview and the field name, so field names must be unique within an
            // iview for each column to have its own row.
            cxds->AddOrEdit("IVIEWCOLS", Key("INAME", iname) + " and " + Key("F_NAME", fname));
            cxds->close();
        } catch (const std::exception& e) {
            cxds->ClearEdit();
            Report("InsertIntoIViewColsTable", e.what());
        }
    }
}

void TIViewTables::InsertIntoIviewSubTotalsTable() {
    int counter = 0;
    for (const TXMLNode& st : enode.ChildElements()) {
        if (st.Attribute("cat") != "subtotals") continue;
        ++counter;
        try {
            const std::string key = Prop(st, viewcode::kTotalBlockedColumn);
            // The caption nodes themselves are kept, not just their texts, because the colour is
            // stored as the attribute "fcolor" on the same element.
            const TXMLNode header = RequiredProp(st, viewcode::kTotalHeaderCaption);
            const TXMLNode footer = RequiredProp(st, viewcode::kTotalFooterCaption);
            const std::string headerText = header.Text(), footerText = footer.Text();
            const std::string caption = Prop(st, viewcode::kTotalCaptionColumn);
            const std::string order = Prop(st, viewcode::kTotalOrder);
            cxds->ClearEdit();
            cxds->Submit("INAME", iname, "c");
            cxds->Submit("KEY_COLUMN", key, "c");
            cxds->Submit("HEADER", headerText, "c");
            cxds->Submit("HEADER_COLOR", header.Attribute("fcolor"), "c");
            cxds->Submit("FOOTER", footerText, "c");
            cxds->Submit("FOOTER_COLOR", footer.Attribute("fcolor"), "c");
            cxds->Submit("CAPTION", caption, "c");
            cxds->Submit("SUBTOTAL_ORDER", order, "c");
            cxds->Submit("ordno", IntToStr(counter), "n");
            cxds->Submit("LINE_SPACE", YesNo(Prop(st, viewcode::kTotalLineSpace)), "c");
            cxds->Submit("PAGESKIP", YesNo(Prop(st, viewcode::kTotalPageSkip)), "c");
            // Read from the subtotal element itself, whereas the two flags before it are child
            // properties and required.
            cxds->Submit("Total_Ontop", YesNo(st.Attribute("totalontop")), "c");
            cxds->AddOrEdit("IVIEWSUBTOTALS", Key("INAME", iname) + " and " + Key("KEY_COLUMN", key));
            cxds->close();
        } catch (const std::exception& e) {
            cxds->ClearEdit();
            Report("InsertIntoIviewSubTotalsTable", e.what());
        }
    }
}

// The order number is the button's place among the children of "comps". A button that fails is
// reported and its number stays unused.
void TIViewTables::InsertIntoIviewButtonsTable() {
    const TXMLNode comps = enode.FindNode("comps");
    // Thrown outside the try blocks on purpose of control: it leaves this method and ends
    // WriteTables, since without "comps" there is nothing to read here.
    if (!comps) throw Exception("The iview definition " + iname + " has no \"comps\" element");
    InsertIntoIviewCompsTable(comps);
    int position = 0;
    for (const TXMLNode& b : comps.ChildElements()) {
        ++position;
        try {
            cxds->ClearEdit();
            cxds->Submit("INAME", iname, "c");
            // The element name identifies the button and is part of the row's key; the caption is
            // only a value.
            cxds->Submit("BUTTON_NAME", b.NodeName(), "c");
            cxds->Submit("CAPTION", b.Attribute("caption"), "c");
            cxds->Submit("HINT", b.Attribute("hint"), "c");
            cxds->Submit("ordno", IntToStr(position), "n");
            for (const auto& [column, attribute] : kButtonAttributes)
                cxds->Submit(column, b.Attribute(attribute), "c");
            cxds->AddOrEdit("IVIEWBUTTONS", Key("INAME", iname) + " and " + Key("BUTTON_NAME", b.NodeName()));
            cxds->close();
        } catch (const std::exception& e) {
            cxds->ClearEdit();
            Report("InsertIntoIviewButtonsTable", e.what());
        }
    }
}

// Stores the attributes of the "comps" element itself, one row per iview. It handles its own
// failures, so the buttons are written even when this row is not.
void TIViewTables::InsertIntoIviewCompsTable(const TXMLNode& comps) {
    try {
        cxds->ClearEdit();
        cxds->Submit("INAME", iname, "c");
        cxds->Submit("LocalNum", comps.Attribute("LocalNum"), "n");
        cxds->Submit("ABTN", comps.Attribute("btn"), "n");
        cxds->Submit("VUPD", comps.Attribute("vupd"), "c");
        cxds->Submit("pnl_height", comps.Attribute("pnlheight"), "n");
        cxds->AddOrEdit("IVIEWCOMPS", Key("INAME", iname));
        cxds->close();
    } catch (const std::exception& e) {
        cxds->ClearEdit();
        Report("InsertIntoIviewCompsTable", e.what());
    }
}

// Two orders are stored for each parameter: PORD is the "ord" attribute the definition gives, and
// ordno is the place among the parameter elements. A parameter that fails leaves a gap in ordno.
void TIViewTables::InsertIntoIviewParamsTable() {
    int counter = 0;
    for (const TXMLNode& p : enode.ChildElements()) {
        if (p.Attribute("cat") != "params") continue;
        ++counter;
        try {
            // Checked explicitly so that a parameter without "ord" is reported by name and
            // skipped, not stored without its order.
            if (!p.HasAttribute("ord"))
                throw Exception("The parameter \"" + p.NodeName() + "\" has no attribute \"ord\"");
            const std::string ord = p.Attribute("ord");
            const std::string pname = Prop(p, viewcode::kParamName);
            const std::string pcaption = Prop(p, viewcode::kParamCaption);
            const std::string dtype = Prop(p, viewcode::kParamDataType);
            // The suggestive flag is an attribute of the expression property, so the node is
            // needed here and its text is read separately on the next line.
            const std::string suggestive = RequiredProp(p, viewcode::kParamExpression).Attribute("sugg");
            const std::string exp = Prop(p, viewcode::kParamExpression);
            const std::string valExp = Prop(p, viewcode::kParamValidateExpression);
            const std::string hidden = Prop(p, viewcode::kParamHidden);
            const std::string script = Prop(p, viewcode::kParamSqlName);
            const std::string decimals = Prop(p, viewcode::kParamDecimals);
            const std::string value = Prop(p, viewcode::kParamValue);
            const std::string moe = Prop(p, viewcode::kParamModeOfEntry);
            cxds->ClearEdit();
            cxds->Submit("INAME", iname, "c");
            cxds->Submit("PNAME", pname, "c");
            cxds->Submit("PCAPTION", pcaption, "c");
            cxds->Submit("DTYPE", DataTypeLetter(dtype), "c");
            cxds->Submit("SUGGESTIVE", YesNo(suggestive), "c");
            cxds->Submit("EXP", exp, "c");
            cxds->Submit("VAL_EXP", valExp, "c");
            cxds->Submit("HIDDEN", YesNo(hidden), "c");
            cxds->Submit("DECIMALS", decimals, "n");
            cxds->Submit("VALUE", value, "c");
            cxds->Submit("MOE", moe, "c");
            cxds->Submit("SCRIPTTEXT", script, "c");
            cxds->Submit("BLOBNO", "1", "n");
            cxds->Submit("PORD", ord, "n");
            cxds->Submit("ordno", IntToStr(counter), "n");
            std::string deps;
            // The dependencies are optional: without the property, or without its child "s", DEPS
            // is stored as an empty text.
            if (const TXMLNode a15 = p.FindNode(viewcode::kParamDependencies))
                if (const TXMLNode s = a15.FindNode("s")) deps = s.Text();
            cxds->Submit("DEPS", deps, "c");
            for (const PropColumn& c : kParamTail)
                cxds->Submit(c.column, ByRule(Prop(p, c.code), c.rule), c.type);
            if (const TXMLNode width = p.FindNode(viewcode::kParamWidth))
                cxds->Submit("PARAM_WIDTH", width.Text(), "n");
            // An absent property is stored as "F", unlike the width above, which is then not
            // submitted.
            const TXMLNode cache = p.FindNode(viewcode::kParamClearCache);
            cxds->Submit("clrcache", cache ? YesNo(cache.Text()) : "F", "c");
            std::string picklist;
            if (const TXMLNode cols = p.FindNode(viewcode::kParamPickList)) {
                // Packs the pick-list columns as "ci~cn@#": the pairs 0/code and 1/name give
                // "0~code@#1~name@#". One column lacking either attribute fails the whole
                // parameter row, not just that column.
                for (const TXMLNode& c : cols.ChildElements()) {
                    if (!c.HasAttribute("ci") || !c.HasAttribute("cn"))
                        throw Exception("A pick-list column of \"" + pname + "\" lacks \"ci\" or \"cn\"");
                    picklist += c.Attribute("ci") + "~" + c.Attribute("cn") + "@#";
                }
            }
            cxds->Submit("Picklist_cols", picklist, "c");
            cxds->AddOrEdit("IVIEWPARAMS", Key("INAME", iname) + " and " + Key("PNAME", pname));
            cxds->close();
        } catch (const std::exception& e) {
            cxds->ClearEdit();
            Report("InsertIntoIviewParamsTable", e.what());
        }
    }
}

// Stores the SQL texts and the expressions in one table, told apart by CAT and numbered together
// in document order.
void TIViewTables::InsertIntoIviewSqlTable() {
    int counter = 0;
    for (const TXMLNode& s : enode.ChildElements()) {
        const std::string cat = s.Attribute("cat");
        if (cat != "sql" && cat != "expr") continue;
        ++counter;
        try {
            const std::string sname = s.NodeName();
            const TXMLNode a2 = RequiredProp(s, viewcode::kSqlText);
            // SQL_LIST is a member and still holds the lines of the previous script, so it must be
            // emptied before each use.
            SQL_LIST.Clear();
            std::string text;
            // A script may be stored as one child element per line, recognised by a child "l0", or
            // as plain text. In the first form all children are joined in document order, whatever
            // their names.
            if (!a2.ChildElements().empty() && a2.FindNode("l0")) {
                for (const TXMLNode& line : a2.ChildElements()) SQL_LIST.Add(line.Text());
                text = SQL_LIST.Text();
            } else {
                text = a2.Text();
            }
            const std::string type = Prop(s, viewcode::kSqlType);
            const std::string task = Prop(s, viewcode::kSqlQueryName);
            const std::string relation = Prop(s, viewcode::kSqlRelationField);
            // Rows are matched by task and type, not by SNAME. Two scripts of an iview with the
            // same task and type therefore address the same row.
            const std::string where =
                Key("INAME", iname) + " and " + Key("TASK", task) + " and " + Key("TYPE", type);
            cxds->ClearEdit();
            cxds->close();
            cxds->Submit("INAME", iname, "c");
            cxds->Submit("SNAME", sname, "c");
            cxds->Submit("ORDNO", IntToStr(counter), "n");
            cxds->Submit("SCRIPTTEXT", text, "c");
            cxds->Submit("CAT", cat, "c");
            cxds->Submit("TYPE", type, "c");
            cxds->Submit("TASK", task, "c");
            cxds->Submit("BLOBNO", "1", "n");
            cxds->Submit("RELATION_FIELD", relation, "c");
            cxds->AddOrEdit("IVIEWSQL", where);
            cxds->close();
        } catch (const std::exception& e) {
            cxds->ClearEdit();
            Report("InsertIntoIviewSqlTable", e.what());
        }
    }
}

// Here the try block encloses a whole group of links: a link that fails ends its group, and the
// links after it in that group are not written. The next group is still processed, with positions
// starting again at 1.
void TIViewTables::InsertIntoIviewHyperlinksTable() {
    for (const TXMLNode& links : enode.ChildElements()) {
        if (links.Attribute("cat") != "hyperlinks") continue;
        try {
            cxds->close();
            int position = 0;
            for (const TXMLNode& h : links.ChildElements()) {
                ++position;
                cxds->ClearEdit();
                cxds->Submit("INAME", iname, "c");
                cxds->Submit("HYPNAME", h.NodeName(), "c");
                cxds->Submit("SNAME", h.Attribute("sname"), "c");
                cxds->Submit("HYPSOURCE", h.Attribute("source"), "c");
                cxds->Submit("POPUP", YesNo(h.Attribute("pop")), "c");
                cxds->Submit("HYPREFRESH", YesNo(h.Attribute("refresh")), "c");
                cxds->Submit("LOADNAME", YesNo(h.Attribute("load")), "c");
                cxds->Submit("ordno", IntToStr(position), "n");
                cxds->AddOrEdit("IVIEWHYPLINK", Key("INAME", iname) + " and " + Key("HYPNAME", h.NodeName()));
                cxds->close();
                // Runs after the link's own row has been written and cxds closed. Failures of
                // single values are handled inside, so they do not end the group.
                InsertIntoIviewHypParValTable(iname, h.NodeName(), h);
            }
        } catch (const std::exception& e) {
            cxds->ClearEdit();
            Report("InsertIntoIviewHyperlinksTable", e.what());
        }
    }
}

// Writes one row for each child of a hyperlink: attribute "n" names the field and "v" gives its
// value. It uses Sxds, so cxds, which the calling loop works with, is left alone. Each value has
// its own try block, so a bad one is reported and the rest are still stored.
void TIViewTables::InsertIntoIviewHypParValTable(const std::string& name, const std::string& hypName,
                                                 const TXMLNode& hyperlink) {
    Sxds->close();
    for (const TXMLNode& v : hyperlink.ChildElements()) {
        try {
            const std::string field = v.Attribute("n");
            // All three parts are needed, because the same field may occur under several
            // hyperlinks of one iview.
            const std::string where =
                Key("INAME", name) + " and " + Key("HYPNAME", hypName) + " and " + Key("FIELD", field);
            Sxds->ClearEdit();
            Sxds->Submit("INAME", name, "c");
            Sxds->Submit("HYPNAME", hypName, "c");
            Sxds->Submit("FIELD", field, "c");
            Sxds->Submit("PARVALUE", v.Attribute("v"), "c");
            Sxds->AddOrEdit("IVIEWHYPPARVAL", where);
            Sxds->close();
        } catch (const std::exception& e) {
            Sxds->ClearEdit();
            Report("InsertIntoIviewHypParValTable", e.what());
        }
    }
}
