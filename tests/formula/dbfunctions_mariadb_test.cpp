// Auto numbers, variables from SQL and the table functions of the formula language, on MariaDB.
#include "tests/formula/AutoGenCases.h"
#include "tests/formula/VarTableCases.h"

namespace {

using namespace autogentest;
using namespace vartabletest;

#define DBFN_CASE(Name)                  \
    TEST(DbFunctionsMariaDb, Name) {     \
        QO_REQUIRE_SERVER(s, "mariadb"); \
        Name(s, "mariadb");              \
    }

DBFN_CASE(NumbersFromSequenceRows)
DBFN_CASE(DynamicPrefixesAndCopies)
DBFN_CASE(FormWithItsOwnSequenceTable)
DBFN_CASE(TwoSessionsNumberOneField)
DBFN_CASE(RacedFirstUseOfADynamicPrefix)
DBFN_CASE(SqlRegVarModes)
DBFN_CASE(QoMemLoadRegistersTheFunctionsVariables)
DBFN_CASE(QueryParamsAndRuleValues)
DBFN_CASE(ConstructTableCreatesAndAlters)
DBFN_CASE(PostToTableUpdatesAndAppends)
DBFN_CASE(VerifyTreeVerdicts)

}  // namespace
