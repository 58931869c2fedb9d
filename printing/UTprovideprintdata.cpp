/*
 * Gathers the data a print document needs. FillFieldList first copies the record's fields into
 * FPrintdocument, then runs the SQLs under the form's datasource node and appends their results.
 * FPrintdocument, StoreData, Parser and XML are set by the caller beforehand. SetDocTableId is a
 * separate path that needs a database session and keeps its two datasets for reuse.
 */
#include "printing/UTprovideprintdata.h"

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "models/uStructDef.h"
#include "platform/Exception.h"
#include "platform/Strings.h"
#include "printing/UDocObject.h"
#include "printing/uMSWord.h"
#include "provider/uQoProvider.h"
#include "transactions/uStoreData.h"

using namespace platform;

TProvidePrintdata::TProvidePrintdata(TQoProvider* qop_) : qop(qop_) {}

TProvidePrintdata::~TProvidePrintdata() {
    // Either dataset is null if no document table was read.
    for (TXDS* d : {Doctable.get(), InputSQL.get()})
        if (d) d->close();
}

void TProvidePrintdata::PrintTransaction() {
    FillFieldList();
    SlNoFrameNos.Clear();
}

void TProvidePrintdata::FillFieldList() {
    if (StoreData) {
        for (const auto& f : StoreData->FieldList) {
            // A field unknown to the structure is still added, with width and decimals 0 and not
            // as a grid field.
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
    // Blank nodes are skipped; every other child runs under the same name, and the collected
    // fields go to frame 99.
    for (const TXMLNode& sql : source.ChildElements())
        if (!Trim(sql.InnerText()).empty()) loader.LoadPrintSQL("sql1", sql.InnerText());
    for (const pPrintFieldRec r : loader.fieldlistA)
        FPrintdocument->AddToList(99, r->FieldName, r->DataType, 0, r->Decimals, r->Value, r->RowNo, false);
}

void TProvidePrintdata::SetDocTableId(int id) {
    fDocTableId = id;
    LoadDocTable();
}

void TProvidePrintdata::LoadDocTable() {
    if (!qop || !qop->dbm) throw Exception("The document table has no database session.");
    TDBManager& dbm = *qop->dbm;
    if (!Doctable) Doctable = dbm.GetXDS(nullptr);
    // The dataset is reused for each id, so it is closed before its SQL changes.
    Doctable->close();
    Doctable->SetSqlText("SELECT * FROM DOCTABLE WHERE DOCTABLEID = " + std::to_string(fDocTableId));
    Doctable->open();
    DOCNAME = Doctable->fieldbyname("docname").AsString();
    DOCTYPE = Doctable->fieldbyname("doctype").AsString();
    const std::string lower = !dbm.gf || dbm.gf->SQLLower.empty() ? "lower" : dbm.gf->SQLLower;
    if (!InputSQL) InputSQL = dbm.GetXDS(nullptr);
    InputSQL->close();
    // Columns are lower-cased by the database function and parameters by LowerCase, so the match
    // ignores case.
    InputSQL->SetSqlText("SELECT IPS.INPUTSQLID,IPS.SQLTEXT FROM INPUTSQL IPS WHERE " + lower +
                         "(ips.transid)=:doctype and " + lower + "(ips.fieldname)=:docname");
    InputSQL->parambyname("doctype").SetAsString(LowerCase(DOCTYPE));
    InputSQL->parambyname("docname").SetAsString(LowerCase(DOCNAME));
    InputSQL->open();
    InputSQL->first();
}
