#pragma once
// Registering the cases of a *ServerCases.h for each server.
#include <gtest/gtest.h>

#include <type_traits>

#include "tests/support/TestServers.h"

// One case of a *ServerCases.h as a test of `Suite` on one server: TEST(Suite, name) requires the server
// `key` ("pg", "mariadb"; see QO_REQUIRE_SERVER) and runs ns::name(settings, kind) with the database kind
// `kind` ("postgre", "mariadb").
#define QO_SERVER_CASE(Suite, key, kind, ns, name) \
    TEST(Suite, name) {                            \
        QO_REQUIRE_SERVER(s, key);                 \
        ns::name(s, kind);                         \
    }

// Each case listed after `ns` as a QO_SERVER_CASE of `Suite`. A case header ends with one macro that lists
// its cases this way, e.g. LoginServerCases.h (without the line ends' backslashes):
//     #define QO_LOGIN_SERVER_CASES(Suite, server, kind)
//         QO_SERVER_CASES(Suite, server, kind, logintest, PasswordLogins, PolicyKeysAndUserCheck)
// and each server's test file holds that macro's one line for its server:
//     QO_LOGIN_SERVER_CASES(LoginPg, "pg", "postgre")            // login_pg_test.cpp
//     QO_LOGIN_SERVER_CASES(LoginMariaDb, "mariadb", "mariadb")  // login_mariadb_test.cpp
// so that a case added to the header's list runs on both servers by construction. A list of more than 86
// cases does not compile (QO_SERVER_CASES_AGAIN is left unexpanded).
#define QO_SERVER_CASES(Suite, key, kind, ns, ...) \
    QO_SERVER_CASES_EACH(QO_SERVER_CASE, Suite, key, kind, ns, __VA_ARGS__)
// CASE(Suite, key, kind, ns, name) for each name listed after `ns`.
#define QO_SERVER_CASES_EACH(CASE, Suite, key, kind, ns, ...) \
    __VA_OPT__(QO_SERVER_CASES_SCAN(QO_SERVER_CASES_ONE(CASE, Suite, key, kind, ns, __VA_ARGS__)))
// The first case of the list, and the rest deferred: each rescan of QO_SERVER_CASES_SCAN takes one more.
#define QO_SERVER_CASES_ONE(CASE, Suite, key, kind, ns, name, ...) \
    CASE(Suite, key, kind, ns, name)                               \
    __VA_OPT__(QO_SERVER_CASES_AGAIN QO_SERVER_CASES_PARENS(CASE, Suite, key, kind, ns, __VA_ARGS__))
#define QO_SERVER_CASES_PARENS ()
#define QO_SERVER_CASES_AGAIN() QO_SERVER_CASES_ONE
// Rescans of the text it is given, one case each: enough for a list of 86 cases (preprocessing a list of 86
// leaves nothing unexpanded, one of 87 leaves QO_SERVER_CASES_AGAIN).
#define QO_SERVER_CASES_SCAN(...) \
    QO_SERVER_CASES_SCAN16(       \
        QO_SERVER_CASES_SCAN16(QO_SERVER_CASES_SCAN16(QO_SERVER_CASES_SCAN16(__VA_ARGS__))))
#define QO_SERVER_CASES_SCAN16(...) \
    QO_SERVER_CASES_SCAN4(QO_SERVER_CASES_SCAN4(QO_SERVER_CASES_SCAN4(QO_SERVER_CASES_SCAN4(__VA_ARGS__))))
#define QO_SERVER_CASES_SCAN4(...) \
    QO_SERVER_CASES_SCAN1(QO_SERVER_CASES_SCAN1(QO_SERVER_CASES_SCAN1(QO_SERVER_CASES_SCAN1(__VA_ARGS__))))
#define QO_SERVER_CASES_SCAN1(...) __VA_ARGS__

// The same for the cases of a table (the interrupted steps of the schema update, and the like): each case
// listed after `table` as a test of `Suite` for each row of ns::table(), a vector of rows whose `name` is
// a test name. TEST_P(Suite, name) requires the server `key` and runs ns::name(settings, kind, row); the
// test of a row is named Prefix/Suite.name/<the row's name>.
#define QO_SERVER_TABLE_CASES(Prefix, Suite, key, kind, ns, table, ...)                              \
    class Suite : public testing::TestWithParam<std::decay_t<decltype(ns::table())>::value_type> {}; \
    QO_SERVER_CASES_EACH(QO_SERVER_TABLE_CASE, Suite, key, kind, ns, __VA_ARGS__)                    \
    INSTANTIATE_TEST_SUITE_P(                                                                        \
        Prefix, Suite, testing::ValuesIn(ns::table()),                                               \
        [](const testing::TestParamInfo<Suite::ParamType>& info) { return info.param.name; })
#define QO_SERVER_TABLE_CASE(Suite, key, kind, ns, name) \
    TEST_P(Suite, name) {                                \
        QO_REQUIRE_SERVER(s, key);                       \
        ns::name(s, kind, GetParam());                   \
    }

// One case written as a member function of a server fixture (xdsserver::XdsServerTest and the like) as a
// test of `Fixture`, that fixture's class for one server; the fixture's SetUp skips or fails the test
// without the server.
#define QO_FIXTURE_CASE(Fixture, name) \
    TEST_F(Fixture, name) {            \
        name();                        \
    }
