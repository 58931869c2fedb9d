#include "schemaupdate/uUpdateMgrVerDetails.h"

#include "provider/uQoProvider.h"

namespace {

struct Entry {
    const char* verno;
    const char* progname;
};

// The schema steps in run order; versions never decrease along the list.
constexpr Entry kEntries[] = {
    {"3.2", "update32"},
    {"3.3", "update33"},
    {"7.1", "alignmentcorrection"},
    {"7.1", "updateprintform"},
    {"7.3", "update731"},
    {"7.3", "update733"},
    {"7.3", "update736"},
    {"7.3", "createpageOrder"},
    {"7.3", "upgradetstruct"},
    {"7.4", "update741"},
    {"7.4.3.0", "UpdatePorderOneTime"},
    {"7.4.3.6", "updateimgtable"},
    {"7.4.4.8", "update7444"},
    {"7.4.4.8", "CreateFormSizeTable"},
    {"7.5.0.0", "CreatelViewTable"},
    {"7.5.0.0", "upgradeTree"},
    {"7.6.0.4", "upgradeRelation"},
    {"7.6.1.11", "upgradetstruct"},
    {"7.6.1.12", "createqoscheduler"},
    {"7.6.1.14", "creategraphtable"},
    {"7.6.3.0", "createpdfimagetable"},
    {"7.6.3.4", "upgradetstruct"},
    {"7.6.4.1", "upgradetstruct"},
    {"7.6.4.2", "updatepdfformat"},
    {"7.6.4.3", "CreateErrorLogtable"},
    {"7.6.4.3", "upgradetstruct"},
    {"7.6.4.4", "createqocustomviews"},
    {"7.6.6.0", "createfillgriddeftable"},
    {"7.7.1.0", "AlterPrintsTable"},
    {"7.7.1.0", "alterconnectiontable"},
    {"7.7.2.0", "upgradetstruct"},
    {"7.7.2.0", "createqoschematable"},
    {"7.7.3.0", "alterpdfimagetable"},
    {"7.7.3.0", "upgradetstruct"},
    {"7.7.3.0", "UpdateInbox"},
    {"7.7.3.0", "UpdateDependencies"},
    {"7.7.5.0", "Createqopagedetail"},
    {"7.7.5.0", "Workflowrelated"},
    {"7.7.6.0", "update7760"},
    {"7.7.6.4", "update7763"},
    {"7.7.6.4", "updateforaddfields"},
    {"7.7.6.4", "upgradetstruct"},
    {"7.7.6.4", "adddelegatetable"},
    {"7.7.6.5", "upgradetstruct"},
    {"7.7.6.7", "updatehistorytable"},
    {"7.7.6.7", "adddelegatedtaskstable"},
    {"7.7.6.7", "alterqotaskstable"},
    {"7.7.6.7", "upgradetstruct"},
    {"7.7.7.0", "upgradetstruct"},
    {"7.7.7.0", "createpopupsizes"},
    {"7.7.7.1", "updatepdfflagtotstructsxml"},
    {"7.7.7.1", "CreateMultiSelectTables"},
    {"7.7.7.1", "CreateReportingTo"},
    {"7.7.8.0", "UpdPageType"},
    {"7.7.9.0", "alterqousertable"},
    {"7.7.9.2", "createusersequencetable"},
    {"7.7.9.3", "altersequencetable"},
    {"7.7.9.3", "upgradetstruct"},
    {"7.7.9.5", "languageupdate"},
    {"7.7.9.6", "addactiveflag"},
    {"7.8", "upgradetstruct"},
    {"7.8.1.5", "createqoconstraints"},
    {"7.8.1.8", "upgradetstruct"},
    {"8.0.0.0", "prodidupdate"},
    {"8.0.0.0", "updateqoattachworkflow"},
    {"8.1.0.1", "createqomessagetable"},
    {"8.1.1.0", "prodidupdate"},
    {"8.1.1.0", "createuserprofiletables"},
    {"8.1.3.0", "createqosites"},
    {"8.2.3.0", "createcolumnimportstruct"},
    {"8.2.3.0", "deletefromqoschema"},
    {"8.2.4.0", "createtableforlog"},
    {"8.2.7.0", "createprintprmstable"},
    {"8.2.10.0", "createpktsandlogtables"},
    {"8.3.6.0", "upgradetstruct"},
    {"8.4.2.0", "createappslevelcolumn"},
    {"8.4.5.0", "createwfrolescolumn"},
    {"8.4.8.0", "upgradetstruct"},
    {"8.5.6.0", "createtablesforybqinmssql"},
    {"8.5.7.0", "createtablesforybqinoracle"},
    {"8.5.8.0", "createtableforpromotion"},
    {"8.5.13.0", "alterqopexchangetable"},
    {"8.5.13.0", "alteroutboundtable"},
    {"8.6.4.0", "createtablesforybqinmysql"},
    {"8.6.4.0", "inouttoybqinout"},
    {"8.6.6.5", "alterzantrologtable"},
    {"8.6.8.4", "AlterAttachWorkflowTbl"},
    {"8.9.0.3", "createstructtables"},
    {"8.9.0.3", "updatestructtables"},
    {"8.9.0.4", "CreateSequence"},
    {"8.9.0.4", "CreateAlterZantroLogTable"},
    {"8.9.0.4", "CreateAlterQoAuditTable"},
    {"8.9.0.4", "CreateAlterQoLanguageTable"},
    {"8.9.0.4", "AlterQopFldsTable"},
    {"8.9.0.5", "CreateAlterQoAuditTable"},
    {"8.9.0.6", "AlterStructTables"},
    {"8.9.0.6", "alterzantrologtablefordbtime"},
    {"8.9.0.6", "CreateQofastreportstables"},
    {"8.9.0.9", "alterhistorytable"},
    {"8.9.0.9", "createdueactinqotasks"},
    {"8.9.0.9", "AlterTableForSendRecvPKTS"},
    {"8.9.0.9", "createimportdetailstables"},
    {"8.9.0.9", "AlterQofastlink"},
    {"8.9.0.9", "AddColFinalApproveInDelTasks"},
    {"9.0.0.0", "alterqousers"},
    {"9.0.0.0", "Addleftfields"},
    {"9.0.0.0", "CreatePublishPropstable"},
    {"9.2.0.0", "AlterQoCustomviewsTable"},
    {"9.3.0.0", "createqotranscontroltable"},
    {"9.3.0.0", "createqop_versions"},
    {"9.4.0.0", "AlterQolanguage"},
    {"9.4.0.0", "Addleftfields"},
    {"9.4.0.0", "CreateQoprintingTable"},
    {"9.4.0.0", "CreateQopCustomTypes"},
    {"9.5.0.0", "CreateandAlterTablesForMassUpdate"},
    {"9.5.0.0", "AlterQopExchangeTableForPrefix"},
    {"9.5.0.0", "createqosites"},
    {"9.5.0.0", "AddMacidInQoAuditTable"},
    {"9.6.0.0", "CreateQofastreportstables"},
    {"9.6.0.0", "AddStructureForDigitalSignature"},
    {"9.6.0.0", "AlterQoPagesTableForPruvoView"},
    {"9.6.0.0", "AddTablesForDOTNetChanges"},
    {"9.6.0.0", "AlterStructureForDigitalSignature"},
    {"9.6.0.0", "AlterPublishPropsTable"},
    {"9.6.0.0", "CreateTableForSQLPerfomance"},
    {"9.6.0.0", "AddFieldsInQoScheduler"},
    {"9.6.0.0", "AddFieldsInPublishPropsTableForCloud"},
    {"9.7.0.0", "AddFieldsInIviewSubtotals"},
    {"9.7.0.0", "AddFieldsInIviewSQL"},
    {"9.7.0.0", "AddFieldsInIviewParams"},
    {"9.7.0.0", "AddFieldsInIviewButtons"},
    {"9.7.0.0", "AddFieldsInIviewMain"},
    {"9.7.0.0", "CreateTableIviewHyperlink"},
    {"9.7.0.0", "CreateTableIviewHypParamValues"},
    {"9.7.0.0", "AddFieldsInIviewColumns"},
    {"9.7.0.0", "AddStructureForPerfIViewChanges"},
    {"9.7.0.0", "AddFieldsInPublishPropsTable"},
    {"9.7.0.0", "CreateTableForReportJobs"},
    {"9.7.0.0", "CreateMySqlSequence"},
    {"9.7.0.0", "AddDebugFldInQousersTable"},
    {"9.7.0.0", "AddFieldsInQoWorkflowTable"},
    {"9.8.0.0", "AddFieldsForTstructProps"},
    {"9.8.0.0", "AlterConstraintsinQoAttachWorkflowTable"},
    {"9.8.0.0", "UpdateStructTablesforZantro98"},
    {"9.8.0.0", "AddQopCloudDevSettingsTable"},
    {"9.9.0.0", "AlterConnectionAndLogTable"},
    {"9.9.0.0", "CreateTstructTables"},
    {"10.1.0.0", "CreateNodeRelatedTables"},
    {"10.2.0.0", "CreateTablesForSearchMode"},
    {"10.2.0.0", "AddShortcutIntoQoPages"},
    {"10.2.0.0", "AddFieldsForWorkflowMail"},
    {"10.2.0.0", "AddPublishDBVersion"},
    {"10.2.0.0", "AddZantroMobileTableChanges"},
    {"10.2.0.1", "AlterQoTasksMessage"},
    {"10.2.0.1", "CreateLookupIndexes"},
    {"10.2.0.2", "CreateDefinitionStamp"},
};

}  // namespace

TUpdateMgrVerDetails::TUpdateMgrVerDetails(TQoProvider* qopro) : qop(qopro) {
    if (qop) qop->dbm->gf->DoDebug->Msg("<< Intializing Updation Script to Update >>");
}

void TUpdateMgrVerDetails::addRecord() {
    for (const Entry& e : kEntries) AddRec(e.verno, e.progname, "");
}

void TUpdateMgrVerDetails::AddRec(const std::string& vno, const std::string& progname,
                                  const std::string& sql) {
    tv.push_back(std::make_unique<Tverupd>(Tverupd{vno, progname, sql}));
    v = tv.back().get();
}

std::string TUpdateMgrVerDetails::LastVersion() {
    TUpdateMgrVerDetails list(nullptr);
    list.addRecord();
    return list.tv.empty() ? std::string() : list.tv.back()->verno;
}

void TUpdateMgrVerDetails::addpatchrecord(platform::TStringList& sl) {
    sl.Add("10.1");
    sl.Add("10.2");
}

void TUpdateMgrVerDetails::CheckForUpdate() {
    TGeneralFunctions& gf = *qop->dbm->gf;
    gf.DoDebug->Msg("Zantro  Version No = " + gf.fileverno);
    gf.DoDebug->Msg("Project Version No     = " + gf.appverno);
    const double A = gf.GetNumericVerNo(gf.appverno);
    const double E = gf.GetNumericVerNo(gf.exeverno);
    const double F = gf.GetNumericVerNo(gf.fileverno);
    if (E <= A) return;
    for (const auto& entry : tv)
        if (EntryDue(gf.GetNumericVerNo(entry->verno), F, A)) {
            updateavailable = true;
            return;
        }
}
