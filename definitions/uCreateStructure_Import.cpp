// The import step of the form structure builder: the import log, the import engine with the schema change
// executor's change events, and the engine's failure record turned into a raised error.
#include "definitions/uCreateStructure.h"

#include <exception>

#include "definitions/import/uImportDiff.h"
#include "definitions/import/uImportStructDef.h"
#include "foundation/QOMLibrary.h"
#include "platform/Exception.h"
#include "platform/Paths.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

void TCreateStructure::ImportStructure() {
    Trace("ImportStructure Starts");
    const std::string path = IncludeTrailingPathDelimiter(G().exepath) + "import.txt";
    Trace(path);
    // Truncating keeps only the latest run in the log, and binary mode keeps the "\r\n" endings
    // exactly as written.
    f1.open(NativePath(path), std::ios::binary | std::ios::trunc);
    if (!f1) throw EInOutError("Cannot create file \"" + path + "\"");
    // Closes the log on every way out, including an exception from the engine.
    ScopeExit closeFile([this] { f1.close(); });
    Trace("1");
    CreateImportObjects();
    Trace("2");
    if (inode) FImportDiff->inode = inode;
    FImportDiff->servicename = servicename;
    // Both engine objects are taken out of compare-only mode on this path; the other path leaves
    // the setting they were created with.
    if (bImportOnlyXMLandCreateTransactionTables) {
        FImportDiff->CompareOnly = false;
        FImportStructDef->CompareOnly = false;
        FImportDiff->ImportStructXMLandCreateTransactionTables(FName, fxml);
        RaiseImportFailure("Error in ImportStructXMLandCreateTransactionTables ");
    } else {
        FImportDiff->ImportStructure(FName, fxml, "trn");
        RaiseImportFailure("Error in ImportStructure ");
    }
    Trace("5");
    // Reached only when the import reported no error, since RaiseImportFailure throws otherwise.
    if (!FormPageExists(FName)) CreateFormPage();
    Trace("ImportStructure Ends");
}

// The engine leaves its failure as text in ErrorMessage, so this must follow each import call; an
// empty text means success.
void TCreateStructure::RaiseImportFailure(const std::string& prefix) {
    if (FImportDiff->ErrorMessage.empty()) return;
    const std::string message = prefix + FImportDiff->ErrorMessage;
    f1.close();
    throw Exception(message);
}

void TCreateStructure::CreateImportObjects() {
    // The old engine is destroyed first because it was tied to the old FImportStructDef and holds
    // plain pointers to the two selection lists, which are replaced below.
    FImportDiff.reset();
    FImportDiff = std::make_unique<TImportDiff>(Qop, true);
    FImportStructDef = std::make_unique<TImportStructDef>(Qop, true);
    FImportDiff->FImpDir = IncludeTrailingPathDelimiter(G().exepath);
    if (inode) {
        FImportStructDef->servicename = servicename;
        FImportStructDef->layout = layout;
        FImportStructDef->inode = inode;
    }
    // A renamed DC table's rows are moved after the import: the comparison must not drop the old table.
    TStringList renames;
    renames.SetDelimiter(',');
    renames.SetDelimitedText(changeddc);
    for (int i = 0; i < renames.Count(); ++i) {
        // Only the part before "~" is used: "sales~orders,items~lines" adds "sales" and "items".
        // An entry whose first part is not a valid identifier is skipped.
        const std::string oldTable = G().GetNthString(renames[i], 1, '~');
        if (IsValidIdent(oldTable)) FImportStructDef->RenamedDCTables.push_back(oldTable);
    }
    TImportDiff& d = *FImportDiff;
    d.TakeEvents(*FImportStructDef);
    // This class owns both lists and the engine gets only the pointer, so they must stay alive as
    // long as it uses them.
    SelectedTStruct = std::make_unique<TStringList>();
    d.SelectedTStruct = SelectedTStruct.get();
    SelectedPage = std::make_unique<TStringList>();
    d.SelectedPage = SelectedPage.get();
    d.CreateLog = false;
    FImportStructDef->CreateLog = false;
    d.WriteLog = [this](const std::string& line) { WriteImportLog(line); };
    FImportStructDef->WriteLog = [this](const std::string& line) { WriteImportLog(line); };
}

void TCreateStructure::WriteImportLog(const std::string& s) {
    // Lines that arrive while the log is closed are dropped without an error, so the callbacks can
    // outlast the open file.
    if (!f1.is_open()) return;
    f1 << s << "\r\n";
    // Flushing after each line keeps the log complete up to the last step if the import breaks
    // off, and shows a write error at once.
    f1.flush();
    if (!f1) throw EInOutError("I/O error writing the import log");
}

void TCreateStructure::ImportFormPage(TXMLDocument& page) {
    // Needs the engine made by CreateImportObjects, so it cannot run before that.
    FImportDiff->ImportAutoPage(FName, page);
    RaiseImportFailure("Error in ImportAutoPage ");
}
