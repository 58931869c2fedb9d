// Release installation through the built console against the fake Git host and a real server: a range of
// releases in order, the manual-action files, a refused downgrade, the structure-only ("-web") forms and a
// bulk install over two connections. Each runs on PostgreSQL and on MariaDB.
#include <filesystem>
#include <regex>

#include "foundation/uCompress.h"
#include "platform/Xml.h"
#include "tests/installer/E2eSupport.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

const std::vector<std::string> kRelease1Scripts = {
    "Version 11.3/Release1/KMV/kmv_release1.sql", "Version 11.3/Release1/Before_import_Script.sql",
    "Version 11.3/Release1/01_tables.sql", "Version 11.3/Release1/After_import_Script.sql"};
const std::vector<std::string> kRelease2Scripts = {
    "Version 11.3/Release2/Before_import_Script.sql", "Version 11.3/Release2/02_alter_customer.sql",
    "Version 11.3/Release2/03_ansi_text.sql", "Version 11.3/Release2/After_import_Script.sql"};
const std::vector<std::string> kRelease3Scripts = {"Version 11.3/Release3/04_partial_failure.sql:before",
                                                   "Version 11.3/Release3/04_partial_failure.sql:after"};

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::string Fixture(const std::string& relative) {
    return ReadWhole(GitFixtureRoot() + "/" + relative);
}

class InstallE2e : public E2eTest, public ::testing::WithParamInterface<ServerKind> {
protected:
    // The rows of `sql` on the first schema ("{}" stands for its prefix) as "a|b" lines.
    std::vector<std::string> Rows(const std::string&, const std::string& sql) { return SchemaRows(1, sql); }
};

#define QO_E2E_WORLD(...)                         \
    QO_REQUIRE_SERVER(server, GetParam().server); \
    MakeWorld(server, GetParam().kind __VA_OPT__(, ) __VA_ARGS__)

TEST_P(InstallE2e, InstallsEveryReleaseUpToTheTargetInOrder) {
    QO_E2E_WORLD();
    const auto run = Run("install 11.3 Release1\ninstall 11.3 Release3\nshow current release\nquit\n");
    QO_FAIL_IF_SILENT(EntryPrintedNothing(run), "the console's entry");
    const std::string& out = run.output;
    QO_FAIL_IF_SILENT(out.find("Installing ") == std::string::npos, "the release installation commands");
    // Release3 holds a failing statement: the run does not end with success.
    EXPECT_EQ(run.exitCode, 1) << out;

    // Release1 from Version 11.2/Release7, then Release2 and Release3 from Release1, each once and in order.
    const size_t r1 = At(out, "\nInstalling Version 11.3/Release1\n");
    const size_t current = At(out, "\nCurrently installed : Version 11.3/Release1\n", r1);
    const size_t r2 = At(out, "\nInstalling Version 11.3/Release2\n", current);
    const size_t r3 = At(out, "\nInstalling Version 11.3/Release3\n", r2);
    ASSERT_NE(r1, std::string::npos) << out;
    ASSERT_NE(current, std::string::npos) << out;
    ASSERT_NE(r2, std::string::npos) << out;
    ASSERT_NE(r3, std::string::npos) << out;
    EXPECT_EQ(Count(out, "\nInstalling Version 11.3/Release"), 3u) << out;
    EXPECT_EQ(out.find("Installing Releases from Release"), std::string::npos)
        << "only two releases: no range line";
    // One summary per release. Release2 runs clean; Release1 and Release3 hold definition files the structure
    // import cannot take yet (and Release3 a failing statement), which their summaries count.
    const std::string summary = " INSTALLATION SUMMARY  \n=======================\n  -";
    EXPECT_NE(At(out, summary + "Version 11.3/Release2 installation completed without errors.\n"),
              std::string::npos)
        << out;
    for (const char* entry : {"Version 11.3/Release1", "Version 11.3/Release3"})
        EXPECT_TRUE(std::regex_search(
            out,
            std::regex(summary + entry +
                       " installation completed (without errors|with [0-9]+ failed items?; see the messages "
                       "above)\\.\n")))
            << entry << "\n"
            << out;
    EXPECT_EQ(Count(out, summary), 3u);
    // Release3 ended with a failed item: it is not recorded, Release2 stays the last whole release.
    EXPECT_NE(At(out,
                 "\nVersion 11.3/Release3 was not recorded as installed: 1 failed items; fix the cause and "
                 "run the install again\n"),
              std::string::npos)
        << out;
    EXPECT_NE(At(out, "\nCurrent Version : Version 11.3\nCurrent Release   : Release2\n"), std::string::npos)
        << out;
    EXPECT_EQ(CurrentOf("app1"), "Version 11.3/Release2");

    // The scripts ran in the pipeline's order, release after release.
    EXPECT_EQ(Markers(1), Joined({kRelease1Scripts, kRelease2Scripts, kRelease3Scripts}));

    // Files: the later release's index.html wins; images byte for byte; the developer studio file.
    EXPECT_EQ(ReadWhole(AppFolder(1, "web") + "/index.html"),
              Fixture("Version 11.3/Release2/ZantroWeb/Webcodes/index.html"));
    EXPECT_EQ(ReadWhole(AppFolder(1, "web") + "/images/logo.png"),
              Fixture("Version 11.3/Release1/ZantroWeb/Webcodes/images/logo.png"));
    EXPECT_EQ(ReadWhole(AppFolder(1, "vykapi") + "/VYKApi.bin"),
              Fixture("Version 11.3/Release1/ZantroVYK/VYKAPI/VYKApi.bin"));
    EXPECT_TRUE(fs::exists(AppFolder(1, "scripts") + "/kmvservice.ini"));

    // The configuration files went to the manual-action folders, not over the application's own.
    const std::string webConfig =
        AppFolder(1, "web") + "/ManualActionRequired/Version 11.3/Release1/web.config";
    EXPECT_EQ(ReadWhole(webConfig), Fixture("Version 11.3/Release1/ZantroWeb/Webcodes/web.config"));
    EXPECT_FALSE(fs::exists(AppFolder(1, "web") + "/web.config"));
    const std::string appSettings =
        AppFolder(1, "vykservices") +
        "/QueueWorker/ManualActionRequired/Version 11.3/Release1/appsettings.json";
    EXPECT_EQ(ReadWhole(appSettings),
              Fixture("Version 11.3/Release1/ZantroVYK/VYKServices/QueueWorker/appsettings.json"));
    EXPECT_FALSE(fs::exists(AppFolder(1, "vykservices") + "/QueueWorker/appsettings.json"));
    // The instructions belong to the install command that collected them: Release1's summary lists them,
    // the summaries of the second command do not repeat them.
    const size_t secondCommand = At(out, "\nCurrently installed : Version 11.3/Release1\n");
    for (const char* file : {"web.config", "appsettings.json"}) {
        const std::string instruction = std::string("    -The Version 11.3/Release1 includes ") + file +
                                        " changes and they must be applied manually.\n";
        EXPECT_EQ(Count(out, instruction), 1u) << out;
        EXPECT_LT(At(out, instruction), secondCommand) << out;
    }
    EXPECT_NE(At(out, "\nImportant Instruction :-\n"), std::string::npos);

    // The form and iview files become definitions with their menu pages; Release3's form comes again.
    EXPECT_EQ(Count(out, "   - cust.trn Structure imported Successfully...!\n"), 2u) << out;
    EXPECT_NE(At(out, "   - inv.trn Structure imported Successfully...!\n"), std::string::npos) << out;
    EXPECT_NE(At(out, "   - po.trn Structure imported Successfully...!\n"), std::string::npos) << out;
    EXPECT_EQ(out.find(".trn not imported"), std::string::npos) << out;
    EXPECT_NE(At(out, "   - custlist.ivw Structure imported Successfully...!\n"), std::string::npos) << out;
    EXPECT_NE(At(out, "   - stock.ivw Structure imported Successfully...!\n"), std::string::npos) << out;
    EXPECT_EQ(out.find(".ivw not imported"), std::string::npos) << out;
    const std::string schema = Db(1).name() + ".";
    EXPECT_EQ(Rows(schema, "select name, caption from {}iviews order by name"),
              (std::vector<std::string>{"custlist|Customer list", "stock|Stock"}));
    EXPECT_EQ(
        Rows(schema, "select name, visible, pagetype from {}qopages where name like 'PageIv%' order by name"),
        (std::vector<std::string>{"PageIvcustlist|T|icustlist", "PageIvstock|F|istock"}));
    EXPECT_EQ(
        Rows(schema, "select name, sname, stype from {}qopagedetail where name like 'Page%' order by name"),
        (std::vector<std::string>{"PageIvcustlist|custlist|i", "PageIvstock|stock|i", "PageTscust|cust|t",
                                  "PageTsinv|inv|t", "PageTspo|po|t"}));
    EXPECT_EQ(Rows(schema, "select name from {}qoprops where name = 'pageorder'"),
              std::vector<std::string>{"pageorder"});
    // The installer's session has no roles: no access rows; and an installed iview is not flattened.
    EXPECT_EQ(Rows(schema, "select rname from {}qouseraccess"), std::vector<std::string>{});
    EXPECT_EQ(Rows(schema, "select iname from {}iviewmain"), std::vector<std::string>{});
    // The application properties are Release3's own (its ".app" file), stored after the pages of Release1
    // and Release2 took their local numbers.
    const std::vector<std::string> app = Rows(schema, "select props from {}qoprops where name = 'app'");
    ASSERT_EQ(app.size(), 1u);
    const platform::TXMLNode props =
        platform::TXMLDocument::FromXML(app[0]).DocumentElement().FindNode("props");
    EXPECT_EQ(props.Attribute("release"), "Release3");
    EXPECT_EQ(props.Attribute("LocalNum"), "2");
}

// The definition files of Release3 reach the schema: the form with its menu page, pages in their menu order,
// a print format with its template, a PDF format, a report template, user rows and the application
// properties. A structure-only install of the same release afterwards adds no row twice.
TEST_P(InstallE2e, ReleaseDefinitionsReachTheSchema) {
    QO_E2E_WORLD(1, "Version 11.3", "Release2");
    MakeRelease1Tables(1);
    MendRelease3(1);
    Db(1).admin().ExecuteDirect(
        "insert into qousers (username, usergroup, email) values ('clerk', 'old', 'old@example.invalid')");
    const auto run = Run("install 11.3 Release3\ninstall 11.3 Release3 -web\ny\nquit\n");
    QO_FAIL_IF_SILENT(EntryPrintedNothing(run), "the console's entry");
    const std::string& out = run.output;
    QO_FAIL_IF_SILENT(out.find("Installing ") == std::string::npos, "the release installation commands");
    EXPECT_EQ(Count(out, "   -  Page imported Successfully...!\n"), 4u) << out;
    EXPECT_EQ(Count(out, "   -  Fast report imported Successfully...!\n"), 2u) << out;
    EXPECT_NE(At(out, "   - cust.trn Structure imported Successfully...!\n"), std::string::npos) << out;
    // The form imports' progress log is beside the run logs, not in the folder the console was started in.
    EXPECT_FALSE(fs::exists(Work() + "/dataupd.txt"));
    EXPECT_TRUE(fs::exists(Work() + "/VuVurizuruvLogs/dataupd.txt"));

    const std::string schema = Db(1).name() + ".";
    EXPECT_EQ(
        Rows(schema, "select name, parent, ordno, levelno, img, type from {}qopages order by ordno"),
        (std::vector<std::string>{"PageTscust||1|0||p", "sales||2|0|sales.png|h", "salesmenu|sales|3|1||p"}));
    EXPECT_EQ(Rows(schema, "select name, sname, stype from {}qopagedetail order by sname, name"),
              (std::vector<std::string>{"PageTscust|cust|t", "salesmenu|cust|t", "salesmenu|custlist|i"}));
    EXPECT_EQ(Rows(schema, "select name, caption from {}printprops"),
              std::vector<std::string>{"Invoice|Invoice"});
    const std::string structures =
        "Version 11.3/Release3/ZantroWeb/ZantroStructures/" +
        std::string(std::string(GetParam().kind) == "postgre" ? "postgre" : "mariadb") + "/";
    EXPECT_EQ(Rows(schema, "select name, sname, printdoctype, blobno from {}prints"),
              std::vector<std::string>{"Invoice|tcust|D|1"});
    EXPECT_EQ(Rows(schema, "select template from {}prints"),
              std::vector<std::string>{Fixture(structures + "cust$Invoice.trt")});
    EXPECT_EQ(Rows(schema, "select name, transid from {}pdfprops"),
              std::vector<std::string>{"InvoicePdf|cust"});
    const std::vector<std::string> design = Rows(schema, "select design from {}zantroreports");
    ASSERT_EQ(design.size(), 1u);
    EXPECT_EQ(TCompress::DecompressBytes(design[0]), Fixture(structures + "cust$Statement$$pdf.fr3"));
    EXPECT_EQ(Rows(schema, "select caption, transid, output from {}qofastlink"),
              std::vector<std::string>{"Statement|cust|pdf"});
    EXPECT_EQ(Rows(schema, "select username, usergroup, email, groupno from {}qousers order by username"),
              (std::vector<std::string>{"Auditor|audit|auditor@example.invalid|3",
                                        "clerk|sales|clerk@example.invalid|2"}));
    const std::vector<std::string> app = Rows(schema, "select props from {}qoprops where name = 'app'");
    ASSERT_EQ(app.size(), 1u);
    EXPECT_EQ(
        platform::TXMLDocument::FromXML(app[0]).DocumentElement().FindNode("props").Attribute("release"),
        "Release3");
}

// A release whose download fails is neither installed nor recorded, and the releases after it do not run.
TEST_P(InstallE2e, StopsAtAReleaseThatCannotBeDownloaded) {
    faults_ = {"500=Version 11.3/Release2/ZantroWeb/Webcodes/index.html"};
    QO_E2E_WORLD();
    const auto run = Run("install 11.3 Release3\nquit\n");
    QO_FAIL_IF_SILENT(EntryPrintedNothing(run), "the console's entry");
    const std::string& out = run.output;
    QO_FAIL_IF_SILENT(out.find("Installing ") == std::string::npos, "the release installation commands");
    EXPECT_EQ(run.exitCode, 1) << out;
    EXPECT_NE(At(out, "  -Version 11.3/Release1 installation completed "), std::string::npos) << out;
    EXPECT_EQ(out.find("  -Version 11.3/Release2 installation completed"), std::string::npos) << out;
    EXPECT_EQ(out.find("Installing Version 11.3/Release3"), std::string::npos) << out;
    EXPECT_EQ(CurrentOf("app1"), "Version 11.3/Release1");
    EXPECT_EQ(Markers(1), kRelease1Scripts);
    EXPECT_EQ(ReadWhole(AppFolder(1, "web") + "/index.html"),
              Fixture("Version 11.3/Release1/ZantroWeb/Webcodes/index.html"));
}

// "upgrade <version> latest" installs every release of the version in numeric order (Release10 last).
TEST_P(InstallE2e, UpgradeToTheLatestReleaseOfAVersion) {
    QO_E2E_WORLD();
    MendRelease3(1);
    const auto run = Run("upgrade 11.3 latest\nquit\n");
    QO_FAIL_IF_SILENT(EntryPrintedNothing(run), "the console's entry");
    const std::string& out = run.output;
    QO_FAIL_IF_SILENT(out.find("Installing ") == std::string::npos, "the upgrade command");
    EXPECT_EQ(run.exitCode, 0) << out;
    EXPECT_EQ(Count(out, "\nInstalling Version 11.3/Release"), 4u) << out;
    EXPECT_LT(At(out, "\nInstalling Version 11.3/Release3\n"),
              At(out, "\nInstalling Version 11.3/Release10\n"));
    EXPECT_EQ(
        Markers(1),
        Joined(
            {kRelease1Scripts, kRelease2Scripts, kRelease3Scripts, {"Version 11.3/Release10/10_index.sql"}}));
    EXPECT_EQ(CurrentOf("app1"), "Version 11.3/Release10");
}

// An older release is refused, of the installed version or of an older one (whose releases the list of
// installable releases does not hold).
TEST_P(InstallE2e, RefusesADowngrade) {
    QO_E2E_WORLD(1, "Version 11.3", "Release3");
    for (const char* older : {"11.3 Release1", "11.2 Release7"}) {
        const auto run = Run("install " + std::string(older) + "\nquit\n");
        QO_FAIL_IF_SILENT(EntryPrintedNothing(run), "the console's entry");
        QO_FAIL_IF_SILENT(run.output.find("You have applied") == std::string::npos && Markers(1).empty() &&
                              run.output.find("Installing") == std::string::npos,
                          "the release installation commands");
        std::string entry = "Version " + std::string(older);
        entry[entry.find(' ', 8)] = '/';
        EXPECT_NE(At(run.output,
                     "\nYou have applied " + entry + "\n already.\ndowngrade installation cannot be done\n"),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_EQ(run.output.find("Installing "), std::string::npos);
        EXPECT_EQ(run.output.find("is not a release"), std::string::npos) << run.output;
        EXPECT_TRUE(Markers(1).empty());
        EXPECT_EQ(CurrentOf("app1"), "Version 11.3/Release3");
        EXPECT_FALSE(fs::exists(AppFolder(1, "web") + "/index.html"));
    }
    // A release that an older version does not hold is named as such.
    const auto missing = Run("install 11.2 Release99\nquit\n");
    EXPECT_NE(At(missing.output,
                 "Error: Release99 is not a release of Version 11.2 in the repository; nothing is "
                 "installed.\n"),
              std::string::npos)
        << missing.output;
}

TEST_P(InstallE2e, StructureOnlyInstallsAskFirst) {
    QO_E2E_WORLD(2);
    // A structure-only install on app2 is judged against app2's own recorded release.
    layout_.connections[1].currentVersion = "Version 11.3";
    layout_.connections[1].currentRelease = "Release2";
    testsupport::WriteWorkingFolder(layout_);
    const std::string question =
        "You are requested to execute scripts and import structures from the release \"Release2\" on the "
        "selected "
        "connection/schema.This will overwrite any existing changes in the selected connection/schema. "
        "Continue? (y "
        "to continue, n to cancel)\n";
    const auto run =
        Run("install 11.3 Release2\n"
            "install 11.3 Release2 -web\ny\n"
            "install 11.3 Release2 -web app2\nn\n"
            "install 11.3 Release2 -web app2\ny\n"
            "install 11.3 Release2 -web nosuchapp\n"
            "quit\n");
    QO_FAIL_IF_SILENT(EntryPrintedNothing(run), "the console's entry");
    const std::string& out = run.output;
    QO_FAIL_IF_SILENT(out.find(question) == std::string::npos, "the structure-only commands");
    EXPECT_EQ(Count(out, question), 3u) << out;
    EXPECT_NE(At(out, "\nThe script and structure installation has been aborted.\n"), std::string::npos)
        << out;
    EXPECT_NE(At(out, "The given connection nosuchapp doesn't exists.\n"), std::string::npos) << out;
    EXPECT_EQ(Count(out, " INSTALLATION SUMMARY  OF VERSION 11.3/RELEASE2\n=======================\n"), 2u)
        << out;
    EXPECT_NE(At(out, "\nINSTALLING VERSION 11.3/RELEASE2\n==============================\n"),
              std::string::npos)
        << out;

    // app1: the full install of Release1 and Release2, then Release2's structure scripts once more ("y").
    EXPECT_EQ(Markers(1), Joined({kRelease1Scripts, kRelease2Scripts, kRelease2Scripts}));
    // app2: only the structure scripts of Release2 ("n" first, then "y"); no web, script or service files.
    const std::vector<std::string> app2 = Markers(2);
    ASSERT_FALSE(app2.empty()) << out;
    EXPECT_EQ(app2.front(), kRelease2Scripts.front());
    EXPECT_EQ(app2.back(), kRelease2Scripts.back());
    EXPECT_TRUE(fs::is_empty(AppFolder(2, "web")));
    EXPECT_TRUE(fs::is_empty(AppFolder(2, "scripts")));
    // Structure-only installs record no release; the active connection stays app1.
    EXPECT_EQ(CurrentOf("app1"), "Version 11.3/Release2");
    EXPECT_EQ(CurrentOf("app2"), "Version 11.3/Release2");
    EXPECT_EQ(Settings()["activeapp"].get<std::string>(), "app1");
}

// The same forms on a release that has structures for the developer studio as well (Release1).
TEST_P(InstallE2e, StructureOnlyInstallOfAReleaseWithDeveloperStructures) {
    QO_E2E_WORLD(2);
    layout_.connections[1].currentVersion = "Version 11.3";
    layout_.connections[1].currentRelease = "Release1";
    testsupport::WriteWorkingFolder(layout_);
    const std::string question =
        "You are requested to execute scripts and import structures from the release \"Release1\" on the "
        "selected "
        "connection/schema.This will overwrite any existing changes in the selected connection/schema. "
        "Continue? (y "
        "to continue, n to cancel)\n";
    const auto run =
        Run("install 11.3 Release1\n"
            "install 11.3 Release1 -web\ny\n"
            "install 11.3 Release1 -web app2\nn\n"
            "install 11.3 Release1 -web app2\ny\n"
            "quit\n");
    QO_FAIL_IF_SILENT(EntryPrintedNothing(run), "the console's entry");
    const std::string& out = run.output;
    QO_FAIL_IF_SILENT(out.find(question) == std::string::npos, "the structure-only commands");
    EXPECT_EQ(Count(out, question), 3u) << out;
    EXPECT_EQ(Count(out, "\nThe script and structure installation has been aborted.\n"), 1u) << out;
    EXPECT_EQ(Count(out, " INSTALLATION SUMMARY  OF VERSION 11.3/RELEASE1\n=======================\n"), 2u)
        << out;

    // The structure passes: runtime scripts around the definitions, then the developer studio's (the
    // sample release has developer structures for PostgreSQL only). No KMV script: no files are copied.
    std::vector<std::string> structures = {"Version 11.3/Release1/Before_import_Script.sql",
                                           "Version 11.3/Release1/01_tables.sql",
                                           "Version 11.3/Release1/After_import_Script.sql"};
    if (std::string(GetParam().kind) == "postgre")
        structures.push_back("Version 11.3/Release1/ZantroDeveloper/Before_import_Script.sql");
    EXPECT_EQ(Markers(1), Joined({kRelease1Scripts, structures}));
    EXPECT_EQ(Markers(2), structures);
    EXPECT_TRUE(fs::is_empty(AppFolder(2, "web")));
    EXPECT_EQ(CurrentOf("app1"), "Version 11.3/Release1");
    EXPECT_EQ(CurrentOf("app2"), "Version 11.3/Release1");
    EXPECT_EQ(Settings()["activeapp"].get<std::string>(), "app1");
}

TEST_P(InstallE2e, BulkInstallAcrossTwoConnectionsRestoresTheActiveOne) {
    QO_E2E_WORLD(2);
    const std::string list = (dir_ / "bulk.txt").string();
    WriteWhole(list, "install 11.3 Release1 app2\r\ninstall 11.3 Release2\r\n");
    const auto run = Run("bulkinstall " + list + "\nshow current release\nquit\n");
    QO_FAIL_IF_SILENT(EntryPrintedNothing(run), "the console's entry");
    const std::string& out = run.output;
    QO_FAIL_IF_SILENT(out.find("** Install command ") == std::string::npos, "the bulk install");
    EXPECT_EQ(run.exitCode, 0) << out;
    const size_t first = At(out, "\nProcessing command : install 11.3 Release1 app2\n");
    const size_t done1 = At(out, "** Install command 1 completed.\n \n", first);
    const size_t second = At(out, "\nProcessing command : install 11.3 Release2\n", done1);
    const size_t done2 = At(out, "** Install command 2 completed.\n \n", second);
    ASSERT_NE(first, std::string::npos) << out;
    ASSERT_NE(done1, std::string::npos) << out;
    ASSERT_NE(second, std::string::npos) << out;
    ASSERT_NE(done2, std::string::npos) << out;

    // Line 1 went to app2 only; line 2 to the active app1 (Release1 and Release2).
    EXPECT_EQ(Markers(2), kRelease1Scripts);
    EXPECT_EQ(Markers(1), Joined({kRelease1Scripts, kRelease2Scripts}));
    EXPECT_EQ(CurrentOf("app2"), "Version 11.3/Release1");
    EXPECT_EQ(CurrentOf("app1"), "Version 11.3/Release2");
    EXPECT_TRUE(fs::exists(AppFolder(2, "web") + "/index.html"));
    // The remembered connection is active again, in the file and in the running console.
    EXPECT_EQ(Settings()["activeapp"].get<std::string>(), "app1");
    EXPECT_NE(At(out, "\nCurrent Version : Version 11.3\nCurrent Release   : Release2\n", done2),
              std::string::npos)
        << out;
}

INSTANTIATE_TEST_SUITE_P(Servers, InstallE2e,
                         ::testing::Values(ServerKind{"pg", "postgre"}, ServerKind{"mariadb", "mariadb"}),
                         KindName);

}  // namespace
