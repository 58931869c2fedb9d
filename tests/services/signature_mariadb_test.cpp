// The digital signature flow of the form data object on the mariadb test server.
#include "tests/services/SignatureServerCases.h"

namespace {

TEST(SignatureFlowMariaDb, SendReportReplaceWithdraw) {
    QO_REQUIRE_SERVER(s, "mariadb");
    signatureservertest::SendReportReplaceWithdraw(s, "mariadb");
}

}  // namespace
