// The writers and query preparation of field choices and pick lists on the mariadb test server.
#include "tests/services/ChoiceServerCases.h"

QO_CHOICE_SERVER_CASES(ChoicesMariaDb, "mariadb", "mariadb")
