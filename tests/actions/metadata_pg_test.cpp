// The table metadata readers, the metadata update and the flattened form table refresh on PostgreSQL.
#include "tests/actions/MetadataServerCases.h"

QO_METADATA_SERVER_CASES(MetadataPg, "pg", "postgre")
