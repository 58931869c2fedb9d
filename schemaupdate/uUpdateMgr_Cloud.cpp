// The steps of 9.6.0.0 to 9.8.0.0 that prepare publishing to the cloud: the cloud and listing columns of
// Publishprops and the table of cloud developer settings, qopclouddevsettings (one row per setting of a
// form or page, unique on tranid and type).
//
// On "oracle" and "ms sql" the statements are the ones below; on "postgre" and "mysql"/"mariadb" the
// columns and the table are the catalogue's (ensure).
#include "schemaupdate/uUpdateMgr.h"

#include <string>

#include "schemaupdate/StepText.h"

namespace {

using Item = TupdateMgr::TStepItem;
using Plan = TupdateMgr::TStepPlan;
using steptext::Chars;
using steptext::LongText;

// "alter table Publishprops add" with a column list: bare on MS SQL, in parentheses elsewhere.
std::string AddToPublishProps(const std::string& kind, const std::string& columns) {
    return "alter table Publishprops add " + (kind == "ms sql" ? columns : "(" + columns + ")");
}

}  // namespace

TupdateMgr::TStepPlan TupdateMgr::CloudStepPlan(const std::string& step, const std::string& kind) {
    Plan plan;
    const bool named = kind == "mysql" || kind == "ms sql" || kind == "oracle";
    const auto logged = [&](const std::string& sql) { plan.push_back({Item::Logged, sql, ""}); };
    if (step == "AddQopCloudDevSettingsTable")
        plan.push_back({Item::Heading, "Creating QopCloudDevSettings tables", ""});
    if (IsEnsureKind(kind)) {
        plan.push_back({Item::Ensure,
                        step == "AddFieldsInPublishPropsTableForCloud" ? "9.6.0.0"
                        : step == "AddFieldsInPublishPropsTable"       ? "9.7.0.0"
                                                                       : "9.8.0.0",
                        step});
        return plan;
    }
    if (!named) return plan;
    if (step == "AddFieldsInPublishPropsTableForCloud") {
        logged(AddToPublishProps(kind, "appid " + Chars(kind, 20) + ", masterdataapiurl " + Chars(kind, 255) +
                                           ", publishappapiurl " + Chars(kind, 255)));
    } else if (step == "AddFieldsInPublishPropsTable") {
        logged("alter table Publishprops add cloudflag " +
               std::string(kind == "mysql"    ? "varchar(1) default 'O'"
                           : kind == "ms sql" ? "varchar(1) default('O')"
                                              : "varchar2(1) default('O')"));
        logged(AddToPublishProps(kind, "title " + Chars(kind, 100) + ", descr " + LongText(kind) +
                                           ", dtldescr " + LongText(kind) + ", userid " + Chars(kind, 255)));
    } else if (step == "AddQopCloudDevSettingsTable") {
        const bool ms = kind == "ms sql";
        const std::string c = ms ? "nvarchar(" : kind == "mysql" ? "varchar(" : "varchar2(";
        const std::string cols = "userid " + c + "50), tranid " + c + "200), type " + c + "50), value " +
                                 (ms                ? "nvarchar(max)"
                                  : kind == "mysql" ? "text"
                                                    : "NCLOB");
        if (kind == "oracle") {
            logged("create table qopclouddevsettings (" + cols + ")");
            logged(
                "alter table qopclouddevsettings add constraint qopclouddevsettings_u01 unique(tranid,type)");
        } else {
            logged("create table qopclouddevsettings (" + cols +
                   (ms ? ", constraint qopclouddevsettings_u01 unique nonclustered (tranid, type))"
                       : ", unique key qopclouddevsettings_u01 (tranid, type))"));
        }
    }
    return plan;
}

void TupdateMgr::AddFieldsInPublishPropsTableForCloud() {
    RunPlan(CloudStepPlan("AddFieldsInPublishPropsTableForCloud", StepKind(true)));
}

void TupdateMgr::AddFieldsInPublishPropsTable() {
    RunPlan(CloudStepPlan("AddFieldsInPublishPropsTable", StepKind(true)));
}

void TupdateMgr::AddQopCloudDevSettingsTable() {
    RunPlan(CloudStepPlan("AddQopCloudDevSettingsTable", StepKind(false)));
}
