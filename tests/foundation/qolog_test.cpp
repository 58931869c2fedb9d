#include "foundation/uQoLog.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TempFolder.h"
#include "platform/Exception.h"

namespace {

class RunLog : public ::testing::Test {
protected:
    void SetUp() override {
        InstallerLogFile = dir / "run.log";
        OpenInstallerLog();
    }
    void TearDown() override {
        FreeInstallerLog();
        InstallerLogFile.clear();
        DebugMode = false;
        InstallerLogDirect = false;
    }
    TempFolder dir;
};

TEST_F(RunLog, LinesAreWrittenOnlyWhileDebugModeIsOn) {
    EXPECT_FALSE(DebugMode);
    WriteInstallerLog("ignored");
    EXPECT_FALSE(std::filesystem::exists(dir / "run.log"));
    DebugMode = true;
    WriteInstallerLog("ConnecttoDB function started..");
    DebugMode = false;
    WriteInstallerLog("not logged");
    DebugMode = true;
    WriteInstallerLog("ConnecttoDB function ends..");
    EXPECT_EQ(ReadBytes(dir / "run.log"),
              "ConnecttoDB function started..\r\nConnecttoDB function ends..\r\n");
}

TEST_F(RunLog, FlushAtTheEndAddsOneEmptyLineEvenWhenNothingWasLogged) {
    FlushInstallerLog();
    EXPECT_EQ(ReadBytes(dir / "run.log"), "\r\n");
    DebugMode = true;
    WriteInstallerLog("x");
    FlushInstallerLog();
    EXPECT_EQ(ReadBytes(dir / "run.log"), "\r\nx\r\n\r\n");
}

TEST_F(RunLog, BufferedWritingFlushesAtTheCountAsOneWrite) {
    InstallerLogDirect = false;
    InstallerLogFlushCount = 2;
    DebugMode = true;
    WriteInstallerLog("a");
    EXPECT_FALSE(std::filesystem::exists(dir / "run.log"));
    WriteInstallerLog("b");
    EXPECT_EQ(ReadBytes(dir / "run.log"), "a\r\nb\r\n\r\n");
    InstallerLogFlushCount = 0;
}

TEST_F(RunLog, ADeletedFolderIsNotRecreatedAndTheNextLineRaises) {
    InstallerLogFile = dir / "sub/run.log";
    OpenInstallerLog();
    ASSERT_TRUE(std::filesystem::is_directory(dir / "sub"));
    std::filesystem::remove_all(dir / "sub");
    DebugMode = true;
    EXPECT_THROW(WriteInstallerLog("lost"), platform::EInOutError);
    EXPECT_FALSE(std::filesystem::exists(dir / "sub"));
    try {
        throw std::runtime_error("step failed");
    } catch (const std::exception& e) {
        EXPECT_NO_THROW(WriteInstallerLog(std::string("Error : ") + e.what()));
    }
}

TEST_F(RunLog, ARunStartedInTheSameSecondAppendsToTheEarlierFile) {
    WriteBytes(dir / "run.log", "first run\r\n\r\n");
    OpenInstallerLog();
    DebugMode = true;
    WriteInstallerLog("second run");
    EXPECT_EQ(ReadBytes(dir / "run.log"), "first run\r\n\r\nsecond run\r\n");
}

TEST(RunLogName, FileNameCarriesTheStartTimeInTwoDigitParts) {
    using platform::EncodeDateTime;
    EXPECT_EQ(InstallerLogFileName(EncodeDateTime(2025, 9, 10, 14, 5, 33, 900)),
              "VuVurizuruv_2025_09_10_14_05_33.log");
    EXPECT_EQ(InstallerLogFileName(EncodeDateTime(2026, 12, 1, 0, 0, 7, 0)),
              "VuVurizuruv_2026_12_01_00_00_07.log");
    EXPECT_EQ(InstallerLogFileName(EncodeDateTime(2026, 1, 31, 23, 59, 59, 999)),
              "VuVurizuruv_2026_01_31_23_59_59.log");
}

TEST(RunLogFolder, OpenCreatesTheLogFolderUnderTheWorkingFolderAndKeepsTheName) {
    auto folder = std::filesystem::current_path() / "VuVurizuruvLogs";
    bool existed = std::filesystem::exists(folder);
    InstallerLogFile.clear();
    OpenInstallerLog();
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    std::filesystem::path file(InstallerLogFile);
    EXPECT_EQ(file.parent_path(), folder);
    std::string name = file.filename().string();
    EXPECT_EQ(name.rfind("VuVurizuruv_", 0), 0u);
    EXPECT_EQ(name.size(), std::string("VuVurizuruv_2025_09_10_14_05_33.log").size());
    // A second open in the same run appends to the same file.
    std::string first = InstallerLogFile;
    OpenInstallerLog();
    EXPECT_EQ(InstallerLogFile, first);
    FreeInstallerLog();
    InstallerLogFile.clear();
    if (!existed) std::filesystem::remove_all(folder);
}

}  // namespace
