// The describe-only open on PostgreSQL.
#include "tests/data/XdsDescribeCases.h"

QO_XDS_DESCRIBE_CASES(XdsDescribePg, "pg")
