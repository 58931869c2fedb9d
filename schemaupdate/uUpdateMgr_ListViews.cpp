// The steps of 7.4.4.8 to 7.6.1.14: the form-size table, the per-user list views with the relation,
// language, calendar and user-access tables (the early role table retired, the admin user put into the
// default group, the inbox, the definition upgrade and the image conversion run), the image and type
// columns of the tree views, the relation type and sequence digits, the scheduler and the graph tables.
//
// On "oracle" and "ms sql" the statements run as written; on "postgre" and "mysql"/"mariadb" the tables
// and columns are the catalogue's (the ensure of the step) and only the rows are written.
#include <string>
#include <vector>

#include "data/drivers/DbDriver.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "schemaupdate/uUpdateMgr.h"

namespace {

using Item = TupdateMgr::TStepItem;
using Plan = TupdateMgr::TStepPlan;

// The tables createlviewtable makes when they are missing, in order, with their statements.
const std::vector<std::pair<std::string, std::string>>& ListViewTables() {
    // Built once, on the first call, and shared by reference afterwards. The first text of each
    // pair is what CreatelViewTable looks up to decide whether to run the second, so it must equal
    // the table name inside the statement. A pair added here reaches both the plan and the step,
    // but not the ensure kinds, which do not read this list.
    static const std::vector<std::pair<std::string, std::string>> tables = {
        {"lviews",
         "create table lviews (name varchar2(15), caption varchar2(50), username varchar2(30), props Nclob, "
         "blobno numeric(3), updatedon varchar2(25), readonly varchar2(1), updusername varchar2(25), primary "
         "key (name, username, blobno))"},
        {"qorelations",
         "create table qorelations (mstruct varchar2(5), dstruct varchar2(5), mfield varchar2(50), dfield "
         "varchar2(50), skey varchar2(1))"},
        {"qolanguage",
         "create table qolanguage (lngname VARCHAR2(25), sname VARCHAR2(15), fontname VARCHAR2(30), fontsize "
         "number(3), compname VARCHAR2(30), compcaption VARCHAR2(50), comphint VARCHAR2(25), primary key "
         "(sname, lngname, compname))"},
        {"qopdflanguage",
         "create table qopdflanguage (lngname VARCHAR2(25), sname VARCHAR2(15), fontname VARCHAR2(30), "
         "fontsize number(3), compname VARCHAR2(30), compcaption VARCHAR2(100), comphint VARCHAR2(1), "
         "primary key (sname, lngname, compname))"},
        {"qopcal",
         "create table qopcal (QOPCALID NUMBER(38), SORVODOC CHAR(1), APPROVAL NUMBER(38), APPROVALSTATUS "
         "CHAR(1), MAXAPPROVED NUMBER(2), CANCEL CHAR(1), SOURCEID NUMBER(38), MAPNAME VARCHAR2(20), STDATE "
         "DATE, STTIME VARCHAR2(10), ENDDATE DATE, ENDTIME VARCHAR2(10), TASK VARCHAR2(80), RECORDID "
         "NUMBER(15), ACTIVE VARCHAR2(10), STATUS VARCHAR2(20), INV VARCHAR2(20), TRANSID VARCHAR2(5), "
         "UNAMEID NUMBER(15), PAGENAME VARCHAR2(30))"},
        {"qouseraccess",
         "create table qouseraccess (rname VARCHAR2(20), sname VARCHAR2(15), stype VARCHAR2(1), props Nclob, "
         "blobno numeric(3), updatedon varchar(25), primary key (rname, stype, sname))"},
    };
    return tables;
}

// Used on ensure kinds as well, since it changes a row and not a table. Without a user named admin
// it matches nothing and changes nothing.
constexpr const char* kAdminGroup =
    "UPDATE qousers set usergroup = 'default',groupno=1 where username='admin'";
constexpr const char* kPrefixField = "ALTER TABLE SEQUENCE ADD (PREFIXFIELD VARCHAR2(30))";

// The scheduler table in the form of "ms sql", "mysql" or any other kind.
std::string SchedulerTable(const std::string& kind) {
    // The kind is compared exactly, and any text other than these two falls through to Oracle's
    // types. For "ms sql" the columns start as NAME VARCHAR(15) and PROPS VARCHAR(MAX), with
    // BLOBNO NUMERIC(3); for "oracle" they are VARCHAR2(15), NCLOB and NUMBER(3).
    const bool ms = kind == "ms sql", my = kind == "mysql";
    const std::string v = ms || my ? "VARCHAR" : "VARCHAR2", n = ms || my ? "NUMERIC" : "NUMBER";
    const std::string props = ms ? "VARCHAR(MAX)" : my ? "TEXT" : "NCLOB";
    return "CREATE TABLE qoscheduler (NAME " + v + "(15), CAPTION " + v + "(50), PROPS " + props +
           ", BLOBNO " + n + "(3), UPDUSERNAME " + v + "(25), MWD " + n + "(1), DYS " + v +
           "(100), SCHEDULE " + v + "(15), TIME " + v + "(15), UPDATEDON " + v + "(25), READONLY " + v +
           "(1))";
}

// The graph-settings table: VARCHAR2 and NUMBER on Oracle, VARCHAR and NUMERIC on every other kind.
std::string GraphSettingTable(bool oracle) {
    const std::string v = oracle ? "VARCHAR2" : "VARCHAR", n = oracle ? "NUMBER" : "NUMERIC";
    // The column list is put together in three parts whose order becomes the column order of the
    // table: 23 columns here, 42 from the loop and 20 after it, 85 in all.
    std::vector<std::pair<std::string, std::string>> cols = {
        {"NAME", v + "(15)"},           {"GRAPHSTYLE", n + "(1)"},    {"BARSTYLE", v + "(255)"},
        {"BARPOSITION", n + "(1)"},     {"BOTTOMAXIS", n + "(4)"},    {"LEFTAXIS", n + "(4)"},
        {"ROTATION", n + "(4)"},        {"DVALUE", n + "(4)"},        {"XLABELANGLE", n + "(4)"},
        {"HORIZONTALLINES", n + "(1)"}, {"VERTICALLINES", n + "(1)"}, {"SHOWLEGEND", n + "(1)"},
        {"VIEW3D", n + "(1)"},          {"MARKS", n + "(1)"},         {"LEGENDPOSITION", n + "(1)"},
        {"lEGENDVALUES", n + "(1)"},    {"MARKSTYLE", n + "(1)"},     {"PIECIRCLED", n + "(1)"},
        {"PIEPATTERN", n + "(1)"},      {"FORMHEIGHT", n + "(6)"},    {"FORMWIDTH", n + "(6)"},
        {"FORMTOP", n + "(6)"},         {"FORMLEFT", n + "(6)"}};
    // Six prefixes times seven endings. The F belongs to the prefix, so XAXISF yields XAXISFSIZE,
    // XAXISFNAME and so on up to XAXISFCOLOR. The ending ITALLIC is part of the real column names,
    // and queries have to spell it the same way.
    for (const char* prefix : {"XAXISF", "XCAPTIONF", "YAXISF", "YCAPTIONF", "TITLEF", "LEGENDF"}) {
        const std::string p = prefix;
        cols.insert(cols.end(), {{p + "SIZE", n + "(4)"},
                                 {p + "NAME", v + "(100)"},
                                 {p + "BOLD", n + "(1)"},
                                 {p + "ITALLIC", n + "(1)"},
                                 {p + "UNDERLINE", n + "(1)"},
                                 {p + "ST", n + "(1)"},
                                 {p + "COLOR", v + "(100)"}});
    }
    cols.insert(
        cols.end(),
        {{"BARCOLOR", v + "(100)"},      {"LINECOLOR", v + "(100)"},     {"AREACOLOR", v + "(100)"},
         {"XCAPTION", v + "(100)"},      {"YCAPTION", v + "(100)"},      {"TITLE", v + "(100)"},
         {"LEGENDDRAWING", n + "(1)"},   {"LEGENDTEXTSTYLE", n + "(1)"}, {"HORIZLINEWIDTH", n + "(3)"},
         {"HORIZLINECOLOR", v + "(25)"}, {"HLINESTYLE", n + "(1)"},      {"VERTLINEWIDTH", n + "(3)"},
         {"VERTLINECOLOR", v + "(25)"},  {"VLINESTYLE", n + "(1)"},      {"PIEROTATIONSPEED", n + "(5)"},
         {"INVERTYAXIS", n + "(1)"},     {"INVERTXAXIS", n + "(1)"},     {"SHOWTOOLBAR", n + "(1)"},
         {"SHOWSETTINGBAR", n + "(1)"},  {"FORMBORDERSTYLE", n + "(1)"}});
    std::string sql = "CREATE TABLE QOGRAPHSETTING (";
    // The separator is put before each column but the first, so no trailing comma is left ahead of
    // the closing bracket.
    for (size_t i = 0; i < cols.size(); ++i) sql += (i ? ", " : "") + cols[i].first + " " + cols[i].second;
    return sql + ")";
}

// NAME has the same width of 15 as in QOGRAPHSETTING. As each column is text, only the name of the
// character type changes with the flag.
std::string GraphColsTable(bool oracle) {
    const std::string v = oracle ? "VARCHAR2" : "VARCHAR";
    return "CREATE TABLE QOGRAPHCOLS (NAME " + v + "(15), XAXISCOLUMN " + v + "(25), YAXISCOLUMN " + v +
           "(25), GROUPBYCOLUMN " + v + "(25), FILTERCOLUMN " + v + "(25))";
}

}  // namespace

// Builds the plan from the step name and the kind alone. It takes no facts about the database, so
// a statement is listed even when its table or column already exists; checks of that sort are left
// to the methods that run the plan. An unknown step name gives an empty plan.
TupdateMgr::TStepPlan TupdateMgr::ListViewStepPlan(const std::string& step, const std::string& kind) {
    const bool ensure = IsEnsureKind(kind);
    Plan plan;
    if (step == "CreateFormSizeTable") {
        plan.push_back({Item::Heading, "Executing CreateFormSizeTable", ""});
        // Exactly one item follows the heading on either path. CreateFormSizeTable relies on this
        // when it takes the front and the back of the plan.
        if (ensure)
            plan.push_back({Item::Ensure, "7.4.4.8", step});
        else
            plan.push_back({Item::Run,
                            "create table formsize (username varchar2(30), formname varchar2(16), tlhw "
                            "varchar2(25), primary key (username, formname))",
                            ""});
    } else if (step == "CreatelViewTable") {
        // CreatelViewTable does not run this plan: it goes through the same work itself, with a
        // check before each table. A change to the order or the statements has to be made in both
        // places.
        plan.push_back({Item::Heading, "Executing CreatelviewTable", ""});
        if (ensure)
            plan.push_back({Item::Ensure, "7.5.0.0", step});
        else
            for (const auto& [table, sql] : ListViewTables()) plan.push_back({Item::Run, sql, ""});
        plan.push_back({Item::Run, kAdminGroup, ""});
        if (!ensure) plan.push_back({Item::Silent, kPrefixField, ""});
    } else if (step == "upgradeTree") {
        plan.push_back({Item::Heading, "Executing upgradeTree", ""});
        const std::string v = Varchar(kind);
        // The four columns are separate Logged items, not one statement per table, so each gets an
        // outcome of its own.
        if (ensure)
            plan.push_back({Item::Ensure, "7.5.0.0", step});
        else
            for (const std::string& sql : {"alter table qoptreeviews add img " + v + "(75)",
                                           "alter table qoptreeviews add type " + v + "(1)",
                                           "alter table qoptreeviewdetails add IMG " + v + "(75)",
                                           "alter table qoptreeviewdetails add TYPE " + v + "(1)"})
                plan.push_back({Item::Logged, sql, ""});
    } else if (step == "upgradeRelation") {
        plan.push_back({Item::Heading, "Executing upgradeRelation", ""});
        if (ensure)
            plan.push_back({Item::Ensure, "7.6.0.4", step});
        else
            plan.push_back({Item::Logged, "alter table qorelations add rtype " + Varchar(kind) + "(2)", ""});
        // Has to follow the item that adds rtype. There is no where clause, so each relation gets
        // 'md', including any that held another value.
        plan.push_back({Item::Logged, "update qorelations set rtype = 'md'", ""});
        // Only the other kinds need this statement here; for ensure kinds the update below relies
        // on the Ensure item above having supplied noofdigits.
        if (!ensure) plan.push_back({Item::Logged, "alter table sequence add noofdigits numeric(2,0)", ""});
        // Sets each row of sequence to 6, so running the step again overwrites digit counts that
        // were changed in the meantime.
        plan.push_back({Item::Logged, "update sequence set noofdigits = 6", ""});
    } else if (step == "createqoscheduler") {
        plan.push_back({Item::Heading, "Creating qoscheduler table", ""});
        // Both arms are spelled out as Item because a bare braced list cannot be an operand of the
        // conditional operator.
        plan.push_back(ensure ? Item{Item::Ensure, "7.6.1.12", step}
                              : Item{Item::Noted, SchedulerTable(kind), ""});
    } else if (step == "creategraphtable") {
        plan.push_back({Item::Heading, "Creating Graph related table.", ""});
        if (ensure) {
            plan.push_back({Item::Ensure, "7.6.1.14", step});
        } else {
            // Only the exact text "oracle" selects Oracle's types here, while SchedulerTable falls
            // back to them for unknown kinds. The two steps therefore treat an unexpected kind
            // differently.
            plan.push_back({Item::Noted, GraphSettingTable(kind == "oracle"), ""});
            plan.push_back({Item::Noted, GraphColsTable(kind == "oracle"), ""});
        }
    }
    return plan;
}

void TupdateMgr::CreateFormSizeTable() {
    const TStepPlan plan = ListViewStepPlan("CreateFormSizeTable", StoredKindLower());
    // The heading is run on its own and first, so the step shows up even when the table exists and
    // nothing else happens.
    RunPlan({plan.front()});
    // The existence check applies only to the kinds that run the create statement. On ensure kinds
    // the Ensure item is run whether or not formsize exists.
    if (!IsEnsureKind(StoredKindLower()) && qop->TableFound("formsize")) return;
    try {
        RunPlan({plan.back()});
    } catch (const db::DbError& e) {
        // The step ends at its failed statement (traced); the run goes on.
        if (!PassesOver(e)) throw;
    }
}

// Three outcomes are possible once qoroles exists. With 0 rows it is dropped; with 12 rows and no
// qoroles_backup it is renamed to that name; with 12 rows and a backup already there, both tables
// stay as they are, so an earlier backup is not replaced.
void TupdateMgr::RetireRoleTable() {
    if (!qop->TableFound("qoroles")) return;
    auto rows = Conn().QueryDirect("select count(*) from qoroles");
    // The count is compared as text. Testing RowCount first keeps Value(0, 0) from being read when
    // the query returned no row, a case that also counts as empty.
    const bool empty = rows->RowCount() == 0 || std::string(rows->Value(0, 0)) == "0";
    // The rename depends on the kind: "ms sql" does it through the procedure sp_rename with both
    // names as strings, while the other kinds use alter table with rename to.
    if (empty)
        RunStatement("DROP TABLE qoroles");
    else if (!qop->TableFound("qoroles_backup"))
        RunStatement(StoredKindLower() == "ms sql" ? "EXEC sp_rename 'qoroles', 'qoroles_backup'"
                                                   : "alter table qoroles rename to qoroles_backup");
}

// Tables come first, then the old role table and the admin user, and only then the inbox, the
// definition upgrade and the image run. The try covers the first group alone, so a database error
// in the later calls is not handled here and goes to the caller.
void TupdateMgr::CreatelViewTable() {
    const std::string kind = StoredKindLower();
    const bool ensure = IsEnsureKind(kind);
    Trace("Executing CreatelviewTable");
    try {
        if (ensure)
            EnsureStep("7.5.0.0", "CreatelViewTable");
        else
            for (const auto& [table, sql] : ListViewTables())
                if (!qop->TableFound(table)) RunStatement(sql);
        // Kept inside the try so that a failed count, drop or rename ends the step in the same way
        // as a failed create. The admin update after it is then not run either.
        RetireRoleTable();
        if (qop->TableFound("qousers")) RunStatement(kAdminGroup);
    } catch (const db::DbError& e) {
        // A failed statement (traced) ends the step; the run goes on with its next entry.
        if (!PassesOver(e)) throw;
        // Skips all that follows: after a failure that is passed over, neither the inbox nor the
        // upgrades nor the PREFIXFIELD column are touched in this run.
        return;
    }
    UpdateInbox();
    UpgradeTStruct();
    ImageUpdate();
    // Runs last and as a Silent item, on the kinds that work with statements only, in the same
    // place as it has in the plan.
    if (!ensure) RunPlan({{TStepItem::Silent, kPrefixField, ""}});
}

void TupdateMgr::UpgradeTree() {
    RunPlan(ListViewStepPlan("upgradeTree", StoredKind()));
}

void TupdateMgr::UpgradeRelation() {
    RunPlan(ListViewStepPlan("upgradeRelation", StoredKind()));
}

// The kind comes from SessionDialect() here and in CreateGraphTable, not from the stored kind used
// by the steps above. It picks both the ensure path and the column types.
void TupdateMgr::CreateQoScheduler() {
    RunPlan(ListViewStepPlan("createqoscheduler", SessionDialect()));
}

// The plan compares the dialect with "oracle" in lower case, so a differently written name would
// produce VARCHAR and NUMERIC columns. QOGRAPHSETTING is handled before QOGRAPHCOLS.
void TupdateMgr::CreateGraphTable() {
    RunPlan(ListViewStepPlan("creategraphtable", SessionDialect()));
}
