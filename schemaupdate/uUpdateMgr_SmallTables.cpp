// The small tables and columns of 7.6.4.3 to 9.6.0.0: the error log, the saved custom views, the fill-grid
// sizes, the schema of each form's tables (a row per stored form), the user delegations, and columns of
// the session, page, user, packet and publishing tables.
//
// On "oracle" and "ms sql" the statements run as written; on "postgre" and "mysql"/"mariadb" the tables
// and columns are the catalogue's (the ensure of the step) and only the rows are written.
#include "schemaupdate/uUpdateMgr.h"

#include <string>

#include "data/drivers/DbDriver.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

namespace {

using Item = TupdateMgr::TStepItem;
using Plan = TupdateMgr::TStepPlan;

// The version of each step whose objects the ensure makes.
std::string SmallStepVersion(const std::string& step) {
    if (step == "CreateErrorLogtable") return "7.6.4.3";
    if (step == "createqocustomviews") return "7.6.4.4";
    if (step == "createfillgriddeftable") return "7.6.6.0";
    if (step == "alterconnectiontable") return "7.7.1.0";
    if (step == "createqoschematable") return "7.7.2.0";
    if (step == "update7760") return "7.7.6.0";
    if (step == "adddelegatetable") return "7.7.6.4";
    if (step == "alterqousertable") return "7.7.9.0";
    return "9.6.0.0";
}

// The statements of a step as written for `kind`.
Plan SmallStatements(const std::string& step, const std::string& kind, const std::string& owner) {
    const std::string v = TupdateMgr::Varchar(kind);
    const bool vc = v == "varchar";
    if (step == "CreateErrorLogtable")
        return {{Item::Noted,
                 "create table qoerrorlog (username " + v + "(15), eventdate " + (vc ? "datetime" : "date") +
                     ", sname " + v + "(15), actname " + v + "(15), errormsg " + v +
                     "(250), primary key (username, eventdate))",
                 ""}};
    if (step == "createqocustomviews") {
        const std::string props = kind == "ms sql" ? "varchar(MAX)" : kind == "mysql" ? "text" : "Nclob";
        return {{Item::Noted,
                 "create table qocustomviews (name " + v + "(25), caption " + v + "(25), props " + props +
                     ", blobno numeric(3), updatedon " + v + "(25), readonly " + v + "(1), updusername " + v +
                     "(25), primary key (name, blobno))",
                 ""}};
    }
    if (step == "createfillgriddeftable")
        return {{Item::Noted,
                 "create table fillgriddef (transid " + v + "(5), fg_name " + v + "(50), formsize " + v +
                     "(30), colsize " + v + "(150))",
                 ""}};
    if (step == "alterconnectiontable")
        return {{Item::Logged, "alter table " + owner + ".connections add groupno numeric(7)", ""},
                {Item::Logged, "alter table " + owner + ".connections add userroles " + v + "(250)", ""}};
    if (step == "createqoschematable")
        return {{Item::Logged,
                 "create table qoschema (transid " + v + "(5), tablename " + v + "(25), schemaname " + v +
                     "(25))",
                 ""}};
    if (step == "update7760")
        return {{Item::Logged, "alter table qopages add category " + v + "(30)", ""},
                {Item::Logged, "alter table qousers add pageaccess " + v + "(250)", ""},
                {Item::Logged, "alter table connections add pageaccess " + v + "(250)", ""}};
    if (step == "adddelegatetable")
        return {{Item::Noted,
                 vc ? "create table QoDelegateUsers (FROMUSER varchar(50), TOUSER varchar(50), FROMDATE "
                      "DATETIME, "
                      "TODATE DATETIME)"
                    : "create table QoDelegateUsers (FROMUSER VARCHAR2(50 BYTE), TOUSER VARCHAR2(50 BYTE), "
                      "FROMDATE DATE, TODATE DATE)",
                 ""}};
    if (step == "alterqousertable")
        return {{Item::Logged, "alter table qousers add isfirsttime " + v + "(1)", ""},
                {Item::Logged, "alter table qousers add webskin " + v + "(25)", ""},
                {Item::Logged, "alter table qousers add send " + v + "(1)", ""},
                {Item::Logged, "alter table qopkt add pktname " + v + "(50)", ""}};
    return {};
}

}  // namespace

TupdateMgr::TStepPlan TupdateMgr::SmallStepPlan(const std::string& step, const std::string& kind,
                                                const std::string& owner) {
    Plan plan;
    if (step == "AlterPublishPropsTable") {
        // On "postgre" and "mysql"/"mariadb" the column is the catalogue's, with its default, and the rows
        // are set in the table the ensure names; "ms sql" and "oracle" (compared as stored) run the text as
        // written, qualified by the schema owner.
        if (IsEnsureKind(kind)) {
            plan.push_back({Item::Ensure, SmallStepVersion(step), step});
            plan.push_back({Item::Failures, "UPDATE PublishProps SET UPLOADTYPE = 'FTP' ", ""});
            return plan;
        }
        if (kind != "ms sql" && kind != "oracle") return plan;
        const std::string type = kind == "oracle" ? "VARCHAR2(4)" : "VARCHAR(4)";
        plan.push_back({Item::Failures,
                        "ALTER TABLE " + owner + ".PublishProps ADD UPLOADTYPE " + type + " DEFAULT 'FTP' ",
                        ""});
        plan.push_back({Item::Failures, "UPDATE " + owner + ".PublishProps SET UPLOADTYPE = 'FTP' ", ""});
        return plan;
    }
    if (step == "createqocustomviews") plan.push_back({Item::Heading, "Creating qocustomviews table", ""});
    if (step == "createfillgriddeftable") plan.push_back({Item::Heading, "Creating FillGridDef table", ""});
    if (step == "update7760") plan.push_back({Item::Heading, "Executing upgradeQoPagesAndQoUsers", ""});
    if (step == "adddelegatetable") plan.push_back({Item::Heading, "Creating qodelegateusers table", ""});
    if (step == "alterqousertable") plan.push_back({Item::Heading, "Executing alterqousertable", ""});
    if (IsEnsureKind(kind)) {
        plan.push_back({Item::Ensure, SmallStepVersion(step), step});
        return plan;
    }
    for (const TStepItem& item : SmallStatements(step, kind, owner)) plan.push_back(item);
    return plan;
}

namespace {

std::string SchemaOwner(const TQoProvider& q) {
    return q.dbm->Connection ? q.dbm->Connection->ProjectName : std::string();
}

}  // namespace

void TupdateMgr::CreateErrorLogTable() {
    RunPlan(SmallStepPlan("CreateErrorLogtable", SessionDialect(), SchemaOwner(*qop)));
}

void TupdateMgr::CreateQoCustomViews() {
    RunPlan(SmallStepPlan("createqocustomviews", SessionDialect(), SchemaOwner(*qop)));
}

void TupdateMgr::CreateFillGridDefTable() {
    RunPlan(SmallStepPlan("createfillgriddeftable", SessionDialect(), SchemaOwner(*qop)));
}

void TupdateMgr::AlterConnectionTable() {
    RunPlan(SmallStepPlan("alterconnectiontable", SessionDialect(), SchemaOwner(*qop)));
}

void TupdateMgr::CreateQoSchemaTable() {
    const std::string owner = SchemaOwner(*qop);
    RunPlan(SmallStepPlan("createqoschematable", SessionDialect(), owner));
    // The ledger runs this entry once, so each form gets its row once.
    auto rows = Conn().QueryDirect("select name from tstructs where blobno=1 ");
    for (int64_t i = 0; i < rows->RowCount(); ++i)
        LoggedStatement("insert into qoschema(transid,schemaname) values(" +
                        platform::QuotedStr(std::string(rows->Value(i, 0))) + "," +
                        platform::QuotedStr(owner) + ")");
}

void TupdateMgr::Update7760() {
    RunPlan(SmallStepPlan("update7760", StoredKind(), SchemaOwner(*qop)));
}

void TupdateMgr::AddDelegateTable() {
    RunPlan(SmallStepPlan("adddelegatetable", SessionDialect(), SchemaOwner(*qop)));
}

void TupdateMgr::AlterQoUserTable() {
    RunPlan(SmallStepPlan("alterqousertable", StoredKind(), SchemaOwner(*qop)));
}

void TupdateMgr::AlterPublishPropsTable() {
    RunPlan(SmallStepPlan("AlterPublishPropsTable", StoredKind(), SchemaOwner(*qop)));
}
