/*
 * Checks the console's writers, readers and string helpers, and the name lookups that work on the
 * shared Context. The fixture tests script what is read with Input and compare what was written
 * through Output; one test swaps in a console on a pseudo-terminal instead, because escapes are
 * written only there. The lookup tests set the Context's lists or its fetch callback themselves,
 * so no repository is needed. The URL, quoting and shortening tests call functions from text to
 * text and need no fixture.
 */
#include <pty.h>
#include <termios.h>

#include "InstallerTestSupport.h"
#include "installer/InstallContext.h"
#include "installer/uDbConnect.h"

namespace {

class ConsoleHelpers : public InstallerTest {};

TEST_F(ConsoleHelpers, ColouredWritersArePlainOffATerminal) {
    // The line writer adds a two-blank indent and a newline; WriteColored and WriteText add
    // neither, so the next two texts join up.
    WriteColoredLine("Processing", clProgress);
    WriteColored("file.sql", clValue);
    WriteText(" done");
    EXPECT_EQ(Output(), "  Processing\nfile.sql done");
}

TEST_F(ConsoleHelpers, ColouredWritersUseEscapesAndResetOnATerminal) {
    int master = -1, slave = -1;
    // The helpers write to the slave end, which counts as a terminal, and the test reads the same
    // bytes at the master end.
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios t{};
    ::tcgetattr(slave, &t);
    t.c_oflag &= ~OPOST;  // no LF -> CR LF translation, so the bytes are compared as written
    ::tcsetattr(slave, TCSANOW, &t);
    {
        // The installer keeps only a pointer to this console, so it has to be taken back with
        // SetInstallerConsole(nullptr) before the block ends and the object is destroyed.
        platform::TConsole terminal(slave, slave);
        SetInstallerConsole(&terminal);
        WriteColoredLine("Heading", clHeading);
        WriteColored("Error", clError);
        WriteText("plain");
        SetInstallerConsole(nullptr);
    }
    const std::string out = DrainPty(master);
    ::close(slave);
    ::close(master);
    // The reset comes before the newline, so the colour never runs into the next line, and the
    // text after "Error" is already uncoloured.
    EXPECT_EQ(out, "\x1b[36m  Heading\x1b[0m\n\x1b[91mError\x1b[0mplain");
}

TEST_F(ConsoleHelpers, PromptWritesAnEmptyLineAndThePromptAndReadsOneLine) {
    // The second line shows that one call returns the first line alone, without its newline.
    Input("list plugins\nsecond\n");
    EXPECT_EQ(PromptAndReadLine(), "list plugins");
    EXPECT_EQ(Output(), "\nVuVurizuruv> ");
}

// Inside a command the end of input is that command's failure: the command loop gets it (and ends the
// run); a wait for Enter goes on as after Enter; a question says what is not done.
TEST_F(ConsoleHelpers, EndOfInputInsideACommandIsItsFailure) {
    Input("");
    EXPECT_THROW(PromptAndReadLine(), TEndOfInput);
    Input("");
    WaitForEnter();
    EXPECT_NE(Output().find("Press Enter to go on.\n"), std::string::npos);
    Input("");
    // Clears the outcome first, so that the failure checked below can only come from ReadAnswer.
    ResetRunOutcome(Context);
    try {
        ReadAnswer(Context, "the structure installation");
        // Without this the test would pass silently if ReadAnswer returned instead of throwing.
        ADD_FAILURE() << "no end of input";
    } catch (const TEndOfInput& end) {
        // The error line has already been printed when the exception leaves ReadAnswer; the flag
        // tells a catcher so.
        EXPECT_TRUE(end.reported);
    }
    EXPECT_NE(Output().find("\nError: No answer: the structure installation not done\n"), std::string::npos);
    EXPECT_TRUE(RunFailed(Context));
    ResetRunOutcome(Context);
}

struct UrlCase {
    const char* url;
    const char* parent;
};

// A trailing delimiter does not open a new segment, so "x/a/b/c" and "x/a/b/c/" both give "b". The
// parent needs a delimiter on its left as well: "a/b" gives an empty text, not "a".
TEST(UrlParent, NamesTheSegmentBeforeTheLast) {
    const UrlCase cases[] = {
        {"https://host/repos/zantro/ZantroReleases/contents/", "ZantroReleases"},
        {"https://host/repos/zantro/ZantroReleases/contents", "ZantroReleases"},
        {"x/a/b/c", "b"},
        {"x/a/b/c/", "b"},
        {"a/b", ""},
        {"nodelimiter", ""},
        {"", ""},
    };
    for (const UrlCase& c : cases) EXPECT_EQ(UrlParent(c.url), c.parent) << c.url;
}

// An empty result has two meanings, a quoted empty text and a text that is not wholly quoted, and
// a caller cannot tell them apart by the result.
TEST(Unquote, OnlyAWhollyQuotedTextWithoutInnerQuotes) {
    EXPECT_EQ(Unquote("\"Version 11.4\""), "Version 11.4");
    EXPECT_EQ(Unquote("\"\""), "");
    EXPECT_EQ(Unquote("\"a\"b\""), "");
    EXPECT_EQ(Unquote("abc"), "");
    EXPECT_EQ(Unquote("\"abc"), "");
    EXPECT_EQ(Unquote(" \"abc\""), "");
}

// The limit counts the kept characters and not the dots: 91 characters become the last 90 plus
// "...", 93 in all, while exactly 90 stay unchanged.
TEST(ShortenText, KeepsTheLastCharactersBehindDots) {
    const std::string s90(90, 'a');
    EXPECT_EQ(ShortenText(s90), s90);
    const std::string s91 = "b" + s90;
    EXPECT_EQ(ShortenText(s91), "..." + s90);
    EXPECT_EQ(ShortenTextTo("abcdef", 6), "abcdef");
    EXPECT_EQ(ShortenTextTo("abcdef", 3), "...def");
    // characters, not bytes
    EXPECT_EQ(ShortenTextTo("\xc3\xa9t\xc3\xa9s", 2), "...\xc3\xa9s");
}

TEST_F(ConsoleHelpers, LookupsFetchAnEmptyListOnEveryCallAndKeepTheListsSpelling) {
    int fetches = 0;
    bool answers = true;
    // The callback's result says whether the listing succeeded; filling the list is its own job.
    // Success with an empty list is therefore different from failure.
    Context.FetchPluginList = [&] {
        ++fetches;
        return answers;
    };
    bool listingFailed = true;
    EXPECT_EQ(FindPluginName(Context, "crm", &listingFailed), "");
    EXPECT_FALSE(listingFailed);  // the repository has none
    answers = false;
    EXPECT_EQ(FindPluginName(Context, "crm", &listingFailed), "");
    EXPECT_TRUE(listingFailed);  // the repository's plugins are unknown
    EXPECT_EQ(fetches, 2);
    Context.FetchPluginList = [&] {
        ++fetches;
        // Two entries differ only in case. The lookup ignores case and takes the first match, so
        // "crmTOOLS" gives "CRMTools".
        Context.PluginList = {"Reports", "CRMTools", "crmtools"};
        return true;
    };
    EXPECT_EQ(FindPluginName(Context, "crmTOOLS"), "CRMTools");
    EXPECT_EQ(FindPluginName(Context, "reports", &listingFailed), "Reports");
    EXPECT_FALSE(listingFailed);
    EXPECT_EQ(fetches, 3);  // the filled list is not fetched again
    Context.ReleaseList = {"Version 11.4/R1"};
    Context.VersionList = {"Version 11.4"};
    EXPECT_EQ(FindReleaseName(Context, "version 11.4/r1"), "Version 11.4/R1");
    EXPECT_EQ(FindVersionName(Context, "VERSION 11.4"), "Version 11.4");
    // The whole name has to match; the number without "Version " finds nothing.
    EXPECT_EQ(FindVersionName(Context, "11.4"), "");
}

// A missing registry file means no connection, not an error. Names are compared with their case,
// and only direct children of the root count: "db" lies one level deeper, inside "crm".
TEST_F(ConsoleHelpers, ConnectionExistsLooksForAnExactChildOfTheWorkingRegistry) {
    EXPECT_FALSE(ConnectionExists(Context, "crm"));
    WriteWhole(File("qoapps.xml"), "<connections><crm><db>postgre</db></crm></connections>");
    EXPECT_TRUE(ConnectionExists(Context, "crm"));
    EXPECT_FALSE(ConnectionExists(Context, "CRM"));
    EXPECT_FALSE(ConnectionExists(Context, "db"));
}

}  // namespace

namespace {

// A named connection is trimmed but keeps its case, whereas the project name is trimmed and
// lower-cased. A name of blanks alone counts as none and falls back to the project.
TEST_F(ConsoleHelpers, AttemptedConnectionNameFollowsTheNamedConnection) {
    Context.ProjectName = " Sales ";
    EXPECT_EQ(AttemptedConnectionName(Context, {}), "sales");
    EXPECT_EQ(AttemptedConnectionName(Context, {"Sales "}), "Sales");
    EXPECT_EQ(AttemptedConnectionName(Context, {"  "}), "sales");
}

}  // namespace
