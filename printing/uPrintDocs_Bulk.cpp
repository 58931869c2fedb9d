// The bulk Word print of the records selected for a remote action: every record id of RecidList is loaded
// by the entry's own controller and merged into one Word document per output file; the documents are
// finished when the dispatcher is destroyed.
#include "printing/uPrintDocs.h"

#include <chrono>

#include "data/uDBManager.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uDoDebug.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "printing/UDocObject.h"
#include "printing/UTprovideprintdata.h"
#include "printing/uMSWord.h"
#include "printing/uMSWordRoute.h"
#include "printing/uQofastRun.h"
#include "provider/uQoProvider.h"
#include "transactions/uDbCall.h"
#include "transactions/uStoreData.h"
#include "transactions/uValidate.h"

using namespace platform;

// Defined here, where the member types are complete; the header only declares them forward, and a
// unique_ptr needs the full type to delete its object.
TBulkPrint::~TBulkPrint() = default;
TPJBulkPrint::~TPJBulkPrint() = default;

TPrintDocsEngine::~TPrintDocsEngine() {
    // The merged documents are finished at this point, not at the end of BulkPrinting. It runs
    // before the members are destroyed, while Qop and the lists can still be used.
    ClearBulkPrintList();
    ClearPJBulkPrintList();
    FreeDbObjs();
}

void TPrintDocsEngine::BulkPrinting(bool PrintMode, const std::string& name, const std::string& FileName,
                                    const TXMLDocument& definition) {
    const auto started = std::chrono::steady_clock::now();
    if (RecidList.Count() == 0) return;
    Restore<TMSWord*> keepWord(msword);  // each entry points it at its own engine meanwhile
    blkPrinting = true;
    try {
        for (int i = 0; i < RecidList.Count(); ++i) {
            const double recid = G().strtofloatz(Trim(RecidList[i]));
            bool made = false;
            // FileName is the same for the whole run, so the first pass makes and starts the
            // entry, or finds one from an earlier run, and later passes add their records to that
            // document.
            TBulkPrint& e = GetBulkPrintEntry(PrintMode, name, FileName, definition, made);
            // A document that was not started (a "doprint" refusal) takes no record.
            if (!e.MSWord->BulkRunning()) continue;
            // The controller is shared by all records of the entry, so the previous record is
            // cleared out before the next one is loaded.
            e.DbCall->Clear();
            e.DbCall->LoadData(recid);
            if (!e.MSWord->DoBulkPrint()) throw Exception(e.MSWord->PrintJobException);
        }
        // Preview is for interactive sessions that do not print directly. msword still points at
        // the entry used last, because keepWord puts the old value back only when the method is
        // left.
        if (!G().IsService && !PrintMode && msword && !msword->PreviewBulkPrintDoc()) return;
        blkPrinting = false;
        Trace("Time elapsed = " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                     std::chrono::steady_clock::now() - started)
                                                     .count()));
    } catch (const std::exception& e) {
        if (Qop && G().DoDebug)
            G().DoDebug->Log(G().Qop_logstr + "\\uPrintDocs\\BulkPrinting (overload with 4 params)- " +
                             e.what());
        throw;
    }
}

TBulkPrint& TPrintDocsEngine::GetBulkPrintEntry(bool PrintMode, const std::string& name,
                                                const std::string& FileName, const TXMLDocument& definition,
                                                bool& made) {
    // The key is the name as passed in, before a ":" reference is resolved, and ignores case:
    // "Out.doc" and "out.doc" share one document.
    const std::string key = LowerCase(FileName);
    TBulkPrint* entry = nullptr;
    for (const auto& b : BulkPrintList)
        if (b->Name == key) entry = b.get();
    made = !entry;
    if (made) {
        auto b = std::make_unique<TBulkPrint>();
        b->Name = key;
        b->DbCall = std::make_unique<TDbCall>();
        b->DbCall->qoprovider = Qop;
        b->DbCall->Dbm = Qop->dbm;
        b->DbCall->Settransid(Transid);
        b->PrintDoc = std::make_unique<Tprintdocument>();
        b->PrintDoc->qopro = Qop;
        b->ProvidePrintData = std::make_unique<TProvidePrintdata>(Qop);
        // The print data, and the Word object below, hold raw pointers into DbCall and PrintDoc.
        // All of them belong to the same entry, and ClearBulkPrintList has to release them in the
        // matching order.
        b->ProvidePrintData->FPrintdocument = b->PrintDoc.get();
        b->ProvidePrintData->StoreData = b->DbCall->StoreData.get();
        b->ProvidePrintData->Parser = b->DbCall->Parser.get();
        Trace("Creating MS Word Object");
        b->MSWord = std::make_unique<TMSWord>();
        b->MSWord->SD = b->DbCall->StoreData.get();
        b->MSWord->parser = b->DbCall->Parser.get();
        b->MSWord->dbm = Qop->dbm;
        b->MSWord->ForMail = formail;
        // Listed before it is started, so if the start throws, ClearBulkPrintList still ends the
        // entry; a later call with this name finds it and does not start it again. The list holds
        // pointers, so its growth does not move entries that msword and BlkDBCall refer to.
        BulkPrintList.push_back(std::move(b));
        entry = BulkPrintList.back().get();
    }
    // Set before the start, because StartWordBulkPrint takes its engine and controller from these
    // two members instead of arguments.
    msword = entry->MSWord.get();
    BlkDBCall = entry->DbCall.get();
    if (made) StartWordBulkPrint(PrintMode, name, FileName, definition);
    return *entry;
}

void TPrintDocsEngine::StartWordBulkPrint(bool PrintMode, const std::string& name,
                                          const std::string& FileName, const TXMLDocument& definition) {
    TMSWord& w = *msword;
    if (BlkDBCall->StoreData && BlkDBCall->StoreData->structdef)
        w.TransDesc = BlkDBCall->StoreData->structdef->Caption;
    Trace("Printing document through MS Word - " + name);
    // Read from the dispatcher's parser, not the entry's. Empty, "t" or "T" lets the print go on;
    // any other text refuses it and is itself the message that gets traced and logged.
    const std::string doprint = parser ? LowerCase(parser->GetVarValue("doprint")) : std::string();
    const std::string templ = StoreWordTemplate(*this, definition);
    // A copy is appended, so the definition keeps its own node and stays usable by the caller.
    if (const TXMLNode source = definition.DocumentElement().FindNode("datasource"))
        w.PrintSQLS.DocumentElement().AppendChild(source.CloneNode(true));
    if (!doprint.empty() && doprint != "t") {
        // Refused: the entry keeps no document and takes no record.
        Trace(doprint);
        Log("StartWordBulkPrint", doprint);
        return;
    }
    GiveBulkWordSettings(w);
    if (w.parser) w.parser->RegisterVar("pageheadtable", "c", PageHeadTable);
    std::string out = FileName;
    if (StartsStr(":", FileName))
        out = printdocs::FileNameOfValue(
            BlkDBCall->Parser ? BlkDBCall->Parser->GetVarValue(Trim(FileName.substr(1))) : std::string());
    // Only a service gives the engine a file to save to. This and the settings above have to be in
    // place before StartBulkPrint.
    if (G().IsService) w.SaveFile = out;
    if (!w.StartBulkPrint(templ, PrintMode)) throw Exception(w.PrintJobException);
}

void TPrintDocsEngine::GiveBulkWordSettings(TMSWord& w) const {
    w.AutoSize = AutoSize;
    w.AutoGrow = AutoGrow;
    w.DefaultDecimals = DefaultDecimals;
    w.ShowPrintDialog = ShowPrintDialog;
    w.GridTables = GridTables;
}

void TPrintDocsEngine::ClearBulkPrintList() {
    for (const auto& b : BulkPrintList) {
        // Users go before what they point to: the print data before PrintDoc, and the Word object
        // before DbCall, whose store and parser it borrows.
        b->ProvidePrintData.reset();
        b->PrintDoc.reset();
        // Caught for each entry, so one failing document does not keep the others from being
        // finished. The destructor calls this method, and an exception leaving a destructor would
        // end the program.
        try {
            b->MSWord->EndBulkPrint();
        } catch (const std::exception& e) {
            Log("ClearBulkPrintList", e.what());
        }
        b->MSWord.reset();
        b->DbCall.reset();
    }
    BulkPrintList.clear();
    // Both pointed into entries that no longer exist.
    msword = nullptr;
    BlkDBCall = nullptr;
}
