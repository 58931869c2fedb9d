// The file, folder and spreadsheet functions: files written, copied, moved and deleted, folders copied,
// moved and deleted, the header line of a CSV file, and conversions between CSV, text and workbook files.
// A handled failure goes to the trace and the error log with the routine's prefix, and the formula goes on.
#include "formula/UParse.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "foundation/uDoDebug.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/CodePage.h"
#include "platform/Csv.h"
#include "platform/DocumentConverter.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Streams.h"
#include "platform/Strings.h"
#include "platform/TempFolder.h"
#include "platform/Workbook.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

// A failure that the routine reports with its prefix.
class EFileFunction : public Exception {
    using Exception::Exception;
};

// Leaves the routine's work at once: in the routines that report, the surrounding catch turns the
// message into a prefixed report. It never returns, so code after a check may rely on what was
// checked.
[[noreturn]] void Fail(const std::string& message) {
    throw EFileFunction(message);
}

// The system's message for an error code; a call that failed without setting one counts as an I/O error.
std::string SystemMessage(int code) {
    return std::strerror(code ? code : EIO);
}

// Paths on a drive ("C:\data", "d:x.txt") have no meaning on this file system.
void CheckNoDrive(const std::string& path) {
    // The cast matters because isalpha is undefined for negative char values, which bytes above
    // 0x7F can be. Only a single letter before the colon counts: "C:" is refused, "ab:c" passes.
    if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':')
        Fail("drive-letter paths are not supported on this platform");
}

// Creates the missing folder of a file name with its parents (none for a bare name).
void MakeFolderOf(const std::string& file) {
    // The folder part is empty for a bare name such as "x.txt", and there is then nothing to
    // create.
    const std::string folder = ExtractFilePath(file);
    if (folder.empty() || DirectoryExists(folder)) return;
    // Cleared first so that an old code from an earlier call is not reported as the reason for
    // this failure.
    errno = 0;
    if (!ForceDirectories(folder)) throw EInOutError(SystemMessage(errno));
}

// Makes "a\" and "a" the same folder name. Only one delimiter goes, so "a\\" keeps its first one,
// and an empty path comes back unchanged.
std::string DropOneTrailingDelimiter(const std::string& path) {
    return !path.empty() && IsPathDelimiter(path.back()) ? path.substr(0, path.size() - 1) : path;
}

// Lets a name be appended directly: "a" becomes "a\", while a folder that already ends in a
// delimiter is not given a second one.
std::string WithTrailingDelimiter(const std::string& folder) {
    return !folder.empty() && IsPathDelimiter(folder.back()) ? folder : folder + "\\";
}

// Compared with the size of the whole path in bytes, folder included. The checks use ">", so a
// path of exactly 255 bytes still passes.
constexpr size_t kMaxPathLength = 255;

// The first line of a file's bytes, with its byte-order mark: the bytes up to the first CR or LF (in
// UTF-16 a CR or LF code unit). Reads no more of the file than it needs.
std::string FirstLineBytes(const std::string& path) {
    // Opened without denying others access, so a file that another program has open for writing
    // can still be read where the system allows it.
    TFileStream in(path, fmOpenRead | fmShareDenyNone);
    std::string bytes;
    char buffer[65536];
    // How many bytes earlier rounds have already searched. Each round looks only at what the last
    // read added, so a long first line is not scanned again from its start.
    size_t searched = 0;
    for (;;) {
        const std::int64_t n = in.Read(buffer, sizeof buffer);
        bytes.append(buffer, static_cast<size_t>(n > 0 ? n : 0));
        // Tested in every round because the mark is complete only once two bytes have arrived, and
        // a first read may deliver fewer.
        const bool le = bytes.starts_with("\xFF\xFE"), be = bytes.starts_with("\xFE\xFF");
        if (le || be) {
            // Starts after the two-byte mark and steps by whole code units. Rounding down to an
            // even place picks up a unit split between two reads: with 5 bytes searched, the unit
            // at 4 had only one byte, so the next round begins at 4 again.
            for (size_t i = std::max<size_t>(2, searched & ~size_t{1}); i + 1 < bytes.size(); i += 2) {
                const char lo = le ? bytes[i] : bytes[i + 1], hi = le ? bytes[i + 1] : bytes[i];
                // Both halves are compared because a byte 0x0D or 0x0A can also be half of another
                // character; U+0A05, for instance, has 0x0A as its high byte and is no line end.
                if (hi == 0 && (lo == '\r' || lo == '\n')) return bytes.substr(0, i);
            }
        } else if (const size_t end = bytes.find_first_of("\r\n", searched); end != std::string::npos) {
            return bytes.substr(0, end);
        }
        searched = bytes.size();
        // At the end of the file without a line break the whole content is the first line; an
        // empty file gives an empty text.
        if (n <= 0) return bytes;
    }
}

// A text that reads back as the same number is written as one; every other text stays text.
bool IsPlainNumber(const std::string& text, const TFormatSettings& fs, double& value) {
    // Writing the value back protects codes whose form matters: "007" would come back as "7" and
    // "1.50" as "1.5", so both stay text, while "12" becomes a number.
    return !text.empty() && TryStrToFloat(text, value, fs) && FloatToStr(value, fs) == text;
}

// A sheet name from a file name: Excel names the sheet of an opened CSV file after the file.
std::string SheetNameOf(const std::string& file) {
    std::string name = ChangeFileExt(ExtractFileName(file), "");
    // Excel allows at most 31 characters in a sheet name. The cut comes before the checks below,
    // since it can leave an apostrophe at the end, which Excel refuses there.
    if (name.size() > 31) name.resize(31);
    // The test for an empty name must stay first: front() and back() need at least one character.
    if (name.empty() || name.find_first_of("[]:*?/\\") != std::string::npos || name.front() == '\'' ||
        name.back() == '\'')
        return "Sheet1";
    return name;
}

// A handled failure: a trace line and an error-log line, each the routine's prefix and the message.
void Report(TGeneralFunctions& g, const std::string& prefix, const std::string& message) {
    // Without a debug object the failure is dropped silently. The trace callback is optional on
    // its own, and only the log line carries the session's log text in front.
    if (!g.DoDebug) return;
    if (g.DoDebug->Msg) g.DoDebug->Msg(prefix + message);
    g.DoDebug->Log(g.Qop_logstr + prefix + message);
}

}  // namespace

// Writes one line of text to a file, p1 being the name, p2 the text and p3 the overwrite flag.
// Anything but "true" in p3, in any case, appends to an existing file.
void TEVAL::CreateFile(const std::string& p1, const std::string& p2, const std::string& p3) {
    try {
        std::string file = ResolveVarArg(p1);
        const std::string text = ResolveVarArg(p2);
        const bool overwrite = SameText(ResolveVarArg(p3), "true");
        CheckNoDrive(file);
        // A bare file name is placed in the start folder. This has to come before the folder is
        // created and the file looked up, as both work on the full name.
        if (ExtractFilePath(file).empty()) file = IncludeTrailingPathDelimiter(gf().StartPath) + file;
        MakeFolderOf(file);
        if (FileExists(file) && gf().IsFileInUse(file))
            Fail(file + " File is being accessed by some other process.");
        const bool append = FileExists(file) && !overwrite;
        // Opening for writing keeps the content, so the position must then be moved to the end or
        // the new line would overwrite the beginning. Creating starts with an empty file.
        TFileStream out(file, append ? fmOpenWrite : fmCreate);
        if (append) out.Seek(0, soEnd);
        // The line is stored in the ANSI code page, not in UTF-8, and ends in CR LF; an empty text
        // therefore still adds an empty line.
        const std::string line = Utf8ToAnsi(text) + "\r\n";
        out.Write(line.data(), static_cast<std::int64_t>(line.size()));
    } catch (const std::exception& e) {
        Report(gf(), "Error in CreateFile : ", e.what());
    }
}

void TEVAL::RemoveFile(const std::string& fileName) {
    static const std::string prefix = "Error in RemoveFile : ";
    try {
        const std::string file = ResolveVarArg(fileName);
        CheckNoDrive(file);
        // A file that is already gone counts as done and leaves no report.
        if (!FileExists(file)) return;
        errno = 0;
        if (platform::DeleteFile(file)) return;
        // Saved at once, because building the message and writing the log may themselves change
        // errno.
        const int code = errno;
        const std::string message = SystemMessage(code);
        // The log line is written for every failed deletion, before the second attempt. The trace
        // line follows only when no second attempt is made.
        if (gf().DoDebug) gf().DoDebug->Log(gf().Qop_logstr + prefix + message);
        // Access denied: the file is deleted once more with its read-only state cleared.
        if (code == EACCES || code == EPERM)
            gf().DeleteReadOnlyFile(file);
        else
            Trace(prefix + message);
    } catch (const std::exception& e) {
        Report(gf(), prefix, e.what());
    }
}

// Copies one file, creating the target's folder when it is missing. With p3 "true" an existing
// target is kept and reported as a failure; with any other value it is replaced.
void TEVAL::CloneFile(const std::string& p1, const std::string& p2, const std::string& p3) {
    try {
        const std::string source = ResolveVarArg(p1), target = ResolveVarArg(p2);
        const bool keep = SameText(ResolveVarArg(p3), "true");
        CheckNoDrive(source);
        CheckNoDrive(target);
        if (!FileExists(source)) Fail("Source file :" + source + " deos not exits");
        MakeFolderOf(target);
        if (target.size() > kMaxPathLength)
            Fail("The file name (filepath+filename) is larger than is supported by the file system.It should "
                 "have lesss than 255 characters.");
        if (keep && FileExists(target)) Fail(SystemMessage(EEXIST));
        errno = 0;
        if (!platform::CopyFile(source, target, !keep)) Fail(SystemMessage(errno));
    } catch (const std::exception& e) {
        Report(gf(), "Error in CloneFile : ", e.what());
    }
}

// Copies a folder's content into the target folder, which is created with its parents if missing.
// Callers must be ready for exceptions, both from the checks here and from the copying.
void TEVAL::CloneDir(const std::string& sourceIn, const std::string& targetIn) {
    const std::string source = DropOneTrailingDelimiter(ResolveVarArg(sourceIn));
    const std::string target = DropOneTrailingDelimiter(ResolveVarArg(targetIn));
    // This routine has no prefix of its own: its failures reach the caller.
    CheckNoDrive(source);
    CheckNoDrive(target);
    if (!DirectoryExists(source)) throw Exception("Source directory does not found.");
    errno = 0;
    if (!DirectoryExists(target) && !ForceDirectories(target)) throw EInOutError(SystemMessage(errno));
    TQoProvider::CopyFiles(source, target);
}

// Moves the file in spite of the name: after success the source is gone. The flag runs opposite to
// the one in CloneFile, as only "false" keeps an existing target.
void TEVAL::XCopy(const std::string& p1, const std::string& p2, const std::string& p3) {
    static const std::string prefix = "Error in XCopy : ";
    const std::string source = ResolveVarArg(p1), target = ResolveVarArg(p2);
    const bool replace = !SameText(ResolveVarArg(p3), "false");
    try {
        CheckNoDrive(source);
        CheckNoDrive(target);
    } catch (const std::exception& e) {
        Report(gf(), prefix, e.what());
        return;
    }
    // Stands outside both try blocks, so a folder that cannot be created raises EInOutError to the
    // caller instead of being reported.
    MakeFolderOf(target);
    try {
        if (!FileExists(source)) Fail("Source file (" + source + ") does not exists.");
        // Without replacing, an existing target stays and the move is not reported.
        const TMoveResult moved = replace ? MoveFileReplace(source, target) : platform::MoveFile(source, target);
        if (moved.Result == TMoveResult::Failed) Fail(moved.Message);
    } catch (const std::exception& e) {
        Report(gf(), prefix, e.what());
    }
}

// Moves the entries of one folder into another, replacing those of the same name. Failures in the
// preparation end the routine, while a failure of one entry is reported and the next entry is
// tried. The source folder itself is not removed here.
void TEVAL::XCopyDir(const std::string& sourceIn, const std::string& targetIn) {
    static const std::string prefix = "XCopyDir Error : ";
    std::string source = ResolveVarArg(sourceIn), target = ResolveVarArg(targetIn);
    // Captures both paths by reference, so it shows them as they stand when it is called: bare
    // during the checks, where the name is empty, and with their delimiter during the moves.
    const auto report = [&](const std::string& name, const std::string& message) {
        Trace(source + name + " file is not Moved to " + target + name);
        Report(gf(), prefix, message);
    };
    try {
        CheckNoDrive(source);
        CheckNoDrive(target);
        if (source.empty() || !DirectoryExists(source)) Fail("SourceDir (" + source + ") does not exist.");
        if (target.empty()) Fail("TargetDir (" + target + ") does not exist.");
        errno = 0;
        if (!DirectoryExists(target) && !ForceDirectories(target)) Fail(SystemMessage(errno));
    } catch (const std::exception& e) {
        report("", e.what());
        return;
    }
    // Needed before the loop, which joins folder and entry name without adding anything: "a" and
    // "x.txt" must give "a\x.txt".
    source = WithTrailingDelimiter(source);
    target = WithTrailingDelimiter(target);
    for (const std::string& name : ListEntries(source)) {
        try {
            // Checked for each entry, since the length depends on its name: a target of 250 bytes
            // with its delimiter takes names of up to 5 bytes.
            if ((target + name).size() > kMaxPathLength)
                Fail("The file name (filepath+filename) is larger than is supported by the file system.It "
                     "should have less than 255 characters.");
            const TMoveResult moved = MoveFileReplace(source + name, target + name);
            if (!moved) Fail(moved.Message);
        } catch (const std::exception& e) {
            report(name, e.what());
        }
    }
}

// Deletes a folder whether or not it has content; one that does not exist is no failure. The
// result of either removal is checked in the same place.
void TEVAL::DeleteDir(const std::string& folderIn) {
    try {
        const std::string folder = DropOneTrailingDelimiter(ResolveVarArg(folderIn));
        CheckNoDrive(folder);
        if (!DirectoryExists(folder)) return;
        errno = 0;
        // A folder with content goes with everything in it, sub-folders included.
        const bool removed = gf().IsDirectoryEmpty(folder) ? RemoveDir(folder) : RemoveTree(folder);
        if (!removed) Fail(SystemMessage(errno));
    } catch (const std::exception& e) {
        Report(gf(), "DeleteDir Error : ", e.what());
    }
}

std::string TEVAL::GetCsvHeader(const std::string& fileName) {
    try {
        // The name is used as given here, without the ResolveVarArg step that the copying and
        // deleting routines apply. A failure is reported and answered with an empty text.
        CheckNoDrive(fileName);
        return DecodeText(FirstLineBytes(fileName)).text;
    } catch (const std::exception& e) {
        Report(gf(), "GetCsvHeader Error : ", e.what());
        return {};
    }
}

// Chooses the conversion by the two file extensions alone, compared in lower case. A pair not
// listed below, such as ".xls" to ".xlsx", does nothing and reports nothing.
void TEVAL::ConvertFile(const std::string& p1, const std::string& p2, const std::string& p3) {
    try {
        const std::string source = Trim(p1), target = Trim(p2);
        if (source.empty() || target.empty()) Fail("SourceFile/TargetFile can not be left empty");
        CheckNoDrive(source);
        CheckNoDrive(target);
        const std::string from = LowerCase(ExtractFileExt(source)), to = LowerCase(ExtractFileExt(target));
        if (from.empty()) Fail("SourceFile should be given with extension");
        if (to.empty()) Fail("TargetFile should be given with extension");
        // An existing target is traced and then left alone, unless p3 is "true" or "t" in any
        // case. Without this early return the conversions below would go ahead on it.
        if (FileExists(target)) {
            Trace("File " + target + " found.");
            if (!SameText(p3, "true") && !SameText(p3, "t")) return;
        }
        // The workbook routine takes folder and name separately and joins them again. Both
        // spreadsheet routines catch their own failures, so those appear under their prefixes and
        // not under this one's.
        if ((from == ".xls" || from == ".xlsx") && to == ".csv")
            ConvertExcelToCSVFile(ExtractFilePath(source), ExtractFileName(source), ExtractFilePath(target),
                                  ExtractFileName(target));
        else if (from == ".csv" && (to == ".xls" || to == ".xlsx"))
            ConvertCSVToExcelFile(source, target, p3);
        else if ((from == ".csv" && to == ".txt") || (from == ".txt" && to == ".csv"))
            platform::CopyFile(source, target, true);
    } catch (const std::exception& e) {
        Report(gf(), "ConvertFile Error : ", e.what());
    }
}

void TEVAL::ConvertExcelToCSVFile(const std::string& p1, const std::string& p2, const std::string& p3,
                                  const std::string& p4) {
    try {
        const std::string source = WithTrailingDelimiter(p1) + p2, target = WithTrailingDelimiter(p3) + p4;
        CheckNoDrive(source);
        CheckNoDrive(target);
        TWorkbookReader book(NativePath(source), Fmt());
        // Only the active sheet is exported; other sheets of the workbook do not reach the CSV
        // file.
        const TSheetCells cells = book.ReadCells(book.ActiveSheet());
        std::string text;
        for (const auto& row : cells.Rows) {
            TCsvRecord fields;
            // A cell without a value becomes an empty field, which keeps the cells after it in
            // their columns.
            for (const TValue& v : row) fields.push_back(v.value_or(""));
            text += FormatCsvRecord(fields) + "\r\n";
        }
        // Written in one go after all rows are built, so a workbook that cannot be read leaves an
        // existing target untouched. The text goes out in the ANSI code page.
        WriteFileBytes(target, Utf8ToAnsi(text));
    } catch (const std::exception& e) {
        Report(gf(), "ConvertExcelToCSVFile Error : ", e.what());
    }
}

// Builds a workbook with one sheet from a CSV file. The third argument is not read: whether an
// existing target may be replaced is settled in ConvertFile before the call.
void TEVAL::ConvertCSVToExcelFile(const std::string& source, const std::string& target,
                                  const std::string& /*overwrite*/) {
    try {
        CheckNoDrive(source);
        CheckNoDrive(target);
        // The whole file is read and parsed before any workbook is started, so an unreadable
        // source fails without creating one.
        const std::vector<TCsvRecord> records = ParseCsv(DecodeText(ReadFileBytes(source)).text);
        const auto writeBook = [&](const std::string& path) {
            TWorkbookWriter book(NativePath(path));
            // Named after the CSV file and not after the path being written, so the temporary name
            // "book.xlsx" does not show up as the sheet's name.
            const int sheet = book.AddSheet(SheetNameOf(source));
            double number = 0;
            for (size_t r = 0; r < records.size(); ++r)
                for (size_t c = 0; c < records[r].size(); ++c) {
                    const std::string& v = records[r][c];
                    const int row = static_cast<int>(r), col = static_cast<int>(c);
                    // Numbers become number cells, other texts stay text, and an empty field
                    // writes no cell at all. Rows and columns count from 0, so the first field of
                    // the file goes to row 0, column 0.
                    if (IsPlainNumber(v, Fmt(), number))
                        book.WriteNumber(sheet, row, col, number);
                    else if (!v.empty())
                        book.WriteText(sheet, row, col, v);
                }
            // Finishes the workbook before the lambda returns, because the converter below opens
            // the same file.
            book.Close();
        };
        // Every extension except ".xls" is written directly in the workbook writer's own format;
        // only ".xls" takes the detour through a temporary workbook.
        if (LowerCase(ExtractFileExt(target)) != ".xls") {
            writeBook(target);
            return;
        }
        // The Excel 97-2003 form is made from the workbook by the document converter.
        TTempFolder work;
        writeBook(work / "book.xlsx");
        MakeFolderOf(target);
        ConvertDocument({SpreadsheetConverter, SpreadsheetConverterTimeout}, work / "book.xlsx",
                        "xls:MS Excel 97", target);
    } catch (const std::exception& e) {
        Report(gf(), "ConvertCSVToExcelFile Error : ", e.what());
    }
}
