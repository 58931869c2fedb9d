/*
 * Chooses how a stored print form is rendered and gives the renderer what it needs: page settings,
 * resolved names and the current record. PrintDocument checks the request and, for an iview, loads
 * the record; PrintDocForm then resolves ":" references, reads the definition, parses its settings
 * into the engine itself and calls the Word or text route with that engine. The routes live in
 * process-wide holders that have to be filled before the first print. The helpers in namespace
 * printdocs work only on their arguments, so naming and folder rules can be checked without a
 * session. Failures inside PrintDocForm end up in LastPrintError, which PrintDocument turns back
 * into an exception.
 */
#include "printing/uPrintDocs.h"
#include "printing/UDocObject.h"
#include "printing/UTprovideprintdata.h"

#include "data/uDBManager.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uDoDebug.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "printing/uMSWordRoute.h"
#include "printing/uQofastRun.h"
#include "printing/uTPrinterSettings.h"
#include "provider/uQoProvider.h"
#include "transactions/uDbCall.h"
#include "transactions/uStoreData.h"

using namespace platform;

namespace {

// The routes are set once at start-up, before any request runs.
std::shared_ptr<IWordPrintRoute>& WordRoute() {
    // Created on first use, so a setter may run during static initialisation of another unit. An
    // empty pointer means that no engine was registered, and PrintDocForm tests for that before
    // each use.
    static std::shared_ptr<IWordPrintRoute> route;
    return route;
}
std::shared_ptr<ITextPrintRoute>& TextRoute() {
    static std::shared_ptr<ITextPrintRoute> route;
    return route;
}

}  // namespace

void SetWordPrintRoute(std::shared_ptr<IWordPrintRoute> route) {
    WordRoute() = std::move(route);
}
void SetTextPrintRoute(std::shared_ptr<ITextPrintRoute> route) {
    TextRoute() = std::move(route);
}

void InstallPrintDispatcher() {
    // Each call of the factory makes a new engine, so page settings, LastPrintError and loaded
    // records are not shared between dispatchers.
    SetPrintDocsFactory([](TQoProvider& provider) { return std::make_unique<TPrintDocsEngine>(provider); });
    InstallIviewWordWriter();
}

// ---- page settings

void TPrintPageSettings::ParsePageSettings(const std::string& props) {
    struct Key {
        // A row sets exactly one of text and flag and leaves the other null; the loop below relies
        // on that to pick the member to write.
        const char* name;
        std::string TPrintPageSettings::*text;
        bool TPrintPageSettings::*flag;
    };
    static const Key keys[] = {
        {"autosize", nullptr, &TPrintPageSettings::AutoSize},
        {"autogrow", nullptr, &TPrintPageSettings::AutoGrow},
        {"linesperpage", &TPrintPageSettings::LinesPerPage, nullptr},
        {"showprintdialog", nullptr, &TPrintPageSettings::ShowPrintDialog},
        {"pgcolumn", &TPrintPageSettings::PGColumn, nullptr},
        {"papersize", &TPrintPageSettings::PaperSize, nullptr},
        {"papersource", &TPrintPageSettings::PaperSource, nullptr},
        {"paperorientation", &TPrintPageSettings::PaperOrientation, nullptr},
        {"printername", &TPrintPageSettings::PrinterName, nullptr},
        {"custompaperwidth", &TPrintPageSettings::CustomPaperWidth, nullptr},
        {"custompaperheight", &TPrintPageSettings::CustomPaperHeight, nullptr},
        {"noofcopies", &TPrintPageSettings::NoOfCopy, nullptr},
        {"leftmargin", &TPrintPageSettings::LeftMargin, nullptr},
        {"rightmargin", &TPrintPageSettings::RightMargin, nullptr},
        {"topmargin", &TPrintPageSettings::TopMargin, nullptr},
        {"bottommargin", &TPrintPageSettings::BottomMargin, nullptr},
        {"gridtables", &TPrintPageSettings::GridTables, nullptr},
        {"pageheadtable", &TPrintPageSettings::PageHeadTable, nullptr},
        {"defaultdecimals", &TPrintPageSettings::DefaultDecimals, nullptr},
    };
    size_t start = 0;
    // For "TopMargin= 10,junk,AutoGrow=True,GridTables=a;b," the result is TopMargin " 10",
    // AutoGrow true and GridTables "a,b"; "junk" has no "=" and is skipped. Empty props contain no
    // comma, so nothing changes.
    for (size_t comma = props.find(','); comma != std::string::npos; comma = props.find(',', start)) {
        const std::string entry = props.substr(start, comma - start);
        // Moves on before the checks below; otherwise the "continue" for an entry without "="
        // would find the same comma again and never end.
        start = comma + 1;
        const size_t eq = entry.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = LowerCase(Trim(entry.substr(0, eq)));
        std::string value = LowerCase(entry.substr(eq + 1));
        for (const Key& k : keys) {
            if (key != k.name) continue;
            if (k.flag) {
                this->*k.flag = value == "true";
            } else {
                // A comma ends an entry, so a list inside a value has to be written with ";" and
                // gets its commas back only after the split.
                if (k.text == &TPrintPageSettings::GridTables)
                    value = StringReplace(value, ";", ",", rfReplaceAll);
                this->*k.text = value;
            }
            break;
        }
    }
}

// ---- references

namespace printdocs {

std::string FileNameOfValue(const std::string& value) {
    const std::string name = ExtractFileName(value);
    // These two names hold no separator and so survive ExtractFileName, yet they would name a
    // folder; they become an empty name.
    return name == "." || name == ".." ? std::string() : name;
}

std::string FormNameOfValue(const std::string& value) {
    std::string names;
    size_t start = 0;
    while (true) {
        const size_t comma = value.find(',', start);
        // Each part is reduced on its own and the commas are kept, so positions in the list do not
        // shift: "inv,..,stmt" gives "inv,,stmt". A value without a comma takes one pass with npos
        // as the length, which means the rest of the string.
        names += FileNameOfValue(value.substr(start, comma == std::string::npos ? comma : comma - start));
        if (comma == std::string::npos) break;
        names += ',';
        start = comma + 1;
    }
    return names;
}

std::string ResolveReference(const std::string& name, const TReferenceValue& value, bool isFileName) {
    // A name without the leading ":" is returned untouched, folder included; only looked-up values
    // are cut down to bare names.
    if (!StartsStr(":", name)) return name;
    const std::string v = value(name.substr(1));
    return isFileName ? FileNameOfValue(v) : FormNameOfValue(v);
}

std::string ResolveFormName(const std::string& name, const TReferenceValue& value) {
    if (!StartsStr(":", name)) return name;
    // Copy counts from 1, so starting at 2 skips the ":".
    return FormNameOfValue(value(Copy(name, 2, 25)));
}

std::string ResolveFileName(const std::string& name, bool fromIview, const TReferenceValue& value) {
    const int length = fromIview ? 25 : 100;
    if (StartsStr(":", name)) return FileNameOfValue(value(Copy(name, 2, length)));
    // With docno holding "42", "Invoice_:docno" has its first ":" at position 9: the prefix
    // "Invoice_" is kept, "docno" is looked up from position 10 and the result is "Invoice_42". A
    // first ":" at another position past the start, as in "C:\out\a.pdf", leaves the name as it
    // is.
    if (Pos(":", name) == 9) return Copy(name, 1, 8) + FileNameOfValue(value(Copy(name, 10, length)));
    return name;
}

std::string RemoveFileExt(const std::string& s) {
    const size_t dot = s.rfind('.');
    if (dot == std::string::npos) return s;
    const size_t delimiter = s.find_last_of("\\/:");
    // A dot in a folder name is not an extension: "v1.2\report" stays whole, while
    // "v1.2\report.old.pdf" loses just ".pdf".
    if (delimiter != std::string::npos && delimiter > dot) return s;
    return s.substr(0, dot);
}

TReportFolder FastReportFolder(bool isService, bool asHtml, const std::string& startPath,
                               const std::string& bkStartPath, const std::string& formName,
                               const std::string& fileName) {
    const std::string fileFolder = ExtractFilePath(fileName);
    if (isService) {
        if (asHtml)
            return {fileFolder.empty() ? IncludeTrailingPathDelimiter(startPath) + "Printdocs\\" : fileFolder,
                    true};
        // In a service, output that is not HTML ignores a folder given in fileName. The saved
        // start path steps in when the current one is empty, and a form name ending in ".pdf"
        // sends the output to the PDF subfolder.
        std::string folder = IncludeTrailingPathDelimiter(startPath.empty() ? bkStartPath : startPath);
        if (LowerCase(ExtractFileExt(formName)) == ".pdf") folder += "PDF\\";
        return {folder, true};
    }
    if (fileFolder.empty()) return {IncludeTrailingPathDelimiter(startPath) + "Printdocs\\", true};
    // A folder named by an interactive caller is used as given and is not marked for creation; in
    // a service the HTML case above does mark it.
    return {fileFolder, false};
}

TPdfTarget PdfTarget(bool isService, const std::string& startPath, const std::string& fileName) {
    TPdfTarget t;
    // A service drops the caller's folder and keeps the file-name part. With start path "C:\app",
    // "D:\x\inv" becomes "C:\app\PDF\inv.pdf" in a service, but "D:\x\inv.pdf" otherwise, where
    // MakeFolder stays empty.
    if (isService || ExtractFilePath(fileName).empty()) {
        t.MakeFolder = IncludeTrailingPathDelimiter(startPath) + "PDF";
        t.File = t.MakeFolder + "\\" + ExtractFileName(fileName);
    } else {
        t.File = fileName;
        // The start path's PDF folder named in full (the PDF task names it so) is made as well.
        const std::string own = IncludeTrailingPathDelimiter(startPath) + "PDF";
        // Both sides lose their trailing delimiter and go through NativePath, so the comparison
        // does not depend on how the folder was written.
        if (NativePath(ExcludeTrailingPathDelimiter(ExtractFilePath(fileName))) == NativePath(own))
            t.MakeFolder = own;
    }
    if (!ContainsStr(LowerCase(t.File), ".pdf")) t.File += ".pdf";
    return t;
}

std::string TemplateFolder(const std::string& startPath) {
    return IncludeTrailingPathDelimiter(startPath) + "Docs\\";
}

}  // namespace printdocs

// ---- the dispatcher

TPrintDocsEngine::TPrintDocsEngine(TQoProvider& provider) {
    // Kept as a plain pointer and used up to the destructor, which may still log through it, so
    // the provider must outlive the engine.
    Qop = &provider;
}

TGeneralFunctions& TPrintDocsEngine::G() const {
    return *Qop->dbm->gf;
}

void TPrintDocsEngine::Trace(const std::string& s) const {
    TGeneralFunctions& g = G();
    if (g.DoDebug && g.DoDebug->Msg) g.DoDebug->Msg(s);
}

void TPrintDocsEngine::Log(const std::string& routine, const std::string& message) const {
    TGeneralFunctions& g = G();
    if (g.DoDebug) g.DoDebug->Log(g.Qop_logstr + "\\uPrintDocs\\" + routine + " - " + message);
}

std::string TPrintDocsEngine::ReferenceValue(const std::string& name, bool serviceFallback) const {
    // An iview request takes references from the parser alone, even when a record is loaded. Other
    // requests read row 1 of the record, and the parser is asked only if the caller allows it, the
    // session is a service and the field is blank.
    if (CallFromIview) return parser ? parser->GetVarValue(name) : std::string();
    std::string v = storedata ? storedata->GetFieldValue(name, 1) : std::string();
    if (serviceFallback && Trim(v).empty() && G().IsService && parser) v = parser->GetVarValue(name);
    return v;
}

void TPrintDocsEngine::CreateDbCall() {
    if (Transid.empty()) throw Exception("Transaction is not attached.");
    // Replaces and destroys an earlier controller. storedata merely borrows from dbCall, so it has
    // to be pointed at the new one before it is read again.
    dbCall = std::make_unique<TDbCall>();
    dbCall->qoprovider = Qop;
    dbCall->Dbm = Qop->dbm;
    dbCall->Settransid(Transid);
    storedata = dbCall->StoreData.get();
    bCreateDBCall = true;
}

void TPrintDocsEngine::SetStoreData(double recid) {
    Trace("Executing - set storedata");
    if (!dbCall) {
        Trace("dbcall is not assigned");
        Trace("Unable to load record to storedata for " + WholeNumberText(recid));
        return;
    }
    dbCall->Clear();
    dbCall->LoadData(recid);
    // Taken again after the load so that storedata follows the controller's present store.
    storedata = dbCall->StoreData.get();
}

void TPrintDocsEngine::PrintDocument(double recordid, const std::string& formname,
                                     const std::string& filename, bool printmode) {
    if (formname.empty() || filename.empty())
        throw Exception("Form/File Name not defined for printing the document");
    if (CallFromIview) {
        Trace("Creating DBCall Objects");
        // Only an iview request needs a record id, as it loads the record here; other callers
        // print the record they already attached, and recordid is not used.
        if (recordid == 0) throw Exception("Recordid not defind for printing the document");
        CreateDbCall();
        Trace("Loading Record - " + WholeNumberText(recordid));
        dbCall->LoadData(recordid);
    }
    PrintDocForm(printmode, "", formname, filename);
    // The callback contract keeps PrintDocForm quiet; this entry is asked for a print and reports it.
    if (!LastPrintError.empty()) throw Exception(LastPrintError);
}

void TPrintDocsEngine::PrintDocForm(bool PrintMode, const std::string& /*PrintType*/,
                                    const std::string& FormName, const std::string& FileName) {
    // Cleared before the early return, so a call without a form name cannot leave the message of
    // an earlier print behind.
    LastPrintError.clear();
    if (FormName.empty()) return;
    try {
        auto value = [this](const std::string& name) { return ReferenceValue(name, false); };
        const std::string form = printdocs::ResolveReference(FormName, value, false);
        const std::string file = printdocs::ResolveReference(FileName, value, true);
        Trace("Form Name - " + form);
        Trace("FileName Name - " + file);
        const TXMLDocument def = Qop->GetStructure("printprops", form, "", "");
        const TXMLNode root = def.DocumentElement();
        if (!root || root.Attribute("name").empty()) throw Exception("Print Document Not Found.");
        const std::string doctype = root.Attribute("doctype");
        const TXMLNode props = root.FindNode("props");
        // The settings are members of the engine: a key missing from this form, or a form without
        // props, keeps the value left by the previous print.
        if (props) ParsePageSettings(props.Text());
        Trace("doc type : " + doctype);
        if (doctype == "M") {
            if (!WordRoute()) throw Exception("The Word print engine is not available.");
            if (FromRemoteDoAction)
                WordRoute()->PrintBulkWordDocument(*this, def, PrintMode, file);
            else
                WordRoute()->PrintWordDocument(*this, def, PrintMode, file);
            return;
        }
        if (doctype == "D") {
            if (!TextRoute()) throw Exception("The text print path is not available.");
            TextRoute()->PrintTextDocument(*this, def, PrintMode, form, file);
        }
        Trace("Step4");
    } catch (const std::exception& e) {
        LastPrintError = e.what();
        // An exception with an empty text still has to leave a message, because PrintDocument
        // takes an empty LastPrintError as success.
        if (LastPrintError.empty()) LastPrintError = "Print failed.";
        Log("PrintDocForm( overload with 4 params )", e.what());
    }
}

void TPrintDocsEngine::LoadPrintSettings(TPrinterSettings& ps) {
    ps.Size = PaperSize;
    ps.Source = PaperSource;
    ps.Orientation = PaperOrientation;
    // Text that is not a whole number counts as one copy. With "3" in the form, noofcopies 0 or 1
    // gives 3 copies and noofcopies 5 gives 5.
    ps.NoOfCopies = StrToIntDef(Trim(NoOfCopy), 1);
    if (noofcopies > 1) ps.NoOfCopies = noofcopies;
    // A number that cannot be read is logged and becomes 0, so one bad margin does not stop the
    // remaining settings from being applied.
    auto number = [this](const std::string& text) {
        try {
            return G().strtofloatz(text);
        } catch (const std::exception& e) {
            Log("LoadPrintSettings", e.what());
            return 0.0;
        }
    };
    ps.CustomPaperWidth = number(CustomPaperWidth);
    ps.CustomPaperLength = number(CustomPaperHeight);
    ps.Left = static_cast<float>(number(LeftMargin));
    ps.Right = static_cast<float>(number(RightMargin));
    ps.Top = static_cast<float>(number(TopMargin));
    ps.Bottom = static_cast<float>(number(BottomMargin));
    // Has to come last, since it applies the fields filled in above.
    ps.SetPrinterSettings(ps.SystemPrinter);
}
