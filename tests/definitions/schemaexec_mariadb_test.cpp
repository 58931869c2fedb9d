// The schema change executor on MariaDB.
#include "tests/definitions/SchemaExecServerCases.h"

namespace {

using namespace setest;

#define SCHEMA_CASE(name)                \
    TEST(SchemaExecMariaDb, name) {      \
        QO_REQUIRE_SERVER(s, "mariadb"); \
        name(s, "mariadb");              \
    }

SCHEMA_CASE(NewFormGetsItsTables)
SCHEMA_CASE(ChangeEventsFollowTheDefinition)
SCHEMA_CASE(ListedChangesReplayAlike)
SCHEMA_CASE(ReplayGoesOnAfterAFailingLine)

#undef SCHEMA_CASE

}  // namespace
