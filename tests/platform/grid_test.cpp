/*
 * Checks the string grid's cell storage and the text measurer used for laying out tables. Grid
 * coordinates are column first, then row. Reading a cell outside the grid gives an empty text,
 * while writing one throws, and the tests rely on both. The larger grid test repeats each change
 * on a plain vector model and compares the two after each stage; the measuring tests compare a
 * fast method with its general version and with fixed pixel widths.
 */
#include "platform/Grid.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace platform;

TEST(Grid, ResizingKeepsTheCellsInside) {
    TStringGrid grid(3, 2);
    grid.SetCell(0, 0, "a");
    grid.SetCell(2, 1, "c");
    grid.SetColCount(4);
    grid.SetRowCount(3);
    EXPECT_EQ(grid.Cell(0, 0), "a");
    EXPECT_EQ(grid.Cell(2, 1), "c");
    EXPECT_EQ(grid.Cell(3, 2), "");
    // Cutting a column discards its texts for good, so widening again must not bring "c" back.
    grid.SetColCount(2);
    EXPECT_EQ(grid.Cell(2, 1), "");  // outside now
    grid.SetColCount(3);
    EXPECT_EQ(grid.Cell(2, 1), "");  // a column that comes back is empty
    // With three columns the valid indexes are 0 to 2.
    EXPECT_THROW(grid.SetCell(3, 0, "x"), std::out_of_range);
    EXPECT_EQ(grid.ColWidth(2), 64);
    // A negative width is how a column is hidden.
    grid.SetColWidth(2, -1);
    EXPECT_TRUE(grid.ColHidden(2));
}

TEST(Grid, AddRowsAndClearing) {
    TStringGrid grid(2, 1);
    grid.FixedRows = 1;
    grid.SetCell(0, 0, "heading");
    // AddRows returns the index of the first new row: one row existed, so 1.
    EXPECT_EQ(grid.AddRows(3), 1);
    EXPECT_EQ(grid.RowCount(), 4);
    for (int r = 1; r < 4; ++r) grid.SetCell(1, r, "v" + std::to_string(r));
    // Fixed rows keep their texts in both forms. With false the row count stays as well; with true
    // the grid shrinks to the fixed row and one more.
    grid.ClearStringGrid(false);
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(grid.Cell(0, 0), "heading");
    for (int r = 1; r < 4; ++r) EXPECT_EQ(grid.Cell(1, r), "");
    grid.SetCell(1, 3, "x");
    grid.ClearStringGrid(true);
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.Cell(0, 0), "heading");
}

// Cells of many rows, written over and over with longer and shorter texts, texts taken from the grid
// itself, and columns and rows taken away and given back: every cell reads as a plain model of the grid.
TEST(Grid, ManyRowsKeepEveryCellThroughRewritesAndResizes) {
    TStringGrid grid(4, 1);
    std::vector<std::vector<std::string>> model(1, std::vector<std::string>(4));
    // The assertions inside return from the lambda alone, so after a mismatch the test goes on;
    // the step name in the message shows where it began.
    auto check = [&](const char* step) {
        ASSERT_EQ(grid.RowCount(), static_cast<int>(model.size())) << step;
        for (size_t r = 0; r < model.size(); ++r) {
            ASSERT_EQ(grid.Row(static_cast<int>(r)), model[r]) << step << " row " << r;
            for (size_t c = 0; c < model[r].size(); ++c)
                ASSERT_EQ(grid.CellText(static_cast<int>(c), static_cast<int>(r)), model[r][c]);
        }
    };
    // Writes grid and model together; a change made to one side alone would show up as a mismatch
    // at the next check.
    auto set = [&](int c, int r, const std::string& v) {
        grid.SetCell(c, r, v);
        model[static_cast<size_t>(r)][static_cast<size_t>(c)] = v;
    };
    for (int r = 1; r < 1000; ++r) {
        // The grid has r rows before the call, so the new one gets index r.
        EXPECT_EQ(grid.AddRows(1), r);
        model.emplace_back(4);
        set(r % 4, r, "value " + std::to_string(r) + std::string(static_cast<size_t>(r % 40), 'x'));
        set(3, r - 1, "marker of row " + std::to_string(r - 1));
    }
    check("filled");
    // Lengths jump up and down: in row 7 round 12 writes 84 characters and round 13 just 1 (91 %
    // 90).
    for (int round = 0; round < 50; ++round)  // the same cells rewritten: the freed text is reclaimed
        for (int r = 0; r < 1000; r += 7)
            set(0, r, std::string(static_cast<size_t>((round * r) % 90), 'a' + round % 26));
    check("rewritten");
    for (int r = 10; r < 1000; r += 13) {
        // The expected text is copied from the model before the write, so it does not depend on
        // how the grid handles a source text from its own cells.
        const std::string other = model[static_cast<size_t>(r - 10)][3];
        grid.SetCell(2, r, grid.CellText(3, r - 10));  // a text the grid holds
        model[static_cast<size_t>(r)][2] = other;
        set(1, r, "");
    }
    check("copied");
    grid.SetColCount(2);
    for (auto& row : model) row.resize(2);
    check("narrowed");
    grid.SetColCount(5);
    for (auto& row : model) row.resize(5);
    check("widened");
    grid.SetRowCount(300);
    model.resize(300);
    grid.SetRowCount(600);
    // New model rows need five empty strings; default rows would be empty vectors and differ from
    // what Row returns.
    model.resize(600, std::vector<std::string>(5));
    check("cut and regrown");
    // Empties row 250 and those after it without changing the row count.
    grid.ClearRows(250);
    for (size_t r = 250; r < model.size(); ++r) model[r].assign(5, "");
    check("cleared");
    // The grid is now 5 columns by 600 rows: column 4 and row 599 are the last valid ones. Beyond
    // them cell reads give an empty text, but Row and SetCell throw.
    EXPECT_EQ(grid.Cell(4, 599), "");
    EXPECT_EQ(grid.Cell(5, 0), "");
    EXPECT_EQ(grid.CellText(0, 600), "");
    EXPECT_THROW(grid.Row(600), std::out_of_range);
    EXPECT_THROW(grid.SetCell(0, 600, "x"), std::out_of_range);
}

// The table measurer's one-pass FittingLength answers what the binary search over TextWidth answers.
TEST(TextMeasure, FittingLengthIsTheLongestHeadNarrowerThanTheLimit) {
    const TTableTextMeasurer m;
    const std::string texts[] = {"",
                                 "a",
                                 "Hello world, and more",
                                 std::string(40, 'W'),
                                 "0cc175b9c0f1b6a831c399e269772661",
                                 "\xc3\xa9t\xc3\xa9 d'\xc3\xa9t\xc3\xa9"};
    for (const char* name : {"Arial", "Courier New"})
        for (int size : {8, 9, 18})
            for (bool bold : {false, true}) {
                // Made anew in each pass, because Style is set for bold alone and would otherwise
                // carry over.
                TFont font;
                font.Name = name;
                font.Size = size;
                if (bold) font.Style = fsBold;
                for (const std::string& t : texts)
                    for (int limit = 1; limit <= 400; limit += 7)
                        EXPECT_EQ(m.FittingLength(t, font, limit),
                                  m.TTextMeasurer::FittingLength(t, font, limit))
                            << name << " " << size << " " << t << " " << limit;
            }
}

TEST(TextMeasure, WidthsFollowTheTableAndTheFontSize) {
    const TTextMeasurer& m = DefaultTextMeasurer();
    TFont font;
    font.Name = "Arial";
    font.Size = 9;  // 12 pixels at 96 per inch
    struct Case {
        const char* text;
        int width;
    } cases[] = {{"", 0}, {"A", 8}, {"i", 3}, {"Hello", 27}, {"WWW", 34}, {"\xc3\xa9t\xc3\xa9", 17}};
    // The width is rounded to whole pixels after adding up: "Hello" is 2278 thousandths, times 12
    // gives 27.3, so 27. The two-byte letters in the last case count as one character each.
    for (const auto& c : cases) EXPECT_EQ(m.TextWidth(c.text, font), c.width) << c.text;
    EXPECT_EQ(m.LineHeight(font), 14);
    font.Name = "Courier New";
    // In a fixed-width font narrow and wide letters must measure the same.
    EXPECT_EQ(m.TextWidth("iiii", font), m.TextWidth("WWWW", font));
    font.Name = "Arial";
    font.Size = 18;
    EXPECT_EQ(m.TextWidth("Hello", font), 55);  // 2278 thousandths of 24 pixels
}
