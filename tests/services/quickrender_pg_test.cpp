// The selective binding and the quick renderers of the form service on the postgre test server.
#include "tests/services/QuickRenderServerCases.h"

QO_QUICK_RENDER_SERVER_CASES(QuickRenderPg, "pg", "postgre")
