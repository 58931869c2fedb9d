// The steps of 10.2.0.0 for the search mode and the page shortcuts: the property tables per role, user and
// user level of the application (QoAppConfig), of form fields (QoTsUserConfig) and of iview parameters
// (QoIvUserConfig) with their indexes, the role, level and mode of the search definitions, and the
// shortcut of a page.
//
// On "oracle" and "ms sql" the statements are the ones below; on "postgre" and "mysql"/"mariadb" the
// tables, columns and indexes are the catalogue's (ensure).
#include "schemaupdate/uUpdateMgr.h"

#include <string>

#include "schemaupdate/StepText.h"

namespace {

using Item = TupdateMgr::TStepItem;
using Plan = TupdateMgr::TStepPlan;
using steptext::Chars;
using steptext::MsOrMy;

}  // namespace

TupdateMgr::TStepPlan TupdateMgr::SearchStepPlan(const std::string& step, const std::string& kind,
                                                 const std::string& project) {
    Plan plan;
    if (IsEnsureKind(kind)) return {{Item::Ensure, "10.2.0.0", step}};
    if (!MsOrMy(kind) && kind != "oracle") return plan;
    const std::string p = project + ".";
    const auto n = [&](int width) {
        return (MsOrMy(kind) ? "Numeric(" : "Number(") + std::to_string(width) + ")";
    };
    const auto v = [&](int width) {
        return (MsOrMy(kind) ? "Varchar(" : "Varchar2(") + std::to_string(width) + ")";
    };
    if (step == "AddShortcutIntoQoPages") {
        plan.push_back(
            {Item::Failures, "ALTER TABLE " + p + "QoPages ADD shortcut " + Chars(kind, 30) + " ", ""});
        return plan;
    }
    if (step != "CreateTablesForSearchMode") return plan;
    const auto logged = [&](const std::string& sql) { plan.push_back({Item::Logged, sql, ""}); };
    const std::string who = "RoleName " + v(50) + ", UserName " + v(50) + ", UserLevel " + n(2);
    logged("Create table " + p + "QoAppConfig (OrdNo " + n(5) + ", " + who + ", PropName " + v(10) +
           ", PropValue " + v(4000) + ")");
    logged("Create Index ord_username_ix_qoappconfig on " + p + "QoAppConfig(UserName)");
    logged("Create table " + p + "QoTsUserConfig (" + who + ", FormName " + v(5) + ", FieldName " + v(50) +
           ", PropName " + v(10) + ", PropValue " + v(4000) + ")");
    logged("Create Index ord_Formname_ix_qoTsUserConfig on " + p + "QoTsUserConfig(UserName, FormName)");
    logged("Create table " + p + "QoIvUserConfig (" + who + ", ReportName " + v(10) + ", ParamName " + v(50) +
           ", PropName " + v(10) + ", PropValue " + v(4000) + ")");
    logged("CREATE INDEX ord_Reportname_ix_QoIvUserConfig ON " + p + "QoIvUserConfig(UserName ,ReportName)");
    const std::string cols = "RoleName " + v(50) + ", UserLevel " + n(2) + ", SMode " + v(10);
    logged("Alter table " + p + "SearchDef Add " + (kind == "ms sql" ? cols : "(" + cols + ")"));
    logged("CREATE INDEX ord_Transid_ix_SearchDef ON " + p + "SearchDef(UserName ,Transid)");
    return plan;
}

void TupdateMgr::CreateTablesForSearchMode() {
    RunPlan(SearchStepPlan("CreateTablesForSearchMode", StepKind(true), Facts().project));
}

void TupdateMgr::AddShortcutIntoQoPages() {
    RunPlan(SearchStepPlan("AddShortcutIntoQoPages", StepKind(true), Facts().project));
}
