#include "schemaupdate/uUpdateMgr.h"

#include <algorithm>
#include <map>
#include <set>

#include "data/drivers/DbDriver.h"
#include "data/drivers/DbPolicy.h"
#include "foundation/DbKinds.h"
#include "models/uStructDef.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Regex.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "provider/SchemaCatalog.h"
#include "provider/uQoProvider.h"
#include "schemaupdate/CatalogEnsure.h"

using platform::Exception;

namespace {

constexpr const char* kLedger = "qoschemaupdates";

bool IsTrue(std::string_view v) {
    return v == "1";
}

// The application properties a schema starts with: the catalogue's seed row of them, as the baseline has it.
std::string SeedAppProps() {
    for (const schemacatalog::BaselineSeedRow& row : schemacatalog::PlatformTables().seed) {
        if (row.table != "qoprops") continue;
        std::string name, props;
        for (const schemacatalog::BaselineValue& v : row.values) {
            if (v.column == "name") name = v.text;
            if (v.column == "props") props = v.text;
        }
        if (platform::SameText(name, "app") && !props.empty()) return props;
    }
    return "<root/>";
}

}  // namespace

std::string TupdateMgr::StatementTable(const std::string& sql) {
    static const platform::TRegEx shape(
        R"(^\s*(?:create\s+table(?:\s+if\s+not\s+exists)?|alter\s+table|drop\s+table(?:\s+if\s+exists)?|)"
        R"(create\s+(?:unique\s+)?index\s+\S+\s+on|insert\s+into|update|delete\s+from|rename\s+table)\s+)"
        R"(([^\s(),;]+))",
        platform::roIgnoreCase);
    const platform::TMatch m = shape.Match(sql);
    return m.Groups.size() > 1 && m.Groups[1].Success ? m.Groups[1].Value : std::string();
}

TupdateMgr::TupdateMgr(TQoProvider* qopro) : qop(qopro) {
    Trace("<< Intializing Updation Script to Update >>");
    updVerDetails = std::make_unique<TUpdateMgrVerDetails>(qop);
    updVerDetails->addRecord();
    updVerDetails->CheckForUpdate();
    updateavailable = updVerDetails->updateavailable;
    TUpdateMgrVerDetails::addpatchrecord(patchlist);
}

TupdateMgr::~TupdateMgr() {
    RemoveRunFolder();
    updVerDetails.reset();
    try {
        Trace("<< End Updation >>");
    } catch (...) {
    }
}

void TupdateMgr::Trace(const std::string& text) const {
    qop->dbm->gf->DoDebug->Msg(text);
}

void TupdateMgr::Message(const std::string& text) const {
    if (OnMessage) OnMessage(text);
}

db::IDbConnection& TupdateMgr::Conn() const {
    db::IDbConnection* c = qop->dbm->Connection ? qop->dbm->Connection->DriverConnection() : nullptr;
    if (!c)
        throw Exception(
            "Database connection not established. Please varify connection parameters and DB connectivity");
    return *c;
}

// ---- dialects and statements

std::string TupdateMgr::SessionDialect() const {
    const TGeneralFunctions& gf = *qop->dbm->gf;
    return platform::LowerCase(gf.RemoteLogin ? gf.remotedbType : StoredKind());
}

std::string TupdateMgr::StoredKind() const {
    return qop->dbm->Connection ? qop->dbm->Connection->DbType : std::string();
}

std::string TupdateMgr::StoredKindLower() const {
    return platform::LowerCase(StoredKind());
}

std::string TupdateMgr::Varchar(const std::string& kind) {
    return kind == "ms sql" || kind == "mysql" ? "varchar" : "varchar2";
}

std::string TupdateMgr::CellText(db::IDbResult& r, int64_t row, int col) {
    return r.IsNull(row, col) ? std::string() : std::string(r.Value(row, col));
}

bool TupdateMgr::IsEnsureKind(const std::string& kind) {
    const std::string k = platform::LowerCase(kind);
    return k == "postgre" || k == "mysql" || k == "mariadb";
}

void TupdateMgr::Exec(const std::string& sql) {
    db::IDbConnection& c = Conn();
    // On PostgreSQL a failed statement would end the entry's transaction: each runs under a savepoint.
    db::RunUnderPgSavepoint(c, [&] { c.QueryDirect(sql); });
}

void TupdateMgr::RunStatement(const std::string& sql) {
    try {
        Exec(sql);
    } catch (const db::DbError& e) {
        Trace("Firing SQL " + sql + " <error> " + e.what());
        // A server's message need not say which table it is about ("Row size too large"): the run's
        // message names it.
        const std::string table = StatementTable(sql);
        if (table.empty() || platform::Pos(platform::LowerCase(table), platform::LowerCase(e.what())) > 0)
            throw;
        throw db::DbError("Table " + table + ": " + e.what(), e.Code(), e.SqlState(), e.ConnectionLost(),
                          e.TransactionLost());
    } catch (const std::exception& e) {
        Trace("Firing SQL " + sql + " <error> " + e.what());
        throw;
    }
    Trace("Firing SQL " + sql + " <OK>");
}

bool TupdateMgr::ThereOrMissing(const db::DbError& e, const std::string& kind) {
    static const std::set<std::string> pg = {"42P07", "42701", "42710", "42P01", "42703", "42704"};
    static const std::set<int> my = {1050, 1060, 1061, 1068, 1091, 1051, 1146, 1054};
    static const std::set<int> ms = {2714, 2705, 3701};
    if (kind == "postgre") return pg.count(e.SqlState()) > 0;
    if (kind == "mysql" || kind == "mariadb") return my.count(e.Code()) > 0;
    if (kind == "ms sql") return ms.count(e.Code()) > 0;
    const std::string m = e.what();
    return kind == "oracle" &&
           (m.find("ORA-00955") != std::string::npos || m.find("ORA-01430") != std::string::npos ||
            m.find("ORA-00942") != std::string::npos);
}

bool TupdateMgr::PassesOver(const db::DbError& e) const {
    // A lost connection is no answer about the statement: it fails the step on every kind.
    if (e.ConnectionLost()) return false;
    const std::string kind = StoredKindLower();
    return kind == "oracle" || kind == "ms sql" || ThereOrMissing(e, kind);
}

bool TupdateMgr::PassesOver(const std::exception& e) const {
    const auto* failed = dynamic_cast<const db::DbError*>(&e);
    return !failed || PassesOver(*failed);
}

void TupdateMgr::GuardedStatement(const std::string& sql) {
    try {
        RunStatement(sql);
    } catch (const db::DbError& e) {
        if (!ThereOrMissing(e, StoredKindLower())) throw;
    }
}

bool TupdateMgr::AddMissingColumns(const std::string& table, const std::vector<std::string>& list) {
    if (!qop->TableFound(table)) return false;
    qosql::CheckTableName(table);
    auto probe = Conn().QueryDirect("select * from " + table + " where 1=2");
    bool added = false;
    for (const std::string& entry : list) {
        const std::vector<std::string> parts = platform::SplitString(entry, ",");
        if (parts.size() < 4) continue;
        const std::string name = platform::Trim(parts[0]);
        if (probe->FindColumn(name) >= 0) continue;
        qop->CreateField(table, name, parts[1], std::stoi(parts[2]), std::stoi(parts[3]));
        added = true;
    }
    return added;
}

void TupdateMgr::EnsureStep(const std::string& version, const std::string& step) {
    db::IDbConnection& c = Conn();
    const schemacatalog::BaselineInventory& catalogue = schemacatalog::PlatformTables();
    // A step that tags no catalogue object has nothing to ensure: the live schema is not read for it.
    if (!schemaensure::TagsAny(catalogue, schemaensure::TaggedWith(version, step))) return;
    const auto present = [&](const schemacatalog::BaselineSeedRow& row) {
        return schemaensure::SeedRowPresent(c, catalogue, row);
    };
    RunEnsurePlan([&](const schemaensure::LiveSchema& live, schemaensure::LiveSchema* made) {
        return schemaensure::EnsurePlan(c.Kind(), catalogue, schemaensure::TaggedWith(version, step), live,
                                        present, {}, made);
    });
}

void TupdateMgr::RunEnsurePlan(const EnsurePlanner& plan) {
    db::IDbConnection& c = Conn();
    // The cache holds only while the run's statements go through the watched connection.
    if (watch_ && &c != watch_) StopWatchingSchema();
    if (!live_ || !watch_ || watch_->Changes() != liveAt_) {
        live_ = std::make_unique<schemaensure::LiveSchema>(schemaensure::ReadLiveSchema(c));
        liveAt_ = watch_ ? watch_->Changes() : 0;
    }
    schemaensure::LiveSchema made = *live_;
    const std::vector<std::string> statements = plan(*live_, &made);
    if (statements.empty()) return;
    const bool current = watch_ && watch_->Changes() == liveAt_;
    const uint64_t expected = liveAt_ + std::count_if(statements.begin(), statements.end(),
                                                      schemaensure::SchemaWatch::MayChangeSchema);
    live_.reset();  // a failing statement leaves the schema unknown
    for (const std::string& sql : statements) RunStatement(sql);
    // Kept only when nothing but the plan's own statements changed the schema since it was read.
    if (current && watch_->Changes() == expected) {
        live_ = std::make_unique<schemaensure::LiveSchema>(std::move(made));
        liveAt_ = expected;
    }
}

void TupdateMgr::WatchSchema() {
    TConnection* record = qop->dbm->Connection;
    if (!record || !record->dbx || !IsEnsureKind(record->dbx->Kind())) return;
    auto watch = std::make_unique<schemaensure::SchemaWatch>(std::move(record->dbx));
    watch_ = watch.get();
    watched_ = record;
    record->dbx = std::move(watch);
}

void TupdateMgr::StopWatchingSchema() {
    live_.reset();
    if (!watch_) return;
    // A record whose driver object was replaced or dropped meanwhile no longer holds the watch.
    if (watched_->dbx.get() == watch_) watched_->dbx = watch_->Release();
    watch_ = nullptr;
    watched_ = nullptr;
}

void TupdateMgr::LoggedStatement(const std::string& sql) {
    try {
        RunStatement(sql);
    } catch (const db::DbError& e) {
        // Traced by RunStatement; the next statement runs.
        if (!PassesOver(e)) throw;
    }
}

void TupdateMgr::NotedStatement(const std::string& sql) {
    try {
        Exec(sql);
    } catch (const db::DbError& e) {
        Trace(e.what());
        if (!PassesOver(e)) throw;
    }
}

void TupdateMgr::RunPlan(const TStepPlan& plan) {
    for (const TStepItem& item : plan) {
        switch (item.form) {
            case TStepItem::Heading:
                Trace(item.text);
                break;
            case TStepItem::Run:
                RunStatement(item.text);
                break;
            case TStepItem::Guarded:
                GuardedStatement(item.text);
                break;
            case TStepItem::Logged:
                LoggedStatement(item.text);
                break;
            case TStepItem::Ensure:
                EnsureStep(item.text, item.step);
                break;
            case TStepItem::Noted:
                NotedStatement(item.text);
                break;
            case TStepItem::Silent:
                try {
                    Exec(item.text);
                } catch (const db::DbError& e) {
                    if (!PassesOver(e)) throw;
                }
                break;
            case TStepItem::Failures:
                try {
                    Exec(item.text);
                } catch (const db::DbError& e) {
                    Trace("Firing SQL " + item.text + " <error> " + e.what());
                    if (!PassesOver(e)) throw;
                }
                break;
            case TStepItem::Columns: {
                std::vector<std::string> list;
                for (const std::string& entry : platform::SplitString(item.step, ";"))
                    if (!entry.empty()) list.push_back(entry);
                AddMissingColumns(item.text, list);
                break;
            }
            case TStepItem::Stopping:
                try {
                    Exec(item.text);
                } catch (const db::DbError& e) {
                    Trace(e.what());
                    if (!PassesOver(e)) throw;
                    return;
                }
                break;
        }
    }
}

std::vector<std::string> TupdateMgr::PlanText(const TStepPlan& plan) {
    static const char* const forms[] = {"trace: ", "run: ",    "guarded: ",  "logged: ",  "ensure: ",
                                        "noted: ", "silent: ", "failures: ", "columns: ", "stopping: "};
    std::vector<std::string> lines;
    for (const TStepItem& item : plan)
        lines.push_back(forms[item.form] + item.text + (item.step.empty() ? "" : " " + item.step));
    return lines;
}

// ---- the dispatcher

const std::vector<TUpdateStep>& TupdateMgr::Steps() {
    static const std::vector<TUpdateStep> steps = [] {
        // Names compared unchanged; every other name is compared lower-cased.
        const std::set<std::string> exact = {"UpdatePorderOneTime", "updateimgtable"};
        // The steps this program builds.
        const std::map<std::string, std::function<void(TupdateMgr&)>> built = {
            {"upgradetstruct", &TupdateMgr::UpgradeTStruct},
            {"updatedependencies", &TupdateMgr::UpdateDependencies},
            {"prodidupdate", &TupdateMgr::ProdIDUpdate},
            {"update7763", &TupdateMgr::Update7763},
            {"updateforaddfields", &TupdateMgr::UpdateForAddFields},
            {"adddelegatedtaskstable", &TupdateMgr::AddDelegatedTasksTable},
            {"alterqotaskstable", &TupdateMgr::AlterQoTasksTable},
            {"createreportingto", &TupdateMgr::CreateReportingTo},
            {"createappslevelcolumn", &TupdateMgr::CreateAppsLevelColumn},
            {"createwfrolescolumn", &TupdateMgr::CreateWFRolesColumn},
            {"alterattachworkflowtbl", &TupdateMgr::AlterAttachWorkflowTbl},
            {"updatehistorytable", &TupdateMgr::UpdateHistoryTable},
            {"createpopupsizes", &TupdateMgr::CreatePopupSizes},
            {"createmultiselecttables", &TupdateMgr::CreateMultiSelectTables},
            {"createusersequencetable", &TupdateMgr::CreateUserSequenceTable},
            {"altersequencetable", &TupdateMgr::AlterSequenceTable},
            {"languageupdate", &TupdateMgr::LanguageUpdate},
            {"addactiveflag", &TupdateMgr::AddActiveFlag},
            {"createqoconstraints", &TupdateMgr::CreateQoConstraints},
            {"createqosites", &TupdateMgr::CreateQoSites},
            {"createcolumnimportstruct", &TupdateMgr::CreateColumnImportStruct},
            {"deletefromqoschema", &TupdateMgr::DeleteFromQoSchema},
            {"createprintprmstable", &TupdateMgr::CreatePrintPrmsTable},
            {"createsequence", &TupdateMgr::CreateSequence},
            {"createtableforlog", &TupdateMgr::CreateTableForLog},
            {"createpktsandlogtables", &TupdateMgr::CreatePktsAndLogTables},
            {"alterzantrologtable", &TupdateMgr::AlterZantroLogTable},
            {"createalterzantrologtable", &TupdateMgr::CreateAlterZantroLogTable},
            {"createalterqoaudittable", &TupdateMgr::CreateAlterQoAuditTable},
            {"alterzantrologtablefordbtime", &TupdateMgr::AlterZantroLogTableForDBTime},
            {"createtableforsqlperfomance", &TupdateMgr::CreateTableForSQLPerfomance},
            {"createtableforreportjobs", &TupdateMgr::CreateTableForReportJobs},
            {"createtablesforybqinmssql", &TupdateMgr::CreateTablesForYbqInMSSQL},
            {"createtablesforybqinoracle", &TupdateMgr::CreateTablesForYbqInOracle},
            {"createtableforpromotion", &TupdateMgr::CreateTableForPromotion},
            {"alterqopexchangetable", &TupdateMgr::AlterQopExchangeTable},
            {"alteroutboundtable", &TupdateMgr::AlterOutboundTable},
            {"createtablesforybqinmysql", &TupdateMgr::CreateTablesForYbqInMySQL},
            {"inouttoybqinout", &TupdateMgr::InoutToYbqInout},
            {"createstructtables", &TupdateMgr::CreateStructTables},
            {"updatestructtables", &TupdateMgr::UpdateStructTables},
            {"addfieldsiniviewsubtotals", &TupdateMgr::AddFieldsInIviewSubtotals},
            {"addfieldsiniviewsql", &TupdateMgr::AddFieldsInIviewSQL},
            {"addfieldsiniviewparams", &TupdateMgr::AddFieldsInIviewParams},
            {"addfieldsiniviewbuttons", &TupdateMgr::AddFieldsInIviewButtons},
            {"addfieldsiniviewmain", &TupdateMgr::AddFieldsInIviewMain},
            {"update32", &TupdateMgr::Update32},
            {"update33", &TupdateMgr::Update33},
            {"update731", &TupdateMgr::Update731},
            {"update733", &TupdateMgr::Update733},
            {"update736", &TupdateMgr::Update736},
            {"update741", &TupdateMgr::Update741},
            {"update7444", &TupdateMgr::Update7444},
            {"alignmentcorrection", &TupdateMgr::AlignmentCorrection},
            {"updateprintform", &TupdateMgr::UpdatePrintForm},
            {"createpageorder", &TupdateMgr::CreatePageOrder},
            {"UpdatePorderOneTime", &TupdateMgr::UpdatePorderOneTime},
            {"updateimgtable", [](TupdateMgr& updater) { updater.UpdateImgTable(true); }},
            {"createpdfimagetable", &TupdateMgr::CreatePdfImageTable},
            {"updatepdfformat", &TupdateMgr::UpdatePdfFormat},
            {"alterpdfimagetable", &TupdateMgr::AlterPdfImageTable},
            {"updateinbox", &TupdateMgr::UpdateInbox},
            {"createformsizetable", &TupdateMgr::CreateFormSizeTable},
            {"createlviewtable", &TupdateMgr::CreatelViewTable},
            {"upgradetree", &TupdateMgr::UpgradeTree},
            {"upgraderelation", &TupdateMgr::UpgradeRelation},
            {"createqoscheduler", &TupdateMgr::CreateQoScheduler},
            {"creategraphtable", &TupdateMgr::CreateGraphTable},
            {"createerrorlogtable", &TupdateMgr::CreateErrorLogTable},
            {"createqocustomviews", &TupdateMgr::CreateQoCustomViews},
            {"createfillgriddeftable", &TupdateMgr::CreateFillGridDefTable},
            {"alterconnectiontable", &TupdateMgr::AlterConnectionTable},
            {"createqoschematable", &TupdateMgr::CreateQoSchemaTable},
            {"update7760", &TupdateMgr::Update7760},
            {"adddelegatetable", &TupdateMgr::AddDelegateTable},
            {"alterqousertable", &TupdateMgr::AlterQoUserTable},
            {"alterpublishpropstable", &TupdateMgr::AlterPublishPropsTable},
            {"workflowrelated", &TupdateMgr::WorkflowRelated},
            {"updateqoattachworkflow", &TupdateMgr::UpdateQoAttachWorkflow},
            {"createqomessagetable", &TupdateMgr::CreateQoMessageTable},
            {"createuserprofiletables", &TupdateMgr::CreateUserProfileTables},
            {"alterprintstable", &TupdateMgr::AlterPrintsTable},
            {"createqopagedetail", &TupdateMgr::CreateQoPageDetail},
            {"updatepdfflagtotstructsxml", &TupdateMgr::UpdatePdfFlagToTStructsXML},
            {"updpagetype", &TupdateMgr::UpdPageType},
            {"altertableforsendrecvpkts", &TupdateMgr::AlterTableForSendRecvPKTS},
            {"createimportdetailstables", &TupdateMgr::CreateImportDetailsTables},
            {"alterqopexchangetableforprefix", &TupdateMgr::AlterQopExchangeTableForPrefix},
            {"addmacidinqoaudittable", &TupdateMgr::AddMacidInQoAuditTable},
            {"createalterqolanguagetable", &TupdateMgr::CreateAlterQoLanguageTable},
            {"alterqopfldstable", &TupdateMgr::AlterQopFldsTable},
            {"alterstructtables", &TupdateMgr::AlterStructTables},
            {"alterhistorytable", &TupdateMgr::AlterHistoryTable},
            {"alterqolanguage", &TupdateMgr::AlterQolanguage},
            {"createqopcustomtypes", &TupdateMgr::CreateQopCustomTypes},
            {"createandaltertablesformassupdate", &TupdateMgr::CreateandAlterTablesForMassUpdate},
            {"createqofastreportstables", &TupdateMgr::CreateQofastreportstables},
            {"alterqofastlink", &TupdateMgr::AlterQofastlink},
            {"createpublishpropstable", &TupdateMgr::CreatePublishPropstable},
            {"createqop_versions", &TupdateMgr::CreateQopVersions},
            {"createqoprintingtable", &TupdateMgr::CreateQoprintingTable},
            {"addpublishdbversion", &TupdateMgr::AddPublishDBVersion},
            {"createdueactinqotasks", &TupdateMgr::CreateDueActInQoTasks},
            {"addcolfinalapproveindeltasks", &TupdateMgr::AddColFinalApproveInDelTasks},
            {"alterqousers", &TupdateMgr::AlterQoUsers},
            {"addleftfields", &TupdateMgr::AddLeftFields},
            {"alterqocustomviewstable", &TupdateMgr::AlterQoCustomviewsTable},
            {"createqotranscontroltable", &TupdateMgr::CreateQoTransControlTable},
            {"addstructurefordigitalsignature", &TupdateMgr::AddStructureForDigitalSignature},
            {"alterqopagestableforpruvoview", &TupdateMgr::AlterQoPagesTableForPruvoView},
            {"addtablesfordotnetchanges", &TupdateMgr::AddTablesForDOTNetChanges},
            {"alterstructurefordigitalsignature", &TupdateMgr::AlterStructureForDigitalSignature},
            {"addfieldsinqoscheduler", &TupdateMgr::AddFieldsInQoScheduler},
            {"addfieldsinpublishpropstableforcloud", &TupdateMgr::AddFieldsInPublishPropsTableForCloud},
            {"addfieldsinpublishpropstable", &TupdateMgr::AddFieldsInPublishPropsTable},
            {"addqopclouddevsettingstable", &TupdateMgr::AddQopCloudDevSettingsTable},
            {"createtableiviewhyperlink", &TupdateMgr::CreateTableIviewHyperlink},
            {"createtableiviewhypparamvalues", &TupdateMgr::CreateTableIviewHypParamValues},
            {"addfieldsiniviewcolumns", &TupdateMgr::AddFieldsInIviewColumns},
            {"addstructureforperfiviewchanges", &TupdateMgr::AddStructureForPerfIViewChanges},
            {"createmysqlsequence", &TupdateMgr::CreateMySqlSequence},
            {"adddebugfldinqouserstable", &TupdateMgr::AddDebugFldInQousersTable},
            {"addfieldsinqoworkflowtable", &TupdateMgr::AddFieldsInQoWorkflowTable},
            {"alterconstraintsinqoattachworkflowtable", &TupdateMgr::AlterConstraintsinQoAttachWorkflowTable},
            {"alterconnectionandlogtable", &TupdateMgr::AlterConnectionAndLogTable},
            {"addfieldsforworkflowmail", &TupdateMgr::AddFieldsForWorkflowMail},
            {"addzantromobiletablechanges", &TupdateMgr::AddZantroMobileTableChanges},
            {"alterqotasksmessage", &TupdateMgr::AlterQoTasksMessage},
            {"createlookupindexes", &TupdateMgr::CreateLookupIndexes},
            {"createdefinitionstamp", &TupdateMgr::CreateDefinitionStamp},
            {"addfieldsfortstructprops", &TupdateMgr::AddFieldsForTstructProps},
            {"updatestructtablesforzantro98", &TupdateMgr::UpdateStructTablesforZantro98},
            {"createtstructtables", &TupdateMgr::CreateTstructTables},
            {"createnoderelatedtables", &TupdateMgr::CreateNodeRelatedTables},
            {"createtablesforsearchmode", &TupdateMgr::CreateTablesForSearchMode},
            {"addshortcutintoqopages", &TupdateMgr::AddShortcutIntoQoPages},
        };
        std::vector<TUpdateStep> rows;
        TUpdateMgrVerDetails list(nullptr);
        list.addRecord();
        for (const auto& e : list.tv) {
            const bool same = exact.count(e->progname) > 0;
            const std::string name = same ? e->progname : platform::LowerCase(e->progname);
            if (std::none_of(rows.begin(), rows.end(),
                             [&](const TUpdateStep& step) { return step.name == name; }))
                rows.push_back({name, same, built.count(name) ? built.at(name) : nullptr});
        }
        return rows;
    }();
    return steps;
}

const TUpdateStep* TupdateMgr::FindStep(const std::string& progname) {
    const std::string lower = platform::LowerCase(progname);
    for (const TUpdateStep& row : Steps())
        if (row.exact ? row.name == progname : row.name == lower) return &row;
    return nullptr;
}

void TupdateMgr::RunUpdateStep(const std::string& progname) {
    const TUpdateStep* row = FindStep(progname);
    if (!row) return;
    if (row->run)
        row->run(*this);
    else if (StandInStep)
        StandInStep(*this, progname);
    else
        throw Exception("Schema step " + progname + " is not built");
}

// ---- the run

std::string TupdateMgr::RunLockStatement(const std::string& kind, bool take) {
    if (kind == "postgre")
        return std::string("select case when ") + (take ? "pg_try_advisory_lock" : "pg_advisory_unlock") +
               "(hashtext('qoschemaupdate.' || current_schema())) then 1 else 0 end";
    if (kind == "mysql" || kind == "mariadb")
        return std::string("select ") + (take ? "get_lock(concat('qoschemaupdate.', database()), 0)"
                                              : "release_lock(concat('qoschemaupdate.', database()))");
    if (kind == "ms sql")
        return take ? "declare @r int, @n nvarchar(255); set @n = N'qoschemaupdate.' + db_name(); exec @r = "
                      "sp_getapplock @Resource = @n, @LockMode = 'Exclusive', @LockOwner = 'Session', "
                      "@LockTimeout = 0; if @r < 0 raiserror('locked', 16, 1)"
                    : "declare @n nvarchar(255); set @n = N'qoschemaupdate.' + db_name(); exec "
                      "sp_releaseapplock "
                      "@Resource = @n, @LockOwner = 'Session'";
    if (kind == "oracle")
        return take ? "declare h varchar2(128); r integer; begin dbms_lock.allocate_unique('qoschemaupdate.' "
                      "|| "
                      "sys_context('userenv', 'current_schema'), h); r := dbms_lock.request(h, "
                      "dbms_lock.x_mode, "
                      "0, false); if r not in (0, 4) then raise_application_error(-20001, 'locked'); end if; "
                      "end;"
                    : "";
    return "";
}

bool TupdateMgr::TryRunLock(db::IDbConnection& c, const std::string& kind) {
    const std::string sql = RunLockStatement(kind, true);
    if (sql.empty()) return true;
    try {
        auto r = c.QueryDirect(sql);
        if (kind == "postgre" || kind == "mysql" || kind == "mariadb")
            return r->RowCount() > 0 && !r->IsNull(0, 0) && IsTrue(r->Value(0, 0));
        return true;
    } catch (const db::DbError& e) {
        if (kind == "postgre" || kind == "mysql" || kind == "mariadb" || e.ConnectionLost()) throw;
        return false;
    }
}

std::string TupdateMgr::AlreadyRunningText(const std::string& project) {
    return "The schema update of " + project + " is already running.";
}

void TupdateMgr::TakeRunLock() {
    // A hold within a hold of this run's lock (the recording of the key's check value after the steps)
    // takes nothing more and ends with its own release.
    if (lockHolds_ > 0) {
        ++lockHolds_;
        return;
    }
    const std::string kind = StoredKindLower();
    if (!TryRunLock(Conn(), kind)) throw Exception(AlreadyRunningText(qop->dbm->Connection->ProjectName));
    lockHolds_ = 1;
}

void TupdateMgr::ReleaseRunLock() {
    if (lockHolds_ == 0 || --lockHolds_ > 0) return;
    const std::string sql = RunLockStatement(StoredKindLower(), false);
    try {
        if (!sql.empty()) Conn().QueryDirect(sql);
    } catch (const std::exception&) {
        // The lock goes with the session in any case.
    }
}

void TupdateMgr::EnsureLedger() {
    const std::string kind = StoredKindLower();
    db::IDbConnection& c = Conn();
    const schemacatalog::BaselineInventory& catalogue = schemacatalog::PlatformTables();
    if (kind == "postgre" || kind == "mysql" || kind == "mariadb") {
        const auto ledgerOnly = [](const schemacatalog::BaselineMaker&) { return true; };
        RunEnsurePlan([&](const schemaensure::LiveSchema& live, schemaensure::LiveSchema* made) {
            return schemaensure::EnsurePlan(
                c.Kind(), catalogue, ledgerOnly, live,
                [](const schemacatalog::BaselineSeedRow&) { return true; }, {kLedger}, made);
        });
        return;
    }
    if (qop->TableFound(kLedger)) return;
    const schemacatalog::BaselineTable* t = catalogue.Find(kLedger);
    std::vector<const schemacatalog::BaselineColumn*> all;
    for (const auto& col : t->columns) all.push_back(&col);
    RunStatement(schemacatalog::BaselineCreateTable(kind, *t, all, true));
}

std::vector<std::string> TupdateMgr::DoneEntries() {
    std::vector<std::string> done;
    ledgerRows_.clear();
    // Every row, with the server's own answer to "status = 'D'".
    auto rows = Conn().QueryDirect(std::string("select verno, stepname, case when status = 'D' then 1 else 0 "
                                               "end from ") +
                                   kLedger);
    for (int64_t i = 0; i < rows->RowCount(); ++i) {
        const std::string verno(rows->Value(i, 0)), stepname(rows->Value(i, 1));
        if (IsTrue(rows->Value(i, 2))) done.push_back(verno + "\n" + stepname);
        ledgerRows_.insert(LedgerKey(verno, stepname));
    }
    return done;
}

std::string TupdateMgr::LedgerKey(const std::string& verno, const std::string& progname) {
    // As loose as the server's comparison may be (MariaDB: any case, trailing blanks).
    return platform::LowerCase(platform::TrimRight(verno)) + "\n" +
           platform::LowerCase(platform::TrimRight(progname));
}

std::string TupdateMgr::ServerTimeExpression() const {
    const TDBManager& dbm = *qop->dbm;
    // A service session answers the time it keeps; only a read of the server's clock is written as one.
    if (dbm.ServerDateTime != 0 && dbm.gf->IsService) return {};
    const std::string kind = StoredKindLower();
    const int minutes = dbm.gf->timezone_diff;
    // The server's clock to the second, as the session's time read answers it (in the session's time zone,
    // with its offset); on PostgreSQL the clock itself, not the start of the entry's transaction.
    if (kind == "postgre")
        return "date_trunc('second', clock_timestamp()::timestamp)" +
               (minutes ? " + interval '" + std::to_string(minutes) + " minute'" : std::string());
    if (kind == "mysql" || kind == "mariadb")
        return "sysdate()" + (minutes ? " + interval " + std::to_string(minutes) + " minute" : std::string());
    return {};
}

void TupdateMgr::RecordEntry(const Tverupd& entry, const std::string& status, const std::string& message,
                             const std::string& startedon) {
    db::IDbConnection& c = Conn();
    // The end time is the server's clock when the row is written: in the insert itself where the server can
    // tell it, else read first.
    const std::string clock = ServerTimeExpression();
    db::Params params{db::Param::Text("v", entry.verno),
                      db::Param::Text("s", entry.progname),
                      db::Param::Text("st", status),
                      db::Param::Text("b", startedon),
                      message.empty() ? db::Param::Null("m") : db::Param::Text("m", message),
                      db::Param::Text("x", qop->dbm->gf->exeverno)};
    if (clock.empty())
        params.push_back(db::Param::Text(
            "e", platform::FormatDateTime("yyyy-mm-dd hh:nn:ss", qop->dbm->GetServerDateTime())));
    // The row of an earlier run (or of this entry's success whose version write failed) is replaced;
    // an entry the ledger has no row of needs no delete. The delete and the insert are one change: outside
    // the entry's transaction they run in one of their own, so that a run stopped between them leaves the
    // old row.
    const std::string key = LedgerKey(entry.verno, entry.progname);
    const bool replaces = ledgerRows_.count(key) > 0;
    const bool own = replaces && !c.InTransaction();
    if (own) c.StartTransaction();
    // Unless the row is committed; a failed rollback gives way to the write's own failure.
    platform::ScopeExit rollBack([&] {
        if (own && c.InTransaction()) c.Rollback();
    });
    if (replaces)
        c.Execute(std::string("delete from ") + kLedger + " where verno = :v and stepname = :s",
                  {db::Param::Text("v", entry.verno), db::Param::Text("s", entry.progname)});
    ledgerRows_.insert(key);  // before the insert: a failed insert may still have left a row
    c.Execute(std::string("insert into ") + kLedger +
                  " (verno, stepname, status, startedon, endedon, message, exeverno) values (:v, :s, "
                  ":st, :b, " +
                  (clock.empty() ? std::string(":e") : clock) + ", :m, :x)",
              params);
    if (own) c.Commit();
    rollBack.Release();
}

void TupdateMgr::WriteAppVersion(const std::string& verno) {
    WriteAppProps([&verno](platform::TXMLNode root) {
        root.SetAttribute("appverno", verno);
        return true;
    });
    qop->dbm->gf->appverno = verno;
}

bool TupdateMgr::WriteAppProps(const std::function<bool(platform::TXMLNode root)>& change) {
    db::IDbConnection& c = Conn();
    TGeneralFunctions& gf = *qop->dbm->gf;
    // One read answers the application properties (their pieces in order, as the provider reads a stored
    // definition) and which rows the write below finds: pieces after the first, which go, and a first
    // piece, without which one is inserted. The name comparisons are the server's own.
    auto r = c.QueryDirect(
        "select props, case when name = 'app' and blobno > 1 then 1 else 0 end, case when "
        "name = 'app' and (blobno is null or blobno <= 1) then 1 else 0 end from qoprops where " +
        (gf.SQLLower.empty() ? std::string("lower") : gf.SQLLower) + "(name) = 'app' order by blobno");
    std::string text;
    bool later = false, first = false;
    for (int64_t i = 0; i < r->RowCount(); ++i) {
        text += CellText(*r, i, 0);
        later = later || IsTrue(r->Value(i, 1));
        first = first || IsTrue(r->Value(i, 2));
    }
    // A project without them gets the baseline's, so that a schema made from empty holds what one made from
    // the baseline holds (the site number of its record ids, among them).
    platform::TXMLDocument doc =
        platform::TXMLDocument::FromXML(text.empty() ? SeedAppProps() : platform::Trim(text));
    if (doc.IsEmpty()) doc = platform::TXMLDocument::FromXML("<root></root>");
    if (!change(doc.DocumentElement())) return false;
    // A version's steps change definitions, properties and form tables: the hosts running meanwhile read
    // them again at their next call.
    const TDefinitionWrite definitionWrite(qop->dbm);
    if (later) c.ExecuteDirect("delete from qoprops where name = 'app' and blobno > 1");
    if (!first) c.ExecuteDirect("insert into qoprops (name, caption, blobno) values ('app', 'app', 1)");
    c.Execute("update qoprops set props = :p where name = 'app'", {db::Param::Text("p", doc.Xml())});
    return true;
}

void TupdateMgr::RunEntry(const Tverupd& entry, bool lastOfVersion, const std::function<void()>& work,
                          const std::function<void()>& recorded) {
    Trace(">> Updating version " + entry.verno);
    if (pb) pb();
    db::IDbConnection& c = Conn();
    const bool pg = StoredKindLower() == "postgre";
    const std::string startedon =
        platform::FormatDateTime("yyyy-mm-dd hh:nn:ss", qop->dbm->GetServerDateTime());
    if (pg && !c.InTransaction()) c.StartTransaction();
    bool recording = false;  // the transaction of the entry's record, on MySQL and MariaDB
    try {
        if (!entry.progname.empty()) {
            if (pbtm.SetText) {
                pbtm.SetText("Executing " + entry.progname);
                if (pbtm.Refresh) pbtm.Refresh();
            }
            if (work)
                work();
            else
                RunUpdateStep(entry.progname);
        }
        if (!entry.sql.empty()) {
            try {
                c.QueryDirect(entry.sql);
            } catch (const std::exception& e) {
                Trace("Firing SQL :- " + entry.sql + " - <<error>> : " + e.what());
                throw;
            }
            Trace("Firing SQL :- " + entry.sql + " - <<OK>>");
        }
        // The entry's row and the version it completes (with the definition stamp) are one change on every
        // kind: on MySQL and MariaDB, whose schema statements commit on their own, the step's work cannot be
        // in it, but a run stopped between them never leaves a step done without its version, or a version
        // without its step. The entry's rows that must not outlive a run stopped before its row go in it too.
        if (IsMySqlDialect(StoredKindLower()) && !c.InTransaction()) {
            c.StartTransaction();
            recording = true;
        }
        if (recorded) recorded();
        RecordEntry(entry, "D", "", startedon);
        if (lastOfVersion) WriteAppVersion(entry.verno);
        if ((pg || recording) && c.InTransaction()) c.Commit();
    } catch (const std::exception& e) {
        live_.reset();  // the step's changes are undone on PostgreSQL, in part made on MariaDB
        const bool lost = db::IsConnectionLoss(e) || !c.Connected();
        try {
            if ((pg || recording) && !lost && c.InTransaction()) c.Rollback();
        } catch (const std::exception&) {
            // the step's own failure is the one that goes on
        }
        const std::string reason =
            lost ? "the connection to the server was lost (" + std::string(e.what()) + ")" : e.what();
        const std::string text =
            "Error in update step " + entry.progname + " (" + entry.verno + "): " + reason;
        Trace(text);
        qop->dbm->gf->DoDebug->Log(text);
        // On a lost connection nothing more is written: the next run takes the step up from what is there.
        if (!lost) {
            try {
                RecordEntry(entry, "F", e.what(), startedon);
            } catch (const std::exception&) {
                // The run's failure is what the caller learns; a ledger that cannot be written adds nothing.
            }
        }
        throw Exception(text);
    }
}

void TupdateMgr::execUpdate() {
    if (pb) pb();
    structureUpgraded = false;
    prodidupdated = false;
    TGeneralFunctions& gf = *qop->dbm->gf;
    Trace("Zantro  Version No = " + gf.fileverno);
    Trace("Project Version No     = " + gf.appverno);
    const double A = gf.GetNumericVerNo(gf.appverno);
    const double E = gf.GetNumericVerNo(gf.exeverno);
    const double F = gf.GetNumericVerNo(gf.fileverno);
    const bool direct = E >= 8000000 && A < 8000000;
    std::vector<const Tverupd*> due;
    if (E > A)
        for (const auto& e : updVerDetails->tv)
            if (EntryDue(gf.GetNumericVerNo(e->verno), F, A)) due.push_back(e.get());
    if (!direct && due.empty() && !NewDeployment) return;
    if (NewDeployment && FirstUserDigest.empty()) throw Exception("The first user's password is missing.");
    if (!StandInStep) {
        std::vector<std::string> names;
        if (direct) names.push_back("prodidupdate");
        for (const Tverupd* e : due) names.push_back(e->progname);
        for (const std::string& n : names)
            if (const TUpdateStep* row = FindStep(n); row && !row->run)
                throw Exception("Schema step " + n + " is not built");
    }
    // A run never goes on over a new session: a lost connection fails the step it broke (on PostgreSQL the
    // server has undone the step's transaction, on MariaDB the step's leftovers are the next run's to
    // finish), and the run lock went with the old session.
    const bool reconnects = gf.ReConnectDB;
    gf.ReConnectDB = false;
    platform::ScopeExit restoreReconnect([&gf, reconnects] { gf.ReConnectDB = reconnects; });
    WatchSchema();
    platform::ScopeExit stopWatching([this] { StopWatchingSchema(); });
    TakeRunLock();
    platform::ScopeExit releaseLock([this] { ReleaseRunLock(); });
    // The caller decided on a new deployment before this run held the lock: decided again under it, as
    // another run may have made the deployment meanwhile.
    DeploymentFoundWhole = false;
    FirstUserKept = false;
    if (NewDeployment && !NewDeploymentDue(Conn())) {
        NewDeployment = false;
        DeploymentFoundWhole = true;
        Trace("The deployment was made meanwhile by another run: it is not made again");
    }
    platform::ScopeExit removeFolder([this] { RemoveRunFolder(); });  // the run's folder, made on demand
    if (const std::string was = MakeDefaultCharsetUtf8mb4(Conn()); !was.empty())
        Trace("The database's default character set " + was + " was changed to utf8mb4");
    EnsureLedger();
    const std::vector<std::string> done = DoneEntries();
    // A new deployment is recorded as begun before anything else runs, so that a run a failed step
    // stops leaves it to the next.
    const Tverupd deployment{gf.exeverno, kNewDeploymentEntry, ""};
    const std::string begun =
        NewDeployment ? platform::FormatDateTime("yyyy-mm-dd hh:nn:ss", qop->dbm->GetServerDateTime())
                      : std::string();
    if (NewDeployment) RecordEntry(deployment, "F", "made once the version list has run", begun);
    if (direct) {
        // Outside the ledger, before the version list: a lost connection says so, and where, as a step's
        // does.
        try {
            RunUpdateStep("prodidupdate");
        } catch (const std::exception& e) {
            if (!db::IsConnectionLoss(e) && Conn().Connected()) throw;
            std::string text = "Error in update step prodidupdate (before the version list): the connection ";
            text.append("to the server was lost (").append(e.what()).append(")");
            Trace(text);
            qop->dbm->gf->DoDebug->Log(text);
            throw Exception(text);
        }
    }
    // A new deployment's schema is at a version only once it is whole: the program's version is written
    // after the ledger row that records it made, never by the version list before it.
    for (size_t i = 0; i < due.size(); ++i) {
        const Tverupd& e = *due[i];
        const bool last = !NewDeployment && (i + 1 == due.size() || due[i + 1]->verno != e.verno);
        if (std::find(done.begin(), done.end(), e.verno + "\n" + e.progname) == done.end())
            RunEntry(e, last);
        else if (last)
            WriteAppVersion(e.verno);
    }
    // The first user is written with the entry's row: a run stopped before it leaves no first user whose
    // password the next run's would not replace.
    if (NewDeployment)
        RunEntry(
            deployment, true, [this] { MakeNewDeployment(); }, [this] { MakeFirstUser(); });
}

void TupdateMgr::DeleteLocalStructs() {
    const TGeneralFunctions& gf = *qop->dbm->gf;
    const std::string folder = gf.StartPath + "Structures\\" + gf.AppName;
    if (!platform::DirectoryExists(folder)) return;
    for (const std::string& name : platform::ListEntries(folder, "*")) {
        if (pb) pb();
        if (name == "." || name == "..") continue;
        platform::DeleteFile(folder + "\\" + name);  // a sub-folder or a locked file stays
    }
}
