// Saves of several sessions at once on the PostgreSQL test server.
#include "tests/concurrency/ConcurrencyCases.h"

namespace concurrencytest {

INSTANTIATE_TEST_SUITE_P(Pg, ConcurrencyTest, ::testing::Values(Server{"pg", "postgre"}));

}  // namespace concurrencytest
