#include "platform/Docx.h"

#include <zip.h>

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

std::string Twips(double points) {
    return std::to_string(static_cast<long>(std::lround(points * 20)));
}

std::string Hex(TColor color) {
    const TColor c = ColorToRGB(color);
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    return buf;
}

std::string RunXml(const TDocxRun& r) {
    std::string props;
    if (!r.FontName.empty())
        props += "<w:rFonts w:ascii=\"" + Esc(r.FontName) + "\" w:hAnsi=\"" + Esc(r.FontName) + "\" w:cs=\"" +
                 Esc(r.FontName) + "\"/>";
    if (r.Style & fsBold) props += "<w:b/>";
    if (r.Style & fsItalic) props += "<w:i/>";
    if (r.Style & fsStrikeOut) props += "<w:strike/>";
    if (r.Color != clBlack && r.Color != clNone) props += "<w:color w:val=\"" + Hex(r.Color) + "\"/>";
    if (r.FontSize > 0) props += "<w:sz w:val=\"" + std::to_string(std::lround(r.FontSize * 2)) + "\"/>";
    if (r.Style & fsUnderline) props += "<w:u w:val=\"single\"/>";
    std::string out = "<w:r>";
    if (!props.empty()) out += "<w:rPr>" + props + "</w:rPr>";
    std::string piece;
    auto flush = [&] {
        if (!piece.empty()) out += "<w:t xml:space=\"preserve\">" + Esc(piece) + "</w:t>";
        piece.clear();
    };
    for (size_t i = 0; i < r.Text.size(); ++i) {
        const char c = r.Text[i];
        if (c == '\t') {
            flush();
            out += "<w:tab/>";
        } else if (c == '\r' || c == '\n') {
            flush();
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

void TDocxWriter::SetPageSize(double width, double height) {
    width_ = width;
    height_ = height;
}

void TDocxWriter::AddParagraph(const std::vector<TDocxRun>& runs) {
    body_ += "<w:p>";
    for (const TDocxRun& r : runs) body_ += RunXml(r);
    body_ += "</w:p>";
}

void TDocxWriter::AddPicture(const std::string& bytes, const std::string& extension, double width,
                             double height) {
    const size_t n = media_.size() + 1;
    const std::string id = "rIdImg" + std::to_string(n);
    media_.push_back(Media{"image" + std::to_string(n) + extension, bytes});
    const std::string cx = std::to_string(std::lround(width * 12700)),
                      cy = std::to_string(std::lround(height * 12700));
    body_ +=
        "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"" + cx + "\" cy=\"" + cy + "\"/><wp:docPr id=\"" +
        std::to_string(n) + "\" name=\"Picture " + std::to_string(n) +
        "\"/><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
        "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"" +
        std::to_string(n) + "\" name=\"" + media_.back().name +
        "\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"" + id +
        "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
        "<a:ext cx=\"" +
        cx + "\" cy=\"" + cy +
        "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData>"
        "</a:graphic></wp:inline></w:drawing></w:r></w:p>";
}

void TDocxWriter::AddPageBreak() {
    body_ += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
}

void TDocxWriter::SaveToFile(const std::string& path) const {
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
    for (size_t i = 0; i < media_.size(); ++i)
        docRels += "<Relationship Id=\"rIdImg" + std::to_string(i + 1) +
                   "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                   "Target=\"media/" +
                   media_[i].name + "\"/>";
    docRels += "</Relationships>";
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
        zip_source_t* s = zip_source_buffer(z, bytes->data(), bytes->size(), 0);
        if (!s || zip_file_add(z, name.c_str(), s, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            if (s) zip_source_free(s);
            zip_discard(z);
            throw EInOutError("Cannot write file \"" + path + "\"");
        }
    }
    if (zip_close(z) != 0) {
        zip_discard(z);
        throw EInOutError("Cannot write file \"" + path + "\"");
    }
}

}  // namespace platform
