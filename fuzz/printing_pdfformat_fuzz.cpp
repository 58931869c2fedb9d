// The PDF print-format reader and its controls, over a recording canvas: whatever the XML, a render either
// completes or raises, every control element of the document can be drawn on a band or raises, and no file
// is written (the recording canvas writes none; the target name stays free).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FormulaFuzzSession.h"
#include "platform/Canvas.h"
#include "platform/Files.h"
#include "platform/Xml.h"
#include "printing/uPDFPrint.h"

namespace {

void DrawEveryControl(TPDFPrint& p, pdfpack::TPRLayoutPanel& band, platform::TXMLNode node, int depth) {
    if (depth > 8) return;
    for (platform::TXMLNode c : node.ChildElements()) {
        try {
            p.CreateControl(band, c);
        } catch (const std::exception&) {
        }
        DrawEveryControl(p, band, c, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    platform::TXMLDocument doc;
    try {
        doc = platform::TXMLDocument::FromXML(input);
    } catch (const std::exception&) {
        return 0;
    }
    static TFormulaFuzzSession session(true, true);
    const std::string target = session.dir / "out.pdf";
    {
        TPDFPrint p(&session.dbm);
        p.PDFXML = doc;
        p.PDFFileName = target;
        p.NewCanvas = [](const std::string&) { return std::make_unique<platform::TRecordingCanvas>(); };
        try {
            p.CreatePDF();
        } catch (const std::exception&) {
        }
    }
    {
        TPDFPrint p(&session.dbm);
        p.PDFXML = platform::TXMLDocument::FromXML(input);
        p.enode = p.PDFXML.DocumentElement();
        p.pgcount = 1;
        pdfpack::TPRPage& page = p.AOwner->AddPage("Page_1", 596, 842);
        p.active_pnl = &page.AddBand("Page_1_pnl_2");
        DrawEveryControl(p, *p.active_pnl, p.enode, 0);
        platform::TRecordingCanvas canvas;
        try {
            page.Print(canvas);  // raises, as the print does, on a grid its definition does not name
        } catch (const std::exception&) {
        }
    }
    if (platform::FileExists(target)) abort();
    return 0;
}
