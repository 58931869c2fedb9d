// The transaction controller's event list: the actions and scripts a form registers for the events of a
// transaction, and the run of every action registered for an event through the action engine.
#include "platform/Exception.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uDbCall.h"
#include "transactions/uStoreData.h"

using namespace platform;

namespace {

void AddEntries(std::vector<TEventRec>& list, const TXMLNode& parent) {
    for (const TXMLNode& child : parent.ChildElements()) {
        const std::string event = child.Attribute("apply");
        if (event.empty()) continue;
        list.push_back(TEventRec{event, child.Attribute("applyon"), child.NodeName()});
    }
}

}  // namespace

void TDbCall::LoadEventList() {
    EventList.clear();
    ActNode = {};
    ScriptNode = {};
    const TXMLNode root = Struct->XML().DocumentElement();
    if (!root) return;
    ActNode = root.FindNode("actions");
    if (!ActNode) ActNode = root.FindNode("scripts");
    if (ActNode) AddEntries(EventList, ActNode);
    ScriptNode = root.FindNode("scripts");
    if (ScriptNode && !(ScriptNode == ActNode)) AddEntries(EventList, ScriptNode);
}

const TEventRec* TDbCall::FindEvent(const std::string& Event, const std::string& Element) const {
    for (const TEventRec& e : EventList)
        if (SameText(e.Event, Event) && (Element.empty() || SameText(e.Element, Element))) return &e;
    return nullptr;
}

TXMLNode TDbCall::ActionElement(const TEventRec& e) const {
    TXMLNode found;
    if (ActNode) found = ActNode.FindNode(e.Action);
    if (!found && ScriptNode) found = ScriptNode.FindNode(e.Action);
    return found;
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
    try {
        engine->SetSType("tstructs");
        engine->SetSName(fTransid);
        engine->SetStoreData(StoreData.get());
        engine->SetRecId(RecordIdText(LastSavedId));
        Trace("Execute action from dbcall");
        for (const TEventRec& e : EventList) {
            if (!SameText(e.Event, Event)) continue;
            if (!Element.empty() && !SameText(e.Element, Element)) continue;
            const TXMLNode action = ActionElement(e);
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
    } catch (...) {
        engine->ReSetParser();
        throw;
    }
    engine->ReSetParser();
    return result;
}
