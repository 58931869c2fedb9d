// The form save-as on MariaDB.
#include "tests/definitions/FormSaveAsServerCases.h"

QO_FORM_SAVEAS_SERVER_CASES(FormSaveAsMariaDb, "mariadb", "mariadb")
