// The mail sender on the mariadb test server, delivering to an SMTP server on 127.0.0.1.
#include "tests/transactions/MailServerCases.h"

namespace {

using namespace mailtest;

TEST(MailMariaDb, Delivery) {
    QO_REQUIRE_SERVER(s, "mariadb");
    MailDelivery(s, "mariadb");
}

TEST(MailMariaDb, Channels) {
    QO_REQUIRE_SERVER(s, "mariadb");
    MailChannels(s, "mariadb");
}

TEST(MailMariaDb, Attachments) {
    QO_REQUIRE_SERVER(s, "mariadb");
    MailAttachments(s, "mariadb");
}

}  // namespace
