// The form data object's transaction controls without a server: the formula and SQL renderings of each
// operator, their evaluation in the form's parser, the strictest letter of a role's controls, and the
// default-role match of the access check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Exception.h"
#include "tests/services/FormDataTestSupport.h"

namespace {

using formdatatest::Bound;

// One set of arguments for both renderers with the two exact texts they must give. An empty expr
// or cond means that the renderer gives an empty text for that operator.
struct RenderCase {
    std::string f, d, op, value, upper, expr, cond;
};

TEST(FormDataTransControl, FormulaAndSqlTexts) {
    Bound b;
    // The two renderings differ in how they write a value. The formula puts text in braces and
    // drops the colon of a reference, so :limit becomes limit, while the SQL doubles quotes and
    // keeps the colon. The SQL is also negated as a whole, so it selects what fails the control.
    // The formula spells "at least 7" as greater or equal in two terms. A list ends at its first
    // empty item, so 1,2,,3 gives (1,2).
    const std::vector<RenderCase> cases = {
        {"amount", "n", "gt", "500", "", "iif (amount > 500 , {T} , {F})", "not($$amount$$ > 500)"},
        {"amount", "n", "lt", "500", "", "iif (amount < 500 , {T} , {F})", "not($$amount$$ < 500)"},
        {"status", "c", "eq", "O'Hara", "", "iif (status = {O'Hara} , {T} , {F})",
         "not($$status$$ = 'O''Hara')"},
        {"status", "c", "ne", "X", "", "iif (status # {X} , {T} , {F})", "not($$status$$ != 'X')"},
        {"f", "d", "le", "01/04/2024", "",
         "iif ((f < ctod({01/04/2024})) | (f = ctod({01/04/2024})), {T} , {F})",
         "not($$f$$ <= to_date('01/04/2024','dd/mm/yyyy'))"},
        {"f", "n", "ge", "7", "", "iif ((f > 7) | (f = 7), {T} , {F})", "not($$f$$ >= 7)"},
        {"f", "n", "eq", ":limit", "", "iif (f = limit , {T} , {F})", "not($$f$$ = :limit)"},
        {"f", "n", "btw", "10", "20", "iif (((f > 10) | (f = 10)) & ((f < 20) | (f = 20)), {T} , {F})",
         "not($$f$$ between 10 and 20)"},
        {"f", "n", "btw", "10", ":maxamt",
         "iif (((f > 10) | (f = 10)) & ((f < maxamt) | (f = maxamt)), {T} , {F})",
         "not($$f$$ between 10 and :maxamt)"},
        {"f", "d", "btw", "01/01/2024", "31/12/2024",
         "iif (((f > ctod({01/01/2024})) | (f = ctod({01/01/2024}))) & ((f < ctod({31/12/2024})) | (f = "
         "ctod({31/12/2024}))), {T} , {F})",
         "not($$f$$ between to_date('01/01/2024','dd/mm/yyyy') and to_date('31/12/2024','dd/mm/yyyy'))"},
        {"f", "c", "btw", "A", "M", "iif (((f > {A}) | (f = {A})) & ((f < {M}) | (f = {M})), {T} , {F})",
         "not($$f$$ between 'A' and 'M')"},
        {"f", "c", "isempty", "", "", "isemptyvalue (f , {c})", "not($$f$$ is null)"},
        {" f ", "c", "in", "A,B", "", "", "not($$f$$ in ('A','B'))"},
        {"f", "n", "notin", "1,2,,3", "", "", "not($$f$$ not in (1,2))"},
        {"f", "c", "like", "A", "", "", ""},
        {"f", "n", "gt", "1e3", "", "iif (f > {1e3} , {T} , {F})", "not($$f$$ > 1e3)"},  // not a numeral
    };
    for (const RenderCase& k : cases) {
        SCOPED_TRACE(k.op + " " + k.d + " " + k.value);
        // The upper bound is filled only for btw; the other operators get it empty.
        EXPECT_EQ(b.obj.ConvertToExprg(k.f, k.d, k.op, k.value, k.upper), k.expr);
        EXPECT_EQ(b.obj.ConvertToCondStr(k.f, k.d, k.op, k.value, k.upper), k.cond);
    }
}

// A test holds when the parser's result is "T".
bool Holds(Bound& b, const std::string& expr) {
    // The result stays in the parser after Evaluate, so the variables an expression names must
    // have been registered in this same Bound beforehand. Any result other than "T" counts as not
    // holding.
    TEVAL& p = *b.call().Parser;
    p.Evaluate(expr);
    return p.Value() == "T";
}

TEST(FormDataTransControl, BetweenHoldsInsideTheRangeOnly) {
    Bound b;
    TEVAL& p = *b.call().Parser;
    // The bound :maxamt is rendered as the bare name maxamt, which the parser can resolve only if
    // it is registered first.
    p.RegisterVar("maxamt", 'n', "20");
    struct Case {
        std::string amount;
        bool holds;
    };
    // Both ends belong to the range. For 10 the formula's first half holds through (amount = 10)
    // and its second through (amount < 20); for 25 both terms of the second half fail.
    const std::vector<Case> cases = {{"5", false}, {"10", true}, {"15", true}, {"20", true}, {"25", false}};
    for (const std::string& upper : {std::string("20"), std::string(":maxamt")})
        for (const Case& k : cases) {
            SCOPED_TRACE(upper + " " + k.amount);
            // Registering the name again replaces the value of the previous pass, so it has to
            // come before the evaluation.
            p.RegisterVar("amount", 'n', k.amount);
            EXPECT_EQ(Holds(b, b.obj.ConvertToExprg("amount", "n", "btw", "10", upper)), k.holds);
        }
}

TEST(FormDataTransControl, OperatorsEvaluatedOnValuesAndReferences) {
    Bound b;
    TEVAL& p = *b.call().Parser;
    struct Case {
        std::string f, d, op, value, fieldValue;
        bool holds;
    };
    p.RegisterVar("limit", 'n', "500");
    // The 1000 against 500 row tells a comparison of numbers from one of texts, since "1000" sorts
    // before "500" as text. The row with -7.5 and -5 does the same for signs and decimals.
    const std::vector<Case> cases = {
        {"amount", "n", "gt", "500", "800", true},     {"amount", "n", "gt", "500", "1000", true},
        {"amount", "n", "gt", "500", "500", false},    {"amount", "n", "lt", "-5", "-7.5", true},
        {"amount", "n", "ge", "500", "500", true},     {"amount", "n", "le", "500", "501", false},
        {"amount", "n", "lt", ":limit", "499", true},  {"amount", "n", "eq", ":limit", "500", true},
        {"amount", "n", "ne", "500", "500", false},    {"status", "c", "eq", "closed", "closed", true},
        {"status", "c", "ne", "closed", "open", true}, {"status", "c", "isempty", "", "", true},
        {"status", "c", "isempty", "", "x", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.f + " " + k.op + " " + k.value + " on " + k.fieldValue);
        // The type letter comes from the first character of d, so d must not be empty.
        p.RegisterVar(k.f, k.d[0], k.fieldValue);
        EXPECT_EQ(Holds(b, b.obj.ConvertToExprg(k.f, k.d, k.op, k.value, "")), k.holds);
    }
}

// An access document of one granting role whose properties hold the controls.
std::string AccessDoc(const std::string& controls) {
    return "<root><r1><props><tc>" + controls + "</tc></props></r1></root>";
}

// Control("amount", "gt", "500", "v") gives <c f="amount" d="n" op="gt" a="v">500</c>. The texts
// go in without escaping, so they must hold no markup characters. A control on a character field
// has to pass "c" for d.
std::string Control(const std::string& f, const std::string& op, const std::string& value,
                    const std::string& a, const std::string& d = "n") {
    return "<c f=\"" + f + "\" d=\"" + d + "\" op=\"" + op + "\" a=\"" + a + "\">" + value + "</c>";
}

TEST(FormDataTransControl, StrictestLetterOfTheHoldingControls) {
    Bound b;
    TEVAL& p = *b.call().Parser;
    // These two values decide which controls below hold: amount > 500 and status = open do, amount
    // < 500 does not.
    p.RegisterVar("amount", 'n', "800");
    p.RegisterVar("status", 'c', "open");
    struct Case {
        std::string name, doc, letter;
    };
    const std::string viewOnly = Control("amount", "gt", "500", "v");
    const std::string edit = Control("status", "eq", "open", "e", "c");
    const std::string none = Control("amount", "gt", "100", "n");
    // A holding v outranks a holding e in either order and across roles, and n outranks both. When
    // no holding control has one of the known letters, the answer is d. A control with the
    // operator in has an empty formula, so it does not count even though open is in its list. A
    // control whose evaluation fails is passed over and the next one still counts, which is why
    // the last case gives e and not n.
    const std::vector<Case> cases = {
        {"no control", "<root><r1><props/></r1></root>", "d"},
        {"no tc children", AccessDoc(""), "d"},
        {"v then e", AccessDoc(viewOnly + edit), "v"},
        {"e then v", AccessDoc(edit + viewOnly), "v"},
        {"not holding", AccessDoc(Control("amount", "lt", "500", "n")), "d"},
        {"n at once", AccessDoc(none + Control("amount", "gt", "1", "x")), "n"},
        {"letter outside nved", AccessDoc(Control("amount", "gt", "1", "x")), "d"},
        {"in has no test", AccessDoc(Control("status", "in", "open,closed", "n", "c")), "d"},
        {"two roles",
         "<root><r1><props><tc>" + edit + "</tc></props></r1><r2><props><tc>" + viewOnly +
             "</tc></props></r2></root>",
         "v"},
        {"failing test", AccessDoc(Control("nosuchfield", "gt", "1", "n") + edit), "e"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const platform::TXMLDocument doc = platform::TXMLDocument::FromXML(k.doc);
        EXPECT_EQ(b.obj.GetTransControlString("t", "", &doc), k.letter);
    }
    // Without a document the answer is empty, which callers can tell from the d of a document
    // whose controls do not hold.
    EXPECT_EQ(b.obj.GetTransControlString("t", "", nullptr), "");
}

TEST(FormDataTransControl, DefaultRoleMatchesOneWholeItem) {
    struct Case {
        std::string roles;
        bool isDefault;
    };
    // The role list is split at commas, and each item is compared trimmed and without regard to
    // case. So "admin, Default " matches, while nodefault and defaults only contain the word and
    // do not.
    const std::vector<Case> cases = {{"default", true},    {"admin, Default ", true}, {"DEFAULT,x", true},
                                     {"nodefault", false}, {"defaults", false},       {"admin", false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.roles);
        Bound b;
        b.s.gf().userroles = k.roles;
        // A value set beforehand shows whether the check writes to TransAccess.
        b.obj.TransAccess = "e";
        // Cleared after the setup, so that the calls counted below are those of the access check
        // alone.
        b.s.fake->calls.clear();
        if (k.isDefault) {
            EXPECT_EQ(b.obj.CheckForAccess("ford"), "");
            EXPECT_EQ(b.obj.TransAccess, "e");  // left as it was
            EXPECT_TRUE(b.s.fake->calls.empty());
        } else {
            // The scripted server grants nothing: the provider finds no access document.
            try {
                b.obj.CheckForAccess("ford");
                ADD_FAILURE() << "no refusal";
            } catch (const platform::Exception& e) {
                EXPECT_STREQ(e.what(), "User does not have access to this structure...");
            }
            // The refusal comes after the server was asked, whereas the default role is accepted
            // without a single call.
            EXPECT_FALSE(b.s.fake->calls.empty());
        }
    }
}

}  // namespace
