// The writers and query preparation of field choices and pick lists on the postgre test server.
#include "tests/services/ChoiceServerCases.h"

QO_CHOICE_SERVER_CASES(ChoicesPg, "pg", "postgre")
