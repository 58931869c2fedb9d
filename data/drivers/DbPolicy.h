#pragma once
// Policies that the datasets and the session apply around driver calls.
#include <exception>
#include <functional>

#include "data/drivers/DbDriver.h"

namespace db {

// Runs `work` directly, or, on a PostgreSQL connection inside a transaction, under the connection's
// statement guard (savepoint "a"): a failure then rolls back to the savepoint (so the transaction stays
// usable) and goes on to the caller unchanged.
void RunUnderPgSavepoint(IDbConnection& connection, const std::function<void()>& work);

// True when `e` is a driver error that lost the connection.
bool IsConnectionLoss(const std::exception& e);

// Runs `work`. When it fails because the connection was lost, `reconnect` is asked and `work` runs again,
// at most `maxRetries` times; a further loss raises the first error. A loss that took an open
// transaction with it is not retried: it raises DbError "connection lost during transaction" so that the
// caller rolls back. Answers false, without running again, when `reconnect` gives up (answers false).
// Any other failure goes to the caller unchanged.
bool RunWithReconnect(const std::function<void()>& work, const std::function<bool()>& reconnect,
                      int maxRetries = 3);

}  // namespace db
