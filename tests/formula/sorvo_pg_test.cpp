// The transaction evaluator's stock valuation, web API calls and mass update on PostgreSQL.
#include "tests/formula/SorvoServerCases.h"

namespace {

using namespace sorvotest;

#define SORVO_CASE(Name)            \
    TEST(SorvoPg, Name) {           \
        QO_REQUIRE_SERVER(s, "pg"); \
        Name(s, "postgre");         \
    }

SORVO_CASE(StockValuationWalksTheLedger)
SORVO_CASE(StockValueCallSequences)
SORVO_CASE(CheckStockGivesVerdicts)
SORVO_CASE(ExecuteApiCallsAndRecords)
SORVO_CASE(MassUpdateRewritesFormsAndReports)
SORVO_CASE(BulkFileWriteWritesRows)

#undef SORVO_CASE

}  // namespace
