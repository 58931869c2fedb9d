// The dispatcher's roads of the definition kinds that are not forms or iviews, and the helpers their
// importers share: status and trace, the row writer, and reading a definition file through its
// compressed original.
#include "definitions/import/uImportDiff.h"

#include <unistd.h>

#include <filesystem>

#include "data/uDBManager.h"
#include "definitions/import/uImportDiff_Internal.h"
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

PlainContent::PlainContent(const std::string& file) : path_(NativePath(file)) {
    const std::string original = ExtractFilePath(file) + "c__" + ExtractFileName(file);
    if (!FileExists(original)) return;
    std::string templ = (std::filesystem::temp_directory_path() / "qo_import_XXXXXX").string();
    if (!::mkdtemp(templ.data()))
        throw EInOutError("Cannot create a work folder for " + ExtractFileName(file));
    folder_ = templ;
    path_ = IncludeTrailingPathDelimiter(folder_) + ExtractFileName(file);
    WriteFileBytes(path_, TCompress::DecompressBytes(ReadFileBytes(original)));
}

PlainContent::~PlainContent() {
    if (!folder_.empty()) RemoveTree(folder_);
}

}  // namespace importdiff

void TImportDiff::Trace(const std::string& s) const {
    TGeneralFunctions* gf = Qopro && Qopro->dbm ? Qopro->dbm->gf : nullptr;
    if (gf && gf->DoDebug && gf->DoDebug->Msg) gf->DoDebug->Msg(s);
}

void TImportDiff::ResetRowWriter() {
    Cxds->close();
    Cxds->ClearEdit();
}

std::string TImportDiff::ReadDefinitionFile(const std::string& FileName) {
    const std::string original = ExtractFilePath(FileName) + "c__" + ExtractFileName(FileName);
    if (FileExists(original)) return TCompress::DecompressText(ReadFileBytes(original), true);
    return ReadTextFile(FileName);
}

void TImportDiff::PrintRoad(const std::string& PFileName) {
    const std::string ext = LowerCase(ExtractFileExt(PFileName));
    const std::string form = GetTransidFromFileName(PFileName);
    auto import = [&] {
        if (ext == ".pdd")
            ImportPDFFormat(PFileName, form);
        else
            ImportPrintFormat(PFileName, form);
    };
    if (FromService) {
        import();
    } else if (SelectedTStruct && SelectedTStruct->IndexOf(form) >= 0 && !CompareOnly) {
        import();
        selected_struct = true;
    }
}

void TImportDiff::ReportRoad(const std::string& PFileName) {
    const std::string form = GetTransidFromFileName(PFileName);
    if (SelectedTStruct) SelectedTStruct->Add(form);
    if (!CompareOnly) {
        ImportFastReport(PFileName, form);
        selected_struct = true;
    }
    WriteLine("   -  Fast report imported Successfully...!");
}

void TImportDiff::PageRoad(const std::string& PFileName) {
    if (!FromService && CompareOnly) return;
    ImportPage(PFileName);
    WriteLine("   -  Page imported Successfully...!");
}

void TImportDiff::TableRoad(const std::string& PFileName) {
    servicename = "WriteTStructDef";
    const std::string name = LowerCase(ChangeFileExt(ExtractFileName(PFileName), ""));
    if (name.find("qo_layoutdesign_saved") != std::string::npos)
        ImportTableData(PFileName, StringReplace(name, "qo_layoutdesign_saved_", "", rfReplaceAll));
    else if (name.find("qo_layoutdesign") != std::string::npos)
        ImportTableData(PFileName, StringReplace(name, "qo_layoutdesign_", "", rfReplaceAll));
    else
        ImportTableData(PFileName, "");
    selected_struct = true;
}
