// Dynamic content of template texts: placeholders filled from variables, record values and query columns,
// and conditional blocks evaluated by the formula engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Strings.h"
#include "tests/printing/EngineTestSupport.h"

namespace {

struct DynamicCase {
    std::string in, out;
};

TEST(DynamicContent, PlaceholdersTakeVariablesThenRecordValues) {
    enginetest::Engine t;
    t.parser.RegisterVar("apptitle", 'c', "Acme Ltd");
    t.parser.RegisterVar("custname", 'c', "");
    t.st.Put("customer", 1, "Rex");
    t.st.Put("docno", 1, "{Title [apptitle]}");
    const DynamicCase cases[] = {
        // caption and name; a variable first, then the record's field
        {"<h1>{Title [apptitle]}</h1>", "<h1>Acme Ltd</h1>"},
        {"{Customer [customer]}", "Rex"},
        {"{x [APPTITLE]}", "Acme Ltd"},
        // written twice: both places
        {"{a [apptitle]}-{a [apptitle]}", "Acme Ltd-Acme Ltd"},
        // no "[": no placeholder; "[" without "]": empty name, left
        {"{apptitle}", "{apptitle}"},
        {"{a [apptitle}", "{a [apptitle}"},
        // image placeholders and empty values are left for the print stage
        {"{Logo [frximage_logo]} {Logo [FRXIMAGE_x]} {frximage_logo}",
         "{Logo [frximage_logo]} {Logo [FRXIMAGE_x]} {frximage_logo}"},
        {"{c [custname]}|{n [nosuchname]}", "{c [custname]}|{n [nosuchname]}"},
        // braces on two lines are not one placeholder
        {"{a\n[apptitle]}", "{a\n[apptitle]}"},
        // an inserted value is not scanned again
        {"{d [docno]}", "{Title [apptitle]}"},
        {"  ", "  "},
        {"no markup", "no markup"},
        // text that is not UTF-8 holds no placeholder
        {"{Title [apptitle]}\xC3(", "{Title [apptitle]}\xC3("},
    };
    for (const DynamicCase& c : cases) EXPECT_EQ(t.e.FillDynamicParams(c.in), c.out) << c.in;
}

TEST(DynamicContent, PlaceholdersOfQueryColumnsBecomeFieldExpressions) {
    for (const char* kind : {"postgre", "ms sql"}) {
        enginetest::Engine t(kind);
        report::TReportTemplate query;
        ASSERT_TRUE(query.LoadFromString("<TfrxReport><TfrxDBXQuery Name=\"q\"/></TfrxReport>"));
        const report::TReportObject q = query.AllObjects()[0];
        const std::vector<std::string> fields{"custname", "amount"};
        const std::string prefix = std::string(kind) == "ms sql" ? "[ADOQuery1." : "[DBXQuery1.";
        EXPECT_EQ(t.e.FillDynamicParamWithQueryColumn(
                      "<b>{Customer [CustName]}</b> {x [other]} {Logo [frximage_a]}", q, fields),
                  "<b>" + prefix + "\"CustName\"]</b> {x [other]} {Logo [frximage_a]}");
        EXPECT_EQ(
            t.e.FillDynamicParamWithQueryColumn("{Customer [custname]}", report::TReportObject(), fields),
            "{Customer [custname]}");
    }
}

TEST(DynamicContent, ConditionalBlocksAreReplacedByTheirValues) {
    enginetest::Engine t;
    t.parser.RegisterVar("amount", 'n', "21");
    t.parser.RegisterVar("label", 'c', "{qofrconditionstart}amount{qofrconditionend}");
    const DynamicCase cases[] = {
        {"Total {qofrconditionstart}amount*2{qofrconditionend}!", "Total 42!"},
        {"{QOFRConditionStart} amount+1 {QOFRCONDITIONEND}", "22"},
        // two blocks in order; an empty second condition ends the evaluation and stays
        {"{qofrconditionstart}amount{qofrconditionend}/{qofrconditionstart}amount-1{qofrconditionend}",
         "21/20"},
        {"{qofrconditionstart}amount{qofrconditionend}/{qofrconditionstart} {qofrconditionend}/"
         "{qofrconditionstart}amount{qofrconditionend}",
         "21/{qofrconditionstart} {qofrconditionend}/{qofrconditionstart}amount{qofrconditionend}"},
        // a stray end marker before the start marker: empty condition, nothing changes
        {"{qofrconditionend}{qofrconditionstart}amount{qofrconditionend}",
         "{qofrconditionend}{qofrconditionstart}amount{qofrconditionend}"},
        // no end marker
        {"{qofrconditionstart}amount", "{qofrconditionstart}amount"},
        // line breaks an editor inserted are removed from the condition
        {"<p>{qofrconditionstart}amount*2<br /><br/>{qofrconditionend}</p>", "<p>42</p>"},
        // a value holding markers is not evaluated again
        {"{qofrconditionstart}label{qofrconditionend}", "{qofrconditionstart}amount{qofrconditionend}"},
        {"plain", "plain"},
    };
    for (const DynamicCase& c : cases) EXPECT_EQ(t.e.EvalFRContent(c.in), c.out) << c.in;

    const DynamicCase breaks[] = {{" a<br />b<br/> ", "ab"}, {"<BR/>x", "<BR/>x"}, {"<br>", "<br>"}};
    for (const DynamicCase& c : breaks) EXPECT_EQ(TQofastRunEngine::StripHtmlBreaks(c.in), c.out) << c.in;
}

TEST(DynamicContent, PrepareEvaluatesEveryViewOfTheReport) {
    enginetest::Engine t;
    t.parser.RegisterVar("amount", 'n', "21");
    ASSERT_TRUE(t.e.frxReport->LoadFromString(
        "<TfrxReport><TfrxReportPage Name=\"P\">"
        "<TfrxMemoView Name=\"m\" Text=\"{qofrconditionstart}amount{qofrconditionend}\"/>"
        "<TfrxRichView Name=\"r\" Text=\"{qofrconditionstart}amount+1{qofrconditionend}\"/>"
        "<TfrxHtmlView Name=\"h\" HTML=\"{qofrconditionstart}amount+2{qofrconditionend}\"/>"
        "<TfrxMemoViewX Name=\"x\" Text=\"{qofrconditionstart}amount{qofrconditionend}\"/>"
        "<TfrxMemoView Name=\"empty\"/>"
        "</TfrxReportPage></TfrxReport>"));
    t.e.PrepareDynamicContent();
    EXPECT_EQ(t.e.frxReport->SaveToString(),
              "<TfrxReport><TfrxReportPage Name=\"P\"><TfrxMemoView Name=\"m\" Text=\"21\"/>"
              "<TfrxRichView Name=\"r\" Text=\"22\"/><TfrxHtmlView Name=\"h\" HTML=\"23\"/>"
              "<TfrxMemoViewX Name=\"x\" Text=\"{qofrconditionstart}amount{qofrconditionend}\"/>"
              "<TfrxMemoView Name=\"empty\"/></TfrxReportPage></TfrxReport>");
    EXPECT_EQ(t.s.trace.front(), "PrepareDynamicContent starts...");
    EXPECT_EQ(t.s.trace.back(), "PrepareDynamicContent ends.");
}

}  // namespace
