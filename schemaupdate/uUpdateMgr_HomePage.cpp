// The step of 10.1.0.0 that makes the storage of the home-page builder: the master and the saved home
// items, the widgets they show, who may see each of them (the responsibility tables, whose rows go with
// their parent row) and a sample sales table for widget demonstrations. Oracle numbers its keys from three
// sequences and has no responsibility tables.
//
// On "oracle" and "ms sql" the statements are the ones below; on "postgre" and "mysql"/"mariadb" the
// tables are the catalogue's (ensure).
#include "schemaupdate/uUpdateMgr.h"

#include <string>
#include <vector>

namespace {

using Item = TupdateMgr::TStepItem;
using Plan = TupdateMgr::TStepPlan;

// The columns of a home item (`saved`: with is_publish and the parent's id), for MS SQL or Oracle.
std::string HomeItem(bool ms, bool saved) {
    const std::string v = ms ? "VARCHAR(" : "VARCHAR2(", flag = v + "1) DEFAULT 'N'";
    const std::string stamp =
        ms ? "datetime DEFAULT CURRENT_TIMESTAMP" : "TIMESTAMP (6) DEFAULT CURRENT_TIMESTAMP";
    std::string out = std::string("HOMEBUILD_ID ") +
                      (ms ? "INT IDENTITY(1,1) PRIMARY KEY" : "NUMBER(10,0) primary key") + ", TITLE " + v +
                      "255), WIDGET_TYPE " + v + "255), CONTENT " + (ms ? "TEXT" : "NCLOB") + ", TARGET " +
                      v + "255), IS_PRIVATE " + flag + ", CREATED_BY " + v + "255), UPDATED_BY " + v +
                      "255), RESPONSIBILITY " + v + "255), IS_DELETED " + flag + ", IS_LOCK " + flag +
                      ", ORDER_BY " + (ms ? "INT" : "NUMBER");
    if (saved)
        out += std::string(", is_publish ") + (ms ? "VARCHAR(1) DEFAULT 'N'" : "varchar2(1) DEFAULT 'N'") +
               ", PARENT_HOMEBUILD_ID " + (ms ? "INT" : "NUMBER(10,0)");
    return out + ", CREATED_ON " + stamp + ", UPDATED_ON " + stamp + ", IS_MIGRATED " + flag;
}

std::string Widget(bool ms) {
    const std::string v = ms ? "VARCHAR(" : "VARCHAR2(", text = ms ? "TEXT" : "NCLOB";
    const std::string stamp =
        ms ? "datetime DEFAULT CURRENT_TIMESTAMP" : "TIMESTAMP (6) DEFAULT CURRENT_TIMESTAMP";
    return std::string("WIDGET_ID ") + (ms ? "INT IDENTITY(1,1) PRIMARY KEY" : "NUMBER(10,0) primary key") +
           ", WIDGET_TYPE " + v + "50), SUB_TYPE " + v + "50), TITLE " + v + "255), SQLTEXT " + text +
           ", TABLETEXT " + text + ", ATTRIBUTES " + text + ", CREATED_BY " + v + "255), CREATED_ON " +
           stamp + ", UPDATED_ON " + stamp + ", CHARTTYPE " + v + "45), IS_MIGRATED " + v + "1) DEFAULT 'N'";
}

std::vector<std::string> HomeTables(const std::string& kind, const std::string& project) {
    const bool ms = kind == "ms sql";
    const std::string p = project + ".";
    const std::string sales = "CREATE TABLE " + p + "qop_sales_data (first_name " +
                              (ms ? "varchar(50)" : "varchar2(50)") + ", country " +
                              (ms ? "varchar(50)" : "varchar2(50)") +
                              ", sales_year int, sales_qty int, sales_amount int)";
    const auto create = [&](const char* table, const std::string& cols) {
        return "CREATE TABLE " + p + table + " (" + cols + ")";
    };
    if (!ms)
        return {sales,
                create("QO_HOMEBUILD_SAVED", HomeItem(false, true)),
                "CREATE SEQUENCE " + p + "QO_HOMEBUILD_SAVED_SEQ START WITH 1",
                create("QO_HOMEBUILD_MASTER", HomeItem(false, false)),
                "CREATE SEQUENCE " + p + "qo_homebuild_master_seq START WITH 1",
                create("QO_WIDGET", Widget(false)),
                "CREATE SEQUENCE " + p + "qo_widg_seq START WITH 1"};
    const auto responsibility = [&](const char* id, const char* parent) {
        return std::string(id) + " INT REFERENCES " + p + parent + "(" + id +
               ") ON DELETE CASCADE, RESPONSIBILITY VARCHAR(255), RESPONSIBILITY_ID INT";
    };
    return {sales,
            create("QO_HOMEBUILD_SAVED", HomeItem(true, true)),
            create("QO_HOMEBUILD_MASTER", HomeItem(true, false)),
            create("QO_HOMEBUILD_RESPONSIBILITY", responsibility("HOMEBUILD_ID", "QO_HOMEBUILD_MASTER")),
            create("QO_HOMEBUILD_SD_RESPONSIBILITY", responsibility("HOMEBUILD_ID", "QO_HOMEBUILD_SAVED")),
            create("QO_WIDGET", Widget(true)),
            create("QO_WIDGET_RESPONSIBILITY", responsibility("WIDGET_ID", "QO_WIDGET"))};
}

}  // namespace

TupdateMgr::TStepPlan TupdateMgr::HomePageStepPlan(const std::string& kind, const std::string& project) {
    Plan plan = {{Item::Heading, "Creating CreateNodeRelated Tables", ""}};
    if (IsEnsureKind(kind))
        return plan.push_back({Item::Ensure, "10.1.0.0", "CreateNodeRelatedTables"}), plan;
    if (kind != "ms sql" && kind != "oracle") return plan;
    for (const std::string& sql : HomeTables(kind, project)) plan.push_back({Item::Logged, sql, ""});
    return plan;
}

void TupdateMgr::CreateNodeRelatedTables() {
    RunPlan(HomePageStepPlan(StepKind(false), Facts().project));
}
