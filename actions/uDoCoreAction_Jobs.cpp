// The scheduled jobs of the action engine: overdue workflow tasks, queued bulk approvals and queued mails,
// each walked one row at a time inside its own error boundary, and the per-run cache of form objects the
// mail and report jobs load records into.
#include "actions/uDoCoreAction.h"

#include "formula/USorvoEVAL.h"
#include "models/uStructDef.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "transactions/uStoreData.h"
#include "transactions/uValidate.h"

using namespace platform;

TDbObj::TDbObj() = default;
TDbObj::~TDbObj() = default;

// ---------------------------------------------------------------------------------------------------
// The form objects of a job run

pDbObj TDoCoreAction::GetDbObj(const std::string& transid) {
    for (const auto& o : DbObjs)
        if (o->name == transid) return o.get();
    auto o = std::make_unique<TDbObj>();
    o->sdef = std::make_unique<TStructDef>(*qop, transid, "", "");
    o->sd = std::make_unique<TStoreData>(o->sdef.get(), transid);
    o->val = std::make_unique<TValidate>(qop);
    o->parser = std::make_unique<TSorvoEVAL>(qop);
    TValidate& v = *o->val;
    // The entry's parser does what the validator's own would have done.
    o->parser->OnSetSequnce = [&v](const std::string& t, const std::string& f, const std::string& prefix) {
        v.ChangeSequence(t, f, prefix);
    };
    v.UseParser(o->parser.get());
    v.sdef = o->sdef.get();
    v.SetStoreData(o->sd.get());
    o->parser->SetStoreData(o->sd.get());
    o->name = transid;
    DbObjs.push_back(std::move(o));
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
