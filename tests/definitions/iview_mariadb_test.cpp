// The iview writers, menu pages and flattened iview tables on MariaDB.
#include "tests/definitions/IviewServerCases.h"

namespace {

using namespace ivtest;

#define IVIEW_CASE(name)                 \
    TEST(IviewMariaDb, name) {           \
        QO_REQUIRE_SERVER(s, "mariadb"); \
        name(s, "mariadb");              \
    }

IVIEW_CASE(WriteIviewDefStoresANewIview)
IVIEW_CASE(DefaultPageFlagsHideThePage)
IVIEW_CASE(StoredActionsAreCarriedOver)
IVIEW_CASE(PageWriterCases)
IVIEW_CASE(FlattenedTablesFromADefinition)
IVIEW_CASE(WritersLogsAndWholeRebuild)

}  // namespace
