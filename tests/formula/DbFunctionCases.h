#pragma once
// The auto-number, SQL-variable and table-function cases of the formula language, listed once for every
// server: QO_DBFUNCTION_CASES(Suite, key, kind) makes each a test of Suite on the test server `key`.
#include "tests/formula/AutoGenCases.h"
#include "tests/formula/VarTableCases.h"
#include "tests/support/ServerCase.h"
#include "tests/support/TestServers.h"

#define QO_DBFUNCTION_CASES(Suite, key, kind)                                                                \
    QO_SERVER_CASES(Suite, key, kind, autogentest, NumbersFromSequenceRows, DynamicPrefixesAndCopies,        \
                    FormWithItsOwnSequenceTable, TwoSessionsNumberOneField, RacedFirstUseOfADynamicPrefix)   \
    QO_SERVER_CASES(Suite, key, kind, vartabletest, SqlRegVarModes, QoMemLoadRegistersTheFunctionsVariables, \
                    QueryParamsAndRuleValues, ConstructTableCreatesAndAlters, PostToTableUpdatesAndAppends,  \
                    VerifyTreeVerdicts)
