// The provider on a real server.
#include "tests/provider/ProviderCopiesCases.h"

QO_PROVIDER_SERVER_CASES(ProviderMariaDb, "mariadb", "mariadb")
