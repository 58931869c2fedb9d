#include "tests/installer/InstallServerCases.h"

QO_INSTALL_SERVER_CASES(InstallReleaseMariaDb, "mariadb", "mariadb")
