// The importer on the postgre test server.
#include "tests/dataexchange/ImportServerCases.h"

namespace {

using namespace importservertest;

// The controller's sqlpost reaches the importer through the factory that main() sets.
const bool registeredForPg = (RegisterSqlPostImporter(), true);

QO_IMPORT_SERVER_CASES(ImportPg, "pg", "postgre")

}  // namespace
