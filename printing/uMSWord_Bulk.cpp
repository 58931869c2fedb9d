// Bulk runs of the Word print engine: the template is catalogued once (StartBulkPrint), each record is
// filled from a fresh copy of it (DoBulkPrint) and printed, or becomes the bulk document, or is merged into
// it after a page break. The bulk document stays open across the records and is written after the first
// record and when the run ends (EndBulkPrint), so a run writes its bytes about twice, not once a record.
#include "printing/uMSWord.h"

#include <string>

#include "data/uDBManager.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "printing/word/DocxDocument.h"

using namespace platform;

// Both writes of a run, after the first record and at its end, take their file from here, so
// SaveFile and PrvFile must keep their values until EndBulkPrint has run.
std::string TMSWord::BulkFile() const {
    return dbm && dbm->gf && dbm->gf->IsService ? SaveFile : PrvFile;
}

// Runs one stage of a bulk run and turns an exception into a false result, with the message left
// in PrintJobException. A failure ends the whole run, not just the record: ClearObjects leads to
// EndBulkPrint, which still writes the records merged so far.
bool TMSWord::BulkGuarded(const std::string& routine, const std::function<void()>& body) {
    PrintJobException.clear();
    try {
        body();
    } catch (const std::exception& e) {
        PrintJobException = e.what();
        // An empty PrintJobException means success below, so an exception without a text must be
        // given one.
        if (PrintJobException.empty()) PrintJobException = "The bulk print failed.";
    }
    if (PrintJobException.empty()) return true;
    // A message of blanks alone still fails the stage but is not logged.
    if (!Trim(PrintJobException).empty()) {
        const TGeneralFunctions* g = dbm ? dbm->gf : nullptr;
        const std::string line = DateTimeToStr(Now()) + "\\" + (g ? g->AppName : "") + "\\" +
                                 (g ? g->username : "") + routine + PrintJobException;
        Trace(line);
        Log(line);
    }
    if (ClearObjects) ClearObjects();
    ClearFields();
    return false;
}

bool TMSWord::StartBulkPrint(const std::string& DocName, bool PrintMode) {
    PrintJobException.clear();
    Trace("\\\\UMSWord\\StartBulkprint Starts");
    Trace("DocName =" + DocName);
    Trace("Linking to MS Word");
    ToPrinter = PrintMode;
    // Set before the guarded body, so that a failure during the start is cleaned up too.
    ClearObjects = [this] { EndBulkPrint(); };
    const bool ok = BulkGuarded("\\uMSWord\\StartBulkPrint - ", [&] {
        Doc = DocName;
        const TGeneralFunctions* g = dbm ? dbm->gf : nullptr;
        Filename.clear();
        FixOutputFiles();
        // A service run writes to SaveFile, so it cannot start without one unless it prints.
        if (g && g->IsService && !ToPrinter && SaveFile.empty())
            throw Exception("No file name given for the bulk document.");
        AutoQuit = true;
        ActiveDocument = MakeDocument();
        ActiveDocument->NewFromTemplate(TemplateFile(DocName));
        ShowPrintDialog = LowerCase(Var("showprintdialog")) == "t";
        const std::string nocommas = Var("nocommas");
        // The outer commas let a search for a name between commas match whole names only:
        // "qty,rate" becomes ",qty,rate,", where ",rat," is not found. An empty list stays empty,
        // which GetFormattedValue tests for.
        NoCommas = nocommas.empty() ? std::string() : "," + nocommas + ",";
        PrintBD = LowerCase(Var("PrintBDTotal")) == "t";
        BDCaption = Var("bdcaption");
        CFCaption = Var("cfcaption");
        const std::string capcol = Var("TotalCaptionColumn");
        // -1 stands for no caption column; the brought-down row writes its caption only from 0 up.
        CapCol = capcol.empty() ? -1 : StrToInt(capcol);
        GridTables = "," + GridTables + ",";
        FileSaved = false;
        bulkDirty_ = false;
        ActiveDocument->SearchFromStart();
        TableCount = ActiveDocument->TableCount();
        MaketableList();
        // This copy served only to catalogue the tables; each record loads its own.
        ActiveDocument.reset();
        bulkRunning_ = true;
    });
    if (!ok) Trace("");
    Trace("\\\\UMSWord\\StartBulkprint Ends");
    return ok;
}

void TMSWord::FillFromParser() {
    Trace("Filling from parser");
    for (int i = 0; i < parser->VarCount(); ++i) {
        // Each variable becomes row 1 of its name, the row that ResolveFieldValue reads for a
        // marker outside a table.
        const std::string name = parser->VarName(i);
        const std::string value = parser->GetVarValue(name);
        AddToList(name, 1, parser->LastVarType(), value, 0);
    }
    Trace("Filling from parser over");
}

// Works in three stages, each ending the call with false on failure: load the record and a fresh
// template, replace the markers, then deliver the document. The replace loop stands outside
// BulkGuarded because it does its own reporting.
bool TMSWord::DoBulkPrint() {
    Trace("\\\\UMSWord\\DoBulkprint Starts");
    const bool ready = BulkGuarded("\\uMSWord\\DoBulkPrint - ", [&] {
        if (!bulkRunning_)
            throw Exception("The bulk document is not open: the run was not started or has ended.");
        if (SD)
            FillFromStoreData();
        else if (parser)
            FillFromParser();
        LoadPrintSQLs();
        ActiveDocument = MakeDocument();
        ActiveDocument->NewFromTemplate(TemplateFile(Doc));
        // Use counts say which row comes next. Left over from a record that printed 5 rows, they
        // would make FillTable start the next one at row 6.
        ClearUses();
        totcols.Clear();
        SetPageNo(1);
        TableNumber = 1;
        // No grid may ask for a new page until FillTable has added a row for this record.
        CanCreateGridInNewPage = false;
        PrintedPageHeadTable = false;
        ActiveDocument->SearchFromStart();
    });
    if (!ready) return false;
    // A failing replace loop has reported, logged and cleaned up already.
    if (!(AutoGrow ? ReplaceFieldsAG() : ReplaceFields())) return false;
    const bool ok = BulkGuarded("\\uMSWord\\DoBulkPrint - ", [&] {
        if (ToPrinter) {
            if (ShowPrintDialog) Trace("The print dialog is not shown: printing at once");
            PrintOut();
            ActiveDocument.reset();
        } else if (!FileSaved) {
            // The first record's document itself becomes the bulk document, and later ones are
            // appended to it. FileSaved is set only once the save has succeeded.
            BulkDocument = std::move(ActiveDocument);
            SaveDocument(*BulkDocument, BulkFile());
            FileSaved = true;
            bulkDirty_ = false;
        } else {
            BulkDocument->AppendDocument(*ActiveDocument);
            ActiveDocument.reset();
            bulkDirty_ = true;
        }
        // Rows are stored by name and number, so without this a 3-row record after a 5-row one
        // would also print the old rows 4 and 5.
        ClearFields();
    });
    if (ok) Trace("\\\\UMSWord\\DoBulkprint Ends");
    return ok;
}

bool TMSWord::PreviewBulkPrintDoc() {
    return BulkGuarded("\\uMSWord\\PreviewBulkPrintDoc- ", [&] {
        const bool service = dbm && dbm->gf && dbm->gf->IsService;
        // Having nothing to preview is no failure: the result is still true.
        if (ForMail || !Filename.empty() || service || !BulkDocument) return;
        // No Word to show it in: the preview stays in its file, protected for form fields.
        BulkDocument->ProtectForFormFields();
        // The protection exists only in memory until EndBulkPrint saves the document again.
        bulkDirty_ = true;
        AutoQuit = false;
        Trace("Preview saved to " + PrvFile);
    });
}

// Also runs as the cleanup of a failed stage, so a save error is caught here and kept in
// PrintJobException, replacing any earlier message.
void TMSWord::EndBulkPrint() {
    Errstr.clear();
    bulkRunning_ = false;
    if (BulkDocument && bulkDirty_) {
        // Cleared before the save, so a second call does not write again, even after a failed
        // save.
        bulkDirty_ = false;
        try {
            SaveDocument(*BulkDocument, BulkFile());
        } catch (const std::exception& e) {
            PrintJobException = e.what();
            Log(LogPrefix() + "\\uMSWord\\EndBulkPrint - " + PrintJobException);
            Trace("   " + PrintJobException);
        }
    }
    QuitWord();
}
