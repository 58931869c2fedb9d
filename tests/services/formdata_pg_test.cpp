// The form data object on the postgre test server.
#include "tests/services/FormDataServerCases.h"

QO_FORM_DATA_SERVER_CASES(FormDataPg, "pg", "postgre")
