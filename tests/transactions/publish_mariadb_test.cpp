// Post-save publishing on the mariadb test server: process messages, form notifications, automatic prints and
// the outbound data queue against the fake push-to-queue service.
#include "tests/transactions/PublishServerCases.h"

namespace {

using namespace publishtest;

TEST(PublishMariaDb, ProcessMessages) {
    QO_REQUIRE_SERVER(s, "mariadb");
    ProcessMessages(s, "mariadb");
}

TEST(PublishMariaDb, FormNotifications) {
    QO_REQUIRE_SERVER(s, "mariadb");
    FormNotifications(s, "mariadb");
}

TEST(PublishMariaDb, PrintsAndDataQueue) {
    QO_REQUIRE_SERVER(s, "mariadb");
    PrintsAndDataQueue(s, "mariadb");
}

TEST(PublishMariaDb, ImagesAndAttachments) {
    QO_REQUIRE_SERVER(s, "mariadb");
    ImagesAndAttachments(s, "mariadb");
}

TEST(PublishMariaDb, RapidSaveBodies) {
    QO_REQUIRE_SERVER(s, "mariadb");
    RapidSaveBodies(s, "mariadb");
}

}  // namespace
