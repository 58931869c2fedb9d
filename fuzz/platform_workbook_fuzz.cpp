// The spreadsheet reader: any file either opens or is refused with a conversion or file error, and every
// sheet it lists reads (or is refused the same way) into a dataset whose rows all have the header's width.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/Exception.h"
#include "platform/Workbook.h"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The .xls library reads only from a path, so every input goes through a file.
    static const std::string path = "/tmp/qo_workbook_fuzz_" + std::to_string(::getpid());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    try {
        TWorkbookReader r(path);
        for (const std::string& sheet : r.SheetNames()) {
            try {
                const TSheetCells cells = r.ReadCells(sheet);
                const TDataPacket p = SheetToPacket(cells);
                for (const auto& row : p.Rows)
                    if (row.Values.size() != p.Fields.size()) std::abort();
            } catch (const EConvertError&) {
            }
        }
    } catch (const EConvertError&) {
    } catch (const EInOutError&) {
    }
    ::unlink(path.c_str());
    return 0;
}
