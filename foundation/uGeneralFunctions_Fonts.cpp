// Session object: fonts as text, skin files, the button lists and colours of an interactive front end.
#include "foundation/uGeneralFunctions.h"
#include "platform/Colors.h"
#include "platform/Exception.h"
#include "platform/Grid.h"
#include "platform/Numbers.h"
#include "platform/StringList.h"
#include "platform/Strings.h"

using namespace platform;

void TGeneralFunctions::LoadFont(TFont& f, const std::string& fontstr, const std::string& lf) const {
    if (Trim(fontstr).empty()) {
        f.Name = "Tahoma";
        f.Size = 8;
        f.Style = 0;
        f.Color = clBlack;
    } else {
        const std::string name = GetNthString(fontstr, 1);
        const std::string size = GetNthString(fontstr, 2);
        const std::string item3 = GetNthString(fontstr, 3);
        const std::string item4 = GetNthString(fontstr, 4);
        if (!name.empty()) f.Name = name;
        if (!size.empty()) f.Size = StrToInt(size);
        std::string style, colour;
        if (item4.size() < 5) {
            if (item3.size() >= 5) {
                colour = item3;
                style = item4;
            } else if (item3.size() == 4) {
                style = item3;
            } else {
                style = item4;
            }
        } else {
            colour = item4;
            style = item3;
        }
        if (!colour.empty()) f.Color = StringToColor(colour);
        if (!style.empty()) f.Style = FontStylesFromText(style);
    }
    if (!lf.empty() && !AppFontCharSet.empty()) {
        f.Charset = getcharacterset(AppFontCharSet);
        f.Name = AppFontName;
    }
}

void TGeneralFunctions::LoadFont(TFont& tf, const TFont& sf) const {
    tf.Name = sf.Name;
    tf.Charset = sf.Charset;
    tf.Size = sf.Size;
    tf.Style = sf.Style;
    tf.Color = sf.Color;
}

void TGeneralFunctions::SaveFont(const TFont& f, const TFont& pf, TXMLNode n) const {
    const std::string name = f.Name == pf.Name ? "" : f.Name;
    const std::string size = f.Size == pf.Size ? "" : std::to_string(f.Size);
    const std::string style = f.Style == pf.Style ? "" : FontStyleText(f.Style);
    const std::string colour = f.Color == pf.Color ? "" : ColorToString(f.Color);
    n.SetAttribute("font", name + "," + size + "," + style + "," + colour);
}

void TGeneralFunctions::SaveFont(const TFont& f, TXMLNode n) const {
    n.SetAttribute("font", FontToText(f));
}

void TGeneralFunctions::SaveFont(const TFont& f, TXMLNode n, const std::string& Att) const {
    n.SetAttribute(Att, FontToText(f));
}

void TGeneralFunctions::StringToFont(const std::string& sFont, TFont& Font) const {
    Font.Name = GetNthString(sFont, 1);
    Font.Size = StrToInt(GetNthString(sFont, 2));
    const std::string style = GetNthString(sFont, 3);
    if (style.find("|Bold") != std::string::npos) Font.Style |= fsBold;
    if (style.find("|Italic") != std::string::npos) Font.Style |= fsItalic;
    if (style.find("|Underline") != std::string::npos) Font.Style |= fsUnderline;
    if (style.find("|Strikeout") != std::string::npos) Font.Style |= fsStrikeOut;
    Font.Color = StringToColor(GetNthString(sFont, 4));
}

std::unique_ptr<TFont> TGeneralFunctions::GetFontProp(const TXMLNode& xnode) const {
    auto font = std::make_unique<TFont>();
    const std::string name = xnode.Attribute("name");
    const std::string size = xnode.Attribute("size");
    const std::string charset = xnode.Attribute("charset");
    const std::string style = xnode.Attribute("style");
    if (!name.empty()) font->Name = name;
    if (!size.empty()) font->Size = StrToInt(size);
    if (!charset.empty()) font->Charset = getcharacterset(charset);
    if (!style.empty()) {
        font->Style = 0;
        if (style.find('b') != std::string::npos) font->Style |= fsBold;
        if (style.find('u') != std::string::npos) font->Style |= fsUnderline;
        if (style.find('i') != std::string::npos) font->Style |= fsItalic;
        if (style.find('s') != std::string::npos) font->Style |= fsStrikeOut;
    }
    return font;
}

void TGeneralFunctions::Applyskin(const std::string& color) {
    AppTitleFont = std::make_unique<TFont>();
    Toplinkfont = std::make_unique<TFont>();
    Titlefont = std::make_unique<TFont>();
    ToolbarFont = std::make_unique<TFont>();
    Textfont = std::make_unique<TFont>();
    RibbonFont = std::make_unique<TFont>();
    Gridfont = std::make_unique<TFont>();
    if (color.empty()) return;
    TStringList lines;
    lines.LoadFromFile(color);
    const struct {
        const char* name;
        std::string TGeneralFunctions::*field;
    } kTexts[] = {{"Skin", &TGeneralFunctions::Skinname},
                  {"Fonttype", &TGeneralFunctions::Fonttype},
                  {"Background", &TGeneralFunctions::Background},
                  {"Forecolor", &TGeneralFunctions::ForeColor},
                  {"Toolbarcolor", &TGeneralFunctions::Toolbarcolor},
                  {"Tstartcolor", &TGeneralFunctions::TBStartcolor},
                  {"TEndcolor", &TGeneralFunctions::TBEndColor},
                  {"BorderColor", &TGeneralFunctions::Bordercolor},
                  {"GridOddRowColor", &TGeneralFunctions::GridOddRowColor},
                  {"GridEvenRowColor", &TGeneralFunctions::GridEvenRowColor},
                  {"PaginationPanelColor", &TGeneralFunctions::PaginationPanelColor},
                  {"GridHeadColor", &TGeneralFunctions::GridHead},
                  {"Buttoncaption", &TGeneralFunctions::ButCaps}};
    const struct {
        const char* name;
        std::unique_ptr<TFont> TGeneralFunctions::*font;
    } kFonts[] = {
        {"AppTitleFont", &TGeneralFunctions::AppTitleFont}, {"ToplinkFont", &TGeneralFunctions::Toplinkfont},
        {"TitleFont", &TGeneralFunctions::Titlefont},       {"ToolbarFont", &TGeneralFunctions::ToolbarFont},
        {"Textfont", &TGeneralFunctions::Textfont},         {"GridFont", &TGeneralFunctions::Gridfont},
        {"RibbonFont", &TGeneralFunctions::RibbonFont}};
    for (int i = 0; i < lines.Count(); ++i) {
        const std::string& line = lines[i];
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string name = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        for (const auto& t : kTexts)
            if (name == t.name) this->*t.field = Trim(value);
        for (const auto& f : kFonts)
            if (name == f.name) StringToFont(value, *(this->*f.font));
    }
}

int TGeneralFunctions::ButtonRegister(const std::string& cap, const std::string& act) {
    if (!Registered || !BtnActions) throw Exception("The button lists of the session are not created");
    const int index = Registered->Add(cap);
    BtnActions->Add(act);
    return index;
}

void TGeneralFunctions::ButtonUnRegister(const std::string& cap) {
    if (!Registered || !BtnActions) throw Exception("The button lists of the session are not created");
    const int index = Registered->IndexOf(cap);
    if (index < 0) return;
    Registered->Delete(index);
    if (index < BtnActions->Count()) BtnActions->Delete(index);
}

std::string TGeneralFunctions::ColorToHtml(TColor DColor) const {
    return platform::ColorToHtml(DColor);
}

std::unique_ptr<TStringGrid> TGeneralFunctions::GridConvert(const TStringGrid& sg) const {
    const int cols = sg.ColCount();
    auto grid = std::make_unique<TStringGrid>(cols, sg.FixedRows + 1);
    grid->FixedRows = sg.FixedRows;
    grid->FixedCols = sg.FixedCols;
    for (int row = 0; row < sg.FixedRows && row < sg.RowCount(); ++row)
        for (int col = 0; col < cols; ++col) grid->SetCell(col, row, sg.Cell(col, row));
    for (int col = 0; col < cols; ++col) {
        grid->SetCell(col, 0, sg.Cell(col, 0));
        grid->SetColWidth(col, sg.ColWidth(col));
    }
    auto continues = [&](int row) {
        return row < sg.RowCount() && !sg.Cell(cols - 1, row).empty() && sg.Cell(cols - 1, row)[0] == '1';
    };
    int r = sg.FixedRows;
    int t = sg.FixedRows;
    while (r < sg.RowCount()) {
        int last = r;
        // Right to left under a right-to-left layout; the order does not change the cells.
        for (int i = 0; i < cols; ++i) {
            const int col = biDirectional ? cols - 1 - i : i;
            std::string text = sg.Cell(col, r);
            int row = r;
            while (continues(row + 1)) text += sg.Cell(col, ++row);
            last = row;
            if (t >= grid->RowCount()) grid->AddRows(1);
            grid->SetCell(col, t, text);
        }
        r = last + 1;
        ++t;
    }
    return grid;
}
