// The steps of 9.7.0.0 to 10.2.0.1 around sessions, users and the approval workflow: the connection counter,
// the debug flag of users, the mail and re-approval columns of workflow definitions, the key of the
// workflow attachments, the address of a session and the connection time of a service call, the
// session, audit, log and loaded-record tables of mobile clients, and the long text of a workflow task.
//
// On "oracle" and "ms sql" the statements are the ones below; on "postgre" and "mysql"/"mariadb" the
// tables, columns and the counter are the catalogue's (ensure): the counter connectnoseq (PostgreSQL) or
// connectno (MariaDB), which the data layer reads with nextval, stands for a counter table and function.
#include "schemaupdate/uUpdateMgr.h"

#include <cstddef>
#include <string>

#include "provider/SchemaCatalog.h"
#include "schemaupdate/CatalogEnsure.h"
#include "schemaupdate/StepText.h"

namespace {

using Item = TupdateMgr::TStepItem;
using Plan = TupdateMgr::TStepPlan;
using steptext::Chars;
using steptext::MsOrMy;

// The mobile tables: VARCHAR(n) is VARCHAR2(n BYTE), DATETIME DATE and NUMERIC(n) NUMBER(n) on Oracle.
template <size_t count>
std::string MobileTable(const std::string& kind, const std::string& project, const std::string& table,
                        const char* const (&cols)[count][2]) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        std::string t = cols[i][1];
        if (kind == "oracle") {
            if (t.rfind("VARCHAR(", 0) == 0)
                t = "VARCHAR2(" + t.substr(8, t.size() - 9) + " BYTE)";
            else if (t == "DATETIME")
                t = "DATE";
            else if (t.rfind("NUMERIC(", 0) == 0)
                t = "NUMBER(" + t.substr(8);
            else if (t == "LONG")
                t = "CLOB";
        } else if (t == "LONG") {
            t = kind == "ms sql" ? "VARCHAR(MAX)" : "TEXT";
        }
        out += (i ? ", " : "") + std::string(cols[i][0]) + " " + t;
    }
    return "CREATE TABLE " + project + "." + table + " (" + out + ")";
}

const char* const kMAudit[][2] = {{"SESSIONID", "VARCHAR(30)"}, {"USERNAME", "VARCHAR(50)"},
                                  {"LOGINTIME", "DATETIME"},    {"STATUS", "VARCHAR(20)"},
                                  {"REASON", "VARCHAR(150)"},   {"OTHER", "VARCHAR(200)"},
                                  {"LOGOUTTIME", "DATETIME"},   {"NOLOGOUT", "VARCHAR(1)"}};
const char* const kMConnections[][2] = {{"SESSIONID", "VARCHAR(50)"},   {"LOGINTIME", "DATETIME"},
                                        {"USERNAME", "VARCHAR(50)"},    {"USERGROUP", "VARCHAR(250)"},
                                        {"GROUPNO", "NUMERIC(7)"},      {"PROJECT", "VARCHAR(50)"},
                                        {"PAGEACCESS", "VARCHAR(250)"}, {"APPVARS", "LONG"},
                                        {"USERROLES", "VARCHAR(250)"},  {"TRANSIDLIST", "LONG"}};
const char* const kMWsLog[][2] = {{"SESSIONID", "VARCHAR(30)"},      {"USERNAME", "VARCHAR(50)"},
                                  {"CALLEDON", "DATETIME"},          {"STRUCTNAME", "VARCHAR(16)"},
                                  {"RECORDID", "NUMERIC(15)"},       {"TIMETAKEN", "NUMERIC(10)"},
                                  {"DBTIMETAKEN", "NUMERIC(10)"},    {"SERVICENAME", "VARCHAR(50)"},
                                  {"SERVICERESULT", "VARCHAR(200)"}, {"CALLFINISHED", "DATETIME"}};
const char* const kMTransControl[][2] = {{"USERNAME", "VARCHAR(50)"},
                                         {"TRANSID", "VARCHAR(5)"},
                                         {"SESSIONID", "VARCHAR(30)"},
                                         {"RECORDID", "NUMERIC(16)"},
                                         {"LOADEDON", "DATETIME"}};

const char* VersionOf(const std::string& step) {
    if (step == "AlterConstraintsinQoAttachWorkflowTable") return "9.8.0.0";
    if (step == "AlterConnectionAndLogTable") return "9.9.0.0";
    if (step == "AddFieldsForWorkflowMail" || step == "AddZantroMobileTableChanges") return "10.2.0.0";
    return "9.7.0.0";
}

}  // namespace

TupdateMgr::TStepPlan TupdateMgr::SessionStepPlan(const std::string& step, const std::string& kind,
                                                  const TStepFacts& facts) {
    Plan plan;
    const auto logged = [&](const std::string& sql) { plan.push_back({Item::Logged, sql, ""}); };
    if (step == "AddDebugFldInQousersTable")
        plan.push_back({Item::Heading, "Creating/Altering Qousers tables", ""});
    if (step == "AlterConstraintsinQoAttachWorkflowTable")
        plan.push_back({Item::Heading, "Creating/Altering constraints for qoattchworkflow table", ""});
    if (IsEnsureKind(kind)) {
        const bool debugMissing =
            step == "AddDebugFldInQousersTable" && !facts.FieldFound("debug", "qousers");
        plan.push_back({Item::Ensure, VersionOf(step), step});
        // Every user there before the column starts with debug on.
        if (debugMissing) logged("update qousers set debug='T'");
        return plan;
    }
    if (!MsOrMy(kind) && kind != "oracle") return plan;
    const std::string v = MsOrMy(kind) ? "varchar(" : "varchar2(";
    if (step == "AddDebugFldInQousersTable") {
        if (facts.FieldFound("debug", "qousers")) return plan;
        logged("alter table qousers add debug " + v + "1)");
        logged("update qousers set debug='T'");
    } else if (step == "AddFieldsInQoWorkflowTable") {
        const std::string cols = "appemail " + v + "1), mailcontent " + (kind == "oracle" ? "clob" : "text") +
                                 ", chkms " + v + "1), url " + v + "200), attach " + v + "75), auth " + v +
                                 "1), wf_reapproval " + v + "1)";
        logged("alter table QoWorkflow add " + (kind == "ms sql" ? cols : "(" + cols + ")"));
    } else if (step == "AlterConstraintsinQoAttachWorkflowTable") {
        logged(kind == "mysql" ? "ALTER TABLE qoattachworkflow DROP PRIMARY KEY"
                               : "ALTER TABLE qoattachworkflow DROP CONSTRAINT pk__qoattach_wkidtransid");
        logged(
            "ALTER TABLE QoAttachWorkflow ADD CONSTRAINT pk__qoattach_wkidtransid PRIMARY KEY (wkid, "
            "transid)");
    } else if (step == "AlterConnectionAndLogTable") {
        logged("alter table connections add ip " + v + "20)");
        logged("alter table zantrolog add db_conntime numeric(10)");
    } else if (step == "AddFieldsForWorkflowMail") {
        logged("alter table qoworkflow add attach " + v + "75)");
        logged("alter table qoworkflow add auth " + v + "1)");
    } else if (step == "AddZantroMobileTableChanges") {
        const std::string& p = facts.project;
        logged(MobileTable(kind, p, "QOMAUDIT", kMAudit));
        logged(MobileTable(kind, p, "QOMCONNECTIONS", kMConnections));
        logged(MobileTable(kind, p, "qomwslog", kMWsLog));
        logged(MobileTable(kind, p, "QOMTRANSCONTROL", kMTransControl));
    }
    return plan;
}

void TupdateMgr::CreateMySqlSequence() {
    // The counter is the catalogue's on every kind this program runs the step on; "oracle" and "ms sql"
    // take none here.
    if (IsEnsureKind(StepKind(true))) EnsureStep("9.7.0.0", "CreateMySqlSequence");
}

void TupdateMgr::AddDebugFldInQousersTable() {
    RunPlan(SessionStepPlan("AddDebugFldInQousersTable", StepKind(false), Facts()));
}

void TupdateMgr::AddFieldsInQoWorkflowTable() {
    RunPlan(SessionStepPlan("AddFieldsInQoWorkflowTable", StepKind(true), Facts()));
}

void TupdateMgr::AlterConstraintsinQoAttachWorkflowTable() {
    RunPlan(SessionStepPlan("AlterConstraintsinQoAttachWorkflowTable", StepKind(true), Facts()));
}

void TupdateMgr::AlterConnectionAndLogTable() {
    RunPlan(SessionStepPlan("AlterConnectionAndLogTable", StepKind(false), Facts()));
}

void TupdateMgr::AddFieldsForWorkflowMail() {
    RunPlan(SessionStepPlan("AddFieldsForWorkflowMail", StepKind(true), Facts()));
    AlterQoTasksMessage();
}

void TupdateMgr::AlterQoTasksMessage() {
    // A task's text (the form's caption, the approver's note and the request) is a long text: a task table
    // made with a bounded one gets the catalogue's. The change is one statement per column, and a table
    // that has the long text already is left alone, so a run stopped anywhere is finished by the next.
    if (!IsEnsureKind(StepKind(true))) return;
    const schemacatalog::BaselineInventory& catalogue = schemacatalog::PlatformTables();
    RunEnsurePlan([&](const schemaensure::LiveSchema& live, schemaensure::LiveSchema* made) {
        return schemaensure::EnsurePlan(
            Conn().Kind(), catalogue, schemaensure::TaggedWith("7.7.5.0", "Workflowrelated"), live,
            [](const schemacatalog::BaselineSeedRow&) { return true; }, {"qotasks"}, made);
    });
}

void TupdateMgr::AddZantroMobileTableChanges() {
    RunPlan(SessionStepPlan("AddZantroMobileTableChanges", StepKind(true), Facts()));
}
