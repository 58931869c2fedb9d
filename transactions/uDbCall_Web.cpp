// The transaction controller's web load and approval bar, and its workflow and load hooks.
#include "transactions/uDbCall.h"

#include <memory>

#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

const char* TrueFalse(bool b) {
    return b ? "true" : "false";
}

}  // namespace

void TDbCall::SetRowMarkers() {
    maxrows.Clear();
    NewMaxRows.Clear();
    fnames.Clear();
    const std::string grids = LowerCase(Trim(Struct->gridstring));
    for (size_t i = 0; i < grids.size(); ++i) {
        const bool grid = grids[i] == 't';
        maxrows.Add(grid ? IntToStr(StoreData->GetRowCount(static_cast<int>(i) + 1)) : "*");
        NewMaxRows.Add(grid ? "0" : "*");
    }
}

void TDbCall::BuildApprovalBar(bool load) {
    TWorkflowRuntime& wf = *WorkFlow;
    Trace("Assigned approval bar");
    if (!ApprovalNode) ApprovalNode = approvalDoc.CreateElement("approval");
    if (load && StoreData->Cancelled) {
        wf.StrStatus.clear();
        wf.WActList.Clear();
    }
    const TStringList& actions = wf.WActList;
    Trace("Before Constructing WActList");
    Trace("Value:" + IntToStr(actions.Count()));
    std::string btn;
    static const std::pair<const char*, const char*> codes[] = {
        {"approve", "a"}, {"reject", "r"}, {"return", "t"}, {"review", "v"}};
    for (int i = 0; i < actions.Count(); ++i) {
        Trace("ApprovalNode : " + actions[i]);
        const std::string name = LowerCase(Trim(actions[i]));
        for (const auto& [action, code] : codes)
            if (name == action) btn += std::string(code) + "~";
    }
    TXMLNode& n = ApprovalNode;
    n.SetAttribute("btn", btn);
    n.SetAttribute("status", wf.StrStatus);
    n.SetAttribute("appstatus", wf.AppStatus);
    n.SetAttribute("lno", IntToStr(wf.Wapplevel));
    n.SetAttribute("elno", IntToStr(wf.EnblAppLevel));
    if (load) n.SetAttribute("dlgusr", TrueFalse(wf.ProcessForDelegatedUser));
    n.SetAttribute("allowedit", TrueFalse(wf.AllowEdit));
    n.SetAttribute("allowcancel", TrueFalse(wf.AllowCancel));
    const bool approvedLocked = LowerCase(wf.AppStatus) == "approved" && !wf.AllowEdit;
    n.SetAttribute("readonlyform", TrueFalse(approvedLocked || !wf.EnabledTrans));
    Trace("ApprovalNode : " + n.Xml());
}

void TDbCall::LoadDataForWeb(double ModifyRecordId) {
    TStoreData& sd = *StoreData;
    const std::string id = RecordIdText(ModifyRecordId);
    StartLoad(ModifyRecordId, FloatToStr(ModifyRecordId));
    // Nothing left pending in the maps from the record held before carries over to this one.
    if (MDMap) MDMap->ClearDataList();
    sd.LoadTransForWeb(ModifyRecordId);
    Parser->RegisterVar("ChildDoc", 'c', sd.ChildDoc);
    Parser->RegisterVar("recordid", 'n', id);
    Validate->Loading = true;
    FinishLoad(id, dataval);
}

bool TDbCall::EnableApprovalBar(double ModifyRecordId) {
    const bool bar = WorkFlow->EnableToolbar(fTransid, RecordIdText(ModifyRecordId), Struct->PrimaryTable);
    Trace("Assigning approval bar");
    if (bar) BuildApprovalBar(false);
    return bar;
}

void TDbCall::RegWFFields() {
    if (!Struct->GetField("Qop_WorkFlowFields")) return;
    TGeneralFunctions& g = G();
    const std::string list = StoreData->GetFieldValue("Qop_WorkFlowFields", 1);
    for (int i = 1;; ++i) {
        const std::string item = g.GetNthString(list, i);
        if (item.empty()) break;
        const size_t eq = item.find('=');
        if (eq == std::string::npos) continue;
        const std::string var = Trim(item.substr(0, eq)), field = Trim(item.substr(eq + 1));
        if (var.empty() || field.empty()) continue;
        const pFld f = Struct->GetField(field);
        if (!f) continue;
        Parser->RegisterVar(var, f->DataType.empty() ? 'c' : f->DataType[0],
                            StoreData->GetFieldValue(field, 1));
    }
}

void TDbCall::DoWorkFlowAction() {
    const std::string& status = WorkFlow->AppStatus;
    Trace("Workflow status : " + status);
    struct Rule {
        const char* status;
        const char* word;  // for the posting maps; null leaves them as they are
        const char* event;
    };
    static const Rule rules[] = {
        {"Approved", "approve", "On Approve"}, {"Created", nullptr, "On Create"},
        {"Modified", nullptr, "On Create"},    {"Approve", nullptr, "On Every Approve"},
        {"Rejected", "reject", "On Reject"},   {"Return", nullptr, "On Return"}};
    for (const Rule& r : rules) {
        if (status != r.status) continue;
        if (r.word) {
            if (ProvideLink) ProvideLink->WorkFlow = r.word;
            if (MDMap) MDMap->WorkFlow = r.word;
        }
        ExecuteEventAction(r.event, "");
        return;
    }
}

void TDbCall::DoFillOnLoad(const std::string& SQLText) {
    Trace("Executing FillOnLoad");
    std::unique_ptr<TXDS> q(Dbm->GetXDS(nullptr));
    ScopeExit closeAfter([&q] { q->close(); });
    q->setbuffered(true);
    SetStatement(*q, SQLText);
    Validate->DynamicSQL = SQLText;
    Validate->QueryOpen(*q, 1);
    if (!q->Active()) {
        // Parameters the validator left unbound take the parser variables of their names.
        TStringList& names = q->GetParamNames();
        for (int i = 0; i < names.Count(); ++i) {
            const std::string value = Parser->GetVarValue(names[i]);
            q->AssignParam(i, value, Parser->LastVarType());
        }
        q->open();
    }
    if (!q->isempty()) {
        const std::vector<std::string> columns = q->Fields();
        int row = 1;
        for (q->first(); !q->eof(); q->next(), ++row)
            for (const std::string& c : columns) {
                StoreData->SubmitValue(c, row, q->fieldbyname(c).AsString(), "", 0, 0, 0);
                if (row == 1) Validate->FillOnLoadFlds.Add(c);
            }
    }
    Trace("FillOnLoad completed");
}

void TDbCall::ConnectLoadAndWorkflowEvents() {
    WorkFlow->WorkFlowAction = [this] { DoWorkFlowAction(); };
    Parser->OnFillOnLoad = [this](const std::string& sql) { DoFillOnLoad(sql); };
    Parser->OnDoFillGrid = [this](const std::string& name) { DoFillgrid(name); };
    Parser->OnInitGrid = [this](int frame) { InitGrid(frame); };
    Validate->ExecuteFillGrid = [this](int frame) { DoExecuteFillGrid(frame); };
}
