// A password login call (user row, groups, roles, application variables, the session's registration row
// and the first key) beside a bare connect and the statements it issues through the raw driver; and the
// per-call check of a re-established session (its connections row, the request's variables) beside one
// bare SELECT on connections. After the runs it prints the statements one login sends (MariaDB's
// Questions counter). Needs the test servers (scripts/test-servers start; eval "$(scripts/test-servers
// env)"); a server that is not running is skipped.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <mysql.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "platform/Concat.h"
#include "platform/Hash.h"
#include "services/uKMVCommonObj.h"
#include "tests/data/DbManagerTestSupport.h"

namespace {

// A raw connection that sends statements one by one and reads every result whole.
class Raw {
public:
    // A failed connection does not throw: its text goes into failure, and Run then sends nothing.
    // The schema matters for PostgreSQL alone; the MariaDB branch selects its database while
    // connecting.
    Raw(const std::string& kind, const db::ConnectParams& p, const std::string& schema) : kind_(kind) {
        if (kind == "postgre") {
            const std::string port = std::to_string(p.port);
            // libpq reads the two arrays in parallel up to the null keyword, so an entry added to
            // one needs its partner at the same place in the other.
            const char* keys[] = {"host", "port", "user", "password", "dbname", nullptr};
            const char* vals[] = {p.host.c_str(),     port.c_str(),       p.user.c_str(),
                                  p.password.c_str(), p.database.c_str(), nullptr};
            pg_ = PQconnectdbParams(keys, vals, 0);
            if (PQstatus(pg_) != CONNECTION_OK) failure = PQerrorMessage(pg_);
            Run("set search_path to " + schema);
        } else {
            my_ = mysql_init(nullptr);
            if (!mysql_real_connect(my_, p.host.c_str(), p.user.c_str(), p.password.c_str(),
                                    p.database.c_str(), static_cast<unsigned>(p.port), nullptr, 0))
                failure = mysql_error(my_);
        }
    }
    ~Raw() {
        // Just one of the handles is set, depending on the kind. PQfinish is also due after a
        // failed connect, as the connection object exists even then.
        if (pg_) PQfinish(pg_);
        if (my_) mysql_close(my_);
    }
    // The first column of the first row ("" for none).
    std::string Run(const std::string& sql) {
        std::string first;
        // The first failure sticks: later statements are skipped and answer "", so a caller can
        // send a whole series and test failure once at the end.
        if (!failure.empty()) return first;
        if (kind_ == "postgre") {
            PGresult* r = PQexec(pg_, sql.c_str());
            const ExecStatusType st = PQresultStatus(r);
            if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) failure = PQresultErrorMessage(r);
            // The value is copied into first before PQclear frees the result it points into. The
            // row count is tested because an empty result has no row 0 to read.
            if (st == PGRES_TUPLES_OK && PQntuples(r) > 0) first = PQgetvalue(r, 0, 0);
            PQclear(r);
        } else {
            if (mysql_real_query(my_, sql.data(), sql.size()) != 0) {
                failure = mysql_error(my_);
                return first;
            }
            // An insert has no result set and gives null here. For a select the whole result is
            // fetched and freed, which the connection needs before it can take the next statement.
            // A SQL NULL in the first column leaves first empty.
            if (MYSQL_RES* res = mysql_store_result(my_)) {
                if (MYSQL_ROW row = mysql_fetch_row(res); row && row[0]) first = row[0];
                mysql_free_result(res);
            }
        }
        return first;
    }
    std::string failure;

private:
    std::string kind_;
    PGconn* pg_ = nullptr;
    MYSQL* my_ = nullptr;
};

// One server's database, program folder and logged-in session. A null db means there are no
// settings for the server, and an empty sessionId means the login was refused; the benchmarks test
// these before they start.
struct Bench {
    explicit Bench(const std::string& kind) : kind(kind) {
        settings = testsupport::ServerFromEnv(kind == "postgre" ? "pg" : "mariadb");
        if (!settings) return;
        db = std::make_unique<dbmtest::TestDb>(*settings, kind);
        // The registry entry and the property file must be in the folder before Login runs at the
        // end, because NewCall makes this folder the program folder.
        dbmtest::WriteRegistry(dir, "app1", db->DbUser(), kind, db->DbCon(),
                               dbmtest::Scramble(settings->password));
        WriteBytes(dir / "qoprops.xml", "");
        auto& a = db->admin();
        // These rows are what RawLoginStatements asks for by literal: user ann, group SALES and
        // roles r1,r2. The password is stored as the same MD5 text that Login sends.
        a.ExecuteDirect(
            "insert into qousers (username, password, actflag, pwdauth, isfirsttime) values ('ann', '" +
            platform::MD5Hex("secret") + "', 'T', 'T', 'F')");
        a.ExecuteDirect("insert into qouserlevelgroups (username, usergroup) values ('ann', 'SALES')");
        a.ExecuteDirect("insert into qousergroups (groupname, userroles) values ('SALES', 'r1,r2')");
        db->StoreAppProps(
            "<app><props><appvars><city value=\"Paris\"/><region value=\"North\"/></appvars>"
            "<uservars><u1/></uservars></props></app>",
            1);
        sessionId = Login();
    }
    // Builds a call object up to its database manager; ConnectToDB is left to the caller. The
    // attributes and body go into the XML as they are, so they must be well formed: a="1" and <b/>
    // give <root a="1"><b/></root>.
    std::unique_ptr<TKMVCommonObj> NewCall(const std::string& service, const std::string& attrs,
                                           const std::string& body = {}) {
        auto obj = std::make_unique<TKMVCommonObj>();
        obj->ProgramFolder = dir.path().string();
        obj->Settings.SecretFile = dir / "secret";
        obj->servicename = service;
        obj->XMLDoc = platform::TXMLDocument::FromXML("<root " + attrs + ">" + body + "</root>");
        obj->CreateDbManager("app1");
        return obj;
    }
    // One login call; answers the new session id.
    std::string Login() {
        auto obj = NewCall(
            "Login", "username=\"ann\" sessionid=\"new\" password=\"" + platform::MD5Hex("secret") + "\"");
        obj->ConnectToDB("app1");
        std::string id;
        // An empty answer means the login was accepted. Otherwise nothing is registered and the id
        // stays empty, which the callers read as a refusal.
        if (obj->ValidateSession().empty()) {
            obj->RegisterSession();
            id = obj->dbm->gf->SessionId;
        }
        // Closing belongs to each login, refused or not, so LoginCall measures connecting and
        // closing along with the login itself.
        obj->CloseProject();
        return id;
    }
    db::ConnectParams RawParams() const {
        return kind == "postgre" ? testsupport::PgParams(*settings, db->name())
                                 : testsupport::MariaParams(*settings, db->name());
    }
    std::string kind;
    std::optional<testsupport::ServerSettings> settings;
    std::unique_ptr<dbmtest::TestDb> db;
    TempFolder dir;
    std::string sessionId;
};

Bench& For(const std::string& kind) {
    // Both servers are set up on the first call, whichever is asked for. Later runs reuse the same
    // databases and sessions.
    static Bench pg("postgre"), my("mariadb");
    return kind == "postgre" ? pg : my;
}

void LoginCall(benchmark::State& state, const std::string& kind) {
    Bench& b = For(kind);
    if (!b.db || b.sessionId.empty()) {
        state.SkipWithError("test server not running");
        return;
    }
    for (auto _ : state)
        if (b.Login().empty()) state.SkipWithError("login refused");
}

// The statements of a login, bare: the user row, groups, roles, the application properties, the
// registration row and the service log row.
void RawLoginStatements(benchmark::State& state, const std::string& kind) {
    Bench& b = For(kind);
    if (!b.db) {
        state.SkipWithError("test server not running");
        return;
    }
    static int n = 0;  // the registration rows of every run differ
    for (auto _ : state) {
        // Connects anew in each iteration, and the destructor closes at its end, to match a login
        // that opens and closes its own connection.
        Raw raw(b.kind, b.RawParams(), b.db->name());
        raw.Run("select * from qousers where username = 'ann'");
        raw.Run(
            "select usergroup from qouserlevelgroups where username = 'ann' and (startdate is null or "
            "startdate <= current_date) and (enddate is null or enddate >= current_date)");
        raw.Run(
            "select userroles,homepage from qousergroups where groupname in ('SALES') order by userroles");
        raw.Run("select props from qoprops where name = 'app'");
        // The counter keeps growing over iterations, repeated runs and both servers, giving raw1,
        // raw2 and so on, so that no session id comes twice.
        raw.Run("insert into connections (sessionid, username, usergroup, userroles, appvars) values ('raw" +
                std::to_string(++n) + "', 'ann', 'SALES', 'r1,r2', '{}')");
        raw.Run(
            "insert into zantrolog (sessionid, username, servicename, serviceresult) values ('raw', 'ann', "
            "'Login', 'success')");
        if (!raw.failure.empty()) state.SkipWithError(raw.failure.c_str());
    }
}

void SessionCheck(benchmark::State& state, const std::string& kind) {
    Bench& b = For(kind);
    if (!b.db || b.sessionId.empty()) {
        state.SkipWithError("test server not running");
        return;
    }
    // The object is created and connected once, outside the loop, so the timing holds the repeated
    // check and not the connection.
    auto obj = b.NewCall("ValidateExpression", "username=\"ann\" sessionid=\"" + b.sessionId + "\"");
    obj->ConnectToDB("app1");
    const std::string body =
        "<globalvars><username>ann</username><usergroup>SALES</usergroup><city>Paris</city><region>North</"
        "region>"
        "<appvartypes>cc</appvartypes></globalvars><uservars><u1>x</u1></uservars>";
    for (auto _ : state) {
        // The request is parsed anew in each round, and that parse is part of the measured time.
        // This root has no attributes: user name and session id were in the document that NewCall
        // built.
        obj->XMLDoc = platform::TXMLDocument::FromXML("<root>" + body + "</root>");
        // An exception ends the loop but not the function, so CloseProject still runs.
        try {
            obj->ValidateSession();
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
    }
    obj->CloseProject();
}

void RawSessionSelect(benchmark::State& state, const std::string& kind) {
    Bench& b = For(kind);
    if (!b.db || b.sessionId.empty()) {
        state.SkipWithError("test server not running");
        return;
    }
    Raw raw(b.kind, b.RawParams(), b.db->name());
    const std::string sql =
        "select username, usergroup, usergroupno, userroles, pageaccess, appvars from "
        "connections where sessionid = '" +
        b.sessionId + "'";
    // The user name is the first column, so getting "ann" back proves that the session's row was
    // found.
    for (auto _ : state)
        if (raw.Run(sql) != "ann") state.SkipWithError(raw.failure.empty() ? "no row" : raw.failure.c_str());
}

// The label becomes the part of the benchmark's name after the slash, as in LoginCall/pg, while
// kind picks the server. The ratio list at the end refers to these names.
#define QO_LOGIN_BENCH(fn, label, kind) \
    BENCHMARK_CAPTURE(fn, label, std::string(kind))->Unit(benchmark::kMillisecond)->UseRealTime()

QO_LOGIN_BENCH(LoginCall, pg, "postgre");
QO_LOGIN_BENCH(RawLoginStatements, pg, "postgre");
QO_LOGIN_BENCH(SessionCheck, pg, "postgre");
QO_LOGIN_BENCH(RawSessionSelect, pg, "postgre");
QO_LOGIN_BENCH(LoginCall, mariadb, "mariadb");
QO_LOGIN_BENCH(RawLoginStatements, mariadb, "mariadb");
QO_LOGIN_BENCH(SessionCheck, mariadb, "mariadb");
QO_LOGIN_BENCH(RawSessionSelect, mariadb, "mariadb");

// The statements one login sends, from MariaDB's Questions counter around ten logins.
void StatementsPerLogin(benchmark::State& state) {
    Bench& b = For("mariadb");
    if (!b.db) {
        state.SkipWithError("test server not running");
        return;
    }
    Raw raw("mariadb", b.RawParams(), b.db->name());
    // The leading "0" keeps std::stol from throwing on an empty answer: "" reads as 0 and "1234"
    // as 01234, which is 1234 in base ten. The counter is global to the server, so statements of
    // other clients count too.
    auto questions = [&] {
        return std::stol(
            platform::Concat("0", raw.Run("select variable_value from information_schema.global_status where "
                                          "variable_name = 'QUESTIONS'")));
    };
    double perLogin = 0;
    for (auto _ : state) {
        const long before = questions();
        for (int i = 0; i < 10; ++i) b.Login();
        // If the first reading is 1000 and ten logins send 25 statements each, the second reading
        // is 1251, and (1251 - 1000 - 1) / 10 gives 25.
        perLogin = (questions() - before - 1) / 10.0;  // the second counter query counts itself
    }
    state.counters["statements"] = perLogin;
    std::printf("statements per login (MariaDB, connect and close included): %.1f\n", perLogin);
}
// One iteration is enough, since the result is the count and not the time.
BENCHMARK(StatementsPerLogin)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

QO_BENCH_RATIOS({"LoginCall/pg", "RawLoginStatements/pg"}, {"SessionCheck/pg", "RawSessionSelect/pg"},
                {"LoginCall/mariadb", "RawLoginStatements/mariadb"},
                {"SessionCheck/mariadb", "RawSessionSelect/mariadb"})
