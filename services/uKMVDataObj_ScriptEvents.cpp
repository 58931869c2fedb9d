// The action engine's script events: the text-argument variants of set value, load, delete and cancel.
// Each differs from its task handler only in where its arguments come from and, for a named form, in
// working on a controller of its own that leaves the data object's form and record untouched.
#include "services/uKMVDataObj.h"

#include <memory>

#include "actions/uDoCoreAction.h"
#include "formula/USorvoEVAL.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uDbCall.h"
#include "transactions/uValidate.h"

using namespace platform;

namespace {

const char* const kNoStructure = "Structure Name not defined for this action";

// The stored definition a script's own controller is bound from; none when the store has no such form.
bool ScriptDefinition(TQoProvider& qop, const std::string& form, TXMLDocument& out) {
    out = qop.GetStructureForScript("tstructs", form, "", "");
    return !out.IsEmpty() && Trim(out.Xml()) != "<root/>";
}

}  // namespace

std::string TKMVDataObj::SetValueForScript(const std::string& FieldValues) {
    Trace("Set Value Function In Script");
    if (!DbCall) throw Exception("No form is bound to the form data object.");
    const std::string framed = "," + FormLoadFldList + ",";
    TStringList deps;
    int row = 0, lastDC = 0;
    const std::vector<actiontasks::TSetValueEntry> entries = actiontasks::ReadScriptSetValues(FieldValues);
    for (size_t k = 0; k < entries.size(); ++k) {
        Trace("Row No :" + IntToStr(static_cast<int64_t>(entries.size() - 1 - k)));
        ApplySetValue(entries[k], row, lastDC, framed, false, deps);
    }
    RefreshDependants(deps, framed, lastDC, false);
    return std::string();
}

std::string TKMVDataObj::LoadDataInScript(const std::string& s, const std::string& pFieldValues) {
    TXMLDocument definition;
    const bool own = DbCall && DbCall->transid() != s && ScriptDefinition(*QoProvider, s, definition);
    return LoadRecordInto(s, own ? &definition : nullptr,
                          [&] { return FindRecordToLoadInScript(s, pFieldValues); });
}

std::string TKMVDataObj::FindRecordToLoadInScript(const std::string& s, const std::string& pFieldValues) {
    Trace("Load Data in Script Function");
    return FindRecord(actiontasks::ReadScriptKeyValues(pFieldValues), s, false);
}

std::string TKMVDataObj::ScriptArgument(const std::string& text) {
    if (text.empty() || text[0] != ':') return text;
    if (!DbCall || !DbCall->Validate) throw Exception("No form is bound to the form data object.");
    return DbCall->Validate->Parser->GetVarValue(text.substr(1));
}

std::string TKMVDataObj::ScriptRemoval(const std::string& trnsid, const std::string& idText, bool cancel,
                                       const std::string& remarks) {
    if (trnsid.empty()) EnsureRemovalController();
    std::string id = Trim(idText).empty() ? act->RecId : idText;
    if (cancel && Trim(id).empty() && DbCall && DbCall->Parser) id = DbCall->Parser->GetVarValue("recordid");
    if (trnsid.empty()) return RemoveRecord(id, cancel, remarks, false);
    TXMLDocument definition;
    const bool stored = ScriptDefinition(*QoProvider, trnsid, definition);
    std::unique_ptr<TDbCall> own = NewController(trnsid, stored ? &definition : nullptr);
    return WithController(own, [&] { return RemoveRecord(id, cancel, remarks, false); });
}

std::string TKMVDataObj::DeleteDataInScript(const std::string& trnsid, const std::string& rcdid,
                                            const std::string& showresult) {
    (void)showresult;  // the engine shows the answer itself
    Trace("Executing Delete from action");
    if (trnsid.empty() || act->transid.empty()) throw Exception(kNoStructure);
    return ScriptRemoval(ScriptArgument(trnsid), ScriptArgument(rcdid), false, std::string());
}

std::string TKMVDataObj::CancelDataForScript(const std::string& trnsid, const std::string& rcdid,
                                             const std::string& rem) {
    Trace("Executing CANCEL from action");
    if (trnsid.empty() && act->transid.empty()) throw Exception(kNoStructure);
    return ScriptRemoval(ScriptArgument(trnsid), ScriptArgument(rcdid), true, rem);
}

std::string TKMVDataObj::CancelDataForAction(const std::string& rem) {
    Trace("Executing CANCEL from action");
    if (act->transid.empty()) throw Exception(kNoStructure);
    return ScriptRemoval(std::string(), std::string(), true, rem);
}
