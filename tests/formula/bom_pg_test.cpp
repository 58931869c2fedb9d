// Bills of materials and the planning run on PostgreSQL.
#include "tests/formula/BomServerCases.h"

namespace {

using namespace bomtest;

#define BOM_CASE(Name)              \
    TEST(BomPg, Name) {             \
        QO_REQUIRE_SERVER(s, "pg"); \
        Name(s, "postgre");         \
    }

BOM_CASE(ExplosionBuildsDepthFirstTrees)
BOM_CASE(ExplosionStopsAtCyclesAndMissingStatements)
BOM_CASE(RevisionIsCarriedIntoUsingBoms)
BOM_CASE(PreparationResolvesVersionsForADate)
BOM_CASE(PlanningNetsExplodedDemand)
BOM_CASE(PlanningFailuresLeaveTheLastResult)

#undef BOM_CASE

}  // namespace
