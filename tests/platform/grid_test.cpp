#include "platform/Grid.h"

#include <gtest/gtest.h>

#include <stdexcept>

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
    grid.SetColCount(2);
    EXPECT_EQ(grid.Cell(2, 1), "");  // outside now
    grid.SetColCount(3);
    EXPECT_EQ(grid.Cell(2, 1), "");  // a column that comes back is empty
    EXPECT_THROW(grid.SetCell(3, 0, "x"), std::out_of_range);
    EXPECT_EQ(grid.ColWidth(2), 64);
    grid.SetColWidth(2, -1);
    EXPECT_TRUE(grid.ColHidden(2));
}

TEST(Grid, AddRowsAndClearing) {
    TStringGrid grid(2, 1);
    grid.FixedRows = 1;
    grid.SetCell(0, 0, "heading");
    EXPECT_EQ(grid.AddRows(3), 1);
    EXPECT_EQ(grid.RowCount(), 4);
    for (int r = 1; r < 4; ++r) grid.SetCell(1, r, "v" + std::to_string(r));
    grid.ClearStringGrid(false);
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(grid.Cell(0, 0), "heading");
    for (int r = 1; r < 4; ++r) EXPECT_EQ(grid.Cell(1, r), "");
    grid.SetCell(1, 3, "x");
    grid.ClearStringGrid(true);
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.Cell(0, 0), "heading");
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
    for (const auto& c : cases) EXPECT_EQ(m.TextWidth(c.text, font), c.width) << c.text;
    EXPECT_EQ(m.LineHeight(font), 14);
    font.Name = "Courier New";
    EXPECT_EQ(m.TextWidth("iiii", font), m.TextWidth("WWWW", font));
    font.Name = "Arial";
    font.Size = 18;
    EXPECT_EQ(m.TextWidth("Hello", font), 55);  // 2278 thousandths of 24 pixels
}
