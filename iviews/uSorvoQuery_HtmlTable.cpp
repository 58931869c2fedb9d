// The finished HTML document of a report stored in a table by job id, for another process to pick up.
#include "iviews/uSorvoQuery.h"

#include <memory>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Streams.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

void TSorvoQuery::SaveHtmlCodeInTable() {
    try {
        qosql::CheckTableName(HtmlTableName);
        // Only the digits of the job id reach the condition of the HTML write.
        const std::string jobId = IntToStr(StrToInt64(HtmlJobId));
        if (!QoProvider->TableFound(HtmlTableName)) {
            const std::string columns = qosql::HtmlCodeTableColumns(DbKind());
            if (!columns.empty()) {
                QoProvider->CreateTable(HtmlTableName, columns);
                if (!QoProvider->ErrorStr.empty()) throw Exception(QoProvider->ErrorStr);
            }
        }
        TStringStream html(HTML.Count() > 0 ? HTML.Text() : std::string());
        std::unique_ptr<TXDS> d(Dbm().GetXDS(nullptr));
        d->Append(HtmlTableName);
        d->Submit("JobId", HtmlJobId, "c");
        d->Submit("IviewName", Copy(fQueryName, 1, 8), "c");
        d->Post();
        d->close();
        if (!html.RawBytes().empty())
            Dbm().WriteMemo("htmlcode", HtmlTableName, "JobId = " + jobId, html, false);
    } catch (const std::exception& e) {
        // A report that was neither stored nor written is never reported as done.
        const std::string message = "Error in SaveHtmlCodeInTable : " + std::string(e.what());
        Trace(message);
        throw Exception(message);
    }
}
