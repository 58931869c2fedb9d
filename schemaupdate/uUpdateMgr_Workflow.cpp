// The workflow, message and user-profile steps (7.7.5.0 to 8.1.1.0): the workflow definition, attachment
// and task tables with the user-level groups filled from the users, the workflow condition moved into a
// long-text column, the internal message tables and the user-profile tables.
//
// On "oracle" and "ms sql" the statements run as written; on "postgre" and "mysql"/"mariadb" the tables
// and columns are the catalogue's (the ensure of the step) and only the rows are written.
#include "schemaupdate/uUpdateMgr.h"

#include <memory>
#include <string>
#include <vector>

#include "data/drivers/DbDriver.h"
#include "platform/DateTime.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

namespace {

using Item = TupdateMgr::TStepItem;
using Plan = TupdateMgr::TStepPlan;

// The Workflowrelated statements before the rows: the MS SQL texts on "ms sql" and "mysql", the Oracle
// texts on every other kind.
Plan WorkflowTables(const std::string& kind) {
    // The match is exact and lower case: a kind spelled any other way gets the Oracle types.
    const bool ms = kind == "ms sql" || kind == "mysql";
    const std::string v = ms ? "varchar" : "varchar2", n = ms ? "numeric" : "number";
    const std::string memo = ms ? "varchar(MAX)" : "Nclob", date = ms ? "datetime" : "date";
    // appvars has its own type because memo knows only two cases: on "mysql" memo is varchar(MAX)
    // while appvars becomes Text. On "ms sql" and on the Oracle side both come out the same.
    const std::string appvars = kind == "ms sql" ? "varchar(MAX)" : kind == "mysql" ? "Text" : "Nclob";
    // Shared by QoWorkflow and QoAttachWorkflow, so a change here alters both tables. It has no
    // comma at either end; each statement supplies its own around it.
    const std::string audit = "updatedon " + v + "(25), readonly " + v + "(1), updusername " + v + "(25)";
    // The list is in running order. qouserlevelgroups has to be in it, since the delete and the
    // inserts that follow these items work on that table.
    return {
        {Item::Noted,
         "create table QoWorkflow (name " + v + "(10), caption " + v + "(25), rname " + v + "(15), props " +
             memo + ", blobno " + n + "(3), " + audit + ", wno " + n + "(4), primary key (name))",
         ""},
        {Item::Noted,
         "create table QoAttachWorkflow (wkid " + v + "(15), transid " + v + "(5), condition " + memo +
             ", condtext " + memo + ", blobno " + n + "(3), " + audit + ", primary key (wkid, transid))",
         ""},
        {Item::Noted, "alter table Qousers add ReportingTo " + v + "(30)", ""},
        {Item::Noted,
         "create table Qotasks (Fromwhom " + v + "(30), Towhom " + v + "(30), sname " + v +
             "(10), recordid " + n + "(16), status " + n + "(2), upddatetime " + v + "(30), message " + memo +
             ")",
         ""},
        {Item::Noted, "alter table qousergroups add roletype " + v + "(30)", ""},
        {Item::Noted,
         ms ? "alter table connections alter column usergroup varchar(250)"
            : "alter table connections modify usergroup varchar2(250)",
         ""},
        {Item::Noted, "alter table connections add appvars " + appvars, ""},
        {Item::Noted,
         "create table qouserlevelgroups (username " + v + "(30), usergroup " + v + "(30), startdate " +
             date + ", enddate " + date + ")",
         ""},
    };
}

// Builds the create statement for one message table. The name goes into the SQL unquoted, so it
// must be a plain identifier; the callers pass literals.
std::string MessageTable(const std::string& name, bool oracle) {
    // Here only Oracle gets Oracle types and everything else falls to NUMERIC and VARCHAR, the
    // reverse of the default in WorkflowTables.
    const std::string n = oracle ? "NUMBER" : "NUMERIC", v = oracle ? "VARCHAR2" : "VARCHAR";
    return "create table " + name + " (MSGID " + n + "(15), GROUPID " + n + "(15), FROMWHOM " + v +
           "(30), TOWHOM " + v + "(30), FROMSTATUS " + n + "(2), TOSTATUS " + n + "(2), UPDDATETIME " + v +
           "(30), READSTATUS " + n + "(2), MESSAGE " + v + "(4000), TOWHOMS " + v + "(3000))";
}

}  // namespace

// Turns a step name and a database kind into an ordered list of items without running any of them;
// the step methods below hand the list to RunPlan. Step names are compared exactly, and an unknown
// one gives an empty plan, without even a heading. In a Noted item the second field is the SQL; in
// an Ensure item it is the version, and the third field names the step.
TupdateMgr::TStepPlan TupdateMgr::WorkflowStepPlan(const std::string& step, const std::string& kind) {
    const bool ensure = IsEnsureKind(kind), oracle = kind == "oracle";
    Plan plan;
    if (step == "Workflowrelated") {
        plan.push_back({Item::Heading, "Creating work flow related", ""});
        if (ensure)
            plan.push_back({Item::Ensure, "7.7.5.0", step});
        else
            for (const TStepItem& item : WorkflowTables(kind)) plan.push_back(item);
        // Stands outside the branch, so it follows the table's creation on every kind.
        // WorkflowRelated appends its inserts after it, which keeps a repeated run from doubling
        // the rows.
        plan.push_back({Item::Noted, "delete from qouserlevelgroups", ""});
    } else if (step == "updateqoattachworkflow") {
        plan.push_back({Item::Heading, "updating qoattachworkflow table", ""});
        // The column has to come before the update that fills it. That update has no where clause,
        // so running the step again overwrites wf_condition in every row with the old column's
        // content.
        if (ensure)
            plan.push_back({Item::Ensure, "8.0.0.0", step});
        else
            plan.push_back({Item::Noted,
                            std::string("alter table qoattachworkflow add wf_condition ") +
                                (oracle ? "Nclob" : "varchar(MAX)"),
                            ""});
        // condition is a reserved word of MySQL.
        plan.push_back({Item::Noted,
                        ensure && platform::LowerCase(kind) != "postgre"
                            ? "update qoattachworkflow set wf_condition = `condition`"
                            : "update qoattachworkflow set wf_condition = condition",
                        ""});
    } else if (step == "createqomessagetable") {
        plan.push_back({Item::Heading, "Creating qomessage table", ""});
        if (ensure) {
            plan.push_back({Item::Ensure, "8.1.0.1", step});
        } else {
            // The table and its archive come from the same builder, so their columns stay
            // identical.
            plan.push_back({Item::Noted, MessageTable("QOMESSAGE", oracle), ""});
            plan.push_back({Item::Noted, MessageTable("QOMESSAGE_ARCHIVE", oracle), ""});
        }
    } else if (step == "createuserprofiletables") {
        plan.push_back({Item::Heading, "Creating User Profile  tables", ""});
        if (ensure) {
            plan.push_back({Item::Ensure, "8.1.1.0", step});
        } else if (oracle) {
            // username is 50 wide in both profile tables, against 30 in qouserlevelgroups.
            plan.push_back(
                {Item::Noted,
                 "create table qouserprofile (username varchar2(50), userprofile Nclob, blobno number(3))",
                 ""});
            plan.push_back({Item::Noted,
                            "create table qouserprofileimage (username varchar2(50), userimage blob, blobno "
                            "number(3))",
                            ""});
        } else {
            plan.push_back(
                {Item::Noted,
                 "create table qouserprofile (username varchar(50), userprofile longtext, blobno numeric(3))",
                 ""});
            plan.push_back({Item::Noted,
                            "create table qouserprofileimage (username varchar(50), userimage blob, blobno "
                            "numeric(3))",
                            ""});
        }
    }
    return plan;
}

// Refills qouserlevelgroups with one row per row of Qousers. The users are read and all inserts
// built before the plan runs, so a failed read leaves the existing rows undeleted.
void TupdateMgr::WorkflowRelated() {
    const std::string kind = SessionDialect();
    std::unique_ptr<db::IDbResult> users;
    // Filled inside the try but used after it; a failure halfway returns, so a partial list is
    // never run.
    std::vector<std::string> inserts;
    try {
        // Selecting every column lets a missing username or usergroup show up as a negative index
        // below instead of failing the query.
        users = Conn().QueryDirect("select * from Qousers");
        const int user = users->FindColumn("username"), group = users->FindColumn("usergroup");
        // Read once before the loop, so all rows of a run share the same startdate.
        const double now = qop->dbm->GetServerDateTime();
        // PostgreSQL reads the day-first text of the other kinds as month first: it gets ISO text.
        const std::string start = platform::LowerCase(StoredKind()) == "postgre"
                                      ? platform::FormatDateTime("yyyy-mm-dd hh:nn:ss", now)
                                      : qop->dbm->gf->ConvertToDBDateTime(StoredKind(), now);
        // A null value or a missing column becomes an empty string, so the user still gets a row;
        // Oracle stores the resulting '' as null.
        const auto text = [&](int64_t row, int col) {
            return col < 0 || users->IsNull(row, col) ? std::string() : std::string(users->Value(row, col));
        };
        // User ann in group sales gives values('ann','sales',start). enddate is not named and so
        // stays null.
        for (int64_t i = 0; i < users->RowCount(); ++i)
            inserts.push_back("insert into qouserlevelgroups(username,usergroup,startdate) values(" +
                              platform::QuotedStr(text(i, user)) + "," + platform::QuotedStr(text(i, group)) +
                              "," + platform::QuotedStr(start) + ")");
    } catch (const std::exception& e) {
        // Without the users the step ends before any statement.
        Trace(e.what());
        return;
    }
    // With three users, an ensure kind runs 6 items (heading, ensure, delete, three inserts) and
    // the others 13, as eight table statements replace the ensure.
    TStepPlan plan = WorkflowStepPlan("Workflowrelated", kind);
    for (const std::string& sql : inserts) plan.push_back({TStepItem::Noted, sql, ""});
    RunPlan(plan);
}

// Needs qoattachworkflow with its condition column, which the Workflowrelated step sets up, so it
// has to run after that one.
void TupdateMgr::UpdateQoAttachWorkflow() {
    RunPlan(WorkflowStepPlan("updateqoattachworkflow", SessionDialect()));
}

void TupdateMgr::CreateQoMessageTable() {
    RunPlan(WorkflowStepPlan("createqomessagetable", SessionDialect()));
}

void TupdateMgr::CreateUserProfileTables() {
    RunPlan(WorkflowStepPlan("createuserprofiletables", SessionDialect()));
}
