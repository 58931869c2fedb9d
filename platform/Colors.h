#pragma once
// Colours and fonts of the presentation settings.
//
// A colour is a 32-bit value: blue-green-red bytes ($00BBGGRR, so $FF0000 is blue), or a system colour
// ($FF0000nn, nn the system colour index), or one of the two special values clNone and clDefault.
// Colours are named by the "cl..." identifiers, matched ignoring case, or written as decimal or "$" hex
// numbers.
#include <cstdint>
#include <string>

namespace platform {

using TColor = std::int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// System colours: the index of the colour in the system's colour table, with the top byte set.
constexpr TColor SystemColor(int index) {
    return static_cast<TColor>(0xFF000000u | static_cast<std::uint32_t>(index));
}
constexpr TColor clScrollBar = SystemColor(0);
constexpr TColor clBackground = SystemColor(1);
constexpr TColor clActiveCaption = SystemColor(2);
constexpr TColor clInactiveCaption = SystemColor(3);
constexpr TColor clMenu = SystemColor(4);
constexpr TColor clWindow = SystemColor(5);
constexpr TColor clWindowFrame = SystemColor(6);
constexpr TColor clMenuText = SystemColor(7);
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clCaptionText = SystemColor(9);
constexpr TColor clActiveBorder = SystemColor(10);
constexpr TColor clInactiveBorder = SystemColor(11);
constexpr TColor clAppWorkSpace = SystemColor(12);
constexpr TColor clHighlight = SystemColor(13);
constexpr TColor clHighlightText = SystemColor(14);
constexpr TColor clBtnFace = SystemColor(15);
constexpr TColor clBtnShadow = SystemColor(16);
constexpr TColor clGrayText = SystemColor(17);
constexpr TColor clBtnText = SystemColor(18);
constexpr TColor clInactiveCaptionText = SystemColor(19);
constexpr TColor clBtnHighlight = SystemColor(20);
constexpr TColor cl3DDkShadow = SystemColor(21);
constexpr TColor cl3DLight = SystemColor(22);
constexpr TColor clInfoText = SystemColor(23);
constexpr TColor clInfoBk = SystemColor(24);
constexpr TColor clHotLight = SystemColor(26);
constexpr TColor clGradientActiveCaption = SystemColor(27);
constexpr TColor clGradientInactiveCaption = SystemColor(28);
constexpr TColor clMenuHighlight = SystemColor(29);
constexpr TColor clMenuBar = SystemColor(30);

// The colour named by a "cl..." identifier (ignoring case); false when the name is unknown.
bool IdentToColor(const std::string& ident, TColor& color);
// The identifier of a named colour value; false when the value has no name.
bool ColorToIdent(TColor color, std::string& ident);
// An identifier, else a decimal or "$" hex number ("$00F3AFA0"); else EConvertError
// ("'x' is not a valid integer value").
TColor StringToColor(const std::string& text);
// A named value by its name, any other in hex: "clRed", "$00F3AFA0".
std::string ColorToString(TColor color);
// The red-green-blue value; system colours take the default theme's values.
TColor ColorToRGB(TColor color);
// "#RRGGBB" with upper-case hex digits.
std::string ColorToHtml(TColor color);

constexpr TColor RGB(int r, int g, int b) {
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}
constexpr int GetRValue(TColor c) {
    return c & 0xFF;
}
constexpr int GetGValue(TColor c) {
    return (c >> 8) & 0xFF;
}
constexpr int GetBValue(TColor c) {
    return (c >> 16) & 0xFF;
}

// Font styles as bits of a set.
enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;

// a * b / c rounded to the nearest integer, halves away from zero; -1 when c is 0.
int MulDiv(int a, int b, int c);

struct TFont {
    std::string Name = "Tahoma";
    int Size = 8;  // points
    TFontStyles Style = 0;
    TColor Color = clWindowText;
    int Charset = 1;  // the default character set
    int PixelsPerInch = 96;

    // Height in pixels, negative for a character height: -MulDiv(Size, PixelsPerInch, 72).
    int Height() const { return -MulDiv(Size, PixelsPerInch, 72); }
    void SetHeight(int height) { Size = -MulDiv(height, 72, PixelsPerInch); }
    bool operator==(const TFont&) const = default;
};

// Four letters "t" or "f" for bold, italic, underline and strike-out in this order ("tftf").
std::string FontStyleText(TFontStyles styles);
// The styles of such a text; a "t" at a position sets that style, anything else leaves it out.
TFontStyles FontStylesFromText(const std::string& text);
// "name,size,ffff,colour" with the colour written by ColorToString, e.g. "Arial,10,tftf,clRed".
std::string FontToText(const TFont& font);

}  // namespace platform
