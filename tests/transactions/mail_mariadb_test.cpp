// The mail sender on the mariadb test server, delivering to an SMTP server on 127.0.0.1.
#include "tests/transactions/MailServerCases.h"

QO_MAIL_SERVER_CASES(MailMariaDb, "mariadb", "mariadb")
