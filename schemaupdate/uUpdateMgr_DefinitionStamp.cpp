// The step that makes the definition stamp (qodefstamp): one row whose number every writer of
// definitions, properties, access rights and form tables moves, so that what a service host keeps of them
// between calls is checked with one read per call.
//
// On "postgre" and "mysql"/"mariadb" the table and its row are the catalogue's (ensure); on "oracle" and
// "ms sql" the statements are the ones below.
#include "schemaupdate/uUpdateMgr.h"

#include <string>

namespace {

using Item = TupdateMgr::TStepItem;

}  // namespace

TupdateMgr::TStepPlan TupdateMgr::DefinitionStampPlan(const std::string& kind, const std::string& project) {
    if (IsEnsureKind(kind)) return {{Item::Ensure, "10.2.0.2", "CreateDefinitionStamp"}};
    if (kind != "oracle" && kind != "ms sql") return {};
    const std::string t = project + ".qodefstamp";
    const bool oracle = kind == "oracle";
    return {{Item::Logged,
             "create table " + t + " (name " + (oracle ? "varchar2(20)" : "varchar(20)") +
                 " not null, stamp " + (oracle ? "number(19)" : "bigint") + " not null, primary key (name))",
             ""},
            {Item::Logged, "insert into " + t + " (name, stamp) values ('definitions', 1)", ""}};
}

void TupdateMgr::CreateDefinitionStamp() {
    RunPlan(DefinitionStampPlan(StepKind(true), Facts().project));
}
