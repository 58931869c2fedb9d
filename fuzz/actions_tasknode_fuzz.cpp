// Action node lists, which arrive with form definitions: whatever the list, Execute answers or raises an
// exception with a message, the action's name is cleared afterwards, and every fragment still begins with
// its opening text. Formula functions with effects do nothing here (the parser works as in dependency
// analysis), and the session's connection is never opened, so tasks that need the database fail. Lists
// with a task that reaches out to a network peer (mail, file transfer, service calls) are skipped: their
// handling of peers is tested against real ones, and a fuzzer must not dial the hosts it invents.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "actions/uDoCoreAction.h"
#include "formula/USorvoEVAL.h"
#include "fuzz/FormulaFuzzSession.h"
#include "fuzz/FuzzInput.h"
#include "platform/Strings.h"
#include "platform/Xml.h"

namespace {

bool StartsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

bool NamesANetworkTask(const platform::TXMLNode& node) {
    const std::string task = platform::LowerCase(platform::Trim(node.Attribute("task")));
    if (StartsWith(task, "ftp") || task == "xcall" || task == "email") return true;
    for (const platform::TXMLNode& child : node.ChildElements())
        if (NamesANetworkTask(child)) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TFormulaFuzzSession session(true, true);
    session.dbm.gf->StartPath = session.dir.path().string();
    session.dbm.gf->userroles = "default";
    TFuzzInput in(data, size);
    const std::string roles = in.Line();
    platform::TXMLDocument doc;
    try {
        doc = platform::TXMLDocument::FromXML(in.Rest());
    } catch (const std::exception&) {
        return 0;  // not XML: the definition reader fails before a walk
    }
    if (doc.IsEmpty() || NamesANetworkTask(doc.DocumentElement())) return 0;
    TDoCoreAction engine(session.provider.get());
    engine.CoreParser->SetFromDev(true);
    engine.CoreParser->RegisterVar("amount", 'n', "150");
    engine.CoreParser->RegisterVar("city", 'c', "Pune");
    engine.CoreParser->RegisterVar("dt", 'd', "05/03/2024");
    engine.SaveFromAction = [] { return std::string("done"); };
    engine.DeleteDataInAction = [] { return std::string("done"); };
    engine.CancelDataInAction = [] { return std::string("no"); };
    engine.PostIviewFromAction = [](platform::TXMLNode) { return std::string("done"); };
    engine.LoadDataInAction = [](const std::string& text, platform::TXMLNode) { return text + "x"; };
    engine.CopyCSVToDCInAction = [](const std::string&, const std::string&, const std::string&,
                                    const std::string&, platform::TStringList&) {};
    if (!roles.empty()) session.dbm.gf->userroles = "default," + roles;
    engine.root = doc.DocumentElement();
    try {
        engine.Execute();
    } catch (const std::exception& e) {
        (void)e.what();
    }
    if (!session.dbm.gf->execActName.empty()) std::abort();
    if (!StartsWith(engine.cmdnode, TDoCoreAction::CommandOpening) ||
        !StartsWith(engine.msgnode, TDoCoreAction::MessageOpening) ||
        !StartsWith(engine.formControlNode, TDoCoreAction::FormControlOpening))
        std::abort();
    return 0;
}
