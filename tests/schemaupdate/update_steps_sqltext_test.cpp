// The schema steps written as data: for every kind each step's trace lines, statements with their guard
// form and ensures, compared whole with tests/fixtures/schemasteps/<kind>.txt. QO_WRITE_GOLDEN=1 rewrites
// those files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Xml.h"
#include "schemaupdate/uUpdateMgr.h"

namespace {

struct StepGroup {
    const char* title;
    std::vector<std::string> steps;
    TupdateMgr::TStepPlan (*plan)(const std::string& step, const std::string& kind);
};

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
             return TupdateMgr::SmallStepPlan(step, kind, "proj");
         }},
        {"workflow, messages and user profiles",
         {"Workflowrelated", "updateqoattachworkflow", "createqomessagetable", "createuserprofiletables"},
         &TupdateMgr::WorkflowStepPlan},
        {"pages, prints and PDF flags",
         {"AlterPrintsTable", "Createqopagedetail", "UpdPageType"},
         &TupdateMgr::PageStepPlan},
    };
    return groups;
}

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

class StepsSqlText : public ::testing::TestWithParam<const char*> {};

TEST_P(StepsSqlText, EveryStepPerKind) {
    const std::string kind = GetParam();
    const std::string file = kind == "ms sql" ? "mssql" : kind;
    const std::string path = std::string(QO_SOURCE_DIR) + "/tests/fixtures/schemasteps/" + file + ".txt";
    const std::string text = Render(kind);
    const char* write = std::getenv("QO_WRITE_GOLDEN");
    if (write && std::string(write) == "1") platform::WriteFileBytes(path, text);
    EXPECT_EQ(text, platform::ReadFileBytes(path));
}

INSTANTIATE_TEST_SUITE_P(Kinds, StepsSqlText, ::testing::Values("oracle", "ms sql", "postgre", "mariadb"),
                         [](const auto& info) {
                             std::string n = info.param;
                             return n == "ms sql" ? std::string("mssql") : n;
                         });

// A step whose statements are not written for a kind still writes its heading; update7444 writes nothing.
TEST(StepsPlan, HeadingsAndTheEmptyStep) {
    for (const char* kind : {"oracle", "postgre"}) {
        EXPECT_TRUE(TupdateMgr::BaseStepPlan("update7444", kind).empty());
        EXPECT_NE(TupdateMgr::BaseStepPlan("update33", kind).front().form, TupdateMgr::TStepItem::Heading);
        EXPECT_EQ(TupdateMgr::BaseStepPlan("update736", kind).front().text, "Executing Update736");
    }
    EXPECT_EQ(TupdateMgr::BaseStepPlan("update32", "oracle").size(), 18u);
    EXPECT_EQ(TupdateMgr::BaseStepPlan("update33", "ms sql").size(), 15u);
}

// The print-table keys on MS SQL: the keys found are dropped (the first only when both were found) and
// added again under their names; without keys the default names.
TEST(StepsPlan, PrintKeysFoundOrNot) {
    const auto text = [](const std::string& a, const std::string& b) {
        return TupdateMgr::PlanText(TupdateMgr::PrintKeyPlan(a, b));
    };
    EXPECT_EQ(text("", "pp").size(), 6u);
    EXPECT_EQ(text("", "pp")[4], "silent: alter table printprops Add constraint pp Primary Key(name,blobno)");
    EXPECT_EQ(text("", "pp")[5],
              "silent: alter table prints Add constraint PK_ptints_009 Primary Key(name,blobno)");
    const std::vector<std::string> both = text("pk1", "pk2");
    ASSERT_EQ(both.size(), 8u);
    EXPECT_EQ(both[0], "silent: Alter table prints Drop constraint pk1");
    EXPECT_EQ(both[1], "silent: Alter table printprops Drop Constraint pk2");
    EXPECT_EQ(text("pk1", "").size(), 7u);
}

// A kind the publishing step does not name, or a stored kind in another case, gets no statement.
TEST(StepsPlan, PublishingNamesThreeKindsAsStored) {
    for (const char* kind : {"postgre", "mariadb", "MySQL", "access"})
        EXPECT_TRUE(TupdateMgr::SmallStepPlan("AlterPublishPropsTable", kind, "proj").empty()) << kind;
    EXPECT_EQ(TupdateMgr::SmallStepPlan("AlterPublishPropsTable", "mysql", "proj").size(), 2u);
}

}  // namespace

namespace {

// The page type and page-detail rows of page definitions.
TEST(PageDefinitions, TypesAndDetails) {
    struct Case {
        const char* xml;
        const char* type;
        const char* details;  // sname/stype, joined by blanks
    };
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
        for (const auto& row : TupdateMgr::PageDetails(d))
            details += (details.empty() ? "" : " ") + row.sname + "/" + row.stype;
        EXPECT_EQ(details, c.details);
    }
}

}  // namespace
