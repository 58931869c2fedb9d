// The service call log (zantrolog, or qomwslog in mobile mode), the query performance log (qosql_perf),
// the compressed trace dump of a failed call, and the trace set-up of login calls.
#include "services/uKMVCommonObj.h"

#include <cstdio>
#include <memory>

#include "foundation/uCompress.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Regex.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "services/MaskSecrets.h"

using namespace platform;

namespace {

std::string WholeMs(TDateTime from, TDateTime to) {
    return IntToStr(MilliSecondsBetween(to, from));
}

std::string TimeText(TDateTime t, const char* format) {
    return FormatDateTime(format, t);
}

// The stored request text of the mobile log: secrets masked, the password attribute left empty.
std::string StoredRequest(const std::string& request) {
    return TRegEx::ReplacePattern(MaskSecrets(request), "(\\bpassword\\s*=\\s*)\"\\*\\*\\*\"", "$1\"\"");
}

}  // namespace

void TKMVCommonObj::SaveServiceLog() {
    TGeneralFunctions& gf = G();
    std::unique_ptr<TXDS> x;
    try {
        Trace("# 1#Saving to log");
        x = dbm->GetXDS(nullptr);
        const TDateTime now = Now();
        x->Append(gf.MobileWSFlag ? "qomwslog" : "zantrolog");
        x->Submit("sessionid", gf.SessionId, "c");
        x->Submit("username", gf.username, "c");
        x->Submit("calledon", DateTimeToStr(ServiceStartTtime), "d");
        x->Submit("callfinished", DateTimeToStr(now), "d");
        x->Submit("structname", structname, "c");
        x->Submit("recordid", structrecord.empty() ? "0" : structrecord, "n");
        x->Submit("servicename", servicename, "c");
        x->Submit("serviceresult", serviceresult, "c");
        x->Submit("timetaken", WholeMs(ServiceStartTtime, now), "n");
        x->Submit("dbtimetaken", IntToStr(gf.dbtimetaken), "n");
        x->Submit("db_conntime", IntToStr(gf.dbconnectiontime), "n");
        if (gf.MobileWSFlag && saverequest == "true")
            x->Submit("requeststring", StoredRequest(requeststring), "c");
        if (gf.MobileWSFlag && savereponce == "true")
            x->Submit("reponcestring", MaskSecrets(reponcestring), "c");
        x->Post();
        x->close();
        if (!gf.sql_query.empty() && gf.trace_servicesql) {
            AppendPerfRow(*x, ServiceStartTtime);
            x->Post();
            x->close();
        }
        x.reset();

        if (serviceresult != "success" && !gf.DoDebug->Active() && !gf.DoDebug->debugcomp.empty()) {
            const std::string lowered = LowerCase(serviceresult);
            if (lowered.find("access violation") != std::string::npos ||
                lowered.find("cds_") != std::string::npos) {
                const std::string folder = ProgramFolder + (gf.MobileWSFlag ? "/QomWSLog/" : "/Zantro/");
                const std::string id = IsValidSessionId(gf.SessionId) ? gf.SessionId : std::string();
                const std::string plain = folder + SafeFileNamePart(servicename) + "-" +
                                          SafeFileNamePart(gf.username) + "_" + id + "_" +
                                          TimeText(Now(), "ddmmyyyyhhnnzzz");
                WriteFileBytes(plain, MaskSecrets(gf.DoDebug->tracefile.Text()), true);
                TCompress().CompressFile(plain, plain + ".err");
                if (FileExists(plain) && FileExists(plain + ".err")) DeleteFile(plain);
            }
        }
    } catch (const std::exception& e) {
        Trace(std::string("Zantro Log Error msg : ") + e.what());
        x.reset();
        try {
            if (QoProvider && !QoProvider->FieldFound("db_conntime", "qomwslog"))
                QoProvider->CreateField("qomwslog", "db_conntime", "N", 10, 0);
        } catch (const std::exception& e2) {
            Trace(std::string("Zantro Log Error msg : ") + e2.what());
        }
    }
}

void TKMVCommonObj::AppendPerfRow(TXDS& x, TDateTime from) {
    const TGeneralFunctions& gf = G();
    const TDateTime end = Now();
    x.Append("qosql_perf");
    x.Submit("sessionid", gf.SessionId, "c");
    x.Submit("username", gf.username, "c");
    x.Submit("calledon", DateTimeToStr(from), "d");
    x.Submit("callfinished", DateTimeToStr(end), "d");
    x.Submit("structname", structname, "c");
    x.Submit("recordid", structrecord.empty() ? "0" : structrecord, "n");
    x.Submit("servicename", servicename, "c");
    x.Submit("serviceresult", serviceresult, "c");
    x.Submit("timetaken", WholeMs(from, end), "n");
    x.Submit("dbtimetaken", IntToStr(gf.dbtimetaken), "n");
    x.Submit("query_details", MaskSecrets(gf.sql_query), "c");
    x.Submit("querytimetaken", IntToStr(gf.sqltimetaken), "n");
}

bool TKMVCommonObj::PopulateSqlPerfLog() {
    TGeneralFunctions& gf = G();
    if (gf.sql_query.empty() || !gf.trace_servicesql) return true;
    try {
        std::unique_ptr<TXDS> x(dbm->GetXDS(nullptr));
        AppendPerfRow(*x, QryStartTime);
        x->Post();
        x->close();
        return true;
    } catch (const std::exception& e) {
        Trace(std::string("Zantro Log Error msg : ") + e.what());
        return false;
    }
}

void TKMVCommonObj::CreateLogFile() {
    TGeneralFunctions& gf = G();
    gf.DoDebug->SetActive(false);
    if (tfile == "true") gf.DoDebug->SetActive(true);
    if (gf.DoDebug->Active()) {
        std::string name =
            servicename == "Login" ? gf.SessionId : (!gf.username.empty() ? gf.username : gf.SessionId);
        name = SafeFileNamePart(name);
        gf.StartPath = ProgramFolder + "/MobileLog" + (name.empty() ? "" : "/" + name);
        if (!ForceDirectories(gf.StartPath)) gf.DoDebug->bWriteFlag = false;
        const std::string stamp = TimeText(Now(), "dd_mm_yyyy_hhnnsszzz");
        if (!gf.SessionId.empty()) {
            gf.DoDebug->filename = gf.StartPath + "/M_" + stamp + ".txt";
        } else {
            gf.SessionId = "M_" + stamp;
            if (!seed.empty()) gf.DoDebug->filename = gf.StartPath + "/" + gf.SessionId + ".txt";
        }
    }
    if (!gf.SessionId.empty() && gf.username.empty()) {
        try {
            std::unique_ptr<TXDS> x(dbm->GetXDS(nullptr));
            x->setbuffered(true);
            x->SetSqlText("select username from qomaudit where sessionid = :sesid");
            x->parambyname("sesid").SetAsString(gf.SessionId);
            x->open();
            if (!x->isempty()) {
                gf.username = x->fieldbyname("username").AsString();
                Trace("Username : " + gf.username);
            }
            x->close();
        } catch (const std::exception&) {
        }
    }
    Trace("CreateLogFile starts");
    if (gf.DoDebug->Active()) Trace(gf.GetVersion(gf.GetRealExeName()));
    Trace("DB Manager created");
}
