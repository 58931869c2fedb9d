/*
 * Expands the shared plugin server cases for the "postgre" database kind.
 */
#include "tests/installer/PluginServerCases.h"

QO_PLUGIN_SERVER_CASES(PluginInstallPg, "postgre", "pg")
