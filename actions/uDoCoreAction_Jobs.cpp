// The scheduled jobs of the action engine: overdue workflow tasks, queued bulk approvals and queued mails,
// each walked one row at a time inside its own error boundary, and the per-run cache of form objects the
// mail and report jobs load records into.
#include "actions/uDoCoreAction.h"

#include "actions/JobsSql.h"
#include "data/uDBManager.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uDbCall.h"
#include "transactions/uStoreData.h"
#include "transactions/uValidate.h"
#include "transactions/uWorkFlowRuntime.h"

using namespace platform;

TDbObj::TDbObj() = default;
TDbObj::~TDbObj() = default;

namespace {

// A new buffered dataset of the session.
std::unique_ptr<TXDS> BufferedDataset(TQoProvider& qop) {
    std::unique_ptr<TXDS> d(qop.dbm->GetXDS(nullptr));
    d->setbuffered(true);
    return d;
}

// Runs a statement with its parameters, each bound whole (value, type letter).
void ExecBound(TQoProvider& qop, const char* sql,
               std::initializer_list<std::pair<std::string, const char*>> params) {
    std::unique_ptr<TXDS> d(qop.dbm->GetXDS(nullptr));
    d->SetSqlText(sql);
    int i = 0;
    for (const auto& [value, type] : params) d->AssignParam(i++, value, type);
    d->execsql();
}

int IntColumn(TXDS& d, const char* name) {
    return StrToIntDef(Trim(d.fieldbyname(name).AsString()), 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// The form objects of a job run

std::unique_ptr<TDbObj> NewDbObj(TQoProvider& qop, const std::string& transid) {
    auto o = std::make_unique<TDbObj>();
    o->sdef = std::make_unique<TStructDef>(qop, transid, "", "");
    o->sd = std::make_unique<TStoreData>(o->sdef.get(), transid);
    o->val = std::make_unique<TValidate>(&qop);
    o->parser = std::make_unique<TSorvoEVAL>(&qop);
    TValidate& v = *o->val;
    // The entry's parser does what the validator's own would have done.
    o->parser->OnSetSequnce = [&v](const std::string& transid, const std::string& field,
                                   const std::string& prefix) { v.ChangeSequence(transid, field, prefix); };
    v.UseParser(o->parser.get());
    v.sdef = o->sdef.get();
    v.SetStoreData(o->sd.get());
    o->parser->SetStoreData(o->sd.get());
    o->name = transid;
    return o;
}

pDbObj TDoCoreAction::GetDbObj(const std::string& transid) {
    for (const auto& o : DbObjs)
        if (o->name == transid) return o.get();
    DbObjs.push_back(NewDbObj(*qop, transid));
    return DbObjs.back().get();
}

void TDoCoreAction::LoadFormRecord() {
    stype = "tstructs";
    sName = Trim(cxds->fieldbyname("transid").AsString());
    RecId = Trim(cxds->fieldbyname("recordid").AsString());
    Dbobj = GetDbObj(sName);
    Dbobj->sd->LoadTrans(StrToFloat(RecId));
    Dbobj->val->FillAndValidate(false);
    CoreParser = Dbobj->parser.get();
    StoreData = Dbobj->sd.get();
}

void TDoCoreAction::FreeDbObjs() {
    for (const auto& o : DbObjs) {
        if (StoreData == o->sd.get()) StoreData = nullptr;
        if (CoreParser == o->parser.get()) CoreParser = ownParser_.get();
    }
    Dbobj = nullptr;
    DbObjs.clear();
}

// ---------------------------------------------------------------------------------------------------
// Approval jobs

void TDoCoreAction::ActOnOverDue(const std::string& Transid) {
    Error_msg.clear();
    Trace("ActOnOverDue begins");
    WalkApprovalQueue(jobsql::OverdueTasks(DbKind(), Transid), {"recid", "dueact", "towhom"}, false);
}

void TDoCoreAction::BulkApprove() {
    Error_msg.clear();
    Trace("BulkApprove begins");
    WalkApprovalQueue(jobsql::PendingApprovals, {"recordid", "ActNo", "PendingWith"}, true);
}

void TDoCoreAction::WalkApprovalQueue(const std::string& sql, const ApprovalColumns& columns, bool bulk) {
    std::unique_ptr<TXDS> d = BufferedDataset(*qop);
    SetStatement(*d, sql);
    d->open();
    std::unique_ptr<TDbCall> call;
    std::string callForm;
    for (d->first(); !d->eof(); d->next()) {
        // Copied one by one: every column is read through the dataset's one field object.
        const std::string form = d->fieldbyname("sname").AsString();
        const double recordid = StrToFloat(Trim(d->fieldbyname(columns.recordid).AsString()));
        const int code = IntColumn(*d, columns.code);
        const std::string user = d->fieldbyname(columns.user).AsString();
        const int level = IntColumn(*d, "app_level");
        ApproveQueueRow(call, callForm, form, recordid, code, user, level, bulk);
    }
    call.reset();
    d->close();
}

void TDoCoreAction::ApproveQueueRow(std::unique_ptr<TDbCall>& call, std::string& callForm,
                                    const std::string& form, double recordid, int code,
                                    const std::string& user, int level, bool bulk) {
    TGeneralFunctions& g = *qop->dbm->gf;
    TDBManager& dbm = *qop->dbm;
    bool wasOpen = false;
    const std::string word = jobsql::ActionWord(g, code);
    const std::string id = FloatToStr(recordid);
    try {
        // Made inside the row's boundary: a row whose form cannot be bound fails alone.
        if (!call || form != callForm) {
            call.reset();
            callForm.clear();
            Trace("Creating dbcall.");
            call = std::make_unique<TDbCall>();
            call->qoprovider = qop;
            call->Dbm = qop->dbm;
            call->Settransid(form);
            callForm = form;
            call->CreateMapObjects();
        }
        TWorkflowRuntime& wf = *call->WorkFlow;
        wf.FUsername = user;
        wf.FUsergroup = GetUserGroup(user);
        Trace("Loading data. Recordid : " + id);
        if (bulk) call->dataval = false;
        call->LoadData(recordid);
        call->Parser->OnSaveTrans = [&wf] { return wf.SaveTrans(); };
        wasOpen = dbm.InTransaction();
        if (!wasOpen) dbm.StartTransaction(g.connectionname);
        Trace("Calling SetAction " + id);
        wf.SetAction(word, call->Struct->PrimaryTable, form, id, "", level, wf.EnblAppLevel, false);
        if (!wf.ErrString.empty()) throw Exception(wf.ErrString);
        call->Validate->FromMap = true;
        call->Validate->Validation = true;
        call->Validate->Loading = false;
        if (wf.ToBeSaved) {
            call->CallFromSaveDataInWFAction = true;
            // The controller answers its failures in ErrorStr and by raising; both fail the row alike.
            call->SaveData();
            call->CallFromSaveDataInWFAction = false;
        } else {
            call->MapData();
        }
        if (!call->ErrorStr.empty()) throw Exception(call->ErrorStr);
        ExecBound(*qop, jobsql::ApprovalDone, {{form, "c"}, {id, "n"}});
        if (!wasOpen) dbm.Commit(g.connectionname);
        Trace("Completed SetAction.");
    } catch (const std::exception& e) {
        Error_msg = e.what();
        if (call) call->CallFromSaveDataInWFAction = false;
        if (callForm != form) call.reset();
    }
    if (Error_msg.empty()) return;
    Log(std::string(bulk ? "\\uDoCoreAction\\BulkApprove - " : "\\uDoCoreAction\\ActOnOverDue - ") +
        Error_msg);
    if (!wasOpen) dbm.RollBack(g.connectionname);
    Trace("Error in workflow process. " + Error_msg);
    if (bulk) ExecBound(*qop, jobsql::ApprovalFailed, {{Error_msg, "c"}, {form, "c"}, {id, "n"}});
    Error_msg.clear();
}

std::string TDoCoreAction::GetUserGroup(const std::string& uname) {
    Trace("GetUserGroup begins");
    std::string result;
    std::unique_ptr<TXDS> d(qop->dbm->GetXDS(nullptr));
    d->SetSqlText(jobsql::UserGroups);
    d->AssignParam(0, uname, "c");
    d->open();
    for (d->first(); !d->eof(); d->next()) result += d->fieldbyname("usergroup").AsString() + ",";
    if (!result.empty()) result.pop_back();
    d->close();
    Trace("GetUserGroup ends.");
    return result;
}

// ---------------------------------------------------------------------------------------------------
// The mail job

void TDoCoreAction::BulkEmail() {
    Error_msg.clear();
    TSorvoEVAL* kept = CoreParser;
    CoreParser = nullptr;
    FreeDbObjs();
    xml = TXMLDocument();
    mailnode = TXMLNode();
    if (!cxds) cxds = BufferedDataset(*qop);  // released by an earlier run of this engine
    cxds->close();
    SetStatement(*cxds, jobsql::PendingMailJobs);
    cxds->open();
    for (cxds->first(); !cxds->eof(); cxds->next()) {
        try {
            jobid = cxds->fieldbyname("jobid").AsString();
            if (!Trim(cxds->fieldbyname("transid").AsString()).empty()) {
                CoreParser = nullptr;
                LoadFormRecord();
            } else if (const std::string iview = Trim(cxds->fieldbyname("iviewname").AsString());
                       !iview.empty()) {
                stype = "iviews";
                sName = iview;
                if (!LoadIview) throw Exception("No iview loader is assigned for iview mails.");
                // Without a parser from an earlier row the loader fills the engine's own.
                if (!CoreParser) CoreParser = ownParser_.get();
                LoadIview(iview, *CoreParser, *cxds);
            } else {
                stype.clear();
                sName.clear();
                CoreParser = kept;
            }
            PrepareMailNode();
        } catch (const std::exception& e) {
            Error_msg = e.what();
            mstatus = 2;
            errmsg = Error_msg;
            UpdateMailJobStatus();
            Error_msg.clear();
        }
    }
    cxds->close();
    cxds.reset();
    FreeDbObjs();
    CoreParser = kept;
}

void TDoCoreAction::PrepareMailNode() {
    TGeneralFunctions& g = *qop->dbm->gf;
    // A sender's stored mail login serves this row's mail only: the next row's sender must not send with it.
    const platform::Restore<std::string> keptUser(g.MailUserId), keptPassword(g.MailPassword);
    Error_msg.clear();
    xml = TXMLDocument::FromXML("<root></root>");
    mailnode = xml.DocumentElement();
    mailfrom.clear();
    if (TXField* f = cxds->findfield("mailfrom")) mailfrom = Trim(GetUserMailAddress(f->AsString()));
    if (mailfrom.empty()) mailfrom = Trim(GetUserMailAddress(g.username));
    const auto add = [this](const char* name, const std::string& value) {
        mailnode.AddChild(name).SetText(value);
    };
    add("mailfrom", mailfrom);
    add("mailto", cxds->fieldbyname("mailto").AsString());
    add("cc", cxds->fieldbyname("mailcc").AsString());
    add("subject", cxds->fieldbyname("subject").AsString());
    add("body", cxds->fieldbyname("body").AsString());
    add("attach", cxds->fieldbyname("attachments").AsString());
    add("msoutlook", "");
    add("edattach", cxds->fieldbyname("attachments").AsString());
    jobid = cxds->fieldbyname("jobid").AsString();
    if (TXField* f = cxds->findfield("attachrenamelist")) add("attachrenamelist", f->AsString());
    try {
        SendMail(mailnode);
    } catch (const std::exception& e) {
        if (qop) Log("\\uDoCoreAction\\PrepareMailNode - " + std::string(e.what()));
        errmsg = e.what();
        Error_msg.clear();
    }
    UpdateMailJobStatus();
    xml = TXMLDocument();
    mailnode = TXMLNode();
    sName.clear();
    stype.clear();
    errmsg.clear();
}

std::string TDoCoreAction::GetUserMailAddress(const std::string& uname) {
    TGeneralFunctions& g = *qop->dbm->gf;
    if (!qop->FieldFound("EmailPassword", "Qousers"))
        qop->CreateField("Qousers", "EmailPassword", "C", 30, 0);
    std::unique_ptr<TXDS> d = BufferedDataset(*qop);
    SetStatement(*d, "select Email,EmailPassword from Qousers where username = " + QuotedStr(uname));
    d->open();
    std::string email;
    if (!d->isempty()) {
        d->first();
        email = d->fieldbyname("Email").AsString();
        g.MailFrom = email;
        const std::string password = d->fieldbyname("EmailPassword").AsString();
        if (!g.MailFrom.empty() && !password.empty()) {
            g.MailUserId = g.MailFrom;
            g.MailPassword = password;
        }
    }
    d->close();
    return Trim(email);
}

void TDoCoreAction::UpdateMailJobStatus() {
    qop->ExecSQL(jobsql::MailJobStatus(DbKind(), mstatus, errmsg, jobid), "", "", false);
}
