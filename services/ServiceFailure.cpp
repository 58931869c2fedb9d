// Failures told to clients and to the host log.
#include "services/ServiceFailure.h"

#include "data/drivers/DbDriver.h"

namespace {

std::function<void(const std::string&)>& InstalledLog() {
    static std::function<void(const std::string&)> log;
    return log;
}

// A connect that failed and a connection lost on the way: the SQLSTATE class 08 or the driver's loss flag.
bool Unreachable(const db::DbError& e) {
    return e.ConnectionLost() || e.SqlState().rfind("08", 0) == 0;
}

// Logs the server's text; answers Unreachable(e).
bool LogServerText(const std::string& operation, const db::DbError& e) {
    const bool unreachable = Unreachable(e);
    HostLog(operation + (unreachable ? ": the database is not reachable: " : ": the database refused: ") +
            e.what());
    return unreachable;
}

}  // namespace

void InstallHostLog(std::function<void(const std::string&)> log) {
    InstalledLog() = std::move(log);
}

void HostLog(const std::string& line) {
    if (!InstalledLog()) return;
    // One entry, one line of the log: line feeds and tabs of a server's text become blanks.
    std::string text = line;
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    InstalledLog()(text);
}

std::string ClientFailureText(const std::exception& e, const std::string& operation, bool connectionLost) {
    const auto* d = dynamic_cast<const db::DbError*>(&e);
    if (d) return LogServerText(operation, *d) || connectionLost ? kDatabaseNotReachable : kDatabaseRefused;
    // A plain message raised for a database failure carries the server's text nested in it.
    bool logged = false;
    const auto* nested = dynamic_cast<const std::nested_exception*>(&e);
    if (nested && nested->nested_ptr()) {
        try {
            std::rethrow_exception(nested->nested_ptr());
        } catch (const db::DbError& inner) {
            LogServerText(operation, inner);
            logged = true;
        } catch (...) {
            // Only a database server's text goes to the log.
        }
    }
    if (!connectionLost) return e.what();
    if (!logged) HostLog(operation + ": the database is not reachable: " + e.what());
    return kDatabaseNotReachable;
}
