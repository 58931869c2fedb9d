// File names of print formats, PDF formats and report templates as a release brings them: each line is
// cut into the form, the name part and the output as the import does.
#include <cstdint>
#include <string>

#include "definitions/import/uImportDiff.h"
#include "platform/StringList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::TStringList lines;
    lines.SetText(std::string(reinterpret_cast<const char*>(data), size));
    for (int i = 0; i < lines.Count(); ++i) {
        const std::string form = TImportDiff::GetTransidFromFileName(lines[i]);
        const std::string name = TImportDiff::GetNameFromFileName(lines[i]);
        const std::string output = TImportDiff::GetOutputFromName(name);
        if (form.size() + name.size() > lines[i].size() || output.size() > name.size()) __builtin_trap();
    }
    return 0;
}
