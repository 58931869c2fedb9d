// Grids of PDF print formats without a server: titles, wrapped cells, padding, the build of a piece, the
// filling of its rows, the cut across pages and the record-list expansion; data sources are scripted
// results of the test connection.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/uGeneralFunctions.h"
#include "platform/Canvas.h"
#include "platform/Files.h"
#include "platform/Strings.h"
#include "printing/uPDFPrint.h"
#include "tests/printing/PdfStoreRender.h"

using namespace platform;

namespace {

// Measures on the recording canvas from the start: the data sources wrap before anything is drawn.
struct GridRender : pdftest::StoreRender {
    GridRender() { pdftest::RecordInto(p, listing); }
    // Every statement answers these rows.
    void Answer(const std::vector<std::string>& columns, const std::vector<std::vector<std::string>>& rows) {
        s.fake->onQuery = [=](const std::string&, const db::Params&) {
            return storetest::Rows(columns, rows);
        };
    }
};

// A format of one group; bands 0, 0, `content`, 0, 0 high.
std::string OneGroup(const std::string& sources, const std::string& controls, int content = 700) {
    return "<pdf>" + sources +
           "<reportheader height=\"0\"/><page><pageheader height=\"0\"/><controls height=\"" +
           std::to_string(content) + "\"><g>" + controls +
           "</g></controls><pagefooter height=\"0\"/></page><reportfooter height=\"0\"/></pdf>";
}

std::string GridControl(const std::string& attrs) {
    return "<grid name=\"g\" type=\"grid\" left=\"0\" top=\"0\" height=\"20\" " + attrs + "/>";
}

std::vector<std::string> LinesOf(const std::string& listing, const std::string& head) {
    return pdftest::ListingLines(listing, head);
}

// The colour each unit step of line (on the point grid) ends in when the listing's rectangles ("rect x,y
// wxh colour ...") are stroked in order, each edge cut into steps: {x, y, 0 across or 1 down} -> colour.
std::map<std::tuple<int, int, int>, std::string> PaintedEdges(const std::string& listing) {
    std::map<std::tuple<int, int, int>, std::string> painted;
    for (const std::string& l : LinesOf(listing, "rect ")) {
        int x = 0, y = 0, w = 0, h = 0;
        char colour[32] = {};
        if (std::sscanf(l.c_str(), "rect %d,%d %dx%d %31s", &x, &y, &w, &h, colour) != 5) continue;
        for (int k = 0; k < w; ++k) painted[{x + k, y, 0}] = painted[{x + k, y + h, 0}] = colour;
        for (int k = 0; k < h; ++k) painted[{x, y + k, 1}] = painted[{x + w, y + k, 1}] = colour;
    }
    return painted;
}

}  // namespace

// A data-source cell whose bound fits its column is not measured: the bound is never below the width the
// PDF canvas measures, for every pair of printable ASCII characters and for words with kerned pairs, in
// the three faces the cells are measured in; text of other characters has no bound.
TEST(PdfGrid, TheWidthBoundOfACellTextIsNeverBelowItsWidth) {
    std::unique_ptr<TCanvas> canvas = NewPdfCanvas(std::string());
    std::vector<std::string> texts = {"AVAWAY", "To.",         "LT",           "Ty,",  "ff fi fl", "WAVE",
                                      "r.",     "label 40000", "1,234,567.50", "@@@@", "~~~~"};
    for (char a = 0x20; a <= 0x7e; ++a)
        for (char b = 0x20; b <= 0x7e; ++b) texts.push_back(std::string{a, b});
    for (const char* face : {"Arial", "Times New Roman", "Courier New"})
        for (const double size : {7.0, 10.0, 24.0}) {
            TCanvasFont font;
            font.Name = face;
            font.Size = size;
            canvas->SetFont(font);
            pdfprint::TCharacterWidths widths{};
            for (char c = 0x20; c <= 0x7e; ++c)
                widths[static_cast<size_t>(c - 0x20)] = canvas->TextWidthPt({c});
            for (const std::string& t : texts) {
                const std::optional<double> bound = pdfprint::AsciiWidthBound(t, widths, size);
                ASSERT_TRUE(bound.has_value()) << t;
                EXPECT_GE(*bound, canvas->TextWidthPt(t)) << face << " " << size << " \"" << t << "\"";
            }
            EXPECT_FALSE(pdfprint::AsciiWidthBound("caf\xC3\xA9", widths, size).has_value());
            EXPECT_FALSE(pdfprint::AsciiWidthBound("a\tb", widths, size).has_value());
        }
}

TEST(PdfGrid, CellTextWrapsAtBlanksThenBetweenCharacters) {
    // The recording canvas: a character is half the font size wide; the box is width + width / size.
    const struct {
        const char* text;
        int width, size;
        const char* lines;
    } cases[] = {
        {"Bolt M8 long", 30, 10, "Bolt~M8~long~"},  // box 33: 6 characters a line
        {"Bolt M8", 40, 10, "Bolt M8~"},
        {"", 30, 10, ""},
        {"abcdefghij", 10, 10, "ab~cd~ef~gh~ij~"},  // box 11: a word breaks between characters
        {"abcdefghijklmnopqrstuvwxyz", 30, 10, "abcdef~ghijkl~mnopqr~stuvwx~yz~"},
        {"ab abcdefghijklm c", 30, 10, "ab~abcdef~ghijkl~m c~"},
        {"abc", 0, 0, "a~b~c~"},   // no room: one character a line
        {"a~b", 100, 10, "a~b~"},  // a "~" is a character of its line
        {"x\r\ny", 100, 10, "x~y~"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9", 10, 10, "\xC3\xA9\xC3\xA9~\xC3\xA9~"},  // whole characters
    };
    GridRender r;
    for (const auto& c : cases)
        EXPECT_EQ(r.p.WrapCellText(c.text, "fnArial", c.width, c.size), c.lines) << c.text << " " << c.width;
}

TEST(PdfGrid, HeadingsWrapIntoTitleLines) {
    const struct {
        const char* piece;
        int count;
        const char* result;
        bool found;
    } pieces[] = {{"Description", 7, "Descrip", false},
                  {"tion", 7, "tion", true},
                  {"Net amount due", 7, "Net ", false},
                  {",abcdefgh", 4, ",abc", false},  // a separator at the first place does not end a piece
                  {"", 3, "", true},
                  {"abc", -5, "a", false}};  // no room: one character a piece
    GridRender r;
    for (const auto& c : pieces) {
        std::string rest = c.piece;
        r.p.found = false;
        EXPECT_EQ(r.p.GetWrapPiece(rest, c.count), c.result) << c.piece;
        EXPECT_EQ(r.p.found, c.found) << c.piece;
    }
    const struct {
        const char *attrs, *titles, *foot;
        int titleRows;
    } cases[] = {
        // "Description" at fs 7 needs 38.5 + 10 > 40: lines of 40 / 7 + 2 = 7 characters; from then on
        // every heading wraps, "Qty" at 60 / 8 + 2 = 9 characters.
        {"heading=\"Description,Qty,\" colwidths=\"40,60,\" fontsize=\"10\"",
         "items,T$$Descrip$$Qty$$eieie$$|items,F$$tion$$eieie$$eieie$$|", "items,T$$", 2},
        {"heading=\"Item,Unit,\" colwidths=\"80,80,\" fontsize=\"10\" headline=\"false\" footline=\"false\"",
         "items,F$$Item$$Unit$$eieie$$|", "items,F$$", 1},
        {"colwidths=\"80,\" showtitle=\"false\"", "items,T$$eieie$$|", "items,T$$", 0},
        // A negative width wraps a character a line.
        {"heading=\"abc,\" colwidths=\"-100,\" fontsize=\"10\"",
         "items,T$$a$$eieie$$|items,F$$b$$eieie$$|items,F$$c$$eieie$$|", "items,T$$", 3},
    };
    for (const auto& c : cases) {
        GridRender g;
        g.p.PDFXML =
            TXMLDocument::FromXML(OneGroup("", GridControl(std::string("datasource=\"items\" ") + c.attrs)));
        g.p.enode = g.p.PDFXML.DocumentElement();
        g.p.PrepareGridTitles("items");
        g.p.PrepareGridTitles("Items");  // only lower-case names find their grid
        std::string titles;
        for (int i = 0; i < g.p.grid_titles.Count(); ++i) titles += g.p.grid_titles[i] + "|";
        EXPECT_EQ(titles, c.titles) << c.attrs;
        EXPECT_EQ(g.p.grid_foot.Text(), std::string(c.foot) + "\r\n") << c.attrs;
        EXPECT_EQ(g.p.title_rows, c.titleRows) << c.attrs;
    }
}

TEST(PdfGrid, SourceRowsBecomeWrappedAndPaddedLines) {
    GridRender r;
    auto result = storetest::Rows({"item", "note", "qty"},
                                  {{"Bolt M8 long", "first\r\nsecond", "1.5"}, {"Nut", "x", "7"}});
    result->columns[2].type = TFieldType::ftFloat;
    auto shared = std::shared_ptr<xdstest::FakeResult>(std::move(result));
    r.s.fake->onQuery = [shared](const std::string&, const db::Params&) {
        return std::make_unique<xdstest::FakeResult>(*shared);
    };
    r.Render(
        OneGroup("<datasource><sqls><s name=\"items\">select</s><t name=\"pad\">select</t>"
                 "<u name=\"other\">select</u></sqls></datasource>",
                 GridControl("datasource=\"items\" cols=\"3\" colnames=\"item,note,qty,\" "
                             "colwidths=\"30,100,40,\" coltypes=\",,n,\" fontsize=\"10\" rowheight=\"12\" "
                             "startrow=\"0\" heading=\"Item,Note,Qty,\"") +
                     "<pad name=\"gp\" type=\"grid\" left=\"0\" top=\"200\" height=\"20\" datasource=\"pad\" "
                     "cols=\"1\" colnames=\"item,\" colwidths=\"100,\" fontsize=\"10\" rowheight=\"12\" "
                     "startrow=\"0\" heading=\"Item,\" fixedrows=\"6\"/>"));
    std::string lines;
    for (int i = 0; i < r.p.FromSQLResultSet->Count(); ++i) lines += (*r.p.FromSQLResultSet)[i] + "\n";
    // The item wraps to its column and the note breaks at its line end; the floating-point qty keeps two
    // decimals. The grid of "pad" lists only the item, which fits: its 2 lines get 4 padding lines up to
    // its 6 fixed rows. No grid shows "other": one line a row, no title rows.
    EXPECT_EQ(lines,
              "items,T,$$item__Bolt$$note__first$$qty__1.50$$$$\n"
              "items,F,$$item__M8$$note__second$$qty__$$$$\n"
              "items,F,$$item__long$$note__$$qty__$$$$\n"
              "items,T,$$item__Nut$$note__x$$qty__7.00$$$$\n"
              "pad,T,$$item__Bolt M8 long$$note__first\r\nsecond$$qty__1.50$$$$\n"
              "pad,T,$$item__Nut$$note__x$$qty__7.00$$$$\n"
              "pad,T,$$item__$$note__$$qty__$$$$\n"
              "pad,T,$$item__$$note__$$qty__$$$$\n"
              "pad,T,$$item__$$note__$$qty__$$$$\n"
              "pad,T,$$item__$$note__$$qty__$$$$\n"
              "other,T,$$item__Bolt M8 long$$note__first\r\nsecond$$qty__1.50$$$$\n"
              "other,T,$$item__Nut$$note__x$$qty__7.00$$$$\n");
    TXMLNode sqls = r.p.PDFXML.DocumentElement().FindNode("datasource").FindNode("sqls");
    auto counts = [](TXMLNode n) {
        return n.Attribute("rows") + "/" + n.Attribute("trcount") + "/" + n.Attribute("srows");
    };
    EXPECT_EQ(counts(sqls.FindNode("s")), "4/1/5");
    EXPECT_EQ(counts(sqls.FindNode("t")), "6/1/7");
    EXPECT_EQ(counts(sqls.FindNode("u")), "2/0/2");
    TXMLNode g = r.p.PDFXML.DocumentElement().FindNode("page").FindNode("controls").FirstChild();
    EXPECT_EQ(counts(g.FindNode("grid")), "5/1/5");  // rows: the source's rows and title rows
    EXPECT_EQ(counts(g.FindNode("pad")), "6/1/7");   // cut by the flow at its 6 fixed rows
}

TEST(PdfGrid, PaddingFillsWholeGridPages) {
    const struct {
        int lines, fixedrows;
        const char* heading;
        int rows;
    } cases[] = {
        {3, 10, "showtitle=\"false\"", 10}, {12, 10, "heading=\"A,\"", 18}, {9, 10, "heading=\"A,\"", 10}};
    for (const auto& c : cases) {
        GridRender r;
        std::vector<std::vector<std::string>> rows(static_cast<size_t>(c.lines), {"v"});
        r.Answer({"a"}, rows);
        r.p.PDFXML = TXMLDocument::FromXML(OneGroup(
            "<datasource><sqls><s name=\"src\">select</s></sqls></datasource>",
            GridControl("datasource=\"src\" cols=\"1\" colnames=\"a,\" colwidths=\"50,\" rowheight=\"10\" " +
                        std::string(c.heading) + " fixedrows=\"" + std::to_string(c.fixedrows) + "\"")));
        r.p.enode = r.p.PDFXML.DocumentElement();
        r.p.ExecuteDataSource();
        EXPECT_EQ(r.p.enode.FindNode("datasource").FindNode("sqls").FindNode("s").Attribute("rows"),
                  std::to_string(c.rows))
            << c.lines;
    }
}

TEST(PdfGrid, EachSourceMeasuresItsCellsInItsGridsFont) {
    // One text, three sources in turn whose grids differ in font size only: at 10 points "abcdef" fits its
    // box of 30 + 3 on one line, at 20 points the box of 30 + 1 takes three characters a line. A source
    // measured in the font of the source before it would wrap like that one.
    GridRender r;
    r.Answer({"a"}, {{"abcdef"}});
    std::string sources, grids;
    const struct {
        const char* name;
        int size;
    } grid[] = {{"small", 10}, {"large", 20}, {"again", 10}};
    for (size_t k = 0; k < std::size(grid); ++k) {
        const std::string n = grid[k].name;
        sources += "<" + n + " name=\"" + n + "\">select</" + n + ">";
        grids += "<" + n + " name=\"g" + n + "\" type=\"grid\" left=\"0\" top=\"" + std::to_string(k * 200) +
                 "\" height=\"20\" datasource=\"" + n +
                 "\" cols=\"1\" colnames=\"a,\" colwidths=\"30,\" rowheight=\"12\" fontsize=\"" +
                 std::to_string(grid[k].size) + "\" showtitle=\"false\"/>";
    }
    r.p.PDFXML =
        TXMLDocument::FromXML(OneGroup("<datasource><sqls>" + sources + "</sqls></datasource>", grids));
    r.p.enode = r.p.PDFXML.DocumentElement();
    r.p.ExecuteDataSource();
    std::string lines;
    for (int i = 0; i < r.p.FromSQLResultSet->Count(); ++i) lines += (*r.p.FromSQLResultSet)[i] + "\n";
    EXPECT_EQ(lines,
              "small,T,$$a__abcdef$$$$\n"
              "large,T,$$a__abc$$$$\n"
              "large,F,$$a__def$$$$\n"
              "again,T,$$a__abcdef$$$$\n");
}

TEST(PdfGrid, APieceIsBuiltColumnByColumn) {
    GridRender r;
    r.p.PDFXML = TXMLDocument::FromXML("<pdf/>");
    r.p.enode = r.p.PDFXML.DocumentElement();
    r.p.pgcount = 1;
    pdfpack::TPRLayoutPanel& band = r.p.AOwner->AddPage("Page_1", 596, 842).AddBand("Page_1_pnl_2");
    r.p.active_pnl = &band;
    TXMLNode c = r.p.enode.AppendChild(
        TXMLDocument::FromXML(
            "<g name=\"g\" type=\"grid\" left=\"5\" top=\"7\" rows=\"4\" cols=\"3\" colnames=\"a,b,c,\" "
            "colwidths=\"50,80,40,\" coltypes=\",N,\" rowheight=\"12\" trcount=\"1\" startrow=\"0\" "
            "showhg=\"true\" "
            "showg=\"false\"/>")
            .DocumentElement());
    r.p.CreateControl(band, c);
    ASSERT_EQ(band.Items().size(), 1u);
    auto* grid = dynamic_cast<pdfpack::TPRGridPanel*>(band.Items()[0].get());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(std::vector<int>({grid->Left, grid->Top, grid->Width, grid->Height, grid->RowCount, grid->Tag}),
              std::vector<int>({5, 7, 180, 48, 4, 0}));
    std::vector<std::string> items;
    for (const auto& item : grid->Items()) {
        std::string s = item->Name() + " " + std::to_string(item->Left) + "," + std::to_string(item->Top) +
                        " " + std::to_string(item->Width) + "x" + std::to_string(item->Height);
        if (auto* rect = dynamic_cast<pdfpack::TPRRect*>(item.get()))
            s += " " + ColorToString(rect->LineColor);
        items.push_back(s);
    }
    // Horizontal lines in the line colour, vertical ones white; the left line comes to the front; the
    // numeric column's label moves 2 points left.
    EXPECT_EQ(items,
              (std::vector<std::string>{
                  "g_0 2,2 50x12", "g_b_0 0,0 52x13 clBlack", "g_bb_0 0,12 52x1 clBlack",
                  "g_br_0 51,0 1x13 clWhite", "g_bl_0 0,1 1x12 clWhite", "g_1 51,2 80x12",
                  "g_b_1 51,0 82x13 clBlack", "g_bb_1 51,12 82x1 clBlack", "g_br_1 132,0 1x13 clWhite",
                  "g_bl_1 51,1 1x12 clWhite", "g_2 134,2 40x12", "g_b_2 132,0 42x13 clBlack",
                  "g_bb_2 132,12 42x1 clBlack", "g_br_2 173,0 1x13 clWhite", "g_bl_2 132,1 1x12 clWhite"}));
    EXPECT_EQ(r.p.Grid_props.Text(), "3,a,b,c,\r\n");
    EXPECT_EQ(r.p.grid_title_rcount.Text(), "1,1\r\n");
    EXPECT_EQ(r.p.grid_count_pos.Text(), "g=0\r\n");
    // Not drawn: no rows, no columns, or titles only with showemptyg "false".
    for (const char* attrs : {"rows=\"\" cols=\"1\" colnames=\"a,\"", "rows=\"2\" cols=\"\" colnames=\"a,\"",
                              "rows=\"2\" trcount=\"2\" showemptyg=\"FALSE\" cols=\"1\" colnames=\"a,\""}) {
        TXMLNode e = r.p.enode.AppendChild(
            TXMLDocument::FromXML(std::string("<g name=\"e\" type=\"grid\" left=\"0\" top=\"0\" ") + attrs +
                                  " colwidths=\"5,\" rowheight=\"5\"/>")
                .DocumentElement());
        r.p.CreateControl(band, e);
        EXPECT_EQ(band.Items().size(), 1u) << attrs;
    }
}

TEST(PdfGrid, RowsPrintTitlesMergedRecordsAndTheClosingLine) {
    GridRender r;
    r.Answer({"item", "qty"}, {{"Bolt M8 long", "1234567.5"}, {"Nut", "5"}});
    const std::string listing = r.Render(
        OneGroup("<datasource><sqls><s name=\"items\">select</s></sqls></datasource>",
                 GridControl("datasource=\"items\" cols=\"2\" colnames=\"item,qty,\" colwidths=\"30,60,\" "
                             "coltypes=\",n,\" heading=\"Item,Qty,\" fontsize=\"10\" rowheight=\"12\" "
                             "startrow=\"0\" showg=\"true\" linecolor=\"clRed\" titlecolor=\"clBlue\"")));
    // The title row framed in black (headline), titles bold and centred in the title colour; the first
    // data row framed in black; the wrapped record's further lines merged (frame and bottom white, the
    // left line in front); the numeric column right-aligned with separators; the closing line black. So
    // the rows read with every line item drawn in every row (the fixture):
    const std::string everyItem = platform::ReadFileBytes(
        std::string(QO_SOURCE_DIR) + "/tests/fixtures/printing/grid_rows_every_item.txt");
    // Drawn, the lines that later ones trace are left out (a column's right line, which the next column's
    // left line repeats; a bottom line above another row, in its frame's colour); every unit of line ends
    // in the colour it has with every item drawn.
    EXPECT_EQ(listing, R"(page 596x842
font Arial 10 b clBlue
label 34,36 30x12 center Item
rect 32,34 32x13 clBlack 0 0
rect 32,34 1x13 clRed 0 0
font Arial 10 b clBlue
label 63,36 60x12 center Qty
rect 63,34 62x13 clBlack 0 0
rect 124,34 1x13 clRed 0 0
rect 63,34 1x13 clRed 0 0
font Arial 10 - clBlack
label 34,48 30x12 left Bolt
rect 32,46 32x13 clBlack 0 0
rect 32,46 1x13 clRed 0 0
font Arial 10 - clBlack
label 63,48 60x12 right  12,34,567.5 
rect 63,46 62x13 clBlack 0 0
rect 124,46 1x13 clRed 0 0
rect 63,46 1x13 clRed 0 0
font Arial 10 - clBlack
label 34,60 30x12 left M8
rect 32,58 32x13 clWhite 0 0
font Arial 10 - clBlack
label 63,60 60x12 right   
rect 63,58 62x13 clWhite 0 0
rect 124,58 1x13 clRed 0 0
rect 32,58 1x13 clRed 0 0
rect 63,58 1x13 clRed 0 0
font Arial 10 - clBlack
label 34,72 30x12 left long
rect 32,70 32x13 clWhite 0 0
font Arial 10 - clBlack
label 63,72 60x12 right   
rect 63,70 62x13 clWhite 0 0
rect 124,70 1x13 clRed 0 0
rect 32,70 1x13 clRed 0 0
rect 63,70 1x13 clRed 0 0
font Arial 10 - clBlack
label 34,84 30x12 left Nut
rect 32,82 32x13 clRed 0 0
font Arial 10 - clBlack
label 63,84 60x12 right  5 
rect 63,82 62x13 clRed 0 0
rect 124,82 1x13 clRed 0 0
rect 32,82 1x13 clRed 0 0
rect 63,82 1x13 clRed 0 0
rect 32,94 32x1 clBlack 0 0
rect 63,94 62x1 clBlack 0 0
finish
)");
    EXPECT_EQ(PaintedEdges(listing), PaintedEdges(everyItem));
}

TEST(PdfGrid, AGridLongerThanTheBandIsCutAndTheControlsBelowMove) {
    // Band 700; grid g at 100, 60 rows of 15 with 1 title row: row k fits while 100 + 16k <= 700, so the
    // first piece keeps 37 rows and the continuation g1 takes 24 (23 + the title row) from data line 36
    // on a new page. The text designed 10 below the grid follows it there.
    GridRender r;
    const std::string listing = r.Render(OneGroup(
        "",
        "<t name=\"t\" type=\"textbox\" left=\"0\" top=\"0\" width=\"50\" height=\"12\" bold=\"0\" "
        "italic=\"0\" "
        "constant=\"head\"/>" +
            StringReplace(GridControl("cols=\"1\" colnames=\"item,\" colwidths=\"50,\" rowheight=\"15\" "
                                      "rows=\"60\" trcount=\"1\" startrow=\"1\""),
                          "top=\"0\"", "top=\"100\"", {}) +
            "<f name=\"f\" type=\"textbox\" left=\"0\" top=\"130\" width=\"50\" height=\"12\" bold=\"0\" "
            "italic=\"0\" constant=\"below\"/>"));
    EXPECT_EQ(LinesOf(listing, "page").size(), 2u);
    EXPECT_EQ(r.p.tot_page, 2);
    std::vector<std::string> laid;
    for (const TXMLNode& c : r.p.node4.ChildElements())
        laid.push_back(c.Attribute("name") + " top " + c.Attribute("top") + " rows " + c.Attribute("rows") +
                       " start " + c.Attribute("startrow") + " page " + c.Attribute("pageno") + " " +
                       c.Attribute("gridcon"));
    // The text moves by the continuation's height 24 x 16 + 2 less the designed height and start of the grid
    // (130 + 386 - 127 = 389), 387 below the continuation's new top of 2.
    EXPECT_EQ(laid, (std::vector<std::string>{
                        "t top 0 rows  start  page 1 ", "g top 100 rows 37 start 1 page 1 ",
                        "g1 top 1 rows 24 start 36 page 2 true", "f top 387 rows  start  page 2 "}));
    // The record grid prints rows 1 to 37 of the record's grid (empty here) and the continuation its
    // rows from 36; 37 + 24 rows of labels.
    EXPECT_EQ(LinesOf(listing, "label").size(), 61u);
}

TEST(PdfGrid, GridsSideBySideAndEmptyHiddenGrids) {
    GridRender r;
    auto grid = [](const std::string& name, int top, const std::string& extra) {
        return "<" + name + " name=\"" + name + "\" type=\"grid\" left=\"0\" top=\"" + std::to_string(top) +
               "\" height=\"30\" cols=\"1\" colnames=\"item,\" colwidths=\"50,\" rowheight=\"15\" "
               "trcount=\"1\" "
               "startrow=\"0\" " +
               extra + "/>";
    };
    auto text = [](const std::string& name, int top) {
        return "<" + name + " name=\"" + name + "\" type=\"textbox\" left=\"0\" top=\"" +
               std::to_string(top) + "\" width=\"50\" height=\"12\" bold=\"0\" italic=\"0\" constant=\"" +
               name + "\"/>";
    };
    // a and b at 100 side by side, 60 rows each; c below them.
    r.Render(OneGroup("", grid("a", 100, "rows=\"60\"") + grid("b", 100, "rows=\"60\"") + text("c", 150)));
    std::vector<std::string> laid;
    for (const TXMLNode& c : r.p.node4.ChildElements())
        laid.push_back(c.Attribute("name") + " " + c.Attribute("top") + " " + c.Attribute("rows") + " p" +
                       c.Attribute("pageno") + " " + c.Attribute("paralelto"));
    EXPECT_EQ(laid, (std::vector<std::string>{"a 100 37 p1 ", "a1 1 24 p2 ", "b 100 37 p a", "b1 1 24 p2 ",
                                              "c 397  p2 "}));
    EXPECT_EQ(r.p.pgcount, 2);

    // A hidden grid without data rows: the controls below move up to where it started.
    GridRender h;
    h.Render(OneGroup("", text("x", 0) + grid("e", 100, "rows=\"1\" showemptyg=\"false\"") + text("y", 200) +
                              grid("z", 300, "rows=\"0\"")));
    laid.clear();
    for (const TXMLNode& c : h.p.node4.ChildElements())
        laid.push_back(c.Attribute("name") + " " + c.Attribute("top"));
    EXPECT_EQ(laid, (std::vector<std::string>{"x 0", "e 100", "y 100", "z 1"}));
}

TEST(PdfGrid, AGridAtTheTopOfTheBandGoesOnOverPages) {
    // Band 700, rows of 15 from the top: the first piece keeps 43 rows (16 x 44 > 700); the continuations
    // stand at top 1 and repeat the title row. Each piece is on a page of its own: none is drawn over the
    // piece before it.
    GridRender r;
    const std::string listing = r.Render(OneGroup(
        "", GridControl("cols=\"1\" colnames=\"item,\" colwidths=\"50,\" rowheight=\"15\" rows=\"100\" "
                        "trcount=\"1\" startrow=\"1\"")));
    std::vector<std::string> laid;
    for (const TXMLNode& c : r.p.node4.ChildElements())
        laid.push_back(c.Attribute("name") + " top " + c.Attribute("top") + " rows " + c.Attribute("rows") +
                       " page " + c.Attribute("pageno"));
    EXPECT_EQ(laid, (std::vector<std::string>{"g top 0 rows 43 page 1", "g1 top 1 rows 43 page 2",
                                              "g11 top 1 rows 16 page 3"}));
    EXPECT_EQ(LinesOf(listing, "page").size(), 3u);
    EXPECT_EQ(r.p.pgcount, 3);
    EXPECT_EQ(r.p.tot_page, 3);
}

TEST(PdfGrid, AFixedRowsGridPrintsItsRowsAPageAtItsOwnTop) {
    // 5 fixed rows (1 title, 4 data) of 10 at 50: the limit is 50 + 10 x 6; row 6 ends at 50 + 66 > 110.
    GridRender r;
    r.Render(OneGroup(
        "",
        StringReplace(GridControl("cols=\"1\" colnames=\"item,\" colwidths=\"50,\" rowheight=\"10\" "
                                  "rows=\"12\" srows=\"12\" trcount=\"1\" fixedrows=\"5\" startrow=\"0\""),
                      "top=\"0\"", "top=\"50\"", {})));
    std::vector<std::string> laid;
    for (const TXMLNode& c : r.p.node4.ChildElements())
        laid.push_back(c.Attribute("name") + " top " + c.Attribute("top") + " rows " + c.Attribute("rows") +
                       " start " + c.Attribute("startrow") + " page " + c.Attribute("pageno"));
    EXPECT_EQ(laid,
              (std::vector<std::string>{"g top 50 rows 5 start 0 page 1", "g1 top 50 rows 5 start 4 page 2",
                                        "g11 top 50 rows 4 start 8 page 3"}));
    EXPECT_EQ(r.p.tot_page, 3);
}

TEST(PdfGrid, TitleRowsThatFillAPageStopTheCutting) {
    // Rows of 100 in a band of 700: 6 rows a page, but 10 title rows: a continuation would never have
    // fewer rows than its piece.
    GridRender r;
    r.Render(OneGroup(
        "", GridControl("cols=\"1\" colnames=\"item,\" colwidths=\"50,\" rowheight=\"100\" rows=\"30\" "
                        "trcount=\"10\" startrow=\"1\"")));
    std::vector<std::string> rows;
    for (const TXMLNode& c : r.p.node4.ChildElements())
        rows.push_back(c.Attribute("name") + " " + c.Attribute("rows"));
    // g keeps 6 rows, g1 at the top of the next page cuts at the same row and keeps the rest.
    EXPECT_EQ(rows, (std::vector<std::string>{"g 6", "g1 34"}));
}

TEST(PdfGrid, RecordGridsShowTheRowsOfTheRecord) {
    for (const int rows : {0, 1, 30}) {
        GridRender r;
        for (int k = 1; k <= rows; ++k) r.st.Put("item", k, "item " + std::to_string(k));
        const std::string listing = r.Render(OneGroup(
            "", GridControl("cols=\"1\" colnames=\"item,\" colwidths=\"80,\" rowheight=\"12\" trcount=\"0\" "
                            "startrow=\"1\" rows=\"" +
                            std::to_string(rows) + "\"")));
        std::vector<std::string> labels;
        for (const std::string& l : LinesOf(listing, "label")) labels.push_back(l.substr(l.rfind(' ') + 1));
        std::vector<std::string> expected;
        for (int k = 1; k <= rows; ++k) expected.push_back(std::to_string(k));
        EXPECT_EQ(labels, expected) << rows;
        // No data-source grid printed before: no title rows and no closing line.
        EXPECT_EQ(LinesOf(listing, "font Arial 10 b").size(), 0u) << rows;
    }
}

TEST(PdfGrid, ARecordListRepeatsSourcesAndGroupsPerRecord) {
    GridRender r;
    std::vector<double> loaded;
    r.p.SetStoreData = [&](double id) { loaded.push_back(id); };
    for (const char* id : {"7", "9", "12"}) r.p.pglist->Add(id);
    r.Answer({"qty"}, {{"4"}});
    r.Render(
        "<pdf name=\"inv\"><datasource><sqls><s name=\"items\">select</s></sqls><namevalue>"
        "<n name=\"tax\">select</n></namevalue></datasource><reportheader height=\"0\"/><page>"
        "<pageheader height=\"0\"/><controls height=\"700\"><p1><a name=\"a\" type=\"textbox\" left=\"0\" "
        "top=\"0\" width=\"9\" height=\"9\" bold=\"0\" italic=\"0\" field=\"qty\" "
        "sourcesql=\"items\"/></p1><p2>"
        "<g name=\"g\" type=\"grid\" left=\"0\" top=\"0\" height=\"9\" datasource=\"items\" cols=\"1\" "
        "colnames=\"qty,\" colwidths=\"20,\" rowheight=\"9\" startrow=\"0\"/></p2></controls>"
        "<pagefooter height=\"0\"/></page><reportfooter height=\"0\"/></pdf>");
    TXMLNode root = r.p.PDFXML.DocumentElement();
    std::vector<std::string> sources, groups;
    for (const TXMLNode& n : root.FindNode("datasource").FindNode("sqls").ChildElements())
        sources.push_back(n.Attribute("name") + ":" + n.Attribute("recid"));
    for (const TXMLNode& n : root.FindNode("datasource").FindNode("namevalue").ChildElements())
        sources.push_back(n.Attribute("name") + ":" + n.Attribute("recid"));
    for (const TXMLNode& g : root.FindNode("page").FindNode("controls").ChildElements()) {
        std::string s = g.NodeName() + ":" + g.Attribute("recordid");
        for (const TXMLNode& c : g.ChildElements())
            s += " " + c.Attribute("name") + "/" + c.Attribute("datasource") + c.Attribute("sourcesql");
        groups.push_back(s);
    }
    EXPECT_EQ(sources, (std::vector<std::string>{"items:", "p_1items:9", "p_2items:12", "tax:", "p_1tax:9",
                                                 "p_2tax:12"}));
    EXPECT_EQ(groups,
              (std::vector<std::string>{"p1: a/items", "p2: g/items", "p3:9 p_1a/p_1items",
                                        "p4:9 p_1g/p_1items", "p5:12 p_2a/p_2items", "p6:12 p_2g/p_2items"}));
    // The copy keeps the format as it was given.
    EXPECT_EQ(r.p.PDFPageXML.DocumentElement().FindNode("page").FindNode("controls").ChildElements().size(),
              2u);
    // Sources load their record when it changes; each group loads its record for the layout when it
    // changes and again for the binding.
    EXPECT_EQ(loaded, (std::vector<double>{7, 9, 12, 7, 7, 7, 9, 9, 9, 12, 12, 12}));
    EXPECT_EQ(LinesOf(r.listing, "page").size(), 6u);
}

TEST(PdfGrid, AGridWhoseSourceNameHasCapitalsPrintsWithoutTitles) {
    GridRender r;
    r.Answer({"item"}, {{"Bolt"}, {"Nut"}});
    const std::string listing =
        r.Render(OneGroup("<datasource><sqls><s name=\"Items\">select</s></sqls></datasource>",
                          GridControl("datasource=\"Items\" cols=\"1\" colnames=\"item,\" colwidths=\"50,\" "
                                      "heading=\"Item,\" rowheight=\"12\" startrow=\"0\"")));
    // The source's lines keep its name, the grid looks for "items": two empty rows, no title row.
    EXPECT_EQ(LinesOf(listing, "label"),
              (std::vector<std::string>{"label 34,36 50x12 left ", "label 34,48 50x12 left "}));
    EXPECT_NE(std::find(r.s.trace.begin(), r.s.trace.end(), "          g: no data source named items"),
              r.s.trace.end());
}

TEST(PdfGrid, PagesAreWrittenAsTheyAreCompleteAndTheirNamesStayTaken) {
    // A grid of 200 rows over 4 pages, then a group of grids a and b side by side (b goes back to the page
    // a started on): when a page is written, only it and the page being filled hold items.
    GridRender r;
    auto grid = [](const std::string& name, int top, int rows) {
        return "<" + name + " name=\"" + name + "\" type=\"grid\" left=\"0\" top=\"" + std::to_string(top) +
               "\" height=\"30\" cols=\"1\" colnames=\"item,\" colwidths=\"50,\" rowheight=\"15\" "
               "trcount=\"1\" startrow=\"0\" rows=\"" +
               std::to_string(rows) + "\"/>";
    };
    struct Watching : pdftest::KeptRecording {
        Watching(std::string& listing, TPDFPrint& p, int& most)
            : KeptRecording(listing), p_(&p), most_(&most) {}
        void NewPage(double width, double height) override {
            int holding = 0;
            for (size_t k = 1; k < p_->AOwner->Pages().size(); ++k) {
                bool items = false;
                for (const auto& band : p_->AOwner->Pages()[k]->Bands())
                    items = items || !band->Items().empty();
                holding += items;
            }
            *most_ = std::max(*most_, holding);
            KeptRecording::NewPage(width, height);
        }
        TPDFPrint* p_;
        int* most_;
    };
    int most = 0;
    r.p.NewCanvas = [&](const std::string&) { return std::make_unique<Watching>(r.listing, r.p, most); };
    r.p.PDFXML = TXMLDocument::FromXML(
        StringReplace(OneGroup("", grid("g", 0, 200) + "</g><h>" + grid("a", 100, 60) + grid("b", 100, 60)),
                      "</g></controls>", "</h></controls>", {}));
    r.p.PDFFileName = r.s.dir / "out.pdf";
    r.p.CreatePDF();
    const std::vector<std::string> pages = LinesOf(r.listing, "page");
    EXPECT_EQ(pages.size(), static_cast<size_t>(r.p.pgcount));
    EXPECT_GE(r.p.pgcount, 6);
    EXPECT_EQ(most, 2);

    // A grid named like a written page's continuation is refused as while that page's items were held;
    // the render leaves no file.
    GridRender d;
    d.p.PDFXML = TXMLDocument::FromXML(
        "<pdf><reportheader height=\"0\"/><page><pageheader height=\"0\"/><controls height=\"700\"><g>" +
        grid("g", 0, 100) + "</g><h>" + grid("g1", 0, 5) +
        "</h></controls><pagefooter height=\"0\"/></page><reportfooter height=\"0\"/></pdf>");
    d.p.PDFFileName = d.s.dir / "out.pdf";
    d.p.NewCanvas = nullptr;  // a PDF file: the pages written before the failure go with it
    std::string message;
    try {
        d.p.CreatePDF();
    } catch (const std::exception& e) {
        message = e.what();
    }
    EXPECT_EQ(message, "A component named g1 already exists");
    EXPECT_GE(d.p.pgcount, 3);
    for (const std::string& f : ListFiles(d.s.dir.path().string()))
        EXPECT_FALSE(StartsStr("out.pdf", f)) << f;
}

TEST(PdfGrid, ARecordListWritesEachRecordsGridWithItsOwnRows) {
    // A record grid reads the record store while its page is written: each record's page is written
    // before the next record is loaded, so it shows that record's rows.
    GridRender r;
    r.p.SetStoreData = [&](double id) { r.st.Put("item", 1, "r" + std::to_string(static_cast<int>(id))); };
    for (const char* id : {"7", "9"}) r.p.pglist->Add(id);
    const std::string listing = r.Render(OneGroup(
        "", GridControl("cols=\"1\" colnames=\"item,\" colwidths=\"80,\" rowheight=\"12\" trcount=\"0\" "
                        "startrow=\"1\" rows=\"1\"")));
    std::vector<std::string> labels;
    for (const std::string& l : LinesOf(listing, "label")) labels.push_back(l.substr(l.rfind(' ') + 1));
    EXPECT_EQ(labels, (std::vector<std::string>{"r7", "r9"}));
    EXPECT_EQ(LinesOf(listing, "page").size(), 2u);
}
