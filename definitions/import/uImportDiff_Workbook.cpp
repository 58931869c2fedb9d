// The comparison workbook: one row per created, deleted, unchanged and changed item of the compared
// definitions, coloured by status.
#include "definitions/import/uImportDiff.h"

#include <array>

#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Strings.h"
#include "platform/Workbook.h"

using namespace platform;

namespace {

// Builds the comparison sheet in a side file, the target name plus ".part", and moves it into
// place only once the book is closed. Rows follow the order of StructDiffList, and within a record
// come created, deleted, unchanged and modified items. Each row passes through one lambda that
// owns the row counter and chooses between the plain and the coloured style. Exceptions end in the
// status line and the trace instead of reaching the caller.
constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000, kRed = 0xFF0000, kGreen = 0x008000,
                   kYellow = 0xFFFF00;

TCellStyle Style(double size, bool bold, uint32_t fill) {
    TCellStyle s;
    s.FontName = "Calibri";
    s.FontSize = size;
    s.Bold = bold;
    s.FontColor = kBlack;
    s.FillColor = fill;
    return s;
}

// One row of the sheet: the texts of columns A to G and the fill of the first `filled` columns.
struct Row {
    std::array<std::string, 7> cells;
    uint32_t fill = kWhite;
    int filled = 0;
};

}  // namespace

void TImportDiff::WriteDiffinExcelFile(const std::string& filename) {
    try {
        if (filename.empty()) throw Exception("File Name empty");
        Status("Preparing the Comparison Report");
        Trace("Creating OLE Excel Object");
        const std::string work = filename + ".part";
        TWorkbookWriter book(work);
        const int sheet = book.AddSheet("Sheet1");
        const TCellStyle column = Style(8, false, kWhite);
        const double widths[7] = {15, 20, 15, 15, 20, 40, 40};
        for (int c = 0; c < 7; ++c) book.SetColumnWidth(sheet, c, widths[c], &column);
        const TCellStyle heading = Style(9, true, kWhite);
        const char* const headings[7] = {"Transid",  "Name",      "Type",     "Status",
                                         "Property", "Old Value", "New Value"};
        for (int c = 0; c < 7; ++c) book.WriteText(sheet, 0, c, headings[c], &heading);

        // Row 0 holds the headings. The lambda counts up before it writes, so the first entry
        // lands on row 1.
        int row = 0;
        auto write = [&](const Row& entry) {
            ++row;
            const TCellStyle filled = Style(8, false, entry.fill);
            for (int c = 0; c < 7; ++c) {
                // Empty cells are skipped only outside the coloured span. A Modified row (filled
                // 7) with no old value still gets a yellow cell in column F, while a Same row
                // (filled 0) with no property leaves column E unwritten.
                if (entry.cells[c].empty() && c >= entry.filled) continue;
                book.WriteText(sheet, row, c, entry.cells[c], c < entry.filled ? &filled : &column);
            }
        };
        for (const auto& record : StructDiffList) {
            // Outside a service, a TStruct or IView record needs its lower-cased id in the
            // matching selection list. A null list therefore drops every record of that type, and
            // records of other types pass.
            if (!FromService) {
                if (record->SType == "TStruct" &&
                    !(SelectedTStruct && SelectedTStruct->IndexOf(LowerCase(record->Transid)) >= 0))
                    continue;
                if (record->SType == "IView" &&
                    !(SelectedIview && SelectedIview->IndexOf(LowerCase(record->Transid)) >= 0))
                    continue;
            }
            const std::string& t = record->Transid;
            // A record with an error gets this single red row, and its detail lists are not read.
            if (!Trim(record->ErrorMsg).empty()) {
                write({{t, t, "TStruct", "Failed due to exception - " + record->ErrorMsg}, kRed, 4});
                continue;
            }
            for (const auto& d : record->CreatedDetailList)
                write({{t, d->SName, d->SType, "New"}, kGreen, 4});
            for (const auto& d : record->DeletedDetailList)
                write({{t, d->SName, d->SType, "Deleted"}, kRed, 4});
            for (const auto& d : record->UnModifiedDetailList)
                write({{t, d->SName, d->SType, "Same", d->SProperty, d->SValue}, kWhite, 0});
            for (const auto& d : record->ModifiedDetailList)
                write({{t, d->SName, d->SType, "Modified", d->SProperty, d->OldValue, d->NewValue},
                       kYellow,
                       7});
        }
        // Until the book is closed, an earlier report under filename stays untouched, so a failure
        // while building leaves it as it was.
        book.Close();
        if (FileExists(filename) && !DeleteFile(filename)) throw EInOutError("Cannot replace " + filename);
        if (!RenameFile(work, filename)) {
            DeleteFile(work);
            throw EInOutError("Cannot write " + filename);
        }
        Status("Comparison Report completed");
    } catch (const std::exception& e) {
        // A partly built workbook is not saved.
        DeleteFile(filename + ".part");
        // The writer was already destroyed by stack unwinding when the side file is deleted. The
        // exception ends here, so callers learn of the failure through Status.
        Status(std::string("Comparison Report failed: ") + e.what());
        Trace(std::string("Comparison Report failed: ") + e.what());
    }
}
