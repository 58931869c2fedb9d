// A release install of 10, 40 and 160 forms through the whole console program (qoinstall: the download
// from the local fake Git host, the connection, the import of every form), beside the server's own client
// (psql -f, mariadb < file) running the plain statements of what that install left behind: the tables it
// made with their primary keys, the indexes and foreign keys it made, and the rows it added to the
// platform tables (the platform tables themselves are in place on both sides, made before the timing). Each
// call of either side starts from a fresh baseline schema, made untimed. Alternating rounds
// (bench/BenchRounds.h; --rounds=N, default 5, --iterations=N, default 1), on PostgreSQL and MariaDB; the
// cost per form is printed so that the growth is visible. Needs the test servers (scripts/test-servers start;
// eval "$(scripts/test-servers env)") and the console program of this build (target qoinstall).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bench/BenchRounds.h"
#include "platform/Concat.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/installer/FakeGitHostProcess.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/SchemaDump.h"
#include "tests/support/WorkingFolder.h"

namespace fs = std::filesystem;

namespace {

const char* const kToken = "bench-token";

std::string Field(const std::string& name, const std::string& dc, const std::string& caption,
                  const std::string& type, int width, int decimals) {
    return "<" + name + " cat=\"field\" dcno=\"" + dc + "\"><a1>" + name + "</a1><a2>" + caption +
           "</a2><a3>" + type + "</a3><a4>" + std::to_string(width) + "</a4><a5>" + std::to_string(decimals) +
           "</a5><a6>Accept</a6><a7/><a8>False</a8><a9>True</a9><a12>True</a12><a15>True</a15><a17>False</"
           "a17>"
           "<a52>True</a52></" +
           name + ">\n";
}

// Form f<i>: a header DC of four fields on table f<i>hdr and a grid DC of three on f<i>line.
std::string FormXml(int i) {
    const std::string f = "f" + std::to_string(i);
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root pform=\"yes\" defpage=\"y\">\n<" + f +
           " cat=\"tstruct\"><a1>" + f + "</a1><a2>Form " + std::to_string(i) +
           "</a2><a18>False</a18><a25>False</a25><a27>False</a27></" + f +
           ">\n"
           "<dc1 cat=\"dc\"><a1>dc1</a1><a2>Header</a2><a3>1</a3><a5>" +
           f + "hdr</a5><a6>False</a6><a7>True</a7></dc1>\n" +
           Field(f + "no", "1", "Number", "Character", 20, 0) +
           Field(f + "date", "1", "Date", "Date/Time", 10, 0) +
           Field(f + "party", "1", "Party", "Character", 40, 0) +
           Field(f + "amount", "1", "Amount", "Numeric", 14, 2) +
           "<dc2 cat=\"dc\"><a1>dc2</a1><a2>Lines</a2><a3>2</a3><a5>" + f +
           "line</a5><a6>True</a6><a7>True</a7></dc2>\n" +
           Field(f + "item", "2", "Item", "Character", 20, 0) +
           Field(f + "qty", "2", "Qty", "Numeric", 10, 0) + Field(f + "rate", "2", "Rate", "Numeric", 10, 2) +
           "<iframes cat=\"iframes\" layout=\"default\"/>\n</root>\n";
}

// A key or index of a schema as a user writes it: a table's primary key as the clause of its create
// statement, any other key or index and a foreign key as a statement of its own.
struct Key {
    enum Kind { Primary, Index, Foreign };
    std::string table;
    Kind kind;
    std::string text;  // "primary key (a, b)", or the whole statement
    bool operator<(const Key& o) const {
        return std::tie(table, kind, text) < std::tie(o.table, o.kind, o.text);
    }
};

std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// The keys, indexes and foreign keys of `schema` (its admin connection works in it), from the server's
// catalogue.
std::set<Key> Keys(db::IDbConnection& admin, const std::string& kind, const std::string& schema) {
    std::set<Key> keys;
    auto text = [](const db::IDbResult& r, int64_t row, int column) {
        return r.IsNull(row, column) ? std::string() : std::string(r.Value(row, column));
    };
    if (kind == "postgre") {
        // Constraints: primary keys go into the create statement, unique and foreign keys after the tables.
        const auto c = admin.QueryDirect(
            "select t.relname, k.conname, k.contype, pg_get_constraintdef(k.oid) from pg_constraint k "
            "join pg_class t on t.oid = k.conrelid join pg_namespace n on n.oid = t.relnamespace "
            "where n.nspname = " +
            Quoted(schema) + " and k.contype in ('p', 'u', 'f')");
        for (int64_t i = 0; i < c->RowCount(); ++i) {
            const std::string table = text(*c, i, 0), type = text(*c, i, 2), def = text(*c, i, 3);
            if (type == "p")
                keys.insert({table, Key::Primary, def});
            else
                keys.insert({table, type == "f" ? Key::Foreign : Key::Index,
                             "alter table " + table + " add constraint " + text(*c, i, 1) + " " + def + ";"});
        }
        // The other indexes, their table named without the schema (the script runs in another one).
        const auto x = admin.QueryDirect(
            "select i.tablename, i.indexdef from pg_indexes i where i.schemaname = " + Quoted(schema) +
            " and i.indexname not in (select k.conname from pg_constraint k join pg_namespace n on n.oid = "
            "k.connamespace where n.nspname = " +
            Quoted(schema) + ")");
        const std::string qualified = " ON " + schema + ".";
        for (int64_t i = 0; i < x->RowCount(); ++i) {
            std::string def = text(*x, i, 1);
            if (const size_t at = def.find(qualified); at != std::string::npos)
                def.replace(at, qualified.size(), " ON ");
            keys.insert({text(*x, i, 0), Key::Index, def + ";"});
        }
        return keys;
    }
    // MariaDB: the indexes column by column, the primary key into the create statement.
    const auto x = admin.QueryDirect(
        "select table_name, index_name, non_unique, column_name, sub_part from information_schema.statistics "
        "where table_schema = " +
        Quoted(schema) + " order by table_name, index_name, seq_in_index");
    std::map<std::pair<std::string, std::string>, std::pair<bool, std::string>> indexes;
    for (int64_t i = 0; i < x->RowCount(); ++i) {
        auto& [unique, columns] = indexes[{text(*x, i, 0), text(*x, i, 1)}];
        unique = text(*x, i, 2) == "0";
        const std::string part = text(*x, i, 4);
        columns += (columns.empty() ? "" : ", ") + testsupport::SqlName(kind, text(*x, i, 3)) +
                   (part.empty() ? "" : "(" + part + ")");
    }
    for (const auto& [at, index] : indexes) {
        const auto& [table, name] = at;
        if (name == "PRIMARY")
            keys.insert({table, Key::Primary, "primary key (" + index.second + ")"});
        else
            keys.insert({table, Key::Index,
                         std::string("create ") + (index.first ? "unique " : "") + "index " + name + " on " +
                             table + " (" + index.second + ");"});
    }
    // The foreign keys with their rules where they are not the default.
    const auto f = admin.QueryDirect(
        "select k.table_name, k.constraint_name, k.column_name, k.referenced_table_name, "
        "k.referenced_column_name, r.update_rule, r.delete_rule from information_schema.key_column_usage k "
        "join information_schema.referential_constraints r on r.constraint_schema = k.constraint_schema and "
        "r.constraint_name = k.constraint_name and r.table_name = k.table_name where k.table_schema = " +
        Quoted(schema) +
        " and k.referenced_table_name is not null order by k.table_name, k.constraint_name, "
        "k.ordinal_position");
    struct Foreign {
        std::string table, columns, target, targetColumns, rules;
    };
    std::map<std::pair<std::string, std::string>, Foreign> foreign;
    for (int64_t i = 0; i < f->RowCount(); ++i) {
        Foreign& k = foreign[{text(*f, i, 0), text(*f, i, 1)}];
        k.table = text(*f, i, 0);
        k.target = text(*f, i, 3);
        k.columns += (k.columns.empty() ? "" : ", ") + testsupport::SqlName(kind, text(*f, i, 2));
        k.targetColumns += (k.targetColumns.empty() ? "" : ", ") + testsupport::SqlName(kind, text(*f, i, 4));
        k.rules.clear();
        for (const auto& [clause, rule] :
             {std::pair{" on update ", text(*f, i, 5)}, {" on delete ", text(*f, i, 6)}})
            if (rule != "RESTRICT" && rule != "NO ACTION") k.rules += clause + rule;
    }
    for (const auto& [at, k] : foreign)
        keys.insert({k.table, Key::Foreign,
                     "alter table " + k.table + " add constraint " + at.second + " foreign key (" +
                         k.columns + ") references " + k.target + " (" + k.targetColumns + ")" + k.rules +
                         ";"});
    return keys;
}

struct Size {
    int forms;
    const char* current;  // the connection's release before the install
    const char* release;  // the release that holds the forms
};
const Size kSizes[] = {
    {10, "Release7", "Release8"}, {40, "Release8", "Release9"}, {160, "Release9", "Release10"}};

// The repository: Version 11.2 with an empty Release7 and one release per size.
void WriteRepository(const fs::path& repo) {
    fs::create_directories(repo / "Version 11.2" / "Release7" / "ZantroWeb");
    std::ofstream(repo / "Version 11.2" / "Release7" / "ZantroWeb" / "readme.txt") << "empty\n";
    for (const Size& size : kSizes)
        for (const char* kind : {"postgre", "mariadb"}) {
            const fs::path folder =
                repo / "Version 11.2" / size.release / "ZantroWeb" / "ZantroStructures" / kind;
            fs::create_directories(folder);
            for (int i = 0; i < size.forms; ++i)
                std::ofstream(folder / platform::Concat("f", std::to_string(i), ".trn"), std::ios::binary)
                    << FormXml(i);
        }
}

class Bench {
public:
    Bench(const testsupport::ServerSettings& server, const std::string& kind, const fs::path& dir,
          const std::string& gitUrl)
        : server_(server), kind_(kind), dir_(dir), gitUrl_(gitUrl) {}

    // A fresh baseline schema and a working folder whose connection, at `current`, points at it.
    void PrepareOurs(const Size& size) {
        db_.reset();
        db_ = std::make_unique<dbmtest::TestDb>(server_, kind_);
        fs::remove_all(dir_ / "work");
        testsupport::WorkingFolderLayout layout;
        layout.dir = (dir_ / "work").string();
        layout.gitUrl = gitUrl_;
        layout.adminPassword = "bench-admin";
        testsupport::WorkingFolderConnection c;
        c.name = "app1";
        c.kind = kind_;
        c.dbcon = db_->DbCon();
        c.dbuser = db_->DbUser();
        c.password = server_.password;
        c.currentVersion = "Version 11.2";
        c.currentRelease = size.current;
        c.accessToken = kToken;
        layout.connections.push_back(c);
        testsupport::WriteWorkingFolder(layout);
    }
    bool RunOurs(const Size& size) {
        testsupport::ProgramOptions options;
        options.workingDir = (dir_ / "work").string();
        options.timeout = std::chrono::seconds(900);
        const auto run =
            testsupport::RunProgram(options, std::string("install 11.2 ") + size.release + "\nquit\n");
        const bool whole = run.exitCode == 0 &&
                           run.output.find("installation completed without errors") != std::string::npos;
        if (!whole)
            std::printf("%s: the install failed (exit %d):\n%s\n", kind_.c_str(), run.exitCode,
                        run.output.c_str());
        return whole;
    }

    // The statements of what one install of `size` left: made once, from a first install.
    bool MakeScript(const Size& size) {
        PrepareOurs(size);
        const auto before = testsupport::DumpSchema(db_->admin(), kind_, db_->name());
        const std::set<Key> keysBefore = Keys(db_->admin(), kind_, db_->name());
        if (!RunOurs(size)) return false;
        const auto after = testsupport::DumpSchema(db_->admin(), kind_, db_->name());
        std::vector<Key> keys;  // those the install made
        for (const Key& k : Keys(db_->admin(), kind_, db_->name()))
            if (!keysBefore.count(k)) keys.push_back(k);
        std::string sql;
        statements_ = 0;
        // The new tables with their primary keys, then the other keys and indexes (the foreign keys last,
        // once every table they name is there).
        for (const testsupport::DumpedTable* t : testsupport::NewTables(before, after)) {
            std::string columns;
            for (const testsupport::DumpedColumn& c : t->columns)
                columns += (columns.empty() ? "" : ", ") + testsupport::SqlName(kind_, c.name) + " " +
                           c.type + (c.nullable ? "" : " not null");
            for (const Key& k : keys)
                if (k.kind == Key::Primary && k.table == t->name) columns += ", " + k.text;
            sql += "create table " + t->name + " (" + columns + ");\n";
            ++statements_;
        }
        for (const Key::Kind kind : {Key::Index, Key::Foreign})
            for (const Key& k : keys)
                if (k.kind == kind) {
                    sql += k.text + "\n";
                    ++statements_;
                }
        keys_ = keys.size();
        // A row the install changed is gone and added: deleted by its values, then inserted as it is now.
        for (const testsupport::DumpedTable& t : testsupport::NewRows(after, before))
            for (const testsupport::DumpedRow& row : t.rows) {
                std::string where;
                for (size_t i = 0; i < row.size(); ++i)
                    where +=
                        std::string(i ? " and " : "") + testsupport::SqlName(kind_, t.columns[i].name) +
                        (row[i] ? " = " + testsupport::SqlLiteral(kind_, t.columns[i], row[i]) : " is null");
                sql += "delete from " + t.name + " where " + where + ";\n";
                ++statements_;
            }
        for (const testsupport::DumpedTable& t : testsupport::NewRows(before, after)) {
            std::string names;
            for (const testsupport::DumpedColumn& c : t.columns)
                names += (names.empty() ? "" : ", ") + testsupport::SqlName(kind_, c.name);
            for (const testsupport::DumpedRow& row : t.rows) {
                std::string values;
                for (size_t i = 0; i < row.size(); ++i)
                    values += (i ? ", " : "") + testsupport::SqlLiteral(kind_, t.columns[i], row[i]);
                sql += "insert into " + t.name + " (" + names + ") values (" + values + ");\n";
                ++statements_;
            }
        }
        script_ = (dir_ / ("raw_" + kind_ + "_" + std::to_string(size.forms) + ".sql")).string();
        std::ofstream(script_, std::ios::binary) << sql;
        return true;
    }
    int Statements() const { return statements_; }
    size_t KeysMade() const { return keys_; }

    void PrepareRaw() {
        db_.reset();
        db_ = std::make_unique<dbmtest::TestDb>(server_, kind_);
    }
    bool RunRaw() {
        // The password travels in the client's environment variable, never on the command line.
        const std::string command =
            kind_ == "postgre"
                ? "PGOPTIONS='-c search_path=" + db_->name() + "' psql -q -X -v ON_ERROR_STOP=1 -h " +
                      server_.host + " -p " + std::to_string(server_.port) + " -U " + server_.user + " -d " +
                      server_.database + " -f '" + script_ + "' > /dev/null"
                : "mariadb -h " + server_.host + " -P " + std::to_string(server_.port) + " -u " +
                      server_.user + " " + db_->name() + " < '" + script_ + "'";
        return std::system(command.c_str()) == 0;
    }

private:
    testsupport::ServerSettings server_;
    std::string kind_;
    fs::path dir_;
    std::string gitUrl_;
    std::unique_ptr<dbmtest::TestDb> db_;
    std::string script_;
    int statements_ = 0;
    size_t keys_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    benchrounds::Options options = benchrounds::ParseOptions(argc, argv);
    bool roundsGiven = false, iterationsGiven = false;
    std::vector<int> only;  // --forms=N: that size alone
    for (int i = 1; i < argc; ++i) {
        roundsGiven = roundsGiven || std::strncmp(argv[i], "--rounds=", 9) == 0;
        iterationsGiven = iterationsGiven || std::strncmp(argv[i], "--iterations=", 13) == 0;
        if (std::strncmp(argv[i], "--forms=", 8) == 0) only.push_back(std::atoi(argv[i] + 8));
    }
    if (!roundsGiven) options.rounds = 5;
    if (!iterationsGiven) options.iterations = 1;
    if (!fs::exists(testsupport::InstallerProgramPath())) {
        std::printf("the console program is not built: %s\n", testsupport::InstallerProgramPath().c_str());
        return 1;
    }
    const fs::path dir = fs::temp_directory_path() / ("qo_release_bench_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    WriteRepository(dir / "repo");
    FakeGitHostProcess::Options hostOptions;
    hostOptions.root = (dir / "repo").string();
    hostOptions.token = kToken;
    FakeGitHostProcess host(hostOptions);
    int failures = 0;
    for (const char* server : {"pg", "mariadb"}) {
        const auto s = testsupport::ServerFromEnv(server);
        if (!s) {
            std::printf("%s: no test server settings\n", server);
            ++failures;
            continue;
        }
        const std::string kind = std::string(server) == "pg" ? "postgre" : "mariadb";
        // The client's password for the raw side, kept off its command line.
        ::setenv(kind == "postgre" ? "PGPASSWORD" : "MYSQL_PWD", s->password.c_str(), 1);
        Bench bench(*s, kind, dir, host.ContentsUrl());
        for (const Size& size : kSizes) {
            if (!only.empty() && std::find(only.begin(), only.end(), size.forms) == only.end()) continue;
            if (!bench.MakeScript(size)) {
                ++failures;
                continue;
            }
            bool ok = true;
            const std::string label = std::string("release install ") + server + " " +
                                      std::to_string(size.forms) + " forms (" +
                                      std::to_string(bench.Statements()) + " statements, " +
                                      std::to_string(bench.KeysMade()) + " keys and indexes)";
            const benchrounds::Outcome o = benchrounds::CompareEach(
                label.c_str(), options, 1, [&] { bench.PrepareOurs(size); },
                [&] { ok = bench.RunOurs(size) && ok; }, [&] { bench.PrepareRaw(); },
                [&] { ok = bench.RunRaw() && ok; });
            std::printf("  per form: ours %.2f ms, raw %.2f ms\n", o.ours.median / 1000.0 / size.forms,
                        o.raw.median / 1000.0 / size.forms);
            std::fflush(stdout);
            if (!ok) ++failures;
        }
    }
    fs::remove_all(dir);
    return failures;
}
