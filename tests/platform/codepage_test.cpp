#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "platform/Exception.h"

using namespace platform;

namespace {

// Restores the process-wide code page after a test that changes it.
class AnsiPageGuard {
public:
    AnsiPageGuard() : saved_(AnsiCodePage()) {}
    ~AnsiPageGuard() { SetAnsiCodePage(saved_); }

private:
    std::string saved_;
};

TEST(CodePage, DefaultIsWindows1252) {
    EXPECT_EQ(AnsiCodePage(), "WINDOWS-1252");
}

struct Cp1252Case {
    std::string ansi;
    std::string utf8;
};

TEST(CodePage, Windows1252BothWays) {
    const Cp1252Case cases[] = {
        {"plain ASCII", "plain ASCII"},
        {"caf\xE9", "caf\xC3\xA9"},
        {"\x80", "\xE2\x82\xAC"},                    // euro sign
        {"\x93q\x94", "\xE2\x80\x9Cq\xE2\x80\x9D"},  // curly quotes
        {"\xBF\xB6", "\xC2\xBF\xC2\xB6"},            // separators of text previews
        {"\x9F", "\xC5\xB8"},
        {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},  // undefined bytes survive
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AnsiToUtf8(c.ansi), c.utf8);
        EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi);
    }
}

TEST(CodePage, EveryByteSurvivesARoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    std::string utf8 = AnsiToUtf8(all);
    EXPECT_TRUE(IsValidUtf8(utf8));
    EXPECT_EQ(Utf8ToAnsi(utf8), all);
}

TEST(CodePage, CharactersOutsideThePageBecomeQuestionMarks) {
    EXPECT_EQ(Utf8ToAnsi("a\xE4\xB8\xAD"
                         "b\xF0\x9F\x98\x80"
                         "c"),
              "a?b?c");                      // 中, 😀
    EXPECT_EQ(Utf8ToAnsi("x\xFFy"), "x?y");  // broken UTF-8
    EXPECT_EQ(Utf8ToAnsi("\xC2\x80"), "?");  // U+0080 is not a Windows-1252 character
}

TEST(CodePage, SettingThePageChangesTheConversions) {
    AnsiPageGuard guard;
    SetAnsiCodePage("CP1250");
    EXPECT_EQ(AnsiCodePage(), "CP1250");
    EXPECT_EQ(AnsiToUtf8("\x8A"), "\xC5\xA0");  // Š
    EXPECT_EQ(Utf8ToAnsi("\xC5\x91"), "\xF5");  // ő
    EXPECT_THROW(SetAnsiCodePage("NO-SUCH-PAGE"), EConvertError);
    EXPECT_EQ(AnsiCodePage(), "CP1250");
}

TEST(CodePage, MultiByteAnsiPagesGoThroughIconv) {
    AnsiPageGuard guard;
    SetAnsiCodePage("CP932");
    EXPECT_EQ(AnsiToUtf8("a\x93\xFA\x96\x7B"), "a\xE6\x97\xA5\xE6\x9C\xAC");  // 日本
    EXPECT_EQ(Utf8ToAnsi("a\xE6\x97\xA5\xE6\x9C\xAC"), "a\x93\xFA\x96\x7B");
    EXPECT_EQ(Utf8ToAnsi("\xC5\x91x"), "?x");
}

TEST(CodePage, FixedPagesWhateverTheSetting) {
    AnsiPageGuard guard;
    SetAnsiCodePage("CP1250");
    EXPECT_EQ(CodePageToUtf8("\xC9\xCD\xBB", "CP437"), "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97");  // ╔═╗
    EXPECT_EQ(Utf8ToCodePage("\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97", "CP437"), "\xC9\xCD\xBB");
    EXPECT_EQ(Utf8ToCodePage("\xE2\x82\xAC", "WINDOWS-1252"), "\x80");
    EXPECT_THROW(CodePageToUtf8("x", "NO-SUCH-PAGE"), EConvertError);
}

TEST(CodePage, Utf8Validity) {
    struct Case {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"abc", true},
        {"caf\xC3\xA9", true},
        {"\xEF\xBF\xBD", true},  // U+FFFD itself
        {"\xF0\x9F\x98\x80", true},
        {"caf\xE9", false},
        {"\xC3", false},              // cut off
        {"\xC0\xAF", false},          // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
        {"\x80", false},
        {"\xE2\x80\x93 Gr\xC3\xBC\xC3\x9F\xC3\xA9", true},  // dash and umlauts between ASCII
        {"\xDF\xBF", true},                                 // the last two-byte code point
        {"\xE0\xA0\x80", true},                             // the first three-byte one
        {"\xE0\x9F\xBF", false},                            // overlong three bytes
        {"\xEF\xBF", false},                                // cut off after two of three
        {"\xE2\x28\xA1", false},                            // no continuation byte
        {"\xC3\xA9\xC3", false},                            // cut off at the end
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
    EXPECT_EQ(SanitizeUtf8("a\xE9z"), "a\xEF\xBF\xBDz");
}

TEST(CodePage, Utf16BothByteOrders) {
    const std::string text = "A\xC3\xA9\xF0\x9F\x98\x80";  // A é 😀
    const std::string le("A\0\xE9\0\x3D\xD8\x00\xDE", 8);
    const std::string be("\0A\0\xE9\xD8\x3D\xDE\x00", 8);
    EXPECT_EQ(Utf8ToUtf16LE(text), le);
    EXPECT_EQ(Utf8ToUtf16BE(text), be);
    EXPECT_EQ(Utf16LEToUtf8(le), text);
    EXPECT_EQ(Utf16BEToUtf8(be), text);
    EXPECT_EQ(Utf16LEToUtf8(std::string("\x00\xD8x\0", 4)), "\xEF\xBF\xBDx");  // lone surrogate
}

struct DecodeCase {
    const char* name;
    std::string bytes;
    TTextEncoding encoding;
    bool bom;
    std::string text;
};

TEST(CodePage, DecodeTextLetsTheMarkDecideThenUtf8ThenAnsi) {
    const DecodeCase cases[] = {
        {"utf8 bom",
         "\xEF\xBB\xBF"
         "caf\xC3\xA9",
         TTextEncoding::Utf8, true, "caf\xC3\xA9"},
        {"utf16le bom",
         std::string("\xFF\xFE"
                     "a\0",
                     4),
         TTextEncoding::Utf16LE, true, "a"},
        {"utf16be bom", std::string("\xFE\xFF\0a", 4), TTextEncoding::Utf16BE, true, "a"},
        {"valid utf8", "caf\xC3\xA9", TTextEncoding::Utf8, false, "caf\xC3\xA9"},
        {"ascii", "plain", TTextEncoding::Utf8, false, "plain"},
        {"ansi", "caf\xE9", TTextEncoding::Ansi, false, "caf\xC3\xA9"},
        {"mixed", "\xC3\xA9 and \xE9", TTextEncoding::Ansi, false, "\xC3\x83\xC2\xA9 and \xC3\xA9"},
        {"empty", "", TTextEncoding::Utf8, false, ""},
    };
    for (const auto& c : cases) {
        TDecodedText d = DecodeText(c.bytes);
        EXPECT_EQ(d.text, c.text) << c.name;
        EXPECT_EQ(d.encoding, c.encoding) << c.name;
        EXPECT_EQ(d.hadBom, c.bom) << c.name;
    }
    // A stated encoding: "as UTF-8" takes the bytes as they are.
    EXPECT_EQ(DecodeText("caf\xE9", TTextEncoding::Utf8), "caf\xEF\xBF\xBD");
    EXPECT_EQ(DecodeText("\xEF\xBB\xBF"
                         "a\xE9",
                         TTextEncoding::Utf8),
              "a\xEF\xBF\xBD");
    EXPECT_EQ(DecodeText("\xEF\xBB\xBF"
                         "a\xE9")
                  .text,
              "a\xEF\xBF\xBD");  // a mark says UTF-8
    EXPECT_EQ(DecodeText("\xEF\xBB\xBFx", TTextEncoding::Utf8), "x");
    EXPECT_EQ(EncodeText("\xC3\xA9", TTextEncoding::Ansi, true), "\xE9");
    EXPECT_EQ(EncodeText("\xC3\xA9", TTextEncoding::Utf8, true), "\xEF\xBB\xBF\xC3\xA9");
}

class CodePageFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("qo_cp_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Path(const char* name) const { return (dir_ / name).string(); }
    static std::string ReadBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::filesystem::path dir_;
};

TEST_F(CodePageFiles, WriteAndReadTextFiles) {
    WriteTextFile(Path("a.txt"), "caf\xC3\xA9\r\n", TTextEncoding::Ansi, false);
    EXPECT_EQ(ReadBytes(Path("a.txt")), "caf\xE9\r\n");
    EXPECT_EQ(ReadTextFile(Path("a.txt")), "caf\xC3\xA9\r\n");
    WriteTextFile(Path("u.txt"), "x", TTextEncoding::Utf16LE, true);
    EXPECT_EQ(ReadBytes(Path("u.txt")), std::string("\xFF\xFEx\0", 4));
    EXPECT_EQ(ReadTextFileDetected(Path("u.txt")).encoding, TTextEncoding::Utf16LE);
    EXPECT_EQ(ReadTextFile(Path("u.txt"), TTextEncoding::Utf16LE), "x");
    EXPECT_THROW(ReadTextFile(Path("missing.txt")), EInOutError);
    EXPECT_THROW(WriteTextFile(Path("no/such/dir/x.txt"), "x", TTextEncoding::Utf8, false), EInOutError);
}

TEST_F(CodePageFiles, LineWriterWritesCrLfLinesAndRefusesAPathInUse) {
    const std::string log = Path("iviewtbl_service.txt");
    {
        TTextFileWriter first(log, TTextEncoding::Ansi);
        first.WriteLine("caf\xC3\xA9");
        try {
            TTextFileWriter second(log);
            FAIL() << "a second writer on the same path was allowed";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.Message(), "I/O error 32");
        }
        // The same file through another spelling of its path is refused too.
        EXPECT_THROW(TTextFileWriter(dir_.string() + "/./iviewtbl_service.txt"), EInOutError);
        TTextFileWriter other(Path("iviewtbl_service1.txt"));
        other.WriteLine("second");
        first.WriteLine("line two");
    }
    EXPECT_EQ(ReadBytes(log), "caf\xE9\r\nline two\r\n");
    EXPECT_EQ(ReadBytes(Path("iviewtbl_service1.txt")), "second\r\n");
    {
        TTextFileWriter again(log);  // free once closed; overwritten
        again.WriteLine("new");
    }
    EXPECT_EQ(ReadBytes(log), "new\r\n");
    try {
        TTextFileWriter missing(Path("no/such/dir/x.txt"));
        FAIL();
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), "I/O error 3");
    }
    {
        TTextFileWriter wide(Path("w.txt"), TTextEncoding::Utf16LE, true);
        wide.WriteLine("a");
    }
    EXPECT_EQ(ReadBytes(Path("w.txt")), std::string("\xFF\xFE"
                                                    "a\0\r\0\n\0",
                                                    8));
}

}  // namespace
