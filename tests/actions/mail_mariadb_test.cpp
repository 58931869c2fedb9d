// The mail and message tasks on MariaDB.
#include "tests/actions/MailServerCases.h"

QO_MAIL_TASK_SERVER_CASES(MailTasksMariaDb, "mariadb", "mariadb")
