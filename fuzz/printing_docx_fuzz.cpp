// The DOCX reader and the field-marker search of the Word print engine's document: any bytes either fail
// to load with an exception or give a document whose markers can all be found (with their page) and
// replaced, whose tables can be read and whose main part stays well-formed XML; merging the document into
// a copy of itself (the bulk print's merge, which follows its relationships) either fails with an
// exception or gives a well-formed main part too.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/Xml.h"
#include "printing/word/DocxDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    word::TDocxDocument d;
    try {
        d.LoadFromBytes(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception&) {
        return 0;
    }
    try {
        for (int t = 1; t <= d.TableCount() && t <= 4; ++t)
            for (int r = 1; r <= d.RowCount(t) && r <= 8; ++r) {
                (void)d.RowText(t, r);
                (void)d.RowLines(t, r);
            }
        (void)d.PageCount();
        d.RemoveFooterBlock();
        d.SearchFromStart();
        std::string text;
        int found = 0;
        while (d.FindMarker(text)) {
            if (text.empty() || text[0] != '~') abort();
            (void)d.FoundTable();
            (void)d.FoundPage();  // the held paragraph's lines
            d.ReplaceFound(found % 3 == 2 ? "v\nw x" : "v");
            if (++found > 100000) abort();  // the search must move on after every value
        }
        // Every marker was replaced by a value without one: a new search finds none.
        d.SearchFromStart();
        if (d.FindMarker(text)) abort();
    } catch (const std::exception&) {
        return 0;  // a table or cell the document does not have
    }
    platform::TXMLDocument::FromXML(d.DocumentXml());
    word::TDocxDocument merged;
    try {
        merged.LoadFromBytes(std::string(reinterpret_cast<const char*>(data), size));
        merged.AppendDocument(d);
    } catch (const std::exception&) {
        return 0;
    }
    platform::TXMLDocument::FromXML(merged.DocumentXml());
    return 0;
}
