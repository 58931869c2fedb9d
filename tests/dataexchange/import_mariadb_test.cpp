// The importer on the mariadb test server.
#include "tests/dataexchange/ImportServerCases.h"

namespace {

using namespace importservertest;

// The controller's sqlpost reaches the importer through the factory that main() sets.
const bool registeredForMariaDb = (RegisterSqlPostImporter(), true);

QO_IMPORT_SERVER_CASES(ImportMariaDb, "mariadb", "mariadb")

}  // namespace
