// The controls of a print format: texts (textbox and memo), boxes and images drawn on a band; grids are
// built by the grid unit.
#include "printing/uPDFPrint.h"

#include "foundation/uGeneralFunctions.h"
#include "platform/Colors.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

// Turns one control element into print items. CreateControl completes the element's attributes and
// chooses a drawing routine by type; DrawText, DrawBox and DrawImage then add an item to a band
// and set its place and look from those attributes. The defaults have to be written first, because
// the drawing routines read them back from the element.
TPenStyle PenStyleOf(int ordinal) {
    return ordinal >= 0 && ordinal <= 5 ? static_cast<TPenStyle>(ordinal) : TPenStyle::Solid;
}

}  // namespace

// An unknown name answers false and leaves `face` untouched, so DrawText keeps the face the font
// already has. Names are matched with exact case, and an empty one counts as Arial.
bool TPDFPrint::ControlFontName(const std::string& fontname, std::string& face) {
    if (fontname.empty() || fontname == "fnArial")
        face = "Arial";
    else if (fontname == "fnFixedWidth")
        face = "Courier New";
    else if (fontname == "fnTimesRoman")
        face = "Times Roman";
    else
        return false;
    return true;
}

void TPDFPrint::CreateControl(pdfpack::TPRLayoutPanel& band, TXMLNode node) {
    static const std::pair<const char*, const char*> kDefaults[] = {{"fontname", "fnArial"},
                                                                    {"fontsize", "10"},
                                                                    {"fontcolor", "clBlack"},
                                                                    {"linecolor", "clBlack"},
                                                                    {"titlecolor", "clBlack"}};
    // An attribute that is present but empty gets the default too. The values stay in the element
    // for later drawings.
    for (const auto& [attribute, value] : kDefaults)
        if (node.Attribute(attribute).empty()) node.SetAttribute(attribute, value);
    // The element itself changes, so code that treats memos differently, such as the `<br>`
    // handling in BindControlValues, has to see it before it is drawn.
    if (node.Attribute("type") == "memo") node.SetAttribute("type", "textbox");
    const std::string type = node.Attribute("type");
    // Both callers pass the current band; frames, boxes and images go on the current band.
    pdfpack::TPRLayoutPanel& current = active_pnl ? *active_pnl : band;
    if (SameText(type, "textbox"))
        DrawText(band, current, node);
    else if (SameText(type, "box"))
        DrawBox(current, node);
    else if (SameText(type, "image"))
        DrawImage(current, node);
    else if (SameText(type, "grid"))
        DrawGrid(current, node);
}

void TPDFPrint::DrawText(pdfpack::TPRLayoutPanel& band, pdfpack::TPRLayoutPanel& current, TXMLNode node) {
    const int left = StrToInt(node.Attribute("left")), top = StrToInt(node.Attribute("top"));
    const int height = StrToInt(node.Attribute("height")), width = StrToInt(node.Attribute("width"));
    if (node.Attribute("linecolor").empty()) node.SetAttribute("linecolor", "clBlack");
    const std::string al = node.Attribute("al"), name = node.Attribute("name");
    const bool isText = al.empty() || SameText(al, "left");

    // Exactly one of `text` and `label` is set, and the code below tests which. `item` and `font`
    // point into that same object, so shared settings are written once.
    pdfpack::TPRItem* item;
    TCanvasFont* font;
    pdfpack::TPRText* text = nullptr;
    pdfpack::TPRLabel* label = nullptr;
    if (isText) {
        text = &band.Add<pdfpack::TPRText>(band, name);
        item = text;
        font = &text->Font;
    } else {
        label = &band.Add<pdfpack::TPRLabel>(band, name);
        item = label;
        font = &label->Font;
    }
    item->Top = top, item->Left = left, item->Width = width, item->Height = height;
    item->Visible = true;
    // This size stands when the attribute is zero or negative; a missing one has already become 10
    // in CreateControl.
    font->Size = 12;
    if (node.HasAttribute("fontsize")) {
        const int size = StrToInt(node.Attribute("fontsize"));
        if (size > 0) font->Size = size;
    }
    if (!node.Attribute("fontcolor").empty()) font->Color = StringToColor(node.Attribute("fontcolor"));
    if (text) text->WordWrap = true;
    font->Style = 0;
    if (StrToBool(node.Attribute("bold"))) font->Style |= fsBold;
    if (StrToBool(node.Attribute("italic"))) font->Style |= fsItalic;

    const std::string constant = node.Attribute("constant");
    if (text) {
        text->Text = constant;
    } else {
        // Only centred and right-aligned texts blank a zero, and only in these exact spellings; a
        // left-aligned "0" is printed.
        const bool zero = constant == "0" || constant == "00" || constant == ".00" || constant == ".0";
        label->Caption = zero ? std::string() : constant;
    }
    Trace("          " + name + "= " + (text ? text->Text : label->Caption));
    std::string face;
    if (ControlFontName(node.Attribute("fontname"), face)) font->Name = face;
    if (label) label->Alignment = SameText(al, "right") ? TTextAlign::Right : TTextAlign::Center;

    if (SameText(node.Attribute("border"), "true")) {
        // The frame copies the item's place before the item is moved inside it. A text at left 10,
        // top 20, width 100 gets a frame of just that size and moves to 11, 21. A label gets a
        // frame 101 wide and moves down only, to 10, 21.
        auto& frame = current.Add<pdfpack::TPRRect>(*AOwner, "B" + G().GetNumber());
        frame.Left = item->Left, frame.Top = item->Top, frame.Height = item->Height;
        // The sum is made in 64 bits, so it cannot overflow before it is clamped to an int.
        frame.Width = text ? item->Width : pdfpack::ClampToInt(item->Width + 1LL);
        frame.Visible = true;
        frame.LineColor = StringToColor(node.Attribute("linecolor"));
        item->Left = text ? pdfpack::ClampToInt(frame.Left + 1LL) : frame.Left;
        item->Top = pdfpack::ClampToInt(frame.Top + 1LL);
    }
}

void TPDFPrint::DrawBox(pdfpack::TPRLayoutPanel& band, TXMLNode node) {
    const std::string name = node.Attribute("name");
    // The page number and band name keep apart the names of one box drawn on several pages or
    // bands: "Box" on page 3 in band "Body" becomes "Box3Body".
    auto& rect = band.Add<pdfpack::TPRRect>(*AOwner, name + IntToStr(pgcount) + band.Name());
    rect.Top = StrToInt(node.Attribute("top"));
    rect.Left = StrToInt(node.Attribute("left"));
    rect.Height = StrToInt(node.Attribute("height"));
    rect.Width = StrToInt(node.Attribute("width"));
    rect.LineColor = StringToColor(node.Attribute("linecolor"));
    // The pen is one less than the attribute: "3" gives 2.0 and "1" gives 0. Without the attribute
    // the rectangle keeps its own width.
    if (!node.Attribute("thick").empty()) rect.LineWidth = StrToInt(node.Attribute("thick")) - 1.0;
    // A number outside 0 to 5 draws a solid line.
    if (!node.Attribute("linestyle").empty())
        rect.LineStyle = PenStyleOf(StrToInt(node.Attribute("linestyle")));
    rect.Visible = true;
    Trace("          " + name + "= Shape");
}

void TPDFPrint::DrawImage(pdfpack::TPRLayoutPanel& band, TXMLNode node) {
    const std::string name = node.Attribute("name");
    auto& image = band.Add<pdfpack::TPRImage>(*AOwner, name + band.Name());
    // Images sit 5 units above their stored top, so 40 becomes 35 and 3 becomes -2.
    image.Top = pdfpack::ClampToInt(StrToInt(node.Attribute("top")) - 5LL);
    image.Left = StrToInt(node.Attribute("left"));
    image.Height = StrToInt(node.Attribute("height"));
    image.Width = StrToInt(node.Attribute("width"));
    const std::string field = node.Attribute("field"), constant = node.Attribute("constant"),
                      source = node.Attribute("imgsource");
    // The first attribute that is filled decides, in the order field, constant, source. If a field
    // yields no file, the other two are not tried. A constant that names no existing file leads to
    // a lookup by the control's name, not by the constant.
    std::string file;
    if (!field.empty())
        file = GetFieldImage(field);
    else if (!constant.empty())
        file = FileExists(constant) ? constant : GetImage(name);
    else if (!source.empty())
        file = GetSourceImage(source);
    // Without a file the image item stays on the band, placed but with no picture loaded here.
    if (!file.empty()) image.Picture = TPicture::LoadFromFile(file);
    Trace("          " + name + "= Image");
}
