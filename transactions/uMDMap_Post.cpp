// Master-data update maps: accumulating the rows of a transaction into pending master rows, expanding tree
// maps to the ancestor rows, and writing each pending master row once.
#include "transactions/uMDMap.h"

#include <algorithm>
#include <cctype>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/FieldType.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

// Carries keys, amounts, extremes and replacement values from transaction rows to master rows in
// two phases. Submit, SubmitOnApprove and DeleteRow turn a row's key values into a "table where
// keys" clause and merge its values into the pending entry with that exact clause text. DoUpdate
// then expands tree maps, writes the entries and empties the list. The first character of a target
// says what its pair does: @ key, + add, - subtract, > highest, < lowest, * replace. The steps
// share def, data, positive, LinkChanged, ControlChanged, InitOld and the FieldData record, so
// these must be set before the next step runs.
const std::string kMarker = kRemovedExtremeMarker;

// A pending highest or lowest value carrying the marker was taken away from the source rows, not
// offered by them. UpdateMaxMin uses this test to choose between a plain comparison and a re-read
// of the source table.
bool HasMarker(const std::string& v) {
    return StartsStr(kMarker, v);
}

std::string WithoutMarker(const std::string& v) {
    return HasMarker(v) ? v.substr(kMarker.size()) : v;
}

// A record id as plain decimal text.
std::string IdText(double id) {
    // No decimals are written, so an id of 0 gives exactly "0", the text BuildKeyClauses drops as
    // no key.
    return FloatToStrF(id, ffFixed, 15, 0);
}

// A plain decimal number (sign, digits, one point, exponent): what a numeric literal may be.
bool IsNumberLiteral(const std::string& s) {
    // Accepted text goes into SQL without quotes, so the whole string has to match. "-12.5e3",
    // ".5" and "5." pass; "" and "-" fail for lack of digits, "1e" for lack of exponent digits, "
    // 5" because of the blank.
    size_t i = 0, digits = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) ++digits;
    if (i < s.size() && s[i] == '.')
        for (++i; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) ++digits;
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        const size_t start = i;
        for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        }
        if (i == start) return false;
    }
    return i == s.size();
}

// The kinds string may be shorter than the list of pairs; a pair beyond its end counts as text.
char KindAt(const std::string& kinds, size_t i) {
    return i < kinds.size() ? kinds[i] : 'c';
}

bool IsNumberColumn(TFieldType t) {
    switch (t) {
        case TFieldType::ftInteger:
        case TFieldType::ftSmallint:
        case TFieldType::ftWord:
        case TFieldType::ftLargeint:
        case TFieldType::ftFloat:
        case TFieldType::ftBCD:
        case TFieldType::ftFMTBcd:
            return true;
        default:
            return false;
    }
}

// The condition "column=literal" of a key clause is already in `clause` (with a blank before and after).
void AddCondition(std::string& clause, const std::string& column, const std::string& literal) {
    // Starting from " ", adding custid=5 gives " custid=5 and ". The blanks on both sides make the
    // duplicate test compare whole conditions, so branch=1 is not taken as present because
    // branch=12 is.
    const std::string cond = column + "=" + literal;
    if (clause.find(" " + cond + " ") != std::string::npos) return;
    clause += cond + " and ";
}

std::string CompleteClause(const std::string& prefix, const std::string& conditions) {
    // Cuts the closing " and " (five characters), so at least one condition must have been added.
    // The leading blank stays: "customer" with " custid=5 and " gives "customer where  custid=5",
    // and UpdateTree relies on that blank to find a column.
    return prefix + " where " + conditions.substr(0, conditions.size() - 5);
}

}  // namespace

// ---- literals and comparisons ---------------------------------------------------------------------

std::string TMDMap::FormatKeyValue(const std::string& value, const std::string& kind) {
    if (kind == "n") {
        // An empty string fails here too, which is why BuildKeyClauses holds back an empty number.
        if (!IsNumberLiteral(value))
            throw EDatabaseError("'" + value + "' is not a valid floating point value");
        return value;
    }
    if (kind == "d") {
        TGeneralFunctions& g = G();
        const TDateTime dt = StrToDateTime(value.empty() ? g.DummyDate : value);
        return StringReplace(g.DbDateString, ":value", g.ConvertToDBDateTime(Kind(), dt));
    }
    return QuotedStr(value);
}

// Only the sign means the same for all kinds: numbers return their difference, dates theirs, texts
// -1, 0 or 1 by character code. An empty number counts as 0.
double TMDMap::CompareValues(const std::string& a, const std::string& b, const std::string& kind) {
    if (kind == "n") {
        const auto number = [](const std::string& text) { return text.empty() ? 0.0 : StrToFloat(text); };
        return number(a) - number(b);
    }
    if (kind == "d") {
        // An empty date ranks where DummyDate does, the same date FormatKeyValue writes for it.
        const std::string dummy = G().DummyDate;
        return StrToDateTime(a.empty() ? dummy : a) - StrToDateTime(b.empty() ? dummy : b);
    }
    return a < b ? -1 : (a == b ? 0 : 1);
}

std::string TMDMap::Number(double v, const std::string& decs) const {
    // Pending sums are kept as text, so they are rounded at each step: with decs "2", 20 becomes
    // "20.00"; with empty decs, 20.4 becomes "20".
    return FloatToStrF(v, ffFixed, 15, decs.empty() ? 0 : StrToInt(decs));
}

// ---- selection and rows ---------------------------------------------------------------------------

void TMDMap::Submit(const std::string& Transid, bool Delete) {
    SubmitMaps(Transid, Delete, false);
}

void TMDMap::SubmitOnApprove(const std::string& transid, bool Delete) {
    SubmitMaps(transid, Delete, true);
}

void TMDMap::SubmitMaps(const std::string& transid, bool Delete, bool onApproveOnly) {
    const std::string t = LowerCase(transid);
    for (const auto& d : defs) {
        if (d->Transid != t) continue;
        def = d.get();
        InitOld = false;
        const bool flagged = def->PostOnApprove || def->PostOnReject;
        if (!flagged) {
            // Maps without a workflow flag belong to Submit; posting them on approval as well
            // would count their rows twice.
            if (onApproveOnly) continue;
        } else if (onApproveOnly || HasWorkFlow) {
            // A flagged map needs its outcome: with PostOnApprove alone, "approve" posts and
            // "reject" does not. In Submit without a workflow this branch is passed over and the
            // flagged map posts like a plain one.
            const bool outcome =
                (def->PostOnApprove && WorkFlow == "approve") || (def->PostOnReject && WorkFlow == "reject");
            if (!outcome) continue;
            // With InitOld set, ApplyPositive ignores the old values, so the full amount is posted
            // instead of the difference from the old one.
            InitOld = SetInitOld;
        }
        PostRows(Delete);
    }
}

// Posts each row to the master row its key names now and, if the key changed, takes it out of the
// one it named before. A row moved from customer 5 with 100 to customer 7 with 120 adds 120 to 7
// and subtracts 100 from 5.
void TMDMap::PostRows(bool Delete) {
    if (!GetRowCount || !GetFieldData) return;
    const int rows = GetRowCount(def->SourceFrame);
    for (int row = 1; row <= rows; ++row) {
        // Set anew for each row, because PostRow turns it to false when the control field has been
        // switched off.
        positive = !Delete;
        std::string fresh, old;
        BuildKeyClauses(row, fresh, old);
        if (fresh.empty() && old.empty()) continue;
        // The master row under the new key does not hold this row's old value, so ApplyPositive
        // must not subtract it there.
        LinkChanged = !old.empty();
        PostRow(fresh, row);
        positive = !Delete;
        if (!old.empty()) {
            positive = false;
            PostRow(old, row);
        }
    }
    LinkChanged = false;
}

void TMDMap::DeleteRow(const std::string& transid, int FrameNo, int RowNo) {
    if (!GetFieldData) return;
    const std::string t = LowerCase(transid);
    for (const auto& d : defs) {
        if (d->Transid != t || d->SourceFrame != FrameNo) continue;
        def = d.get();
        // While positive is false, GetKeyValues delivers the old key as NewValue and no OldValue.
        // The row therefore leaves the master row it was posted to through the fresh clause, and
        // the old clause stays empty.
        positive = false;
        LinkChanged = false;
        InitOld = false;
        std::string fresh, old;
        BuildKeyClauses(RowNo, fresh, old);
        if (!fresh.empty()) PostRow(fresh, RowNo);
    }
}

// ---- key clauses ----------------------------------------------------------------------------------

void TMDMap::GetKeyValues(int pair, int RowNo, std::string& NewValue, std::string& OldValue) {
    TFieldData& f = *FieldData;
    // One record serves all field reads; clearing it keeps the previous field's values from
    // showing through where GetFieldData leaves a member alone.
    f = TFieldData{};
    GetFieldData(def->source[static_cast<size_t>(pair)], RowNo, &f);
    // A text field mapped to a numeric key is keyed by its record id, not by its text.
    const bool ids = f.datatype == "c" && KindAt(def->TargetTypes, static_cast<size_t>(pair)) == 'n';
    if (ids) {
        NewValue = IdText(positive ? f.id : f.oldid);
        OldValue = positive && f.oldid != 0 ? IdText(f.oldid) : std::string();
    } else {
        NewValue = positive ? f.Value : f.OldValue;
        OldValue = positive ? f.OldValue : std::string();
    }
}

void TMDMap::BuildKeyClauses(int RowNo, std::string& NewClause, std::string& OldClause) {
    std::string fresh = " ", old = " ";
    bool changed = false;
    for (size_t i = 0; i < def->target.size(); ++i) {
        if (!StartsStr("@", def->target[i])) continue;
        const std::string column = LowerCase(def->target[i].substr(1));
        const std::string kind(1, KindAt(def->TargetTypes, i));
        std::string nv, ov;
        GetKeyValues(static_cast<int>(i), RowNo, nv, ov);
        if (nv.empty() && ov.empty()) continue;
        // An empty number is no key; an empty text or date still selects its literal.
        if (!(nv.empty() && kind == "n")) nv = FormatKeyValue(nv, kind);
        if (!ov.empty()) ov = FormatKeyValue(ov, kind);
        if (kind == "n") {
            // Zero stands for "no record chosen" and adds no condition. If this leaves the new
            // side empty while the old one has a key, the row is only taken out of its old master
            // row.
            if (nv == "0") nv.clear();
            if (ov == "0") ov.clear();
        }
        if (nv.empty() && ov.empty()) continue;
        if (!nv.empty()) AddCondition(fresh, column, nv);
        // The old clause also takes the unchanged columns, so it names a complete key. With custid
        // going from 5 to 7 and branch staying 2, the new clause has custid=7 and branch=2, the
        // old one custid=5 and branch=2. If no column differs, changed stays false and no old
        // clause is returned.
        if (!ov.empty() && ov != nv) {
            changed = true;
            AddCondition(old, column, ov);
        } else if (!nv.empty()) {
            AddCondition(old, column, nv);
        }
    }
    // The two parts are joined without a separator, so CompanyName has to bring its own.
    const std::string prefix = LowerCase(def->CompanyName) + Trim(def->Table);
    NewClause = fresh.size() > 1 ? CompleteClause(prefix, fresh) : std::string();
    OldClause = changed && old.size() > 1 ? CompleteClause(prefix, old) : std::string();
}

// ---- accumulation ---------------------------------------------------------------------------------

void TMDMap::PostRow(const std::string& clause, int RowNo) {
    data = nullptr;
    ControlChanged = false;
    if (!def->ControlField.empty()) {
        TFieldData& f = *FieldData;
        f = TFieldData{};
        GetFieldData(def->ControlField, RowNo, &f);
        const std::string cur = LowerCase(f.Value), old = LowerCase(f.OldValue);
        if (positive) {
            if (cur != "f") {
                // A row that is new or has just been switched on has nothing posted yet. Going
                // from "f" to "t" with values 100 and 120 must add 120, not 20, so ApplyPositive
                // drops the old value.
                ControlChanged = cur != old;
            } else {
                // The row is off now. If it was off or blank before, there is nothing to take
                // back; after a key change the second call in PostRows deals with the old master
                // row. Otherwise it has just been switched off, and its old values are removed as
                // for a deletion.
                if (LinkChanged || old == "f" || old.empty()) return;
                positive = false;
                ControlChanged = true;
            }
        } else if (old == "f") {
            return;
        }
    }
    // Rows of different maps can meet in one entry, since the clause text alone identifies it. The
    // entry keeps the def, Append and Positive of the row that created it.
    data = FindData(clause);
    if (!data) {
        auto d = std::make_unique<TData>();
        d->SQLString = clause;
        d->target = def->target;
        d->source = def->source;
        d->decs = def->decs;
        d->value.assign(def->target.size(), std::string());
        d->table = def->Table;
        d->Append = def->Append;
        d->TargetTypes = def->TargetTypes;
        d->def = def;
        d->Positive = positive;
        datalist.push_back(std::move(d));
        data = datalist.back().get();
    }
    for (size_t i = 0; i < def->target.size(); ++i) {
        const char kind = KindAt(def->TargetTypes, i);
        // The entry may come from another map with other pairs, so position i in def need not be
        // position j in the entry.
        const int j = GetDataIndex(*data, def->target[i], def->source[i], def->decs[i], kind);
        if (positive)
            ApplyPositive(*data, j, RowNo, kind);
        else
            ApplyNegative(*data, j, RowNo, kind);
    }
}

pData TMDMap::FindData(const std::string& clause) const {
    for (const auto& d : datalist)
        if (d->SQLString == clause) return d.get();
    return nullptr;
}

int TMDMap::GetDataIndex(TData& d, const std::string& target, const std::string& source,
                         const std::string& dec, char kind) {
    for (size_t j = 0; j < d.target.size(); ++j)
        if (d.source[j] == source && d.target[j] == target) return static_cast<int>(j);
    // These lists run in parallel and must grow together, because one index addresses a pair in
    // each of them.
    d.target.push_back(target);
    d.source.push_back(source);
    d.decs.push_back(dec);
    d.value.emplace_back();
    d.TargetTypes += kind;
    return static_cast<int>(d.target.size()) - 1;
}

void TMDMap::ApplyPositive(TData& d, int j, int RowNo, char kind) {
    const size_t k = static_cast<size_t>(j);
    TFieldData& f = *FieldData;
    f = TFieldData{};
    GetFieldData(d.source[k], RowNo, &f);
    if (ControlChanged || LinkChanged || InitOld) f.OldValue.clear();
    const std::string op = d.target[k].substr(0, 1);
    const std::string kinds(1, kind);
    std::string& v = d.value[k];
    TGeneralFunctions& g = G();
    if (op == "@") {
        v = kind == 'n' && f.datatype == "c" ? IdText(f.id) : f.Value;
    } else if (op == "+") {
        // Only the change is added: from an empty pending value, a row going from 100 to 120 gives
        // 20, and a second one going from 0 to 15 makes it 35.
        v = Number(g.strtofloatz(v) + g.strtofloatz(f.Value) - g.strtofloatz(f.OldValue), d.decs[k]);
    } else if (op == "-") {
        v = Number(g.strtofloatz(v) - g.strtofloatz(f.Value) + g.strtofloatz(f.OldValue), d.decs[k]);
    } else if (op == ">") {
        // After a removed 50, an offered 40 leaves the marked value alone, so the source is still
        // consulted on writing; an offered 70 replaces it, marker included, and is compared
        // directly.
        if (CompareValues(f.Value, WithoutMarker(v), kinds) > 0) v = f.Value;
    } else if (op == "<") {
        const std::string cur = WithoutMarker(v);
        // Emptiness is tested first because an empty number compares as 0, and a price of 12 would
        // then never count as the lowest.
        if (cur.empty() || CompareValues(f.Value, cur, kinds) < 0) v = f.Value;
    } else if (op == "*") {
        v = f.Value;
    }
}

void TMDMap::ApplyNegative(TData& d, int j, int RowNo, char kind) {
    const size_t k = static_cast<size_t>(j);
    TFieldData& f = *FieldData;
    f = TFieldData{};
    GetFieldData(d.source[k], RowNo, &f);
    const std::string op = d.target[k].substr(0, 1);
    const std::string kinds(1, kind);
    std::string& v = d.value[k];
    TGeneralFunctions& g = G();
    if (op == "@") {
        v = kind == 'n' && f.datatype == "c" ? IdText(f.oldid) : f.OldValue;
    } else if (op == "+") {
        v = Number(g.strtofloatz(v) - g.strtofloatz(f.OldValue), d.decs[k]);
    } else if (op == "-") {
        v = Number(g.strtofloatz(v) + g.strtofloatz(f.OldValue), d.decs[k]);
    } else if (op == ">") {
        // Remembers the largest value removed. If a larger one is already pending, such as an
        // offered 70 against a removed 50, the removal cannot affect the highest and is ignored.
        if (CompareValues(f.OldValue, WithoutMarker(v), kinds) > 0) v = kMarker + f.OldValue;
    } else if (op == "<") {
        const std::string cur = WithoutMarker(v);
        if (v.empty() || CompareValues(f.OldValue, cur, kinds) < 0) v = kMarker + f.OldValue;
    } else if (op == "*") {
        // A replaced value has no predecessor to return to. With InitOnDel the column is written
        // empty; otherwise NoChange keeps the stored value.
        if (d.def && d.def->InitOnDel) {
            v.clear();
            d.NoChange = false;
        } else {
            d.NoChange = true;
        }
    }
}

// ---- writing --------------------------------------------------------------------------------------

void TMDMap::DoUpdate() {
    // The count is fixed first because UpdateTree appends ancestor entries, which must not be
    // expanded again. Expansion waits until here so that each leaf's pending values are complete
    // when they are copied upwards.
    const size_t n = datalist.size();
    for (size_t i = 0; i < n; ++i) {
        data = datalist[i].get();
        def = data->def;
        positive = data->Positive;
        if (def && def->Tree) UpdateTree(*data);
    }
    for (size_t i = 0; i < datalist.size(); ++i) {
        // An empty clause arises when a row's new key is blank but its old one was not. There is
        // no master row to write for it.
        if (datalist[i]->SQLString.empty()) continue;
        ShowDataList(static_cast<int>(i));
        WriteData(*datalist[i]);
    }
    ClearDataList();
}

void TMDMap::ClearDataList() {
    datalist.clear();
    data = sdata = nullptr;
}

void TMDMap::ShowDataList(int i) {
    if (i < 0 || static_cast<size_t>(i) >= datalist.size()) return;
    const TData& d = *datalist[static_cast<size_t>(i)];
    Trace(">>Posting MD Maps : ");
    Trace("Select * from " + d.SQLString);
    for (size_t j = 0; j < d.target.size(); ++j) Trace(d.target[j] + "=" + d.value[j]);
}

void TMDMap::WriteData(TData& d) {
    const std::string& clause = d.SQLString;
    const size_t where = clause.find(" where ");
    const std::string table = Trim(clause.substr(0, where));
    const std::string condition = where == std::string::npos ? std::string() : clause.substr(where + 7);
    const std::string read = "SELECT * FROM " + clause;
    const std::string kind = Kind();
    TGeneralFunctions& g = G();
    if (kind != "access") {
        std::string lock = read;
        const size_t at = lock.find(" where ");
        // SQL Server expects a lock hint right after the table name, so the text goes in before "
        // where "; in the other cases it follows the condition.
        if (DBM().Connection && DBM().Connection->DbType == "ms sql" && at != std::string::npos)
            lock.insert(at, g.forupdate);
        else if (kind == "postgre")
            // The lock the update of the row's values takes itself. A plain "for update" also waits for the
            // key-share lock that a transaction row referring to the master row holds through its foreign
            // key: two saves that had each written such a row (two invoices of one customer) deadlocked.
            lock += " for no key update ";
        else
            lock += g.forupdate;
        // The locking select runs before the read, because the new total is computed here from the
        // stored one and must not start from a figure another save is about to change.
        TXDS& l = Reused(QUAL);
        l.SetSqlText(lock);
        l.open();
    }
    TXDS& r = Reused(QUS);
    r.SetSqlText(read);
    r.open();
    const bool found = !r.isempty();
    TXDS& u = Reused(QUA);
    const auto closeAll = [&] {
        u.close();
        r.close();
        // QUAL is only opened on the locking path, so it may still be null here.
        if (QUAL) QUAL->close();
    };
    if (found) {
        u.Edit(table, condition);
    } else if (!d.Append) {
        // Without Append, a missing master row is not created, and the values pending for it are
        // dropped.
        closeAll();
        return;
    } else {
        // A new row starts with 0 in its number columns so that they are not left null. The keys
        // and pair values are submitted after that, since they may name the same columns.
        u.Append(table);
        const TXQuery* q = r.Query();
        for (int c = 0; q && c < q->FieldCount(); ++c)
            if (IsNumberColumn(q->FieldColumn(c).type)) u.Submit(q->FieldColumn(c).name, "0", "n");
        for (size_t j = 0; j < d.target.size(); ++j)
            if (StartsStr("@", d.target[j]))
                u.Submit(d.target[j].substr(1), d.value[j], std::string(1, KindAt(d.TargetTypes, j)));
    }
    for (size_t j = 0; j < d.target.size(); ++j) {
        if (d.target[j].empty()) continue;
        const char op = d.target[j][0];
        const std::string column = d.target[j].substr(1);
        const std::string& v = d.value[j];
        if (op == '+' || op == '-') {
            const auto number = [](const std::string& text) { return text.empty() ? 0.0 : StrToFloat(text); };
            // Subtraction was already applied while accumulating, so both kinds are added here:
            // stored 500 and pending -80 with two decimals give "420.00".
            const double stored = found ? number(r.fieldbyname(column).AsString()) : 0.0;
            u.Submit(column, Number(number(v) + stored, d.decs[j]), "n");
        } else if (op == '>' || op == '<') {
            UpdateMaxMin(d, static_cast<int>(j), op == '>', found);
        } else if (op == '*') {
            if (!d.NoChange) u.Submit(column, v, std::string(1, KindAt(d.TargetTypes, j)));
        }
    }
    // A row whose pairs all kept their values (a lower price for Highest, a kept Replace) is not written.
    if (!found || u.Flds.Count() > 0) u.Post();
    closeAll();
}

void TMDMap::UpdateMaxMin(TData& d, int j, bool highest, bool rowFound) {
    const size_t k = static_cast<size_t>(j);
    const std::string column = d.target[k].substr(1);
    const std::string kind(1, KindAt(d.TargetTypes, k));
    const std::string stored = rowFound ? QUS->fieldbyname(column).AsString() : std::string();
    const std::string& v = d.value[k];
    TXDS& u = *QUA;
    if (!HasMarker(v)) {
        // Nothing accumulated: no row offered a value beyond the pending one.
        if (v.empty()) return;
        const double c = CompareValues(v, stored, kind);
        // For the lowest, an empty stored value always gives way, as it would otherwise compare as
        // 0 and beat any positive offer.
        if (highest ? c > 0 : (stored.empty() || c < 0)) u.Submit(column, v, kind);
        return;
    }
    const std::string removed = WithoutMarker(v);
    // The removed value was the stored extreme: compare as numbers or dates where the column holds them.
    const bool same =
        kind == "c" ? removed == stored : !stored.empty() && CompareValues(removed, stored, kind) == 0;
    if (!same) return;
    size_t key = d.target.size();
    for (size_t i = 0; i < d.target.size() && key == d.target.size(); ++i)
        if (StartsStr("@", d.target[i])) key = i;
    if (key == d.target.size() || !GetFieldData) return;
    TFieldData& f = *FieldData;
    f = TFieldData{};
    // Row 1 is read only to learn which table the source field belongs to.
    GetFieldData(d.source[k], 1, &f);
    if (f.table.empty()) return;
    const std::string source = d.source[k], keySource = d.source[key];
    // These names go into the SQL text as they are, so anything but a plain identifier is refused.
    for (const std::string& name : {source, keySource})
        if (!IsValidIdent(name)) throw EDatabaseError("'" + name + "' is not a valid column name");
    if (!IsValidIdent(f.table, true)) throw EDatabaseError("'" + f.table + "' is not a valid table name");
    const bool hasCancel = sdef && sdef->qoprovider && sdef->qoprovider->FieldFound("cancel", f.table);
    TXDS& q = Reused(QMaxMin);
    // Finds the new extreme among the remaining source rows, for example "select max(price) from
    // sales where itemid=5". It sees the table as it is now, so the changed source rows must be
    // written before DoUpdate runs.
    q.SetSqlText(std::string(highest ? "select max(" : "select min(") + source + ") from " + f.table +
                 " where " + (hasCancel ? " cancel <> 'T' and " : "") + keySource + "=" +
                 FormatKeyValue(d.value[key], std::string(1, KindAt(d.TargetTypes, key))));
    q.open();
    const TXQuery* r = q.Query();
    // Stays empty when the query returns no row, and the column is then submitted empty.
    std::string extreme;
    if (r && !q.isempty() && r->FieldCount() > 0) extreme = r->FieldText(0);
    q.close();
    u.Submit(column, extreme, kind);
}

// ---- tree maps ------------------------------------------------------------------------------------

void TMDMap::UpdateTree(TData& leaf) {
    Parents.Clear();
    std::string idColumn;
    if (!def->TreeLink.empty())
        idColumn = LowerCase(def->TreeLink);
    else
        idColumn = LowerCase(UnqualifiedName(def->Table)) + "id";
    size_t k = leaf.target.size();
    for (size_t i = 0; i < leaf.target.size() && k == leaf.target.size(); ++i)
        if (SameText(leaf.target[i], "@" + idColumn)) k = i;
    // Without a key pair on the id column, or without a value in it, the ancestors cannot be
    // looked up and only the leaf is posted.
    if (k == leaf.target.size() || leaf.SQLString.empty() || leaf.value[k].empty()) return;
    const std::string kind(1, KindAt(leaf.TargetTypes, k));
    LoadParents(leaf.value[k], kind);
    Treecall = true;
    sdata = &leaf;
    const bool sign = leaf.Positive;
    // The clause's condition on the id column, found with the blank before it so that a longer column
    // name ending the same way is not taken.
    const std::string head = " " + idColumn + "=";
    for (int p = 0; p < Parents.Count(); ++p) {
        positive = sign;
        ParentId = Parents[p];
        std::string clause = leaf.SQLString;
        const size_t where = clause.find(" where ");
        const size_t at = clause.find(head, where == std::string::npos ? 0 : where);
        if (at == std::string::npos) continue;
        const size_t start = at + head.size();
        const size_t end = clause.find(' ', start);
        // Only the id literal changes and other key conditions stay: " acctid=12 and branch=2"
        // becomes " acctid=3 and branch=2" for ancestor 3.
        clause = clause.substr(0, start) + FormatKeyValue(ParentId, kind) + " " +
                 (end == std::string::npos ? std::string() : clause.substr(end + 1));
        // Two leaves under one ancestor meet here, so changes of 20 and 15 reach it as a single
        // 35.
        if (pData existing = FindData(clause)) {
            FoldIntoParent(*existing, leaf);
            continue;
        }
        // Copies pairs, pending values and markers from the leaf. The leaf reference survives the
        // push_back below, because the list owns its entries by pointer.
        auto d = std::make_unique<TData>(leaf);
        d->SQLString = clause;
        d->value[k] = ParentId;
        d->def = def;
        d->Positive = sign;
        // An ancestor record is marked as a group with "g", whatever status its leaf carries.
        for (size_t i = 0; i < d->target.size(); ++i)
            if (LowerCase(d->target[i].substr(std::min<size_t>(1, d->target[i].size()))) == "mstatus")
                d->value[i] = "g";
        datalist.push_back(std::move(d));
    }
    data = &leaf;
    Treecall = false;
}

void TMDMap::LoadParents(const std::string& id, const std::string& kind) {
    std::string treeTable = def->TreeTable;
    if (treeTable.empty()) treeTable = def->CompanyName + def->Table;
    // A qualified tree table's id column is lower-cased, a plain one keeps its name as written.
    const std::string idColumn =
        (treeTable.find('.') != std::string::npos ? LowerCase(UnqualifiedName(treeTable)) : treeTable) + "id";
    if (!IsValidIdent(treeTable, true)) throw EDatabaseError("'" + treeTable + "' is not a valid table name");
    TXDS& q = Reused(QTree);
    q.SetSqlText("Select * from " + treeTable + " where " + idColumn + "=" + FormatKeyValue(id, kind));
    q.open();
    if (!q.isempty()) {
        // The row itself lists its ancestors in mparent1, mparent2 and so on, so one query is
        // enough. The list ends at the first missing column, blank or "0", and after 100 at the
        // latest.
        for (int n = 1; n <= 100; ++n) {
            TXField* f = q.findfield("mparent" + IntToStr(n));
            if (!f) break;
            const std::string v = Trim(f->AsString());
            if (v.empty() || v == "0") break;
            Parents.Add(v);
        }
    }
    q.close();
}

void TMDMap::FoldIntoParent(TData& parent, const TData& leaf) {
    TGeneralFunctions& g = G();
    for (size_t i = 0; i < leaf.target.size(); ++i) {
        const std::string& t = leaf.target[i];
        // Keys are passed over: the ancestor's entry already has its own id, which the leaf's must
        // not overwrite.
        if (t.empty() || t[0] == '@') continue;
        const char kind = KindAt(leaf.TargetTypes, i);
        const std::string kinds(1, kind);
        const size_t j = static_cast<size_t>(GetDataIndex(parent, t, leaf.source[i], leaf.decs[i], kind));
        std::string& v = parent.value[j];
        const std::string lv = WithoutMarker(leaf.value[i]);
        switch (t[0]) {
            case '+':
            case '-':
                // Both move the ancestor with the leaf, as a new ancestor record takes the leaf's value.
                v = Number(g.strtofloatz(v) + g.strtofloatz(leaf.value[i]), leaf.decs[i]);
                break;
            case '>':
                if (leaf.Positive) {
                    if (CompareValues(lv, WithoutMarker(v), kinds) > 0) v = lv;
                } else if (!lv.empty() && CompareValues(lv, WithoutMarker(v), kinds) > 0) {
                    v = kMarker + lv;
                }
                break;
            case '<':
                if (leaf.Positive) {
                    // As in ApplyPositive, an empty pending value is replaced without comparing,
                    // since it would count as 0.
                    if (WithoutMarker(v).empty() || CompareValues(lv, WithoutMarker(v), kinds) < 0) v = lv;
                } else if (!lv.empty() && (v.empty() || CompareValues(lv, WithoutMarker(v), kinds) < 0)) {
                    v = kMarker + lv;
                }
                break;
            case '*':
                // An ancestor stays a group whatever status its leaves carry.
                if (LowerCase(t.substr(1)) == "mstatus") break;
                if (leaf.Positive) {
                    v = leaf.value[i];
                } else if (leaf.def && leaf.def->InitOnDel) {
                    v.clear();
                    parent.NoChange = false;
                } else {
                    parent.NoChange = true;
                }
                break;
            default:
                break;
        }
    }
}
