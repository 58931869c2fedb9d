// Line scripts run over one evaluator.
#include <gtest/gtest.h>

#include "platform/StringList.h"
#include "tests/formula/EvalTestSupport.h"
#include "tests/support/ScopedSetting.h"

using evaltest::EvalSession;

namespace {

struct Script {
    const char* name;
    std::vector<std::string> lines;
    const char* var;    // variable read afterwards
    const char* value;  // its value
};

void PrintTo(const Script& s, std::ostream* os) {
    *os << s.name;
}

class Scripts : public ::testing::TestWithParam<Script> {};

TEST_P(Scripts, LeaveTheirVariables) {
    EvalSession s;
    platform::TStringList lines;
    for (const auto& l : GetParam().lines) lines.Add(l);
    s.ev->RegisterVar("x", 'n', "3");
    s.ev->EvalExps(&lines);
    EXPECT_EQ(s.ev->GetVarValue(GetParam().var), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Scripts,
    ::testing::Values(
        Script{"IfTaken",
               {"if x>2", "r := {big}", "elseif x>1", "r := {mid}", "else", "r := {small}", "end"},
               "r",
               "big"},
        Script{"ElseIfTaken",
               {"if x>5", "r := {big}", "elseif x>1", "r := {mid}", "else", "r := {small}", "end"},
               "r",
               "mid"},
        Script{"ElseTaken",
               {"IF x>5", "r := {big}", "ELSEIF x>4", "r := {mid}", "Else", "r := {small}", "END"},
               "r",
               "small"},
        Script{"LinesRunAgainAfterEnd", {"r := {}", "if x>5", "r := {a}", "end", "r := r+{b}"}, "r", "b"},
        Script{"WhileCounts", {"i := 0", "while i<5", "i := i+1", "endloop"}, "i", "5"},
        Script{"WhileWithBreak",
               {"i := 0", "while i<100", "i := i+1", "break", "i := i+50", "endloop", "after := i"},
               "after",
               "1"},
        Script{"BreakInABranchNotTaken",
               {"i := 0", "while i<100", "i := i+1", "if i=100", "break", "end", "endloop"},
               "i",
               "1"},
        Script{"FalseFirstWhileSkipsToItsEndloop",
               {"r := {before}", "while x>5", "r := {inside}", "while 1", "r := {nested}", "endloop",
                "endloop", "r := r+{!}"},
               "r",
               "before!"},
        Script{"ALoopInABranchNotTakenDoesNotRun",
               {"r := {a}", "if x>5", "while x>1", "r := {loop}", "endloop", "end", "r := r+{b}"},
               "r",
               "ab"},
        Script{"ALoopAfterAnUnclosedBranchNotTakenEnds",
               {"r := {a}", "if x>5", "r := {b}", "while x>1", "r := {loop}", "endloop"},
               "r",
               "a"},
        Script{"NestedLoops",
               {"n := 0", "i := 0", "while i<3", "i := i+1", "j := 0", "while j<2", "j := j+1", "n := n+1",
                "endloop", "endloop"},
               "n",
               "6"},
        Script{"CommentsAndBlankLines", {"  // r := {no}", "", "   ", "r := {yes}"}, "r", "yes"},
        Script{"ASectionHeaderEndsTheRun", {"r := {one}", "  {next}", "r := {two}"}, "r", "one"},
        Script{
            "AHeaderEndsARunInsideALoop", {"i := 0", "while 1", "i := i+1", "{stop}", "endloop"}, "i", "1"},
        Script{"AssignmentKeepsTheFirstType", {"x := {7}", "y := x*2"}, "y", "14"},
        Script{"FailedLinesAreSkippedWithoutRaise", {"r := 7/abc", "r := {ok}"}, "r", "ok"}));

TEST(Script, AssignmentsCreateVariablesOfTheResultsType) {
    EvalSession s;
    platform::TStringList lines{"n := 1+1", "c := {a}", "v := 5", "s := Upper({q})"};
    s.ev->EvalExps(&lines);
    const std::pair<const char*, const char*> expect[] = {{"n", "n"}, {"c", "c"}, {"v", "v"}, {"s", "c"}};
    for (const auto& [name, type] : expect) {
        s.ev->GetVarValue(name);
        EXPECT_EQ(s.ev->LastVarType(), type) << name;
    }
    EXPECT_EQ(s.ev->GetVarValue("s"), "Q");
}

TEST(Script, AnErrorResultStopsTheRunAndIsLogged) {
    EvalSession s;
    platform::TStringList lines{"r := {one}", "Trim({@error*bad thing})", "r := {two}"};
    try {
        s.ev->EvalExps(&lines);
        FAIL() << "no failure";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "@error*bad thing");
    }
    EXPECT_EQ(s.ev->GetVarValue("r"), "one");
    EXPECT_TRUE(s.Traced("LOG:\\uParse\\EvalExprSet - @error*bad thing"));
}

TEST(Script, RaiseOnActionErrorStopsAtAFailedLine) {
    EvalSession s;
    platform::TStringList lines{"r := 7/abc", "r := {ok}"};
    s.ev->raiseonactionerr = true;
    try {
        s.ev->EvalExps(&lines);
        FAIL() << "no failure";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "");
    }
    EXPECT_EQ(s.ev->ErrorMsg, "'abc' is not a valid floating point value");
    EXPECT_EQ(s.ev->GetVarValue("r"), "");
    s.ev->raiseonactionerr = false;
    s.ev->EvalExps(&lines);
    EXPECT_EQ(s.ev->GetVarValue("r"), "ok");
}

// A line the language cannot read is a failed line: without raiseonactionerr it is skipped, its refusal
// traced, and the rest of the script runs (a condition refused is not met); with it the run stops with
// the refusal.
TEST(Script, ALineTheLanguageCannotReadIsSkippedUnlessFailuresRaise) {
    const struct {
        std::vector<std::string> lines;
        const char* var;    // read after the run without raiseonactionerr
        const char* value;  // its value
        const char* refusal;
    } cases[] = {
        {{"x := 1", "y := amount >= 5", "x := 3"},
         "x",
         "3",
         "Invalid expression \"amount >= 5\" at 8: \">=\" is no operator of the language"},
        {{"r := {s}", "if(amount>5)", "r := r+{!}"},
         "r",
         "s!",
         "Invalid expression \"if(amount>5)\" at 1: if is no function"},
        {{"r := {a}}", "r := {ok}"}, "r", "ok", "Invalid expression \"{a}}\" at 4: \"}\" closes no text"},
        {{"r := {a}", "if amount >= 5", "r := {b}", "end", "r := r+{c}"},
         "r",
         "ac",
         "Invalid expression \"amount >= 5\" at 8: \">=\" is no operator of the language"},
        {{"i := 0", "while i <= 3", "i := i+1", "endloop", "r := i+10"},
         "r",
         "10",
         "Invalid expression \"i <= 3\" at 3: \"<=\" is no operator of the language"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal);
        platform::TStringList lines;
        for (const std::string& l : c.lines) lines.Add(l);
        {
            EvalSession s;
            s.ev->RegisterVar("amount", 'n', "7");
            EXPECT_NO_THROW(s.ev->EvalExps(&lines));
            EXPECT_EQ(s.ev->GetVarValue(c.var), c.value);
            EXPECT_TRUE(s.Traced(std::string("   Line skipped - ") + c.refusal));
            EXPECT_EQ(s.ev->ErrorMsg, c.refusal);
        }
        EvalSession s;
        s.ev->RegisterVar("amount", 'n', "7");
        s.ev->raiseonactionerr = true;
        try {
            s.ev->EvalExps(&lines);
            ADD_FAILURE() << "no failure";
        } catch (const platform::Exception& e) {
            EXPECT_STREQ(e.what(), c.refusal);
        }
        EXPECT_NE(s.ev->GetVarValue(c.var), c.value);
    }
}

TEST(Script, AnActionErrorStopsTheRunInBothModes) {
    for (bool raise : {false, true}) {
        EvalSession s;
        s.ev->OnSave = [&](const std::string&) {
            s.gf().ErrorInActionExecution = "cannot save";
            return std::string();
        };
        platform::TStringList lines{"Save({t})", "r := {after}"};
        s.ev->raiseonactionerr = raise;
        EXPECT_THROW(s.ev->EvalExps(&lines), platform::Exception);
        EXPECT_EQ(s.ev->GetVarValue("r"), "");
    }
}

TEST(Script, ARunStartsAtTheLineGivenAndReportsProgress) {
    EvalSession s;
    platform::TStringList lines{"{first}", "r := {a}", "{second}", "r := {b}"};
    std::vector<std::string> progress;
    s.ev->SetProgress = [&](const std::string& t) { progress.push_back(t); };
    s.ev->ExprSet = &lines;
    s.ev->EvalExprSet(3);
    EXPECT_EQ(s.ev->GetVarValue("r"), "b");
    EXPECT_EQ(progress, (std::vector<std::string>{"Evaluating Line 3", ""}));
    s.ev->EvalExprSet(1);
    EXPECT_EQ(s.ev->GetVarValue("r"), "a");
}

TEST(Script, AStrayEndloopFails) {
    EvalSession s;
    platform::TStringList lines{"endloop"};
    EXPECT_THROW(s.ev->EvalExps(&lines), platform::Exception);
}

// A loop bound set by the host stops a loop whose condition never changes with a clear error; loops within
// it run to their end, and without a bound (the default) a loop runs as long as its condition holds.
TEST(Script, ALoopBoundStopsAnEndlessLoop) {
    EvalSession s;
    platform::TStringList endless{"i := 0", "while 1", "i := i+1", "endloop"};
    s.ev->MaxLoopRepeats = 50;
    try {
        s.ev->EvalExps(&endless);
        FAIL() << "no failure";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "Loop at line 1 repeated more than 50 times");
    }
    EXPECT_EQ(s.ev->GetVarValue("i"), "51");
    EXPECT_TRUE(s.Traced("LOG:\\uParse\\EvalExprSet - Loop at line 1 repeated more than 50 times"));
    // each opening of an inner loop counts afresh
    platform::TStringList nested{"n := 0",     "i := 0",   "while i<40", "i := i+1", "j := 0",
                                 "while j<40", "j := j+1", "n := n+1",   "endloop",  "endloop"};
    s.ev->EvalExps(&nested);
    EXPECT_EQ(s.ev->GetVarValue("n"), "1600");
    s.ev->MaxLoopRepeats = 0;
    platform::TStringList counted{"i := 0", "while i<5000", "i := i+1", "endloop"};
    s.ev->EvalExps(&counted);
    EXPECT_EQ(s.ev->GetVarValue("i"), "5000");
}

// Without a bound of the host's, the setting's (10,000,000 by default) ends an endless loop, and the error
// log names the script by the section it runs under.
TEST(Script, TheDefaultBoundEndsAnEndlessLoop) {
    EvalSession s;
    EXPECT_EQ(s.ev->LoopBound(), 10000000);
    EXPECT_EQ(s.ev->EvalDepthBound(), 1000);
    testsupport::ScopedSetting loops("QO_FORMULA_MAX_LOOP_REPEATS", "200");
    testsupport::ScopedSetting depth("QO_FORMULA_MAX_EVAL_DEPTH", "7");
    platform::TStringList endless{"{aftersave}", "i := 0", "while 1", "i := i+1", "endloop"};
    s.ev->ExprSet = &endless;
    try {
        s.ev->EvalExprSet(1);
        FAIL() << "no failure";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "Loop at line 2 repeated more than 200 times");
    }
    EXPECT_TRUE(
        s.Traced("LOG:\\uParse\\EvalExprSet - Loop at line 2 repeated more than 200 times (script "
                 "{aftersave})"));
    s.ev->ScriptName = "sinv {aftersave}";
    EXPECT_THROW(s.ev->EvalExprSet(1), platform::Exception);
    EXPECT_TRUE(
        s.Traced("LOG:\\uParse\\EvalExprSet - Loop at line 2 repeated more than 200 times (script "
                 "sinv {aftersave})"));
    s.ev->ExprSet = nullptr;
    // The depth of Eval chains follows its setting too; a bound of the host's wins over the setting.
    s.ev->RegisterVar("self", 'c', "Eval(self)");
    EXPECT_FALSE(s.ev->Evaluate("Eval(self)"));
    EXPECT_EQ(s.ev->ErrorMsg, "Eval gave an expression to evaluate again more than 7 times");
    s.ev->MaxEvalDepth = 3;
    EXPECT_FALSE(s.ev->Evaluate("Eval(self)"));
    EXPECT_EQ(s.ev->ErrorMsg, "Eval gave an expression to evaluate again more than 3 times");
    testsupport::ScopedSetting junk("QO_FORMULA_MAX_LOOP_REPEATS", "many");
    EXPECT_EQ(s.ev->LoopBound(), 10000000);
}

}  // namespace
