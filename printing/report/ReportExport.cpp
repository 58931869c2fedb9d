/*
 * Turns a prepared report, whose pages hold items positioned in points, into PDF, character-grid
 * text, HTML, RTF, Word and Excel output. DrawPrepared, ExportHtml and ExportDocx go through a
 * page's items in drawing order and keep their coordinates, so overlaps stack as drawn. ExportRtf
 * and ExportXlsx give up exact positions and take their content from ReadingLines, which leaves
 * out shapes, lines and blank texts. ExportDotMatrix rounds text positions to character cells. The
 * exporters share no state and take the report as const; some return the finished text, the others
 * write to the path they are given.
 */
#include "printing/report/ReportExport.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/Base64.h"
#include "platform/Docx.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "platform/Workbook.h"
#include "platform/XmlText.h"

using namespace platform;

namespace report {

namespace {

constexpr double kCharWidth = 7.2;  // 10 characters an inch
constexpr double kCharLine = 12;    // 6 lines an inch
// ExportXlsx also uses this distance sideways, to decide which left edges count as one column.
constexpr double kSameLine = 2;     // texts whose tops lie this close share a line in reading order

using Item = TPreparedItem;

// Accepts all three line endings. The pair \r\n has to be replaced before the lone \r, or it would
// turn into two breaks: "a\r\nb\rc" gives the three lines a, b and c.
std::vector<std::string> TextLines(const std::string& text) {
    return SplitString(
        StringReplace(StringReplace(text, "\r\n", "\n", rfReplaceAll), "\r", "\n", rfReplaceAll), "\n");
}

// The text and picture items of a page in reading order, grouped into lines.
std::vector<std::vector<const Item*>> ReadingLines(const TPreparedPage& page) {
    // The result points into page.Items, so the page must outlive it unchanged. Pictures without
    // data are dropped here, which is why ExportRtf can dereference Picture without a check.
    std::vector<const Item*> items;
    for (const Item& i : page.Items)
        if ((i.Kind == Item::TKind::Text && !Trim(i.Text).empty()) ||
            (i.Kind == Item::TKind::Picture && i.Picture))
            items.push_back(&i);
    std::stable_sort(items.begin(), items.end(), [](const Item* first, const Item* second) {
        if (std::fabs(first->Y - second->Y) > kSameLine) return first->Y < second->Y;
        return first->X < second->X;
    });
    std::vector<std::vector<const Item*>> lines;
    for (const Item* i : items) {
        // The distance is measured from the first item of the line, not the previous one, so small
        // steps don't add up: tops of 100, 101.5 and 103 give one line with the first two and a
        // new line for the third.
        if (lines.empty() || std::fabs(lines.back().front()->Y - i->Y) > kSameLine) lines.emplace_back();
        lines.back().push_back(i);
    }
    return lines;
}

std::string HtmlEscape(const std::string& s) {
    return EscapeXml(s);
}

// A TColor keeps red in its lowest byte and blue in its third, the reverse of the CSS order, so
// the bytes are taken from the low end up: 0x0000FF becomes #ff0000. The buffer fits exactly '#',
// six digits and the terminator.
std::string CssColor(TColor color) {
    const TColor c = ColorToRGB(color);
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    return buf;
}

std::string Pt(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2fpt", v);
    return buf;
}

// UTF-8 text as RTF: ASCII as it is (with \, { and } escaped), other characters as \uN?.
std::string RtfText(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            // These three characters are RTF syntax; unescaped, a brace in the text would open or
            // close a group and upset the rest of the document.
            if (c == '\\' || c == '{' || c == '}') out += '\\';
            if (c == '\t')
                out += "\\tab ";
            else if (c == '\n')
                out += "\\line ";
            else if (c >= 0x20)
                out += static_cast<char>(c);
            ++i;
            continue;
        }
        // The lead byte gives the length of the sequence, and the mask keeps its payload bits:
        // 0x1F for two bytes, 0x0F for three, 0x07 for four. A stray continuation byte counts as
        // length 1 and comes out as a question mark. A sequence cut off by the end of the text is
        // decoded from the bytes there are, without reading past the end.
        const int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        unsigned cp = len == 1 ? '?' : c & (0xFF >> (len + 1));
        for (int k = 1; k < len && i + k < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += static_cast<size_t>(len);
        if (cp > 0xFFFF) {  // a surrogate pair
            cp -= 0x10000;
            out += "\\u" + std::to_string(static_cast<int16_t>(0xD800 + (cp >> 10))) + "?";
            out += "\\u" + std::to_string(static_cast<int16_t>(0xDC00 + (cp & 0x3FF))) + "?";
        } else {
            out += "\\u" + std::to_string(static_cast<int16_t>(cp)) + "?";
        }
    }
    return out;
}

// Two lowercase digits a byte, with a line break after each 64 bytes (128 digits); RTF readers
// skip line breaks inside picture data. The reserved size counts both digits and breaks, so the
// string doesn't grow while it is filled.
std::string HexBytes(const std::string& bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2 + bytes.size() / 64);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        out += kHex[b >> 4];
        out += kHex[b & 15];
        if (i % 64 == 63) out += '\n';
    }
    return out;
}

}  // namespace

// Finishes the canvas itself, so a caller must add any page of its own beforehand and must not
// draw afterwards. Within an item the fill comes first, then the text or picture, then the frame,
// so that the fill doesn't cover the content and the frame stays on top.
void DrawPrepared(const TPreparedReport& report, TCanvas& canvas) {
    for (const TPreparedPage& page : report.Pages) {
        canvas.NewPage(page.Width, page.Height);
        for (const Item& i : page.Items) {
            // For a line, W and H are the offsets to its end point rather than the size of an
            // area, so there is nothing to fill.
            if (i.Kind != Item::TKind::Line) canvas.FillRect(i.X, i.Y, i.W, i.H, i.Fill);
            switch (i.Kind) {
                case Item::TKind::Text:
                    if (!i.Text.empty()) {
                        // The font is set only when it differs from the canvas's current one, so a
                        // run of texts in the same font sets it once.
                        if (!(canvas.Font() == i.Font)) canvas.SetFont(i.Font);
                        // The text box is inset by the gap on both sides; an item narrower or
                        // lower than its two gaps gets a size of 0 instead of a negative one.
                        canvas.TextRect(i.X + kTextGapX, i.Y + kTextGapY + i.TextTop,
                                        std::max(0.0, i.W - 2 * kTextGapX),
                                        std::max(0.0, i.H - 2 * kTextGapY), i.Text, i.Align, i.WordWrap);
                    }
                    break;
                case Item::TKind::Picture:
                    canvas.Picture(i.X, i.Y, i.W, i.H, i.Picture);
                    break;
                case Item::TKind::Line:
                    canvas.Line(i.X, i.Y, i.X + i.W, i.Y + i.H, i.FrameColor, i.FrameWidth, TPenStyle::Solid);
                    break;
                case Item::TKind::Shape:
                    break;
            }
            // A line has already used FrameColor and FrameWidth for its own stroke, so its Frame
            // bits are ignored. A full frame is drawn as one rectangle, a partial one side by
            // side.
            const unsigned f = i.Kind == Item::TKind::Line ? 0 : i.Frame;
            if (f == (flLeft | flRight | flTop | flBottom)) {
                canvas.Rectangle(i.X, i.Y, i.W, i.H, i.FrameColor, i.FrameWidth, TPenStyle::Solid);
            } else {
                if (f & flLeft)
                    canvas.Line(i.X, i.Y, i.X, i.Y + i.H, i.FrameColor, i.FrameWidth, TPenStyle::Solid);
                if (f & flRight)
                    canvas.Line(i.X + i.W, i.Y, i.X + i.W, i.Y + i.H, i.FrameColor, i.FrameWidth,
                                TPenStyle::Solid);
                if (f & flTop)
                    canvas.Line(i.X, i.Y, i.X + i.W, i.Y, i.FrameColor, i.FrameWidth, TPenStyle::Solid);
                if (f & flBottom)
                    canvas.Line(i.X, i.Y + i.H, i.X + i.W, i.Y + i.H, i.FrameColor, i.FrameWidth,
                                TPenStyle::Solid);
            }
        }
    }
    canvas.Finish();
}

void ExportPdf(const TPreparedReport& report, const std::string& path) {
    std::unique_ptr<TCanvas> canvas = NewPdfCanvas(path);
    // The page has to be opened before DrawPrepared, which for an empty report does nothing but
    // finish the canvas.
    if (report.Pages.empty()) canvas->NewPage(595.3, 841.9);  // a PDF has at least one page
    DrawPrepared(report, *canvas);
}

// Each page becomes a grid of characters that texts are written into, and the grid is then output
// as UTF-8 rows ending in \r\n. Pictures, shapes, lines and frames have no place in it. Where
// texts overlap, the later item overwrites the earlier one, spaces included.
std::string ExportDotMatrix(const TPreparedReport& report) {
    std::string out;
    for (const TPreparedPage& page : report.Pages) {
        // Rounded up so that a partly covered last row or column still has cells: a height of 842
        // gives 70.17, so 71 rows. The minimum of 1 keeps the grid from being empty.
        const size_t rows = static_cast<size_t>(std::max(1.0, std::ceil(page.Height / kCharLine)));
        const size_t cols = static_cast<size_t>(std::max(1.0, std::ceil(page.Width / kCharWidth)));
        std::vector<std::u32string> grid(rows, std::u32string(cols, U' '));
        for (const Item& i : page.Items) {
            if (i.Kind != Item::TKind::Text || i.Text.empty()) continue;
            const size_t col = static_cast<size_t>(std::max(0.0, std::round(i.X / kCharWidth)));
            // Advances with each piece written below, so a line that wraps pushes the item's
            // following lines down.
            size_t row = static_cast<size_t>(std::max(0.0, std::round(i.Y / kCharLine)));
            const size_t width = static_cast<size_t>(std::max(1.0, std::round(i.W / kCharWidth)));
            for (const std::string& line : TextLines(i.Text)) {
                std::u32string t;
                for (size_t k = 0; k < line.size();) {  // UTF-8 to code points
                    const unsigned char c = static_cast<unsigned char>(line[k]);
                    const int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
                    // Decoded to code points because widths, cuts and alignment are counted in
                    // characters; counted in bytes, an accented letter would take two cells.
                    char32_t cp = len == 1 ? c : c & (0xFF >> (len + 1));
                    for (int m = 1; m < len && k + m < line.size(); ++m)
                        cp = (cp << 6) | (static_cast<unsigned char>(line[k + m]) & 0x3F);
                    k += static_cast<size_t>(len);
                    t += cp;
                }
                // Word wrap by the view's width in characters.
                std::vector<std::u32string> pieces;
                while (i.WordWrap && t.size() > width) {
                    // The search starts at index width, one past the last character that fits, so
                    // a word ending exactly at the edge stays whole: with width 5, "hello world"
                    // finds the space at 5 and splits into "hello" and "world".
                    size_t cut = t.rfind(U' ', width);
                    // With no space to break at, or just a leading one that would give an empty
                    // piece, the text is cut hard at the width. As width is at least 1, each pass
                    // shortens the text and the loop ends.
                    if (cut == std::u32string::npos || cut == 0) cut = width;
                    pieces.push_back(t.substr(0, cut));
                    // The space at the break is dropped, so the next piece doesn't start with it.
                    t = t.substr(cut < t.size() && t[cut] == U' ' ? cut + 1 : cut);
                }
                // Without word wrap this cuts the line to the item's width; after wrapping, the
                // rest already fits.
                pieces.push_back(t.substr(0, width));
                for (const std::u32string& p : pieces) {
                    // Text running below the page is dropped. As row stays past the end, the
                    // item's remaining lines are dropped as well.
                    if (row >= rows) break;
                    size_t at = col;
                    // Alignment pads within the item's own width: a piece of 4 characters in a
                    // width of 10 moves 6 cells right when right-aligned and 3 when centered.
                    if (i.Align == TTextAlign::Right && p.size() < width) at += width - p.size();
                    if (i.Align == TTextAlign::Center && p.size() < width) at += (width - p.size()) / 2;
                    for (size_t k = 0; k < p.size() && at + k < cols; ++k) grid[row][at + k] = p[k];
                    ++row;
                }
            }
        }
        // Blank rows at the foot of the page are not written, and a page without visible text adds
        // nothing; blank rows between texts are kept, since they hold the vertical spacing.
        size_t last = rows;
        auto blank = [](const std::u32string& row) {
            return row.find_first_not_of(U' ') == std::u32string::npos;
        };
        while (last > 0 && blank(grid[last - 1])) --last;
        for (size_t r = 0; r < last; ++r) {
            std::u32string& line = grid[r];
            const size_t end = line.find_last_not_of(U' ');
            line.resize(end == std::u32string::npos ? 0 : end + 1);
            for (char32_t cp : line) {
                if (cp < 0x80) {
                    out += static_cast<char>(cp);
                } else if (cp < 0x800) {
                    out += static_cast<char>(0xC0 | (cp >> 6));
                    out += static_cast<char>(0x80 | (cp & 0x3F));
                } else if (cp < 0x10000) {
                    out += static_cast<char>(0xE0 | (cp >> 12));
                    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (cp & 0x3F));
                } else {
                    out += static_cast<char>(0xF0 | (cp >> 18));
                    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
                    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (cp & 0x3F));
                }
            }
            out += "\r\n";
        }
    }
    return out;
}

// Pages are relatively positioned boxes, and items are placed absolutely inside them at their own
// coordinates. With border-box sizing, padding and borders lie within an item's W and H, so they
// don't enlarge it.
std::string ExportHtml(const TPreparedReport& report, const std::string& title) {
    std::string out =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + HtmlEscape(title) +
        "</title><style>.page{position:relative;margin:0 auto 12pt auto;background:#fff;"
        "overflow:hidden;border:1px solid #ccc}.page div{position:absolute;box-sizing:border-box;"
        "overflow:hidden;padding:" +
        Pt(kTextGapY) + " " + Pt(kTextGapX) + "}.page img{position:absolute}</style></head><body>\n";
    for (const TPreparedPage& page : report.Pages) {
        out += "<div class=\"page\" style=\"width:" + Pt(page.Width) + ";height:" + Pt(page.Height) + "\">\n";
        for (const Item& i : page.Items) {
            const std::string box =
                "left:" + Pt(i.X) + ";top:" + Pt(i.Y) + ";width:" + Pt(i.W) + ";height:" + Pt(i.H) + ";";
            std::string frame;
            auto side = [&](unsigned bit, const char* name) {
                // A border is added just for the sides whose bit is set, so a partial frame needs
                // no extra elements.
                if (i.Frame & bit)
                    frame += std::string("border-") + name + ":" + Pt(i.FrameWidth) + " solid " +
                             CssColor(i.FrameColor) + ";";
            };
            side(flLeft, "left"), side(flRight, "right"), side(flTop, "top"), side(flBottom, "bottom");
            const std::string fill =
                i.Fill != clNone ? "background:" + CssColor(i.Fill) + ";" : std::string();
            if (i.Kind == Item::TKind::Picture) {
                if (!i.Picture) continue;
                std::string ext;
                // PictureFileBytes sets ext along with the bytes; the media type follows from it,
                // with anything but .jpg labelled as PNG. Embedding the data keeps the page a
                // single file.
                const std::string bytes = PictureFileBytes(*i.Picture, ext);
                out += "<img style=\"" + box +
                       "\" src=\"data:" + (ext == ".jpg" ? "image/jpeg" : "image/png") + ";base64," +
                       EncodeBase64(bytes) + "\" alt=\"" + HtmlEscape(i.Name) + "\">\n";
            } else if (i.Kind == Item::TKind::Line) {
                // An offset may be negative, so the corner is the smaller end: X 50 with W -30
                // starts at 20. The thickness stands in for a zero width or height, or a straight
                // rule would have no area to color. The inline padding of 0 overrides the
                // stylesheet's, which would otherwise thicken the rule.
                out += "<div style=\"left:" + Pt(std::min(i.X, i.X + i.W)) +
                       ";top:" + Pt(std::min(i.Y, i.Y + i.H)) +
                       ";width:" + Pt(std::max(std::fabs(i.W), i.FrameWidth)) +
                       ";height:" + Pt(std::max(std::fabs(i.H), i.FrameWidth)) +
                       ";padding:0;background:" + CssColor(i.FrameColor) + "\"></div>\n";
            } else {
                std::string font;
                if (i.Kind == Item::TKind::Text) {
                    font = "font-family:'" + HtmlEscape(CanvasFontFamily(i.Font.Name)) +
                           "';font-size:" + Pt(i.Font.Size) + ";color:" + CssColor(i.Font.Color) + ";";
                    if (i.Font.Style & fsBold) font += "font-weight:bold;";
                    if (i.Font.Style & fsItalic) font += "font-style:italic;";
                    if (i.Font.Style & fsUnderline) font += "text-decoration:underline;";
                    // Block takes precedence over Align.
                    font += std::string("text-align:") +
                            (i.Block                         ? "justify"
                             : i.Align == TTextAlign::Right  ? "right"
                             : i.Align == TTextAlign::Center ? "center"
                                                             : "left") +
                            ";";
                    // Without this the browser would wrap at the item's width even a text that is
                    // not to wrap.
                    if (!i.WordWrap) font += "white-space:nowrap;";
                }
                std::string text;
                const std::vector<std::string> lines = TextLines(i.Text);
                // Each line is escaped before the breaks are joined in; escaping the joined text
                // would show the <br> tags as text.
                for (size_t k = 0; k < lines.size(); ++k) text += (k ? "<br>" : "") + HtmlEscape(lines[k]);
                out += "<div style=\"" + box + frame + fill + font + "\">" + text + "</div>\n";
            }
        }
        out += "</div>\n";
    }
    return out + "</body></html>\n";
}

std::string ExportRtf(const TPreparedReport& report) {
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\uc1\n";
    if (!report.Pages.empty())
        out += "\\paperw" + std::to_string(std::lround(report.Pages[0].Width * 20)) + "\\paperh" +
               std::to_string(std::lround(report.Pages[0].Height * 20)) +
               "\\margl567\\margr567\\margt567\\margb567\n";
    for (size_t p = 0; p < report.Pages.size(); ++p) {
        if (p > 0) out += "\\page\n";
        for (const std::vector<const Item*>& line : ReadingLines(report.Pages[p])) {
            out += "\\pard\\plain\\f0\\fs20 ";
            // Counts texts, not pictures: a tab goes between two texts of a line, but not before
            // the first text even when a picture precedes it.
            bool first = true;
            for (const Item* i : line) {
                if (i->Kind == Item::TKind::Picture) {
                    std::string ext;
                    const std::string bytes = PictureFileBytes(*i->Picture, ext);
                    out += "{\\pict" + std::string(ext == ".jpg" ? "\\jpegblip" : "\\pngblip") +
                           "\\picwgoal" + std::to_string(std::lround(i->W * 20)) + "\\pichgoal" +
                           std::to_string(std::lround(i->H * 20)) + "\n" + HexBytes(bytes) + "}";
                    continue;
                }
                if (!first) out += "\\tab ";
                first = false;
                // RTF font sizes are in half points, so 12 points is \fs24.
                std::string fmt = "\\fs" + std::to_string(std::lround(i->Font.Size * 2));
                if (i->Font.Style & fsBold) fmt += "\\b";
                if (i->Font.Style & fsItalic) fmt += "\\i";
                if (i->Font.Style & fsUnderline) fmt += "\\ul";
                // The braces end the formatting with the text. The space closes the last control
                // word; without it, a text starting with 5 would turn \fs24 into \fs245.
                out += "{" + fmt + " " + RtfText(StringReplace(i->Text, "\r\n", "\n", rfReplaceAll)) + "}";
            }
            out += "\\par\n";
        }
    }
    return out + "}\n";
}

void ExportDocx(const TPreparedReport& report, const std::string& path) {
    TDocxWriter w;
    // The first page sets the size for the whole document.
    if (!report.Pages.empty()) w.SetPageSize(report.Pages[0].Width, report.Pages[0].Height);
    for (size_t p = 0; p < report.Pages.size(); ++p) {
        if (p > 0) w.AddPageBreak();
        // In drawing order, so that what overlaps stacks as on the PDF page.
        for (const Item& i : report.Pages[p].Items) {
            if (i.Kind == Item::TKind::Picture) {
                if (!i.Picture) continue;
                std::string ext;
                const std::string bytes = PictureFileBytes(*i.Picture, ext);
                w.AddPictureAt(bytes, ext, i.X, i.Y, i.W, i.H);
                continue;
            }
            TDocxBox box;
            if (i.Kind == Item::TKind::Line) {
                // A straight rule is the one edge of a box as wide (or high) as the rule; a slanted one has
                // no such form and is left out.
                const bool across = std::fabs(i.H) < 0.5, down = std::fabs(i.W) < 0.5;
                if (!across && !down) continue;
                // A rule drawn leftwards or upwards has a negative offset; the box needs its upper
                // left corner and a positive size.
                box.X = std::min(i.X, i.X + i.W);
                box.Y = std::min(i.Y, i.Y + i.H);
                // The box is as long as the rule and as thick as its pen. A horizontal rule 200
                // long with a pen of 1 becomes a box of 200 by 1 with just its top edge drawn; a
                // vertical one uses the left edge.
                box.W = across ? std::fabs(i.W) : i.FrameWidth;
                box.H = down ? std::fabs(i.H) : i.FrameWidth;
                (across ? box.Top : box.Left) = true;
                box.EdgeColor = i.FrameColor;
                box.EdgeWidth = i.FrameWidth;
                w.AddBox(box, {});
                continue;
            }
            const bool text = i.Kind == Item::TKind::Text && !i.Text.empty();
            // An item without text, frame or fill would leave an invisible box. An empty text that
            // has a frame or fill goes on and becomes a box without runs.
            if (!text && !i.Frame && i.Fill == clNone) continue;
            box.X = i.X, box.Y = i.Y, box.W = i.W, box.H = i.H;
            box.Align = i.Align;
            box.Justify = i.Block;
            box.Inset = kTextGapX;
            box.TextTop = kTextGapY + i.TextTop;
            box.Left = (i.Frame & flLeft) != 0, box.Right = (i.Frame & flRight) != 0;
            box.Top = (i.Frame & flTop) != 0, box.Bottom = (i.Frame & flBottom) != 0;
            box.EdgeColor = i.FrameColor;
            box.EdgeWidth = i.FrameWidth;
            box.Fill = i.Fill;
            std::vector<TDocxRun> runs;
            if (text)
                runs.push_back(
                    TDocxRun{i.Text, CanvasFontFamily(i.Font.Name), i.Font.Size, i.Font.Style, i.Font.Color});
            w.AddBox(box, runs);
        }
    }
    w.SaveToFile(path);
}

// Each reading line that holds text becomes a row, and left edges become columns. Pictures are not
// exported.
void ExportXlsx(const TPreparedReport& report, const std::string& path, bool sheetPerPage) {
    TWorkbookWriter w(NativePath(path));
    int sheet = -1, row = 0;
    for (size_t p = 0; p < report.Pages.size(); ++p) {
        // When pages share a sheet, it is made for the first page and row runs on, so a later page
        // continues below the earlier one; otherwise each page starts again at row 0.
        if (sheet < 0 || sheetPerPage) {
            sheet = w.AddSheet("Page " + std::to_string(p + 1));
            row = 0;
        }
        // Columns: the distinct left edges of the page's texts, in order.
        std::vector<double> lefts;
        const auto lines = ReadingLines(report.Pages[p]);
        for (const auto& line : lines)
            for (const Item* i : line)
                if (i->Kind == Item::TKind::Text &&
                    std::none_of(lefts.begin(), lefts.end(),
                                 [&](double edge) { return std::fabs(edge - i->X) < kSameLine; }))
                    lefts.push_back(i->X);
        // The edges were collected line by line, not from left to right; the column search below
        // relies on ascending order.
        std::sort(lefts.begin(), lefts.end());
        for (const auto& line : lines) {
            bool wrote = false;
            for (const Item* i : line) {
                if (i->Kind != Item::TKind::Text) continue;
                // Picks the last edge lying no more than kSameLine to the right of the text's own:
                // with edges 10 and 100, a text at 99 goes to column 1 and one at 60 to column 0.
                int col = 0;
                while (col + 1 < static_cast<int>(lefts.size()) &&
                       lefts[static_cast<size_t>(col) + 1] <= i->X + kSameLine)
                    ++col;
                TCellStyle style;
                style.Bold = (i->Font.Style & fsBold) != 0;
                style.Italic = (i->Font.Style & fsItalic) != 0;
                // Plain cells pass null, which spares the writer a style lookup.
                const TCellStyle* s =
                    style.Bold || style.Italic ? &style : nullptr;  // a style is a format to find
                double number = 0;
                const std::string text = Trim(i->Text);
                // The number test uses the trimmed text, so padding doesn't turn a number into
                // text; what is not a number is written with its spaces kept.
                if (ReportNumber(text, number))
                    w.WriteNumber(sheet, row, col, number, s);
                else
                    w.WriteText(sheet, row, col, i->Text, s);
                wrote = true;
            }
            // A line of pictures alone uses up no row.
            if (wrote) ++row;
        }
    }
    // A workbook needs at least one sheet, so a report without pages still gets an empty one
    // before closing.
    if (sheet < 0) w.AddSheet("Page 1");
    w.Close();
}

}  // namespace report
