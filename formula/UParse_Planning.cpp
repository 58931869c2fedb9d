// The planning function of the formula language: "domrp" runs material-requirements planning over a
// window of demand dates.
#include "formula/UParse.h"

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/StatementParams.h"
#include "formula/uMRPRun.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/DateTime.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

void TEVAL::DoMRP(const std::string& sdate, const std::string& edate) {
    // The window defaults to the first and last demand date; a missing demand gives no date and fails.
    TDateTime fdate = 0, tdate = 0;
    {
        TXDS aa("aa", dbm().Connection, &gf());
        aa.setbuffered(true);
        SetStatementText(aa, "select min(demanddate) fdate,max(demanddate) tdate from demand");
        aa.open();
        const std::string f = aa.fieldbyname("fdate").AsString(), t = aa.fieldbyname("tdate").AsString();
        aa.close();
        fdate = StrToDateTime(f);
        tdate = StrToDateTime(t);
    }
    TMRPRun run;
    run.dbm = &dbm();
    run.qop = qop;
    run.StartDate = Trim(sdate).empty() ? fdate : StrToDateTime(sdate);
    run.EndDate = Trim(edate).empty() ? tdate : StrToDateTime(edate);
    run.SetProgress = SetProgress;
    run.OnGetBOMXML = OnGetBOMXML;
    try {
        run.RunMRP();
    } catch (const std::exception& e) {
        ErrorLog("DoMRP", e.what());
        if (raiseonactionerr) gf().ErrorInActionExecution = e.what();
    }
}
