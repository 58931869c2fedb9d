// The Word engine's iview copy and bulk runs without a server, and the print-job helpers: job SQL macros,
// the session-lock statements of each database kind and the output folders of job rows.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Files.h"
#include "platform/Grid.h"
#include "platform/Strings.h"
#include "platform/TempFolder.h"
#include "printing/uMSWord.h"
#include "printing/uPrintDocs.h"
#include "tests/printing/WordTestSupport.h"
#include "tests/transactions/StoreTestSupport.h"

namespace {

using platform::ContainsStr;

// All values of attribute `attr` of the elements named `element` in the XML text.
std::vector<std::string> AttributeValues(const std::string& xml, const std::string& element,
                                         const std::string& attr) {
    std::vector<std::string> out;
    const std::string open = "<" + element + " ";
    for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
        const size_t end = xml.find('>', at);
        const std::string tag = xml.substr(at, end - at);
        const size_t a = tag.find(" " + attr + "=\"");
        if (a == std::string::npos) continue;
        const size_t from = a + attr.size() + 3;
        out.push_back(tag.substr(from, tag.find('"', from) - from));
    }
    return out;
}

struct IviewCopy {
    IviewCopy() : grid(5, 7) {
        w.dbm = s.dbm.get();
        s.gf().IsService = false;
        // Columns 1..3 of the iview (2 hidden), column 4 the row mark.
        for (const char* c : {"item", "secret", "amount"}) w.ColNames.Add(c);
        for (const char* a : {"L", "R", "R"}) w.AlignList.Add(a);
        grid.SetColWidth(1, 80);
        grid.SetColWidth(2, -1);
        grid.SetColWidth(3, 60);
        grid.SetColWidth(4, 40);
        const char* rows[][4] = {{"Item", "Secret", "Amount", ""},
                                 {"nail", "x1", "10", ""},
                                 {"Subtotal", "x2", "10", "[b][T][ST]"},
                                 {"Blue total", "x3", "10", "[b][T][ST][TC clBlue TC]T"},
                                 {"Open tag", "x4", "10", "[b][T][ST][tc clBlue"},
                                 {"Grand total", "x5", "40", "[b][GT][ST]"},
                                 {"bolt", "x6", "30", ""}};
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 4; ++c) grid.SetCell(c + 1, r, rows[r][c]);
        w.SG = &grid;
        w.Querycaption = "Stock report";
        w.Head1 = "Warehouse A";
        w.Head3 = "December";
        w.Foot1 = "End of stock";
        w.HdrAlign = "Left";  // only "left" exactly aligns left
        w.FtrAlign = "right";
    }
    std::string Log() const {
        return platform::FileExists(s.dir / "error.log") ? platform::ReadFileBytes(s.dir / "error.log") : "";
    }
    storetest::Session s;
    platform::TStringGrid grid;
    TMSWord w;
    platform::TTempFolder dir;
};

}  // namespace

TEST(MSWordIview, GridBecomesATableOfItsVisibleColumnsWithColouredTotals) {
    IviewCopy t;
    t.w.SaveFile = t.dir / "grid";  // outside mail mode: exactly this name, no extension added
    t.w.CopyIViewToWord();
    ASSERT_TRUE(platform::FileExists(t.w.SaveFile)) << t.Log();
    EXPECT_EQ(wordtest::TableRows(t.w.SaveFile, 1),
              (std::vector<std::string>{"Item|Amount", "nail|10", "Subtotal|10", "Blue total|10",
                                        "Open tag|10", "Grand total|40", "bolt|30"}));
    const std::string xml = wordtest::MainPart(t.w.SaveFile);
    // The caption centred and bold in a section of its own, the headings sharing one centred paragraph.
    EXPECT_TRUE(ContainsStr(xml, "<w:jc w:val=\"center\"/><w:sectPr>")) << xml;
    EXPECT_TRUE(ContainsStr(xml, "Stock report"));
    EXPECT_TRUE(ContainsStr(xml,
                            "Warehouse A</w:t></w:r><w:r><w:br/></w:r><w:r><w:rPr><w:b/></w:rPr><w:t "
                            "xml:space=\"preserve\">December"));
    EXPECT_TRUE(ContainsStr(xml,
                            "<w:jc w:val=\"right\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t "
                            "xml:space=\"preserve\">End of stock"));
    EXPECT_FALSE(ContainsStr(xml, "Secret"));
    // Row colours: maroon, the tag's colour, none for an open tag, green for the grand total.
    EXPECT_EQ(AttributeValues(xml, "w:color", "w:val"),
              (std::vector<std::string>{"800000", "800000", "0000FF", "0000FF", "008000", "008000"}));
    // Widths in points, the first row centred whatever the column says, then the column's alignment.
    EXPECT_EQ(AttributeValues(xml, "w:gridCol", "w:w"), (std::vector<std::string>{"1600", "1200"}));
    const std::vector<std::string> jc = AttributeValues(xml, "w:jc", "w:val");
    ASSERT_GE(jc.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(jc.begin() + 2, jc.begin() + 6),
              (std::vector<std::string>{"center", "center", "left", "right"}));
}

TEST(MSWordIview, FailuresAreLoggedAndLeaveNoFile) {
    struct Case {
        const char* what;
        std::function<void(IviewCopy&)> change;
        const char* message;
    } cases[] = {
        {"unknown colour", [](IviewCopy& t) { t.grid.SetCell(4, 3, "[ST][tc clNoSuch tc]"); },
         "'clNoSuch' is not a valid integer value"},
        {"short alignment list", [](IviewCopy& t) { t.w.AlignList.Delete(2); },
         "List index out of bounds (2)"},
        {"no visible column",
         [](IviewCopy& t) {
             t.grid.SetColWidth(1, 0);
             t.grid.SetColWidth(3, 0);
         },
         "A table needs at least one column."},
    };
    for (const Case& c : cases) {
        IviewCopy t;
        c.change(t);
        t.w.ForMail = true;
        t.w.SaveFile = t.dir / "mail";
        t.w.CopyIViewToWord();
        EXPECT_FALSE(platform::FileExists(t.w.SaveFile + ".doc")) << c.what;
        EXPECT_TRUE(ContainsStr(t.Log(), "LOG\\uMSWord\\CopyIViewToWord - " + std::string(c.message)))
            << c.what << ": " << t.Log();
        EXPECT_EQ(t.w.Errstr, "");
    }
}

TEST(MSWordBulk, RecordsMergeWithTheirPicturesAndUniqueIds) {
    storetest::Session s;
    s.gf().IsService = true;
    TSorvoEVAL parser(s.provider.get());
    platform::TTempFolder dir;
    const std::string templ = dir / "logo.docx";
    wordtest::WriteDocxWithLogo(templ, wordtest::LogoParagraph() + wordtest::Para("Customer ~custname"));
    TMSWord w;
    w.dbm = s.dbm.get();
    w.parser = &parser;
    // A service session writes the bulk document only to SaveFile.
    ASSERT_FALSE(w.StartBulkPrint(templ, false));
    EXPECT_EQ(w.PrintJobException, "No file name given for the bulk document.");
    EXPECT_FALSE(w.DoBulkPrint());
    EXPECT_EQ(w.PrintJobException, "The bulk document is not open: the run was not started or has ended.");

    TMSWord b;
    b.dbm = s.dbm.get();
    b.parser = &parser;
    b.SaveFile = dir / "bulk.docx";
    ASSERT_TRUE(b.StartBulkPrint(templ, false)) << b.PrintJobException;
    for (const char* name : {"Acme", "Bolt", "Cole"}) {
        parser.RegisterVar("custname", 'c', name);
        ASSERT_TRUE(b.DoBulkPrint()) << b.PrintJobException;
    }
    b.EndBulkPrint();
    const std::string xml = wordtest::MainPart(b.SaveFile);
    const size_t acme = xml.find("Customer Acme"), bolt = xml.find("Customer Bolt"),
                 cole = xml.find("Customer Cole");
    ASSERT_NE(cole, std::string::npos) << xml;
    EXPECT_LT(acme, bolt);
    EXPECT_LT(bolt, cole);
    EXPECT_EQ(wordtest::Count(xml, "<w:br w:type=\"page\"/>"), 2);
    EXPECT_EQ(wordtest::Count(xml, "<w:sectPr>"), 1);
    for (const auto& [element, attr] : std::vector<std::pair<std::string, std::string>>{
             {"wp:docPr", "id"}, {"w:bookmarkStart", "w:id"}, {"a:blip", "r:embed"}}) {
        const std::vector<std::string> ids = AttributeValues(xml, element, attr);
        EXPECT_EQ(ids.size(), 3u) << element;
        EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 3u) << element << "\n" << xml;
    }
    std::vector<std::string> media;
    for (const std::string& n : wordtest::PartNames(b.SaveFile))
        if (platform::StartsStr("word/media/", n)) media.push_back(n);
    EXPECT_EQ(media.size(), 3u);
}

TEST(PrintJobs, SqlMacrosTakeValuesOnlyAsLiteralsNumbersAndLists) {
    const std::map<std::string, printdocs::TSqlVariable> vars = {
        {"cust", {"O'Brien", "c"}},    {"amt", {"1,234.50", "n"}},         {"none", {"", "n"}},
        {"ids", {"1, 2,'a''b'", "c"}}, {"bad", {"1); drop table x", "c"}}, {"word", {"abc", "c"}}};
    const printdocs::TSqlVariableLookup lookup = [&](const std::string& n) {
        const auto it = vars.find(n);
        return it == vars.end() ? printdocs::TSqlVariable{} : it->second;
    };
    const auto noCommas = [](const std::string& v) {
        return platform::StringReplace(v, ",", "", platform::rfReplaceAll);
    };
    struct Case {
        const char* sql;
        const char* result;  // "" : Invalid SQL
    } cases[] = {
        {"select * from t where c = '{cust}'", "select * from t where c = 'O''Brien'"},
        {"select * from t where a > { amt } and b = {none}", "select * from t where a > 1234.50 and b = 0"},
        {"select * from t where c = {cust}", ""},
        {"select * from t where c = {word", ""},
        {"select * from t where id in (:ids)", "select * from t where id in (1, 2,'a''b')"},
        {"select * from t where id in (:nosuch)", "select * from t where id in (' ')"},
        {"select * from t where id in (:bad)", ""},
        {"select * from t where id in (:ids", "select * from t where id in (' '):ids"},
        {"select '{cust}{amt}' from t", "select 'O''Brien1234.50' from t"},
        // A macro spanning a quote: taking it out would leave {bad} outside a literal, unchecked.
        {"select * from t where c = '{x like '{word}%' and y = {bad}%'", ""},
        {"select * from t where id in (:x'') or c = ')'", ""},
    };
    for (const Case& c : cases) {
        std::string result;
        try {
            result = printdocs::ReplaceSQLVariables(c.sql, lookup, noCommas, nullptr);
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid SQL") << c.sql;
            result = "";
        }
        EXPECT_EQ(result, c.result) << c.sql;
    }
}

TEST(PrintJobs, RowLocksAndFoldersPerKind) {
    const std::string name = printdocs::PrintJobLockName({"sinv", "7", "inv7"});
    EXPECT_EQ(name.size(), 11u + 32u);
    EXPECT_TRUE(platform::StartsStr("qoprinting:", name));
    EXPECT_NE(name, printdocs::PrintJobLockName({"sinv", "7", "inv8"}));
    EXPECT_NE(printdocs::PrintJobLockName({"a", "bc"}), printdocs::PrintJobLockName({"ab", "c"}));
    const printdocs::TLockSql my = printdocs::PrintJobLockSql("mariadb", name);
    EXPECT_EQ(my.Take, "select get_lock('" + name + "', 0) as got");
    EXPECT_EQ(my.Release, "select release_lock('" + name + "') as got");
    const printdocs::TLockSql pg = printdocs::PrintJobLockSql("postgre", name);
    EXPECT_TRUE(platform::StartsStr("select pg_try_advisory_lock(", pg.Take));
    EXPECT_EQ(platform::StringReplace(pg.Take, "pg_try_advisory_lock", "pg_advisory_unlock"), pg.Release);
    const printdocs::TLockSql ms = printdocs::PrintJobLockSql("ms sql", name);
    EXPECT_EQ(ms.Take,
              "declare @r int; exec @r = sp_getapplock @Resource = '" + name +
                  "', @LockMode = 'Exclusive', @LockOwner = 'Session', @LockTimeout = 0; select case "
                  "when @r >= 0 then 1 else 0 end as got");
    EXPECT_EQ(ms.Release, "exec sp_releaseapplock @Resource = '" + name + "', @LockOwner = 'Session'");
    const printdocs::TLockSql ora = printdocs::PrintJobLockSql("oracle", name);
    EXPECT_FALSE(ora.AnswersRow);
    EXPECT_TRUE(ContainsStr(ora.Take, "dbms_lock.request(h, dbms_lock.x_mode, 0, false)")) << ora.Take;
    EXPECT_TRUE(ContainsStr(ora.Release, "dbms_lock.release(h)"));

    EXPECT_EQ(printdocs::PrintJobFolder("C:\\app\\", ""), "C:\\app\\PrintJobs\\");
    EXPECT_EQ(printdocs::PrintJobFolder("C:\\app", "D:\\out\\..\\june/./x"),
              "C:\\app\\PrintJobs\\out\\june\\x\\");
}
