// qo_baseline: the platform's baseline schema for the demo and for manual tests.
//
//   qo_baseline sql --kind KIND [--tables T1,T2]
//       prints the statements of KIND ("postgre", "mariadb", "mysql", "oracle" or "ms sql"), each ended
//       by ";" (the form of the golden files in tests/fixtures/baseline)
//   qo_baseline apply --kind KIND [--tables T1,T2] --schema NAME
//       makes schema NAME (PostgreSQL) or database NAME (MariaDB) on the test server whose settings
//       scripts/test-servers exports (QO_TEST_PG_* or QO_TEST_MARIADB_*), so no password is given here
//
// Without --tables every table of the inventory is made.
#include <iostream>
#include <string>

#include "data/drivers/DbDriver.h"
#include "platform/Strings.h"
#include "tests/support/BaselineSchema.h"
#include "tests/support/DbTestSupport.h"

namespace {

int Usage(const std::string& message) {
    std::cerr << "qo_baseline: " << message << "\n"
              << "usage: qo_baseline sql --kind KIND [--tables T1,T2]\n"
              << "       qo_baseline apply --kind KIND [--tables T1,T2] --schema NAME\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage("no command");
    const std::string command = argv[1];
    if (command != "sql" && command != "apply") return Usage("unknown command " + command);
    std::string kind, schema;
    testsupport::BaselineTables tables;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return Usage("missing value after " + option);
        const std::string value = argv[++i];
        if (option == "--kind")
            kind = value;
        else if (option == "--schema")
            schema = value;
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
            return Usage("apply needs a test server's kind");
        const auto server = testsupport::ServerFromEnv(kind == "postgre" ? "pg" : "mariadb");
        if (!server) {
            std::cerr << "qo_baseline: no test server settings (eval \"$(scripts/test-servers env)\")\n";
            return 1;
        }
        auto admin = db::CreateConnection("dbx", kind);
        admin->Connect(testsupport::AdminParams(*server, kind));
        testsupport::CreateBaselineSchema(*admin, schema, tables);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "qo_baseline: " << e.what() << "\n";
        return 1;
    }
}
