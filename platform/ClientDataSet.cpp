/*
 * Keeps a table of rows in memory as packet text and lets callers read, edit, filter, search, load
 * and save it through a cursor. Data enters through Adopt, which binds one TField per column and
 * builds view_, the ascending list of indexes into packet_.Rows that pass the filter; cur_ is a
 * position in view_, not a row index. TField converts between packet text and C++ types and writes
 * through SetCurrentValue into editBuf_, which Post moves into the packet and Cancel drops. Moves,
 * searches and exports first post a pending edit through CheckBrowseMode. While logChanges_ is on,
 * rows carry a state and their original values, so that CancelUpdates can undo the changes and
 * MergeChangeLog can accept them.
 */
#include "platform/ClientDataSet.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/CdsText.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/DateTimeParts.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"

namespace platform {

namespace {

bool IsMemoText(TFieldType t) {
    return t == TFieldType::ftMemo || t == TFieldType::ftFmtMemo || t == TFieldType::ftOraClob ||
           t == TFieldType::ftWideMemo;
}

double PacketNumber(const std::string& s) {
    // The parser's result is not looked at, so 0 is what callers get when it sets nothing.
    double v = 0;
    cdstext::ParsePacketFloat(s, v);
    return v;
}

// Accepts an optional sign, digits and at most one '.', with at least one digit: "-12.50", ".5"
// and "5." pass, while "", "-", "1e3" and "1,5" do not. SetAsString uses it to decide whether the
// typed digits can be kept as they are.
bool IsPlainDecimal(const std::string& s) {
    size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    bool digits = false, dot = false;
    for (; i < s.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(s[i]))) {
            digits = true;
        } else if (s[i] == '.' && !dot) {
            dot = true;
        } else {
            return false;
        }
    }
    return digits;
}

}  // namespace

// ---- TField -----------------------------------------------------------------------------------------

const std::string& TField::FieldName() const {
    // A TField holds no column data of its own: the definition is looked up in the owner's packet
    // by index on each call. The returned reference therefore lasts only as long as that packet's
    // field list.
    return owner_->packet_.Fields[index_].Name;
}
TFieldType TField::DataType() const {
    return owner_->packet_.Fields[index_].DataType;
}
int TField::Size() const {
    return owner_->packet_.Fields[index_].Size;
}
int TField::Precision() const {
    return owner_->packet_.Fields[index_].Precision;
}
bool TField::Required() const {
    return owner_->packet_.Fields[index_].Required;
}
bool TField::IsNull() const {
    return !owner_->CurrentValue(index_);
}
const TValue& TField::Value() const {
    return owner_->CurrentValue(index_);
}

std::string TField::AsString() const {
    const TValue& v = owner_->CurrentValue(index_);
    // Null and an empty text both read as ""; IsNull tells them apart.
    if (!v) return "";
    switch (owner_->Kind(index_)) {
        case TValueKind::Text:
        case TValueKind::Integer:
            return *v;
        case TValueKind::Float: {
            std::string text;
            // When the stored digits can be shown as they stand, the trip through double is
            // skipped; otherwise the number is parsed and formatted again.
            if (PlainFloatText(*v, DefaultFormatSettings().DecimalSeparator, text)) return text;
            return FloatToStr(PacketNumber(*v));
        }
        case TValueKind::Decimal:
            return DecimalToPacketText(*v);
        case TValueKind::Boolean:
            return SameText(*v, "TRUE") ? "True" : "False";
        case TValueKind::Date:
        case TValueKind::Time:
        case TValueKind::DateTime: {
            const TValueKind kind = owner_->Kind(index_);
            const std::string& format = kind == TValueKind::Date   ? kDateFormat
                                        : kind == TValueKind::Time ? kTimeFormat
                                                                   : kDateTimeFormat;
            const TFormatSettings& fs = DefaultFormatSettings();
            std::string text;
            // formatted from the digits or the parts the text gives, without working out the serial
            if (PacketMomentTo(kind, *v, format, fs, text)) return text;
            TDateTimeParts parts;
            // Second attempt, for text the direct formatter above did not take: split it into
            // parts and format those.
            if (PacketTextToParts(kind, *v, parts)) {
                FormatDateTimePartsTo(text, format, parts, fs);
                return text;
            }
            // Text that neither attempt could read is shown as the zero date and time rather than
            // raising an error.
            return FormatDateTime(format, 0, fs);
        }
        case TValueKind::Bytes:
            // Wide memos hold UTF-16LE bytes and must be tested first, because IsMemoText also
            // returns true for them and would send them through the byte memo conversion.
            if (DataType() == TFieldType::ftWideMemo) return Utf16LEToUtf8(*v);
            if (IsMemoText(DataType())) return cdstext::MemoBytesToText(*v);
            return *v;
    }
    return *v;
}

int64_t TField::AsLargeInt() const {
    const TValue& v = owner_->CurrentValue(index_);
    // Null and empty cells read as 0 before any parsing, so the conversions below see at least one
    // character.
    if (!v || v->empty()) return 0;
    switch (owner_->Kind(index_)) {
        case TValueKind::Integer:
            return StrToInt64(*v);
        case TValueKind::Float:
        case TValueKind::Decimal:
            return Round(PacketNumber(*v));
        case TValueKind::Boolean:
            return AsBoolean() ? 1 : 0;
        case TValueKind::Date:
        case TValueKind::Time:
        case TValueKind::DateTime:
            // Drops the time of day: a serial of 45000.75 gives 45000.
            return static_cast<int64_t>(std::trunc(AsDateTime()));
        default:
            // Text and bytes go through their display form and must parse as a whole number.
            return StrToInt64(AsString());
    }
}

int TField::AsInteger() const {
    return static_cast<int>(AsLargeInt());
}

double TField::AsFloat() const {
    const TValue& v = owner_->CurrentValue(index_);
    if (!v || v->empty()) return 0;
    switch (owner_->Kind(index_)) {
        case TValueKind::Integer:
        case TValueKind::Float:
        case TValueKind::Decimal:
            return PacketNumber(*v);
        case TValueKind::Boolean:
            return AsBoolean() ? 1 : 0;
        case TValueKind::Date:
        case TValueKind::Time:
        case TValueKind::DateTime:
            return AsDateTime();
        default:
            return StrToFloat(AsString());
    }
}

TDateTime TField::AsDateTime() const {
    const TValue& v = owner_->CurrentValue(index_);
    if (!v || v->empty()) return 0;
    switch (owner_->Kind(index_)) {
        case TValueKind::Date:
        case TValueKind::Time:
        case TValueKind::DateTime: {
            TDateTime d = 0;
            // d keeps its 0 when the text cannot be read, since the result of the call is not
            // checked.
            PacketTextToDateTime(owner_->Kind(index_), *v, d);
            return d;
        }
        case TValueKind::Integer:
        case TValueKind::Float:
        case TValueKind::Decimal:
            // A numeric column is taken as a date serial directly, with whole days before the
            // point and the time of day after it.
            return PacketNumber(*v);
        default:
            return StrToDateTime(AsString());
    }
}

bool TField::AsBoolean() const {
    const TValue& v = owner_->CurrentValue(index_);
    if (!v || v->empty()) return false;
    switch (owner_->Kind(index_)) {
        case TValueKind::Boolean:
            return SameText(*v, "TRUE");
        case TValueKind::Integer:
        case TValueKind::Float:
        case TValueKind::Decimal:
            return PacketNumber(*v) != 0;
        default: {
            std::string s = AsString();
            // Only the first letter counts for text: "Yes" and "t" are true, "No" and "false" are
            // false. Digits are not accepted here, so a text cell "1" raises an error although an
            // integer cell 1 reads as true.
            char c = s.empty() ? '\0' : s[0];
            if (c == 'T' || c == 't' || c == 'Y' || c == 'y') return true;
            if (c == 'F' || c == 'f' || c == 'N' || c == 'n') return false;
            throw EConvertError("'" + s + "' is not a valid boolean value");
        }
    }
}

std::string TField::AsBytes() const {
    // Hands out the stored form without conversion: raw bytes for a Bytes column, packet text for
    // the other kinds. Null becomes "".
    return owner_->CurrentValue(index_).value_or("");
}

void TField::SetAsString(const std::string& text) {
    auto kind = owner_->Kind(index_);
    // Text and Bytes columns return before the empty check below, so an empty string stays an
    // empty value there instead of turning into null.
    if (kind == TValueKind::Text) {
        owner_->SetCurrentValue(index_, text);
        return;
    }
    if (kind == TValueKind::Bytes) {
        owner_->SetCurrentValue(index_, DataType() == TFieldType::ftWideMemo ? Utf8ToUtf16LE(text) : text);
        return;
    }
    // For numbers, booleans and dates an empty input means null. A required column accepts that
    // here and is refused later, in Post.
    if (text.empty()) {
        owner_->SetCurrentValue(index_, std::nullopt);
        return;
    }
    switch (kind) {
        case TValueKind::Integer:
            // Goes through SetAsLargeInt to get the range check of the column's integer type.
            SetAsLargeInt(StrToInt64(text));
            break;
        case TValueKind::Float:
            owner_->SetCurrentValue(index_, FloatToPacketText(StrToFloat(text)));
            break;
        case TValueKind::Decimal: {
            // Parsed even when d ends up unused: StrToFloat rejects invalid input before anything
            // is stored.
            double d = StrToFloat(text);
            std::string t = Trim(text);
            if (!t.empty() && t[0] == '+') t.erase(0, 1);
            // Plain digits are kept as typed, because a double holds only about 15 to 17
            // significant digits: "12345678901234567.89" would lose its last ones. Other
            // notations, such as "1e3", have to go through the parsed number.
            owner_->SetCurrentValue(index_,
                                    IsPlainDecimal(t) ? DecimalToPacketText(t) : FloatToPacketText(d));
            break;
        }
        case TValueKind::Boolean: {
            std::string t = Trim(text);
            // Accepts any leading part of the word in any case: "t", "TR" and "true" give TRUE,
            // "fal" gives FALSE. The length limit keeps longer inputs such as "truex" from
            // comparing equal to the whole word.
            bool isTrue = !t.empty() && t.size() <= 4 && SameText(t, std::string("True").substr(0, t.size()));
            bool isFalse =
                !t.empty() && t.size() <= 5 && SameText(t, std::string("False").substr(0, t.size()));
            if (!isTrue && !isFalse) throw EConvertError("'" + text + "' is not a valid boolean value");
            owner_->SetCurrentValue(index_, isTrue ? "TRUE" : "FALSE");
            break;
        }
        case TValueKind::Date:
            // Parsed as a date alone, then written in the packet form that belongs to the column's
            // exact type.
            owner_->SetCurrentValue(index_, DateTimeToPacketText(DataType(), StrToDate(text)));
            break;
        case TValueKind::Time:
            owner_->SetCurrentValue(index_, DateTimeToPacketText(DataType(), StrToTime(text)));
            break;
        case TValueKind::DateTime:
            owner_->SetCurrentValue(index_, DateTimeToPacketText(DataType(), StrToDateTime(text)));
            break;
        default:
            break;
    }
}

void TField::SetAsLargeInt(int64_t v) {
    switch (owner_->Kind(index_)) {
        case TValueKind::Integer: {
            const TFieldDef& def = owner_->packet_.Fields[static_cast<size_t>(index_)];
            int64_t lo, hi;
            // lo and hi are read only when IntegerRange returns true. Error throws, so a value out
            // of range leaves the edit buffer as it was.
            if (IntegerRange(def.DataType, lo, hi) && (v < lo || v > hi))
                owner_->Error(RangeErrorText(std::to_string(v), def));
            owner_->SetCurrentValue(index_, std::to_string(v));
            break;
        }
        case TValueKind::Decimal:
        case TValueKind::Text:
            owner_->SetCurrentValue(index_, std::to_string(v));
            break;
        case TValueKind::Float:
            owner_->SetCurrentValue(index_, FloatToPacketText(static_cast<double>(v)));
            break;
        case TValueKind::Boolean:
            owner_->SetCurrentValue(index_, v != 0 ? "TRUE" : "FALSE");
            break;
        default:
            // Date kinds and Bytes end up here. SetAsFloat sends dates on to SetAsDateTime and
            // bytes to SetAsString, and neither comes back to this method for those kinds, so the
            // chain ends.
            SetAsFloat(static_cast<double>(v));
    }
}

void TField::SetAsInteger(int v) {
    SetAsLargeInt(v);
}

void TField::SetAsFloat(double v) {
    switch (owner_->Kind(index_)) {
        case TValueKind::Integer:
            // Written as a negated comparison so that NaN, which compares false with everything,
            // is refused too. The bound lies just below the int64_t maximum of about 9.22e18, so
            // Round gets a value whose result fits.
            if (!(std::fabs(v) < 9.2e18))
                throw EConvertError(FloatToStr(v) + " is not a valid integer value");
            SetAsLargeInt(Round(v));
            break;
        case TValueKind::Float:
            owner_->SetCurrentValue(index_, FloatToPacketText(v));
            break;
        case TValueKind::Decimal: {
            // Fixed notation, rounded to the column's decimals when it has some.
            if (!std::isfinite(v)) throw EConvertError(FloatToStr(v) + " is not a valid BCD value");
            // Fixed notation needs far more room than scientific: the largest double has 309
            // digits before the point, and very small ones need over 300 after it.
            char buf[400];
            int scale = Size();
            // With a scale of 2, 1234.5 is written as "1234.50"; without a scale, to_chars gives
            // the shortest digits that read back as the same double. It ignores the locale, so the
            // separator is a '.' whatever the format settings say.
            auto r = scale > 0 ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, scale)
                               : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
            owner_->SetCurrentValue(index_, DecimalToPacketText(std::string(buf, r.ptr)));
            break;
        }
        case TValueKind::Boolean:
            owner_->SetCurrentValue(index_, v != 0 ? "TRUE" : "FALSE");
            break;
        case TValueKind::Date:
        case TValueKind::Time:
        case TValueKind::DateTime:
            SetAsDateTime(v);
            break;
        default:
            SetAsString(FloatToStr(v));
    }
}

void TField::SetAsDateTime(TDateTime v) {
    switch (owner_->Kind(index_)) {
        case TValueKind::Date:
            // A date column keeps whole days, so the time of day is cut off before the text is
            // made.
            owner_->SetCurrentValue(index_, DateTimeToPacketText(DataType(), std::trunc(v)));
            break;
        case TValueKind::Time:
        case TValueKind::DateTime:
            owner_->SetCurrentValue(index_, DateTimeToPacketText(DataType(), v));
            break;
        case TValueKind::Text:
        case TValueKind::Bytes:
            SetAsString(DateTimeToStr(v));
            break;
        default:
            // Numeric and boolean columns store the serial. SetAsFloat handles those kinds itself
            // and calls back here only for the date kinds, which are dealt with above.
            SetAsFloat(v);
    }
}

void TField::SetAsBoolean(bool v) {
    switch (owner_->Kind(index_)) {
        case TValueKind::Boolean:
            owner_->SetCurrentValue(index_, v ? "TRUE" : "FALSE");
            break;
        case TValueKind::Integer:
        case TValueKind::Float:
        case TValueKind::Decimal:
            // Sent through the integer setter, which writes "1" or "0" in the form of the column's
            // kind.
            SetAsLargeInt(v ? 1 : 0);
            break;
        default:
            SetAsString(v ? "True" : "False");
    }
}

void TField::SetAsBytes(const std::string& v) {
    // Only a Bytes column takes the bytes unconverted; in other columns they are treated as text
    // and parsed. For a wide memo this differs from SetAsString, which converts from UTF-8 first.
    if (owner_->Kind(index_) == TValueKind::Bytes)
        owner_->SetCurrentValue(index_, v);
    else
        SetAsString(v);
}

void TField::Clear() {
    // Stores null, which is not the same as an empty text. Like the setters, it raises an error
    // outside edit and insert mode.
    owner_->SetCurrentValue(index_, std::nullopt);
}

// ---- TParams ----------------------------------------------------------------------------------------

TParam* TParams::FindParam(const std::string& name) {
    // Names compare without regard to case. If a name was added twice, the first entry wins.
    for (auto& p : items_)
        if (SameText(p.Name, name)) return &p;
    return nullptr;
}

TParam& TParams::ParamByName(const std::string& name) {
    if (auto* p = FindParam(name)) return *p;
    throw EDatabaseError("Parameter '" + name + "' not found");
}

TParam& TParams::Add(const std::string& name) {
    // Does not look for an existing entry of the same name; SetCommandText checks with FindParam
    // before calling. The new parameter has no type and a null value.
    items_.push_back(TParam{name, TFieldType::ftUnknown, std::nullopt});
    return items_.back();
}

// ---- TClientDataSet ---------------------------------------------------------------------------------

const TValue TClientDataSet::kNullValue;

TClientDataSet::TClientDataSet() = default;
TClientDataSet::TClientDataSet(const std::string& name) : name_(name) {}
TClientDataSet::~TClientDataSet() = default;

void TClientDataSet::Error(const std::string& message) const {
    // Puts the dataset's name in front when it has one, so a message reads like "orders: Field
    // 'ID' not found". Control does not return from here, and callers rely on that instead of
    // returning after the call.
    throw EDatabaseError(name_.empty() ? message : name_ + ": " + message);
}

void TClientDataSet::CheckActive() const {
    if (state_ == TDataSetState::dsInactive) Error("Cannot perform this operation on a closed dataset");
}

// Called first by the moves and by most operations that replace the view. It posts a pending edit,
// so those calls can fail with Post's error for a missing required value; the cursor has not moved
// by then and the edit stays open.
void TClientDataSet::CheckBrowseMode() {
    CheckActive();
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) Post();
}

// Only collects the definition; nothing changes in an open dataset until CreateDataSet. Adopt
// overwrites the list with the fields of the packet it takes in, so definitions added before Open
// are replaced.
void TClientDataSet::AddFieldDef(const std::string& name, TFieldType type, int size, bool required) {
    TFieldDef d;
    d.Name = name;
    d.DataType = type;
    d.Size = size;
    d.Required = required;
    fieldDefs_.push_back(std::move(d));
}

void TClientDataSet::CreateDataSet() {
    if (fieldDefs_.empty()) Error("Missing data provider or data packet");
    TDataPacket p;
    p.Fields = fieldDefs_;
    // Attribute names belong to a packet that was read earlier, from which fieldDefs_ may have
    // been copied by Adopt; a new structure starts without them.
    for (auto& f : p.Fields) f.AttrName.clear();
    // Compares each field with those before it, ignoring case, so "Id" and "ID" clash. This runs
    // before Adopt, so an error leaves the current data in place.
    for (size_t i = 0; i < p.Fields.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (SameText(p.Fields[i].Name, p.Fields[j].Name))
                Error("Duplicate field name '" + p.Fields[i].Name + "'");
    Adopt(std::move(p));
}

void TClientDataSet::Open() {
    // Opening an open dataset does nothing: to fetch again, for instance after changing
    // parameters, call Close first.
    if (Active()) return;
    if (!provider_.Fetch) Error("Missing data provider or data packet");
    TDataPacket p = provider_.Fetch(commandText_, params_);
    // Checked before Adopt, so that a packet refused here does not disturb the dataset.
    CheckDataPacket(p, name_.empty() ? "provider" : name_);
    Adopt(std::move(p));
}

// Drops the data together with any pending edit, without posting it. The TField objects are
// destroyed, so pointers and references from FieldByName end here. Field definitions, filter text,
// command text and parameters stay for the next opening. Both end flags become true, so that a
// loop waiting for the end stops at once.
void TClientDataSet::Close() {
    state_ = TDataSetState::dsInactive;
    packet_ = TDataPacket{};
    fields_.clear();
    fieldIndex_.clear();
    firstNames_.clear();
    nextField_ = 0;
    foundAs_.clear();
    kinds_.clear();
    view_.clear();
    editBuf_.clear();
    cur_ = 0;
    eof_ = bof_ = true;
}

void TClientDataSet::Adopt(TDataPacket packet) {
    // Compile the filter against the new columns first, so that a failure leaves this dataset as it was.
    std::unique_ptr<TCdsFilter> filter;
    if (filtered_ && !Trim(filter_).empty())
        filter =
            std::make_unique<TCdsFilter>(filter_, packet.Fields, (filterOptions_ & foCaseInsensitive) != 0,
                                         (filterOptions_ & foNoPartialCompare) == 0);
    // Rows shorter than the field list are filled up with nulls. Field access, the edit buffer and
    // Locate index the values by column without checking the length.
    for (auto& r : packet.Rows) r.Values.resize(packet.Fields.size());
    packet_ = std::move(packet);
    // Keeping a copy of the definitions lets CreateDataSet build an empty table with the same
    // columns later, even after Close.
    fieldDefs_ = packet_.Fields;
    compiledFilter_ = std::move(filter);
    BindFields();
    // Must be set before First below, which calls CheckBrowseMode: an inactive state would raise
    // an error, and a leftover edit state would post the old buffer into the new packet.
    state_ = TDataSetState::dsBrowse;
    editBuf_.clear();
    cur_ = 0;
    Rebuild(std::nullopt);
    First();
}

// Rebuilds the per-column tables, which run parallel to packet_.Fields, and the name index. The
// TField objects are made anew, so ones obtained earlier must not be used afterwards.
void TClientDataSet::BindFields() {
    fields_.clear();
    fieldIndex_.clear();
    firstNames_.clear();
    nextField_ = 0;
    foundAs_.clear();
    kinds_.clear();
    for (size_t i = 0; i < packet_.Fields.size(); ++i) {
        fields_.push_back(std::make_unique<TField>(*this, static_cast<int>(i)));
        // emplace leaves an existing entry alone, so a repeated name keeps pointing to its first
        // column. The later column gets a null in firstNames_ and can be reached by index only.
        // firstNames_ points at keys inside fieldIndex_, which is why the two are cleared
        // together.
        const auto [at, first] = fieldIndex_.emplace(packet_.Fields[i].Name, static_cast<int>(i));
        firstNames_.push_back(first ? &at->first : nullptr);
        foundAs_.push_back(packet_.Fields[i].Name);
        kinds_.push_back(ValueKindOf(packet_.Fields[i].DataType));
    }
}

bool TClientDataSet::Visible(const TPacketRow& r) const {
    // Logged deletions stay in the packet but are hidden whatever the filter says.
    if (r.State == TRowState::Deleted) return false;
    return !compiledFilter_ || compiledFilter_->Matches(r.Values);
}

// Makes the view again from the packet. Row indexes are added in ascending order, and Post and
// Delete depend on that for their binary searches and index shifts. keepRow is an index into
// packet_.Rows; without it cur_ keeps its position, limited to the new size.
void TClientDataSet::Rebuild(std::optional<size_t> keepRow) {
    view_.clear();
    view_.reserve(packet_.Rows.size());
    for (size_t i = 0; i < packet_.Rows.size(); ++i)
        if (Visible(packet_.Rows[i])) view_.push_back(i);
    if (keepRow) {
        // Lands on the row itself or, when that is hidden, on the next visible one: with a view of
        // 0, 2, 4 and keepRow 3, cur_ becomes 2, which is row 4. Past the last visible row, the
        // clamp below steps back to it.
        auto it = std::lower_bound(view_.begin(), view_.end(), *keepRow);
        cur_ = static_cast<size_t>(it - view_.begin());
    }
    if (cur_ >= view_.size()) cur_ = view_.empty() ? 0 : view_.size() - 1;
    eof_ = bof_ = view_.empty();
}

void TClientDataSet::CompileFilter() {
    // The old filter goes first, so an expression that fails to compile leaves none in force.
    // SetFilter and SetFiltered guard the call for that reason.
    compiledFilter_.reset();
    if (!filtered_ || !Active() || Trim(filter_).empty()) return;
    compiledFilter_ =
        std::make_unique<TCdsFilter>(filter_, packet_.Fields, (filterOptions_ & foCaseInsensitive) != 0,
                                     (filterOptions_ & foNoPartialCompare) == 0);
}

TField& TClientDataSet::Fields(int i) {
    if (i < 0 || i >= FieldCount()) Error("List index out of bounds (" + std::to_string(i) + ")");
    return *fields_[static_cast<size_t>(i)];
}

TField* TClientDataSet::FindFieldSlow(std::string_view name) {
    const size_t n = firstNames_.size();
    size_t i = nextField_;
    // Tries the column after the last one found before going to the index, so code that reads
    // fields in column order needs one comparison per name. A null entry marks a repeated name and
    // must go through the index, which gives the first column.
    if (i >= n || !firstNames_[i] || !TextEqual()(*firstNames_[i], name)) {
        auto it = fieldIndex_.find(name);
        if (it == fieldIndex_.end()) return nullptr;
        i = static_cast<size_t>(it->second);
    }
    // Remembers the spelling the caller used for this column, which may differ from the defined
    // name in case.
    foundAs_[i].assign(name);
    // Wraps to 0 after the last column, ready for the next row: with columns A, B, C, finding C
    // makes A the next guess.
    nextField_ = i + 1 == n ? 0 : i + 1;
    return fields_[i].get();
}

TField& TClientDataSet::FieldByNameSlow(std::string_view name) {
    if (auto* f = FindFieldSlow(name)) return *f;
    Error("Field '" + std::string(name) + "' not found");
}

std::vector<std::string> TClientDataSet::FieldNames() const {
    std::vector<std::string> names;
    for (auto& f : packet_.Fields) names.push_back(f.Name);
    return names;
}

void TClientDataSet::First() {
    CheckBrowseMode();
    cur_ = 0;
    bof_ = true;
    // An empty view is at both ends at once, so a loop that runs until the end never enters its
    // body.
    eof_ = view_.empty();
}

void TClientDataSet::Last() {
    CheckBrowseMode();
    cur_ = view_.empty() ? 0 : view_.size() - 1;
    eof_ = true;
    bof_ = view_.empty();
}

void TClientDataSet::Next() {
    CheckBrowseMode();
    // Written as cur_ + 1 rather than size() - 1, which would wrap around on an empty view.
    // Reaching the last row does not set eof_; only a further Next does, and cur_ then stays on
    // the last row.
    if (cur_ + 1 < view_.size()) {
        ++cur_;
        bof_ = eof_ = false;
    } else {
        eof_ = true;
        if (view_.empty()) bof_ = true;
    }
}

void TClientDataSet::Prior() {
    CheckBrowseMode();
    // Mirrors Next: bof_ is set by trying to step before the first row, not by arriving on it.
    if (cur_ > 0 && !view_.empty()) {
        --cur_;
        bof_ = eof_ = false;
    } else {
        bof_ = true;
        if (view_.empty()) eof_ = true;
    }
}

// Returns the signed number of rows actually passed. With 5 rows and the cursor on the fourth,
// MoveBy(3) moves once, then the next step only sets eof_ and ends the loop, so the result is 1.
int TClientDataSet::MoveBy(int distance) {
    CheckBrowseMode();
    int moved = 0;
    while (distance > 0 && !eof_) {
        size_t before = cur_;
        Next();
        if (cur_ != before) ++moved;
        --distance;
    }
    while (distance < 0 && !bof_) {
        size_t before = cur_;
        Prior();
        if (cur_ != before) --moved;
        ++distance;
    }
    return moved;
}

int TClientDataSet::RecNo() const {
    if (!Active() || view_.empty()) return 0;
    // Counts from 1 among the visible rows, so the number changes with the filter; 0 means closed
    // or empty.
    return static_cast<int>(cur_) + 1;
}

void TClientDataSet::SetRecNo(int recNo) {
    CheckBrowseMode();
    if (view_.empty()) return;
    // Numbers outside the range go to the nearest end: 0 becomes 1, and 99 in a view of 10 becomes
    // 10.
    int n = std::clamp(recNo, 1, static_cast<int>(view_.size()));
    cur_ = static_cast<size_t>(n - 1);
    bof_ = eof_ = false;
}

int TClientDataSet::RecordCount() const {
    return Active() ? static_cast<int>(view_.size()) : 0;
}

void TClientDataSet::SetCurrentValue(int index, TValue value) {
    // The single gate for field writes: TField's setters all end here, so the packet row stays
    // untouched until Post.
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
        Error("Dataset not in edit or insert mode");
    editBuf_[static_cast<size_t>(index)] = std::move(value);
}

void TClientDataSet::Append() {
    CheckBrowseMode();
    editBuf_.assign(packet_.Fields.size(), std::nullopt);
    // One past the last packet row, so Post adds the record at the very end, after hidden rows
    // too.
    editRow_ = packet_.Rows.size();
    state_ = TDataSetState::dsInsert;
    // Called after the state and the buffer are set, so the handler can already assign field
    // values as defaults.
    if (OnNewRecord) OnNewRecord(*this);
}

void TClientDataSet::Insert() {
    CheckBrowseMode();
    editBuf_.assign(packet_.Fields.size(), std::nullopt);
    // The packet index of the current visible row, not its position in the view; Post puts the new
    // record in front of it. cur_ itself stays put, so Cancel has no cursor to restore.
    editRow_ = view_.empty() ? packet_.Rows.size() : view_[cur_];
    state_ = TDataSetState::dsInsert;
    if (OnNewRecord) OnNewRecord(*this);
}

void TClientDataSet::Edit() {
    CheckActive();
    // A second Edit keeps the values already entered, and a record being inserted stays an
    // insertion.
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return;
    if (view_.empty()) Error("Cannot perform this operation on an empty dataset");
    editRow_ = view_[cur_];
    // Works on a copy, so Cancel only has to drop the buffer.
    editBuf_ = packet_.Rows[editRow_].Values;
    state_ = TDataSetState::dsEdit;
}

void TClientDataSet::Post() {
    CheckActive();
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
    // Checked before anything is changed: on an error the dataset stays in edit or insert mode
    // with the buffer intact, and the caller can fill in the value and post again.
    for (size_t i = 0; i < packet_.Fields.size(); ++i)
        if (packet_.Fields[i].Required && !editBuf_[i])
            Error("Field '" + packet_.Fields[i].Name + "' must have a value");
    if (state_ == TDataSetState::dsInsert) {
        size_t at = editRow_;
        TPacketRow row;
        row.Values = std::move(editBuf_);
        row.State = logChanges_ ? TRowState::Inserted : TRowState::Unmodified;
        // Decided before the row is moved into the packet on the next line.
        bool visible = Visible(row);
        packet_.Rows.insert(packet_.Rows.begin() + static_cast<std::ptrdiff_t>(at), std::move(row));
        auto pos = std::lower_bound(view_.begin(), view_.end(), at);
        // Rows from the insertion point on have moved up by one, so their view entries must follow
        // before the new one is added. With a view of 0, 2 and a record inserted at 1, the view
        // becomes 0, 3 and then 0, 1, 3.
        for (auto it = pos; it != view_.end(); ++it) ++*it;
        if (visible) pos = view_.insert(pos, at);
        // The cursor goes to the new record or, when the filter hides it, to the visible row after
        // it, or to the last one.
        cur_ = static_cast<size_t>(pos - view_.begin());
        if (cur_ >= view_.size()) cur_ = view_.empty() ? 0 : view_.size() - 1;
    } else {
        TPacketRow& row = packet_.Rows[editRow_];
        // Posting without a real change neither marks the row as modified nor copies its values.
        if (row.Values != editBuf_) {
            // The original is saved at the first change only: a value edited from A to B and then
            // to C keeps A. An inserted row stays marked as inserted, having no earlier values to
            // return to.
            if (logChanges_ && row.State == TRowState::Unmodified) {
                row.OriginalValues = row.Values;
                row.State = TRowState::Modified;
            }
            row.Values = std::move(editBuf_);
            // An edit can make the row fail the filter; it then leaves the view, and cur_ points
            // at the row that followed it.
            if (compiledFilter_ && !compiledFilter_->Matches(row.Values)) {
                auto pos = std::lower_bound(view_.begin(), view_.end(), editRow_);
                if (pos != view_.end() && *pos == editRow_) view_.erase(pos);
                if (cur_ >= view_.size()) cur_ = view_.empty() ? 0 : view_.size() - 1;
            }
        }
    }
    editBuf_.clear();
    state_ = TDataSetState::dsBrowse;
    eof_ = bof_ = view_.empty();
    ForgetChangeLogParam();
}

// Does nothing when no edit is pending, so callers may use it from any state. The cursor needs no
// correction, because starting an edit does not move it.
void TClientDataSet::Cancel() {
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
    editBuf_.clear();
    state_ = TDataSetState::dsBrowse;
}

void TClientDataSet::Delete() {
    CheckActive();
    // The record being inserted is not in the packet yet; dropping the buffer is the whole
    // deletion.
    if (state_ == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    Cancel();
    if (view_.empty()) Error("Cannot perform this operation on an empty dataset");
    size_t idx = view_[cur_];
    TPacketRow& row = packet_.Rows[idx];
    // Removing the entry leaves cur_ on the following row. The reference row stays valid, since
    // packet_.Rows is not touched until the branch below.
    view_.erase(view_.begin() + static_cast<std::ptrdiff_t>(cur_));
    // With the log on, an existing row is only marked. Its values go back to the original, so one
    // edited from A to B and then deleted holds A, which is what CancelUpdates restores. A row
    // inserted since the log began is removed outright, as it leaves nothing to report.
    if (logChanges_ && row.State != TRowState::Inserted) {
        if (row.State == TRowState::Modified && row.OriginalValues)
            row.Values = std::move(*row.OriginalValues);
        row.OriginalValues.reset();
        row.State = TRowState::Deleted;
    } else {
        packet_.Rows.erase(packet_.Rows.begin() + static_cast<std::ptrdiff_t>(idx));
        // The row is physically gone, so later view entries move down by one; they start at cur_,
        // where the erased entry was.
        for (auto it = view_.begin() + static_cast<std::ptrdiff_t>(cur_); it != view_.end(); ++it) --*it;
    }
    if (cur_ >= view_.size()) cur_ = view_.empty() ? 0 : view_.size() - 1;
    eof_ = bof_ = view_.empty();
    ForgetChangeLogParam();
}

// Removes the rows themselves, hidden ones and logged deletions included. None of this is recorded
// as a change, so CancelUpdates cannot bring them back.
void TClientDataSet::EmptyDataSet() {
    CheckActive();
    Cancel();
    ForgetChangeLogParam();
    packet_.Rows.clear();
    Rebuild(std::nullopt);
}

// Values are matched to columns by position and converted by SetAsString. Surplus values are
// ignored, and columns without a value keep what OnNewRecord gave them, while an explicit null
// clears it.
void TClientDataSet::AppendRecord(const std::vector<TValue>& values) {
    Append();
    // When a conversion or Post throws, the half-filled record is dropped and the dataset returns
    // to browse mode.
    ScopeExit cancel([this] { Cancel(); });  // unless the record is posted
    for (size_t i = 0; i < values.size() && i < fields_.size(); ++i) {
        if (values[i])
            fields_[i]->SetAsString(*values[i]);
        else
            fields_[i]->Clear();
    }
    Post();
    cancel.Release();
}

int TClientDataSet::ChangeCount() const {
    int n = 0;
    // Logged deletions count, although they are not visible; an edit not yet posted does not.
    for (auto& r : packet_.Rows) n += r.State != TRowState::Unmodified;
    return n;
}

// Makes the logged changes final: deleted rows go, and the others become unmodified and lose their
// saved originals. CancelUpdates has nothing left to undo afterwards.
void TClientDataSet::MergeChangeLog() {
    CheckBrowseMode();
    size_t keep = view_.empty() ? 0 : view_[cur_];
    size_t removedBefore = 0;
    std::vector<TPacketRow> rows;
    rows.reserve(packet_.Rows.size());
    for (size_t i = 0; i < packet_.Rows.size(); ++i) {
        auto& r = packet_.Rows[i];
        if (r.State == TRowState::Deleted) {
            // Counts the removed rows ahead of the current one to find its new index: if row 1 is
            // deleted and the cursor is on row 3, the same record ends up at 2.
            if (i < keep) ++removedBefore;
            continue;
        }
        r.State = TRowState::Unmodified;
        r.OriginalValues.reset();
        rows.push_back(std::move(r));
    }
    packet_.Rows = std::move(rows);
    ForgetChangeLogParam();
    Rebuild(keep - removedBefore);
}

void TClientDataSet::CancelUpdates() {
    CheckActive();
    Cancel();
    std::vector<TPacketRow> rows;
    for (auto& r : packet_.Rows) {
        // Inserted rows are left out, modified ones get their saved values back, and deleted ones
        // reappear; Delete has already put the original values back into those.
        if (r.State == TRowState::Inserted) continue;
        if (r.State == TRowState::Modified && r.OriginalValues) r.Values = std::move(*r.OriginalValues);
        r.OriginalValues.reset();
        r.State = TRowState::Unmodified;
        rows.push_back(std::move(r));
    }
    packet_.Rows = std::move(rows);
    ForgetChangeLogParam();
    cur_ = 0;
    Rebuild(std::nullopt);
}

// Searches the visible rows from the first one and stops at the first match, so repeating the call
// finds the same row. Without a match the cursor stays where it was, although a pending edit has
// been posted.
bool TClientDataSet::Locate(const std::string& keyFields, const std::vector<std::string>& values,
                            TLocateOptions options) {
    CheckBrowseMode();
    std::vector<int> idx;
    size_t start = 0;
    // Splits a list such as "ID; NAME" at the semicolons. The test allows start to equal the
    // length, as after a trailing semicolon; the empty name found there is skipped.
    while (start <= keyFields.size()) {
        size_t semi = keyFields.find(';', start);
        std::string name =
            Trim(keyFields.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
        if (!name.empty()) idx.push_back(FieldByName(name).Index());
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    if (idx.empty() || idx.size() != values.size())
        Error("Locate needs one value for each of the fields '" + keyFields + "'");
    const bool ci = options & loCaseInsensitive, partial = options & loPartialKey;
    // Bring each key to the form of its column once.
    struct Key {
        int Field;
        TValueKind Kind;
        std::string Text;
        double Number = 0;
        bool Valid = true;
    };
    std::vector<Key> keys;
    for (size_t k = 0; k < idx.size(); ++k) {
        // The text is kept beside the parsed number, because the comparison needs it to tell an
        // empty key from an unreadable one.
        Key key{idx[k], Kind(idx[k]), values[k]};
        try {
            switch (key.Kind) {
                case TValueKind::Integer:
                case TValueKind::Float:
                case TValueKind::Decimal:
                    key.Valid = !values[k].empty();
                    if (key.Valid) key.Number = StrToFloat(values[k]);
                    break;
                case TValueKind::Date:
                case TValueKind::Time:
                case TValueKind::DateTime:
                    key.Valid = !values[k].empty();
                    if (key.Valid) key.Number = StrToDateTime(values[k]);
                    break;
                default:
                    break;
            }
        } catch (const EConvertError&) {
            // Not an error for the caller: a key that does not parse simply matches no row.
            key.Valid = false;
        }
        keys.push_back(std::move(key));
    }
    auto matches = [&](const TValues& row) {
        for (auto& key : keys) {
            const TValue& cell = row[static_cast<size_t>(key.Field)];
            switch (key.Kind) {
                case TValueKind::Integer:
                case TValueKind::Float:
                case TValueKind::Decimal:
                    if (!key.Valid) {
                        // An empty key matches null cells alone, while an unreadable one such as
                        // "abc" in a numeric column matches nothing.
                        if (cell || !key.Text.empty()) return false;
                        break;
                    }
                    if (!cell || PacketNumber(*cell) != key.Number) return false;
                    break;
                case TValueKind::Date:
                case TValueKind::Time:
                case TValueKind::DateTime: {
                    if (!key.Valid) {
                        if (cell || !key.Text.empty()) return false;
                        break;
                    }
                    TDateTime d;
                    if (!cell || !PacketTextToDateTime(key.Kind, *cell, d) ||
                        std::fabs(d - key.Number) > 1e-9)
                        return false;
                    break;
                }
                case TValueKind::Boolean: {
                    if (!cell) {
                        if (!key.Text.empty()) return false;
                        break;
                    }
                    bool b = SameText(*cell, "TRUE");
                    // The words and numbers listed mean true; other key texts are taken as false.
                    bool want = SameText(key.Text, "true") || key.Text == "1" || SameText(key.Text, "-1");
                    if (b != want) return false;
                    break;
                }
                default: {
                    // A null cell is compared as an empty text, so an empty key finds both.
                    std::string s;
                    if (cell) {
                        if (key.Kind == TValueKind::Bytes) {
                            auto t = packet_.Fields[static_cast<size_t>(key.Field)].DataType;
                            s = t == TFieldType::ftWideMemo ? Utf16LEToUtf8(*cell)
                                                            : cdstext::MemoBytesToText(*cell);
                        } else {
                            s = *cell;
                        }
                    }
                    if (partial) {
                        // For a partial key the cell is cut to the key's length in bytes: with key
                        // "Smi", "Smith" becomes "Smi" and matches. Shorter cells fail first, as
                        // resize would pad them with zero bytes.
                        if (s.size() < key.Text.size()) return false;
                        s.resize(key.Text.size());
                    }
                    if (ci ? !SameText(s, key.Text) : s != key.Text) return false;
                }
            }
        }
        return true;
    };
    for (size_t i = 0; i < view_.size(); ++i) {
        if (matches(packet_.Rows[view_[i]].Values)) {
            cur_ = i;
            bof_ = eof_ = false;
            return true;
        }
    }
    return false;
}

void TClientDataSet::SetFilter(const std::string& expression) {
    if (Active() && filtered_) {
        // Posts a pending edit while the old filter is still in force.
        CheckBrowseMode();
        std::string old = filter_;
        filter_ = expression;
        // CompileFilter throws on a bad expression after dropping the old filter. The text is then
        // put back and compiled again, so that it agrees with the view, which is rebuilt only
        // after success.
        ScopeExit keepOld([&] {  // unless the new filter compiles
            filter_ = old;
            CompileFilter();
        });
        CompileFilter();
        keepOld.Release();
        Rebuild(std::nullopt);
        First();
    } else {
        filter_ = expression;
    }
}

void TClientDataSet::SetFiltered(bool on) {
    if (on == filtered_) return;
    if (!Active()) {
        filtered_ = on;
        return;
    }
    CheckBrowseMode();
    filtered_ = on;
    // Only switching on can fail, because CompileFilter returns early when filtered_ is false.
    // Going back therefore means unfiltered, which is how the view still stands.
    ScopeExit unfiltered([this] {  // unless the filter compiles
        filtered_ = false;
        compiledFilter_.reset();
    });
    CompileFilter();
    unfiltered.Release();
    Rebuild(std::nullopt);
    First();
}

void TClientDataSet::SetFilterOptions(TFilterOptions options) {
    if (options == filterOptions_) return;
    filterOptions_ = options;
    // The options take effect when the filter is compiled; without an active filter they are just
    // stored for the next time.
    if (Active() && filtered_) {
        CheckBrowseMode();
        CompileFilter();
        Rebuild(std::nullopt);
        First();
    }
}

void TClientDataSet::SetCommandText(const std::string& text) {
    commandText_ = text;
    TParams fresh;
    for (auto& name : paramScanner_ ? paramScanner_(text) : ScanParamNames(text)) {
        // A name used several times in the text becomes one parameter.
        if (fresh.FindParam(name)) continue;
        TParam& p = fresh.Add(name);
        // Type and value carry over by name, so changing the text does not lose what was already
        // assigned. Parameters the new text no longer mentions are dropped.
        if (TParam* old = params_.FindParam(name)) {
            p.DataType = old->DataType;
            p.Value = old->Value;
        }
    }
    params_ = std::move(fresh);
}

void TClientDataSet::Execute() {
    if (!provider_.Execute) Error("Missing data provider or data packet");
    provider_.Execute(commandText_, params_);
}

TDataPacket TClientDataSet::Data() {
    if (Active()) CheckBrowseMode();
    // Returns a copy that includes logged deletions and row states, not just the visible rows.
    return packet_;
}

void TClientDataSet::SetData(TDataPacket packet) {
    CheckDataPacket(packet, "Data");
    Adopt(std::move(packet));
}

void TClientDataSet::CopyDataFrom(TClientDataSet& source) {
    // Data posts a pending edit in the source first, so the copy contains it. The rows come with
    // their change log, while this dataset applies its own filter.
    Adopt(source.Data());
}

// Called after rows or their states change, when a CHANGE_LOG parameter that came with the packet
// would no longer describe them. Returning right after the erase matters, because the iterator is
// invalid by then.
void TClientDataSet::ForgetChangeLogParam() {
    auto& ps = packet_.Params;
    for (auto it = ps.begin(); it != ps.end(); ++it)
        if (it->first == "CHANGE_LOG") {
            ps.erase(it);
            return;
        }
}

std::string TClientDataSet::XMLData() {
    if (Active()) CheckBrowseMode();
    return WriteDataPacket(packet_);
}

void TClientDataSet::SetXMLData(const std::string& xml, const std::string& source) {
    // Parsing finishes before Adopt starts, so text that fails to parse leaves the current data in
    // place.
    Adopt(ParseDataPacket(xml, source));
}

void TClientDataSet::LoadFromFile(const std::string& path) {
    // Binary mode passes the bytes on unchanged, without newline translation.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw EInOutError("Cannot open file \"" + path + "\". " + std::strerror(errno));
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw EInOutError("Cannot read file \"" + path + "\"");
    Adopt(ParseDataPacket(bytes, path));
}

void TClientDataSet::SaveToFile(const std::string& path) {
    // The text is made before the file is opened, because opening truncates it: a failing Post or
    // conversion then leaves the existing file alone.
    std::string text = XMLData();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw EInOutError("Cannot create file \"" + path + "\". " + std::strerror(errno));
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closed explicitly so that errors in flushing the buffered bytes show in the stream state
    // tested next; the destructor would hide them.
    out.close();
    if (!out) throw EInOutError("Cannot write file \"" + path + "\"");
}

void TClientDataSet::LoadFromStream(std::istream& in, const std::string& source) {
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Adopt(ParseDataPacket(bytes, source));
}

void TClientDataSet::LoadFromStream(TStream& in, const std::string& source) {
    Adopt(ParseDataPacket(in.ReadAll(), source));
}

void TClientDataSet::SaveToStream(TStream& out) {
    out.WriteString(XMLData());
}

void TClientDataSet::SaveToStream(std::ostream& out) {
    std::string text = XMLData();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // The stream belongs to the caller, so it is neither flushed nor closed here, and a failure
    // that appears later is not seen by this test.
    if (!out) Error("Cannot write the data packet to the stream");
}

}  // namespace platform
