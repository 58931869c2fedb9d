// The transaction controller: construction, binding to a form, lookups and the record store's callbacks.
#include "transactions/uDbCall.h"

#include "data/uDBManager.h"
#include "foundation/DbKinds.h"
#include "foundation/uGeneralFunctions.h"
#include "models/StructDefCache.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/PostSaveProcessors.h"

using namespace platform;

namespace {

const char* const kNoForm = "The transaction controller is bound to no form.";

// Names that go into a lookup statement must be plain identifiers.
const std::string& CheckedName(const std::string& name) {
    if (!IsValidIdent(name, true)) throw EDatabaseError("'" + name + "' is not a valid field name");
    return name;
}

}  // namespace

TDbCall::TDbCall() : FormNotifications(SetPostSaveProcessors(*this)) {}

TDbCall::~TDbCall() {
    // The order of release follows the objects' dependencies: the store and the maps before the
    // validator and the parser they point at, the form model after everything that reads it.
    const auto step = [this](const char* line) {
        if (Dbm) Trace(line);
    };
    step("Freeing Store data");
    StoreData.reset();
    step("Freeing DD Map");
    MDMap.reset();
    step("Freeing Provide Link");
    ProvideLink.reset();
    step("Freeing Validate");
    Validate = nullptr;
    MainValidate.reset();
    step("Freeing Parser");
    Parser.reset();
    step("Freeing Maxrows");
    maxrows.Clear();
    step("Freeing Fnames");
    step("Freeing NewMaxRows");
    step("Freeing tlines");
    step("Freeing workquery");
    WorkQuery.reset();
    step("Freeing Struct");
    Struct.reset();
    step("Freeing EventList");
    EventList.clear();
    ActNode = {};
    ScriptNode = {};
    step("Freeing Tree Obj");
    TreeObj.reset();
    step("Freeing Workflow Obj");
    WorkFlow.reset();
    step("Done - Workflow Obj");
    step("Freeing DbCall Completed");
}

TGeneralFunctions& TDbCall::G() const {
    return *Dbm->gf;
}

void TDbCall::Trace(const std::string& s) const {
    if (Dbm && Dbm->gf && Dbm->gf->DoDebug && Dbm->gf->DoDebug->Msg) Dbm->gf->DoDebug->Msg(s);
}

void TDbCall::Settransid(const std::string& Value) {
    // An empty name builds nothing; a controller bound to no form says so rather than seem bound.
    if (Value.empty() && !Parser) throw Exception(kNoForm);
    if (Value.empty() || Value == fTransid) return;
    if (Parser) throw Exception("The transaction controller is already bound to form " + fTransid + ".");
    fTransid = Value;
    CreateObjects();
}

void TDbCall::Setcaption(const std::string& Value) {
    if (Value.empty() || Value == fCaption) return;
    fCaption = Value;
    TXDS& q = Lookup();
    q.SetSqlText("select transid from transdefmaster where " + G().SQLLower + "(transdesc)=:s");
    q.AssignParam(0, LowerCase(Value), "c");
    std::string found;
    bool any = false;
    {
        ScopeExit closeAfter([&q] { q.close(); });
        q.open();
        any = !q.isempty();
        if (any) found = q.Query()->FieldText(0);
    }
    if (any) Settransid(found);
}

void TDbCall::CreateObjects() {
    BuildObjects(nullptr);
}

void TDbCall::CreateObjects(const std::string& act, const std::string& transid, const std::string& fldlist,
                            const std::string& visibleDCs, const std::string& fglist,
                            const std::string& fillgriddc) {
    if (!sxml) throw Exception("A selectively loaded form needs its definition document.");
    if (transid.empty()) throw Exception(kNoForm);
    if (Parser) throw Exception("The transaction controller is already bound to form " + fTransid + ".");
    fTransid = transid;
    const TSelection selection{act, fldlist, visibleDCs, fglist, fillgriddc};
    BuildObjects(&selection);
}

void TDbCall::BuildObjects(const TSelection* selection) {
    TQoProvider& qop = *qoprovider;
    if (!Dbm) Dbm = qop.dbm;
    TGeneralFunctions& g = G();

    Parser = std::make_unique<TSorvoEVAL>(qoprovider);
    Parser->WorkOnStoreData = true;
    Parser->RegisterVar("recordid", 'n', "0");
    Parser->RegisterVar("username", 'c', g.username);

    if (selection) {
        // Only the listed fields, DCs and fill grids; any other field is loaded when first asked for.
        Struct = std::make_unique<TStructDef>(qop, fTransid, *sxml);
        Struct->Parser = Parser.get();
        Struct->CreateSelectedFlds(selection->act, fTransid, selection->fldlist, selection->visibleDCs,
                                   selection->fglist, selection->fillgriddc);
    } else if (sxml) {
        Struct = std::make_unique<TStructDef>(qop, fTransid, "", "", *sxml);
    } else if (TStructDefCache::Serves(qop)) {
        // A service host loads a stored form once per definition text and copies it for each call.
        Struct = TStructDefCache::Host().Definition(qop, fTransid);
    } else {
        Struct = std::make_unique<TStructDef>(qop, fTransid, "", "");
    }
    TStructDef& def = *Struct;

    StoreData = std::make_unique<TStoreData>(&def, fTransid);
    TStoreData& sd = *StoreData;
    PrepareStore(sd);
    Parser->RegisterVar("ApprovalNo", 'n', IntToStr(sd.ApprovalNo));
    Parser->SetStoreData(&sd);

    MainValidate = std::make_unique<TValidate>(qoprovider, Parser.get());
    Validate = MainValidate.get();
    TValidate& v = *Validate;
    TSorvoEVAL& p = *Parser;
    p.OnSetSequnce = [&v](const std::string& transid, const std::string& field, const std::string& prefix) {
        v.ChangeSequence(transid, field, prefix);
    };
    p.OnFireSQL = [&v](const std::string& sqlName, const std::string& sqlText) {
        v.OnFireSql(sqlName, sqlText);
    };
    p.OnSQLGet = [&v](const std::string& sqlName, const std::string& field, std::string& result) {
        v.SQLGETValue(sqlName, field, result);
    };
    p.OnFindRecord = [&v](const std::string& sqlName, const std::string& searchField, const std::string& val,
                          std::string& result) { v.OnFindRecord(sqlName, searchField, val, result); };
    p.OnRefreshField = [this](const std::string& field, int row) { return RefreshField(field, row); };
    p.OnGetSubTotal = [this](const std::string& field, int parent) { return DoGetSubTotal(field, parent); };
    p.OnGetSubDelimitedStr = [this](const std::string& field, const std::string& delimiter,
                                    const std::string& quoted, int parent) {
        return DoGetSubDelimitedStr(field, delimiter, quoted, parent);
    };
    p.OnGetSubValue = [this](const std::string& field, int row, int parent) {
        return DoGetSubValue(field, row, parent);
    };
    p.OnGetSubRow = [this](const std::string& field, const std::string& value, int parent) {
        return DoGetSubRow(field, value, parent);
    };
    p.OnCopyTrans = [this](double id) { CopyTrans(id); };
    p.OnNewTrans = [this] { NewTrans(); };
    p.OnRefreshFrame = [this](int frame) { RefreshFrame(frame); };
    v.SetStoreData(&sd);
    sd.RefreshAutoGen = [&v](TXDS& table, const std::string& field, const std::string& newValue) {
        return v.RefreshAutoGen(table, field, newValue);
    };
    v.sdef = &def;

    // A selective definition prepares the expressions of its fields as it loads them.
    if (!selection) PrepareFieldExpressions();

    FrameNames = def.framenames;
    TableNames = def.tables;
    LoadEventList();

    if (!selection && !def.tree.empty()) {
        TreeObj = std::make_unique<TTreeObj>();
        TreeObj->TreeTable = def.tree + "tree";
        TreeObj->TreeLink = def.tree + "treelink";
        TreeObj->qop = qoprovider;
        TreeObj->DBM = qop.dbm;
    }

    WorkFlow = std::make_unique<TWorkflowRuntime>(qoprovider);
    WorkFlow->Parser = Parser.get();
    if (def.WorkFlow || def.HasWorkFlow) WorkFlow->SetTransid(fTransid);
    sd.HasWorkFlow = WorkFlow->Active;
    WorkFlow->Schema = sd.CompanyName();

    QopImgPath = Parser->GetVarValue("QopImagePath");
    QopAttPath = Parser->GetVarValue("QopAttachmentPath");
    sd.QopImagePath = QopImgPath;
    ConnectLoadAndWorkflowEvents();
}

void TDbCall::PrepareStore(TStoreData& sd) {
    TGeneralFunctions& g = G();
    TStructDef& def = *Struct;
    sd.SetTrackChanges(def.track);
    sd.TrackFieldsList = &def.TrackFieldsList;
    sd.ControlField = def.savecontrol;
    sd.DeleteControl = def.delcontrol;
    sd.OptionName = OptionName;
    sd.UserName = Parser->GetVarValue("UserName");
    if (sd.UserName.empty()) sd.UserName = g.username;
    sd.SetPrimaryTableName(def.PrimaryTable);
    sd.SetCompanyName(def.SchemaName);
    sd.ImgPath = g.StartPath + "\\";
    sd.Setsiteno(g.SiteNo);
    sd.Parser = Parser.get();
}

void TDbCall::LogError(const std::string& where, const std::string& message) const {
    if (!qoprovider || !Dbm || !Dbm->gf || !Dbm->gf->DoDebug) return;
    Dbm->gf->DoDebug->Log(Dbm->gf->Qop_logstr + "\\uDbcall\\" + where + " - " + message);
}

void TDbCall::PrepareFieldExpressions() {
    TSorvoEVAL& p = *Parser;
    for (const auto& f : Struct->flds) {
        const bool numeric = !f->DataType.empty() && (f->DataType[0] == 'n' || f->DataType[0] == 'N');
        if (numeric) p.RegisterVar(f->FieldName, 'n', "0");
        if (!f->cexp.empty()) {
            if (!numeric) p.RegisterVar(f->FieldName, f->DataType.empty() ? 'c' : f->DataType[0], "");
            f->Exprn = p.PrepareOwned(f->cexp, "Expression of field " + f->FieldName);
        }
        // an expression that cannot be prepared fails every evaluation of it with its field named
        if (!f->cvalexp.empty())
            f->ValExprn = p.PrepareOwned(f->cvalexp, "Validation of field " + f->FieldName);
        if (f->qoRule_ValExprn == -1 && !f->QoRule_cvalexp.empty())
            f->qoRule_ValExprn =
                p.PrepareOwned(f->QoRule_cvalexp, "Rule validation of field " + f->FieldName);
        if (f->qoRule_ValOnSave_ValExprn == -1 && !f->QoRule_ValOnSave_cvalexp.empty())
            f->qoRule_ValOnSave_ValExprn = p.PrepareOwned(f->QoRule_ValOnSave_cvalexp,
                                                          "Rule validation on save of field " + f->FieldName);
    }
}

void TDbCall::CreateMapObjects() {
    if (MDMap) return;
    if (!StoreData) throw Exception(kNoForm);
    MDMap = std::make_unique<TMDMap>();
    MDMap->LoadDef(Struct.get());
    StoreData->MDMap = MDMap.get();
    MDMap->WorkFlow.clear();
    MDMap->SetInitOld = true;
    MDMap->HasWorkFlow = WorkFlow && WorkFlow->Active;
    CreateLinkObject();
}

void TDbCall::Clear() {
    StoreData->ClearFieldList();
    StoreData->NoAutoGenStr.clear();
    if (MDMap) MDMap->ClearDataList();
    maxrows.Clear();
    NewMaxRows.Clear();
    fnames.Clear();
}

TXDS& TDbCall::Lookup() {
    if (!WorkQuery) WorkQuery = Dbm->GetXDS(nullptr);
    WorkQuery->close();
    WorkQuery->SetSqlText("");
    return *WorkQuery;
}

bool TDbCall::LookupFirst(const std::string& sql, std::string& value) {
    TXDS& q = Lookup();
    q.SetSqlText(sql);
    ScopeExit closeAfter([&q] { q.close(); });
    q.open();
    const bool any = !q.isempty();
    if (any) value = q.Query()->FieldText(0);
    return any;
}

std::string TDbCall::SchemaPrefix() const {
    const std::string& c = StoreData->CompanyName();
    return c.empty() ? std::string() : c + ".";
}

bool TDbCall::IsFound(const std::string& SearchField) {
    if (SearchField.empty()) return false;
    const std::string value = StoreData->GetFieldValue(SearchField, 1);
    const std::string& t = StoreData->PrimaryTableName();
    std::string v;
    return LookupFirst("select " + CheckedName(SearchField) + " from " + CheckedName(t) + " where " +
                           SearchField + "=" + QuotedStr(value),
                       v);
}

double TDbCall::GetRecordId(const std::string& SearchField, const std::string& SearchValue,
                            const std::string& FieldTypes) {
    return GetRecordId(SearchField, SplitString(SearchValue, "~"), FieldTypes);
}

double TDbCall::GetRecordId(const std::string& SearchField, const std::vector<std::string>& values,
                            const std::string& FieldTypes) {
    if (SearchField.empty()) return 0;
    TGeneralFunctions& g = G();
    const std::string& t = CheckedName(StoreData->PrimaryTableName());
    std::string sql = "select " + t + "id from " + SchemaPrefix() + t + " where ";
    const std::vector<std::string> names = SplitString(SearchField, ",");
    for (size_t n = 0; n < names.size(); ++n) {
        const std::string name = names[n];
        if (name.empty()) break;
        const std::string value = n < values.size() ? values[n] : std::string();
        const char kind = n < FieldTypes.size() ? FieldTypes[n] : ' ';
        std::string literal;
        if (kind == 'c')
            literal = QuotedStr(value);
        else if (kind == 'd')
            literal =
                StringReplace(g.DbDateString, ":value", g.ConvertToDBDateTime(g.dbase, StrToDateTime(value)));
        else
            literal = FloatToStr(StrToFloat(value));
        if (n > 0) sql += " and ";
        sql += CheckedName(name) + "=" + literal;
    }
    Trace("Get Record id sql : " + sql);
    std::string v;
    return LookupFirst(sql, v) && !v.empty() ? StrToFloat(v) : 0;
}

double TDbCall::GetRecordId(const std::string& FieldName, const std::string& FieldValue) {
    if (FieldName.empty()) return 0;
    const std::string& t = CheckedName(StoreData->PrimaryTableName());
    const std::string sql = "select " + t + "id from " + SchemaPrefix() + t + " where " +
                            CheckedName(FieldName) + " = " + QuotedStr(FieldValue);
    Trace("Get Record id sql : " + sql);
    std::string v;
    return LookupFirst(sql, v) && !v.empty() ? StrToFloat(v) : 0;
}

void TDbCall::LockRecordRow(double RecId) {
    if (RecId <= 0) return;
    TGeneralFunctions& g = G();
    const std::string& t = CheckedName(StoreData->PrimaryTableName());
    const std::string from = "select " + t + "id from " + SchemaPrefix() + t;
    const std::string cond = " where " + t + "id = " + RecordIdText(RecId);
    const std::string sql =
        SqlDialect(g.dbase) == "ms sql" ? from + " " + g.forupdate + cond : from + cond + g.forupdate;
    Trace("Locking record row : " + sql);
    std::string v;
    LookupFirst(sql, v);
}

bool TDbCall::IsRecFound(double RecId) {
    if (RecId == 0) return false;
    const std::string& t = CheckedName(StoreData->PrimaryTableName());
    std::string v;
    return LookupFirst("select " + t + "id" + " from " + SchemaPrefix() + t + " where " + t + "id" + "=" +
                           RecordIdText(RecId),
                       v);
}

std::string TDbCall::SDEvaluateExpr(const std::string& sExpression) {
    std::string result;
    Trace("SDEvaluateExpr starts...");
    if (Parser) {
        Trace("Evaluating Expression :" + sExpression);
        Parser->Evaluate(sExpression);
        result = Parser->Value();
        Trace("Result of Expression :" + result);
    } else {
        Trace("dbcall/Parser is not assigned.");
    }
    Trace("SDEvaluateExpr ends.");
    return result;
}

void TDbCall::SDRegVarToParser(const std::string& pVarname, const std::string& pVarDType,
                               const std::string& pVarValue) {
    Trace("SDRegVarToParser starts...");
    if (Parser) {
        Trace("Variablename :" + pVarname);
        Trace("Variablevalue :" + pVarValue);
        Parser->RegisterVar(pVarname, pVarDType.empty() ? 'c' : pVarDType[0], pVarValue);
    } else {
        Trace("dbcall/Parser is not assigned.");
    }
    Trace("SDRegVarToParser ends.");
}
