// Condition steps (comparisons and expression sets) and the scripts of user-defined tasks, also run per
// selected iview row.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "actions/uDoCoreAction.h"
#include "formula/USorvoEVAL.h"
#include "platform/Exception.h"
#include "platform/Grid.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "tests/actions/ActionTestSupport.h"
#include "tests/formula/ConditionRows.h"

using platform::TXMLDocument;

namespace {

// One variable registered with the parser before a condition is evaluated. The value is text
// whatever the type letter says; the tables here use 'n' for numbers, 'c' for characters and 'd'
// for dates.
struct Var {
    std::string name;
    char type;
    std::string value;
};

// One condition with its expected verdict. The step is parsed as XML, so a less-than sign inside
// it has to be written as an entity.
struct ConditionCase {
    const char* title;
    std::string step;  // the condition element
    // An empty list leaves the name unknown to the parser, which is what the rows about unknown
    // variables rely on.
    std::vector<Var> vars;
    bool holds;
};

// A condition in the element text compares as text: "99" >= "100" holds because '9' sorts after
// '1'. A condition in exprset has a name, " - " and an expression, and compares by type: with
// amount 99, "amount > 500" fails, although the text "99" sorts after "500". Likewise 05/03/2024
// is not after {01/01/2025}, although its text would sort later.
const ConditionCase kConditions[] = {
    {"texts compare: 99 is above 100", "<s op=\"0\">amount >= 100</s>", {{"amount", 'n', "99"}}, true},
    {"100 satisfies >= 100", "<s op=\"0\">amount >= 100</s>", {{"amount", 'n', "100"}}, true},
    {"99 is not below 100 as text", "<s op=\"0\">amount &lt; 100</s>", {{"amount", 'n', "99"}}, false},
    {"<= holds on equal texts", "<s op=\"0\">amount &lt;= 5</s>", {{"amount", 'n', "5"}}, true},
    {"> compares texts", "<s op=\"0\">code &gt; b</s>", {{"code", 'c', "c"}}, true},
    {"= '' holds for an unknown variable", "<s op=\"0\">nosuch = ''</s>", {}, true},
    {"= '' holds for an empty variable", "<s op=\"0\">city = ''</s>", {{"city", 'c', ""}}, true},
    {"<> '' holds with a value", "<s op=\"0\">city &lt;&gt; ''</s>", {{"city", 'c', "Pune"}}, true},
    {"<> '' fails without one", "<s op=\"0\">city &lt;&gt; ''</s>", {}, false},
    {"= is case-sensitive", "<s op=\"0\">city = pune</s>", {{"city", 'c', "Pune"}}, false},
    {"= takes the text up to a second =", "<s op=\"0\">city = Pune = x</s>", {{"city", 'c', "Pune"}}, true},
    {"Contains", "<s op=\"0\">city Contains ang</s>", {{"city", 'c', "Bangalore"}}, true},
    {"Contains misses", "<s op=\"0\">city Contains xyz</s>", {{"city", 'c', "Bangalore"}}, false},
    {"Not Contains is its own operator",
     "<s op=\"0\">city Not Contains ang</s>",
     {{"city", 'c', "Bangalore"}},
     false},
    {"Not Contains holds", "<s op=\"0\">city Not Contains xyz</s>", {{"city", 'c', "Bangalore"}}, true},
    {"operator names are case-sensitive",
     "<s op=\"0\">city contains ang</s>",
     {{"city", 'c', "Bangalore"}},
     false},
    {"Between is never true", "<s op=\"0\">amount Between 1</s>", {{"amount", 'n', "5"}}, false},
    {"an empty condition holds", "<s op=\"0\"></s>", {}, true},
    {"a text without an operator does not", "<s op=\"0\">amount 100</s>", {{"amount", 'n', "100"}}, false},
    {"a task value without a parser for it is empty",
     "<s op=\"0\">city = :other.city</s>",
     {{"city", 'c', ""}},
     false},
    {"an expression set holds on T",
     "<s op=\"0\" exprset=\"amount - amount &gt; 50\"/>",
     {{"amount", 'n', "99"}},
     true},
    {"an expression set fails on F",
     "<s op=\"0\" exprset=\"amount - amount &gt; 500\"/>",
     {{"amount", 'n', "99"}},
     false},
    {"an expression without a name", "<s op=\"0\" exprset=\" 2 &gt; 1 \"/>", {}, true},
    {"a date variable's braces become dates",
     "<s op=\"0\" exprset=\"dt - dt &gt; {01/01/2024}\"/>",
     {{"dt", 'd', "05/03/2024"}},
     true},
    {"a date variable's braces become dates (earlier)",
     "<s op=\"0\" exprset=\"dt - dt &gt; {01/01/2025}\"/>",
     {{"dt", 'd', "05/03/2024"}},
     false},
};

// Adds nothing but the parameter type. The plain TEST cases further down share the name without
// using this fixture; the table rows are reported under Table/Conditions.
class Conditions : public ::testing::TestWithParam<ConditionCase> {};

// A new session is built for each row, so a variable registered by one row cannot turn up in a
// later row that expects it to be unknown.
TEST_P(Conditions, HoldAsTheTextSays) {
    const ConditionCase& c = GetParam();
    actiontest::EngineSession es;
    // The variables have to be registered before the condition is evaluated, since the left-hand
    // name is looked up in CoreParser at that moment.
    for (const Var& v : c.vars) es.e().CoreParser->RegisterVar(v.name, v.type, v.value);
    TXMLDocument doc = TXMLDocument::FromXML(c.step);
    EXPECT_EQ(es.e().GetCResult(doc.DocumentElement()), c.holds) << c.title;
}

INSTANTIATE_TEST_SUITE_P(Table, Conditions, ::testing::ValuesIn(kConditions));

// The right-hand value ":task2.city" is split at the dot: "task2" goes to OnGetparser, and "city"
// is then read from the parser that comes back.
TEST(Conditions, ARightValueOfAnotherTaskComesFromItsParser) {
    actiontest::EngineSession es;
    // This second parser is built on the session's provider, so the session has to be declared
    // first. The hook hands it out as a plain pointer, so it must also stay alive until the
    // condition has been evaluated.
    TSorvoEVAL other(es.s.provider.get());
    other.RegisterVar("city", 'c', "Pune");
    std::vector<std::string> asked;
    es.e().OnGetparser = [&](const std::string& task) {
        asked.push_back(task);
        return &other;
    };
    // Both parsers hold the same city, so the comparison can succeed; the recorded task name below
    // shows that the other parser was really asked for.
    es.e().CoreParser->RegisterVar("city", 'c', "Pune");
    TXMLDocument doc = TXMLDocument::FromXML("<s op=\"0\">city = :task2.city</s>");
    EXPECT_TRUE(es.e().EvalCondition(doc.DocumentElement()));
    // Compares the whole list, so a second lookup for the same condition would fail the test as
    // well.
    EXPECT_EQ(asked, std::vector<std::string>{"task2"});
    EXPECT_TRUE(es.s.Traced("Evaluating city = :task2.city"));
    EXPECT_TRUE(es.s.Traced("Value of city"));
    EXPECT_TRUE(es.s.Traced("is Pune"));
}

// The second closing brace has no partner, so the expression cannot be parsed. The step has to
// raise, because a quiet false would look like a condition that was evaluated and not met.
TEST(Conditions, AnExpressionThatCannotBeEvaluatedRaises) {
    actiontest::EngineSession es;
    TXMLDocument doc = TXMLDocument::FromXML("<s op=\"0\" exprset=\"x - {a}}\"/>");
    EXPECT_THROW(es.e().EvalCondition(doc.DocumentElement()), platform::Exception);
}

// A condition of another language's operators raises with the place and cause rather than deciding.
TEST(Conditions, AConditionTheLanguageCannotReadRaises) {
    actiontest::EngineSession es;
    es.e().CoreParser->RegisterVar("amount", 'n', "12.5");
    TXMLDocument doc = TXMLDocument::FromXML("<s op=\"0\" exprset=\"amount &gt;= 10\"/>");
    // A try block is used in place of EXPECT_THROW because the message text is checked too;
    // ADD_FAILURE reports the case where nothing is raised.
    try {
        es.e().EvalCondition(doc.DocumentElement());
        ADD_FAILURE() << "the condition decided";
    } catch (const platform::Exception& e) {
        // The position counts from 1: "amount" takes 1 to 6, the blank is 7 and ">=" starts at 8.
        // The same operator is accepted in the element text, as the first table shows, but not in
        // an exprset expression.
        EXPECT_STREQ(e.what(),
                     "Invalid expression \"amount >= 10\" at 8: \">=\" is no operator of the language");
    }
}

// Every form of the condition table on an amount of 12.5: the condition decides, or raises the refusal.
TEST(Conditions, ConditionsOfTheTableDecideOrRaise) {
    using conditionrows::Outcome;
    // One session serves all the rows, so a refused condition must leave the parser fit to
    // evaluate the next one.
    actiontest::EngineSession es;
    es.e().CoreParser->RegisterVar("amount", 'n', "12.5");
    for (const conditionrows::ConditionRow& row : conditionrows::Rows()) {
        // Names the row in a failure message, cut to 40 characters so that a long condition does
        // not flood the output.
        SCOPED_TRACE(row.text.substr(0, 40));
        // A raw line break in an XML attribute is read back as a blank, so it is written as a
        // character reference. This replacement is done after XmlText, so that the ampersand it
        // adds is not itself put through that step.
        TXMLDocument doc = TXMLDocument::FromXML(
            "<s op=\"0\" exprset=\"" +
            platform::StringReplace(conditionrows::XmlText(row.text), "\n", "&#10;", platform::rfReplaceAll) + "\"/>");
        // A row that is not refused must give a verdict: true for Holds, false for any other
        // outcome.
        if (row.outcome != Outcome::Refused) {
            EXPECT_EQ(es.e().EvalCondition(doc.DocumentElement()), row.outcome == Outcome::Holds);
            continue;
        }
        try {
            es.e().EvalCondition(doc.DocumentElement());
            ADD_FAILURE() << "the condition decided";
        } catch (const platform::Exception& e) {
            // The cause needs to appear somewhere in the message, not to be all of it, so the rows
            // do not have to repeat the expression and position.
            EXPECT_NE(std::string(e.what()).find(row.cause), std::string::npos) << e.what();
        }
    }
}

// ---- scripts

// A user-defined task's parameter node with the script lines.
TXMLDocument ScriptNode(const std::vector<std::string>& lines) {
    // The script lines become children of the first element below the root, in the order of the
    // vector, which is the order in which they run.
    TXMLDocument doc = TXMLDocument::FromXML("<p><e/></p>");
    for (const std::string& l : lines) doc.DocumentElement().Child(0).AddChild("l").SetText(l);
    return doc;
}

// Braces enclose literal text and + joins texts, so r is "a" after the first line and "ab" after
// the second. The second line can only work if both lines run in the same parser.
TEST(Scripts, RunInTheEnginesParserWithTheHooksConnected) {
    actiontest::EngineSession es;
    TXMLDocument doc = ScriptNode({"r := {a}", "r := r + {b}"});
    es.e().EvalUserDefinedTask(doc.DocumentElement());
    EXPECT_EQ(es.e().CoreParser->GetVarValue("r"), "ab");
    EXPECT_TRUE(static_cast<bool>(es.e().CoreParser->OnSQLPost));
    EXPECT_TRUE(static_cast<bool>(es.e().CoreParser->OnPostFromIview));
    EXPECT_TRUE(static_cast<bool>(es.e().CoreParser->OnSetCaption));
    EXPECT_TRUE(static_cast<bool>(es.e().CoreParser->OnDeleteIviewDef));
    // The expression set is detached again after the run, so the parser is not left pointing at
    // the lines of a finished script.
    EXPECT_EQ(es.e().CoreParser->ExprSet, nullptr);
    EXPECT_TRUE(es.s.Traced("Assigning expression set to parser"));
}

// The missing trace line is the evidence here: it is written when a script is handed to the
// parser, as the test above shows, so its absence means the task returned earlier.
TEST(Scripts, ANodeWithoutChildrenRunsNothing) {
    actiontest::EngineSession es;
    TXMLDocument doc = TXMLDocument::FromXML("<p/>");
    es.e().EvalUserDefinedTask(doc.DocumentElement());
    EXPECT_FALSE(es.s.Traced("Assigning expression set to parser"));
}

// The first line fails because abc has no value to divide by. Without breakonerror the line is
// passed over and the second sets r to "ok"; with it the failure is raised at once, the second
// line does not run and r stays empty.
TEST(Scripts, BreakOnErrorMakesAFailingLineRaise) {
    for (bool brk : {false, true}) {
        actiontest::EngineSession es;
        es.e().breakonerror = brk;
        TXMLDocument doc = ScriptNode({"r := 7/abc", "r := {ok}"});
        if (brk) {
            EXPECT_THROW(es.e().EvalUserDefinedTask(doc.DocumentElement()), platform::Exception);
            EXPECT_EQ(es.e().CoreParser->GetVarValue("r"), "");
        } else {
            es.e().EvalUserDefinedTask(doc.DocumentElement());
            EXPECT_EQ(es.e().CoreParser->GetVarValue("r"), "ok");
        }
    }
}

// The engine with iview rows (rnode, enode) and a selected-row grid: row 0 names the columns, the data
// rows hold the row numbers of the selected iview rows.
struct RowSession {
    // The selected row numbers are taken as text and not checked here, which lets a test put in
    // something that is not a number.
    explicit RowSession(const std::vector<std::string>& selected) {
        rows = TXMLDocument::FromXML(
            "<rows><row><rowno>1</rowno><acc>cash</acc><amt>10</amt></row>"
            "<row><rowno>2</rowno><acc>bank</acc><amt>20</amt></row>"
            "<row><rowno>3</rowno><acc>loan</acc><amt>30</amt></row></rows>");
        // The a3 element holds the type letter of a column. ACC is in capitals here and lower case
        // in the rows, so the tests also cover matching without regard to case; rowno is left out
        // on purpose.
        defs = TXMLDocument::FromXML("<cols><ACC><a3>C</a3></ACC><amt><a3>n</a3></amt></cols>");
        e().rnode = rows.DocumentElement();
        e().enode = defs.DocumentElement();
        // Row mode depends on this value; one test changes it to show that the markers then lose
        // their meaning.
        e().stype = "iviews";
        // One column, with a row more than there are selected rows to make room for the heading.
        // For {"3", "1"} the grid has three rows: "rowno", "3" and "1".
        e().SelectedRowList =
            std::make_unique<platform::TStringGrid>(1, static_cast<int>(selected.size()) + 1);
        e().SelectedRowList->SetCell(0, 0, "rowno");
        for (size_t i = 0; i < selected.size(); ++i)
            e().SelectedRowList->SetCell(0, static_cast<int>(i) + 1, selected[i]);
    }
    TDoCoreAction& e() { return es.e(); }
    actiontest::EngineSession es;
    TXMLDocument rows, defs;
};

// The row section runs in the order of the selection, not of the iview: s grows from "[" to
// "[loan;" for row 3, then "[loan;cash;" for row 1, and the end section closes it. t keeps the
// amount of the last row run, 10.
TEST(RowScripts, SectionsRunOnceAndPerSelectedRow) {
    RowSession r({"3", "1"});
    // The line before the first marker belongs to no section and is dropped. The marker "  @ROW  "
    // shows that blanks around a marker and its case do not matter.
    TXMLDocument doc = ScriptNode({"ignored := {x}", "@start", "s := {[}", "  @ROW  ", "s := s + acc + {;}",
                                   "t := amt", "@end", "s := s + {]}"});
    r.e().EvalUserDefinedTask(doc.DocumentElement());
    EXPECT_EQ(r.e().CoreParser->GetVarValue("s"), "[loan;cash;]");
    EXPECT_EQ(r.e().CoreParser->GetVarValue("t"), "10");
    EXPECT_EQ(r.e().CoreParser->GetVarValue("ignored"), "");
    // rowno has no column definition and is not registered.
    EXPECT_EQ(r.e().CoreParser->GetVarValue("rowno"), "");
}

// With nothing selected the grid holds just its heading, which must not be taken for a row number;
// the row section is skipped and s goes from "[" to "[]".
TEST(RowScripts, WithoutSelectedRowsOnlyStartAndEndRun) {
    RowSession r({});
    TXMLDocument doc = ScriptNode({"@start", "s := {[}", "@row", "s := s + acc", "@end", "s := s + {]}"});
    r.e().EvalUserDefinedTask(doc.DocumentElement());
    EXPECT_EQ(r.e().CoreParser->GetVarValue("s"), "[]");
}

TEST(RowScripts, RowModeNeedsAnIviewAndAMarker) {
    {
        RowSession r({"1"});
        r.e().stype = "tstructs";
        TXMLDocument doc = ScriptNode({"@start", "s := {a}"});
        r.e().EvalUserDefinedTask(doc.DocumentElement());
        // Not in row mode the marker is a line of the script, which fails and is passed over.
        EXPECT_EQ(r.e().CoreParser->GetVarValue("s"), "a");
        // The trace shows the script as handed over in one piece, with the marker still in it and
        // each line ended by CR LF.
        EXPECT_TRUE(r.es.s.Traced("Expression : @start\r\ns := {a}\r\n"));
    }
    {
        // The selected "x" cannot be read as a row number, so the task raises instead of skipping
        // that row.
        RowSession r({"x"});
        TXMLDocument doc = ScriptNode({"@row", "s := acc"});
        EXPECT_THROW(r.e().EvalUserDefinedTask(doc.DocumentElement()), platform::Exception);
    }
}

// Column names come out in lower case with a comma after each, and without rowno, which has no
// definition.
TEST(IviewRows, ColumnNamesRowValuesAndVariables) {
    RowSession r({});
    EXPECT_EQ(r.e().GetIviewColNames(), "acc,amt,");
    // Rows are numbered from 1, so with three rows 0 and 4 are the nearest numbers outside the
    // range. They leave both lists empty and raise nothing.
    for (int row : {0, 4}) {
        platform::TStringList cols, vals;
        r.e().GetIviewRowValues(row, cols, vals);
        EXPECT_EQ(cols.Count(), 0) << row;
    }
    platform::TStringList cols, vals;
    r.e().GetIviewRowValues(2, cols, vals);
    // Unlike the column names above, the row values do include rowno, since they follow the
    // elements of the row itself.
    EXPECT_EQ(cols.CommaText(), "rowno,acc,amt");
    EXPECT_EQ(vals.CommaText(), "2,bank,20");
    r.e().RegisterIviewRowVars(2);
    EXPECT_EQ(r.e().CoreParser->GetVarValue("acc"), "bank");
    // LastVarType tells the type of the variable read last, so it has to be asked straight after
    // the GetVarValue it belongs to.
    EXPECT_EQ(r.e().CoreParser->LastVarType(), "c");
    EXPECT_EQ(r.e().CoreParser->GetVarValue("amt"), "20");
    EXPECT_EQ(r.e().CoreParser->LastVarType(), "n");
    // Without row data there are no column names, even though the column definitions are still
    // attached.
    r.e().rnode = platform::TXMLNode();
    EXPECT_EQ(r.e().GetIviewColNames(), "");
}

}  // namespace
