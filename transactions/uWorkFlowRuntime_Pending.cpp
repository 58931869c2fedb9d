// Stand-ins for operations whose own files are still to come: the approval bar answers that there is no
// bar and the mail settings stay empty. Removed when the real definitions arrive.
#include "transactions/uWorkFlowRuntime.h"

bool TWorkflowRuntime::EnableToolbar(const std::string&, const std::string&, const std::string&) {
    return false;
}

void TWorkflowRuntime::LoadMailSettings(const std::string&) {}
