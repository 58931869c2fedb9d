// Image fields of the form-data JSON on the mariadb test server.
#include "tests/services/ImageFieldServerCases.h"

namespace {

using namespace imagefieldservertest;

TEST(ImageFieldMariaDb, ImageFieldsEndToEnd) {
    QO_REQUIRE_SERVER(s, "mariadb");
    ImageFieldsEndToEnd(s, "mariadb");
}

}  // namespace
