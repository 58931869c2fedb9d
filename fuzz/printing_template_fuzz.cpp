// The report-template loader (template files and stored template values): whatever the bytes, a template
// that loads is saved and loads again, the second save equals the first, and every object, view text and
// query parameter can be read.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "printing/report/ReportTemplate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    report::TReportTemplate t;
    if (!t.LoadFromString(input)) {
        if (t.Errors.Count() != 1 || !t.IsEmpty()) abort();
        return 0;
    }
    for (const report::TReportObject& o : t.AllObjects()) {
        (void)o.ViewText();
        for (const report::TReportParam& p : o.Params()) (void)report::FieldTypeText(p.DataType());
    }
    const std::string saved = t.SaveToString();
    report::TReportTemplate again;
    if (!again.LoadFromString(saved) || again.SaveToString() != saved) abort();
    if (again.AllObjects().size() != t.AllObjects().size()) abort();
    return 0;
}
