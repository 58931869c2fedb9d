// The definition models on the postgre test server.
#include "tests/models/ModelServerCases.h"

QO_MODELS_SERVER_CASES(ModelsPg, "pg", "postgre")
