/*
 * Runs SQL for the program through one dataset object that hides the driver and the server behind
 * it. Public calls go through function members, which the constructor binds for the ado, dbx or
 * remote back end and setbuffered partly rebinds to a client dataset. A row write collects columns
 * with Submit, turns them into literals or parameters, runs the statement and clears the row.
 * Reads copy cells of the query's current row into reused holders. Lost connections go through
 * ReconnectOrRaise, and PostgreSQL statements in a transaction mostly run under a savepoint.
 * Deferred inserts stay in the dataset until WriteDeferred sends them.
 */
#include "data/uXDS.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <sstream>

#include "data/XdsSqlText.h"
#include "data/drivers/CdsProvider.h"
#include "data/drivers/SqlParams.h"
#include "foundation/DbKinds.h"
#include "foundation/TraceSinks.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/DateTimeParts.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

using TF = TFieldType;

const char* const kNoConnection =
    "Database connection not established. Please varify connection parameters and DB connectivity";
const char* const kNetworkIssue = "Network issue. Please try again.";
// Stands after each value that BuildParamLists adds to prmFields. AssignParamList splits on the
// same text, so the two depend on this one constant.
const char* const kParamSeparator = "~@#~";

// Changes ASCII capitals only: 'A' (65) becomes 'a' (97). Other bytes, including those of
// multi-byte characters, come back as they are.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Measures from its construction on the monotonic clock, so a change of the system time during a
// statement does not distort the figure added to dbtimetaken.
class Stopwatch {
public:
    Stopwatch() : start_(std::chrono::steady_clock::now()) {}
    int32_t Ms() const {
        return static_cast<int32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_)
                .count());
    }

private:
    std::chrono::steady_clock::time_point start_;
};

// Item `pos` (from 1) of `src` split at the separator text `sep`; empty beyond the last item.
std::string GetNthString(const std::string& src, int pos, const std::string& sep) {
    std::string result;
    if (sep.empty() || pos < 1) return result;
    int counter = 1;
    size_t i = 0;
    // Runs until the counter passes pos. For "a~b~c" and pos 2 the first "~" makes the counter 2,
    // "b" is collected, and the second "~" makes it 3 and ends the loop. An empty item and an item
    // beyond the end both give empty text, and InputItems takes either as the end of its list.
    while (counter <= pos && i < src.size()) {
        if (src.compare(i, sep.size(), sep) == 0) {
            i += sep.size();
            ++counter;
        } else {
            if (counter == pos) result += src[i];
            ++i;
        }
    }
    return result;
}

bool IsDateType(TF t) {
    return t == TF::ftDate || t == TF::ftTime || t == TF::ftDateTime || t == TF::ftTimeStamp;
}

bool IsFractionType(TF t) {
    return t == TF::ftFloat || t == TF::ftCurrency || t == TF::ftBCD || t == TF::ftFMTBcd;
}

// The number of the two digits at `p`; false when they are not both digits.
bool TwoDigits(const char* p, int& value) {
    // In unsigned arithmetic a byte below '0' wraps to a very large number, so the one comparison
    // with 9 refuses bytes on both sides of the digits. "07" gives 0 and 7, hence 7.
    const unsigned a = static_cast<unsigned char>(p[0]) - '0', b = static_cast<unsigned char>(p[1]) - '0';
    if (a > 9 || b > 9) return false;
    value = static_cast<int>(a * 10 + b);
    return true;
}

// The driver texts "yyyy-mm-dd hh:nn:ss" (a 'T' may stand for the blank) and "yyyy-mm-dd" in one of the
// fixed formats, written from the text's own digits; false (nothing written) for any other text or format
// (ParseDriverDateTime and the formatter take those).
bool IsoTextTo(std::string_view v, const std::string& format, const TFormatSettings& fs, std::string& out) {
    // The length test has to come first, since the reads below use fixed positions. A text with a
    // fraction after the seconds is longer than 19 bytes and is left to ParseDriverDateTime.
    if (v.size() != 19 && v.size() != 10) return false;
    const char* c = v.data();
    // bytes 0-7 and 2-9 are digits but for the dashes at 4 and 7
    if (c[4] != '-' || c[7] != '-' || !DigitBytes(c, 0xff0000ffull << 32) ||
        !DigitBytes(c + 2, 0xff0000ffull << 16))
        return false;
    // A date without a time points at the midnight digits, so a format with a time part still has
    // digits to write for a ten-byte text.
    TMomentDigits m{c, c + 5, c + 8, kMidnightDigits};
    if (v.size() == 19) {
        if ((c[10] != ' ' && c[10] != 'T') || c[13] != ':' || c[16] != ':' ||
            !DigitBytes(c + 11, 0xff0000ffull << 16))
            return false;
        m.time = c + 11;
    }
    return FixedMomentTo(out, format, fs, m);
}

// Reads the drivers' date and time forms: "yyyy-mm-dd", "hh:nn:ss[.fff]", "yyyy-mm-dd hh:nn:ss[.fff]",
// into the parts of a valid date and time of day (a time alone is on 1899-12-30).
bool ParseDriverDateTime(std::string_view s, TDateTimeParts& parts) {
    // The defaults go in first, so whatever a short text lacks keeps its value: a date alone ends
    // up at midnight. parts is overwritten even when the result is false, so a caller must not use
    // it then.
    parts = TDateTimeParts{1899, 12, 30, 0, 0, 0, 0};
    const char* c = s.data();
    size_t p = 0;
    if (s.size() >= 10 && c[4] == '-' && c[7] == '-') {
        int century, year, m, d;
        if (!TwoDigits(c, century) || !TwoDigits(c + 2, year) || !TwoDigits(c + 5, m) || !TwoDigits(c + 8, d))
            return false;
        const int y = century * 100 + year;
        // The order of the tests matters: DaysInAMonth is asked only once the month is known to
        // lie in 1 to 12. A day such as 30 February and the all-zero date are refused here, and
        // DateTextTo then shows the driver's text unchanged.
        if (y < 1 || m < 1 || m > 12 || d < 1 || d > DaysInAMonth(y, m)) return false;
        parts.Year = y;
        parts.Month = m;
        parts.Day = d;
        p = 10;
        if (p < s.size() && (c[p] == ' ' || c[p] == 'T')) ++p;
    }
    if (p < s.size()) {
        int h, n, sec;
        // The length is tested before the digits, because it is what allows the reads at p to p +
        // 7. A time shorter than "hh:nn:ss" is therefore refused without looking past the end of
        // the text.
        if (p + 8 > s.size() || !TwoDigits(c + p, h) || !TwoDigits(c + p + 3, n) ||
            !TwoDigits(c + p + 6, sec) || c[p + 2] != ':' || c[p + 5] != ':')
            return false;
        int ms = 0;
        // ".5" reads as 500 milliseconds and ".12" as 120. Digits after the third are not looked
        // at, so ".1239" gives 123: the fraction is cut, not rounded.
        if (p + 8 < s.size() && c[p + 8] == '.') {
            // the first three digits of the fraction, with zeros after a shorter one
            for (size_t k = p + 9; k < p + 12; ++k) {
                const char ch = k < s.size() ? c[k] : '0';
                if (ch < '0' || ch > '9') return false;
                ms = ms * 10 + (ch - '0');
            }
        }
        if (h >= 24 || n >= 60 || sec >= 60) return false;
        parts.Hour = h;
        parts.Minute = n;
        parts.Second = sec;
        parts.Ms = ms;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// The driver query

TXQuery::TXQuery(pConnection c) : c_(c), settings_(&DefaultFormatSettings()) {}

// Asks the connection record for its driver object on every call and keeps no copy, so a statement
// run after a reconnect uses the object the record holds by then. A missing record and a record
// without a driver object raise the same error.
db::IDbConnection& TXQuery::Connection() const {
    db::IDbConnection* conn = c_ ? c_->DriverConnection() : nullptr;
    if (!conn) throw EDatabaseError(kNoConnection);
    return *conn;
}

const std::string& TXQuery::Kind() const {
    // The function returns a reference, so the case without a connection needs an empty string
    // that outlives the call.
    static const std::string none;
    return c_ ? c_->DbType : none;
}

const std::string& TXQuery::SqlText() const {
    // Once SQL() has handed out the list, its lines can be edited without this object hearing of
    // it. The text is therefore rebuilt from the list at every read; until then text_ itself is
    // current.
    if (listShared_) text_ = sql_.Text();
    return text_;
}

namespace {

// The position of the first line break ("\r" or "\n") from `from` on; npos without one.
size_t LineBreakAt(const std::string& text, size_t from) {
    // npos is the largest size_t, so the smaller of the two results is the break that exists, and
    // npos only when neither does.
    return std::min(text.find('\r', from), text.find('\n', from));
}

}  // namespace

void TXQuery::SetSqlText(const std::string& text) {
    paramsCurrent_ = false;
    // While the list is shared the new text has to go through it, because a caller may still hold
    // the reference from SQL() and expects to see the current statement there.
    if (listShared_) {
        sql_.SetText(text);
        text_ = sql_.Text();
        return;
    }
    // The text a string list of the lines gives: every line ended by CRLF. The next CR and the next LF
    // are each searched for once over the text (npos: none left).
    text_.clear();
    text_.reserve(text.size() + 2);
    size_t pos = 0, cr = text.find('\r'), lf = text.find('\n');
    // "a" LF "b" becomes "a" CRLF "b" CRLF, a text already ended by CRLF stays as it is, and an
    // empty text stays empty. A lone CR, a lone LF and the pair each count as one break.
    while (pos < text.size()) {
        const size_t end = std::min(cr, lf);
        text_.append(text, pos, (end == std::string::npos ? text.size() : end) - pos).append("\r\n");
        if (end == std::string::npos) break;
        pos = end + 1;
        if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
        if (cr != std::string::npos && cr < pos) cr = text.find('\r', pos);
        if (lf != std::string::npos && lf < pos) lf = text.find('\n', pos);
    }
    // The list is not filled here: SQL() does that when it is first asked for, so a statement set
    // and run as text never pays for splitting it into lines.
    listStale_ = true;
}

// Takes over a text without line breaks without copying it and adds the closing CRLF that the
// copying overload would add. A text with breaks, or a shared list, needs that overload's work and
// goes there. Both ways leave the same text_ for the same statement.
void TXQuery::SetSqlText(std::string&& text) {
    if (listShared_ || LineBreakAt(text, 0) != std::string::npos) {
        SetSqlText(static_cast<const std::string&>(text));
        return;
    }
    if (!text.empty()) text.append("\r\n");
    text_ = std::move(text);
    listStale_ = true;
    paramsCurrent_ = false;
}

// Handing out the list changes how the query works from then on: SqlText rebuilds the text at each
// read and Params compares its hash at each call. The list must be brought up to date before the
// reference leaves, since afterwards the list, not text_, holds the statement.
platform::TStringList& TXQuery::SQL() {
    if (listStale_) sql_.SetText(text_);
    listStale_ = false;
    listShared_ = true;
    return sql_;
}

// Meant for rewrites that keep the parameter names, such as lower-cased table names or a date
// parameter put inside an expression. The refresh has to happen here: the next Params() would
// otherwise see a changed text and start with unbound parameters.
void TXQuery::SetSqlTextKeepParams(const std::string& text) {
    SetSqlText(text);
    RefreshParams(true);
}

namespace {

// What a statement's parameters were read from: its length and a hash of its text, so that a large
// statement is not kept twice.
std::pair<size_t, size_t> TextMark(const std::string& text) {
    return {text.size(), std::hash<std::string>{}(text)};
}

}  // namespace

void TXQuery::RefreshParams(bool keepValues) {
    const std::string& text = SqlText();
    std::vector<TXQueryParam> fresh;
    // The new list takes its order from UniqueParamNames, and the indexes given to Param and
    // AssignParam refer to that order. A name gets one entry for each time that function returns
    // it.
    for (const std::string& n : db::UniqueParamNames(text, Kind())) {
        TXQueryParam p;
        p.Name = n;
        // Values follow their parameter by name, without regard to case, and the entry takes the
        // spelling of the new statement. A name the old list did not have keeps the entry's
        // defaults.
        if (keepValues) {
            // the old list is dropped: its values move over
            for (TXQueryParam& old : params_)
                if (SameText(old.Name, n)) p = std::move(old), p.Name = n;
        }
        fresh.push_back(std::move(p));
    }
    // Replacing the vector ends every reference and pointer into the old one. Code that holds a
    // parameter across SetSqlTextKeepParams has to look it up again by name, as AAssignParam and
    // DAssignParam do.
    params_ = std::move(fresh);
    paramsMark_ = TextMark(text);
    // With the list handed out the text may change at any moment, so the parameters are never
    // marked as current then and each Params() call checks again.
    paramsCurrent_ = !listShared_;
}

std::vector<TXQueryParam>& TXQuery::Params() {
    // A statement changed from outside starts with unbound parameters: no value of an earlier
    // statement is ever sent with it.
    // Unchanged since the last check (no new text, the list not handed out): no need to hash it again.
    if (paramsCurrent_ && !listShared_) return params_;
    // Only a different text discards the values. Setting the same statement again leaves its
    // parameters bound, because length and hash still match the mark.
    if (TextMark(SqlText()) != paramsMark_)
        RefreshParams(false);
    else
        paramsCurrent_ = !listShared_;
    return params_;
}

TXQueryParam& TXQuery::Param(int index) {
    auto& ps = Params();
    if (index < 0 || index >= static_cast<int>(ps.size()))
        throw EDatabaseError("List index out of bounds (" + std::to_string(index) + ")");
    return ps[static_cast<size_t>(index)];
}

TXQueryParam* TXQuery::FindParam(const std::string& name) {
    for (TXQueryParam& p : Params())
        if (SameText(p.Name, name)) return &p;
    return nullptr;
}

TXQueryParam& TXQuery::ParamByName(const std::string& name) {
    TXQueryParam* p = FindParam(name);
    if (!p) throw EDatabaseError("Parameter '" + name + "' not found");
    return *p;
}

namespace {

// The first of a statement's parameters that has no value; null where each has one.
const TXQueryParam* FirstUnbound(const std::vector<TXQueryParam>& params) {
    for (const TXQueryParam& p : params)
        if (!p.Bound) return &p;
    return nullptr;
}

// Raises, as a statement's run does, where one of its parameters has no value.
void RefuseUnbound(const std::vector<TXQueryParam>& params) {
    if (const TXQueryParam* p = FirstUnbound(params))
        throw EDatabaseError("No value for parameter '" + p->Name + "'");
}

// A copy of a statement's parameter values for the driver, to keep beyond the call that makes it.
db::Params CopyOf(const std::vector<TXQueryParam>& params) {
    db::Params copy;
    copy.reserve(params.size());
    for (const TXQueryParam& p : params) copy.push_back({p.Name, p.Kind, p.Value, p.IsNull});
    return copy;
}

// The values of a statement's parameters, lent to one driver call and given back when it ends (also when
// it fails): a large value travels to the driver without a copy.
class LentParams {
public:
    explicit LentParams(std::vector<TXQueryParam>& params) : params_(params) {
        // The check has to precede the moves: when it throws, the constructor has not finished and
        // the destructor will not run, so values already moved out would not come back.
        RefuseUnbound(params);
        bound_.reserve(params.size());
        for (TXQueryParam& p : params) bound_.push_back({p.Name, p.Kind, std::move(p.Value), p.IsNull});
    }
    // Values return by position, so the statement's parameter list must not be rebuilt or resized
    // while it is lent. Between the two ends, the entries in that list hold moved-from text, which
    // is why only Bound() may be read.
    ~LentParams() {
        for (size_t i = 0; i < bound_.size(); ++i) params_[i].Value = std::move(bound_[i].value);
    }
    LentParams(const LentParams&) = delete;
    LentParams& operator=(const LentParams&) = delete;
    const db::Params& Bound() const { return bound_; }

private:
    std::vector<TXQueryParam>& params_;
    db::Params bound_;
};

}  // namespace

void TXQuery::Open() {
    // Opening an open query does nothing, not even with new parameter values. That is why the
    // assigning functions close the query when a value changes.
    if (active_) return;
    const LentParams params(Params());
    if (definition_)
        result_ = Connection().QueryDefinition(
            SqlText(), params.Bound(),
            binary_ ? db::IDbConnection::Run::Binary : db::IDbConnection::Run::Query);
    else
        result_ = binary_ ? Connection().QueryBinary(SqlText(), params.Bound())
                          : Connection().Query(SqlText(), params.Bound());
    IndexColumns();
    // Follows IndexColumns because SetRow computes the cell pointer from the cell table and row
    // count set there. active_ comes last, so a failure in any step before leaves the query
    // closed.
    SetRow(0);
    active_ = true;
}

void TXQuery::Describe() {
    Close();
    // Only the parameters' types matter: nothing runs.
    db::Params params;
    // Each parameter goes with its type and a null value, so unbound parameters are no obstacle
    // here, unlike in Open. The query then counts as open and its columns can be read.
    for (const TXQueryParam& p : Params()) params.push_back({p.Name, p.Kind, {}, true});
    result_ = Connection().Describe(SqlText(), params);
    IndexColumns();
    SetRow(0);
    active_ = true;
}

void TXQuery::IndexColumns() {
    // A new generation makes the names remembered in the field holders void, so fieldbyname writes
    // the name again at the next read of each column.
    ++columnsGeneration_;
    const int n = result_->ColumnCount();
    columnIndex_.clear();
    columns_.clear();
    columns_.reserve(static_cast<size_t>(n));
    // Starting at the last column means that the first column looked up is recorded as the one
    // that follows it, which is what happens in a loop over rows. With no columns the guess is
    // UINT32_MAX, which matches no index.
    lastColumn_ = static_cast<uint32_t>(std::max(n - 1, 0));  // column 0 comes first
    guessColumn_ = n > 0 ? 0 : UINT32_MAX;
    for (int i = 0; i < n; ++i) {
        const db::Column& col = result_->ColumnAt(i);
        const TF t = col.type;
        // The form is settled once for the column, so reading a cell does not have to examine the
        // type again. After the separate tests for date and time, IsDateType is true only for the
        // two types that carry both.
        TextForm form = TextForm::AsIs;
        if (t == TF::ftDate)
            form = TextForm::Date;
        else if (t == TF::ftTime)
            form = TextForm::Time;
        else if (IsDateType(t))
            form = TextForm::DateTime;
        else if (IsFractionType(t))
            form = TextForm::Fraction;
        bool first = true;
        // Above kIndexedColumns a map finds the names; below it a plain search does. emplace
        // leaves an existing entry alone, so with two columns of the same name the map gives the
        // first one, just as the search from the front does.
        if (n > kIndexedColumns)
            first = columnIndex_.emplace(col.name, i).second;
        else
            for (const ColumnInfo& earlier : columns_)
                if (TextEqual()(earlier.name, col.name)) first = false;
        columns_.push_back(ColumnInfo{col.name, t, col.size, 0, form, first});
    }
    // at first each column's guess is the next column that is the first of its name (column 0 after the last)
    uint32_t nextFirst = 0;
    // Walks backwards so that the nearest first-of-its-name column to the right is known. For
    // columns a, b, a, c the links are 0 to 1, 1 to 3, 2 to 3 and 3 to 0: the second a is never
    // guessed.
    for (int i = n - 1; i >= 0; --i) {
        ColumnInfo& column = columns_[static_cast<size_t>(i)];
        column.next = nextFirst;
        if (column.first) nextFirst = static_cast<uint32_t>(i);
    }
    rows_ = result_->RowCount();
    // A result that offers no cell table leaves an empty one, and SetRow then sets a null row
    // pointer.
    if (!result_->Cells(cells_)) cells_ = db::CellTable{};
}

void TXQuery::ExecSQL() {
    // The values are lent for the call and return to the parameters when it ends, so the same
    // statement can run again without binding them anew. Rows already open in this query are not
    // touched; only the affected count is kept.
    const LentParams params(Params());
    auto r = Connection().Query(SqlText(), params.Bound());
    rowsAffected_ = r->RowsAffected();
}

void TXQuery::Close() {
    // Text and parameter values survive a close, so the query can be opened again as it stands.
    // SetRow comes last because it reads the cell table and the row count, both emptied just
    // before.
    ++columnsGeneration_;
    active_ = false;
    result_.reset();
    columnIndex_.clear();
    columns_.clear();
    cells_ = db::CellTable{};
    rows_ = 0;
    SetRow(0);
}

void TXQuery::CheckActive() const {
    if (!active_) throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

// A closed query counts as being at its end, so a loop that runs until Eof stops at once and does
// not raise.
bool TXQuery::Eof() const {
    return !active_ || row_ >= rows_;
}
bool TXQuery::IsEmpty() const {
    return !active_ || rows_ == 0;
}
int64_t TXQuery::RowCount() const {
    return active_ ? rows_ : 0;
}

void TXQuery::First() {
    CheckActive();
    SetRow(0);
}

void TXQuery::Next() {
    CheckActive();
    // row_ may reach rows_, one past the last row, and no further. That position is what Eof
    // reports, and field reads there give null or empty text.
    if (row_ < rows_) SetRow(row_ + 1);
}

// Keeps the pointer to the row's first cell together with the row number: with a width of 5, row 2
// starts at cell 10. It is null past the last row or without a cell table, so the row must be
// changed only through here.
void TXQuery::SetRow(int64_t row) {
    row_ = row;
    rowCells_ =
        cells_.cells && row < rows_ ? cells_.cells + static_cast<size_t>(row) * cells_.width : nullptr;
}

int TXQuery::FieldCount() const {
    return active_ ? result_->ColumnCount() : 0;
}

// Finds a column by name and teaches the guess at the same time. Equal names resolve to the first
// column on both paths, and a closed query or unknown name gives -1 without changing the guess.
[[gnu::noinline]] int TXQuery::FindFieldIndex(std::string_view name) const {
    if (!active_) return -1;
    uint32_t found = 0;
    if (columns_.size() > static_cast<size_t>(kIndexedColumns)) {
        auto it = columnIndex_.find(name);
        if (it == columnIndex_.end()) return -1;
        found = static_cast<uint32_t>(it->second);
    } else {
        while (found < columns_.size() && !TextEqual()(columns_[found].name, name)) ++found;
        if (found == columns_.size()) return -1;
    }
    // The column found is recorded as the successor of the one before it. If each row reads
    // columns 1 and 3 of five, the first row sets 4 to 1 and 1 to 3, the second sets 3 to 1, and
    // the guesses then follow that order. The bounds test covers a result without columns.
    if (lastColumn_ < columns_.size()) columns_[lastColumn_].next = found;
    lastColumn_ = found;
    guessColumn_ = columns_[found].next;
    return static_cast<int>(found);
}

const db::Column& TXQuery::FieldColumn(int index) const {
    return result_->ColumnAt(index);
}

bool TXQuery::FieldIsNull(int index) const {
    // Past the last row there is no cell to ask for, so the field reads as null; FieldRaw gives
    // empty text in the same place.
    if (row_ >= rows_) return true;
    return result_->IsNull(row_, index);
}

std::string TXQuery::FieldRaw(int index) const {
    if (row_ >= rows_) return {};
    return std::string(result_->Value(row_, index));
}

std::string TXQuery::FieldText(int index) const {
    std::string s;
    FieldTextTo(index, s);
    return s;
}

[[gnu::noinline]] void TXQuery::DateTextTo(TextForm form, std::string_view v, std::string& out) const {
    const std::string& format = form == TextForm::Date   ? kDateFormat
                                : form == TextForm::Time ? kTimeFormat
                                                         : kDateTimeFormat;
    // The quick path takes the two fixed text forms, the parser takes the others, and a text
    // neither can read is given out as the driver sent it. A reader therefore sees an odd value
    // rather than an error.
    if (IsoTextTo(v, format, *settings_, out)) return;
    TDateTimeParts parts;
    if (ParseDriverDateTime(v, parts))
        FormatDateTimePartsTo(out, format, parts, *settings_);
    else
        SetText(out, v);
}

std::vector<std::string> TXQuery::FieldNames() const {
    std::vector<std::string> names;
    for (int i = 0; i < FieldCount(); ++i) names.push_back(result_->ColumnAt(i).name);
    return names;
}

// ---------------------------------------------------------------------------------------------------
// Field and parameter holders

namespace {

double DummyDateValue(const TGeneralFunctions* gf) {
    return StrToDate(gf ? gf->DummyDate : std::string("01/01/1900"));
}

}  // namespace

int TXValueHolder::ReadInteger() const {
    return value.empty() ? 0 : StrToInt(value);
}
double TXValueHolder::ReadFloat() const {
    return value.empty() ? 0 : StrToFloat(value);
}
double TXValueHolder::AsDateTime() const {
    // An empty value reads as the session's dummy date, or as 01/01/1900 without a session, so
    // callers get a date where the column held nothing. For numbers the same case gives 0.
    return value.empty() ? DummyDateValue(gf) : StrToDateTime(value);
}
double TXValueHolder::AsDate() const {
    return value.empty() ? DummyDateValue(gf) : StrToDate(value);
}

// The holder's value changes first, then XSetValue carries the write on. BindCommon makes that
// function raise for field holders and bind the query's parameter for XParam; when none is set,
// the write ends in the holder.
void TXValueHolder::Store(const std::string& v) {
    value = v;
    if (XSetValue) XSetValue(name, value);
}
void TXValueHolder::SetAsString(const std::string& v) {
    Store(v);
}
void TXValueHolder::SetAsInteger(int v) {
    Store(IntToStr(v));
}
void TXValueHolder::SetAsFloat(double v) {
    Store(FloatToStr(v));
}
void TXValueHolder::SetAsDate(double v) {
    Store(DateToStr(v));
}
std::string TXValueHolder::DbDateTimeText(double v) const {
    return gf ? gf->ConvertToDBDateTime(Connection ? Connection->DbType : "", v) : DateTimeToStr(v);
}

// Only "t" and "T" are true. An empty value and words such as "true" read as false.
bool TXField::AsBoolean() const {
    return LowerCase(value) == "t";
}
void TXField::SetAsDateTime(double v) {
    Store(DbDateTimeText(v));
}
void TXField::SetAsBoolean(bool v) {
    value = v ? "t" : "f";
}

void TXParam::SetAsDateTime(double v) {
    const std::string text = DbDateTimeText(v);
    Store(gf ? StringReplace(gf->DbDateString, ":value", text, rfReplaceAll) : text);
}

// ---------------------------------------------------------------------------------------------------
// Construction, binding, destruction

TXDS::TXDS(const std::string& SName, pConnection c, TGeneralFunctions* gfun) : name_(SName) {
    if (!c) throw EDatabaseError(kNoConnection);
    Connection = c;
    gf = gfun;
    for (TXField& f : fieldHolders_) {
        f.gf = gf;
        f.Connection = c;
    }
    XParam = std::make_unique<TXParam>();
    XParam->gf = gf;
    XParam->Connection = c;
    qop_dateparams = ",";
    // The queries must exist before the binding functions run, because BindAdo and BindDbx
    // dereference them at once. Remote binding applies only when the driver is neither ado nor
    // dbx; with no match the function members stay unset and most calls raise through Unbound.
    CreateQueries();
    if (c->Driver == "ado") {
        BindAdo();
    } else if (c->Driver == "dbx") {
        BindDbx();
    } else if (gf && gf->RemoteLogin) {
        BindRemote();
    }
}

TXDS::~TXDS() {
    // An exception must not leave a destructor, so a failing close is only traced. The client
    // dataset is detached from its provider before either is destroyed, since the provider's
    // functions refer back to this object.
    try {
        if (CDS) {
            CDS->Close();
            CDS->SetProviderName("");
            CDS->SetProvider({});
        }
    } catch (const std::exception& e) {
        Trace(std::string("cds free error : ") + e.what());
    }
    Provider.reset();
    CDS.reset();
    try {
        if (Dbx) {
            Dbx->Close();
            Dbx->SetSqlText("");
        }
    } catch (const std::exception& e) {
        Trace(std::string("dbx free error : ") + e.what());
    }
    if (Ado && gf) {
        Trace("adoquery disconnect...");
        Ado->Close();
        Trace("adoquery sqls clearing...");
        Ado->SetSqlText("");
        Trace("adoquery destroying...");
        Ado.reset();
        Trace("adoquery destroyed...");
    }
}

void TXDS::Trace(const std::string& s) const {
    if (Traced()) gf->DoDebug->Msg(s);
}

// True only when the session, its debug object and the message function all exist, which is what
// lets Trace dereference them. Writers also ask it first, to avoid building lines that hold large
// values when no one takes them.
bool TXDS::Traced() const {
    return gf && gf->DoDebug && gf->DoDebug->Msg;
}

void TXDS::ErrorLog(const std::string& prefix, const std::string& text) const {
    if (gf && gf->DoDebug) gf->DoDebug->Log(gf->Qop_logstr + prefix + text);
}

// Always raises, so the callers that test a function member first can call that member on the next
// line without a return in between.
void TXDS::Unbound(const char* what) const {
    throw ENotSupported(std::string("The operation '") + what + "' is not available on connection '" +
                        Connection->ConnectionName + "' (driver '" + Connection->Driver + "')");
}

void TXDS::CreateQueries() {
    if (Connection->Driver == "dbx") {
        Dbx = std::make_unique<TXQuery>(Connection);
    } else if (Connection->Driver == "ado") {
        Trace("creating adoquery...");
        Ado = std::make_unique<TXQuery>(Connection);
        Trace("creating adoquery created...");
        if (Connection->dbtimeout != 0) {
            Trace("connection time out : " + IntToStr(Connection->dbtimeout));
            adoCommandTimeout_ = Connection->dbtimeout;
            Trace("creating adoquery time set...");
        }
        Trace("creating adosp...");
    }
}

void TXDS::BindCommon(TXQuery& q) {
    // The functions below capture this bare pointer, so the query must live as long as they can be
    // called. CreateQueries makes it once in the constructor, and setbuffered rebinds functions
    // without replacing it.
    TXQuery* p = &q;
    // fieldbyname and findfield read the query's columns without going through these
    columnsOf_ = p;
    XFieldByName = [this, p](const std::string& name) { return ReadColumn(*p, name); };
    XFindField = [this, p](const std::string& name) -> TXField* {
        const int i = p->FieldIndex(name);
        return i < 0 ? nullptr : ReadColumn(*p, i);
    };
    XParamByName = [this, p](const std::string& name) {
        TXQueryParam& qp = p->ParamByName(name);
        // There is one XParam for the whole dataset, filled anew at each lookup: a reference from
        // parambyname shows the parameter asked for last. A null parameter reads as empty text.
        XParam->value = qp.IsNull ? std::string() : qp.Value;
        XParam->DataType = qp.DataType;
        return XParam.get();
    };
    xsetsql = [p](const TStringList& sql) { p->SetSqlText(sql.Text()); };
    xgetsql = [p]() -> TStringList& { return p->SQL(); };
    xsetsqltext = [p](const std::string& sql) { p->SetSqlText(sql); };
    xgetsqltext = [p]() { return p->SqlText(); };
    xeof = [p]() { return p->Eof(); };
    xisempty = [p]() { return p->IsEmpty(); };
    xfirst = [p]() { p->First(); };
    xnext = [p]() { p->Next(); };
    // The driver query is a read-only snapshot: there is no row in an editing state to write to.
    for (TXField& f : fieldHolders_)
        f.XSetValue = [](const std::string&, const std::string&) {
            throw EDatabaseError("Dataset not in edit or insert mode");
        };
    // A write through the holder also marks the parameter as bound and not null; without that the
    // statement would be refused when it runs.
    XParam->XSetValue = [p](const std::string& name, const std::string& value) {
        TXQueryParam& qp = p->ParamByName(name);
        qp.Value = value;
        qp.Kind = db::ParamType::Text;
        qp.IsNull = false;
        qp.Bound = true;
    };
}

void TXDS::BindAdo() {
    BindCommon(*Ado);
    XOpen = [this] { aopen(); };
    XClose = [this] { Ado->Close(); };
    xexecsql = [this] { aexecsql(); };
    XInsert = [this](const std::string& table) { ainsert(table); };
    XUpdate = [this](const std::string& table, const std::string& where) { aupdate(table, where); };
    XFindRecord = [this](const std::string& table, const std::string& where) {
        return AFindRecord(table, where);
    };
    XDelete = [this](const std::string& table, const std::string& where) { adelete(table, where); };
    XGetActive = [this] { return Ado->Active(); };
    XSetActive = [this](bool active) { Ado->SetActive(active); };
    XAssignParam = [this](int32_t paramNo, const std::string& paramValue, const std::string& paramType) {
        AAssignParam(paramNo, paramValue, paramType);
    };
    XStoredProcExec = [this](const std::string& spName, const std::string& invars,
                             const std::string& outvars) { return AStoredProcExec(spName, invars, outvars); };
    XQuote = [](const std::string& text) { return QuotedStr(text); };
    // The last argument chooses the form in ReadLong: 0 is this driver's memo, 1 a blob's stored
    // bytes, and any other value a memo with a byte-order mark.
    XReadMemo = [this](const std::string& field, const std::string& file) { ReadLong(field, file, 0); };
    XReadBlob = [this](const std::string& field, const std::string& file) { ReadLong(field, file, 1); };
    XWriteMemo = [this](const std::string& field, const std::string& table, const std::string& where,
                        const std::string& file) {
        WriteLong(field, table, where, ReadTextFile(file), false, false);
    };
    XWriteBlob = [this](const std::string& field, const std::string& table, const std::string& where,
                        const std::string& file) {
        WriteLong(field, table, where, ReadFileBytes(file), true, false);
    };
    XReadStream = [this](const std::string& field, const std::string& sname, TStringStream& stm) {
        TXQuery& q = *Ado;
        const int i = q.FieldIndex(field);
        if (i < 0) throw EDatabaseError("Field '" + field + "' not found");
        const std::string raw = q.FieldRaw(i);
        if (Connection->DbType == "ms sql") {
            stm.Write(raw.data(), static_cast<int64_t>(raw.size()));
        } else if (LowerCase(sname) == "tstructs") {
            stm.Write(raw.data(), static_cast<int64_t>(raw.size()));
            stm.SetPosition(0);
        } else {
            // The driver's text is UTF-8 and goes to the stream in the ANSI code page here. For MS
            // SQL and for the table tstructs the bytes go through unchanged.
            const std::string ansi = Utf8ToAnsi(raw);
            stm.Write(ansi.data(), static_cast<int64_t>(ansi.size()));
        }
    };
    XWriteStream = [this](const std::string& field, const std::string& table, const std::string& where,
                          TStringStream& stm,
                          bool isblob) { WriteLong(field, table, where, stm.RawBytes(), isblob, false); };
}

void TXDS::BindDbx() {
    BindCommon(*Dbx);
    XOpen = [this] { dopen(); };
    XClose = [this] { Dbx->Close(); };
    xexecsql = [this] { dexecsql(); };
    XInsert = [this](const std::string& table) { dinsert(table); };
    XUpdate = [this](const std::string& table, const std::string& where) { dupdate(table, where); };
    XFindRecord = [this](const std::string& table, const std::string& where) {
        return DFindRecord(table, where);
    };
    XDelete = [this](const std::string& table, const std::string& where) { ddelete(table, where); };
    XGetActive = [this] { return Dbx->Active(); };
    XSetActive = [this](bool active) {
        // A failed statement would leave a PostgreSQL transaction refusing everything after it, so
        // opening goes through the savepoint guard there. Closing, and other servers, need none.
        if (Connection->DbType == "postgre" && active)
            PgSavepointWrap([this] { Dbx->Open(); }, "");
        else
            Dbx->SetActive(active);
    };
    XAssignParam = [this](int32_t paramNo, const std::string& paramValue, const std::string& paramType) {
        DAssignParam(paramNo, paramValue, paramType);
    };
    XStoredProcExec = [this](const std::string& spName, const std::string& invars,
                             const std::string& outvars) { return DStoredProcExec(spName, invars, outvars); };
    XQuote = [](const std::string& text) { return text; };
    XReadMemo = [this](const std::string& field, const std::string& file) { ReadLong(field, file, 2); };
    XReadBlob = [this](const std::string& field, const std::string& file) { ReadLong(field, file, 1); };
    XWriteMemo = [this](const std::string& field, const std::string& table, const std::string& where,
                        const std::string& file) {
        WriteLong(field, table, where, Trim(ReadTextFile(file)), false, true);
    };
    XWriteBlob = [this](const std::string& field, const std::string& table, const std::string& where,
                        const std::string& file) {
        WriteLong(field, table, where, ReadFileBytes(file), true, false);
    };
    XReadStream = [this](const std::string& field, const std::string& sname, TStringStream& stm) {
        TXQuery& q = *Dbx;
        const int i = q.FieldIndex(field);
        if (i < 0) throw EDatabaseError("Field '" + field + "' not found");
        const std::string raw = q.FieldRaw(i);
        const std::string table = LowerCase(sname);
        // For these two tables the stream gets the bytes as the driver delivered them; for the
        // others the text goes through WriteText.
        if (table == "tstructs" || table == "zantroreports")
            stm.Write(raw.data(), static_cast<int64_t>(raw.size()));
        else
            stm.WriteText(raw);
    };
    XWriteStream = [this](const std::string& field, const std::string& table, const std::string& where,
                          TStringStream& stm, bool isblob) {
        // A blob is taken from the stream as bytes and a memo as text. Both run under the
        // savepoint guard, unlike XWriteBlob, which reads its value from a file.
        WriteLong(field, table, where, isblob ? stm.RawBytes() : stm.DataString(), isblob, true);
    };
}

void TXDS::BindRemote() {
    // The statement, row and column functions stay unset here, so SqlText, eof or parambyname
    // raise through Unbound on a remote dataset. execsql goes to cexecsql, which needs the client
    // dataset and thus an earlier setbuffered(true).
    XOpen = [this] { ropen(); };
    XClose = [] {};
    XAssignParam = [this](int32_t paramNo, const std::string& paramValue, const std::string& paramType) {
        RAssignParam(paramNo, paramValue, paramType);
    };
    XFindRecord = [this](const std::string& table, const std::string& where) {
        return RFindRecord(table, where);
    };
    XDelete = [this](const std::string& table, const std::string& where) { rdelete(table, where); };
    XUpdate = [this](const std::string& table, const std::string& where) { rupdate(table, where); };
    XInsert = [this](const std::string& table) { rinsert(table); };
    xexecsql = [this] { cexecsql(); };
}

void TXDS::setbinaryresult(bool value) {
    if (Dbx) Dbx->SetBinaryResult(value);
    if (Ado) Ado->SetBinaryResult(value);
}

void TXDS::setdefinitionread(bool value) {
    if (Dbx) Dbx->SetDefinitionRead(value);
    if (Ado) Ado->SetDefinitionRead(value);
}

void TXDS::setbuffered(bool value) {
    // Turning buffering off changes only the flag: the client dataset and the functions bound for
    // it stay. Code that has to know which writers are in place must look at CDS, not at fcds.
    fcds = value;
    if (!value) return;
    // Provider and client dataset are made once. Later calls, such as those after a reconnect or
    // from cclose, skip this and only bind the functions again.
    if (!CDS) {
        Provider = std::make_unique<TXProvider>();
        Provider->Name = "PV__" + name_;
        Provider->DataSet = Query();
        CDS = std::make_unique<TClientDataSet>("CDS__" + name_);
        CDSName = CDS->Name();
    }
    if (gf && gf->RemoteLogin) {
        XOpen = [this] { ropen(); };
        XClose = [] {};
        XAssignParam = [this](int32_t paramNo, const std::string& paramValue, const std::string& paramType) {
            RAssignParam(paramNo, paramValue, paramType);
        };
    } else {
        CDS->SetProviderName(Provider->Name);
        TCdsProvider provider;
        // A fetch copies the client dataset's command and parameters to the driver query, opens it
        // and packs its rows. Both functions capture this object, so the destructor has to take
        // the provider away first.
        provider.Fetch = [this](const std::string&, const TParams&) {
            OpenIntoCds(false);
            return PacketFromQuery(*Query());
        };
        provider.Execute = [this](const std::string&, const TParams&) { OpenIntoCds(true); };
        CDS->SetProvider(std::move(provider));
        // Opening, closing, inserting, updating and assigning now go through the client dataset.
        // XDelete and XFindRecord are not rebound, so deletes and lookups still use the driver
        // query and replace its statement.
        XOpen = [this] { copen(); };
        XClose = [this] { cclose(); };
        XInsert = [this](const std::string& table) { cinsert(table); };
        XUpdate = [this](const std::string& table, const std::string& where) { cupdate(table, where); };
        XAssignParam = [this](int32_t paramNo, const std::string& paramValue, const std::string& paramType) {
            CAssignParam(paramNo, paramValue, paramType);
        };
    }
    xexecsql = [this] { cexecsql(); };
}

// ---------------------------------------------------------------------------------------------------
// Statement text

std::string TXDS::SqlText() {
    if (!xgetsqltext) Unbound("SqlText");
    return xgetsqltext();
}
void TXDS::SetSqlText(const std::string& s) {
    if (!xsetsqltext) Unbound("SqlText");
    xsetsqltext(s);
}
TStringList& TXDS::SQL() {
    if (!xgetsql) Unbound("SQL");
    return xgetsql();
}
void TXDS::SetSQL(const TStringList& s) {
    if (!xsetsql) Unbound("SQL");
    xsetsql(s);
}

// ---------------------------------------------------------------------------------------------------
// Running statements and the reconnect policy

void TXDS::ReconnectOrRaise(const std::exception& e, int& rounds, std::string& firstError, NetworkFlag flag,
                            bool rebuildBuffered) {
    // Must be called from inside a catch block, since it passes the current exception on. It
    // returns only when the connection was lost outside a transaction and has been restored, and
    // the session does not want that reported; the caller's loop then runs the statement again. In
    // every other case it throws.
    const std::string text = e.what();
    const auto* d = dynamic_cast<const db::DbError*>(&e);
    // A lost connection is what the driver reports from its state and codes; the words of a message
    // decide nothing.
    const bool lost = d && d->ConnectionLost();
    // Any other failure goes on as it came, with its text and its kind.
    if (!gf || gf->IsService || !gf->ReConnectDB || !lost) std::rethrow_exception(std::current_exception());
    // Every failure raised for a lost connection stays a driver error that says so, so that a caller (a
    // probe, a schema step) tells it from the server's answer about the statement.
    const auto lostError = [d](const std::string& message) {
        return db::DbError(message, d->Code(), d->SqlState(), true, d->TransactionLost());
    };
    // The earlier statements of the transaction went with the connection. Running only this one
    // again would write part of the work, so the whole transaction has to be left to the caller.
    if (d->TransactionLost()) throw lostError("connection lost during transaction");
    // Later rounds may fail with a less telling message, so the first one is kept and reported
    // when the rounds run out. The limit is tested before the count goes up: MaxReconnectRetries
    // reconnects allow one run more than that number.
    if (firstError.empty()) firstError = text;
    if (rounds >= MaxReconnectRetries) throw lostError(firstError);
    ++rounds;
    if (!Connection->ReConnectToDatabase) throw Exception(text);
    const bool reconnected = Connection->ReConnectToDatabase();
    // In buffered mode the client dataset may still hold what belonged to the lost connection, so
    // it is closed and its functions are bound again before the statement is repeated.
    if (rebuildBuffered) {
        if (CDS) CDS->Close();
        setbuffered(true);
    }
    // The connection is back, but the session may want its user to hear of the break before
    // anything runs again. Ignore skips that, RaiseAndClear reports it and switches the report off
    // for later breaks, and RaiseAndKeep reports it each time.
    if (reconnected && gf->RaiseErrOnDBReconnect && flag != NetworkFlag::Ignore) {
        if (flag == NetworkFlag::RaiseAndClear) gf->RaiseErrOnDBReconnect = false;
        throw Exception(kNetworkIssue);
    }
    // The session gave up reconnecting: the statement has not run, and the caller must not go on as if
    // it had.
    if (!reconnected)
        throw lostError("The connection to the database was lost and could not be restored: " + text);
}

bool TXDS::InPgTransaction() const {
    if (Connection->DbType != "postgre") return false;
    db::IDbConnection* conn = Connection->DriverConnection();
    // The driver is asked about a transaction only when it exists and is connected, so this can be
    // called right after a failure that cost the connection.
    return conn && conn->Connected() && conn->InTransaction();
}

// PostgreSQL refuses every statement after a failed one until the transaction is rolled back. With
// a savepoint before the work, a failure undoes that work alone and the caller's transaction can
// go on. Other servers, and statements outside a transaction, simply run.
void TXDS::PgSavepointWrap(const std::function<void()>& work, const std::string& tracePrefix) {
    if (Connection->DbType != "postgre") {
        work();
        return;
    }
    const bool traced = !tracePrefix.empty();
    if (traced) Trace(tracePrefix + " Check intransaction");
    // The answer is kept for both ends of the guard, so a savepoint is released only if it was
    // set. With FailureEndsTransaction the caller gives up the transaction on failure, and no
    // savepoint is spent.
    const bool wrapped = !FailureEndsTransaction && InPgTransaction();
    if (wrapped) {
        if (traced) Trace(tracePrefix + " savepoint a");
        Connection->DriverConnection()->StatementSavepoint();
    }
    // A failed statement is undone to the guard once its failure is traced.
    ScopeExit undo([&] {
        if (traced) Trace(tracePrefix + " Check intransaction");
        // Asked again because the failure may have ended the transaction or the connection, and
        // then there is no savepoint to return to.
        if (wrapped && InPgTransaction()) {
            if (traced) Trace(tracePrefix + " rollback to a");
            UndoGuardedStatement(*Connection->DriverConnection());
        }
    });
    try {
        work();
    } catch (const std::exception& e) {
        if (traced) Trace(tracePrefix + " Exception " + e.what());
        throw;
    }
    // The undo step is disarmed before the savepoint is ended: the work has succeeded, and a
    // failure while releasing the savepoint must not start a rollback to it.
    undo.Release();
    if (wrapped) Connection->DriverConnection()->StatementSavepointDone(false);
}

void TXDS::UndoGuardedStatement(db::IDbConnection& conn) {
    try {
        conn.StatementSavepointDone(true);
    } catch (const std::exception&) {
        // the statement's own failure is the one that goes on
    }
}

void TXDS::open() {
    if (!XOpen) Unbound("open");
    // Comes before the loop, so the day is checked once per open and a session past its login day
    // never sends the statement.
    if (gf && gf->SysCrossDate) CheckLoginDate();
    int rounds = 0;
    std::string first;
    for (;;) {
        try {
            // The watch starts anew in each round, so the time of a failed attempt and of the
            // reconnect is not counted. sqltimetaken holds the last open alone, while dbtimetaken
            // adds up.
            Stopwatch sw;
            XOpen();
            if (gf) {
                gf->sqltimetaken = sw.Ms();
                gf->dbtimetaken += gf->sqltimetaken;
                Trace("Time elapsed = " + IntToStr(gf->sqltimetaken));
            }
            return;
        } catch (const std::exception& e) {
            const std::string text = e.what();
            Trace("uXDS\\open\\ Exceptio " + text);
            if (gf) gf->sql_query += " $ Open Error msg : " + text;
            ErrorLog("\\uXDS\\open - ", text);
            if (gf && !gf->IsService) Trace("XDS Open Error Msg : " + LowerCase(text));
            // Returning from here means that the connection is back, and the loop opens again.
            // Since the flag is Ignore, a restored connection is not reported for a read; the
            // repetition itself shows nothing to the caller.
            ReconnectOrRaise(e, rounds, first, NetworkFlag::Ignore, false);
        }
    }
}

void TXDS::execsql() {
    if (!xexecsql) Unbound("execsql");
    int rounds = 0;
    std::string first;
    for (;;) {
        try {
            Stopwatch sw;
            xexecsql();
            const int32_t ms = sw.Ms();
            if (gf) gf->dbtimetaken += ms;
            Trace("Time elapsed = " + IntToStr(ms));
            return;
        } catch (const std::exception& e) {
            const std::string text = e.what();
            Trace("uXDS\\execsql\\ Exception " + text);
            ErrorLog("\\uXDS\\execsql - ", text);
            // Unlike open, a statement that changes data is not repeated when the session wants
            // breaks reported: ReconnectOrRaise then throws after the reconnect, and the switch is
            // cleared so that the next call is not stopped for the same reason.
            ReconnectOrRaise(e, rounds, first, NetworkFlag::RaiseAndClear, false);
        }
    }
}

// Gives the dataset's statement as it would be sent, or nothing where running it involves more
// than sending its present text. That covers buffering, a change handler, an open query, binary
// results, table names still to be lower-cased and the login-day check before an open.
std::optional<db::IDbConnection::AheadStatement> TXDS::StatementAhead(const TAhead& a) {
    const TXDS& x = *a.set;
    const pConnection c = x.Connection;
    if (!c || c->Driver != "dbx" || !x.Dbx || x.fcds || x.UpdateChanges || x.Dbx->Active() ||
        x.Dbx->BinaryResult())
        return std::nullopt;
    if (x.gf && (x.gf->RemoteLogin || x.gf->lowercase_tablenames ||
                 (!a.execute && x.gf->SysCrossDate && !x.gf->IsService)))
        return std::nullopt;
    if (FirstUnbound(x.Dbx->Params())) return std::nullopt;  // refused when it runs, before anything is sent
    // The parameters are copied because the statement is kept beyond this call, while the dataset
    // needs its own values when it runs.
    return db::IDbConnection::AheadStatement{x.Dbx->SqlText(), CopyOf(x.Dbx->Params()),
                                             db::IDbConnection::Run::Query, !a.execute,
                                             !a.execute && x.Dbx->DefinitionRead()};
}

// All or nothing: if one dataset uses another connection or cannot be prepared, out shrinks back
// to the entries it had before the call and the result is null. Entries a caller had already
// collected are not touched.
pConnection TXDS::AheadStatements(const std::vector<TAhead>& sets,
                                  std::vector<db::IDbConnection::AheadStatement>& out) {
    if (sets.empty()) return nullptr;
    const pConnection c = sets.front().set->Connection;
    const size_t before = out.size();
    out.reserve(before + sets.size());
    for (const TAhead& a : sets) {
        std::optional<db::IDbConnection::AheadStatement> st = StatementAhead(a);
        if (a.set->Connection != c || !st) {
            out.resize(before);
            return nullptr;
        }
        out.push_back(std::move(*st));
    }
    return c;
}

void TXDS::SendAhead(const std::vector<TAhead>& sets) {
    // A single statement is left to its own run. Sets that do not qualify are no error either:
    // this returns silently, and each dataset can still be run in the usual way.
    if (sets.size() < 2) return;
    std::vector<db::IDbConnection::AheadStatement> statements;
    const pConnection c = AheadStatements(sets, statements);
    if (!c) return;
    if (db::IDbConnection* conn = c->DriverConnection()) conn->SendAhead(statements);
}

void TXDS::close() {
    if (XClose) XClose();
    // Forgets which date parameters have been wrapped, so the next statement is examined from the
    // start by WrapDateParam8909. Closing with nothing bound is allowed and does not raise.
    qop_dateparams = ',';
}

bool TXDS::eof() {
    if (!xeof) Unbound("eof");
    return xeof();
}
bool TXDS::isempty() {
    if (!xisempty) Unbound("isempty");
    return xisempty();
}
void TXDS::first() {
    if (!xfirst) Unbound("first");
    xfirst();
}
void TXDS::next() {
    if (!xnext) Unbound("next");
    xnext();
}

void TXDS::aopen() {
    const std::string text = Ado->SqlText();
    Trace(text);
    if (gf) gf->sql_query = "ado query : " + text;
    SetAdoTimeout();
    Ado->Open();
}

void TXDS::dopen() {
    std::string text = Dbx->SqlText();
    Trace(text);
    if (gf && gf->lowercase_tablenames) {
        const std::string changed = xdstext::LowercaseTableNames(text, " from ");
        // The parameters are normally bound by now, so the rewritten text has to go in through the
        // call that keeps their values. An unchanged text is left alone, which spares rebuilding
        // the list.
        if (changed != text) {
            Dbx->SetSqlTextKeepParams(changed);
            text = Dbx->SqlText();
        }
    }
    if (gf) gf->sql_query = "dbx query : " + text;
    PgSavepointWrap([this] { Dbx->Open(); }, "uXDS\\dopen\\");
}

void TXDS::aexecsql() {
    const std::string text = Ado->SqlText();
    Trace(text);
    SetAdoTimeout();
    Ado->ExecSQL();
    // Called only after the statement has succeeded; a failure leaves by exception before this
    // line. dexecsql does the same and passes the text as it ran, with any lower-cased names.
    if (UpdateChanges) UpdateChanges(text);
}

namespace {

// The keyword whose following name the lower-casing rewrite changes, by how a statement begins.
std::string TableMarker(const std::string& text, bool& blankInFront) {
    // Only the comparison copy is trimmed and lower-cased, so "  Delete from T" is recognised and
    // gives " from ". A statement that begins with none of these words gives an empty marker, and
    // dexecsql then leaves it as it is.
    const std::string l = LowerCase(TrimLeft(text));
    blankInFront = false;
    if (StartsStr("delete ", l) || StartsStr("select ", l)) return " from ";
    if (StartsStr("update ", l)) {
        // The marker starts with a blank, but "update" stands at the very start of its statement.
        // The caller therefore puts a blank in front, so that " update " can be found.
        blankInFront = true;
        return " update ";
    }
    if (StartsStr("insert ", l)) return " into ";
    if (StartsStr("alter ", l) || StartsStr("create ", l) || StartsStr("drop ", l)) return " table ";
    return "";
}

}  // namespace

void TXDS::dexecsql() {
    std::string text = Dbx->SqlText();
    Trace(text);
    if (gf && gf->lowercase_tablenames) {
        bool blank = false;
        const std::string marker = TableMarker(text, blank);
        if (!marker.empty()) {
            const std::string changed = xdstext::LowercaseTableNames(blank ? " " + text : text, marker);
            if (changed != text) {
                Dbx->SetSqlTextKeepParams(changed);
                text = Dbx->SqlText();
            }
        }
    }
    PgSavepointWrap([this] { Dbx->ExecSQL(); }, "uXDS\\dexecsql\\");
    if (UpdateChanges) UpdateChanges(text);
}

void TXDS::CheckLoginDate() {
    if (!gf || gf->IsService || !Connection->ServerDateTime) return;
    double server = 0;
    {
        // The server's clock is read without checking the login day on the way.
        gf->SysCrossDate = false;
        const ScopeExit checkAgain([this] { gf->SysCrossDate = true; });
        server = Connection->ServerDateTime();
    }
    // The whole part of a date value counts days, so only a change of day matters: a login at
    // 45000.9 and a server time of 45001.1 are a few hours apart and still count as a new day.
    if (std::floor(server) > std::floor(gf->AppVarsLoadDateTime)) {
        // The session has outlived its login day; the caller ends it.
        throw Exception("Logged in Zantro on " +
                        FormatDateTime(gf->ShortDateFormat.ShortDateFormat, gf->AppVarsLoadDateTime,
                                       gf->ShortDateFormat) +
                        ". Needs to login again...");
    }
}

// Buffered mode: the client dataset's command and parameters go to the driver query, which runs or
// executes it.
void TXDS::OpenIntoCds(bool execute) {
    TXQuery& q = QueryFromCds();
    const bool isDbx = Dbx != nullptr;
    // Execution is not guarded here because cexecsql and RunBuffered already wrap the client
    // dataset's Execute in a savepoint. copen does not, so the open below sets its own.
    if (execute) {
        q.ExecSQL();
    } else if (isDbx) {
        PgSavepointWrap([&q] { q.Open(); }, "");
    } else {
        q.Open();
    }
}

void TXDS::describe() {
    // A connection record without a driver object (unknown connection, unserved kind) raises here.
    if (!Query()) throw platform::EDatabaseError("Improper Driver");
    // QueryFromCds lower-cases the table names itself, so the step after this one applies only to
    // a dataset that is not buffered.
    TXQuery& q = fcds ? QueryFromCds() : *Query();
    if (!fcds && Dbx && gf && gf->lowercase_tablenames) {
        const std::string changed = xdstext::LowercaseTableNames(q.SqlText(), " from ");
        if (changed != q.SqlText()) q.SetSqlTextKeepParams(changed);
    }
    Trace(q.SqlText());
    if (Dbx)
        PgSavepointWrap([&q] { q.Describe(); }, "uXDS\\describe\\");
    else
        q.Describe();
}

TXQuery& TXDS::QueryFromCds() {
    // A connection record without a driver object (unknown connection, unserved kind) raises here.
    if (!Query()) throw platform::EDatabaseError("Improper Driver");
    TXQuery& q = *Query();
    const bool isDbx = Dbx != nullptr;
    // The query has to be closed before it gets the new command, because Open does nothing on an
    // open query and the fetch would pack the previous rows.
    q.Close();
    std::string text = CDS->CommandText();
    if (isDbx && gf && gf->lowercase_tablenames) text = xdstext::LowercaseTableNames(text, " from ");
    q.SetSqlText(text);
    const char* prefix =
        isDbx ? "\\uXDS\\AssignCdsParamsToDbxParams - " : "\\uXDS\\AssignCdsParamsToAdoParams - ";
    try {
        TParams& cp = CDS->Params();
        for (int i = 0; i < cp.Count(); ++i) {
            // Parameters are matched by position, so both sides must list them in the same order.
            // One more in the client dataset than in the statement raises here and is dealt with
            // below.
            TXQueryParam& p = q.Param(i);
            p.DataType = cp[i].DataType;
            p.Value = cp[i].AsString();
            p.IsNull = cp[i].IsNull();
            p.Bound = true;
            p.Kind = (isDbx && gf && gf->GetDataType(cp[i].DataType) == "Numeric") ? db::ParamType::Float
                                                                                   : db::ParamType::Text;
            Trace(p.Name + "=" + p.Value);
        }
    } catch (const std::exception& e) {
        // Parameters not copied stay unbound, so the statement is refused rather than run with them.
        ErrorLog(prefix, e.what());
        Trace(e.what());
    }
    return q;
}

TDataPacket TXDS::PacketFromQuery(TXQuery& q) {
    const db::IDbResult* r = q.Result();
    // A query without a result gives an empty packet, so the client dataset gets no columns and no
    // rows in that case.
    return r ? db::ResultToDataPacket(*r) : TDataPacket{};
}

void TXDS::copen() {
    if (gf) gf->sql_query = "csd query : " + CDS->CommandText();
    int rounds = 0;
    std::string first;
    for (;;) {
        try {
            Trace(CDS->CommandText());
            if (Ado) SetAdoTimeout();
            // Closing first makes the open fetch again; the close also drops the rows of an
            // earlier round.
            CDS->Close();
            CDS->Open();
            return;
        } catch (const std::exception& e) {
            const std::string text = e.what();
            if (gf) gf->sql_query += " $ Error msg : " + text;
            Trace("CDS Open Error Msg : " + (gf ? gf->sql_query : text));
            if (gf && gf->IsService) {
                const std::string l = LowerCase(text);
                // In a service, these two Oracle failures renew the connection. The path ends
                // without an exception but also without running the statement again: the client
                // dataset stays closed, and ServiceReconnected records what happened.
                // KillInactiveSessions comes last, so it already uses the renewed connection.
                if (Connection->DbType == "oracle" && ContainsStr(l, "ora-") &&
                    (ContainsStr(l, "no new operations") || ContainsStr(l, "string buffer too small"))) {
                    if (Dbx) Dbx->Close();
                    if (Connection->ReConnectToDatabase) Connection->ReConnectToDatabase();
                    CDS->Close();
                    setbuffered(true);
                    gf->ServiceReconnected = true;
                    KillInactiveSessions();
                    return;
                }
                // A driver's failure goes on as it came: its kind tells a lost connection from the
                // server's answer about the statement.
                if (dynamic_cast<const db::DbError*>(&e)) throw;
                throw Exception(text);
            }
            if (gf) Trace("CDS Open Error Msg : " + LowerCase(text));
            ReconnectOrRaise(e, rounds, first, NetworkFlag::RaiseAndKeep, true);
        }
    }
}

void TXDS::cclose() {
    // The driver query holds its own copy of the rows that were packed for the client dataset, so
    // both are closed. The function members are then bound anew for buffered work.
    if (TXQuery* q = Query()) q->Close();
    if (CDS) CDS->Close();
    setbuffered(true);
}

void TXDS::cexecsql() {
    if (!CDS) Unbound("execsql");
    int rounds = 0;
    std::string first;
    for (;;) {
        try {
            Trace(CDS->CommandText());
            // The savepoint is set inside the loop, so each round has its own. What this loop
            // gives up on still passes through the one in execsql, where only a lost connection
            // leads to another attempt.
            PgSavepointWrap([this] { CDS->Execute(); }, "");
            if (UpdateChanges) UpdateChanges(CDS->CommandText());
            return;
        } catch (const std::exception& e) {
            ErrorLog("\\uXDS\\cexecsql - ", e.what());
            ReconnectOrRaise(e, rounds, first, NetworkFlag::RaiseAndKeep, true);
        }
    }
}

// Builds the request element by element so that the trace shows it, and then always raises. Empty
// texts stand in for the session's data when there is no session, and an absent client dataset
// gives an empty command.
void TXDS::ropen() {
    pugi::xml_document request;
    pugi::xml_node root = request.append_child("root");
    root.append_attribute("qopapp") = gf ? gf->AppName.c_str() : "";
    root.append_attribute("sessionid") = gf ? gf->SessionId.c_str() : "";
    root.append_attribute("url") = gf ? gf->URL.c_str() : "";
    root.append_attribute("trace") = "false";
    const std::string command = CDS ? CDS->CommandText() : std::string();
    root.append_child("sql").text().set(command.c_str());
    root.append_copy(ParamsNode());
    Trace(">>Calling web service Getcds");
    Trace(command);
    std::ostringstream out;
    request.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    Trace(out.str());
    // No transport exists for the remote back end: nothing is sent and no rows arrive.
    if (CDS) CDS->Close();
    throw ENotSupported("The remote back end has no transport; the statement was not sent");
}

// ---------------------------------------------------------------------------------------------------
// Submitted values and statement lists

void TXDS::Submit(const std::string& FieldName, const std::string& FieldValue, const std::string& DataType) {
    // A row's write submits every column once or more: the name is lower-cased and the value copied only
    // where that changes them (a name with capitals, a date turned into the server's form).
    const bool lowerName = std::none_of(FieldName.begin(), FieldName.end(),
                                        [](char letter) { return letter >= 'A' && letter <= 'Z'; });
    const std::string lowered = lowerName ? std::string() : LowerCase(FieldName);
    const std::string& name = lowerName ? FieldName : lowered;
    // The type is reduced to one small letter, with 'c' for an empty one, because FTypes holds
    // exactly one character for each column.
    const char letter = DataType.empty() ? 'c' : Lower(DataType[0]);
    std::string converted;
    // Only a type of just "d" has its value converted to the server's form. A longer type that
    // begins with d gets the same letter, but its value is stored as given; an empty date stays
    // empty and becomes null later.
    const bool dated = DataType.size() == 1 && letter == 'd' && !FieldValue.empty();
    if (dated) {
        const TDateTime dt = StrToDateTime(FieldValue);
        converted = gf ? gf->ConvertToDBDateTime(Connection->DbType, dt) : DateTimeToStr(dt);
    }
    const std::string& value = dated ? converted : FieldValue;
    // A number goes into the statement as written (with the session's or the process's decimal separator),
    // so a value that is no number is refused here.
    if (letter == 'n' && !value.empty()) {
        static const std::string dot = ".";
        const std::string& sep = gf ? gf->LocDecimalSeparator : dot;
        const bool dotted = sep.empty() || sep == ".";
        // Two readings are accepted. With "," as separator, "3,5" is tested as "3.5" in the fixed
        // format, and failing that the value is tried as written. The stored value keeps its
        // comma; the replacement happens when the lists are made.
        const std::string replaced = dotted ? std::string() : StringReplace(value, sep, ".", rfReplaceAll);
        double number = 0;
        if (!TryStrToFloat(dotted ? value : replaced, number, FixedFormatSettings()) &&
            !TryStrToFloat(value, number))
            throw EConvertError("'" + value + "' is not a valid floating point value");
    }
    const int i = SubmittedFieldIndex(name);
    if (i < 0) {
        // Has to be read before Add, which changes the list's version. If the index was current,
        // the one new line is added to it and the version noted, so a row of many columns does not
        // rebuild the index at each one.
        const bool indexed = fldsIndexVersion_ == Flds.Version();
        Flds.Add(name);
        if (indexed) {
            IndexSubmittedField(Flds.Count() - 1);
            fldsIndexVersion_ = Flds.Version();
        }
        Vals.Add(value);
        FTypes += letter;
        Commands += 'r';
        return;
    }
    // Submitting a column again replaces its value and type in place. Flds, Vals, FTypes and
    // Commands run in parallel, so position i must mean the same column in all four.
    Vals.SetStrings(i, value);
    FTypes[static_cast<size_t>(i)] = letter;
    Commands[static_cast<size_t>(i)] = 'r';
}

int TXDS::SubmittedFieldIndex(const std::string& name) {
    // A sorted list may insert a line in the middle, and a case-sensitive one compares differently
    // from the index, so the list searches for itself. Version 0 makes the index be rebuilt if the
    // list later becomes an ordinary one.
    if (Flds.Sorted() || Flds.CaseSensitive()) {
        fldsIndexVersion_ = 0;
        return Flds.IndexOf(name);
    }
    // The list can also be changed without going through Submit. A version other than the noted
    // one means that lines may have moved, so all slots are emptied and filled again.
    if (fldsIndexVersion_ != Flds.Version()) {
        std::fill(fldsSlots_.begin(), fldsSlots_.end(), 0);
        fldsSlotsUsed_ = 0;
        for (int i = 0; i < Flds.Count(); ++i) IndexSubmittedField(i);
        fldsIndexVersion_ = Flds.Version();
    }
    if (fldsSlots_.empty()) return -1;
    // The mask works as a remainder only because the table's size is a power of two: it starts at
    // 32 and doubles.
    const size_t mask = fldsSlots_.size() - 1;
    const size_t hash = TextHash{}(name);
    // Probes slot after slot, wrapping at the end. At most half the slots are in use, so a free
    // one is always met and the loop ends. Slots hold the line number plus one, since 0 means
    // free.
    for (size_t k = hash & mask;; k = (k + 1) & mask) {
        const int line = fldsSlots_[k];
        if (line == 0) return -1;
        if (TextEqual{}(Flds[line - 1], name)) return line - 1;
    }
}

void TXDS::IndexSubmittedField(int line) {
    // Keeps the table at most half full. With 32 slots 16 names fit; for the next one 2 * 17 = 34
    // exceeds 32 and the table grows to 64. Positions depend on the size, so the earlier lines are
    // all placed again.
    if (2 * (fldsSlotsUsed_ + 1) > fldsSlots_.size()) {
        fldsSlots_.assign(std::max<size_t>(32, 2 * fldsSlots_.size()), 0);
        fldsSlotsUsed_ = 0;
        for (int i = 0; i < line; ++i) PlaceSubmittedField(i);
    }
    PlaceSubmittedField(line);
}

void TXDS::PlaceSubmittedField(int line) {
    const std::string& name = Flds[line];
    const size_t mask = fldsSlots_.size() - 1;
    const size_t hash = TextHash{}(name);
    for (size_t k = hash & mask;; k = (k + 1) & mask) {
        int& slot = fldsSlots_[k];
        if (slot == 0) {
            slot = line + 1;
            ++fldsSlotsUsed_;
            return;
        }
        // A later line with an equal name gets no slot, so a lookup always gives the first such
        // line, as a search from the front would.
        if (TextEqual{}(Flds[slot - 1], name)) return;  // the first of equal lines
    }
}

void TXDS::ClearEdit() {
    FTypes.clear();
    pTypes.clear();
    Flds.Clear();
    Vals.Clear();
    Editing = false;
    Updatetable.clear();
    updatecondition.clear();
    Commands.clear();
    // The remote back end's parameter element is made again when it is next asked for (ParamsNode): the
    // other back ends, which clear every row they write, never use it.
    pdoc.reset();
    pnode = pugi::xml_node();
}

pugi::xml_node TXDS::ParamsNode() {
    // The node is only a handle into the document that pdoc owns, so the two are made together
    // here and dropped together in ClearEdit.
    if (!pnode) {
        pdoc = std::make_unique<pugi::xml_document>();
        pnode = pdoc->append_child("params");
    }
    return pnode;
}

namespace {

// Without a session the date expression is just the quoted placeholder, so a date becomes an
// ordinary text literal.
std::string DbDateString(const TGeneralFunctions* gf) {
    return gf ? gf->DbDateString : std::string("':value'");
}

}  // namespace

namespace {

// The toolbar table's "key" column as a statement of the kind names it: a reserved word on every
// MySQL-family server and on MS SQL.
std::string KeyColumn(const std::string& kind) {
    if (kind == "mysql" || kind == "mariadb") return "`key`";
    if (kind == "ms sql") return "[key]";
    return "key";
}

}  // namespace

void TXDS::GenerateValueLists() {
    GenerateValueLists(true, true);
}

// Makes the column and value lists with the values as literals. Each entry ends in a comma, which
// the caller removes with DropLastChar. A list that is not wanted is left empty, so a large value
// is not quoted twice for nothing.
void TXDS::GenerateValueLists(bool forInsert, bool forUpdate) {
    InsFields.clear();
    UpdFields.clear();
    InsValues.clear();
    static const std::string none, dot = ".";
    const std::string& P = gf ? gf->MsSql_Unicode_Char : none;
    const std::string& sep = gf ? gf->LocDecimalSeparator : dot;
    // The lists are sized first, so that a large value is copied once into each list that takes it.
    size_t names = 0, values = 0;
    for (int i = 0; i < Flds.Count(); ++i) {
        const std::string& v = Vals[i];
        names += Flds[i].size() + 1;
        // An upper estimate for one value: each quote inside it is doubled, and the eight more
        // bytes leave room for the outer quotes, the comma or the word null.
        values += P.size() + v.size() + static_cast<size_t>(std::count(v.begin(), v.end(), '\'')) + 8;
    }
    // Room for the statement around the values (LiteralWriteWithRetry makes it in place).
    constexpr size_t kStatementRoom = 160;
    if (forInsert) {
        InsFields.reserve(names);
        InsValues.reserve(names + values + kStatementRoom);
    }
    if (forUpdate) UpdFields.reserve(names + values + kStatementRoom);
    const std::string quotedKey = KeyColumn(Connection ? Connection->DbType : std::string());
    for (int i = 0; i < Flds.Count(); ++i) {
        const std::string& c = Flds[i] == "key" ? quotedKey : Flds[i];
        const std::string& v = Vals[i];
        const char t = FTypes[static_cast<size_t>(i)];
        if (forInsert) InsFields.append(c).push_back(',');
        if (forUpdate) UpdFields.append(c).push_back('=');
        // Text is the common case and is quoted straight into the lists without an intermediate
        // copy: O'Brien becomes 'O''Brien'.
        if (t != 'd' && t != 'n' && !v.empty()) {
            if (forInsert) {
                InsValues.append(P);
                AppendQuotedStr(InsValues, v);
                InsValues.push_back(',');
            }
            if (forUpdate) {
                UpdFields.append(P);
                AppendQuotedStr(UpdFields, v);
                UpdFields.push_back(',');
            }
            continue;
        }
        std::string V;
        if (t == 'd') {
            // The date expression brings its own quotes around the placeholder, so the value goes
            // in bare. The value is already in the server's form, because Submit converted it.
            V = v.empty() ? "null" : StringReplace(DbDateString(gf), ":value", v, rfReplaceAll);
        } else if (t == 'n') {
            // With "," as separator, "3,5" is written as 3.5, since SQL knows only the point. An
            // empty number becomes 0, not null.
            V = v.empty() ? "0" : (sep != "." ? StringReplace(v, sep, ".", rfReplaceAll) : v);
        } else {
            // An empty text is written as null by an insert but as an empty literal by an update,
            // so the two lists differ here on purpose of the same column type.
            if (forInsert) InsValues += "null,";
            if (forUpdate) UpdFields.append(P).append("'',");
            continue;
        }
        if (forInsert) InsValues.append(V).push_back(',');
        if (forUpdate) UpdFields.append(V).push_back(',');
    }
}

// The remote back end's variant: dates and numbers go in as submitted, without the date expression
// or a change of separator, and the key column is not quoted. It fills both lists at once and
// leaves prmFields and pTypes alone.
void TXDS::GeneratePlainValueLists() {
    InsFields.clear();
    UpdFields.clear();
    InsValues.clear();
    for (int i = 0; i < Flds.Count(); ++i) {
        const std::string& c = Flds[i];
        const std::string& v = Vals[i];
        const char t = FTypes[static_cast<size_t>(i)];
        InsFields += c + ",";
        std::string V;
        if (t == 'd') {
            V = v.empty() ? "null" : v;
        } else if (t == 'n') {
            V = v.empty() ? "0" : v;
        } else if (v.empty()) {
            InsValues += "null,";
            UpdFields += c + "='',";
            continue;
        } else {
            V = QuotedStr(v);
        }
        InsValues += V + ",";
        UpdFields += c + "=" + V + ",";
    }
}

namespace {

// pTypes has one letter for each value in prmFields, in the same order. A column written as null
// adds to neither, so its position in the column list is not its parameter number.
struct ParamListOut {
    std::string InsFields, UpdFields, prmFields, InsValues, pTypes;
};

// For a text column a with value x and an empty number b it gives columns "a,b,", insert values
// ":a,:b,", the update list "a=:a,b= :b,", the values "x~@#~0~@#~`" and the types "cn". All lists
// but the values and types end in a comma for the caller to drop.
void BuildParamLists(TXDS& ds, bool quoteSchema, ParamListOut& out) {
    const std::string dateExpr = DbDateString(ds.gf);
    const std::string quotedKey = KeyColumn(ds.Connection ? ds.Connection->DbType : std::string());
    for (int i = 0; i < ds.Flds.Count(); ++i) {
        const std::string& raw = ds.Flds[i];
        // The column is quoted where it names a column; a parameter reference keeps the bare name, since a
        // quoted name after ":" is no parameter to any driver.
        // "separator" is a designer column (a field's list separator) that the dialect reserves too.
        std::string quotedName;
        if (quoteSchema && (raw == "schema" || raw == "separator")) quotedName = "`" + raw + "`";
        const std::string& c = raw == "key" ? quotedKey : quotedName.empty() ? raw : quotedName;
        const std::string& pn = raw;
        const std::string& v = ds.Vals[i];
        char& t = ds.FTypes[static_cast<size_t>(i)];
        out.InsFields.append(c).push_back(',');
        if (t == 'd') {
            // t refers to the dataset's own type letter, so the column counts as text from here
            // on. The value is already in the server's form and must be bound as it is; the date
            // branch of AssignParam would parse it and wrap it a second time.
            t = 'c';
            if (v.empty()) {
                out.InsValues.append("null");
                out.UpdFields.append(c).append("=null,");
            } else {
                out.prmFields.append(v).append(kParamSeparator);
                out.pTypes += 'c';
                // The quotes are replaced together with the placeholder, because a parameter name
                // inside quotes would be plain text to the server.
                const std::string E = StringReplace(dateExpr, "':value'", ":" + pn, rfReplaceAll);
                out.InsValues.append(E);
                out.UpdFields.append(c).append("=").append(E).push_back(',');
            }
        } else if (t == 'n') {
            out.prmFields.append(v.empty() ? std::string_view("0") : std::string_view(v))
                .append(kParamSeparator);
            out.pTypes += 'n';
            out.InsValues.append(":").append(pn);
            out.UpdFields.append(c).append("= :").append(pn).push_back(',');
        } else if (v.empty()) {
            // Here an empty text is null in an insert and in an update alike, unlike in the
            // literal lists. No parameter is made for it.
            out.InsValues.append("null");
            out.UpdFields.append(c).append("=null,");
        } else {
            out.prmFields.append(v).append(kParamSeparator);
            out.pTypes += t;
            out.InsValues.append(":").append(pn);
            out.UpdFields.append(c).append("=:").append(pn).push_back(',');
        }
        out.InsValues.push_back(',');
    }
    // The closing mark at which AssignParamList stops. It follows the last separator and so forms
    // an item of its own.
    out.prmFields += "`";
}

}  // namespace

void TXDS::GenerateParamLists() {
    if (gf && gf->RemoteLogin) {
        // On the remote path prmFields and pTypes keep whatever they held, since the values stand
        // in the lists themselves.
        GeneratePlainValueLists();
        return;
    }
    ParamListOut out;
    BuildParamLists(*this, false, out);
    InsFields = std::move(out.InsFields);
    UpdFields = std::move(out.UpdFields);
    prmFields = std::move(out.prmFields);
    InsValues = std::move(out.InsValues);
    pTypes = std::move(out.pTypes);
}

void TXDS::GenerateMySqlParamLists() {
    if (gf && gf->RemoteLogin) {
        GeneratePlainValueLists();
        return;
    }
    ParamListOut out;
    BuildParamLists(*this, true, out);
    InsFields = std::move(out.InsFields);
    UpdFields = std::move(out.UpdFields);
    prmFields = std::move(out.prmFields);
    InsValues = std::move(out.InsValues);
    pTypes = std::move(out.pTypes);
}

// Gives the statement as text without running it, and does not clear the row. The commas are cut
// from copies, so InsFields and InsValues keep theirs.
std::string TXDS::GenerateInsertQuery(const std::string& TableName) {
    GenerateValueLists();
    std::string f = InsFields, v = InsValues;
    if (!f.empty()) f.pop_back();
    if (!v.empty()) v.pop_back();
    return "insert into " + TableName + " (" + f + ") values (" + v + ");";
}

// ---------------------------------------------------------------------------------------------------
// Row writing, lookup and deletion

namespace {

void DropLastChar(std::string& s) {
    if (!s.empty()) s.pop_back();
}

}  // namespace

bool TXDS::PrepareParamLists() {
    // Parameterised lists also while the buffered writers are bound, which outlasts the buffered flag.
    const bool parameterised =
        (Connection->Driver != "ado" && Connection->DbType != "postgre") || CDS != nullptr;
    // False means that LiteralWriteWithRetry will write the row: it calls BeforePost and makes its
    // own lists at each attempt, so neither may happen here as well. Otherwise the handler runs
    // before the lists, which must contain the values it changed.
    if (!parameterised) return false;
    if (BeforePost) BeforePost(*this);
    if (IsMySqlDialect(Connection->DbType))
        GenerateMySqlParamLists();
    else
        GenerateParamLists();
    return true;
}

void TXDS::insert(const std::string& table) {
    if (!XInsert) Unbound("insert");
    // Lists made here and still empty mean that no column was submitted, and nothing is sent. On
    // the literal path the lists are not made yet, so their content says nothing and the writer
    // decides.
    if (PrepareParamLists() && InsFields.empty()) return;
    DropLastChar(InsFields);
    DropLastChar(InsValues);
    Stopwatch sw;
    XInsert(table);
    if (gf) gf->dbtimetaken += sw.Ms();
    // Reached only after success. A failing write leaves by exception with the submitted columns
    // still in place.
    ClearEdit();
}

void TXDS::update(const std::string& table, const std::string& where) {
    if (!XUpdate) Unbound("update");
    // Follows the same steps as insert, with the update list. An update without submitted columns
    // returns here and leaves the table untouched.
    if (PrepareParamLists() && UpdFields.empty()) return;
    DropLastChar(UpdFields);
    Stopwatch sw;
    XUpdate(table, where);
    if (gf) gf->dbtimetaken += sw.Ms();
    ClearEdit();
}

void TXDS::Edit(const std::string& table, const std::string& where) {
    // Nothing is read from the table: the call only notes the target and the condition, and the
    // columns submitted up to Post make up the update. Columns submitted before this call are
    // discarded.
    ClearEdit();
    Editing = true;
    Inserting = false;
    Updatetable = table;
    updatecondition = where;
}

void TXDS::Append(const std::string& table) {
    ClearEdit();
    Editing = false;
    Inserting = true;
    Updatetable = table;
}

void TXDS::Post() {
    if (Editing)
        update(Updatetable, updatecondition);
    else if (Inserting)
        insert(Updatetable);
    ClearEdit();
}

void TXDS::AddOrEdit(const std::string& table, const std::string& where) {
    // The lookup replaces the query's statement but not the submitted columns, so they are still
    // there for the write that follows. The two steps are separate statements, so another session
    // can add or remove the row between them.
    if (FindRecord(table, where))
        update(table, where);
    else
        insert(table);
}

bool TXDS::FindRecord(const std::string& table, const std::string& where) {
    if (!XFindRecord) Unbound("FindRecord");
    const std::string t = Connection->DbType == "access" ? "\"" + table + "\"" : table;
    return XFindRecord(t, where);
}

void TXDS::DeleteRecord(const std::string& table, const std::string& where) {
    if (!XDelete) Unbound("DeleteRecord");
    if (Connection->DbType != "access") {
        Stopwatch sw;
        XDelete(table, where);
        if (gf) gf->dbtimetaken += sw.Ms();
        return;
    }
    const std::string t = "\"" + table + "\"";
    for (int attempt = 1;; ++attempt) {
        try {
            XDelete(t, where);
            return;
        } catch (const std::exception& e) {
            ErrorLog("\\uXDS\\DeleteRecord - ", e.what());
            // Attempt 99 is the last: 99 + 1 reaches 100, and its failure goes to the caller. The
            // attempts follow each other without a pause, and each failure is logged.
            if (attempt + 1 >= 100) throw;
        }
    }
}

namespace {

// A number as a statement may hold it bare: digits with or without a point, an exponent, a sign before.
bool PlainNumber(std::string_view v) {
    // Moves the position past a run of digits and returns its length, so a result of 0 shows that
    // none stood there.
    const auto digits = [&](size_t& at) {
        const size_t start = at;
        while (at < v.size() && v[at] >= '0' && v[at] <= '9') ++at;
        return at - start;
    };
    // "-1.5e3", ".5" and "5." pass: the sign is optional and the digits may stand on either side
    // of the point. "." fails for want of digits, "1e" for want of an exponent, and " 1" because
    // the blank is no digit.
    size_t i = v.empty() || (v[0] != '-' && v[0] != '+') ? 0 : 1;
    size_t mantissa = digits(i);
    if (i < v.size() && v[i] == '.') mantissa += digits(++i);
    if (mantissa == 0) return false;
    if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
        ++i;
        if (i < v.size() && (v[i] == '-' || v[i] == '+')) ++i;
        if (digits(i) == 0) return false;
    }
    return i == v.size();
}

}  // namespace

// Each value converts as its literal in the statement does: a text is untyped (it takes the column's
// type), an empty one null; a number goes as numeric and from there to the column's type, as a bare number
// does, an empty one as 0; a date inside the session's date expression, an empty one null.
bool TXDS::HeldInsert(const std::string& table, db::IDbConnection::AheadStatement& out) {
    // False leaves the row to the literal form. That is needed when nothing was submitted, when
    // texts carry a prefix that belongs to literals, and further down for a date expression or a
    // number that cannot be expressed with a parameter.
    if (Flds.Count() == 0 || (gf && !gf->MsSql_Unicode_Char.empty())) return false;
    const std::string dateExpr = DbDateString(gf);
    static const std::string dot = ".";
    const std::string& sep = gf ? gf->LocDecimalSeparator : dot;
    const std::string quotedKey = KeyColumn(Connection ? Connection->DbType : std::string());
    std::string names, values;
    db::Params params;
    for (int i = 0; i < Flds.Count(); ++i) {
        names.append(Flds[i] == "key" ? quotedKey : Flds[i]).push_back(',');
        const std::string& v = Vals[i];
        const char t = FTypes[static_cast<size_t>(i)];
        if (v.empty() && t != 'n') {
            values += "null,";
            continue;
        }
        // Numbered by the parameters made so far, so a null leaves no gap. A text a, an empty b
        // and a number c give ":v1,null,CAST(:v2 AS numeric)".
        const std::string name = "v" + std::to_string(params.size() + 1);
        if (t == 'd') {
            if (dateExpr.find("':value'") == std::string::npos) return false;
            values.append(StringReplace(dateExpr, "':value'", ":" + name, rfReplaceAll)).push_back(',');
            params.push_back(db::Param::Text(name, v));
        } else if (t == 'n') {
            std::string number = v.empty() ? "0" : sep != "." ? StringReplace(v, sep, ".", rfReplaceAll) : v;
            // The session's own reading of numbers may accept more than a bare SQL number. Such a
            // value is not sent as a parameter, so it keeps the meaning it has as a literal.
            if (!PlainNumber(number)) return false;
            values.append("CAST(:").append(name).append(" AS numeric),");
            params.push_back(db::Param::Text(name, std::move(number)));
        } else {
            values.append(":").append(name).push_back(',');
            params.push_back(db::Param::Text(name, v));
        }
    }
    // At least one column was submitted, and each adds an entry to both lists, so there is a comma
    // to remove.
    names.pop_back();
    values.pop_back();
    out.sql = "insert into " + table + " (" + names + ") values (" + values + ")";
    out.params = std::move(params);
    return true;
}

// ADO and PostgreSQL: the values go into the statement as literals (a PostgreSQL insert held back goes
// with parameters where HeldInsert can make it); a failure is tried again, up to nine attempts, while a
// BeforePost handler may repair the values between attempts.
void TXDS::LiteralWriteWithRetry(const std::string& tableIn, const std::string& where, bool isInsert,
                                 bool isAdo, int firstAttempt) {
    std::string table = tableIn;
    if (isAdo && Connection->DbType == "ms sql") table = "\"" + table + "\"";
    const char* name = isInsert ? (isAdo ? "ainsert" : "pinsert") : (isAdo ? "aupdate" : "pupdate");
    TXQuery& q = *Query();
    // Only PostgreSQL inserts inside an open transaction are held back here. Outside one each
    // insert would take effect at once, so there is nothing to collect it for.
    const bool defer = !isAdo && isInsert && DeferInserts && InPgTransaction();
    for (int attempt = firstAttempt;; ++attempt) {
        // Runs at the start of every attempt and before the lists are made, so what the handler
        // repairs after a failure is in the next statement.
        if (BeforePost) BeforePost(*this);
        // The lines of each row's write are made only for a trace that takes them.
        const bool traced = Traced();
        db::IDbConnection::AheadStatement held;
        const bool heldWithParams = defer && HeldInsert(table, held);
        // Without a trace the parameter form is all that is needed. With one, the literal
        // statement is made as well, so that the trace can show the values.
        if (heldWithParams && !traced) {
            Hold(std::move(held), std::string(), table);
            return;
        }
        GenerateValueLists(isInsert, !isInsert);
        if ((isInsert ? InsFields : UpdFields).empty()) return;
        // The statement is made in the buffer of the value list (which left room for the rest) and handed
        // over, so that a large value is held once by the dataset and once by the statement.
        std::string statement;
        if (isInsert) {
            DropLastChar(InsFields);
            DropLastChar(InsValues);
            const std::string head = "insert into " + table + " (" + InsFields + ") values (";
            // The statement grows in the list's own buffer: the head is put in front of the
            // values, with the room GenerateValueLists left for it. The list is cleared afterwards
            // because a moved-from string has no stated content.
            statement = std::move(InsValues);
            InsValues.clear();
            statement.reserve(head.size() + statement.size() + 3);
            statement.insert(0, head).push_back(')');
        } else {
            DropLastChar(UpdFields);
            const std::string head = "update " + table + " set ";
            const std::string tail = where.empty() ? std::string() : "\r\n where " + where;
            statement = std::move(UpdFields);
            UpdFields.clear();
            statement.reserve(head.size() + statement.size() + tail.size() + 2);
            statement.insert(0, head).append(tail);
        }
        if (defer) {
            // The trace has to come before Hold, which takes the text over.
            if (traced) Trace(statement);
            if (heldWithParams)
                Hold(std::move(held), std::move(statement), table);
            else
                Hold({std::move(statement), {}}, std::string(), table);
            return;
        }
        q.Close();
        q.SetSqlText(std::move(statement));
        if (traced) Trace(q.SqlText());
        const std::string tp = traced ? std::string("uXDS\\") + name + "\\" : std::string();
        bool wrapped = false;
        try {
            if (isAdo) {
                SetAdoTimeout();
                q.ExecSQL();
            } else {
                if (traced) Trace(tp + " Check intransaction");
                // Without a savepoint a refused row would leave the transaction unusable, and the
                // next attempt would fail whatever the handler had repaired.
                wrapped = !FailureEndsTransaction && InPgTransaction();
                if (wrapped) {
                    if (traced) Trace(tp + " ExecuteDirect - savepoint a");
                    q.Connection().StatementSavepoint();
                }
                q.ExecSQL();
                if (wrapped) q.Connection().StatementSavepointDone(false);
            }
            ClearEdit();
            return;
        } catch (const std::exception& e) {
            if (!isAdo) {
                if (isInsert) {
                    Trace(tp + " Exception : " + e.what());
                    Trace(tp + " Check intransaction ");
                } else {
                    Trace(tp + " Exception " + e.what());
                    Trace(tp + " Check intransaction");
                }
                // Returns to the savepoint before the next attempt. The state is asked again
                // because the failure may have ended the transaction, and then there is nothing to
                // return to.
                if (wrapped && InPgTransaction()) {
                    Trace(isInsert ? tp + " ExecuteDirect - rollback to a" : tp + " rollback to a");
                    UndoGuardedStatement(q.Connection());
                }
            }
            ErrorLog(isInsert ? "\\uXDS\\ainsert - " : "\\uXDS\\aupdate - ", e.what());
            // The ninth failure is passed on. Without a handler the values cannot change, so the
            // first failure is passed on too, with the row still in the dataset.
            if (attempt + 1 >= 10 || !BeforePost) throw;
        }
    }
}

void TXDS::Hold(db::IDbConnection::AheadStatement statement, std::string literal, const std::string& table) {
    // Both lists must stay in step: position i is the same row in each. A row counts as one to try
    // again only if a BeforePost handler was set when it was written.
    deferred_.push_back(std::move(statement));
    deferredRows_.push_back({BeforePost != nullptr, 1, nullptr, false, std::move(literal)});
    // Under DeferRewrite a full copy of the row and its handler is kept, so that the statement can
    // be made anew if the server refuses it later. The copy must precede ClearEdit, which empties
    // the dataset for the next row.
    if (DeferRewrite)
        deferredRows_.back().row.reset(new TKeptRow{table, FTypes, pTypes, Commands, Flds, Vals, BeforePost});
    ClearEdit();
}

void TXDS::WriteDeferred() {
    if (deferred_.empty()) return;
    db::IDbConnection& conn = Query()->Connection();
    const std::string tp = Traced() ? std::string("uXDS\\pinsert\\") : std::string();
    Stopwatch sw;
    for (;;) {
        // The first row decides for the whole list, which works because a list never mixes the two
        // kinds: TakeDeferred refuses to join them. MySQL rows go as a batch and PostgreSQL rows
        // as guarded statements.
        const db::IDbConnection::GuardedRun run =
            deferredRows_.front().batched ? conn.ExecuteBatch(deferred_) : conn.ExecuteGuarded(deferred_);
        // The rows already written leave both lists, so the refused row is now at the front. Of
        // five rows with two written, the third leads the remaining three and the next round
        // continues from there.
        const auto written = static_cast<std::ptrdiff_t>(run.done);
        deferred_.erase(deferred_.begin(), deferred_.begin() + written);
        deferredRows_.erase(deferredRows_.begin(), deferredRows_.begin() + written);
        if (!run.failure || deferred_.empty()) break;
        if (deferredRows_.front().batched) {  // its writer logs nothing and writes no row again
            if (gf) gf->dbtimetaken += sw.Ms();
            std::rethrow_exception(run.failure);
        }
        std::string text;
        try {
            std::rethrow_exception(run.failure);
        } catch (const std::exception& e) {
            text = e.what();
        }
        Trace(tp + " Exception : " + text);
        Trace(tp + " Check intransaction ");
        if (InPgTransaction()) Trace(tp + " ExecuteDirect - rollback to a");
        ErrorLog("\\uXDS\\ainsert - ", text);
        TDeferredRow& refused = deferredRows_.front();
        // A row without a handler fails at once, one with a handler after its ninth attempt. It
        // and the rows behind it are still held when the exception leaves.
        if (refused.attempt + 1 >= 10 || !refused.retried) {
            if (gf) gf->dbtimetaken += sw.Ms();
            std::rethrow_exception(run.failure);
        }
        ++refused.attempt;
        if (refused.row) {
            // The kept row is written on its own and removed from the lists by that call; the loop
            // then sends the rows behind it, so the order of the inserts is kept.
            RewriteKeptRow();
            if (deferred_.empty()) break;
            continue;
        }
        // No copy of the row was kept, so the next round sends the same statement again, and the
        // trace shows it once more.
        if (!tp.empty()) Trace(refused.literal.empty() ? deferred_.front().sql : refused.literal);
    }
    if (gf) gf->dbtimetaken += sw.Ms();
}

bool TXDS::TakeDeferred(TXDS& from) {
    // False leaves both datasets as they were, and the caller must write the other's rows
    // separately. Rows can only be joined for the same connection, because WriteDeferred sends
    // them all through one driver object.
    if (from.deferred_.empty() || from.Connection != Connection) return false;
    // Rows `from` holds as plain rows (neither rewritten nor tried again), behind rows held the same way.
    const auto plain = [&](bool batched) {
        return std::all_of(from.deferredRows_.begin(), from.deferredRows_.end(),
                           [&](const TDeferredRow& deferred) {
                               return deferred.batched == batched && !deferred.row && !deferred.retried;
                           }) &&
               std::all_of(deferredRows_.begin(), deferredRows_.end(),
                           [&](const TDeferredRow& deferred) { return deferred.batched == batched; });
    };
    if (!plain(false) && !plain(true)) return false;
    // The other dataset's rows go behind those already held, so a single WriteDeferred writes them
    // in the order in which the two lists stood.
    for (auto& st : from.deferred_) deferred_.push_back(std::move(st));
    for (auto& r : from.deferredRows_) deferredRows_.push_back(std::move(r));
    from.DropDeferred();
    return true;
}

void TXDS::RewriteKeptRow() {
    TDeferredRow& kept = deferredRows_.front();
    TKeptRow& row = *kept.row;
    // The dataset holds no row between two writes: the kept one is put back, written, and cleared.
    FTypes = row.FTypes;
    pTypes = row.pTypes;
    Commands = row.Commands;
    Flds = row.Flds;
    Vals = row.Vals;
    Updatetable = row.table;
    Editing = false;
    Inserting = true;
    ScopeExit restore([this, handler = std::move(BeforePost), defer = DeferInserts, rewrite = DeferRewrite,
                       inserting = Inserting]() mutable {
        BeforePost = std::move(handler);
        DeferInserts = defer;
        DeferRewrite = rewrite;
        ClearEdit();
        Inserting = inserting;
    });
    // The handler that belonged to the row when it was submitted repairs it, not the one set on
    // the dataset now. The scope exit puts the present one back.
    BeforePost = row.beforePost;
    // With deferring on, the write below would hold the row again instead of sending it.
    DeferInserts = false;
    // The attempts already made count, so deferred and direct tries share the limit of nine. If it
    // throws, the lines below are skipped and the row stays at the front of the list.
    LiteralWriteWithRetry(row.table, "", true, false, kept.attempt);
    deferred_.erase(deferred_.begin());
    deferredRows_.erase(deferredRows_.begin());
}

void TXDS::ainsert(const std::string& table) {
    LiteralWriteWithRetry(table, "", true, true);
}
void TXDS::aupdate(const std::string& table, const std::string& where) {
    LiteralWriteWithRetry(table, where, false, true);
}
void TXDS::pinsert(const std::string& table) {
    LiteralWriteWithRetry(table, "", true, false);
}
void TXDS::pupdate(const std::string& table, const std::string& where) {
    LiteralWriteWithRetry(table, where, false, false);
}

// Hands the values of prmFields to AssignParam one by one. With "x~@#~0~@#~`" and types "cn" it
// assigns x as parameter 0 of type c and 0 as parameter 1 of type n, then meets the closing mark.
// prmNo counts from 1, the parameters from 0.
void TXDS::AssignParamList() {
    // The items are those GetNthString gives for 1, 2, ..., split off in one pass.
    std::vector<std::string> items;
    const std::string_view sep = kParamSeparator;
    for (size_t i = 0;;) {
        const size_t at = prmFields.find(sep, i);
        if (at == std::string::npos) {
            items.emplace_back(prmFields, i);
            break;
        }
        items.emplace_back(prmFields, i, at - i);
        i = at + sep.size();
    }
    prmNo = 1;
    for (;;) {
        prmValues = static_cast<size_t>(prmNo) <= items.size() ? items[static_cast<size_t>(prmNo - 1)] : "";
        if (prmValues == "`") break;
        if (prmNo > static_cast<int32_t>(pTypes.size())) break;  // the list ended without its closing mark
        AssignParam(prmNo - 1, prmValues, std::string(1, pTypes[static_cast<size_t>(prmNo - 1)]));
        ++prmNo;
    }
}

void TXDS::dinsert(const std::string& tableIn) {
    const std::string table = (gf && gf->lowercase_tablenames) ? LowerCase(tableIn) : tableIn;
    if (Connection->DbType == "postgre") {
        // The PostgreSQL writers put the values in as literals and make the lists themselves, so
        // the parameter steps below are not used for them.
        pinsert(table);
        return;
    }
    Dbx->Close();
    Dbx->SetSqlText("insert into " + table + " (" + InsFields + ") values (" + InsValues + ")");
    // Must follow SetSqlText: the numbers refer to the parameters of the new statement, and a
    // changed text would drop values assigned earlier.
    AssignParamList();
    Trace(Dbx->SqlText());
    if (DeferInserts && IsMySqlDialect(Connection->DbType)) {
        db::IDbConnection* conn = Connection->DriverConnection();
        if (conn && conn->Connected() && conn->InTransaction()) {
            // An unbound parameter is refused now, where the row that lacks it is known, rather
            // than later among the other rows of the batch. The values are copied because the
            // query gets its next statement before these are sent.
            RefuseUnbound(Dbx->Params());
            deferred_.push_back({Dbx->SqlText(), CopyOf(Dbx->Params())});
            deferredRows_.push_back({false, 1, nullptr, true, {}});
            return;
        }
    }
    Dbx->ExecSQL();
}

void TXDS::dupdate(const std::string& tableIn, const std::string& where) {
    const std::string table = (gf && gf->lowercase_tablenames) ? LowerCase(tableIn) : tableIn;
    if (Connection->DbType == "postgre") {
        pupdate(table, where);
        return;
    }
    Dbx->Close();
    std::string text = "update " + table + " set " + UpdFields;
    // An empty condition leaves the clause out, and the statement then changes every row of the
    // table. The other writers and the deletes treat an empty condition the same way.
    if (!where.empty()) text += "\r\n where " + where;
    Dbx->SetSqlText(text);
    AssignParamList();
    Trace(Dbx->SqlText());
    Dbx->ExecSQL();
}

void TXDS::RunBuffered(const std::string& statement, const char* logPrefix) {
    int rounds = 0;
    std::string first;
    for (;;) {
        try {
            // The order is fixed: setting the command collects its parameters, and only then can
            // they be assigned. All of it stands inside the loop, so a round after a reconnect
            // starts from a closed dataset with freshly assigned values.
            CDS->Close();
            CDS->SetCommandText(statement);
            AssignParamList();
            Trace(CDS->CommandText());
            PgSavepointWrap([this] { CDS->Execute(); }, "");
            return;
        } catch (const std::exception& e) {
            ErrorLog(logPrefix, e.what());
            // The submitted lists are not consumed by a failed round, so the same statement can be
            // built up again. When it is reported instead, the switch is cleared as in execsql.
            ReconnectOrRaise(e, rounds, first, NetworkFlag::RaiseAndClear, true);
        }
    }
}

void TXDS::cinsert(const std::string& table) {
    RunBuffered("insert into " + table + " (" + InsFields + ") values (" + InsValues + ")",
                "\\uXDS\\cinsert - ");
}

void TXDS::cupdate(const std::string& table, const std::string& where) {
    std::string text = "update " + table + " set " + UpdFields;
    if (!where.empty()) text += " where " + where;
    RunBuffered(text, "\\uXDS\\cupdate - ");
}

void TXDS::rinsert(const std::string& table) {
    const std::string text = "insert into " + table + " (" + InsFields + ") values (" + InsValues + ")";
    Trace(text);
    throw ENotSupported("The remote back end has no transport; not sent: " + text);
}

void TXDS::rupdate(const std::string& table, const std::string& where) {
    std::string text = "update " + table + " set " + UpdFields;
    if (!where.empty()) text += " where " + where;
    Trace(text);
    // Raises after tracing, like the other remote writers, so update does not clear the row.
    throw ENotSupported("The remote back end has no transport; not sent: " + text);
}

void TXDS::rdelete(const std::string& table, const std::string& where) {
    std::string text = "delete from " + table;
    if (!where.empty()) text += " where " + where;
    throw ENotSupported("The remote back end has no transport; not sent: " + text);
}

bool TXDS::RFindRecord(const std::string& table, const std::string& where) {
    const std::string text = "select * from " + table + " where " + where;
    Trace(">>Calling web service Getcds");
    Trace(text);
    throw ENotSupported("The remote back end has no transport; not sent: " + text);
}

bool TXDS::AFindRecord(const std::string& table, const std::string& where) {
    // The lookup uses the dataset's own query: its open rows are closed and its statement is gone
    // afterwards. A caller in the middle of reading rows needs another dataset for this.
    Ado->Close();
    Ado->SetSqlText("select * from " + table + " where " + where);
    Trace(Ado->SqlText());
    Ado->Open();
    const bool found = !Ado->IsEmpty();
    Ado->Close();
    Ado->SetSqlText("");
    return found;
}

bool TXDS::DFindRecord(const std::string& tableIn, const std::string& where) {
    const std::string table = (gf && gf->lowercase_tablenames) ? LowerCase(tableIn) : tableIn;
    Dbx->Close();
    Dbx->SetSqlText("select * from " + table + " where " + where);
    Trace(Dbx->SqlText());
    // A condition the server refuses would spoil an open PostgreSQL transaction, so the lookup is
    // guarded like any other statement.
    PgSavepointWrap([this] { Dbx->Open(); }, "");
    const bool found = !Dbx->IsEmpty();
    Dbx->Close();
    Dbx->SetSqlText("");
    return found;
}

void TXDS::adelete(const std::string& table, const std::string& where) {
    Ado->Close();
    std::string text = "delete from " + table;
    if (!where.empty()) text += "\r\n where " + where;
    Ado->SetSqlText(text);
    SetAdoTimeout();
    Ado->ExecSQL();
}

void TXDS::ddelete(const std::string& tableIn, const std::string& where) {
    const std::string table = (gf && gf->lowercase_tablenames) ? LowerCase(tableIn) : tableIn;
    Dbx->Close();
    std::string text = "delete from " + table;
    if (!where.empty()) text += "\r\n where " + where;
    Dbx->SetSqlText(text);
    if (Connection->DbType != "postgre") {
        Dbx->ExecSQL();
        return;
    }
    PgSavepointWrap([this] { Dbx->ExecSQL(); }, "uXDS\\ddelete\\");
}

// ---------------------------------------------------------------------------------------------------
// Columns and parameters

void TXDS::ColumnNotFound(std::string_view s) {
    throw EDatabaseError("Field '" + std::string(s) + "' not found");
}

TXField& TXDS::FieldByNameBound(std::string_view s) {
    if (!XFieldByName) Unbound("fieldbyname");
    // The slower way, for a dataset with no query of its own to read from. The name is written
    // into the holder here, since the bound function only finds the field.
    const std::string name(s);
    TXField& f = *XFieldByName(name);
    f.name = name;
    return f;
}

// One call a value: everything it calls is built into it (flatten) but the paths off the walk, the name
// lookup by hash and the date texts, which stay calls (noinline).
[[gnu::flatten]] TXField& TXDS::fieldbyname(const char* s) {
    // the query and the holder taken once (the name's bytes written in between could be any object's)
    TXQuery* q = columnsOf_;
    // Set only by BindCommon, so it is null for the remote back end.
    if (!q) return FieldByNameBound(s);
    size_t length;
    bool exact;
    const int i = q->FieldIndex(s, length, exact);
    if (i < 0) ColumnNotFound(s);
    ColumnHolder* own = OwnHolder(i);
    if (own) {
        TXField& f = *own->holder;
        const uint64_t generation = q->ColumnsGeneration();
        // The name need not be copied when the holder got it from these very columns and the
        // caller spells it exactly as the column does. Anything else writes it again.
        if (exact && own->nameGeneration == generation) {  // the name is there already
            q->ReadField(i, f.value, f.DataType, f.DataSize);
            return f;
        }
        q->ReadNamedField(i, {s, length}, f.name, f.value, f.DataType, f.DataSize);
        // A name given in another spelling is stored as the caller wrote it. Generation 0 then
        // keeps the next read from taking it for the column's exact name.
        own->nameGeneration = exact ? generation : 0;
        return f;
    }
    TXField& f = TakeOtherHolder(i);
    q->ReadNamedField(i, {s, length}, f.name, f.value, f.DataType, f.DataSize);
    return f;
}

[[gnu::noinline]] TXField& TXDS::TakeOtherHolder(int column) {
    const auto at = static_cast<size_t>(column);
    if (at >= columnHolders_.size()) columnHolders_.resize(at + 1);
    ColumnHolder& own = columnHolders_[at];
    // Overwriting a holder given out shortly before would change a value the caller may still be
    // looking at, so another holder from the spare ones is used. Those are reused in turn, so a
    // reference should not be kept over many further reads.
    if (own.holder) return NextFieldHolder();  // handed out too recently
    // made like the spare holders
    own.holder = std::make_unique<TXField>();
    own.holder->gf = fieldHolders_[0].gf;
    own.holder->Connection = fieldHolders_[0].Connection;
    own.holder->XSetValue = fieldHolders_[0].XSetValue;
    own.handedOutAt = holderReads_;
    own.nameGeneration = 0;
    return *own.holder;
}

TXField* TXDS::findfield(std::string_view s) {
    TXField* f = nullptr;
    if (columnsOf_) {
        const int i = columnsOf_->FieldIndex(s);
        // An unknown name gives null here, where fieldbyname raises, so this is the call for a
        // column that may be missing.
        if (i >= 0) f = ReadColumn(*columnsOf_, i);
    } else {
        if (!XFindField) Unbound("findfield");
        f = XFindField(std::string(s));
    }
    if (f) SetText(f->name, s);
    return f;
}

TXParam& TXDS::parambyname(const std::string& s) {
    if (!XParamByName) Unbound("parambyname");
    // The name goes in first because a later write through the holder uses it to find the query's
    // parameter.
    XParam->name = s;
    return *XParamByName(s);
}

std::vector<std::string> TXDS::Fields() const {
    const TXQuery* q = Query();
    return q ? q->FieldNames() : std::vector<std::string>{};
}

bool TXDS::Active() {
    if (!XGetActive) Unbound("Active");
    return XGetActive();
}

void TXDS::SetActive(bool f) {
    if (!XSetActive) Unbound("Active");
    XSetActive(f);
}

void TXDS::AssignParam(int32_t ParamNo, const std::string& ParamValue, const std::string& ParamType) {
    if (!XAssignParam) Unbound("AssignParam");
    XAssignParam(ParamNo, ParamValue, ParamType);
}

TStringList& TXDS::GetParamNames() {
    // The same member list is refilled at each call, so an earlier reference shows the new names.
    // They come from the driver query, also in buffered mode.
    ParamNames.Clear();
    if (TXQuery* q = Query())
        for (const TXQueryParam& p : q->Params()) ParamNames.Add(p.Name);
    return ParamNames;
}

void TXDS::ClearParams() {
    // Applies to buffered mode only; the parameters of the driver query keep their values
    // otherwise.
    if (!fcds || !CDS) return;
    TParams& ps = CDS->Params();
    for (int i = 0; i < ps.Count(); ++i) ps[i].Clear();
}

std::string TXDS::GetFieldType(const std::string& fname) {
    // The letters are those Submit takes as a type, so a column read here can be written back with
    // its own type. Types not listed count as text, and an unknown name raises in fieldbyname.
    switch (fieldbyname(fname).DataType) {
        case TF::ftSmallint:
        case TF::ftInteger:
        case TF::ftWord:
        case TF::ftLargeint:
        case TF::ftFloat:
        case TF::ftCurrency:
        case TF::ftBCD:
        case TF::ftFMTBcd:
            return "n";
        case TF::ftDate:
        case TF::ftTime:
        case TF::ftDateTime:
        case TF::ftTimeStamp:
            return "d";
        default:
            return "c";
    }
}

// A text that is no date is logged and replaced by the dummy date, not refused. The assigning
// functions therefore go on and bind that date.
double TXDS::ParseDate(const std::string& text, const char* logPrefix) {
    TDateTime dt;
    if (TryStrToDateTime(text, dt)) return dt;
    ErrorLog(logPrefix, "'" + text + "' is not a valid date and time");
    return DummyDateValue(gf);
}

double TXDS::ParseNumber(const std::string& text, const char* logPrefix) {
    // An empty text is 0 without a log line; a text that is no number is logged and also gives 0.
    // Submit is stricter and raises for such a value.
    if (text.empty()) return 0;
    double v;
    if (TryStrToFloat(text, v)) return v;
    ErrorLog(logPrefix, "'" + text + "' is not a valid floating point value");
    return 0;
}

std::string TXDS::DateValueText(double dt) const {
    // When the statement brought its own date function, the value has to match the form used
    // there, so the server conversion is taken. Otherwise the wrapping expression was added here,
    // and the session's format goes with it.
    if (qop_dateparams == "qop_olddateformat")
        return gf ? gf->ConvertToDBDateTime(Connection->DbType, dt) : DateTimeToStr(dt);
    return FormatDateTime(gf ? gf->dbdateformat : std::string("dd/mm/yyyy hh:nn:ss"), dt);
}

namespace {

// A number as the drivers take it: "." as decimal separator.
std::string NumberText(double v) {
    return FloatToStr(v, FixedFormatSettings());
}

// Whether the session's trace keeps a line: a parameter's value, which may be a large text, is traced only
// then.
bool TracesParams(const TGeneralFunctions* gf) {
    return gf && TracesSomewhere(gf->DoDebug.get());
}

}  // namespace

void TXDS::AAssignParam(int32_t ParamNo, const std::string& ParamValue, const std::string& ParamType) {
    try {
        TXQueryParam& p = Ado->Param(ParamNo);
        // An equal value changes nothing and returns before the close below, so rows already open
        // stay open.
        if (p.Bound && !p.IsNull && p.Value == ParamValue) return;
        // Copied, because the rewrite below rebuilds the parameter list and p then refers to
        // nothing.
        const std::string name = p.Name;
        std::string date;
        if (ParamType == "d") {
            const double dt = ParseDate(ParamValue, "\\uXDS\\AAssignParam - ");
            // The rewrite must come before the value is formatted: it may switch qop_dateparams to
            // the other date form, which DateValueText reads.
            Ado->SetSqlTextKeepParams(WrapDateParam(Ado->SqlText(), name));
            date = DateValueText(dt);
        }
        TXQueryParam& q = Ado->ParamByName(name);
        if (q.DataType == TF::ftDateTime) q.DataType = TF::ftString;
        q.Kind = db::ParamType::Text;
        q.Value = ParamType == "d" ? date : ParamValue;  // a large value is copied once
        q.IsNull = false;
        q.Bound = true;
        if (TracesParams(gf)) Trace(q.Name + "=" + q.Value);
        // Open ignores an open query, so without this close the rows of the old value would be
        // read on.
        Ado->Close();
    } catch (const std::exception& e) {
        ErrorLog("\\uXDS\\AAssignParam - ", e.what());
        Trace(e.what());
        // A parameter that could not be set must not leave the statement to run with an older value.
        throw;
    }
}

void TXDS::DAssignParam(int32_t ParamNo, const std::string& ParamValue, const std::string& ParamType) {
    const std::string t = LowerCase(ParamType);
    if (TracesParams(gf)) Trace("Param Type = " + t);
    TXQueryParam& p = Dbx->Param(ParamNo);
    if (t == "n") {
        const double v = ParseNumber(ParamValue, "\\uXDS\\DAssignParam - ");
        // Numbers are compared by value, not as text: with 1.5 bound, "1.50" is the same and the
        // open rows stay.
        double held;
        if (p.Bound && !p.IsNull && p.Kind == db::ParamType::Float &&
            TryStrToFloat(p.Value, held, FixedFormatSettings()) && held == v)
            return;
        p.Kind = db::ParamType::Float;
        p.DataType = TF::ftFloat;
        p.Value = NumberText(v);
        p.IsNull = false;
        p.Bound = true;
        if (TracesParams(gf)) Trace(p.Name + "=" + p.Value);
        Dbx->Close();
    } else if (t == "d") {
        const std::string name = p.Name;
        const double dt = ParseDate(ParamValue, "\\uXDS\\DAssignParam - ");
        // Same order as for ADO: wrap first, then format the value, then look the parameter up
        // again in the rebuilt list.
        Dbx->SetSqlTextKeepParams(WrapDateParam(Dbx->SqlText(), name));
        const std::string text = DateValueText(dt);
        TXQueryParam& q = Dbx->ParamByName(name);
        if (q.Bound && !q.IsNull && q.Value == text) return;
        q.Kind = db::ParamType::Text;
        q.DataType = TF::ftString;
        q.Value = text;
        q.IsNull = false;
        q.Bound = true;
        if (TracesParams(gf)) Trace(q.Name + "=" + q.Value);
        Dbx->Close();
    } else {
        if (p.Bound && !p.IsNull && p.Value == ParamValue && p.Kind == db::ParamType::Text) return;
        p.Kind = db::ParamType::Text;
        p.DataType = TF::ftString;
        p.Value = ParamValue;
        p.IsNull = false;
        p.Bound = true;
        if (TracesParams(gf)) Trace(p.Name + "=" + p.Value);
        Dbx->Close();
    }
}

void TXDS::CAssignParam(int32_t ParamNo, const std::string& ParamValue, const std::string& ParamType) {
    const std::string t = LowerCase(ParamType);
    const char* prefix = "\\uXDS\\CAssignParam - ";
    TParams& ps = CDS->Params();
    if (ParamNo < 0 || ParamNo >= ps.Count())
        throw EDatabaseError("List index out of bounds (" + std::to_string(ParamNo) + ")");
    std::string text;
    TFieldType type = TF::ftString;
    if (t == "n") {
        text = NumberText(ParseNumber(ParamValue, prefix));
        // The value is text in the "." form in any case; only these back ends get the float type
        // with it, the others keep the string type.
        if (Connection->Driver == "ado" || Connection->DbType == "postgre") type = TF::ftFloat;
    } else if (t == "d") {
        const std::string name = ps[ParamNo].Name;
        const double dt = ParseDate(ParamValue, prefix);
        // Setting the command text collects its parameters afresh: keep the values given so far.
        std::vector<TParam> kept;
        for (int i = 0; i < ps.Count(); ++i) kept.push_back(ps[i]);
        CDS->SetCommandText(WrapDateParam(CDS->CommandText(), name));
        TParams& fresh = CDS->Params();
        // Carried over by name, since the rewritten command has a new parameter list. The list is
        // then fetched again below, because the earlier reference may no longer fit.
        for (const TParam& k : kept)
            if (TParam* f = fresh.FindParam(k.Name)) f->Value = k.Value, f->DataType = k.DataType;
        text = DateValueText(dt);
    } else {
        text = ParamValue;
    }
    TParam& p = CDS->Params()[ParamNo];
    // An unchanged value leaves the client dataset open. A null parameter never counts as
    // unchanged, so an empty text is still assigned to it.
    if (!p.IsNull() && p.AsString() == text) return;
    p.SetAsString(text);
    p.DataType = type;
    Trace(p.Name + "=" + p.AsString());
    CDS->Close();
}

void TXDS::RAssignParam(int32_t ParamNo, const std::string& ParamValue, const std::string& ParamType) {
    const std::string t = LowerCase(ParamType);
    const char* prefix = "\\uXDS\\RAssignParam - ";
    ParamsNode();
    // Elements are named by number, p0, p1 and so on, and an existing one is reused, so assigning
    // a parameter again replaces its text and type.
    const std::string name = "p" + std::to_string(ParamNo);
    pugi::xml_node e = pnode.child(name.c_str());
    const bool existed = static_cast<bool>(e);
    if (!existed) e = pnode.append_child(name.c_str());
    auto setType = [&e](const char* type) {
        if (!e.attribute("type")) e.append_attribute("type");
        e.attribute("type").set_value(type);
    };
    if (t == "n") {
        const double v = ParseNumber(ParamValue, prefix);
        const std::string old = e.child_value();
        double was = 0;
        if (existed && !old.empty()) TryStrToFloat(old, was);
        // Only a number that differs closes the client dataset. An element made just now has no
        // earlier value to compare and closes nothing.
        if (existed && was != v && CDS) CDS->Close();
        e.text().set(FloatToStr(v).c_str());
        Trace(name + "=" + e.child_value());
        setType("n");
    } else if (t == "d") {
        const double dt = ParseDate(ParamValue, prefix);
        e.text().set(DateTimeToStr(dt).c_str());
        setType("d");
    } else {
        if (existed && ParamValue != e.child_value() && CDS) CDS->Close();
        e.text().set(ParamValue.c_str());
        Trace(name + "=" + ParamValue);
        setType("c");
    }
}

std::string TXDS::WrapDateParam(const std::string& statement, const std::string& name) {
    // Without a session the stateful variant is used; with one, its datemode decides.
    if (gf && gf->datemode != "8909mode") return WrapDateParamPlain(statement, name);
    return WrapDateParam8909(statement, name);
}

// Puts a date parameter inside the session's date expression and remembers it in qop_dateparams.
// With "to_date(':value','dd/mm/yyyy')" and parameter d1, the first call looks for to_date in the
// statement, replaces :d1 by to_date(:d1,'dd/mm/yyyy') and changes the state from "," to ",:d1,".
// close() resets the state.
std::string TXDS::WrapDateParam8909(const std::string& statement, const std::string& name) {
    if (qop_dateparams == "qop_olddateformat") return statement;
    const std::string P = ":" + LowerCase(name);
    // The commas on both sides make the match exact, so ":d1" is not found inside ":d10". A
    // parameter wrapped before is not wrapped again.
    if (ContainsStr(qop_dateparams, "," + P + ",")) return statement;
    const std::string dateString = DbDateString(gf);
    const size_t paren = dateString.find('(');
    const std::string F =
        paren == std::string::npos ? std::string() : LowerCase(Trim(dateString.substr(0, paren)));
    // Asked only before the first wrap, since afterwards the function found could be one added
    // here. If the statement uses it already, it is left as written for all its date parameters.
    if (qop_dateparams == "," && !F.empty() && xdstext::ContainsOutsideLiterals(statement, F)) {
        qop_dateparams = "qop_olddateformat";
        return statement;
    }
    const std::string W = Trim(StringReplace(dateString, "':value'", P, rfReplaceAll));
    std::string s = statement;
    // Done once, before the first wrap; later calls work on the text already normalised.
    if (qop_dateparams == ",") s = xdstext::NormaliseBlanks(s);
    s = xdstext::WrapPlaceholder(s, P, W);
    qop_dateparams += P + ",";
    return s;
}

// Keeps no state: it looks at the text right before the parameter. With "to_date(" in front of :d1
// the statement comes back unchanged, otherwise the expression is put around it. An expression
// that begins with the placeholder has nothing in front to look for, so nothing is wrapped.
std::string TXDS::WrapDateParamPlain(const std::string& statement, const std::string& name) {
    const std::string dateString = DbDateString(gf);
    const size_t at = dateString.find("':value'");
    const std::string O = LowerCase(at == std::string::npos ? dateString : dateString.substr(0, at));
    const std::string P = ":" + LowerCase(name);
    const std::string lower = LowerCase(statement);
    const size_t pos = lower.find(P);
    if (pos == std::string::npos) return statement;
    // With less text in front than the expression's opening needs, the shorter piece is compared,
    // which cannot match, and no position before the start is read.
    const std::string before =
        pos >= O.size() ? lower.substr(pos - O.size(), O.size()) : lower.substr(0, pos);
    if (before == O) return statement;
    return xdstext::WrapPlaceholder(statement, P,
                                    StringReplace(dateString, "':value'", ":" + name, rfReplaceAll));
}

// ---------------------------------------------------------------------------------------------------
// Long values

void TXDS::ReadLong(const std::string& fname, const std::string& filename, int form) {
    TXQuery* q = Query();
    if (!q) Unbound("ReadMemo");
    const int i = q->FieldIndex(fname);
    if (i < 0) throw EDatabaseError("Field '" + fname + "' not found");
    // Reads the current row. Past the last row the value is empty, and the file is still written.
    const std::string raw = q->FieldRaw(i);
    switch (form) {
        case 0:  // ADO memo
            WriteFileBytes(filename, Connection->DbType == "ms sql" ? raw : Utf8ToAnsi(raw));
            break;
        case 1:  // blob: the stored bytes
            WriteFileBytes(filename, raw);
            break;
        default:  // dbExpress memo: UTF-8 with a byte-order mark
            WriteFileBytes(filename, "\xEF\xBB\xBF" + raw);
            break;
    }
}

void TXDS::WriteLong(const std::string& fname, const std::string& tableIn, const std::string& where,
                     const std::string& value, bool isblob, bool savepointWrap) {
    const db::Param param =
        isblob ? db::Param::Blob("MemoParam", value) : db::Param::Text("MemoParam", value);
    if (Ado) {
        const std::string statement = "UPDATE " + tableIn + " SET " + fname + " = :MemoParam WHERE " + where;
        Trace(statement);
        Ado->Close();
        Ado->SetSqlText(statement);
        // MemoParam comes before the condition and so is the first parameter. A parameter in the
        // condition would stay unbound, and the run would refuse it.
        TXQueryParam& p = Ado->Param(0);
        p.Kind = param.type;
        p.Value = value;
        p.IsNull = false;
        p.Bound = true;
        Ado->ExecSQL();
        return;
    }
    if (!Dbx) Unbound("WriteMemo");
    const std::string table = (gf && gf->lowercase_tablenames) ? LowerCase(tableIn) : tableIn;
    const std::string statement = "UPDATE " + table + " SET " + fname + " = :MemoParam WHERE " + where;
    Trace(statement);
    db::IDbConnection& conn = Dbx->Connection();
    // Goes straight to the connection, so the dataset's own statement and open rows survive the
    // write. The ADO branch above replaces both.
    auto run = [&] { conn.Query(statement, {param}); };
    if (savepointWrap)
        PgSavepointWrap(run, "");
    else
        run();
}

void TXDS::ReadMemo(const std::string& fname, const std::string& filename) {
    if (!XReadMemo) Unbound("ReadMemo");
    XReadMemo(fname, filename);
}
void TXDS::ReadStream(const std::string& fname, const std::string& sname, TStringStream& stm) {
    if (!XReadStream) Unbound("ReadStream");
    XReadStream(fname, sname, stm);
}
void TXDS::ReadBlob(const std::string& fname, const std::string& filename) {
    if (!XReadBlob) Unbound("ReadBlob");
    XReadBlob(fname, filename);
}
void TXDS::WriteMemo(const std::string& fname, const std::string& table, const std::string& where,
                     const std::string& filename) {
    if (!XWriteMemo) Unbound("WriteMemo");
    XWriteMemo(fname, table, where, filename);
}
void TXDS::WriteStream(const std::string& fname, const std::string& table, const std::string& where,
                       TStringStream& stm, bool isblob) {
    if (!XWriteStream) Unbound("WriteStream");
    XWriteStream(fname, table, where, stm, isblob);
}
void TXDS::WriteBlob(const std::string& fname, const std::string& table, const std::string& where,
                     const std::string& filename) {
    if (!XWriteBlob) Unbound("WriteBlob");
    XWriteBlob(fname, table, where, filename);
}

// ---------------------------------------------------------------------------------------------------
// Stored procedures, quoting and driver steps

namespace {

// The first empty item ends the list, so "a~b~~c" passes a and b only.
std::vector<std::string> InputItems(const std::string& invars) {
    std::vector<std::string> items;
    for (int i = 1;; ++i) {
        std::string item = GetNthString(invars, i, "~");
        if (item.empty()) break;
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<std::string> OutputNames(const std::string& outvars) {
    std::vector<std::string> names;
    // No text means no outputs. Without this test the loop would return one empty name, and the
    // procedure would be called with one output.
    if (outvars.empty()) return names;
    size_t start = 0;
    for (;;) {
        const size_t comma = outvars.find(',', start);
        names.push_back(
            outvars.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return names;
}

// Names x and y with values 1 and 2 give "x=1~y=2~". A name for which the procedure returned
// nothing keeps its place with an empty value.
std::string OutputText(const std::vector<std::string>& names, const std::vector<std::string>& values) {
    std::string result;
    for (size_t j = 0; j < names.size(); ++j)
        result += names[j] + "=" + (j < values.size() ? values[j] : std::string()) + "~";
    return result;
}

}  // namespace

std::string TXDS::AStoredProcExec(const std::string& spName, const std::string& invars,
                                  const std::string& outvars) {
    try {
        const std::vector<std::string> outs = OutputNames(outvars);
        const std::vector<std::string> values =
            Ado->Connection().CallProcedure(spName, InputItems(invars), static_cast<int>(outs.size()));
        return OutputText(outs, values);
    } catch (const std::exception& e) {
        ErrorLog("\\uXDS\\AStoredProcExec - ", e.what());
        Trace("Error in stored procedure : " + spName);
        Trace(std::string("Error Message : ") + e.what());
        throw;
    }
}

std::string TXDS::DStoredProcExec(const std::string& spName, const std::string& invars,
                                  const std::string& outvars) {
    // Without the lower-case setting the name is turned into capitals, so a procedure cannot be
    // reached by a mixed-case name on this path.
    const std::string name = (gf && gf->lowercase_tablenames) ? LowerCase(spName) : UpperCase(spName);
    try {
        db::IDbConnection& conn = Dbx->Connection();
        const std::vector<std::string> outs = OutputNames(outvars);
        const std::vector<std::string> inputs = InputItems(invars);
        // Asks only for an open transaction; FailureEndsTransaction, which PgSavepointWrap also
        // looks at, plays no part here.
        const bool wrapped = InPgTransaction();
        if (wrapped) conn.StatementSavepoint();
        // A failed procedure is undone to the guard before the failure is logged.
        ScopeExit undo([&] {
            if (wrapped && InPgTransaction()) UndoGuardedStatement(conn);
        });
        const std::vector<std::string> values =
            conn.CallProcedure(name, inputs, static_cast<int>(outs.size()));
        undo.Release();  // a failure from here on is not the procedure's
        if (wrapped) conn.StatementSavepointDone(false);
        return OutputText(outs, values);
    } catch (const std::exception& e) {
        ErrorLog("\\uXDS\\DStoredProcExec - ", e.what());
        Trace("Error in stored procedure : " + name);
        Trace(std::string("Error Message : ") + e.what());
        throw;
    }
}

std::string TXDS::StoredProcExec(const std::string& spName, const std::string& invars,
                                 const std::string& outvars) {
    if (!XStoredProcExec) Unbound("StoredProcExec");
    return XStoredProcExec(spName, invars, outvars);
}

std::string TXDS::Quote(const std::string& TableName) {
    if (!XQuote) Unbound("Quote");
    return XQuote(TableName);
}

void TXDS::SetAdoTimeout() {
    // Read from the connection before each statement, so a timeout changed there applies from the
    // next one on.
    adoCommandTimeout_ = Connection->dbtimeout;
    Trace("SqlTimeout for Sqlserver : " + IntToStr(adoCommandTimeout_) + "\r\n");
}

// Ends at most one inactive session of the project's user: only the first row of the list is
// taken. It uses the dataset's driver query and so replaces its statement and rows.
void TXDS::KillInactiveSessions() {
    try {
        if (!Dbx) return;
        const std::string user = UpperCase(Connection->ProjectName);
        Dbx->Close();
        Dbx->SetSqlText(
            "SELECT s.sid,s.serial# FROM v$session s, v$process p WHERE s.username = " + QuotedStr(user) +
            " AND p.addr(+) = s.paddr and status = " + QuotedStr("INACTIVE") + "ORDER BY s.last_call_et");
        Dbx->Open();
        if (Dbx->IsEmpty()) {
            Dbx->Close();
            return;
        }
        // Both values are copied before the close, which drops the row they come from.
        const std::string sid = Dbx->FieldRaw(0), serial = Dbx->FieldRaw(1);
        Dbx->Close();
        Dbx->Connection().ExecuteDirect("ALTER SYSTEM KILL SESSION " + QuotedStr(sid + "," + serial) +
                                        " IMMEDIATE");
    } catch (...) {
        // a leftover session that cannot be removed is no failure of the open that found it
    }
}
