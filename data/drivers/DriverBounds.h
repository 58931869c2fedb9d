#pragma once
// Process settings that bound a driver connection's statements when the session names no bound.

namespace db {

// The longest a statement may run when the connection's parameters name no command time-out:
// QO_DB_COMMAND_TIMEOUT seconds (a whole number from 1 to 86400); unset, 0 or anything else: none.
int DefaultCommandTimeoutSeconds();

}  // namespace db
