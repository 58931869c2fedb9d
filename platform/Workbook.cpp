/*
 * Reads .xlsx and .xls workbooks into dense grids of optional text and writes new workbooks
 * through libxlsxwriter. The reader chooses by the file's first bytes: a package is parsed in this
 * process with libzip and pugixml, an .xls file by FreeXL in a forked child that sends its cells
 * back through a pipe. Both ways collect single cells and end in DenseCells, which crops them to
 * the used range; SheetToPacket turns such a grid into a data packet. The writer gathers sheets
 * and formats in memory, and Close is the step that writes the file.
 */
#include "platform/Workbook.h"

#include <freexl.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <pugixml.hpp>
#include <unordered_map>

#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"

namespace platform {

namespace {

// A sheet's used range is held dense; one beyond this many cells is refused rather than allocated.
constexpr size_t kMaxSheetCells = 8'000'000;
// A part of an .xlsx package larger than this when unpacked is refused.
constexpr zip_uint64_t kMaxPartBytes = 1ull << 30;

// One non-empty cell: row and column from 0.
struct TCell {
    uint32_t Row;
    uint32_t Col;
    std::string Text;
};

// Takes the bounds from the cells present, so empty rows and columns around them vanish: cells at
// (2,1) and (4,3) give 3 rows of 3 columns, the first cell at [0][0]. Positions without a cell
// stay unset. The texts are moved out of cells, so the caller must not use them again.
TSheetCells DenseCells(std::vector<TCell>& cells, const std::string& sheet) {
    TSheetCells out;
    if (cells.empty()) return out;
    uint32_t minRow = UINT32_MAX, maxRow = 0, minCol = UINT32_MAX, maxCol = 0;
    for (const auto& c : cells) {
        minRow = std::min(minRow, c.Row);
        maxRow = std::max(maxRow, c.Row);
        minCol = std::min(minCol, c.Col);
        maxCol = std::max(maxCol, c.Col);
    }
    const size_t rows = size_t{maxRow} - minRow + 1, cols = size_t{maxCol} - minCol + 1;
    // Checked before the grid is allocated, because two cells in opposite corners of a sheet span
    // 1048576 * 16384 positions however few lie between.
    if (rows * cols > kMaxSheetCells) throw EConvertError("Sheet '" + sheet + "' is too large to be read");
    out.Rows.assign(rows, std::vector<TValue>(cols));
    // When two cells share a position, the later one wins.
    for (auto& c : cells) out.Rows[c.Row - minRow][c.Col - minCol] = std::move(c.Text);
    return out;
}

// "2024-01-31", "2024-01-31 10:20:30", "2024-01-31T10:20:30", "10:20:30" (as written in packages and by
// the .xls library) into a date and time.
bool ParseIsoDateTime(const std::string& s, TDateTime& value) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    double sec = 0;
    // date stays 0 for a text that holds only a time, so the sum at the end is then the time
    // alone.
    TDateTime date = 0, time = 0;
    size_t timeAt = 0;
    if (s.size() >= 10 && s[4] == '-' && s[7] == '-') {
        if (std::sscanf(s.c_str(), "%4d-%2d-%2d", &y, &mo, &d) != 3 || !TryEncodeDate(y, mo, d, date))
            return false;
        if (s.size() == 10) {
            value = date;
            return true;
        }
        if (s[10] != ' ' && s[10] != 'T') return false;
        timeAt = 11;
    }
    if (std::sscanf(s.c_str() + timeAt, "%2d:%2d:%lf", &h, &mi, &sec) != 3) return false;
    const int whole = static_cast<int>(sec);
    // The seconds are split into whole seconds and milliseconds: 30.25 gives 30 and 250. 59.9996
    // rounds to 1000 ms, which the cap below makes 999 instead of carrying into the next minute.
    const int ms = static_cast<int>(std::lround((sec - whole) * 1000));
    if (!TryEncodeTime(h, mi, whole, std::min(ms, 999), time)) return false;
    value = date + time;
    return true;
}

// Succeeds only when the number fills the text after any leading blanks: "12x", "12 " and "inf"
// fail. from_chars ignores the locale, so the decimal point is '.' whatever settings the output
// uses. On failure v may already have been changed.
bool ParseDouble(const std::string& s, double& v) {
    const char* b = s.data();
    const char* e = b + s.size();
    while (b < e && *b == ' ') ++b;
    auto [p, ec] = std::from_chars(b, e, v);
    return ec == std::errc() && p == e && std::isfinite(v);
}

// ---- .xlsx ---------------------------------------------------------------------------------------

// Whether a number format shows a date or a time.
bool IsDateFormatCode(const std::string& code) {
    // Looks for the first y, m, d, h or s outside quotes, escapes and brackets: "dd/mm/yyyy" is
    // true at its first letter, while "General" and "0.00" run to the end and are false.
    bool inQuote = false;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (inQuote) {
            inQuote = c != '"';
            continue;
        }
        switch (c) {
            case '"':
                inQuote = true;
                break;
            // Each of these takes the next character with it (as a literal, a gap of its width or
            // a fill), so that one is skipped: the d in "0\d" is no day.
            case '\\':
            case '_':
            case '*':
                ++i;
                break;
            case '[': {  // colours and conditions are no date part; elapsed [h], [mm], [ss] are
                const size_t end = code.find(']', i);
                if (end == std::string::npos) return false;
                const std::string inner = LowerCase(code.substr(i + 1, end - i - 1));
                // Holds when inner is one letter repeated: "[hh]" returns true, while "[Red]" and
                // "[>=100]" are passed over as a whole.
                if (!inner.empty() && inner.find_first_not_of(inner[0]) == std::string::npos &&
                    (inner[0] == 'h' || inner[0] == 'm' || inner[0] == 's'))
                    return true;
                i = end;
                break;
            }
            case ';':
                return false;  // the first section decides
            default:
                switch (c | 0x20) {
                    case 'y':
                    case 'm':
                    case 'd':
                    case 'h':
                    case 's':
                        return true;
                }
        }
    }
    return false;
}

// Ids that a workbook may use without giving their format code. LoadBook asks here only about ids
// that have no entry in numFmts.
bool IsBuiltInDateFormat(int id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

// The text of a shared or inline string: its own text, or the runs of a rich text (phonetic runs left out).
std::string StringItemText(const pugi::xml_node& si) {
    // Runs are joined in document order with nothing between them, since the blanks between words
    // belong to the runs themselves.
    std::string s;
    for (const auto& n : si.children()) {
        if (std::strcmp(n.name(), "t") == 0)
            s += n.text().get();
        else if (std::strcmp(n.name(), "r") == 0)
            s += n.child("t").text().get();
    }
    return s;
}

// "AB12" into column and row from 0; false for anything else.
bool ParseCellRef(const char* ref, uint32_t& row, uint32_t& col) {
    // The letters are a base-26 number with digits 1 to 26: "AB12" gives c = 1 * 26 + 2 = 28 and r
    // = 12, hence column 27 and row 11. Testing the limits (column XFD = 16384, row 1048576) after
    // each digit keeps a long text from overflowing. row and col are written only on success.
    uint64_t c = 0, r = 0;
    const char* p = ref;
    for (; (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z'); ++p) {
        c = c * 26 + static_cast<uint64_t>((*p | 0x20) - 'a' + 1);
        if (c > 16384) return false;
    }
    if (p == ref || c == 0) return false;
    const char* digits = p;
    for (; *p >= '0' && *p <= '9'; ++p) {
        r = r * 10 + static_cast<uint64_t>(*p - '0');
        if (r > 1048576) return false;
    }
    if (p == digits || *p != 0 || r == 0) return false;
    row = static_cast<uint32_t>(r - 1);
    col = static_cast<uint32_t>(c - 1);
    return true;
}

// Keeps the zip archive open for its whole life. The constructor loads the sheet list, the shared
// strings and the styles once; ReadCells then parses one sheet's part per call. That order is
// needed because cells refer to strings and styles by index.
class TXlsxBook {
public:
    TXlsxBook(const std::string& path, const TFormatSettings& fs) : path_(path), fs_(fs) {
        int err = 0;
        zip_ = zip_open(path.c_str(), ZIP_RDONLY, &err);
        if (!zip_) throw EConvertError("'" + path + "' is not a workbook that can be read");
        // A constructor that throws does not get its destructor run, so this guard closes the
        // archive when LoadBook fails.
        ScopeExit discard([this] { zip_discard(zip_); });  // unless the book is read
        LoadBook();
        discard.Release();
    }
    ~TXlsxBook() { zip_discard(zip_); }

    const std::vector<std::pair<std::string, std::string>>& Sheets() const { return sheets_; }
    const std::string& ActiveSheet() const { return active_; }

    TSheetCells ReadCells(const std::string& name, const std::string& part) {
        pugi::xml_document doc;
        Parse(doc, part, true);
        std::vector<TCell> cells;
        // The "r" attributes are optional: a row without one follows the row before it, a cell
        // without one follows the cell before it. After a cell "C5", an unmarked cell goes to
        // column 3, which is D.
        uint32_t nextRow = 0;
        for (const auto& row : doc.document_element().child("sheetData").children("row")) {
            uint32_t r = nextRow;
            if (const auto a = row.attribute("r")) {
                const unsigned long long n = a.as_ullong();
                if (n == 0 || n > 1048576) Bad(part);
                r = static_cast<uint32_t>(n - 1);
            }
            nextRow = r + 1;
            uint32_t nextCol = 0;
            for (const auto& c : row.children("c")) {
                uint32_t cr = r, cc = nextCol;
                // A cell's own reference overrides the running position, its row included.
                if (const auto a = c.attribute("r"); a && !ParseCellRef(a.value(), cr, cc)) Bad(part);
                // Catches unmarked cells that run past the last column; ParseCellRef has already
                // limited the marked ones.
                if (cc > 16383) Bad(part);
                nextCol = cc + 1;
                std::optional<std::string> v = CellText(c);
                // Empty texts are dropped like missing cells, so blank cells that merely carry a
                // format do not widen the used range.
                if (v && !v->empty()) cells.push_back({cr, cc, std::move(*v)});
            }
        }
        return DenseCells(cells, name);
    }

private:
    [[noreturn]] void Bad(const std::string& part) const {
        throw EConvertError("'" + path_ + "' is not a workbook that can be read (" + part + ")");
    }

    // False means only that the part is absent, which lets Parse decide whether that matters. A
    // part that exists but cannot be read throws through Bad.
    bool ReadPart(const std::string& part, std::string& bytes) const {
        const zip_int64_t index = zip_name_locate(zip_, part.c_str(), ZIP_FL_NOCASE);
        if (index < 0) return false;
        zip_file_t* f = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0);
        if (!f) Bad(part);
        bytes.clear();
        char buf[65536];
        zip_int64_t n;
        while ((n = zip_fread(f, buf, sizeof buf)) > 0) {
            bytes.append(buf, static_cast<size_t>(n));
            // Counts the bytes as they are unpacked instead of relying on the size the archive
            // declares, so at most one buffer beyond the limit is held.
            if (bytes.size() > kMaxPartBytes) break;
        }
        // Closed before Bad can throw, as nothing else would close f.
        zip_fclose(f);
        if (n < 0 || bytes.size() > kMaxPartBytes) Bad(part);
        return true;
    }

    // Parses a part; a missing part is an empty document unless it is required.
    void Parse(pugi::xml_document& doc, const std::string& part, bool required) const {
        std::string bytes;
        if (!ReadPart(part, bytes)) {
            if (required) Bad(part);
            return;
        }
        // parse_ws_pcdata keeps texts made only of blanks, such as a rich-text run that is just
        // the space between two words; the default would drop them.
        if (!doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_ws_pcdata))
            Bad(part);
    }

    // Finds sheets in two steps: the relationships map an id to a worksheet part, and the workbook
    // part gives each sheet's name and id. The string and style tables come after that and are
    // filled in document order, since cells address them by position.
    void LoadBook() {
        pugi::xml_document book, rels, strings, styles;
        Parse(book, "xl/workbook.xml", true);
        Parse(rels, "xl/_rels/workbook.xml.rels", true);
        std::unordered_map<std::string, std::string> targets;
        for (const auto& r : rels.document_element().children("Relationship")) {
            const std::string type = r.attribute("Type").value();
            // Only worksheets get into targets, so a chart sheet finds no part below and is left
            // out of sheets_. Comparing the end of the type leaves the namespace before it free to
            // vary.
            if (type.size() < 10 || type.compare(type.size() - 10, 10, "/worksheet") != 0) continue;
            std::string target = r.attribute("Target").value();
            // A target with a leading slash counts from the package root, any other from xl/:
            // "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml".
            target = target.starts_with("/") ? target.substr(1) : "xl/" + target;
            targets[r.attribute("Id").value()] = target;
        }
        const auto root = book.document_element();
        date1904_ = root.child("workbookPr").attribute("date1904").as_bool();
        const unsigned activeTab =
            root.child("bookViews").child("workbookView").attribute("activeTab").as_uint();
        unsigned tab = 0;
        for (const auto& s : root.child("sheets").children("sheet")) {
            // tab counts each sheet element, those without a worksheet part included, because
            // activeTab counts them too. active_ can therefore name a sheet that Sheets() does not
            // list.
            if (tab++ == activeTab) active_ = s.attribute("name").value();
            std::string id;
            for (const auto& a : s.attributes()) {
                const std::string n = a.name();
                // Matched by its ending because the file chooses the namespace prefix, usually
                // "r:id". The plain "sheetId" has no colon and does not match.
                if (n.size() > 3 && n.compare(n.size() - 3, 3, ":id") == 0) id = a.value();
            }
            const auto t = targets.find(id);
            if (t != targets.end()) sheets_.emplace_back(s.attribute("name").value(), t->second);
        }
        // Strings and styles are optional parts: without the first, shared indexes find nothing;
        // without the second, numbers are not shown as dates.
        Parse(strings, "xl/sharedStrings.xml", false);
        for (const auto& si : strings.document_element().children("si"))
            shared_.push_back(StringItemText(si));
        Parse(styles, "xl/styles.xml", false);
        std::map<int, bool> customDate;
        for (const auto& f : styles.document_element().child("numFmts").children("numFmt"))
            customDate[f.attribute("numFmtId").as_int()] =
                IsDateFormatCode(f.attribute("formatCode").value());
        // One entry for each xf, in order, as a cell's "s" attribute is an index into this list. A
        // code given in numFmts wins over the built-in meaning of the same id.
        for (const auto& xf : styles.document_element().child("cellXfs").children("xf")) {
            const int id = xf.attribute("numFmtId").as_int();
            const auto c = customDate.find(id);
            dateStyle_.push_back(c != customDate.end() ? c->second : IsBuiltInDateFormat(id));
        }
    }

    // The "t" attribute decides how the value is read; a cell with none, or with one not tested
    // here, is taken as a number. nullopt stands for an empty cell and also covers error values
    // and shared indexes out of range.
    std::optional<std::string> CellText(const pugi::xml_node& c) const {
        const std::string_view t = c.attribute("t").value();
        const char* v = c.child("v").text().get();
        if (t == "s") {
            // A cell without an index gets UINT64_MAX, which the range check below turns away.
            const auto i = c.child("v").text().as_ullong(UINT64_MAX);
            if (i >= shared_.size()) return std::nullopt;
            return shared_[i];
        }
        if (t == "inlineStr") return StringItemText(c.child("is"));
        if (t == "str") return std::string(v);
        if (t == "b")
            return std::string(std::strcmp(v, "1") == 0 || std::strcmp(v, "true") == 0 ? "True" : "False");
        if (t == "e") return std::nullopt;
        if (*v == 0) return std::nullopt;
        if (t == "d") {
            TDateTime d;
            return ParseIsoDateTime(v, d) ? DateTimeToStr(d, fs_) : std::string(v);
        }
        double n;
        // A value that does not parse is kept as written instead of being lost.
        if (!ParseDouble(v, n)) return std::string(v);
        const auto s = c.attribute("s").as_ullong(0);
        // Numbers of 3000000 and more stay plain numbers even in a date style; the last day of the
        // year 9999 is serial 2958465. A 1904 book counts from 1 January 1904, which is day 1462
        // of the usual count, so its serial 0 becomes 1462.
        if (s < dateStyle_.size() && dateStyle_[s] && std::fabs(n) < 3e6)
            return DateTimeToStr(date1904_ ? n + 1462 : n, fs_);
        return FloatToStr(n, fs_);
    }

    std::string path_;
    TFormatSettings fs_;
    zip_t* zip_ = nullptr;
    bool date1904_ = false;
    std::vector<std::pair<std::string, std::string>> sheets_;  // name, part
    std::string active_;                                       // the sheet shown when the book opens
    std::vector<std::string> shared_;
    std::vector<bool> dateStyle_;  // per cell style: shows a date
};

// ---- .xls ----------------------------------------------------------------------------------------
//
// The .xls library reads past its own buffers on some damaged files, so a workbook is read whole in a
// child process: whatever the library does there, the reader only sees a workbook that could not be read.
// The child sends its findings as records through a pipe:
//   'S' sheet(u16) length(u32) name      a listed worksheet
//   'C' sheet(u16) row(u32) col(u32) length(u32) text
//   'F' sheet(u16)                        the sheet could not be read
//   'L' sheet(u16)                        the sheet is too large to be read
//   'E'                                   the end: the workbook was read

// How long a workbook may take to be read before its reader is stopped, and how much it may send.
constexpr int kXlsReadSeconds = 300;
constexpr size_t kMaxXlsRecordBytes = size_t{1} << 31;

// Collects records in memory and sends them in blocks: Text flushes once 64 KiB are held, while
// Byte, U16 and U32 only append. Numbers go out in the machine's own byte order, which suffices
// because TRecordReader runs on the same machine. There is no flushing destructor, so the last
// records need an explicit Flush.
class TRecordWriter {
public:
    explicit TRecordWriter(int fd) : fd_(fd) {}
    void Byte(char c) { buf_ += c; }
    void U16(uint16_t v) { buf_.append(reinterpret_cast<const char*>(&v), sizeof v); }
    void U32(uint32_t v) { buf_.append(reinterpret_cast<const char*>(&v), sizeof v); }
    void Text(const std::string& t) {
        U32(static_cast<uint32_t>(t.size()));
        buf_ += t;
        if (buf_.size() >= 1 << 16) Flush();
    }
    bool Flush() {
        size_t done = 0;
        while (done < buf_.size()) {
            // write may take only part of the buffer, so the loop goes on from done; a call
            // interrupted by a signal is made again.
            const ssize_t n = ::write(fd_, buf_.data() + done, buf_.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        buf_.clear();
        return true;
    }

private:
    int fd_;
    std::string buf_;
};

// Gives "" when there is nothing to show, and WriteXlsRecords then sends no record for the cell.
// FreeXL hands over dates and times as text, which is parsed and written again in the format of
// fs; a text that does not parse is passed on unchanged.
std::string XlsCellText(const FreeXL_CellValue& v, const TFormatSettings& fs) {
    switch (v.type) {
        case FREEXL_CELL_INT:
            return FloatToStr(v.value.int_value, fs);
        case FREEXL_CELL_DOUBLE:
            return FloatToStr(v.value.double_value, fs);
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
            return v.value.text_value ? v.value.text_value : "";
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME: {
            const std::string s = v.value.text_value ? v.value.text_value : "";
            TDateTime d;
            return ParseIsoDateTime(s, d) ? DateTimeToStr(d, fs) : s;
        }
        default:
            return "";
    }
}

// The child's side: reads every listed sheet and answers the exit status.
int WriteXlsRecords(const std::string& path, const TFormatSettings& fs, int fd) {
    // The result becomes the child's exit status: 0 when the final Flush succeeded, 2 when the
    // file could not be opened or its sheets counted, 3 when that Flush failed. RunXlsReader
    // accepts 0 alone.
    const void* handle = nullptr;
    unsigned int count = 0;
    if (freexl_open(path.c_str(), &handle) != FREEXL_OK ||
        freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK)
        return 2;
    TRecordWriter out(fd);
    // Records carry the sheet number in 16 bits, so no index beyond that is read.
    for (unsigned int i = 0; i < count && i <= UINT16_MAX; ++i) {
        const uint16_t sheet = static_cast<uint16_t>(i);
        const char* name = nullptr;
        if (freexl_get_worksheet_name(handle, sheet, &name) != FREEXL_OK || !name) continue;
        // The 'S' record has to come first, because Load refuses any other record of a sheet it
        // has not been told of.
        out.Byte('S');
        out.U16(sheet);
        out.Text(name);
        unsigned int rows = 0;
        unsigned short cols = 0;
        if (freexl_select_active_worksheet(handle, sheet) != FREEXL_OK ||
            freexl_worksheet_dimensions(handle, &rows, &cols) != FREEXL_OK) {
            // A sheet that fails gets a mark in place of its cells and the loop goes on, so the
            // error appears only when that sheet is asked for. The 'L' mark below works the same
            // way.
            out.Byte('F');
            out.U16(sheet);
            continue;
        }
        // Measured from row 0 and column 0, as the loop below visits them, whereas DenseCells
        // later counts only the used range.
        if (size_t{rows} * cols > kMaxSheetCells) {
            out.Byte('L');
            out.U16(sheet);
            continue;
        }
        for (unsigned int r = 0; r < rows; ++r)
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK) continue;
                const std::string text = XlsCellText(v, fs);
                if (text.empty()) continue;
                out.Byte('C');
                out.U16(sheet);
                out.U32(r);
                out.U32(c);
                out.Text(text);
            }
    }
    // Load refuses a stream without this mark, so a child cut off midway does not pass for one
    // that read a shorter workbook.
    out.Byte('E');
    freexl_close(handle);
    return out.Flush() ? 0 : 3;
}

// Everything the child wrote, or false when it failed, ran too long or wrote nothing sensible.
bool RunXlsReader(const std::string& path, const TFormatSettings& fs, std::string& records) {
    // Success needs three things: the pipe closed within the limits of time and size, the child
    // ended by exiting, and its status was 0. If the library crashes, a signal ends the child and
    // WIFEXITED is false.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (pid == 0) {
        ::close(fds[0]);
        // 4 remains when an exception is caught. None may leave this block, or the child would go
        // on running the parent's code. _exit is used because exit would run the parent's exit
        // handlers and flush copies of its stdio buffers.
        int rc = 4;
        try {
            rc = WriteXlsRecords(path, fs, fds[1]);
        } catch (...) {
        }
        ::_exit(rc);
    }
    ::close(fds[1]);
    // The parent's write end had to be closed first: while it was open, read would not report the
    // end after the child had finished, and the loop would wait for the deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kXlsReadSeconds);
    bool inTime = true;
    char buf[1 << 16];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        if (left <= 0) {
            inTime = false;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        // Waits a second at most, then goes round to look at the deadline again; the cap also
        // keeps the value within an int.
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // 0 means that the write end was closed, normally because the child ended. Whether it
        // ended well is decided by its status below.
        if (n <= 0) break;
        if (records.size() + static_cast<size_t>(n) > kMaxXlsRecordBytes) {
            inTime = false;  // a reader sending this much is stopped like one running too long
            break;
        }
        records.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    // Killing comes before waiting, since waitpid would otherwise last as long as the child does.
    // It is called in both cases, so the ended child does not remain as a zombie.
    if (!inTime) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return inTime && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Reads the child's records, never trusting their lengths.
class TRecordReader {
public:
    // Only a reference is kept, so the string must outlive the reader.
    explicit TRecordReader(const std::string& s) : s_(s) {}
    bool AtEnd() const { return pos_ >= s_.size(); }
    bool Byte(char& c) { return Take(&c, 1); }
    bool U16(uint16_t& v) { return Take(&v, sizeof v); }
    bool U32(uint32_t& v) { return Take(&v, sizeof v); }
    bool Text(std::string& t) {
        uint32_t n = 0;
        if (!U32(n) || n > s_.size() - pos_) return false;
        t.assign(s_, pos_, n);
        pos_ += n;
        return true;
    }

private:
    bool Take(void* dst, size_t n) {
        // Compares with the bytes left instead of adding n to pos_: pos_ does not pass the size,
        // so the subtraction cannot wrap, however large n is. Text checks its length in the same
        // way before it allocates.
        if (n > s_.size() - pos_) return false;
        std::memcpy(dst, s_.data() + pos_, n);
        pos_ += n;
        return true;
    }
    const std::string& s_;
    size_t pos_ = 0;
};

// Reads the whole workbook through the child process in its constructor and keeps all the sheets
// in memory, so ReadCells opens no file. The number beside each name in Sheets() is the key into
// data_.
class TXlsBook {
public:
    TXlsBook(const std::string& path, const TFormatSettings& fs) : path_(path) {
        std::string records;
        if (!RunXlsReader(path, fs, records) || !Load(records))
            throw EConvertError("'" + path + "' is not a workbook that can be read");
    }

    const std::vector<std::pair<std::string, unsigned short>>& Sheets() const { return sheets_; }

    TSheetCells ReadCells(const std::string& name, unsigned short index) {
        // index must come from Sheets(), for which Load has made the entries; operator[] would
        // quietly add an empty sheet for any other number.
        TSheet& sheet = data_[index];
        if (sheet.TooLarge) throw EConvertError("Sheet '" + name + "' is too large to be read");
        if (sheet.Failed)
            throw EConvertError("'" + path_ + "' is not a workbook that can be read (" + name + ")");
        // Works on a copy because DenseCells moves the texts out, and the same sheet may be read
        // again.
        std::vector<TCell> cells = sheet.Cells;
        return DenseCells(cells, name);
    }

private:
    struct TSheet {
        bool Failed = false;
        bool TooLarge = false;
        std::vector<TCell> Cells;
    };

    // True only when 'E' is the very last byte. An unknown kind, a cut-off record, a sheet listed
    // twice or a record for an unlisted sheet makes the whole workbook unreadable.
    bool Load(const std::string& records) {
        TRecordReader in(records);
        char kind = 0;
        uint16_t sheet = 0;
        while (in.Byte(kind)) {
            if (kind == 'E') return in.AtEnd();
            if (!in.U16(sheet)) return false;
            if (kind == 'S') {
                std::string name;
                if (!in.Text(name) || data_.count(sheet)) return false;
                sheets_.emplace_back(std::move(name), sheet);
                // Creates the empty entry that the sheet's later records look up; a sheet without
                // cells keeps it as it is.
                data_[sheet];
                continue;
            }
            const auto it = data_.find(sheet);
            if (it == data_.end()) return false;
            if (kind == 'F') {
                it->second.Failed = true;
            } else if (kind == 'L') {
                it->second.TooLarge = true;
            } else if (kind == 'C') {
                TCell cell;
                if (!in.U32(cell.Row) || !in.U32(cell.Col) || !in.Text(cell.Text)) return false;
                // Limits the cells again on this side, independently of the size check made in the
                // child.
                if (it->second.Cells.size() >= kMaxSheetCells) return false;
                it->second.Cells.push_back(std::move(cell));
            } else {
                return false;
            }
        }
        return false;  // no end record: the reader did not finish
    }

    std::string path_;
    std::vector<std::pair<std::string, unsigned short>> sheets_;
    std::map<uint16_t, TSheet> data_;
};

}  // namespace

// ---- reader --------------------------------------------------------------------------------------

class TWorkbookReader::TImpl {
public:
    // Exactly one of the two is set once the reader's constructor has succeeded. The methods rely
    // on it and use Xls without a test when Xlsx is null.
    std::unique_ptr<TXlsxBook> Xlsx;
    std::unique_ptr<TXlsBook> Xls;

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        if (Xlsx)
            for (const auto& s : Xlsx->Sheets()) names.push_back(s.first);
        else
            for (const auto& s : Xls->Sheets()) names.push_back(s.first);
        return names;
    }
};

TWorkbookReader::TWorkbookReader(const std::string& path, const TFormatSettings& fs)
    : impl_(std::make_unique<TImpl>()) {
    static const std::string zipMagic("PK\x03\x04", 4), oleMagic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    if (!FileExists(path)) throw EInOutError("Cannot open file \"" + path + "\". No such file or directory");
    char buf[8] = {};
    std::ifstream in(path, std::ios::binary);
    in.read(buf, sizeof buf);
    // The content decides, not the file's extension. gcount cuts head to the bytes really read, so
    // a file shorter than 8 bytes cannot equal oleMagic.
    const std::string head(buf, static_cast<size_t>(in.gcount()));
    if (head.starts_with(zipMagic))
        impl_->Xlsx = std::make_unique<TXlsxBook>(path, fs);
    else if (head == oleMagic)
        impl_->Xls = std::make_unique<TXlsBook>(path, fs);
    else
        throw EConvertError("'" + path + "' is not a workbook that can be read");
}

// Defined here because unique_ptr needs the complete TImpl to delete it.
TWorkbookReader::~TWorkbookReader() = default;

std::vector<std::string> TWorkbookReader::SheetNames() const {
    std::vector<std::string> names = impl_->Names();
    // Names that differ only in ASCII case compare as equal, and the stable sort leaves them in
    // the workbook's order.
    std::stable_sort(names.begin(), names.end(), [](const std::string& left, const std::string& right) {
        return CompareText(left, right) < 0;
    });
    return names;
}

// The records of an .xls workbook do not say which sheet is active, so the first one listed is
// given, or "" when there is none.
std::string TWorkbookReader::ActiveSheet() const {
    if (impl_->Xlsx) return impl_->Xlsx->ActiveSheet();
    return impl_->Xls->Sheets().empty() ? std::string() : impl_->Xls->Sheets().front().first;
}

// Looks sheets up in the workbook's order, ignoring ASCII case, so the first match wins. The name
// as the workbook spells it is passed on for error messages.
TSheetCells TWorkbookReader::ReadCells(const std::string& sheet) {
    if (impl_->Xlsx) {
        for (const auto& s : impl_->Xlsx->Sheets())
            if (SameText(s.first, sheet)) return impl_->Xlsx->ReadCells(s.first, s.second);
    } else {
        for (const auto& s : impl_->Xls->Sheets())
            if (SameText(s.first, sheet)) return impl_->Xls->ReadCells(s.first, s.second);
    }
    throw EConvertError("Sheet '" + sheet + "' not found");
}

void TWorkbookReader::ReadSheet(const std::string& sheet, TClientDataSet& ds) {
    ds.SetData(SheetToPacket(ReadCells(sheet)));
}

// The first row of the used range names the fields and the rest become data; an empty heading
// gives a field named "". An empty sheet gives a packet without fields. Field sizes start at 255
// and grow to the longest text in bytes, so a value of 300 bytes makes its field 300.
TDataPacket SheetToPacket(const TSheetCells& cells) {
    TDataPacket p;
    if (cells.Rows.empty()) return p;
    const auto& header = cells.Rows.front();
    for (const auto& h : header) {
        TFieldDef f;
        f.Name = h.value_or("");
        f.DataType = TFieldType::ftWideString;
        f.Size = 255;
        p.Fields.push_back(std::move(f));
    }
    // The header row is present at this point, so the subtraction cannot wrap.
    p.Rows.reserve(cells.Rows.size() - 1);
    for (size_t r = 1; r < cells.Rows.size(); ++r) {
        TPacketRow row;
        row.Values = cells.Rows[r];
        // Rows from DenseCells are all as wide as the header, which makes c a valid index into
        // Fields.
        for (size_t c = 0; c < row.Values.size(); ++c)
            if (row.Values[c])
                p.Fields[c].Size = std::max(p.Fields[c].Size, static_cast<int>(row.Values[c]->size()));
        p.Rows.push_back(std::move(row));
    }
    return p;
}

// ---- writer --------------------------------------------------------------------------------------

class TWorkbookWriter::TImpl {
public:
    std::string Path;
    // Set to null by Close, which tells the destructor that nothing is left to free.
    lxw_workbook* Book = nullptr;
    // Owned by Book. The position in the list is the sheet number that AddSheet returns.
    std::vector<lxw_worksheet*> Sheets;
    std::map<std::string, lxw_format*> Formats;

    lxw_worksheet* Sheet(int i) const {
        if (i < 0 || static_cast<size_t>(i) >= Sheets.size())
            throw EInOutError("No sheet " + std::to_string(i));
        return Sheets[static_cast<size_t>(i)];
    }

    // Makes each distinct style once and returns the same format for all cells that use it, so the
    // book does not gain one per cell. Null means no formatting. defaultNumberFormat counts only
    // when the style has no number format of its own.
    lxw_format* Format(const TCellStyle* s, const char* defaultNumberFormat = nullptr) {
        if (!s && !defaultNumberFormat) return nullptr;
        TCellStyle st = s ? *s : TCellStyle{};
        if (st.NumberFormat.empty() && defaultNumberFormat) st.NumberFormat = defaultNumberFormat;
        // Each property applied below must be part of the key, or different styles would share a
        // format. The separators keep neighbours apart: without them, font "Arial1" in size 2 and
        // "Arial" in size 12 would give the same text.
        const std::string key =
            std::to_string(st.Bold) + std::to_string(st.Italic) + "\x1f" + st.FontName + "\x1f" +
            std::to_string(st.FontSize) + "\x1f" + (st.FontColor ? std::to_string(*st.FontColor) : "") +
            "\x1f" + (st.FillColor ? std::to_string(*st.FillColor) : "") + "\x1f" + st.NumberFormat;
        // A new key yields a null pointer, which is filled through this reference.
        auto& f = Formats[key];
        if (f) return f;
        f = workbook_add_format(Book);
        if (st.Bold) format_set_bold(f);
        if (st.Italic) format_set_italic(f);
        if (!st.FontName.empty()) format_set_font_name(f, st.FontName.c_str());
        if (st.FontSize > 0) format_set_font_size(f, st.FontSize);
        if (st.FontColor) format_set_font_color(f, *st.FontColor);
        if (st.FillColor) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, *st.FillColor);
        }
        if (!st.NumberFormat.empty()) format_set_num_format(f, st.NumberFormat.c_str());
        return f;
    }

    void Check(lxw_error e) const {
        if (e != LXW_NO_ERROR)
            throw EInOutError("Cannot write workbook \"" + Path + "\": " + lxw_strerror(e));
    }
};

TWorkbookWriter::TWorkbookWriter(const std::string& path) : impl_(std::make_unique<TImpl>()) {
    impl_->Path = path;
    impl_->Book = workbook_new(path.c_str());
    if (!impl_->Book) throw EInOutError("Cannot create workbook \"" + path + "\"");
}

// Book is still set only when Close did not take it over; it is then freed without a file being
// written.
TWorkbookWriter::~TWorkbookWriter() {
    if (impl_->Book) lxw_workbook_free(impl_->Book);
}

int TWorkbookWriter::AddSheet(const std::string& name) {
    // Validated first to get the library's reason for the message, as workbook_add_worksheet
    // reports a failure only by returning null.
    if (const lxw_error e = workbook_validate_sheet_name(impl_->Book, name.c_str()); e != LXW_NO_ERROR)
        throw EInOutError("Invalid sheet name '" + name + "': " + lxw_strerror(e));
    lxw_worksheet* s = workbook_add_worksheet(impl_->Book, name.c_str());
    if (!s) throw EInOutError("Invalid sheet name '" + name + "'");
    impl_->Sheets.push_back(s);
    return static_cast<int>(impl_->Sheets.size()) - 1;
}

// Rows and columns count from 0, here and in the other write methods. A text the library refuses,
// such as one longer than 32767 characters, comes back as an error that Check throws.
void TWorkbookWriter::WriteText(int sheet, int row, int col, const std::string& text,
                                const TCellStyle* style) {
    impl_->Check(worksheet_write_string(impl_->Sheet(sheet), static_cast<lxw_row_t>(row),
                                        static_cast<lxw_col_t>(col), text.c_str(), impl_->Format(style)));
}

void TWorkbookWriter::WriteNumber(int sheet, int row, int col, double value, const TCellStyle* style) {
    impl_->Check(worksheet_write_number(impl_->Sheet(sheet), static_cast<lxw_row_t>(row),
                                        static_cast<lxw_col_t>(col), value, impl_->Format(style)));
}

void TWorkbookWriter::WriteBoolean(int sheet, int row, int col, bool value, const TCellStyle* style) {
    impl_->Check(worksheet_write_boolean(impl_->Sheet(sheet), static_cast<lxw_row_t>(row),
                                         static_cast<lxw_col_t>(col), value ? 1 : 0, impl_->Format(style)));
}

// The cell holds a plain number that only its format shows as a date, hence the default format.
// Without one, noon on 31 January 2024 would appear as 45322.5.
void TWorkbookWriter::WriteDateTime(int sheet, int row, int col, TDateTime value, const TCellStyle* style) {
    // The serial number of a date from March 1900 on is the date's own day count.
    impl_->Check(worksheet_write_number(impl_->Sheet(sheet), static_cast<lxw_row_t>(row),
                                        static_cast<lxw_col_t>(col), value,
                                        impl_->Format(style, "dd/mm/yyyy hh:mm:ss")));
}

// libxlsxwriter does not calculate, so cachedValue is what a program shows until it works out the
// formula itself.
void TWorkbookWriter::WriteFormula(int sheet, int row, int col, const std::string& formula,
                                   double cachedValue, const TCellStyle* style) {
    impl_->Check(worksheet_write_formula_num(impl_->Sheet(sheet), static_cast<lxw_row_t>(row),
                                             static_cast<lxw_col_t>(col), formula.c_str(),
                                             impl_->Format(style), cachedValue));
}

// The same column is passed as first and last, so just one is set. The style applies to cells of
// the column that have no format of their own.
void TWorkbookWriter::SetColumnWidth(int sheet, int col, double width, const TCellStyle* style) {
    impl_->Check(worksheet_set_column(impl_->Sheet(sheet), static_cast<lxw_col_t>(col),
                                      static_cast<lxw_col_t>(col), width,
                                      style ? impl_->Format(style) : nullptr));
}

// A second call does nothing. All writing must come before the first, because the sheets and
// formats are freed together with the book.
void TWorkbookWriter::Close() {
    if (!impl_->Book) return;
    if (impl_->Sheets.empty()) AddSheet("Sheet1");
    lxw_workbook* book = impl_->Book;
    // Cleared before closing because workbook_close frees the book even when it reports an error;
    // after Check throws, the destructor must not free it again.
    impl_->Book = nullptr;
    impl_->Check(workbook_close(book));
}

}  // namespace platform
