/*
 * Turns an uploaded workbook or delimited file into records by building a field-to-column map and
 * handing both to TImport. ImportFile drives the run: the map comes from the file itself or from
 * Map_Flds, then the file extension picks the sheet route or the text route. Both routes pass on
 * the "name=col_N" lines in MapFld, and a sheet opened for mapping is used again for the import.
 * The caller fills the public fields before calling ImportFile; afterwards imp and errorrows
 * remain, while the working lists are emptied.
 */
#include "dataexchange/uDataImport.h"

#include "data/uDBManager.h"
#include "dataexchange/uImport.h"
#include "foundation/uDoDebug.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "platform/Workbook.h"
#include "provider/uQoProvider.h"

using namespace platform;

// Defined here because the header only declares TImport, and unique_ptr needs the complete type to
// delete it.
TImportData::TImportData() = default;
TImportData::~TImportData() = default;

bool TImportData::IsWorkbook() const {
    const std::string ext = LowerCase(ExtractFileExt(ImpFile));
    return ext == ".xlsx" || ext == ".xls";
}

bool TImportData::IsText() const {
    const std::string ext = LowerCase(ExtractFileExt(ImpFile));
    return ext == ".txt" || ext == ".csv";
}

// The name is what follows the last dash, trimmed and in lower case: "Item - Qty" gives "qty".
// Without a dash the whole item is the name.
std::string TImportData::ItemFieldName(const std::string& item) const {
    const size_t dash = item.rfind('-');
    return Trim(LowerCase(dash == std::string::npos ? item : item.substr(dash + 1)));
}

std::string TImportData::ListDcFields(const std::string& CommaStr) {
    std::string result;
    auto add = [&](const std::string& name) { result += (result.empty() ? "" : ",") + name; };
    for (const std::string& raw : SplitString(CommaStr, ",")) {
        const std::string item = Trim(raw);
        // An empty item ends the list instead of being skipped, so "a,,b" yields just "a".
        if (item.empty()) break;
        if (item.size() >= 4 && item.compare(item.size() - 4, 4, "  DC") == 0) {
            // Dropping the four-character suffix leaves the table name: "Items  DC" becomes
            // "items", and the fields of that table are added in definition order.
            const std::string table = Trim(LowerCase(item)).substr(0, Trim(LowerCase(item)).size() - 4);
            if (sdef)
                for (const auto& f : sdef->flds)
                    if (LowerCase(f->Tablename) == table) add(f->FieldName);
        } else {
            add(ItemFieldName(item));
        }
    }
    return result;
}

void TImportData::MapFromList() {
    int k = 1;
    for (const std::string& raw : SplitString(Map_Flds, ",")) {
        const std::string item = Trim(raw);
        if (item.empty()) break;
        // The position in the list is the column number: "Item - Qty,Rate" gives "qty=col_1" and
        // "rate=col_2".
        MapFld.Add(Trim(ItemFieldName(item)) + "=col_" + IntToStr(k++));
    }
}

void TImportData::MapFromFile() {
    if (IsWorkbook())
        MapFromSheet();
    else if (IsText())
        MapFromTextHeader();
}

void TImportData::ConnectToExcel(const std::string& file) {
    try {
        TWorkbookReader book(NativePath(file));
        const std::vector<std::string> names = book.SheetNames();
        if (names.empty()) throw EConvertError("'" + file + "' holds no sheet");
        sheet = std::make_unique<TClientDataSet>();
        book.ReadSheet(Trim(names.front()), *sheet);
    } catch (const std::exception& e) {
        // Logging has its own catch-all so that a failure in the log cannot replace the workbook
        // error, which the bare throw below passes on unchanged.
        if (Qop && Qop->dbm && Qop->dbm->gf && Qop->dbm->gf->DoDebug) {
            try {
                Qop->dbm->gf->DoDebug->Log(Qop->dbm->gf->Qop_logstr + "\\uDoCoreAction\\ConnectToExcel - " +
                                           e.what());
            } catch (...) {
            }
        }
        throw;
    }
}

void TImportData::MapFromSheet() {
    MapFld.Clear();
    if (!sheet) ConnectToExcel(ImpFile);
    for (int i = 0; i < sheet->FieldCount(); ++i) {
        const std::string name = sheet->Fields(i).FieldName();
        // One unnamed column stops the mapping altogether, as no "name=col_N" line can be made for
        // it.
        if (name.empty()) throw Exception("Some fields are empty so we can't make mapping from file");
        MapFld.Add(name + "=col_" + IntToStr(i));
    }
}

void TImportData::MapFromTextHeader() {
    TemStrList.LoadFromFile(NativePath(ImpFile));
    // With no lines or no delimiter the map stays empty, and ImportFile then imports nothing
    // without raising an error.
    if (TemStrList.Count() == 0 || Delimit.empty()) return;
    const std::vector<std::string> pieces = SplitString(TemStrList[0], Delimit.substr(0, 1));
    for (size_t k = 0; k < pieces.size(); ++k) {
        const std::string piece = Trim(pieces[k]);
        // A delimiter at the end of the header adds no column: "a;b;" maps a to col_1 and b to
        // col_2.
        if (k + 1 == pieces.size() && piece.empty()) break;
        MapFld.Add(piece + "=col_" + IntToStr(static_cast<int64_t>(k + 1)));
    }
}

// The sheet must already be open, since it is dereferenced below; ImportFile sees to that.
void TImportData::ImportSheet() {
    imp = std::make_unique<TImport>(Qop);
    imp->CSFList.Assign(MapFld);
    imp->seperator = ",";
    if (!ReportFile.empty()) imp->ReportFile = ReportFile;
    imp->ImpFname = ExtractFileName(ImpFile);
    imp->ValidateBeforeImpFlag = ValidateBeforeImpFlag;
    imp->MapInFile = MapIn_File == "true";
    imp->ReadFromExcel(ImpFile, transID, GroupField, primaryfield, "hline", *sheet);
}

void TImportData::ImportText() {
    imp = std::make_unique<TImport>(Qop);
    imp->CSFList.Assign(MapFld);
    imp->seperator = Delimit;
    imp->texttype = false;
    imp->Qcsv = Qcsv;
    if (!ReportFile.empty()) imp->ReportFile = ReportFile;
    imp->ValidateBeforeImpFlag = ValidateBeforeImpFlag;
    // The header line that gave the map is skipped by the reader; the uploaded file stays as it is.
    const std::string header = MapIn_File == "true" ? std::string("hline") : hline;
    // The rows that failed are told also when the read stops on a failure.
    const ScopeExit takeErrorRows(
        [this] { errorrows = imp->errorrows.empty() ? std::string() : imp->errorrows.substr(1); });
    // The guard above has to exist before this call, so that errorrows is set even on an
    // exception. It drops the first character of the reader's text.
    imp->ReadFromCSV(ImpFile, transID, GroupField, primaryfield, header);
}

void TImportData::ImportFile() {
    // MapFromList and MapFromTextHeader append to the map, so it has to start empty.
    MapFld.Clear();
    // The file's lines, the map and the sheet are let go when the import ends, however it ends.
    const ScopeExit release([this] {
        TemStrList.Clear();
        MapFld.Clear();
        sheet.reset();
    });
    if (MapIn_File == "true")
        MapFromFile();
    else
        MapFromList();
    if (!ImpFile.empty() && MapFld.Count() > 0) {
        if (IsWorkbook()) {
            if (!sheet) ConnectToExcel(ImpFile);
            ImportSheet();
        } else if (IsText()) {
            ImportText();
        }
    }
}
