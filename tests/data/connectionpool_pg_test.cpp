// Sessions connected through the connection pool on PostgreSQL.
#include "tests/data/ConnectionPoolServerCases.h"

QO_CONNECTION_POOL_SERVER_CASES(ConnectionPoolPg, "pg", "postgre")

TEST(ConnectionPoolPg, DriverStatementsStayPrepared) {
    QO_REQUIRE_SERVER(s, "pg");
    poolservertest::DriverStatementsStayPrepared(s);
}
