// An iview result grid written as a Word document: an optional bold caption in a section of its own, the
// heading lines, one table of the grid's visible columns (heading rows bold, subtotal and grand-total rows
// in their colours), the footer lines and an optional page footer. The package is composed here and
// written through the same outputs as a print (a ".doc" name gets a Word 97 file).
#include "printing/uMSWord.h"

#include <string>
#include <utility>
#include <vector>

#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Colors.h"
#include "platform/Exception.h"
#include "platform/Grid.h"
#include "platform/Strings.h"
#include "platform/TempFolder.h"
#include "platform/XmlText.h"
#include "platform/Zip.h"
#include "printing/word/DocxDocument.h"

using namespace platform;

namespace iviewword {

const char* const kMainNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const char* const kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char* const kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

// "left" and "right" exactly; anything else centres.
std::string LineAlignment(const std::string& align) {
    return align == "left" ? "left" : align == "right" ? "right" : "center";
}

// Text goes through EscapeXml, so "A & B" cannot break the markup, and xml:space="preserve" keeps
// its leading and trailing blanks. The colour is plain RRGGBB without "#". An empty one writes no
// w:color, which leaves the choice to Word.
std::string Run(const std::string& text, bool bold, const std::string& color) {
    std::string props;
    if (bold) props += "<w:b/>";
    if (!color.empty()) props += "<w:color w:val=\"" + color + "\"/>";
    return "<w:r>" + (props.empty() ? std::string() : "<w:rPr>" + props + "</w:rPr>") +
           "<w:t xml:space=\"preserve\">" + EscapeXml(text) + "</w:t></w:r>";
}

// Bold lines sharing one paragraph, separated by line breaks (empty lines are left out).
std::string Lines(const std::vector<std::string>& lines, const std::string& align) {
    // The break follows each kept line, the last one included. {"Sales", "", "May"} gives two runs
    // and two breaks in one paragraph.
    std::string runs;
    for (const std::string& l : lines)
        if (!l.empty()) runs += Run(l, true, "") + "<w:r><w:br/></w:r>";
    // With no text there is no paragraph at all, so unused heading or footer fields take up no
    // space in the document.
    if (runs.empty()) return "";
    return "<w:p><w:pPr><w:jc w:val=\"" + LineAlignment(align) + "\"/></w:pPr>" + runs + "</w:p>";
}

// The children follow the order the WordprocessingML schema prescribes: footer reference, type,
// page size, margins. Sizes are in twentieths of a point, so 11906 by 16838 is portrait A4 and
// 1440 is one inch. The id rIdF1 must stay the same as in the relationship that Package writes.
std::string Section(bool continuous, bool footer) {
    return std::string("<w:sectPr>") +
           (footer ? "<w:footerReference w:type=\"default\" r:id=\"rIdF1\"/>" : "") +
           (continuous ? "<w:type w:val=\"continuous\"/>" : "") +
           "<w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" "
           "w:left=\"1440\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/></w:sectPr>";
}

// The colour of a row by its mark; empty: Word's default.
std::string RowColourName(const std::string& mark) {
    // The grand total is tested first, so a mark that holds both tags is green. Both tags must be
    // in upper case, while the colour tag below is found in any case.
    if (ContainsStr(mark, "[GT]")) return "clGreen";
    if (!ContainsStr(mark, "[ST]")) return "";
    const std::string lower = LowerCase(mark);
    // The position is searched in the lower-case copy but the name is cut from the original. For
    // "[ST][tcclBluetc]" open is 4 and close is 13, so six characters from position 7 give
    // "clBlue". Without a colour tag a subtotal is maroon; with an unclosed one it keeps Word's
    // default.
    const size_t open = lower.find("[tc");
    if (open == std::string::npos) return "clMaroon";
    const size_t close = lower.find("tc]", open + 3);
    if (close == std::string::npos) return "";
    return Trim(mark.substr(open + 3, close - open - 3));
}

// "RRGGBB" of a colour name (an identifier or an integer); raises for any other text.
std::string WordColour(const std::string& name) {
    // ColorToRGB turns a system colour into a real one before formatting, and substr(1) drops the
    // "#" that w:color does not take.
    return ColorToHtml(ColorToRGB(StringToColor(name))).substr(1);
}

// Types and relationships stay open strings until the footer is decided, because a footer part
// needs an entry in both. Each later insert goes to the front, so the finished order is content
// types, package relationships, document, document relationships, footer.
std::vector<std::pair<std::string, std::string>> Package(const std::string& body, const std::string& footer) {
    std::string types =
        std::string(kXmlHead) +
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default "
        "Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default "
        "Extension=\"xml\" ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>";
    std::string rels =
        std::string(kXmlHead) +
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    std::vector<std::pair<std::string, std::string>> parts;
    if (!footer.empty()) {
        types +=
            "<Override PartName=\"/word/footer1.xml\" ContentType=\"application/"
            "vnd.openxmlformats-officedocument.wordprocessingml.footer+xml\"/>";
        rels +=
            "<Relationship Id=\"rIdF1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
            "relationships/footer\" Target=\"footer1.xml\"/>";
        parts.emplace_back("word/footer1.xml", std::string(kXmlHead) + "<w:ftr xmlns:w=\"" + kMainNs +
                                                   "\"><w:p>" + Run(footer, false, "") + "</w:p></w:ftr>");
    }
    parts.insert(parts.begin(), {"word/_rels/document.xml.rels", rels + "</Relationships>"});
    parts.insert(parts.begin(), {"word/document.xml", std::string(kXmlHead) + "<w:document xmlns:w=\"" +
                                                          kMainNs + "\" xmlns:r=\"" + kRelNs + "\"><w:body>" +
                                                          body + "</w:body></w:document>"});
    parts.insert(
        parts.begin(),
        {"_rels/.rels",
         std::string(kXmlHead) +
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
             "relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>"});
    parts.insert(parts.begin(), {"[Content_Types].xml", types + "</Types>"});
    return parts;
}

}  // namespace iviewword

using namespace iviewword;

// Builds the body as one string from top to bottom, packs it into a temporary .docx, loads that as
// a template and saves it under the final name. An exception at any step ends in the handler below
// and does not reach the caller.
void TMSWord::CopyIViewToWord() {
    Errstr.clear();
    try {
        if (!SG) throw Exception("There is no grid to copy.");
        const bool footer = showdetails;
        std::string body;
        // Section properties inside a paragraph end the section at that paragraph, so the caption
        // forms the first section. The document's last section is then marked continuous, which
        // lets the grid start on the caption's page.
        if (!Querycaption.empty())
            body += "<w:p><w:pPr><w:jc w:val=\"center\"/>" + Section(false, footer) + "</w:pPr>" +
                    Run(Querycaption, true, "") + "</w:p>";
        body += Lines({Head1, Head2, Head3}, HdrAlign);
        const int N = ColNames.Count();
        std::vector<int> visible;
        // Grid column 0 is never exported. A width of 0 means hidden, and the loop stops at the
        // shorter of the name list and the grid.
        for (int c = 1; c <= N && c < SG->ColCount(); ++c)
            if (SG->ColWidth(c) > 0) visible.push_back(c);
        if (visible.empty()) throw Exception("A table needs at least one column.");
        std::string table = "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblBorders>";
        for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
            table +=
                std::string("<w:") + side + " w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>";
        table += "</w:tblBorders></w:tblPr><w:tblGrid>";
        // Grid widths count as points and are written in twentieths: 64 becomes 1280. The cells
        // below repeat the same figure, so change both together.
        for (int c : visible) table += "<w:gridCol w:w=\"" + std::to_string(SG->ColWidth(c) * 20) + "\"/>";
        table += "</w:tblGrid>";
        // The grid's last column carries the row marks that RowColourName reads.
        const int markCol = SG->ColCount() - 1;
        for (int r = 0; r < SG->RowCount(); ++r) {
            const std::string name = RowColourName(SG->Cell(markCol, r));
            const std::string colour = name.empty() ? std::string() : WordColour(name);
            table += "<w:tr>";
            for (int c : visible) {
                // AlignList starts at 0 for grid column 1, hence c - 1. A list shorter than the
                // visible columns stops the export here instead of being read past its end.
                if (c - 1 >= AlignList.Count())
                    throw Exception("List index out of bounds (" + std::to_string(c - 1) + ")");
                const std::string a = AlignList[c - 1];
                std::string jc = StartsStr("L", a) ? "left" : StartsStr("R", a) ? "right" : "center";
                // The first row is centred whatever its column's setting. Boldness instead depends
                // on FixedRows, so with two fixed rows the second is bold but keeps its column's
                // alignment.
                if (r == 0) jc = "center";
                table += "<w:tc><w:tcPr><w:tcW w:w=\"" + std::to_string(SG->ColWidth(c) * 20) +
                         "\" w:type=\"dxa\"/></w:tcPr><w:p><w:pPr><w:jc w:val=\"" + jc + "\"/></w:pPr>" +
                         Run(SG->Cell(c, r), r < SG->FixedRows, colour) + "</w:p></w:tc>";
            }
            table += "</w:tr>";
        }
        body += table + "</w:tbl>";
        body += Lines({Foot1, Foot2}, FtrAlign);
        // The body's own section properties must be its last child. The empty paragraph before
        // them keeps the document from ending directly on a table.
        body += "<w:p/>" + Section(!Querycaption.empty(), footer);
        TTempFolder work;
        const std::string composed = work / "iview.docx";
        WriteZipEntries(composed, Package(body, footer ? Details : std::string()));
        word::TDocxDocument document;
        document.NewFromTemplate(composed);
        const std::string start = dbm && dbm->gf ? dbm->gf->StartPath : std::string();
        if (ForMail) {
            // A mail name has ".doc" added even when SaveFile is given: "out/sales" becomes
            // "out/sales.doc". InstallIviewWordWriter looks for exactly that name afterwards.
            PrvFile = (!SaveFile.empty() ? SaveFile : start + TransDesc) + ".doc";
            SaveDocument(document, PrvFile);
        } else if (!SaveFile.empty()) {
            // Outside mail, SaveFile is taken as it stands, extension included, and PrvFile is
            // left untouched.
            SaveDocument(document, SaveFile);
        } else {
            // No Word to leave it open in: the document stays in its file.
            PrvFile =
                start + "Prv" + std::to_string(dbm && dbm->gf ? dbm->gf->SesCount : 0) + TransDesc + ".docx";
            SaveDocument(document, PrvFile);
            Trace("Document saved to " + PrvFile);
        }
    } catch (const std::exception& e) {
        Errstr = e.what();
        if (Errstr.empty()) Errstr = "The grid could not be copied.";
        Log(LogPrefix() + "\\uMSWord\\CopyIViewToWord - " + Errstr);
        // Errstr is empty after a failure just as after a success; the message remains only in the
        // log. A caller that must know the outcome has to look for the file.
        Errstr.clear();
    }
}
