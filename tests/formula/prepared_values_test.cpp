// Prepared expressions evaluated again and again with changing variables: every row's value, type and
// error-log lines after each change of the variables, against a direct evaluation of the same text and
// against the row. The arithmetic rows carry each intermediate result through its written text, so a
// rounding or a number form that changed between two operations shows here.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/formula/EvalTestSupport.h"

using evaltest::EvalSession;

namespace {

// The variables of one round: qty, rate, tax, neg, big, tiny, odd (a number text the plain reading
// refuses), a number variable left blank, a text and two dates (the second one with a two-digit year, then
// blank).
struct Round {
    const char* qty;
    const char* rate;
    const char* tax;
    const char* neg;
    const char* big;
    const char* tiny;
    const char* odd;
    const char* name;
    const char* dt;
    const char* due;
};

const Round Rounds[] = {
    {"12", "7.25", "3.5", "-2.5", "123456789012345", "0.00001", "--5", "ab", "31/12/2023", "15/01/2024"},
    {"3", "0.1", "0.2", "-0", "999999999999999", "0.00003", "1-2", "x y", "29/02/2024", "01/03/24"},
    {"1,234.5", "-7.125", "0", "-1000000", "1234567890123456", "0.5", "", "null", "01/01/2024", ""},
};

struct Expect {
    const char* value;  // the value, or the failure message when it fails
    char type;          // ExpressionType after the evaluation
    int logLines = 0;   // error-log lines of one evaluation
    bool fails = false;
};

const char kQtyTimes[] = "Invalid expression \"qty*\" at 4: \"*\" has no operand on its right";

struct Row {
    const char* expr;
    Expect round[std::size(Rounds)];
};

const Row Rows[] = {
    // the benchmark's expression
    {"(qty*rate+tax)*1.05-abs(qty)/2", {{"89.025", 'n'}, {"-0.975", 'n'}, {"-9852.853125", 'n'}}},
    // intermediate results are rounded to 15 digits by their text
    {"rate+tax", {{"10.75", 'n'}, {"0.3", 'n'}, {"-7.125", 'n'}}},
    {"(rate+tax)*3", {{"32.25", 'n'}, {"0.9", 'n'}, {"-21.375", 'n'}}},
    {"qty/3*3", {{"12", 'n'}, {"3", 'n'}, {"1234.5", 'n'}}},
    {"1/qty*qty", {{"1", 'n'}, {"0.999999999999999", 'n'}, {"1", 'n'}}},
    {"2/3*3+rate", {{"9.25", 'n'}, {"2.1", 'n'}, {"-5.125", 'n'}}},
    {"rate*rate*rate", {{"381.078125", 'n'}, {"0.001", 'n'}, {"-361.705078125", 'n'}}},
    {"rate*3=tax*3", {{"0", 'n'}, {"0", 'n'}, {"0", 'n'}}},
    {"(rate+tax)*10=(rate+tax)*10", {{"0", 'n'}, {"0", 'n'}, {"0", 'n'}}},
    {"qty/rate/tax", {{"0.472906403940886", 'n'}, {"150", 'n'}, {"0", 'n'}}},
    // a percentage whose quotient below 1 does not terminate
    {"(qty-tax)/qty*100", {{"70.8333333333333", 'n'}, {"93.3333333333333", 'n'}, {"100", 'n'}}},
    // precedence, comparisons and the logical operators
    {"qty+rate*tax-1", {{"36.375", 'n'}, {"2.02", 'n'}, {"1233.5", 'n'}}},
    {"qty-rate-tax", {{"1.25", 'n'}, {"2.7", 'n'}, {"1241.625", 'n'}}},
    {"(qty>rate)+(rate>tax)+(qty=12)+(qty#12)", {{"3", 'n'}, {"2", 'n'}, {"2", 'n'}}},
    {"qty>rate&rate>tax", {{"1", 'n'}, {"0", 'n'}, {"0", 'n'}}},
    {"qty<rate|tax<rate", {{"1", 'n'}, {"0", 'n'}, {"0", 'n'}}},
    {"qty*2>rate*3", {{"0", 'n'}, {"9", 'n'}, {"3703.5", 'n'}}},
    // division by zero gives 0, also inside an expression
    {"qty/0", {{"0", 'n'}, {"0", 'n'}, {"0", 'n'}}},
    {"qty/(rate-rate)+1", {{"1", 'n'}, {"1", 'n'}, {"1", 'n'}}},
    {"qty/tax+1", {{"4.42857142857143", 'n'}, {"16", 'n'}, {"1", 'n'}}},
    // zero, signs and missing operands
    {"neg*qty", {{"-30", 'n'}, {"0", 'n'}, {"-1234500000", 'n'}}},
    {"neg-neg", {{"0", 'n'}, {"0", 'n'}, {"0", 'n'}}},
    {"neg*0", {{"0", 'n'}, {"0", 'n'}, {"0", 'n'}}},
    {"-neg", {{"2.5", 'n'}, {"0", 'n'}, {"1000000", 'n'}}},
    {"qty*-neg", {{"30", 'n'}, {"0", 'n'}, {"1234500000", 'n'}}},
    {"qty- -neg", {{"9.5", 'n'}, {"3", 'n'}, {"-998765.5", 'n'}}},
    {"0-neg+1", {{"3.5", 'n'}, {"1", 'n'}, {"1000001", 'n'}}},
    {"qty*", {{kQtyTimes, 0, 0, true}, {kQtyTimes, 0, 0, true}, {kQtyTimes, 0, 0, true}}},
    // large and small numbers: plain forms and texts of more than 15 digits between operations
    {"big+1", {{"123456789012346", 'n'}, {"1000000000000000", 'n'}, {"1234567890123460", 'n'}}},
    {"big*10+1", {{"1234567890123450", 'n'}, {"9999999999999990", 'n'}, {"12345678901234600", 'n'}}},
    {"big*10/10", {{"123456789012345", 'n'}, {"999999999999999", 'n'}, {"1234567890123460", 'n'}}},
    {"1000000*1000000*1000+qty",
     {{"1000000000000010", 'n'}, {"1000000000000000", 'n'}, {"1000000000001230", 'n'}}},
    {"tiny/3", {{"0.00000333333333333333", 'n'}, {"0.00001", 'n'}, {"0.166666666666667", 'n'}}},
    {"tiny/3*3+0", {{"0.00000999999999999999", 'n'}, {"0.00003", 'n'}, {"0.500000000000001", 'n'}}},
    {"tiny*tiny*100000", {{"0.00001", 'n'}, {"0.00009", 'n'}, {"25000", 'n'}}},
    {"tiny/7*7", {{"0.00001", 'n'}, {"0.00003", 'n'}, {"0.5", 'n'}}},
    // a number text the plain reading refuses, and a blank number variable
    {"odd+1", {{"1", 'n', 1}, {"1", 'n', 1}, {"1", 'n'}}},
    {"odd*qty", {{"0", 'n', 1}, {"0", 'n', 1}, {"0", 'n'}}},
    {"blank+qty", {{"12", 'n'}, {"3", 'n'}, {"1234.5", 'n'}}},
    {"blank*qty", {{"0", 'n'}, {"0", 'n'}, {"0", 'n'}}},
    {"qty/blank", {{"0", 'n'}, {"0", 'n'}, {"0", 'n'}}},
    {"blank", {{"", 'n'}, {"", 'n'}, {"", 'n'}}},
    // texts: the operation takes the type of the most recent typed operand
    {"name+{!}", {{"ab!", 'c'}, {"x y!", 'c'}, {"!", 'c'}}},
    {"qty+name", {{"12ab", 'c'}, {"3x y", 'c'}, {"1234.5", 'c'}}},
    {"name+qty", {{"12", 'n', 1}, {"3", 'n', 1}, {"1234.5", 'n'}}},
    {"qty*2+{ pcs}", {{"24 pcs", 'c'}, {"6 pcs", 'c'}, {"2469 pcs", 'c'}}},
    {"Upper(name)+Lower({X})", {{"ABx", 'c'}, {"X Yx", 'c'}, {"x", 'c'}}},
    {"name={ab}", {{"1", 'c'}, {"0", 'c'}, {"0", 'c'}}},
    {"{b}$name", {{"1", 'c'}, {"0", 'c'}, {"0", 'c'}}},
    {"name>{b}", {{"0", 'c'}, {"1", 'c'}, {"0", 'c'}}},
    {"SubStr(name,1,1)+Str(qty*2)", {{"a24", 'c'}, {"x6", 'c'}, {"2469", 'c'}}},
    // iif
    {"IIF(qty>rate,{big},{small})", {{"big", 'v'}, {"big", 'v'}, {"big", 'v'}}},
    {"IIF(qty>rate,qty*2,rate)", {{"24", 'v'}, {"6", 'v'}, {"2469", 'v'}}},
    {"IIF(qty<rate,1,2)+qty", {{"14", 'n'}, {"5", 'n'}, {"1236.5", 'n'}}},
    {"IIF(name,{y},{n})", {{"y", 'v'}, {"y", 'v'}, {"y", 'v'}}},
    {"IIF(blank,{y},{n})", {{"y", 'v'}, {"y", 'v'}, {"y", 'v'}}},
    {"IIF(qty>5,IIF(rate>5,{a},{b}),{c})", {{"a", 'v'}, {"c", 'v'}, {"b", 'v'}}},
    // dates
    {"AddToDate(dt,30)", {{"30/01/2024", 'd'}, {"30/03/2024", 'd'}, {"31/01/2024", 'd'}}},
    {"dt-{30/11/2023}", {{"", 'c'}, {"", 'c'}, {"", 'c'}}},
    {"dt>{30/11/2023}", {{"1", 'c'}, {"0", 'c'}, {"0", 'c'}}},
    {"dt={31/12/2023}", {{"1", 'c'}, {"0", 'c'}, {"0", 'c'}}},
    {"DaysElapsed({01/12/2023},dt)", {{"30", 'n'}, {"90", 'n'}, {"31", 'n'}}},
    {"dt+qty", {{"12", 'n', 1}, {"3", 'n', 1}, {"1234.5", 'n', 1}}},
    {"qty+dt",
     {{"'12' is not a valid date", 0, 0, true},
      {"'3' is not a valid date", 0, 0, true},
      {"'1234.5' is not a valid date", 0, 0, true}}},
    {"DTOC(dt)+{!}", {{"31/12/2023!", 'c'}, {"29/02/2024!", 'c'}, {"01/01/2024!", 'c'}}},
    // two date variables: a difference, comparisons, a sum; a year of two digits and a blank date
    {"due-dt", {{"15", 'd'}, {"1", 'd'}, {"-45290", 'd'}}},
    {"(due-dt)*2", {{"30", 'n'}, {"2", 'n'}, {"-90580", 'n'}}},
    {"due>dt", {{"1", 'd'}, {"1", 'd'}, {"0", 'd'}}},
    {"due<dt", {{"0", 'd'}, {"0", 'd'}, {"1", 'd'}}},
    {"due=dt", {{"0", 'd'}, {"0", 'd'}, {"0", 'd'}}},
    {"due#dt", {{"1", 'd'}, {"1", 'd'}, {"1", 'd'}}},
    {"dt+due", {{"90597", 'd'}, {"90703", 'd'}, {"45294", 'd'}}},
    {"dt", {{"31/12/2023", 'd'}, {"29/02/2024", 'd'}, {"01/01/2024", 'd'}}},
    // iif of numbers: the chosen value goes on as a number, a condition of a number's text
    {"IIF(qty>rate,qty*rate,tax)+1", {{"88", 'n'}, {"1.3", 'n'}, {"-8794.8125", 'n'}}},
    {"IIF(neg,rate,tax)", {{"7.25", 'v'}, {"0.1", 'v'}, {"-7.125", 'v'}}},
    {"IIF(qty-qty,1,2)", {{"2", 'v'}, {"2", 'v'}, {"2", 'v'}}},
    {"IIF(qty*2,rate/3,blank)", {{"2.41666666666667", 'v'}, {"0.0333333333333333", 'v'}, {"-2.375", 'v'}}},
    {"IIF(qty<rate,blank,rate*2)*2", {{"29", 'n'}, {"0.4", 'n'}, {"-28.5", 'n'}}},
    // rounding functions inside arithmetic
    {"Round(qty*rate*1.005,2)+tax", {{"90.94", 'n'}, {"0.5", 'n'}, {"-8839.79", 'n'}}},
    {"Rnd(qty*rate,5)-abs(neg)", {{"84.5", 'n'}, {"0.3", 'n'}, {"-1008795.8", 'n'}}},
    {"Round(rate,1)", {{"7.3", 'n'}, {"0.1", 'n'}, {"-7.1", 'n'}}},
    {"Round(neg,0)", {{"-2", 'n'}, {"0", 'n'}, {"-1000000", 'n'}}},
    {"Round(qty/7,3)+Round(tax*1.005,2)", {{"5.234", 'n'}, {"0.629", 'n'}, {"176.357", 'n'}}},
    {"Round(tiny,4)", {{"0", 'n'}, {"0", 'n'}, {"0.5", 'n'}}},
    {"Round(qty*rate,-1)", {{"90", 'n'}, {"0", 'n'}, {"-8800", 'n'}}},  // to tens
    {"Round(big/7,2)", {{"17636684144620.7", 'n'}, {"142857142857143", 'n'}, {"176366841446208", 'n'}}},
    {"Round(rate*qty,1+1)", {{"87", 'n'}, {"0.3", 'n'}, {"-8795.81", 'n'}}},
    {"Round(name,2)",
     {{"'ab' is not a valid floating point value", 0, 0, true},
      {"'x y' is not a valid floating point value", 0, 0, true},
      {"'null' is not a valid floating point value", 0, 0, true}}},
    // a numeric function's argument and result between operators
    {"abs(rate-qty)", {{"4.75", 'n'}, {"2.9", 'n'}, {"1241.625", 'n'}}},
    {"abs(neg)*abs(neg)", {{"6.25", 'n'}, {"0", 'n'}, {"1000000000000", 'n'}}},
    {"abs(abs(neg)-qty)/3", {{"3.16666666666667", 'n'}, {"1", 'n'}, {"332921.833333333", 'n'}}},
    {"abs(1/qty)*qty", {{"1", 'n'}, {"0.999999999999999", 'n'}, {"1", 'n'}}},
    {"abs(tiny/3)", {{"0.00000333333333333333", 'n'}, {"0.00001", 'n'}, {"0.166666666666667", 'n'}}},
    {"abs(0-tiny)*100000", {{"1", 'n'}, {"3", 'n'}, {"50000", 'n'}}},
    {"abs(big*10+1)-1", {{"1234567890123450", 'n'}, {"9999999999999990", 'n'}, {"12345678901234600", 'n'}}},
    {"abs(neg*0)+1", {{"1", 'n'}, {"1", 'n'}, {"1", 'n'}}},
    {"abs(qty)", {{"12", 'n'}, {"3", 'n'}, {"1234.5", 'n'}}},
    {"abs(-2.5)", {{"2.5", 'n'}, {"2.5", 'n'}, {"2.5", 'n'}}},
    {"abs(qty,rate)",  // an argument beyond the function's is refused, not dropped
     {{"Invalid expression \"abs(qty,rate)\" at 1: abs takes 1 argument, not 2", 0, 0, true},
      {"Invalid expression \"abs(qty,rate)\" at 1: abs takes 1 argument, not 2", 0, 0, true},
      {"Invalid expression \"abs(qty,rate)\" at 1: abs takes 1 argument, not 2", 0, 0, true}}},
    {"abs(qty>rate)+abs(qty=12)", {{"2", 'n'}, {"1", 'n'}, {"1", 'n'}}},
    {"abs(qty)>abs(neg)", {{"1", 'n'}, {"1", 'n'}, {"0", 'n'}}},
    {"abs(blank)+qty",
     {{"'' is not a valid floating point value", 0, 0, true},
      {"'' is not a valid floating point value", 0, 0, true},
      {"'' is not a valid floating point value", 0, 0, true}}},
    {"abs(neg)+{ pcs}", {{"2.5 pcs", 'c'}, {"0 pcs", 'c'}, {"1000000 pcs", 'c'}}},
    {"Str(abs(neg))+{!}", {{"2.5!", 'c'}, {"0!", 'c'}, {"1000000!", 'c'}}},
    {"abs(odd)+1",
     {{"'--5' is not a valid floating point value", 0, 0, true},
      {"'1-2' is not a valid floating point value", 0, 0, true},
      {"1", 'n'}}},
    {"abs(name)",
     {{"'ab' is not a valid floating point value", 0, 0, true},
      {"'x y' is not a valid floating point value", 0, 0, true},
      {"'null' is not a valid floating point value", 0, 0, true}}},
    {"abs(dt)",
     {{"'31/12/2023' is not a valid floating point value", 0, 0, true},
      {"'29/02/2024' is not a valid floating point value", 0, 0, true},
      {"'01/01/2024' is not a valid floating point value", 0, 0, true}}},
    // abs, IIF and Round folded into the walk on numbers, nested; an argument that is a text, a blank or a
    // date, a condition on dates or texts, a count of decimals that is negative, fractional or a
    // quotient, a division by zero and a zero inside: the general walk's values
    {"abs(IIF(qty>rate,neg,qty))*2", {{"5", 'n'}, {"0", 'n'}, {"2000000", 'n'}}},
    {"IIF(abs(neg)>qty,Round(rate,1),abs(neg)+1)", {{"3.5", 'v'}, {"1", 'v'}, {"-7.1", 'v'}}},
    {"Round(abs(neg)*rate,2)+IIF(qty>rate,1,0)", {{"19.13", 'n'}, {"1", 'n'}, {"-7124999", 'n'}}},
    {"Round(IIF(qty>rate,qty/7,rate/3),3)*2", {{"3.428", 'n'}, {"0.858", 'n'}, {"352.714", 'n'}}},
    {"IIF(IIF(qty>rate,neg,qty),abs(rate),tax)", {{"7.25", 'v'}, {"0.1", 'v'}, {"7.125", 'v'}}},
    {"abs(Round(neg*rate,1))", {{"18.1", 'n'}, {"0", 'n'}, {"7125000", 'n'}}},
    {"IIF(qty>rate,name,qty)+1", {{"1", 'n', 1}, {"1", 'n', 1}, {"1", 'n'}}},
    {"Round(blank,2)+1",
     {{"'' is not a valid floating point value", 0, 0, true},
      {"'' is not a valid floating point value", 0, 0, true},
      {"'' is not a valid floating point value", 0, 0, true}}},
    {"abs(blank*1)+1", {{"1", 'n'}, {"1", 'n'}, {"1", 'n'}}},
    {"IIF(blank,qty,rate)*2", {{"24", 'n'}, {"6", 'n'}, {"2469", 'n'}}},
    {"IIF(qty>rate,abs(name),1)",
     {{"'ab' is not a valid floating point value", 0, 0, true},
      {"'x y' is not a valid floating point value", 0, 0, true},
      {"'null' is not a valid floating point value", 0, 0, true}}},
    {"IIF(due>dt,qty,rate)*2", {{"24", 'n'}, {"6", 'n'}, {"-14.25", 'n'}}},
    {"IIF(dt,qty,rate)+1", {{"13", 'n'}, {"4", 'n'}, {"1235.5", 'n'}}},
    {"IIF(due-dt,abs(neg),rate)", {{"2.5", 'v'}, {"0", 'v'}, {"1000000", 'v'}}},
    {"IIF(name={ab},qty,rate)*2", {{"24", 'n'}, {"0.2", 'n'}, {"-14.25", 'n'}}},
    {"IIF(name,qty,rate)+1", {{"13", 'n'}, {"4", 'n'}, {"1235.5", 'n'}}},
    {"Round(qty*rate,-2)+1", {{"101", 'n'}, {"1", 'n'}, {"-8799", 'n'}}},
    {"Round(rate,0.5)",
     {{"'0.5' is not a valid integer value", 0, 0, true},
      {"'0.5' is not a valid integer value", 0, 0, true},
      {"'0.5' is not a valid integer value", 0, 0, true}}},
    {"Round(rate,neg)", {{"'-2.5' is not a valid integer value", 0, 0, true}, {"0", 'n'}, {"0", 'n'}}},
    {"Round(rate*qty,qty/4)",
     {{"87", 'n'},
      {"'0.75' is not a valid integer value", 0, 0, true},
      {"'308.625' is not a valid integer value", 0, 0, true}}},
    {"Round(big/7,-3)", {{"17636684145000", 'n'}, {"142857142857000", 'n'}, {"176366841446000", 'n'}}},
    {"abs(qty/0)+1", {{"1", 'n'}, {"1", 'n'}, {"1", 'n'}}},
    {"IIF(qty/0,1,2)*3", {{"6", 'n'}, {"6", 'n'}, {"6", 'n'}}},
    {"Round(qty/0,2)+1", {{"1", 'n'}, {"1", 'n'}, {"1", 'n'}}},
    {"Round(rate,1/0)", {{"7", 'n'}, {"0", 'n'}, {"-7", 'n'}}},
    {"abs(qty/(rate-rate))*2", {{"0", 'n'}, {"0", 'n'}, {"0", 'n'}}},
    {"IIF(qty>rate,qty/0,rate)+1", {{"1", 'n'}, {"1", 'n'}, {"1", 'n'}}},
    {"abs(qty-qty)+1", {{"1", 'n'}, {"1", 'n'}, {"1", 'n'}}},
    {"Round(neg*0,2)", {{"0", 'n'}, {"0", 'n'}, {"0", 'n'}}},
    // errors and their messages
    {"qty/abc",
     {{"'abc' is not a valid floating point value", 0, 0, true},
      {"'abc' is not a valid floating point value", 0, 0, true},
      {"'abc' is not a valid floating point value", 0, 0, true}}},
    {"qty/odd",
     {{"'--5' is not a valid floating point value", 0, 0, true},
      {"'1-2' is not a valid floating point value", 0, 0, true},
      {"0", 'n'}}},
};

class PreparedValues : public ::testing::Test {
protected:
    void SetRound(const Round& r) {
        TEVAL& e = *s.ev;
        e.RegisterVar("qty", 'n', r.qty);
        e.RegisterVar("rate", 'n', r.rate);
        e.RegisterVar("tax", 'n', r.tax);
        e.RegisterVar("neg", 'n', r.neg);
        e.RegisterVar("big", 'n', r.big);
        e.RegisterVar("tiny", 'n', r.tiny);
        e.RegisterVar("odd", 'n', r.odd);
        e.RegisterVar("blank", 'n', " ");
        e.RegisterVar("name", 'c', r.name);
        e.RegisterVar("dt", 'd', r.dt);
        e.RegisterVar("due", 'd', r.due);
    }
    EvalSession s;
};

// Without tracing (as on a service) and with it; the error log is kept only while tracing.
TEST_F(PreparedValues, EachRoundOfVariablesGivesTheRowsValues) {
    TEVAL& e = *s.ev;
    SetRound(Rounds[0]);
    std::vector<int> handles;
    for (const Row& r : Rows) {
        handles.push_back(e.Prepare(r.expr));
        EXPECT_GE(handles.back(), 0) << r.expr << ": " << e.ErrorMsg;
    }
    for (const bool traced : {false, true}) {
        s.gf().DoDebug->writelog = traced;
        for (size_t k = 0; k < std::size(Rounds); ++k) {
            SetRound(Rounds[k]);
            for (size_t i = 0; i < std::size(Rows); ++i) {
                const Row& r = Rows[i];
                const Expect& x = r.round[k];
                SCOPED_TRACE(std::string(r.expr) + " round " + std::to_string(k) + (traced ? " traced" : ""));
                // twice: a second run of the handle gives the same
                for (int run = 0; run < 2; ++run) {
                    s.ClearTrace();
                    std::string failure;
                    bool ok = false;
                    try {
                        ok = e.EvalPrepared(handles[i]);
                    } catch (const std::exception& ex) {
                        failure = ex.what();
                    }
                    if (x.fails) {
                        EXPECT_EQ(failure, x.value);
                        EXPECT_EQ(e.Value(), "");  // not the text of the run before
                        continue;
                    }
                    EXPECT_TRUE(ok) << failure;
                    EXPECT_EQ(e.Value(), x.value);
                    EXPECT_EQ(e.ExpressionType, x.type);
                    EXPECT_EQ(s.LogLines(), traced ? x.logLines : 0);
                }
                // the direct evaluation of the same text agrees
                s.ClearTrace();
                bool direct = false;
                try {
                    direct = e.Evaluate(r.expr);
                } catch (const EExpressionError&) {
                    // raised, with the message in ErrorMsg
                }
                EXPECT_EQ(direct, !x.fails);
                EXPECT_EQ(direct ? e.Value() : e.ErrorMsg, x.value);
                if (direct) {
                    EXPECT_EQ(e.ExpressionType, x.type);
                    EXPECT_EQ(s.LogLines(), traced ? x.logLines : 0);
                }
            }
        }
    }
}

// With tracing on, a prepared evaluation names each variable it reads and each call's result, in order.
TEST_F(PreparedValues, TracingNamesTheVariablesReadAndTheCallResults) {
    SetRound(Rounds[0]);
    TEVAL& e = *s.ev;
    const int h = e.Prepare("(qty*rate+tax)*1.05-abs(qty)/2");
    ASSERT_GE(h, 0);
    s.ClearTrace();
    ASSERT_TRUE(e.EvalPrepared(h));
    EXPECT_EQ(e.Value(), "89.025");
    const platform::TStringList& lines = s.dbm.gf->DoDebug->tracefile;
    std::vector<std::string> got;
    for (int i = 0; i < lines.Count(); ++i) got.push_back(lines[i]);
    const std::vector<std::string> want = {"   qty = 12", "   Result of abs = 12", "   qty = 12",
                                           "   rate = 7.25", "   tax = 3.5"};
    EXPECT_EQ(got, want);
}

// A variable changed between two runs through its position is read afresh, blank or not.
TEST_F(PreparedValues, VariablesSetByPositionAreReadAfresh) {
    s.gf().DoDebug->writelog = false;
    SetRound(Rounds[0]);
    TEVAL& e = *s.ev;
    const int h = e.Prepare("qty*rate+1");
    const int pos = e.RegisterVar("qty", 'n', "12");
    const std::pair<const char*, const char*> cases[] = {{"2", "15.5"}, {"1,000", "7251"}, {"", "1"},
                                                         {" ", "1"},    {"0.1", "1.725"},  {"-4", "-28"}};
    for (const auto& [value, result] : cases) {
        SCOPED_TRACE(value);
        e.SetVarValue(pos, 'n', value);
        ASSERT_TRUE(e.EvalPrepared(h));
        EXPECT_EQ(e.Value(), result);
    }
}

// Random arithmetic on number variables and constants, prepared, agrees with the direct evaluation, whose
// operators always go through the texts of their operands.
TEST_F(PreparedValues, RandomArithmeticAgreesWithTheDirectEvaluation) {
    s.gf().DoDebug->writelog = false;
    TEVAL& e = *s.ev;
    const char* values[] = {"0.1", "0.2", "3", "7.25", "-2.5", "1000000", "0.00003", "123456789012345",
                            "0",   "2"};
    const char* constants[] = {"0.1", "3", "1.05", "100", "0", "0.007", "99999999999999"};
    const char ops[] = {'+', '-', '*', '/', '+', '*', '>', '<', '=', '#'};
    std::mt19937 rng(3);
    auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    std::function<std::string(int)> term = [&](int depth) -> std::string {
        if (depth == 0 || pick(3) == 0) {
            if (pick(2) == 0) return "v" + std::to_string(pick(6));
            return constants[pick(static_cast<int>(std::size(constants)))];
        }
        const char op = ops[pick(depth > 1 ? 4 : static_cast<int>(std::size(ops)))];
        std::string text = term(depth - 1) + op + term(depth - 1);
        return pick(2) == 0 ? "(" + text + ")" : text;
    };
    for (int i = 0; i < 3000; ++i) {
        for (int v = 0; v < 6; ++v)
            e.RegisterVar("v" + std::to_string(v), 'n', values[pick(static_cast<int>(std::size(values)))]);
        const std::string expr = term(4);
        SCOPED_TRACE(expr);
        ASSERT_TRUE(e.Evaluate(expr)) << e.ErrorMsg;
        const std::string direct = e.Value();
        const char type = e.ExpressionType;
        const int h = e.Prepare(expr);
        ASSERT_GE(h, 0);
        ASSERT_TRUE(e.EvalPrepared(h));
        ASSERT_EQ(e.Value(), direct);
        ASSERT_EQ(e.ExpressionType, type);
    }
}

// What one road made of a text: its value and type, or the message of its failure.
struct Outcome {
    bool ok = false;
    std::string value;
    char type = 0;
};

// Random arithmetic with abs, IIF and Round nested in it and around it, on variables that change between
// the runs of a prepared text (numbers, zero, a blank, a text, a date): the prepared road, which folds
// these calls into one walk on numbers where it can and falls back to the general walk where a value is
// not a plain number, agrees with the direct evaluation on the value and its type or on the failure.
TEST_F(PreparedValues, RandomCallsAgreeWithTheDirectEvaluation) {
    s.gf().DoDebug->writelog = false;
    TEVAL& e = *s.ev;
    const char* values[] = {"0.1", "3", "7.25",  "-2.5", "0", "-0", "1000000", "0.00003", "123456789012345",
                            "2",   " ", "1.005", "0.5",  "-1"};
    const char* texts[] = {"ab", "0", "", "12"};
    const char* dates[] = {"01/03/2024", "15/04/2024", ""};
    const char* constants[] = {"0.1", "3", "1.05", "100", "0", "0.007", "2", "-1"};
    const char* places[] = {"2", "0", "1", "-1", "1.5", "v0", "1+1", "2/0", "v1*0", "t"};
    const char ops[] = {'+', '-', '*', '/', '+', '*', '>', '<', '=', '#'};
    std::mt19937 rng(11);
    auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    std::function<std::string(int)> term = [&](int depth) -> std::string {
        if (depth == 0 || pick(4) == 0) {
            const int leaf = pick(10);
            if (leaf == 0) return pick(2) == 0 ? "t" : pick(2) == 0 ? "d1" : "d2";
            if (leaf < 6) return "v" + std::to_string(pick(4));
            return constants[pick(static_cast<int>(std::size(constants)))];
        }
        switch (pick(6)) {
            case 0:
                return "abs(" + term(depth - 1) + ")";
            case 1:
                return "IIF(" + term(depth - 1) + "," + term(depth - 1) + "," + term(depth - 1) + ")";
            case 2:
                return "Round(" + term(depth - 1) + "," + places[pick(static_cast<int>(std::size(places)))] +
                       ")";
            default: {
                const char op = ops[pick(depth > 1 ? 4 : static_cast<int>(std::size(ops)))];
                std::string text = term(depth - 1) + op + term(depth - 1);
                return pick(2) == 0 ? "(" + text + ")" : text;
            }
        }
    };
    const auto setVariables = [&] {
        for (int v = 0; v < 4; ++v)
            e.RegisterVar("v" + std::to_string(v), 'n', values[pick(static_cast<int>(std::size(values)))]);
        e.RegisterVar("t", 'c', texts[pick(static_cast<int>(std::size(texts)))]);
        e.RegisterVar("d1", 'd', dates[pick(static_cast<int>(std::size(dates)))]);
        e.RegisterVar("d2", 'd', dates[pick(2)]);
    };
    const auto outcome = [&e](const std::function<bool()>& run) {
        Outcome o;
        try {
            o.ok = run();
            if (o.ok) {
                o.value = e.Value();
                o.type = e.ExpressionType;
            } else {
                o.value = e.ErrorMsg;
            }
        } catch (const std::exception& ex) {
            o.value = ex.what();
        }
        return o;
    };
    setVariables();
    for (int i = 0; i < 4000; ++i) {
        const std::string expr = term(1 + pick(4));
        SCOPED_TRACE(expr);
        const int h = e.Prepare(expr);
        // three runs, the variables changed before each
        for (int run = 0; run < 3; ++run) {
            setVariables();
            const Outcome direct = outcome([&] { return e.Evaluate(expr); });
            const Outcome prepared = outcome([&] { return e.EvalPrepared(h); });
            ASSERT_EQ(prepared.value, direct.value) << "run " << run;
            ASSERT_EQ(prepared.ok, direct.ok) << "run " << run;
            ASSERT_EQ(prepared.type, direct.type) << "run " << run;
        }
    }
}

}  // namespace

namespace {

// An evaluator whose own function dispatch answers abs itself and counts the calls it gets.
class OwnAbsEval : public TEVAL {
public:
    using TEVAL::TEVAL;
    void CallFunction(const std::string& FncName, TParamArray& Params, int ParamCount,
                      std::string& Result) override {
        ++calls;
        if (FncName == "abs") {
            Result = "100" + Params[1];
            return;
        }
        TEVAL::CallFunction(FncName, Params, ParamCount, Result);
    }
    int calls = 0;
};

// A prepared call reaches an evaluator's own CallFunction on every run, with the argument's text.
TEST(PreparedCalls, AnOverriddenCallFunctionIsCalledOnEveryRun) {
    EvalSession s;
    s.gf().DoDebug->writelog = false;
    OwnAbsEval e(s.provider.get());
    e.RegisterVar("qty", 'n', "12");
    const int h = e.Prepare("abs(qty)*2+abs(qty-2.5)");
    ASSERT_GE(h, 0);
    for (int run = 1; run <= 3; ++run) {
        ASSERT_TRUE(e.EvalPrepared(h));
        EXPECT_EQ(e.Value(), "21033.5");
        EXPECT_EQ(e.calls, 2 * run);
    }
}

// The session's separators changed between two runs of one prepared expression are used by the next run
// (a value registered is normalised with the separators the evaluator last took, hence "0,125" twice).
TEST(PreparedCalls, ChangedSeparatorsReachTheNextRun) {
    EvalSession s;
    s.gf().DoDebug->writelog = false;
    TEVAL& e = *s.ev;
    e.RegisterVar("qty", 'n', "12");
    e.RegisterVar("rate", 'n', "7.25");
    const int h = e.Prepare("abs(rate-qty)*2+abs(rate)");
    ASSERT_GE(h, 0);
    struct Case {
        const char* dec;
        const char* thousand;
        const char* rate;
        const char* value;
    };
    const Case cases[] = {{".", ",", "7.25", "16.75"},    {",", ".", "7,25", "2151"},
                          {",", ".", "7.25", "2151"},     {".", ",", "7,25", "2151"},
                          {".", ",", "-7.125", "45.375"}, {",", ".", "0,125", "351"},
                          {",", ".", "0,125", "23,875"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dec) + " " + c.rate);
        s.gf().LocDecimalSeparator = c.dec;
        s.gf().LocThousandSeparator = c.thousand;
        e.RegisterVar("rate", 'n', c.rate);
        std::string failure;
        try {
            ASSERT_TRUE(e.EvalPrepared(h));
        } catch (const std::exception& ex) {
            failure = ex.what();
        }
        EXPECT_EQ(failure.empty() ? e.Value() : failure, c.value);
        EXPECT_EQ(s.Eval("abs(rate-qty)*2+abs(rate)"), c.value);
    }
}

}  // namespace
