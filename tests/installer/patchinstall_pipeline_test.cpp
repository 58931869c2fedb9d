// The release pipeline on releases of the sample repository: which folders go where, the order of the
// scripts and definition imports of a structures folder, the developer studio version rule, and what a
// missing part of the release does.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/installer/PipelineTestSupport.h"

namespace {

namespace fs = std::filesystem;
using pipelinetest::Events;
using pipelinetest::PipelineTest;

// The marker names the sample scripts insert, in the order their statements ran.
std::vector<std::string> Markers() {
    // Reads the marker out of each recorded statement: the text searched for is six characters
    // long, so at + 6 is the first character after the opening quote, and the copy stops before
    // the next quote. Statements without that text are skipped, so a script that inserts no marker
    // does not show up here. Only() hands the statements back without their "run:" prefix.
    std::vector<std::string> out;
    for (const std::string& e : Events().Only("run:")) {
        const size_t at = e.find("+ 1, '");
        if (at == std::string::npos) continue;
        const size_t from = at + 6;
        out.push_back(e.substr(from, e.find('\'', from) - from));
    }
    return out;
}

// The position is that of the first match. Absence is -1, which the tests below also use directly
// to assert that a script did not run.
int IndexOf(const std::vector<std::string>& list, const std::string& item) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == item) return static_cast<int>(i);
    return -1;
}

// The base set-up runs first, then SetTargets fills the folder settings of Context. Tests about an
// empty or missing folder change a setting afterwards, so their change is not overwritten.
class PipelineReleaseTest : public PipelineTest {
protected:
    void SetUp() override {
        PipelineTest::SetUp();
        SetTargets();
    }
};

// The installed version equals the release's version here, which is what lets the developer studio
// scripts and structures run; the next test covers a later installed version. The release's own
// folder serves as the expected content, so the copies are compared with their source.
TEST_F(PipelineReleaseTest, FullInstallCopiesEveryPartAndRunsScriptsInOrder) {
    PlaceRelease("Version 11.3/Release1");
    Context.CurrentVersion = "Version 11.3";
    const TInstallResult result = P().databaseConnectivity("Version 11.3/Release1", TInstallMode::Full);
    EXPECT_EQ(result.outcome, TInstallOutcome::Installed);

    EXPECT_EQ(
        Markers(),
        (std::vector<std::string>{
            "Version 11.3/Release1/KMV/kmv_release1.sql", "Version 11.3/Release1/Before_import_Script.sql",
            "Version 11.3/Release1/01_tables.sql", "Version 11.3/Release1/After_import_Script.sql",
            "Version 11.3/Release1/ZantroDeveloper/Before_import_Script.sql"}))
        << Output();
    // Every file of the kind's folder reaches the import, between the before-import script and the others.
    std::vector<std::string> kinds;
    // rfind with position 0 is a starts-with test: everything but the executed statements is kept,
    // which leaves the imports in their order.
    for (const std::string& e : Events().list)
        if (e.rfind("run:", 0) != 0) kinds.push_back(e);
    // The scripts themselves are handed to the import as well as being run. The first six entries
    // come from the runtime structures; the last is the single file of the developer structures,
    // so its name occurs twice.
    EXPECT_EQ(kinds,
              (std::vector<std::string>{"import:01_tables.sql", "import:After_import_Script.sql",
                                        "import:Before_import_Script.sql", "form:cust", "iview:custlist",
                                        "form:inv", "import:Before_import_Script.sql"}));
    const int firstImport = IndexOf(Events().list, "import:01_tables.sql");
    // beforeRun keeps the first match and tablesRun the last. The searched text runs from
    // "Release1/" to the closing quote, so the developer script, whose marker has
    // "ZantroDeveloper/" in between, cannot be taken for the runtime one.
    int beforeRun = -1, tablesRun = -1;
    for (size_t i = 0; i < Events().list.size(); ++i) {
        if (Events().list[i].find("Release1/Before_import_Script.sql'") != std::string::npos && beforeRun < 0)
            beforeRun = static_cast<int>(i);
        if (Events().list[i].find("Release1/01_tables.sql'") != std::string::npos)
            tablesRun = static_cast<int>(i);
    }
    // The before-import script has to come ahead of every definition import, so its position is
    // compared with that of the first file imported.
    EXPECT_LT(beforeRun, firstImport);
    EXPECT_LT(IndexOf(Events().list, "form:invoice"), tablesRun);

    const std::string release = pipelinetest::FixturePath("Version 11.3/Release1");
    EXPECT_EQ(ReadWhole(Context.RunWebCodePath + "/images/logo.png"),
              ReadWhole(release + "/ZantroWeb/Webcodes/images/logo.png"));
    EXPECT_TRUE(fs::exists(Context.RunWebCodePath + "/scripts/app.js"));
    // web.config must not land among the live files, where it would replace the site's own
    // settings. It is put below ManualActionRequired under the release's name, and an instruction
    // tells the user to apply it by hand.
    EXPECT_FALSE(fs::exists(Context.RunWebCodePath + "/web.config"));
    EXPECT_EQ(ReadWhole(Context.RunWebCodePath + "/ManualActionRequired/Version 11.3/Release1/web.config"),
              ReadWhole(release + "/ZantroWeb/Webcodes/web.config"));
    EXPECT_TRUE(fs::exists(Context.DevWebCodePath + "/studio.html"));
    EXPECT_TRUE(fs::exists(Context.RunScriptPath + "/kmvservice.ini"));
    EXPECT_EQ(ReadWhole(Context.VykApiPath + "/VYKApi.bin"),
              ReadWhole(release + "/ZantroVYK/VYKAPI/VYKApi.bin"));
    EXPECT_TRUE(fs::exists(Context.VykServicePath + "/QueueWorker/worker.cmd"));
    // appsettings.json is held back in the same way, but its ManualActionRequired folder lies
    // inside the QueueWorker folder it belongs to and not at the root of the service path.
    EXPECT_FALSE(fs::exists(Context.VykServicePath + "/QueueWorker/appsettings.json"));
    EXPECT_TRUE(fs::exists(Context.VykServicePath +
                           "/QueueWorker/ManualActionRequired/Version 11.3/Release1/appsettings.json"));
    EXPECT_TRUE(fs::exists(Context.TolviConnectPath + "/connect.xml"));
    // This check stops the test when the count is wrong, because the lines after it index into the
    // list.
    ASSERT_EQ(result.instructions.size(), 4u);
    EXPECT_EQ(result.instructions[0],
              "The Version 11.3/Release1 includes web.config changes and they must be applied manually.");
    EXPECT_EQ(
        result.instructions[2],
        "The Version 11.3/Release1 includes appsettings.json changes and they must be applied manually.");
    EXPECT_EQ(result.failures, 0) << Output();

    const std::string out = Output();
    const char* headings[] = {"2. Starting Patch Installation:",
                              "  - Installing Runtime Webfiles:",
                              "  - Installing Developer studio Webfiles:",
                              "  - Installing Runtime Scripts:",
                              "  - Importing Runtime Zantro Structures:",
                              "   - Executing Before_import_Script.sql script.",
                              "   - Executing 01_tables.sql script.",
                              "   - Executing After_import_Script.sql script.",
                              "  - Importing Developer studio Zantro Structures:",
                              "3. Starting VYK Patch Installation:",
                              "   - Copying files to corresponding folders from the local patch directory."};
    // Each search starts where the previous heading was found, so the headings must appear in this
    // order and not merely somewhere in the output. This also ties the Before_import line to the
    // runtime import, although the developer import comes later with a script of the same name.
    size_t at = 0;
    for (const char* h : headings) {
        const size_t found = out.find(h, at);
        ASSERT_NE(found, std::string::npos) << h << "\n" << out;
        at = found;
    }
}

// With 11.4 installed and an 11.3 release, the developer web files are still replaced, but the
// developer scripts and structures are left out. Clearing comes before copying, otherwise the new
// studio.html would be gone at the end.
TEST_F(PipelineReleaseTest, LaterVersionEmptiesTheDeveloperWebFolderAndSkipsDeveloperSteps) {
    PlaceRelease("Version 11.3/Release1");
    Context.CurrentVersion = "Version 11.4";
    // The two files show both sides of the clearing: old.html has to disappear, while web.config
    // has to survive with its content unchanged.
    WriteWhole(Context.DevWebCodePath + "/old.html", "old");
    WriteWhole(Context.DevWebCodePath + "/web.config", "the studio's own");
    P().databaseConnectivity("Version 11.3/Release1", TInstallMode::Full);
    EXPECT_FALSE(fs::exists(Context.DevWebCodePath + "/old.html"));
    EXPECT_EQ(ReadWhole(Context.DevWebCodePath + "/web.config"), "the studio's own");
    EXPECT_TRUE(fs::exists(Context.DevWebCodePath + "/studio.html"));
    EXPECT_EQ(IndexOf(Markers(), "Version 11.3/Release1/ZantroDeveloper/Before_import_Script.sql"), -1);
    const std::string out = Output();
    EXPECT_NE(out.find("   - Existing Developer Studio files are being cleared to prepare for the new update "
                       "installation."),
              std::string::npos);
    EXPECT_EQ(out.find("  - Installing Developer studio Scripts:"), std::string::npos);
    EXPECT_EQ(out.find("  - Importing Developer studio Zantro Structures:"), std::string::npos);
}

// Version 11.4 is chosen because it would clear the developer folder first, and an empty setting
// must stop that step before it touches a path. The developer script does not run either, so the
// markers are the KMV script, the before-import script, 01_tables and the after-import script,
// which puts the last at index 3.
TEST_F(PipelineReleaseTest, EmptyDeveloperFolderSettingSkipsTheDeveloperWebStep) {
    PlaceRelease("Version 11.3/Release1");
    Context.CurrentVersion = "Version 11.4";
    Context.DevWebCodePath.clear();
    P().databaseConnectivity("Version 11.3/Release1", TInstallMode::Full);
    const std::string out = Output();
    EXPECT_NE(out.find("    - The folder setting devwebcodepath of this connection is empty; these files are "
                       "skipped."),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Directory not found"), std::string::npos);
    // The rest of the release is installed.
    EXPECT_EQ(IndexOf(Markers(), "Version 11.3/Release1/After_import_Script.sql"), 3);
    EXPECT_TRUE(fs::exists(Context.VykApiPath + "/vykapi.xml"));
}

// A deployment folder that is not there is named with its setting and counted; nothing of the release is
// copied or run (the summary then reports it and the release is not recorded).
TEST_F(PipelineReleaseTest, MissingDeploymentFolderIsNamedWithItsSettingAndNothingIsInstalled) {
    // The folder is held as a pointer to the Context member, so one loop can redirect a different
    // setting in each round and still read the changed path when it checks the message.
    struct FolderCase {
        std::string* folder;
        const char* setting;
        const char* version;  // the installed version (the developer studio's web folder is emptied on 11.4)
    };
    const FolderCase cases[] = {{&Context.DevWebCodePath, "devwebcodepath", "Version 11.4"},
                                {&Context.RunWebCodePath, "runwebcodepath", "Version 11.3"},
                                {&Context.VykApiPath, "vykapipath", "Version 11.3"}};
    for (const FolderCase& c : cases) {
        // Each round starts from nothing: the folders of the round before are removed, the
        // settings are filled again and the recorded events dropped. SetTargets has to come before
        // the redirect further down, or it would put the valid folder back.
        for (const char* made : {"run", "dev", "vyk", "ZantroReleases"}) fs::remove_all(Dir() / made);
        SetTargets();
        Events().list.clear();
        Input("");
        PlaceRelease("Version 11.3/Release1");
        Context.CurrentVersion = c.version;
        Context.ProjectName = "crm";
        *c.folder = (Dir() / "no-such-folder").string();
        P().databaseConnectivity("Version 11.3/Release1", TInstallMode::Full);
        const std::string out = Output();
        // The message has to carry the path, the setting's name and the connection's name (crm),
        // so the user can find what to edit.
        EXPECT_NE(out.find("Error: The folder " + *c.folder + " that the setting " + c.setting +
                           " of crm names does not exist: make it, or set another folder with config edit\n"),
                  std::string::npos)
            << c.setting << "\n"
            << out;
        EXPECT_NE(out.find("    - Nothing of Version 11.3/Release1 was copied or run.\n"), std::string::npos)
            << out;
        // One missing folder counts as one failure in every round; the number does not add up over
        // the cases.
        EXPECT_EQ(P().Failures.Count(), 1) << c.setting;
        EXPECT_TRUE(Events().list.empty()) << c.setting;
        // The TolviConnect folder is valid in all three cases, so a copy there would mean that the
        // folders were checked only as each step reached them. They have to be checked before the
        // first copy.
        EXPECT_FALSE(fs::exists(Context.TolviConnectPath + "/connect.xml")) << c.setting;
        // The installer reports the missing folder and does not create it.
        EXPECT_FALSE(fs::exists(*c.folder)) << c.setting;
    }
}

TEST_F(PipelineReleaseTest, NoConnectionInstallsNothing) {
    PlaceRelease("Version 11.3/Release1");
    // The connection hook is replaced by one that refuses. The connection has to be made before
    // any file is copied, so neither web files nor events may appear.
    P().ConnectApplication = [] { return false; };
    EXPECT_EQ(P().databaseConnectivity("Version 11.3/Release1", TInstallMode::Full).outcome,
              TInstallOutcome::NotConnected);
    EXPECT_NE(Output().find("Unable to establish connection\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(Context.RunWebCodePath + "/index.html"));
    EXPECT_TRUE(Events().list.empty());
}

TEST_F(PipelineReleaseTest, MissingPartsAreReportedAndSkipped) {
    PlaceRelease("Version 11.3/Release3");  // structures only
    Context.CurrentVersion = "Version 11.3";
    P().databaseConnectivity("Version 11.3/Release3", TInstallMode::Full);
    const std::string out = Output();
    // Counts the occurrences of the message by restarting the search one character behind each
    // hit, until nothing more is found.
    size_t count = 0;
    for (size_t at = out.find("    -No files available to process."); at != std::string::npos;
         at = out.find("    -No files available to process.", at + 1))
        ++count;
    EXPECT_EQ(count, 6u) << out;  // two web, two script, developer structures, VYK
    // Both markers belong to one script, and both must be there in this order, so the script was
    // carried through to its later marker.
    EXPECT_EQ(Markers(), (std::vector<std::string>{"Version 11.3/Release3/04_partial_failure.sql:before",
                                                   "Version 11.3/Release3/04_partial_failure.sql:after"}));
}

// The kind folder of a structures folder: one before-import pass, every file to the import, then the other
// scripts in listing order (names compared ignoring case).
TEST_F(PipelineReleaseTest, StructuresRunBeforeImportsThenTheOtherScriptsByName) {
    // The names are picked for the ordering rule. Ignoring case here means comparing as upper
    // case: in "AFTER" against "A_EXTRA" the F sorts before the underscore, so After_import_Script
    // comes first. A lower-case comparison would turn the two round, since the underscore sorts
    // before a small f.
    const fs::path kind = Dir() / "structs" / "postgre";
    fs::create_directories(kind);
    WriteWhole((kind / "01.sql").string(), "one");
    WriteWhole((kind / "After_import_Script.sql").string(), "after");
    WriteWhole((kind / "A_extra.SQL").string(), "a extra");
    WriteWhole((kind / "BEFORE_IMPORT_SCRIPT.sql").string(), "before");
    WriteWhole((kind / "b_extra.sql").string(), "b extra");
    WriteWhole((kind / "notes.txt").string(), "not a script");
    // A real definition is copied in under a new name, so the event shows that Form1 is taken from
    // the file name.
    fs::copy_file(
        pipelinetest::FixturePath("Version 11.3/Release1/ZantroWeb/ZantroStructures/postgre/cust.trn"),
        kind / "Form1.trn");
    // The database kind selects the sub-folder of the structures folder that is read, so it has to
    // match the folder made above.
    Context.DbType = "postgre";
    P().InstallZantroStructureFiles((Dir() / "structs").string(), true);
    // The before-import script is recognised in any case and runs once, not again with the other
    // scripts. The extension is matched the same way, so A_extra.SQL runs, while notes.txt reaches
    // the import but is never executed.
    EXPECT_EQ(Events().list,
              (std::vector<std::string>{"run:before", "import:01.sql", "import:After_import_Script.sql",
                                        "import:A_extra.SQL", "import:BEFORE_IMPORT_SCRIPT.sql",
                                        "import:b_extra.sql", "form:Form1", "import:notes.txt", "run:one",
                                        "run:after", "run:a extra", "run:b extra"}))
        << Output();
    // The whole folder is worked through on one connection, not one for each script or import.
    EXPECT_EQ(connects, 1);
}

// The failing pieces are placed ahead of zz.sql, so "last" can only be recorded if the pass
// continues after them. The statement that fails is still listed, as events are recorded on the
// attempt. The failure count is checked only as a lower bound.
TEST_F(PipelineReleaseTest, FailingDefinitionOrStatementIsReportedAndThePassGoesOn) {
    const fs::path kind = Dir() / "structs" / "postgre";
    fs::create_directories(kind);
    WriteWhole((kind / "Before_import_Script.sql").string(), "FAIL here");
    WriteWhole((kind / "Broken.trn").string(), "<not xml");
    WriteWhole((kind / "zz.sql").string(), "last");
    Context.DbType = "postgre";
    P().InstallZantroStructureFiles((Dir() / "structs").string(), true);
    EXPECT_EQ(Events().Only("run:"), (std::vector<std::string>{"FAIL here", "last"}));
    EXPECT_GE(P().Failures.Count(), 1);
}

// Only a folder for another database kind exists. Its script must not be used as a substitute,
// because it is written for a different server.
TEST_F(PipelineReleaseTest, StructuresWithoutTheKindFolderImportNothing) {
    const fs::path other = Dir() / "structs" / "ms sql";
    fs::create_directories(other);
    WriteWhole((other / "Before_import_Script.sql").string(), "mssql only");
    Context.DbType = "postgre";
    P().InstallZantroStructureFiles((Dir() / "structs").string(), true);
    EXPECT_TRUE(Events().list.empty());
    EXPECT_NE(Output().find("   - No structures available for import.\n"), std::string::npos) << Output();
}

// The release is built by hand and holds a lower-case vykapi, whereas the sample release uses
// VYKAPI. TolviConnect, spelled as expected, is still copied, which shows that the VYK step ran
// and passed over only the misspelled folder.
TEST_F(PipelineReleaseTest, VykFoldersAreTakenByTheirExactName) {
    const fs::path vyk = Dir() / "ZantroReleases" / "Version 11.9" / "Release1" / "ZantroVYK";
    fs::create_directories(vyk / "vykapi");
    WriteWhole((vyk / "vykapi" / "lower.xml").string(), "x");
    fs::create_directories(vyk / "TolviConnect");
    WriteWhole((vyk / "TolviConnect" / "t.xml").string(), "t");
    P().databaseConnectivity("Version 11.9/Release1", TInstallMode::Full);
    EXPECT_FALSE(fs::exists(Context.VykApiPath + "/lower.xml"));
    EXPECT_TRUE(fs::exists(Context.TolviConnectPath + "/t.xml"));
}

// Compared with the full installation, the KMV script is missing from the markers as well as the
// developer one: this mode runs only the scripts of the runtime structures folder.
TEST_F(PipelineReleaseTest, StructureModeTouchesNoFiles) {
    PlaceRelease("Version 11.3/Release1");
    Context.CurrentVersion = "Version 11.4";
    P().databaseConnectivity("Version 11.3/Release1", TInstallMode::Structure);
    EXPECT_NE(Output().find("1. Starting Patch Installation by assuming you already applied web files:"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(Context.RunWebCodePath + "/index.html"));
    EXPECT_EQ(Markers(), (std::vector<std::string>{"Version 11.3/Release1/Before_import_Script.sql",
                                                   "Version 11.3/Release1/01_tables.sql",
                                                   "Version 11.3/Release1/After_import_Script.sql"}));
}

}  // namespace
