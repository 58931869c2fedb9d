// The linked-transaction postings on the postgre test server.
#include "tests/transactions/ProvideLinkServerCases.h"

namespace {

using namespace providelinkservertest;

TEST(ProvideLinkPg, PostingsFollowTheSource) {
    QO_REQUIRE_SERVER(s, "pg");
    PostingsFollowTheSource(s, "postgre");
}

TEST(ProvideLinkPg, LostTransactionFailsThePosting) {
    QO_REQUIRE_SERVER(s, "pg");
    LostTransactionFailsThePosting(s, "postgre");
}

}  // namespace
