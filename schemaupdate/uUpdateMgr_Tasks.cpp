// The steps of the later task, delegation and user columns, of the saved custom views (split per list view
// and user and re-keyed), of the record locks (qotranscontrol) and of the password policy.
//
// On "oracle" and "ms sql" the statements are the ones below; on "postgre" and "mysql"/"mariadb" the tables
// and columns are the catalogue's (ensure). Column lists go through the provider's column channel on every
// kind (zantrolog.callfinished after the ensure: the channel's date is no timestamp on PostgreSQL).
#include "schemaupdate/uUpdateMgr.h"

#include <string>
#include <vector>

#include "data/drivers/DbDriver.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "provider/uQoProvider.h"
#include "schemaupdate/StepText.h"

namespace {

using Item = TupdateMgr::TStepItem;
using Plan = TupdateMgr::TStepPlan;
using steptext::Chars;
using steptext::MsOrMy;

const char* const kCustomViewKey = "name, username, transid, blobno";
// The copy the custom views move through; tmp_qocustomviews once they are split.
const char* const kCustomViewCopy = "qocustomviews_copy";

const char* TaskStepVersion(const std::string& step) {
    if (step == "createdueactinqotasks" || step == "AddColFinalApproveInDelTasks") return "8.9.0.9";
    if (step == "alterqousers" || step == "Addleftfields") return "9.0.0.0";
    if (step == "AlterQoCustomviewsTable") return "9.2.0.0";
    return "9.3.0.0";
}

}  // namespace

TupdateMgr::TStepPlan TupdateMgr::TaskStepPlan(const std::string& step, const std::string& kind,
                                               const TStepFacts& facts) {
    Plan plan;
    const bool ensure = IsEnsureKind(kind);
    const auto ensured = [&] { plan.push_back({Item::Ensure, TaskStepVersion(step), step}); };
    const auto columns = [&](const char* table, const char* list) {
        plan.push_back({Item::Columns, table, list});
    };
    if (step == "createdueactinqotasks") {
        plan.push_back({Item::Heading, "Creating DueAct Column in qotasks table", ""});
        if (ensure) return ensured(), plan;
        plan.push_back({Item::Noted, "alter table qotasks add dueact " + steptext::Number(kind, 1), ""});
    } else if (step == "AddColFinalApproveInDelTasks") {
        // One guard: a failure skips what follows.
        plan.push_back({Item::Heading, "Creating FinalApprove Column in QoDelegatedtasks table", ""});
        if (ensure) {
            plan.push_back({Item::Heading, "Creating uroles column in QoDelegatedtasks table", ""});
            return ensured(), plan;
        }
        plan.push_back(
            {Item::Stopping, "alter table qodelegatedtasks add finalapprove " + Chars(kind, 1), ""});
        plan.push_back({Item::Heading, "Creating uroles column in QoDelegatedtasks table", ""});
        plan.push_back({Item::Stopping, "alter table qodelegatedtasks add uroles " + Chars(kind, 100), ""});
    } else if (step == "alterqousers") {
        // The column lists make the catalogue's types on every kind; the ensure then finds them.
        columns(
            "qousers",
            "IMPORTSTRUCT,c,1,0;LANGUAGE_ACCESS,c,1,0;LANGUAGE,c,25,0;EXPORTSTRUCT,c,1,0;ZANTROMANAGER,c,1,0;"
            "PWD,c,1,0;ACCESSCODE,c,25,0");
        if (ensure) ensured();
    } else if (step == "Addleftfields") {
        columns("lviews", "transid,c,5,0");
        columns("qotasks", "dueact,n,1,0");
        columns("qotasks", "active,c,1,0");
        columns("qodelegatedtasks", "uroles,c,50,0;finalapprove,c,1,0");
        if (ensure) ensured();
    } else if (step == "createqotranscontroltable") {
        if (ensure) {
            ensured();
        } else if (!facts.Found("qotranscontrol")) {
            if (kind == "oracle")
                plan.push_back(
                    {Item::Noted,
                     "create table QoTransControl(username varchar2(50),transid varchar2(5),sessionid "
                     "varchar2(64),recordid number(16),loadedon date)",
                     ""});
            else if (MsOrMy(kind))
                plan.push_back(
                    {Item::Noted,
                     "create table QoTransControl(username varchar(50),transid varchar(5),sessionid "
                     "varchar(64),recordid numeric(16),loadedon datetime)",
                     ""});
        }
        for (const TStepItem& item : TaskStepPlan("CreateQoUsersPwdPolicyTable", kind, facts))
            plan.push_back(item);
        columns("zantrolog", "callfinished,d,0,0");
    } else if (step == "CreateQoUsersPwdPolicyTable" && !ensure) {
        // No existence test; on the ensure kinds the table is createqotranscontroltable's.
        const std::string prev = kind == "ms sql" ? "varchar(max)" : kind == "mysql" ? "text" : "";
        plan.push_back({Item::Logged,
                        prev.empty()
                            ? "create table qouserspwdpolicy(username varchar2(50), pwdchangedate date, "
                              "pwdchange varchar2(1), prevpwds Nclob,primary key(username))"
                            : "create table qouserspwdpolicy(username varchar(50), pwdchangedate "
                              "datetime, pwdchange varchar(1), prevpwds " +
                                  prev + ",primary key(username))",
                        ""});
    }
    return plan;
}

void TupdateMgr::CreateDueActInQoTasks() {
    RunPlan(TaskStepPlan("createdueactinqotasks", StepKind(false), Facts()));
}

void TupdateMgr::AddColFinalApproveInDelTasks() {
    RunPlan(TaskStepPlan("AddColFinalApproveInDelTasks", StepKind(false), Facts()));
}

void TupdateMgr::AlterQoUsers() {
    RunPlan(TaskStepPlan("alterqousers", StepKind(false), Facts()));
}

void TupdateMgr::AddLeftFields() {
    RunPlan(TaskStepPlan("Addleftfields", StepKind(false), Facts()));
}

void TupdateMgr::CreateQoTransControlTable() {
    RunPlan(TaskStepPlan("createqotranscontroltable", platform::LowerCase(StepKind(true)), Facts()));
}

void TupdateMgr::CreateQoUsersPwdPolicyTable() {
    RunPlan(TaskStepPlan("CreateQoUsersPwdPolicyTable", platform::LowerCase(StepKind(true)), Facts()));
}

// ---- the custom views

std::string TupdateMgr::CustomViewBackupName(double now) {
    return "tmp_qocustomviews_" + platform::FormatDateTime("yymmddhhnnss", now);
}

TupdateMgr::TStepPlan TupdateMgr::CustomViewCopyPlan(const std::string& kind) {
    return {{Item::Run,
             kind == "ms sql"
                 ? std::string("select * into ") + kCustomViewCopy + " from qocustomviews"
                 : std::string("create table ") + kCustomViewCopy + " as select * from qocustomviews",
             ""}};
}

TupdateMgr::TStepPlan TupdateMgr::CustomViewBackupPlan(const std::string& kind, const std::string& kept) {
    const std::string copy = kCustomViewCopy;
    if (kind == "mysql" || kind == "mariadb")
        return {{Item::Run,
                 "rename table " + (kept.empty() ? "" : "tmp_qocustomviews to " + kept + ", ") + copy +
                     " to tmp_qocustomviews",
                 ""}};
    Plan plan;
    const auto rename = [&](const std::string& from, const std::string& to) {
        plan.push_back({Item::Run,
                        kind == "ms sql" ? "exec sp_rename '" + from + "', '" + to + "'"
                                         : "alter table " + from + " rename to " + to,
                        ""});
    };
    if (!kept.empty()) rename("tmp_qocustomviews", kept);
    rename(copy, "tmp_qocustomviews");
    return plan;
}

TupdateMgr::TStepPlan TupdateMgr::CustomViewKeyPlan(const std::string& kind, const std::string& found) {
    const std::string add = std::string(" primary key (") + kCustomViewKey + ")";
    if (kind == "ms sql") {
        Plan plan;
        if (!found.empty())
            plan.push_back({Item::Noted, "alter table qocustomviews drop constraint " + found, ""});
        plan.push_back(
            {Item::Noted,
             "alter table qocustomviews add constraint " + (found.empty() ? "pk_qocustomviews" : found) + add,
             ""});
        return plan;
    }
    return {{Item::Noted, "alter table qocustomviews drop primary key", ""},
            {Item::Noted, "alter table qocustomviews add constraint PK_QOCUSTOMVIEWS_00001" + add, ""}};
}

void TupdateMgr::KeepViewsOf(platform::TXMLDocument& document, const std::string& lview) {
    if (document.IsEmpty()) return;
    platform::TXMLNode root = document.DocumentElement();
    const std::vector<platform::TXMLNode> views = root.ChildElements();
    for (size_t i = views.size(); i-- > 0;) {
        const platform::TXMLNode cond = views[i].FindNode("cond");
        if (platform::LowerCase(cond ? cond.Attribute("name") : std::string()) != platform::LowerCase(lview))
            root.RemoveChild(views[i]);
    }
}

namespace {

// The primary key of qocustomviews on PostgreSQL or MariaDB: its name and columns in order (none: empty).
std::pair<std::string, std::string> CustomViewKey(db::IDbConnection& c) {
    const std::string here = c.Kind() == "postgre" ? "current_schema()" : "database()";
    auto r = c.QueryDirect(
        "select tc.constraint_name, lower(k.column_name) from information_schema.table_constraints tc join "
        "information_schema.key_column_usage k on k.constraint_name = tc.constraint_name and k.table_schema "
        "= "
        "tc.table_schema and k.table_name = tc.table_name where tc.constraint_type = 'PRIMARY KEY' and "
        "tc.table_schema = " +
        here + " and lower(tc.table_name) = 'qocustomviews' order by k.ordinal_position");
    std::string name, columns;
    for (int64_t i = 0; i < r->RowCount(); ++i) {
        name = std::string(r->Value(i, 0));
        columns += (columns.empty() ? "" : ", ") + std::string(r->Value(i, 1));
    }
    return {name, columns};
}

int64_t RowTotal(db::IDbConnection& c, const std::string& table) {
    auto r = c.QueryDirect("select count(*) from " + table);
    return std::stoll(std::string(r->Value(0, 0)));
}

}  // namespace

void TupdateMgr::AlterQoCustomviewsTable() {
    const std::string kind = platform::LowerCase(StepKind(true));
    const bool ensure = IsEnsureKind(kind);
    db::IDbConnection& c = Conn();
    // The views move through the copy: it is made and counted while qocustomviews still holds the rows in
    // the old layout, the rows go, the key columns and the key come, the views are split from the copy, and
    // only then does the copy become tmp_qocustomviews (an earlier back-up kept under the run's date and
    // time). A run that finds the copy goes on from it: while qocustomviews still holds rows in the old
    // layout the copy may be unfinished and is made again; once they are gone it holds them.
    const bool old = qop->TableFound("qocustomviews") && (!qop->FieldFound("transid", "qocustomviews") ||
                                                          !qop->FieldFound("username", "qocustomviews"));
    bool copied = qop->TableFound(kCustomViewCopy);
    if (old) {
        const int64_t rows = RowTotal(c, "qocustomviews");
        if (copied && rows > 0) {
            RunStatement(std::string("drop table ") + kCustomViewCopy);
            copied = false;
        }
        if (!copied) {
            RunPlan(CustomViewCopyPlan(kind));
            if (OnCustomViewsCopied) OnCustomViewsCopied();
            const int64_t held = RowTotal(c, kCustomViewCopy);
            if (held != rows)
                throw platform::Exception("The copy of qocustomviews holds " + std::to_string(held) + " of " +
                                          std::to_string(rows) + " rows");
            copied = true;
        }
        if (rows > 0) RunStatement("delete from qocustomviews");
    }
    if (copied) {
        if (ensure) {
            EnsureStep(TaskStepVersion("AlterQoCustomviewsTable"), "AlterQoCustomviewsTable");
            // A key of other columns (a table made by release scripts) is replaced in one statement.
            const auto [name, columns] = CustomViewKey(c);
            if (!columns.empty() && columns != kCustomViewKey) {
                qosql::CheckIdentifier(name);
                RunStatement(
                    std::string("alter table qocustomviews ") +
                    (kind == "postgre" ? "drop constraint " + name : std::string("drop primary key")) +
                    ", add primary key (" + kCustomViewKey + ")");
            }
        } else {
            AddMissingColumns("qocustomviews", {"transid,c,30,0", "username,c,30,0"});
            std::string found;
            if (kind == "ms sql") {
                auto r = c.QueryDirect(
                    "SELECT OBJECT_NAME(OBJECT_ID) AS NameofConstraint FROM sys.objects WHERE type_desc LIKE "
                    "'PRIMARY_KEY%' and lower(OBJECT_NAME(parent_object_id)) = 'qocustomviews'");
                if (r->RowCount() > 0) found = CellText(*r, 0, 0);
                if (!found.empty()) qosql::CheckIdentifier(found);
            }
            RunPlan(CustomViewKeyPlan(kind, found));
        }
    }
    // A run that goes on from the copy after the old rows went finds in qocustomviews only views an earlier
    // run split from it, some perhaps half-written: they go, so that every view is written anew as by a run
    // that was never stopped (a view written over an existing row would keep that row's stamps).
    if (copied && !old && RowTotal(c, "qocustomviews") > 0) RunStatement("delete from qocustomviews");
    // The saved views of each list view (not those of user "all"), from the copy of its form's document.
    auto lviews = c.QueryDirect("select name, username, transid from lviews where lower(username) <> 'all'");
    if (!copied) return;
    for (int64_t r = 0; r < lviews->RowCount(); ++r) {
        const std::string name = CellText(*lviews, r, 0), user = CellText(*lviews, r, 1),
                          transid = platform::Trim(CellText(*lviews, r, 2));
        if (transid.empty()) continue;
        try {
            platform::TXMLDocument doc = qop->GetStructure(kCustomViewCopy, "l" + transid, "l" + transid, "");
            KeepViewsOf(doc, name);
            qop->SetStructure("qocustomviews", name, name, user, transid, "", doc, false);
        } catch (const std::exception& e) {
            Trace(e.what());
        }
    }
    const std::string kept =
        qop->TableFound("tmp_qocustomviews") ? CustomViewBackupName(qop->dbm->GetServerDateTime()) : "";
    RunPlan(CustomViewBackupPlan(kind, kept));
}
