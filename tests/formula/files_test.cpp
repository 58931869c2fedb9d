// The file, folder and spreadsheet functions on a temporary folder tree.
#include <gtest/gtest.h>

#include <sys/file.h>

#include <fcntl.h>
#include <unistd.h>

#include "platform/Files.h"
#include "platform/Workbook.h"
#include "tests/formula/EvalTestSupport.h"

using evaltest::EvalSession;
using platform::DirectoryExists;
using platform::FileExists;
using platform::ReadFileBytes;
using platform::WriteFileBytes;

namespace {

// A session whose start folder is `app` inside its own temporary tree.
struct FileSession {
    // The start folder lies one level below the root, so a test can tell a bare name, which lands
    // in app, from a full path made with Path.
    FileSession() {
        s.gf().StartPath = Path("app");
        platform::ForceDirectories(Path("app"));
    }
    std::string Path(const std::string& relative) const { return root / relative; }
    // Evaluates one call and answers its value.
    std::string Call(const std::string& expr) {
        // Clearing first makes Lines, Reported and Silent speak of the latest call only; what an
        // earlier call reported is gone by then.
        s.ClearTrace();
        return s.Eval(expr);
    }
    // The lines the routines wrote to the trace and the error log, in order (the evaluator's own trace
    // lines start with three blanks).
    std::vector<std::string> Lines() const {
        const auto& t = s.dbm.gf->DoDebug->tracefile;
        std::vector<std::string> lines;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test: blanks further inside a line do not drop it.
        for (int i = 0; i < t.Count(); ++i)
            if (t[i].rfind("   ", 0) != 0) lines.push_back(t[i]);
        return lines;
    }
    // True when the failure was traced and logged with the prefix.
    bool Reported(const std::string& line) const {
        // One failure leaves two lines, the bare message and the same message behind LogPrefix;
        // finding just one of them is not enough.
        return s.Traced(line) && s.Traced(evaltest::LogPrefix + line);
    }
    bool Silent() const { return Lines().empty(); }

    // Declared before the session, so the folder is made first and removed last, after the session
    // is destroyed.
    TempFolder root;
    EvalSession s;
};

// Braces pass the text as a literal argument, so Braced("a.csv") gives {a.csv}.
std::string Braced(const std::string& text) {
    return "{" + text + "}";
}

TEST(FileFunctions, CreateFileWritesOneAnsiLinePerCall) {
    FileSession f;
    const std::string file = f.Path("app/note.txt");
    EXPECT_EQ(f.Call("createfile({note.txt},{Grüße},{false})"), "");  // a bare name: the start folder
    f.Call("createfile({note.txt},{two},{false})");
    // The UTF-8 argument is stored as single ANSI bytes, and the second call appended because its
    // flag was false. The literal is split before "e" because that letter would otherwise be read
    // as part of the hex escape.
    EXPECT_EQ(ReadFileBytes(file), "Gr\xFC\xDF" "e\r\ntwo\r\n");
    // A true flag drops both earlier lines; its letter case does not matter.
    f.Call("createfile({note.txt},{new},{TRUE})");
    EXPECT_EQ(ReadFileBytes(file), "new\r\n");
    // Arguments starting with ":" name variables, the flag included; missing folders are made.
    f.s.ev->RegisterVar("ow", 'c', "true");
    f.s.ev->RegisterVar("target", 'c', f.Path("deep/er/out.txt"));
    f.Call("createfile(:target,{x},:ow)");
    f.Call("createfile(:target,{y},:ow)");
    // Only "y" is left: the flag read from the variable made the second call replace the "x" line.
    EXPECT_EQ(ReadFileBytes(f.Path("deep/er/out.txt")), "y\r\n");
    EXPECT_TRUE(f.Silent());
}

TEST(FileFunctions, CreateFileLeavesAFileAnotherHolderKeeps) {
    FileSession f;
    const std::string file = f.Path("held.txt");
    WriteFileBytes(file, "kept\r\n");
    const int fd = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // A flock lock belongs to the open file description and not to the process, so this one
    // process can act as the other holder. Closing the descriptor below releases it.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    f.Call("createfile(" + Braced(file) + ",{more},{false})");
    ::close(fd);
    EXPECT_EQ(ReadFileBytes(file), "kept\r\n");
    EXPECT_TRUE(f.Reported("Error in CreateFile : " + file + " File is being accessed by some other process."));
}

TEST(FileFunctions, DriveLetterPathsFailWithTheRoutinesPrefix) {
    // The cases vary the form of the path (upper and lower case, with and without a backslash
    // after the colon) and pin each routine's own prefix, as these do not follow one pattern.
    const struct {
        std::string expr, prefix;
    } cases[] = {
        {"createfile({C:\\data\\a.txt},{x},{false})", "Error in CreateFile : "},
        {"removefile({c:\\a.txt})", "Error in RemoveFile : "},
        {"clonefile({a.txt},{D:\\b.txt},{false})", "Error in CloneFile : "},
        {"xcopyfile({C:a.txt},{b.txt},{false})", "Error in XCopy : "},
        {"xcopydir({C:\\in},{out})", "XCopyDir Error : "},
        {"deletedir({C:\\old})", "DeleteDir Error : "},
        {"getcsvheader({C:\\a.csv})", "GetCsvHeader Error : "},
        {"convertfile({C:\\a.csv},{b.txt},{t})", "ConvertFile Error : "},
        {"convertexceltocsvfile({C:\\in},{a.xlsx},{out},{a.csv})", "ConvertExcelToCSVFile Error : "},
    };
    for (const auto& c : cases) {
        // A fresh folder and trace for each case, so no case can pass on another's message.
        FileSession f;
        EXPECT_EQ(f.Call(c.expr), "") << c.expr;
        EXPECT_TRUE(f.Reported(c.prefix + "drive-letter paths are not supported on this platform")) << c.expr;
    }
    FileSession f;
    // clonedir hands its failure back as the value, marked "ERR:", where the routines above answer
    // an empty text and report to the trace and log.
    EXPECT_EQ(f.Call("clonedir({C:\\in},{out})"), "ERR:drive-letter paths are not supported on this platform");
}

TEST(FileFunctions, RemoveFileDeletesAndLeavesAMissingFileAlone) {
    FileSession f;
    WriteFileBytes(f.Path("gone.txt"), "x");
    f.Call("removefile(" + Braced(f.Path("gone.txt")) + ")");
    EXPECT_FALSE(FileExists(f.Path("gone.txt")));
    // The same call again, now on a file that is no longer there.
    f.Call("removefile(" + Braced(f.Path("gone.txt")) + ")");
    f.Call("removefile(" + Braced(f.Path("app")) + ")");  // a folder is no file
    EXPECT_TRUE(f.Silent());
    EXPECT_TRUE(DirectoryExists(f.Path("app")));
}

TEST(FileFunctions, CloneFileCopiesKeepsOrReplaces) {
    FileSession f;
    const std::string src = f.Path("src.bin"), dst = f.Path("out/dst.bin");
    // The length is given because the text holds a zero byte, where a plain literal would end. All
    // 5 bytes must arrive, so the copy may neither stop at the zero nor change line ends.
    WriteFileBytes(src, std::string("a\0b\r\n", 5));
    f.Call("clonefile(" + Braced(src) + "," + Braced(dst) + ",{false})");
    EXPECT_EQ(ReadFileBytes(dst), std::string("a\0b\r\n", 5));
    WriteFileBytes(dst, "old");
    // The flag works the other way round from createfile and xcopyfile: true here keeps an
    // existing target and reports it.
    f.Call("clonefile(" + Braced(src) + "," + Braced(dst) + ",{True})");
    EXPECT_EQ(ReadFileBytes(dst), "old");
    EXPECT_TRUE(f.Reported("Error in CloneFile : File exists"));
    // A word other than true counts as false, so this call replaces the target.
    f.Call("clonefile(" + Braced(src) + "," + Braced(dst) + ",{keep})");
    EXPECT_EQ(ReadFileBytes(dst), std::string("a\0b\r\n", 5));
    EXPECT_TRUE(f.Silent());

    f.Call("clonefile(" + Braced(f.Path("none")) + "," + Braced(dst) + ",{})");
    EXPECT_TRUE(f.Reported("Error in CloneFile : Source file :" + f.Path("none") + " deos not exits"));
    // A target of 256 characters is refused and nothing is copied.
    const std::string longTarget = f.Path("l/") + std::string(256 - f.Path("l/").size(), 'n');
    ASSERT_EQ(longTarget.size(), 256u);
    f.Call("clonefile(" + Braced(src) + "," + Braced(longTarget) + ",{})");
    EXPECT_FALSE(FileExists(longTarget));
    EXPECT_TRUE(f.Reported(
        "Error in CloneFile : The file name (filepath+filename) is larger than is supported by the file "
        "system.It should have lesss than 255 characters."));
}

TEST(FileFunctions, CloneDirCopiesTheFilesIntoAMadeFolder) {
    FileSession f;
    platform::ForceDirectories(f.Path("in/sub"));
    WriteFileBytes(f.Path("in/a.txt"), "a");
    WriteFileBytes(f.Path("in/sub/b.txt"), "b");
    // Backslashes serve as separators and may end a path, and both missing levels of the target, x
    // and y, are made.
    EXPECT_EQ(f.Call("clonedir(" + Braced(f.Path("in\\")) + "," + Braced(f.Path("x\\y\\")) + ")"), "");
    EXPECT_EQ(ReadFileBytes(f.Path("x/y/a.txt")), "a");
    // Only the files directly in the source are copied; its subfolders are left out.
    EXPECT_FALSE(DirectoryExists(f.Path("x/y/sub")));
    EXPECT_TRUE(FileExists(f.Path("in/a.txt")));
    EXPECT_EQ(f.Call("clonedir(" + Braced(f.Path("none")) + ",{x})"), "ERR:Source directory does not found.");
}

TEST(FileFunctions, XCopyMovesAndReplacesOnlyWhenAsked) {
    FileSession f;
    const std::string a = f.Path("a.txt"), b = f.Path("to/b.txt");
    WriteFileBytes(a, "one");
    // The target does not exist yet, so the move needs no true flag, and the folder "to" is made
    // on the way.
    f.Call("xcopyfile(" + Braced(a) + "," + Braced(b) + ",{})");
    EXPECT_FALSE(FileExists(a));
    EXPECT_EQ(ReadFileBytes(b), "one");
    // Without replacing, an existing target stays, the source too, and nothing is reported.
    WriteFileBytes(a, "two");
    f.Call("xcopyfile(" + Braced(a) + "," + Braced(b) + ",{FALSE})");
    EXPECT_EQ(ReadFileBytes(a), "two");
    EXPECT_EQ(ReadFileBytes(b), "one");
    EXPECT_TRUE(f.Silent());
    f.Call("xcopyfile(" + Braced(a) + "," + Braced(b) + ",{true})");
    EXPECT_FALSE(FileExists(a));
    EXPECT_EQ(ReadFileBytes(b), "two");
    // The call before moved the source away, so repeating it fails on the missing source even
    // though replacing is allowed.
    f.Call("xcopyfile(" + Braced(a) + "," + Braced(b) + ",{true})");
    EXPECT_TRUE(f.Reported("Error in XCopy : Source file (" + a + ") does not exists."));
}

TEST(FileFunctions, XCopyDirMovesEveryEntryAndGoesOnAfterAFailure) {
    FileSession f;
    // By name, "full" stands between a.txt and z.txt, so in either name order some entry still
    // comes after the one that fails. The folder "sub" is empty and has to move too.
    platform::ForceDirectories(f.Path("in/full/deep"));
    platform::ForceDirectories(f.Path("in/sub"));
    WriteFileBytes(f.Path("in/a.txt"), "a");
    WriteFileBytes(f.Path("in/full/deep/d.txt"), "d");
    WriteFileBytes(f.Path("in/z.txt"), "z");
    // A folder of the same name that holds something cannot be replaced.
    platform::ForceDirectories(f.Path("out/full/other"));
    f.Call("xcopydir(" + Braced(f.Path("in")) + "," + Braced(f.Path("out")) + ")");
    EXPECT_EQ(ReadFileBytes(f.Path("out/a.txt")), "a");
    EXPECT_EQ(ReadFileBytes(f.Path("out/z.txt")), "z");
    EXPECT_TRUE(DirectoryExists(f.Path("out/sub")));
    // The folder that could not be moved keeps its contents in the source.
    EXPECT_TRUE(FileExists(f.Path("in/full/deep/d.txt")));
    // The routine joins folder and entry with a backslash in its messages, so the expected text
    // must do the same although the paths on disk use slashes.
    const std::string in = f.Path("in") + "\\", out = f.Path("out") + "\\";
    EXPECT_TRUE(f.s.Traced(in + "full file is not Moved to " + out + "full"));
    EXPECT_TRUE(f.Reported("XCopyDir Error : Directory not empty"));
    // Everything that could be moved has left the source; only the failed folder remains.
    EXPECT_EQ(platform::ListEntries(f.Path("in")), std::vector<std::string>{"full"});

    f.Call("xcopydir(" + Braced(f.Path("none")) + "," + Braced(f.Path("out")) + ")");
    EXPECT_TRUE(f.s.Traced(f.Path("none") + " file is not Moved to " + f.Path("out")));
    EXPECT_TRUE(f.Reported("XCopyDir Error : SourceDir (" + f.Path("none") + ") does not exist."));
    // The source still exists here because "full" stayed behind, so it is the empty target that
    // gets reported.
    f.Call("xcopydir(" + Braced(f.Path("in")) + ",{})");
    EXPECT_TRUE(f.Reported("XCopyDir Error : TargetDir () does not exist."));
}

TEST(FileFunctions, DeleteDirRemovesTheWholeTree) {
    FileSession f;
    platform::ForceDirectories(f.Path("old/a/b"));
    WriteFileBytes(f.Path("old/a/b/c.txt"), "c");
    platform::ForceDirectories(f.Path("empty"));
    // A trailing backslash on the folder is accepted.
    f.Call("deletedir(" + Braced(f.Path("old") + "\\") + ")");
    f.Call("deletedir(" + Braced(f.Path("empty")) + ")");
    // A folder that does not exist is no failure: the silence checked below is that of this last
    // call.
    f.Call("deletedir(" + Braced(f.Path("never")) + ")");
    EXPECT_FALSE(DirectoryExists(f.Path("old")));
    EXPECT_FALSE(DirectoryExists(f.Path("empty")));
    EXPECT_TRUE(f.Silent());
}

TEST(FileFunctions, GetCsvHeaderAnswersTheFirstLineDecoded) {
    // Each case pairs a file's bytes with the header expected as UTF-8. They cover the three line
    // ends, marks for UTF-8 and UTF-16, which must not show up in the header, and a last line
    // without an end. The UTF-16 text needs its length of 12 because every second byte after the
    // mark is zero.
    const struct {
        std::string bytes, header;
    } cases[] = {
        {"id,name\r\n1,a\r\n", "id,name"},
        {"\xEF\xBB\xBFnäme,x\nrest", "näme,x"},
        {"cr only\rnext", "cr only"},
        {"n\xE4me\r\n", "näme"},  // no mark and no valid UTF-8: the ANSI code page
        {std::string("\xFF\xFEh\0i\0\r\0\n\0x\0", 12), "hi"},
        {"no line end", "no line end"},
        {"", ""},
    };
    for (const auto& c : cases) {
        FileSession f;
        WriteFileBytes(f.Path("h.csv"), c.bytes);
        EXPECT_EQ(f.Call("getcsvheader(" + Braced(f.Path("h.csv")) + ")"), c.header) << c.bytes;
        // An empty file is valid and answers an empty header without any report.
        EXPECT_TRUE(f.Silent());
    }
    FileSession f;
    EXPECT_EQ(f.Call("getcsvheader(" + Braced(f.Path("none.csv")) + ")"), "");
    // A missing file answers the same empty text as an empty one, so only the two lines, one
    // traced and one logged, tell them apart.
    EXPECT_EQ(f.Lines().size(), 2u);
}

TEST(FileFunctions, ConvertFileChoosesByTheExtensions) {
    FileSession f;
    WriteFileBytes(f.Path("a.CSV"), "x,y\r\n");
    // The extension is matched without regard to case, and CSV to .txt is a plain copy of the
    // bytes.
    f.Call("convertfile(" + Braced(f.Path("a.CSV")) + "," + Braced(f.Path("a.txt")) + ",{f})");
    EXPECT_EQ(ReadFileBytes(f.Path("a.txt")), "x,y\r\n");
    WriteFileBytes(f.Path("a.doc"), "doc");
    // A pair of extensions without a conversion is passed over: no target is made and nothing is
    // reported.
    f.Call("convertfile(" + Braced(f.Path("a.doc")) + "," + Braced(f.Path("b.csv")) + ",{f})");
    EXPECT_FALSE(FileExists(f.Path("b.csv")));
    EXPECT_TRUE(f.Silent());
    // An existing target is converted again only with the flag.
    WriteFileBytes(f.Path("a.txt"), "old");
    f.Call("convertfile(" + Braced(f.Path("a.CSV")) + "," + Braced(f.Path("a.txt")) + ",{no})");
    // The whole list is compared, so this is a single note without the log prefix, not a failure.
    EXPECT_EQ(f.Lines(), std::vector<std::string>{"File " + f.Path("a.txt") + " found."});
    EXPECT_EQ(ReadFileBytes(f.Path("a.txt")), "old");
    // A single "T" is enough for a true flag here.
    f.Call("convertfile(" + Braced(f.Path("a.CSV")) + "," + Braced(f.Path("a.txt")) + ",{T})");
    EXPECT_EQ(ReadFileBytes(f.Path("a.txt")), "x,y\r\n");

    // None of the named files exists, yet the messages are about the arguments: these checks come
    // before the files are looked for. A source of one blank counts as empty.
    const struct {
        std::string source, target, failure;
    } failures[] = {
        {" ", "b.csv", "SourceFile/TargetFile can not be left empty"},
        {"a.csv", "", "SourceFile/TargetFile can not be left empty"},
        {"noext", "b.csv", "SourceFile should be given with extension"},
        {"a.csv", "noext", "TargetFile should be given with extension"},
    };
    for (const auto& c : failures) {
        f.Call("convertfile(" + Braced(c.source) + "," + Braced(c.target) + ",{t})");
        EXPECT_TRUE(f.Reported("ConvertFile Error : " + c.failure)) << c.failure;
    }
}

// A workbook of two sheets whose cells need quoting, numbers and letters outside ASCII.
void WriteBook(const std::string& path) {
    // Rows and columns count from 0, and the number AddSheet returns selects the sheet to write
    // to.
    platform::TWorkbookWriter w(path);
    const int s = w.AddSheet("Items");
    w.WriteText(s, 0, 0, "name");
    w.WriteText(s, 0, 1, "qty");
    w.WriteText(s, 0, 2, "note");
    w.WriteText(s, 1, 0, "Bolt, large");
    w.WriteNumber(s, 1, 1, 2.5);
    w.WriteText(s, 1, 2, "say \"hi\"");
    w.WriteText(s, 2, 0, "Grüße");
    w.WriteNumber(s, 2, 1, 10);
    w.WriteText(s, 2, 2, "two\nlines");
    // This row fills only its first cell, so the CSV line has to be padded to the width of the
    // others: "007,,".
    w.WriteText(s, 3, 0, "007");
    // Text on the second sheet must not reach the CSV, as only the first sheet is converted.
    w.WriteText(w.AddSheet("Other"), 0, 0, "not converted");
    w.Close();
}

TEST(FileFunctions, WorkbookToCsvAndBackKeepsTheCells) {
    FileSession f;
    platform::ForceDirectories(f.Path("in"));
    platform::ForceDirectories(f.Path("out"));
    WriteBook(f.Path("in/book.xlsx"));
    // The target folder without its trailing delimiter still takes the file.
    f.Call("convertexceltocsvfile(" + Braced(f.Path("in")) + ",{book.xlsx}," + Braced(f.Path("out")) +
           ",{book.csv})");
    // The streamed message is evaluated only when the assertion fails, so front() is not called on
    // an empty list.
    ASSERT_TRUE(f.Silent()) << f.Lines().front();
    // Only cells holding a comma, a quote or a line break are quoted, and inner quotes are
    // doubled. Records end in CR LF, while the break inside a cell stays a bare LF.
    EXPECT_EQ(ReadFileBytes(f.Path("out/book.csv")),
              "name,qty,note\r\n"
              "\"Bolt, large\",2.5,\"say \"\"hi\"\"\"\r\n"
              "Gr\xFC\xDF" "e,10,\"two\nlines\"\r\n"
              "007,,\r\n");

    f.Call("convertfile(" + Braced(f.Path("out/book.csv")) + "," + Braced(f.Path("back.xlsx")) + ",{})");
    ASSERT_TRUE(f.Silent()) << f.Lines().front();
    platform::TWorkbookReader before(f.Path("in/book.xlsx")), after(f.Path("back.xlsx"));
    // The new sheet takes its name from the CSV file without the extension, which is why the two
    // workbooks are read under different sheet names below.
    EXPECT_EQ(after.SheetNames(), std::vector<std::string>{"book"});
    EXPECT_EQ(after.ReadCells("book").Rows, before.ReadCells("Items").Rows);
    // Numbers are numbers again; "007" stays text.
    f.Call("convertfile(" + Braced(f.Path("back.xlsx")) + "," + Braced(f.Path("again.csv")) + ",{})");
    EXPECT_EQ(ReadFileBytes(f.Path("again.csv")), ReadFileBytes(f.Path("out/book.csv")));
}

TEST(FileFunctions, ConversionFailuresAreReportedWithTheirPrefix) {
    FileSession f;
    // The second record opens a quote that is never closed; records count from 1, hence "record 2"
    // in the message.
    WriteFileBytes(f.Path("bad.csv"), "a,b\r\n\"open");
    // The prefix expected below is that of the conversion chosen by the extensions, not the
    // "ConvertFile Error : " of the argument checks.
    f.Call("convertfile(" + Braced(f.Path("bad.csv")) + "," + Braced(f.Path("bad.xlsx")) + ",{})");
    EXPECT_TRUE(f.Reported("ConvertCSVToExcelFile Error : Invalid CSV text in record 2: error parsing data "
                           "while strict checking enabled"));
    // A failed conversion leaves no target behind.
    EXPECT_FALSE(FileExists(f.Path("bad.xlsx")));
    // The extension picks the workbook conversion, and the content then turns out not to be one.
    WriteFileBytes(f.Path("not.xlsx"), "plain text");
    f.Call("convertfile(" + Braced(f.Path("not.xlsx")) + "," + Braced(f.Path("not.csv")) + ",{})");
    EXPECT_TRUE(f.Reported("ConvertExcelToCSVFile Error : '" + f.Path("not.xlsx") +
                           "' is not a workbook that can be read"));
    // Without the spreadsheet converter there is no .xls file.
    WriteFileBytes(f.Path("ok.csv"), "a\r\n");
    // A path that cannot be started stands for a missing converter, so the case runs the same
    // whether or not one is installed.
    f.s.ev->SpreadsheetConverter = "/nonexistent/converter";
    f.Call("convertfile(" + Braced(f.Path("ok.csv")) + "," + Braced(f.Path("ok.xls")) + ",{})");
    EXPECT_TRUE(f.Reported(
        "ConvertCSVToExcelFile Error : LibreOffice is not installed or cannot be started (Unable to start "
        "/nonexistent/converter: No such file or directory)"));
    EXPECT_FALSE(FileExists(f.Path("ok.xls")));
}

}  // namespace
