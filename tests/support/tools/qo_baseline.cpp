// qo_baseline: the platform's baseline schema for the demo and for manual tests.
//
//   qo_baseline sql --kind KIND [--tables T1,T2]
//       prints the statements of KIND ("postgre", "mariadb", "mysql", "oracle" or "ms sql"), each ended
//       by ";" (the form of the golden files in tests/fixtures/baseline)
//   qo_baseline apply --kind KIND [--tables T1,T2] --schema NAME
//       makes schema NAME (PostgreSQL) or database NAME (MariaDB) on the test server whose settings
//       scripts/test-servers exports (QO_TEST_PG_* or QO_TEST_MARIADB_*), so no password is given here
//   qo_baseline update --kind KIND --schema NAME [--to VERSION]
//       brings schema NAME (made empty but for the counters when missing) on that test server to the
//       program's version by the schema updater, or through the last entry of VERSION; prints the run's trace
//
// Without --tables every table of the inventory is made.
#include <iostream>
#include <stdexcept>
#include <string>

#include "data/drivers/DbDriver.h"
#include "data/drivers/DriverUtil.h"
#include "data/uDBManager.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "schemaupdate/uUpdateMgr.h"
#include "schemaupdate/uUpdateMgrVerDetails.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/support/BaselineSchema.h"
#include "tests/support/DbTestSupport.h"

namespace {

int Usage(const std::string& message) {
    std::cerr << "qo_baseline: " << message << "\n"
              << "usage: qo_baseline sql --kind KIND [--tables T1,T2]\n"
              << "       qo_baseline apply --kind KIND [--tables T1,T2] --schema NAME\n"
              << "       qo_baseline update --kind KIND --schema NAME [--to VERSION]\n";
    return 2;
}

// The update run on `schema` of the test server through a session of its own, stopped as the first entry
// after `to` begins (empty: the whole run).
void Update(const testsupport::ServerSettings& server, db::IDbConnection& admin, const std::string& kind,
            const std::string& schema, const std::string& to) {
    const bool pg = kind == "postgre";
    if (schema.find('.') != std::string::npos || !db::detail::IsQualifiedIdentifier(schema))
        throw std::invalid_argument("invalid schema name '" + schema + "'");
    // A missing schema is made empty but for the counters, as the test schemas are.
    auto found = admin.Query("select count(*) from information_schema.schemata where schema_name = :s",
                             {db::Param::Text("s", schema)});
    if (std::string(found->Value(0, 0)) == "0")
        testsupport::CreateBaselineSchema(admin, schema, testsupport::BaselineTables::None());
    TempFolder dir;
    const std::string dbuser =
        pg ? server.user + "\\" + server.database + "\\" + schema : server.user + "\\" + schema;
    dbmtest::WriteRegistry(dir, "app1", dbuser, kind, server.host + ":" + std::to_string(server.port),
                           dbmtest::Scramble(server.password));
    TDBManager dbm(dir.path().string());
    dbm.gf->exepath = dir.path().string();
    dbm.gf->DoDebug->Msg = [](const std::string& t) { std::cout << t << "\n"; };
    dbm.ConnectToDatabase("app1");
    dbm.gf->connectionname = "app1";
    dbm.gf->StartPath = dir / "start" + "/";
    dbm.gf->userroles = "default";
    // The program's version: the last of the version list.
    dbm.gf->exeverno = TUpdateMgrVerDetails::LastVersion();
    dbm.gf->fileverno = "";
    TQoProvider provider(&dbm);
    TupdateMgr mgr(&provider);
    std::string at;
    const double last = to.empty() ? 0 : dbm.gf->GetNumericVerNo(to);
    dbm.gf->DoDebug->Msg = [&](const std::string& t) {
        std::cout << t << "\n";
        if (t.rfind(">> Updating version ", 0) == 0) at = t.substr(20);
    };
    mgr.pb = [&] {
        if (!to.empty() && !at.empty() && dbm.gf->GetNumericVerNo(at) > last)
            throw std::runtime_error("stop");
    };
    try {
        mgr.execUpdate();
    } catch (const std::runtime_error& e) {
        if (std::string(e.what()) != "stop") throw;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage("no command");
    const std::string command = argv[1];
    if (command != "sql" && command != "apply" && command != "update")
        return Usage("unknown command " + command);
    std::string kind, schema, to;
    testsupport::BaselineTables tables;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return Usage("missing value after " + option);
        const std::string value = argv[++i];
        if (option == "--kind")
            kind = value;
        else if (option == "--schema")
            schema = value;
        else if (option == "--to" && command == "update")
            to = value;
        else if (option == "--tables")
            tables = testsupport::BaselineTables::Only(platform::SplitString(value, ","));
        else
            return Usage("unknown option " + option);
    }
    if (kind.empty()) return Usage("--kind is missing");
    try {
        if (command == "sql") {
            std::cout << testsupport::BaselineScript(kind, tables);
            return 0;
        }
        if (schema.empty()) return Usage("--schema is missing");
        if (kind != "postgre" && kind != "mariadb" && kind != "mysql")
            return Usage(command + " needs a test server's kind");
        const auto server = testsupport::ServerFromEnv(kind == "postgre" ? "pg" : "mariadb");
        if (!server) {
            std::cerr << "qo_baseline: no test server settings (eval \"$(scripts/test-servers env)\")\n";
            return 1;
        }
        auto admin = db::CreateConnection("dbx", kind);
        admin->Connect(testsupport::AdminParams(*server, kind));
        if (command == "update")
            Update(*server, *admin, kind, schema, to);
        else
            testsupport::CreateBaselineSchema(*admin, schema, tables);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "qo_baseline: " << e.what() << "\n";
        return 1;
    }
}
