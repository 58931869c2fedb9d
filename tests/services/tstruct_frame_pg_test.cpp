// The form service frame on PostgreSQL.
#include "tests/services/TStructFrameServerCases.h"

namespace {

TEST(TStructFramePg, StandInsValidateTheSession) {
    QO_REQUIRE_SERVER(s, "pg");
    tstructframetest::StandInsValidateTheSession(s, "postgre");
}

}  // namespace
