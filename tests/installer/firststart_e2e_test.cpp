// The settings dialogue from piped answers on a real server, as a first start in an empty folder and as
// `config new`: the connection test writes nothing to the schema and says what it found there (on a schema
// without the platform tables, the command that makes them), the connection is written and opens, the
// folders the answers name are made, and the repository URL answered is the one the listings then use.
#include <chrono>
#include <filesystem>
#include <thread>
#include <tuple>
#include <utility>

#include "data/uDBManager.h"
#include "tests/installer/E2eSupport.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

struct DialogueCase {
    const char* name;
    bool configNew;  // `config new shop` in a working folder that has app1; else the first start
    bool deployed;   // the schema holds the platform tables; else it is empty
};

using DialogueParam = std::tuple<ServerKind, DialogueCase>;

class SettingsDialogueE2e : public E2eTest, public ::testing::WithParamInterface<DialogueParam> {
protected:
    // What the console could have written to the schema: its tables and counters, and the connection slots
    // a session records (when the table is there).
    std::vector<std::string> SchemaState(dbmtest::TestDb& db, const std::string& kind) {
        const std::string where =
            kind == "postgre" ? "table_schema = current_schema()" : "table_schema = database()";
        std::vector<std::string> state;
        auto add = [&](const std::string& sql) {
            auto r = db.admin().QueryDirect(sql);
            for (int64_t i = 0; i < r->RowCount(); ++i) state.emplace_back(r->Value(i, 0));
        };
        add("select table_name from information_schema.tables where " + where + " order by 1");
        if (kind == "postgre")
            add("select sequence_name from information_schema.sequences where sequence_schema = "
                "current_schema() "
                "order by 1");
        for (const std::string& table : state)
            if (platform::SameText(table, "connectinfo")) {
                add("select count(*) from connectinfo");
                break;
            }
        return state;
    }
};

TEST_P(SettingsDialogueE2e, WritesTheConnectionAndItsFoldersAndNothingInTheSchema) {
    const auto& [server, c] = GetParam();
    QO_REQUIRE_SERVER(s, server.server);
    MakeWorld(s, server.kind);
    if (!c.configNew) {
        fs::remove_all(Work());
        fs::create_directories(Work());
    }
    dbmtest::TestDb shop(
        s, server.kind,
        c.deployed ? testsupport::BaselineTables::All() : testsupport::BaselineTables::None());
    const std::vector<std::string> before = SchemaState(shop, server.kind);

    const std::string d = Work() + "/deploy/";
    const std::string schema =
        std::string(server.kind) + "\n" + shop.DbCon() + "\n" + shop.DbUser() + "\n" + s.password + "\n";
    const std::string answers = "shop\n" + std::string(kToken) + "\n" + d + "web\n\n" + d + "scripts\n\n" +
                                d + "tolvi\n" + d + "vykapi\n" + d + "vykscripts\n" + d +
                                "vykservices\n64bit\n11.2\n" + "Release7\n" +
                                (c.configNew ? "" : layout_.gitUrl) + "\n" + schema + schema;
    const auto run = Run(c.configNew ? "config new shop\n" + answers : answers);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string found = c.deployed ? "Connected to shop.\n"
                                         : "Connected to shop: the schema has no platform tables yet; run "
                                           "qo_service update-schema --folder " +
                                               Work() + " --connection shop\n";
    EXPECT_NE(At(run.output, found), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Connection Error."), std::string::npos) << run.output;
    EXPECT_EQ(SchemaState(shop, server.kind), before) << "the console wrote to the schema\n" << run.output;

    // The settings, the folders they name and the repository URL.
    const platform::TJSONValue settings = Settings();
    EXPECT_EQ(settings["activeapp"], c.configNew ? "app1" : "shop");
    EXPECT_EQ(settings["gitpatchurl"], layout_.gitUrl);
    const auto& shopSettings = settings["appsettings"]["shop"];
    for (const auto& [key, folder] :
         std::vector<std::pair<std::string, std::string>>{{"runwebcodepath", "web"},
                                                          {"runscriptpath", "scripts"},
                                                          {"tolviconnectpath", "tolvi"},
                                                          {"vykapipath", "vykapi"},
                                                          {"vykscriptpath", "vykscripts"},
                                                          {"vykservicepath", "vykservices"}}) {
        EXPECT_EQ(shopSettings[key], d + folder) << key;
        EXPECT_TRUE(fs::is_directory(d + folder)) << key;
        EXPECT_NE(At(run.output, "Made the folder " + d + folder + " (" + key + ")\n"), std::string::npos)
            << run.output;
    }

    // The registry entry opens the schema (through a session that draws no connection number).
    TDBManager dbm(Work());
    dbm.remoteOpen = false;
    dbm.SetDefaultValues = false;
    dbm.GetServerDT = false;
    ASSERT_NO_THROW(dbm.ConnectToDatabase("shop"));
    ASSERT_NE(dbm.Connection, nullptr);
    EXPECT_EQ(std::string(dbm.Connection->DriverConnection()->QueryDirect("select 1")->Value(0, 0)), "1");

    // The listings go to the repository answered.
    const auto listing = Run("", {"list", "versions"});
    EXPECT_EQ(listing.exitCode, 0) << listing.output;
    EXPECT_NE(At(listing.output, "\n  -Version 11.3\n  -Version 11.4\n"), std::string::npos)
        << listing.output;
}

INSTANTIATE_TEST_SUITE_P(
    Servers, SettingsDialogueE2e,
    ::testing::Combine(::testing::Values(ServerKind{"pg", "postgre"}, ServerKind{"mariadb", "mariadb"}),
                       ::testing::Values(DialogueCase{"FirstStartOnAnEmptySchema", false, false},
                                         DialogueCase{"ConfigNewOnAnEmptySchema", true, false},
                                         DialogueCase{"FirstStartOnADeployedSchema", false, true})),
    [](const ::testing::TestParamInfo<DialogueParam>& info) {
        return std::string(std::get<0>(info.param).server) + "_" + std::get<1>(info.param).name;
    });

// The answers of the dialogue for the schema `shop` of `db`, with the database password `password`: the
// fourteen settings (the repository URL `gitUrl`), then the application and the developer schema.
std::vector<std::string> ShopAnswers(const std::string& work, const std::string& kind, dbmtest::TestDb& db,
                                     const std::string& password, const std::string& gitUrl) {
    const std::string d = work + "/deploy/";
    std::vector<std::string> answers = {
        "shop",       kToken,           d + "web",         "",      d + "scripts", "",         d + "tolvi",
        d + "vykapi", d + "vykscripts", d + "vykservices", "64bit", "11.2",        "Release7", gitUrl};
    for (int schema = 0; schema < 2; ++schema)
        for (const std::string& a : {kind, db.DbCon(), db.DbUser(), password}) answers.push_back(a);
    return answers;
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

struct RemedyCase {
    const char* name;
    bool typed;  // the remedy typed on a terminal; else piped
};

using RemedyParam = std::tuple<ServerKind, RemedyCase>;

class FailedFirstStartE2e : public E2eTest, public ::testing::WithParamInterface<RemedyParam> {};

// A first start whose connection test fails (a wrong password) leaves a folder the next start reads: no
// connection, nothing half-kept but the repository URL (as the message says), and no error at every later
// start. The remedy the message and the README name, `config new shop`, then works piped or typed and makes
// the connection active.
TEST_P(FailedFirstStartE2e, ConfigNewMendsIt) {
    const auto& [server, c] = GetParam();
    if (c.typed && !testsupport::TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    QO_REQUIRE_SERVER(s, server.server);
    MakeWorld(s, server.kind);
    fs::remove_all(Work());
    fs::create_directories(Work());
    dbmtest::TestDb shop(s, server.kind, testsupport::BaselineTables::None());

    const auto failed = Run(Lines(ShopAnswers(Work(), server.kind, shop, "wrong-password", layout_.gitUrl)));
    EXPECT_EQ(failed.exitCode, 1) << failed.output;
    EXPECT_NE(
        At(failed.output,
           "No active connection: shop was not kept, its connection test failed (of its answers only the "
           "repository URL was kept); mend the cause and answer again with: config new shop\n"),
        std::string::npos)
        << failed.output;
    EXPECT_EQ(At(failed.output, "Press Enter"), std::string::npos) << failed.output;
    const platform::TJSONValue settings = Settings();
    EXPECT_EQ(settings["activeapp"], "");
    EXPECT_EQ(settings["gitpatchurl"], layout_.gitUrl);
    EXPECT_TRUE(settings["appsettings"].empty()) << settings.dump();

    // The next start reads the folder and runs its commands.
    const auto next = Run("", {"show", "current", "release"});
    EXPECT_EQ(next.exitCode, 0) << next.output;
    EXPECT_NE(At(next.output, "No active connection: add one with config new NAME"), std::string::npos)
        << next.output;
    EXPECT_EQ(At(next.output, "Error"), std::string::npos) << next.output;
    EXPECT_EQ(At(next.output, "Press Enter"), std::string::npos) << next.output;

    const std::vector<std::string> answers = ShopAnswers(Work(), server.kind, shop, s.password, "");
    std::string output;
    if (!c.typed) {
        const auto mended = Run("config new shop\n" + Lines(answers) + "quit\n");
        EXPECT_EQ(mended.exitCode, 0) << mended.output;
        output = mended.output;
    } else {
        testsupport::TmuxSession tmux;
        testsupport::ProgramOptions options;
        options.workingDir = Work();
        tmux.Start(options);
        ASSERT_TRUE(tmux.WaitFor(kPrompt, std::chrono::seconds(20))) << tmux.Capture();
        tmux.SendLine("config new shop");
        // Each answer once its question is on the screen (the nth time for a question asked twice): the
        // masked answers switch the terminal's mode.
        const std::vector<std::pair<std::string, size_t>> questions = {
            {"1.Project Name: ", 1},
            {"2.Access_Token: ", 1},
            {"3.Zantro Run Webcode Path: ", 1},
            {"4.Zantro Dev code Path: ", 1},
            {"5.Zantro Run Script Path: ", 1},
            {"6.Zantro Dev script Path", 1},
            {"7.Zantro tolviconnect Path: ", 1},
            {"8.Zantro VYK API Path: ", 1},
            {"9.Zantro VYK Script Path: ", 1},
            {"10.Zantro VYK service Path: ", 1},
            {"11.Zantro apparchitecture", 1},
            {"12.Zantro current Version name: ", 1},
            {"13.Zantro current Release name: ", 1},
            {"14.Git repository URL", 1},
            {"-DB : ", 1},
            {"-DB Connection : ", 1},
            {"-DB User : ", 1},
            {"-DB Password : ", 1},
            {"-DB : ", 2},
            {"-DB Connection : ", 2},
            {"-DB User : ", 2},
            {"-DB Password : ", 2}};
        ASSERT_EQ(questions.size(), answers.size());
        for (size_t i = 0; i < answers.size(); ++i) {
            const auto& [question, nth] = questions[i];
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (Count(tmux.Capture(), question) < nth && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ASSERT_GE(Count(tmux.Capture(), question), nth) << question << "\n" << tmux.Capture();
            tmux.SendLine(answers[i]);
        }
        ASSERT_TRUE(tmux.WaitFor("Current active connection :shop")) << tmux.Capture();
        tmux.SendLine("quit");
        EXPECT_EQ(tmux.WaitForExit(), 0) << tmux.Capture();
        output = tmux.Capture();
    }
    EXPECT_NE(At(output, "Connected to shop: the schema has no platform tables yet"), std::string::npos)
        << output;
    EXPECT_NE(At(output, "Current active connection :shop"), std::string::npos) << output;
    EXPECT_EQ(Settings()["activeapp"], "shop");

    // The connection is the active one from then on.
    const auto after = Run("", {"show", "current", "release"});
    EXPECT_EQ(after.exitCode, 0) << after.output;
    EXPECT_NE(At(after.output, "Current active connection :shop\n"), std::string::npos) << after.output;
    EXPECT_NE(At(after.output, "Current Release   : Release7\n"), std::string::npos) << after.output;
}

INSTANTIATE_TEST_SUITE_P(
    Servers, FailedFirstStartE2e,
    ::testing::Combine(::testing::Values(ServerKind{"pg", "postgre"}, ServerKind{"mariadb", "mariadb"}),
                       ::testing::Values(RemedyCase{"Piped", false}, RemedyCase{"Typed", true})),
    [](const ::testing::TestParamInfo<RemedyParam>& info) {
        return std::string(std::get<0>(info.param).server) + "_" + std::get<1>(info.param).name;
    });

}  // namespace
