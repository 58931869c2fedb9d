// The mail and message tasks on PostgreSQL.
#include "tests/actions/MailServerCases.h"

QO_MAIL_TASK_SERVER_CASES(MailTasksPg, "pg", "postgre")
