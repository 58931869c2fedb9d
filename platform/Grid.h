#pragma once
// A string grid held in memory (cells addressed by column and row from 0, fixed rows at the top,
// column widths with -1 for a hidden column) and the measurement of texts in a font.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Colors.h"

namespace platform {

class TStringGrid {
public:
    TStringGrid(int colCount = 5, int rowCount = 5);

    int ColCount() const { return colCount_; }
    int RowCount() const { return rowCount_; }
    // Changing a count keeps the cells that stay inside the grid; new cells are empty.
    void SetColCount(int count);
    void SetRowCount(int count);
    int FixedRows = 1;
    int FixedCols = 1;

    // A cell's text; an address outside the grid reads as empty.
    std::string Cell(int col, int row) const;
    // The same text where the grid keeps it, without a copy: valid until the grid next changes.
    std::string_view CellText(int col, int row) const;
    // Writing outside the grid throws std::out_of_range. The text may be one the grid holds.
    void SetCell(int col, int row, std::string_view text);
    // The texts of a row's cells, copied (a row outside the grid throws std::out_of_range). The copy is
    // const so that an assignment to one of its cells, which would change nothing, does not compile.
    const std::vector<std::string> Row(int row) const;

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
    // Rows are kept in blocks of kBlockRows: a block holds the place of each of its cells (offset and
    // length in the block's text) and the texts one after the other, so that a report grid of many lines
    // costs no allocation a line and 8 bytes a cell beside its texts. A text replaced by a longer one is
    // appended; the space left behind is reclaimed when it outweighs the texts in use.
    static constexpr int kBlockRows = 256;
    struct Span {
        uint32_t at = 0, length = 0;
    };
    struct Block {
        std::vector<Span> cells;  // row-major, colCount_ a row, for the block's rows in use
        std::string text;
        size_t unused = 0;  // bytes of text no cell refers to any more
    };
    Span& SpanAt(int col, int row) {
        return blocks_[static_cast<size_t>(row / kBlockRows)]
            .cells[static_cast<size_t>(row % kBlockRows) * static_cast<size_t>(colCount_) +
                   static_cast<size_t>(col)];
    }
    const Block& BlockOf(int row) const { return blocks_[static_cast<size_t>(row / kBlockRows)]; }
    size_t RowsInBlock(size_t block) const;  // the block's rows in use
    void EmptyRows(int fromRow, int toRow);  // rows fromRow to toRow - 1
    static void Compact(Block& block);
    static void CompactIfWasteful(Block& block);

    int colCount_ = 0;
    int rowCount_ = 0;
    std::vector<Block> blocks_;
    std::vector<int> colWidths_;
    std::vector<int> rowHeights_;
};

// Width of a text and height of a line in a font, in pixels.
class TTextMeasurer {
public:
    virtual ~TTextMeasurer() = default;
    virtual int TextWidth(const std::string& text, const TFont& font) const = 0;
    virtual int LineHeight(const TFont& font) const = 0;
    // The greatest n whose head text.substr(0, n) is narrower than `limit` (> 0); widths grow with the
    // length. By default a binary search over TextWidth.
    virtual size_t FittingLength(std::string_view text, const TFont& font, int limit) const;
};

// Deterministic measurement from fixed character-width tables (a proportional sans-serif table for
// most fonts, a fixed pitch for Courier and monospace names), so that wraps come out the same on
// every machine. Widths are in thousandths of the em; the em is the font's pixel height.
class TTableTextMeasurer : public TTextMeasurer {
public:
    int TextWidth(const std::string& text, const TFont& font) const override;
    int LineHeight(const TFont& font) const override;
    // The same answer as the binary search, in one pass over the text.
    size_t FittingLength(std::string_view text, const TFont& font, int limit) const override;
};

// The measurer in use when none is given.
const TTextMeasurer& DefaultTextMeasurer();

}  // namespace platform
