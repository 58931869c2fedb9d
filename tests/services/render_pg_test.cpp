// The form and record renderers of the form service on the postgre test server.
#include "tests/services/RenderServerCases.h"

QO_RENDER_SERVER_CASES(RenderPg, "pg", "postgre")
