// Image fields of the form-data JSON on the postgre test server.
#include "tests/services/ImageFieldServerCases.h"

namespace {

using namespace imagefieldservertest;

TEST(ImageFieldPg, ImageFieldsEndToEnd) {
    QO_REQUIRE_SERVER(s, "pg");
    ImageFieldsEndToEnd(s, "postgre");
}

}  // namespace
