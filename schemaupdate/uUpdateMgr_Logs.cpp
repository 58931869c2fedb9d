// The steps that make the tables in which the platform logs service calls (zantrolog), slow queries
// (qosql_perf), logins (qoaudit), packets exchanged between sites (sendpkts, recvpkts) and queued report
// jobs (QOP_REPORTJOBS), and the login-try counters.
//
// On "oracle" and "ms sql" the statements are the ones below; on "postgre" and "mysql"/"mariadb" the tables
// and columns are the catalogue's (ensure), in their final form, and only the rows are written.
#include "schemaupdate/uUpdateMgr.h"

#include <string>
#include <vector>

#include "schemaupdate/StepText.h"

namespace {

using Item = TupdateMgr::TStepItem;
using Plan = TupdateMgr::TStepPlan;
using steptext::Chars;
using steptext::Date;
using steptext::MsOrMy;

// The type of a column written as MS SQL and MySQL / the other kinds.
std::string T(const std::string& kind, const char* ms, const char* other) {
    return MsOrMy(kind) ? ms : other;
}

std::string SendPkts(const std::string& k) {
    return "create table sendpkts (pktdate " + Chars(k, 30) + ", tosite " + T(k, "numeric(5)", "number(5)") +
           ", transid " + Chars(k, 5) + ", username " + Chars(k, 50) + ", action " + Chars(k, 1) +
           ", totransid " + Chars(k, 5) + ", pktid " + Chars(k, 50) + ", recordid " +
           T(k, "numeric(15)", "number(15)") + ", senton " + Chars(k, 30) + ", smode " + Chars(k, 1) +
           ", msenton " + Chars(k, 30) + ", mstatus " + Chars(k, 7) + ", status " + Chars(k, 7) + ")";
}

std::string RecvPkts(const std::string& k) {
    return "create table recvpkts (pktdate " + Chars(k, 30) + ", fromsite " +
           T(k, "numeric(5)", "number(5)") + ", recdon " + Chars(k, 30) + ", transid " + Chars(k, 5) +
           ", pktid " + Chars(k, 50) + ", recordid " + T(k, "numeric(15)", "number(15)") + ", status " +
           Chars(k, 300) + ", smode " + Chars(k, 1) + ")";
}

// zantrolog in its three generations.
std::string ZantroLog(const std::string& k, int generation) {
    if (generation == 1)
        return "create table zantrolog (username " + Chars(k, 50) + ", calledon " + Date(k) +
               ", servicename " + Chars(k, 100) + ")";
    if (generation == 2)
        return "create table zantrolog (sessionid " + Chars(k, 30) + ", username " + Chars(k, 50) +
               ", calledon " + Date(k) + ", structname " + Chars(k, 6) +
               ", recordid numeric(15), servicename " + Chars(k, 50) + ")";
    return "create table zantrolog (sessionid " + Chars(k, 30) + ", username " + Chars(k, 50) +
           ", calledon " + Date(k) + ", structname " + Chars(k, 16) +
           ", recordid numeric(15), timetaken numeric(10), servicename " + Chars(k, 50) + ", serviceresult " +
           Chars(k, 200) + ")";
}

std::string SqlPerf(const std::string& k, const std::string& project) {
    const std::string text = k == "mysql" ? "text" : k == "ms sql" ? "varchar(max)" : "nclob";
    return "create table " + project + ".qosql_perf (sessionid " + Chars(k, 30) + ", username " +
           Chars(k, 50) + ", calledon " + Date(k) + ", structname " + Chars(k, 16) +
           ", recordid numeric(15), timetaken numeric(10), dbtimetaken numeric(10), servicename " +
           Chars(k, 50) + ", serviceresult " + Chars(k, 200) + ", callfinished " + Date(k) +
           ", query_details " + text + ", querytimetaken numeric(10))";
}

std::string ReportJobs(const std::string& k, const std::string& project) {
    if (MsOrMy(k))
        return "CREATE TABLE " + project +
               ".QOP_REPORTJOBS (JOBID Numeric(10) NOT NULL, JOBDATE DateTime, IVIEWNAME VARCHAR(8), "
               "IVIEWPARAMS "
               "VARCHAR(500), TRANSID VARCHAR(5), RECORDID Numeric(16), STATUS Numeric(1), ERRORMESSAGE "
               "VARCHAR(1000), SENTON DateTime, FILEPATH VARCHAR(100), TABLENAME VARCHAR(30))";
    return "CREATE TABLE " + project +
           ".QOP_REPORTJOBS (JOBID NUMBER(10) NOT NULL, JOBDATE DATE, IVIEWNAME VARCHAR2(8), IVIEWPARAMS "
           "VARCHAR2(500), TRANSID VARCHAR2(5), RECORDID NUMBER(16), STATUS NUMBER(1), ERRORMESSAGE "
           "VARCHAR2(1000), SENTON DATE, FILEPATH VARCHAR2(100), TABLENAME VARCHAR2(30))";
}

}  // namespace

TupdateMgr::TStepPlan TupdateMgr::LogStepPlan(const std::string& step, const std::string& kind,
                                              const TStepFacts& facts) {
    Plan plan;
    const bool ensure = IsEnsureKind(kind);
    const auto logged = [&](const std::string& sql) { plan.push_back({Item::Logged, sql, ""}); };
    const auto ensured = [&](const char* version) { plan.push_back({Item::Ensure, version, step}); };
    const bool oracle = kind == "oracle";
    if (step == "createtableforlog") {
        plan.push_back({Item::Heading, "Creating zantrolog table", ""});
        if (ensure) return ensured("8.2.4.0"), plan;
        logged(ZantroLog(kind, 1));
        logged("alter table Qousers add logintry " + T(kind, "numeric(2)", "number(2)"));
        logged("alter table qoprops add maxlogintry " + T(kind, "numeric(2)", "number(2)"));
    } else if (step == "createpktsandlogtables") {
        plan.push_back({Item::Heading, "Creating Pkts and log tables", ""});
        if (ensure) return ensured("8.2.10.0"), plan;
        logged(SendPkts(kind));
        logged(RecvPkts(kind));
        logged(ZantroLog(kind, 2));
        logged(steptext::QoAuditTable(kind, 1));
    } else if (step == "alterzantrologtable") {
        plan.push_back({Item::Heading, "Altering zantrolog table", ""});
        if (ensure) return ensured("8.6.6.5"), plan;
        if (!facts.Found("zantrolog")) return plan;
        if (kind == "ms sql") logged("alter table zantrolog alter column structname varchar(16)");
        if (kind == "mysql") logged("alter table zantrolog modify column structname varchar(16)");
        if (oracle) logged("alter table zantrolog modify(structname varchar2(16))");
    } else if (step == "CreateAlterZantroLogTable") {
        plan.push_back({Item::Heading, "Creating/Altering zantrolog tables", ""});
        if (ensure) return ensured("8.9.0.4"), plan;
        if (!MsOrMy(kind) && !oracle) return plan;
        if (!facts.Found("zantrolog")) {
            logged(ZantroLog(kind, 3));
            return plan;
        }
        logged(oracle ? "alter table zantrolog modify(structname varchar2(16))"
                      : "alter table zantrolog alter column structname varchar(16)");
        logged("alter table zantrolog add recordid numeric(15)");
        logged("alter table zantrolog add timetaken numeric(10)");
        logged("alter table zantrolog add servicename " + Chars(kind, 50));
        logged("alter table zantrolog add serviceresult " + Chars(kind, 200));
    } else if (step == "CreateAlterQoAuditTable") {
        plan.push_back({Item::Heading, "Creating/Altering QoAudit tables", ""});
        const bool found = facts.Found("qoaudit");
        if (ensure) {
            // Rows that were there before the step get the flag.
            plan.push_back({Item::Ensure, "8.9.0.4", step});
            if (found) plan.push_back({Item::Run, "update qoaudit set nologout='F'", ""});
            return plan;
        }
        if (!MsOrMy(kind) && !oracle) return plan;
        if (!found) {
            logged(steptext::QoAuditTable(kind, 2));
            return plan;
        }
        logged("alter table qoaudit add ip " + Chars(kind, 20));
        logged("alter table qoaudit add mac " + Chars(kind, 20));
        logged("alter table qoaudit add other " + Chars(kind, 200));
        logged("alter table qoaudit add nologout " + Chars(kind, 1));
        logged("update qoaudit set nologout='F'");
    } else if (step == "alterzantrologtablefordbtime") {
        plan.push_back({Item::Heading, "Altering zantrolog table", ""});
        if (ensure) return ensured("8.9.0.6"), plan;
        if (facts.Found("zantrolog")) logged("alter table zantrolog add dbtimetaken numeric(10)");
    } else if (step == "CreateTableForSQLPerfomance") {
        if (ensure) return ensured("9.6.0.0"), plan;
        if (kind == "mysql" || kind == "ms sql" || oracle)
            plan.push_back({Item::Failures, SqlPerf(kind, facts.project), ""});
    } else if (step == "CreateTableForReportJobs") {
        if (ensure) return ensured("9.7.0.0"), plan;
        if (kind == "mysql" || kind == "ms sql" || oracle)
            plan.push_back({Item::Failures, ReportJobs(kind, facts.project), ""});
    }
    return plan;
}

void TupdateMgr::CreateTableForLog() {
    RunPlan(LogStepPlan("createtableforlog", StepKind(false), Facts()));
}

void TupdateMgr::CreatePktsAndLogTables() {
    RunPlan(LogStepPlan("createpktsandlogtables", StepKind(false), Facts()));
}

void TupdateMgr::AlterZantroLogTable() {
    RunPlan(LogStepPlan("alterzantrologtable", StepKind(false), Facts()));
}

void TupdateMgr::CreateAlterZantroLogTable() {
    RunPlan(LogStepPlan("CreateAlterZantroLogTable", StepKind(false), Facts()));
}

void TupdateMgr::CreateAlterQoAuditTable() {
    RunPlan(LogStepPlan("CreateAlterQoAuditTable", StepKind(false), Facts()));
}

void TupdateMgr::AlterZantroLogTableForDBTime() {
    RunPlan(LogStepPlan("alterzantrologtablefordbtime", StepKind(false), Facts()));
}

void TupdateMgr::CreateTableForSQLPerfomance() {
    RunPlan(LogStepPlan("CreateTableForSQLPerfomance", StepKind(true), Facts()));
}

void TupdateMgr::CreateTableForReportJobs() {
    RunPlan(LogStepPlan("CreateTableForReportJobs", StepKind(true), Facts()));
}
