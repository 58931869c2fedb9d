#pragma once
// Registering the cases of a *ServerCases.h for each server.
#include <gtest/gtest.h>

#include "tests/support/TestServers.h"

// One case of a *ServerCases.h as a test of `Suite` on one server: TEST(Suite, name) requires the server
// `key` ("pg", "mariadb"; see QO_REQUIRE_SERVER) and runs ns::name(settings, kind) with the database kind
// `kind` ("postgre", "mariadb"). A case header ends with one macro listing its cases this way (here
// without the line ends' backslashes), e.g. LoginServerCases.h:
//     #define QO_LOGIN_SERVER_CASES(Suite, server, kind)
//         QO_SERVER_CASE(Suite, server, kind, logintest, PasswordLogins)
//         QO_SERVER_CASE(Suite, server, kind, logintest, PolicyKeysAndUserCheck)
// and each server's test file holds that macro's one line for its server:
//     QO_LOGIN_SERVER_CASES(LoginPg, "pg", "postgre")            // login_pg_test.cpp
//     QO_LOGIN_SERVER_CASES(LoginMariaDb, "mariadb", "mariadb")  // login_mariadb_test.cpp
// so that a case added to the header's list runs on both servers by construction.
#define QO_SERVER_CASE(Suite, key, kind, ns, name) \
    TEST(Suite, name) {                            \
        QO_REQUIRE_SERVER(s, key);                 \
        ns::name(s, kind);                         \
    }

// One case written as a member function of a server fixture (xdsserver::XdsServerTest and the like) as a
// test of `Fixture`, that fixture's class for one server; the fixture's SetUp skips or fails the test
// without the server.
#define QO_FIXTURE_CASE(Fixture, name) \
    TEST_F(Fixture, name) {            \
        name();                        \
    }
