// Printer and paper settings: the paper table, bins of a queue whose PPD lists two sources, and the job
// options that reach a captured job through the CUPS peer.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/Printers.h"
#include "platform/Strings.h"
#include "printing/uTPrinterSettings.h"
#include "tests/printing/DotMatrixTestSupport.h"
#include "tests/support/CupsServer.h"
#include "tests/support/ScopedSetting.h"

namespace {

// Follows printer settings from names and codes to the options of a job that a CUPS server has
// received. The first test needs no server and checks the paper table in both directions. The
// other two start their own cupsd and are guarded by this check: without it they are skipped, but
// fail where CI is set, so a build machine cannot quietly lose them. In the main path
// SetPrinterSettings turns the fields into printer options, PrintBytes sends them, and the
// captured job is searched for them.
bool CupsMissing() {
    return !testsupport::CupsServer::Installed();
}

}  // namespace

TEST(PrinterSettings, EveryPaperNameAndCodeHasItsMediaAndBack) {
    const std::vector<std::string>& names = TPrinterSettings::PaperNames();
    ASSERT_EQ(names.size(), 52u);
    std::set<int> codes;
    TPrinterSettings ps;
    // Only the plain "Custom" size takes its media from these two values, giving
    // "custom_8.5x11in"; the 80 and 132 column sizes keep 9x12 and 14x12 whatever is set here.
    ps.CustomPaperWidth = 8.5;
    ps.CustomPaperLength = 11;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const int code = TPrinterSettings::PaperCode(name);
        const std::string media = ps.MediaOfName(name);
        ASSERT_FALSE(media.empty());
        // Code 0 marks a custom size, which has no fixed media to look up by code. An unknown name
        // gives -1 instead, so it would not slip through here.
        if (code == 0) continue;  // the three custom sizes
        codes.insert(code);
        EXPECT_EQ(media, TPrinterSettings::MediaOfCode(code));
        // Back: the first code of that media has the same media (sizes some codes share).
        const int back = TPrinterSettings::CodeOfMedia(media);
        EXPECT_EQ(TPrinterSettings::MediaOfCode(back), media);
        // Paper names are found in any case.
        EXPECT_EQ(TPrinterSettings::PaperCode(platform::UpperCase(name)), code);
    }
    // The 52 names less the three custom ones leave 49; the set folds repeated codes together.
    EXPECT_EQ(codes.size(), 41u);  // 49 codes in the table, 41 of them distinct
    EXPECT_EQ(TPrinterSettings::MediaOfCode(9), "iso_a4_210x297mm");
    EXPECT_EQ(TPrinterSettings::CodeOfMedia("iso_a4_210x297mm"), 9);
    EXPECT_EQ(TPrinterSettings::CodeOfMedia("na_legal_8.5x14in"), 5);
    EXPECT_EQ(TPrinterSettings::PaperCode("a4 SHEET, 210- BY 297-millimeters"), 9);
    EXPECT_EQ(ps.MediaOfName("Custom"), "custom_8.5x11in");
    EXPECT_EQ(ps.MediaOfName("Custom 80 Column"), "custom_9x12in");
    EXPECT_EQ(ps.MediaOfName("CUSTOM 132 COLUMN"), "custom_14x12in");
    // A name must match a whole table entry, so a short form such as "A5" is unknown. An unknown
    // code gives an empty media, not an error.
    EXPECT_EQ(TPrinterSettings::PaperCode("A5"), -1);
    EXPECT_EQ(TPrinterSettings::MediaOfCode(42), "");
    EXPECT_FALSE(ps.GetPrinterSettings());  // no desktop: a cancelled dialog
}

TEST(PrinterSettings, SettingsReachTheCapturedJobAndBinsComeFromTheQueue) {
    if (CupsMissing()) {
        if (std::getenv("CI")) FAIL() << "cupsd is not installed";
        GTEST_SKIP() << "cupsd is not installed";
    }
    testsupport::CupsServer cups;
    cups.Start();
    cups.AddQueue("qo-dot", dmtest::Fixture("two_sources.ppd"));
    // Declared after the server object, so it is undone before the server goes away. The system
    // printer used further down names only a destination and no server.
    testsupport::ScopedSetting server("QO_CUPS_SERVER", cups.Server());

    TPrinterSettings ps;
    ps.LoadPrinterBins("qo-dot", cups.Server());
    // Names and codes are parallel lists: "tractor" and 8 share index 0, "manual" and 4 share
    // index 1.
    EXPECT_EQ(ps.FPrinterBinNames, (std::vector<std::string>{"tractor", "manual"})) << cups.Log();
    EXPECT_EQ(ps.FPrinterBinCodes, (std::vector<std::uint16_t>{8, 4}));
    EXPECT_TRUE(ps.DoesBinNameExist("manual"));
    EXPECT_FALSE(ps.DoesBinNameExist("Manual"));  // names match exactly
    EXPECT_EQ(ps.GetBinCodeforBinName("manual"), 4);
    EXPECT_EQ(ps.GetBinNameforBinCode(8), "tractor");
    // An unknown bin name gives code 0.
    EXPECT_EQ(ps.GetBinCodeforBinName("cassette"), 0);
    EXPECT_FALSE(ps.DoesBinCodeExist(1));
    // A second load replaces the lists; the two bins of the first queue must not remain.
    ps.LoadPrinterBins("qo-text", cups.Server());
    EXPECT_TRUE(ps.FPrinterBinNames.empty());  // a raw queue lists no sources

    struct Case {
        const char* name;
        std::string size, source, orientation;
        int copies;
        std::vector<std::string> present, absent;
    } cases[] = {
        {"custom size, landscape, manual bin",
         "Custom",
         "manual",
         "landscape",
         3,
         {"media=custom_8.5x11in", "orientation-requested=4", "media-source=manual"},
         {"margin"}},
        {"A4 in any case, an unknown bin gives the tractor feed",
         "A4 SHEET, 210- BY 297-MILLIMETERS",
         "Manual feed",
         "Portrait",
         1,
         {"media=iso_a4_210x297mm", "orientation-requested=3", "media-source=tractor"},
         {"margin"}},
        {"an unknown size and orientation leave them",
         "A5",
         "tractor",
         "sideways",
         2,
         {"media-source=tractor"},
         {"media=", "orientation-requested", "margin"}},
    };
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPrinterSettings s;
        s.Size = c.size;
        s.Source = c.source;
        s.Orientation = c.orientation;
        s.NoOfCopies = c.copies;
        s.CustomPaperWidth = 8.5;
        s.CustomPaperLength = 11;
        // Margins are set to a real value so that the missing "margin" in every row means
        // something: they are not passed on as job options.
        s.Left = s.Top = s.Right = s.Bottom = 0.5f;
        platform::TPrinter printer{cups.Server(), "qo-dot", {}};
        // Succeeds for the third row too: an unknown size or orientation is left out of the
        // options and does not stop the print.
        ASSERT_TRUE(s.SetPrinterSettings(printer));
        EXPECT_EQ(s.DevName, "qo-dot");
        platform::PrintBytes(printer.Job("settings", true), "text\x0C", printer.Options);
        // The server keeps the jobs of earlier rows, so the wait is for the running total (1, 2,
        // 3) and the newest job is the last one.
        const auto jobs = cups.WaitForJobs(++sent);
        ASSERT_EQ(jobs.size(), sent) << cups.Log();
        const auto& job = jobs.back();
        EXPECT_EQ(job.copies, std::to_string(c.copies)) << job.options;
        for (const std::string& p : c.present)
            EXPECT_NE(job.options.find(p), std::string::npos) << p << " in " << job.options;
        // Plain substring search: "media=" does not match inside "media-source=tractor", so the
        // third row can demand one and forbid the other.
        for (const std::string& a : c.absent)
            EXPECT_EQ(job.options.find(a), std::string::npos) << a << " in " << job.options;
    }

    // The paper operations on the system printer (the server's default destination).
    TPrinterSettings sys;
    sys.SystemPrinter.Destination = "qo-dot";
    // Before anything is set, the size reads -1 and the source "Tractor Feed", which is not a bin
    // name of this queue.
    EXPECT_EQ(sys.GetPaperSize(), -1);
    sys.SetPaperSize(9);
    EXPECT_EQ(sys.GetPaperSize(), 9);
    EXPECT_EQ(sys.GetPaperSource(), "Tractor Feed");
    sys.SetPaperSource("manual");
    EXPECT_EQ(sys.GetPaperSource(), "manual");
    // An unknown source does not keep the earlier "manual"; it falls back to the queue's bin
    // "tractor".
    sys.SetPaperSource("nosuch");
    EXPECT_EQ(sys.GetPaperSource(), "tractor");

    // A destination whose information cannot be read.
    std::vector<std::string> messages;
    TPrinterSettings gone;
    gone.Notify = [&](const std::string& m) { messages.push_back(m); };
    platform::TPrinter missing{cups.Server(), "nosuch", {}};
    EXPECT_FALSE(gone.SetPrinterSettings(missing));
    gone.SystemPrinter.Destination = "nosuch";
    EXPECT_EQ(gone.GetPaperSize(), -1);
    EXPECT_EQ(gone.GetPaperSource(), "Tractor Feed");
    // One message for each of the three calls: SetPrinterSettings, GetPaperSize and
    // GetPaperSource. The two getters still return the values they give when nothing is set.
    EXPECT_EQ(messages, std::vector<std::string>(3, "Unable to lock the printer."));
}

TEST(PrinterSettings, AServerWithoutDestinationsHasNoPrinters) {
    if (CupsMissing()) {
        if (std::getenv("CI")) FAIL() << "cupsd is not installed";
        GTEST_SKIP() << "cupsd is not installed";
    }
    testsupport::CupsServer cups;
    cups.Start(false);
    std::vector<std::string> messages;
    TPrinterSettings ps;
    ps.Notify = [&](const std::string& m) { messages.push_back(m); };
    // A valid size is given so that the empty Options below prove that nothing was applied, not
    // that there was nothing to apply.
    ps.Size = "Custom";
    platform::TPrinter printer{cups.Server(), "", {}};
    EXPECT_FALSE(ps.SetPrinterSettings(printer));
    EXPECT_TRUE(printer.Options.empty());
    // A server with no destinations has its own message, unlike a named destination that cannot be
    // read.
    EXPECT_EQ(messages, std::vector<std::string>{"There are no printers installed on your computer."});
}
