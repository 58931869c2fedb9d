// The import engine in service or compare-only mode: its datasets, the helpers every import shares
// (status, trace, service clean-up, row stamps, reading a definition file) and the dispatcher's roads of
// the kinds that are not forms or iviews.
#include <unistd.h>

#include <filesystem>

#include "data/uDBManager.h"
#include "definitions/import/uImportDiff.h"
#include "definitions/import/uImportDiff_Internal.h"
#include "definitions/uStructInTable.h"
#include "foundation/uCompress.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Console.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace importdiff {

// Holds what the imports share: unpacking of compressed definition files, status and trace output,
// clean-up, conversion of row stamps and the dispatcher StructureDiff. A definition may lie beside
// its plain name as a compressed twin with the prefix c__, and the readers here prefer that twin.
// StructureDiff picks the road by file extension, while FromService, CompareOnly and the selection
// lists decide whether anything is stored. An application definition shows the full path: read,
// parse, adjust the stamps, store, then remove the source files.
PlainContent::PlainContent(const std::string& file) : path_(NativePath(file)) {
    const std::string original = ExtractFilePath(file) + "c__" + ExtractFileName(file);
    if (!FileExists(original)) return;
    // mkdtemp replaces the six X characters in place, so it must get the string's own writable
    // buffer; afterwards templ holds the real folder name.
    std::string templ = (std::filesystem::temp_directory_path() / "qo_import_XXXXXX").string();
    if (!::mkdtemp(templ.data())) throw EInOutError("Cannot create a work folder for " + ExtractFileName(file));
    folder_ = templ;
    // The unpacked copy keeps the plain name: c__orders.fr3 becomes orders.fr3 in the new folder.
    path_ = IncludeTrailingPathDelimiter(folder_) + ExtractFileName(file);
    WriteFileBytes(path_, TCompress::DecompressBytes(ReadFileBytes(original)));
}

// A folder is set only when a twin was unpacked; otherwise path_ is the caller's own file and
// stays on disk.
PlainContent::~PlainContent() {
    if (!folder_.empty()) RemoveTree(folder_);
}

}  // namespace importdiff

// The provider must already have its dbm, since both datasets come from it. Outside the service
// the engine starts in compare-only mode.
TImportDiff::TImportDiff(TQoProvider* PQopro, bool PFromService) : Qopro(PQopro) {
    FromService = PFromService;
    CompareOnly = !FromService;
    x1.reset(Qopro->dbm->GetXDS(nullptr));
    x1->setbuffered(true);
    Cxds.reset(Qopro->dbm->GetXDS(nullptr));
    FCDS = std::make_unique<TClientDataSet>();
    WCDS = std::make_unique<TClientDataSet>();
}

void TImportDiff::ReportStatus(const std::string& s) const {
    if (!FromService && WriteStatus) WriteStatus(s);
}

void TImportDiff::Trace(const std::string& s) const {
    TGeneralFunctions* gf = Qopro && Qopro->dbm ? Qopro->dbm->gf : nullptr;
    if (gf && gf->DoDebug && gf->DoDebug->Msg) gf->DoDebug->Msg(s);
}

void TImportDiff::ResetRowWriter() {
    Cxds->close();
    Cxds->ClearEdit();
}

// Acts only in service mode. The twin is looked for in FImpDir by file name, whatever folder F is
// in.
void TImportDiff::ServiceCleanUp(const std::string& F, bool keepCompressedCopy) {
    if (!FromService) return;
    if (FileExists(F)) DeleteFile(F);
    if (keepCompressedCopy) return;
    const std::string copy = FImpDir + "c__" + ExtractFileName(F);
    if (FileExists(copy)) DeleteFile(copy);
}

// An empty stamp becomes the server's current time. Otherwise only the first 10 characters, the
// date, are used: a stamp of 19 characters loses its time of day.
std::string TImportDiff::ConvertRowStamp(const std::string& dbtype, const std::string& value) {
    TGeneralFunctions& gf = *Qopro->dbm->gf;
    const std::string kind = Qopro->dbm->Connection->DbType;
    if (value.empty()) return gf.ConvertToDBDateTime(kind, Qopro->dbm->GetServerDateTime());
    const std::string shortDate = gf.ToShortDateFormat(dbtype, Copy(value, 1, 10));
    return gf.ConvertToDBDateTime(kind, StrToDate(shortDate, gf.ShortDateFormat));
}

void TImportDiff::AdjustRowStamps(TXMLDocument& doc) {
    TXMLNode root = doc.DocumentElement();
    if (!root) return;
    const std::string dbtype = LowerCase(root.Attribute("dbtype"));
    // A document that names no database type, or the type of this connection, keeps its stamps as
    // they are.
    if (dbtype.empty() || dbtype == Qopro->dbm->Connection->DbType) return;
    const std::string createdon = root.Attribute("createdon");
    const std::string importedon = root.Attribute("importedon");
    const std::string updatedon = root.Attribute("updatedon");
    root.SetAttribute("updatedon", ConvertRowStamp(dbtype, updatedon));
    root.SetAttribute("createdon", ConvertRowStamp(dbtype, createdon));
    root.SetAttribute("importedon", ConvertRowStamp(dbtype, importedon));
}

std::string TImportDiff::ReadDefinitionFile(const std::string& FileName) {
    const std::string original = ExtractFilePath(FileName) + "c__" + ExtractFileName(FileName);
    if (FileExists(original)) return TCompress::DecompressText(ReadFileBytes(original), true);
    return ReadTextFile(FileName);
}

void TImportDiff::StructureDiff(const std::string& PFileName) {
    selected_struct = false;
    const std::string ext = LowerCase(ExtractFileExt(PFileName));
    // Without a selection list no form counts as selected.
    auto selectedForm = [this](const std::string& form) {
        return SelectedTStruct && SelectedTStruct->IndexOf(form) >= 0;
    };
    if (ext == ".prt" || ext == ".pdo" || ext == ".pwd" || ext == ".pdd") {
        const std::string form = GetTransidFromFileName(PFileName);
        auto import = [&] {
            if (ext == ".pdd")
                ImportPDFFormat(PFileName, form);
            else
                ImportPrintFormat(PFileName, form);
        };
        // The service imports every print format it is given; elsewhere the form must be selected
        // and comparing alone must be off.
        if (FromService) {
            import();
        } else if (selectedForm(form) && !CompareOnly) {
            import();
            selected_struct = true;
        }
    } else if (ext == ".fr3") {
        const std::string form = GetTransidFromFileName(PFileName);
        // The form joins the selection even in compare-only mode, so print formats of the same
        // form that come later pass the selectedForm test.
        if (SelectedTStruct) SelectedTStruct->Add(form);
        if (!CompareOnly) {
            ImportFastReport(PFileName, form);
            selected_struct = true;
        }
        WriteLine("   -  Fast report imported Successfully...!");
    } else if (ext == ".pge") {
        if (FromService || !CompareOnly) {
            ImportPage(PFileName);
            WriteLine("   -  Page imported Successfully...!");
        }
    } else if (ext == ".app") {
        // For another user the file is passed over without an error, and selected_struct stays
        // false.
        if (LowerCase(Qopro->dbm->gf->username) != "admin") return;
        if (CompareOnly) {
            selected_struct = true;
            return;
        }
        FileContent.Clear();
        FileContent.SetText(ReadDefinitionFile(PFileName));
        FXML = TXMLDocument::FromXML(FileContent.Text());
        AdjustRowStamps(FXML);
        Qopro->SetStructure("qoprops", "app", "", FXML, true);
        // Reached only when SetStructure did not throw, so a failed store leaves the file and its
        // twin in place.
        ServiceCleanUp(PFileName, false);
        selected_struct = true;
    } else if (ext == ".tab") {
        servicename = "WriteTStructDef";
        const std::string name = LowerCase(ChangeFileExt(ExtractFileName(PFileName), ""));
        // The longer name is tested first because it also contains the shorter one.
        // QO_LayoutDesign_Saved_orders.tab gives orders; the second branch would have made
        // saved_orders of it.
        if (name.find("qo_layoutdesign_saved") != std::string::npos)
            ImportTableData(PFileName, StringReplace(name, "qo_layoutdesign_saved_", "", rfReplaceAll));
        else if (name.find("qo_layoutdesign") != std::string::npos)
            ImportTableData(PFileName, StringReplace(name, "qo_layoutdesign_", "", rfReplaceAll));
        else
            ImportTableData(PFileName, "");
        selected_struct = true;
    }
}
