// The inactive workflow run time.
#include "transactions/uWorkFlowRuntime.h"

void TWorkflowRuntime::SetTransid(const std::string&) {}

void TWorkflowRuntime::CheckOptionsAfterApproval(const std::string&, const std::string&) {}

void TWorkflowRuntime::DeleteWFData(const std::string&, double) {}

bool TWorkflowRuntime::DoWorkflowProcess(const std::string&, const std::string&, const std::string&) {
    return false;
}

bool TWorkflowRuntime::EnableToolbar(const std::string&, const std::string&, const std::string&) {
    return false;
}

bool TWorkflowRuntime::ResetWorkFlowProcess(const std::string&, const std::string&, const std::string&) {
    return false;
}

std::string TWorkflowRuntime::SaveTrans() {
    ToBeSaved = true;
    return "";
}

void TWorkflowRuntime::UpdateCancelInQoTasks(const std::string&, double) {}

bool TWorkflowRuntime::UpdatePrimaryTable(const std::string&, const std::string&, const std::string&) {
    return false;
}
