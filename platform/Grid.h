#pragma once
// A string grid held in memory (cells addressed by column and row from 0, fixed rows at the top,
// column widths with -1 for a hidden column) and the measurement of texts in a font.
#include <memory>
#include <string>
#include <vector>

#include "platform/Colors.h"

namespace platform {

class TStringGrid {
public:
    TStringGrid(int colCount = 5, int rowCount = 5);

    int ColCount() const { return colCount_; }
    int RowCount() const { return static_cast<int>(cells_.size()); }
    // Changing a count keeps the cells that stay inside the grid; new cells are empty.
    void SetColCount(int count);
    void SetRowCount(int count);
    int FixedRows = 1;
    int FixedCols = 1;

    // An address outside the grid reads as empty; writing there throws std::out_of_range.
    const std::string& Cell(int col, int row) const;
    void SetCell(int col, int row, const std::string& text);
    std::vector<std::string>& Row(int row) { return cells_.at(static_cast<size_t>(row)); }
    const std::vector<std::string>& Row(int row) const { return cells_.at(static_cast<size_t>(row)); }

    int DefaultColWidth = 64;
    int DefaultRowHeight = 24;
    int ColWidth(int col) const { return colWidths_.at(static_cast<size_t>(col)); }
    void SetColWidth(int col, int width) { colWidths_.at(static_cast<size_t>(col)) = width; }
    bool ColHidden(int col) const { return ColWidth(col) < 0; }
    int RowHeight(int row) const { return rowHeights_.at(static_cast<size_t>(row)); }
    void SetRowHeight(int row, int height) { rowHeights_.at(static_cast<size_t>(row)) = height; }

    std::string FontName = "Tahoma";
    TColor FixedColor = clBtnFace;

    // Appends count empty rows; returns the index of the first one.
    int AddRows(int count = 1);
    // Empties every cell of the rows from fromRow to the last one.
    void ClearRows(int fromRow);
    // Empties the rows below the fixed rows; with cutRows the grid keeps a single data row.
    void ClearStringGrid(bool cutRows);

private:
    int colCount_;
    std::vector<std::vector<std::string>> cells_;
    std::vector<int> colWidths_;
    std::vector<int> rowHeights_;
};

// Width of a text and height of a line in a font, in pixels.
class TTextMeasurer {
public:
    virtual ~TTextMeasurer() = default;
    virtual int TextWidth(const std::string& text, const TFont& font) const = 0;
    virtual int LineHeight(const TFont& font) const = 0;
};

// Deterministic measurement from fixed character-width tables (a proportional sans-serif table for
// most fonts, a fixed pitch for Courier and monospace names), so that wraps come out the same on
// every machine. Widths are in thousandths of the em; the em is the font's pixel height.
class TTableTextMeasurer : public TTextMeasurer {
public:
    int TextWidth(const std::string& text, const TFont& font) const override;
    int LineHeight(const TFont& font) const override;
};

// The measurer in use when none is given.
const TTextMeasurer& DefaultTextMeasurer();

}  // namespace platform
