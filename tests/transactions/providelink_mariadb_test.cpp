// The linked-transaction postings on the mariadb test server.
#include "tests/transactions/ProvideLinkServerCases.h"

namespace {

using namespace providelinkservertest;

TEST(ProvideLinkMariaDb, PostingsFollowTheSource) {
    QO_REQUIRE_SERVER(s, "mariadb");
    PostingsFollowTheSource(s, "mariadb");
}

TEST(ProvideLinkMariaDb, LostTransactionFailsThePosting) {
    QO_REQUIRE_SERVER(s, "mariadb");
    LostTransactionFailsThePosting(s, "mariadb");
}

}  // namespace
