// The Word print engine's field list: values by name and row, the row each use of a name takes, running
// totals and number formatting.
#include "printing/uMSWord.h"

#include <algorithm>
#include <unordered_map>

#include "data/uDBManager.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uDoDebug.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/Grid.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "transactions/uStoreData.h"

using namespace platform;

void TMSWord::ClearFields() {
    fieldlistA.clear();
    fieldlist.clear();
    fieldIndex_.clear();
    totals_.clear();
    fnames.Clear();
    FRecA = nullptr;
}

void TMSWord::AddToList(const std::string& FieldName, int RowNo, const std::string& DataType,
                        const std::string& Value, int Decimals) {
    const std::string name = LowerCase(Trim(FieldName));
    const int at = FindFieldRec(name, RowNo);
    pPrintFieldRec rec = nullptr;
    if (at < 0) {
        auto r = std::make_unique<TPrintFieldRec>();
        r->FieldName = name;
        r->RowNo = RowNo;
        r->DataType = LowerCase(DataType);
        r->Decimals = Decimals;
        rec = r.get();
        std::map<int, size_t>& rows = fieldIndex_[name];
        if (rows.empty()) fnames.Add(name);  // the name's first record: fnames lists each name once
        rows[RowNo] = fieldlist.size();
        fieldlist.push_back(std::move(r));
        fieldlistA.push_back(rec);
    } else {
        rec = fieldlist[static_cast<size_t>(at)].get();
    }
    rec->Value = Value;
    if (rec->DataType == "n" && !Value.empty() && dbm && dbm->gf) rec->Value = dbm->gf->RemoveCommas(Value);
    totals_.erase(name);
}

namespace {

// A name's entry in a map keyed by trimmed, lower-cased names: the fill asks with such names, so the name
// is looked up as it is first (a key equal to it is its trimmed, lower-cased form too).
template <typename Map>
auto FindName(Map& map, const std::string& name) {
    const auto it = map.find(name);
    return it != map.end() ? it : map.find(LowerCase(Trim(name)));
}

}  // namespace

int TMSWord::FindFieldRec(const std::string& name, int row) const {
    const auto it = FindName(fieldIndex_, name);
    if (it == fieldIndex_.end()) return -1;
    const auto at = it->second.find(row);
    return at == it->second.end() ? -1 : static_cast<int>(at->second);
}

int TMSWord::CountUses(const std::string& name) const {
    const auto it = FindName(useCounts_, name);
    return it == useCounts_.end() ? 0 : it->second;
}

int TMSWord::CountRecords(const std::string& name) const {
    const auto it = FindName(fieldIndex_, name);
    return it == fieldIndex_.end() ? 0 : static_cast<int>(it->second.size());
}

void TMSWord::AddUse(const std::string& name) {
    flist.Add(name);
    const auto it = FindName(useCounts_, name);
    if (it != useCounts_.end())
        ++it->second;
    else
        ++useCounts_[LowerCase(Trim(name))];
}

void TMSWord::RemoveUse(const std::string& name) {
    const int at = flist.IndexOf(name);
    if (at < 0) return;
    flist.Delete(at);
    --useCounts_[LowerCase(Trim(name))];
}

void TMSWord::ClearUses() {
    flist.Clear();
    useCounts_.clear();
}

std::string TMSWord::ResolveFieldValue(const std::string& name) {
    if (StartsStr("#", name)) {
        const std::string r = name.substr(1);
        FieldDataType = "n";
        return GetTotal(r, CountUses(r));
    }
    const int uses = CountUses(name);
    if (FindName(fieldIndex_, name) == fieldIndex_.end()) return Var(name);  // no field of that name
    const int row = InTable ? uses + 1 : 1;
    AddUse(name);
    return GetFormattedValue(name, row);
}

std::string TMSWord::GetFormattedValue(const std::string& name, int row) {
    FieldDataType = "c";
    FieldDecimal = 0;
    const int at = FindFieldRec(name, row);
    if (at < 0) return "";
    const TPrintFieldRec& rec = *fieldlist[static_cast<size_t>(at)];
    FieldDataType = rec.DataType;
    FieldDecimal = rec.Decimals;
    if (rec.DataType != "n" || rec.Value.empty()) return rec.Value;
    std::string result = FormatDecimals(
        dbm && dbm->gf ? dbm->gf->strtofloatz(rec.Value) : StrToFloat(rec.Value), FieldDecimal);
    if (!NoCommas.empty() && ContainsStr(NoCommas, "," + name + ",")) return result;
    if (dbm && dbm->gf && dbm->gf->CurrencySeparator == ".") result = dbm->gf->InsertSeparator(result);
    return result;
}

std::string TMSWord::RowCountName(const TPrintTable& t) {
    for (int j = 0; j < t.Cols.Count(); ++j)
        if (!StartsStr("#", t.Cols[j])) return t.Cols[j];
    return t.Cols.Count() > 0 ? t.Cols[0] : std::string();
}

std::vector<std::string> TMSWord::DataRowValues(const std::vector<std::string>& names,
                                                const std::string& counting) {
    std::vector<std::string> values(names.size());
    for (size_t j = 0; j < names.size(); ++j)
        if (!names[j].empty() && !StartsStr("#", names[j])) values[j] = ResolveFieldValue(names[j]);
    const int record = CountUses(counting);
    for (size_t j = 0; j < names.size(); ++j)
        if (StartsStr("#", names[j])) values[j] = GridTotal(names[j].substr(1), record);
    return values;
}

std::string TMSWord::GridTotal(const std::string& field, int printed) {
    FieldDataType = "n";
    return GetTotal(field, std::max(CountUses(field), printed));
}

// The walk over a name's records in field-list order, made once while its records stay as they are: the
// largest row so far and the decimals and sum before each record, so that a total over any number of
// uses is a search (a running total in every row of a long grid costs a search a row).
const TMSWord::TotalWalk& TMSWord::WalkOf(const std::string& name) {
    const auto known = totals_.find(name);
    if (known != totals_.end()) return known->second;
    TotalWalk& w = totals_[name];
    const auto it = fieldIndex_.find(name);
    std::vector<size_t> order;
    if (it != fieldIndex_.end())
        for (const auto& [row, index] : it->second) order.push_back(index);
    std::sort(order.begin(), order.end());
    double total = 0;
    int rowMax = 0, decimals = 0;
    for (const size_t index : order) {
        const TPrintFieldRec& rec = *fieldlist[index];
        rowMax = std::max(rowMax, rec.RowNo);
        decimals = std::max(decimals, rec.Decimals);
        w.maxRow.push_back(rowMax);
        w.decimals.push_back(decimals);
        w.sumBefore.push_back(total);
        if (rec.Value.empty()) continue;
        try {
            total += dbm && dbm->gf ? dbm->gf->strtofloatz(rec.Value) : StrToFloat(rec.Value);
        } catch (const std::exception& e) {
            w.failures.emplace_back(w.maxRow.size() - 1, e.what());
        }
    }
    w.sumBefore.push_back(total);
    return w;
}

std::string TMSWord::GetTotal(const std::string& name, int uses) {
    const TotalWalk& w = WalkOf(name);
    // The walk stops at the first record (in field-list order) beyond the uses; its decimals count.
    const size_t stop =
        static_cast<size_t>(std::upper_bound(w.maxRow.begin(), w.maxRow.end(), uses) - w.maxRow.begin());
    const double total = w.sumBefore[stop];
    const int decimals = w.decimals.empty() ? 0 : w.decimals[std::min(stop, w.decimals.size() - 1)];
    Errstr.clear();
    for (const auto& [at, message] : w.failures) {
        if (at >= stop) break;
        Errstr = message;
        Log(LogPrefix() + "\\uMSWord\\GetTotal - " + Errstr);
        Errstr.clear();
    }
    if (total == 0) return "";
    std::string result = FormatDecimals(total, decimals);
    if (!ContainsStr(NoCommas, "," + name + ",") && dbm && dbm->gf) result = dbm->gf->InsertCommas(result);
    return result;
}

std::string TMSWord::FormatDecimals(double x, int Decimals) {
    // The number's text reads only the decimal separator of the settings.
    static const TFormatSettings point = [] {
        TFormatSettings fs;
        fs.DecimalSeparator = '.';
        return fs;
    }();
    std::string s = FloatToStr(x, point);
    if (Decimals == 0 || s.empty()) return s;
    const size_t dot = s.find('.');
    if (dot != std::string::npos) {
        if (Decimals < 0) return s.substr(0, dot);
        std::string frac = s.substr(dot + 1, static_cast<size_t>(Decimals));
        frac.append(static_cast<size_t>(Decimals) - frac.size(), '0');
        return s.substr(0, dot + 1) + frac;
    }
    if (Decimals > 0) return s + "." + std::string(static_cast<size_t>(Decimals), '0');
    return s;
}

int TMSWord::GetDecimals(const std::string& name) const {
    const std::string n = LowerCase(Trim(name));
    for (const auto& rec : fieldlist)
        if (rec->FieldName == n) return rec->Decimals;
    if (SD && SD->structdef)
        if (const pFld f = SD->structdef->GetField(name)) return f->Dec;
    return 0;
}

void TMSWord::FillFromStoreData() {
    Trace("Filling from storedata");
    for (const auto& f : SD->FieldList) {
        const std::string type = LowerCase(f->DataType);
        std::string value = f->Value;
        int decimals = 0;
        if (type == "n") {
            decimals = !DefaultDecimals.empty() ? StrToInt(Trim(DefaultDecimals)) : GetDecimals(f->FieldName);
            if (dbm && dbm->gf) value = dbm->gf->RemoveCommas(value);
        }
        AddToList(f->FieldName, f->RowNo, type, value, decimals);
    }
    Trace("Filling from storedata over");
}

void TMSWord::FillFromGrid() {
    if (!SG) return;
    const int last = SG->ColCount() - 1;
    auto typeAt = [&](int position) {
        return position >= 1 && position <= static_cast<int>(DataTypes.size())
                   ? LowerCase(DataTypes.substr(static_cast<size_t>(position - 1), 1))
                   : std::string();
    };
    int k = 0;
    // One name and one value a row: a name's rows are numbered by its own marked rows, so that a name
    // first met on the third marked row is that name's row 1 (the row a marker outside a grid shows).
    std::unordered_map<std::string, int> nameRows;
    for (int row = 1; row < SG->RowCount(); ++row) {
        if (!ContainsStr(LowerCase(SG->Cell(last, row)), "[v]")) continue;
        ++k;
        if (!VarCol.empty()) {
            const int nameCol = ColNames.IndexOf(VarCol) + 1, valueCol = ColNames.IndexOf(ValueCol) + 1;
            const std::string name = SG->Cell(nameCol, row);
            AddToList(name, ++nameRows[LowerCase(Trim(name))], typeAt(nameCol), SG->Cell(valueCol, row), 0);
            continue;
        }
        for (int i = 1; i <= ColNames.Count(); ++i) {
            if (i < SG->ColCount() && SG->ColHidden(i)) continue;
            const std::string type = typeAt(i);
            std::string value = SG->Cell(i, row);
            if (type == "n" && dbm && dbm->gf) value = dbm->gf->RemoveCommas(value);
            AddToList(ColNames[i - 1], k, type, value, 0);
        }
    }
}
