// The page settings of print forms and the ":" references of print form and file names: any settings text
// parses into the dispatcher's fields (values lower-cased, no ";" left in the grid tables), and any name
// resolves against any value without yielding a path where a file or form name is expected.
//
// Input: a line of page settings, a line holding the value every reference answers, then names, one a line.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzInput.h"
#include "platform/Strings.h"
#include "printing/uPrintDocs.h"

namespace {

bool HasPathPart(const std::string& s) {
    return s.find_first_of("\\/:") != std::string::npos || s == "..";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    const std::string props = in.Line(), value = in.Line(), names = in.Rest();
    TPrintPageSettings p;
    p.ParsePageSettings(props);
    if (p.GridTables.find(';') != std::string::npos) abort();
    if (platform::LowerCase(p.PaperSize) != p.PaperSize) abort();

    const printdocs::TReferenceValue answer = [&](const std::string&) { return value; };
    for (const std::string& name : platform::SplitString(names, "\n")) {
        const std::string file = printdocs::ResolveReference(name, answer, true);
        if (platform::StartsStr(":", name) && HasPathPart(file)) abort();
        const std::string form = printdocs::ResolveFormName(name, answer);
        if (platform::StartsStr(":", name))
            for (const std::string& item : platform::SplitString(form, ","))
                if (HasPathPart(item)) abort();
        const std::string pdfFile = printdocs::ResolveFileName(name, (name.size() & 1) != 0, answer);
        if (platform::StartsStr(":", name) && HasPathPart(pdfFile)) abort();
        const std::string cut = printdocs::RemoveFileExt(name);
        if (!platform::StartsStr(cut, name)) abort();
        printdocs::PdfTarget((name.size() & 2) != 0, "/s/app\\", pdfFile);
        printdocs::FastReportFolder((name.size() & 4) != 0, (name.size() & 8) != 0, "/s/app\\", "/bk", form,
                                    pdfFile);
    }
    return 0;
}
