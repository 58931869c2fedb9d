#include "platform/Console.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

// A pipe pair closed on destruction.
struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe(fd), 0); }
    ~Pipe() { CloseBoth(); }
    int ReadEnd() const { return fd[0]; }
    int WriteEnd() const { return fd[1]; }
    void CloseWrite() {
        if (fd[1] >= 0) ::close(fd[1]);
        fd[1] = -1;
    }
    void CloseBoth() {
        CloseWrite();
        if (fd[0] >= 0) ::close(fd[0]);
        fd[0] = -1;
    }
};

void Feed(int fd, const std::string& text) {
    ASSERT_EQ(::write(fd, text.data(), text.size()), (ssize_t)text.size());
}

std::string Drain(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    std::string out;
    char buf[1024];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::fcntl(fd, F_SETFL, flags);
    return out;
}

// A pseudo terminal whose slave side plays the console.
struct Pty {
    int master = -1;
    int slave = -1;
    Pty() {
        EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        // Output post-processing would turn "\n" into "\r\n"; keep bytes as written.
        termios t{};
        ::tcgetattr(slave, &t);
        t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        ::tcsetattr(slave, TCSANOW, &t);
    }
    ~Pty() {
        ::close(master);
        ::close(slave);
    }
    // Puts the terminal in the mode a masked read uses before the keys arrive, so that the line
    // discipline neither edits nor echoes them and the test sees only what the program writes.
    void KeysRaw() {
        termios t{};
        ::tcgetattr(slave, &t);
        t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
        t.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        ::tcsetattr(slave, TCSANOW, &t);
    }
};

}  // namespace

TEST(ConsoleColors, OriginalNumbersMapToSgrCodes) {
    struct Case {
        int color;
        int sgr;
    } cases[] = {{0, 30},  {1, 34},  {2, 32},    {3, 36},   {4, 31},  {5, 35},  {6, 33},
                 {7, 37},  {8, 90},  {9, 94},    {10, 92},  {11, 96}, {12, 91}, {13, 95},
                 {14, 93}, {15, 97}, {0x1F, 97}, {0x4E, 93}};  // background bits are ignored
    for (const auto& c : cases) EXPECT_EQ(AnsiColorCode(c.color), c.sgr) << "colour " << c.color;
    EXPECT_EQ(AnsiColorEscape(12), "\x1b[91m");
}

TEST(ConsoleOutput, PlainTextWhenOutputIsAPipe) {
    Pipe out;
    TConsole console(out.ReadEnd(), out.WriteEnd());
    EXPECT_FALSE(console.OutputIsTerminal());
    console.WriteColored("  Step", 3);
    console.WriteLine(" done");
    console.WriteColored("error", 12);
    EXPECT_EQ(Drain(out.ReadEnd()), "  Step done\nerror");
}

TEST(ConsoleOutput, EscapesAndResetAfterEveryColouredWriteOnATerminal) {
    Pty pty;
    TConsole console(pty.slave, pty.slave);
    ASSERT_TRUE(console.OutputIsTerminal());
    console.WriteColored("Running", 10);
    console.Write(" and ");
    console.WriteColored("Stopped", 4);
    EXPECT_EQ(Drain(pty.master), "\x1b[92mRunning\x1b[0m and \x1b[31mStopped\x1b[0m");
}

TEST(ConsoleInput, ReadsLinesAndReportsTheEnd) {
    Pipe in;
    Pipe out;
    Feed(in.WriteEnd(), "first\r\nsecond\n\nlast");
    in.CloseWrite();
    TConsole console(in.ReadEnd(), out.WriteEnd());
    std::string line;
    ASSERT_TRUE(console.ReadLine(line));
    EXPECT_EQ(line, "first");
    ASSERT_TRUE(console.ReadLine(line));
    EXPECT_EQ(line, "second");
    ASSERT_TRUE(console.ReadLine(line));
    EXPECT_EQ(line, "");
    ASSERT_TRUE(console.ReadLine(line));
    EXPECT_EQ(line, "last");
    EXPECT_FALSE(console.ReadLine(line));
    EXPECT_FALSE(console.ReadLine(line));  // stays at the end; does not block or loop
}

TEST(ConsoleInput, OnlyLowerOrUpperYConfirms) {
    struct Case {
        const char* input;
        bool confirms;
    } cases[] = {{"y\n", true},  {"Y\n", true},   {"yes\n", false},
                 {"n\n", false}, {" y\n", false}, {"", false}};
    for (const auto& c : cases) {
        Pipe in;
        Pipe out;
        Feed(in.WriteEnd(), c.input);
        in.CloseWrite();
        TConsole console(in.ReadEnd(), out.WriteEnd());
        EXPECT_EQ(console.ReadConfirmation(), c.confirms) << "input '" << c.input << "'";
    }
}

TEST(ConsoleMasked, WithoutATerminalAPlainLineIsRead) {
    Pipe in;
    Pipe out;
    Feed(in.WriteEnd(), "s3cr*t word\nnext\n");
    in.CloseWrite();
    TConsole console(in.ReadEnd(), out.WriteEnd());
    std::string secret;
    ASSERT_TRUE(console.ReadMasked(secret));
    EXPECT_EQ(secret, "s3cr*t word");
    EXPECT_EQ(Drain(out.ReadEnd()), "\n");
    std::string line;
    ASSERT_TRUE(console.ReadLine(line));
    EXPECT_EQ(line, "next");
    EXPECT_FALSE(console.ReadMasked(secret));
}

TEST(ConsoleMasked, StarsBackspacesAndEnterOnATerminal) {
    struct Case {
        const char* keys;
        const char* text;
        const char* echo;
    } cases[] = {
        {"abc\r", "abc", "***\n"},
        {"abc\n", "abc", "***\n"},
        {"ab\x7f"
         "c\r",
         "ac", "**\b \b*\n"},
        {"ab\x08\x08\x08x\r", "x", "**\b \b\b \b*\n"},  // the third Backspace finds nothing to erase
        {"\x7f\r", "", "\n"},
        {"\xc3\xa9t\xc3\xa9\x7f\r", "\xc3\xa9t", "***\b \b\n"},  // one star per character, not per byte
    };
    for (const auto& c : cases) {
        Pty pty;
        pty.KeysRaw();
        Feed(pty.master, c.keys);
        TConsole console(pty.slave, pty.slave);
        std::string secret;
        ASSERT_TRUE(console.ReadMasked(secret)) << c.keys;
        EXPECT_EQ(secret, c.text);
        EXPECT_EQ(Drain(pty.master), c.echo);
    }
}

TEST(ConsoleMasked, NoEchoModeWritesOnlyTheLineEnd) {
    Pty pty;
    pty.KeysRaw();
    Feed(pty.master, "top\x7fsecret\r");
    TConsole console(pty.slave, pty.slave);
    std::string secret;
    ASSERT_TRUE(console.ReadMasked(secret, TMaskEcho::None));
    EXPECT_EQ(secret, "tosecret");
    EXPECT_EQ(Drain(pty.master), "\n");
}

TEST(ConsoleMasked, TerminalModeIsRestoredAfterwards) {
    Pty pty;
    termios before{};
    ::tcgetattr(pty.slave, &before);
    Feed(pty.master, "x\r");
    TConsole console(pty.slave, pty.slave);
    std::string secret;
    ASSERT_TRUE(console.ReadMasked(secret));
    termios after{};
    ::tcgetattr(pty.slave, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_NE(after.c_lflag & ICANON, 0u);
}

TEST(ConsoleMasked, CtrlDOnEmptyInputIsTheEnd) {
    Pty pty;
    pty.KeysRaw();
    Feed(pty.master, "\x04");
    TConsole console(pty.slave, pty.slave);
    std::string secret;
    EXPECT_FALSE(console.ReadMasked(secret));
    EXPECT_EQ(secret, "");
}

TEST(Notifier, ConsoleAsksAndOnlyYConfirms) {
    Pipe in;
    Pipe out;
    Feed(in.WriteEnd(), "y\nno\n");
    in.CloseWrite();
    TConsole console(in.ReadEnd(), out.WriteEnd());
    TConsoleNotifier notifier(console);
    notifier.Notify("Saved.");
    EXPECT_TRUE(notifier.AskYesNo("Overwrite?"));
    EXPECT_FALSE(notifier.AskYesNo("Delete?"));
    EXPECT_FALSE(notifier.AskYesNo("Again?"));  // end of input
    EXPECT_EQ(Drain(out.ReadEnd()), "Saved.\nOverwrite? Delete? Again? ");
}

TEST(Notifier, LogNotifierNeverWaitsAndAnswersNo) {
    std::vector<std::string> log;
    TLogNotifier notifier([&](const std::string& line) { log.push_back(line); });
    notifier.Notify("Saved.");
    EXPECT_FALSE(notifier.AskYesNo("Overwrite?"));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "Saved.");
    EXPECT_EQ(log[1].rfind("Overwrite?", 0), 0u);
}
