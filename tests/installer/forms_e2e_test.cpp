// The form files of a release through the built console: each becomes a stored definition with its DC
// tables, design rows, menu page and list view; installing again changes no row count; a later release's
// form gains a column and keeps the rows; a form whose DC table cannot be made fails alone. Each runs on
// PostgreSQL and on MariaDB.
#include <filesystem>
#include <fstream>
#include <regex>

#include "platform/Files.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "tests/installer/E2eSupport.h"
#include "tests/support/SchemaDump.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

class FormsE2e : public E2eTest, public ::testing::WithParamInterface<ServerKind> {
protected:
    std::vector<std::string> Rows(const std::string& sql) { return SchemaRows(1, sql); }
    std::string One(const std::string& sql) {
        const std::vector<std::string> r = Rows(sql);
        return r.empty() ? "<none>" : r.front();
    }
    // Row counts of every table the form import writes.
    std::vector<std::string> Counts() {
        std::vector<std::string> out;
        for (const char* t : {"tstructs", "qopflds", "qopdc", "qoppopdc", "qopages", "qopagedetail", "lviews",
                              "qorelations", "custmast", "invhdr", "pohdr", "poline", "podeliv"})
            out.push_back(std::string(t) + "=" + One(std::string("select count(*) from {}") + t));
        return out;
    }
    std::string ImportLog() { return ReadWhole(Work() + "/import.txt"); }
    std::vector<testsupport::DumpedTable> Dump() {
        return testsupport::DumpSchema(Db(1).admin(), GetParam().kind, Db(1).name());
    }
    // The definition stamp (qodefstamp) left out, and the connection numbers of connectinfo's rows written
    // "{n}": they come from the server's counter, which may skip numbers (MariaDB's sequence loses its cached
    // block when the server closes the table, as it does under load); how many connections a run opened stays
    // pinned.
    static std::string WithoutConnectionNumbers(const std::string& dump) {
        std::string out, table;
        for (std::string line : platform::SplitString(dump, "\n")) {
            if (line.rfind("table ", 0) == 0) table = line.substr(6);
            if (line.rfind("-- ", 0) == 0) table.clear();
            // The definition stamp moves with every definition write; how far is no part of the result.
            if (table == "qodefstamp") continue;
            if (table == "connectinfo" && line.rfind("  row | ", 0) == 0)
                line = "  row | {n}" + line.substr(line.find(" |", 8));
            out += line + "\n";
        }
        out.pop_back();
        return out;
    }
    // What the run left in the schema beyond `before`, beside the pinned text of this server kind; with
    // QO_WRITE_GOLDEN set the pinned text is written first.
    void ExpectLeftAsPinned(const std::vector<testsupport::DumpedTable>& before, const std::string& pinned) {
        const std::string actual = WithoutConnectionNumbers(testsupport::DumpDifference(
            before, Dump(), {{dir_.string(), "{dir}"}, {Db(1).name(), "{schema}"}}));
        const std::string file = std::string(QO_SOURCE_DIR) + "/tests/fixtures/installrows/" + pinned + "_" +
                                 GetParam().kind + ".txt";
        if (std::getenv("QO_WRITE_GOLDEN")) platform::WriteFileBytes(file, actual);
        EXPECT_EQ(actual, platform::ReadFileBytes(file)) << file;
    }
    // Puts Release1's customer form as form "bad" on table `table` into the repository; the file sorts
    // before cust.trn.
    void WriteBadForm(const std::string& table) {
        const std::string folder =
            Repo() + "/Version 11.3/Release1/ZantroWeb/ZantroStructures/" + std::string(GetParam().kind);
        std::string bad = ReadWhole(folder + "/cust.trn");
        bad = std::regex_replace(bad, std::regex("custmast"), table);
        bad = std::regex_replace(bad, std::regex(">cust<"), ">bad<");
        bad = std::regex_replace(bad, std::regex("<cust cat"), "<bad cat");
        bad = std::regex_replace(bad, std::regex("</cust>"), "</bad>");
        std::ofstream(folder + "/bad.trn", std::ios::binary) << bad;
    }
    // The run reported bad.trn failed, imported the customer form after it and counted one failed item.
    void ExpectBadFormFailedAlone(const testsupport::ProgramRun& run) {
        const std::string& out = run.output;
        // The failure names its cause.
        EXPECT_TRUE(std::regex_search(out, std::regex("Error in [^\n]*bad\\.trn: [^\n]+\n"))) << out;
        EXPECT_EQ(out.find("   - bad.trn Structure imported"), std::string::npos) << out;
        EXPECT_NE(At(out, "   - cust.trn Structure imported Successfully...!\n"), std::string::npos) << out;
        EXPECT_NE(At(out,
                     "  -Version 11.3/Release1 installation completed with 1 failed item; see the messages "
                     "above.\n"),
                  std::string::npos)
            << out;
        EXPECT_EQ(run.exitCode, 1) << out;
    }
};

#define QO_E2E_WORLD(...)                         \
    QO_REQUIRE_SERVER(server, GetParam().server); \
    MakeWorld(server, GetParam().kind __VA_OPT__(, ) __VA_ARGS__)

TEST_P(FormsE2e, ReleaseFormsBecomeDefinitions) {
    QO_E2E_WORLD();
    const std::vector<testsupport::DumpedTable> fresh = Dump();
    const auto run = Run("install 11.3 Release2\nquit\n");
    QO_FAIL_IF_SILENT(EntryPrintedNothing(run), "the console's entry");
    const std::string& out = run.output;
    QO_FAIL_IF_SILENT(out.find("Installing ") == std::string::npos, "the release installation commands");
    for (const char* form : {"cust", "inv", "po"})
        EXPECT_NE(At(out, std::string("   - ") + form + ".trn Structure imported Successfully...!\n"),
                  std::string::npos)
            << form << "\n"
            << out;
    EXPECT_EQ(out.find(".trn not imported"), std::string::npos) << out;
    EXPECT_NE(At(out, "  -Version 11.3/Release2 installation completed without errors.\n"), std::string::npos)
        << out;
    EXPECT_EQ(ImportLog().find("Error in"), std::string::npos) << ImportLog();
    EXPECT_EQ(ImportLog().find("Import Failed"), std::string::npos) << ImportLog();
    // Every table made and every row written, as the import left them.
    ExpectLeftAsPinned(fresh, "release2");

    // The stored definitions: compressed rows whose documents carry their dependants as elements.
    EXPECT_EQ(Rows("select name from {}tstructs order by name"),
              (std::vector<std::string>{"cust", "inv", "po"}));
    // The DC tables with their system columns and record ids.
    EXPECT_EQ(One("select count(*) from {}custmast"), "0");
    EXPECT_EQ(One("select count(*) from {}podeliv"), "0");
    for (const char* column : {"custmastid", "cancel", "modifiedon", "custno", "custname", "city"})
        EXPECT_EQ(One(std::string("select count(") + column + ") from {}custmast"), "0") << column;
    EXPECT_EQ(One("select count(polineid) from {}poline"), "0");
    EXPECT_EQ(One("select count(pohdrid) from {}poline"), "0") << "a grid DC's rows point at their header";
    // Design rows.
    EXPECT_EQ(Rows("select tstruct, count(*) from {}qopdc group by tstruct order by tstruct"),
              (std::vector<std::string>{"cust|1", "inv|1", "po|3"}))
        << ImportLog();
    EXPECT_EQ(One("select count(*) from {}qopflds where tstruct = 'po'"), "8");
    EXPECT_EQ(One("select count(*) from {}qoppopdc"), "1");
    // Menu pages: the invoice's root says defpage "n", so its page is hidden.
    EXPECT_EQ(Rows("select name, caption, visible from {}qopages where name like 'PageTs%' order by name"),
              (std::vector<std::string>{"PageTscust|Customer|T", "PageTsinv|Invoice|F",
                                        "PageTspo|Purchase order|T"}));
    EXPECT_EQ(Rows("select name, stype from {}qopagedetail where stype = 't' order by name"),
              (std::vector<std::string>{"PageTscust|t", "PageTsinv|t", "PageTspo|t"}));
    // One shared list view per form.
    EXPECT_EQ(Rows("select name, username from {}lviews order by name"),
              (std::vector<std::string>{"cust|all", "inv|all", "po|all"}));

    // Installing the release's structures again changes no row count, and the definitions it replaces keep
    // their creation stamps, in their rows and their documents.
    const std::string stamps =
        "select name, createdon, createdby from {}tstructs union all select name, createdon, createdby from "
        "{}iviews order by 1";
    const std::vector<std::string> created = Rows(stamps);
    for (const std::string& row : created) EXPECT_EQ(row.find("||"), std::string::npos) << row;
    const std::vector<std::string> before = Counts();
    const std::vector<testsupport::DumpedTable> installed = Dump();
    const auto again = Run("install 11.3 Release2 -web\ny\nquit\n");
    QO_FAIL_IF_SILENT(again.output.find("Structure imported") == std::string::npos,
                      "the structure-only install");
    EXPECT_EQ(Counts(), before) << again.output;
    EXPECT_EQ(Rows(stamps), created);
    ExpectLeftAsPinned(installed, "release2_again");

    // Release3's customer form gains a field: a column of its table; the rows stay.
    Db(1).admin().ExecuteDirect(
        "insert into " + Db(1).name() +
        ".custmast (custmastid, custno, custname, city) values (1, 'C1', 'First', 'Bonn')");
    const std::vector<testsupport::DumpedTable> beforeR3 = Dump();
    const auto r3 = Run("install 11.3 Release3\nquit\n");
    QO_FAIL_IF_SILENT(r3.output.find("Installing ") == std::string::npos, "the Release3 install");
    ExpectLeftAsPinned(beforeR3, "release3");
    EXPECT_EQ(Rows(stamps), created);
    EXPECT_NE(At(r3.output, "   - cust.trn Structure imported Successfully...!\n"), std::string::npos)
        << r3.output;
    EXPECT_EQ(Rows("select custno, custname, city, phone from {}custmast"),
              std::vector<std::string>{"C1|First|Bonn|"});
}

// A form whose installed definition cannot be read fails alone: the next form is imported, the summary
// counts it.
TEST_P(FormsE2e, AFormThatFailsIsReportedAndTheNextIsImported) {
    WriteBadForm("badmast");
    QO_E2E_WORLD();
    Db(1).admin().ExecuteDirect("insert into " + Db(1).name() +
                                ".tstructs (name, caption, props, blobno) values ('bad', 'Bad', 'not a "
                                "definition', 1)");
    const auto run = Run("install 11.3 Release1\nquit\n");
    QO_FAIL_IF_SILENT(EntryPrintedNothing(run), "the console's entry");
    QO_FAIL_IF_SILENT(run.output.find("Installing ") == std::string::npos,
                      "the release installation commands");
    ExpectBadFormFailedAlone(run);
}

// A form whose DC table the server refuses ("order" is a reserved word) fails with the server's message
// (in the run log, with debug on) and is not stored; the next form is imported and the summary counts the
// failure.
TEST_P(FormsE2e, AFormWhoseTableCannotBeMadeFails) {
    WriteBadForm("order");
    QO_E2E_WORLD();
    const auto run = Run("debug on\ninstall 11.3 Release1\nquit\n");
    QO_FAIL_IF_SILENT(EntryPrintedNothing(run), "the console's entry");
    QO_FAIL_IF_SILENT(run.output.find("Installing ") == std::string::npos,
                      "the release installation commands");
    ExpectBadFormFailedAlone(run);
    EXPECT_NE(RunLogs().find("Error : Error in ImportStructXMLandCreateTransactionTables The table order "
                             "could not be created: "),
              std::string::npos)
        << RunLogs();
    EXPECT_EQ(Rows("select name from {}tstructs order by name"), (std::vector<std::string>{"cust", "inv"}));
    EXPECT_EQ(One("select count(*) from {}qopdc where tstruct = 'bad'"), "0");
    EXPECT_EQ(One("select count(*) from {}qopages where name = 'PageTsbad'"), "0");
    EXPECT_EQ(One("select count(*) from {}lviews where name = 'bad'"), "0");
}

INSTANTIATE_TEST_SUITE_P(Servers, FormsE2e,
                         ::testing::Values(ServerKind{"pg", "postgre"}, ServerKind{"mariadb", "mariadb"}),
                         KindName);

}  // namespace
