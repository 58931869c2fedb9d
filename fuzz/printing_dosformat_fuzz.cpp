// The DOS print formats and the dot-matrix markup (documents composed from stored print formats and
// record values): the input's lines up to one holding "{commandend}" are the command block, the rest the
// document. The lines go through the print-format printer (directives, sections, page breaks, command
// lines for page events, finishing into a service's print file) and, as markup, through the dot-matrix
// engine and its preview. No input crashes either; the printer's output never holds more lines than the
// input can account for.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Strings.h"
#include "platform/TempFolder.h"
#include "printing/UDosPrint.h"
#include "printing/UDosPrintDoc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    static platform::TTempFolder folder;
    static TDBManager dbm(folder.Path());
    dbm.gf->StartPath = folder.Path() + "/";
    dbm.gf->IsService = true;  // the pages go to a file, never to a printer
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines = platform::SplitString(text, "\n");
    std::vector<std::string> commands;
    for (size_t i = 0; i < lines.size(); ++i)
        if (platform::LowerCase(lines[i]).find("{commandend}") != std::string::npos) {
            commands.assign(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            break;
        }
    {
        TDosPrintDoc doc(&dbm);
        doc.DosPrintFile = folder.Path() + "/fuzz_pages.txt";
        doc.Commands = commands;
        try {
            doc.ProcessCommand("<reportstart>");
            for (const std::string& l : lines) doc.PrintString(l);
            doc.ProcessCommand("<reportend>");
            doc.StartPrint();
        } catch (const std::exception&) {
            // a number that does not convert ends the run, as it does for the caller
        }
        // Every output line comes from an input line, a section replayed at a page break, a page number,
        // a printer code of a directive or a command line of a page event.
        const size_t sections = doc.PHStrList.size() + doc.PFStrList.size() + doc.THStrList.size() +
                                doc.TFStrList.size() + doc.RFStrList.size() + 8;
        if (doc.PrintPgStrList.size() > (lines.size() + 2) * (sections + commands.size() + 4)) std::abort();
    }
    {
        TDosPrint engine(&dbm);
        engine.SetLinesPerPage(20);
        engine.VlineChar = '|';
        try {
            for (const std::string& l : lines) engine.PrintString(l);
            engine.StartPrint();
            engine.ShowForm();
            engine.NextPageClick();
            engine.LastPageClick();
            engine.PrevPageClick();
        } catch (const std::exception&) {
        }
    }
    return 0;
}
