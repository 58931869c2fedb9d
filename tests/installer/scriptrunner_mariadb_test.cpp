// The script runner and the client-dataset import on MariaDB.
#include "ScriptServerCases.h"

namespace {

class ScriptRunnerMariaDb : public InstallerTest {};

}  // namespace

QO_SCRIPT_SERVER_CASES(ScriptRunnerMariaDb, "mariadb", "mariadb")
