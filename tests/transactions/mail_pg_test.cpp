// The mail sender on the postgre test server, delivering to an SMTP server on 127.0.0.1.
#include "tests/transactions/MailServerCases.h"

QO_MAIL_SERVER_CASES(MailPg, "pg", "postgre")
