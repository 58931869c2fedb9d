// The walk of an action node list: the transition table of the ops with stand-in conditions and tasks,
// and Execute's handling of breakonerror and failmessage.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "actions/uDoCoreAction.h"
#include "platform/Exception.h"
#include "platform/Xml.h"
#include "tests/actions/ActionTestSupport.h"

using platform::TXMLDocument;

namespace {

// One step: its op text and a label (condition name or task name).
struct Step {
    std::string op, label;
};

struct WalkCase {
    const char* title;
    std::vector<Step> steps;
    std::map<std::string, bool> conditions;      // condition values by label
    std::map<std::string, std::string> results;  // task results by label (default: the label)
    std::string movesOn;                         // the task that sets Moved_To_Other_Page
    std::vector<std::string> evaluated, ran;
    std::string result;
};

// The steps as an action element: <act1 localnum="1"><s op=".." name=".."/>...</act1>.
TXMLDocument ActionXml(const std::vector<Step>& steps) {
    TXMLDocument doc = TXMLDocument::FromXML("<act1 localnum=\"1\"></act1>");
    for (const Step& s : steps) {
        platform::TXMLNode n = doc.DocumentElement().AddChild("s");
        if (s.op != "-") n.SetAttribute("op", s.op);
        n.SetAttribute("name", s.label);
    }
    return doc;
}

// If 0, Else 1, ElseIf 2, And 3, Or 4, Do 5, Cond 6, Prm 7, End 8.
const WalkCase kCases[] = {
    {"if A and B false: neither group runs, the else sees taken",
     {{"0", "A"}, {"3", "B"}, {"5", "t1"}, {"1", ""}, {"5", "t2"}, {"8", ""}},
     {{"A", true}, {"B", false}},
     {},
     "",
     {"A", "B"},
     {},
     ""},
    {"if A false or B true: first group, else-if skipped unevaluated, else runs too",
     {{"0", "A"}, {"4", "B"}, {"5", "t1"}, {"2", "C"}, {"5", "t2"}, {"1", ""}, {"5", "t3"}, {"8", ""}},
     {{"A", false}, {"B", true}, {"C", true}},
     {},
     "",
     {"A", "B"},
     {"t1", "t3"},
     "t3"},
    {"or after a true branch is not evaluated",
     {{"0", "A"}, {"4", "B"}, {"5", "t1"}, {"8", ""}},
     {{"A", true}, {"B", false}},
     {},
     "",
     {"A"},
     {"t1"},
     "t1"},
    {"and after a false branch is not evaluated",
     {{"0", "A"}, {"3", "B"}, {"5", "t1"}, {"8", ""}},
     {{"A", false}, {"B", true}},
     {},
     "",
     {"A"},
     {},
     ""},
    {"else-if right after end is skipped without its condition",
     {{"0", "A"}, {"5", "t1"}, {"8", ""}, {"2", "C"}, {"5", "t2"}},
     {{"A", true}, {"C", true}},
     {},
     "",
     {"A"},
     {"t1"},
     "t1"},
    {"else-if of a false if is evaluated; the else after a taken else-if is not run",
     {{"0", "A"}, {"5", "t1"}, {"2", "C"}, {"5", "t2"}, {"1", ""}, {"5", "t3"}, {"8", ""}},
     {{"A", false}, {"C", true}},
     {},
     "",
     {"A", "C"},
     {"t2"},
     "t2"},
    {"else after a false if runs",
     {{"0", "A"}, {"5", "t1"}, {"1", ""}, {"5", "t2"}, {"8", ""}},
     {{"A", false}},
     {},
     "",
     {"A"},
     {"t2"},
     "t2"},
    {"tasks before the first if run; end reopens",
     {{"5", "t0"}, {"0", "A"}, {"5", "t1"}, {"8", ""}, {"5", "t2"}},
     {{"A", false}},
     {},
     "",
     {"A"},
     {"t0", "t2"},
     "t2"},
    {"a skipped task leaves the result of the last task that ran",
     {{"5", "t0"}, {"0", "A"}, {"5", "t1"}, {"8", ""}},
     {{"A", false}},
     {},
     "",
     {"A"},
     {"t0"},
     "t0"},
    {"cond, parameter and unknown ops change nothing",
     {{"6", ""}, {"7", ""}, {"12", ""}, {"5", "t1"}},
     {},
     {},
     "",
     {},
     {"t1"},
     "t1"},
    {"a task answering Exceptions ends the walk",
     {{"5", "t1"}, {"5", "t2"}},
     {},
     {{"t1", "Exceptions"}},
     "",
     {},
     {"t1"},
     "Exceptions"},
    {"a moved page ends the walk after the step", {{"5", "t1"}, {"5", "t2"}}, {}, {}, "t1", {}, {"t1"}, "t1"},
};

class WalkTable : public ::testing::TestWithParam<WalkCase> {};

TEST_P(WalkTable, RunsTheActiveTasks) {
    const WalkCase& c = GetParam();
    TXMLDocument doc = ActionXml(c.steps);
    const platform::TXMLNode root = doc.DocumentElement();
    std::vector<std::string> evaluated, ran;
    bool moved = false;
    TActionWalkSteps steps;
    steps.Condition = [&](int i) {
        const std::string label = root.Child(i).Attribute("name");
        evaluated.push_back(label);
        return c.conditions.at(label);
    };
    steps.Task = [&](int i) {
        const std::string label = root.Child(i).Attribute("name");
        ran.push_back(label);
        if (label == c.movesOn) moved = true;
        auto it = c.results.find(label);
        return it == c.results.end() ? label : it->second;
    };
    steps.MovedToOtherPage = [&] { return moved; };
    EXPECT_EQ(WalkActionSteps(root, steps), c.result) << c.title;
    EXPECT_EQ(evaluated, c.evaluated) << c.title;
    EXPECT_EQ(ran, c.ran) << c.title;
}

INSTANTIATE_TEST_SUITE_P(Ops, WalkTable, ::testing::ValuesIn(kCases));

struct BadWalk {
    std::vector<Step> steps;
    std::string message;
};

TEST(Walk, BadOpsAndEmptyRootsEndTheWalk) {
    const BadWalk cases[] = {
        {{{"x", "t1"}}, "'x' is not a valid integer value"},
        {{{"5", "t1"}, {"-", "t2"}}, "Could not convert variant of type (Null) into type (UnicodeString)"},
        {{}, "Action act1 has no steps"},
    };
    for (const BadWalk& c : cases) {
        TXMLDocument doc = ActionXml(c.steps);
        TActionWalkSteps steps;
        steps.Task = [](int) { return std::string("r"); };
        try {
            WalkActionSteps(doc.DocumentElement(), steps);
            ADD_FAILURE() << c.message;
        } catch (const std::exception& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

// ---- Execute on the engine: a task whose owner event is unassigned fails, and so does a condition
// that cannot be evaluated.

struct ExecuteCase {
    const char* attributes;
    const char* steps;
    std::string message;  // raised
    std::string cause;    // logged
};

TEST(Execute, ErrorsAreLoggedAndRaisedWithTheFailMessageOnlyUnderBreakOnError) {
    const std::string unassigned = "SaveFromAction is not assigned";
    const ExecuteCase cases[] = {
        {" breakonerror=\"yes\" failmessage=\"Stopped\"", "<s op=\"5\" task=\"save\"/>", "Stopped",
         unassigned},
        {" breakonerror=\"Yes\" failmessage=\"Stopped\"", "<s op=\"5\" task=\"save\"/>", unassigned,
         unassigned},
        {" failmessage=\"Stopped\"", "<s op=\"5\" task=\"save\"/>", unassigned, unassigned},
        {" breakonerror=\"yes\"", "<s op=\"0\" exprset=\"x - {a}}\"/>",
         "Invalid expression \"{a}}\" at 4: \"}\" closes no text",
         "Invalid expression \"{a}}\" at 4: \"}\" closes no text"},
        {" breakonerror=\"yes\" failmessage=\"Stopped\"", "", "Stopped", "Action act1 has no steps"},
    };
    for (const ExecuteCase& c : cases) {
        actiontest::EngineSession es;
        TXMLDocument doc = TXMLDocument::FromXML(std::string("<act1 localnum=\"1\"") + c.attributes + ">" +
                                                 c.steps + "</act1>");
        es.e().root = doc.DocumentElement();
        try {
            es.e().Execute();
            ADD_FAILURE() << c.message;
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        EXPECT_EQ(es.gf().execActName, "");
        EXPECT_EQ(es.e().Error_msg, "");
        EXPECT_TRUE(es.s.Traced(evaltest::LogPrefix + "\\uDoCoreAction\\Execute - " + c.cause)) << c.cause;
        EXPECT_EQ(es.gf().breakonerror, std::string(c.attributes).find("\"yes\"") != std::string::npos);
    }
}

TEST(Execute, AWalkWithoutActiveTasksAnswersEmptyAndTraces) {
    actiontest::EngineSession es;
    TXMLDocument doc = TXMLDocument::FromXML("<act1 localnum=\"1\"><s op=\"8\"/><s op=\"6\"/></act1>");
    es.e().root = doc.DocumentElement();
    EXPECT_EQ(es.e().Execute(), "");
    EXPECT_EQ(es.e().op, TOpset::osCond);
    EXPECT_TRUE(es.s.Traced("Starting Action Execution - act1"));
    EXPECT_TRUE(es.s.Traced("Action Execution over - act1"));
    EXPECT_EQ(es.gf().execActName, "");
    EXPECT_EQ(es.s.LogLines(), 0);
}

TEST(Execute, AMovedPageStopsEveryLaterWalkAfterItsFirstStep) {
    actiontest::EngineSession es;
    es.e().Moved_To_Other_Page = true;
    // The second step would fail; the walk never reaches it.
    TXMLDocument doc = TXMLDocument::FromXML("<act1 localnum=\"1\"><s op=\"8\"/><s op=\"5\"/></act1>");
    es.e().root = doc.DocumentElement();
    EXPECT_EQ(es.e().Execute(), "");
}

}  // namespace
