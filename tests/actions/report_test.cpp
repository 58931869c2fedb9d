// The report-template tasks over a stand-in dispatcher: the file names asked for, the print modes, the
// commands compared whole (one file, several documents), the copies into the print folder, the record ids
// singly and per selected row, the signature, and the failure trace.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "formula/USorvoEVAL.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "tests/actions/ActionTestSupport.h"
#include "tests/actions/PrintTestSupport.h"

namespace {

struct ReportSession {
    ReportSession() {
        start = (es.s.dir.path() / "app").string();
        es.gf().StartPath = start;
        es.gf().IsService = true;
        e().transid = "sord";
        e().RecId = "9";
        e().CoreParser->RegisterVar("Qop_PrintFilePath", 'c', (es.s.dir.path() / "prints").string());
    }
    TDoCoreAction& e() { return es.e(); }
    // Runs the task with source "fastreport".
    std::string Run(const std::string& task, const std::string& params) {
        return step.Run(e(), task, "<p><source>fastreport</source>" + params + "</p>");
    }
    std::string Commands() { return printtest::Commands(e()); }
    std::string Messages() { return printtest::Messages(e()); }
    std::string Printed(const std::string& name) {
        return platform::ReadFileBytes((es.s.dir.path() / "prints" / "sord" / name).string());
    }

    actiontest::EngineSession es;
    std::string start;
    printtest::Step step;
    printtest::Recorder r;
    printtest::FactoryScope factory{r};
};

struct ReportCase {
    const char* title;
    std::string task, params;
    bool service;
    std::string var;  // value of fv
    std::string answer;
    std::string call, state, result, commands, messages, copied;
};

const std::string kState = "form=sord ids=9 forms= store=n iview=y remote=n scheduled=n";

const ReportCase kReports[] = {
    {"a PDF without a file name is opened", "pdf", "<pdfformlist>Sales</pdfformlist>", true, "",
     "prv_frx_sales.pdf", "FastReportPrint(9|Sales|prv_frx_sales)",
     kState + " fast=n export=n todb=n parser=y", "prv_frx_sales.pdf",
     R"({"cmd":"openfile","cmdval":"PDF\\prv_frx_sales.pdf"},)", "", "9_prv_frx_sales.pdf"},
    {"a PDF to print inside a service call", "pdf",
     "<pdfformlist>Sales</pdfformlist><pdffilename>s1.pdf</pdffilename><printpdf>t</printpdf>", true, "",
     "s1.pdf", "FastReportPrint(9|Sales|s1.pdf)", kState + " fast=n export=n todb=n parser=y", "s1.pdf",
     R"({"cmd":"printfile","cmdval":"PDF\\s1.pdf"},)", "", "9_s1.pdf"},
    {"a PDF to print is exported outside a service call", "pdf",
     "<pdfformlist>Sales</pdfformlist><pdffilename>s1.pdf</pdffilename><printpdf>t</printpdf>", false, "",
     "s1.pdf", "FastReportPrint(9|Sales|s1.pdf)", kState + " fast=n export=y todb=n parser=y", "s1.pdf", "",
     "", ""},
    {"a file name from a variable", "preview form",
     "<previewformlist>Sales</previewformlist><filename>:fv</filename>", true, "quote-9.html", "quote-9.html",
     "FastReportPrint(9|Sales|quote-9.html)", kState + " fast=n export=n todb=n parser=y", "quote-9.html",
     R"({"cmd":"openfile","cmdval":"quote-9.html"},)", "", "9_quote-9.html"},
    {"an empty variable gives the form list", "preview form",
     "<previewformlist>Sales</previewformlist><filename>:fv</filename>", true, "", "Sales.txt",
     "FastReportPrint(9|Sales|Sales)", kState + " fast=n export=n todb=n parser=y", "Sales.txt",
     R"({"cmd":"openfile","cmdval":"Sales.txt"},)", "", "9_Sales.txt"},
    {"a variable reaching out of the folders", "preview form",
     "<previewformlist>Sales</previewformlist><filename>:fv</filename>", true, "..\\..\\x/evil.pdf", "",
     "FastReportPrint(9|Sales|evil.pdf)", kState + " fast=n export=n todb=n parser=y", "", "", "", ""},
    {"a DOS form prints fast, not exported", "print form", "<printformlist>ticket.DOS</printformlist>", false,
     "", "ticket7.DOS", "FastReportPrint(9|ticket.DOS|ticket#.DOS)",
     kState + " fast=y export=n todb=n parser=y", "ticket7.DOS",
     R"({"cmd":"openfile","cmdval":"ticket7.DOS"},)", "", "9_ticket7.DOS"},
    {"direct print exports a DOS form", "print form",
     "<printformlist>ticket.dos</printformlist><directprint>t</directprint>", false, "", "t.dos",
     "FastReportPrint(9|ticket.dos|ticket#.dos)", kState + " fast=y export=y todb=n parser=y", "t.dos", "",
     "", ""},
    {"a print form is exported outside a service call", "print form",
     "<printformlist>bill.v2.fr3</printformlist>", false, "", "bill.fr3",
     "FastReportPrint(9|bill.v2.fr3|bill#.fr3)", kState + " fast=n export=y todb=n parser=y", "bill.fr3", "",
     "", ""},
    {"a print form without an extension", "print form", "<printformlist>bill</printformlist>", true, "",
     "b.pdf", "FastReportPrint(9|bill|bill#)", kState + " fast=n export=n todb=n parser=y", "b.pdf",
     R"({"cmd":"openfile","cmdval":"PDF\\b.pdf"},)", "", "9_b.pdf"},
    {"stored in the database without opening", "pdf",
     "<pdfformlist>Sales</pdfformlist><pdffilename>s1.txt</pdffilename><savetodb>t</savetodb>", true, "",
     "s1.txt", "FastReportPrint(9|Sales|s1.txt)", kState + " fast=n export=n todb=n parser=y", "", "",
     "File s1.txt saved in DB successfully.,", ""},
    {"no template", "preview form", "<previewformlist></previewformlist>", true, "", "", "", "",
     "No Print Doc Template has been selected.", "", "", ""},
};

class Reports : public ::testing::TestWithParam<ReportCase> {};

TEST_P(Reports, AskForTheirFileAndTellTheClient) {
    const ReportCase& c = GetParam();
    ReportSession s;
    s.es.gf().IsService = c.service;
    s.e().CoreParser->RegisterVar("fv", 'c', c.var);
    s.r.answer = c.answer;
    std::string result = s.Run(c.task, c.params);
    if (c.task == "print form" || c.task == "preview form") {
        ASSERT_EQ(result.rfind("opendocument,", 0), 0u) << c.title;
        result.erase(0, 13);
    }
    EXPECT_EQ(result, c.result) << c.title;
    ASSERT_EQ(s.r.calls.size(), c.call.empty() ? 0u : 1u) << c.title;
    if (!c.call.empty()) {
        // "#" stands for the number below 99 that a print form's file name gets.
        std::string pattern = std::regex_replace(c.call, std::regex(R"([|().\\])"), R"(\$&)");
        pattern = std::regex_replace(pattern, std::regex("#"), "([0-9]|[1-9][0-9])");
        EXPECT_TRUE(std::regex_match(s.r.calls[0], std::regex(pattern))) << c.title << ": " << s.r.calls[0];
        EXPECT_EQ(s.r.states[0], c.state) << c.title;
    }
    EXPECT_EQ(s.Commands(), c.commands) << c.title;
    EXPECT_EQ(s.Messages(), c.messages) << c.title;
    if (!c.copied.empty()) {
        EXPECT_EQ(s.Printed(c.copied), "report " + c.answer) << c.title;
    }
    EXPECT_EQ(s.r.created, s.r.freed) << c.title;
}

INSTANTIATE_TEST_SUITE_P(Table, Reports, ::testing::ValuesIn(kReports));

TEST(Reports, SeveralDocumentsAreOpenedTogetherAndEachCopied) {
    ReportSession s;
    s.r.answer = "a.pdf|b.txt";
    s.r.multi = true;
    EXPECT_EQ(s.Run("pdf", "<pdfformlist>Sales</pdfformlist><showpdf>t</showpdf>"), "");
    EXPECT_EQ(s.Commands(),
              R"({"cmd":"openfile","cmdval":"a.pdf|b.txt","multiprintdocs":"yes","directory":"PDF\\"},)");
    EXPECT_EQ(s.Printed("9_a.pdf"), "report a.pdf");
    EXPECT_EQ(s.Printed("9_b.txt"), "report b.txt");

    ReportSession preview;
    preview.r.answer = "a.pdf|b.txt";
    preview.r.multi = true;
    EXPECT_EQ(preview.Run("preview form", "<previewformlist>Sales</previewformlist>"), "opendocument,");
    EXPECT_EQ(preview.Commands(), R"({"cmd":"openfile","cmdval":"a.pdf|b.txt","multiprintdocs":"yes"},)");
}

TEST(Reports, EachSelectedRecordOrTheEnginesRecord) {
    struct Case {
        std::string list, recId;
        std::vector<std::string> headings, rows;
        std::string ids, forms, call;
    };
    const Case cases[] = {
        {"Sales", "9", {}, {}, "9", "", "FastReportPrint(9|Sales|s.pdf)"},
        {"Sales",
         "9",
         {"RecordId", "f_printformname"},
         {"3|A", "4|B", "3|A"},
         "3,4",
         "",
         "FastReportPrint(3|Sales|3-s.pdf)"},
        {":F_PrintFormName",
         "9",
         {"recordid", "f_printformname"},
         {"3|A", "4|B", "3|A"},
         "3,4,3",
         "A,B,A",
         "FastReportPrint(3|:F_PrintFormName|3-s.pdf)"},
        // Rows without a record-id column leave the engine's record.
        {"Sales", "9", {"code"}, {"x"}, "", "", "FastReportPrint(9|Sales|9-s.pdf)"},
    };
    for (const Case& c : cases) {
        ReportSession s;
        s.e().RecId = c.recId;
        s.e().MultiDoc = !c.headings.empty();
        if (!c.headings.empty()) s.e().SelectedRowList = printtest::Grid(c.headings, c.rows);
        s.Run("pdf", "<pdfformlist>" + c.list + "</pdfformlist><pdffilename>s.pdf</pdffilename>");
        EXPECT_EQ(s.r.calls, std::vector<std::string>{c.call});
        ASSERT_EQ(s.r.states.size(), 1u);
        EXPECT_EQ(s.r.states[0], "form=sord ids=" + c.ids + " forms=" + c.forms +
                                     " store=n iview=y remote=n scheduled=n fast=n export=n todb=n parser=y");
    }
}

TEST(Reports, TheSignatureIsAskedForTheProducedPdf) {
    for (const std::string answer : {"", "no certificate"}) {
        ReportSession s;
        s.r.answer = "s1";
        std::vector<std::string> asked;
        s.e().OnUpdateDigiSign = [&](const std::string& t, const std::string& f, const std::string& file) {
            asked.push_back(t + "|" + f + "|" + file);
            return answer;
        };
        try {
            EXPECT_EQ(s.Run("pdf", "<pdfformlist>Sales</pdfformlist><dsign>t</dsign>"), "s1");
            EXPECT_EQ(answer, "");
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.what(), "Error in Digital signature : " + answer);
            EXPECT_EQ(s.Commands(), "");
        }
        EXPECT_EQ(asked, std::vector<std::string>{"sord|Sales|" + s.start + "\\PDF\\s1.pdf"});
    }
}

TEST(Reports, FailuresAreTracedAndRaised) {
    struct Case {
        std::string recId, fail, params, message;
        bool factory;
    };
    const Case cases[] = {
        {"9", "Document Not Found.", "<pdfformlist>Sales</pdfformlist>", "Document Not Found.", true},
        {"", "", "<pdfformlist>Sales</pdfformlist>", "Recordid not defind to create PDF file", true},
        {"9", "", "<pdfformlist>Sales</pdfformlist><dsign>t</dsign>", "OnUpdateDigiSign is not assigned",
         true},
        {"9", "", "<pdfformlist>Sales</pdfformlist>", "The print dispatcher is not available.", false},
    };
    for (const Case& c : cases) {
        ReportSession s;
        s.r.answer = "s.pdf";
        if (!c.factory) SetPrintDocsFactory(nullptr);
        s.e().RecId = c.recId;
        s.r.fail = c.fail;
        try {
            s.Run("pdf", c.params);
            ADD_FAILURE() << c.message;
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        EXPECT_TRUE(s.es.s.Traced("Error in FastReport : " + c.message)) << c.message;
        EXPECT_TRUE(s.es.s.Traced(evaltest::LogPrefix + "\\uDoCoreAction\\ExecTask - " + c.message));
        EXPECT_EQ(s.Messages(), c.message + ",");
        EXPECT_EQ(s.Commands(), "");
        EXPECT_EQ(s.r.created, s.r.freed);
    }
}

}  // namespace
