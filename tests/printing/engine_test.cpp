// The engine object: its export filters, the print lists of a run, and the image server's folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/Files.h"
#include "tests/printing/EngineTestSupport.h"

namespace {

TEST(ReportEngine, FiltersAreTheEnginesOwnAndThePreviewOffersTen) {
    enginetest::Engine t;
    std::vector<std::string> names;
    for (const TReportComponent* f : t.e.ExportFilters) names.push_back(f->Name);
    EXPECT_EQ(names, (std::vector<std::string>{"PDF", "HTML", "RTF", "DOCX", "DotMatrix", "XLSX", "XML",
                                               "ODT", "SimpleText", "CSV", "Mail", "XLS"}));
    // Other engines in the process do not add to this engine's list.
    enginetest::Engine other;
    EXPECT_EQ(t.e.ExportFilters.size(), 12u);
    t.e.LimitPreviewExportFilters();
    t.e.LimitPreviewExportFilters();
    ASSERT_EQ(t.e.ExportFilters.size(), 10u);
    EXPECT_EQ(t.e.ExportFilters.back(), t.e.frxCSVExport.get());
    EXPECT_NE(t.e.frxXLSExport, nullptr);  // the filter objects stay with the engine
    EXPECT_TRUE(t.e.frxReport->SilentMode);
    EXPECT_EQ(t.e.frxDBXComponents->DefaultDatabase, &t.s.record);
    EXPECT_EQ(t.e.frxADOComponents->DefaultDatabase, &t.s.record);
    EXPECT_TRUE(t.e.ShowPrintDialogForPrint);
    EXPECT_FALSE(t.e.DoFastPrint || t.e.SavefrToDB || t.e.SaveFastRepAsHtml || t.e.exportfp3 ||
                 t.e.isScheduled);
}

TEST(ReportEngine, PrintListsMayNotHaveBlankEntries) {
    enginetest::Engine t;
    struct Case {
        std::vector<std::string> entries;
        const char* kind;
        std::string error;
    } cases[] = {
        {{"1", "2"}, "recordid", ""},
        {{"1", "  "}, "recordid", "Recordid not defined to create the print document."},
        {{"a", ""}, "report", "Print form not defined to create the print document."},
        {{}, "report", ""},
    };
    for (const Case& c : cases) {
        platform::TStringList list;
        for (const std::string& e : c.entries) list.Add(e);
        std::string error;
        try {
            t.e.CheckPrintList(list, c.kind);
        } catch (const platform::Exception& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error) << c.kind;
    }
}

TEST(ReportEngine, ImageFolderPathsAndTheirAccessCheck) {
    enginetest::Engine t;
    const std::string images = t.s.dir / "images";
    platform::ForceDirectories(images + "/forms");
    t.parser.RegisterVar("QopImageServer", 'c', "  " + images + "  ");
    t.parser.RegisterVar("QopImagePath", 'c', "forms");
    EXPECT_EQ(t.e.GetImageServerPath(), images + "\\");
    EXPECT_EQ(t.e.GetImagePath(), "forms\\");
    EXPECT_EQ(t.e.MapNetWorkDrive(images + "\\"), images + "\\forms\\");

    // A form that keeps image paths in its own fields: the server folder alone.
    t.st.def.HasImgPath = true;
    EXPECT_EQ(t.e.GetImagePath(), "");
    EXPECT_EQ(t.e.MapNetWorkDrive(images + "\\"), images + "\\");
    t.st.def.HasImgPath = false;

    t.parser.RegisterVar("QopImagePath", 'c', "missing\\");
    try {
        t.e.MapNetWorkDrive(images + "\\");
        ADD_FAILURE() << "no access check";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "You do not have the access for the path which is used in the report.");
    }

    // Without a formula engine there is no image server.
    t.e.parser = nullptr;
    EXPECT_EQ(t.e.GetImageServerPath(), "");
    EXPECT_EQ(t.e.GetImagePath(), "");
}

}  // namespace
