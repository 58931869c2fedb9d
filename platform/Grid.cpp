#include "platform/Grid.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace platform {

namespace {

// Advance widths (thousandths of the em) of a proportional sans-serif face for the printable ASCII
// characters from the blank to "~".
constexpr int kSansWidths[95] = {
    278,  278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,  //  !"#$%&'()*+,-./
    556,  556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,  // 0-9 :;<=>?
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,  // @A-O
    667,  778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,  // P-Z [\]^_
    333,  556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,  // `a-o
    556,  556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584,       // p-z {|}~
};
constexpr int kOtherCharWidth = 556;
constexpr int kFixedPitchWidth = 600;

bool IsFixedPitch(const std::string& name) {
    std::string lower;
    for (char c : name) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return lower.find("courier") != std::string::npos || lower.find("mono") != std::string::npos ||
           lower.find("consolas") != std::string::npos;
}

double EmPixels(const TFont& font) {
    return std::abs(static_cast<double>(font.Height()));
}

}  // namespace

TStringGrid::TStringGrid(int colCount, int rowCount) : colCount_(0) {
    SetColCount(colCount);
    SetRowCount(rowCount);
}

void TStringGrid::SetColCount(int count) {
    if (count < 0) count = 0;
    colCount_ = count;
    for (auto& row : cells_) row.resize(static_cast<size_t>(count));
    colWidths_.resize(static_cast<size_t>(count), DefaultColWidth);
}

void TStringGrid::SetRowCount(int count) {
    if (count < 0) count = 0;
    // New rows are made in place (one allocation a row: report grids grow a row at a time).
    if (static_cast<size_t>(count) > cells_.size()) {
        if (static_cast<size_t>(count) > cells_.capacity())
            cells_.reserve(std::max(static_cast<size_t>(count), cells_.capacity() * 2));
        while (cells_.size() < static_cast<size_t>(count))
            cells_.emplace_back(static_cast<size_t>(colCount_));
    } else {
        cells_.resize(static_cast<size_t>(count));
    }
    rowHeights_.resize(static_cast<size_t>(count), DefaultRowHeight);
}

const std::string& TStringGrid::Cell(int col, int row) const {
    static const std::string empty;
    if (col < 0 || row < 0 || col >= colCount_ || row >= RowCount()) return empty;
    return cells_[static_cast<size_t>(row)][static_cast<size_t>(col)];
}

void TStringGrid::SetCell(int col, int row, const std::string& text) {
    if (col < 0 || row < 0 || col >= colCount_ || row >= RowCount())
        throw std::out_of_range("Grid index out of range");
    cells_[static_cast<size_t>(row)][static_cast<size_t>(col)] = text;
}

int TStringGrid::AddRows(int count) {
    int first = RowCount();
    if (count > 0) SetRowCount(first + count);
    return first;
}

void TStringGrid::ClearRows(int fromRow) {
    for (int r = fromRow < 0 ? 0 : fromRow; r < RowCount(); ++r)
        for (auto& cell : cells_[static_cast<size_t>(r)]) cell.clear();
}

void TStringGrid::ClearStringGrid(bool cutRows) {
    ClearRows(FixedRows);
    if (cutRows) SetRowCount(FixedRows + 1);
}

int TTableTextMeasurer::TextWidth(const std::string& text, const TFont& font) const {
    bool fixed = IsFixedPitch(font.Name);
    long long units = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) == 0x80) continue;  // one width per UTF-8 character
        if (fixed)
            units += kFixedPitchWidth;
        else if (c >= 32 && c <= 126)
            units += kSansWidths[c - 32];
        else if (c >= 0x80)
            units += kOtherCharWidth;
    }
    double width = static_cast<double>(units) * EmPixels(font) / 1000.0;
    if (font.Style & fsBold) width *= 1.05;
    return static_cast<int>(std::lround(width));
}

int TTableTextMeasurer::LineHeight(const TFont& font) const {
    return static_cast<int>(std::lround(EmPixels(font) * 1.15));
}

const TTextMeasurer& DefaultTextMeasurer() {
    static TTableTextMeasurer measurer;
    return measurer;
}

}  // namespace platform
