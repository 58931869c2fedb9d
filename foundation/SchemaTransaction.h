#pragma once
// Where a schema statement (create, alter, drop, rename) runs: in a transaction of its own, so that a
// failure leaves nothing half done, where no transaction is open, except on MySQL and MariaDB, which commit
// at every such statement (it could not be rolled back) and whose sessions refuse one inside a transaction;
// inside an open transaction, in that one.
#include <string_view>

#include "foundation/DbKinds.h"

// Whether a schema statement on a session of `kind` opens (and ends) a transaction of its own.
inline bool OwnsSchemaTransaction(std::string_view kind, bool inTransaction) {
    return !inTransaction && !IsMySqlDialect(kind);
}
