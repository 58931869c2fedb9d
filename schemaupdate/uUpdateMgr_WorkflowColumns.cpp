// The steps that bring the approval workflow's tables up to date: the due date, level and reporting user of
// qotasks, the user fields the workflow routes on (qotempuserfields), the delegation table, the workflow
// flags of users and forms, the cancel and edit flags of QoAttachWorkflow, and the workflow columns of every
// form's primary table.
//
// On "oracle" and "ms sql" the statements are the ones below; on "postgre" and "mysql"/"mariadb" the tables
// and columns are the catalogue's (ensure) and only the rows are written. The forms' own tables are not in
// the catalogue: their columns go through the provider's column channel on every kind.
#include "schemaupdate/uUpdateMgr.h"

#include <memory>
#include <string>
#include <vector>

#include "data/drivers/DbDriver.h"
#include "models/uStructDef.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "schemaupdate/StepText.h"

namespace {

using Item = TupdateMgr::TStepItem;
using Plan = TupdateMgr::TStepPlan;
using steptext::Chars;
using steptext::MsOrMy;

// One workflow column of a form's primary table.
struct TFormColumn {
    const char* name;
    const char* type;
    int width;
};

}  // namespace

std::string TupdateMgr::StepKind(bool stored) const {
    const std::string lower = StoredKindLower();
    if (IsEnsureKind(lower)) return lower;
    return stored ? StoredKind() : SessionDialect();
}

TupdateMgr::TStepFacts TupdateMgr::Facts() {
    TStepFacts f;
    f.found = [this](const std::string& table) { return qop->TableFound(table); };
    f.project = qop->dbm->Connection ? qop->dbm->Connection->ProjectName : std::string();
    f.sqllower = qop->dbm->gf->SQLLower;
    f.field = [this](const std::string& column, const std::string& table) {
        return qop->FieldFound(column, table);
    };
    return f;
}

std::string TupdateMgr::UserFieldUpdate(const std::string& fldname, int width, int ordno) {
    return "update qotempuserfields set fldtype = 'C', fldwidth=" + std::to_string(width) +
           ", fldordno=" + std::to_string(ordno) + " where fldname = " + platform::QuotedStr(fldname);
}

TupdateMgr::TStepPlan TupdateMgr::WorkflowColumnStepPlan(const std::string& step, const std::string& kind,
                                                         const TStepFacts& facts) {
    Plan plan;
    const bool ensure = IsEnsureKind(kind);
    if (step == "update7763") {
        plan.push_back({Item::Heading, "Executing upgradeQoTasks", ""});
        if (ensure)
            plan.push_back({Item::Ensure, "7.7.6.4", step});
        else
            plan.push_back(
                {Item::Silent,
                 std::string("alter table qotasks add dueby ") + (MsOrMy(kind) ? "datetime" : "date"), ""});
    } else if (step == "updateforaddfields") {
        plan.push_back({Item::Heading, "Executing upgradeForAddFields", ""});
        if (ensure) {
            plan.push_back({Item::Ensure, "7.7.6.4", step});
            plan.push_back({Item::Run, "update qousers set workflow = build", ""});
            return plan;
        }
        if (facts.Found("qotempuserfields")) {
            plan.push_back({Item::Logged, "alter table qotempuserfields add fldtype " + Chars(kind, 1), ""});
            plan.push_back({Item::Logged, "alter table qotempuserfields add fldwidth numeric(5,0)", ""});
            plan.push_back({Item::Logged, "alter table qotempuserfields add fldordno numeric(5,0)", ""});
        } else {
            plan.push_back({Item::Logged,
                            "create table qotempuserfields (fldname " + Chars(kind, 50) + ",fldtype " +
                                Chars(kind, 1) + ",fldwidth numeric(5,0),fldordno numeric(5,0))",
                            ""});
        }
        plan.push_back({Item::Logged, "alter table qousers add workflow " + Chars(kind, 1), ""});
        plan.push_back({Item::Logged, "update qousers set workflow = build", ""});
        plan.push_back({Item::Logged, "alter table tstructs add workflow " + Chars(kind, 1), ""});
    } else if (step == "adddelegatedtaskstable") {
        plan.push_back({Item::Heading, "Creating qodelegatedtasks table", ""});
        if (ensure)
            plan.push_back({Item::Ensure, "7.7.6.7", step});
        else if (MsOrMy(kind))
            plan.push_back({Item::Noted,
                            "create table qoDelegatedTasks (fromuser varchar(30),sname varchar(5), recordid "
                            "numeric(16),Delegated varchar(1),del_user varchar(30))",
                            ""});
        else
            plan.push_back(
                {Item::Noted,
                 "create table qoDelegatedTasks (fromuser varchar2(30),sname varchar2(5), recordid "
                 "numeric(16,0),Delegated varchar2(1),del_user varchar2(30))",
                 ""});
    } else if (step == "alterqotaskstable") {
        plan.push_back({Item::Heading, "Executing alterqotaskstable", ""});
        if (ensure)
            plan.push_back({Item::Ensure, "7.7.6.7", step});
        else
            plan.push_back({Item::Logged, "alter table qotasks add app_level numeric(3)", ""});
    } else if (step == "CreateReportingTo") {
        plan.push_back({Item::Heading, "Creating Reportingto field in qotasks table", ""});
        if (ensure)
            plan.push_back({Item::Ensure, "7.7.7.1", step});
        else
            plan.push_back({Item::Noted, "alter table qotasks add reportingto " + Chars(kind, 30), ""});
    } else if (step == "AlterAttachWorkflowTbl") {
        plan.push_back({Item::Heading, "Altering qoattachworkflow table", ""});
        if (ensure) {
            plan.push_back({Item::Ensure, "8.6.8.4", step});
        } else {
            plan.push_back({Item::Noted, "alter table QoAttachWorkflow add wf_Cancel " + Chars(kind, 1), ""});
            plan.push_back({Item::Noted, "alter table QoAttachWorkflow add wf_Edit " + Chars(kind, 1), ""});
            plan.push_back({Item::Noted, "alter table QoAttachWorkflow add subtype " + Chars(kind, 50), ""});
        }
    } else if (step == "createappslevelcolumn") {
        // What follows the forms: qoconstraints when it is missing.
        if (ensure)
            plan.push_back({Item::Ensure, "7.8.1.5", "createqoconstraints"});
        else if (!facts.Found("qoconstraints"))
            plan.push_back({Item::Noted,
                            "create table qoconstraints (constraint_name " + Chars(kind, 30) + ", msg " +
                                Chars(kind, 200) + ")",
                            ""});
    }
    return plan;
}

void TupdateMgr::Update7763() {
    RunPlan(WorkflowColumnStepPlan("update7763", StepKind(true), Facts()));
}

void TupdateMgr::UpdateForAddFields() {
    const std::string kind = StepKind(false);
    const TStepFacts facts = Facts();
    const bool existed = facts.Found("qotempuserfields");
    TStepPlan plan = WorkflowColumnStepPlan("updateforaddfields", kind, facts);
    if (existed) {
        // One update per user field named after a column of qousers, numbered in row order.
        try {
            db::IDbConnection& c = Conn();
            auto users = c.QueryDirect("select * from qousers where 1=2");
            auto fields = c.QueryDirect("select fldname from qotempuserfields");
            int n = 1;
            for (int64_t r = 0; r < fields->RowCount(); ++r) {
                const std::string name = fields->IsNull(r, 0) ? "" : std::string(fields->Value(r, 0));
                const int col = users->FindColumn(name);
                if (name.empty() || col < 0) continue;
                const db::Column& info = users->ColumnAt(col);
                plan.push_back({IsEnsureKind(kind) ? TStepItem::Run : TStepItem::Logged,
                                UserFieldUpdate(name, info.size, n), ""});
                ++n;
            }
        } catch (const db::DbError& e) {
            Trace(e.what());
            return;
        }
    }
    RunPlan(plan);
}

void TupdateMgr::AddDelegatedTasksTable() {
    RunPlan(WorkflowColumnStepPlan("adddelegatedtaskstable", StepKind(false), Facts()));
}

void TupdateMgr::AlterQoTasksTable() {
    RunPlan(WorkflowColumnStepPlan("alterqotaskstable", StepKind(false), Facts()));
}

void TupdateMgr::CreateReportingTo() {
    RunPlan(WorkflowColumnStepPlan("CreateReportingTo", StepKind(false), Facts()));
}

void TupdateMgr::AlterAttachWorkflowTbl() {
    RunPlan(WorkflowColumnStepPlan("AlterAttachWorkflowTbl", StepKind(false), Facts()));
}

namespace {

// Adds each of `columns` that the primary table of every form lacks, through the provider's column channel.
// A form whose model or table cannot be read, or whose table or schema is no name, is traced and skipped, and
// so is a form whose table is missing.
void AddFormColumns(TupdateMgr& m, TQoProvider& q, const std::vector<TFormColumn>& columns,
                    const std::function<void(const std::string&)>& trace) {
    auto forms =
        q.dbm->Connection->DriverConnection()->QueryDirect("select name from tstructs where blobno = 1");
    for (int64_t r = 0; r < forms->RowCount(); ++r) {
        const std::string name = platform::Trim(std::string(forms->Value(r, 0)));
        try {
            TStructDef model(q, name, "", "");
            std::string table = model.PrimaryTable;
            if (m.pb) m.pb();
            qosql::CheckIdentifier(table);
            if (!model.SchemaName.empty()) {
                qosql::CheckIdentifier(model.SchemaName);
                table = model.SchemaName + "." + table;
            }
            if (!q.TableFound(table)) {
                trace("The table " + table + " of " + name + " is missing");
                continue;
            }
            auto probe =
                q.dbm->Connection->DriverConnection()->QueryDirect("select * from " + table + " where 1=2");
            for (const TFormColumn& c : columns)
                if (probe->FindColumn(c.name) < 0) q.CreateField(table, c.name, c.type, c.width, 0);
        } catch (const std::exception& e) {
            trace(std::string(e.what()) + " transid :" + name);
            q.dbm->gf->DoDebug->Log(std::string(e.what()) + " transid :" + name);
        }
    }
}

}  // namespace

void TupdateMgr::CreateAppsLevelColumn() {
    AddFormColumns(*this, *qop,
                   {{"Wkid", "c", 15},
                    {"App_level", "n", 3},
                    {"App_desc", "n", 1},
                    {"app_slevel", "n", 3},
                    {"cancelremarks", "c", 150}},
                   [this](const std::string& text) { Trace(text); });
    RunPlan(WorkflowColumnStepPlan("createappslevelcolumn", StepKind(false), Facts()));
}

void TupdateMgr::CreateWFRolesColumn() {
    // The look-up ignores letter case: a table with WFRoles in any case is left alone.
    AddFormColumns(*this, *qop, {{"wfroles", "c", 250}}, [this](const std::string& text) { Trace(text); });
}
