// The steps of 9.8.0.0 and 9.9.0.0 for the flattened form tables: the property columns of the 9.8 layout
// (qopdc, qoppopdc, qopflds, qopfillgrid, qopmdmaps, IVIEWMAIN) and the form table QopTStructs, the rewrite
// of every form's flattened rows once those columns are there, and the tables of field SQL (qop_formload,
// qop_dependent, qop_params) and of per-user settings (qo_user_settings).
//
// On "oracle" and "ms sql" the statements are the ones below (MS SQL and MySQL share one list); on
// "postgre" and "mysql"/"mariadb" the tables and columns are the catalogue's (ensure). The column Field of
// qopgenmapdtl stays on every kind: the flattened-form writer fills it.
#include "schemaupdate/uUpdateMgr.h"

#include <string>
#include <utility>
#include <vector>

#include "definitions/uStructInTable.h"
#include "schemaupdate/StepText.h"

namespace {

using Item = TupdateMgr::TStepItem;
using Plan = TupdateMgr::TStepPlan;
using steptext::MsOrMy;

// A column as MS SQL and MySQL write it; on Oracle varchar(n) becomes varchar2(n).
std::string Typed(const std::string& kind, const std::string& type) {
    // The prefix "varchar(" is eight characters long, so substr(8) keeps the length and the
    // closing bracket: on Oracle varchar(25) leaves "25)" and comes out as varchar2(25). The match
    // is case-sensitive and only at the start of the text, so numeric(5) or clob passes through
    // unchanged on every kind.
    if (kind == "oracle" && type.rfind("varchar(", 0) == 0) return "varchar2(" + type.substr(8);
    return type;
}

using TCols = std::vector<std::pair<const char*, const char*>>;

// Each pair becomes an alter statement of its own on qopflds, in this order, 33 in all. Types go
// through Typed, so a text column must be spelled in lower case as varchar(n) to be converted for
// Oracle.
const TCols kQopFlds = {{"AllowEmpty", "varchar(1)"},     {"AllowDuplicate", "varchar(1)"},
                        {"TabStop", "varchar(1)"},        {"SetCarry", "varchar(1)"},
                        {"ApplyComma", "varchar(1)"},     {"OnlyPositive", "varchar(1)"},
                        {"ClientValidate", "varchar(1)"}, {"Mask", "varchar(25)"},
                        {"Pattern", "varchar(25)"},       {"Hint", "varchar(50)"},
                        {"PWordChar", "varchar(1)"},      {"SrcKey", "varchar(1)"},
                        {"SgWidth", "varchar(50)"},       {"SgHeight", "numeric(5)"},
                        {"CField", "varchar(50)"},        {"SrcTrans", "varchar(5)"},
                        {"SCol", "numeric(2)"},           {"LinkField", "varchar(50)"},
                        {"Suggestive", "varchar(1)"},     {"CType", "varchar(2)"},
                        {"DispType", "varchar(1)"},       {"Sep", "varchar(1)"},
                        {"Font", "varchar(35)"},          {"Color", "varchar(20)"},
                        {"RefreshOnSave", "varchar(1)"},  {"SearchSQL", "varchar(4000)"},
                        {"DispDet", "varchar(500)"},      {"DepFlds", "varchar(3000)"},
                        {"ParentFlds", "varchar(3000)"},  {"ListValues", "varchar(300)"},
                        {"AutoGenDet", "varchar(250)"},   {"TableName", "varchar(50)"},
                        {"Asgrid", "varchar(1)"}};

// Joins the columns for the inside of a create table. The result has no leading or trailing comma,
// so a caller can append further columns that begin with ", ". On Oracle, tstruct varchar(5) and
// context varchar(20) give "tstruct varchar2(5), context varchar2(20)".
std::string List(const std::string& kind, const TCols& cols) {
    std::string out;
    for (const auto& [name, type] : cols)
        out += (out.empty() ? "" : ", ") + std::string(name) + " " + Typed(kind, type);
    return out;
}

// Purpose picks its long text type here because Typed converts nothing but varchar(n).
std::string QopTStructs(const std::string& kind) {
    return "create table QopTStructs (" +
           List(kind, {{"TStruct", "varchar(5)"},
                       {"Caption", "varchar(50)"},
                       {"SaveCtrlFld", "varchar(50)"},
                       {"DelCtrlFld", "varchar(50)"},
                       {"TrackChanges", "varchar(1)"},
                       {"Attach", "varchar(1)"},
                       {"SearchCond", "varchar(1000)"},
                       {"ListView", "varchar(1)"},
                       {"SchemaName", "varchar(25)"},
                       {"WorkFlow", "varchar(1)"},
                       {"Purpose", kind == "oracle" ? "clob" : "text"},
                       {"Traceability", "varchar(1)"},
                       {"AllFlds", "varchar(1)"},
                       {"TrackFlds", "varchar(2500)"},
                       {"AllUsers", "varchar(1)"},
                       {"TrackUsers", "varchar(4000)"},
                       {"updatedon", "varchar(25)"}}) +
           ")";
}

}  // namespace

// Only builds the list of items; the callers below hand it to RunPlan. What exists is read from
// facts, gathered before the first statement runs, so no decision here sees the effect of an
// earlier item in the same plan. A step name other than the two handled gives an empty plan.
TupdateMgr::TStepPlan TupdateMgr::StructPropStepPlan(const std::string& step, const std::string& kind,
                                                     const TStepFacts& facts) {
    Plan plan;
    const auto logged = [&](const std::string& sql) { plan.push_back({Item::Logged, sql, ""}); };
    // A kind that is neither an ensure kind nor one of these gets the heading and no statements.
    const bool named = MsOrMy(kind) || kind == "oracle";
    const auto add = [&](const std::string& table, const char* column, const char* type) {
        logged("alter table " + table + " add " + column + " " + Typed(kind, type));
    };
    if (step == "AddFieldsForTstructProps") {
        plan.push_back({Item::Heading, "Creating/Altering fields for tstruct properties", ""});
        // The comma operator pushes the item and then yields plan as the return value. Returning
        // here keeps the handwritten statements below from being planned on top of the ensure.
        if (IsEnsureKind(kind)) return plan.push_back({Item::Ensure, "9.8.0.0", step}), plan;
        if (!named) return plan;
        // A table that is absent is skipped together with its new columns, so no alter is issued
        // against a missing table.
        if (facts.Found("qopdc")) {
            add("qopdc", "Addrow", "varchar(1)");
            add("qopdc", "DeleteRow", "varchar(1)");
            // The shorter Oracle length still passes through Typed inside add and ends up as
            // varchar2(2000).
            add("qopdc", "purpose", kind == "oracle" ? "varchar(2000)" : "varchar(4000)");
        }
        if (facts.Found("qoppopdc")) add("qoppopdc", "ShowButtons", "varchar(30)");
        if (facts.Found("qopflds"))
            for (const auto& [name, type] : kQopFlds) add("qopflds", name, type);
        // The test is the reverse of its neighbours: this table is created whole when absent and
        // left untouched when present.
        if (!facts.Found("QopTStructs")) logged(QopTStructs(kind));
        if (facts.Found("qopfillgrid")) {
            add("qopfillgrid", "GFld", "varchar(50)");
            add("qopfillgrid", "PList", "varchar(200)");
        }
        if (facts.Found("qopmdmaps")) add("qopmdmaps", "masdec", "numeric(2)");
        if (facts.Found("IVIEWMAIN")) add("IVIEWMAIN", "viewtype", "varchar(15)");
        return plan;
    }
    if (step != "CreateTstructTables") return plan;
    plan.push_back({Item::Heading, "Creating Tstruct related tables", ""});
    if (IsEnsureKind(kind)) return plan.push_back({Item::Ensure, "9.9.0.0", step}), plan;
    if (!named) return plan;
    // Tables of this step are qualified with the project, unlike those of the step above: project
    // "shop" gives shop.qop_formload.
    const std::string p = facts.project + ".";
    const std::string n3 = kind == "oracle" ? "number(3)" : "numeric(3)";
    // Both fragments start with a comma because they follow a List result or frmno. They are kept
    // apart since the column order differs: fldsql stands before frmno in qop_formload but after
    // it in the other two tables.
    const std::string sql = ", fldsql " + Typed(kind, "varchar(4000)"),
                      flags = ", active " + Typed(kind, "varchar(5)") + ", userdefined " +
                              Typed(kind, "varchar(5)");
    logged("create table " + p + "qop_formload (" +
           List(kind, {{"tstruct", "varchar(5)"}, {"context", "varchar(20)"}, {"fieldname", "varchar(30)"}}) +
           sql + ", frmno " + n3 + flags + ")");
    logged("create table " + p + "qop_dependent (" +
           List(kind, {{"tstruct", "varchar(5)"},
                       {"parentfield", "varchar(30)"},
                       {"childfield", "varchar(30)"},
                       {"dependenttype", "varchar(5)"}}) +
           ", frmno " + n3 + sql + flags + ")");
    // An existing qop_params gains only dirparam; otherwise the table is created with that column
    // already last, so both branches end with it present.
    if (facts.Found("qop_params"))
        logged("alter table " + p + "qop_params add dirparam " + Typed(kind, "varchar(1)"));
    else
        logged("create table " + p + "qop_params (" +
               List(kind, {{"tstruct", "varchar(5)"},
                           {"context", "varchar(20)"},
                           {"childfield", "varchar(30)"},
                           {"paramname", "varchar(30)"},
                           {"paramtype", "varchar(30)"},
                           {"allrows", "varchar(5)"}}) +
               ", frmno " + n3 + sql + flags + ", dirparam " + Typed(kind, "varchar(1)") + ")");
    logged("create table " + p + "qo_user_settings (" +
           List(kind, {{"username", "varchar(50)"},
                       {"ir_config", "varchar(4000)"},
                       {"appsettings", "varchar(4000)"}}) +
           ")");
    return plan;
}

// The flag is lowered first and raised only after RunPlan returns. If RunPlan throws, it stays
// false and UpdateStructTablesforZantro98 does nothing.
void TupdateMgr::AddFieldsForTstructProps() {
    structtablescreatedforqop98 = false;
    RunPlan(StructPropStepPlan("AddFieldsForTstructProps", StepKind(false), Facts()));
    structtablescreatedforqop98 = true;
}

// Has an effect only after AddFieldsForTstructProps has completed on this same object, because the
// rewrite needs the columns that step adds. The flag is not cleared here, so another call rewrites
// the forms again.
void TupdateMgr::UpdateStructTablesforZantro98() {
    if (!structtablescreatedforqop98) return;
    TstructInTable writer(qop);
    writer.saveallstruct();
}

// Neither reads nor sets the flag used by the two methods above.
void TupdateMgr::CreateTstructTables() {
    RunPlan(StructPropStepPlan("CreateTstructTables", StepKind(false), Facts()));
}
