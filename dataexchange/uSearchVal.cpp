#include "dataexchange/uSearchVal.h"

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "dataexchange/uFrameSQL.h"
#include "foundation/uDoDebug.h"
#include "foundation/uGeneralFunctions.h"
#include "models/FormCodes.h"
#include "models/uEvaluatorSeam.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

TSearchVal::TSearchVal()
    : ViewFields(std::make_unique<TStringList>()),
      Slist(std::make_unique<TStringList>()),
      Colwids(std::make_unique<TStringList>()),
      Colcaps(std::make_unique<TStringList>()) {}

TSearchVal::~TSearchVal() = default;

void TSearchVal::Trace(const std::string& s) const {
    if (Qop && Qop->dbm && Qop->dbm->gf && Qop->dbm->gf->DoDebug && Qop->dbm->gf->DoDebug->Msg)
        Qop->dbm->gf->DoDebug->Msg(s);
}

pFld TSearchVal::FindField(const std::string& name) const {
    if (name.empty()) return nullptr;
    for (const auto& f : sdef->flds)
        if (SameText(f->Caption, name) || SameText(f->FieldName, name)) return f.get();
    return nullptr;
}

void TSearchVal::LoadSearchDef() {
    TGeneralFunctions& g = *Qop->dbm->gf;
    std::unique_ptr<TXDS> d(Qop->dbm->GetXDS(nullptr));
    d->SetSqlText(
        "Select * from searchdef where transid=:t and (username=:u or username = :uall or userlevel < 3) "
        "order "
        "by userlevel desc");
    d->parambyname("t").SetAsString(sdef->Transid);
    d->parambyname("u").SetAsString(g.username);
    d->parambyname("uall").SetAsString("all");
    d->open();
    if (!d->isempty()) {
        d->first();
        const std::string props = d->fieldbyname("props").AsString();
        Slist->SetText(props);
        Trace("SList Test : " + props);
        if (!props.empty()) {
            ViewFields->Clear();
            for (int i = 3; i < Slist->Count(); i += 2) {
                ViewFields->Add((*Slist)[i]);
                if (i + 1 >= Slist->Count()) break;
                Colwids->Add((*Slist)[i + 1]);
            }
        }
    }
    d->close();
}

std::string TSearchVal::GetSQL() {
    TGeneralFunctions& g = *Qop->dbm->gf;
    // 1. The form's own search condition.
    searchCondition.clear();
    const TXMLNode root = sdef->XML().DocumentElement();
    const TXMLNode header = root ? root.FirstChild() : TXMLNode();
    if (const TXMLNode a19 = header ? header.FindNode(formcode::kStructSearchCondition) : TXMLNode())
        for (const TXMLNode& n : a19.ChildNodes()) searchCondition += n.Text();
    Trace("# 1#Search Condition " + searchCondition);
    ViewFields->Clear();
    // 2. The caller's columns.
    for (const std::string& raw : SplitString(sflds, ",")) {
        const std::string item = Trim(raw);
        if (item.empty()) break;
        const pFld f = FindField(item);
        if (!f || f->pwchar || (f->SourceKey && f->ModeofEntry == "select")) continue;
        Trace("# 1#Added Field Name : " + item);
        ViewFields->Add(item);
    }
    SearchField = srchfld;
    LoadSearchDef();
    // 5. The searched field is shown and its value is a variable of the parser.
    fld = sdef->GetField(srchfld);
    if (fld) {
        if (ViewFields->IndexOf(fld->Caption) < 0) ViewFields->Add(fld->Caption);
        if (Parser) Parser->RegisterVar(fld->FieldName, fld->DataType.substr(0, 1), sval);
    }
    // 6. The search value.
    if (fld && (fld->DataType == "n" || fld->DataType == "d")) {
        SearchValue = sval;
    } else {
        const std::string v = LowerCase(sval);
        SearchValue = QuotedStr(g.PickListMode == plmStartwith ? v + "%" : "%" + v + "%");
        if (g.MsSql_Unicode_Char == "N") SearchValue = "N" + SearchValue;
    }
    TFrameSQL f(*sdef, ViewFields.get(), SearchField, SearchValue);
    f.SearchCondition = searchCondition;
    f.TransCondition = TransCondition;
    f.Parser = Parser;
    f.ishux = true;
    if (fld && fld->SearchSQL && !Trim(fld->SearchSQL->Text()).empty())
        return f.FillCompanyParams(Trim(fld->SearchSQL->Text()));
    return f.FrameSQL();
}
