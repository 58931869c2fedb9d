// Stand-ins for operations whose own files are still to come: the approval bar answers that there is no
// bar and the mail settings stay empty. Removed when the real definitions arrive.
#include "data/uXDS.h"
#include "platform/StringList.h"
#include "provider/uQoProvider.h"
#include "transactions/uWorkFlow.h"
#include "transactions/uWorkFlowRuntime.h"

// The workflow definition object until its unit is filled in: no identity fields.
TWorkflow::TWorkflow(TQoProvider* Qop) : Qopro(Qop) {}
TWorkflow::~TWorkflow() = default;
std::unique_ptr<platform::TStringList> TWorkflow::GetUserIdentity() {
    return std::make_unique<platform::TStringList>();
}
