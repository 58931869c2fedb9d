// What a session's later calls read, shared by two hosts, on the MariaDB test server.
#include "tests/servicehost/HostSharedFilesServerCases.h"

QO_HOST_SHARED_FILES_CASES(ServiceHostSharedFilesMariaDb, "mariadb", "mariadb")
