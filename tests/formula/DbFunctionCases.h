#pragma once
// The auto-number, SQL-variable and table-function cases of the formula language, listed once for every
// server: QO_DBFUNCTION_CASES(Suite, key, kind) makes each a test of Suite on the test server `key`.
#include "tests/formula/AutoGenCases.h"
#include "tests/formula/VarTableCases.h"
#include "tests/support/TestServers.h"

#define QO_DBFUNCTION_CASE(Suite, key, kind, name) \
    TEST(Suite, name) {                            \
        QO_REQUIRE_SERVER(s, key);                 \
        using namespace autogentest;               \
        using namespace vartabletest;              \
        name(s, kind);                             \
    }

#define QO_DBFUNCTION_CASES(Suite, key, kind)                                     \
    QO_DBFUNCTION_CASE(Suite, key, kind, NumbersFromSequenceRows)                 \
    QO_DBFUNCTION_CASE(Suite, key, kind, DynamicPrefixesAndCopies)                \
    QO_DBFUNCTION_CASE(Suite, key, kind, FormWithItsOwnSequenceTable)             \
    QO_DBFUNCTION_CASE(Suite, key, kind, TwoSessionsNumberOneField)               \
    QO_DBFUNCTION_CASE(Suite, key, kind, RacedFirstUseOfADynamicPrefix)           \
    QO_DBFUNCTION_CASE(Suite, key, kind, SqlRegVarModes)                          \
    QO_DBFUNCTION_CASE(Suite, key, kind, QoMemLoadRegistersTheFunctionsVariables) \
    QO_DBFUNCTION_CASE(Suite, key, kind, QueryParamsAndRuleValues)                \
    QO_DBFUNCTION_CASE(Suite, key, kind, ConstructTableCreatesAndAlters)          \
    QO_DBFUNCTION_CASE(Suite, key, kind, PostToTableUpdatesAndAppends)            \
    QO_DBFUNCTION_CASE(Suite, key, kind, VerifyTreeVerdicts)
