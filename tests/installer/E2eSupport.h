#pragma once
// Acceptance tests of the built console program: a working folder whose connections point at scratch
// schemas (PostgreSQL) or databases (MariaDB) of the test servers, and the fake Git host serving a copy of
// the sample repository (so that promotions can be checked on disk).
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Json.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/installer/FakeGitHostProcess.h"
#include "tests/installer/InstallerTestSupport.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/TestServers.h"
#include "tests/support/WorkingFolder.h"

namespace e2e {

inline const char* const kPrompt = "VuVurizuruv> ";
inline const char* const kFarewell = "Thank's for using zantro installer...!!!";
inline const char* const kUnrecognised =
    "Error: Unrecognized command. Type 'h' or 'help' for a list of available commands.";
inline const char* const kToken = "e2e-token";

// Number of times `part` occurs in `text`.
inline size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// Where `part` starts in `text`, searched from `from`; npos when absent.
inline size_t At(const std::string& text, const std::string& part, size_t from = 0) {
    return text.find(part, from);
}

class E2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        dir_ = std::filesystem::temp_directory_path() /
               ("qo_e2e_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "work");
        // The host serves a copy: promotions write into it.
        std::filesystem::copy(GitFixtureRoot(), dir_ / "repo", std::filesystem::copy_options::recursive);
        if (!std::filesystem::exists(testsupport::InstallerProgramPath()))
            GTEST_SKIP() << "the console program is not built: " << testsupport::InstallerProgramPath();
    }
    void TearDown() override {
        host_.reset();
        dbs_.clear();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Starts the fake Git host and makes `count` scratch schemas or databases on the server `kind`
    // ("postgre" or "mariadb"), then writes the working folder with one connection per schema, "app1"
    // (active), "app2", ..., each at the given current release.
    void MakeWorld(const testsupport::ServerSettings& server, const std::string& kind, int count = 1,
                   const std::string& version = "Version 11.2", const std::string& release = "Release7") {
        server_ = server;
        kind_ = kind;
        FakeGitHostProcess::Options options;
        options.root = (dir_ / "repo").string();
        options.token = kToken;
        options.log = (dir_ / "git.log").string();
        options.faults = faults_;
        host_ = std::make_unique<FakeGitHostProcess>(options);
        layout_.dir = Work();
        layout_.gitUrl = host_->ContentsUrl();
        layout_.adminPassword = "e2e-admin";
        for (int i = 0; i < count; ++i) {
            dbs_.push_back(std::make_unique<dbmtest::TestDb>(server, kind));
            testsupport::WorkingFolderConnection c;
            c.name = "app" + std::to_string(i + 1);
            c.kind = kind;
            c.dbcon = dbs_.back()->DbCon();
            c.dbuser = dbs_.back()->DbUser();
            c.password = server.password;
            c.currentVersion = version;
            c.currentRelease = release;
            c.accessToken = kToken;
            layout_.connections.push_back(c);
        }
        testsupport::WriteWorkingFolder(layout_);
    }

    testsupport::ProgramRun Run(const std::string& input, const std::vector<std::string>& arguments = {},
                                const std::vector<std::pair<std::string, std::string>>& env = {}) {
        testsupport::ProgramOptions options;
        options.workingDir = Work();
        options.arguments = arguments;
        options.env = env;
        options.timeout = std::chrono::seconds(240);
        testsupport::ProgramRun run = testsupport::RunProgram(options, input);
        EXPECT_FALSE(run.timedOut) << run.output;
        return run;
    }

    // True when the console's entry printed nothing at all.
    bool EntryPrintedNothing(const testsupport::ProgramRun& run) {
        if (run.output.find("ZANTRO INSTALLER") != std::string::npos) return false;
        return run.output.empty();
    }

    std::string Work() const { return (dir_ / "work").string(); }
    // The lines of the run logs the console wrote in its working folder (with debug on).
    std::string RunLogs() const {
        std::string text;
        if (std::filesystem::is_directory(Work() + "/VuVurizuruvLogs"))
            for (const auto& f : std::filesystem::recursive_directory_iterator(Work() + "/VuVurizuruvLogs"))
                if (f.is_regular_file()) text += ReadWhole(f.path().string());
        return text;
    }
    std::string Repo() const { return (dir_ / "repo").string(); }
    std::string AppFolder(int n, const std::string& name) const {
        return (std::filesystem::path(testsupport::ApplicationRoot(Work(), "app" + std::to_string(n))) / name)
            .string();
    }
    dbmtest::TestDb& Db(int n) { return *dbs_.at(n - 1); }

    // The settings file as a document.
    platform::TJSONValue Settings() const {
        return platform::ParseJSON(ReadWhole((dir_ / "work" / "appsetting.config").string()));
    }
    std::string CurrentOf(const std::string& app) const {
        const platform::TJSONValue s = Settings();
        const auto& c = s["appsettings"][app];
        return c["currentversionname"].get<std::string>() + "/" + c["currentpatchname"].get<std::string>();
    }

    // The scripts in the order they ran, from the marker table; empty when the table is not there.
    std::vector<std::string> Markers(int n) {
        std::vector<std::string> out;
        try {
            auto r = Db(n).admin().QueryDirect("select script from " + Db(n).name() +
                                               ".qo_install_marker order by seq");
            for (int64_t i = 0; i < r->RowCount(); ++i) out.emplace_back(r->Value(i, 0));
        } catch (const std::exception&) {
        }
        return out;
    }

    // What the sample Release1 leaves in schema n, for a world recorded at Release1 or later.
    void MakeRelease1Tables(int n) {
        Db(n).admin().ExecuteDirect("create table " + Db(n).name() +
                                    ".customer (customerid numeric(16) not null primary key, customername "
                                    "varchar(100) not null, city varchar(60))");
        Db(n).admin().ExecuteDirect("create table " + Db(n).name() +
                                    ".qo_install_marker (seq integer not null, script varchar(200) not null)");
    }
    // Makes the table that the sample Release3's failing statement names, so that Release3 installs whole.
    void MendRelease3(int n) {
        Db(n).admin().ExecuteDirect("create table " + Db(n).name() + ".qo_missing_table (id integer)");
    }

    // The rows of `sql` on schema n ("{}" stands for its prefix, every time) as "a|b" lines.
    std::vector<std::string> SchemaRows(int n, std::string sql) {
        const std::string schema = Db(n).name() + ".";
        for (size_t at = sql.find("{}"); at != std::string::npos; at = sql.find("{}", at + schema.size()))
            sql.replace(at, 2, schema);
        auto r = Db(n).admin().QueryDirect(sql);
        std::vector<std::string> out;
        for (int64_t i = 0; i < r->RowCount(); ++i) {
            std::string line;
            for (int c = 0; c < r->ColumnCount(); ++c) line += (c ? "|" : "") + std::string(r->Value(i, c));
            out.push_back(line);
        }
        return out;
    }

    std::filesystem::path dir_;
    testsupport::ServerSettings server_;
    std::string kind_;
    testsupport::WorkingFolderLayout layout_;
    std::unique_ptr<FakeGitHostProcess> host_;
    std::vector<std::string> faults_;  // "KIND=PATH" faults of the Git host, set before MakeWorld
    std::vector<std::unique_ptr<dbmtest::TestDb>> dbs_;
};

// The server kinds the database-facing acceptance tests run on: the test-server name and the registry kind.
struct ServerKind {
    const char* server;
    const char* kind;
};
inline std::string KindName(const ::testing::TestParamInfo<ServerKind>& info) {
    return info.param.server;
}

}  // namespace e2e

// Ends the test with a failure when a command printed nothing of its own.
#define QO_FAIL_IF_SILENT(condition, unit) \
    if (condition) FAIL() << unit << " printed nothing of its own"
