// The form data object on the mariadb test server.
#include "tests/services/FormDataServerCases.h"

QO_FORM_DATA_SERVER_CASES(FormDataMariaDb, "mariadb", "mariadb")
