#pragma once
// Document conversions by LibreOffice run headless, for the formats no library here writes (Excel 97-2003
// workbooks, documents printed through a conversion). The program is started without a shell.
#include <string>

namespace platform {

struct TDocumentConverter {
    std::string Program = "soffice";  // the LibreOffice program; a name without "/" is looked up in PATH
    int TimeoutSeconds = 120;         // longest conversion; 0: no limit
};

// Converts the file `source` into the format `convertTo` (LibreOffice's filter text, such as
// "xls:MS Excel 97" or "pdf") and writes the result to `target`, byte for byte, replacing a file of that
// name. Each call works in a temporary folder of its own with a LibreOffice profile of its own, so that
// conversions at once do not meet, and removes it afterwards; at the time limit the converter ends with
// every process it started. Fails with EInOutError: "LibreOffice is not installed or cannot be started
// (<reason>)", "LibreOffice did not finish the conversion of <source> within <n> seconds", "LibreOffice
// failed to convert <source> (exit code <n>): <its output>", or the file system's message.
void ConvertDocument(const TDocumentConverter& converter, const std::string& source,
                     const std::string& convertTo, const std::string& target);

}  // namespace platform
