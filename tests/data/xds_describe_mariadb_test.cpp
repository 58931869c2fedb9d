// The describe-only open on MariaDB.
#include "tests/data/XdsDescribeCases.h"

QO_XDS_DESCRIBE_CASES(XdsDescribeMariaDb, "mariadb")
