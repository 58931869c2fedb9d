// Image fields of the form-data JSON on the postgre test server.
#include "tests/services/ImageFieldServerCases.h"

QO_IMAGE_FIELD_SERVER_CASES(ImageFieldPg, "pg", "postgre")
