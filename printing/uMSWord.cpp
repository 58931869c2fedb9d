// The Word print engine: create, FillDoc, Init with the table catalogue, the fixed-layout replace loop,
// EndPrint and the conversions and printing by LibreOffice and CUPS.
#include "printing/uMSWord.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "data/uDBManager.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uDoDebug.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/DateTime.h"
#include "platform/DocumentConverter.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Printers.h"
#include "platform/Strings.h"
#include "platform/TempFolder.h"
#include "printing/word/DocxDocument.h"

using namespace platform;

// Fills a Word template by replacing its "~name" markers one after another, then saves or prints
// the result. FillDoc drives it: a document is made, Init loads the fields and catalogues the
// tables, a replace loop writes the values and EndPrint delivers the output. Init, the
// fixed-layout loop and EndPrint run inside Guarded, which turns an exception into false plus a
// message in PrintJobException, and FillDoc goes on only after true. The steps share
// ActiveDocument, the field list and the table catalogue; the catalogue outlives a fill and is
// found again by document name.
TMSWord::TMSWord() {
    PrintSQLS.LoadFromXML("<root></root>");
}

TMSWord::~TMSWord() {
    ClearFields();
    TableList.clear();
    QuitWord();
}

// ---- helpers

std::string TMSWord::Var(const std::string& name) const {
    // Without a parser each variable reads as empty, so Init falls back to its defaults.
    return parser ? parser->GetVarValue(name) : std::string();
}

bool TMSWord::Tracing() const {
    // Each link is tested because the engine can exist without a session; tracing is then silently
    // off.
    return dbm && dbm->gf && dbm->gf->DoDebug && dbm->gf->DoDebug->Msg;
}

void TMSWord::Trace(const std::string& s) const {
    if (Tracing()) dbm->gf->DoDebug->Msg(s);
}

void TMSWord::Log(const std::string& text) const {
    if (dbm && dbm->gf && dbm->gf->DoDebug) dbm->gf->DoDebug->Log(text);
}

std::string TMSWord::LogPrefix() const {
    return dbm && dbm->gf ? dbm->gf->Qop_logstr : std::string();
}

// A cell's text without the blanks and control characters around it; the marker name when it is one,
// else "" with a leading "!" so that it never equals a name.
std::string TMSWord::CellName(const std::string& text) {
    // For example, " ~ Amount " gives "amount", while "Amount" without the tilde gives "!".
    const std::string s = Trim(text);
    if (!StartsStr("~", s)) return "!";
    return LowerCase(Trim(s.substr(1)));
}

void TMSWord::SetFoundText(const std::string& text) {
    // Works on the marker the last FindMarker stopped at, so no other search may come between
    // NextMarker and this call.
    ActiveDocument->ReplaceFound(text);
}

std::string TMSWord::NextMarker(bool& found) {
    std::string text;
    // The flag, not an empty name, tells that the markers are used up: a lone "~" also yields an
    // empty name.
    found = ActiveDocument->FindMarker(text);
    return found ? LowerCase(Trim(text.substr(1))) : std::string();
}

void TMSWord::SetPageNo(int page) {
    PageNo = page;
    // The page number goes into the field list as row 1 of "pageno", so a "~pageno" marker is
    // resolved like any other field.
    AddToList("pageno", 1, "c", std::to_string(PageNo), 0);
}

bool TMSWord::Guarded(const std::string& routine, bool clearFields, bool logAsTrace,
                      const std::function<void()>& body) {
    // The message doubles as the success flag, so an old one is cleared first and an exception
    // with an empty text gets a substitute below; otherwise that failure would count as success.
    PrintJobException.clear();
    try {
        body();
    } catch (const std::exception& e) {
        PrintJobException = e.what();
        if (PrintJobException.empty()) PrintJobException = routine + " failed.";
    }
    if (PrintJobException.empty()) return true;
    const TGeneralFunctions* g = dbm ? dbm->gf : nullptr;
    const std::string trace = DateTimeToStr(Now()) + "\\" + (g ? g->AppName : "") + "\\" +
                              (g ? g->username : "") + "\\uMSWord\\" + routine + "- " + PrintJobException;
    Trace(trace);
    Log(logAsTrace ? trace : LogPrefix() + "\\uMSWord\\" + routine + " - " + PrintJobException);
    // In a fill this callback drops the document, so after a false result the caller must not
    // touch ActiveDocument.
    if (ClearObjects) ClearObjects();
    if (clearFields) ClearFields();
    return false;
}

// ---- FillDoc

void TMSWord::FillDoc(const std::string& DocName, bool PrintMode) {
    Filename.clear();
    // Set before the first guarded step, since Guarded uses it to clean up after a failure.
    ClearObjects = [this] { ClearObjs(); };
    Trace("Linking to MS Word");
    ActiveDocument = MakeDocument();
    Trace("Word OLE object created");
    Doc = DocName;
    FixOutputFiles();
    // The early returns need no clean-up of their own: a failed guarded step has already released
    // the document. After a successful EndPrint it is done here.
    if (!Init(DocName)) return;
    Trace("Filling values");
    if (!(AutoGrow ? ReplaceFieldsAG() : ReplaceFields())) return;
    if (EndPrint(PrintMode)) {
        if (ClearObjects) ClearObjects();
        ClearFields();
    }
}

std::unique_ptr<word::TWordDocument> TMSWord::MakeDocument() const {
    return NewDocument ? NewDocument() : std::make_unique<word::TDocxDocument>();
}

void TMSWord::FixOutputFiles() {
    const std::string start = dbm && dbm->gf ? dbm->gf->StartPath : std::string();
    // Mail mode leaves Filename empty; a named file outside it sets Filename too, which EndPrint
    // reads as "no preview wanted". Otherwise the session count keeps previews apart: with
    // StartPath "/s/", count 3 and "/t/inv.docx" the file is "/s/Prv3inv.docx".
    if (ForMail) {
        PrvFile = !SaveFile.empty() ? SaveFile : start + ExtractFileName(Doc);
    } else if (!SaveFile.empty()) {
        PrvFile = SaveFile;
        Filename = PrvFile;
    } else {
        PrvFile =
            start + "Prv" + std::to_string(dbm && dbm->gf ? dbm->gf->SesCount : 0) + ExtractFileName(Doc);
    }
}

std::string TMSWord::TemplateFile(const std::string& DocName) const {
    const std::string bytes = ReadFileBytes(DocName);
    // A .docx is a ZIP package, recognised by its first four bytes rather than by its extension,
    // and is used as it stands.
    if (StartsStr(std::string("PK\x03\x04", 4), bytes)) return DocName;
    // A legacy binary template: converted once, the conversion kept while the template is unchanged.
    const std::string converted = DocName + ".docx";
    const std::string stampFile = converted + ".stamp";
    double age = 0;
    FileAge(DocName, age);
    // The stamp joins the template's size and file time, so a change of either makes the kept
    // conversion stale.
    const std::string stamp = std::to_string(FileSize(DocName)) + " " + FloatToStr(age);
    if (FileExists(converted) && FileExists(stampFile) && ReadFileBytes(stampFile) == stamp) return converted;
    Trace("Converting template " + DocName);
    Convert(DocName, "docx:MS Word 2007 XML", converted, "converting the template");
    // Written after the conversion: if Convert throws, the stamp still does not match and the next
    // fill converts again.
    WriteFileBytes(stampFile, stamp);
    return converted;
}

void TMSWord::Convert(const std::string& source, const std::string& convertTo, const std::string& target,
                      const std::string& step) const {
    TDocumentConverter converter;
    converter.Program = OfficeProgram;
    converter.TimeoutSeconds = 120;
    msword::ConvertStep(converter, source, convertTo, target, step);
}

void msword::ConvertStep(const TDocumentConverter& converter, const std::string& source,
                         const std::string& convertTo, const std::string& target, const std::string& step) {
    try {
        ConvertDocument(converter, source, convertTo, target);
    } catch (const EInOutError& e) {
        const std::string m = e.what();
        // The cases are told apart by the start of the converter's message, so rewording those
        // messages there would stop the translation here. Other failures are rethrown unchanged.
        if (StartsStr("LibreOffice is not installed", m))
            throw Exception("LibreOffice is not available for " + step);
        if (StartsStr("LibreOffice did not finish", m))
            throw Exception("LibreOffice did not finish " + step + " within " +
                            std::to_string(converter.TimeoutSeconds) + " seconds");
        throw;
    }
}

// ---- Init and the table catalogue

bool TMSWord::Init(const std::string& DocName) {
    Trace("Initializing");
    const bool ok = Guarded("Init", false, false, [&] {
        if (SD)
            FillFromStoreData();
        else
            FillFromGrid();
        AutoQuit = true;
        ActiveDocument->NewFromTemplate(TemplateFile(DocName));
        const std::string nocommas = Var("nocommas");
        // Commas on both sides let a search for ",name," match whole names: "rate,qty" becomes
        // ",rate,qty,". An unset variable stays empty.
        NoCommas = nocommas.empty() ? std::string() : "," + nocommas + ",";
        PrintBD = LowerCase(Var("PrintBDTotal")) == "t";
        BDCaption = Var("bdcaption");
        const std::string capcol = Var("TotalCaptionColumn");
        CapCol = capcol.empty() ? -1 : StrToInt(capcol);
        // Framed the same way, so that looking for ",2," does not hit table 12. An empty setting
        // becomes ",,", which IsTableField takes as "no grid tables". This must precede
        // MaketableList, which searches the framed text.
        GridTables = "," + GridTables + ",";
        StartGridTablesNewPage = "," + StartGridTablesNewPage + ",";
        ActiveDocument->SearchFromStart();
        TableCount = ActiveDocument->TableCount();
        MaketableList();
        RemoveEmptyGridRows();
        ClearUses();
        totcols.Clear();
        SetPageNo(1);
        TableNumber = 1;
        CanCreateGridInNewPage = false;
    });
    Trace("Initializing over");
    return ok;
}

// Catalogues each document's tables once. The entries of one document stand together, and STIndex
// is the index of the first; a later fill of the same document finds them and returns early. With
// no tables STIndex stays -1.
void TMSWord::MaketableList() {
    Trace("\\\\UMSWord\\MaketableList Starts");
    STIndex = -1;
    for (size_t k = 0; k < TableList.size(); ++k)
        if (TableList[k]->Doc == Doc) {
            STIndex = static_cast<int>(k);
            Trace("\\\\UMSWord\\MaketableList Ends");
            return;
        }
    if (TableCount > 0) {
        Trace("Preparing for first time use");
        STIndex = static_cast<int>(TableList.size());
        for (int i = 1; i <= TableCount; ++i) {
            auto t = std::make_unique<TPrintTable>();
            t->Doc = Doc;
            t->TableNo = i;
            t->RowCount = ActiveDocument->RowCount(i);
            const std::string framed = "," + std::to_string(i) + ",";
            t->Grid = ContainsStr(GridTables, framed);
            t->StartGridInNewPage = ContainsStr(StartGridTablesNewPage, framed);
            t->ERow = t->RowCount;
            t->ECol = ActiveDocument->ColumnCount(i);
            // A table not listed by its bare number may still be listed with a cell range in
            // brackets.
            if (!t->Grid) ParseGridRange(*t, i);
            t->OERow = t->ERow;
            if (t->Grid) {
                // The row count is tested first so that the height of a missing second row is not
                // asked for.
                t->Fixed = t->RowCount < 2 || !ActiveDocument->RowHeightExact(i, 2);
                // SRow is 2 unless a range says otherwise, which passes over a heading row. ERow
                // can come from the setting and exceed the table, hence the second bound.
                for (int r = t->SRow; r <= t->ERow && r <= t->RowCount; ++r) {
                    // Taken once per row, before its cells: the first row with markers supplies
                    // all the names, later rows can only set the total row. Cells "~item", "" and
                    // "~qty" in row 2 give Cols item and qty, ColNos 1 and 3 and TemplateRow 2;
                    // "~#qty" in row 3 then sets TotalRow to 3.
                    const bool hadCols = t->Cols.Count() > 0;
                    for (int c = t->SCol; c <= t->ECol; ++c) {
                        std::string name;
                        try {
                            name = CellName(ActiveDocument->CellText(i, r, c));
                        } catch (const Exception&) {
                            continue;  // a row with fewer cells
                        }
                        if (name == "!") continue;
                        if (!hadCols) {
                            t->Cols.Add(name);
                            t->ColNos.push_back(c);
                            t->TemplateRow = r;
                        }
                        if (StartsStr("#", name)) t->TotalRow = r;
                    }
                }
            }
            // The O fields record the values found in the template beside the working ones.
            // Entries are reused by later fills, so a change to a working field outlasts the fill
            // that made it.
            t->OTotalRow = t->TotalRow;
            t->OTextRows = t->TextRows;
            TableList.push_back(std::move(t));
        }
    }
    Trace("\\\\UMSWord\\MaketableList Ends");
}

// Reads an entry such as "3(2 1 5 4)": table 3 is a partial grid from row 2, column 1 to row 5,
// column 4. Numbers left out keep their defaults, so "3(2 1)" reaches to the last row and column;
// without a closing bracket the table stays no grid.
void TMSWord::ParseGridRange(TPrintTable& t, int i) {
    const std::string open = "," + std::to_string(i) + "(";
    const size_t at = GridTables.find(open);
    if (at == std::string::npos) return;
    const size_t from = at + open.size();
    const size_t close = GridTables.find(')', from);
    if (close == std::string::npos) return;
    t.Grid = t.Partial = true;
    std::vector<int> n;
    for (const std::string& part : SplitString(GridTables.substr(from, close - from), " "))
        if (!Trim(part).empty()) n.push_back(StrToInt(Trim(part)));
    if (n.size() > 0) t.SRow = n[0];
    if (n.size() > 1) t.SCol = n[1];
    if (n.size() > 2) t.ERow = n[2];
    if (n.size() > 3) t.ECol = n[3];
    t.StartGridInNewPage = ContainsStr(StartGridTablesNewPage, "," + std::to_string(i) + ",");
}

bool TMSWord::IsTableField(const std::string& name) {
    if (ActiveDocument->FoundTable() == 0 || GridTables == ",,") return false;
    // An STIndex of -1 starts the loop at its end, so nothing matches. On success PrintTable
    // points at the entry found; on failure it keeps its earlier value.
    for (size_t k = STIndex < 0 ? TableList.size() : static_cast<size_t>(STIndex); k < TableList.size();
         ++k) {
        TPrintTable& t = *TableList[k];
        if (t.Doc == Doc && t.Cols.IndexOf(name) >= 0) {
            PrintTable = &t;
            return true;
        }
    }
    return false;
}

void TMSWord::StartPasses() {
    long rows = 0;
    for (int i = 0; i < fnames.Count(); ++i) rows += CountRecords(fnames[i]);
    // A page (or pass) can meet every table of the template once and prints a row of some field.
    const long limit = 2 * (rows + 1) * (ActiveDocument->TableCount() + 1);
    passes_ = 0;
    passLimit_ = static_cast<int>(std::min<long>(limit, std::numeric_limits<int>::max()));
}

void TMSWord::CountPass() {
    // The pass that reaches the bound is still allowed: with a bound of 66, the 67th call throws.
    if (++passes_ <= passLimit_) return;
    throw Exception("The fill of grid table " + std::to_string(mytable) +
                    " does not end: its markers stay after its rows are written (stopped after " +
                    std::to_string(passLimit_) + " passes).");
}

// ---- the fixed-layout replace loop

bool TMSWord::ReplaceFields() {
    Trace(">>Replacing fields");
    return Guarded("ReplaceFields", true, false, [&] {
        StartPasses();
        // Each round must use up the marker it found, by replacing it or by filling its table; a
        // marker left in place would be met again.
        for (;;) {
            bool found = false;
            const std::string name = NextMarker(found);
            if (!found) break;
            if (IsTableField(name)) {
                // Set before the table is filled, because CountPass names this table in its
                // message.
                mytable = ActiveDocument->FoundTable();
                InTable = true;
                FillFixedTable();
            } else {
                InTable = false;
                const std::string value = ResolveFieldValue(name);
                Trace(name + " = " + value);
                SetFoundText(value);
            }
        }
    });
}

// ---- EndPrint

void TMSWord::SaveOutput(const std::string& path) {
    SaveDocument(*ActiveDocument, path);
}

void TMSWord::SaveDocument(word::TWordDocument& document, const std::string& path) {
    if (path.empty()) throw Exception("No file to save the document to.");
    // The comparison ignores case, so ".DOC" is converted as well, while ".docx" and other
    // extensions are written directly.
    if (!SameText(ExtractFileExt(path), ".doc")) {
        document.SaveAs(path);
        return;
    }
    // A ".doc" name gets a Word 97 file: the filled package converted, nothing under the name otherwise.
    TTempFolder work;
    const std::string filled = work / "filled.docx";
    document.SaveAs(filled);
    Convert(filled, "doc:MS Word 97", path, "writing the Word 97 file");
}

void TMSWord::PrintOut() {
    // The folder object must live until the last copy is submitted, since both working files lie
    // in it.
    TTempFolder work;
    const std::string filled = work / "print.docx", pdf = work / "print.pdf";
    ActiveDocument->SaveAs(filled);
    Convert(filled, "pdf", pdf, "printing");
    TPrintJob job;
    job.Server = CupsServerSetting();
    job.Destination = PrinterName;
    // PrinterName wins over the environment variable; with neither, the destination stays empty.
    if (job.Destination.empty())
        if (const char* p = std::getenv("QO_WORD_PRINTER")) job.Destination = p;
    job.Title = ExtractFileName(Doc);
    // Each copy is its own print job from the one PDF. Zero or a negative count still prints once.
    for (int i = 0; i < std::max(1, Copies); ++i) PrintFile(job, pdf);
}

bool TMSWord::EndPrint(bool PrintMode) {
    const bool service = dbm && dbm->gf && dbm->gf->IsService;
    return Guarded("EndPrint", true, true, [&] {
        if (!PrintMode) {
            if (service) {
                // A service writes to SaveFile, so an empty name there raises in SaveDocument and
                // ends up in PrintJobException.
                SaveOutput(SaveFile);
            } else {
                // Protection has to come before saving, or the file written would lack it.
                if (PreviewReadOnly) ActiveDocument->ProtectForFormFields();
                SaveOutput(PrvFile);
            }
            if (!ForMail && Filename.empty() && !service) {
                // No Word to show it in: the preview stays in its file.
                Trace("Preview saved to " + PrvFile);
                AutoQuit = false;
            }
        } else {
            if (ShowPrintDialog) Trace("The print dialog is not shown: printing at once");
            PrintOut();
        }
    });
}

void TMSWord::ClearObjs() {
    // PrintJobException is left alone, so the caller can still read why a fill failed after the
    // clean-up.
    Errstr.clear();
    QuitWord();
}

void TMSWord::QuitWord() {
    // Drops the bulk document along with the current one. A second call finds both empty and does
    // nothing, which the destructor relies on after a finished fill.
    ActiveDocument.reset();
    BulkDocument.reset();
}
