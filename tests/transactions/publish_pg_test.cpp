// Post-save publishing on the postgre test server: process messages, form notifications, automatic prints and
// the outbound data queue against the fake push-to-queue service.
#include "tests/transactions/PublishServerCases.h"

namespace {

using namespace publishtest;

TEST(PublishPg, ProcessMessages) {
    QO_REQUIRE_SERVER(s, "pg");
    ProcessMessages(s, "postgre");
}

TEST(PublishPg, FormNotifications) {
    QO_REQUIRE_SERVER(s, "pg");
    FormNotifications(s, "postgre");
}

TEST(PublishPg, PrintsAndDataQueue) {
    QO_REQUIRE_SERVER(s, "pg");
    PrintsAndDataQueue(s, "postgre");
}

TEST(PublishPg, ImagesAndAttachments) {
    QO_REQUIRE_SERVER(s, "pg");
    ImagesAndAttachments(s, "postgre");
}

TEST(PublishPg, RapidSaveBodies) {
    QO_REQUIRE_SERVER(s, "pg");
    RapidSaveBodies(s, "postgre");
}

}  // namespace
