// The schema steps written as data: for every kind each step's trace lines, statements with their guard
// form and ensures, compared whole with tests/fixtures/schemasteps/<kind>.txt. QO_WRITE_GOLDEN=1 rewrites
// those files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/drivers/DbDriver.h"
#include "platform/Files.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "provider/SchemaCatalog.h"
#include "schemaupdate/uUpdateMgr.h"
#include "schemaupdate/uUpdateMgrVerDetails.h"
#include "tests/schemaupdate/UpdateTestSupport.h"

namespace {

// A project named "proj" whose tables are all missing, or all present.
TupdateMgr::TStepFacts Missing() {
    // The found callback is left unset, which the plans take as no table being there, and field
    // answers false for each column. The project name proj turns up in the statements that are
    // qualified by owner, so changing it changes the fixture files.
    TupdateMgr::TStepFacts f;
    f.project = "proj";
    f.sqllower = "lower";
    f.field = [](const std::string&, const std::string&) { return false; };
    return f;
}

// The copy brings along the field callback that answers false, so it has to be cleared: an empty
// callback means that the columns are present. Left in place, it would describe tables that exist
// but have none of their columns, and the plans would hold the column additions again.
TupdateMgr::TStepFacts Present() {
    TupdateMgr::TStepFacts f = Missing();
    f.found = [](const std::string&) { return true; };
    f.field = nullptr;
    return f;
}

// The plan is a plain function pointer, so a static method of TupdateMgr with this signature fits
// directly, but a lambda fits only without captures. That is why the adapters below call Missing()
// or Present() inside their bodies instead of holding the facts.
struct StepGroup {
    const char* title;
    std::vector<std::string> steps;
    TupdateMgr::TStepPlan (*plan)(const std::string& step, const std::string& kind);
};

// The list is built once and read by two tests: the fixture comparison, which prints it in this
// order, and the catalogue test, which searches the Oracle plans for created tables. A step left
// out here is checked by neither. Adding, moving or renaming a group or step changes the text for
// all four kinds, so the fixture files have to be written anew with it.
const std::vector<StepGroup>& Groups() {
    static const std::vector<StepGroup> groups = {
        {"base tables",
         {"update32", "update33", "update731", "update733", "update736", "update741", "update7444"},
         &TupdateMgr::BaseStepPlan},
        {"rewrites", {"createpageorder", "UpdatePorderOneTime"}, &TupdateMgr::RewriteStepPlan},
        {"images and PDF formats",
         {"updateimgtable", "createpdfimagetable", "alterpdfimagetable"},
         &TupdateMgr::ImageStepPlan},
        {"inbox",
         {"updateinbox"},
         [](const std::string&, const std::string&) { return TupdateMgr::InboxStepPlan(); }},
        {"list views, relations, languages, trees, scheduler and graphs",
         {"CreateFormSizeTable", "CreatelViewTable", "upgradeTree", "upgradeRelation", "createqoscheduler",
          "creategraphtable"},
         &TupdateMgr::ListViewStepPlan},
        {"error log, custom views, fill grids, schemas, delegation and user columns",
         {"CreateErrorLogtable", "createqocustomviews", "createfillgriddeftable", "alterconnectiontable",
          "createqoschematable", "update7760", "adddelegatetable", "alterqousertable",
          "AlterPublishPropsTable"},
         [](const std::string& step, const std::string& kind) {
             // This builder takes the project name itself rather than a set of facts, so one group
             // covers it; the name serves to qualify statements by owner.
             return TupdateMgr::SmallStepPlan(step, kind, "proj");
         }},
        {"workflow, messages and user profiles",
         {"Workflowrelated", "updateqoattachworkflow", "createqomessagetable", "createuserprofiletables"},
         &TupdateMgr::WorkflowStepPlan},
        {"pages, prints and PDF flags",
         {"AlterPrintsTable", "Createqopagedetail", "UpdPageType"},
         &TupdateMgr::PageStepPlan},
        {"workflow tables and columns",
         {"update7763", "updateforaddfields", "adddelegatedtaskstable", "alterqotaskstable",
          "CreateReportingTo", "createappslevelcolumn", "AlterAttachWorkflowTbl"},
         [](const std::string& step, const std::string& kind) {
             // Builders that depend on what the database holds get the facts of an empty project
             // here. Where a group with the same title and the words tables present follows, the
             // same builder runs again with Present(), so the fixture shows both branches of the
             // step side by side.
             return TupdateMgr::WorkflowColumnStepPlan(step, kind, Missing());
         }},
        {"workflow tables and columns, tables present",
         {"updateforaddfields", "createappslevelcolumn"},
         [](const std::string& step, const std::string& kind) {
             return TupdateMgr::WorkflowColumnStepPlan(step, kind, Present());
         }},
        {"history table conversion",
         {"trk", "s1.trk"},
         [](const std::string& form, const std::string& kind) {
             // The statements on a form's history table, in a form's schema or not.
             const size_t dot = form.find('.');
             // For trk there is no dot, so schema and prefix are empty and hist is trkhistory. For
             // s1.trk the dot is at 2, which gives the schema s1, the prefix s1. with its dot, and
             // again trkhistory.
             const std::string schema = dot == std::string::npos ? "" : form.substr(0, dot);
             const std::string prefix = schema.empty() ? "" : schema + ".";
             const std::string hist = form.substr(dot == std::string::npos ? 0 : dot + 1) + "history";
             using Item = TupdateMgr::TStepItem;
             // The order carries the conversion: new__trkhistory is made first, then the old table
             // is dropped, and only then can the new one take its name. The rename gets the schema
             // separately and its target without a prefix, while the source name is qualified, so
             // each kind can word the statement in its own way.
             return TupdateMgr::TStepPlan{
                 {Item::Run, TupdateMgr::HistoryLayoutStatement(kind, prefix + "new__" + hist), ""},
                 {Item::Run, "drop table " + prefix + hist, ""},
                 {Item::Run, TupdateMgr::HistoryRenameStatement(kind, schema, prefix + "new__" + hist, hist),
                  ""}};
         }},
        {"selection, sequence, language, user and site tables",
         {"createpopupsizes", "CreateMultiSelectTables", "createusersequencetable", "altersequencetable",
          "languageupdate", "addactiveflag", "createqoconstraints", "createqosites",
          "createcolumnimportstruct", "deletefromqoschema", "createprintprmstable", "CreateSequence"},
         [](const std::string& step, const std::string& kind) {
             return TupdateMgr::SelectionStepPlan(step, kind, Missing());
         }},
        {"selection, sequence, language, user and site tables, tables present",
         {"addactiveflag", "deletefromqoschema", "CreateSequence"},
         [](const std::string& step, const std::string& kind) {
             // Just the steps listed in this group are rendered a second time; a step whose plan
             // starts to depend on the facts has to be added here as well, or its branch for
             // existing tables stays out of the fixtures.
             return TupdateMgr::SelectionStepPlan(step, kind, Present());
         }},
        {"service log, audit, packet and report-job tables",
         {"createtableforlog", "createpktsandlogtables", "alterzantrologtable", "CreateAlterZantroLogTable",
          "CreateAlterQoAuditTable", "alterzantrologtablefordbtime", "CreateTableForSQLPerfomance",
          "CreateTableForReportJobs"},
         [](const std::string& step, const std::string& kind) {
             return TupdateMgr::LogStepPlan(step, kind, Missing());
         }},
        {"service log, audit, packet and report-job tables, tables present",
         {"alterzantrologtable", "CreateAlterZantroLogTable", "CreateAlterQoAuditTable",
          "alterzantrologtablefordbtime"},
         [](const std::string& step, const std::string& kind) {
             return TupdateMgr::LogStepPlan(step, kind, Present());
         }},
        {"data exchange tables",
         {"createtablesforybqinmssql", "createtablesforybqinoracle", "createtableforpromotion",
          "alterqopexchangetable", "alteroutboundtable", "createtablesforybqinmysql", "inouttoybqinout"},
         [](const std::string& step, const std::string& kind) {
             // Some step names contain a database kind, yet each step is built for all four kinds.
             // The fixture of another kind therefore records what the builder answers there, even
             // if that is no line at all.
             return TupdateMgr::ExchangeStepPlan(step, kind, Missing());
         }},
        {"data exchange tables, tables present",
         {"createtablesforybqinmssql", "createtablesforybqinoracle", "createtableforpromotion",
          "alterqopexchangetable", "alteroutboundtable", "inouttoybqinout"},
         [](const std::string& step, const std::string& kind) {
             return TupdateMgr::ExchangeStepPlan(step, kind, Present());
         }},
        {"flattened form definition tables",
         {"createstructtables"},
         [](const std::string& step, const std::string& kind) {
             // Just the plan for missing tables is rendered for this step, so the fixtures say
             // nothing of what it does when the tables are already there.
             return TupdateMgr::StructTableStepPlan(step, kind, Missing());
         }},
        {"flattened iview tables",
         {"createiviewtables", "addfieldsiniviewsubtotals", "addfieldsiniviewsql", "addfieldsiniviewparams",
          "addfieldsiniviewbuttons", "addfieldsiniviewmain"},
         [](const std::string& step, const std::string& kind) {
             return TupdateMgr::IViewTableStepPlan(step, kind, Missing());
         }},
        {"flattened iview tables, tables present",
         {"createiviewtables", "addfieldsiniviewsubtotals", "addfieldsiniviewsql", "addfieldsiniviewparams",
          "addfieldsiniviewbuttons", "addfieldsiniviewmain"},
         [](const std::string& step, const std::string& kind) {
             // The six steps are the same as in the group before, so the two sections of a fixture
             // can be compared step by step to see what the presence of tables and columns
             // changes.
             return TupdateMgr::IViewTableStepPlan(step, kind, Present());
         }},
        {"import logs, packets and the login audit",
         {"AlterTableForSendRecvPKTS", "createimportdetailstables", "AlterQopExchangeTableForPrefix",
          "AddMacidInQoAuditTable"},
         [](const std::string& step, const std::string& kind) {
             return TupdateMgr::ImportLogStepPlan(step, kind, Missing());
         }},
        {"import logs, packets and the login audit, tables present",
         {"AlterTableForSendRecvPKTS", "createimportdetailstables", "AlterQopExchangeTableForPrefix",
          "AddMacidInQoAuditTable"},
         [](const std::string& step, const std::string& kind) {
             return TupdateMgr::ImportLogStepPlan(step, kind, Present());
         }},
        {"languages, form design, definition audit columns, custom types and mass update",
         {"CreateAlterQoLanguageTable", "AlterQopFldsTable", "AlterStructTables", "AlterQolanguage",
          "CreateQopCustomTypes", "CreateandAlterTablesForMassUpdate"},
         [](const std::string& step, const std::string& kind) {
             return TupdateMgr::DesignerStepPlan(step, kind, Missing());
         }},
        {"languages, form design, definition audit columns, custom types and mass update, tables present",
         {"CreateAlterQoLanguageTable", "AlterQolanguage", "CreateQopCustomTypes"},
         [](const std::string& step, const std::string& kind) {
             return TupdateMgr::DesignerStepPlan(step, kind, Present());
         }},
        {"report templates, publishing, versions and printing",
         {"CreateQofastreportstables", "AlterQofastlink", "CreatePublishPropstable", "createqop_versions",
          "CreateQoprintingTable", "AddPublishDBVersion"},
         [](const std::string& step, const std::string& kind) {
             return TupdateMgr::ReportStepPlan(step, kind, Missing());
         }},
        {"report templates, publishing, versions and printing, tables present",
         {"CreateQofastreportstables", "CreatePublishPropstable", "createqop_versions",
          "CreateQoprintingTable"},
         [](const std::string& step, const std::string& kind) {
             return TupdateMgr::ReportStepPlan(step, kind, Present());
         }},
        {"task, delegation and user columns, record locks and the password policy",
         {"createdueactinqotasks", "AddColFinalApproveInDelTasks", "alterqousers", "Addleftfields",
          "createqotranscontroltable"},
         [](const std::string& step, const std::string& kind) {
             return TupdateMgr::TaskStepPlan(step, kind, Missing());
         }},
        {"custom views: the copy, its back-up with and without an earlier one, keys found or not",
         {"copy", "backup", "backup kept", "key", "key pk_old"},
         [](const std::string& what, const std::string& kind) {
             // The entries of this group are labels for situations, not steps of the version list,
             // and the chain below turns each one into a call. They still appear in brackets in
             // the fixture, like step names.
             if (what == "copy") return TupdateMgr::CustomViewCopyPlan(kind);
             if (what == "backup") return TupdateMgr::CustomViewBackupPlan(kind, "");
             // The second argument names the earlier back-up, and an empty one means that there is
             // none. The name here has the form CustomViewBackupName gives: the prefix, then date
             // and time as twelve digits.
             if (what == "backup kept")
                 return TupdateMgr::CustomViewBackupPlan(kind, "tmp_qocustomviews_261219101500");
             // Both remaining labels end here: key passes an empty name, for a table on which no
             // key was found, and key pk_old passes the name of the one found. A further label
             // added to the list without a branch above would also land here and be treated like
             // the second.
             return TupdateMgr::CustomViewKeyPlan(kind, what == "key" ? "" : "pk_old");
         }},
        {"digital signature, report view, web client and scheduler tables",
         {"AddStructureForDigitalSignature", "AlterQoPagesTableForPruvoView", "AddTablesForDOTNetChanges",
          "AlterStructureForDigitalSignature", "AddFieldsInQoScheduler"},
         [](const std::string& step, const std::string& kind) {
             return TupdateMgr::WebClientStepPlan(step, kind, Missing());
         }},
        {"digital signature, report view, web client and scheduler tables, tables present",
         {"AddFieldsInQoScheduler"},
         [](const std::string& step, const std::string& kind) {
             return TupdateMgr::WebClientStepPlan(step, kind, Present());
         }},
        {"publishing and cloud settings",
         {"AddFieldsInPublishPropsTableForCloud", "AddFieldsInPublishPropsTable",
          "AddQopCloudDevSettingsTable"},
         [](const std::string& step, const std::string& kind) {
             // The cloud steps get neither facts nor a project name, so their plans depend on step
             // and kind alone and one group is enough.
             return TupdateMgr::CloudStepPlan(step, kind);
         }},
        {"iview hyperlink and column tables",
         {"CreateTableIviewHyperlink", "CreateTableIviewHypParamValues", "AddFieldsInIviewColumns"},
         [](const std::string& step, const std::string& kind) {
             return TupdateMgr::IViewLinkStepPlan(step, kind, Missing());
         }},
        {"iview hyperlink and column tables, tables present",
         {"CreateTableIviewHyperlink", "CreateTableIviewHypParamValues", "AddFieldsInIviewColumns"},
         [](const std::string& step, const std::string& kind) {
             return TupdateMgr::IViewLinkStepPlan(step, kind, Present());
         }},
        {"iview fast-path routines",
         {"AddStructureForPerfIViewChanges"},
         [](const std::string&, const std::string& kind) {
             // The builder has a single step to make and does not take its name; the name in the
             // list serves just as the bracketed label in the fixture and as the creator recorded
             // by the catalogue test, so it has to match the maker's step there.
             return TupdateMgr::FastPathStepPlan(kind, "proj");
         }},
        {"sessions, users and workflow",
         {"AddDebugFldInQousersTable", "AddFieldsInQoWorkflowTable",
          "AlterConstraintsinQoAttachWorkflowTable", "AlterConnectionAndLogTable", "AddFieldsForWorkflowMail",
          "AddZantroMobileTableChanges"},
         [](const std::string& step, const std::string& kind) {
             return TupdateMgr::SessionStepPlan(step, kind, Missing());
         }},
        {"sessions, users and workflow, debug column present",
         {"AddDebugFldInQousersTable"},
         [](const std::string& step, const std::string& kind) {
             // Only the step for the debug column is rendered again with the facts of a full
             // project; the other steps of SessionStepPlan appear once, under the title before.
             return TupdateMgr::SessionStepPlan(step, kind, Present());
         }},
        {"form definition property tables, tables missing",
         {"AddFieldsForTstructProps", "CreateTstructTables"},
         [](const std::string& step, const std::string& kind) {
             return TupdateMgr::StructPropStepPlan(step, kind, Missing());
         }},
        {"form definition property tables, tables present",
         {"AddFieldsForTstructProps", "CreateTstructTables"},
         [](const std::string& step, const std::string& kind) {
             return TupdateMgr::StructPropStepPlan(step, kind, Present());
         }},
        {"home page and widget tables",
         {"CreateNodeRelatedTables"},
         [](const std::string&, const std::string& kind) {
             return TupdateMgr::HomePageStepPlan(kind, "proj");
         }},
        {"search mode, user configuration and page shortcuts",
         {"CreateTablesForSearchMode", "AddShortcutIntoQoPages"},
         [](const std::string& step, const std::string& kind) {
             return TupdateMgr::SearchStepPlan(step, kind, "proj");
         }},
        {"definition stamp",
         {"CreateDefinitionStamp"},
         [](const std::string&, const std::string& kind) {
             // The stamp's plan, like the home page's, is made from the kind and the project name,
             // and the step name is dropped.
             return TupdateMgr::DefinitionStampPlan(kind, "proj");
         }},
    };
    return groups;
}

// The text for one kind has a line with == for each group, a line in brackets for each step, and
// below that the lines of PlanText. The bracket line is written before the plan is asked for, so a
// step without statements still leaves a trace: [update7444] is followed at once by the next
// heading. A step that vanishes from the list and one that merely became empty therefore look
// different in a comparison.
std::string Render(const std::string& kind) {
    std::string out;
    for (const StepGroup& g : Groups()) {
        out += "== " + std::string(g.title) + "\n";
        for (const std::string& step : g.steps) {
            out += "[" + step + "]\n";
            for (const std::string& line : TupdateMgr::PlanText(g.plan(step, kind))) out += line + "\n";
        }
    }
    return out;
}

// The parameter is the database kind as the plans expect it, so ms sql keeps its blank and lower
// case here.
class StepsSqlText : public ::testing::TestWithParam<const char*> {};

// Only the file name differs from the kind: ms sql is read from mssql.txt, while the plans get the
// name with the blank. The path starts at the source directory set at build time, so the test does
// not depend on the directory it runs in.
TEST_P(StepsSqlText, EveryStepPerKind) {
    const std::string kind = GetParam();
    const std::string file = kind == "ms sql" ? "mssql" : kind;
    const std::string path = std::string(QO_SOURCE_DIR) + "/tests/fixtures/schemasteps/" + file + ".txt";
    const std::string text = Render(kind);
    // The variable is null when unset, and just the exact text 1 causes writing. The file is
    // written before the comparison reads it, so a rewriting run compares the plans with
    // themselves and passes; what has changed must then be read from the difference in the fixture
    // files.
    const char* write = std::getenv("QO_WRITE_GOLDEN");
    if (write && std::string(write) == "1") platform::WriteFileBytes(path, text);
    EXPECT_EQ(text, platform::ReadFileBytes(path));
}

// GoogleTest allows only letters, digits and underscores in the names of parameterized tests, so
// the blank of ms sql has to go, whereas the other three kinds are used as they are. The names
// must also differ from one another.
INSTANTIATE_TEST_SUITE_P(Kinds, StepsSqlText, ::testing::Values("oracle", "ms sql", "postgre", "mariadb"),
                         [](const auto& info) {
                             std::string n = info.param;
                             return n == "ms sql" ? std::string("mssql") : n;
                         });

// A step whose statements are not written for a kind still writes its heading; update7444 writes nothing.
TEST(StepsPlan, HeadingsAndTheEmptyStep) {
    for (const char* kind : {"oracle", "postgre"}) {
        EXPECT_TRUE(TupdateMgr::BaseStepPlan("update7444", kind).empty());
        // A plan need not begin with a heading: the first item of update33 is of another form,
        // while update736 opens with its line of text.
        EXPECT_NE(TupdateMgr::BaseStepPlan("update33", kind).front().form, TupdateMgr::TStepItem::Heading);
        EXPECT_EQ(TupdateMgr::BaseStepPlan("update736", kind).front().text, "Executing Update736");
    }
    // These counts stand in the code and not in a fixture, so rewriting the fixtures does not move
    // them: an item added to or lost from either plan still fails here and calls for a deliberate
    // change of the number.
    EXPECT_EQ(TupdateMgr::BaseStepPlan("update32", "oracle").size(), 18u);
    EXPECT_EQ(TupdateMgr::BaseStepPlan("update33", "ms sql").size(), 15u);
}

// The steps on the stored kind compare it as stored: "MS SQL" takes the other kinds' statements.
TEST(StepsPlan, StoredKindIsComparedAsStored) {
    // One set of facts with no table or column present serves all the plans below, so differences
    // come from the spelling of the kind. MS SQL in capitals misses the branch for ms sql: qotasks
    // gets the type date, the sequence table varchar2.
    const TupdateMgr::TStepFacts none = Missing();
    EXPECT_EQ(TupdateMgr::PlanText(TupdateMgr::WorkflowColumnStepPlan("update7763", "MS SQL", none)).back(),
              "silent: alter table qotasks add dueby date");
    EXPECT_EQ(
        TupdateMgr::PlanText(TupdateMgr::SelectionStepPlan("altersequencetable", "MS SQL", none)).back(),
        "logged: alter table sequence modify prefix varchar2(30)");
    // A builder may also have no statements for a kind it does not recognise; it then gives an
    // empty plan instead of another kind's text.
    EXPECT_TRUE(TupdateMgr::LogStepPlan("CreateTableForReportJobs", "MS SQL", none).empty());
    // The project name is quoted with its quotes doubled.
    TupdateMgr::TStepFacts odd = none;
    // The name is put in lower case and its quote doubled, so O'Neil becomes 'o''neil' in the
    // statement. Without the doubling the literal would end after the o.
    odd.project = "O'Neil";
    EXPECT_EQ(TupdateMgr::PlanText(TupdateMgr::SelectionStepPlan("deletefromqoschema", "oracle", odd)).back(),
              "noted: delete qoschema where lower(schemaname) = 'o''neil'");
    // The arguments are the field name, the width and the order number; the quote in the name is
    // doubled here too, so it's becomes 'it''s'.
    EXPECT_EQ(TupdateMgr::UserFieldUpdate("it's", 30, 2),
              "update qotempuserfields set fldtype = 'C', fldwidth=30, fldordno=2 where fldname = 'it''s'");
}

// One record's history text: blocks per user and modification time, row numbers by DC kind, modno and
// the deleted flag.
TEST(HistoryConversion, LinesOfOneRecord) {
    using Row = TupdateMgr::THistoryRow;
    // The callback says which fields lie outside a grid. Those get row number 0 whatever the row
    // holds, so qty with 1 becomes qty,0,f. The fields rate and gone are not among them and keep 3
    // and 4.
    const auto nonGrid = [](const std::string& f) { return f == "qty" || f == "cust"; };
    struct Case {
        const char* title;
        std::vector<Row> rows;
        std::vector<std::string> lines;
        int modno;
        std::string deleted;
    };
    // In each case modno is one more than the number of blocks: one block gives 2, three give 4,
    // and no rows give 1. A block starts with <d> when the user or the time differs from the row
    // before, and each row then adds its <f>, <o> and <n> pairs. Old values pass through
    // unchanged, quotes and line breaks included, and an empty new value still takes a line of its
    // own.
    const std::vector<Case> cases = {
        {"one user, three changes at one time: one block",
         {{"ann", "d1", "f", "qty", "1", "f", "1", "2"},
          {"ann", "d1", "f", "cust", "1", "f", "a", "b"},
          {"ann", "d1", "f", "rate", "3", "f", "5", "6"}},
         {"<d>", "d1,ann", "<f>", "qty,0,f", "<o>", "1",        "<n>", "2", "<f>", "cust,0,f",
          "<o>", "a",      "<n>", "b",       "<f>", "rate,3,f", "<o>", "5", "<n>", "6"},
         2,
         "f"},
        {"a second time of the user and another user each open a block",
         {{"ann", "d2", "f", "qty", "1", "f", "1", "2"},
          {"ann", "d1", "t", "qty", "1", "f", "0", "1"},
          {"bob", "d3", "f", "gone", "4", "t", "it's\r\nx", ""}},
         {"<d>", "d2,ann", "<f>", "qty,0,f",  "<o>", "1",         "<n>", "2",
          "<d>", "d1,ann", "<f>", "qty,0,f",  "<o>", "0",         "<n>", "1",
          "<d>", "d3,bob", "<f>", "gone,4,t", "<o>", "it's\r\nx", "<n>", ""},
         4,
         "t"},
        {"no rows", {}, {}, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Both results start with values no case expects, 0 and x. The case without rows thus
        // proves that the call sets them itself, to 1 and an empty text, rather than leaving them
        // alone.
        int modno = 0;
        std::string deleted = "x";
        EXPECT_EQ(TupdateMgr::HistoryLines(c.rows, nonGrid, modno, deleted), c.lines);
        EXPECT_EQ(modno, c.modno);
        EXPECT_EQ(deleted, c.deleted);
    }
    // Without the form model every field keeps its row number.
    int modno = 0;
    std::string deleted;
    // The first three entries are <d>, the line with time and user, and <f>, so index 3 is the
    // field line. With no callback the row number 2 is kept, although qty counted as a field
    // outside a grid above.
    EXPECT_EQ(
        TupdateMgr::HistoryLines({{"ann", "d1", "f", "qty", "2", "f", "1", "2"}}, nullptr, modno, deleted)[3],
        "qty,2,f");
}

// The print-table keys on MS SQL: the keys found are dropped (the first only when both were found) and
// added again under their names; without keys the default names.
TEST(StepsPlan, PrintKeysFoundOrNot) {
    // The first argument is the key found on prints and the second the one found on printprops; an
    // empty text stands for a key that was not found.
    const auto text = [](const std::string& a, const std::string& b) {
        return TupdateMgr::PlanText(TupdateMgr::PrintKeyPlan(a, b));
    };
    // With only the second key found the plan has six items, and the last two add the keys,
    // printprops before prints. The name pp is used again, while prints, where nothing was found,
    // gets the default PK_ptints_009. Finding only the first key makes seven items, and finding
    // both makes eight, with the two drops in front.
    EXPECT_EQ(text("", "pp").size(), 6u);
    EXPECT_EQ(text("", "pp")[4], "silent: alter table printprops Add constraint pp Primary Key(name,blobno)");
    EXPECT_EQ(text("", "pp")[5],
              "silent: alter table prints Add constraint PK_ptints_009 Primary Key(name,blobno)");
    const std::vector<std::string> both = text("pk1", "pk2");
    // The size is asserted, not just expected, because the next lines index into the list; a
    // shorter plan has to end the test here.
    ASSERT_EQ(both.size(), 8u);
    EXPECT_EQ(both[0], "silent: Alter table prints Drop constraint pk1");
    EXPECT_EQ(both[1], "silent: Alter table printprops Drop Constraint pk2");
    EXPECT_EQ(text("pk1", "").size(), 7u);
}

// The failures a guard form passes over: on the kinds whose statements are this program's own, those whose
// code says the object is there already or missing; on "oracle" and "ms sql", which run the texts as given,
// any statement failure.
TEST(StepsPlan, FailuresPassedOverPerKind) {
    // The two flags are answers to separate questions. The first is whether the error says the
    // object exists already or is missing, the second whether a guarded step goes on after it.
    // They part for oracle and ms sql: ORA-00900 and error 102 are plain syntax errors, yet both
    // are passed over.
    struct Case {
        const char* kind;
        db::DbError error;
        bool thereOrMissing;
        bool passed;
    };
    // Each kind is recognised by what its errors carry here: PostgreSQL by the five-character
    // state with a number of 0, MariaDB and MySQL by number and state, MS SQL by the number alone.
    // For Oracle only the message is given, so the ORA- code in its text has to be enough.
    const std::vector<Case> cases = {
        {"postgre", db::DbError("relation exists", 0, "42P07"), true, true},
        {"postgre", db::DbError("column missing", 0, "42703"), true, true},
        {"postgre", db::DbError("syntax error", 0, "42601"), false, false},
        {"postgre", db::DbError("value too long", 0, "22001"), false, false},
        {"mariadb", db::DbError("Duplicate column name", 1060, "42S21"), true, true},
        {"mysql", db::DbError("Table doesn't exist", 1146, "42S02"), true, true},
        {"mariadb", db::DbError("syntax error", 1064, "42000"), false, false},
        {"oracle", db::DbError("ORA-00955: name is already used by an existing object"), true, true},
        {"oracle", db::DbError("ORA-00900: invalid SQL statement"), false, true},
        {"ms sql", db::DbError("There is already an object named", 2714), true, true},
        {"ms sql", db::DbError("Incorrect syntax", 102), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + ": " + c.error.what());
        EXPECT_EQ(TupdateMgr::ThereOrMissing(c.error, c.kind), c.thereOrMissing);
        // The manager gets a bare pointer to the provider, which the project owns. The project is
        // therefore declared first, so that it is destroyed after the manager at the end of each
        // round.
        updtest::OfflineProject project(c.kind);
        TupdateMgr mgr(project.provider.get());
        EXPECT_EQ(mgr.PassesOver(c.error), c.passed);
    }
}

// The publishing step makes the upload type on the kinds whose tables are the catalogue's (any letter
// case) and sets it in the table as the ensure names it; "ms sql" and "oracle", compared as stored, run the
// text qualified by the schema owner; another kind gets no statement.
TEST(StepsPlan, PublishingUploadTypePerKind) {
    // The mixed spelling MySQL belongs with the catalogue kinds, and the owner passed in appears
    // in neither line: the ensure names the step, and the update names PublishProps without a
    // prefix.
    for (const char* kind : {"postgre", "mariadb", "mysql", "MySQL"})
        EXPECT_EQ(TupdateMgr::PlanText(TupdateMgr::SmallStepPlan("AlterPublishPropsTable", kind, "u\\db")),
                  (std::vector<std::string>{"ensure: 9.6.0.0 AlterPublishPropsTable",
                                            "failures: UPDATE PublishProps SET UPLOADTYPE = 'FTP' "}))
            << kind;
    // Here the owner stands before the table in both statements, the added column and the update
    // that fills it.
    EXPECT_EQ(TupdateMgr::PlanText(TupdateMgr::SmallStepPlan("AlterPublishPropsTable", "oracle", "proj")),
              (std::vector<std::string>{
                  "failures: ALTER TABLE proj.PublishProps ADD UPLOADTYPE VARCHAR2(4) DEFAULT 'FTP' ",
                  "failures: UPDATE proj.PublishProps SET UPLOADTYPE = 'FTP' "}));
    // MS SQL in capitals is not taken for ms sql, so it ends up with the unknown kinds and gets an
    // empty plan.
    for (const char* kind : {"MS SQL", "access"})
        EXPECT_TRUE(TupdateMgr::SmallStepPlan("AlterPublishPropsTable", kind, "proj").empty()) << kind;
}

}  // namespace

namespace {

// The page type and page-detail rows of page definitions.
TEST(PageDefinitions, TypesAndDetails) {
    // The type is a single text for the whole page, while the details are a list with one entry
    // per matching element, in document order; either may be empty without the other.
    struct Case {
        const char* xml;
        const char* type;
        const char* details;  // sname/stype, joined by blanks
    };
    // The first page gives the type iinbox, an i before the name, and the detail inbox/i. Trees
    // show that letter case counts: tree yields the detail t1/r but no type, Tree yields the type
    // rt1 but no detail. An element page__p1 with an empty transid still gives the type p1, but no
    // detail row. Images, elements without a cat and an empty root give nothing.
    const Case cases[] = {
        {"<root><c cat=\"cntr\"/><view__inbox cat=\"iview\" name=\"inbox\"/></root>", "iinbox", "inbox/i"},
        {"<root><c cat=\"cntr\"/><d cat=\"CNTR\"/><tstruct__abc cat=\"tstruct\" transid=\"abc\"/></root>",
         "stem", "abc/t"},
        {"<root><tree__t1 cat=\"tree\" transid=\"t1\"/><x cat=\"Tree\" transid=\"t2\"/></root>", "", "t1/r"},
        {"<root><tree__t1 cat=\"Tree\" transid=\"t1\"/></root>", "rt1", ""},
        {"<root><page__p1 cat=\"tstruct\" transid=\"\"/></root>", "p1", ""},
        {"<root><n cat=\"img\"/><m/></root>", "", ""},
        {"<root/>", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        const platform::TXMLDocument d = platform::TXMLDocument::FromXML(c.xml);
        EXPECT_EQ(TupdateMgr::PageType(d), c.type);
        std::string details;
        // The rows are joined in the order PageDetails returns them, so a change of order fails as
        // surely as a missing row.
        for (const auto& row : TupdateMgr::PageDetails(d))
            details += (details.empty() ? "" : " ") + row.sname + "/" + row.stype;
        EXPECT_EQ(details, c.details);
    }
}

}  // namespace

namespace {

// The saved views kept for one list view: the children whose cond names it, in any letter case, in their
// order; children without a cond, or of other list views, go; a document without a root stays empty.
TEST(CustomViews, ViewsOfOneListView) {
    struct Case {
        const char* xml;
        const char* lview;
        const char* kept;
    };
    // With lv1 asked for, the first document keeps a, whose cond says LV1, and c, but loses b. In
    // the second the request itself is in mixed case; b has no cond, and c does name lv1 but in an
    // element x, so both go. When nothing matches the root stays, without children.
    const Case cases[] = {
        {"<root><a><cond name=\"LV1\"/></a><b><cond name=\"lv2\"/></b><c><cond name=\"lv1\"/></c></root>",
         "lv1", "a c"},
        {"<root><a><cond name=\"lv1\"/></a><b/><c><x name=\"lv1\"/></c></root>", "Lv1", "a"},
        {"<root><a><cond name=\"other\"/></a></root>", "lv1", ""},
        {"<root/>", "lv1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        // The document is not const, because the call removes the children in place; what is left
        // is then read from the same document.
        platform::TXMLDocument d = platform::TXMLDocument::FromXML(c.xml);
        TupdateMgr::KeepViewsOf(d, c.lview);
        std::string kept;
        for (const auto& e : d.DocumentElement().ChildElements())
            kept += (kept.empty() ? "" : " ") + e.NodeName();
        EXPECT_EQ(kept, c.kept);
    }
    // A document that was never filled has no root to search, and the call must leave it like that
    // and not create one.
    platform::TXMLDocument none;
    TupdateMgr::KeepViewsOf(none, "lv1");
    EXPECT_TRUE(none.IsEmpty());
    // The earlier back-up's name: the run's date and time, 30 characters.
    const std::string name = TupdateMgr::CustomViewBackupName(46010.5);  // 2025-12-19 12:00:00
    EXPECT_EQ(name, "tmp_qocustomviews_251219120000");
    EXPECT_EQ(name.size(), 30u);
}

// The packet columns: each alteration only for what is missing; msenton there without mstatus still sends
// the pair (which then fails on msenton and is collected).
TEST(StepsPlan, PacketColumnsByWhatIsMissing) {
    // Only status and msenton of sendpkts are reported as there. Nothing is sent for status; the
    // missing mstatus brings the statement for both columns of sendpkts, and recvpkts gets its own
    // mstatus, so two statements remain.
    TupdateMgr::TStepFacts f;
    f.field = [](const std::string& column, const std::string& table) {
        return table == "sendpkts" && (column == "status" || column == "msenton");
    };
    EXPECT_EQ(
        TupdateMgr::PlanText(TupdateMgr::ImportLogStepPlan("AlterTableForSendRecvPKTS", "oracle", f)),
        (std::vector<std::string>{"run: alter table sendpkts add (msenton varchar2(30),mstatus varchar2(7))",
                                  "run: alter table recvpkts add (mstatus varchar2(1000))"}));
    // Clearing the callback turns the answer around for both tables at once, and the plan is
    // empty, so a second run would send nothing.
    f.field = nullptr;  // all present
    EXPECT_TRUE(TupdateMgr::ImportLogStepPlan("AlterTableForSendRecvPKTS", "ms sql", f).empty());
}

}  // namespace

// Every maker the catalogue names is an entry of the version list, and every table a step's Oracle text
// creates is tagged with a step that creates it, apart from the tables listed with their reason.
TEST(CatalogueTags, EveryStepTagIsAnEntryAndEveryCreatedTableIsTagged) {
    // The version list is filled by addRecord, and before that call it has no entries to compare
    // with. No project is needed for this, so a null pointer is passed.
    TUpdateMgrVerDetails list(nullptr);
    list.addRecord();
    std::set<std::string> entries;
    // Each key is the version, a blank and the step name in lower case. Tags are looked up in the
    // same form, so the letter case of a step does not matter, but its version has to match
    // exactly.
    for (const auto& e : list.tv) entries.insert(e->verno + " " + platform::LowerCase(e->progname));
    // The check takes the maker and a text saying where the tag was found, so that a wrong tag can
    // be traced from the message. Makers marked as release name no step and are let through.
    const auto entry = [&](const schemacatalog::BaselineMaker& m, const std::string& what) {
        if (m.Release()) return;
        EXPECT_TRUE(entries.count(m.version + " " + platform::LowerCase(m.step)))
            << what << " names " << m.version << " " << m.step;
    };
    const auto& catalogue = schemacatalog::PlatformTables();
    for (const auto& t : catalogue.tables) {
        entry(t.maker, t.name);
        for (const auto& c : t.columns) entry(c.maker, t.name + "." + c.name);
        for (const auto& u : t.uniques) entry(u.maker, u.name);
        for (const auto& i : t.indexes) entry(i.maker, i.name);
    }
    for (const auto& s : catalogue.sequences) entry(s.maker, "counter");
    for (const auto& r : catalogue.seed) entry(r.maker, "seed of " + r.table);

    // Tables a step creates that the catalogue does not tag with it, each with its reason.
    const std::map<std::string, std::string> apart = {
        {"qoiview_structure", "the Oracle fast path's work table, no table of the other kinds"},
        {"qoroles", "the early role table, which createlviewtable drops or keeps as a back-up"},
        {"tmp_qocustomviews", "the back-up of the custom views (AlterQoCustomviewsTable)"},
        {"qocustomviews_copy", "the copy the custom views move through, tmp_qocustomviews once they have"},
        {"inbound", "made by the MySQL exchange step on the ensure kinds; Oracle's own step makes it too"},
        {"outbound", "as inbound"},
        {"qopexchange", "as inbound"},
    };
    // The history conversion's new__<history> work tables carry generated names.
    const auto generated = [](const std::string& table) { return table.rfind("new__", 0) == 0; };
    // One table may be created by several steps, and a step may be rendered twice, with tables
    // missing and present; the set keeps each step once.
    std::map<std::string, std::set<std::string>> creators;  // table -> steps whose text creates it
    for (const StepGroup& g : Groups())
        for (const std::string& step : g.steps)
            for (const TupdateMgr::TStepItem& item : g.plan(step, "oracle")) {
                const std::string sql = platform::LowerCase(item.text);
                // Only the first create table in an item is seen, and only when the words follow
                // each other with single blanks. Items without it, such as alterations and
                // ensures, are passed over.
                const size_t at = sql.find("create table ");
                if (at == std::string::npos) continue;
                // The words create table and their blank are 13 characters long, so the name
                // starts there and ends at the first blank, bracket or line break. A schema in
                // front is cut off next: create table proj.abc (x int) gives proj.abc and then
                // abc, the form in which the catalogue is searched.
                std::string name = sql.substr(at + 13);
                name = name.substr(0, name.find_first_of(" (\n"));
                if (name.find('.') != std::string::npos) name = name.substr(name.find('.') + 1);
                creators[name].insert(platform::LowerCase(step));
            }
    for (const auto& [table, steps] : creators) {
        if (apart.count(table) || generated(table)) continue;
        // The lookup can find nothing, and t is read further down. The failure is therefore
        // recorded and the loop goes on, so one run reports all the unknown tables and not just
        // the first.
        const auto* t = catalogue.Find(table);
        if (!t) {
            ADD_FAILURE() << table << " is no catalogue table";
            continue;
        }
        // The tag must name one of the steps that create the table, not a particular one when
        // there are several. A table marked as release fails here, since a step's text creates it.
        EXPECT_TRUE(!t->maker.Release() && steps.count(platform::LowerCase(t->maker.step)))
            << table << " is tagged " << t->maker.step;
    }
}

// Columns whose width (or default) the schema steps give differently in their dialect forms or in several
// steps: the catalogue holds the widest width, and the default, which every kind's column definition
// carries.
TEST(CatalogueColumns, WidestWidthAndDefaultOfTheSteps) {
    // The type is the catalogue's one-letter code, c or n, with width and scale beside it. An
    // empty fallback states that the column has no default, and this is compared as well.
    struct Case {
        const char* table;
        const char* column;
        const char* type;
        int width;
        int scale;
        const char* fallback;  // the default
    };
    // When a step starts to give one of these columns another width, the larger number belongs
    // both here and in the catalogue. For example, recordid_column is 15 wide in the Oracle form,
    // but 17 is expected because another form is wider.
    const std::vector<Case> cases = {
        {"connections", "pageaccess", "c", 250, 0, ""},  // update7760
        {"qomconnections", "pageaccess", "c", 250, 0, ""},
        {"searchdef", "transid", "c", 50, 0, ""},
        {"qousergroups", "groupno", "n", 7, 0, ""},
        {"lviews", "username", "c", 30, 0, ""},
        {"pdfprops", "name", "c", 50, 0, ""},
        {"qolanguage", "sname", "c", 16, 0, ""},  // Oracle's create of createalterqolanguagetable
        {"qolanguage", "dispname", "c", 75, 0, ""},
        {"qoattachworkflow", "subtype", "c", 50, 0, ""},
        {"qotasks", "status", "n", 2, 0, ""},
        {"qotasks", "upddatetime", "c", 30, 0, ""},
        {"iviewmain", "caption", "c", 250, 0, ""},
        {"iviewmain", "heading_color", "c", 50, 0, ""},
        {"iviewmain", "odd_color", "c", 50, 0, ""},
        {"iviewmain", "even_color", "c", 50, 0, ""},
        {"iviewmain", "head_rowcolor", "c", 50, 0, ""},
        {"iviewmain", "total_seperator", "c", 20, 0, ""},
        {"iviewmain", "recordid_column", "n", 17, 0, ""},  // NUMERIC(15) on Oracle
        {"iviewmain", "sh_graph", "c", 10, 0, ""},
        {"iviewmain", "fittopage", "c", 10, 0, ""},
        {"iviewcols", "icaption", "c", 250, 0, ""},
        {"iviewcols", "f_caption", "c", 250, 0, ""},
        {"iviewcols", "decimals", "n", 10, 0, ""},
        {"iviewcols", "group_no", "n", 10, 0, ""},  // NUMERIC(5) on MS SQL
        {"iviewsubtotals", "key_column", "c", 100, 0, ""},
        {"iviewsubtotals", "caption", "c", 250, 0, ""},
        {"iviewbuttons", "caption", "c", 250, 0, ""},
        {"iviewbuttons", "font", "c", 150, 0, ""},
        {"iviewparams", "pcaption", "c", 250, 0, ""},
        {"iviewparams", "decimals", "n", 10, 0, ""},
        {"publishprops", "cloudflag", "c", 1, 0, "O"},
        {"publishprops", "uploadtype", "c", 4, 0, "FTP"},
    };
    const auto& catalogue = schemacatalog::PlatformTables();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + "." + c.column);
        const schemacatalog::BaselineTable* t = catalogue.Find(c.table);
        // A missing table or column ends the whole test, since the pointer is read right after;
        // the cases further down the list are then not checked in that run.
        ASSERT_NE(t, nullptr);
        const schemacatalog::BaselineColumn* col = t->Find(c.column);
        ASSERT_NE(col, nullptr);
        EXPECT_EQ(col->type, c.type);
        EXPECT_EQ(col->width, c.width);
        EXPECT_EQ(col->scale, c.scale);
        EXPECT_EQ(col->defaultValue, c.fallback);
        // Columns without a default are done at this point. For the two others the text of the
        // definition is searched for each kind, so uploadtype must contain default 'FTP' in all
        // four, quotes included.
        if (!*c.fallback) continue;
        for (const char* kind : {"postgre", "mariadb", "oracle", "ms sql"}) {
            EXPECT_NE(schemacatalog::BaselineColumnDefinition(*col, kind)
                          .find(std::string(" default '") + c.fallback + "'"),
                      std::string::npos)
                << kind;
        }
    }
}

// The table a failed statement's message names.
TEST(StepsPlan, StatementTable) {
    // The name is found whatever the letter case or leading blanks, with if exists and if not
    // exists stepped over, and it ends at a bracket even without a blank: qo_x(a int) gives qo_x.
    // For an index it is the table after on, not the index, and for a rename the old name. A
    // select or a sequence names no table in this sense and gives an empty text.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"create table coretstructhdr (a varchar(200))", "coretstructhdr"},
        {"CREATE TABLE IF NOT EXISTS qo_x(a int)", "qo_x"},
        {"  alter table qotasks modify message longtext", "qotasks"},
        {"drop table if exists tmp_tstructs", "tmp_tstructs"},
        {"create unique index ix1 on qousers (username)", "qousers"},
        {"create index ix2 on qousers(username)", "qousers"},
        {"insert into qoprops (name) values ('app')", "qoprops"},
        {"update qoprops set props = null", "qoprops"},
        {"delete from qousers where 1=2", "qousers"},
        {"rename table a to b", "a"},
        {"select * from qousers", ""},
        {"create sequence connectno start with 1", ""},
    };
    // The statement is added to the message, because several cases expect the same table and the
    // name alone would not tell which one failed.
    for (const auto& [sql, table] : cases) EXPECT_EQ(TupdateMgr::StatementTable(sql), table) << sql;
}
