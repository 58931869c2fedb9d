// A walk of the result continued in portions: each call takes up to 100 more rows that pass the filter,
// and the call that reaches the end of the data writes the closing rows and completes the output as the
// end of a whole walk does. The XML, grid and HTML forms can be continued; the JSON forms have no head-row
// step for it and refuse.
#include "iviews/uSorvoQuery.h"

#include <chrono>

#include "foundation/TraceSinks.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"

using namespace platform;

void TSorvoQuery::CopyToGridCont() {
    TGeneralFunctions& g = gf();
    Trace("Copying result to grid in CopyToGridCont");
    if (g.MobileWSFlag || ShowAsJson || ShowAsJsonForWeb)
        throw Exception("Continued copy is not available for JSON results");
    if (Endoffile) {
        if (org_pagesize != -1) g.pagination_pagesize = org_pagesize;
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    const bool tracing = TracesSomewhere(g.DoDebug.get());
    int taken = 0;
    while (!Endoffile && taken < 100) {
        if (tracing) Trace("Row " + IntToStr(DbRow));
        EvaluateFilter();
        if (!ValidRowFlag) {
            NextDataRow();
            continue;
        }
        ++taken;
        WalkAcceptedRow();
    }
    ResetValueList(NewValues, true);
    if (Endoffile) FinishWalk(true);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    Trace("Time elapsed = " + IntToStr(static_cast<int>(ms.count())));
}
