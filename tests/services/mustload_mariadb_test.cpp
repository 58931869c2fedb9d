// Must-load fields, DC refresh and load-and-save on the mariadb test server.
#include "tests/services/MustLoadServerCases.h"

namespace {

using namespace mustloadservertest;

// gtest names the class it makes here MustLoadMariaDb_MustLoadListAndRows_Test, so the unqualified
// call in the body still finds the shared function of the same name through the using-directive.
TEST(MustLoadMariaDb, MustLoadListAndRows) {
    // Brings s into scope, so it must come before the call.
    QO_REQUIRE_SERVER(s, "mariadb");
    MustLoadListAndRows(s, "mariadb");
}

TEST(MustLoadMariaDb, RefreshAndHasDataRows) {
    QO_REQUIRE_SERVER(s, "mariadb");
    RefreshAndHasDataRows(s, "mariadb");
}

TEST(MustLoadMariaDb, LoadAndSaveJoinsTheOuterSave) {
    QO_REQUIRE_SERVER(s, "mariadb");
    LoadAndSaveJoinsTheOuterSave(s, "mariadb");
}

TEST(MustLoadMariaDb, LoadAndSaveRaisesValidation) {
    QO_REQUIRE_SERVER(s, "mariadb");
    LoadAndSaveRaisesValidation(s, "mariadb");
}

}  // namespace
