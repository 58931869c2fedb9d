// The schema steps written as data: for every kind each step's trace lines, statements with their guard
// form and ensures, compared whole with tests/fixtures/schemasteps/<kind>.txt. QO_WRITE_GOLDEN=1 rewrites
// those files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Files.h"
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

}  // namespace
