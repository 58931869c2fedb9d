// Process start on save: each active make row of the form's ordinary processes evaluates its process's
// set from the first row, which makes the make task and the first group of tasks after it.
#include "transactions/uQoPEG.h"

#include <algorithm>

#include "data/uXDS.h"
#include "formula/UParse.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uQoPEG_Internal.h"

using namespace platform;
using pegimpl::Col;

void TQoPEG::ResetStartState() {
    // One engine serves every save of its record store (an import saves many records through one): no
    // value of the previous record may reach the next one's tasks.
    sPEGGlobalKeyValue.clear();
    sPEGTask_EventDateTime.clear();
    sQoGroupWithPriorIndex.clear();
    sCurMakeTasksParent.clear();
    bCurMakeIsSubTask = false;
    bIsParentTask = false;
    bIsCurrentPEGTask = false;
    bIsFirstMake = true;
}

void TQoPEG::WithKnownRows(const std::function<void()>& start) {
    if (known_.active) {  // already inside a start
        start();
        return;
    }
    known_.Forget();
    known_.active = true;
    ScopeExit forgetRows([this] {
        known_.active = false;
        known_.Forget();
    });
    start();
}

void TQoPEG::CheckQoProcessDef() {
    try {
        ResetStartState();
        WithKnownRows([this] { CheckQoProcessDef_PEGV2(); });
    } catch (const EExpressionError&) {
        throw;  // a condition the formula language cannot read fails the caller, which reports it
    } catch (const std::exception& e) {
        LogError("CheckQoProcessDef", e.what());
    }
}

void TQoPEG::CheckQoProcessDef_PEGV2() {
    try {
        Trace("CheckQoProcessDef_PEGV2 starts...");
        std::vector<std::string> processes;
        {
            std::unique_ptr<TXDS> makes = Provider().CheckQoProcessDef(TransType, "v2");
            if (!makes) return;
            if (makes->isempty()) {
                Trace("CheckQoProcessDef_PEGV2/Process not found for this transaction.");
                return;
            }
            for (makes->first(); !makes->eof(); makes->next())
                processes.push_back(Col(*makes, "ProcessName"));
        }
        // The make rows come in no set order: processes start in name order.
        std::stable_sort(processes.begin(), processes.end(),
                         [](const std::string& left, const std::string& right) {
                             return LowerCase(left) < LowerCase(right);
                         });
        for (const std::string& process : processes) {
            std::unique_ptr<TXDS> defs = GetQoProcessDef(TransType, process);
            if (!defs) return;
            defs->first();
            bIsFirstMake = true;
            // Each process groups its own tasks.
            sQoGroupWithPriorIndex.clear();
            sCurMakeTasksParent.clear();
            bCurMakeIsSubTask = false;
            EVALProcessSet(defs.get(), "0", "");
        }
        Trace("CheckQoProcessDef_PEGV2 ends.");
    } catch (const EExpressionError&) {
        throw;  // a condition the formula language cannot read fails the caller, which reports it
    } catch (const std::exception& e) {
        LogError("CheckQoProcessDef_PEGV2", e.what());
    }
}
