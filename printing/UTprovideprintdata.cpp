#include "printing/UTprovideprintdata.h"

#include "models/uStructDef.h"
#include "platform/Strings.h"
#include "printing/UDocObject.h"
#include "printing/uMSWord.h"
#include "provider/uQoProvider.h"
#include "transactions/uStoreData.h"

using namespace platform;

TProvidePrintdata::TProvidePrintdata(TQoProvider* qop_) : qop(qop_) {}

void TProvidePrintdata::PrintTransaction() {
    FillFieldList();
    SlNoFrameNos.Clear();
}

void TProvidePrintdata::FillFieldList() {
    if (StoreData) {
        for (const auto& f : StoreData->FieldList) {
            const pFld def = StoreData->structdef ? StoreData->structdef->GetField(f->FieldName) : nullptr;
            FPrintdocument->AddToList(f->FrameNo, f->FieldName, f->DataType, def ? def->Width : 0,
                                      def ? def->Dec : 0, f->Value, f->RowNo, def && def->AsGrid);
        }
    }
    TMSWord loader;
    loader.SD = StoreData;
    loader.dbm = qop ? qop->dbm : nullptr;
    loader.parser = Parser;
    const TXMLNode root = XML.DocumentElement();
    const TXMLNode source = root ? root.FindNode("datasource") : TXMLNode();
    if (!source) return;
    for (const TXMLNode& sql : source.ChildElements())
        if (!Trim(sql.InnerText()).empty()) loader.LoadPrintSQL("sql1", sql.InnerText());
    for (const pPrintFieldRec r : loader.fieldlistA)
        FPrintdocument->AddToList(99, r->FieldName, r->DataType, 0, r->Decimals, r->Value, r->RowNo, false);
}
