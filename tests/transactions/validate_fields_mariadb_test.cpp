// The form runtime's field logic on the mariadb test server.
#include "tests/transactions/ValidateFieldServerCases.h"

QO_VALIDATE_FIELD_SERVER_CASES(ValidateFieldsMariaDb, "mariadb", "mariadb")
