// The settings dialogue from piped answers on a real server, as a first start in an empty folder and as
// `config new`: the connection test writes nothing to the schema and says what it found there (on a schema
// without the platform tables, the command that makes them), the connection is written and opens, the
// folders the answers name are made, and the repository URL answered is the one the listings then use.
#include <filesystem>
#include <tuple>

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

}  // namespace
