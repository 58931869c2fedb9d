// The transaction controller's approval bar, workflow event hook and workflow variables without a server,
// with a scripted workflow run time in place of the inactive one.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/transactions/StoreTestSupport.h"
#include "transactions/uDbCall.h"

namespace {

using storetest::Session;

// An active workflow whose toolbar state the case sets.
struct ScriptedWorkflow : TWorkflowRuntime {
    using TWorkflowRuntime::TWorkflowRuntime;
    bool enable = true;
    bool EnableToolbar(const std::string&, const std::string&, const std::string&) override { return enable; }
};

struct Bound {
    explicit Bound(Session& s, const std::string& xml = storetest::Form())
        : doc(platform::TXMLDocument::FromXML(xml)) {
        call.Dbm = s.dbm.get();
        call.qoprovider = s.provider.get();
        call.sxml = &doc;
        call.Settransid("sinv");
        auto w = std::make_unique<ScriptedWorkflow>(s.provider.get());
        wf = w.get();
        call.WorkFlow = std::move(w);
        call.WorkFlow->WorkFlowAction = [this] { call.DoWorkFlowAction(); };
    }
    platform::TXMLDocument doc;
    TDbCall call;
    ScriptedWorkflow* wf = nullptr;
};

TEST(DbCallApprovalBar, AttributesAndActionCodes) {
    Session s;
    Bound b(s);
    TDbCall& call = b.call;
    b.wf->enable = false;
    EXPECT_FALSE(call.EnableApprovalBar(5));
    EXPECT_FALSE(call.ApprovalNode);  // no workflow ever active: no bar

    struct Case {
        std::string actions, appstatus;
        bool allowEdit, enabled;
        std::string btn, readonly;
    };
    const std::vector<Case> cases = {
        {"Approve,Reject,Forward", "Pending", false, true, "a~r~", "false"},
        {"Approve,Forward,Review", "Pending", false, false, "a~v~", "true"},
        {"return,REVIEW", "Return", false, true, "t~v~", "false"},
        {"", "Approved", false, true, "", "true"},  // approved without edit: read only
        {"", "approved", true, false, "", "true"},  // approved with edit: from EnabledTrans
        {"", "Approved", true, true, "", "false"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.actions + "/" + k.appstatus);
        b.wf->enable = true;
        b.wf->WActList.SetCommaText(k.actions);
        b.wf->AppStatus = k.appstatus;
        b.wf->StrStatus = "Level 2 pending";
        b.wf->Wapplevel = 2;
        b.wf->EnblAppLevel = 3;
        b.wf->AllowEdit = k.allowEdit;
        b.wf->AllowCancel = true;
        b.wf->EnabledTrans = k.enabled;
        ASSERT_TRUE(call.EnableApprovalBar(5));
        EXPECT_EQ(call.ApprovalNode.Xml(),
                  "<approval btn=\"" + k.btn + "\" status=\"Level 2 pending\" appstatus=\"" + k.appstatus +
                      "\" lno=\"2\" elno=\"3\" allowedit=\"" + (k.allowEdit ? "true" : "false") +
                      "\" allowcancel=\"true\" readonlyform=\"" + k.readonly + "\"/>");
    }
}

TEST(DbCallApprovalBar, StatusWordsGoToThePostingMaps) {
    Session s;
    Bound b(s);
    TDbCall& call = b.call;
    call.CreateMapObjects();
    struct Case {
        std::string status, word;
    };
    // Only the exact words change the posting maps' word; the others leave the last one.
    const std::vector<Case> cases = {{"Approved", "approve"}, {"Created", "approve"}, {"Rejected", "reject"},
                                     {"Modified", "reject"},  {"Approve", "reject"},  {"Return", "reject"},
                                     {"approved", "reject"},  {"Approved", "approve"}};
    for (const Case& k : cases) {
        b.wf->AppStatus = k.status;
        call.WorkFlow->WorkFlowAction();
        EXPECT_EQ(call.MDMap->WorkFlow, k.word) << k.status;
        EXPECT_EQ(call.ProvideLink->WorkFlow, k.word) << k.status;
    }
    EXPECT_NE(std::find(s.trace.begin(), s.trace.end(), "Workflow status : approved"), s.trace.end());
}

TEST(DbCallApprovalBar, WorkflowVariablesFromTheirField) {
    Session s;
    std::string xml = storetest::Form();
    xml.replace(
        xml.find("</root>"), 7,
        "<Qop_WorkFlowFields cat=\"field\" dcno=\"1\"><a1>Qop_WorkFlowFields</a1><a2>W</a2><a3>Character</a3>"
        "<a4>200</a4><a5>0</a5><a6>Accept</a6><a7/><a12>True</a12></Qop_WorkFlowFields></root>");
    Bound b(s, xml);
    TDbCall& call = b.call;
    call.SubmitValue("docno", "D7", "", 0, 0, 0);
    call.SubmitValue("amount", "12.5", "", 0, 0, 0);
    struct Case {
        std::string list, v1, v2;
    };
    const std::vector<Case> cases = {
        {" v1 = docno ,, v2=amount", "D7", ""},        // the walk stops at the empty item
        {"v1=docno,nothing,v2=amount", "D7", "12.5"},  // an item without "=" is skipped
        {"v1=nosuch,=docno,v2=", "", ""},
    };
    for (const Case& k : cases) {
        call.Parser->RegisterVar("v1", 'c', "");
        call.Parser->RegisterVar("v2", 'c', "");
        call.StoreData->SubmitValue("Qop_WorkFlowFields", 1, k.list, "", 0, 0, 0);
        call.RegWFFields();
        EXPECT_EQ(call.Parser->GetVarValue("v1"), k.v1) << k.list;
        EXPECT_EQ(call.Parser->GetVarValue("v2"), k.v2) << k.list;
    }
}

}  // namespace
