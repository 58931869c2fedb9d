// Every row runs through Evaluate and through Prepare + EvalPrepared on one evaluator; both must agree
// with the row.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "formula/USorvoEVAL.h"
#include "platform/StringList.h"
#include "tests/formula/EvalTestSupport.h"

using evaltest::EvalSession;

namespace {

struct Row {
    const char* expr;
    const char* value;  // expected value, or the failure message when fails is set
    char type;          // expected ExpressionType; 0: not checked
    bool fails = false;
    int logLines = 0;  // error-log lines of one evaluation
    bool service = false;
};

const Row Rows[] = {
    // tokenizer and literals
    {"{abc}def", "abcdef", 'c'},
    {"{a{b}c}", "a{b}c", 'c'},
    {"{a{b}c}+{x}", "a{b}cx", 'c'},
    {"{a}{b}", "ab", 'c'},
    {"{a}}", "Invalid expression \"{a}}\" at 4: \"}\" closes no text", 0, true},
    {"nosuchname", "nosuchname", 'v'},
    {"2 3", "Invalid expression \"2 3\" at 3: \"3\" follows an operand without an operator between them", 0,
     true},
    {"1,2", "", 'v'},                         // a list of items, as settings fields hold field lists
    {"{unterminated", "unterminated ", 'c'},  // a text left open takes the rest
    {"{+}", "+", 'c'},
    {"plus", "+", 'c'},
    {"1+plus", "1+", 'c'},
    {"Upper({-})", "-", 'c'},
    {"+", "Invalid expression \"+\" at 1: \"+\" has no operand on its left", 0, true},
    // precedence and associativity
    {"2+3*4", "14", 'n'},
    {"(2+3)*4", "20", 'n'},
    {"1+2>2", "1", 'n'},
    {"(1+2)>2", "1", 'n'},
    {"5-3-1", "1", 'n'},
    {"8/4/2", "1", 'n'},
    {"2=2=2", "0", 'n'},
    {"1|2&0", "1", 'n'},
    {"1&1|0", "1", 'n'},
    {"{abc}${xabcx}", "1", 'c'},
    {"{ABC}={abc}", "0", 'c'},
    {"{b}>{a}", "1", 'c'},
    {"{b}<{a}", "0", 'c'},
    // missing operands: a minus without a left operand negates, anything else is refused
    {"-5", "-5", 'n'},
    {"0-5", "-5", 'n'},
    {"1+", "Invalid expression \"1+\" at 2: \"+\" has no operand on its right", 0, true},
    {"(2+3", "Invalid expression \"(2+3\" at 1: the bracket opened here is not closed", 0, true},
    {"2+3)", "Invalid expression \"2+3)\" at 4: \")\" closes no bracket", 0, true},
    {"2+3)", "Invalid expression \"2+3)\" at 4: \")\" closes no bracket", 0, true, 0, true},
    // number writing
    {"7/0", "0", 'n'},
    {"1/3", "0.333333333333333", 'n'},
    {"10000000000*10000000", "100000000000000000", 'n'},
    {"1/1000000", "0.000001", 'n'},
    {"1/20000", "0.00005", 'n'},
    {"1/100000", "0.00001", 'n'},
    {"1/200000", "0.000005", 'n'},
    {"Round(0.0000125,7)", "0.0000125", 'n'},
    {"12.50+0", "12.5", 'n'},
    {"7/abc", "'abc' is not a valid floating point value", 0, true},
    {"7/{x}", "", 'c'},
    // the operation type comes from the most recent typed operand
    {"{a}+{b}+1", "1", 'n', false, 1},
    {"1+{a}+{b}", "1ab", 'c'},
    {"a+b+1", "1", 'n', false, 1},
    {"n5>{10}", "1", 'c'},
    {"{10}>n5", "1", 'n'},
    {"dt+5", "5", 'n', false, 1},
    {"5+dt", "'5' is not a valid date", 0, true},
    {"dt-dt0", "31", 'd'},
    {"dt>dt0", "1", 'd'},
    // blank numeric variables
    {"bn", "", 'n'},
    {"bn+2", "2", 'n'},
    {"bn*3", "0", 'n'},
    {"IsVarEmpty({bn})", "T", 's'},
    {"bz", "0", 'n'},
    {"IsVarEmpty({bz})", "T", 's'},
    // system, application and late variables
    {"qop_datemode", "1", 'n'},
    {"appco+{!}", "Acme!", 'c'},
    {"late+1", "8", 'n'},
    // dispatcher functions
    {"IIF(0,{y},{n})", "n", 'v'},
    {"IIF({F},{y},{n})", "y", 'v'},
    {"IIF(,{y},{n})", "y", 'v'},
    {"IIF(bn,{y},{n})", "y", 'v'},
    {"Val({(50)})", "-50", 'n'},
    {"Val({1,000})", "1000", 'n'},
    {"Val({12 kg})", "0", 'n', false, 1},
    {"Val()", "0", 'n'},
    {"MakeDate(31,4,2024)", "", 'd', false, 1},
    {"MakeDate(29,2,2024)", "29/02/2024", 'd'},
    {"MakeDate({x},2,2024)", "'x' is not a valid integer value", 0, true},
    {"AddToDate({31/12/2023},1)", "01/01/2024", 'd'},
    {"AddToDate(31/12/2023,1)", "01/01/1990", 'd', false, 1},
    {"AddToDate(dt,{one})", "01/01/1990", 'd', false, 1},
    {"Rnd(12.37,5)", "12.4", 'n'},
    {"Rnd(12.36,5)", "12.35", 'n'},
    {"Round(2.345,2)", "2.35", 'n'},
    {"mod(7,3)", "1", 'n'},
    {"mod({-7},3)", "-1", 'n'},
    {"mod(-7,3)", "-1", 'n'},
    {"mod(1,0)", "Division by zero", 0, true},
    {"QopCeil({-1.5})", "-1", 'n'},
    {"QopFloor({-1.5})", "-2", 'n'},
    {"QopCeil(2)", "2", 'n'},
    {"Days360({31/01/2024},{31/03/2024},{})", "60", 'n'},
    {"Days360({15/01/2024},{31/03/2024},{t})", "75", 'n'},
    {"NetWorkDays({01/01/2024},{07/01/2024},0,{})", "5", 'n'},
    {"NetWorkDays({01/01/2024},{07/01/2024},2,{})", "3", 'n'},
    {"Eval({1+2})", "3", 'n'},
    {"Upper(Lower({AbC}))+{!}", "ABC!", 'c'},
    {"Upper(Trim({  x  }))", "X", 'c'},
    {"SubStr({abcdef},2,3)", "bcd", 'c'},
    {"GetLength({äb})", "2", 'n'},
    {"nosuchfunc(1)", "Invalid expression \"nosuchfunc(1)\" at 1: nosuchfunc is no function", 0, true},
    {"Upper(", "Invalid expression \"Upper(\" at 1: the argument list of Upper is not closed", 0, true},
    {"buildtreelink(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20)", "", 's'},
    {"buildtreelink(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21)",
     "Invalid expression \"buildtreelink(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21)\" at 1: "
     "buildtreelink takes at most 20 arguments",
     0, true},
    {"Upper(1,2)", "Invalid expression \"Upper(1,2)\" at 1: Upper takes 1 argument, not 2", 0, true},
    {"findandreplace({a,b},{,},{;})", "a;b", 's'},
};

class Conformance : public ::testing::Test {
protected:
    Conformance()
        : s([](TGeneralFunctions& g) {
              g.AppVars = std::make_unique<platform::TStringList>();
              g.AppVars->Add("qop_datemode=1");
              g.AppVars->Add("appco=Acme");
              g.AppVarTypes = "cc";
          }) {
        TEVAL& e = *s.ev;
        e.RegisterVar("a", 'c', "a");
        e.RegisterVar("b", 'c', "b");
        e.RegisterVar("n5", 'n', "5");
        e.RegisterVar("bn", 'n', " ");  // blank after normalising
        e.RegisterVar("bz", 'n', "");   // stored as 0
        e.RegisterVar("dt", 'd', "31/12/2023");
        e.RegisterVar("dt0", 'd', "30/11/2023");
        e.RegisterVar("plus", 'c', "+");
    }
    EvalSession s;
};

TEST_F(Conformance, DirectAndPreparedEvaluationsAgreeWithTheTable) {
    TEVAL& e = *s.ev;
    std::vector<int> handles;
    std::vector<std::string> prepareErrors;
    for (const Row& r : Rows) {
        s.gf().IsService = r.service;
        handles.push_back(e.Prepare(r.expr));
        prepareErrors.push_back(handles.back() < 0 ? e.ErrorMsg : "");
    }
    s.gf().IsService = false;
    e.RegisterVar("late", 'n', "7");  // after Prepare

    for (size_t i = 0; i < std::size(Rows); ++i) {
        const Row& r = Rows[i];
        SCOPED_TRACE(r.expr);
        s.gf().IsService = r.service;
        s.ClearTrace();
        bool ok = false;
        try {
            ok = e.Evaluate(r.expr);
        } catch (const EExpressionError& x) {
            // an expression the language cannot read is raised, with its message left in ErrorMsg too
            EXPECT_EQ(e.ErrorMsg, x.what());
        }
        EXPECT_EQ(ok, !r.fails);
        if (r.fails) {
            EXPECT_EQ(e.ErrorMsg, r.value);
        } else {
            EXPECT_EQ(e.Value(), r.value);
            if (r.type) {
                EXPECT_EQ(e.ExpressionType, r.type);
            }
            EXPECT_EQ(s.LogLines(), r.logLines);
        }

        s.ClearTrace();
        if (handles[i] < 0) {
            EXPECT_TRUE(r.fails) << "prepare failed: " << prepareErrors[i];
            if (r.fails) {
                EXPECT_EQ(prepareErrors[i], r.value);
            }
            EXPECT_FALSE(e.EvalPrepared(handles[i]));
            EXPECT_EQ(e.Value(), "");
            continue;
        }
        try {
            EXPECT_TRUE(e.EvalPrepared(handles[i]));
            EXPECT_FALSE(r.fails) << "prepared evaluation gave " << e.Value();
            EXPECT_EQ(e.Value(), r.value);
            if (r.type) {
                EXPECT_EQ(e.ExpressionType, r.type);
            }
            EXPECT_EQ(s.LogLines(), r.logLines);
        } catch (const std::exception& x) {
            EXPECT_TRUE(r.fails) << "prepared evaluation failed: " << x.what();
            EXPECT_EQ(std::string(x.what()), r.value);
        }
        // a second run of the same handle gives the same value
        if (!r.fails) {
            EXPECT_TRUE(e.EvalPrepared(handles[i]));
            EXPECT_EQ(e.Value(), r.value);
        }
    }
    s.gf().IsService = false;
}

TEST_F(Conformance, AnApplicationVariableShadowsTheSystemOneAndSetsTheDateMode) {
    EXPECT_EQ(s.ev->GetVarValue("QOP_DATEMODE"), "1");
    EXPECT_EQ(s.ev->LastVarType(), "n");
    EXPECT_EQ(s.gf().datemode, "8907mode");
}

TEST_F(Conformance, EvalPreparedOfMinusOneEmptiesTheValue) {
    ASSERT_TRUE(s.ev->Evaluate("{x}"));
    EXPECT_FALSE(s.ev->EvalPrepared(-1));
    EXPECT_EQ(s.ev->Value(), "");
}

TEST_F(Conformance, TokensAndCallsAreTraced) {
    s.ClearTrace();
    ASSERT_TRUE(s.ev->Evaluate("Upper(a)"));
    EXPECT_TRUE(s.Traced("   Evaluating Upper(a)"));
    EXPECT_TRUE(s.Traced("   a = a"));
    EXPECT_TRUE(s.Traced("   Calling function upper"));
    EXPECT_TRUE(s.Traced("   Result of upper = A"));
    EXPECT_TRUE(s.Traced("   Result = A"));
    EXPECT_THROW(s.ev->Evaluate("{a}}"), EExpressionError);
    EXPECT_TRUE(
        s.Traced("   Error while evaluating - Invalid expression \"{a}}\" at 4: \"}\" closes no text"));
}

TEST_F(Conformance, VariablesMetWhileTokenizingAreCollectedOnce) {
    s.ev->Varsused().Clear();
    ASSERT_TRUE(s.ev->Evaluate("a+B+a+{n5}"));
    EXPECT_EQ(s.ev->Varsused().CommaText(), "a,b");
    const int h = s.ev->Prepare("n5*2");
    EXPECT_EQ(s.ev->Varsused().CommaText(), "a,b,n5");
    EXPECT_TRUE(s.ev->IsFunctionUsed("UPPER") == false);
    ASSERT_GE(h, 0);
    s.ev->Prepare("Upper(a)");
    EXPECT_TRUE(s.ev->IsFunctionUsed("UPPER"));
}

TEST_F(Conformance, APreparedEvalStopsTheWalkAndEvaluatesItsResultInFull) {
    s.ev->RegisterVar("formula", 'c', "n5*3");
    const int h = s.ev->Prepare("Eval(formula)");
    ASSERT_TRUE(s.ev->EvalPrepared(h));
    EXPECT_EQ(s.ev->Value(), "15");
    s.ev->RegisterVar("formula", 'c', "n5+1");
    ASSERT_TRUE(s.ev->EvalPrepared(h));
    EXPECT_EQ(s.ev->Value(), "6");
}

// A text that "Eval" keeps giving back to itself fails after a bounded number of passes instead of
// running for ever, directly and prepared.
TEST_F(Conformance, AnEvalThatEvaluatesItselfFails) {
    s.ev->RegisterVar("self", 'c', "Eval(self)");
    const char* message = "Eval gave an expression to evaluate again more than 1000 times";
    EXPECT_FALSE(s.ev->Evaluate("Eval(self)"));
    EXPECT_EQ(s.ev->ErrorMsg, message);
    const int h = s.ev->Prepare("Eval(self)");
    ASSERT_GE(h, 0);
    s.ev->ErrorMsg.clear();
    s.ev->EvalPrepared(h);  // the full evaluation of the result has its own answer and message
    EXPECT_EQ(s.ev->ErrorMsg, message);
    // chains of Eval within the bound still end
    s.ev->RegisterVar("two", 'c', "Eval({n5+1})");
    ASSERT_TRUE(s.ev->Evaluate("Eval(two)"));
    EXPECT_EQ(s.ev->Value(), "6");
}

TEST_F(Conformance, AnActionErrorEscapesEvaluate) {
    s.ev->OnSave = [this](const std::string&) {
        s.gf().ErrorInActionExecution = "save failed";
        return std::string("x");
    };
    EXPECT_THROW(s.ev->Evaluate("Save({t})+1"), platform::Exception);
    try {
        s.ev->Evaluate("Save({t})");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "save failed");
    }
}

TEST_F(Conformance, AHostCallbackMayEvaluateAgainOnTheSameEvaluator) {
    TEVAL& e = *s.ev;
    e.OnReadTStructDef = [&e](const std::string& t) {
        e.Evaluate("Upper(" + t + ")+{!}");
        return e.Value();
    };
    EXPECT_EQ(s.Eval("{<}+ReadTstructDef({{ab}})+Lower({X})"), "<AB!x");
    const int h = e.Prepare("ReadTstructDef({{q}})+a");
    ASSERT_TRUE(e.EvalPrepared(h));
    EXPECT_EQ(e.Value(), "Q!a");
}

TEST(Analysis, FunctionsWithEffectsDoNothingWhileNamesAreCollected) {
    for (int mode = 0; mode < 2; ++mode) {
        EvalSession s;
        int saves = 0, fired = 0;
        std::string firedSql;
        s.ev->OnSave = [&](const std::string&) {
            ++saves;
            return std::string("saved");
        };
        s.ev->OnFireSQL = [&](const std::string&, const std::string& sql) {
            ++fired;
            firedSql = sql;
        };
        s.ev->OnReadTStructDef = [](const std::string& t) { return "<" + t + "/>"; };
        if (mode == 0)
            s.ev->SetFromDev(true);
        else
            s.ev->CallFromGetDep = "yes";
        s.ev->RegisterVar("qty", 'n', "2");
        s.ev->Varsused().Clear();
        EXPECT_EQ(s.Eval("Save({t})"), "");
        EXPECT_EQ(s.Eval("firesql({q},{update t set a=1})"), "");
        EXPECT_EQ(s.Eval("firesql({q},{ select a from t})"), "");
        EXPECT_EQ(s.Eval("qty+ReadTstructDef({abc})+Upper({x})"), "2<abc/>X");
        EXPECT_EQ(saves, 0);
        EXPECT_EQ(fired, 1);
        EXPECT_EQ(firedSql, " select a from t");
        EXPECT_EQ(s.ev->Varsused().CommaText(), "qty");
        s.ev->SetFromDev(false);
        s.ev->CallFromGetDep.clear();
        EXPECT_EQ(s.Eval("Save({t})"), "saved");
        EXPECT_EQ(saves, 1);
    }
}

TEST(DecimalComma, NumbersReadAndWriteWithTheSessionSeparator) {
    EvalSession s([](TGeneralFunctions& g) {
        g.LocDecimalSeparator = ",";
        g.LocThousandSeparator = ".";
    });
    TEVAL& e = *s.ev;
    e.RegisterVar("price", 'n', "Rs 1.234,50");
    EXPECT_EQ(e.GetVarValue("price"), "1234,50");
    EXPECT_EQ(s.Eval("price*2"), "2469");
    EXPECT_EQ(s.Eval("{2,5}*2"), "5");
    EXPECT_EQ(s.Eval("1/4+0"), "0,25");
    EXPECT_EQ(s.Eval("Val({1.000,5})"), "1000,5");
    EXPECT_EQ(s.Eval("Str({0,5})"), "0,5");
    EXPECT_TRUE(e.Isnumeral("12,5"));
    EXPECT_FALSE(e.Isnumeral("12.5"));
    EXPECT_EQ(s.Eval("AmtWord({12,50})"), "Rupees Twelve  and Paise Fifty  only");
}

// Number variables of evaluators with other separators, set in turn on one thread, each keep the
// characters of their own session.
TEST(DecimalComma, EvaluatorsWithOtherSeparatorsSetNumbersInTurn) {
    EvalSession comma([](TGeneralFunctions& g) {
        g.LocDecimalSeparator = ",";
        g.LocThousandSeparator = ".";
    });
    EvalSession point;
    EvalSession blank([](TGeneralFunctions& g) { g.LocThousandSeparator = " "; });
    const int c = comma.ev->RegisterVar("v", 'n', "");
    const int p = point.ev->RegisterVar("v", 'n', "");
    const int b = blank.ev->RegisterVar("v", 'n', "");
    for (int round = 0; round < 2; ++round) {
        comma.ev->SetVarValue(c, 'n', "1.234,5 x");
        point.ev->SetVarValue(p, 'n', "1,234.5 x");
        blank.ev->SetVarValue(b, 'n', "1 234,5.5");
        EXPECT_EQ(comma.ev->GetVarValue("v"), "1234,5");
        EXPECT_EQ(point.ev->GetVarValue("v"), "1234.5");
        EXPECT_EQ(blank.ev->GetVarValue("v"), "12345.5");
    }
}

// An evaluator whose own dispatch answers "own" with its tag and its argument.
class TaggedEval : public TEVAL {
public:
    TaggedEval(TQoProvider* provider, std::string tag) : TEVAL(provider), tag(std::move(tag)) {}
    void CallFunction(const std::string& FncName, TParamArray& Params, int ParamCount,
                      std::string& Result) override {
        if (FncName == "own")
            Result = tag + Params[1];
        else
            TEVAL::CallFunction(FncName, Params, ParamCount, Result);
    }
    std::string tag;
};

// Names resolve as they always have: a variable before any function, the built-in catalogue's record of a
// name before one registered on the evaluator, the first registration of a name before a later one, and
// a name registered on one evaluator is unknown to every other.
TEST(FunctionNames, VariablesThenTheCatalogueThenTheEvaluatorsOwn) {
    EvalSession s;
    TaggedEval e(s.provider.get(), "a");
    // a name no evaluator registered is no function
    EXPECT_THROW(s.ev->Evaluate("own({x})"), EExpressionError);
    e.RegisterFnc("Own", 'n');
    e.RegisterFnc("OWN", 'c');    // a later record of the name is not taken
    e.RegisterFnc("Upper", 'n');  // nor one of a built-in's name
    struct Case {
        const char* expr;
        const char* value;
        char type;
    } const cases[] = {
        {"own({x})", "ax", 'n'},
        {"OwN({y})+{z}", "ayz", 'c'},
        {"Upper({ab})", "AB", 'c'},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(e.Evaluate(c.expr)) << c.expr << ": " << e.ErrorMsg;
        EXPECT_EQ(e.Value(), c.value) << c.expr;
        EXPECT_EQ(e.ExpressionType, c.type) << c.expr;
        const int h = e.Prepare(c.expr);
        ASSERT_GE(h, 0) << c.expr;
        ASSERT_TRUE(e.EvalPrepared(h));
        EXPECT_EQ(e.Value(), c.value) << c.expr << " prepared";
    }
    // a variable of a function's name, built-in or the evaluator's own, is read as the variable
    e.RegisterVar("round", 'n', "5");
    e.RegisterVar("Own", 'c', "v");
    EXPECT_TRUE(e.Evaluate("round+1"));
    EXPECT_EQ(e.Value(), "6");
    EXPECT_TRUE(e.Evaluate("own+{w}"));
    EXPECT_EQ(e.Value(), "vw");
    // other evaluators, of either kind, know none of it
    TaggedEval other(s.provider.get(), "b");
    EXPECT_THROW(other.Evaluate("own({x})"), EExpressionError);
    TSorvoEVAL sorvo(s.provider.get());
    EXPECT_THROW(sorvo.Evaluate("own({x})"), EExpressionError);
    EXPECT_TRUE(sorvo.Evaluate("leftpad({7},3,{0})"));
    EXPECT_EQ(sorvo.Value(), "007");
}

// Evaluators built, used and freed on two threads at once, each registering a function and a variable of
// the same names with its own meaning: neither sees the other's (the catalogue they share is read only).
TEST(FunctionNames, EvaluatorsOnTwoThreadsKeepTheirOwnNames) {
    std::vector<std::string> failures(2);
    auto work = [&failures](int t) {
        EvalSession s;
        s.gf().DoDebug->writelog = false;
        const std::string tag = t == 0 ? "a" : "b", value = t == 0 ? "1" : "2";
        for (int round = 0; round < 200 && failures[t].empty(); ++round) {
            TaggedEval e(s.provider.get(), tag);
            e.RegisterFnc("own", 'c');
            e.RegisterVar("k", 'c', value);
            TSorvoEVAL sorvo(s.provider.get());
            sorvo.RegisterVar("own", 'c', value);
            const int h = e.Prepare("own(k)+Upper({x})");
            if (h < 0 || !e.EvalPrepared(h) || e.Value() != tag + value + "X")
                failures[t] = "own(k) gave " + e.Value();
            else if (!sorvo.Evaluate("own+leftpad({7},2,{0})") || sorvo.Value() != value + "07")
                failures[t] = "the transaction evaluator gave " + sorvo.Value();
        }
    };
    std::thread first(work, 0), second(work, 1);
    first.join();
    second.join();
    EXPECT_EQ(failures[0], "");
    EXPECT_EQ(failures[1], "");
}

}  // namespace
