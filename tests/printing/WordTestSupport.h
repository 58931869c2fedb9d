/*
 * Turns text fragments into DOCX files and reads such files back for checks. The fragment helpers
 * return body-level XML, so their results can be joined with + in document order; DocumentXml then
 * wraps the body, Package adds the parts around it and WriteDocx zips the result.
 * WriteDocxWithLogo takes the same path but patches the XML and the part list before zipping. The
 * readers start again from a file path and hold nothing between calls. ScriptedDocument stands
 * between the caller and a real document: changes reach that document, while line and page figures
 * come from replaceable functions.
 */
#pragma once
// Word templates made in the tests: DOCX packages written from body XML (paragraphs, tables with rows of
// exact or free height), the main part read back, and a recording document that answers the layout
// figures from a script while a real DOCX document does the rest.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Base64.h"
#include "platform/Files.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "platform/XmlText.h"
#include "platform/Zip.h"
#include "printing/word/DocxDocument.h"

namespace wordtest {

// A paragraph of runs, one run per text ("Word splits a marker over runs" is written as two texts).
inline std::string Runs(const std::vector<std::string>& runs, bool bold = false) {
    std::string p = "<w:p>";
    // Each text is escaped, so a caller can pass & or < as plain characters but cannot pass
    // markup. The preserve attribute keeps blanks at the ends of a run: {"a ", "b"} reads back as
    // "a b", where the blank could otherwise be dropped.
    for (const std::string& r : runs)
        p += std::string("<w:r>") + (bold ? "<w:rPr><w:b/></w:rPr>" : "") + "<w:t xml:space=\"preserve\">" +
             platform::EscapeXml(r) + "</w:t></w:r>";
    return p + "</w:p>";
}
inline std::string Para(const std::string& text) {
    return Runs({text});
}
// The break sits in a paragraph of its own, so the result can stand between other body blocks but
// not inside a paragraph.
inline std::string PageBreak() {
    return "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
}

struct Row {
    std::vector<std::string> cells;
    int exact = 0;  // exact height in twips; 0: free
};

// A table of rows whose cells are 2400 twips wide.
inline std::string Table(const std::vector<Row>& rows) {
    // The grid takes the width of the longest row, and shorter rows are not padded. Rows of 2 and
    // 3 cells give three grid columns, with just two w:tc elements in the first row.
    size_t columns = 0;
    for (const Row& r : rows) columns = std::max(columns, r.cells.size());
    std::string t = "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblBorders>";
    for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
        t += std::string("<w:") + side + " w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/>";
    t += "</w:tblBorders></w:tblPr><w:tblGrid>";
    for (size_t c = 0; c < columns; ++c) t += "<w:gridCol w:w=\"2400\"/>";
    t += "</w:tblGrid>";
    for (const Row& r : rows) {
        t += "<w:tr>";
        // A height of 0 writes no row properties at all, which leaves the row free to grow with
        // its text. A value of 1440 fixes it at one inch, whatever the cells hold.
        if (r.exact)
            t += "<w:trPr><w:trHeight w:val=\"" + std::to_string(r.exact) + "\" w:hRule=\"exact\"/></w:trPr>";
        // An empty text still produces a paragraph, which the format requires in every cell.
        for (const std::string& c : r.cells)
            t += "<w:tc><w:tcPr><w:tcW w:w=\"2400\" w:type=\"dxa\"/></w:tcPr>" + Para(c) + "</w:tc>";
        t += "</w:tr>";
    }
    return t + "</w:tbl>";
}

struct Page {
    // The defaults leave 16838 - 1440 - 1440 = 13958 twips of text height. A test that needs a
    // page to fill sooner can lower the height or raise a margin; width and side margins are fixed
    // in DocumentXml.
    int height = 16838, top = 1440, bottom = 1440;  // twips (A4, one-inch margins)
};

// The body goes in as it is, so it must already be well-formed XML with its texts escaped. The
// section properties follow it because w:sectPr has to be the last child of w:body.
inline std::string DocumentXml(const std::string& body, const Page& page = {}) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
           "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
           body + "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"" + std::to_string(page.height) +
           "\"/><w:pgMar w:top=\"" + std::to_string(page.top) + "\" w:right=\"1440\" w:bottom=\"" +
           std::to_string(page.bottom) +
           "\" w:left=\"1440\" w:header=\"0\" w:footer=\"0\" "
           "w:gutter=\"0\"/></w:sectPr></w:body></w:document>";
}

// Takes the whole main part, not a body, so the XML of a document that has already been filled can
// be packed again. The content types must stay the first entry: WriteDocxWithLogo changes them by
// index.
inline std::vector<std::pair<std::string, std::string>> Package(const std::string& documentXml) {
    return {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default "
         "Extension=\"xml\" ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
         "ContentType=\"application/"
         "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
        {"_rels/.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
         "Target=\"word/document.xml\"/></Relationships>"},
        {"word/document.xml", documentXml}};
}

inline void WriteDocx(const std::string& path, const std::string& body, const Page& page = {}) {
    platform::WriteZipEntries(path, Package(DocumentXml(body, page)));
}

// The main part of a package file.
inline std::string MainPart(const std::string& path) {
    for (const auto& [name, bytes] : platform::ReadZipEntries(platform::ReadFileBytes(path)))
        if (name == "word/document.xml") return bytes;
    // A package without a main part gives an empty string here instead of an error, so a later
    // check on the text sees nothing to match.
    return "";
}

// Counts matches that do not overlap: "aa" occurs twice in "aaaa", at 0 and 2. The searched text
// must not be empty, as the position would then never advance. Short tag prefixes match more than
// one element: "<w:tr" is found three times in a row with an exact height, in w:tr, w:trPr and
// w:trHeight.
inline int Count(const std::string& s, const std::string& what) {
    int n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + what.size())) ++n;
    return n;
}

// The rows of the n-th table (from 1) of a package file, each row's cell texts joined with "|".
inline std::vector<std::string> TableRows(const std::string& path, int n) {
    word::TDocxDocument d;
    d.LoadFromBytes(platform::ReadFileBytes(path));
    std::vector<std::string> rows;
    for (int r = 1; r <= d.RowCount(n); ++r) {
        std::string row;
        // The bar goes before each cell from the second on, so empty texts keep their place: "a",
        // "" and "c" become "a||c".
        for (int c = 1; c <= d.ColumnCount(n); ++c) row += (c > 1 ? "|" : "") + d.CellText(n, r, c);
        rows.push_back(row);
    }
    return rows;
}

// The same rows read from the main part's XML itself (w:tbl, w:tr, w:tc of the body, a cell's text its
// w:t texts joined), so that a check does not go through the document layer it checks.
inline std::vector<std::string> XmlTableRows(const std::string& path, int n) {
    const platform::TXMLDocument doc = platform::TXMLDocument::FromXML(MainPart(path));
    std::vector<std::string> rows;
    int table = 0;
    for (const platform::TXMLNode& block : doc.DocumentElement().FindNode("w:body").ChildElements()) {
        // The counter moves only on w:tbl blocks, because the name test comes first. For a table,
        // a paragraph and a table, n = 2 picks the last block. Tables nested in cells are not
        // counted, and an n beyond the last table gives an empty list.
        if (block.NodeName() != "w:tbl" || ++table != n) continue;
        for (const platform::TXMLNode& tr : block.ChildElements()) {
            if (tr.NodeName() != "w:tr") continue;
            std::string row;
            bool first = true;
            for (const platform::TXMLNode& tc : tr.ChildElements()) {
                if (tc.NodeName() != "w:tc") continue;
                row += first ? "" : "|";
                first = false;
                // Only w:t elements in runs directly under a cell's paragraphs count. Paragraphs
                // are joined without a separator, and line breaks add nothing to the text.
                for (const platform::TXMLNode& p : tc.ChildElements())
                    for (const platform::TXMLNode& r : p.ChildElements())
                        for (const platform::TXMLNode& t : r.ChildElements())
                            if (t.NodeName() == "w:t") row += t.InnerText();
            }
            rows.push_back(row);
        }
    }
    return rows;
}

// A one-pixel PNG picture.
inline std::string PixelPng() {
    return platform::DecodeBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC");
}

// A paragraph with a bookmark around the picture of relationship rIdLogo (drawing id 1).
inline std::string LogoParagraph() {
    // The prefixes wp, a, pic and r used here are not declared by DocumentXml, so this paragraph
    // needs the root element that WriteDocxWithLogo prepares. The start and end of the bookmark
    // are paired by their shared id 0.
    return "<w:p><w:bookmarkStart w:id=\"0\" w:name=\"logo\"/><w:r><w:drawing><wp:inline distT=\"0\" "
           "distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"914400\" cy=\"914400\"/><wp:docPr "
           "id=\"1\" name=\"Logo\"/><a:graphic><a:graphicData "
           "uri=\"http://schemas.openxmlformats.org/drawingml/2006/"
           "picture\"><pic:pic><pic:nvPicPr><pic:cNvPr "
           "id=\"0\" name=\"logo.png\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip "
           "r:embed=\"rIdLogo\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off "
           "x=\"0\" y=\"0\"/><a:ext cx=\"914400\" cy=\"914400\"/></a:xfrm><a:prstGeom "
           "prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic></"
           "wp:inline>"
           "</w:drawing></w:r><w:bookmarkEnd w:id=\"0\"/></w:p>";
}

// A template whose body (LogoParagraph() among it) shows the picture word/media/logo.png.
inline void WriteDocxWithLogo(const std::string& path, const std::string& body) {
    std::string xml = DocumentXml(body);
    // The blank after the tag name limits the match to the opening root tag, where the namespaces
    // of the drawing markup have to be declared.
    xml = platform::StringReplace(
        xml, "<w:document ",
        "<w:document xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
        "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" ",
        {});
    auto parts = Package(xml);
    // Every part of a package needs a content type, and the basic list has none for png. The new
    // default is put in front of the xml one.
    parts[0].second =
        platform::StringReplace(parts[0].second, "<Default Extension=\"xml\"",
                                "<Default Extension=\"png\" ContentType=\"image/png\"/><Default "
                                "Extension=\"xml\"",
                                {});
    // The Id must equal the r:embed value in LogoParagraph. The target is relative to the folder
    // of the main part, so media/logo.png leads to word/media/logo.png.
    parts.push_back(
        {"word/_rels/document.xml.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
         "Id=\"rIdLogo\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "image\" Target=\"media/logo.png\"/></Relationships>"});
    parts.push_back({"word/media/logo.png", PixelPng()});
    platform::WriteZipEntries(path, parts);
}

// The names of a package file's parts.
inline std::vector<std::string> PartNames(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : platform::ReadZipEntries(platform::ReadFileBytes(path)))
        names.push_back(name);
    return names;
}

// A document that lists the calls the engine makes (all but plain reads) and answers the layout figures
// from its scripts; a real DOCX document does the work. Each script gets the document to count from.
class ScriptedDocument : public word::TWordDocument {
public:
    // The list is held by reference and must outlive this object. Several documents given the same
    // list record into one common sequence, which shows the order of calls between them.
    explicit ScriptedDocument(std::vector<std::string>& calls) : calls_(calls) {}
    // Calls made directly on this member are not recorded, so a test can prepare or inspect the
    // document without changing the list.
    word::TDocxDocument d;
    // Until a test replaces them, the scripts answer 1 for everything. A script can follow the
    // document's growth: a pageCount returning d.RowCount(2) > 10 ? 2 : 1 answers 1 at ten rows
    // and 2 at eleven.
    std::function<int(word::TDocxDocument&, int, int)> rowLines = [](word::TDocxDocument&, int, int) {
        return 1;
    };
    std::function<int(word::TDocxDocument&, int)> tablePages = [](word::TDocxDocument&, int) { return 1; };
    std::function<int(word::TDocxDocument&)> pageCount = [](word::TDocxDocument&) { return 1; };
    std::function<int(word::TDocxDocument&)> foundPage = [](word::TDocxDocument&) { return 1; };

    void NewFromTemplate(const std::string& path) override {
        // Methods using Call record before they pass the work on, so the entry is there even if
        // the work throws.
        Call("NewFromTemplate");
        d.NewFromTemplate(path);
    }
    void SaveAs(const std::string& path) override {
        Call("SaveAs");
        d.SaveAs(path);
    }
    void ProtectForFormFields() override {
        Call("ProtectForFormFields");
        d.ProtectForFormFields();
    }
    int PageCount() override { return Answer("PageCount", pageCount(d)); }
    void SearchFromStart() override {
        Call("SearchFromStart");
        d.SearchFromStart();
    }
    void SearchFromRow(int table, int row) override {
        Call("SearchFromRow " + N(table) + " " + N(row));
        d.SearchFromRow(table, row);
    }
    // The search has to run before the entry is made, since the marker's text is known only
    // afterwards.
    bool FindMarker(std::string& text) override {
        const bool found = d.FindMarker(text);
        Call(found ? "FindMarker " + text : "FindMarker none");
        return found;
    }
    int FoundTable() override { return d.FoundTable(); }
    int FoundPage() override { return Answer("FoundPage", foundPage(d)); }
    void ReplaceFound(const std::string& text) override {
        Call("ReplaceFound " + text);
        d.ReplaceFound(text);
    }
    int TableCount() override { return d.TableCount(); }
    int RowCount(int table) override { return d.RowCount(table); }
    int ColumnCount(int table) override { return d.ColumnCount(table); }
    std::string CellText(int table, int row, int column) override { return d.CellText(table, row, column); }
    std::string RowText(int table, int row) override { return d.RowText(table, row); }
    void SetCellText(int table, int row, int column, const std::string& text) override {
        Call("SetCellText " + N(table) + " " + N(row) + " " + N(column) + " " + text);
        d.SetCellText(table, row, column, text);
    }
    // This answer comes from the real document, not from a script, and leaves no entry.
    bool RowHeightExact(int table, int row) override { return d.RowHeightExact(table, row); }
    void AddRowBefore(int table, int row) override {
        Call("AddRowBefore " + N(table) + " " + N(row));
        d.AddRowBefore(table, row);
    }
    void DeleteRow(int table, int row) override {
        Call("DeleteRow " + N(table) + " " + N(row));
        d.DeleteRow(table, row);
    }
    int RowLines(int table, int row) override {
        return Answer("RowLines " + N(table) + " " + N(row), rowLines(d, table, row));
    }
    int TablePages(int table) override { return Answer("TablePages " + N(table), tablePages(d, table)); }
    void AppendPageAndPaste() override {
        Call("AppendPageAndPaste");
        d.AppendPageAndPaste();
    }
    // The bool passes through Answer as an int, so the list shows "RemoveFooterBlock -> 1" when a
    // block was removed and "-> 0" otherwise. The work is done while the argument is evaluated, so
    // the entry follows it.
    bool RemoveFooterBlock() override { return Answer("RemoveFooterBlock", d.RemoveFooterBlock()); }
    void CopyFromRow(int table, int row) override {
        Call("CopyFromRow " + N(table) + " " + N(row));
        d.CopyFromRow(table, row);
    }
    bool CopyTable(int table) override { return Answer("CopyTable " + N(table), d.CopyTable(table)); }
    void PasteAfterTable(int table) override {
        Call("PasteAfterTable " + N(table));
        d.PasteAfterTable(table);
    }
    int PasteAtRange() override { return Answer("PasteAtRange", d.PasteAtRange()); }
    void PageBreakBeforeTable(int table) override {
        Call("PageBreakBeforeTable " + N(table));
        d.PageBreakBeforeTable(table);
    }
    bool CutTable(int table) override { return Answer("CutTable " + N(table), d.CutTable(table)); }
    void RangeAtFoundParagraph() override {
        Call("RangeAtFoundParagraph");
        d.RangeAtFoundParagraph();
    }
    void AppendDocument(word::TWordDocument& other) override {
        Call("AppendDocument");
        // A scripted document is unwrapped so that the real one inside is handed over; other
        // documents go in as they are. Both branches refer to an existing object, so nothing is
        // copied here.
        auto* scripted = dynamic_cast<ScriptedDocument*>(&other);
        d.AppendDocument(scripted ? scripted->d : other);
    }

private:
    static std::string N(int n) { return std::to_string(n); }
    void Call(const std::string& s) { calls_.push_back(s); }
    // Records a question together with its result in one entry, such as "RowLines 2 3 -> 1", and
    // hands the value back unchanged.
    int Answer(const std::string& s, int v) {
        calls_.push_back(s + " -> " + N(v));
        return v;
    }
    std::vector<std::string>& calls_;
};

}  // namespace wordtest
