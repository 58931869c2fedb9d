#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Grid.h"

using platform::TFont;
using platform::TXMLDocument;
using namespace platform;

namespace {

struct FontCase {
    std::string text;
    std::string name;
    int size;
    TFontStyles style;
    TColor colour;
};

class LoadFontTest : public ::testing::TestWithParam<FontCase> {};

TEST_P(LoadFontTest, FontTexts) {
    TGeneralFunctions gf;
    TFont f;
    f.Name = "Start";
    f.Size = 99;
    f.Color = clLime;
    gf.LoadFont(f, GetParam().text, "");
    EXPECT_EQ(f.Name, GetParam().name);
    EXPECT_EQ(f.Size, GetParam().size);
    EXPECT_EQ(f.Style, GetParam().style);
    EXPECT_EQ(f.Color, GetParam().colour);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LoadFontTest,
    ::testing::Values(FontCase{"Arial,10,tftf,clRed", "Arial", 10, fsBold | fsUnderline, clRed},
                      FontCase{"Arial,10,clNavy,tfff", "Arial", 10, fsBold, clNavy},
                      FontCase{"  ", "Tahoma", 8, 0, clBlack},
                      FontCase{",12,fftt", "Start", 12, fsUnderline | fsStrikeOut, clLime},
                      FontCase{"Verdana,7,ffff,$000080", "Verdana", 7, 0, clMaroon},
                      FontCase{"Verdana", "Verdana", 99, 0, clLime}));

TEST(Fonts, CharacterSetOfTheApplication) {
    TGeneralFunctions gf;
    gf.AppFontCharSet = "arabic";
    gf.AppFontName = "Tahoma Arabic";
    TFont f;
    gf.LoadFont(f, "Arial,9,ffff,clBlack", "");
    EXPECT_EQ(f.Name, "Arial");
    gf.LoadFont(f, "Arial,9,ffff,clBlack", "y");
    EXPECT_EQ(f.Name, "Tahoma Arabic");
    EXPECT_EQ(f.Charset, 178);
}

TEST(Fonts, SaveFontTexts) {
    TGeneralFunctions gf;
    TXMLDocument doc = TXMLDocument::FromXML("<r><a/><b/><c/></r>");
    auto nodes = doc.DocumentElement().ChildElements();
    TFont parent;
    parent.Color = clBlack;
    TFont same = parent;
    gf.SaveFont(same, parent, nodes[0]);
    EXPECT_EQ(nodes[0].Attribute("font"), ",,,");
    TFont f = parent;
    f.Size = 12;
    f.Style = fsBold;
    gf.SaveFont(f, parent, nodes[1]);
    EXPECT_EQ(nodes[1].Attribute("font"), ",12,tfff,");
    gf.SaveFont(f, nodes[2]);
    EXPECT_EQ(nodes[2].Attribute("font"), "Tahoma,12,tfff,clBlack");
    gf.SaveFont(f, nodes[2], "hfont");
    EXPECT_EQ(nodes[2].Attribute("hfont"), "Tahoma,12,tfff,clBlack");
    TFont copy;
    gf.LoadFont(copy, f);
    EXPECT_EQ(copy.Size, 12);
    EXPECT_EQ(copy.Style, fsBold);
}

TEST(Fonts, StringToFontAndNodeAttributes) {
    TGeneralFunctions gf;
    TFont f;
    gf.StringToFont("Courier,11,[fsBold|Italic|Strikeout],clGreen", f);
    EXPECT_EQ(f.Name, "Courier");
    EXPECT_EQ(f.Size, 11);
    EXPECT_EQ(f.Style, fsItalic | fsStrikeOut);  // "|Bold" is not in the text
    EXPECT_EQ(f.Color, clGreen);
    TXMLDocument doc =
        TXMLDocument::FromXML("<f name=\"Arial\" size=\"14\" charset=\"greek\" style=\"bu\"/>");
    auto g = gf.GetFontProp(doc.DocumentElement());
    EXPECT_EQ(g->Name, "Arial");
    EXPECT_EQ(g->Size, 14);
    EXPECT_EQ(g->Charset, 161);
    EXPECT_EQ(g->Style, fsBold | fsUnderline);
}

TEST(Skins, ReadsNamedLines) {
    TGeneralFunctions gf;
    gf.Applyskin("");
    ASSERT_NE(gf.Gridfont, nullptr);
    const auto path =
        std::filesystem::temp_directory_path() / ("gf_skin_" + std::to_string(::getpid()) + ".txt");
    std::ofstream(path)
        << "Skin= Blue \r\nBackground=clWhite\r\nGridFont=Arial,9,|Bold,clRed\r\nskin=ignored\r\n";
    gf.Applyskin(path.string());
    std::filesystem::remove(path);
    EXPECT_EQ(gf.Skinname, "Blue");
    EXPECT_EQ(gf.Background, "clWhite");
    EXPECT_EQ(gf.Gridfont->Name, "Arial");
    EXPECT_EQ(gf.Gridfont->Style, fsBold);
    EXPECT_EQ(gf.Gridfont->Color, clRed);
}

TEST(Buttons, RegisterAndUnregister) {
    TGeneralFunctions gf;
    EXPECT_THROW(gf.ButtonRegister("Save", "save"), platform::Exception);
    gf.Registered = std::make_unique<platform::TStringList>();
    gf.BtnActions = std::make_unique<platform::TStringList>();
    EXPECT_EQ(gf.ButtonRegister("Save", "act_save"), 0);
    EXPECT_EQ(gf.ButtonRegister("Open", "act_open"), 1);
    gf.ButtonUnRegister("save");
    ASSERT_EQ(gf.Registered->Count(), 1);
    EXPECT_EQ((*gf.BtnActions)[0], "act_open");
    gf.ButtonUnRegister("none");
    EXPECT_EQ(gf.Registered->Count(), 1);
}

TEST(Colours, HtmlForm) {
    TGeneralFunctions gf;
    EXPECT_EQ(gf.ColorToHtml(0x0000FF), "#FF0000");
    EXPECT_EQ(gf.ColorToHtml(0xFF0000), "#0000FF");
    EXPECT_EQ(gf.ColorToHtml(0x00F3AFA0), "#A0AFF3");
    EXPECT_EQ(gf.ColorToHtml(clWindow), "#FFFFFF");
}

}  // namespace

namespace {

platform::TStringGrid Grid(const std::vector<std::vector<std::string>>& rows) {
    platform::TStringGrid g(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    g.FixedRows = 1;
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            g.SetCell(static_cast<int>(c), static_cast<int>(r), rows[r][c]);
    return g;
}

TEST(GridConvert, FoldsContinuationRows) {
    TGeneralFunctions gf;
    platform::TStringGrid sg =
        Grid({{"name", "qty", "mark"}, {"A", "1", "0"}, {"B", "2", "1"}, {"C", "3", "0"}});
    sg.SetColWidth(1, 77);
    auto g = gf.GridConvert(sg);
    ASSERT_EQ(g->RowCount(), 3);
    EXPECT_EQ(g->Cell(0, 0), "name");
    EXPECT_EQ(g->ColWidth(1), 77);
    EXPECT_EQ(g->Cell(0, 1), "AB");
    EXPECT_EQ(g->Cell(1, 1), "12");
    EXPECT_EQ(g->Cell(2, 1), "01");
    EXPECT_EQ(g->Cell(0, 2), "C");
    gf.biDirectional = true;
    auto h = gf.GridConvert(sg);
    EXPECT_EQ(h->Cell(0, 1), "AB");
    EXPECT_EQ(h->RowCount(), 3);
}

TEST(GridConvert, OnlyFixedRows) {
    TGeneralFunctions gf;
    platform::TStringGrid sg = Grid({{"name", "mark"}});
    auto g = gf.GridConvert(sg);
    EXPECT_EQ(g->Cell(0, 0), "name");
    ASSERT_EQ(g->RowCount(), 2);
    EXPECT_EQ(g->Cell(0, 1), "");
}

}  // namespace
