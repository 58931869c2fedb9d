// README "Running it on your own databases" walked step by step, on PostgreSQL and on MariaDB, with the
// product's programs alone: the commands, the dialogue's answers and the client's calls are read from the
// README's blocks marked "<!-- own deployment: KEY -->" and run with the README's placeholders put in (the
// deployment's folder, its name, the servers' addresses, a free port, the passwords). Only what the README
// tells its reader to make as a database administrator (the empty schema or database and its owner) is made
// by the test, with the README's own statements; every table, column, user, role and setting comes from the
// programs and the releases of the repository the README's commands make and serve with the fake Git host:
// the sample repository's releases 11.3/Release1 and 11.3/Release2 and the application release 12.0/Release1
// (tests/fixtures/shoprepo with the invoice form, its iview and its report template for both servers). On
// MariaDB the database is made in latin1, a server's built-in default. Each step's effect is checked by SQL
// on the schema or by parsing what the programs wrote and answered.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "data/drivers/DbDriver.h"
#include "platform/Files.h"
#include "platform/Hash.h"
#include "platform/Json.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "tests/road/RoadIviewStep.h"
#include "tests/support/ChildServer.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/TestServers.h"

// A namespace of its own: the unity build puts this file beside the road's test, which has a Server of its
// own.
namespace owndeployment {

namespace fs = std::filesystem;

// ---- the README's blocks

// The code blocks of the README's section that follow a line "<!-- own deployment: KEY -->", by key, each as
// its lines without the code indentation. A code block of the section without such a line is a failure: every
// command the section gives is one the walk runs.
std::map<std::string, std::vector<std::string>> ReadmeBlocks() {
    std::ifstream in(std::string(QO_SOURCE_DIR) + "/README.md");
    std::map<std::string, std::vector<std::string>> blocks;
    static const std::regex mark("^<!-- own deployment: (.+) -->$");
    bool inSection = false, inBlock = false;
    std::string key;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("## ", 0) == 0) inSection = line == "## Running it on your own databases";
        if (!inSection) continue;
        std::smatch m;
        if (std::regex_match(line, m, mark)) {
            key = m[1].str();
            inBlock = false;
            continue;
        }
        const bool code = line.rfind("    ", 0) == 0;
        if (code && !inBlock) {
            if (key.empty())
                ADD_FAILURE() << "a code block of the README's section without its mark: " << line;
            inBlock = true;
        }
        if (code) {
            if (!key.empty()) blocks[key].push_back(line.substr(4));
        } else if (inBlock || !line.empty()) {
            key.clear();
            inBlock = false;
        }
    }
    return blocks;
}

// The one line of a block; a failure when the block has another number of lines.
std::string OneLine(const std::map<std::string, std::vector<std::string>>& blocks, const std::string& key) {
    const auto it = blocks.find(key);
    if (it == blocks.end() || it->second.size() != 1) {
        ADD_FAILURE() << "the README's block \"" << key << "\" is not one line";
        return {};
    }
    return it->second.front();
}

std::string Replaced(std::string text, const std::vector<std::pair<std::string, std::string>>& pairs) {
    for (const auto& [from, to] : pairs)
        text = platform::StringReplace(text, from, to, platform::rfReplaceAll);
    return text;
}

std::string XmlEscaped(const std::string& text) {
    return Replaced(text, {{"&", "&amp;"}, {"<", "&lt;"}, {">", "&gt;"}});
}

// The text of a SOAP answer's return element, unescaped.
std::string ReturnText(const std::string& answer) {
    const size_t a = answer.find("<return>"), b = answer.rfind("</return>");
    if (a == std::string::npos || b == std::string::npos || b < a) return {};
    return Replaced(answer.substr(a + 8, b - a - 8),
                    {{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}});
}

// Runs of white space as one blank, none at the ends of lines; empty lines dropped.
std::string Squeezed(const std::string& text) {
    std::string out;
    for (const std::string& line : platform::SplitString(text, "\n")) {
        const std::string words = roadiview::Words(platform::StringReplace(line, "\f", ""));
        if (!words.empty()) out += words + "\n";
    }
    return out;
}

std::string RandomHex(size_t bytes) {
    std::random_device r;
    std::string out;
    static const char* digits = "0123456789abcdef";
    for (size_t i = 0; i < bytes; ++i) {
        const unsigned v = r() & 0xff;
        out += digits[v >> 4];
        out += digits[v & 15];
    }
    return out;
}

// ---- one deployment

struct Server {
    const char* server;  // the test server's name
    const char* kind;    // the registry's database kind
};

void PrintTo(const Server& s, std::ostream* os) {
    *os << s.server;
}

// The sample repository's application release holds, for each kind of database, copies of the invoice form,
// the iview of its lines and its report template the other tests use.
void ExpectTheShopRepositoryCopies() {
    const fs::path fixtures = fs::path(QO_SOURCE_DIR) / "tests" / "fixtures";
    const fs::path structures =
        fixtures / "shoprepo" / "Version 12.0" / "Release1" / "ZantroWeb" / "ZantroStructures";
    for (const char* kind : {"postgre", "mariadb"})
        for (const auto& [copy, original] : std::vector<std::pair<std::string, fs::path>>{
                 {"sinv.trn", fixtures / "forms" / "sinv.xml"},
                 {"sinvlines.ivw", fixtures / "road" / "sinvlines.xml"},
                 {"sinv$RoadInvoice$$pdf.fr3", fixtures / "road" / "roadinvoice.fr3"},
                 {"01_shop.sql", structures / "postgre" / "01_shop.sql"}})
            EXPECT_EQ(platform::ReadFileBytes((structures / kind / copy).string()),
                      platform::ReadFileBytes(original.string()))
                << kind << "/" << copy;
}

class Walk {
public:
    Walk(const testsupport::ServerSettings& s, const std::string& k) : server(s), kind(k) {
        static std::atomic<int> counter{0};
        name = "qoshop" + std::to_string(::getpid()) + "x" + std::to_string(counter++);
        root = (fs::temp_directory_path() / name).string();
        fs::remove_all(root);
        fs::create_directories(root);
        output = (fs::current_path() / ("own_deployment_" + kind)).string();
        fs::remove_all(output);
        fs::create_directories(output);
        admin_ = db::CreateConnection("dbx", kind);
        admin_->Connect(testsupport::AdminParams(server, kind));
    }
    ~Walk() {
        host.Stop();
        gitHost.Stop();
        try {
            if (kind == "postgre") {
                admin_->ExecuteDirect("drop schema if exists " + name + " cascade");
                admin_->ExecuteDirect("drop role if exists " + name);
            } else {
                admin_->ExecuteDirect("drop database if exists " + name);
                admin_->ExecuteDirect("drop user if exists '" + name + "'@'127.0.0.1'");
            }
        } catch (const std::exception&) {
            // what a lost server leaves goes with the throwaway server
        }
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    // A README text with the walk's values put in.
    std::string Text(const std::string& readme) const {
        std::string t = Replaced(readme, {{"/srv/shop", root},
                                          {"$QO/build/", testsupport::BuildDir() + "/"},
                                          {"$QO/", std::string(QO_SOURCE_DIR) + "/"},
                                          {"http://127.0.0.1:8056", gitHost.Address()},
                                          {"--port 8056", "--port 0"},
                                          {"GIT_ACCESS_TOKEN", token},
                                          {"SHOP_DB_PASSWORD", dbPassword},
                                          {"127.0.0.1:5432", Address()},
                                          {"127.0.0.1:3306", Address()},
                                          {"\\postgres\\", "\\" + server.database + "\\"},
                                          {"--port 8055", "--port 0"},
                                          {"127.0.0.1:8055", host.Address()}});
        return std::regex_replace(t, std::regex("\\bshop\\b"), name);
    }
    std::string Address() const { return server.host + ":" + std::to_string(server.port); }
    // The settings lines of the README every later command runs after ("export NAME=..."), with the walk's
    // values put in.
    std::string Settings() const {
        std::string out;
        for (const std::string& line : settings) out += Text(line) + "\n";
        return out;
    }
    std::vector<std::string> settings;

    // A README command run by bash in the deployment's folder with `input` as its standard input.
    testsupport::ProgramRun Run(const std::string& readmeCommand, const std::string& input = "") const {
        testsupport::ProgramOptions options;
        options.program = "/bin/bash";
        options.arguments = {"-c", Settings() + Text(readmeCommand)};
        options.workingDir = root;
        options.timeout = std::chrono::seconds(300);
        return testsupport::RunProgram(options, input);
    }

    // A connection of the test as a database administrator, working in the deployment's schema.
    db::IDbConnection& Admin() {
        if (!inSchema_) {
            admin_->ExecuteDirect(kind == "postgre" ? "set search_path to " + name : "use " + name);
            inSchema_ = true;
        }
        return *admin_;
    }
    db::IDbConnection& Dba() { return *admin_; }
    std::string One(const std::string& sql) {
        auto r = Admin().QueryDirect(sql);
        return r->RowCount() > 0 && !r->IsNull(0, 0) ? std::string(r->Value(0, 0)) : std::string("<none>");
    }
    std::vector<std::string> Rows(const std::string& sql) {
        return testsupport::RowTexts(*Admin().QueryDirect(sql));
    }
    // The tables and counters of the schema or database.
    std::string Objects() {
        return One(kind == "postgre"
                       ? "select count(*) from pg_class c join pg_namespace n on n.oid = "
                         "c.relnamespace where n.nspname = '" +
                             name + "' and c.relkind in ('r', 'v', 'S')"
                       : "select count(*) from information_schema.tables where table_schema = '" + name +
                             "'");
    }

    // MariaDB: the database's default character set, and its tables of another character set.
    std::string Charset() {
        return One(
            "select default_character_set_name from information_schema.schemata where schema_name = '" +
            name + "'");
    }
    std::vector<std::string> NotUtf8mb4() {
        return Rows("select table_name from information_schema.tables where table_schema = '" + name +
                    "' and table_collation not like 'utf8mb4%' order by table_name");
    }

    testsupport::ServerSettings server;
    std::string kind;
    std::string name;  // the schema or database, its owner and the connection
    std::string root;  // the deployment's folder (/srv/shop)
    std::string output;
    const std::string token = "own-token-" + RandomHex(4);
    const std::string dbPassword = "db-" + RandomHex(8);
    const std::string adminPassword = "first " + RandomHex(8);
    testsupport::ChildServer host;
    testsupport::ChildServer gitHost;

private:
    std::unique_ptr<db::IDbConnection> admin_;
    bool inSchema_ = false;
};

// The record ids, rows and texts the calls give one another.
struct Client {
    std::string session, key, recordid, row1, row2;
    std::string Request(const std::string& readme) const {
        return Replaced(readme, {{"SESSION", "qopapp=\"shop\" sessionid=\"" + session +
                                                 "\" username=\"admin\" appsessionkey=\"" + key + "\""},
                                 {"RECORDID", recordid},
                                 {"ROW1", row1},
                                 {"ROW2", row2}});
    }
};

class OwnDeploymentE2e : public ::testing::TestWithParam<Server> {};

TEST_P(OwnDeploymentE2e, FromAnEmptySchemaToAWorkingApplication) {
    QO_REQUIRE_SERVER(s, GetParam().server);
    const auto blocks = ReadmeBlocks();
    for (const char* key :
         {"database postgre", "database mariadb", "repository", "git host", "cipher key", "dialogue",
          "answers", "update-schema", "install", "host", "digest", "call", "login", "calls", "print"})
        ASSERT_TRUE(blocks.count(key)) << "the README has no block \"" << key << "\"";
    Walk w(s, GetParam().kind);
    const bool pg = w.kind == "postgre";
    ExpectTheShopRepositoryCopies();

    // 0. The repository of releases, made and served as the README makes and serves the sample one.
    for (const std::string& line : blocks.at("repository")) {
        const testsupport::ProgramRun made = w.Run(line);
        ASSERT_EQ(made.exitCode, 0) << line << "\n" << made.output;
    }
    const std::string gitCommand = OneLine(blocks, "git host");
    w.gitHost.Start({"/bin/sh", "-c", "exec " + w.Text(gitCommand)}, "fake Git host");

    // 1. The empty schema or database and its owner, as the database's administrator makes them.
    for (const std::string& statement : blocks.at(pg ? "database postgre" : "database mariadb")) {
        std::string sql = w.Text(statement);
        if (!sql.empty() && sql.back() == ';') sql.pop_back();
        // The database in latin1, the default of a server without a configuration of its own (the test
        // server's is utf8mb4): the programs make it utf8mb4.
        if (!pg && sql.rfind("create database ", 0) == 0) sql += " character set latin1";
        w.Dba().ExecuteDirect(sql);
    }
    ASSERT_EQ(w.Objects(), "0");
    if (!pg) {
        ASSERT_EQ(w.Charset(), "latin1");
    }

    // 2. The installer's first start in an empty folder: the settings dialogue from the answers, on MariaDB
    // with the kind, address and user the README names for it.
    const std::map<std::string, std::string> onMariaDb = {
        {"postgre", "mariadb"}, {"127.0.0.1:5432", "127.0.0.1:3306"}, {"shop\\postgres\\shop", "shop\\shop"}};
    std::string answers;
    for (const std::string& line : blocks.at("answers")) {
        const auto other = onMariaDb.find(line);
        answers += w.Text(!pg && other != onMariaDb.end() ? other->second : line) + "\n";
    }
    // The deployment's field cipher key: its file made once, its setting in every later command's shell.
    const std::vector<std::string>& key = blocks.at("cipher key");
    ASSERT_EQ(key.size(), 2u);
    ASSERT_EQ(key[1].rfind("export QO_FIELD_CIPHER_KEY=", 0), 0u) << key[1];
    for (int twice = 0; twice < 2; ++twice) ASSERT_EQ(w.Run(key[0]).exitCode, 0);
    const std::string keyFile = w.root + "/cipher.key";
    const std::string keyText = platform::ReadFileBytes(keyFile);
    EXPECT_EQ(keyText.size(), 17u) << keyText;  // 16 characters and the line end, kept by the second run
    EXPECT_EQ(fs::status(keyFile).permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
    w.settings.push_back(key[1]);
    const std::vector<std::string>& dialogue = blocks.at("dialogue");
    ASSERT_EQ(dialogue.size(), 1u);
    const std::string work = w.root + "/installer";
    const testsupport::ProgramRun first = w.Run(dialogue[0], answers);
    EXPECT_EQ(first.exitCode, 0) << first.output;
    EXPECT_NE(
        first.output.find("Connected to " + w.name +
                          ": the schema has no platform tables yet; run qo_service update-schema --folder " +
                          work + " --connection " + w.name),
        std::string::npos)
        << first.output;
    EXPECT_EQ(w.Objects(), "0") << "the connection test wrote to the database";
    const auto registry = platform::TXMLDocument::FromXML(platform::ReadFileBytes(work + "/qoapps.xml"));
    const platform::TXMLNode entry = registry.DocumentElement().FindNode(w.name);
    ASSERT_TRUE(entry) << registry.Xml();
    EXPECT_EQ(entry.FindNode("db").Text(), w.kind);
    EXPECT_EQ(entry.FindNode("dbcon").Text(), w.Address());
    EXPECT_EQ(entry.FindNode("dbuser").Text(),
              pg ? w.name + "\\" + s.database + "\\" + w.name : w.name + "\\" + w.name);
    EXPECT_EQ(platform::ReadFileBytes(work + "/qoapps.xml").find(w.dbPassword), std::string::npos);
    for (const char* file : {"appsetting.config", "qoapps.xml", "Qoprops.xml"})
        EXPECT_EQ(
            fs::status(fs::path(work) / file).permissions() & (fs::perms::group_all | fs::perms::others_all),
            fs::perms::none)
            << file;
    for (const char* folder :
         {"web", "devweb", "scripts", "devscripts", "tolviconnect", "vykapi", "vykscripts", "vykservices"})
        EXPECT_TRUE(fs::is_directory(fs::path(w.root) / folder)) << folder;

    // 3. The schema update: a new deployment with its first user, then nothing left to do.
    const std::string update = OneLine(blocks, "update-schema");
    const testsupport::ProgramRun made = w.Run(update, w.adminPassword + "\n");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    EXPECT_NE(made.output.find("Password of the first user admin: "), std::string::npos) << made.output;
    EXPECT_NE(made.output.find("Schema of " + w.name + " is at version 10.2.0.2"), std::string::npos)
        << made.output;
    EXPECT_EQ(made.output.find(w.adminPassword), std::string::npos) << made.output;
    // The recipe's key is of the length the cipher takes: nothing of it is ignored.
    EXPECT_EQ(made.output.find("QO_FIELD_CIPHER_KEY holds"), std::string::npos) << made.output;
    EXPECT_NE(made.output.find("Recorded the check value of the field cipher key for " + w.name +
                               ": programs run with another key are refused"),
              std::string::npos)
        << made.output;
    EXPECT_EQ(w.One("select status from qoschemaupdates where stepname = 'newdeployment'"), "D");
    EXPECT_EQ(w.One("select count(*) from qoschemaupdates where status <> 'D'"), "0");
    EXPECT_EQ(w.Rows("select u.username, u.password, u.pwdauth, g.userroles from qousers u join "
                     "qouserlevelgroups l on l.username = u.username join qousergroups g on g.groupname = "
                     "l.usergroup"),
              std::vector<std::string>{"admin|" + platform::MD5Hex(w.adminPassword) + "|T|default"});
    const std::string props = w.One("select props from qoprops where name = 'app'");
    EXPECT_NE(props.find("appverno=\"10.2.0.2\""), std::string::npos) << props;
    EXPECT_NE(props.find("<envvar><siteno>1</siteno></envvar>"), std::string::npos) << props;
    if (!pg) {
        EXPECT_NE(made.output.find("had the default character set latin1; it is now utf8mb4"),
                  std::string::npos)
            << made.output;
        EXPECT_EQ(w.Charset(), "utf8mb4");
        EXPECT_EQ(w.NotUtf8mb4(), std::vector<std::string>{});
    }
    const std::string ledger = w.One("select count(*) from qoschemaupdates");
    const std::string objects = w.Objects();
    const testsupport::ProgramRun again = w.Run(update);
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(again.output.find(">> Updating version "), std::string::npos) << again.output;
    EXPECT_EQ(again.output.find("Password of the first user"), std::string::npos) << again.output;
    EXPECT_EQ(w.One("select count(*) from qoschemaupdates"), ledger);
    EXPECT_EQ(w.Objects(), objects);
    if (HasFailure()) return;

    // 4. The releases. First from a shell without the cipher key's setting, as an operator may start one:
    // the console refuses its settings, enciphered with the deployment's key, before any request, and the
    // schema update run so is refused too; nothing is installed or recorded.
    {
        const std::vector<std::string> forms = w.Rows("select name from tstructs order by name");
        const std::vector<std::string> withKey = w.settings;
        w.settings.clear();
        const testsupport::ProgramRun keyless = w.Run(OneLine(blocks, "install"));
        const testsupport::ProgramRun keylessUpdate = w.Run(update);
        w.settings = withKey;
        EXPECT_EQ(keyless.exitCode, 1) << keyless.output;
        EXPECT_NE(
            keyless.output.find("The settings in " + work +
                                "/appsetting.config cannot be read with this QO_FIELD_CIPHER_KEY (it is "
                                "not set: the delivered key is in use)"),
            std::string::npos)
            << keyless.output;
        EXPECT_EQ(keylessUpdate.exitCode, 1) << keylessUpdate.output;
        EXPECT_NE(keylessUpdate.output.find("Schema update failed: The field cipher key is not the one the "
                                            "enciphered values of " +
                                            w.name + " are enciphered with"),
                  std::string::npos)
            << keylessUpdate.output;
        EXPECT_EQ(w.Rows("select name from tstructs order by name"), forms);
        EXPECT_EQ(w.One("select count(*) from qoschemaupdates"), ledger);
    }
    // Every release up to the application's, none with a failed item, each recorded.
    const testsupport::ProgramRun installed = w.Run(OneLine(blocks, "install"));
    EXPECT_EQ(installed.exitCode, 0) << installed.output;
    for (const char* release : {"11.3/Release1", "11.3/Release2", "12.0/Release1"})
        EXPECT_NE(installed.output.find(std::string("  -Version ") + release +
                                        " installation completed without errors.\n"),
                  std::string::npos)
            << release << "\n"
            << installed.output;
    EXPECT_EQ(installed.output.find("not recorded as installed"), std::string::npos) << installed.output;
    EXPECT_EQ(installed.output.find("not imported"), std::string::npos) << installed.output;
    const auto settings = platform::ParseJSON(platform::ReadFileBytes(work + "/appsetting.config"));
    EXPECT_EQ(settings["appsettings"][w.name]["currentversionname"].get<std::string>(), "Version 12.0");
    EXPECT_EQ(settings["appsettings"][w.name]["currentpatchname"].get<std::string>(), "Release1");
    EXPECT_EQ(w.Rows("select name from tstructs order by name"),
              (std::vector<std::string>{"cust", "inv", "po", "sinv"}));
    EXPECT_EQ(w.Rows("select name from iviews where name <> 'inbox' order by name"),
              (std::vector<std::string>{"custlist", "sinvlines", "stock"}));
    // The sample releases' scripts, each once and in order (the developer folder holds a PostgreSQL script
    // only).
    std::vector<std::string> scripts = {
        "Version 11.3/Release1/KMV/kmv_release1.sql", "Version 11.3/Release1/Before_import_Script.sql",
        "Version 11.3/Release1/01_tables.sql", "Version 11.3/Release1/After_import_Script.sql"};
    if (pg) scripts.push_back("Version 11.3/Release1/ZantroDeveloper/Before_import_Script.sql");
    for (const char* script :
         {"Before_import_Script.sql", "02_alter_customer.sql", "03_ansi_text.sql", "After_import_Script.sql"})
        scripts.push_back(std::string("Version 11.3/Release2/") + script);
    EXPECT_EQ(w.Rows("select script from qo_install_marker order by seq"), scripts);
    EXPECT_EQ(w.Rows("select customerid, custname from customer where customerid = 55"),
              std::vector<std::string>{"55|Acme"});
    EXPECT_EQ(w.Rows("select stransid, printdoc from qoautoprints"),
              std::vector<std::string>{"sinv|RoadInvoice"});
    EXPECT_EQ(w.One("select output from qofastlink where caption = 'RoadInvoice' and transid = 'sinv'"),
              "pdf");
    if (!pg) {
        EXPECT_EQ(w.NotUtf8mb4(), std::vector<std::string>{});  // the forms' tables and the scripts'
    }
    if (HasFailure()) return;

    // 5. The service host on the working folder.
    const std::string hostCommand = w.Text(OneLine(blocks, "host"));
    w.host.Start({"/bin/sh", "-c", w.Settings() + "exec " + hostCommand + " 2>>'" + w.root + "/host.log'"},
                 "service host");

    // 6. The first login, with the password's digest made as the README makes it.
    const testsupport::ProgramRun digest = w.Run(OneLine(blocks, "digest"), w.adminPassword + "\n");
    ASSERT_EQ(digest.exitCode, 0) << digest.output;
    ASSERT_EQ(digest.output.substr(0, 32), platform::MD5Hex(w.adminPassword)) << digest.output;
    const std::string call = OneLine(blocks, "call");
    int calls = 0;
    const auto send = [&](const std::string& service, const std::string& envelope) {
        const std::string file = w.output + "/request" + std::to_string(++calls) + ".xml";
        platform::WriteFileBytes(file, envelope);
        const testsupport::ProgramRun run =
            w.Run(Replaced(call, {{"@REQUEST", "@" + file}, {"SERVICE", service}}));
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return ReturnText(run.output);
    };
    Client c;
    const std::string login =
        send("Login", w.Text(Replaced(OneLine(blocks, "login"), {{"DIGEST", digest.output.substr(0, 32)}})));
    std::smatch m;
    ASSERT_TRUE(std::regex_match(
        login, m, std::regex(R"re(\{"sessionid":"([0-9a-f]{32})","appsessionkey":"(.+)"\})re")))
        << login;
    c.session = m[1].str();
    c.key = m[2].str();
    EXPECT_EQ(w.Rows("select username from connections where sessionid = '" + c.session + "'"),
              std::vector<std::string>{"admin"});

    // The client's calls: each answer starts with the next session key; the operation's answer follows the
    // time taken.
    const std::vector<std::string>& lines = blocks.at("calls");
    ASSERT_EQ(lines.size(), 6u);
    const auto run = [&](size_t n) {
        static const std::regex shape(R"(^(\S+) (\S+) (\S+) (.+)$)");
        std::smatch parts;
        if (!std::regex_match(lines[n], parts, shape)) {
            ADD_FAILURE() << "call line " << n + 1 << ": " << lines[n];
            return std::string();
        }
        const std::string request = w.Text(c.Request(parts[4].str()));
        const std::string op = parts[2].str(), param = parts[3].str();
        std::string answer =
            send(parts[1].str(), "<Envelope><Body><" + op + "><" + param + ">" + XmlEscaped(request) + "</" +
                                     param + "></" + op + "></Body></Envelope>");
        std::smatch k;
        if (std::regex_search(answer, k,
                              std::regex(R"re(^\{"appsessionkey":\[\{"value":"([^"]+)"\}\]\}#\$#)re"))) {
            c.key = k[1].str();
            answer = k.suffix().str();
        }
        return std::regex_replace(
            answer, std::regex(R"(^\{"timetaken":\[\{"total":"\d+"\},\{"dbtime":"\d+"\}\]\}\*\$\*)"), "");
    };
    const auto invoice = [&] {
        // Amounts and prices in cents: the servers write decimals in texts of their own.
        std::vector<std::string> out =
            w.Rows("select sinvid, docno, cast(amount * 100 as integer), customer from sinv");
        for (const std::string& r :
             w.Rows("select sinvdetid, sinvid, sinvdetrow, item, qty, cast(price * 100 as "
                    "integer) from sinvdet order by sinvdetrow"))
            out.push_back(r);
        return out;
    };

    // The save: an invoice with two lines, its record named in the answer, printed by the release's rule.
    const std::string saved = run(0);
    ASSERT_TRUE(std::regex_search(saved, m, std::regex("\\{\"msg\":\"Sales Saved,recordid=([0-9]+)\"\\}")))
        << saved;
    c.recordid = m[1].str();
    EXPECT_NE(saved.find("{\"command\":[{\"cmd\":\"openfile\",\"cmdval\":\"PDF\\\\RoadInvoice.pdf\"}]}"),
              std::string::npos)
        << saved;
    EXPECT_NE(saved.find("{\"result\":[{\"save\": \"success\"}]}"), std::string::npos) << saved;
    const std::vector<std::string> rowIds = w.Rows("select sinvdetid from sinvdet order by sinvdetrow");
    ASSERT_EQ(rowIds.size(), 2u);
    c.row1 = rowIds[0];
    c.row2 = rowIds[1];
    EXPECT_EQ(invoice(), (std::vector<std::string>{c.recordid + "|A-1|1300|55",
                                                   c.row1 + "|" + c.recordid + "|1|pen|2|150",
                                                   c.row2 + "|" + c.recordid + "|2|ink|5|200"}));

    // The load answers the ids the save gave.
    const std::string loaded = run(1);
    EXPECT_NE(loaded.find("{\"n\":\"qop_recid1\",\"v\":\"" + c.recordid + "\""), std::string::npos) << loaded;
    EXPECT_NE(loaded.find("{\"n\":\"qop_recid2\",\"v\":\"" + c.row1 + "\",\"r\":\"1\""), std::string::npos)
        << loaded;
    EXPECT_NE(loaded.find("{\"n\":\"qop_recid2\",\"v\":\"" + c.row2 + "\",\"r\":\"2\""), std::string::npos)
        << loaded;
    EXPECT_NE(loaded.find("{\"n\":\"item\",\"v\":\"ink\",\"r\":\"2\""), std::string::npos) << loaded;

    // The amend changes the same record and rows and adds none.
    const std::string amended = run(2);
    EXPECT_NE(amended.find("recordid=" + c.recordid + "\""), std::string::npos) << amended;
    EXPECT_EQ(invoice(), (std::vector<std::string>{c.recordid + "|A-1|1800|55",
                                                   c.row1 + "|" + c.recordid + "|1|pen|4|150",
                                                   c.row2 + "|" + c.recordid + "|2|ink|6|200"}));

    // The iview's HTML report, as the browser shows it: the amended lines, the invoice's total, the grand
    // total.
    const std::string report = w.output + "/sinvlines.htm";
    platform::WriteFileBytes(report, run(3));
    std::vector<std::string> shown;
    for (const auto& row : roadiview::BrowserRows(report)) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) line += (i ? " | " : "") + roadiview::Words(row[i]);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (line.find_first_not_of(" |") != std::string::npos) shown.push_back(line);
    }
    EXPECT_EQ(shown,
              (std::vector<std::string>{"Number | Item | Qty | Price | Line total", "A-1 |  |  |  |",
                                        "A-1 | pen | 4 | 1.50 | 6.00", "A-1 | ink | 6 | 2.00 | 12.00",
                                        "Total A-1 |  | 10 |  | 18.00", "Grand Total |  | 10 |  | 18.00"}));

    // A second invoice with the same date, customer, rate, amount and lines as the amended one is saved as a
    // record of its own: only the number must differ.
    const std::string second = run(4);
    ASSERT_TRUE(std::regex_search(second, m, std::regex("\\{\"msg\":\"Sales Saved,recordid=([0-9]+)\"\\}")))
        << second;
    const std::string secondId = m[1].str();
    EXPECT_NE(secondId, c.recordid);
    const std::vector<std::string> headers = w.Rows(
        "select docno, docdate, customer, cast(rate * 100 as integer), cast(amount * 100 as integer) from "
        "sinv "
        "order by docno");
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0].rfind("A-1|", 0), 0u) << headers[0];
    EXPECT_EQ(headers[1], "A-2" + headers[0].substr(3));
    EXPECT_EQ(
        w.Rows("select sinvdetrow, item, qty, cast(price * 100 as integer) from sinvdet where sinvid = " +
               secondId + " order by sinvdetrow"),
        (std::vector<std::string>{"1|pen|4|150", "2|ink|6|200"}));

    // The print of the last save, the second invoice's, read with pdftotext.
    const testsupport::ProgramRun print =
        w.Run(Replaced(OneLine(blocks, "print"), {{"SESSIONID", c.session}}));
    EXPECT_EQ(print.exitCode, 0) << print.output;
    EXPECT_EQ(Squeezed(print.output),
              "Invoice A-2\nCustomer Acme\nAmount 18.00\npen 4 1.50\nink 6 2.00\nTotal 18.00\n")
        << print.output;

    // The deletion of the first leaves neither it nor its lines; the second stays.
    const std::string deleted = run(5);
    EXPECT_EQ(deleted.find("\"error\""), std::string::npos) << deleted;
    EXPECT_EQ(w.Rows("select sinvid, docno from sinv"), std::vector<std::string>{secondId + "|A-2"});
    EXPECT_EQ(w.One("select count(*) from sinvdet where sinvid = " + c.recordid), "0");
    EXPECT_EQ(w.One("select count(*) from sinvdet"), "2");

    EXPECT_EQ(w.host.Stop(), 0);
    // The deployment's own key: the host did not fall back on the delivered one.
    const std::string hostLog = platform::ReadFileBytes(w.root + "/host.log");
    EXPECT_EQ(hostLog.find("delivered key"), std::string::npos) << hostLog;
}

INSTANTIATE_TEST_SUITE_P(Servers, OwnDeploymentE2e,
                         ::testing::Values(Server{"pg", "postgre"}, Server{"mariadb", "mariadb"}),
                         [](const ::testing::TestParamInfo<Server>& info) {
                             return std::string(info.param.server);
                         });

}  // namespace owndeployment
