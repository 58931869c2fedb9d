// The steps that rewrite stored definitions: the stored-definition upgrade (once per run) and the
// relation rebuild.
#include "schemaupdate/uUpdateMgr.h"

#include "provider/uQoProvider.h"
#include "schemaupdate/uStructUpgrade.h"
#include "schemaupdate/uUpdateDependencies.h"

void TupdateMgr::UpgradeTStruct() {
    if (structureUpgraded) return;
    Trace("Executing upgradeTstruct");
    TStructUpgrade upgrade;
    upgrade.qop = qop;
    upgrade.pb = pb;
    upgrade.OnMessage = OnMessage;
    // A failure ends the step, and with it the run, so that the entry is not recorded as done; a later
    // run tries again.
    upgrade.Execute();
    structureUpgraded = true;
}

void TupdateMgr::UpdateDependencies() {
    TUDependencies rebuild;
    rebuild.Qoprovider = qop;
    rebuild.UpdateDependencies();
}
