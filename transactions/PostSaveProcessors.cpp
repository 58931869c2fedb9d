#include "transactions/PostSaveProcessors.h"

#include <memory>
#include <utility>
#include <vector>

#include "data/uDBManager.h"
#include "platform/Exception.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uAutoPrint.h"
#include "transactions/uDataExchQueue.h"
#include "transactions/uDbCall.h"
#include "transactions/uFormNotifications.h"
#include "transactions/uStoreData.h"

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
    // The three reads go to the server with the save's first statements (the column probes, on
    // PostgreSQL also the record-id step: TStoreData::ReadsWithSave), under guards the driver may share
    // between reads: a failed one still undoes nothing but itself.
    call.ReadPostSaveRules = [](TDbCall& controller) {
        TDBManager& dbm = *controller.Struct->qoprovider->dbm;
        const std::string form = controller.StoreData->TransType();
        struct Read {
            const char* processor;
            std::unique_ptr<TXDS> set;
        };
        auto reads = std::make_shared<std::vector<Read>>();
        const std::pair<const char*, std::string> rules[] = {
            {"prints", TAutoPrint::RulesSql(form)},
            {"queues", TDataExchQueue::RulesSql(form)},
            {"notifications", TFormNotifications::RulesSql(form)},
        };
        TStoreData::TReadsWithSave with;
        for (const auto& [processor, sql] : rules) {
            reads->push_back({processor, dbm.GetXDS(nullptr)});
            reads->back().set->SetSqlText(sql);
            with.sets.push_back(reads->back().set.get());
        }
        with.take = [&controller, reads, form] {
            for (Read& read : *reads) {
                TDbCall::TPostSaveRules& rules = controller.PostSaveRules[RulesKey(read.processor, form)];
                try {
                    rules.rows = std::move(read.set);
                    rules.rows->open();
                } catch (const std::exception& e) {
                    // The processor reports the failure after the save, as a failure of its own read.
                    rules.rows.reset();
                    rules.failure = e.what();
                }
            }
        };
        controller.StoreData->ReadsWithSave = std::move(with);
    };
    call.AutoPrintProcessor = [](TDbCall& controller) {
        TAutoPrint prints(controller.Struct.get());
        prints.DBCall = &controller;
        prints.StoreData = controller.StoreData.get();
        prints.Parser = controller.Parser.get();
        TDbCall::TPostSaveRules rules = TakeRules(controller, "prints", controller.StoreData->TransType());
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
