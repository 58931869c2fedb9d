// The spreadsheet unit: sheets written here with the writer (numbers, dates, shared strings, Booleans,
// formulas, an empty header cell, several sheets) and the committed .xls fixture read back as text tables.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/Workbook.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Gives each test a directory of its own. The process id and the test name in its path keep
// parallel runs and different tests from overwriting each other's files.
class Workbook : public ::testing::Test {
protected:
    fs::path dir_;
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("qo_workbook_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    // Runs after the test body has returned, also when an assertion failed, so the readers and
    // writers local to the body are already destroyed when their files are deleted.
    void TearDown() override { fs::remove_all(dir_); }
    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }
};

// The dataset as lines: the field names, then each row's values joined by "|" (null as "<null>").
std::vector<std::string> Lines(TClientDataSet& ds) {
    std::vector<std::string> out;
    std::string head;
    for (int i = 0; i < ds.FieldCount(); ++i) head += (i ? "|" : "") + ds.Fields(i).FieldName();
    out.push_back(head);
    // Walks the dataset's own cursor and leaves it at the end. A dataset without rows gives just
    // the header line.
    for (ds.First(); !ds.Eof(); ds.Next()) {
        std::string line;
        // Null is asked for before the text is read, so a missing value stays distinct from an
        // empty one in the expected lines.
        for (int i = 0; i < ds.FieldCount(); ++i)
            line +=
                (i ? "|" : "") + (ds.Fields(i).IsNull() ? std::string("<null>") : ds.Fields(i).AsString());
        out.push_back(line);
    }
    return out;
}

TFormatSettings Settings() {
    // This local name hides the namespace alias fs inside the function.
    TFormatSettings fs;
    fs.ShortDateFormat = "dd/mm/yyyy";
    fs.LongTimeFormat = "hh:nn:ss";
    return fs;
}

TEST_F(Workbook, WrittenSheetReadsAsTextTable) {
    const std::string path = PathOf("book.xlsx");
    {
        // The inner block ends the writer's life before the reader opens the same path.
        TWorkbookWriter w(path);
        // AddSheet returns the number that later calls use to name the sheet. Rows and columns
        // count from zero here, so the cell at 1, 1 is B2 in a formula.
        const int s = w.AddSheet("Data");
        TCellStyle bold;
        bold.Bold = true;
        bold.FillColor = 0xFFFF00;
        w.WriteText(s, 0, 0, "code", &bold);
        w.WriteText(s, 0, 1, "qty");
        // column 2 has no header
        w.WriteText(s, 0, 3, "due");
        w.WriteText(s, 0, 4, "ok");
        w.WriteText(s, 0, 5, "total");
        w.SetColumnWidth(s, 0, 20);
        w.WriteText(s, 1, 0, "A1");
        w.WriteNumber(s, 1, 1, 12);
        w.WriteText(s, 1, 2, "side");
        w.WriteDateTime(s, 1, 3, EncodeDate(2024, 1, 31), nullptr);
        w.WriteBoolean(s, 1, 4, true);
        // The result is passed along with the formula: B2 holds 12, 12 * 2 is 24, and the table
        // below expects that 24.
        w.WriteFormula(s, 1, 5, "=B2*2", 24);
        w.WriteText(s, 2, 0, "A1");  // the same text twice: one shared string
        w.WriteNumber(s, 2, 1, 0.125);
        TCellStyle dateTime;
        dateTime.NumberFormat = "yyyy-mm-dd hh:mm";
        // The cell's own format does not shape the text that is read: the expected "01/12/2023
        // 14:30:00" follows Settings(), and the date without a time above reads as the date alone.
        // Likewise 1234567.5 stays without the second decimal of "0.00".
        w.WriteDateTime(s, 2, 3, EncodeDateTime(2023, 12, 1, 14, 30, 0, 0), &dateTime);
        w.WriteBoolean(s, 2, 4, false);
        TCellStyle twoPlaces;
        twoPlaces.NumberFormat = "0.00";
        w.WriteNumber(s, 3, 1, 1234567.5, &twoPlaces);
        w.WriteText(s, 5, 0, "last");  // an empty row stays; rows end at the last one with a value
        const int other = w.AddSheet("Alpha");
        w.WriteText(other, 0, 0, "x");
        w.Close();
    }
    TWorkbookReader r(path, Settings());
    // Alpha comes first although it was added second, so the names are not in the order of the
    // AddSheet calls.
    EXPECT_EQ(r.SheetNames(), (std::vector<std::string>{"Alpha", "Data"}));
    TClientDataSet ds;
    // Sheet names match without regard to case. The first used row supplies the field names, and a
    // column without a header keeps its place under an empty name, seen below as "qty||due".
    r.ReadSheet("DATA", ds);
    EXPECT_EQ(Lines(ds), (std::vector<std::string>{
                             "code|qty||due|ok|total",
                             "A1|12|side|31/01/2024|True|24",
                             "A1|0.125|<null>|01/12/2023 14:30:00|False|<null>",
                             "<null>|1234567.5|<null>|<null>|<null>|<null>",
                             "<null>|<null>|<null>|<null>|<null>|<null>",
                             "last|<null>|<null>|<null>|<null>|<null>",
                         }));
    TClientDataSet alpha;
    r.ReadSheet("alpha", alpha);
    EXPECT_EQ(Lines(alpha), (std::vector<std::string>{"x"}));
}

// The first value is in row 2, column 1, so row 2 becomes the header and column 0 disappears.
// Columns 2 and 3 have no header but hold values in row 3, so they stay as fields: "a||" is one
// name and two empty ones.
TEST_F(Workbook, UsedRangeStartsAtFirstValueAndSeveralEmptyHeadersKeepTheirColumns) {
    const std::string path = PathOf("offset.xlsx");
    {
        TWorkbookWriter w(path);
        const int s = w.AddSheet("S");
        w.WriteText(s, 2, 1, "a");
        w.WriteText(s, 3, 1, "1");
        w.WriteText(s, 3, 2, "2");
        w.WriteText(s, 3, 3, "3");
        w.Close();
    }
    TWorkbookReader r(path);
    TClientDataSet ds;
    r.ReadSheet("S", ds);
    EXPECT_EQ(Lines(ds), (std::vector<std::string>{"a||", "1|2|3"}));
}

TEST_F(Workbook, CommittedXlsReads) {
    TWorkbookReader r(std::string(QO_SOURCE_DIR) + "/tests/fixtures/workbook/sample.xls", Settings());
    EXPECT_EQ(r.SheetNames(), (std::vector<std::string>{"alpha", "Items"}));
    TClientDataSet ds;
    r.ReadSheet("items", ds);
    // The row between A3 and A5 has no values and still comes back as a line of nulls; so does the
    // column without a header.
    EXPECT_EQ(Lines(ds), (std::vector<std::string>{
                             "code|name|qty|price|due||note",
                             "A1|Bolt|12|1.5|31/01/2024|<null>|x",
                             "A2|Nut \u00e9|7|0.25|01/12/2023|<null>|<null>",
                             "A3|<null>|0|-3.75|<null>|<null>|it's",
                             "<null>|<null>|<null>|<null>|<null>|<null>|<null>",
                             "A5|<null>|<null>|<null>|<null>|<null>|<null>",
                         }));
}

TEST_F(Workbook, DamagedXlsIsRefusedAndTheNextOneReads) {
    const std::string sample = std::string(QO_SOURCE_DIR) + "/tests/fixtures/workbook/sample.xls";
    std::ifstream in(sample, std::ios::binary);
    // The extra parentheses around the first iterator are needed; without them the line would
    // declare a function instead of a string.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string cut = PathOf("cut.xls");
    // The stream is a temporary that closes at the end of this statement, so the first 600 bytes
    // are on disk before the reader opens the file.
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, 600);
    try {
        TWorkbookReader r(cut);
        FAIL() << "a cut workbook was read";
    } catch (const EConvertError& e) {
        // The message quotes the full path as it was given to the reader.
        EXPECT_EQ(std::string(e.what()), "'" + cut + "' is not a workbook that can be read");
    }
    // The same file read again, and a sound one after it, take their own way through the reader.
    EXPECT_THROW(TWorkbookReader{cut}, EConvertError);
    TWorkbookReader r(sample, Settings());
    EXPECT_FALSE(r.ReadCells("alpha").Rows.empty());
}

TEST_F(Workbook, RefusesWhatIsNoWorkbook) {
    const std::string text = PathOf("plain.xlsx");
    std::ofstream(text) << "code,qty\n";
    // The braces matter: TWorkbookReader(text) as a statement would declare a new variable called
    // text instead of opening the file. Wrong content raises EConvertError, while a file that does
    // not exist raises EInOutError.
    EXPECT_THROW(TWorkbookReader{text}, EConvertError);
    EXPECT_THROW(TWorkbookReader{PathOf("missing.xlsx")}, EInOutError);
    const std::string path = PathOf("one.xlsx");
    {
        TWorkbookWriter w(path);
        w.AddSheet("S");
        w.Close();
    }
    TWorkbookReader r(path);
    // An unknown sheet name is an error, but an existing sheet without cells is not: it leaves a
    // dataset with no fields.
    EXPECT_THROW(r.ReadCells("nope"), EConvertError);
    TClientDataSet ds;
    r.ReadSheet("s", ds);
    EXPECT_EQ(ds.FieldCount(), 0);
}

TEST_F(Workbook, WriterRefusesBadSheetNamesAndDiscardsUnclosed) {
    const std::string path = PathOf("dropped.xlsx");
    {
        TWorkbookWriter w(path);
        // A refused name does not end the writer's use; the next valid sheet is still accepted.
        EXPECT_THROW(w.AddSheet("a/b"), EInOutError);
        w.AddSheet("ok");
    }
    // Close was not called, so destroying the writer leaves nothing at the path. Code that wants
    // to keep the file has to call Close.
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace
