// The steps of 9.7.0.0 that complete the flattened iview tables: the hyperlinks of an iview (IVIEWHYPLINK),
// the parameter values those hyperlinks pass (IVIEWHYPPARVAL) and the presentation columns of IVIEWCOLS.
//
// On "oracle" and "ms sql" the statements are the ones below (MS SQL and MySQL share one text); on
// "postgre" and "mysql"/"mariadb" the tables and columns are the catalogue's (ensure).
#include "schemaupdate/uUpdateMgr.h"

#include <string>
#include <utility>
#include <vector>

namespace {

using Item = TupdateMgr::TStepItem;
using Plan = TupdateMgr::TStepPlan;

// A column: its name and its type as MS SQL and MySQL write it; on Oracle VARCHAR becomes VARCHAR2.
using TCol = std::pair<const char*, std::string>;

std::string ColumnList(const std::vector<TCol>& cols, const std::string& kind) {
    std::string out;
    for (const auto& [name, type] : cols) {
        std::string t = type;
        if (kind == "oracle" && t.rfind("VARCHAR(", 0) == 0) t = "VARCHAR2(" + t.substr(8);
        out += (out.empty() ? "" : ", ") + std::string(name) + " " + t;
    }
    return out;
}

const std::vector<TCol> kHypLink = {{"INAME", "VARCHAR(10)"},  {"HYPNAME", "VARCHAR(10)"},
                                    {"SNAME", "VARCHAR(20)"},  {"HYPSOURCE", "VARCHAR(20)"},
                                    {"POPUP", "VARCHAR(1)"},   {"HYPREFRESH", "VARCHAR(1)"},
                                    {"LOADNAME", "VARCHAR(1)"}};
const std::vector<TCol> kHypParVal = {{"INAME", "VARCHAR(10)"},
                                      {"HYPNAME", "VARCHAR(10)"},
                                      {"FIELD", "VARCHAR(20)"},
                                      {"PARVALUE", "VARCHAR(20)"}};

// The columns of IVIEWCOLS: the eleven of a new table (or QUERY_NAME alone, `later`), then the 17 others.
std::vector<TCol> IviewColumns(const std::string& kind, bool later) {
    std::vector<TCol> cols;
    if (!later)
        cols = {
            {"INAME", "VARCHAR(8)"},         {"ICAPTION", "VARCHAR(250)"},   {"F_NAME", "VARCHAR(50)"},
            {"F_CAPTION", "VARCHAR(250)"},   {"QUERY_NAME", "VARCHAR(20)"},  {"DECIMALS", "NUMERIC(10)"},
            {"DATATYPE", "VARCHAR(1)"},      {"HIDDEN", "VARCHAR(1)"},       {"EXPRESSION", "VARCHAR(1000)"},
            {"RUNNING_TOTAL", "VARCHAR(1)"}, {"DISPLAY_TOTAL", "VARCHAR(1)"}};
    else
        cols = {{"QUERY_NAME", "VARCHAR(20)"}};
    const std::vector<TCol> rest = {
        {"NO_REPEAT", "VARCHAR(1)"},        {"APPLY_COMMA", "VARCHAR(1)"},
        {"SET_FACTOR", "VARCHAR(1)"},       {"ALIGNMENT", "VARCHAR(10)"},
        {"COL_SEPERATOR", "VARCHAR(1)"},    {"ZERO_OFF", "VARCHAR(1)"},
        {"COLOR", "VARCHAR(20)"},           {"FONT", "VARCHAR(50)"},
        {"DOS_GRAPHICMODE", "VARCHAR(20)"}, {"LINESPACE", "VARCHAR(50)"},
        {"BEFORE_FILL", "VARCHAR(50)"},     {"CLICK", "VARCHAR(20)"},
        {"DBLCLICK", "VARCHAR(20)"},        {"TABLE_NAME", "VARCHAR(20)"},
        {"SEARCH_NAME", "VARCHAR(20)"},     {"GROUP_NO", kind == "ms sql" ? "NUMERIC(5)" : "NUMERIC(10)"},
        {"GROUP_HEADING", "VARCHAR(20)"}};
    cols.insert(cols.end(), rest.begin(), rest.end());
    return cols;
}

}  // namespace

TupdateMgr::TStepPlan TupdateMgr::IViewLinkStepPlan(const std::string& step, const std::string& kind,
                                                    const TStepFacts& facts) {
    Plan plan;
    const auto logged = [&](const std::string& sql) { plan.push_back({Item::Logged, sql, ""}); };
    if (step == "CreateTableIviewHyperlink")
        plan.push_back({Item::Heading, "Creating Table Iview Hyperlink", ""});
    if (step == "CreateTableIviewHypParamValues")
        plan.push_back({Item::Heading, "Creating Table Iview Hyperlink Param-Values", ""});
    if (IsEnsureKind(kind)) return plan.push_back({Item::Ensure, "9.7.0.0", step}), plan;
    if (kind != "ms sql" && kind != "mysql" && kind != "oracle") return plan;
    if (step == "CreateTableIviewHyperlink") {
        if (!facts.Found("IVIEWHYPLINK"))
            logged("CREATE TABLE IVIEWHYPLINK(" + ColumnList(kHypLink, kind) + ")");
    } else if (step == "CreateTableIviewHypParamValues") {
        if (!facts.Found("IVIEWHYPPARVAL"))
            logged("CREATE TABLE IVIEWHYPPARVAL(" + ColumnList(kHypParVal, kind) + ")");
    } else if (step == "AddFieldsInIviewColumns") {
        if (facts.Found("IVIEWCOLS")) {
            const std::string cols = ColumnList(IviewColumns(kind, true), kind);
            logged("ALTER TABLE IVIEWCOLS add " + (kind == "ms sql" ? cols : "(" + cols + ")"));
        } else {
            logged("CREATE TABLE IVIEWCOLS(" + ColumnList(IviewColumns(kind, false), kind) + ")");
        }
    }
    return plan;
}

void TupdateMgr::CreateTableIviewHyperlink() {
    RunPlan(IViewLinkStepPlan("CreateTableIviewHyperlink", StepKind(false), Facts()));
}

void TupdateMgr::CreateTableIviewHypParamValues() {
    RunPlan(IViewLinkStepPlan("CreateTableIviewHypParamValues", StepKind(false), Facts()));
}

void TupdateMgr::AddFieldsInIviewColumns() {
    RunPlan(IViewLinkStepPlan("AddFieldsInIviewColumns", StepKind(false), Facts()));
}
