// The form structure builder's write of a definition on PostgreSQL.
#include "tests/definitions/FormBuilderServerCases.h"

QO_FORM_BUILDER_SERVER_CASES(FormBuilderPg, "pg", "postgre")
