#include "data/drivers/DbPolicy.h"

namespace db {

void RunUnderPgSavepoint(IDbConnection& connection, const std::function<void()>& work) {
    if (connection.Kind() != "postgre" || !connection.InTransaction()) {
        work();
        return;
    }
    connection.StatementSavepoint();
    try {
        work();
    } catch (...) {
        if (connection.Connected() && connection.InTransaction()) {
            try {
                connection.StatementSavepointDone(true);
            } catch (const DbError&) {
                // the statement's own error is the one the caller needs
            }
        }
        throw;
    }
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
            if (e.TransactionLost())
                throw DbError("connection lost during transaction", e.Code(), e.SqlState(), true, true);
            if (!first) first = std::current_exception();
            if (attempt >= maxRetries) std::rethrow_exception(first);
        }
        if (!reconnect()) return false;
    }
}

}  // namespace db
