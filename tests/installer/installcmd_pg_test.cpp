#include "tests/installer/InstallServerCases.h"

QO_INSTALL_SERVER_CASES(InstallReleasePg, "postgre", "pg")
