// Image fields of the form-data JSON on the mariadb test server.
#include "tests/services/ImageFieldServerCases.h"

QO_IMAGE_FIELD_SERVER_CASES(ImageFieldMariaDb, "mariadb", "mariadb")
