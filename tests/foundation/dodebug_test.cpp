/*
 * Exercises TDoDebug through its two routes: the Msg handler, which feeds the trace file named by
 * filename and the in-memory tracefile list, and Log, which appends to the file named by
 * Qop_logfname. The tests set the public switches first and call SetActive, Msg or Log afterwards,
 * because activation already touches the trace file. File contents are compared byte for byte in a
 * temporary folder, so line ends and blank lines count.
 */
#include "foundation/uDoDebug.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TempFolder.h"
#include "foundation/TraceSinks.h"
#include "platform/Exception.h"

namespace {

TEST(DoDebug, StartsInactiveWithTheDefaults) {
    TDoDebug d;
    EXPECT_FALSE(d.Active());
    EXPECT_EQ(d.filename, "tracemsg.txt");
    EXPECT_TRUE(d.bWriteFlag);
    EXPECT_FALSE(d.writelog);
    EXPECT_FALSE(d.isservice);
    EXPECT_TRUE(d.Qop_logfname.empty());
    d.Msg("nothing happens");
    EXPECT_TRUE(d.tracefile.IsEmpty());
}

// Whether a trace line goes anywhere, for each way a trace is set up.
TEST(DoDebug, TracesWhenALineGoesSomewhere) {
    TempFolder dir;
    const struct {
        const char* setup;
        bool traces;
    } cases[] = {
        {"inactive", false},
        {"active", true},
        {"active, then inactive", false},
        {"inactive handler copied back", false},
        {"writelog", true},
        {"component", true},
        {"component in service", false},
        {"own handler", true},
        {"no handler", false},
    };
    for (const auto& c : cases) {
        TDoDebug d;
        d.filename = dir / "t.txt";
        const std::string setup = c.setup;
        if (setup == "active") d.SetActive(true);
        if (setup == "active, then inactive") {
            d.SetActive(true);
            d.SetActive(false);
        }
        if (setup == "inactive handler copied back") {
            // The idle handler is saved, replaced and assigned back. TracesSomewhere has to
            // recognise it again after the copying, so it can't take just any assigned handler as
            // a destination.
            const TOnDebug idle = d.Msg;
            d.Msg = [](const std::string&) {};
            d.Msg = idle;
        }
        if (setup == "writelog") d.writelog = true;
        // A prefix match, so it covers both "component" and "component in service"; the latter
        // also gets the service switch, which turns the expected answer to false.
        if (setup.rfind("component", 0) == 0) d.debugcomp = "uXDS";
        if (setup == "component in service") d.isservice = true;
        if (setup == "own handler") d.Msg = [](const std::string&) {};
        if (setup == "no handler") d.Msg = nullptr;
        EXPECT_EQ(TracesSomewhere(&d), c.traces) << setup;
    }
    EXPECT_FALSE(TracesSomewhere(nullptr));
}

// Activation sends an empty message of its own, hence the leading CRLF. A line starting with ">>"
// gets a blank line before it, one starting with a single ">" does not.
TEST(DoDebug, ActivatingDeletesTheOldTraceAndStartsWithAnEmptyLine) {
    TempFolder dir;
    WriteBytes(dir / "tracemsg.txt", "old trace\r\n");
    TDoDebug d;
    d.filename = dir / "tracemsg.txt";
    d.SetActive(true);
    d.Msg("select 1");
    d.Msg(">>step two");
    d.Msg(">one");
    EXPECT_EQ(ReadBytes(dir / "tracemsg.txt"), "\r\nselect 1\r\n\r\n>>step two\r\n>one\r\n");
}

// The name is matched in any letter case, and the filter applies to the file only: with writelog
// on, the in-memory list still receives the lines.
TEST(DoDebug, ConnectInfoLinesNeverReachTheTraceFile) {
    TempFolder dir;
    TDoDebug d;
    d.filename = dir / "t.txt";
    d.writelog = true;
    d.SetActive(true);
    d.Msg("select * from CONNECTINFO");
    d.Msg("update ConnectInfo set x=1");
    d.Msg("kept");
    EXPECT_EQ(ReadBytes(dir / "t.txt"), "\r\nkept\r\n");
    ASSERT_EQ(d.tracefile.Count(), 4);  // the empty first line and the three lines
    EXPECT_EQ(d.tracefile[1], "select * from CONNECTINFO");
}

TEST(DoDebug, WriteFlagOffKeepsTheFileUntouched) {
    TempFolder dir;
    TDoDebug d;
    d.filename = dir / "t.txt";
    // Has to be off before SetActive, since activating would otherwise write the first line and
    // create the file.
    d.bWriteFlag = false;
    d.SetActive(true);
    d.Msg("line");
    EXPECT_FALSE(std::filesystem::exists(dir / "t.txt"));
}

TEST(DoDebug, ServiceActivationKeepsTheOldTraceAndWritesNoFirstLine) {
    TempFolder dir;
    WriteBytes(dir / "t.txt", "earlier\r\n");
    TDoDebug d;
    // Set before activation, which reads it to decide whether the old trace is deleted.
    d.isservice = true;
    d.filename = dir / "t.txt";
    d.SetActive(true);
    d.Msg("call");
    EXPECT_EQ(ReadBytes(dir / "t.txt"), "earlier\r\ncall\r\n");
}

// Even a call that switches tracing off restores the default name.
TEST(DoDebug, EmptyFileNameFallsBackToTheDefault) {
    TDoDebug d;
    d.filename.clear();
    d.SetActive(false);
    EXPECT_EQ(d.filename, "tracemsg.txt");
}

// One combination of switches and the number of times a single message must turn up in tracefile.
struct InactiveCase {
    bool writelog;
    bool isservice;
    std::string debugcomp;
    std::size_t copies;
};

// Test names stay short: the cases hold bytes that do not print well.
void PrintTo(const InactiveCase&, std::ostream* os) {
    *os << "case";
}

class InactiveTrace : public ::testing::TestWithParam<InactiveCase> {};

TEST_P(InactiveTrace, InMemoryHandlerKeepsLinesByTheSwitches) {
    const auto& c = GetParam();
    TDoDebug d;
    d.writelog = c.writelog;
    d.isservice = c.isservice;
    d.debugcomp = c.debugcomp;
    d.Msg("line");
    EXPECT_EQ(static_cast<std::size_t>(d.tracefile.Count()), c.copies);
}

// Outside a service, writelog and a non-empty debugcomp add one copy each, so both together give
// 2. In a service the debugcomp copy drops out and the writelog copy stays: 1 with both set, 0
// with debugcomp alone.
INSTANTIATE_TEST_SUITE_P(
    Switches, InactiveTrace,
    ::testing::Values(InactiveCase{false, false, "", 0}, InactiveCase{true, false, "", 1},
                      InactiveCase{false, false, "comp", 1}, InactiveCase{true, false, "comp", 2},
                      InactiveCase{true, true, "comp", 1}, InactiveCase{false, true, "comp", 0}));

TEST(DoDebug, LogAppendsLinesWithCrLfAndAnEmptyLineBeforeDoubleArrows) {
    TempFolder dir;
    WriteBytes(dir / "err.txt", "first\r\n");
    TDoDebug d;
    d.Qop_logfname = dir / "err.txt";
    d.Log("prefix\\uXDS\\DeleteRecord - duplicate key");
    d.Log(">>next");
    d.Log(">x");
    EXPECT_EQ(ReadBytes(dir / "err.txt"),
              "first\r\nprefix\\uXDS\\DeleteRecord - duplicate key\r\n\r\n>>next\r\n>x\r\n");
}

TEST(DoDebug, LogWithoutFileNameWritesNoFileAndInAServiceDoesNothing) {
    TDoDebug d;
    d.writelog = true;
    d.Log("a");
    EXPECT_EQ(d.tracefile.Count(), 1);
    // From here Log ignores both writelog and the file name: the count stays at 1 and no file
    // appears.
    d.isservice = true;
    TempFolder dir;
    d.Qop_logfname = dir / "err.txt";
    d.Log("b");
    EXPECT_EQ(d.tracefile.Count(), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "err.txt"));
}

// Log doesn't create missing folders, so the write fails. While an exception is being handled the
// failure is swallowed, so that it can't take the place of the original error.
TEST(DoDebug, LogRaisesWhenTheFileCannotBeWrittenButNotInsideAHandler) {
    TempFolder dir;
    TDoDebug d;
    d.Qop_logfname = dir / "no_such_folder/err.txt";
    EXPECT_THROW(d.Log("x"), platform::EInOutError);
    try {
        throw std::runtime_error("original failure");
    } catch (const std::exception& e) {
        EXPECT_NO_THROW(d.Log(std::string("failed: ") + e.what()));
    }
}

TEST(DoDebug, FailingTraceWriteGoesToTheErrorLogAndNeverToTheCaller) {
    TempFolder dir;
    TDoDebug d;
    d.Qop_logfname = dir / "err.txt";
    d.filename = dir / "missing/t.txt";
    EXPECT_NO_THROW(d.SetActive(true));
    EXPECT_NO_THROW(d.Msg("stmt"));
    // Two failed writes, the empty first line of SetActive and then "stmt", each leave two lines
    // in the error log: the message that was lost and the reason.
    EXPECT_EQ(ReadBytes(dir / "err.txt"),
              "Trace message \r\nWriteMsg failed with error 2\r\nTrace message stmt\r\nWriteMsg failed with "
              "error 2\r\n");
    // Now the error log can't be written either, and Msg still must not throw.
    d.Qop_logfname = dir / "missing/err.txt";
    EXPECT_NO_THROW(d.Msg("stmt"));
}

TEST(DoDebug, ClearChangesNothing) {
    TempFolder dir;
    TDoDebug d;
    d.writelog = true;
    d.Qop_logfname = dir / "err.txt";
    d.Log("kept");
    d.clear();
    EXPECT_EQ(d.tracefile.Count(), 1);
    EXPECT_EQ(ReadBytes(dir / "err.txt"), "kept\r\n");
}

}  // namespace
