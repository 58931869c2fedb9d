// The print markup's interpreter: the command words in the order they are tested (one row each: the input
// line and the layout state after it), line feeds, the capture branches, positioned text, lines and boxes,
// parameters and their conversion errors.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "tests/printing/PrintReportTestSupport.h"

using namespace platform;
using prtest::Count;
using prtest::Engine;

namespace {

// Converts points to printer pixels at 600 per inch, so 72 points give 600 and 14.4 points give
// 120. Rounding to the nearest pixel lets the expected strings hold whole numbers although the
// canvas records fractions.
int Px(double points) {
    return static_cast<int>(std::lround(points * 600 / 72));
}

// What the printer canvas drew, in printer pixels: lines "x1,y1-x2,y2/width", texts "text@x,y".
std::string Drawing(const Engine& e) {
    // Every entry is followed by a blank, the last one too, which is why expected strings of
    // drawing rows end with a blank or go on with another value after one. Calls that are neither
    // lines nor labels are skipped. For a line, W and H hold its second end point and not a size.
    std::string out;
    // Without a printer canvas there is nothing to list, so the result is an empty string and not
    // an error.
    if (!e.printer) return out;
    for (const TCanvasCall& c : e.printer->Calls()) {
        if (c.Kind == TCanvasCallKind::Line)
            out += IntToStr(Px(c.X)) + "," + IntToStr(Px(c.Y)) + "-" + IntToStr(Px(c.W)) + "," +
                   IntToStr(Px(c.H)) + "/" + IntToStr(Px(c.LineWidth)) + " ";
        else if (c.Kind == TCanvasCallKind::Label)
            out += c.Text + "@" + IntToStr(Px(c.X)) + "," + IntToStr(Px(c.Y)) + " ";
    }
    return out;
}

// Renders a font as name, size, style letters and colour, for example "Tahoma 8 iu clWindowText".
// The letters come in the fixed order b, i, u, s, however the styles were switched on.
std::string FontOf(const TFont& f) {
    std::string s = f.Name + " " + IntToStr(f.Size) + " ";
    if (f.Style & fsBold) s += "b";
    if (f.Style & fsItalic) s += "i";
    if (f.Style & fsUnderline) s += "u";
    if (f.Style & fsStrikeOut) s += "s";
    // The dash keeps the style field filled, so a plain font reads "Tahoma 8 - clWindowText" and
    // cannot be mistaken for a missing field.
    if (!f.Style) s += "-";
    return s + " " + ColorToString(f.Color);
}

std::string Cursor(const TPrintReport& p) {
    return "x=" + IntToStr(p.XPos) + " y=" + IntToStr(p.YPos);
}

// The brackets make an empty list visible as "[]", which is how rows prove that an end command has
// consumed its pending start.
std::string List(const std::vector<std::string>& items) {
    return "[" + JoinStrings(items, " ") + "]";
}

// Gives one "x/width/alignment/rule" group per column, with v for a column that has its vertical
// rule. A column without an alignment leaves its field empty, as in "1030/1000//-".
std::string Columns(const TPrintReport& p) {
    std::string s;
    for (const TColumnInfoRecord& c : p.ColList)
        s += IntToStr(c.XPosition) + "/" + IntToStr(c.Width) + "/" + c.Alignment + "/" +
             (c.Line ? "v" : "-") + " ";
    return s;
}

// Three columns of widths 1000, 1500 and 0 from 1030, the first without its rule.
void ThreeColumns(TPrintReport& p) {
    // The table's top left corner. The columns line up from here by adding widths: 1030, then 1030
    // + 1000 = 2030, then 2030 + 1500 = 3530.
    p.TH = {1030, 120};
    p.THString = "{/THEND}";
    // A vertical rule stands at its column's left edge, so switching it off here is why the row
    // ends below draw rules at 2030 and 3530 but none at 1030.
    p.ExecCommand("{/TCOL WIDTH = 1000; ALIGN = LEFT; VLINE = false}");
    // The right-aligned column ends at 3530. The TD row's " 10.00" is six characters or 200 pixels
    // wide and keeps 5 pixels from the edge, so it starts at 3530 - 200 - 5 = 3325.
    p.ExecCommand("{/TCOL WIDTH = 1500; ALIGN = RIGHT; FONTNAME = Courier New}");
    // The column of width 0 holds no text. Its left rule at 3530 closes the table on the right.
    p.ExecCommand("{/TCOL WIDTH = 0}");
    // A column command leaves TableHeader set, as the TCOL row shows. It is cleared so that the
    // cells which follow count as body cells and not as headings.
    p.TableHeader = false;
    // The height at which the current table row starts: the vertical rules in the expected
    // drawings begin at y 120.
    p.LastTDYPos = 120;
}

// One case of a table-driven test. The rows are written as positional initialisers, so reordering
// these fields means reordering every row. A null prepare is allowed and skipped.
struct Row {
    const char* command;
    std::vector<std::string> setup;  // lines of the measuring pass before
    // Runs after the setup lines and before the input, so it can overwrite state which those lines
    // left behind.
    std::function<void(TPrintReport&)> prepare;
    bool drawing;  // the input line runs in the drawing pass
    std::string input;
    std::function<std::string(Engine&)> state;
    std::string expected;
};

// Runs each row on an engine of its own, so no font, cursor or pending start leaks from one row to
// the next and rows can be added or moved freely.
void RunRows(const std::vector<Row>& rows) {
    for (const Row& r : rows) {
        Engine e;
        // A page 8 inches wide at 600 pixels per inch. The aligned texts depend on it: "Invoice"
        // is 233 pixels wide and centred at (4800 - 233) / 2, about 2284, and "Page" with its 133
        // pixels ends at 4740, 60 short of the edge.
        e.p->page_width = 4800;
        e.p->SetPreview(true);
        for (const std::string& l : r.setup) e.p->PrintLine(l);
        if (r.prepare) r.prepare(*e.p);
        // Switched on only after setup and prepare, so the setup lines move the cursor but draw
        // nothing. In the HLINEEND row the setup's "x" is missing from the drawing, yet "word "
        // starts at 33, just behind it.
        if (r.drawing) e.p->PrintToCanvas = true;
        e.p->PrintLine(r.input);
        // A mismatch does not stop the loop, so one run reports all the failing rows. The command
        // and the input are added to the message because the line number is the same for each row.
        EXPECT_EQ(r.state(e), r.expected) << r.command << ": " << r.input;
    }
}

}  // namespace

// The default font is 8 points: a character is 33 pixels wide and a line 80 pixels high at fixed metrics.
TEST(PrintMarkup, CommandsInTheOrderTheyAreTested) {
    // Positions follow from text length: a character is 33.33 pixels wide and the rounding comes
    // last, so 3 characters end at 100, 4 at 133 and 6 at 200. The first line is at y 120 and the
    // next at 200. The BOXEND row combines both: the box starts at 0,120, "line one" feeds to 200,
    // and the 11 characters of "wide words " put its right side at 367.
    const std::vector<Row> rows = {
        {"COLOURSTART",
         {},
         nullptr,
         false,
         "{/COLOURSTART CLRED  }",
         [](Engine& e) { return ColorToString(e.p->BrushColor) + " " + e.p->PrevColor; },
         "clRed clWhite"},
        {"PAGENO",
         {},
         [](TPrintReport& p) {
             // Three entries, matching the "of 3" in the drawn text. That text follows the six
             // characters of "Total ", hence x 200.
             p.SrlPgNo = {1, 30, 60};
         },
         true,
         "Total {/PAGENO}",
         [](Engine& e) { return Drawing(e) + IntToStr(e.p->PgNo); },
         "Total @0,120 Page No: 1 of 3@200,120 1"},
        {"FONTSTART",
         {},
         nullptr,
         false,
         "{/fontstart fontname = Courier New; fontsize = 12}",
         [](Engine& e) { return FontOf(e.p->CanvasFont); },
         "COURIER NEW 12 - clWindowText"},
        {"COLOUREND",
         {"{/COLOURSTART CLNAVY }"},
         nullptr,
         false,
         "{/COLOUREND}",
         [](Engine& e) { return ColorToString(e.p->BrushColor); },
         "clWhite"},
        {"FONTEND",
         {"{/FONTSTART FONTNAME = Arial; FONTSIZE = 12; FONTCOLOR = clRed}"},
         nullptr,
         false,
         "{/FONTEND}",
         [](Engine& e) { return FontOf(e.p->CanvasFont); },
         "ARIAL 12 - clRed"},
        {"HLINESTART",
         {},
         nullptr,
         false,
         "ab {/HLINESTART THICKNESS = 3}",
         [](Engine& e) { return List(e.p->HLineList) + IntToStr(e.p->HLineWidths.at(0)); },
         "[100,120]3"},
        // Two starts and one end: drawn from the first start, the second stays pending.
        {"HLINEEND",
         {"{/HLINESTART THICKNESS = 3}x{/HLINESTART}"},
         nullptr,
         true,
         "word {/HLINEEND}",
         [](Engine& e) { return Drawing(e) + List(e.p->HLineList); },
         "word @33,120 0,120-200,120/3 [33,120]"},
        {"VLINESTART",
         {},
         nullptr,
         false,
         "{/VLINESTART}",
         [](Engine& e) { return List(e.p->VLineList) + IntToStr(e.p->VLineWidths.at(0)); },
         "[0,120]1"},
        {"VLINEEND",
         {"{/VLINESTART THICKNESS = 2}"},
         nullptr,
         true,
         "ab{/VLINEEND}",
         [](Engine& e) { return Drawing(e) + List(e.p->VLineList); },
         "ab@0,120 0,120-0,200/2 []"},
        {"BOXSTART",
         {},
         nullptr,
         false,
         "x {/BOXSTART THICKNESS = 4}",
         [](Engine& e) { return List(e.p->BoxList) + IntToStr(e.p->BoxWidths.at(0)); },
         "[67,120]4"},
        {"BOXEND",
         {"{/BOXSTART}", "line one"},
         nullptr,
         true,
         "wide words {/BOXEND}",
         [](Engine& e) { return Drawing(e) + List(e.p->BoxList); },
         "wide @0,200 words @167,200 0,120-0,200/1 0,120-367,120/1 0,200-367,200/1 367,120-367,200/1 []"},
        {"BOXEND left of every start",
         {"abc {/BOXSTART}", "{/NEWLINE}"},
         nullptr,
         true,
         "{/BOXEND}",
         [](Engine& e) { return Drawing(e) + List(e.p->BoxList); },
         "[133,120]"},
        {"PHSTART",
         {},
         nullptr,
         false,
         "{/PHSTART}Title",
         [](Engine& e) { return IntToStr(e.p->Header) + " " + e.p->HeaderString; },
         "1 Title{/NewLine}"},
        {"PHEND",
         {},
         nullptr,
         false,
         "{/PHSTART}A {/BOLDSTART}{/PHEND}B",
         [](Engine& e) {
             // The bold group lies inside the capture, so it is stored and not run, and the font
             // stays plain. The closing group is stored as well, while the "B" after it is not.
             return IntToStr(e.p->Header) + " " + e.p->HeaderString + " " + FontOf(e.p->CanvasFont);
         },
         "0 A {/BOLDSTART}{/PHEND} Tahoma 8 - clWindowText"},
        {"PFSTART",
         {},
         nullptr,
         false,
         "{/PFSTART}Foot",
         [](Engine& e) {
             // Two flags are printed side by side: PageFooter is the capture in progress, while
             // PgFooter stays set after the closing group, as the "01" of the next row shows.
             return IntToStr(e.p->PageFooter) + IntToStr(e.p->PgFooter) + " " + e.p->FooterString;
         },
         "11 Foot{/NewLine}"},
        {"PFEND",
         {"{/PFSTART}"},
         nullptr,
         false,
         "x{/PFEND}",
         [](Engine& e) {
             return IntToStr(e.p->PageFooter) + IntToStr(e.p->PgFooter) + " " + e.p->FooterString;
         },
         "01 x{/PFEND}"},
        {"RFSTART",
         {},
         nullptr,
         false,
         "{/RFSTART}Sum",
         [](Engine& e) { return IntToStr(e.p->ReportFooter) + " " + e.p->RepFooterString; },
         "1 Sum{/NewLine}"},
        {"RFEND",
         {"{/RFSTART}", "Total", "Signed"},
         nullptr,
         false,
         "{/RFEND}",
         [](Engine& e) {
             // The height counts the two captured lines at 80 pixels each, 160 in all. The cursor
             // is still at 0,120 because captured text is only measured and does not take up room
             // on the page.
             return IntToStr(e.p->ReportFooter) + " " + IntToStr(e.p->ReportFooterHeight) + " " +
                    Cursor(*e.p) + " " + e.p->RepFooterString;
         },
         "0 160 x=0 y=120 Total{/NewLine}Signed{/NewLine}{/RFEND}"},
        {"NEWLINE",
         {},
         nullptr,
         false,
         "ab{/NEWLINE}",
         [](Engine& e) { return Cursor(*e.p) + " " + IntToStr(e.p->LinesPrinted); },
         "x=0 y=200 1"},
        {"BOLDSTART",
         {},
         nullptr,
         false,
         "{/BOLDSTART}",
         [](Engine& e) { return FontOf(e.p->CanvasFont); },
         "Tahoma 8 b clWindowText"},
        {"BOLDEND",
         {"{/BOLDSTART}{/ITALICSTART}"},
         nullptr,
         false,
         "{/BOLDEND}",
         [](Engine& e) { return FontOf(e.p->CanvasFont); },
         "Tahoma 8 i clWindowText"},
        {"ITALICSTART",
         {"{/UNDERLINESTART}"},
         nullptr,
         false,
         "{/ITALICSTART}",
         [](Engine& e) { return FontOf(e.p->CanvasFont); },
         "Tahoma 8 iu clWindowText"},
        {"ITALICEND",
         {"{/ITALICSTART}"},
         nullptr,
         false,
         "{/ITALICEND}",
         [](Engine& e) { return FontOf(e.p->CanvasFont); },
         "Tahoma 8 - clWindowText"},
        {"UNDERLINESTART",
         {},
         nullptr,
         false,
         "{/UNDERLINESTART}",
         [](Engine& e) { return FontOf(e.p->CanvasFont); },
         "Tahoma 8 u clWindowText"},
        {"UNDERLINEEND",
         {"{/UNDERLINESTART}{/BOLDSTART}"},
         nullptr,
         false,
         "{/UNDERLINEEND}",
         [](Engine& e) { return FontOf(e.p->CanvasFont); },
         "Tahoma 8 b clWindowText"},
        {"NEWPAGE",
         {"one"},
         nullptr,
         false,
         "{/NEWPAGE}",
         [](Engine& e) {
             // The line "one" had moved the cursor to y 200, and the new page takes it back to
             // 120. IndexPgNo already counts the second page while PgNo is still 1, so the two
             // must not be used for each other.
             return List(e.Records()) + " " + Cursor(*e.p) + " pg=" + IntToStr(e.p->PgNo) +
                    " pages=" + IntToStr(e.p->IndexPgNo) + " new=" + IntToStr(e.p->NewPg);
         },
         "[{/NEWPAGE} {/PAGENO=0} {/NEWPAGE}] x=0 y=120 pg=1 pages=2 new=1"},
        {"SKIPLINE",
         {},
         nullptr,
         false,
         "x{/SKIPLINE}",
         [](Engine& e) { return Cursor(*e.p) + " " + IntToStr(e.p->LinesPrinted); },
         "x=0 y=280 1"},
        {"ALIGN",
         {},
         nullptr,
         true,
         "{/ALIGN ALIGN = CENTER; VALUE = Invoice}",
         [](Engine& e) { return Drawing(e) + Cursor(*e.p); },
         "Invoice@2284,120 x=233 y=120"},
        {"ALIGN the alignment as text",
         {},
         nullptr,
         true,
         "{/ALIGN VALUE = LEFT}",
         [](Engine& e) { return Drawing(e); },
         "LEFT@0,120 "},
        {"ALIGN right",
         {},
         nullptr,
         true,
         "{/ALIGN ALIGN = RIGHT; VALUE = Page}",
         [](Engine& e) { return Drawing(e); },
         "Page@4607,120 "},
        {"THSTART",
         {},
         nullptr,
         false,
         "{/THSTART TABLEWIDTH = 2500}",
         [](Engine& e) { return IntToStr(e.p->TableHeader) + " " + IntToStr(e.p->TH.X); },
         "1 1030"},
        {"THEND",
         {"{/THSTART TABLEWIDTH = 2500}", "Heading"},
         nullptr,
         false,
         "{/THEND}",
         [](Engine& e) { return IntToStr(e.p->TableHeader) + " " + e.p->THString; },
         "0 Heading{/NewLine}{/THEND}"},
        {"TCOLEND",
         {},
         ThreeColumns,
         true,
         "{/TCOLEND LINE = false}",
         [](Engine& e) { return Drawing(e) + IntToStr(e.p->LastTDYPos); },
         "1030,120-3530,120/1 2030,120-2030,126/1 3530,120-3530,126/1 1030,126-3530,126/1 126"},
        {"TCOLEND without the bottom rule",
         {},
         ThreeColumns,
         true,
         "{/TCOLEND LINE = FALSE}",
         [](Engine& e) { return Drawing(e); },
         "1030,120-3530,120/1 2030,120-2030,126/1 3530,120-3530,126/1 "},
        {"TCOL",
         {},
         [](TPrintReport& p) { p.TH.X = 1030; },
         false,
         "{/TCOL width = 1000; align = right; vline = false; fontname = Courier New; fontsize = 9; fontstyle "
         "= "
         "fsBold,fsItalic}",
         [](Engine& e) {
             // The parameter names are in lower case here and still apply, unlike the lower-case
             // "fontsize" of a cell in the TD row. The final "11" is TableHeader and ColIndex,
             // both changed by the column command.
             return Columns(*e.p) + FontOf(e.p->ColList.at(0).Font) + " " + IntToStr(e.p->TableHeader) +
                    IntToStr(e.p->ColIndex);
         },
         "1030/1000/RIGHT/- COURIER NEW 9 bi clWindowText 11"},
        {"TRSTART",
         {},
         [](TPrintReport& p) {
             p.THString = "{/THEND}";
             // Marks a font change as pending. The row start must put OldFont back on the canvas
             // and clear the flag, so the expected font is Arial 14 and the last digit 0.
             p.ChangeFont = true;
             p.OldFont.Name = "Arial";
             p.OldFont.Size = 14;
         },
         false,
         "{/TRSTART}",
         [](Engine& e) {
             return Cursor(*e.p) + " " + FontOf(e.p->CanvasFont) + " " + IntToStr(e.p->ChangeFont);
         },
         "x=0 y=124 Arial 14 - clWindowText 0"},
        // The keyword must be upper case: "line = FALSE" draws the bottom rule.
        {"TREND",
         {},
         ThreeColumns,
         true,
         "{/TREND line = FALSE}",
         [](Engine& e) { return Drawing(e) + Cursor(*e.p); },
         "2030,120-2030,126/1 3530,120-3530,126/1 1030,126-3530,126/1 x=0 y=126"},
        {"TREND without the rule",
         {},
         ThreeColumns,
         true,
         "{/TREND LINE = false}",
         [](Engine& e) { return Drawing(e); },
         "2030,120-2030,126/1 3530,120-3530,126/1 "},
        {"TABLESTART",
         {"{/THSTART TABLEWIDTH = 2500}", "{/TCOL WIDTH = 1000; VLINE = false}", "{/TCOL WIDTH = 1500}",
          "{/TCOL WIDTH = 0}", "{/TCOLEND LINE = FALSE}", "{/THEND}"},
         nullptr,
         false,
         "{/TABLESTART BORDER = 2; TYPE = grid}",
         [](Engine& e) {
             // Columns declared without ALIGN keep an empty alignment, and those without VLINE get
             // their rule. The type is stored in upper case, so "grid" comes back as "GRID".
             return IntToStr(e.p->Table) + " " + Columns(*e.p) + IntToStr(e.p->TableThickness) + " " +
                    e.p->TableType + " " + Cursor(*e.p);
         },
         "1 1030/1000//- 2030/1500//v 3530/0//v 2 GRID x=0 y=134"},
        {"TABLEEND",
         {},
         [](TPrintReport& p) { p.Table = true; },
         false,
         "{/TABLEEND}",
         [](Engine& e) { return IntToStr(e.p->Table); },
         "0"},
        {"LEFTMARGIN",
         {},
         nullptr,
         false,
         "{/LEFTMARGIN VALUE = 1.5}",
         [](Engine& e) {
             // At 600 pixels per inch 1.5 inches are 900, and the expected margin lies 90 below
             // that, at 810. The cursor moves to the new margin at once instead of waiting for the
             // next line.
             return IntToStr(e.p->FLeftMargin) + " " + Cursor(*e.p) + " " + List(e.p->SrlPreview);
         },
         "810 x=810 y=120 []"},
        {"RIGHTMARGIN",
         {},
         nullptr,
         false,
         "{/RIGHTMARGIN VALUE = 1}",
         [](Engine& e) { return IntToStr(e.p->FRightMargin); },
         "4200"},
        {"TOPMARGIN",
         {},
         nullptr,
         false,
         "{/topmargin value = 0.8}",
         [](Engine& e) { return IntToStr(e.p->FTopMargin) + " " + Cursor(*e.p); },
         "300 x=0 y=300"},
        {"BOTTOMMARGIN",
         {},
         nullptr,
         false,
         "{/BOTTOMMARGIN VALUE = 0.5}",
         [](Engine& e) { return IntToStr(e.p->FBottomMargin); },
         "6716"},
        {"REPORTEND",
         {},
         [](TPrintReport& p) {
             ThreeColumns(p);
             // The row's text height decides where the closing rules end: 120 + 50 + 6 = 176. The
             // rows above that leave it unset end at 126.
             p.TRFontHeight = 50;
         },
         true,
         "{/REPORTEND}",
         [](Engine& e) { return Drawing(e) + Cursor(*e.p); },
         "2030,120-2030,176/1 3530,120-3530,176/1 1030,176-3530,176/1 x=0 y=176"},
        {"ENDOFFILE",
         {"text"},
         [](TPrintReport& p) { p.ReportFooterHeight = 7000; },
         false,
         "{/ENDOFFILE}",
         [](Engine& e) { return List(e.Records()) + " " + Cursor(*e.p) + " new=" + IntToStr(e.p->NewPg); },
         "[{/NEWPAGE} {/PAGENO=0} {/NEWPAGE} {/NEWPAGE}] x=0 y=120 new=1"},
        // FONTSIZE in lower case is not applied to a cell; the value keeps the blank after its "=".
        {"TD",
         {},
         ThreeColumns,
         true,
         "{/TD VALUE = a}{/TD VALUE = 10.00; fontsize = 9; FONTCOLOR = clRed}",
         [](Engine& e) { return Drawing(e) + FontOf(e.p->CanvasFont) + " " + IntToStr(e.p->TableDataIndex); },
         " a@1035,120  10.00@3325,120 COURIER NEW 8 - clRed 2"},
        // A cell inside the header block is a heading, centred in its column.
        {"TD heading in a header",
         {},
         [](TPrintReport& p) {
             p.TH.X = 1030;
             // Starting the table replays this stored header. The heading " Amount" has 7
             // characters of 37.5 pixels at 9 points, 262.5 in all, so centring it in the 1000
             // pixels from 1030 gives 1030 + 368.75, rounded to 1399.
             p.THString = "{/TCOL WIDTH = 1000}{/TD VALUE = Amount; FONTSIZE = 9}{/THEND}";
         },
         true,
         "{/TABLESTART}",
         [](Engine& e) { return Drawing(e) + FontOf(e.p->CanvasFont); },
         " Amount@1399,124 Tahoma 9 b clBlack"},
    };
    RunRows(rows);
}

// Covers what happens between commands. A line that ends in text feeds a line by itself, while one
// that ends in a command leaves the cursor behind its last word, so a document can build one
// printed line from several input lines.
TEST(PrintMarkup, LineFeedsWrapsTabsAndThePageNumberDirective) {
    // Wrapping compares the word's end with the margin: "abc " takes 133 pixels and "defgh" 167,
    // and 300 exceeds 250, so the second word moves down to y 200. A word too wide for any line
    // also moves down once, even from an empty line. In the row with FONTSIZE = 16 a line is 160
    // high, and the feed before the first word already uses that height: 120 + 160 + 160 = 440.
    const std::vector<Row> rows = {
        {"a line ending with a command feeds no line",
         {},
         nullptr,
         true,
         "{/BOLDSTART}Total{/BOLDEND}",
         [](Engine& e) { return Drawing(e) + Cursor(*e.p) + " " + FontOf(e.p->CanvasFont); },
         "Total@0,120 x=167 y=120 Tahoma 8 - clWindowText"},
        {"a blank and a command",
         {},
         nullptr,
         false,
         "Total {/BOLDEND}",
         [](Engine& e) { return Cursor(*e.p); },
         "x=200 y=120"},
        {"text alone feeds one line",
         {},
         nullptr,
         true,
         "Grand total",
         [](Engine& e) { return Drawing(e) + Cursor(*e.p) + " " + IntToStr(e.p->LinesPrinted); },
         "Grand @0,120 total@200,120 x=0 y=200 1"},
        {"an empty line prints nothing",
         {},
         nullptr,
         true,
         "",
         [](Engine& e) { return Drawing(e) + Cursor(*e.p); },
         "x=0 y=120"},
        {"a tab prints as two blanks and ends the word",
         {},
         nullptr,
         true,
         "a\tb",
         [](Engine& e) { return Drawing(e); },
         "a  @0,120 b@100,120 "},
        {"a word that does not fit moves to the next line",
         {},
         [](TPrintReport& p) { p.FRightMargin = 250; },
         true,
         "abc defgh",
         [](Engine& e) { return Drawing(e); },
         "abc @0,120 defgh@0,200 "},
        {"a word wider than the line prints past the margin",
         {},
         [](TPrintReport& p) { p.FRightMargin = 100; },
         true,
         "abcdefgh",
         [](Engine& e) { return Drawing(e); },
         "abcdefgh@0,200 "},
        {"the page-number directive only sets the number",
         {},
         nullptr,
         true,
         "Total {/PAGENO=7}",
         [](Engine& e) { return Drawing(e) + IntToStr(e.p->PgNo); },
         "7"},
        {"a brace without its command prints as text",
         {},
         nullptr,
         true,
         "a}b {/UNKNOWN}c",
         [](Engine& e) { return Drawing(e); },
         "a}b @0,120 c@133,120 "},
        {"a group without its brace and without a blank is dropped",
         {},
         nullptr,
         true,
         "x{/BOLDSTART",
         [](Engine& e) { return Drawing(e) + FontOf(e.p->CanvasFont); },
         "x@0,120 Tahoma 8 - clWindowText"},
        {"a group without its brace after a blank runs",
         {},
         nullptr,
         false,
         "{/FONTSTART FONTSIZE = 12; FONTNAME = Arial",
         [](Engine& e) { return FontOf(e.p->CanvasFont); },
         "Tahoma 12 - clWindowText"},
        {"the line height before any word is the measured line's",
         {},
         nullptr,
         false,
         "{/NEWLINE}{/FONTSTART FONTSIZE = 16}x",
         [](Engine& e) { return Cursor(*e.p); },
         "x=0 y=440"},
        {"the brush fills a text's background",
         {},
         nullptr,
         true,
         "{/COLOURSTART clAqua }Hi{/COLOUREND}",
         [](Engine& e) { return IntToStr(Count(e.Calls(), "picture ")) + " " + Drawing(e); },
         "1 Hi@0,120 "},
    };
    // In the row whose font group lacks its brace, the size ends at a semicolon and applies, but
    // the name has no terminator and is ignored, which leaves Tahoma at 12 points.
    RunRows(rows);
}

// While a capture flag is set, text and commands go into that block's string and are not carried
// out. The checks use one engine in sequence, so each depends on the state left by the lines
// before it.
TEST(PrintMarkup, CaptureBranchesStoreTextAndRunOnlyTheirClosingGroup) {
    Engine e;
    e.p->SetPreview(true);
    e.p->PrintLine("{/PHSTART}Head {/BOLDSTART}one");
    // The capture ends in the middle of the line: "two" and the closing group are still stored,
    // and "after" is printed normally.
    e.p->PrintLine("two{/PHEND}after");
    // The line end between the two inputs is kept as a {/NewLine} group, so replaying the string
    // breaks the line at the same place.
    EXPECT_EQ(e.p->HeaderString, "Head {/BOLDSTART}one{/NewLine}two{/PHEND}");
    EXPECT_EQ(e.p->CanvasFont.Style, 0u);  // the captured bold start did not run
    EXPECT_EQ(e.p->YPos, 200);             // "after" printed on the first line, which it ends
    // While two capture flags are set, the page header wins.
    e.p->Header = true;
    // Both flags are set by hand, since the point is only which branch is asked first.
    e.p->PageFooter = true;
    e.p->PrintLine("x");
    // The new text is appended behind the old closing group, because setting the flag directly
    // does not empty the string as a fresh block would need.
    EXPECT_EQ(e.p->HeaderString, "Head {/BOLDSTART}one{/NewLine}two{/PHEND}x{/NewLine}");
    EXPECT_EQ(e.p->FooterString, "");

    // A table header block keeps line ends only while no column exists.
    Engine t;
    t.p->SetPreview(true);
    t.p->PrintLine("{/THSTART TABLEWIDTH = 1000}Title");
    EXPECT_EQ(t.p->THString, "Title{/NewLine}");
    // A default column is enough here, because only the presence of a column matters and not its
    // values. From then on "More" is stored without a line end.
    t.p->ColList.emplace_back();
    t.p->PrintLine("More");
    EXPECT_EQ(t.p->THString, "Title{/NewLine}More");
}

// First the static parameter readers on plain strings, then the errors that a bad value raises
// through PrintLine, and last the one conversion that is logged instead of thrown.
TEST(PrintMarkup, ParametersAndTheirConversionErrors) {
    // The value runs from just behind the "=" to the next ";" or "}", and the blank after the "="
    // belongs to it. That blank is also what the drawn cell texts start with.
    EXPECT_EQ(TPrintReport::GetCommandParam("VALUE = 12.50; FONTSIZE = 9}", "VALUE"), " 12.50");
    EXPECT_EQ(TPrintReport::GetCommandParam("VALUE = 12.50; FONTSIZE = 9}", "FONTSIZE"), " 9");
    // The search respects case. Lower-case parameters work in a command only where its text has
    // been put in upper case before it gets here.
    EXPECT_EQ(TPrintReport::GetCommandParam("fontsize = 9}", "FONTSIZE"), "");
    EXPECT_EQ(TPrintReport::GetCommandParam("VALUE = x", "VALUE"), "");  // neither ";" nor "}"
    EXPECT_EQ(TPrintReport::GetCommandParam("VALUE}", "VALUE"), "");
    // Style names are found in either case and whatever stands between them, a "+" here and a
    // comma in the TCOL row.
    EXPECT_EQ(TPrintReport::GetFontStyle("FONTSTYLE = fsitalic+FSSTRIKOUT}"), fsItalic | fsStrikeOut);
    EXPECT_EQ(TPrintReport::GetFontStyle("WIDTH = 3}"), 0u);

    // One failing input line with the exact text of its exception. The name appears only in
    // failure messages, and prepare may be null.
    struct Case {
        const char* name;
        std::function<void(TPrintReport&)> prepare;
        const char* line;
        // The messages quote the value as it was at conversion, without its leading blank and in
        // upper case, so "big" is reported as 'BIG'. For a list error the number is the index
        // asked for: three columns have indexes 0 to 2, and the fourth cell asks for 3.
        const char* message;
    } cases[] = {
        {"a five-letter colour read with its brace", nullptr, "{/COLOURSTART CLRED}",
         "'CLRED}' is not a valid integer value"},
        {"a font size", nullptr, "{/FONTSTART FONTSIZE = big}", "'BIG' is not a valid integer value"},
        {"a thickness", nullptr, "{/HLINESTART THICKNESS = 1.5}", "'1.5' is not a valid integer value"},
        {"a margin", nullptr, "{/LEFTMARGIN VALUE = one}", "'ONE' is not a valid floating point value"},
        {"a cell beyond the columns", ThreeColumns,
         "{/TD VALUE = 1}{/TD VALUE = 2}{/TD VALUE = 3}{/TD VALUE = 4}", "List index out of bounds (3)"},
        {"a column end without columns", nullptr, "{/TCOLEND LINE = TRUE}", "List index out of bounds (0)"},
    };
    for (const Case& c : cases) {
        // A new engine for each case, because an exception leaves the line half processed.
        Engine e;
        e.p->SetPreview(true);
        if (c.prepare) c.prepare(*e.p);
        try {
            e.p->PrintLine(c.line);
            // Reached only when PrintLine returns normally. Without it a command that stopped
            // raising its error would pass unnoticed.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const Exception& x) {
            EXPECT_EQ(std::string(x.what()), c.message) << c.name;
        }
    }
    // A page number that does not convert is logged and kept.
    Engine e;
    e.p->SetPreview(true);
    // A value set by hand, so that a kept number can be told from one reset to 0 or 1.
    e.p->PgNo = 4;
    e.p->PrintLine("{/PAGENO=x}");
    EXPECT_EQ(e.p->PgNo, 4);
    // Looks for the entry as a part of the file's content, so other text in the log does not
    // matter.
    EXPECT_NE(ReadFileBytes(e.dir / "error.log")
                  .find("LOG\\uPrintReport\\ChangePgno - 'x' is not a valid integer value"),
              std::string::npos);
}

// The margin commands stay in the recorded document and are met again when it is printed. The
// second run must start from the page width again: subtracting 600 from the margin already moved
// would give 3761 instead of 4361.
TEST(PrintMarkup, AMarginCommandInTheDocumentMovesTheRightMarginOnce) {
    Engine e;
    e.Measure({"{/RIGHTMARGIN VALUE = 1}", "{/BOTTOMMARGIN VALUE = 0.5}", "text"});
    // The page is A4 at 600 pixels per inch, 4961 by 7016, and a margin of 1 inch takes 600 off
    // its width.
    EXPECT_EQ(e.p->FRightMargin, 4961 - 600);
    e.p->StartPrint();
    EXPECT_EQ(e.p->FRightMargin, 4961 - 600);
    EXPECT_EQ(e.p->FBottomMargin, 7016 - 300);
    // Both margin commands are recorded as they were written, behind the new page group, and this
    // is why the print run above carries them out once more.
    EXPECT_EQ(e.Records(), (std::vector<std::string>{"{/NEWPAGE}", "{/RIGHTMARGIN VALUE = 1}",
                                                     "{/BOTTOMMARGIN VALUE = 0.5}", "text"}));
}
