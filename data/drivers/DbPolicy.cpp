/*
 * Puts two failure policies around a caller's work: a savepoint that undoes a failed statement,
 * and a loop that reconnects and reruns the work after a lost connection.
 */
#include "data/drivers/DbPolicy.h"

#include "platform/ScopeExit.h"

namespace db {

void RunUnderPgSavepoint(IDbConnection& connection, const std::function<void()>& work) {
    if (connection.Kind() != "postgre" || !connection.InTransaction()) {
        work();
        return;
    }
    connection.StatementSavepoint();
    // A failed statement is undone to the guard; a failure of that undo gives way to the statement's own.
    platform::ScopeExit undo([&connection] {
        // Without the connection or the transaction there is no savepoint left to undo to.
        if (connection.Connected() && connection.InTransaction()) connection.StatementSavepointDone(true);
    });
    work();
    // Disarmed first, so that a failure of the next call triggers no undo.
    undo.Release();
    connection.StatementSavepointDone(false);
}

bool IsConnectionLoss(const std::exception& e) {
    const auto* d = dynamic_cast<const DbError*>(&e);
    return d && d->ConnectionLost();
}

bool RunWithReconnect(const std::function<void()>& work, const std::function<bool()>& reconnect,
                      int maxRetries) {
    std::exception_ptr first;
    for (int attempt = 0;; ++attempt) {
        try {
            work();
            return true;
        } catch (const DbError& e) {
            if (!e.ConnectionLost()) throw;
            // A rerun on a new connection would miss the transaction's earlier statements.
            if (e.TransactionLost())
                throw DbError("connection lost during transaction", e.Code(), e.SqlState(), true, true);
            if (!first) first = std::current_exception();
            // With maxRetries 3, work runs at most four times (attempts 0 to 3).
            if (attempt >= maxRetries) std::rethrow_exception(first);
        }
        if (!reconnect()) return false;
    }
}

}  // namespace db
