// The process engine's amendment step.
#include "transactions/uQoPEG.h"

#include "transactions/uQoAmend.h"

void TQoPEG::SaveAmend() {
    TQoAmend amend(StructDef);
    amend.StoreDataObject = StoreDataObject;
    amend.ParserObject = ParserObject;
    amend.Object_KMVDataObj = Object_KMVDataObj;
    amend.delRowsNode = delrowsnode;
    amend.SaveAmend();
}
