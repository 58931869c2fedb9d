#include "platform/Colors.h"

#include <cmath>
#include <cstdio>

#include "platform/Exception.h"

namespace platform {

namespace {

struct NamedColor {
    TColor value;
    const char* name;
};

constexpr NamedColor kNamedColors[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clActiveBorder, "clActiveBorder"},
    {clActiveCaption, "clActiveCaption"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clBackground, "clBackground"},
    {clBtnFace, "clBtnFace"},
    {clBtnHighlight, "clBtnHighlight"},
    {clBtnShadow, "clBtnShadow"},
    {clBtnText, "clBtnText"},
    {clCaptionText, "clCaptionText"},
    {clDefault, "clDefault"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clGrayText, "clGrayText"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clHotLight, "clHotLight"},
    {clInactiveBorder, "clInactiveBorder"},
    {clInactiveCaption, "clInactiveCaption"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clInfoBk, "clInfoBk"},
    {clInfoText, "clInfoText"},
    {clMenu, "clMenu"},
    {clMenuBar, "clMenuBar"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuText, "clMenuText"},
    {clNone, "clNone"},
    {clScrollBar, "clScrollBar"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clWindowText, "clWindowText"},
};

// Red-green-blue values of the system colours in the default theme, by index.
constexpr int kSystemRgb[31][3] = {
    {200, 200, 200}, {0, 0, 0},     {153, 180, 209}, {191, 205, 219}, {240, 240, 240}, {255, 255, 255},
    {100, 100, 100}, {0, 0, 0},     {0, 0, 0},       {0, 0, 0},       {180, 180, 180}, {244, 247, 252},
    {171, 171, 171}, {0, 120, 215}, {255, 255, 255}, {240, 240, 240}, {160, 160, 160}, {109, 109, 109},
    {0, 0, 0},       {0, 0, 0},     {255, 255, 255}, {105, 105, 105}, {227, 227, 227}, {0, 0, 0},
    {255, 255, 225}, {0, 0, 0},     {0, 102, 204},   {185, 209, 234}, {215, 228, 242}, {51, 153, 255},
    {240, 240, 240},
};

bool SameAscii(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return i == a.size() && b[i] == 0;
}

// Integer text as the run-time library reads it: optional blanks, sign, decimal digits, or "$"/"0x"
// followed by hex digits; the value must fit 32 bits (hex may use all of them).
bool ParseInteger(const std::string& text, TColor& value) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    bool hex = false;
    if (i < text.size() && text[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i >= text.size()) return false;
    std::uint64_t v = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = v * (hex ? 16 : 10) + static_cast<std::uint64_t>(d);
        if (v > 0xFFFFFFFFull) return false;
    }
    if (!hex && v > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return false;
    std::uint32_t bits = static_cast<std::uint32_t>(v);
    if (negative) bits = 0u - bits;
    value = static_cast<TColor>(bits);
    return true;
}

}  // namespace

bool IdentToColor(const std::string& ident, TColor& color) {
    for (const auto& c : kNamedColors) {
        if (SameAscii(ident, c.name)) {
            color = c.value;
            return true;
        }
    }
    return false;
}

bool ColorToIdent(TColor color, std::string& ident) {
    for (const auto& c : kNamedColors) {
        if (c.value == color) {
            ident = c.name;
            return true;
        }
    }
    return false;
}

TColor StringToColor(const std::string& text) {
    TColor color;
    if (IdentToColor(text, color)) return color;
    if (ParseInteger(text, color)) return color;
    throw EConvertError("'" + text + "' is not a valid integer value");
}

std::string ColorToString(TColor color) {
    std::string ident;
    if (ColorToIdent(color, ident)) return ident;
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "$%08X", static_cast<std::uint32_t>(color));
    return buffer;
}

TColor ColorToRGB(TColor color) {
    auto bits = static_cast<std::uint32_t>(color);
    if ((bits & 0xFF000000u) == 0xFF000000u) {
        unsigned index = bits & 0xFFu;
        if (index < 31) return RGB(kSystemRgb[index][0], kSystemRgb[index][1], kSystemRgb[index][2]);
        return clBlack;
    }
    return color;
}

std::string ColorToHtml(TColor color) {
    TColor rgb = ColorToRGB(color);
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
    return buffer;
}

int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    long long product = static_cast<long long>(a) * b;
    long long q = product / c;
    long long r = product % c;
    // Round halves away from zero.
    if (2 * std::llabs(r) >= std::llabs(static_cast<long long>(c))) q += ((product < 0) != (c < 0)) ? -1 : 1;
    return static_cast<int>(q);
}

std::string FontStyleText(TFontStyles styles) {
    std::string text;
    for (unsigned bit : {fsBold, fsItalic, fsUnderline, fsStrikeOut}) text += (styles & bit) ? 't' : 'f';
    return text;
}

TFontStyles FontStylesFromText(const std::string& text) {
    TFontStyles styles = 0;
    const unsigned bits[] = {fsBold, fsItalic, fsUnderline, fsStrikeOut};
    for (size_t i = 0; i < 4 && i < text.size(); ++i)
        if (text[i] == 't' || text[i] == 'T') styles |= bits[i];
    return styles;
}

std::string FontToText(const TFont& font) {
    return font.Name + "," + std::to_string(font.Size) + "," + FontStyleText(font.Style) + "," +
           ColorToString(font.Color);
}

}  // namespace platform
