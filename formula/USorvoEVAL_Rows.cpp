// Totals, sums and row access over the bound transaction, field writes and change tests, the stock
// wrappers, amount formatting, padding and the other small transaction functions.
#include <cmath>
#include <unordered_map>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

bool Live(const TFieldRec& r) {
    return r.RowNo >= 1;
}

}  // namespace

// ------------------------------------------------------------------------------------------- totals

double TSorvoEVAL::TotalFromSD(const std::string& name) {
    if (!fStoreData) return 0;
    double sum = 0;
    for (const auto& r : fStoreData->FieldList)
        if (Live(*r) && !r->Value.empty() && SameText(r->FieldName, name)) sum += ReadNum(r->Value);
    return sum;
}

double TSorvoEVAL::Total(const std::string& PFieldName) {
    const std::string name = Trim(PFieldName);
    NoteVarUsed(name);
    return WorkOnStoreData ? TotalFromSD(name) : 0;
}

// tillRow < 0: every row. The cumulation value of a row is that of the first record of the field at that
// row number (as the store's field lookup finds it). One pass gathers both, so that the sum stays
// linear; the matching rows are added in list order.
double TSorvoEVAL::SumFromSD(const std::string& cf, const std::string& cv, const std::string& sf,
                             int tillRow) {
    if (!fStoreData) return 0;
    std::unordered_map<int, const std::string*> cumulation;
    std::vector<int> rows;
    for (const auto& r : fStoreData->FieldList) {
        if (SameText(r->FieldName, sf)) cumulation.emplace(r->RowNo, &r->Value);
        if (Live(*r) && r->Value == cv && (tillRow < 0 || r->RowNo <= tillRow) && SameText(r->FieldName, cf))
            rows.push_back(r->RowNo);
    }
    double sum = 0;
    for (int row : rows) {
        auto it = cumulation.find(row);
        if (it != cumulation.end() && !it->second->empty()) sum += ReadNum(*it->second);
    }
    return sum;
}

double TSorvoEVAL::Sum(const std::string& ClassificationFld, const std::string& ClassificationValue,
                       const std::string& CumulationFld) {
    const std::string cf = Trim(ClassificationFld), sf = Trim(CumulationFld);
    NoteVarUsed(cf);
    NoteVarUsed(sf);
    return WorkOnStoreData ? SumFromSD(cf, ClassificationValue, sf, -1) : 0;
}

double TSorvoEVAL::Sum(const std::string& ClassificationFld, const std::string& ClassificationValue,
                       const std::string& CumulationFld, int ParentRowNo) {
    const std::string cf = Trim(ClassificationFld), sf = Trim(CumulationFld);
    NoteVarUsed(cf);
    NoteVarUsed(sf);
    if (ParentRowNo == -1 || !OnSubSum) return 0;
    return OnSubSum(cf, ClassificationValue, sf, ParentRowNo);
}

double TSorvoEVAL::SumTill(const std::string& ClassificationFld, const std::string& ClassificationValue,
                           const std::string& CumulationFld, int Rowno) {
    NoteVarUsed(ClassificationFld);
    NoteVarUsed(CumulationFld);
    if (!WorkOnStoreData) return 0;
    return SumFromSD(ClassificationFld, ClassificationValue, CumulationFld, Rowno < 0 ? 0 : Rowno);
}

double TSorvoEVAL::SumTill(const std::string& ClassificationFld, const std::string& ClassificationValue,
                           const std::string& CumulationFld, int Rowno, int ParentRowNo) {
    NoteVarUsed(ClassificationFld);
    NoteVarUsed(CumulationFld);
    if (Rowno == -1 || ParentRowNo == -1 || !OnSubSumTill) return 0;
    return OnSubSumTill(ClassificationFld, ClassificationValue, CumulationFld, Rowno, ParentRowNo);
}

// ------------------------------------------------------------------------------------ largest, smallest

// A stored value that is no number counts as 0; the failure goes to the error log.
double TSorvoEVAL::NumberOrZero(const std::string& value, const char* routine) {
    try {
        return ReadNum(value);
    } catch (const Exception& x) {
        LogFailure(routine, x.what());
        return 0;
    }
}

int TSorvoEVAL::GetMaxFromSD(const std::string& name) {
    if (!fStoreData) return -1;
    int row = -1;
    double maxNum = 0;
    std::string maxText;
    for (const auto& r : fStoreData->FieldList) {
        if (!Live(*r) || r->Value.empty() || !SameText(r->FieldName, name)) continue;
        if (LowerCase(r->DataType) == "n") {
            const double v = NumberOrZero(r->Value, "GetMaxFromSD");
            if (v > maxNum) {
                maxNum = v;
                row = r->RowNo;
            }
        } else if (CompareUtf16(r->Value, maxText) > 0) {  // ordinal, by UTF-16 code unit
            maxText = r->Value;
            row = r->RowNo;
        }
    }
    return row;
}

int TSorvoEVAL::GetminFromSD(const std::string& name) {
    if (!fStoreData) return -1;
    int row = -1;
    bool first = true;
    double minNum = 0;
    std::string minText;
    for (const auto& r : fStoreData->FieldList) {
        if (!Live(*r) || r->Value.empty() || !SameText(r->FieldName, name)) continue;
        if (LowerCase(r->DataType) == "n") {
            const double v = NumberOrZero(r->Value, "GetminFromSD");
            if (first || v < minNum) {
                minNum = v;
                row = r->RowNo;
            }
        } else if (first || CompareUtf16(r->Value, minText) < 0) {
            minText = r->Value;
            row = r->RowNo;
        }
        first = false;
    }
    return row;
}

int TSorvoEVAL::GetMax(const std::string& pFieldName) {
    NoteVarUsed(pFieldName);
    return WorkOnStoreData ? GetMaxFromSD(pFieldName) : -1;
}

int TSorvoEVAL::GetMin(const std::string& pFieldName) {
    NoteVarUsed(pFieldName);
    return WorkOnStoreData ? GetminFromSD(pFieldName) : -1;
}

// ------------------------------------------------------------------------------------------ row access

namespace {

// "parent." names the bound transaction while a second one is open; the store's names carry no prefix.
bool HasParentPrefix(const std::string& name) {
    return LowerCase(name.substr(0, 7)) == "parent.";
}

}  // namespace

std::string TSorvoEVAL::GetValueFromSD(const std::string& name, int RowNo) {
    TStoreDataView* sd = fStoreData;
    std::string key = name;
    if (wStoreData && !HasParentPrefix(name)) sd = wStoreData;
    if (HasParentPrefix(name)) key = name.substr(7);
    if (!sd) return "";
    const int i = sd->GetFieldIndex(key, RowNo);
    if (i < 0) return "";
    const TFieldRec& r = *sd->FieldList[i];
    std::string result = r.Value;
    if (result.empty() && LowerCase(r.DataType) == "n") result = "0";
    if (sd->structdef)
        if (pFld f = sd->structdef->GetField(key)) {
            FieldWidth = f->Width;
            FieldDec = f->Dec;
        }
    return result;
}

std::string TSorvoEVAL::GetValue(const std::string& pFieldname, int RowNo) {
    NoteVarUsed(pFieldname);
    if (RowNo == -1) return "";
    if (WorkOnStoreData) return GetValueFromSD(pFieldname, RowNo);
    if (!OnGetValue) return "";
    std::string value;
    double id = 0;
    OnGetValue(pFieldname, RowNo, value, id);
    return value;
}

std::string TSorvoEVAL::GetValue(const std::string& pFieldname, int RowNo, int ParentRowNo) {
    NoteVarUsed(pFieldname);
    if (RowNo == -1 || ParentRowNo == -1 || !OnGetSubValue) return "";
    return OnGetSubValue(pFieldname, RowNo, ParentRowNo);
}

double TSorvoEVAL::GetIdFromSD(const std::string& name, int RowNo) {
    if (!fStoreData) return 0;
    const int i = fStoreData->GetFieldIndex(name, RowNo);
    if (i < 0) return 0;
    const TFieldRec& r = *fStoreData->FieldList[i];
    return r.Value == "sourcerecordid" ? fStoreData->PublicSourceId : r.IdValue;
}

double TSorvoEVAL::GetId(const std::string& pFieldName, int RowNo) {
    NoteVarUsed(pFieldName);
    if (RowNo == -1 || !WorkOnStoreData) return 0;
    return GetIdFromSD(pFieldName, RowNo);
}

int TSorvoEVAL::GetRowFromSD(const std::string& name, const std::string& value) {
    if (!fStoreData) return -1;
    for (const auto& r : fStoreData->FieldList)
        if (Live(*r) && r->Value == value && SameText(r->FieldName, name)) return r->RowNo;
    return -1;
}

int TSorvoEVAL::GetRow(const std::string& pFieldName, const std::string& Fieldvalue) {
    NoteVarUsed(pFieldName);
    return WorkOnStoreData ? GetRowFromSD(pFieldName, Fieldvalue) : -1;
}

int TSorvoEVAL::GetRow(const std::string& pFieldName, const std::string& Fieldvalue, int ParentRowNo) {
    NoteVarUsed(pFieldName);
    return OnGetSubRow ? OnGetSubRow(pFieldName, Fieldvalue, ParentRowNo) : -1;
}

int TSorvoEVAL::GetRowCountFromSD(const std::string& name) {
    if (!fStoreData) return 0;
    int n = 0;
    for (const auto& r : fStoreData->FieldList)
        if (Live(*r) && SameText(r->FieldName, name)) ++n;
    return n;
}

int TSorvoEVAL::GetRowCount(const std::string& pFieldName) {
    NoteVarUsed(pFieldName);
    return WorkOnStoreData ? GetRowCountFromSD(pFieldName) : 0;
}

std::string TSorvoEVAL::GetOld(const std::string& pFieldName, int RowNo) {
    NoteVarUsed(pFieldName);
    return fStoreData ? fStoreData->GetOldValue(pFieldName, RowNo) : "";
}

double TSorvoEVAL::GetOldId(const std::string& pFieldName, int RowNo) {
    NoteVarUsed(pFieldName);
    if (!fStoreData) return 0;
    const int i = fStoreData->GetFieldIndex(pFieldName, RowNo);
    return i < 0 ? 0 : fStoreData->FieldList[i]->OldIdValue;
}

// ----------------------------------------------------------------------------------------------- stock

void TSorvoEVAL::PublishStock(bool closing) {
    const TValueStock& v = *valuestock;
    RegisterVar("Op_StockQty", 'n', NumText(v.Op_StockQty));
    RegisterVar("Op_StockValue", 'n', NumText(v.Op_StockValue));
    if (!closing) return;
    RegisterVar("Rec_StockQty", 'n', NumText(v.Rec_StockQty));
    RegisterVar("Rec_StockValue", 'n', NumText(v.Rec_StockValue));
    RegisterVar("Iss_StockQty", 'n', NumText(v.Iss_StockQty));
    RegisterVar("Iss_StockValue", 'n', NumText(v.Iss_StockValue));
}

double TSorvoEVAL::GetCostRate(double ItemId, double DocDate, double IssueQty, const std::string& VMethod,
                               const std::string& plocid, double pCompid, double pBranchid, double pBatchid) {
    if (!valuestock || (!fStoreData && !valuestock->QueryMode())) return 0;
    valuestock->dbm = qop->dbm;
    std::string v;
    const int frame = HasVar("ActiveFrame", v) ? ReadInteger(v) : 1;
    const int row = HasVar("ActiveRow", v) ? ReadInteger(v) : 1;
    valuestock->ParentDocId =
        fStoreData && GetVarValue("recordid") != "0" ? fStoreData->GetParentDocId(frame, row) : 0;
    return valuestock->GetCostRate(ItemId, DocDate, IssueQty, VMethod, plocid, pCompid, pBranchid, pBatchid);
}

double TSorvoEVAL::GetStockValue(double ItemId, double DocDate, double IssueQty, const std::string& VMethod,
                                 const std::string& plocid, double pCompid, double pBranchid,
                                 double pBatchid) {
    if (!valuestock) return 0;
    valuestock->dbm = qop->dbm;
    valuestock->ParentDocId = 0;
    const double r =
        valuestock->GetStockValue(ItemId, DocDate, IssueQty, VMethod, plocid, pCompid, pBranchid, pBatchid);
    PublishStock(false);
    return r;
}

double TSorvoEVAL::GetClosingStock(double ItemId, double DocDate, const std::string& VMethod,
                                   const std::string& plocid, double pCompid, double pBranchid,
                                   double pBatchid) {
    if (!valuestock) return 0;
    valuestock->dbm = qop->dbm;
    valuestock->ParentDocId = 0;
    const double r =
        valuestock->GetClosingStock(ItemId, DocDate, VMethod, plocid, pCompid, pBranchid, pBatchid);
    PublishStock(true);
    return r;
}

// ------------------------------------------------------------------------------------- small numbers

double TSorvoEVAL::Getinteger(double Value) const {
    return std::trunc(Value);
}

int TSorvoEVAL::GetLength(const std::string& value) const {
    return static_cast<int>(Utf8ToUtf16LE(value).size() / 2);
}

int TSorvoEVAL::GetMod(int Value, int Divisor) const {
    if (Divisor == 0) throw Exception("Division by zero");
    return Value % Divisor;
}

// ------------------------------------------------------------------------------- field writes and tests

std::string TSorvoEVAL::FieldChanged(const std::string& FieldName, int RowNo) {
    NoteVarUsed(FieldName);
    if (!fStoreData) return "F";
    const int i = fStoreData->GetFieldIndex(FieldName, RowNo);
    if (i < 0) return "F";
    const TFieldRec& r = *fStoreData->FieldList[i];
    if (r.RecordId == 0) return "F";
    const std::string old = r.OldValue;
    std::string current;
    if (!HasVar(FieldName, current)) return "F";
    if (LowerCase(r.DataType) == "n") return ReadNum(old) != ReadNum(current) ? "T" : "F";
    return old != current ? "T" : "F";
}

std::string TSorvoEVAL::SetValue(const std::string& FieldName, int Rowno, const std::string& Value) {
    NoteVarUsed(FieldName);
    if (!fStoreData || FieldName.empty() || Rowno < 1) return "F";
    if (WorkOnStoreData) {
        TStoreDataView& sd = *fStoreData;
        int i = sd.GetFieldIndex(FieldName, Rowno);
        if (i < 0) {
            sd.SubmitValue(FieldName, Rowno, Value, "", 0, 0, 0);
            i = sd.GetFieldIndex(FieldName, Rowno);
        } else {
            sd.FieldList[i]->Value = Value;
            sd.FieldList[i]->ClientNotify = true;
        }
        if (i >= 0) {
            const std::string& type = sd.FieldList[i]->DataType;
            RegisterVar(FieldName, type.empty() ? 'c' : type[0], Value);
        }
    }
    if (OnSetValue) OnSetValue(FieldName, Rowno, Value);
    return "T";
}

std::string TSorvoEVAL::SetSequence(const std::string& FieldName, const std::string& Prefix) {
    if (OnSetSequnce) OnSetSequnce("", FieldName, Prefix);
    return "T";
}

std::string TSorvoEVAL::SetExtSequence(const std::string& sTransid, const std::string& FieldName,
                                       const std::string& Prefix) {
    if (OnSetSequnce) OnSetSequnce(sTransid, FieldName, Prefix);
    return "T";
}

// The document to sign is the file of that name in the session's working folder (a service session's
// folder, which the hosts of a deployment share), where the session's earlier steps wrote it.
std::string TSorvoEVAL::SendToSign(const std::string& TransId, const std::string& FormName) {
    if (OnSendToSign)
        OnSendToSign(TransId, FormName,
                     IncludeTrailingPathDelimiter(gf().StartPath) + ExtractFileName(FormName));
    return "T";
}

// ------------------------------------------------------------------------------------ amount formatting

std::string TSorvoEVAL::StripCommas(const std::string& text) const {
    return StringReplace(text, ",", "", rfReplaceAll);
}

std::string TSorvoEVAL::InsertCommaGroups(const std::string& text, const std::string& MillionRep) const {
    std::string s = StripCommas(Trim(text));
    std::string sign;
    if (!s.empty() && s[0] == '-') {
        sign = "-";
        s.erase(0, 1);
    }
    const std::string& sep = gf().LocDecimalSeparator;
    size_t p = sep.empty() ? std::string::npos : s.find(sep);
    if (p == std::string::npos) p = s.size();
    const size_t group = LowerCase(MillionRep) == "t" ? 3 : 2;
    if (p <= 3) return sign + s;
    std::string result = s.substr(p - 3);
    size_t left = p - 3;
    while (left >= group) {
        result = s.substr(left - group, group) + "," + result;
        left -= group;
    }
    if (left > 0) result = s.substr(0, left) + "," + result;
    return sign + result;
}

std::string TSorvoEVAL::FormatValue(const std::string& value, int Declen, const std::string& ApplyCommas,
                                    const std::string& MillionRep) const {
    if (value.empty()) return "";
    const std::string& sep = gf().LocDecimalSeparator.empty() ? std::string(".") : gf().LocDecimalSeparator;
    const size_t p = value.find(sep);
    std::string result = value;
    if (p != std::string::npos) {
        if (Declen > 0) {
            std::string decimals = value.substr(p + sep.size());
            if (static_cast<int>(decimals.size()) < Declen) decimals.append(Declen - decimals.size(), '0');
            result = value.substr(0, p) + sep + decimals.substr(0, Declen);
        }
    } else if (Declen > 0) {
        result = value + sep + std::string(Declen, '0');
    }
    if (LowerCase(ApplyCommas) == "t") result = InsertCommaGroups(result, MillionRep);
    return result;
}

std::string TSorvoEVAL::FormatAmount(double Value, int DecLen, const std::string& withComma,
                                     const std::string& MillionRep, const std::string& NegativeRep,
                                     const std::string& PositiveRep) {
    const std::string text = FormatValue(NumText(std::fabs(Value)), DecLen, withComma, MillionRep);
    if (NegativeRep == "br" || PositiveRep == "br") return Value < 0 ? "(" + text + ")" : text;
    return Trim(text + " " + (Value < 0 ? NegativeRep : PositiveRep));
}

std::string TSorvoEVAL::FormatAccAmount(double Value, int DecLen, const std::string& withComma,
                                        const std::string& MillionRep, const std::string& MALIE,
                                        const std::string& Rep) {
    const std::string text = FormatValue(NumText(std::fabs(Value)), DecLen, withComma, MillionRep);
    const std::string kind = LowerCase(Trim(MALIE));
    const std::string rep = LowerCase(Rep);
    const bool marked =
        ((kind == "a" || kind == "e") && Value < 0) || ((kind == "l" || kind == "i") && Value > 0);
    if (!marked) return text;
    return rep == "br" ? "(" + text + ")" : text + " " + rep;
}

std::string TSorvoEVAL::LeftPad(const std::string& S, int MaxLength, char c) const {
    const int n = GetLength(S);
    return n < MaxLength ? std::string(MaxLength - n, c) + S : S;
}

std::string TSorvoEVAL::Pad(const std::string& S, int MaxLength, char c) const {
    const int n = GetLength(S);
    return n < MaxLength ? S + std::string(MaxLength - n, c) : S;
}

std::string TSorvoEVAL::GetCommaItem(const std::string& text, int n) const {
    int item = 1;
    std::string out;
    for (char ch : text) {
        if (ch == ',') {
            if (item == n) return out;
            ++item;
            continue;
        }
        if (item == n) out += ch;
    }
    return item == n ? out : "";
}

double TSorvoEVAL::GetRoundOff(const std::string& ColumnName, const std::string& RowId, int SumTill,
                               int RoundTo) {
    int n = GetRowCount(ColumnName);
    if (SumTill > 0 && SumTill < n) n = SumTill;
    double sum = 0;
    for (int row = 1; row <= n; ++row) {
        if (LowerCase(GetValue(RowId, row)) != "t") continue;
        const std::string v = GetValue(ColumnName, row);
        if (!v.empty()) sum += ReadNum(v);
    }
    return Rnd(sum, RoundTo) - sum;
}

// -------------------------------------------------------------------------------- session and commands

void TSorvoEVAL::RegVarsFromRows(const std::string& SQL) {
    if (!qop || !qop->dbm || !qop->dbm->Connection) return;
    // While names are only being collected a statement that could change data is not run.
    if (AnalysisMode() && !StartsText("select", TrimLeft(SQL))) return;
    const WorkScope scope{work};
    OpenWork(SQL);
    if (!work->findfield("varname") || !work->findfield("varvalue") || !work->findfield("vartype")) return;
    for (work->first(); !work->eof(); work->next()) {
        const std::string type = work->fieldbyname("vartype").AsString();
        RegisterVar(work->fieldbyname("varname").AsString(), type.empty() ? 'c' : type[0],
                    work->fieldbyname("varvalue").AsString());
    }
}

std::string TSorvoEVAL::SetSystemVar(const std::string& name, const std::string& value) {
    TGeneralFunctions& g = gf();
    const std::string n = LowerCase(name);
    struct TextVar {
        const char* key;
        std::string TGeneralFunctions::*field;
        const char* var;
    };
    static const TextVar texts[] = {
        {"companyname", &TGeneralFunctions::companyname, "CompanyName"},
        {"username", &TGeneralFunctions::username, "UserName"},
        {"usercategory", &TGeneralFunctions::usercategory, "UserCategory"},
        {"userdepartment", &TGeneralFunctions::userdepartment, "UserDepartment"},
        {"dbrep", &TGeneralFunctions::dbrep, "DbRep"},
        {"crrep", &TGeneralFunctions::crrep, "CrRep"},
        {"sorvopath", &TGeneralFunctions::sorvopath, "SorvoPath"},
        {"zantropath", &TGeneralFunctions::ZantroPath, "ZantroPath"},
        {"_maincurr", &TGeneralFunctions::_MainCurr, "_MainCurr"},
        {"_subcurr", &TGeneralFunctions::_SubCurr, "_subCurr"},
    };
    for (const TextVar& t : texts)
        if (n == t.key) {
            g.*t.field = value;
            RegisterVar(t.var, 'c', value);
            return "";
        }
    struct DateVar {
        const char* key;
        TDateTime TGeneralFunctions::*field;
    };
    static const DateVar dates[] = {{"finyrst", &TGeneralFunctions::finyrst},
                                    {"finyred", &TGeneralFunctions::finyred},
                                    {"afinyrst", &TGeneralFunctions::afinyrst},
                                    {"afinyred", &TGeneralFunctions::afinyred}};
    for (const DateVar& d : dates)
        if (n == d.key) {
            g.*d.field = ReadDT(value);
            RegisterVar(d.key, 'd', value);
            return "";
        }
    if (n == "_currdecimal") {
        g._CurrDecimal = ReadInteger(value);
        RegisterVar("_CurrDecimal", 'n', value);
    } else if (n == "basecurrencyid") {
        g.BaseCurrencyId = ReadNum(value);
        RegisterVar("basecurrencyid", 'n', value);
    } else if (n == "_millions") {
        g.Millions = value == "t";
        RegisterVar("_millions", 'c', UpperCase(value));
    }
    return "";
}

namespace {

// Splits at blanks; double quotes group a part that holds blanks.
std::vector<std::string> SplitParameters(const std::string& s) {
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false, any = false;
    for (char c : s) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any) out.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += c;
            any = true;
        }
    }
    if (any) out.push_back(cur);
    return out;
}

}  // namespace

void TSorvoEVAL::XRun(const std::string& command) {
    TGeneralFunctions& g = gf();
    if (g.IsService) {
        g.SessionId = "~" + command;
        return;
    }
    if (command.empty()) return;
    try {
        std::string file = command, params;
        const size_t pct = command.find('%');
        if (pct != std::string::npos) {
            file = Trim(command.substr(0, pct));
            params = Trim(command.substr(pct + 1)).substr(0, 5000);
        }
        StartDetached(file, SplitParameters(params));
    } catch (const Exception& x) {
        LogFailure("XRun", x.what());
        ShowMessage(x.what());
    }
}
