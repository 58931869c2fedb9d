// The digital signature flow of the form data object on the postgre test server.
#include "tests/services/SignatureServerCases.h"

QO_SIGNATURE_SERVER_CASES(SignatureFlowPg, "pg", "postgre")
