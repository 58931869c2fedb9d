// Saves of several sessions at once on the MariaDB test server.
#include "tests/concurrency/ConcurrencyCases.h"

namespace concurrencytest {

INSTANTIATE_TEST_SUITE_P(MariaDb, ConcurrencyTest, ::testing::Values(Server{"mariadb", "mariadb"}));

}  // namespace concurrencytest
