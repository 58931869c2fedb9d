// The form and record renderers of the form service on the mariadb test server.
#include "tests/services/RenderServerCases.h"

QO_RENDER_SERVER_CASES(RenderMariaDb, "mariadb", "mariadb")
