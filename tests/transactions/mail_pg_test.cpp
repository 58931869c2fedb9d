// The mail sender on the postgre test server, delivering to an SMTP server on 127.0.0.1.
#include "tests/transactions/MailServerCases.h"

namespace {

using namespace mailtest;

TEST(MailPg, Delivery) {
    QO_REQUIRE_SERVER(s, "pg");
    MailDelivery(s, "postgre");
}

TEST(MailPg, Channels) {
    QO_REQUIRE_SERVER(s, "pg");
    MailChannels(s, "postgre");
}

TEST(MailPg, Attachments) {
    QO_REQUIRE_SERVER(s, "pg");
    MailAttachments(s, "postgre");
}

}  // namespace
