// The definition models on the mariadb test server.
#include "tests/models/ModelServerCases.h"

QO_MODELS_SERVER_CASES(ModelsMariaDb, "mariadb", "mariadb")
