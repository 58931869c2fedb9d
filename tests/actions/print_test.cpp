// The print tasks over a stand-in dispatcher: file names, the record ids of the selected-row grid, the
// commands compared whole, the copy into the print folder, the queued print jobs, the failures that
// become messages, the texts without a dispatcher, and the checks of the attachment tasks that need no
// server.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "formula/USorvoEVAL.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Grid.h"
#include "tests/actions/ActionTestSupport.h"
#include "tests/actions/PrintTestSupport.h"

using printtest::Grid;

namespace {

struct PrintSession {
    PrintSession() {
        start = (es.s.dir.path() / "app").string();
        es.gf().StartPath = start;
        e().transid = "sord";
        e().sName = "sord";
        e().stype = "tstructs";
        e().RecId = "12";
    }
    TDoCoreAction& e() { return es.e(); }
    TSorvoEVAL& p() { return *es.e().CoreParser; }
    std::string Run(const std::string& task, const std::string& params) {
        return step.Run(e(), task, params);
    }
    std::string Commands() { return printtest::Commands(e()); }
    std::string Messages() { return printtest::Messages(e()); }
    // The print folder of the form under a root registered as "Qop_PrintFilePath".
    std::string UsePrintFolder() {
        const std::string root = (es.s.dir.path() / "prints").string();
        p().RegisterVar("Qop_PrintFilePath", 'c', root);
        return root + "/sord";
    }

    actiontest::EngineSession es;
    std::string start;
    printtest::Step step;
    printtest::Recorder r;
    printtest::FactoryScope factory{r};
};

const std::string kNoStore = " remote=n scheduled=n fast=n export=n todb=n parser=y";

// ---- pdf

struct PdfCase {
    const char* title;
    std::string params;
    std::string var;     // value of fn
    std::string answer;  // of the dispatcher
    std::string call, result, commands, messages;
};

const PdfCase kPdfs[] = {
    {"the template's name in the PDF folder", "<p><pdfformlist>Invoice</pdfformlist><showpdf>t</showpdf></p>",
     "", "", "PDFPrint(12|Invoice|@\\PDF\\Invoice.pdf)", "@\\PDF\\Invoice.pdf",
     R"({"cmd":"openfile","cmdval":"PDF\\Invoice.pdf"},)", ""},
    {"not shown", "<p><pdfformlist>Invoice</pdfformlist><pdffilename></pdffilename></p>", "", "",
     "PDFPrint(12|Invoice|@\\PDF\\Invoice.pdf)", "", "", ""},
    {"a variable without the extension",
     "<p><pdfformlist>Invoice</pdfformlist><pdffilename>:fn</pdffilename></p>", "inv-12", "",
     "PDFPrint(12|Invoice|@\\PDF\\inv-12.pdf)", "", "", ""},
    {"an empty variable", "<p><pdfformlist>Invoice</pdfformlist><pdffilename>:fn</pdffilename></p>", "", "",
     "PDFPrint(12|Invoice|@\\PDF\\Invoice.pdf)", "", "", ""},
    {"a variable reaching out of the folder",
     "<p><pdfformlist>Invoice</pdfformlist><pdffilename>:fn</pdffilename><showpdf>t</showpdf></p>",
     "..\\..\\etc/cron.PDF", "", "PDFPrint(12|Invoice|@\\PDF\\cron.PDF)", "@\\PDF\\cron.PDF",
     R"({"cmd":"openfile","cmdval":"PDF\\cron.PDF"},)", ""},
    {"the file-name part of the child",
     "<p><pdfformlist>Invoice</pdfformlist><pdffilename>C:\\out\\bill</pdffilename></p>", "", "",
     "PDFPrint(12|Invoice|@\\PDF\\bill.pdf)", "", "", ""},
    {"the dispatcher's names stand", "<p><pdfformlist>Invoice</pdfformlist><showpdf>t</showpdf></p>", "",
     "a.pdf|b.pdf", "PDFPrint(12|Invoice|@\\PDF\\Invoice.pdf)", "@\\PDF\\a.pdf|b.pdf",
     R"({"cmd":"openfile","cmdval":"PDF\\a.pdf|b.pdf"},)", ""},
    {"signing asked without a handler", "<p><pdfformlist>Invoice</pdfformlist><dsign>t</dsign></p>", "", "",
     "PDFPrint(12|Invoice|@\\PDF\\Invoice.pdf)", "", "", ""},
    {"no template", "<p><pdffilename>x</pdffilename><showpdf>t</showpdf></p>", "", "", "", "", "",
     "No PDF Template has been selected.,"},
};

class Pdfs : public ::testing::TestWithParam<PdfCase> {};

TEST_P(Pdfs, NameTheFileAndOpenItWhenAsked) {
    const PdfCase& c = GetParam();
    PrintSession s;
    s.p().RegisterVar("fn", 'c', c.var);
    s.r.answer = c.answer;
    auto here = [&](std::string t) {
        return platform::StringReplace(t, "@", s.start, platform::rfReplaceAll);
    };
    EXPECT_EQ(s.Run("pdf", c.params), here(c.result)) << c.title;
    EXPECT_EQ(s.r.calls, c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{here(c.call)})
        << c.title;
    EXPECT_EQ(s.Commands(), c.commands) << c.title;
    EXPECT_EQ(s.Messages(), c.messages) << c.title;
    EXPECT_EQ(s.r.created, s.r.freed) << c.title;
}

INSTANTIATE_TEST_SUITE_P(Table, Pdfs, ::testing::ValuesIn(kPdfs));

TEST(Pdf, WithoutAGridTheRecordIsTheEnginesAndLoadedByTheDispatcher) {
    PrintSession s;
    s.Run("pdf", "<p><pdfformlist>Invoice</pdfformlist></p>");
    EXPECT_EQ(s.r.states, std::vector<std::string>{"form=sord ids=12 forms= store=n iview=y" + kNoStore});
}

TEST(Pdf, TheSignatureHandlerSignsTheProducedFileOrFailsTheTask) {
    for (const std::string answer : {"", "certificate expired"}) {
        PrintSession s;
        std::vector<std::string> asked;
        s.e().OnUpdateDigiSign = [&](const std::string& t, const std::string& f, const std::string& file) {
            asked.push_back(t + "|" + f + "|" + file);
            return answer;
        };
        const std::string result =
            s.Run("pdf", "<p><pdfformlist>Invoice</pdfformlist><showpdf>t</showpdf><dsign>t</dsign></p>");
        EXPECT_EQ(asked, std::vector<std::string>{"sord|Invoice|" + s.start + "\\PDF\\Invoice.pdf"});
        if (answer.empty()) {
            EXPECT_EQ(result, s.start + "\\PDF\\Invoice.pdf");
            EXPECT_EQ(s.Messages(), "");
        } else {
            EXPECT_EQ(result, "");
            EXPECT_EQ(s.Commands(), "");
            EXPECT_EQ(s.Messages(), "Error in Digital signature : certificate expired,");
            EXPECT_TRUE(
                s.es.s.Traced(evaltest::LogPrefix +
                              "\\uDoCoreAction\\PDF - Error in Digital signature : certificate expired"));
            EXPECT_EQ(s.e().Error_msg, "");
        }
    }
}

TEST(Pdf, FailuresBecomeAMessageAndAnErrorLogLine) {
    struct Case {
        std::string recId, fail, message;
    };
    const Case cases[] = {
        {"", "", "Recordid not defind to create PDF file"},
        {"12x", "", "'12x' is not a valid floating point value"},
        {"12", "PDF Doc Not Found.", "PDF Doc Not Found."},
    };
    for (const Case& c : cases) {
        PrintSession s;
        s.e().RecId = c.recId;
        s.r.fail = c.fail;
        EXPECT_EQ(s.Run("pdf", "<p><pdfformlist>Invoice</pdfformlist><showpdf>t</showpdf></p>"), "");
        EXPECT_EQ(s.Messages(), c.message + ",");
        EXPECT_EQ(s.Commands(), "");
        EXPECT_TRUE(s.es.s.Traced(evaltest::LogPrefix + "\\uDoCoreAction\\PDF - " + c.message)) << c.message;
        EXPECT_EQ(s.r.created, s.r.freed);
    }
}

TEST(Pdf, TheProducedFileIsCopiedIntoThePrintFolder) {
    PrintSession s;
    const std::string folder = s.UsePrintFolder();
    s.Run("pdf", "<p><pdfformlist>Invoice</pdfformlist></p>");
    EXPECT_EQ(platform::ReadFileBytes(folder + "/12_Invoice.pdf"), "pdf Invoice");
    // Without the variable nothing is copied.
    PrintSession none;
    none.Run("pdf", "<p><pdfformlist>Invoice</pdfformlist></p>");
    EXPECT_FALSE(std::filesystem::exists(none.es.s.dir.path() / "prints"));
}

// ---- the selected-row grid

struct GridCase {
    const char* title;
    std::vector<std::string> headings, rows;
    std::string pdfIds, pdfForms, printIds, recId;
};

const GridCase kGrids[] = {
    {"one record-id column", {"RECORDID"}, {"5", "7", "5"}, "5,7", "", "5,7", "5"},
    {"with the print form of each row",
     {"recordid", "f_printformname"},
     {"5|Inv", "7|Note", "5|Inv"},
     "5,7,5",
     "Inv,Note,Inv",
     "5,7",
     "5"},
    {"the form's id column first", {"x", "SORDID", "recordid"}, {"1|8|9", "2|6|9"}, "8,6", "", "8,6", "8"},
    {"no record-id column", {"code", "amount"}, {"a|1"}, "", "", "", ""},
};

class Grids : public ::testing::TestWithParam<GridCase> {};

TEST_P(Grids, GiveTheRecordIdsOfEveryPrintTask) {
    const GridCase& c = GetParam();
    struct Task {
        const char* task;
        const char* params;
        bool pdf;
    };
    for (const Task& t : {Task{"pdf", "<p><pdfformlist>Invoice</pdfformlist></p>", true},
                          Task{"print form", "<p><printformlist>Challan</printformlist></p>", false},
                          Task{"preview form", "<p><previewformlist>Challan</previewformlist></p>", false}}) {
        PrintSession s;
        s.e().iviewtable = "sord";
        s.e().stype = "iviews";
        s.e().FromRemoteDoAction = true;
        s.e().SelectedRowList = Grid(c.headings, c.rows);
        s.Run(t.task, t.params);
        EXPECT_EQ(s.e().RecId, c.recId) << c.title << " " << t.task;
        if (c.recId.empty()) {
            EXPECT_EQ(s.r.calls, std::vector<std::string>{}) << c.title << " " << t.task;
            continue;
        }
        const std::string ids = t.pdf ? c.pdfIds : c.printIds, forms = t.pdf ? c.pdfForms : "";
        ASSERT_EQ(s.r.states.size(), 1u) << c.title << " " << t.task;
        EXPECT_EQ(s.r.states[0], "form=sord ids=" + ids + " forms=" + forms +
                                     " store=n iview=y remote=y scheduled=n fast=n export=n todb=n parser=y")
            << c.title << " " << t.task;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Grids, ::testing::ValuesIn(kGrids));

// ---- print form and preview form

struct FormCase {
    const char* title;
    std::string task, params, stype, var;
    std::string call, result, commands;
};

const FormCase kForms[] = {
    {"a text form in print mode", "print form", "<p><printformlist>Challan</printformlist></p>", "tstructs",
     "", "PrintDocument(12|Challan|@\\Challan.txt|print)", "opendocument,@\\Challan.txt",
     R"({"cmd":"openfile","cmdval":"Challan","print":"yes"},)"},
    {"a Word form", "print form", "<p><printformlist>Letter.DOCX</printformlist></p>", "tstructs", "",
     "PrintDocument(12|Letter.DOCX|@\\Letter.DOCX|file)", "opendocument,@\\Letter.DOCX",
     R"({"cmd":"openfile","cmdval":"Docs\\Letter.DOCX","print":"yes"},)"},
    {"a preview named by a variable", "preview form",
     "<p><source>doc</source><previewformlist>:pf</previewformlist></p>", "listviews", "Quote.doc",
     "PrintDocument(12|Quote.doc|@\\Quote.doc|file)", "opendocument,@\\Quote.doc",
     R"({"cmd":"openfile","cmdval":"Docs\\Quote.doc","preview":"yes"},)"},
    {"a variable reaching out of the start folder", "preview form",
     "<p><source>doc</source><previewformlist>:pf</previewformlist></p>", "tstructs", "../../tmp/evil.txt",
     "PrintDocument(12|evil.txt|@\\evil.txt|file)", "opendocument,@\\evil.txt",
     R"({"cmd":"openfile","cmdval":"evil.txt","preview":"yes"},)"},
    {"another kind of page prints nothing", "print form", "<p><printformlist>Challan</printformlist></p>",
     "pages", "", "", "opendocument,@\\Challan.txt",
     R"({"cmd":"openfile","cmdval":"Challan","print":"yes"},)"},
};

class Forms : public ::testing::TestWithParam<FormCase> {};

TEST_P(Forms, PrintIntoTheStartFolderAndOpenTheForm) {
    const FormCase& c = GetParam();
    PrintSession s;
    s.e().stype = c.stype;
    s.p().RegisterVar("pf", 'c', c.var);
    auto here = [&](std::string t) {
        return platform::StringReplace(t, "@", s.start, platform::rfReplaceAll);
    };
    EXPECT_EQ(s.Run(c.task, c.params), here(c.result)) << c.title;
    EXPECT_EQ(s.r.calls, c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{here(c.call)})
        << c.title;
    EXPECT_EQ(s.Commands(), c.commands) << c.title;
    EXPECT_EQ(s.Messages(), "") << c.title;
    EXPECT_EQ(s.r.created, s.r.freed) << c.title;
}

INSTANTIATE_TEST_SUITE_P(Table, Forms, ::testing::ValuesIn(kForms));

TEST(PrintForm, TheRecordStoreDecidesHowTheRecordIsFound) {
    // A form hands on its record store, also when it has none; an iview without one has the record loaded.
    for (const std::string stype : {"tstructs", "iviews"}) {
        PrintSession s;
        s.e().stype = stype;
        s.Run("print form", "<p><printformlist>Challan</printformlist></p>");
        EXPECT_EQ(s.r.states,
                  std::vector<std::string>{"form=sord ids= forms= store=n iview=" +
                                           std::string(stype == "iviews" ? "y" : "n") + kNoStore});
    }
}

TEST(PrintForm, AnIviewReplacesAnOldFileOnlyThePreviewIsCopied) {
    for (const std::string task : {"print form", "preview form"}) {
        PrintSession s;
        const std::string folder = s.UsePrintFolder();
        s.e().stype = "iviews";
        platform::ForceDirectories(s.start);
        platform::WriteFileBytes(s.start + "/Challan.txt", "old");
        const std::string list = task == "print form" ? "printformlist" : "previewformlist";
        s.Run(task, "<p><" + list + ">Challan</" + list + "></p>");
        EXPECT_FALSE(s.r.existedBefore) << task;
        EXPECT_EQ(platform::ReadFileBytes(s.start + "/Challan.txt"), "doc Challan");
        EXPECT_EQ(platform::FileExists(folder + "/12_Challan.txt"), task == "preview form") << task;
    }
}

TEST(PrintForm, FailuresBecomeAMessageAndAnErrorLogLine) {
    struct Case {
        std::string task, params, recId, message, routine;
    };
    const Case cases[] = {
        {"print form", "<p><printformlist></printformlist></p>", "12",
         "Print form Template should not be left empty", ""},
        {"print form", "<p><printformlist>Challan</printformlist></p>", "",
         "Recordid not defind to create printform", "PrintForm"},
        {"preview form", "<p><previewformlist>Challan</previewformlist></p>", "",
         "Recordid not defind to create PDF file", "PreviewForm"},
    };
    for (const Case& c : cases) {
        PrintSession s;
        s.e().RecId = c.recId;
        EXPECT_EQ(s.Run(c.task, c.params), "opendocument,") << c.message;
        EXPECT_EQ(s.Messages(), c.message + ",");
        EXPECT_EQ(s.Commands(), "");
        EXPECT_EQ(s.es.s.LogLines(), c.routine.empty() ? 0 : 1) << c.message;
        if (!c.routine.empty()) {
            EXPECT_TRUE(
                s.es.s.Traced(evaltest::LogPrefix + "\\uDoCoreAction\\" + c.routine + " - " + c.message));
        }
        EXPECT_EQ(s.r.created, s.r.freed);
    }
}

// ---- queued print jobs

TEST(BulkPrinting, RunsTheQueuedJobsAndOnlyTracesAFailure) {
    PrintSession s;
    s.e().isScheduled = true;
    EXPECT_EQ(s.e().BulkPrinting(), "");
    EXPECT_EQ(s.r.calls, std::vector<std::string>{"BulkPrint()"});
    EXPECT_EQ(s.r.states, std::vector<std::string>{
                              "form=sord ids= forms= store=n iview=y remote=n scheduled=y fast=n export=n "
                              "todb=n parser=y"});
    EXPECT_TRUE(s.es.s.Traced("\\\\UDocoreAction\\Bulkprinting procedure starts"));
    EXPECT_TRUE(s.es.s.Traced("Destroying Printdocs"));
    EXPECT_TRUE(s.es.s.Traced("\\UDocoreAction\\\\Bulkprinting procedure ends"));

    PrintSession failing;
    failing.es.gf().AppName = "app1";
    failing.es.gf().username = "alice";
    failing.r.fail = "Printer offline";
    EXPECT_EQ(failing.e().BulkPrinting(), "");
    const std::string tail = "\\app1\\alice\\uDoCoreAction\\BulkPrinting - Printer offline";
    bool traced = false;
    for (const std::string& l : failing.es.gf().DoDebug->tracefile)
        traced =
            traced || (l.size() > tail.size() && l.compare(l.size() - tail.size(), tail.size(), tail) == 0);
    EXPECT_TRUE(traced);
    EXPECT_FALSE(failing.es.s.Traced("Destroying Printdocs"));
    EXPECT_EQ(failing.es.s.LogLines(), 0);
    EXPECT_EQ(failing.r.created, failing.r.freed);
}

// ---- without a dispatcher

TEST(PrintTasks, WithoutADispatcherEachFailsThroughItsOwnPath) {
    struct Case {
        std::string task, params, result, routine;
    };
    const Case cases[] = {
        {"pdf", "<p><pdfformlist>Invoice</pdfformlist><showpdf>t</showpdf></p>", "", "PDF"},
        {"print form", "<p><printformlist>Challan</printformlist></p>", "opendocument,", "PrintForm"},
        {"preview form", "<p><previewformlist>Challan</previewformlist></p>", "opendocument,", "PreviewForm"},
    };
    const std::string text = "The print dispatcher is not available.";
    for (const Case& c : cases) {
        actiontest::EngineSession es;
        es.gf().StartPath = (es.s.dir.path() / "app").string();
        es.e().stype = "tstructs";
        es.e().RecId = "12";
        printtest::Step step;
        EXPECT_EQ(step.Run(es.e(), c.task, c.params), c.result) << c.task;
        EXPECT_EQ(printtest::Messages(es.e()), text + ",") << c.task;
        EXPECT_EQ(printtest::Commands(es.e()), "") << c.task;
        EXPECT_TRUE(es.s.Traced(evaltest::LogPrefix + "\\uDoCoreAction\\" + c.routine + " - " + text))
            << c.task;
    }
    actiontest::EngineSession es;
    EXPECT_EQ(es.e().BulkPrinting(), "");
    bool traced = false;
    for (const std::string& l : es.gf().DoDebug->tracefile)
        traced = traced || l.find("\\uDoCoreAction\\BulkPrinting - " + text) != std::string::npos;
    EXPECT_TRUE(traced);
}

// ---- attachment tasks: the checks before the provider

TEST(AttachmentTasks, MissingNamesAndIdsFailTheTask) {
    struct Case {
        std::string task, transid, sName, recId, params, message;
    };
    const Case cases[] = {
        {"view attachment", "", "sord", "12", "<p><attachmentformlist>:f</attachmentformlist></p>",
         "Structure Name not found for view attachment task"},
        {"view attachment", "sord", "sord", "", "<p><attachmentformlist>:f</attachmentformlist></p>",
         "Record Id not found for view attachment task"},
        {"view attachment", "sord", "sord", "12", "<p><attachmentformlist>:nosuch</attachmentformlist></p>",
         "File Name not found for view attachment task"},
        {"doattach", "sord", "sord", "0", "", "Recordid not found for attach"},
        {"attach", "sord", "", "12", "", "Structure Name not found for attach"},
    };
    for (const Case& c : cases) {
        actiontest::EngineSession es;
        es.e().transid = c.transid;
        es.e().sName = c.sName;
        es.e().RecId = c.recId;
        printtest::Step step;
        try {
            step.Run(es.e(), c.task, c.params);
            ADD_FAILURE() << c.message;
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        EXPECT_EQ(printtest::Messages(es.e()), c.message + ",");
    }
}

}  // namespace
