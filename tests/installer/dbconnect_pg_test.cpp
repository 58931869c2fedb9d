/*
 * Instantiates the shared connection cases for the "postgre" database type.
 */
#include "tests/installer/DbConnectServerCases.h"

QO_DBCONNECT_SERVER_CASES(DbConnectPg, "postgre", "pg")
