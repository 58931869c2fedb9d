// The form builder's ways in: a form or a page document the caller holds, and the direct comparison and
// store of a form with the rewrite of its design rows.
#include "definitions/import/uImportDiff.h"

#include <exception>
#include <vector>

#include "data/uDBManager.h"
#include "definitions/import/uImportDiff_Internal.h"
#include "definitions/import/uImportStructDef.h"
#include "definitions/uStructInTable.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/Concat.h"
#include "platform/Exception.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

// Imports a form or a page that the caller holds as an XML document. Two of the ways in put the
// document in FXML, build the file name the definition would have and let StructureDiff choose the
// road by its extension. The third compares a form with the installed one, stores it in tstructs
// and then rewrites its design rows through TstructInTable. A std::exception does not leave these
// methods: its text ends in ErrorMessage, which is cleared on entry, so a caller must look there
// after the call.
void TImportDiff::ImportStructure(const std::string& FormName, TXMLDocument& SXML, const std::string& fextn) {
    ErrorMessage.clear();
    FXML = SXML;
    const std::string name = FormName + "." + fextn;
    if (SelectedTStruct) SelectedTStruct->Add(FormName);
    try {
        StructureDiff(FromService ? FImpDir + name : name);
        // A form that did not load was taken but not stored: its load error is the failure.
        if (!ErrorMessage.empty()) throw Exception(ErrorMessage);
        WriteImportLog(name + "Imported");
    } catch (const std::exception& e) {
        ErrorMessage = e.what();
        WriteImportLog(name + "Import Failed. Error: " + e.what());
    }
}

void TImportDiff::ImportAutoPage(const std::string& PageName, TXMLDocument& PXML) {
    ErrorMessage.clear();
    FXML = PXML;
    // The extension is what leads StructureDiff to ImportPage; a page named home becomes home.pge
    // here and PageTshome in the selection list.
    const std::string name = PageName + ".pge";
    if (SelectedPage) SelectedPage->Add("PageTs" + PageName);
    // Raised for this one run; the reset stands after the catch, so the normal and the failed road
    // both reach it.
    pageDocumentGiven_ = true;
    try {
        if (FromService) {
            StructureDiff(FImpDir + name);
            SetPageOrder();
        } else {
            StructureDiff(name);
        }
        WriteImportLog(name + "Imported");
    } catch (const std::exception& e) {
        ErrorMessage = e.what();
        WriteImportLog(name + "Import Failed");
    }
    pageDocumentGiven_ = false;
}

void TImportDiff::ImportStructXMLandCreateTransactionTables(const std::string& sTransid, TXMLDocument& sXML) {
    StructInTable.reset();
    ErrorMessage.clear();
    try {
        Trace("Executing ImportStructXMLandCreateTransactionTables...");
        WriteImportLog("Executing ImportStructXMLandCreateTransactionTables...");
        FXML = sXML;
        Transid = sTransid;
        ReadTStructHeader(FXML);
        RequireFormName(sTransid + ".trn");
        nschemaname.clear();
        Trace("Executing CreateStructDiff...");
        CreateStructDiff();
        TStructDiff* record = StructDiff;  // joins the difference list in PrepareTStructDiff
        Trace("Comparing structdiff...");
        {
            // Runs ClearStructs at the end of the block even when the comparison throws; the
            // message is read after that, through the pointer taken above.
            const ScopeExit release([this] { ClearStructs(); });
            if (executor_) executor_->TakeDCFailures();
            if (PrepareTStructDiff(FXML) == 0) CompareLoadedForm("WriteTStructDef");
            RaiseDCFailures();
        }
        ErrorMessage = record->ErrorMsg;
        Trace("StructDiff ErrorMessage " + ErrorMessage);
        // An error noted in the record ends the import here, before the writes to tstructs and the
        // design tables below.
        if (!ErrorMessage.empty()) {
            StructInTable.reset();
            return;
        }

        RecordFormDependencies();
        WriteImportLog("");
        WriteImportLog("Transid : " + Transid);
        WriteImportLog("Caption : " + Caption);
        // The stamps must be in this database's form before SetStructure stores the document.
        AdjustRowStamps(FXML);
        Trace("Updating tstructs table");
        Qopro->SetStructure("tstructs", Transid, Caption, FXML, false);
        // A schema name is passed with its dot: hr goes as "hr." and an empty name stays empty.
        if (OnCreateSeqInfo) OnCreateSeqInfo(Transid, nschemaname.empty() ? "" : nschemaname + ".", FXML);
        Trace("Updating StructInTable");
        TStructDef model(*Qopro, Transid, "", "", FXML);
        StructInTable = std::make_unique<TstructInTable>(Qopro);
        StructInTable->sdef = &model;
        // The old design rows go only when the new ones are written whole; the pop-grid rows are
        // written again with the DCs.
        importdiff::RunAtomically(*Qopro->dbm, [&] {
            // On PostgreSQL the old rows' deletes go to the server together, each under its guard as a
            // statement of a transaction goes there.
            std::vector<db::IDbConnection::AheadStatement> deletes;
            for (const char* table :
                 {"qopflds", "qopdc", "qopmdmaps", "qopgenmaps", "qopgenmapdtl", "qoppopdc"})
                deletes.push_back(
                    {Concat("delete from ", table, " where tstruct = ", QuotedStr(Transid)), {}});
            db::IDbConnection* driver =
                Qopro->dbm->Connection ? Qopro->dbm->Connection->DriverConnection() : nullptr;
            // Without a driver, on another database or outside a transaction, the same deletes run
            // one by one instead.
            if (driver && driver->Kind() == "postgre" && driver->InTransaction()) {
                const db::IDbConnection::GuardedRun run = driver->ExecuteGuarded(deletes);
                // Rethrown inside the lambda, so that RunAtomically sees the failed delete and no
                // new rows are written after it.
                if (run.failure) std::rethrow_exception(run.failure);
            } else {
                for (const db::IDbConnection::AheadStatement& d : deletes)
                    Qopro->ExecSQL(d.sql, "", "", false);
            }
            using Step = void (TstructInTable::*)(const std::string&);
            for (Step step : {&TstructInTable::saveflds, &TstructInTable::saveDC, &TstructInTable::saveMDMaps,
                              &TstructInTable::saveGenmaps}) {
                // The writers report trouble through ErrMsg. It is emptied before each step so
                // that an older message is not taken for a new failure, and a filled one becomes
                // an exception, which stops the remaining steps.
                StructInTable->ErrMsg.clear();
                (StructInTable.get()->*step)(Transid);
                if (!StructInTable->ErrMsg.empty()) throw Exception(StructInTable->ErrMsg);
            }
        });
        // The model is a local of this block, so the pointer to it is dropped before the block
        // ends.
        StructInTable->sdef = nullptr;
    } catch (const std::exception& e) {
        ErrorMessage = e.what();
        WriteImportLog(std::string("Error in ImportStructXMLandCreateTransactionTables ") + e.what());
        Trace(std::string("Error in ImportStructXMLandCreateTransactionTables ") + e.what());
    }
    StructInTable.reset();
}
