// The form structure builder's write of a definition on MariaDB.
#include "tests/definitions/FormBuilderServerCases.h"

QO_FORM_BUILDER_SERVER_CASES(FormBuilderMariaDb, "mariadb", "mariadb")
