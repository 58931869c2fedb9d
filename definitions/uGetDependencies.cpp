/*
 * Works out which fields of a form definition depend on which others, and stores the result in the
 * definition's XML or in qopflds. One record is made per field; then the fields are walked in
 * dependency order, the names in their SQL texts and expressions become parents, and each field is
 * entered in the dependents lists of its ancestors. At the end those lists become ordered texts.
 * The steps hand results on through shared members such as depfldlist, cprntlist and fdep, so the
 * order of calls matters throughout.
 */
#include "definitions/uGetDependencies.h"

#include <algorithm>
#include <exception>
#include <unordered_set>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "models/FormCodes.h"
#include "models/uStructDef.h"
#include "platform/ClientDataSet.h"
#include "platform/Exception.h"
#include "platform/Json.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

// The items of a comma list, up to its first empty item.
std::vector<std::string> Items(const std::string& list) {
    std::vector<std::string> out;
    if (list.empty()) return out;
    for (std::string& item : SplitString(list, ",")) {
        // "a,b,,c" gives a and b. A list with a leading comma gives nothing, so the form-load
        // lists, which are built that way, must not be passed in as they are.
        if (item.empty()) break;
        out.push_back(std::move(item));
    }
    return out;
}

void AddName(TStringList& l, const std::string& name) {
    if (l.IndexOf(name) < 0) l.Add(name);
}

void AddItems(TStringList& l, const std::string& list) {
    for (const std::string& item : Items(list)) AddName(l, item);
}

// The target lists are scratch members used again for each field, so what the last one left is
// cleared first.
void LoadItems(TStringList& l, const std::string& list) {
    l.Clear();
    AddItems(l, list);
}

// `list` with the names of `items` it does not hold yet appended.
void UnionInto(std::string& list, const std::string& items) {
    // The text is rebuilt only when a name was really added: "a,b" with "b,c" becomes "a,b,c",
    // while "a,b" with "a" stays untouched.
    if (items.empty()) return;
    TStringList l;
    AddItems(l, list);
    const int before = l.Count();
    AddItems(l, items);
    if (l.Count() != before) list = l.CommaText();
}

// Is `item` a whole item of the comma list `list` (which starts with ",")?
bool HasCommaItem(const std::string& list, const std::string& item) {
    // Commas on both sides keep part of a name from matching: "rat" is not found in ",qty,rate".
    // The comparison minds letter case.
    return (list + ",").find("," + item + ",") != std::string::npos;
}

std::string WithoutLeadingComma(const std::string& s) {
    return !s.empty() && s[0] == ',' ? s.substr(1) : s;
}

// What stands in a scanned SQL text for a name without a value, by its type letter; `text` for the others.
std::string EmptySample(const std::string& type, const std::string& text) {
    // Type letters are compared in lower case, which the callers see to. The samples keep a
    // condition such as "x = " from being left without a right-hand side.
    if (type == "n") return "0";
    if (type == "d") return QuotedStr("01/01/1800");
    return text;
}

std::string Flag(bool b) {
    return b ? "T" : "F";
}

}  // namespace

// Codes of the lists in a record, matched to their members by KindMember. MergeDependents walks
// this array, so a kind left out here would not be passed on to ancestors; "v", the variable list,
// is passed on like the rest.
const char* const TGetDependencies::DepType[8] = {"s", "e", "f", "ag", "fg", "sf", "dc", "v"};

// ---------------------------------------------------------------------------------------------------
// Construction

TGetDependencies::TGetDependencies(TQoProvider* Qopro, const std::string& TransType, const TXMLDocument& txml)
    : Qop(Qopro), Transid(TransType), xml(txml) {
    CreateObjects();
    // Opens an array that AddDcJson, AddFldJson and SetWebServiceFlds extend. Each piece they
    // append ends in a comma.
    StructJson = "{\"result\":{\"row\":[";
}

// An exception leaving a destructor would end the program, so a failing close is swallowed.
TGetDependencies::~TGetDependencies() {
    try {
        if (q) q->close();
    } catch (const std::exception&) {
    }
}

TGeneralFunctions& TGetDependencies::G() const {
    return *Qop->dbm->gf;
}

void TGetDependencies::CreateObjects() {
    sdef = std::make_unique<TStructDef>(*Qop, Transid, "", "", xml);
    Parser = std::make_unique<TSorvoEVAL>(Qop);
    Parser->SetFromDev(true);
    // GetPopGridDependents puts auto-fill texts into this dataset to get their parameters listed.
    q = Qop->dbm->GetXDS(nullptr);
    q->setbuffered(true);
}

// ---------------------------------------------------------------------------------------------------
// Records, variables and order keys

void TGetDependencies::CreateFldDepList() {
    // Records are appended in the order the model holds the fields at this moment, and
    // StoreDependentsInXML later relies on that order to pair them with elements. Names are
    // indexed in lower case.
    for (size_t i = 0; i < sdef->flds.size(); ++i) {
        TFld& f = *sdef->flds[i];
        auto d = std::make_unique<TFldDep>();
        d->FldName = f.FieldName;
        fldDepIndex_.emplace(LowerCase(f.FieldName), static_cast<int>(FldsList_.size()));
        FldsList_.push_back(std::move(d));
        RegisterFldAsVar(f);
        // The twelve-digit key turned into a number: a field at position 5 of DC 2 has
        // "000200050000", thus 200050000. It has to be set before FindDependencies asks for the
        // dependency order.
        f.DepOrdNo = StrToFloat(OrderKey(f, static_cast<int>(i)));
        if (newverno_xml) SetFormLoadLists(f);
    }
}

// Gives each field a non-empty sample value so that expressions and SQL texts can be evaluated
// without data. Only the first letter of the type counts, text fields are registered as character
// ones, and types outside these four letters are not registered.
void TGetDependencies::RegisterFldAsVar(const TFld& f) {
    if (f.DataType.empty()) return;
    switch (UpperCase(f.DataType.substr(0, 1))[0]) {
        case 'C':
        case 'T':
            Parser->RegisterVar(f.FieldName, 'C', "1");
            break;
        case 'N':
            Parser->RegisterVar(f.FieldName, 'N', "197509");
            break;
        case 'D':
            Parser->RegisterVar(f.FieldName, 'D', "01/01/2002");
            break;
        default:
            break;
    }
}

// Ignores letter case. Besides the record it leaves the position in FldIndex, or -1, which
// RegisterParamFld reads straight afterwards; another lookup in between would overwrite it.
pFldDep TGetDependencies::FindFldDep(const std::string& name) {
    auto it = fldDepIndex_.find(LowerCase(name));
    if (it == fldDepIndex_.end()) {
        FldIndex = -1;
        return nullptr;
    }
    FldIndex = it->second;
    return FldsList_[static_cast<size_t>(it->second)].get();
}

// Frame numbers start at 1 and the vector at 0, so frame n must stand at n - 1. Null means that
// the number is out of range or the frame has no pop grid.
TPopgrid* TGetDependencies::PopgridOfDc(int frameNo) const {
    if (frameNo < 1 || frameNo > static_cast<int>(sdef->frames.size())) return nullptr;
    const int pop = sdef->frames[static_cast<size_t>(frameNo - 1)]->PopIndex;
    if (pop < 0 || pop >= static_cast<int>(sdef->popgrids.size())) return nullptr;
    return sdef->popgrids[static_cast<size_t>(pop)].get();
}

// Returns the position of the last parent field in the model, or -1 when the list is empty or
// names no known field.
int TGetDependencies::GetMaxParentIndex(const TPopgrid& p) {
    int last = -1;
    for (const std::string& name : Items(p.ParentField)) last = std::max(last, sdef->GetFieldIndex(name));
    return last;
}

// Three groups of four digits, so that comparing text gives the order. A field at position 12 in a
// pop grid of parent DC 1, whose last parent is at position 4, gets "000100040012": after that
// parent ("000100040000") and before the next field ("000100050000").
std::string TGetDependencies::OrderKey(const TFld& f, int position) {
    const auto pad = [this](int number) { return G().LeftPad(IntToStr(number), 4, '0'); };
    if (const TPopgrid* p = PopgridOfDc(f.FrameNo))
        // A pop grid whose parent list names no field sorts at the start of its parent DC.
        return pad(p->ParentFrameNo) + pad(std::max(0, GetMaxParentIndex(*p))) + pad(position);
    return pad(f.FrameNo) + pad(position) + "0000";
}

// Positions are those in sdef->flds at the time of the call, so keys compare only within one sort
// order. An unknown name gives "000000-10000", still twelve characters, because GetDepOrdStr cuts
// entries at that length.
std::string TGetDependencies::GetFldOrdKey(const std::string& fieldName) {
    const int position = sdef->GetFieldIndex(fieldName);
    if (position < 0) return "0000" + G().LeftPad("-1", 4, '0') + "0000";
    return OrderKey(*sdef->flds[static_cast<size_t>(position)], position);
}

// ---------------------------------------------------------------------------------------------------
// The analysis pass

void TGetDependencies::FindDependencies() {
    // Dependency order lets a field copy the parent list of its parents when that list is already
    // complete.
    sdef->SortFldsByDepOrder();
    Parser->RegisterVar("activerow", 'n', "1");
    // Captions come before the fields, when no parent lists exist yet, so a DC number reaches only
    // the fields the caption names. The field loop then carries it on to their ancestors through
    // MergeDependents.
    for (const auto& dc : sdef->frames) GetDcCaptionDependents(*dc);
    for (size_t i = 0; i < sdef->flds.size(); ++i) {
        TFld& f = *sdef->flds[i];
        GetSqlDependents(f);
        GetExprDependents(f);
        GetFillDependents(f);
        if (f.ModeofEntry == "autogenerate") GetAutoGenDependents(f);
    }
    // Grids come after the fields, since CollectListedParents reads the finished parent lists.
    // Fill grids must precede pop grids: FillGridFormLoad notes the DCs that PopGridFormLoad looks
    // up.
    for (const auto& g : sdef->fgs) GetFillGridDependents(*g);
    for (const auto& p : sdef->popgrids) GetPopGridDependents(*p);
    // The steps that follow need the fields of one DC side by side; SetParentsInStructXML finds
    // where a DC starts and ends by comparing neighbours.
    sdef->SortFldsByFrameOrder();
}

// Adds the names to the lists R already has, so parents from SQL and from an expression
// accumulate. DPList and DVList hold what the field names itself, PList and Vlist also what its
// parents bring: if c uses b and b has parent a, c gets PList "b,a" and DPList "b". cprntlist
// keeps the ancestors for the propagation steps that callers run next.
void TGetDependencies::CollectParents(TFldDep& R, const std::vector<std::string>& names, bool withVariables,
                                      NameKind (TGetDependencies::*classify)(const std::string&,
                                                                             const TFldDep&)) {
    LoadItems(cprntlist, R.PList);
    LoadItems(dprntlist, R.DPList);
    LoadItems(cVList, R.Vlist);
    if (withVariables) LoadItems(dvlist, R.DVList);
    // Each kind handles a name once; the names seen by the kind in hand only, so that what an earlier
    // field used never hides a parent of this one.
    varlist.Clear();
    for (const std::string& n : names) {
        if (varlist.IndexOf(n) >= 0) continue;
        switch ((this->*classify)(n, R)) {
            case NameKind::Parent: {
                // Not null here: each classifier answers Parent only after finding the record.
                const pFldDep P = FindFldDep(n);
                AddName(cprntlist, n);
                AddName(dprntlist, n);
                AddItems(cprntlist, P->PList);
                AddItems(cVList, P->Vlist);
                break;
            }
            case NameKind::Variable:
                AddName(dvlist, n);
                AddName(cVList, n);
                break;
            case NameKind::Ignored:
                break;
        }
        varlist.Add(n);
    }
    R.PList = cprntlist.CommaText();
    R.DPList = dprntlist.CommaText();
    R.Vlist = cVList.CommaText();
    if (withVariables) R.DVList = dvlist.CommaText();
}

// A field wins over a variable of the same name, the reverse of ExprName.
TGetDependencies::NameKind TGetDependencies::SqlName(const std::string& name, const TFldDep&) {
    if (FindFldDep(name)) return NameKind::Parent;
    if (G().IsSysVar(name) || G().IsAppVar(name)) return NameKind::Variable;
    return NameKind::Ignored;
}

// Variables are checked first, and a field that mentions itself is not its own parent.
// IsValidParam also accepts dynamicfilter names, which have no record, so the lookup after it is
// needed.
TGetDependencies::NameKind TGetDependencies::ExprName(const std::string& name, const TFldDep& R) {
    if (G().IsSysVar(name) || G().IsAppVar(name)) return NameKind::Variable;
    if (SameText(name, R.FldName)) return NameKind::Ignored;
    if (IsValidParam(name, 2000) && FindFldDep(name)) return NameKind::Parent;
    return NameKind::Ignored;
}

TGetDependencies::NameKind TGetDependencies::FieldName(const std::string& name, const TFldDep&) {
    return FindFldDep(name) ? NameKind::Parent : NameKind::Ignored;
}

// ReplaceBraceParams is called for the names it puts into depfldlist; the text it returns is
// dropped. It raises on an unknown name, which ends the analysis. A name may be listed twice, and
// the collecting steps skip the repeat.
void TGetDependencies::ScanSqlNames(TClientDataSet& cds) {
    depfldlist.Clear();
    ReplaceBraceParams(cds.CommandText(), 1000);
    for (int i = 0; i < cds.Params().Count(); ++i) depfldlist.Add(cds.Params()[i].Name);
}

// The counterpart of CollectParents for captions and grids, which have no record of their own: the
// lists start empty and the result stays in the scratch lists. Names that are neither field nor
// variable are passed over.
void TGetDependencies::CollectListedParents(bool withVariables) {
    for (TStringList* l : {&cprntlist, &dprntlist, &cVList, &dvlist, &varlist}) l->Clear();
    for (const std::string& n : depfldlist) {
        if (varlist.IndexOf(n) >= 0) continue;
        varlist.Add(n);
        if (const pFldDep P = FindFldDep(n)) {
            AddName(cprntlist, P->FldName);
            AddItems(cprntlist, P->PList);
            if (!withVariables) continue;
            AddName(dprntlist, P->FldName);
            AddItems(cVList, P->Vlist);
        } else if (withVariables && (G().IsSysVar(n) || G().IsAppVar(n))) {
            AddName(cVList, n);
            AddName(dvlist, n);
        }
    }
}

void TGetDependencies::GetSqlDependents(TFld& f) {
    if (!f.QSelect || !f.QSelect->CDS) return;
    TClientDataSet& cds = *f.QSelect->CDS;
    ScanSqlNames(cds);
    if (depfldlist.Count() == 0) return;
    const pFldDep R = FindFldDep(f.FieldName);
    if (!R) return;
    CollectParents(*R, depfldlist.ToVector(), true, &TGetDependencies::SqlName);
    // Propagation uses the cprntlist just filled, and AddToSqlDependents may still lengthen it, so
    // it has to run before MergeDependents.
    AddToSqlDependents(*R);
    MergeDependents(*R, "s");
}

void TGetDependencies::GetExprDependents(TFld& f) {
    if (Trim(f.cexp).empty()) return;
    // Evaluating the expression is what reveals its names, so the list must hold nothing from
    // earlier evaluations.
    Parser->Varsused().Clear();
    {
        // The evaluator's analysis marker, for this evaluation only however it ends.
        const platform::Restore<std::string> analysis(Parser->CallFromGetDep, "yes");
        Parser->Evaluate(f.cexp);
    }
    // Evaluations of parents' expressions below add to Varsused: only what this expression used counts.
    const std::vector<std::string> used = Parser->Varsused().ToVector();
    if (used.empty()) return;
    const pFldDep R = FindFldDep(f.FieldName);
    if (!R) return;
    CollectParents(*R, used, true, &TGetDependencies::ExprName);
    AddToKindDependents(*R, &TFldDep::Elist);
    MergeDependents(*R, "e");
}

// The link field is the one parent of this kind. If it is unknown, the record stays unchanged.
void TGetDependencies::GetFillDependents(TFld& f) {
    if (Trim(f.LinkField).empty()) return;
    const pFldDep R = FindFldDep(f.FieldName);
    if (!R || !FindFldDep(f.LinkField)) return;
    CollectParents(*R, {f.LinkField}, false, &TGetDependencies::FieldName);
    AddToKindDependents(*R, &TFldDep::Flist);
    MergeDependents(*R, "f");
}

void TGetDependencies::GetAutoGenDependents(TFld& f) {
    if (!f.prefixflds || f.prefixflds->Count() == 0) return;
    const pFldDep R = FindFldDep(f.FieldName);
    if (!R) return;
    std::vector<std::string> names;
    // Blank lines are dropped, and names without a record are ignored by the classifier.
    for (const std::string& line : *f.prefixflds) {
        const std::string name = Trim(line);
        if (!name.empty()) names.push_back(name);
    }
    CollectParents(*R, names, false, &TGetDependencies::FieldName);
    AddToKindDependents(*R, &TFldDep::Aglist);
    MergeDependents(*R, "ag");
}

void TGetDependencies::GetFillGridDependents(TFg& g) {
    const std::string target = "dc" + Trim(IntToStr(g.TargetFrame));
    // Comes before the checks below because a grid can load with the form without being firmly
    // bound.
    FillGridFormLoad(g);
    if (!g.q || !g.q->CDS || !g.firmbind) return;
    ScanSqlNames(*g.q->CDS);
    CollectListedParents(true);
    AddTextToDependents(target, &TFldDep::FgList);
    // Reads the scratch lists left by CollectListedParents, so no other collecting step may come
    // between.
    AddFgDep(g.fname);
}

void TGetDependencies::GetDcCaptionDependents(const TFrm& dc) {
    const std::string trimmed = Trim(dc.caption);
    if (!ContainsStr(trimmed, "{") || !ContainsStr(trimmed, "}")) return;
    depfldlist.Clear();
    std::string text = dc.caption;
    // Takes out one {name} per round: in "Items {cat}" the braces are at 7 and 11, "cat" is noted
    // and five characters go, leaving "Items ". The round limit ends the loop when a stray brace
    // is never removed.
    for (int round = 1; static_cast<int>(text.size()) >= round; ++round) {
        const int o = Pos('{', text);
        const int c = Pos('}', text);
        if (o == 0 && c == 0) break;
        const std::string taken = c > o + 1 ? Copy(text, o + 1, c - o - 1) : std::string();
        if (o >= 1) Delete(text, o, static_cast<int>(taken.size()) + 2);
        if (!taken.empty()) depfldlist.Add(taken);
    }
    CollectListedParents(false);
    // The bare DC number is stored, not a field name; AddDcsToOrdList later turns "3" into a "$3"
    // entry.
    AddTextToDependents(IntToStr(dc.FrameNo), &TFldDep::dclist);
}

void TGetDependencies::GetPopGridDependents(TPopgrid& p) {
    if (!p.AutoFill || Trim(p.AutoFill->Text()).empty()) return;
    PopGridFormLoad(p);
    q->close();
    q->CDS->SetCommandText(p.AutoFill->Text());
    if (q->CDS->Params().Count() == 0) return;
    ScanSqlNames(*q->CDS);
    CollectListedParents(false);
    AddTextToDependents(IntToStr(p.FrameNo), &TFldDep::Sflist);
}

// ---------------------------------------------------------------------------------------------------
// Names in SQL texts

std::string TGetDependencies::ReplaceBraceParams(std::string text, int limit) {
    // Replaces each {name} or {name*} by a sample value and notes the name. IsValidParam must run
    // before the value is read, since it sets sParamType and may register the value of the field's
    // expression. For a character field without expression "id = {cust}" becomes "id = '1'".
    if (text.empty()) return text;
    size_t from = 0;
    for (size_t o; (o = text.find('{', from)) != std::string::npos;) {
        const size_t c = text.find('}', o + 1);
        if (c == std::string::npos) throw EDatabaseError("Invalid SQL");
        std::string name = Trim(text.substr(o + 1, c - o - 1));
        if (!name.empty() && name.back() == '*') name.pop_back();
        if (!IsValidParam(name, limit)) throw EDatabaseError("Invalid FieldName " + name);
        // A dynamicfilter name is accepted but stands for no field, so it is not noted.
        if (!ContainsStr(LowerCase(name), "dynamicfilter")) depfldlist.Add(name);
        std::string value = Parser->GetVarValue(name);
        const std::string type = LowerCase(sParamType);
        if (value.empty())
            value = EmptySample(type, "");
        else if (type == "c" || type == "d")
            value = QuotedStr(value);
        text.replace(o, c - o + 1, value);
        // The search goes on behind the inserted value, so braces inside a value are not taken for
        // names.
        from = o + value.size();
    }
    return ReplaceListParams(std::move(text), limit);
}

// Handles "(:name)" lists; the whole text between "(:" and ")" must be one valid name or the call
// raises. An empty value becomes "(0)" for a numeric name and "('')" for a character one.
std::string TGetDependencies::ReplaceListParams(std::string text, int limit) {
    size_t from = 0;
    for (size_t o; (o = text.find("(:", from)) != std::string::npos;) {
        const size_t c = text.find(')', o + 1);
        if (c == std::string::npos || c - o > 20000) break;  // no list: nothing more to find
        const std::string name = text.substr(o + 2, c - o - 2);
        if (!IsValidParam(name, limit)) throw EDatabaseError("Invalid FieldName " + name);
        depfldlist.Add(name);
        std::string value = Parser->GetVarValue(name);
        if (value.empty()) value = EmptySample(LowerCase(sParamType), QuotedStr(""));
        std::string list = "(" + value + ")";
        if (list == "()") list = "(' ')";
        text.replace(o, c - o + 1, list);
        from = o + list.size();
    }
    return text;
}

// More than a test: it sets sParamType for the name, and callers read that afterwards. A negative
// limit means none; otherwise a field is valid only when its position is below the limit.
bool TGetDependencies::IsValidParam(const std::string& name, int limit) {
    if (ContainsStr(LowerCase(name), "dynamicfilter")) {
        sParamType = "c";
        return true;
    }
    const int r = RegisterParamFld(name);
    if (r >= 0) return limit < 0 || r < limit;
    if (G().IsSysVar(name) || G().IsAppVar(name)) {
        // The value is fetched only so that LastVarType speaks of this name.
        Parser->GetVarValue(name);
        sParamType = Parser->LastVarType();
        return true;
    }
    return false;
}

// Returns the record position or -1. The type is cleared first so that an unknown name does not
// keep the type of the one before.
int TGetDependencies::RegisterParamFld(const std::string& name) {
    const std::string lower = LowerCase(name);
    sParamType.clear();
    const pFldDep R = FindFldDep(lower);
    if (!R) return -1;
    // Kept in a local because FldIndex changes with the next lookup.
    const int position = FldIndex;
    if (const pFld f = sdef->GetField(R->FldName)) {
        sParamType = f->DataType;
        if (!f->cexp.empty()) {
            // A field with an expression gets the computed value in place of its plain sample.
            // This evaluation also adds to the parser's Varsused, so GetExprDependents copies that
            // list first.
            Parser->Evaluate(f->cexp);
            Parser->RegisterVar(lower, f->DataType.empty() ? 'c' : f->DataType[0], Parser->Value());
        }
    }
    return position;
}

// ---------------------------------------------------------------------------------------------------
// Propagation to the ancestors

void TGetDependencies::AddToSqlDependents(TFldDep& R) {
    // The loop lengthens cprntlist, so the count is fixed beforehand and only the ancestors known
    // at the start are visited.
    const int k = cprntlist.Count();
    for (int i = 0; i < k; ++i) {
        const pFldDep A = FindFldDep(cprntlist[i]);
        if (!A) continue;
        // A copy, because A can be R itself when an SQL text names its own field.
        const std::string own = R.Slist;
        UnionInto(A->Slist, R.FldName);
        UnionInto(A->Slist, own);
        AddItems(cprntlist, A->PList);
        R.PList = cprntlist.CommaText();
    }
}

// With b depending on a, and c on b, handling c enters it in both: b gets "c" and a goes from "b"
// to "b,c". Dependents R already has are passed up along with it.
void TGetDependencies::AddToKindDependents(TFldDep& R, std::string TFldDep::*member) {
    for (const std::string& name : cprntlist.ToVector()) {
        const pFldDep A = FindFldDep(name);
        if (!A) continue;
        const std::string own = R.*member;
        UnionInto(A->*member, R.FldName);
        UnionInto(A->*member, own);
    }
}

void TGetDependencies::AddTextToDependents(const std::string& text, std::string TFldDep::*member) {
    for (const std::string& name : cprntlist)
        if (const pFldDep A = FindFldDep(name)) UnionInto(A->*member, text);
}

// Passes R's lists of the other kinds to its ancestors; the kind in `code` was done by the step
// before. If the caption of DC 2 names b, and the SQL of b names a, then "2" moves from b's dclist
// into a's.
void TGetDependencies::MergeDependents(const TFldDep& R, const std::string& code) {
    const std::vector<std::string> ancestors = cprntlist.ToVector();
    for (const char* kind : DepType) {
        if (code == kind) continue;
        const std::string own = GetDepList(kind, R);
        if (own.empty()) continue;
        for (const std::string& name : ancestors) {
            const pFldDep A = FindFldDep(name);
            if (!A) continue;
            std::string list = GetDepList(kind, *A);
            UnionInto(list, own);
            SetDepList(kind, *A, list);
        }
    }
}

namespace {

// An unknown code gives a null member pointer, on which GetDepList returns an empty text and
// SetDepList does nothing.
std::string TFldDep::*KindMember(const std::string& code) {
    static const std::pair<const char*, std::string TFldDep::*> members[] = {
        {"s", &TFldDep::Slist},   {"e", &TFldDep::Elist},   {"f", &TFldDep::Flist},
        {"ag", &TFldDep::Aglist}, {"fg", &TFldDep::FgList}, {"sf", &TFldDep::Sflist},
        {"dc", &TFldDep::dclist}, {"v", &TFldDep::Vlist}};
    for (const auto& [c, m] : members)
        if (code == c) return m;
    return nullptr;
}

}  // namespace

std::string TGetDependencies::GetDepList(const std::string& code, const TFldDep& d) const {
    const auto member = KindMember(code);
    return member ? d.*member : std::string();
}

void TGetDependencies::SetDepList(const std::string& code, TFldDep& d, const std::string& text) {
    if (const auto member = KindMember(code)) d.*member = text;
}

void TGetDependencies::AddFgDep(const std::string& name) {
    // Order within the entry: grid name, direct parents, all parents, direct variables, all
    // variables.
    FgDepList_.push_back(
        {name, dprntlist.CommaText(), cprntlist.CommaText(), dvlist.CommaText(), cVList.CommaText()});
}

// ---------------------------------------------------------------------------------------------------
// The ordered dependents text

void TGetDependencies::AddOrdEntry(const std::string& entry) {
    // Only whole entries count as repeats. A field that depends through both SQL and expression
    // stays in twice, since the letter is part of the entry.
    if (ordlist.IndexOf(entry) < 0) ordlist.Add(entry);
}

void TGetDependencies::AddFldsToOrdList(const std::string& list, const std::string& letter) {
    for (const std::string& item : Items(list)) {
        // A leading "#" is left out for the lookup only and stays in the entry.
        const std::string name = !item.empty() && item[0] == '#' ? item.substr(1) : item;
        AddOrdEntry(GetFldOrdKey(name) + letter + item);
    }
}

void TGetDependencies::AddFgsToOrdList(const std::string& list) {
    // "dc3" gives "000300000000gdc3", which sorts at the front of DC 3.
    for (const std::string& item : Items(list))
        AddOrdEntry(G().LeftPad(IntToStr(StrToInt(Copy(item, 3, 2))), 4, '0') + "00000000g" + item);
}

void TGetDependencies::AddPopDcsToOrdList(const std::string& list) {
    const auto pad = [this](int number) { return G().LeftPad(IntToStr(number), 4, '0'); };
    for (const std::string& item : Items(list)) {
        // A DC without a pop grid is skipped. The others sort where the grid's own fields do,
        // behind the last parent field.
        const TPopgrid* p = PopgridOfDc(StrToInt(item));
        if (!p) continue;
        AddOrdEntry(pad(p->ParentFrameNo) + pad(std::max(0, GetMaxParentIndex(*p))) + pad(p->FrameNo) + "d" +
                    item);
    }
}

void TGetDependencies::AddDcsToOrdList(const std::string& list) {
    for (const std::string& item : Items(list))
        AddOrdEntry(G().LeftPad(IntToStr(StrToInt(item)), 4, '0') + "00000000$" + item);
}

// fdep must already point to the record of `fieldName`. Dependents at or after the field's own
// place come first, the earlier ones behind them: for key 000100050000, the entries 000100030000sa
// and 000100070000eb give "eb,sa".
std::string TGetDependencies::GetDepOrdStr(const std::string& fieldName) {
    const std::string k0 = GetFldOrdKey(fieldName);
    ordlist.Clear();
    if (!fdep) return {};
    const TFldDep& D = *fdep;
    AddFldsToOrdList(D.Slist, "s");
    AddFldsToOrdList(D.Elist, "e");
    AddFldsToOrdList(D.Flist, "f");
    AddFldsToOrdList(D.Aglist, "a");
    AddFgsToOrdList(D.FgList);
    AddPopDcsToOrdList(D.Sflist);
    AddDcsToOrdList(D.dclist);
    std::vector<std::string> entries = ordlist.ToVector();
    std::stable_sort(entries.begin(), entries.end(), [](const std::string& entry, const std::string& other) {
        return CompareText(entry, other) < 0;
    });
    std::string head, tail;
    for (const std::string& e : entries) {
        // The first twelve characters only serve the order; the text keeps the letter and the
        // name.
        const std::string key = e.substr(0, 12), rest = e.size() > 12 ? e.substr(12) : std::string();
        std::string& side = k0 > key ? tail : head;
        side += (side.empty() ? "" : ",") + rest;
    }
    if (head.empty()) return tail;
    return tail.empty() ? head : head + "," + tail;
}

// ---------------------------------------------------------------------------------------------------
// Form-load lists

void TGetDependencies::SetFormLoadLists(TFld& f) {
    // The first matching branch decides. An autogenerate field lands in an empty one, so its
    // expression does not put it on the form-load list.
    const std::string entry = ",dc" + IntToStr(f.FrameNo) + "`" + f.FieldName;
    const bool hasExpr = !f.cexp.empty();
    const auto recordVars = [&] {
        G().GetUsedGlobalVarsInSqlParams(f.QSelect ? f.QSelect->CDS.get() : nullptr);
        if (hasExpr) G().GetUsedGlobalVarsInExpr(f.cexp);
    };
    if (f.DataType == "i") {
        webserviceflds += entry;
        if (hasExpr) formloadflds += "," + f.FieldName;
    } else if (f.ModeofEntry == "accept" && f.QSelect) {
        callformload = true;
        formloadflds += "," + f.FieldName;
        if (f.HasParams) {
            webserviceflds += entry;
            recordVars();
        }
    } else if (f.ModeofEntry == "select" && !f.FromList && (f.Autoselect || !f.ComponentType.empty())) {
        formloadflds += "," + f.FieldName;
        callformload = true;
        if (f.QSelect && (f.HasParams || (f.Autoselect && hasExpr))) {
            webserviceflds += entry;
            recordVars();
        }
    } else if (f.ModeofEntry == "autogenerate") {
    } else if (f.ModeofEntry == "fill") {
        // A filled field loads with the form only if its link field gets a value by itself,
        // through autoselect or an expression.
        const int link = sdef->GetFieldIndex(f.LinkField);
        if (link >= 0) {
            const TFld& l = *sdef->flds[static_cast<size_t>(link)];
            if (l.Autoselect || !l.cexp.empty()) formloadflds += "," + f.FieldName;
        }
    } else if (hasExpr) {
        formloadflds += "," + f.FieldName;
        G().GetUsedGlobalVarsInExpr(f.cexp);
    }
    if (f.DataType == "i" || !f.SaveValue) nonsaveflds += "," + f.FieldName;
    // Parents not due to load so far are listed separately. Fields are handled one after another,
    // so only entries made up to this one count.
    for (const std::string& parent : Items(Trim(sdef->GetParents(f.FieldName))))
        if (!HasCommaItem(formloadflds, parent) && !HasCommaItem(fldswithoutexp, parent))
            fldswithoutexp += "," + parent;
}

void TGetDependencies::FillGridFormLoad(TFg& g) {
    // A grid loads with the form when it shows by itself, or when it is firmly bound,
    // single-select and has AddRows at 1.
    if (!(g.AutoShow || (!g.MultiSelect && g.AddRows == 1 && g.firmbind))) return;
    const std::string dc = "dc" + IntToStr(g.TargetFrame);
    formloadfgs += "," + dc + "`" + g.fname;
    formloadpopdcs += "," + dc;
    if (g.q) G().GetUsedGlobalVarsInSqlParams(g.q->CDS.get());
}

void TGetDependencies::PopGridFormLoad(TPopgrid& p) {
    const std::string dc = "dc" + IntToStr(p.FrameNo);
    // A pop grid is listed only if a fill grid that loads with the form targets its DC.
    if (HasCommaItem(formloadpopdcs, dc)) formloadfgs += "," + dc + "`" + p.popname;
}

// ---------------------------------------------------------------------------------------------------
// Results

void TGetDependencies::GetDependencies() {
    // Must be set before the records are built, or CreateFldDepList skips the form-load lists.
    newverno_xml = true;
    CreateFldDepList();
    FindDependencies();
    if (StoreInTable) {
        StoreDependentInTable();
        return;
    }
    // The order is fixed: the next call reads the dependents and parents written here, and the web
    // service text comes last so that its JSON row follows the field rows.
    StoreDependentsInXML();
    SetParentsInStructXML();
    SetWebServiceFlds();
}

void TGetDependencies::StoreDependentInTable() {
    std::unique_ptr<TXDS> d(Qop->dbm->GetXDS(nullptr));
    try {
        for (size_t i = 0; i < sdef->flds.size(); ++i) {
            const TFld& f = *sdef->flds[i];
            fdep = FindFldDep(f.FieldName);
            if (!fdep) fdep = FldsList_[i].get();
            const std::string T = GetDepOrdStr(f.FieldName);
            // A field with neither dependents nor parents leaves its row as it is.
            if (!T.empty() || !fdep->PList.empty()) {
                d->close();
                d->Edit("qopflds",
                        "tstruct = " + QuotedStr(sdef->Transid) + " and fname = " + QuotedStr(f.FieldName));
                d->Submit("DepFlds", T, "c");
                d->Submit("ParentFlds", fdep->PList, "c");
                d->Post();
            }
            fdep->DepOrdStr = T;
        }
    } catch (const std::exception& e) {
        // The first failure ends the loop and is not raised again; ErrStr is what tells the
        // caller.
        ErrStr = G().Qop_logstr + "\\uGetDependencies\\StoreDependentInTable - " + e.what();
        if (G().DoDebug) G().DoDebug->Log(ErrStr);
    }
    try {
        d->close();
    } catch (const std::exception&) {
    }
}

TXMLNode TGetDependencies::RootChild(const std::string& name) {
    // The index is built once, on the first call, so elements added under the root later are not
    // found.
    if (!rootIndexed_) {
        rootIndexed_ = true;
        if (const TXMLNode root = xml.DocumentElement())
            for (const TXMLNode& c : root.ChildElements()) rootChildren_.emplace(c.NodeName(), c);
    }
    auto it = rootChildren_.find(name);
    return it == rootChildren_.end() ? TXMLNode() : it->second;
}

void TGetDependencies::StoreDependentsInXML() {
    const TXMLNode root = xml.DocumentElement();
    if (!root) return;
    size_t next = 0;
    // Pairs the nth field element with the nth record by position, not by name. The model must
    // therefore load fields in document order, and an element it leaves out has to be left out
    // here too.
    for (TXMLNode e : root.ChildElements()) {
        // The model does not load the frame list element, so it has no record.
        if (e.Attribute("cat") != "field" || e.NodeName() == "iframes") continue;
        if (next >= FldsList_.size()) break;
        TFldDep& rec = *FldsList_[next++];
        TXMLNode a58 = e.FindNode(formcode::kFieldDependencies);
        if (a58)
            a58.ClearChildNodes();
        else
            a58 = e.AddChild(formcode::kFieldDependencies);
        // GetDepOrdStr reads its lists through fdep, so this must come first.
        fdep = &rec;
        a58.SetText(GetDepOrdStr(e.NodeName()));
        TXMLNode a66 = e.FindNode(formcode::kFieldParentFields);
        if (!a66) a66 = e.AddChild(formcode::kFieldParentFields);
        a66.SetText(rec.PList);
    }
}

// Rewrites each parents text as the field's own name and its parents, then after "~" the further
// names its dependents need. For qty without parents, whose dependent amount has parents
// "qty,rate", that is "qty~amount,rate". On the way it collects the outside fields of each grid DC
// for the plist attribute, and for mobile the JSON rows.
void TGetDependencies::SetParentsInStructXML() {
    TStringList A, X, Gp;
    const bool mobile = G().MobileWSFlag;
    const size_t count = sdef->flds.size();
    for (size_t i = 0; i < count; ++i) {
        const TFld& F = *sdef->flds[i];
        std::string P, M;
        const bool firstOfDc = i == 0 || sdef->flds[i - 1]->FrameNo != F.FrameNo;
        if (firstOfDc && mobile && F.FrameNo >= 1 && F.FrameNo <= static_cast<int>(sdef->frames.size()))
            AddDcJson(*sdef->frames[static_cast<size_t>(F.FrameNo - 1)]);
        const TXMLNode E = RootChild(F.FieldName);
        std::string D;
        if (E) {
            const TXMLNode a58 = E.FindNode(formcode::kFieldDependencies);
            if (a58) D = a58.Text();
            if (a58 && a58.HasAttribute("plist")) {
                const std::string v = a58.Attribute("plist");
                std::vector<std::string> items = ContainsStr(v, ",") ? Items(v) : std::vector<std::string>();
                if (!ContainsStr(v, ",") && !v.empty()) items.push_back(v);
                // Each item goes in front, so they end up reversed: plist "x,y" and "eb" give
                // "sy,sx,eb".
                for (const std::string& item : items) D = "s" + item + "," + D;
            }
            TXMLNode a66 = E.FindNode(formcode::kFieldParentFields);
            if (a66) {
                P = a66.Text();
                if (F.AsGrid) {
                    if ((F.QSelect && F.HasParams) || !F.cexp.empty()) {
                        M = StringReplace(P, "~", ",", rfReplaceAll);
                        AddItems(Gp, M);
                    } else {
                        // Later on M is only tested for being non-empty. The comma lets a grid
                        // field without parameters or expression add what its dependents need,
                        // though not its own parents.
                        M = ",";
                    }
                }
                P = P.empty() ? F.FieldName : F.FieldName + "," + P;
                X.Clear();
                LoadItems(A, P);
                for (const std::string& d : Items(D)) {
                    const std::string n = d.substr(1);
                    std::string extra;
                    const TXMLNode c = RootChild(n);
                    const TXMLNode ca66 = c ? c.FindNode(formcode::kFieldParentFields) : TXMLNode();
                    if (ca66) {
                        extra = n + "," + ca66.Text();
                    } else if (StartsText("dc", n) && n.size() > 2) {
                        // A fill-grid entry such as "gdc3" has no parents element, so the
                        // parameter names of the first grid that targets DC 3 stand in.
                        const int dc = StrToInt(n.substr(2));
                        for (const auto& g : sdef->fgs)
                            if (g->TargetFrame == dc) {
                                extra = g->ParamNames;
                                break;
                            }
                    }
                    // Fields handled earlier in this loop already hold a "~" in their parents
                    // text, so it is turned into a comma before splitting.
                    for (const std::string& item : Items(StringReplace(extra, "~", ",", rfReplaceAll))) {
                        if (A.IndexOf(item) < 0) {
                            A.Add(item);
                            X.Add(item);
                        }
                        if (!M.empty()) AddName(Gp, item);
                    }
                }
                if (X.Count() > 0) P += "~" + X.CommaText();
                a66.SetText(P);
            }
        }
        // The DC closes after its last field, whether or not that field has an element.
        if (i + 1 == count || sdef->flds[i + 1]->FrameNo != F.FrameNo) {
            GetGridParents(F.FrameNo, Gp);
            TXMLNode dc = RootChild("dc" + IntToStr(F.FrameNo));
            if (dc && Gp.Count() > 0) dc.SetAttribute("plist", Gp.CommaText());
            // Cleared even when nothing was written, so one DC's names do not spill into the next.
            Gp.Clear();
        }
        if (mobile && E) {
            std::string values;
            if (F.FromList) {
                const TXMLNode a7 = E.FindNode(formcode::kFieldDetails);
                const TXMLNode a25 = a7 ? a7.FindNode(formcode::kDetailsList) : TXMLNode();
                if (a25)
                    for (const TXMLNode& v : a25.ChildNodes())
                        values += (values.empty() ? "" : ",") + v.Text();
            }
            // The number is the position in the model, so a field without an element leaves a gap.
            AddFldJson(static_cast<int>(i) + 1, F, D, P, values);
        }
    }
}

// Adds what the fill grids of the DC need: their parameter names, or else the right-hand sides of
// their mapping.
void TGetDependencies::GetGridParents(int dcNo, TStringList& Gp) {
    std::string collected;
    for (const auto& g : sdef->fgs) {
        if (g->TargetFrame != dcNo) continue;
        if (g->q && g->HasParams) {
            collected += g->ParamNames + ",";
        } else if (g->Map) {
            for (int i = 0; i < g->Map->Count(); ++i) collected += g->Map->ValueFromIndex(i) + ",";
        }
    }
    if (!collected.empty()) collected.pop_back();
    AddItems(Gp, collected);
}

void TGetDependencies::AddDcJson(const TFrm& dc) {
    StructJson +=
        "{\"dcname\":" + JSONQuote("dc" + IntToStr(dc.FrameNo)) + ",\"dc_caption\":" + JSONQuote(dc.caption) +
        ",\"allowchange\":" + JSONQuote(Flag(dc.AllowChange)) +
        ",\"allowempty\":" + JSONQuote(Flag(dc.AllowEmpty)) + ",\"asgrid\":" + JSONQuote(Flag(dc.AsGrid)) +
        ",\"addrow\":" + JSONQuote(Flag(dc.AllowAddRow)) +
        ",\"deleterow\":" + JSONQuote(Flag(dc.AllowDeleteRow)) + "},";
}

void TGetDependencies::AddFldJson(int position, const TFld& f, const std::string& deps,
                                  const std::string& parents, const std::string& values) {
    const auto pair = [](const std::string& key, const std::string& value) {
        return "\"" + key + "\":" + JSONQuote(value);
    };
    std::string dataType = f.ComponentType;
    // The component type comes first, then "s" for a select field, then the plain data type.
    if (dataType.empty()) dataType = f.ModeofEntry == "select" ? "s" : f.DataType;
    std::string row = "{" + pair("sno", IntToStr(position)) + "," +
                      pair("dcname", "dc" + IntToStr(f.FrameNo)) + "," + pair("fld_name", f.FieldName) + "," +
                      pair("fld_caption", f.Caption) + "," + pair("fld_type", f.DataType) + "," +
                      pair("data_type", dataType) + "," + pair("fld_decimal", IntToStr(f.Dec));
    if (!values.empty()) row += "," + pair("fld_value", values);
    row += "," + pair("hidden", Flag(f.hidden)) + "," + pair("readonly", Flag(f.readonly));
    if (f.SQL) row += "," + pair("fldsql", Trim(f.SQL->Text()));
    row += "," + pair("srcfld", Trim(f.SourceField)) + "," + pair("expression", Trim(f.cexp)) + "," +
           pair("data_width", IntToStr(f.Width)) + "," + pair("allowchange", Flag(f.AllowChange)) + "," +
           pair("allowempty", Flag(f.Empty)) + "," +
           pair("password_char", f.pwchar ? Trim(std::string(1, f.pwchar)) : std::string()) + "," +
           pair("setcarry", Flag(f.SetCarry)) + "," + pair("modeofentry", f.ModeofEntry) + "," +
           pair("depflds", deps) + "," + pair("parentflds", parents) + "},";
    StructJson += row;
}

// One action applied on form or data load is enough to ask for the form-load call.
void TGetDependencies::CheckFormLoadActions() {
    const TXMLNode actions = RootChild("actions");
    if (!actions) return;
    for (const TXMLNode& a : actions.ChildElements()) {
        const std::string apply = a.Attribute("apply");
        if (apply == "On Form Load" || apply == "On Data Load") {
            callformload = true;
            return;
        }
    }
}

void TGetDependencies::SetWebServiceFlds() {
    CheckFormLoadActions();
    const std::string loads = WithoutLeadingComma(formloadflds),
                      without = WithoutLeadingComma(fldswithoutexp);
    const std::string fields = loads.empty() ? without : without.empty() ? loads : loads + "," + without;
    // Four parts split by "~": the form-load flag, the fields, the grids and the web service
    // fields. Without any it reads "false~~~"; with ",a" to load and ",b" as a parent that does
    // not, the second part is "a,b".
    const std::string text = std::string(callformload ? "true" : "false") + "~" + fields + "~" +
                             WithoutLeadingComma(formloadfgs) + "~" + WithoutLeadingComma(webserviceflds);
    const TXMLNode root = xml.DocumentElement();
    const std::vector<TXMLNode> children = root ? root.ChildElements() : std::vector<TXMLNode>();
    if (!children.empty()) {
        // The text goes on the first element under the root, whatever its name.
        TXMLNode first = children.front();
        first.SetAttribute("wsflds", text);
        if (!nonsaveflds.empty()) first.SetAttribute("nonsaveflds", WithoutLeadingComma(nonsaveflds));
    }
    if (G().MobileWSFlag) StructJson += "{\"wsflds\":" + JSONQuote(text) + "},";
}
