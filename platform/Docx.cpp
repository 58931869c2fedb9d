/*
 * Builds a WordprocessingML document in memory and saves it as a zip package. The Add methods
 * append finished XML to body_ in the order they are called, so that order is the document's
 * order; pictures also store their bytes in media_. A picture's number ties three things together:
 * its file name, the relationship id in its XML and the entry SaveToFile writes for it. SaveToFile
 * wraps body_ with the page size and changes no member, so it can be called again after more has
 * been added.
 */
#include "platform/Docx.h"

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/Exception.h"
#include "platform/Paths.h"
#include "platform/XmlText.h"

namespace platform {

namespace {

std::string Esc(const std::string& s) {
    return EscapeXml(s);
}

// Twentieths of a point as whole numbers: 12.5 points give "250".
std::string Twips(double points) {
    return std::to_string(static_cast<long>(std::lround(points * 20)));
}

// English Metric Units, the unit of drawings, 12700 to the point: 72 points (an inch) give
// "914400".
std::string Emu(double points) {
    return std::to_string(static_cast<long>(std::lround(points * 12700)));
}

// The low byte of a TColor is red, while the document wants red first: 0x0000FF comes out as
// "FF0000". The buffer takes six digits and the terminator.
std::string Hex(TColor color) {
    const TColor c = ColorToRGB(color);
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    return buf;
}

// The properties are appended in the sequence the WordprocessingML schema fixes for w:rPr (fonts,
// bold, italic, strike, colour, size, underline); a new one has to go in at its schema place, not
// at the end.
std::string RunXml(const TDocxRun& r) {
    std::string props;
    if (!r.FontName.empty())
        props += "<w:rFonts w:ascii=\"" + Esc(r.FontName) + "\" w:hAnsi=\"" + Esc(r.FontName) + "\" w:cs=\"" +
                 Esc(r.FontName) + "\"/>";
    if (r.Style & fsBold) props += "<w:b/>";
    if (r.Style & fsItalic) props += "<w:i/>";
    if (r.Style & fsStrikeOut) props += "<w:strike/>";
    // Black and clNone write no colour, which leaves the run with the document's default.
    if (r.Color != clBlack && r.Color != clNone) props += "<w:color w:val=\"" + Hex(r.Color) + "\"/>";
    // Sizes count in half points: 10.5 becomes 21. A size of 0 or less leaves the default size.
    if (r.FontSize > 0) props += "<w:sz w:val=\"" + std::to_string(std::lround(r.FontSize * 2)) + "\"/>";
    if (r.Style & fsUnderline) props += "<w:u w:val=\"single\"/>";
    std::string out = "<w:r>";
    if (!props.empty()) out += "<w:rPr>" + props + "</w:rPr>";
    std::string piece;
    // Closes the text gathered so far as one w:t. xml:space keeps leading and trailing blanks,
    // which a reader may otherwise drop; an empty piece writes nothing, so a text that starts with
    // a tab gets no empty element.
    auto flush = [&] {
        if (!piece.empty()) out += "<w:t xml:space=\"preserve\">" + Esc(piece) + "</w:t>";
        piece.clear();
    };
    // Going byte by byte is enough for UTF-8: tab, CR and LF never occur inside a multi-byte
    // character.
    for (size_t i = 0; i < r.Text.size(); ++i) {
        const char c = r.Text[i];
        if (c == '\t') {
            flush();
            out += "<w:tab/>";
        } else if (c == '\r' || c == '\n') {
            flush();
            // CR LF is one break: "a\r\nb" gives a, one w:br, b. A lone CR or a lone LF is a break
            // too.
            if (c == '\r' && i + 1 < r.Text.size() && r.Text[i + 1] == '\n') ++i;
            out += "<w:br/>";
        } else {
            piece += c;
        }
    }
    flush();
    return out + "</w:r>";
}

}  // namespace

// In points. Read only when saving, so the last call before SaveToFile sets the size of every
// page, the document having a single section.
void TDocxWriter::SetPageSize(double width, double height) {
    width_ = width;
    height_ = height;
}

// An empty list of runs still writes a paragraph, which shows as a blank line.
void TDocxWriter::AddParagraph(const std::vector<TDocxRun>& runs) {
    body_ += "<w:p>";
    for (const TDocxRun& r : runs) body_ += RunXml(r);
    body_ += "</w:p>";
}

// Numbers start at 1, so picture n is media_[n - 1]. The extension brings its own dot (".png"
// gives "image1.png"), and SaveToFile declares content types for png and jpg.
size_t TDocxWriter::AddMedia(const std::string& bytes, const std::string& extension) {
    const size_t n = media_.size() + 1;
    media_.push_back(Media{"image" + std::to_string(n) + extension, bytes});
    return n;
}

// The part that flowing and placed pictures share. The r:embed id must be spelled as SaveToFile
// spells it in the relationships, and cx and cy are the EMU texts the caller also puts into its
// wp:extent.
std::string TDocxWriter::PictureXml(size_t n, const std::string& name, const std::string& cx,
                                    const std::string& cy) {
    return "<wp:docPr id=\"" + std::to_string(n) + "\" name=\"Picture " + std::to_string(n) +
           "\"/><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
           "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"" +
           std::to_string(n) + "\" name=\"" + name +
           "\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"rIdImg" + std::to_string(n) +
           "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
           "<a:ext cx=\"" +
           cx + "\" cy=\"" + cy +
           "\"/></a:xfrm><a:prstGeom "
           "prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData>"
           "</a:graphic>";
}

// The picture flows with the text, in a paragraph of its own. media_.back() is the entry AddMedia
// has just stored.
void TDocxWriter::AddPicture(const std::string& bytes, const std::string& extension, double width,
                             double height) {
    const size_t n = AddMedia(bytes, extension);
    const std::string cx = Emu(width), cy = Emu(height);
    body_ += "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"" + cx + "\" cy=\"" + cy + "\"/>" +
             PictureXml(n, media_.back().name, cx, cy) + "</wp:inline></w:drawing></w:r></w:p>";
}

// The anchor places the picture by offsets from the page's corner, on the page where its paragraph
// falls. That paragraph is made exactly 20 twips (1 point) high without spacing, so it takes
// hardly any room in the flow. The picture's number serves as relativeHeight, which puts later
// pictures above earlier ones where they overlap.
void TDocxWriter::AddPictureAt(const std::string& bytes, const std::string& extension, double x, double y,
                               double width, double height) {
    const size_t n = AddMedia(bytes, extension);
    const std::string cx = Emu(width), cy = Emu(height);
    body_ +=
        "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"20\" w:lineRule=\"exact\"/></w:pPr>"
        "<w:r><w:drawing><wp:anchor distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\" simplePos=\"0\" "
        "relativeHeight=\"" +
        std::to_string(n) +
        "\" behindDoc=\"0\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\"><wp:simplePos x=\"0\" "
        "y=\"0\"/><wp:positionH relativeFrom=\"page\"><wp:posOffset>" +
        Emu(x) + "</wp:posOffset></wp:positionH><wp:positionV relativeFrom=\"page\"><wp:posOffset>" + Emu(y) +
        "</wp:posOffset></wp:positionV><wp:extent cx=\"" + cx + "\" cy=\"" + cy +
        "\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/><wp:wrapNone/>" +
        PictureXml(n, media_.back().name, cx, cy) + "</wp:anchor></w:drawing></w:r></w:p>";
}

// The paragraph properties follow the schema's sequence: frame, borders, shading, spacing, indent,
// alignment. Optional ones are left out, never moved.
void TDocxWriter::AddBox(const TDocxBox& box, const std::vector<TDocxRun>& runs) {
    // A text frame: Word and LibreOffice place it at its own position on the page of its paragraph, out
    // of the text flow. A width or height of 0 would mean "as the text needs": a rule is 1 twip across.
    auto size = [](double points) { return std::to_string(std::max(1L, std::lround(points * 20))); };
    std::string p = "<w:p><w:pPr><w:framePr w:w=\"" + size(box.W) + "\" w:h=\"" + size(box.H) +
                    "\" w:hRule=\"exact\" w:x=\"" + Twips(box.X) + "\" w:y=\"" + Twips(box.Y) +
                    "\" w:hAnchor=\"page\" w:vAnchor=\"page\" w:wrap=\"around\"/>";
    if (box.Left || box.Top || box.Right || box.Bottom) {
        // Widths in eighths of a point, as Word counts them (2 to 96).
        const std::string edge = "w:val=\"single\" w:sz=\"" +
                                 std::to_string(std::clamp(std::lround(box.EdgeWidth * 8), 2L, 96L)) +
                                 "\" w:space=\"0\" w:color=\"" + Hex(box.EdgeColor) + "\"/>";
        // The sides too have a fixed sequence in the schema: top, left, bottom, right. `edge`
        // carries the attributes and the closing of the element, so each side adds only its name.
        p += "<w:pBdr>";
        if (box.Top) p += "<w:top " + edge;
        if (box.Left) p += "<w:left " + edge;
        if (box.Bottom) p += "<w:bottom " + edge;
        if (box.Right) p += "<w:right " + edge;
        p += "</w:pBdr>";
    }
    // The "clear" pattern shows the fill colour alone; clNone writes no shading at all.
    if (box.Fill != clNone) p += "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"" + Hex(box.Fill) + "\"/>";
    // The text's distance from the box's top is written as space before the paragraph, and a
    // negative one counts as 0. A line of 240 with "auto" is single spacing.
    p += "<w:spacing w:before=\"" + Twips(std::max(0.0, box.TextTop)) +
         "\" w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>";
    if (box.Inset > 0)
        p += "<w:ind w:left=\"" + Twips(box.Inset) + "\" w:right=\"" + Twips(box.Inset) + "\"/>";
    // Justify wins over Align; whatever is neither Right nor Center falls to the left.
    const char* jc = box.Justify                       ? "both"
                     : box.Align == TTextAlign::Right  ? "right"
                     : box.Align == TTextAlign::Center ? "center"
                                                       : "left";
    p += std::string("<w:jc w:val=\"") + jc + "\"/></w:pPr>";
    for (const TDocxRun& r : runs) p += RunXml(r);
    body_ += p + "</w:p>";
}

void TDocxWriter::AddPageBreak() {
    body_ += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
}

// Puts the parts together as texts first and only then touches the file. All the strings and
// media_ must stay alive and unchanged until zip_close, because the archive keeps pointers to
// them.
void TDocxWriter::SaveToFile(const std::string& path) const {
    // Content types go by file extension; the main document needs its own Override, since the
    // default for xml says only plain XML.
    const std::string types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Default Extension=\"png\" ContentType=\"image/png\"/>"
        "<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "</Types>";
    const std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/></Relationships>";
    std::string docRels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    // i + 1 is the number AddMedia returned: media_[0] is image1 under rIdImg1.
    for (size_t i = 0; i < media_.size(); ++i)
        docRels += "<Relationship Id=\"rIdImg" + std::to_string(i + 1) +
                   "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                   "Target=\"media/" +
                   media_[i].name + "\"/>";
    docRels += "</Relationships>";
    // The w:sectPr has to be the last child of w:body, hence after body_. Margins of 567 twips are
    // about 1 cm; frames and anchored pictures are placed from the page's edge and do not depend
    // on them.
    const std::string document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
        "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
        "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><w:body>" +
        body_ + "<w:sectPr><w:pgSz w:w=\"" + Twips(width_) + "\" w:h=\"" + Twips(height_) +
        "\"/><w:pgMar w:top=\"567\" w:right=\"567\" w:bottom=\"567\" w:left=\"567\" w:header=\"0\" "
        "w:footer=\"0\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>";

    const std::string native = NativePath(path);
    // The result is not looked at: having no file there yet is fine.
    std::remove(native.c_str());
    int error = 0;
    zip_t* z = zip_open(native.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) throw EInOutError("Cannot create file \"" + path + "\"");
    std::vector<std::pair<std::string, const std::string*>> entries = {
        {"[Content_Types].xml", &types},
        {"_rels/.rels", &rels},
        {"word/document.xml", &document},
        {"word/_rels/document.xml.rels", &docRels}};
    for (const Media& m : media_) entries.emplace_back("word/media/" + m.name, &m.bytes);
    for (const auto& [name, bytes] : entries) {
        // The last argument, 0, leaves the bytes with us: libzip neither copies nor frees them.
        zip_source_t* s = zip_source_buffer(z, bytes->data(), bytes->size(), 0);
        // Once added, the source belongs to the archive; only when the adding fails is it still
        // ours to free. zip_discard then drops the archive without writing it.
        if (!s || zip_file_add(z, name.c_str(), s, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            if (s) zip_source_free(s);
            zip_discard(z);
            throw EInOutError("Cannot write file \"" + path + "\"");
        }
    }
    // libzip writes the file here, so a full disk shows up only now. After a failed close the
    // archive is still open and has to be discarded.
    if (zip_close(z) != 0) {
        zip_discard(z);
        throw EInOutError("Cannot write file \"" + path + "\"");
    }
}

}  // namespace platform
