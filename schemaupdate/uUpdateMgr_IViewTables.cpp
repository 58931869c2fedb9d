// The flattened iview tables IVIEWMAIN, IVIEWCOLS, IVIEWSUBTOTALS, IVIEWBUTTONS, IVIEWPARAMS and IVIEWSQL:
// CreateIViewTables makes the missing ones in their first layout, adds the columns the flattening writer
// fills that a table lacks, and rebuilds every iview's rows; the five steps of 9.7.0.0 add the later
// columns to a table or make a missing table in its later layout.
//
// On "postgre" and "mysql"/"mariadb" the tables are the catalogue's, which is the writer's layout: the steps
// ensure them and CreateIViewTables makes a missing table in that layout.
#include "schemaupdate/uUpdateMgr.h"

#include <string>
#include <vector>

#include "data/drivers/DbDriver.h"
#include "definitions/uIViewTables.h"
#include "platform/Strings.h"
#include "provider/SchemaCatalog.h"

namespace {

using Item = TupdateMgr::TStepItem;

// A column as MS SQL and MySQL write it, and as Oracle does (empty: VARCHAR(n) as VARCHAR2(n), the rest
// unchanged).
struct TIvCol {
    const char* name;
    const char* type;
    // Left out for most columns. A value here is used word for word on Oracle, even when it equals
    // `type`, which is how a column opts out of the VARCHAR2 rewrite.
    const char* oracle = "";
};
using TIvCols = std::vector<TIvCol>;

// Picks a column's type in three steps: the common type off Oracle, then the explicit Oracle type,
// then the common type with VARCHAR( rewritten. On Oracle ICAPTION becomes VARCHAR2(250), DATATYPE
// stays VARCHAR(1) through its override, and NUMERIC(10) passes through because nothing in it
// matches.
std::string Type(const TIvCol& c, const std::string& kind) {
    if (kind != "oracle") return c.type;
    if (*c.oracle) return c.oracle;
    return platform::StringReplace(c.type, "VARCHAR(", "VARCHAR2(", platform::rfReplaceAll);
}

// Joins the columns as "NAME TYPE, NAME TYPE" without parentheses, because MS SQL wants the list
// bare after ADD while the other statements wrap it themselves. An empty list gives an empty
// string.
std::string List(const TIvCols& cols, const std::string& kind) {
    std::string out;
    for (const TIvCol& c : cols) out += (out.empty() ? "" : ", ") + std::string(c.name) + " " + Type(c, kind);
    return out;
}

// The left list is taken by value, so joining two of the shared constant layouts leaves both
// unchanged. The columns of b follow those of a, which is also their order in the created table.
TIvCols operator+(TIvCols a, const TIvCols& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Serves twice: as the whole table in createiviewtables, and as the head of the later layout when
// addfieldsiniviewmain has to create the table.
const TIvCols kMainFirst = {{"INAME", "VARCHAR(8)"},          {"CAPTION", "VARCHAR(250)"},
                            {"HEADER1", "VARCHAR(250)"},      {"HEADER2", "VARCHAR(250)"},
                            {"HEADER3", "VARCHAR(250)"},      {"GRAND_TOTAL", "VARCHAR(1)"},
                            {"DISPLAY_PARAMS", "VARCHAR(1)"}, {"LOAD_TSTRUCT", "VARCHAR(5)"},
                            {"FOOTER1", "VARCHAR(250)"},      {"FOOTER2", "VARCHAR(250)"}};
// Added to an existing IVIEWMAIN, or appended to kMainFirst for a new one, so a name may stand in
// only one of the two lists. The third value is the Oracle type: TRAILING_PAGE is NUMERIC(2) there
// and NUMERIC(5) on MS SQL.
const TIvCols kMainLater = {{"TRAILING_PAGE", "NUMERIC(5)", "NUMERIC(2)"},
                            {"PRINTPAGE_TOTAL", "VARCHAR(1)"},
                            {"EXPRESSION_SET", "VARCHAR(100)"},
                            {"GROUP_FIELD", "VARCHAR(20)"},
                            {"LINES_PER_PAGE", "NUMERIC(5)", "NUMERIC(2)"},
                            {"FONT", "VARCHAR(50)"},
                            {"ROW_SEPERATOR", "VARCHAR(1)"},
                            {"CAPTION_COLUMN", "VARCHAR(20)"},
                            {"FOLDER", "VARCHAR(20)"},
                            {"PRINTER_SETTINGS", "VARCHAR(50)"},
                            {"OPTION_TYPE", "VARCHAR(20)"},
                            {"TOTAL_SEPERATOR", "VARCHAR(20)"},
                            {"DOS_GRAPHIC_MODE", "VARCHAR(10)"},
                            {"LINE_SPACE", "VARCHAR(1)"},
                            {"CONDENSED", "VARCHAR(1)"},
                            {"PAGE_FOOTER1", "VARCHAR(50)"},
                            {"PAGE_FOOTER2", "VARCHAR(50)"},
                            {"PAGE_FOOTER3", "VARCHAR(50)"},
                            {"REPORT_FOOTER3", "VARCHAR(50)"},
                            {"RECORDID_COLUMN", "NUMERIC(17)", "NUMERIC(15)"},
                            {"FILTER_EXPRESSION", "VARCHAR(50)"},
                            {"FACTOR", "NUMERIC(5)", "NUMERIC(3)"},
                            {"PRINT_LOGO", "VARCHAR(1)"},
                            {"HEADING_LINE_SPACE", "VARCHAR(1)"},
                            {"DETAILS_IN_FOOTER", "VARCHAR(1)"},
                            {"NEXT_QUERYNAME", "VARCHAR(20)"},
                            {"TRANSID", "VARCHAR(10)"},
                            {"PRINTER_NAME", "VARCHAR(20)"},
                            {"REPORT_STYLE", "VARCHAR(1)"},
                            {"PRINT_INDEXPAGE", "VARCHAR(1)"},
                            {"HIDDEN", "VARCHAR(1)"},
                            {"ABSOLUTE_CHECK", "VARCHAR(1)"},
                            {"HEADING_COLOR", "VARCHAR(50)"},
                            {"HEADING1_FONT", "VARCHAR(50)"},
                            {"HEADING2_FONT", "VARCHAR(50)"},
                            {"HEADING3_FONT", "VARCHAR(50)"},
                            {"ODD_COLOR", "VARCHAR(50)"},
                            {"EVEN_COLOR", "VARCHAR(50)"},
                            {"ROW_HEIGHT", "NUMERIC(2)"},
                            {"FIXED_ROWS", "NUMERIC(2)"},
                            {"PAPER_SIZE", "VARCHAR(10)"},
                            {"SOURCE_KEY", "VARCHAR(15)"},
                            {"ORIENTATION", "VARCHAR(10)"},
                            {"NO_OF_COPIES", "NUMERIC(3)"},
                            {"OPEN_FORM", "VARCHAR(10)"},
                            {"EXTRACT_DATA", "VARCHAR(20)"},
                            {"BEFORE_FILL", "VARCHAR(20)"},
                            {"CLICK", "VARCHAR(15)"},
                            {"DBLCLICK", "VARCHAR(15)"},
                            {"HIDE_FIRSTCOL", "VARCHAR(1)"},
                            {"HIDE_COLUMN_LINES", "VARCHAR(1)"},
                            {"HEAD_ROWCOLOR", "VARCHAR(50)"},
                            {"HEAD_ROWFONT", "VARCHAR(50)"},
                            {"SH_GRAPH", "VARCHAR(10)"},
                            {"FITTOPAGE", "VARCHAR(10)"}};
// Has no later list here: the further columns of IVIEWCOLS, QUERY_NAME among them, come from the
// AddFieldsInIviewColumns step.
const TIvCols kColsFirst = {{"INAME", "VARCHAR(8)"},
                            {"ICAPTION", "VARCHAR(250)"},
                            {"F_NAME", "VARCHAR(50)"},
                            {"F_CAPTION", "VARCHAR(250)"},
                            {"DECIMALS", "NUMERIC(10)"},
                            {"DATATYPE", "VARCHAR(1)", "VARCHAR(1)"},
                            {"HIDDEN", "VARCHAR(1)"},
                            {"EXPRESSION", "VARCHAR(1000)"},
                            {"RUNNING_TOTAL", "VARCHAR(1)", "VARCHAR(1)"},
                            {"DISPLAY_TOTAL", "VARCHAR(1)", "VARCHAR(1)"}};
const TIvCols kSubtotalsFirst = {{"INAME", "VARCHAR(8)"},     {"KEY_COLUMN", "VARCHAR(100)"},
                                 {"HEADER", "VARCHAR(250)"},  {"FOOTER", "VARCHAR(250)"},
                                 {"CAPTION", "VARCHAR(250)"}, {"SUBTOTAL_ORDER", "VARCHAR(10)"}};
// Joined to kSubtotalsFirst for a new table. For an existing one it is written as a single
// statement on Oracle and as one statement per column elsewhere.
const TIvCols kSubtotalsLater = {{"LINE_SPACE", "VARCHAR(1)"}, {"PAGESKIP", "VARCHAR(1)"}};
const TIvCols kButtonsFirst = {{"INAME", "VARCHAR(8)"},
                               {"BUTTON_NAME", "VARCHAR(50)"},
                               {"CAPTION", "VARCHAR(250)"},
                               {"HINT", "VARCHAR(250)"},
                               {"TYPE", "VARCHAR(10)"}};
const TIvCols kButtonsLater = {
    {"IMG", "VARCHAR(20)"},     {"POSITION", "VARCHAR(10)"},   {"FLAT", "VARCHAR(10)"},
    {"SNAME", "VARCHAR(20)"},   {"BCONTAINER", "VARCHAR(50)"}, {"ACTION", "VARCHAR(20)"},
    {"BTASK", "VARCHAR(20)"},   {"BDEF", "VARCHAR(10)"},       {"CAT", "VARCHAR(10)"},
    {"BPARENT", "VARCHAR(20)"}, {"TLHW", "VARCHAR(30)"},       {"FONT", "VARCHAR(150)"}};
// SCRIPTTEXT and BLOBNO name their Oracle types outright, since the VARCHAR( rewrite would not
// turn varchar(max) into NCLOB or NUMERIC(3,0) into NUMBER(3).
const TIvCols kParamsFirst = {{"INAME", "VARCHAR(8)"},
                              {"PNAME", "VARCHAR(50)"},
                              {"PCAPTION", "VARCHAR(250)"},
                              {"DTYPE", "VARCHAR(1)"},
                              {"SUGGESTIVE", "VARCHAR(1)"},
                              {"EXP", "VARCHAR(250)"},
                              {"VAL_EXP", "VARCHAR(250)"},
                              {"HIDDEN", "VARCHAR(1)"},
                              {"DECIMALS", "NUMERIC(10)"},
                              {"VALUE", "VARCHAR(100)"},
                              {"MOE", "VARCHAR(20)"},
                              {"SCRIPTTEXT", "varchar(max)", "NCLOB"},
                              {"BLOBNO", "NUMERIC(3,0)", "NUMBER(3)"}};
// Used only when IVIEWPARAMS already exists. ParamsCreated spells the same five columns out again,
// with QUERY_NAME in fourth place, so a column added here has to be added there as well.
const TIvCols kParamsLater = {{"QUERY_NAME", "VARCHAR(50)"},
                              {"MULTISELECT", "VARCHAR(1)"},
                              {"DYNAMIC_PARAM", "VARCHAR(1)"},
                              {"SAVE_VALUE", "VARCHAR(1)"},
                              {"DEPS", "VARCHAR(20)"}};
// SQTYPE and SQTASK are called TYPE and TASK in SqlCreated, so the column names of IVIEWSQL depend
// on which step made the table.
const TIvCols kSqlFirst = {{"INAME", "VARCHAR(8)"},
                           {"SCRIPTTEXT", "varchar(max)", "NCLOB"},
                           {"SQTYPE", "VARCHAR(20)"},
                           {"SQTASK", "VARCHAR(10)"},
                           {"BLOBNO", "NUMERIC(3,0)", "NUMBER(3)"}};

// The 18-column layout addfieldsiniviewparams creates; SCRIPTTEXT is BLOB, varchar(max) on MS SQL.
TIvCols ParamsCreated(const std::string& kind) {
    // Passed below both as the common and as the Oracle type, so that Type returns it unchanged
    // for every kind.
    const char* script = kind == "ms sql" ? "varchar(max)" : "BLOB";
    return {{"INAME", "VARCHAR(8)"},         {"PNAME", "VARCHAR(50)"},     {"PCAPTION", "VARCHAR(250)"},
            {"QUERY_NAME", "VARCHAR(50)"},   {"DTYPE", "VARCHAR(1)"},      {"SUGGESTIVE", "VARCHAR(1)"},
            {"EXP", "VARCHAR(250)"},         {"VAL_EXP", "VARCHAR(250)"},  {"HIDDEN", "VARCHAR(1)"},
            {"DECIMALS", "NUMERIC(10)"},     {"VALUE", "VARCHAR(100)"},    {"MOE", "VARCHAR(20)"},
            {"SCRIPTTEXT", script, script},  {"BLOBNO", "NUMERIC(3)"},     {"MULTISELECT", "VARCHAR(1)"},
            {"DYNAMIC_PARAM", "VARCHAR(1)"}, {"SAVE_VALUE", "VARCHAR(1)"}, {"DEPS", "VARCHAR(20)"}};
}

// The layout addfieldsiniviewsql creates: only RELATION_FIELD is written for Oracle.
TIvCols SqlCreated(const std::string& kind) {
    const char* script = kind == "ms sql" ? "varchar(max)" : "BLOB";
    // Repeating VARCHAR as the Oracle type keeps INAME, TYPE and TASK from becoming VARCHAR2.
    // RELATION_FIELD has no override and becomes VARCHAR2(20), the same type the step gives it
    // when it alters an existing table.
    return {{"INAME", "VARCHAR(8)", "VARCHAR(8)"},
            {"SCRIPTTEXT", script, script},
            {"TYPE", "VARCHAR(20)", "VARCHAR(20)"},
            {"TASK", "VARCHAR(10)", "VARCHAR(10)"},
            {"BLOBNO", "NUMERIC(3)"},
            {"RELATION_FIELD", "VARCHAR(20)"}};
}

// The order is tied to the layouts array in FirstLayout, which is matched by position.
// createiviewtables also creates the tables in this order.
const char* const kIviewTables[] = {"IVIEWMAIN",    "IVIEWCOLS",   "IVIEWSUBTOTALS",
                                    "IVIEWBUTTONS", "IVIEWPARAMS", "IVIEWSQL"};

// Finds the layout by the table's position in kIviewTables: IVIEWSUBTOTALS is at index 2 and gets
// kSubtotalsFirst. The name must be in upper case, as the comparison is exact.
const TIvCols& FirstLayout(const std::string& table) {
    static const TIvCols* const layouts[] = {&kMainFirst,    &kColsFirst,   &kSubtotalsFirst,
                                             &kButtonsFirst, &kParamsFirst, &kSqlFirst};
    // The bound is the length of both arrays. A seventh table needs an entry in each of them and a
    // new bound.
    for (size_t i = 0; i < 6; ++i)
        if (table == kIviewTables[i]) return *layouts[i];
    // Reached only for a name outside kIviewTables; the one caller takes its names from that
    // array.
    return kMainFirst;
}

// The statements of a 9.7.0.0 step: an "alter table ... add" of the later columns, or the table created.
void AddOrCreate(TupdateMgr::TStepPlan& plan, const std::string& kind, bool found, const std::string& table,
                 const TIvCols& later, const TIvCols& created) {
    const auto add = [&](const std::string& sql) { plan.push_back({Item::Logged, sql, ""}); };
    // A missing table is made from `created` alone and `later` is not looked at, which is why
    // callers that pass false for `found` can give an empty list.
    if (!found) {
        add("CREATE TABLE " + table + " (" + List(created, kind) + ")");
        return;
    }
    // All later columns go into one statement, so the database adds the whole list or, if one of
    // them is already there, none of it. MS SQL gets "add A ..., B ..." and Oracle "add (A ..., B
    // ...)".
    add("alter table " + table + " add " +
        (kind == "ms sql" ? List(later, kind) : "(" + List(later, kind) + ")"));
}

}  // namespace

// Only builds the list of statements and runs none: what it returns depends on the step, the kind
// and the facts about existing tables. Step names are matched exactly, in lower case.
TupdateMgr::TStepPlan TupdateMgr::IViewTableStepPlan(const std::string& step, const std::string& kind,
                                                     const TStepFacts& facts) {
    TStepPlan plan;
    const bool ensure = IsEnsureKind(kind);
    if (step == "createiviewtables") {
        plan.push_back({Item::Heading, "Creating Iview tables", ""});
        for (const std::string table : kIviewTables) {
            // An existing table is left as it is whatever its columns, so a repeated run creates
            // only what is still missing. CreateIViewTables fills in missing columns afterwards.
            if (facts.Found(table)) continue;
            const std::string lower = platform::LowerCase(table);
            if (ensure) {
                // The catalogue is searched by the lower-case name. The result is used directly,
                // so all six tables must be in the catalogue.
                const schemacatalog::BaselineTable* t = schemacatalog::PlatformTables().Find(lower);
                std::vector<const schemacatalog::BaselineColumn*> all;
                // The reference matters: the pointers must lead to the catalogue's own columns and
                // not to a copy that ends with each pass of the loop.
                for (const auto& c : t->columns) all.push_back(&c);
                plan.push_back({Item::Failures, schemacatalog::BaselineCreateTable(kind, *t, all, true), ""});
            } else {
                plan.push_back({Item::Failures,
                                "CREATE TABLE " + table + " (" + List(FirstLayout(table), kind) + ")", ""});
            }
        }
        return plan;
    }
    struct TStepTable {
        const char* step;
        const char* heading;
        const char* table;
    };
    // The order must match versionSteps below, because the position of the row found here selects
    // the name there.
    static const TStepTable steps[] = {
        {"addfieldsiniviewsubtotals", "Creating Fields in IviewSubtotal table", "IVIEWSUBTOTALS"},
        {"addfieldsiniviewsql", "Creating Fields in IviewSQL table", "IVIEWSQL"},
        {"addfieldsiniviewparams", "Creating Fields in IviewParams table", "IVIEWPARAMS"},
        {"addfieldsiniviewbuttons", "Creating Fields in IviewButtons table", "IVIEWBUTTONS"},
        {"addfieldsiniviewmain", "Creating Fields in IviewMain table", "IVIEWMAIN"},
    };
    const TStepTable* s = nullptr;
    for (const TStepTable& t : steps)
        if (step == t.step) s = &t;
    // An unknown step gives an empty plan, without even a heading.
    if (!s) return plan;
    // Comes before the checks of the kind, so a kind that gets no statements still shows the
    // heading.
    plan.push_back({Item::Heading, s->heading, ""});
    static const char* const versionSteps[] = {"AddFieldsInIviewSubtotals", "AddFieldsInIviewSQL",
                                               "AddFieldsInIviewParams", "AddFieldsInIviewButtons",
                                               "AddFieldsInIviewMain"};
    if (ensure) {
        // The pointer difference is the row's index: addfieldsiniviewparams is row 2, which gives
        // AddFieldsInIviewParams.
        plan.push_back({Item::Ensure, "9.7.0.0", versionSteps[s - steps]});
        return plan;
    }
    if (kind != "ms sql" && kind != "mysql" && kind != "oracle") return plan;
    const bool found = facts.Found(s->table);
    const std::string table = s->table;
    if (table == "IVIEWSUBTOTALS") {
        if (found && kind == "oracle") {
            plan.push_back(
                {Item::Logged, "alter table IVIEWSUBTOTALS add (" + List(kSubtotalsLater, kind) + ")", ""});
        } else if (found) {
            // One statement per column here: first LINE_SPACE VARCHAR(1), then PAGESKIP
            // VARCHAR(1).
            for (const TIvCol& c : kSubtotalsLater)
                plan.push_back({Item::Logged,
                                "alter table IVIEWSUBTOTALS add " + std::string(c.name) + " " + Type(c, kind),
                                ""});
        } else {
            AddOrCreate(plan, kind, false, table, {}, kSubtotalsFirst + kSubtotalsLater);
        }
    } else if (table == "IVIEWSQL") {
        if (found)
            plan.push_back({Item::Logged,
                            "alter table IVIEWSQL add RELATION_FIELD " +
                                std::string(kind == "oracle" ? "VARCHAR2(20)" : "VARCHAR(20)"),
                            ""});
        else
            AddOrCreate(plan, kind, false, table, {}, SqlCreated(kind));
    } else if (table == "IVIEWPARAMS") {
        AddOrCreate(plan, kind, found, table, kParamsLater, ParamsCreated(kind));
    } else if (table == "IVIEWBUTTONS") {
        AddOrCreate(plan, kind, found, table, kButtonsLater, kButtonsFirst + kButtonsLater);
    } else {
        // IVIEWMAIN is the only table of `steps` left for this branch. A new row in `steps` needs
        // its own branch above, or it would be given the columns of IVIEWMAIN.
        AddOrCreate(plan, kind, found, table, kMainLater, kMainFirst + kMainLater);
    }
    return plan;
}

// Works in three stages that build on each other: create the missing tables, add the columns they
// lack, then let the writer refill the rows. The writer has to come last because it fills those
// columns.
void TupdateMgr::CreateIViewTables() {
    const std::string kind = StepKind(false);
    RunPlan(IViewTableStepPlan("createiviewtables", kind, Facts()));
    // The columns the writer fills that a table made by the first layout lacks, in the catalogue's types.
    const std::string dialect = IsEnsureKind(kind) ? kind : StoredKindLower();
    for (const std::string table : kIviewTables) {
        const std::string lower = platform::LowerCase(table);
        const schemacatalog::BaselineTable* t = schemacatalog::PlatformTables().Find(lower);
        // Passes over a table that is unknown to the catalogue or still absent after the plan
        // above, since the probe below would fail on it.
        if (!t || !qop->TableFound(table)) continue;
        // The condition is never true, so no rows are fetched, but the result still describes the
        // table's columns.
        auto probe = Conn().QueryDirect("select * from " + table + " where 1=2");
        // Each missing column gets its own alter statement, run at once. The probe is not
        // repeated, as every catalogue column is looked up just once.
        for (const auto& c : t->columns)
            if (probe->FindColumn(c.name) < 0)
                RunPlan(
                    {{TStepItem::Failures,
                      "alter table " + table + " add " + schemacatalog::BaselineColumnDefinition(c, dialect),
                      ""}});
    }
    TIViewTables writer(qop);
    // Progress text is optional: without SetText the writer gets no callback. Refresh is tested
    // separately, as it may be unset even when SetText is there.
    if (pbtm.SetText)
        writer.pnlBtm = [this](const std::string& text) {
            pbtm.SetText(text);
            if (pbtm.Refresh) pbtm.Refresh();
        };
    writer.UpdateIViewTables();
}

// Like the four methods after it, builds the plan for its key and runs it. The key must equal an
// entry of `steps` exactly, or the plan is empty and nothing happens.
void TupdateMgr::AddFieldsInIviewSubtotals() {
    RunPlan(IViewTableStepPlan("addfieldsiniviewsubtotals", StepKind(false), Facts()));
}

// On Oracle an existing table gets "alter table IVIEWSQL add RELATION_FIELD VARCHAR2(20)"; a
// missing one is created with the six columns of SqlCreated.
void TupdateMgr::AddFieldsInIviewSQL() {
    RunPlan(IViewTableStepPlan("addfieldsiniviewsql", StepKind(false), Facts()));
}

// An existing table gets the five columns of kParamsLater at its end, so its column order differs
// from that of a table created by this step.
void TupdateMgr::AddFieldsInIviewParams() {
    RunPlan(IViewTableStepPlan("addfieldsiniviewparams", StepKind(false), Facts()));
}

// An existing table gets the twelve columns of kButtonsLater; a missing one is created with all
// seventeen.
void TupdateMgr::AddFieldsInIviewButtons() {
    RunPlan(IViewTableStepPlan("addfieldsiniviewbuttons", StepKind(false), Facts()));
}

// Adds kMainLater to an existing table in one statement, or creates the table with kMainFirst
// followed by kMainLater.
void TupdateMgr::AddFieldsInIviewMain() {
    RunPlan(IViewTableStepPlan("addfieldsiniviewmain", StepKind(false), Facts()));
}
