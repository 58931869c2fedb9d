// The form service frame on MariaDB.
#include "tests/services/TStructFrameServerCases.h"

namespace {

TEST(TStructFrameMariaDb, StandInsValidateTheSession) {
    QO_REQUIRE_SERVER(s, "mariadb");
    tstructframetest::StandInsValidateTheSession(s, "mariadb");
}

}  // namespace
