// The bill-of-materials functions of the transaction evaluator.
#include "formula/USorvoEVAL.h"
#include "platform/ScopeExit.h"
#include "provider/uQoProvider.h"

void TSorvoEVAL::NewBOM(const std::function<void(TBOM&)>& operation) {
    platform::ScopeExit release([this] { BOM.reset(); });
    BOM = std::make_unique<TBOM>();
    BOM->dbm = qop->dbm;
    BOM->qop = qop;
    BOM->OnReplaceTempTable = OnReplaceTempTable;
    BOM->OnGetBOMXML = OnGetBOMXML;
    operation(*BOM);
}
