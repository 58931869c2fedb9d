// The dependency recorder of a form import.
#include "definitions/import/uStoreDependencies.h"

#include <exception>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "models/FormCodes.h"
#include "models/StructDefText.h"
#include "platform/ClientDataSet.h"
#include "platform/Concat.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;
using structdeftext::ChildLines;
using structdeftext::Txt;

namespace {

// The query text of a query element: one line per child, or its own text.
std::string QueryText(const TXMLNode& q) {
    const auto lines = ChildLines(q);
    return lines ? lines->Text() : std::string();
}

bool IsItem(const std::string& list, const std::string& item, bool ignoreCase) {
    for (const std::string& i : SplitString(list, ","))
        if (ignoreCase ? SameText(i, item) : i == item) return true;
    return false;
}

// The parameter name is counted once: answers whether it was new.
bool CountOnce(TStringList& counted, const std::string& name) {
    if (counted.IndexOf(name) >= 0) return false;
    counted.Add(name);
    return true;
}

// The longest stretch after "(:" in which a list parameter's ")" is looked for.
constexpr size_t kListNameLimit = 20000;

}  // namespace

TStoreDependencies::TStoreDependencies(TQoProvider* PQopro, bool PFromService)
    : Qopro(PQopro), FromService(PFromService) {
    ExpParser = std::make_unique<TSorvoEVAL>(Qopro);
    ExpParser->SetFromDev(true);
}

TStoreDependencies::~TStoreDependencies() = default;

TGeneralFunctions& TStoreDependencies::G() const {
    return *Qopro->dbm->gf;
}

void TStoreDependencies::ClearValues() {
    DepFldList.Clear();
    counted_.Clear();
    defNodes_.clear();
    fieldNodes_.clear();
}

void TStoreDependencies::IndexRoot() {
    defNodes_.clear();
    fieldNodes_.clear();
    int position = 0;
    for (TXMLNode c = enode.FirstChild(); c; c = c.NextSibling(), ++position) {
        if (c.NodeType() != ntElement) continue;
        const std::string lower = LowerCase(c.NodeName());
        defNodes_.emplace(lower, c);
        if (c.Attribute("cat") == "field") fieldNodes_.emplace(lower, std::make_pair(position, c));
    }
}

void TStoreDependencies::StoreDependencies() {
    enode = SXML.DocumentElement();
    if (!enode) throw EXMLDocError("No document element");
    IndexRoot();
    q_ = Qopro->dbm->GetXDS(nullptr);
    q_->setbuffered(true);
    DeleteRecordedRelations();
    const std::vector<TXMLNode> children = enode.ChildElements();
    for (TXMLNode c : children) {
        if (c.Attribute("cat") != "field") continue;
        RegisterFieldVar(c);
        c.GetOrAddChild(formcode::kFieldDependencies).ClearChildNodes();
    }
    for (TXMLNode c : children) {
        const std::string cat = c.Attribute("cat");
        if (cat == "fillgrid") {
            StoreFillGridDependencies(c);
        } else if (cat == "dc") {
            StorePopupDependencies(c);
        } else if (cat == "field") {
            const std::string N = c.NodeName();
            StoreFieldQuery(c, N);
            StoreExprDependencies(c, N, 2000);
            StoreFillDependency(c, N);
            if (Txt(c, formcode::kFieldModeOfEntry) == "AutoGenerate") StoreAutoGenDependencies(c, N);
        }
    }
    q_.reset();
}

void TStoreDependencies::DeleteRecordedRelations() {
    Qopro->ExecSQL("delete from qorelations where mstruct = " + QuotedStr(transid) +
                       " and dstruct = " + QuotedStr(transid) + " and rtype in ('sp','ex','vx','fl')",
                   "", "", false);
}

// ---------------------------------------------------------------------------------------------------
// Variables and parameters

void TStoreDependencies::RegisterFieldVar(TXMLNode F) {
    const TXMLNode a3 = F.FindNode(formcode::kFieldDataType);
    if (!a3) return;
    const std::string type = UpperCase(a3.Text().substr(0, 1));
    if (type == "C" || type == "T")
        ExpParser->RegisterVar(F.NodeName(), 'C', "1");
    else if (type == "N")
        ExpParser->RegisterVar(F.NodeName(), 'N', "197509");
    else if (type == "D")
        ExpParser->RegisterVar(F.NodeName(), 'D', "01/01/2002");
}

TXMLNode TStoreDependencies::FindDefNode(const std::string& name) const {
    const auto it = defNodes_.find(LowerCase(name));
    return it == defNodes_.end() ? TXMLNode() : it->second;
}

int TStoreDependencies::FindFieldIndex(const std::string& name) {
    sParamType.clear();
    const auto it = fieldNodes_.find(LowerCase(name));
    if (it == fieldNodes_.end()) return -1;
    TXMLNode F = it->second.second;
    sParamType = LowerCase(Txt(F, formcode::kFieldDataType).substr(0, 1));
    const std::string expr = Txt(F, formcode::kFieldExpression);
    if (!expr.empty()) {
        ExpParser->Evaluate(expr);
        ExpParser->RegisterVar(LowerCase(name), sParamType.empty() ? 'c' : sParamType[0], ExpParser->Value());
    }
    return it->second.first;
}

bool TStoreDependencies::IsValidParam(const std::string& name, int limit) {
    if (ContainsStr(LowerCase(name), "dynamicfilter")) {
        sParamType = "c";
        return true;
    }
    const int i = FindFieldIndex(name);
    if (i == -1) {
        if (!G().IsSysVar(name) && !G().IsAppVar(name)) return false;
        ExpParser->GetVarValue(name);
        sParamType = ExpParser->LastVarType();
        return true;
    }
    return limit < 0 || i < limit;
}

std::string TStoreDependencies::SampleValue(const std::string& name, const std::string& otherwise) {
    const std::string value = ExpParser->GetVarValue(name);
    const std::string type = LowerCase(sParamType);
    if (!value.empty()) return type == "c" || type == "d" ? QuotedStr(value) : value;
    if (type == "n") return "0";
    if (type == "d") return QuotedStr("01/01/1800");
    return otherwise;
}

void TStoreDependencies::CheckBraceParams(const std::string& text, int limit) {
    std::string copy = text;
    // The scan goes on after each inserted value: a value holding a brace is never scanned again.
    size_t from = 0;
    for (size_t o; (o = copy.find('{', from)) != std::string::npos;) {
        const size_t c = copy.find('}', o + 1);
        if (c == std::string::npos) throw EDatabaseError("Invalid SQL");
        std::string name = Trim(copy.substr(o + 1, c - o - 1));
        if (!name.empty() && name.back() == '*') name.pop_back();
        if (!IsValidParam(name, limit)) throw EDatabaseError("Invalid FieldName " + name);
        DepFldList.Add(name);
        const std::string value = SampleValue(name, "");
        copy.replace(o, c - o + 1, value);
        from = o + value.size();
    }
    CheckColonParams(std::move(copy), limit);
}

void TStoreDependencies::CheckColonParams(std::string text, int limit) {
    size_t from = 0;
    for (size_t o; (o = text.find("(:", from)) != std::string::npos;) {
        const size_t c = text.find(')', o + 2);
        if (c == std::string::npos || c - (o + 2) > kListNameLimit) break;  // no list: nothing more to find
        const std::string name = text.substr(o + 2, c - o - 2);
        if (!IsValidParam(name, limit)) throw EDatabaseError("Invalid FieldName " + name);
        DepFldList.Add(name);
        std::string list = Concat("(", SampleValue(name, QuotedStr("")), ")");
        if (list == "()") list = "(' ')";
        text.replace(o, c - o + 1, list);
        from = o + list.size();
    }
}

void TStoreDependencies::CollectQueryParams(const std::string& text) {
    q_->close();
    q_->CDS->SetCommandText(text);
    CheckBraceParams(text, 1000);
    TParams& params = q_->CDS->Params();
    for (int i = 0; i < params.Count(); ++i) DepFldList.Add(params[i].Name);
}

bool TStoreDependencies::AddRelation(const std::string& mstruct, const std::string& dstruct,
                                     const std::string& mfield, const std::string& dfield,
                                     const std::string& rtype) {
    try {
        Qopro->ExecSQL("insert into qorelations(mstruct,dstruct,mfield,dfield,rtype) values(" +
                           QuotedStr(mstruct) + "," + QuotedStr(dstruct) + "," + QuotedStr(mfield) + "," +
                           QuotedStr(dfield) + "," + QuotedStr(rtype) + ")",
                       "", "", false);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TStoreDependencies::AddDependant(TXMLNode E, const char* kind, const std::string& item,
                                      bool ignoreCase) {
    TXMLNode X = E.GetOrAddChild(formcode::kFieldDependencies).GetOrAddChild(kind);
    std::string L = Trim(X.Text());
    if (IsItem(L, item, ignoreCase)) return;
    if (!L.empty()) L += ",";
    L += item;
    X.SetText(L);
}

// ---------------------------------------------------------------------------------------------------
// The kinds of dependency

void TStoreDependencies::StoreFieldQuery(TXMLNode F, const std::string& N) {
    TXMLNode Q = F.GetOrAddChild(formcode::kFieldDetails).GetOrAddChild(formcode::kDetailsSourceQuery);
    Q.SetAttribute("param", "n");
    Q.SetAttribute("pcount", "0");
    const std::string text = QueryText(Q);
    DepFldList.Clear();
    if (Trim(text).empty()) return;
    if (!Q.HasAttribute("firesql")) Q.SetAttribute("firesql", "True");
    CollectQueryParams(text);
    if (DepFldList.Count() == 0) return;
    Q.SetAttribute("param", "y");
    Q.SetAttribute("firesql", "False");
    counted_.Clear();
    for (int i = 0; i < DepFldList.Count(); ++i) {
        const std::string P = DepFldList[i];
        const TXMLNode E = FindDefNode(P);
        if (!E) continue;
        if (CountOnce(counted_, P)) AddRelation(transid, transid, P, N, "sp");
        AddDependant(E, "s", N, false);
    }
    Q.SetAttribute("pcount", IntToStr(counted_.Count()));
}

void TStoreDependencies::StoreExprDependencies(TXMLNode F, const std::string& N, int limit) {
    struct Kind {
        const char* code;
        const char* rtype;
        bool listed;  // the dependant is written into the used field's a58
    };
    for (const Kind k : {Kind{formcode::kFieldExpression, "ex", true},
                         Kind{formcode::kFieldValidateExpression, "vx", false}}) {
        const std::string expr = Txt(F, k.code);
        if (Trim(expr).empty()) continue;
        ExpParser->Varsused().Clear();
        ExpParser->Evaluate(expr);
        const std::vector<std::string> used = ExpParser->Varsused().ToVector();
        TStringList seen;
        for (const std::string& V : used) {
            if (!CountOnce(seen, V)) continue;
            if (G().IsSysVar(V) || SameText(V, N) || !IsValidParam(V, limit)) continue;
            AddRelation(transid, transid, LowerCase(V), N, k.rtype);
            if (!k.listed) continue;
            if (const TXMLNode E = FindDefNode(V)) AddDependant(E, "e", N, true);
        }
    }
}

void TStoreDependencies::StoreFillDependency(TXMLNode F, const std::string& N) {
    const std::string K = Txt(F.GetOrAddChild(formcode::kFieldDetails), formcode::kDetailsLinkField);
    if (Trim(K).empty()) return;
    AddRelation(transid, transid, K, N, "fl");
    if (const TXMLNode E = FindDefNode(K)) AddDependant(E, "f", N, true);
}

void TStoreDependencies::StoreFillGridDependencies(TXMLNode Gn) {
    TXMLNode Q = Gn.GetOrAddChild(formcode::kFillGridSQL);
    const std::string T = Gn.GetOrAddChild(formcode::kFillGridTargetDC).Text();
    const bool firmBound = Gn.GetOrAddChild(formcode::kFillGridFirmBind).Text() == "True";
    Q.SetAttribute("param", "n");
    Q.SetAttribute("pcount", "0");
    Q.SetAttribute("plist", "");
    DepFldList.Clear();
    const std::string text = QueryText(Q);
    if (Trim(text).empty()) return;
    CollectQueryParams(text);
    if (DepFldList.Count() == 0) return;
    Q.SetAttribute("param", "y");
    counted_.Clear();
    for (int i = 0; i < DepFldList.Count(); ++i) {
        const std::string P = DepFldList[i];
        if (!CountOnce(counted_, P)) continue;
        if (!firmBound) continue;
        if (const TXMLNode E = FindDefNode(P)) AddDependant(E, "fg", T, false);
    }
    Q.SetAttribute("pcount", IntToStr(counted_.Count()));
    Q.SetAttribute("plist", JoinStrings(counted_.ToVector(), ","));
}

void TStoreDependencies::StorePopupDependencies(TXMLNode D) {
    const TXMLNode P9 = D.FindNode(formcode::kDcPopup);
    const TXMLNode Q = P9 ? P9.FindNode(formcode::kPopupAutoFill) : TXMLNode();
    if (!Q) return;
    const std::string R = Txt(D, formcode::kDcFrameNo);
    const std::string text = QueryText(Q);
    if (Trim(text).empty()) return;
    q_->close();
    q_->CDS->SetCommandText(text);
    TParams& params = q_->CDS->Params();
    TStringList seen;
    for (int i = 0; i < params.Count(); ++i) {
        const std::string P = params[i].Name;
        if (!CountOnce(seen, P)) continue;
        if (const TXMLNode E = FindDefNode(P)) AddDependant(E, "sf", R, false);
    }
}

void TStoreDependencies::StoreAutoGenDependencies(TXMLNode F, const std::string& N) {
    const TXMLNode a41 = F.GetOrAddChild(formcode::kFieldDetails).FindNode(formcode::kDetailsSequence);
    if (!a41) return;
    for (const TXMLNode& seq : a41.ChildElements()) {
        const std::string PF = Trim(Txt(seq, formcode::kSequencePrefixField));
        if (PF.empty()) continue;
        if (const TXMLNode E = FindDefNode(PF)) AddDependant(E, "ag", N, false);
    }
}
