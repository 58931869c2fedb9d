// The form save-as on PostgreSQL.
#include "tests/definitions/FormSaveAsServerCases.h"

QO_FORM_SAVEAS_SERVER_CASES(FormSaveAsPg, "pg", "postgre")
