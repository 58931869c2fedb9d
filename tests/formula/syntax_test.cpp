// Which texts are expressions of the language: each row runs through Evaluate and through Prepare +
// EvalPrepared (twice); a form of the language gives its value, any other is refused with the place and
// the cause, by every entry point.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formula/USorvoEVAL.h"
#include "tests/formula/EvalTestSupport.h"
#include "tests/formula/InMemoryStore.h"

using evaltest::EvalSession;

namespace {

struct SyntaxRow {
    const char* expr;
    const char* value;  // the value, or null when refused
    int position = 0;   // refused: the place named
    const char* cause = "";
};

// The first table: the language's forms and those of other languages (amount 75, qty 5).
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
    {"amount >= 50", nullptr, 8, "\">=\" is no operator of the language"},
    {"amount <= 100", nullptr, 8, "\"<=\" is no operator of the language"},
    {"amount == 50", nullptr, 8, "\"==\" is no operator of the language"},
    {"amount > 50 && qty < 20", nullptr, 13, "\"&&\" is no operator of the language"},
    {"iif(amount != 75, {a}, {b})", nullptr, 12, "\"!=\" is no operator of the language"},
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

// The tables of the classes below read amount 75, qty 12, name "größe" and größe 3.

// White space separates tokens wherever a blank does, and stays as written inside a text.
const SyntaxRow WhiteSpaceRows[] = {
    {"amount +\nqty", "87"},
    {"amount\n+ qty", "87"},
    {"amount\t> 50", "1"},
    {"amount\r\n* 2", "150"},
    {"iif(amount > 50,\n{big},\n{small})", "big"},
    {"iif(\tamount > 50, {a\tb}, {c})", "a\tb"},
    {"\n amount \n", "75"},
    {"amount\n\nqty", nullptr, 9, "\"qty\" follows an operand without an operator between them"},
};

// A name holding a character no variable or function name holds is refused at the character; two
// operator characters another language reads as one operator are refused as that operator.
const SyntaxRow ForeignRows[] = {
    {"amount%7", nullptr, 7, "\"%\" is no character of the language"},
    {"qty%2=0", nullptr, 4, "\"%\" is no character of the language"},
    {"amount % 7", nullptr, 8, "\"%\" is no character of the language"},
    {"amount≥50", nullptr, 7, "\"≥\" is no character of the language"},
    {"amount × 2", nullptr, 8, "\"×\" is no character of the language"},
    {"amount?1:2", nullptr, 7, "\"?\" is no character of the language"},
    {"amount@5", nullptr, 7, "\"@\" is no character of the language"},
    {"@start", "@start"},  // a script's marker line
    {"amount[1]", nullptr, 7, "\"[\" is no character of the language"},
    {"amount:=5", nullptr, 7, "\":=\" is no operator of the language"},
    {"amount <> 5", nullptr, 8, "\"<>\" is no operator of the language"},
    {"amount ** 2", nullptr, 8, "\"**\" is no operator of the language"},
    {"amount || qty", nullptr, 8, "\"||\" is no operator of the language"},
    {"amount += 1", nullptr, 8, "\"+=\" is no operator of the language"},
    {"größe >= 5", nullptr, 7, "\">=\" is no operator of the language"},  // places count characters
    {"iif(größe > 5, {a}, {b}) % 2", nullptr, 26, "\"%\" is no character of the language"},
    // the language's own forms with the same characters
    {"{50%} + {?}", "50%?"},
    {"amount=-5", "0"},
    {"größe * 2", "6"},
    {"{a}{b}", "ab"},         // what is written beside a text joins it (the check warns)
    {"amount = {75}{", "0"},  // the text left open is "75 ", compared as text on both roads
};

// A number with an exponent reads as that number; a number is written in plain decimals, so that what
// the engine writes it reads back; a number it cannot hold is refused.
const SyntaxRow NumberRows[] = {
    {"2.5e-3 * 1000", "2.5"},
    {"1.5e+2 + 0", "150"},
    {"1.5e1", "15"},
    {"iif(amount > 10, 1.5e1, 0)", "15"},
    {"1E-9 * 1", "0.000000001"},
    {"1e18 + 0", "1000000000000000000"},
    {"amount / 1000000000", "0.000000075"},
    {"0.000000075 * 1000000000", "75"},
    {"amount * 10000000000000000", "750000000000000000"},
    {"2.5e-x", nullptr, 1, "the exponent of \"2.5e-\" has no digits"},
    {"1e5x + 1", nullptr, 1, "\"1e5x\" is no number"},
    {"1e999 + 1", nullptr, 1, "\"1e999\" is beyond the largest number"},
    {"1e300 * 1e300", nullptr, 7, "the result of \"*\" is no finite number"},
    {"amount + abs(1e300 * 1e300)", nullptr, 20, "the result of \"*\" is no finite number"},
    {"Power(10, 400)", nullptr, 1, "the result of Power is too large for its four decimals"},
    {"1 + Power(10, 15)", nullptr, 5, "the result of Power is too large for its four decimals"},
    {"Power(10, 2)", "100"},
    {"3each", "3each"},  // a name that begins with digits stays as written
    // a text that begins as a number and reads as none is no operand of an operator; alone, or as a
    // function's argument, it is the text as written
    {"1.5.2 + 1", nullptr, 1, "\"1.5.2\" is no number"},
    {"amount + 5'", nullptr, 10, "\"5'\" is no number"},
    {"amount * 7\\2", nullptr, 10, "\"7\\2\" is no number"},
    {"-1.5.2", nullptr, 2, "\"1.5.2\" is no number"},
    {"iif(amount > 5\", 1, 0)", nullptr, 14, "\"5\"\" is no number"},
    {"1.5.2", "1.5.2"},
    {"Upper(5')", "5'"},
    {"amount + 3each", "75"},
    {"amount + 12.", "87"},
    // numeric variables given numbers with exponents, as earlier versions wrote them: those numbers
    {"written + 0", "150000000000000000000"},
    {"writtensmall * 1000000000", "1"},
    {"writtensmall", "0.000000001"},
};

// A call gives the arguments its function takes; empty brackets give one empty argument.
const SyntaxRow ArgumentRows[] = {
    {"iif(amount > 50)", nullptr, 1, "iif takes 2 or 3 arguments, not 1"},
    {"SubStr(name)", nullptr, 1, "SubStr takes 3 arguments, not 1"},
    {"Upper(name, code)", nullptr, 1, "Upper takes 1 argument, not 2"},
    {"amount + abs(qty, 1)", nullptr, 10, "abs takes 1 argument, not 2"},
    {"iif()", nullptr, 1, "iif takes 2 or 3 arguments, not 0"},
    {"abs(,)", nullptr, 1, "abs takes 1 argument, not 2"},
    {"Date(1)", nullptr, 1, "Date takes no arguments, not 1"},
    {"RegVar(x)", nullptr, 1, "RegVar takes 2 or 3 arguments, not 1"},
    {"domrp(a, b, c)", nullptr, 1, "domrp takes at most 2 arguments, not 3"},
    {"Upper()", ""},
    {"iif(amount > 50, {T},)", "T"},
    {"SubStr(name, 1, 2)", "gr"},
    {"RegVar(x, c)", ""},
};

// A "," outside a function's arguments separates the items of a list of names; elsewhere it is refused.
const SyntaxRow CommaRows[] = {
    {"iif(amount > 50, {T}, {must exceed 50}),", nullptr, 40, "\",\" stands outside a function's arguments"},
    {"1,5 + 1", nullptr, 2,
     "\",\" stands outside a function's arguments: a number is written with \".\" before its decimals"},
    {"amount = 7,5", nullptr, 11,
     "\",\" stands outside a function's arguments: a number is written with \".\" before its decimals"},
    {",amount", nullptr, 1, "\",\" stands outside a function's arguments"},
    {"amount,,qty", nullptr, 7, "\",\" stands outside a function's arguments"},
    {"amount, qty + 1", nullptr, 7, "\",\" stands outside a function's arguments"},
    {"amount , qty", ""},  // a list (the check warns)
    {"qty,remark,nosuchfield", ""},
};

// The shortest calls a function's description gives a meaning, its trailing arguments left out, on the
// transaction evaluator of a record with two rows (amount 75, name empty, code x, the record loading):
// each gives its value without a failure logged; a count without a meaning is refused.
const SyntaxRow ShortCallRows[] = {
    // the formula language's
    {"iif(amount > 50, {big})", "big"},
    {"iif(amount > 100, {big})", ""},
    {"iif(amount > 50, 5) * 2", "10"},
    {"iif(amount > 100, 5) + 1", "1"},
    {"IsEmptyValue(name)", "T"},
    {"IsEmptyValue({ null })", "T"},
    {"IsEmptyValue(code)", "F"},
    {"findandreplace({aXbXc}, {X})", "abc"},
    {"StringPOS({b}, {a,b,c})", "1"},
    {"StringPOS({c}, {a b c})", "2"},
    {"WriteTstructDef({sinv})", "sinv|"},
    {"CopyFileFromTableToFolder({docs})", ""},
    // the transaction evaluator's
    {"Sum(type, {A}, units)", "2"},
    {"SumTill(type, {a}, units, 2)", "5"},
    {"GetValue(item, 2)", "ink"},
    {"GetRow(item, {ink})", "2"},
    {"leftpad({7}, 3)", "  7"},
    {"pad({7}, 3)", "7  "},
    {"formatamount(-1234.5, 2)", "1234.50"},
    {"formataccamount(-1500, 2)", "1500.00"},
    {"getallvalues(item)", "pen,ink"},
    {"setvalue(remark, 1)", "T"},
    {"GetValue(remark, 1)", ""},
    {"setsequence(docno)", "T"},
    {"setextsequence({sinv}, docno)", "T"},
    {"setsystemvar({crrep})", ""},
    {"CheckStock(1, 0, {05/03/2024}, , {p}, 5, 0)", "T"},
    // callbacks the host has not assigned
    {"copytrans(5)", ""},
    {"getledgerdetails({R1})", ""},
    {"GetCell(rate)", ""},
    {"activatetotal(1)", ""},
    {"createpkt({sinv})", ""},
    {"loadandsave({sinv})", ""},
    {"SetCaption(item)", ""},
    {"SetFont(item)", ""},
    {"SendToSign({sinv})", ""},
    {"PostRowDataFromIview({sinv})", ""},
    {"CreateIview({iv})", ""},
    {"SaveIview({iv})", ""},
    // registered without work
    {"addrow()", ""},
    {"deleterow(1)", ""},
    {"CreateDbf()", ""},
    {"CreateFromDBf()", ""},
    {"placeform(a, b)", ""},
    {"hideframe()", ""},
    {"poststring({x})", ""},
    // counts without a meaning
    {"Sum(type, {A})", nullptr, 1, "Sum takes 3 or 4 arguments, not 2"},
    {"setvalue(item)", nullptr, 1, "setvalue takes 2 or 3 arguments, not 1"},
    {"savetrans(1)", nullptr, 1, "savetrans takes no arguments, not 1"},
    {"ExecuteAPI({r1}, {http://127.0.0.1:9/})", nullptr, 1, "ExecuteAPI takes 7 to 10 arguments, not 2"},
};

// The evaluator's own references cannot be written: such names are names like any other, on both roads;
// a call's empty result and an empty text are operands on both.
const SyntaxRow PlaceholderRows[] = {
    {"_xcall99999+1", "1"}, {"_v_99999+1", "1"},  {"_xcall1+1", "1"},
    {"_v_x", "_v_x"},       {"_c_abc", "_c_abc"}, {"{} = {}", "1"},
    {"substr(code, 5, 2) = {}", "1"},    {"upper((substr(code, 5, 2)) - qty = 12)", "-1"},
};

std::string Refusal(const SyntaxRow& r) {
    return "Invalid expression \"" + std::string(r.expr) + "\" at " + std::to_string(r.position) + ": " + r.cause;
}

// Each row through Evaluate, Prepare + EvalPrepared (twice) and ExpressionWarnings: the same value, or the
// same refusal (EExpressionError) on every road.
void RunRows(TEVAL& e, std::span<const SyntaxRow> rows) {
    for (const SyntaxRow& r : rows) {
        SCOPED_TRACE(r.expr);
        if (r.value) {
            EXPECT_TRUE(e.Evaluate(r.expr)) << e.ErrorMsg;
            EXPECT_EQ(e.Value(), r.value);
            const int h = e.Prepare(r.expr);
            for (int run = 0; run < 2; ++run) {
                EXPECT_TRUE(e.EvalPrepared(h));
                EXPECT_EQ(e.Value(), r.value);
            }
            EXPECT_NO_THROW(e.ExpressionWarnings(r.expr));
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
            } catch (const EExpressionError& x) {
                EXPECT_EQ(std::string(x.what()), Refusal(r));
            }
            EXPECT_EQ(e.Value(), "");
        }
        // a refusal met only when a number is worked out passes the check
        const bool atRunTime = std::string_view(r.cause).find("the result of") == 0;
        if (!atRunTime) {
            EXPECT_THROW(e.ExpressionWarnings(r.expr), EExpressionError);
        }
    }
}

void ClassVariables(TEVAL& e) {
    e.RegisterVar("amount", 'n', "75");
    e.RegisterVar("qty", 'n', "12");
    e.RegisterVar("name", 'c', "größe");
    e.RegisterVar("größe", 'n', "3");
    e.RegisterVar("code", 'c', "x");
    e.RegisterVar("remark", 'c', "r");
    e.RegisterVar("docdate", 'd', "05/03/2024");
    e.RegisterVar("written", 'n', "1.5E20");
    e.SetVarValue(e.RegisterVar("writtensmall", 'n', "0"), 'n', "1e-9");
}

}  // namespace

TEST(Syntax, FormsOfTheLanguageGiveTheirValuesAndOthersAreRefusedWithPlaceAndCause) {
    EvalSession s;
    TEVAL& e = *s.ev;
    e.RegisterVar("amount", 'n', "75");
    e.RegisterVar("qty", 'n', "5");
    RunRows(e, SyntaxRows);
    // the handles after a refused one are their own expressions
    const int bad = e.Prepare("amount >= 50");
    const int good = e.Prepare("amount+1");
    EXPECT_NE(bad, good);
    EXPECT_TRUE(e.EvalPrepared(good));
    EXPECT_EQ(e.Value(), "76");
}

// The tables of the classes: white space, characters of no name, numbers, argument counts, commas.
TEST(Syntax, EachClassOfTextsReadsAsWrittenOnEveryRoad) {
    const struct {
        const char* name;
        std::span<const SyntaxRow> rows;
    } classes[] = {{"white space", WhiteSpaceRows},
                   {"characters of no name", ForeignRows},
                   {"numbers", NumberRows},
                   {"argument counts", ArgumentRows},
                   {"commas", CommaRows}};
    for (const auto& c : classes) {
        SCOPED_TRACE(c.name);
        EvalSession s;
        ClassVariables(*s.ev);
        RunRows(*s.ev, c.rows);
    }
}

TEST(Syntax, TheShortestCallsGiveTheirMeaningAndOtherCountsAreRefused) {
    EvalSession s;
    storetest::InMemoryStore store;
    const struct {
        int row;
        const char *item, *type, *units;
    } rows[] = {{1, "pen", "A", "2"}, {2, "ink", "a", "5"}};
    for (const auto& r : rows) {
        store.Add("item", r.row, r.item, "c", 2);
        store.Add("type", r.row, r.type, "c", 2);
        store.Add("units", r.row, r.units, "n", 2);
    }
    store.Add("remark", 1, "r");
    TSorvoEVAL e(s.provider.get());
    e.SetStoreData(&store);
    ClassVariables(e);
    e.RegisterVar("name", 'c', "");
    e.RegisterVar("onsave", 'c', "l");
    e.OnWriteTStructDef = [](const std::string& transid, const std::string& xml) {
        return transid + "|" + xml;
    };
    std::vector<std::string> copies;
    e.OnCopyFileFromTableToFolder = [&](const std::string& table, const std::string& folder) {
        copies.push_back(table + "|" + folder);
    };
    for (const SyntaxRow& r : ShortCallRows) {
        RunRows(e, std::span(&r, 1));
        EXPECT_EQ(s.LogLines(), 0) << r.expr;
    }
    EXPECT_EQ(copies, std::vector<std::string>(3, "docs|"));
}

TEST(Syntax, TheEvaluatorsOwnReferencesCannotBeWritten) {
    EvalSession s;
    ClassVariables(*s.ev);
    // a prepared call before them: its entry is no name's
    const int h = s.ev->Prepare("abs(qty)+1");
    EXPECT_TRUE(s.ev->EvalPrepared(h));
    EXPECT_EQ(s.ev->Value(), "13");
    RunRows(*s.ev, PlaceholderRows);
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
        {"status = 'open'",
         {"the quoted text 'open' at 10 keeps its quotes: a text is written between { and }"}},
        {"amout * 2", {"amout at 1 is no variable or function: it is read as the text amout"}},
        {"amount\\5",
         {"amount\\5 at 1 is no variable or function: it is read as the text amount\\5 (\"\\\" at 7 is no "
          "operator of the language)"}},
        {"iif(qty > 1, 10\\4, 0)",
         {"10\\4 at 14 is no variable or function: it is read as the text 10\\4 (\"\\\" at 16 is no operator "
          "of the language)"}},
        {"clonefile(c:\\temp\\a.txt, c:\\b.txt)", {}},
        {"(amount + qty) > 50", {}},
        {"amount > 50 & qty < 20", {}},
        {"status = {open}", {}},
        {"-amount + 5", {}},
        {"sqlget(q1, name)", {}},
        {"{a}{b}", {"{a}{b} at 1 is the one text \"ab\": what is written beside a text in braces joins it"}},
        {"amount , qty", {"\",\" at 8 makes the text a list of items: its value is empty"}},
        {"Upper({größe})", {"Upper at 1 changes the letters A to Z only: other letters stay as they are"}},
        {"Upper(status)", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(e.ExpressionWarnings(c.expr), c.warnings);
    }
    // the check evaluates and prepares nothing
    EXPECT_TRUE(e.Evaluate("amount"));
    EXPECT_EQ(e.Value(), "75");
}

namespace {

// Runs `f` on a thread of a 256 KiB stack, a quarter of what a service host's thread may have: a text
// whose reading descended a stack frame a level would end the program there.
void OnSmallStack(const std::function<void()>& f) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    auto run = [](void* p) -> void* {
        (*static_cast<const std::function<void()>*>(p))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&f)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

std::string Repeat(const std::string& s, size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

// No text of up to 1 MB, however it nests, ends the program: nesting beyond the bound is refused with its
// place by every road, nesting within it and long flat texts give their values.
TEST(Syntax, DeepNestingIsRefusedOnEveryRoadOnASmallStack) {
    const std::string bound = "brackets, calls and signs nest more than 1000 deep";
    const struct {
        std::string expr;
        int position;  // 0: evaluates to value
        std::string value;
    } cases[] = {
        {Repeat("(", 500000) + "1" + Repeat(")", 500000), 1001, ""},
        {Repeat("abs(", 250000) + "1" + Repeat(")", 250000), 4004, ""},
        {Repeat("iif(1,", 111111) + "1" + Repeat(",0)", 111111), 6004, ""},
        {Repeat("-", 1000000) + "1", 1001, ""},
        {Repeat("- ", 500000) + "1", 2001, ""},
        {Repeat("-(", 500000) + "1" + Repeat(")", 500000), 2002, ""},
        {Repeat("-(", 501) + "1" + Repeat(")", 501), 1001, ""},  // a sign and a bracket are two levels
        {Repeat("(", 1001) + "1" + Repeat(")", 1001), 1001, ""},
        {Repeat("abs(", 1000) + "-1" + Repeat(")", 1000), 4001, ""},
        {Repeat("(", 1000) + "1" + Repeat(")", 1000), 0, "1"},  // the bound's own depth is read
        {Repeat("abs(", 999) + "-1" + Repeat(")", 999), 0, "1"},
        {Repeat("-", 1000) + "1", 0, "1"},
        {Repeat("-(", 500) + "1" + Repeat(")", 500), 0, "1"},
        {Repeat("(1)+", 32000) + "(1)", 0, "32001"},
        {Repeat("abs(1)+", 20000) + "1", 0, "20001"},
    };
    OnSmallStack([&] {
        EvalSession s;
        s.gf().DoDebug->writelog = false;
        TEVAL& e = *s.ev;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.expr.substr(0, 12) + "... of " + std::to_string(c.expr.size()) + " bytes");
            const int h = e.Prepare(c.expr);
            if (c.position == 0) {
                EXPECT_TRUE(e.Evaluate(c.expr));
                EXPECT_EQ(e.Value(), c.value);
                EXPECT_TRUE(e.EvalPrepared(h));
                EXPECT_EQ(e.Value(), c.value);
                EXPECT_NO_THROW(e.ExpressionWarnings(c.expr));
                continue;
            }
            const auto refused = [&](const std::function<void()>& road) {
                try {
                    road();
                    ADD_FAILURE() << "not refused";
                } catch (const EExpressionError& x) {
                    EXPECT_EQ(x.Position, c.position);
                    EXPECT_EQ(x.Cause, bound);
                    // the text is quoted around the place only
                    EXPECT_EQ(x.Expression, ExpressionExcerpt(c.expr, c.position));
                    EXPECT_LE(std::string_view(x.what()).size(), 200u);
                }
            };
            refused([&] { e.Evaluate(c.expr); });
            refused([&] { e.EvalPrepared(h); });
            refused([&] { e.ExpressionWarnings(c.expr); });
        }
    });
}

// A refusal quotes a text of up to 120 characters whole, of a longer one 40 characters on each side of its
// place, counted in characters.
TEST(Syntax, ARefusalQuotesALongTextAroundItsPlace) {
    const std::string long200 = Repeat("a+", 100);  // 200 characters
    const std::string umlauts = Repeat("ö", 130);   // 130 characters of two bytes
    const struct {
        std::string text;
        int place;
        std::string quoted;
    } cases[] = {
        {"amount +", 9, "amount +"},
        {Repeat("x", 120), 121, Repeat("x", 120)},
        {long200, 101, "..." + long200.substr(60, 80) + "..."},
        {long200, 3, long200.substr(0, 42) + "..."},
        {long200, 201, "..." + long200.substr(160)},
        {long200, 199, "..." + long200.substr(158)},
        {umlauts, 65, "..." + Repeat("ö", 80) + "..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 12) + " at " + std::to_string(c.place));
        EXPECT_EQ(ExpressionExcerpt(c.text, c.place), c.quoted);
    }
    // the message, led by an owner, and the refusal led by another quote the same excerpt
    EvalSession s;
    const std::string text = long200 + "*";
    try {
        s.ev->Evaluate(text);
        ADD_FAILURE() << "not refused";
    } catch (const EExpressionError& x) {
        const std::string quoted = "..." + text.substr(160);
        EXPECT_STREQ(
            x.what(),
            ("Invalid expression \"" + quoted + "\" at 201: \"*\" has no operand on its left").c_str());
        const EExpressionError owned(x, "Validation of field amount");
        EXPECT_EQ(std::string(owned.what()), "Validation of field amount: " + std::string(x.what()));
    }
}
