// Placing a saved record in its workflow.
#include "transactions/uWorkFlowRuntime.h"

bool TWorkflowRuntime::DoWorkflowProcess(const std::string&, const std::string&, const std::string&) {
    return false;
}

bool TWorkflowRuntime::UpdatePrimaryTable(const std::string&, const std::string&, const std::string&) {
    return false;
}
