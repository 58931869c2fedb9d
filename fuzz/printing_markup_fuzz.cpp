// The print markup read by the text print engine (documents that callers compose from stored print
// formats and data): every line of the input goes through the measuring pass, then the drawing pass and
// the preview replay Preview.txt, all on recording canvases. No input crashes the engine, and the records
// held in memory never exceed one page.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Canvas.h"
#include "platform/Strings.h"
#include "platform/TempFolder.h"
#include "printing/UPrintReport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    static platform::TTempFolder folder;
    static TDBManager dbm(folder.Path());
    dbm.gf->StartPath = folder.Path() + "/";
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = platform::SplitString(text, "\n");

    TPrintReport p(&dbm);
    p.NewCanvas = [](const std::string&) { return std::make_unique<platform::TRecordingCanvas>(); };
    p.NewPreviewCanvas = [](const std::string&, double) {
        return std::make_unique<platform::TRecordingCanvas>();
    };
    p.row_height = 18;
    p.PrintPgno = true;
    size_t mostRecords = 0;
    try {
        p.SetPreview(true);
        for (const std::string& line : lines) {
            p.PrintString(line);
            // A page's records and the page-break records of the line just laid out.
            mostRecords = std::max(mostRecords, p.SrlPreview.size());
        }
    } catch (const std::exception&) {
        // a number or colour that does not convert ends the run, as it does for the caller
    }
    if (mostRecords > lines.size() + 4) std::abort();
    try {
        p.StartPrint();
    } catch (const std::exception&) {
    }
    try {
        p.ShowForm();
        p.NextPageClick();
        p.LastPageClick();
        p.PrevPageClick();
    } catch (const std::exception&) {
    }
    return 0;
}
