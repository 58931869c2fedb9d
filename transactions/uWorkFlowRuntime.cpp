// The workflow run time: its state, the choice of the workflow that applies to a record, the props of a
// workflow, the options after final approval and the shared helpers of the other areas.
#include "transactions/uWorkFlowRuntime.h"

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/FormulaTruth.h"
#include "formula/USorvoEVAL.h"
#include "foundation/DbKinds.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Concat.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uWorkFlow.h"

using namespace platform;

namespace {

// Reverses the entity escapes a selection-script line may still carry, each step on the result of the
// one before.
std::string UnescapeScriptLine(std::string s) {
    static const std::pair<const char*, const char*> steps[] = {
        {"&gt;", ">"}, {"&lt;", "<"}, {"&amp;", "&"}, {"&apos;", "'"}, {"&quot;", "\""}};
    for (const auto& [from, to] : steps) s = StringReplace(s, from, to, rfReplaceAll);
    return s;
}

}  // namespace

TWorkflowRuntime::TWorkflowRuntime(TQoProvider* Qop) : Qopro(Qop) {
    TDBManager& dbm = *Qopro->dbm;
    WorkQry = dbm.GetXDS(nullptr);
    Work1 = dbm.GetXDS(nullptr);
    Work2 = dbm.GetXDS(nullptr);
    dWork = dbm.GetXDS(nullptr);
    wmxds = dbm.GetXDS(nullptr);
    // The work datasets read straight through the driver, where every parameter of a statement is bound
    // by its position, also when a name occurs twice.
    TGeneralFunctions& g = G();
    FUsername = g.username;
    FUsergroup = g.usergroup;
    workobj = std::make_unique<TWorkflow>(Qop);
    if (!g.LocalProps.IsNull()) unode = g.LocalProps.FindNode("unamesql");
}

TWorkflowRuntime::~TWorkflowRuntime() {
    for (TXDS* d : {WorkQry.get(), Work1.get(), Work2.get(), dWork.get(), wmxds.get()})
        if (d) d->close();
}

bool TWorkflowRuntime::InCommaList(const std::string& item, const std::string& list) {
    return Concat(",", LowerCase(list), ",").find(Concat(",", LowerCase(item), ",")) != std::string::npos;
}

bool TWorkflowRuntime::ListHas(const TStringList& l, const std::string& name) {
    for (int i = 0; i < l.Count(); ++i)
        if (SameText(Trim(l[i]), name)) return true;
    return false;
}

TGeneralFunctions& TWorkflowRuntime::G() const {
    return *Qopro->dbm->gf;
}

std::string TWorkflowRuntime::Quoted(const std::string& s) const {
    return QuotedStr(s);
}

std::string TWorkflowRuntime::Lower() const {
    return G().SQLLower;
}

std::string TWorkflowRuntime::DbKind() const {
    return SqlDialect(Qopro->dbm->Connection->DbType);
}

void TWorkflowRuntime::Trace(const std::string& s) const {
    if (G().DoDebug && G().DoDebug->Msg) G().DoDebug->Msg(s);
}

std::string TWorkflowRuntime::ParserValue(const std::string& name) const {
    return Parser ? Parser->GetVarValue(name) : std::string();
}

void TWorkflowRuntime::RegisterLevelVars() {
    if (!Parser) return;
    Parser->RegisterVar("WF_Applevel", 'n', IntToStr(Wapplevel));
    Parser->RegisterVar("WF_Status", 'c', LowerCase(WAppDesc));
}

TDateTime TWorkflowRuntime::ServerDate() {
    TGeneralFunctions& g = G();
    if (g.RemoteLogin) {
        const std::string text = Qopro->RemoteServerDateTime().substr(0, 10);
        TDateTime d = 0;
        if (TryStrToDate(text, d, g.ShortDateFormat)) return d;
    }
    return Qopro->dbm->GetServerDateTime();
}

void TWorkflowRuntime::BindServerDate(TXDS& ds, const std::string& param) {
    const std::string today = DateTimeToStr(ServerDate(), G().ShortDateFormat);
    TStringList& names = ds.GetParamNames();
    for (int i = 0; i < names.Count(); ++i)
        if (SameText(names[i], param)) ds.AssignParam(i, today, "d");
}

std::string TWorkflowRuntime::RecIdSql(const std::string& recordid) const {
    const std::string t = Trim(recordid);
    return FloatToStr(StrToFloat(t, FixedFormatSettings()));
}

std::unique_ptr<TXDS> TWorkflowRuntime::NewXDS() {
    return Qopro->dbm->GetXDS(nullptr);
}

// ---------------------------------------------------------------------------------------------------
// Memos

namespace {

TXMLDocument ParseMemo(const std::string& text) {
    if (Trim(text).empty()) return TXMLDocument::FromXML("<root></root>");
    return TXMLDocument::FromXML(text);
}

std::string ReadMemoText(TDBManager& dbm, const std::string& column, const std::string& table,
                         const std::string& where, const std::string& values, const std::string& types) {
    TStringStream stm;
    dbm.ReadMemo(column, table, where, values, types, stm);
    return stm.DataString();
}

}  // namespace

bool TWorkflowRuntime::LoadWorkflowProps(const std::string& wkid) {
    const std::string text = ReadMemoText(*Qopro->dbm, "props", "QoWorkflow", "name = :name", wkid, "c");
    if (Trim(text).empty()) {
        wfXML = TXMLDocument::FromXML("<root></root>");
        Trace("Data is not available for workflow " + wkid);
        return false;
    }
    wfXML = ParseMemo(text);
    LoadMailSettings(wkid);
    return true;
}

TXMLDocument TWorkflowRuntime::GetPropsXML(const std::string& transid, const std::string& recordid,
                                           const std::string&) {
    Wtransid = transid;
    Wrecordid = recordid;
    wfXML = ParseMemo(ReadMemoText(*Qopro->dbm, "props", "QoWorkflow", "name = :name", Wwkid, "c"));
    return *wfXML;
}

TXMLDocument TWorkflowRuntime::GetConditionXML(const std::string& transid) {
    WorkQry->close();
    WorkQry->SetSqlText(
        "select b.transid,b.wkid,a.CAPTION from QoAttachWorkflow b, QoWorkflow a where "
        "b.WKID=a.name and " +
        Lower() + "(transid)=" + Quoted(LowerCase(transid)));
    WorkQry->open();
    Wwkid = WorkQry->isempty() ? std::string() : WorkQry->fieldbyname("wkid").AsString();
    WorkQry->close();
    const std::string text = ReadMemoText(*Qopro->dbm, "wf_condition", "QoAttachWorkflow",
                                          Lower() + "(transid)= :tid and wkid = :wkid",
                                          LowerCase(Wtransid) + "~@#~" + Wwkid, "cc");
    return ParseMemo(text);
}

int TWorkflowRuntime::GetWorkMaxLevel(const std::string&) {
    if (!wfXML || wfXML->IsEmpty()) return StrToInt("");
    return StrToInt(wfXML->DocumentElement().Attribute("maxlevel"));
}

// ---------------------------------------------------------------------------------------------------
// Workflow of a structure and of a record

void TWorkflowRuntime::SetTransid(const std::string& transid) {
    WorkQry->close();
    WorkQry->SetSqlText("select * from QoAttachWorkflow where " + Lower() +
                        "(transid) = " + Quoted(LowerCase(transid)));
    WorkQry->open();
    if (!WorkQry->isempty()) Active = true;
    WorkQry->close();
    Ftransid = transid;
    if (Parser) {
        Parser->RegisterVar("WF_Applevel", 'n', "0");
        Parser->RegisterVar("WF_Status", 'c', "");
        Parser->RegisterVar("WF_MaxLevel", 'n', "0");
    }
    AppStatus.clear();
    if (Active) {
        std::unique_ptr<TStringList> ids = workobj->GetUserIdentity();
        slUserId.Clear();
        if (ids) slUserId.Assign(*ids);
    }
}

bool TWorkflowRuntime::SelectWorkflow(const std::string& transid) {
    bool result = false;
    Work1->close();
    const std::string cond = Lower() + "(transid)=" + Quoted(LowerCase(transid));
    if (DbKind() == "ms sql")
        Work1->SetSqlText(
            "select wkid, cast(wf_condition as text) as wf_condition from QoAttachWorkflow where " + cond);
    else
        Work1->SetSqlText("select wkid,wf_condition from QoAttachWorkflow where " + cond);
    Work1->open();
    for (Work1->first(); !Work1->eof(); Work1->next()) {
        const std::string wkid = Work1->fieldbyname("wkid").AsString();
        const std::string condition = Work1->fieldbyname("wf_condition").AsString();
        if (Trim(condition).empty() && !wkid.empty()) {
            if (Wwkid != wkid) wfXML.reset();
            Wwkid = wkid;
            result = true;
            break;
        }
        if (!wkid.empty()) {
            bool ok = false;
            try {
                // A comparison answers "1", a flag or IIF of {T} answers "T": both qualify.
                ok = Parser && Parser->Evaluate(condition) && IsFormulaTrue(Parser->Value());
            } catch (const EExpressionError&) {
                throw;  // a condition the formula language cannot read decides nothing
            } catch (const std::exception&) {
                ok = false;  // an expression error leaves the value false
            }
            if (ok) {
                if (Wwkid != wkid) wfXML.reset();
                Wwkid = wkid;
                result = true;
                break;
            }
            continue;
        }
        // A selection script names the workflow through the variable qopworkflow.
        const TXMLDocument script =
            ParseMemo(ReadMemoText(*Qopro->dbm, "wf_condition", "QoAttachWorkflow",
                                   Lower() + "(transid) = :transid", LowerCase(Ftransid), "c"));
        const TXMLNode root = script.DocumentElement();
        if (root.IsNull() || root.ChildCount() == 0) continue;
        const TXMLNode first = root.Child(0);
        TStringList lines;
        for (int i = 0; i < first.ChildCount(); ++i)
            lines.Add(UnescapeScriptLine(first.Child(i).NodeValue()));
        if (!Parser) continue;
        {
            Restore<TStringList*> useLines(Parser->ExprSet, &lines);
            Parser->EvalExprSet(0);
        }
        const std::string caption = Parser->GetVarValue("qopworkflow");
        if (caption.empty()) continue;
        const std::string name = GetWorkflowNameByCaption(caption);
        if (!name.empty()) {
            if (Wwkid != name) wfXML.reset();
            Wwkid = name;
            result = true;
            break;
        }
    }
    Work1->close();
    return result;
}

std::string TWorkflowRuntime::GetWorkflowNameByCaption(const std::string& caption) {
    std::unique_ptr<TXDS> q = NewXDS();
    q->SetSqlText("select name from qoworkflow where " + Lower() +
                  "(caption) = " + Quoted(LowerCase(caption)));
    q->open();
    return q->isempty() ? std::string() : q->fieldbyname("name").AsString();
}

void TWorkflowRuntime::CheckOptionsAfterApproval(const std::string& transid, const std::string& wkid) {
    Work1->close();
    Work1->SetSqlText("select wf_cancel,wf_edit,wf_reapproval from QoAttachWorkflow where " + Lower() +
                      "(transid) =" + Quoted(LowerCase(transid)) + " and wkid = " + Quoted(wkid));
    Work1->open();
    if (Work1->isempty()) {
        AllowCancel = AllowEdit = AllowReApprove = false;
    } else {
        AllowCancel = LowerCase(Work1->fieldbyname("wf_cancel").AsString()) == "t";
        AllowEdit = LowerCase(Work1->fieldbyname("wf_edit").AsString()) == "t";
        AllowReApprove = LowerCase(Work1->fieldbyname("wf_reapproval").AsString()) == "t";
    }
    Work1->close();
}

void TWorkflowRuntime::ResetRunState() {
    if (Parser) {
        Parser->RegisterVar("ToSaveTrans", 'c', "False");
        Parser->RegisterVar("WF_Applevel", 'n', "0");
        Parser->RegisterVar("WF_Status", 'c', "");
        Parser->RegisterVar("WF_MaxLevel", 'n', "0");
    }
    AutoLevel.clear();
    AutoComments.clear();
    AutoInt.clear();
    WRoles.clear();
    AppStatus.clear();
    ToBeSaved = OrphanEntry = AutoForwarded = LevelSkipped = false;
    LastNo = 0;
    AutoforwardedLevel = -1;
}

void TWorkflowRuntime::ReadIdentification(const TXMLNode& levelNode) {
    identifylist.Clear();
    if (levelNode.IsNull()) return;
    const TXMLNode n = levelNode.FindNode("identification");
    if (n.IsNull()) return;
    const std::string list = n.Text();
    for (int i = 1;; ++i) {
        const std::string item = G().GetNthString(list, i);
        if (item.empty()) break;
        identifylist.Add(item);
    }
}

void TWorkflowRuntime::SetDefaultActions() {
    WActList.Clear();
    WActList.Add("approve");
    WActList.Add("reject");
}

std::string TWorkflowRuntime::SaveTrans() {
    ToBeSaved = true;
    return "";
}
