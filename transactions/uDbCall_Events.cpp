// The transaction controller's event list: the actions and scripts a form registers for the events of a
// transaction, and the run of every action registered for an event through the action engine.
#include "transactions/uDbCall.h"

#include "platform/Exception.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uStoreData.h"

using namespace platform;

void TDbCall::LoadEventList() {
    ReadEventList(Struct->XML(), EventList, ActNode, ScriptNode);
}

const TEventRec* TDbCall::FindEvent(const std::string& Event, const std::string& Element) const {
    for (const TEventRec& e : EventList)
        if (SameText(e.Event, Event) && (Element.empty() || SameText(e.Element, Element))) return &e;
    return nullptr;
}

std::string TDbCall::RunEventActions(const std::string& Event, const std::string& Element) {
    std::string result;
    // An event without registered actions needs no engine.
    if (!FindEvent(Event, Element)) return result;
    std::unique_ptr<IActionRunner> own;
    IActionRunner* engine = act;
    if (!engine) {
        own = NewActionRunner(*qoprovider);
        engine = own.get();
    }
    engine->SetParser(Parser.get());
    ScopeExit resetParser([engine] { engine->ReSetParser(); });
    engine->SetSType("tstructs");
    engine->SetSName(fTransid);
    engine->SetStoreData(StoreData.get());
    engine->SetRecId(RecordIdText(LastSavedId));
    Trace("Execute action from dbcall");
    for (const TEventRec& e : EventList) {
        if (!SameText(e.Event, Event)) continue;
        if (!Element.empty() && !SameText(e.Element, Element)) continue;
        const TXMLNode action = EventActionElement(ActNode, ScriptNode, e.Action);
        if (!action) continue;
        engine->SetRoot(action);
        result = engine->Execute();
        if (StartsStr("@error*", result)) {
            ErrorStr = result.substr(7);
            Trace("Result from action after save : " + ErrorStr);
        } else {
            Trace("Result from action after save : " + result);
        }
    }
    return result;
}
