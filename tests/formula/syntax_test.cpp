// Which texts are expressions of the language: each row runs through Evaluate and through Prepare +
// EvalPrepared (twice); a form of the language gives its value, any other is refused with the place and
// the cause, by every entry point.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/UParse.h"
#include "tests/formula/EvalTestSupport.h"

using evaltest::EvalSession;

namespace {

struct SyntaxRow {
    const char* expr;
    const char* value;  // the value, or null when refused
    int position = 0;   // refused: the place named
    const char* cause = "";
};

const SyntaxRow SyntaxRows[] = {
    // a minus without a left operand negates
    {"-5", "-5"},
    {"-amount", "-75"},
    {"5*-2", "-10"},
    {"10- -5", "15"},
    {"amount > -1", "1"},
    {"-(amount+5)*2", "-160"},
    {"- -amount", "75"},
    {"iif(amount>50,-1,1)", "-1"},
    // operators of other languages
    {"amount >= 50", nullptr, 9, "\"=\" has no operand on its left"},
    {"amount <= 100", nullptr, 9, "\"=\" has no operand on its left"},
    {"amount == 50", nullptr, 9, "\"=\" has no operand on its left"},
    {"amount > 50 && qty < 20", nullptr, 14, "\"&\" has no operand on its left"},
    {"iif(amount != 75, {a}, {b})", nullptr, 12, "\"!\" is no character of the language"},
    {"2^3", nullptr, 2, "\"^\" is no character of the language"},
    {"amount + 5;", nullptr, 11, "\";\" is no character of the language"},
    // missing operands, operands side by side, brackets and calls
    {"amount +", nullptr, 8, "\"+\" has no operand on its right"},
    {"amount + * 2", nullptr, 10, "\"*\" has no operand on its left"},
    {"amount * (qty + 1", nullptr, 10, "the bracket opened here is not closed"},
    {"amount qty", nullptr, 8, "\"qty\" follows an operand without an operator between them"},
    {"foo(3)", nullptr, 1, "foo is no function"},
    {"(amount+1))", nullptr, 11, "\")\" closes no bracket"},
    {"()", nullptr, 2, "the brackets opened at 1 are empty"},
    {"iif(amount > 50, {T}, {must exceed 50}", nullptr, 1, "the argument list of iif is not closed"},
    {"upper({a} {b})", nullptr, 11, "\"{b}\" follows an operand without an operator between them"},
    // the language's own forms keep their values
    {"amout * 2", "0"},  // a name that is no variable is read as a text
    {"2+3*4", "14"},
    {"1+2>2", "1"},
    {"7/0", "0"},
    {"amount = 75", "1"},
    {"amount > 50 & qty < 20", "1"},
    {"iif(amount # 75, {a}, {b})", "b"},
    {"iif(amount > 50, {T}, {must exceed 50})", "T"},
    {"upper()", ""},
    {"{a} = {}", "0"},
    {"docdate,remark", ""},  // a list of names leaves several values: empty
    {"(amount,qty)", nullptr, 8, "\",\" stands where the bracket opened at 1 is to close"},
};

std::string Refusal(const SyntaxRow& r) {
    return "Invalid expression \"" + std::string(r.expr) + "\" at " + std::to_string(r.position) + ": " + r.cause;
}

}  // namespace

TEST(Syntax, FormsOfTheLanguageGiveTheirValuesAndOthersAreRefusedWithPlaceAndCause) {
    EvalSession s;
    TEVAL& e = *s.ev;
    e.RegisterVar("amount", 'n', "75");
    e.RegisterVar("qty", 'n', "5");
    for (const SyntaxRow& r : SyntaxRows) {
        SCOPED_TRACE(r.expr);
        if (r.value) {
            EXPECT_TRUE(e.Evaluate(r.expr)) << e.ErrorMsg;
            EXPECT_EQ(e.Value(), r.value);
            const int h = e.Prepare(r.expr);
            for (int run = 0; run < 2; ++run) {
                EXPECT_TRUE(e.EvalPrepared(h));
                EXPECT_EQ(e.Value(), r.value);
            }
            continue;
        }
        try {
            e.Evaluate(r.expr);
            ADD_FAILURE() << "evaluated to " << e.Value();
        } catch (const EExpressionError& x) {
            EXPECT_EQ(std::string(x.what()), Refusal(r));
            EXPECT_EQ(x.Position, r.position);
            EXPECT_EQ(x.Cause, r.cause);
            EXPECT_EQ(e.ErrorMsg, Refusal(r));
        }
        EXPECT_EQ(e.Value(), "");
        // the preparation is refused by every evaluation of its handle, never as "no expression"
        const int h = e.Prepare(r.expr);
        ASSERT_GE(h, 0);
        for (int run = 0; run < 2; ++run) {
            try {
                e.EvalPrepared(h);
                ADD_FAILURE() << "prepared evaluation gave " << e.Value();
            } catch (const std::exception& x) {
                EXPECT_EQ(std::string(x.what()), Refusal(r));
            }
            EXPECT_EQ(e.Value(), "");
        }
        EXPECT_THROW(e.ExpressionWarnings(r.expr), EExpressionError);
    }
    // the handles after a refused one are their own expressions
    const int bad = e.Prepare("amount >= 50");
    const int good = e.Prepare("amount+1");
    EXPECT_NE(bad, good);
    EXPECT_TRUE(e.EvalPrepared(good));
    EXPECT_EQ(e.Value(), "76");
}

TEST(Syntax, TheCheckNamesTheTrapsAmongTheLanguagesForms) {
    EvalSession s;
    TEVAL& e = *s.ev;
    e.RegisterVar("amount", 'n', "75");
    e.RegisterVar("qty", 'n', "5");
    e.RegisterVar("status", 'c', "open");
    const struct {
        const char* expr;
        std::vector<std::string> warnings;
    } cases[] = {
        {"amount + qty > 50",
         {"\">\" at 14 and \"+\" at 8 without brackets: the comparison binds tighter than the arithmetic"}},
        {"iif(amount*2 = 150, {a}, {b})",
         {"\"=\" at 14 and \"*\" at 11 without brackets: the comparison binds tighter than the arithmetic"}},
        {"status = 'open'", {"the quoted text 'open' at 10 keeps its quotes: a text is written between { and }"}},
        {"amout * 2", {"amout at 1 is no variable or function: it is read as the text amout"}},
        {"(amount + qty) > 50", {}},
        {"amount > 50 & qty < 20", {}},
        {"status = {open}", {}},
        {"-amount + 5", {}},
        {"sqlget(q1, name)", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(e.ExpressionWarnings(c.expr), c.warnings);
    }
    // the check evaluates and prepares nothing
    EXPECT_TRUE(e.Evaluate("amount"));
    EXPECT_EQ(e.Value(), "75");
}
