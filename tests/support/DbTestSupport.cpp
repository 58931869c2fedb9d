/*
 * Builds connection parameters for PostgreSQL and MariaDB, natively or through ODBC, turns query
 * results into comparable text, and gives a test a schema or database of its own. OpenScratch
 * fills server_, scratch_ and admin_ in that order, and DropScratch works from the last two. The
 * fixture defines no SetUp or TearDown, so a derived test has to call both methods itself.
 */
#include "tests/support/DbTestSupport.h"

namespace testsupport {

namespace {
const char* const kPsqlOdbcDriver = "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so";
const char* const kMariaOdbcDriver = "/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so";
}  // namespace

db::ConnectParams PgParams(const ServerSettings& s, const std::string& schema) {
    db::ConnectParams p;
    p.kind = "postgre";
    p.host = s.host;
    p.port = s.port;
    p.user = s.user;
    p.password = s.password;
    p.database = s.database;
    p.schema = schema;
    return p;
}

db::ConnectParams MariaParams(const ServerSettings& s, const std::string& database, const std::string& kind) {
    db::ConnectParams p;
    p.kind = kind;
    p.host = s.host;
    p.port = s.port;
    p.user = s.user;
    p.password = s.password;
    p.database = database;
    return p;
}

db::ConnectParams AdminParams(const ServerSettings& s, const std::string& kind) {
    // A kind other than "postgre" takes the MariaDB road and is passed on unchanged as the label.
    return kind == "postgre" ? PgParams(s) : MariaParams(s, s.database, kind);
}

std::string OdbcPgConnectionString(const ServerSettings& s, const std::string& schema) {
    std::string text = std::string("Driver=") + kPsqlOdbcDriver + ";Servername=" + s.host +
                       ";Port=" + std::to_string(s.port) + ";Database=" + s.database + ";UID=" + s.user +
                       ";PWD=" + s.password + ";ByteaAsLongVarBinary=1;BoolsAsChar=0;";
    // The braces keep the statement together as one value of the connection string. The schema
    // name goes in unquoted, so PostgreSQL folds it to lower case.
    if (!schema.empty()) text += "ConnSettings={set search_path to " + schema + "};";
    return text;
}

db::ConnectParams OdbcPgParams(const ServerSettings& s, const std::string& schema) {
    db::ConnectParams p;
    p.kind = "postgre";
    p.odbcConnectionString = OdbcPgConnectionString(s, schema);
    p.decimalsAsFloat = true;
    return p;
}

db::ConnectParams OdbcMariaParams(const ServerSettings& s, const std::string& database) {
    db::ConnectParams p = MariaParams(s, database, "mysql");
    p.odbcDriver = kMariaOdbcDriver;
    return p;
}

std::string AllBytes(size_t n) {
    std::string s(n, '\0');
    // 7 shares no factor with 256, so a run of 256 bytes holds each value once; i / 256 shifts the
    // next run by one: s[0] is 0, s[256] is 1. Below 256 bytes some values are absent.
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 256) & 0xff);
    return s;
}

std::vector<std::string> RowTexts(const db::IDbResult& r) {
    std::vector<std::string> rows;
    for (int64_t row = 0; row < r.RowCount(); ++row) {
        std::string text;
        for (int c = 0; c < r.ColumnCount(); ++c) {
            if (c) text += '|';
            std::string_view v;
            const bool notNull = r.ValueIfNotNull(row, c, v);
            // A null cell gives notNull false and IsNull true, which agree, so Value is not read
            // for it. Equal flags mean that the two readings contradict each other.
            if (notNull == r.IsNull(row, c) || (notNull && v != r.Value(row, c)))
                text += "<differs>";
            else
                text += notNull ? std::string(v) : std::string("<null>");
        }
        rows.push_back(text);
    }
    return rows;
}

void ScratchDbTest::OpenScratch(const std::string& server, const BaselineTables& tables) {
    auto s = ServerFromEnv(server);
    if (!s) {
        // FAIL and GTEST_SKIP return from this method only; the caller runs on and must look at
        // admin_.
        if (RunningUnderCi()) FAIL() << "test server '" << server << "' missing";
        GTEST_SKIP() << "test server '" << server << "' not running (scripts/test-servers start)";
    }
    server_ = *s;
    const std::string kind = server == "pg" ? "postgre" : "mariadb";
    scratch_ = UniqueName("qot");
    admin_ = db::CreateConnection("dbx", kind);
    admin_->Connect(AdminParams(server_, kind));
    CreateBaselineSchema(*admin_, scratch_, tables);
}

void ScratchDbTest::DropScratch() {
    // Lets a teardown call this after a test that was skipped before it connected.
    if (!admin_) return;
    DropBaselineSchema(*admin_, scratch_);
}

}  // namespace testsupport
