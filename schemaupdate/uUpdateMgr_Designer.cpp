// The steps that extend the tables behind the designer: the translations (qolanguage), the form-design rows
// (qopflds), the audit columns of the ten definition tables, the cancel columns of the history tables of
// tracked forms (and their change time to the second), the custom field types, the pop-up DCs and the tables
// of the application manager.
//
// On "oracle" and "ms sql" the statements are the ones below; on "postgre" and "mysql"/"mariadb" the tables
// and columns are the catalogue's (ensure) and only the rows are written. History tables are the forms' own:
// their columns go through the provider's column channel on every kind.
#include <memory>
#include <string>
#include <vector>

#include "data/drivers/DbDriver.h"
#include "models/uStructDef.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "schemaupdate/StepText.h"
#include "schemaupdate/uUpdateMgr.h"

namespace {

using Item = TupdateMgr::TStepItem;
using Plan = TupdateMgr::TStepPlan;
using steptext::Chars;
using steptext::MsOrMy;

// The definition tables that carry the audit columns, in the order they are altered.
const char* const kDefinitionTables[] = {"tstructs", "iviews",     "qopages", "pdfprops",   "lviews",
                                         "qoprops",  "printprops", "qoptree", "qoworkflow", "qocustomviews"};

// The audit columns added to `table` for `kind` as stored (lviews first gains transid).
std::string AuditColumns(const std::string& kind, const std::string& table) {
    // Names and widths are gathered first, so that the type is spelled in one place for each kind.
    // lviews ends with six columns, led by transid of width 5; another table gets the five of
    // width 25.
    std::vector<std::pair<std::string, int>> cols;
    if (table == "lviews") cols.push_back({"transid", 5});
    for (const char* c : {"CreatedOn", "ImportedOn", "CreatedBy", "UpdatedBy", "ImportedBy"})
        cols.push_back({c, 25});
    std::string list;
    for (const auto& [name, width] : cols) {
        // Kinds other than "ms sql" and "mysql" take the Oracle spelling: CreatedOn becomes
        // "CreatedOn varchar2(25)" on "oracle" and "CreatedOn varchar(25)" on "ms sql".
        const std::string type =
            (kind == "ms sql" || kind == "mysql" ? "varchar(" : "varchar2(") + std::to_string(width) + ")";
        // The "mysql" form repeats "add column" before each further column, where the other two
        // take a plain comma. For iviews the list then starts "CreatedOn varchar(25), add column
        // ImportedOn varchar(25)", and the prefix below supplies the first "add column".
        list += (list.empty() ? "" : kind == "mysql" ? ", add column " : ", ") + name + " " + type;
    }
    // MS SQL takes a bare list after "add", while Oracle needs parentheses around more than one
    // column; hence three endings for one list.
    if (kind == "ms sql") return "alter table " + table + " add " + list;
    if (kind == "mysql") return "alter table " + table + " add column " + list;
    return "alter table " + table + " add (" + list + ")";
}

// compname is made 50 wide, the width the step also gives it in a table that is already there, so
// both paths end alike. The Oracle form alone has dispname, and its sname is 16 wide instead of
// 15.
std::string LanguageTable(const std::string& k) {
    if (k == "oracle")
        return "create table qolanguage (lngname varchar2(25), sname varchar2(16), fontname varchar2(30), "
               "fontsize number(3), compname varchar2(50), compcaption varchar2(50), comphint varchar2(25), "
               "dispname varchar2(75), primary key (sname, lngname, compname))";
    return "create table qolanguage (lngname varchar(25), sname varchar(15), fontname varchar(30), fontsize "
           "numeric(3), compname varchar(50), compcaption varchar(50), comphint varchar(25), primary key "
           "(sname, "
           "lngname, compname))";
}

// autofill is the one column without a width, so its large-text type is picked here by kind; the
// steptext helpers spell the types of the rest.
std::string PopDcTable(const std::string& k) {
    const std::string autofill = k == "mysql" ? "TEXT" : k == "ms sql" ? "VARCHAR(MAX)" : "NCLOB";
    return "create table QopPopDc (tstruct " + Chars(k, 5) + ", dcname " + Chars(k, 10) + ", frameno " +
           steptext::Number(k, 2) + ", PARENT " + Chars(k, 5) + ", parentfield " + Chars(k, 50) +
           ", heading " + Chars(k, 50) + ", popcond " + Chars(k, 75) + ", autoshow " + Chars(k, 1) +
           ", autofill " + autofill + ", firmbind " + Chars(k, 1) + ", keycols " + Chars(k, 50) +
           ", dispfield " + Chars(k, 25) + ", sumformat " + Chars(k, 75) + ", delimiter " + Chars(k, 1) +
           ", addrow " + Chars(k, 1) + ")";
}

// The id column is named after the table: "Qop__AppMgrMS1" gets "Qop__AppMgrMS1ID". The two tables
// built with this differ in nothing but those names.
std::string AppMgrTable(const std::string& k, const std::string& name) {
    const bool mm = MsOrMy(k);
    const std::string id = mm ? "NUMERIC" : "INTEGER";
    return "create table " + name + " (" + name + "ID " + id + ", CANCEL CHAR(1), SOURCEID " + id +
           ", MAPNAME " + Chars(k, 20) + ", USERNAME " + Chars(k, 50) + ", MODIFIEDON " + steptext::Date(k) +
           ", CREATEDBY " + Chars(k, 50) + ", CREATEDON " + steptext::Date(k) + ", WKID " + Chars(k, 15) +
           ", APP_LEVEL " + steptext::Number(k, 3) + ", APP_DESC " + steptext::Number(k, 1) +
           ", APP_SLEVEL " + steptext::Number(k, 3) + ", CANCELREMARKS " + Chars(k, 150) + ", WFROLES " +
           Chars(k, 250) + ")";
}

}  // namespace

// Turns a step name into a list of items and sends no statement itself; RunPlan gets the list
// afterwards. Step and kind are compared letter by letter, so a name in another case matches no
// branch and gives an empty plan without an error.
TupdateMgr::TStepPlan TupdateMgr::DesignerStepPlan(const std::string& step, const std::string& kind,
                                                   const TStepFacts& facts) {
    Plan plan;
    const bool ensure = IsEnsureKind(kind);
    // The item holds a release and the step's own name in place of a statement: what is to be made
    // is described in the catalogue, not here.
    const auto ensured = [&](const char* version) { plan.push_back({Item::Ensure, version, step}); };
    const bool oracle = kind == "oracle";
    if (step == "CreateAlterQoLanguageTable") {
        // The comma operator runs ensured first and returns plan second, so the item is already in
        // the list the caller gets. Later branches use the same form.
        if (ensure) return ensured("8.9.0.4"), plan;
        if (!MsOrMy(kind) && !oracle) return plan;
        // A missing table is created whole; in an existing one compname alone is altered. Either
        // way the plan has a single item.
        if (!facts.Found("qolanguage"))
            plan.push_back({Item::Logged, LanguageTable(kind), ""});
        else if (oracle)
            plan.push_back({Item::Logged, "alter table qolanguage modify compname varchar2(50)", ""});
        else
            plan.push_back({Item::Logged,
                            std::string("alter table qolanguage ") +
                                (kind == "mysql" ? "modify column" : "alter column") +
                                " compname varchar(50)",
                            ""});
    } else if (step == "AlterQopFldsTable") {
        // Added before the kind is tested, so a catalogue kind gets it as well: its plan is this
        // heading and then the ensure.
        plan.push_back({Item::Heading, "altering QopFlds table", ""});
        if (ensure) return ensured("8.9.0.4"), plan;
        plan.push_back(
            {Item::Noted,
             std::string("alter table qopflds add ordno ") + (oracle ? "number(4,0)" : "numeric(4,0)"), ""});
    } else if (step == "AlterStructTables") {
        plan.push_back({Item::Heading, "Executing AlterStructTables", ""});
        if (ensure) return ensured("8.9.0.6"), plan;
        // One item per table: ten alters follow the heading, eleven items in all, and each alter
        // carries all the new columns of its table.
        for (const char* table : kDefinitionTables)
            plan.push_back({Item::Logged, AuditColumns(kind, table), ""});
    } else if (step == "AlterQolanguage") {
        // Asked before the kind, so without the table the plan is empty on catalogue kinds too.
        if (!facts.Found("qolanguage")) return plan;
        if (ensure) return ensured("9.4.0.0"), plan;
        // The columns are judged apart, since a table may have one and not the other.
        // LanguageTable makes them 50 and 25 wide, and this step brings both to 300. On "ms sql"
        // with compcaption alone present, the plan is "alter column compcaption varchar(300)" and
        // then "add comphint varchar(300)".
        for (const char* column : {"compcaption", "comphint"}) {
            const bool present = facts.FieldFound(column, "qolanguage");
            const std::string c = column;
            if (oracle)
                plan.push_back(
                    {Item::Logged,
                     "alter table qolanguage " +
                         std::string(present ? (c == "comphint" ? "modify  " : "modify ") : "add ") + c +
                         " varchar2(300)",
                     ""});
            else if (MsOrMy(kind))
                plan.push_back({Item::Logged,
                                "alter table qolanguage " +
                                    std::string(!present          ? "add "
                                                : kind == "mysql" ? "modify column "
                                                                  : "alter column ") +
                                    c + " varchar(300)",
                                ""});
        }
    } else if (step == "CreateQopCustomTypes") {
        // The table stands for the whole step: once it exists, the qopflds column is not added
        // either.
        if (facts.Found("Qop_CustomTypes")) return plan;
        if (ensure) return ensured("9.4.0.0"), plan;
        const bool mm = MsOrMy(kind);
        // The column goes ahead of the table. Since the table's presence is what empties the plan,
        // the table is made last, and a run that ends between the two still finds the step due.
        plan.push_back(
            {Item::Stopping,
             std::string("Alter table QOPFLDS ADD CUSTOMDATATYPE ") + (mm ? "VarChar(15)" : "VarChar2(15)"),
             ""});
        plan.push_back(
            {Item::Stopping,
             mm ? "CREATE TABLE Qop_CustomTypes(TypeName  varchar(15) , DataType  varchar(10), Width  "
                  "Numeric(4), Deci Numeric(2))"
                : "CREATE TABLE Qop_CustomTypes(TypeName  varchar2(15) , DataType  varchar2(10), Width  "
                  "Number(4), Deci Number(2))",
             ""});
    } else if (step == "CreateandAlterTablesForMassUpdate") {
        // The update of the admin user follows on every kind; the ledger runs the entry once.
        const std::string admin = "Update Qousers Set AppManager= 'T' Where Lower(UserName) = 'admin' ";
        // The ensure has to come before the update, which writes AppManager, a column that belongs
        // to this same step.
        if (ensure) {
            ensured("9.5.0.0");
            plan.push_back({Item::Failures, admin, ""});
            return plan;
        }
        const std::string v = MsOrMy(kind) ? "varchar" : "varchar2";
        // Seven statements whose order matters: appmanager is added to qousers before the last one
        // sets it. The mix of upper and lower case in the type names makes no difference to the
        // database.
        for (const std::string& sql :
             {PopDcTable(kind), "alter table qopflds add stype " + v + "(1)",
              "Create TABLE Qop_AppMgr(TSTRUCT " + platform::UpperCase(v) + "(5),FNAME " +
                  platform::UpperCase(v) + "(25))",
              "alter table qousers add appmanager " + v + "(1)", AppMgrTable(kind, "Qop__AppMgrMS1"),
              AppMgrTable(kind, "Qop__AppMgrSS1"), admin})
            plan.push_back({Item::Failures, sql, ""});
    }
    return plan;
}

// The step name must be spelled exactly as in its branch of DesignerStepPlan. The other short
// methods here follow the same pattern.
void TupdateMgr::CreateAlterQoLanguageTable() {
    RunPlan(DesignerStepPlan("CreateAlterQoLanguageTable", StepKind(false), Facts()));
}

void TupdateMgr::AlterQopFldsTable() {
    RunPlan(DesignerStepPlan("AlterQopFldsTable", StepKind(false), Facts()));
}

void TupdateMgr::AlterStructTables() {
    RunPlan(DesignerStepPlan("AlterStructTables", StepKind(true), Facts()));
}

// Works form by form instead of from a plan, because the table names come out of the stored
// definitions. Columns are looked up before they are added, so a second run does not add them
// again.
void TupdateMgr::AlterHistoryTable() {
    db::IDbConnection& c = Conn();
    // Reading blobno 1 alone keeps a form whose definition fills several rows from being visited
    // once per row.
    auto forms = c.QueryDirect("select name from tstructs where blobno = 1");
    for (int64_t r = 0; r < forms->RowCount(); ++r) {
        const std::string name = platform::Trim(CellText(*forms, r, 0));
        try {
            sdef = std::make_unique<TStructDef>(*qop, name, "", "");
            if (pb) pb();
            const bool track = sdef->track;
            std::string table = name + "history";
            // A table name cannot be bound as a parameter, so it is checked before it is joined
            // into SQL. Name and schema are checked apart, before the dot is put between them:
            // form "abc" in schema "hr" gives "hr.abchistory".
            qosql::CheckIdentifier(table);
            if (!sdef->SchemaName.empty()) {
                qosql::CheckIdentifier(sdef->SchemaName);
                table = sdef->SchemaName + "." + table;
            }
            // The tracking flag and the table name have been copied out by now, so the definition
            // is released before the table is touched.
            sdef.reset();
            if (!track || !qop->TableFound(table)) continue;
            // The condition is never true, so no history row is fetched; the empty result still
            // describes the columns, and one probe serves the three lookups below.
            auto probe = c.QueryDirect("select * from " + table + " where 1=2");
            if (probe->FindColumn("CANCELTRANS") < 0) qop->CreateField(table, "CANCELTRANS", "c", 1, 0);
            if (probe->FindColumn("CANCELREMARKS") < 0) qop->CreateField(table, "CANCELREMARKS", "c", 250, 0);
            // A history whose change time holds the day alone (as MySQL tables were made) gets the time of
            // day: two changes of one day are otherwise one entry.
            const int when = probe->FindColumn("modifieddate");
            const std::string kind = StoredKindLower();
            // The position is tested before ColumnAt uses it, as a history may lack the column. A
            // column that already holds the time is no longer ftDate and is left alone.
            if (IsEnsureKind(kind) && when >= 0 && probe->ColumnAt(when).type == platform::TFieldType::ftDate)
                RunStatement("alter table " + table +
                             (kind == "postgre" ? " alter column modifieddate type timestamp"
                                                : " modify modifieddate datetime"));
        } catch (const std::exception& e) {
            // A stored definition that is no form, or whose names are no identifiers, is passed over; so
            // is a statement failure the step passes over.
            sdef.reset();
            // An error that PassesOver refuses leaves the loop, and the remaining forms are not
            // visited. Otherwise it is traced with the form's name and the next form follows.
            if (!PassesOver(e)) throw;
            Trace(std::string(e.what()) + " transid :" + name);
        }
    }
}

void TupdateMgr::AlterQolanguage() {
    // The kind is lowercased because the plan compares it with lower-case names.
    RunPlan(DesignerStepPlan("AlterQolanguage", platform::LowerCase(StepKind(true)), Facts()));
}

void TupdateMgr::CreateQopCustomTypes() {
    RunPlan(DesignerStepPlan("CreateQopCustomTypes", StepKind(true), Facts()));
}

void TupdateMgr::CreateandAlterTablesForMassUpdate() {
    RunPlan(DesignerStepPlan("CreateandAlterTablesForMassUpdate", StepKind(true), Facts()));
}
