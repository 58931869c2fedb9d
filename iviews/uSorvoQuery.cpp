// The query object's lifecycle: construction with its lists, evaluator and callbacks, destruction that
// drops the temporary selection tables of its runs, and the session helpers every part of the engine uses.
#include "iviews/uSorvoQuery.h"

#include "data/uDBManager.h"
#include "foundation/SchemaTransaction.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/Exception.h"
#include "platform/Grid.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

// Sets up and tears down the query object and holds the small helpers for session access, logging
// and number text. The constructor ties the evaluator to this object through pointers to its
// members and callbacks that capture it, so the object must stay at one address while the
// evaluator is in use. The destructor closes the queries and then drops the selection tables named
// in selTables. Session state is reached through Dbm() and gf(), which the logging and formatting
// helpers rely on. Number text passes from IsFixedText to FixedTextByDigits and reaches floating
// point only when digits alone cannot settle it.
TSorvoQuery::TSorvoQuery(TQoProvider* QoPro) : QoProvider(QoPro) {
    parser = std::make_unique<TSorvoEVAL>(QoProvider);
    parser->GrandTotals = &Grandtotals;
    parser->TotalsList = &TotalsList;
    parser->OnGetLedgerDetails = [this](const std::string& Refno, double RefDt, const std::string& ChequeNo,
                                        double ChqDt, const std::string& BnkName, const std::string& t1narr,
                                        double trans1id, const std::string& Mname, std::string& ResultStr) {
        GetLedgerDetails(Refno, RefDt, ChequeNo, ChqDt, BnkName, t1narr, trans1id, Mname, ResultStr);
    };
    parser->OnGetRCell = [this](const std::string& ColName, int RowNo) { return GetRCell(ColName, RowNo); };
    parser->OnGetCell = [this](const std::string& ColName, const std::string& RColName,
                               const std::string& Rvalue) { return GetCell(ColName, RColName, Rvalue); };
    parser->OnHidecolumn = [this](const std::string& columnname) { HideColumn(columnname); };
    parser->onActivateTotal = [this](const std::string& ordno, const std::string& active) {
        ActivateTotal(ordno, active);
    };
    // With no grid and no output mode set, the hooks point at the XML writers.
    TSorvoQuery::SetStringGrid(nullptr);
    Data = TXMLDocument::FromXML("<data/>");
    gf().selectTable.clear();
}

// The queries are closed and released before the tables are dropped, so that none of them is still
// reading a table that is about to go.
TSorvoQuery::~TSorvoQuery() {
    for (auto& q : QueryList)
        if (q) q->close();
    for (auto& q : PQueryList)
        if (q) q->close();
    QueryList.clear();
    PQueryList.clear();
    // Both flags are forced on because DropTempSelTables returns early without them; at
    // destruction only an empty selTables leaves nothing to do.
    DelSelTables = true;
    displayParamWin = true;
    DropTempSelTables();
    if (gf().MobileWSFlag || ShowAsJsonForWeb) FreeWebLists();
}

// Starts a new JSON result. JsonArray only points into the array that detachedRows_ owns, so
// replacing detachedRows_ makes older copies of that pointer invalid. The row pointer and the row
// index are reset with it because they refer to the previous result.
void TSorvoQuery::InitJsonVars() {
    JsonData = TJSONTree::NewObject();
    detachedRows_ = TJSONTree::NewArray();
    JsonArray = detachedRows_.get();
    JsonObj1 = nullptr;
    jsonRowsByNo_.clear();
}

void TSorvoQuery::FreeWebLists() {
    QoFldList.reset();
    QoTxtList.reset();
    ViewList.reset();
}

// A name must be a valid identifier followed by "selection" and the session number. In session 7,
// "abcselection7" passes, while "selection7" has no identifier in front and "abcselection17"
// belongs to another session.
bool TSorvoQuery::IsSelectionTableName(const std::string& name) const {
    const std::string suffix = "selection" + IntToStr(gf().SesCount);
    if (name.size() <= suffix.size() || !EndsText(suffix, name)) return false;
    return IsValidIdent(name.substr(0, name.size() - suffix.size()));
}

// Each named table is dropped once, in a transaction of its own where OwnsSchemaTransaction says so (else
// inside the caller's, or alone on MySQL); a failed drop is logged, its own transaction rolled back, and
// the walk goes on. Names that are not this session's selection tables are never dropped.
void TSorvoQuery::DropTempSelTables() {
    // Both flags must be set before anything is dropped; otherwise selTables is kept as it is for
    // a later call.
    if (!DelSelTables || !displayParamWin || selTables.empty()) return;
    TGeneralFunctions& g = gf();
    std::string handled;
    try {
        for (int n = 1;; ++n) {
            const std::string name = g.GetNthString(selTables, n);
            // The first empty entry ends the walk.
            if (name.empty()) break;
            const std::string quoted = QuotedStr(name);
            // The quotes make this a test for whole names: without them "aselection7" would be
            // found inside "baselection7" and its table left behind.
            if (Pos(quoted, handled) > 0) continue;
            // The name goes into the drop statement as it stands, so this test must come before
            // the statement is built.
            if (!IsSelectionTableName(name)) {
                ErrorLog("DropTempSelTables", "Invalid selection table name " + name);
            } else {
                // Decided anew for each table, before a transaction is started, so that commit and
                // rollback below touch only a transaction begun here.
                const bool own = OwnsSchemaTransaction(DbKind(), Dbm().InTransaction());
                try {
                    if (own) Dbm().StartTransaction(g.connectionname);
                    QoProvider->ExecSQL("drop table " + name, "", "", false);
                    if (own) Dbm().Commit(g.connectionname);
                } catch (const std::exception& e) {
                    ErrorLog("DropTempSelTables", e.what());
                    // A failing rollback is logged as well and must not leave the loop: the
                    // remaining tables still have to be handled, and the destructor calls this
                    // method.
                    try {
                        if (own) Dbm().RollBack(g.connectionname);
                    } catch (const std::exception& r) {
                        ErrorLog("DropTempSelTables", r.what());
                    }
                }
            }
            // Names that were refused or failed to drop are noted too, so a repeated name is tried
            // and logged only once.
            handled += quoted + ",";
        }
    } catch (const std::exception& e) {
        ErrorLog("DropTempSelTables", e.what());
    }
    // Cleared after failures as well, so a second call does not try the same tables again.
    selTables.clear();
}

// ---------------------------------------------------------------------------------------------------
// Session helpers

TGeneralFunctions& TSorvoQuery::gf() const {
    return *Dbm().gf;
}

// The query's own dbm takes precedence over the provider's. Without it the provider and its dbm
// must be set, as neither is tested here.
TDBManager& TSorvoQuery::Dbm() const {
    return dbm ? *dbm : *QoProvider->dbm;
}

// Without a connection the answer refers to a static empty text, so the returned reference is
// valid in that case too.
const std::string& TSorvoQuery::DbKind() const {
    static const std::string none;
    const TDBManager& d = Dbm();
    return d.Connection ? d.Connection->DbType : none;
}

void TSorvoQuery::Trace(const std::string& s) const {
    const TGeneralFunctions& g = gf();
    if (g.DoDebug && g.DoDebug->Msg) g.DoDebug->Msg(s);
}

void TSorvoQuery::ErrorLog(const std::string& routine, const std::string& message) const {
    const TGeneralFunctions& g = gf();
    if (g.DoDebug) g.DoDebug->Log(g.Qop_logstr + "\\uSorvoQuery\\" + routine + " - " + message);
}

// A missing node and a missing child both give an empty text, so callers cannot tell them from an
// empty element.
std::string TSorvoQuery::Code(const TXMLNode& node, const std::string& code) {
    if (!node) return {};
    const TXMLNode n = node.FindNode(code);
    return n ? n.InnerText() : std::string();
}

// Only the word "true" counts, in any letter case; "T", "1" or " true" give false.
bool TSorvoQuery::IsTrue(const std::string& text) {
    return LowerCase(text) == "true";
}

// The two indexes differ: colNoByName_ has lower-case keys and positions from 1, colDataByName_
// has the names as spelled and positions from 0. Both are snapshots, so they must be rebuilt when
// ColNames or Cols change.
void TSorvoQuery::IndexColumns() {
    colNoByName_.clear();
    colDataByName_.clear();
    for (int i = 0; i < ColNames.Count(); ++i) colNoByName_.emplace(LowerCase(ColNames[i]), i + 1);
    for (size_t i = 0; i < Cols.size(); ++i) colDataByName_.emplace(Cols[i]->columnname, static_cast<int>(i));
}

bool IsFixedText(const std::string& v, int decimals) {
    // [-]digits[.decimals digits], no leading zero, at most 15 significant digits, not a negative zero:
    // the text FloatToStrF(ffFixed, 15, decimals) gives for the number it reads as.
    size_t i = 0;
    const size_t n = v.size();
    const bool negative = n > 0 && v[0] == '-';
    if (negative) ++i;
    const size_t intStart = i;
    while (i < n && v[i] >= '0' && v[i] <= '9') ++i;
    const size_t intDigits = i - intStart;
    // Refuses "007" and ".5" but lets "0.5" through.
    if (intDigits == 0 || (intDigits > 1 && v[intStart] == '0')) return false;
    size_t fracDigits = 0;
    if (i < n && v[i] == '.') {
        ++i;
        const size_t fracStart = i;
        while (i < n && v[i] >= '0' && v[i] <= '9') ++i;
        fracDigits = i - fracStart;
        if (fracDigits == 0) return false;
    }
    // Anything left after the digits, such as a blank or an exponent, fails here, as does a wrong
    // number of decimals: for 2 decimals "12.5" is refused and "12.50" accepted.
    if (i != n || static_cast<int>(fracDigits) != (decimals > 0 ? decimals : 0)) return false;
    const bool zeroInt = intDigits == 1 && v[intStart] == '0';
    size_t significant = zeroInt ? 0 : intDigits;
    if (zeroInt) {
        // For "0.0012" with 4 decimals, k starts at the first decimal and stops at the 1, which
        // leaves 2 significant digits.
        size_t k = intStart + 2;  // leading zeros of the decimals are not significant
        while (k < n && v[k] == '0') ++k;
        significant = n - k;
    } else {
        significant += fracDigits;
    }
    if (significant > 15) return false;
    // "-0.00" is refused because it is a zero with a sign.
    if (negative && zeroInt && significant == 0) return false;
    return true;
}

// Changes the number of decimals by cutting zeros or adding them, never by rounding. With 2
// decimals, "12.500" and "12.5" both become "12.50" and "12" becomes "12.00", while "12.345" is
// refused. `out` may have been written even when the answer is false.
bool FixedTextByDigits(const std::string& v, int decimals, std::string& out) {
    const size_t n = v.size();
    size_t i = n > 0 && v[0] == '-' ? 1 : 0;
    const size_t intStart = i;
    while (i < n && v[i] >= '0' && v[i] <= '9') ++i;
    if (i == intStart) return false;
    const size_t point = i;
    if (i < n && v[i] == '.') {
        ++i;
        const size_t fracStart = i;
        while (i < n && v[i] >= '0' && v[i] <= '9') ++i;
        if (i == fracStart) return false;
    }
    if (i != n) return false;
    const size_t d = decimals > 0 ? static_cast<size_t>(decimals) : 0;
    const size_t fracDigits = point < n ? n - point - 1 : 0;
    if (fracDigits > d) {
        for (size_t k = point + 1 + d; k < n; ++k)
            if (v[k] != '0') return false;
        // With no decimals wanted the point goes too, so "12.0" becomes "12".
        out.assign(v, 0, d > 0 ? point + 1 + d : point);
    } else {
        out = v;
        if (fracDigits == 0 && d > 0) out += '.';
        out.append(d - fracDigits, '0');
    }
    // The adjusted text must still pass the full test, which catches leading zeros, a negative
    // zero and more than 15 significant digits.
    return IsFixedText(out, decimals);
}

// Tries the cheap ways first: text already in form, then zeros cut or added, and only then a
// conversion through floating point, which rounds. Blank text counts as 0 and gives "0.00" for 2
// decimals; text that is not a number comes back unchanged.
std::string TSorvoQuery::FixedText(const std::string& v, int decimals) const {
    if (IsFixedText(v, decimals)) return v;
    if (std::string adjusted; FixedTextByDigits(v, decimals, adjusted)) return adjusted;
    double x = 0;
    const std::string t = Trim(v);
    if (!t.empty() && !TryStrToFloat(t, x, DefaultFormatSettings())) return v;
    return FloatToStrF(x, ffFixed, 15, decimals, DefaultFormatSettings());
}

// Unlike FixedText, text that is not a number counts as 0 here, so one bad cell does not stop a
// calculation. The log entry is written only when a provider is set.
double TSorvoQuery::CellNumber(const std::string& text, const std::string& routine) const {
    const std::string t = Trim(text);
    double x = 0;
    if (TryStrToFloat(t, x, DefaultFormatSettings())) return x;
    if (QoProvider) ErrorLog(routine, "'" + t + "' is not a valid floating point value");
    return 0;
}

std::string TSorvoQuery::FormattedNumber(double x, const TColData& col) {
    return FormatValue(FloatToStrF(x, ffFixed, 15, col.decimals, DefaultFormatSettings()), col.decimals,
                       col.applycomma);
}

// `fixed` must already have the column's number of decimals, because the short way returns it
// untouched. That way is taken only when no grouping is wanted, the decimal separator is "." and
// the thousand separator shares no character with a plain number.
std::string TSorvoQuery::FormattedFixedText(const std::string& fixed, const TColData& col) {
    const TGeneralFunctions& g = gf();
    if (!col.applycomma && g.LocDecimalSeparator == "." &&
        g.LocThousandSeparator.find_first_of("-.0123456789") == std::string::npos)
        return fixed;
    return FormatValue(fixed, col.decimals, col.applycomma);
}
