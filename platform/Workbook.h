#pragma once
// Spreadsheet files: reading a sheet of an .xlsx or .xls workbook into a client dataset, and writing
// .xlsx workbooks.
//
// A sheet reads as a table of text, the way the import and the conversions see it: the first row of the
// sheet's used range names the columns (an empty header cell gives an empty name), every value is text
// (numbers by FloatToStr, date-formatted cells by DateTimeToStr with the given settings, Booleans
// "True"/"False", formulas by their cached value, error cells null), and rows run to the last row that
// holds a value. The kind of a workbook is taken from its content, not from its extension.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ClientDataSet.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"

namespace platform {

// The cells of one sheet's used range, row by row; an empty cell is null.
struct TSheetCells {
    std::vector<std::vector<TValue>> Rows;
};

class TWorkbookReader {
public:
    // Opens a workbook; raises EInOutError when the file cannot be read and EConvertError when it is no
    // workbook this reader knows.
    explicit TWorkbookReader(const std::string& path, const TFormatSettings& fs = DefaultFormatSettings());
    ~TWorkbookReader();
    TWorkbookReader(const TWorkbookReader&) = delete;
    TWorkbookReader& operator=(const TWorkbookReader&) = delete;

    // The names of the worksheets, sorted by name ignoring case; named ranges are not listed.
    std::vector<std::string> SheetNames() const;
    // The sheet a workbook shows when it is opened: the active tab of an .xlsx workbook, the first sheet
    // of an .xls one (its reader does not tell the active one); empty for a workbook without sheets.
    std::string ActiveSheet() const;
    // The cells of a sheet found by its name ignoring case; raises EConvertError when there is none.
    TSheetCells ReadCells(const std::string& sheet);
    // A sheet as a dataset of text columns named by its first row.
    void ReadSheet(const std::string& sheet, TClientDataSet& ds);

    class TImpl;

private:
    std::unique_ptr<TImpl> impl_;
};

// The dataset form of a sheet's cells (see above); used by TWorkbookReader::ReadSheet.
TDataPacket SheetToPacket(const TSheetCells& cells);

// Looks of a cell a writer gives; an unset member keeps the workbook's default.
struct TCellStyle {
    bool Bold = false;
    bool Italic = false;
    std::string FontName;
    double FontSize = 0;
    std::optional<uint32_t> FontColor;  // 0xRRGGBB
    std::optional<uint32_t> FillColor;  // 0xRRGGBB, a solid fill
    std::string NumberFormat;           // "dd/mm/yyyy", "0.00", ...
};

// Writes one .xlsx workbook. Rows and columns count from 0. Close writes the file; a writer destroyed
// without Close discards the workbook.
class TWorkbookWriter {
public:
    explicit TWorkbookWriter(const std::string& path);
    ~TWorkbookWriter();
    TWorkbookWriter(const TWorkbookWriter&) = delete;
    TWorkbookWriter& operator=(const TWorkbookWriter&) = delete;

    // Adds a worksheet and answers its number (from 0).
    int AddSheet(const std::string& name);
    void WriteText(int sheet, int row, int col, const std::string& text, const TCellStyle* style = nullptr);
    void WriteNumber(int sheet, int row, int col, double value, const TCellStyle* style = nullptr);
    void WriteBoolean(int sheet, int row, int col, bool value, const TCellStyle* style = nullptr);
    // A date and time; the style's number format shows it (a date format when it has none).
    void WriteDateTime(int sheet, int row, int col, TDateTime value, const TCellStyle* style = nullptr);
    // A formula with the value it gave, which readers show without computing it.
    void WriteFormula(int sheet, int row, int col, const std::string& formula, double cachedValue,
                      const TCellStyle* style = nullptr);
    // The column's width and, with a style, the looks of its cells that are not written.
    void SetColumnWidth(int sheet, int col, double width, const TCellStyle* style = nullptr);
    // Writes the file; raises EInOutError when it cannot.
    void Close();

    class TImpl;

private:
    std::unique_ptr<TImpl> impl_;
};

}  // namespace platform
