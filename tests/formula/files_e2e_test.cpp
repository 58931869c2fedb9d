// A CSV file converted to the Excel 97-2003 form by the spreadsheet converter and read back.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/Files.h"
#include "platform/Workbook.h"
#include "tests/formula/EvalTestSupport.h"

namespace {

// Drives convertfile end to end: a CSV in the ANSI code page goes through the external converter
// and the resulting .xls is read back through TWorkbookReader. The trace must be empty before the
// workbook is opened, so a failed conversion shows its own messages.
TEST(FileFunctionsE2e, CsvBecomesAnXlsWorkbook) {
    // With CI set, a missing soffice fails the test instead of skipping it.
    if (!std::getenv("CI") && std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "the spreadsheet converter (soffice) is not installed";
    evaltest::EvalSession s;
    TempFolder dir;
    const std::string csv = dir / "stock.csv", xls = dir / "out/stock.xls";
    platform::WriteFileBytes(csv, "code,name,qty\r\nA1,\"Bolt, large\",12\r\nA2,N\xFCsse,2.5\r\n");
    ASSERT_EQ(s.Eval("convertfile({" + csv + "},{" + xls + "},{})"), "");
    ASSERT_EQ(s.LogLines(), 0) << s.dbm.gf->DoDebug->tracefile.Text();
    platform::TWorkbookReader book(xls);
    const std::string head = platform::ReadFileBytes(xls).substr(0, 8);
    EXPECT_EQ(head, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));  // the compound-file form of .xls
    ASSERT_EQ(book.SheetNames(), std::vector<std::string>{"stock"});
    const platform::TSheetCells cells = book.ReadCells("stock");
    // Quantities read back as text, so 12 is compared as "12".
    const std::vector<std::vector<platform::TValue>> rows{
        {"code", "name", "qty"}, {"A1", "Bolt, large", "12"}, {"A2", "Nüsse", "2.5"}};
    EXPECT_EQ(cells.Rows, rows);
}

}  // namespace
