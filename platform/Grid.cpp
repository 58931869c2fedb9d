#include "platform/Grid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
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

// The width each byte of a UTF-8 text adds: one width a character, at its first byte (continuation bytes
// add nothing); characters outside printable ASCII count as kOtherCharWidth, control characters as nothing
// in the proportional face.
constexpr std::array<uint16_t, 256> ByteWidths(bool fixed) {
    std::array<uint16_t, 256> w{};
    for (int c = 0; c < 256; ++c) {
        if ((c & 0xC0) == 0x80) continue;
        if (fixed)
            w[static_cast<size_t>(c)] = kFixedPitchWidth;
        else if (c >= 32 && c <= 126)
            w[static_cast<size_t>(c)] = static_cast<uint16_t>(kSansWidths[c - 32]);
        else if (c >= 0x80)
            w[static_cast<size_t>(c)] = kOtherCharWidth;
    }
    return w;
}
constexpr std::array<uint16_t, 256> kSansByByte = ByteWidths(false), kFixedByByte = ByteWidths(true);

// Whether `word` (lower case) occurs in `name`, ignoring ASCII case.
bool ContainsWord(std::string_view name, std::string_view word) {
    for (size_t at = 0; at + word.size() <= name.size(); ++at) {
        size_t i = 0;
        while (i < word.size()) {
            const char c = name[at + i];
            if (((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c) != word[i]) break;
            ++i;
        }
        if (i == word.size()) return true;
    }
    return false;
}

bool IsFixedPitch(const std::string& name) {
    return ContainsWord(name, "courier") || ContainsWord(name, "mono") || ContainsWord(name, "consolas");
}

double EmPixels(const TFont& font) {
    return std::abs(static_cast<double>(font.Height()));
}

}  // namespace

TStringGrid::TStringGrid(int colCount, int rowCount) {
    SetColCount(colCount);
    SetRowCount(rowCount);
}

void TStringGrid::SetColCount(int count) {
    if (count < 0) count = 0;
    if (count != colCount_) {
        const size_t from = static_cast<size_t>(colCount_), to = static_cast<size_t>(count);
        for (size_t k = 0; k < blocks_.size(); ++k) {
            Block& b = blocks_[k];
            const size_t rows = RowsInBlock(k);
            std::vector<Span> cells(rows * to);
            for (size_t r = 0; r < rows; ++r)
                for (size_t c = 0; c < from; ++c) {
                    const Span s = b.cells[r * from + c];
                    if (c < to)
                        cells[r * to + c] = s;
                    else
                        b.unused += s.length;
                }
            b.cells = std::move(cells);
            CompactIfWasteful(b);
        }
        colCount_ = count;
    }
    colWidths_.resize(static_cast<size_t>(count), DefaultColWidth);
}

size_t TStringGrid::RowsInBlock(size_t block) const {
    const int first = static_cast<int>(block) * kBlockRows;
    return static_cast<size_t>(std::clamp(rowCount_ - first, 0, kBlockRows));
}

void TStringGrid::SetRowCount(int count) {
    if (count < 0) count = 0;
    const size_t width = static_cast<size_t>(colCount_);
    if (count < rowCount_) {
        EmptyRows(count, rowCount_);
        blocks_.resize(static_cast<size_t>((count + kBlockRows - 1) / kBlockRows));
        rowCount_ = count;
        if (!blocks_.empty()) {
            Block& last = blocks_.back();
            last.cells.resize(RowsInBlock(blocks_.size() - 1) * width);
            CompactIfWasteful(last);
        }
    } else if (count > rowCount_) {
        for (int row = rowCount_; row < count;) {
            const size_t block = static_cast<size_t>(row / kBlockRows);
            if (block == blocks_.size()) {
                blocks_.emplace_back();
                if (block >= 1) {  // a grid that outgrew its first block gets whole blocks at once
                    blocks_.back().cells.reserve(static_cast<size_t>(kBlockRows) * width);
                    blocks_.back().text.reserve(blocks_[block - 1].text.size());
                }
                // The block two back is written no more as a report grid grows: its text loses its slack.
                if (block >= 2) {
                    Block& done = blocks_[block - 2];
                    if (done.unused * 8 > done.text.size()) Compact(done);
                    if (done.text.capacity() - done.text.size() > done.text.size() / 8)
                        done.text.shrink_to_fit();
                }
            }
            const int upTo = std::min(count, static_cast<int>(block + 1) * kBlockRows);
            blocks_[block].cells.resize(static_cast<size_t>(upTo - static_cast<int>(block) * kBlockRows) *
                                        width);
            row = upTo;
        }
    }
    rowCount_ = count;
    rowHeights_.resize(static_cast<size_t>(count), DefaultRowHeight);
}

std::string TStringGrid::Cell(int col, int row) const {
    return std::string(CellText(col, row));
}

std::string_view TStringGrid::CellText(int col, int row) const {
    if (col < 0 || row < 0 || col >= colCount_ || row >= rowCount_) return {};
    const Block& b = BlockOf(row);
    const Span s = b.cells[static_cast<size_t>(row % kBlockRows) * static_cast<size_t>(colCount_) +
                           static_cast<size_t>(col)];
    return std::string_view(b.text.data() + s.at, s.length);
}

void TStringGrid::SetCell(int col, int row, std::string_view text) {
    if (col < 0 || row < 0 || col >= colCount_ || row >= rowCount_)
        throw std::out_of_range("Grid index out of range");
    Block& b = blocks_[static_cast<size_t>(row / kBlockRows)];
    Span& s = SpanAt(col, row);
    if (text.size() <= s.length) {  // in place (memmove: the text may be a part of the block's own)
        if (!text.empty()) std::memmove(b.text.data() + s.at, text.data(), text.size());
        b.unused += s.length - text.size();
        s.length = static_cast<uint32_t>(text.size());
        return;
    }
    if (b.text.size() + text.size() > UINT32_MAX) {
        Compact(b);
        if (b.text.size() + text.size() > UINT32_MAX) throw std::length_error("Grid cell texts too long");
    }
    // A text the block holds would move when the block's text grows: it is copied first.
    const char* begin = b.text.data();
    if (text.data() >= begin && text.data() < begin + b.text.size()) {
        const std::string copy(text);
        return SetCell(col, row, copy);
    }
    b.unused += s.length;
    s.at = static_cast<uint32_t>(b.text.size());
    s.length = static_cast<uint32_t>(text.size());
    b.text.append(text);
    CompactIfWasteful(b);
}

const std::vector<std::string> TStringGrid::Row(int row) const {
    if (row < 0 || row >= rowCount_) throw std::out_of_range("Grid index out of range");
    std::vector<std::string> cells;
    cells.reserve(static_cast<size_t>(colCount_));
    for (int c = 0; c < colCount_; ++c) cells.emplace_back(CellText(c, row));
    return cells;
}

int TStringGrid::AddRows(int count) {
    int first = RowCount();
    if (count > 0) SetRowCount(first + count);
    return first;
}

void TStringGrid::EmptyRows(int fromRow, int toRow) {
    for (int r = std::max(fromRow, 0); r < toRow; ++r)
        for (int c = 0; c < colCount_; ++c) {
            Span& s = SpanAt(c, r);
            blocks_[static_cast<size_t>(r / kBlockRows)].unused += s.length;
            s = Span{};
        }
}

void TStringGrid::ClearRows(int fromRow) {
    EmptyRows(fromRow, rowCount_);
    for (Block& b : blocks_) CompactIfWasteful(b);
}

void TStringGrid::ClearStringGrid(bool cutRows) {
    ClearRows(FixedRows);
    if (cutRows) SetRowCount(FixedRows + 1);
}

// Rewrites the block's text with only the texts its cells refer to, in cell order.
void TStringGrid::Compact(Block& block) {
    if (block.unused == 0) return;
    std::string text;
    text.reserve(block.text.size() - block.unused);
    for (Span& s : block.cells) {
        const uint32_t at = static_cast<uint32_t>(text.size());
        text.append(block.text, s.at, s.length);
        s.at = s.length ? at : 0;
    }
    block.text = std::move(text);
    block.unused = 0;
}

void TStringGrid::CompactIfWasteful(Block& block) {
    if (block.unused > 4096 && block.unused * 2 > block.text.size()) Compact(block);
}

size_t TTextMeasurer::FittingLength(std::string_view text, const TFont& font, int limit) const {
    size_t lo = 0, hi = text.size();
    std::string head;
    while (lo < hi) {
        const size_t mid = (lo + hi + 1) / 2;
        head.assign(text.data(), mid);
        if (TextWidth(head, font) < limit)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

namespace {

// The width in pixels of `units` thousandths of the em.
int UnitsWidth(long long units, const TFont& font) {
    double width = static_cast<double>(units) * EmPixels(font) / 1000.0;
    if (font.Style & fsBold) width *= 1.05;
    return static_cast<int>(std::lround(width));
}

const std::array<uint16_t, 256>& WidthsOf(const TFont& font) {
    return IsFixedPitch(font.Name) ? kFixedByByte : kSansByByte;
}

}  // namespace

int TTableTextMeasurer::TextWidth(const std::string& text, const TFont& font) const {
    const std::array<uint16_t, 256>& widths = WidthsOf(font);
    long long units = 0;
    for (const char c : text) units += widths[static_cast<unsigned char>(c)];
    return UnitsWidth(units, font);
}

size_t TTableTextMeasurer::FittingLength(std::string_view text, const TFont& font, int limit) const {
    const std::array<uint16_t, 256>& widths = WidthsOf(font);
    long long total = 0;
    for (const char c : text) total += widths[static_cast<unsigned char>(c)];
    if (UnitsWidth(total, font) < limit) return text.size();
    // The fewest units as wide as the limit (the width grows with the units): estimated, then settled
    // by the width itself, so that rounding decides as in TextWidth.
    const double perUnit = EmPixels(font) / 1000.0 * ((font.Style & fsBold) ? 1.05 : 1.0);
    long long least = std::clamp(static_cast<long long>(std::ceil((limit - 0.5) / perUnit)), 0LL, total);
    while (least > 0 && UnitsWidth(least - 1, font) >= limit) --least;
    while (UnitsWidth(least, font) < limit) ++least;
    long long units = 0;
    for (size_t n = 0; n < text.size(); ++n) {
        units += widths[static_cast<unsigned char>(text[n])];
        if (units >= least) return n;
    }
    return text.size();
}

int TTableTextMeasurer::LineHeight(const TFont& font) const {
    return static_cast<int>(std::lround(EmPixels(font) * 1.15));
}

const TTextMeasurer& DefaultTextMeasurer() {
    static TTableTextMeasurer measurer;
    return measurer;
}

}  // namespace platform
