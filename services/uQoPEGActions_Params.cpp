// Task parameters of the task actions: the accumulated parameter text of a process and record written
// with each task event (QoActiveTaskParams), with the engine's own "static.qo__doi" (initiation) and
// "static.qo__don" (last action) items, and read back into the form's parser.
#include "services/uQoPEGActions.h"

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/StringList.h"
#include "platform/Strings.h"
#include "transactions/uDbCall.h"
#include "transactions/uQoPEG.h"
#include "transactions/uQoPEG_Internal.h"
#include "transactions/uStoreData.h"

using namespace platform;

// Reads through a query object of its own, which lives until the call is complete. A failure is
// traced, also goes to the debug log when one exists, and comes back as empty text, so to the
// caller it looks the same as an empty result.
std::string TQoPEGActions::GetTaskParams(const std::string& ProcessName, const std::string& TaskName,
                                         const std::string& KeyValue, const std::string& Transid,
                                         bool FromDefinition) {
    try {
        return pegimpl::TaskParamsOf(*NewXDS(), Lower(), ProcessName, TaskName, KeyValue, Transid,
                                     FromDefinition);
    } catch (const std::exception& e) {
        const std::string text = "\\uQoPEG\\GetTaskParams - " + std::string(e.what());
        Trace(text);
        if (G().DoDebug) G().DoDebug->Log(G().Qop_logstr + text);
        return {};
    }
}

// Loads the accumulated parameters into the form's parser through RegisterVar and returns nothing.
// The explicit false in the inner call selects the overload that returns text; a call with four
// arguments would resolve to this method again.
void TQoPEGActions::GetTaskParams(const std::string& ProcessName, const std::string& TaskName,
                                  const std::string& KeyValue, const std::string& Transid) {
    try {
        LoadTaskParams(
            GetTaskParams(ProcessName, TaskName, KeyValue, Transid, false),
            [this](const std::string& line) { Trace(line); },
            [this](const std::string& name, const std::string& value) { RegisterVar(name, value); });
    } catch (const std::exception& e) {
        Trace(std::string("Error in GetTaskParams : ") + e.what());
    }
}

// The transaction id comes from the form in hand when there is one and from TransType otherwise.
// Field values are read with FormValue, and the variables handed back through the second callback
// are registered in the parser.
std::string TQoPEGActions::GetTaskParamsValues(const std::string& Params) {
    const std::string transid = dbCall && dbCall->StoreData ? dbCall->StoreData->TransType() : TransType;
    return TaskParamsValues(
        Params, transid, [this](const std::string& field) { return FormValue(field); },
        [this](const std::string& name, const std::string& value) { RegisterVar(name, value); });
}

// Refreshes the items that belong to Transid with the current form values and leaves the others,
// such as "static.qo__don" for a transaction "abc", as they were. The prefix comparison is
// case-sensitive. A failure gives empty text, not the text passed in.
std::string TQoPEGActions::ProcessTaskParams(const std::string& Params, const std::string& Transid) {
    try {
        TStringList list;
        // Strict mode has to be set before the text is assigned, because the assignment does the
        // splitting; a value containing blanks then stays one item.
        list.SetStrictDelimiter(true);
        list.SetDelimitedText(Params);
        const std::string prefix = Transid + ".";
        for (int i = 0; i < list.Count(); ++i) {
            const std::string entry = list[i];
            // An entry without "=" is taken whole as the name, since find then returns npos and
            // substr runs to the end.
            const std::string name = entry.substr(0, entry.find('='));
            const size_t dot = name.find('.');
            // A name without a dot has an empty prefix.
            if (dot == std::string::npos || name.compare(0, prefix.size(), prefix) != 0) continue;
            // The field name starts two places after the dot, so one character behind the dot is
            // dropped: "abc.cqty" has its dot at 3 and gives "qty". A name with fewer than two
            // characters after the dot gives an empty field.
            const std::string field = name.size() > dot + 2 ? name.substr(dot + 2) : std::string();
            Trace("ProcessTaskParams/ ParamName " + field);
            const std::string value = FormValue(field);
            Trace("ProcessTaskParams/ ParamValue " + value);
            // The item is replaced at its own position, so the order and number of parameters stay
            // the same.
            list.SetStrings(i, name + "=" + value);
        }
        return list.DelimitedText();
    } catch (const std::exception& e) {
        Trace(std::string("ProcessTaskParams/ Error ") + e.what());
        return {};
    }
}

// Failures are traced and give an empty stamp. AddRecToQoActiveTaskParams asks for it only when
// the collected text has no initiation item yet.
std::string TQoPEGActions::GetTransInitDateTime(const std::string& ProcessName, const std::string& KeyValue) {
    try {
        return pegimpl::TransInitStampOf(*NewXDS(), ProcessName, KeyValue);
    } catch (const std::exception& e) {
        Trace(std::string("Error in GetTransInitDateTime ") + e.what());
        return {};
    }
}

// Builds the parameter text in a fixed order: values of the task's definition, then the earlier
// text in front of them, then the two engine items, then the insert. Without a saved form it
// traces and writes no row. It has no handler of its own, so a failing insert reaches the caller.
void TQoPEGActions::AddRecToQoActiveTaskParams(const std::string& ProcessName, const std::string& TaskName,
                                               const std::string& TaskType, const std::string& KeyField,
                                               const std::string& IndexNo, const std::string& SubIndexNo,
                                               const std::string& TaskId, const std::string& TaskStatus) {
    Trace("AddRecToQoActiveTaskParams starts...");
    // The row needs the form in hand: its transaction id, key value and saved record id.
    if (!dbCall || !dbCall->StoreData) {
        Trace("AddRecToQoActiveTaskParams/ No form of the action was saved.");
        return;
    }
    TStoreData& sd = *dbCall->StoreData;
    const std::string transid = sd.TransType();
    const std::string keyValue = FormValue(KeyField);
    const std::string definition = GetTaskParams(ProcessName, TaskName, keyValue, transid, true);
    std::string values = definition.empty() ? std::string() : GetTaskParamsValues(definition);
    std::string previous = GetTaskParams(ProcessName, TaskName, keyValue, transid, false);
    Trace("Prev. TaskParamsValue " + previous);
    if (!previous.empty()) {
        // In an approval on save the form may hold newer values than the earlier text, so that
        // text is refreshed before it is joined.
        if (bIsPEGApprovalOnSave) {
            previous = ProcessTaskParams(previous, transid);
            Trace("Prev. TaskParamsValue after update " + previous);
        }
        values = values.empty() ? previous : previous + "," + values;
    }
    // The initiation item is added only when the text lacks it, so one carried over from an
    // earlier event keeps its time. With "abc.cqty=5" the result is the initiation item, a comma
    // and "abc.cqty=5".
    if (LowerCase(values).find("static.qo__doi") == std::string::npos) {
        const std::string doi = "static.qo__doi=" + qopegactions::FormatTimeStamp(
                                                        GetTransInitDateTime(ProcessName, keyValue), G());
        values = values.empty() ? doi : doi + "," + values;
    }
    // Unlike the initiation item, this one is set on each write, with the time of the current
    // event.
    values = SetTaskParamValue(values, "static.qo__don",
                               qopegactions::FormatTimeStamp(GetPEGEventDateTime(), G()));
    // A blank task id gets a new one; any other is stored exactly as passed, without trimming.
    const std::string taskId = Trim(TaskId).empty() ? NewId() : TaskId;
    auto q = NewXDS();
    pegimpl::InsertRow(*q, "QoActiveTaskParams",
                       {{"EventDateTime", GetPEGEventDateTime()},
                        {"TaskId", taskId},
                        {"Transid", transid},
                        {"KeyField", KeyField},
                        {"KeyValue", keyValue},
                        {"RecordId", pegimpl::IdText(sd.LastSavedRecordId), "n"},
                        {"TaskStatus", TaskStatus},
                        {"Username", G().username},
                        {"ProcessName", ProcessName},
                        {"TaskName", TaskName},
                        {"TaskType", TaskType},
                        {"IndexNo", IndexNo, "n"},
                        {"SubIndexNo", SubIndexNo.empty() ? "1" : SubIndexNo, "n"},
                        {"PriorIndex", "0", "n"},
                        {"TaskParams", values}});
    Trace("AddRecToQoActiveTaskParams ends.");
}
