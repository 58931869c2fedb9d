// History and task rows of the workflow steps.
#include "transactions/uWorkFlowRuntime.h"

void TWorkflowRuntime::DeleteWFData(const std::string&, double) {}

bool TWorkflowRuntime::ResetWorkFlowProcess(const std::string&, const std::string&, const std::string&) {
    return false;
}

void TWorkflowRuntime::UpdateCancelInQoTasks(const std::string&, double) {}
