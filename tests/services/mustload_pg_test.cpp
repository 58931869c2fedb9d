// Must-load fields, DC refresh and load-and-save on the postgre test server.
#include "tests/services/MustLoadServerCases.h"

namespace {

using namespace mustloadservertest;

TEST(MustLoadPg, MustLoadListAndRows) {
    QO_REQUIRE_SERVER(s, "pg");
    MustLoadListAndRows(s, "postgre");
}

TEST(MustLoadPg, RefreshAndHasDataRows) {
    QO_REQUIRE_SERVER(s, "pg");
    RefreshAndHasDataRows(s, "postgre");
}

TEST(MustLoadPg, LoadAndSaveJoinsTheOuterSave) {
    QO_REQUIRE_SERVER(s, "pg");
    LoadAndSaveJoinsTheOuterSave(s, "postgre");
}

TEST(MustLoadPg, LoadAndSaveRaisesValidation) {
    QO_REQUIRE_SERVER(s, "pg");
    LoadAndSaveRaisesValidation(s, "postgre");
}

}  // namespace
