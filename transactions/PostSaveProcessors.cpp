#include "transactions/PostSaveProcessors.h"

#include "data/uDBManager.h"
#include "platform/Exception.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uAutoPrint.h"
#include "transactions/uDataExchQueue.h"
#include "transactions/uDbCall.h"
#include "transactions/uFormNotifications.h"

namespace {

// The key of a processor's rule rows for a form in the controller's PostSaveRules.
std::string RulesKey(const char* processor, const std::string& transType) {
    return std::string(processor) + ":" + platform::LowerCase(transType);
}

// The rule rows read before the save for `transType` (or their read's failure), taken out of the
// controller's rules; none when the save did not read them (or read them for another form).
TDbCall::TPostSaveRules TakeRules(TDbCall& call, const char* processor, const std::string& transType) {
    const auto it = call.PostSaveRules.find(RulesKey(processor, transType));
    if (it == call.PostSaveRules.end()) return {};
    TDbCall::TPostSaveRules rules = std::move(it->second);
    call.PostSaveRules.erase(it);
    return rules;
}

}  // namespace

std::unique_ptr<TXDS> PostSaveRulesOrRead(std::unique_ptr<TXDS> rules, const std::string& readFailure,
                                          TDBManager& dbm, const std::string& sql) {
    if (!readFailure.empty()) throw platform::Exception(readFailure);
    if (rules) return rules;
    std::unique_ptr<TXDS> q = dbm.GetXDS(nullptr);
    q->SetSqlText(sql);
    q->open();
    return q;
}

std::shared_ptr<TFormNotifications> SetPostSaveProcessors(TDbCall& call) {
    call.ReadPostSaveRules = [](TDbCall& c) {
        TDBManager& dbm = *c.Struct->qoprovider->dbm;
        const std::string form = c.StoreData->TransType();
        const auto read = [&](const char* processor, const std::string& sql) {
            TDbCall::TPostSaveRules& rules = c.PostSaveRules[RulesKey(processor, form)];
            try {
                rules.rows = dbm.GetXDS(nullptr);
                rules.rows->SetSqlText(sql);
                rules.rows->open();
            } catch (const std::exception& e) {
                // The processor reports the failure after the save, as a failure of its own read.
                rules.rows.reset();
                rules.failure = e.what();
            }
        };
        read("prints", TAutoPrint::RulesSql(form));
        read("queues", TDataExchQueue::RulesSql(form));
        read("notifications", TFormNotifications::RulesSql(form));
    };
    call.AutoPrintProcessor = [](TDbCall& c) {
        TAutoPrint prints(c.Struct.get());
        prints.DBCall = &c;
        prints.StoreData = c.StoreData.get();
        prints.Parser = c.Parser.get();
        TDbCall::TPostSaveRules rules = TakeRules(c, "prints", c.StoreData->TransType());
        prints.ProcessAutoPrints(std::move(rules.rows), rules.failure);
    };
    call.DataExchProcessor = [&call](TStructDef& def, TStoreData& sd, TSorvoEVAL& parser, const std::string&,
                                     double) {
        TDataExchQueue queue(&def);
        queue.StoreData = &sd;
        queue.ParserObject = &parser;
        TDbCall::TPostSaveRules rules;
        if (&sd == call.StoreData.get()) rules = TakeRules(call, "queues", sd.TransType());
        queue.ProcessDataOut(std::move(rules.rows), rules.failure);
    };
    auto notifications = std::make_shared<TFormNotifications>();
    call.FormNotifyProcessor = [notifications, &call](TStructDef& def, TStoreData& sd, TSorvoEVAL& parser,
                                                      const std::string& mode, double recordId) {
        TFormNotifications& n = *notifications;
        n.structdef = &def;
        n.StoreData = &sd;
        n.ParserObject = &parser;
        n.sQoDataMode = mode;
        n.RecId = recordId;
        TDbCall::TPostSaveRules rules;
        if (&sd == call.StoreData.get()) rules = TakeRules(call, "notifications", sd.TransType());
        n.ProcessFormNotify(std::move(rules.rows), rules.failure);
    };
    return notifications;
}
