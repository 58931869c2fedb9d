#include "transactions/PostSaveProcessors.h"

#include "transactions/uAutoPrint.h"
#include "transactions/uDataExchQueue.h"
#include "transactions/uDbCall.h"
#include "transactions/uFormNotifications.h"

std::shared_ptr<TFormNotifications> SetPostSaveProcessors(TDbCall& call) {
    call.AutoPrintProcessor = [](TDbCall& c) {
        TAutoPrint prints(c.Struct.get());
        prints.DBCall = &c;
        prints.StoreData = c.StoreData.get();
        prints.Parser = c.Parser.get();
        prints.ProcessAutoPrints();
    };
    call.DataExchProcessor = [](TStructDef& def, TStoreData& sd, TSorvoEVAL& parser, const std::string&,
                                double) {
        TDataExchQueue queue(&def);
        queue.StoreData = &sd;
        queue.ParserObject = &parser;
        queue.ProcessDataOut();
    };
    auto notifications = std::make_shared<TFormNotifications>();
    call.FormNotifyProcessor = [notifications](TStructDef& def, TStoreData& sd, TSorvoEVAL& parser,
                                               const std::string& mode, double recordId) {
        TFormNotifications& n = *notifications;
        n.structdef = &def;
        n.StoreData = &sd;
        n.ParserObject = &parser;
        n.sQoDataMode = mode;
        n.RecId = recordId;
        n.ProcessFormNotify();
    };
    return notifications;
}
