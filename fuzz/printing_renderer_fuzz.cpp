// The report renderer over any template model: whatever the template, with queries that answer a few
// rows of every kind (including blobs that are no picture), a layout completes or raises, every page is
// drawn on a recording canvas and written as dot-matrix text, HTML and RTF.
#include <cstdint>
#include <string>

#include "platform/Canvas.h"
#include "printing/report/ReportExport.h"
#include "printing/report/ReportRenderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    report::TReportTemplate t;
    if (!t.LoadFromString(std::string(reinterpret_cast<const char*>(data), size))) return 0;
    platform::TRecordingCanvas measure;
    report::TReportRenderer r(t, measure);
    r.MaxPages = 50;
    r.OpenQuery = [](const report::TReportObject& query,
                     const std::vector<std::pair<std::string, std::string>>& params) {
        report::TReportRows rows;
        rows.Columns = {"id", "name", "amount", "photo"};
        rows.Types = {platform::TFieldType::ftInteger, platform::TFieldType::ftString,
                      platform::TFieldType::ftFloat, platform::TFieldType::ftBlob};
        const size_t n = (query.SQL().size() + params.size()) % 7;
        for (size_t i = 0; i < n; ++i)
            rows.Rows.push_back({std::to_string(i), query.Name(), std::to_string(i) + ".5", "\x89PNG bad"});
        return rows;
    };
    r.OnBeforePrint = [](report::TReportObject& view, report::TViewState&) {
        if (view.Is(report::kPictureViewClass)) view.SetProperty("DataField", "");
    };
    report::TPreparedReport out;
    try {
        r.Prepare(out);
    } catch (const std::exception&) {
        return 0;
    }
    platform::TRecordingCanvas canvas;
    report::DrawPrepared(out, canvas);
    report::ExportDotMatrix(out);
    report::ExportHtml(out, "fuzz");
    report::ExportRtf(out);
    return 0;
}
