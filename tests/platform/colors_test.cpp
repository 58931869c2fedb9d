#include "platform/Colors.h"

#include <gtest/gtest.h>

#include "platform/Exception.h"

using namespace platform;

TEST(Colors, NamesNumbersAndHexAreRead) {
    struct Case {
        const char* text;
        TColor color;
    } cases[] = {
        {"clRed", 0x0000FF},
        {"CLRED", 0x0000FF},
        {"clnavy", 0x800000},
        {"clWindow", clWindow},
        {"clBtnFace", SystemColor(15)},
        {"clNone", 0x1FFFFFFF},
        {"$FF0000", clBlue},
        {"$00F3AFA0", 0x00F3AFA0},
        {"255", clRed},
        {"-16777211", clWindow},
        {"$FF000005", clWindow},
        {"0x0000FF", clRed},
    };
    for (const auto& c : cases) EXPECT_EQ(StringToColor(c.text), c.color) << c.text;
}

TEST(Colors, UnknownTextIsAConversionError) {
    for (const char* text : {"clRedish", "", "#FF0000", "12ab", "$", "$1FFFFFFFF"}) {
        try {
            StringToColor(text);
            ADD_FAILURE() << text;
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + std::string(text) + "' is not a valid integer value");
        }
    }
}

TEST(Colors, NamedValuesAreWrittenByNameOthersInHex) {
    EXPECT_EQ(ColorToString(clRed), "clRed");
    EXPECT_EQ(ColorToString(0xFF0000), "clBlue");
    EXPECT_EQ(ColorToString(clWindow), "clWindow");
    EXPECT_EQ(ColorToString(0x00F3AFA0), "$00F3AFA0");
    EXPECT_EQ(ColorToString(0x0000FE), "$000000FE");
    EXPECT_EQ(StringToColor(ColorToString(0x123456)), 0x123456);
}

TEST(Colors, HtmlIsRedGreenBlueUpperCase) {
    struct Case {
        TColor color;
        const char* html;
    } cases[] = {{clRed, "#FF0000"},    {clBlue, "#0000FF"},    {0x00F3AFA0, "#A0AFF3"},
                 {clWindow, "#FFFFFF"}, {clBtnFace, "#F0F0F0"}, {clWindowText, "#000000"},
                 {clInfoBk, "#FFFFE1"}, {clMaroon, "#800000"},  {RGB(1, 2, 171), "#0102AB"}};
    for (const auto& c : cases) EXPECT_EQ(ColorToHtml(c.color), c.html) << ColorToString(c.color);
}

TEST(Fonts, StyleLettersAndFontText) {
    EXPECT_EQ(FontStyleText(0), "ffff");
    EXPECT_EQ(FontStyleText(fsBold | fsUnderline), "tftf");
    EXPECT_EQ(FontStyleText(fsItalic | fsStrikeOut), "ftft");
    EXPECT_EQ(FontStylesFromText("tftf"), fsBold | fsUnderline);
    EXPECT_EQ(FontStylesFromText("ffft"), static_cast<TFontStyles>(fsStrikeOut));
    TFont font;
    font.Name = "Arial";
    font.Size = 10;
    font.Style = fsBold | fsUnderline;
    font.Color = clRed;
    EXPECT_EQ(FontToText(font), "Arial,10,tftf,clRed");
    font.Color = 0x00F3AFA0;
    EXPECT_EQ(FontToText(font), "Arial,10,tftf,$00F3AFA0");
}

TEST(Fonts, PixelHeightFollowsThePointSizeAndResolution) {
    struct Case {
        int size;
        int ppi;
        int height;
    } cases[] = {{8, 96, -11}, {10, 96, -13}, {12, 96, -16}, {9, 96, -12}, {10, 120, -17}, {8, 72, -8}};
    for (const auto& c : cases) {
        TFont font;
        font.Size = c.size;
        font.PixelsPerInch = c.ppi;
        EXPECT_EQ(font.Height(), c.height) << c.size << "pt at " << c.ppi;
    }
    EXPECT_EQ(MulDiv(3, 1, 2), 2);
    EXPECT_EQ(MulDiv(-3, 1, 2), -2);
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
}
