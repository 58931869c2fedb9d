/*
 * Chooses the connection object for a driver and database kind, and supplies the plain forms of
 * the connection operations that a driver may override. Those forms are built on the virtual Query
 * calls and the statement guards, so they work with whatever a driver implements there. Time-outs
 * come from the session or, failing that, from the environment, which is read again at each call.
 * The remote connection can be created like the others but refuses its work when used.
 */
#include "data/drivers/DbDriver.h"
#include "data/drivers/DriverBounds.h"

#include <cstdlib>

#include "data/drivers/DriverUtil.h"

namespace db {
namespace {

// The remote back end has no transport: every operation says so.
class RemoteConnection : public IDbConnection {
public:
    void Connect(const ConnectParams& params) override {
        // Stored before the refusal, so Kind() still answers after the failed Connect.
        kind_ = params.kind;
        Fail();
    }
    // Disconnect does nothing instead of raising, so clean-up code can call it on a connection
    // that never opened.
    void Disconnect() override {}
    bool Connected() const override { return false; }
    void Reconnect() override { Fail(); }
    const std::string& Kind() const override { return kind_; }
    std::unique_ptr<IDbResult> Query(const std::string&, const Params&) override { Fail(); }
    std::unique_ptr<IDbResult> QueryDirect(const std::string&) override { Fail(); }
    void StartTransaction() override { Fail(); }
    void Commit() override { Fail(); }
    void Rollback() override { Fail(); }
    bool InTransaction() const override { return false; }
    void Savepoint(const std::string&) override { Fail(); }
    void RollbackToSavepoint(const std::string&) override { Fail(); }
    void ReleaseSavepoint(const std::string&) override { Fail(); }
    std::vector<std::string> CallProcedure(const std::string&, const std::vector<std::string>&,
                                           int) override {
        Fail();
    }

private:
    // Being noreturn lets the overrides that answer a value end in this call without a return
    // statement.
    [[noreturn]] static void Fail() {
        throw platform::ENotSupported("The remote database back end is not supported: it has no transport");
    }
    std::string kind_;
};

}  // namespace

std::unique_ptr<IDbResult> IDbConnection::Describe(const std::string&, const Params&) {
    // Raises instead of falling back to Query, because running the statement could change data.
    throw platform::ENotSupported("This connection cannot describe a statement without running it");
}

std::unique_ptr<IDbResult> IDbConnection::QueryDefinition(const std::string& sql, const Params& params,
                                                          Run run) {
    // The two direct forms take no parameters, so `params` is ignored for them.
    switch (run) {
        case Run::Direct:
            return QueryDirect(sql);
        case Run::BinaryDirect:
            return QueryBinary(sql);
        case Run::Binary:
            return QueryBinary(sql, params);
        case Run::Query:
            break;
    }
    return Query(sql, params);
}

IDbConnection::GuardedRun IDbConnection::ExecuteGuarded(const std::vector<AheadStatement>& statements) {
    GuardedRun run;
    for (const AheadStatement& st : statements) {
        // Setting the guard lies outside the try: if that fails, the exception goes to the caller
        // and no GuardedRun is returned. The same holds for releasing it after a success.
        StatementSavepoint();
        try {
            Query(st.sql, st.params);
        } catch (const std::exception&) {
            // Saved before the undo, whose own error must not replace it. If the second of three
            // statements fails, `done` is 1 and the third is never run.
            run.failure = std::current_exception();
            try {
                // When the failure has also ended the transaction, there is no savepoint left to
                // roll back to.
                if (InTransaction()) StatementSavepointDone(true);
            } catch (const std::exception&) {
                // the statement's own failure is the one reported
            }
            return run;
        }
        StatementSavepointDone(false);
        ++run.done;
    }
    return run;
}

IDbConnection::GuardedRun IDbConnection::ExecuteBatch(const std::vector<AheadStatement>& statements) {
    GuardedRun run;
    // `done` is both the index and the count, so on a failure it names the refused statement. No
    // guard is set here, so undoing anything is left to the caller.
    for (; run.done < statements.size(); ++run.done) try {
            Query(statements[run.done].sql, statements[run.done].params);
        } catch (const std::exception&) {
            run.failure = std::current_exception();
            break;
        }
    return run;
}

namespace {

// A number of seconds from the environment: a whole number from 1 to `most`, else `fallback`.
int SecondsSetting(const char* name, int fallback, long most) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    const long seconds = std::strtol(text, &end, 10);
    // The text must be used up and the number in range, else the fallback applies; nothing is
    // clamped. With a limit of 3600, "45" gives 45, while "45s", "0", "-5" and "4000" give the
    // fallback. The limit also keeps the cast to int in range.
    return *end == '\0' && seconds > 0 && seconds <= most ? static_cast<int>(seconds) : fallback;
}

}  // namespace

int DefaultConnectTimeoutSeconds() {
    return SecondsSetting("QO_DB_CONNECT_TIMEOUT", 30, 3600);
}

int DefaultCommandTimeoutSeconds() {
    // The fallback 0 means no time-out, so setting the variable to "0" has the same effect as
    // leaving it unset.
    return SecondsSetting("QO_DB_COMMAND_TIMEOUT", 0, 86400);
}

int ConnectTimeoutOf(const ConnectParams& params) {
    // A negative session value counts as unset, just as 0 does.
    return params.connectTimeoutSeconds > 0 ? params.connectTimeoutSeconds : DefaultConnectTimeoutSeconds();
}

std::unique_ptr<IDbConnection> CreateRemoteConnection() {
    return std::make_unique<RemoteConnection>();
}

std::unique_ptr<IDbConnection> CreateConnection(const std::string& driverValue,
                                                const std::string& kindValue) {
    // Both values are compared in lower case, so "DBX" with "Oracle" gives the ODBC connection;
    // the error below quotes them as they were passed.
    const std::string driver = detail::LowerAscii(driverValue);
    const std::string kind = detail::LowerAscii(kindValue);
    if (driver == "remote") return CreateRemoteConnection();
    if (driver == "dbx") {
        if (kind == "postgre" || kind == "postgresql") return CreatePgConnection();
        if (detail::IsMySqlKind(kind)) return CreateMariaDbConnection();
        if (kind == "oracle") return CreateOdbcConnection();
    }
    // Any kind is accepted here, whereas "dbx" with an unlisted kind falls through to the error.
    if (driver == "ado") return CreateOdbcConnection();
    throw DbError("No database driver for driver '" + driverValue + "' and database kind '" + kindValue +
                  "'");
}

}  // namespace db
