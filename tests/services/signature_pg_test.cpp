// The digital signature flow of the form data object on the postgre test server.
#include "tests/services/SignatureServerCases.h"

namespace {

TEST(SignatureFlowPg, SendReportReplaceWithdraw) {
    QO_REQUIRE_SERVER(s, "pg");
    signatureservertest::SendReportReplaceWithdraw(s, "postgre");
}

}  // namespace
