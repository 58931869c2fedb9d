// The transaction evaluator's stock valuation, web API calls and mass update on MariaDB.
#include "tests/formula/SorvoServerCases.h"

namespace {

using namespace sorvotest;

#define SORVO_CASE(Name)                 \
    TEST(SorvoMariaDb, Name) {           \
        QO_REQUIRE_SERVER(s, "mariadb"); \
        Name(s, "mariadb");              \
    }

SORVO_CASE(StockValuationWalksTheLedger)
SORVO_CASE(StockValueCallSequences)
SORVO_CASE(CheckStockGivesVerdicts)
SORVO_CASE(ExecuteApiCallsAndRecords)
SORVO_CASE(MassUpdateRewritesFormsAndReports)
SORVO_CASE(BulkFileWriteWritesRows)

#undef SORVO_CASE

}  // namespace
