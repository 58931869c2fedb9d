#pragma once
// The database driver interface: one small surface over libpq, MariaDB Connector/C and unixODBC.
//
// A connection is made with explicit parameters, runs statements either with `:name` parameters or
// directly (the text reaches the server as written), and answers fully fetched results whose columns carry
// a shared field type and whose values are text (or the exact bytes of binary columns). Failures raise
// DbError with the server's message, its native code, the SQLSTATE and whether the connection was lost.
//
// Values come back in one text form on every driver:
//   integers   decimal digits ("-12")
//   floats     the server's shortest text ("1.5", "1e+20")
//   decimals   trailing fraction zeros dropped ("12.5" for 12.50, "12" for 12.00)
//   currency   as decimals, without currency signs or group separators
//   booleans   "True" / "False"
//   date       "yyyy-mm-dd"; time "hh:nn:ss[.fff]"; date-time "yyyy-mm-dd hh:nn:ss[.fff]" (no zone suffix,
//              fraction only when not zero)
//   binary     the stored bytes
//   null       IsNull() true, Value() empty
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exception.h"
#include "platform/FieldType.h"

namespace db {

using platform::TFieldType;

// The connection settings a driver needs; the session fills them from its connection record.
struct ConnectParams {
    std::string kind;  // "postgre", "mysql", "mariadb", "oracle", "ms sql", "access"
    std::string host;
    int port = 0;  // 0: the client library's default
    std::string user;
    std::string password;  // never logged or put into an error text
    std::string database;
    std::string schema;  // PostgreSQL: put first in the search path when not empty
    // ODBC: the whole connection string ("DSN=x;UID=..." or "Driver=/path/lib.so;Server=..."). When empty,
    // one is built from the fields above with `odbcDriver` as the driver.
    std::string odbcConnectionString;
    std::string odbcDriver;
    int connectTimeoutSeconds = 0;  // 0: the default connect time-out (DefaultConnectTimeoutSeconds)
    int commandTimeoutSeconds = 0;  // 0: none
    // Decimal columns read as floating point (ftFloat), as the "ado" connections of the system expect.
    bool decimalsAsFloat = false;
};

// A driver failure. `connectionLost` is decided from the driver's state and codes, never from the text;
// `transactionLost` tells that a transaction was open when the connection went away (the server has
// rolled it back).
class DbError : public platform::EDatabaseError {
public:
    DbError(const std::string& message, int code = 0, std::string sqlState = {}, bool connectionLost = false,
            bool transactionLost = false)
        : EDatabaseError(message),
          code_(code),
          sqlState_(std::move(sqlState)),
          connectionLost_(connectionLost),
          transactionLost_(transactionLost) {}
    int Code() const { return code_; }
    const std::string& SqlState() const { return sqlState_; }
    bool ConnectionLost() const { return connectionLost_; }
    bool TransactionLost() const { return transactionLost_; }

private:
    int code_;
    std::string sqlState_;
    bool connectionLost_;
    bool transactionLost_;
};

// How a parameter value travels to the server.
enum class ParamType {
    Text,     // text; the server converts it to the column's type
    Float,    // a number given as text with "." as decimal separator
    Integer,  // a whole number given as decimal text
    Blob,     // bytes, stored unchanged in a binary column
};

struct Param {
    std::string name;  // matched case-insensitively with the `:name` of the statement; empty: by position
    ParamType type = ParamType::Text;
    std::string value;
    bool isNull = false;

    static Param Text(std::string name, std::string value) {
        return {std::move(name), ParamType::Text, std::move(value), false};
    }
    static Param Float(std::string name, std::string value) {
        return {std::move(name), ParamType::Float, std::move(value), false};
    }
    static Param Integer(std::string name, std::string value) {
        return {std::move(name), ParamType::Integer, std::move(value), false};
    }
    static Param Blob(std::string name, std::string bytes) {
        return {std::move(name), ParamType::Blob, std::move(bytes), false};
    }
    static Param Null(std::string name, ParamType type = ParamType::Text) {
        return {std::move(name), type, {}, true};
    }
};
using Params = std::vector<Param>;

struct Column {
    std::string name;
    TFieldType type = TFieldType::ftUnknown;
    int size = 0;  // characters of a sized text column, bytes of a fixed binary one, 0 otherwise
    int precision = 0;
    int scale = 0;
    std::string serverType;  // the server's own type name, lower case ("int4", "varchar", "decimal")
};

// The values of a result as a table: where each value's text lies and its length, row by row and column
// by column (a null has the length kNull); the column reads take them without a call a value.
struct CellTable {
    static constexpr size_t kNull = static_cast<size_t>(-1);
    struct Cell {
        const char* text;
        size_t length;
    };
    const Cell* cells = nullptr;
    size_t width = 0;
};

// A fully fetched result. Rows and columns count from 0.
class IDbResult {
public:
    virtual ~IDbResult() = default;
    virtual int ColumnCount() const = 0;
    virtual const Column& ColumnAt(int index) const = 0;
    virtual int64_t RowCount() const = 0;
    virtual bool IsNull(int64_t row, int column) const = 0;
    // The value's text, or the bytes of a binary column; valid while the result lives.
    virtual std::string_view Value(int64_t row, int column) const = 0;
    // Rows changed by an insert, update or delete; 0 for other statements.
    virtual int64_t RowsAffected() const = 0;
    // The session's last insert id as the server reported it with this statement's outcome (MySQL and
    // MariaDB: the AUTO_INCREMENT value the statement made, or the value of LAST_INSERT_ID(expr) in it);
    // 0 when the statement set none or the driver does not learn it.
    virtual uint64_t InsertId() const { return 0; }
    // IsNull and Value in one: false for a null, else true with the value in `value`. The path of the
    // column reads: the row and column must lie in the result (nothing checks them).
    virtual bool ValueIfNotNull(int64_t row, int column, std::string_view& value) const {
        if (IsNull(row, column)) return false;
        value = Value(row, column);
        return true;
    }
    // Where the result keeps a table of its values, that table (valid while the result lives, which no
    // longer changes); false for other results.
    virtual bool Cells(CellTable&) const { return false; }

    // The position of a column, compared ignoring ASCII case; -1 when there is none.
    int FindColumn(std::string_view name) const;
};

class IDbConnection {
public:
    virtual ~IDbConnection() = default;

    virtual void Connect(const ConnectParams& params) = 0;
    virtual void Disconnect() = 0;
    // True while the connection is open and the driver has not seen it break.
    virtual bool Connected() const = 0;
    // Closes and opens again with the parameters of the last Connect.
    virtual void Reconnect() = 0;
    virtual const std::string& Kind() const = 0;

    // For a connection kept open for its next user (data/ConnectionPool.h): ends everything the session's
    // user left on the server, so that the next one finds the session as Connect made it. An open
    // transaction is rolled back; temporary tables, session and user variables, statements the session
    // prepared itself and session locks go; the settings Connect made are made again. The driver's own
    // prepared statements (the texts it prepares on their second use) may stay, for the next session
    // that runs the same texts (PostgreSQL keeps them; MariaDB's reset drops them). False where the driver
    // cannot (such a connection is not kept); raises DbError when the server fails it.
    virtual bool ResetSession() { return false; }
    // ResetSession in two halves, for a connection that waits idle between them: BeginResetSession sends
    // the reset and need not wait for the server's answer (false where the driver cannot reset: such a
    // connection is not kept); FinishResetSession, before anything else runs on the connection, takes
    // the answer (false, or DbError, when the reset failed: the connection is not used again). This form
    // does the whole reset in the first half.
    virtual bool BeginResetSession() { return ResetSession(); }
    virtual bool FinishResetSession() { return true; }
    // The answer of a read whose value cannot change while the connection stays open (the server's
    // version, a setting only a restart of the server changes), run as QueryDirect runs it. Where the
    // connection is kept for its next user (data/ConnectionPool.h) the answer is kept with it and given
    // again without a round trip; a connection made anew asks again. This form runs it each time.
    virtual std::unique_ptr<IDbResult> QueryConstant(const std::string& sql) { return QueryDirect(sql); }
    // Whether the server has ended the session while nothing ran on it (a terminated session, an idle
    // time-out, a server restart): the driver saw the connection break, or the server sent something
    // unasked or closed the socket. Looks without a round trip.
    virtual bool EndedByServer() { return !Connected(); }

    // Runs a statement with `:name` parameters (see SqlParams.h); every placeholder must find a value in
    // `params` (by name, or by position when the parameters are unnamed), else DbError is raised before
    // anything runs.
    virtual std::unique_ptr<IDbResult> Query(const std::string& sql, const Params& params) = 0;
    // Runs the text as written (several statements allowed where the server does); the result of the
    // last statement that gave rows, else of the last statement.
    virtual std::unique_ptr<IDbResult> QueryDirect(const std::string& sql) = 0;
    // Runs a query that only reads, as QueryDirect does, for columns of binary or character types: their
    // values cross in the server's binary form where it has one, so that bytes are not sent as text.
    // The values are those QueryDirect answers.
    virtual std::unique_ptr<IDbResult> QueryBinary(const std::string& sql) { return QueryDirect(sql); }
    // The same for a query with `:name` parameters, bound as Query binds them; the values are those Query
    // answers. Drivers whose values already cross as bytes run it as Query.
    virtual std::unique_ptr<IDbResult> QueryBinary(const std::string& sql, const Params& params) {
        return Query(sql, params);
    }
    // Prepares a statement with `:name` parameters and answers the columns its result would have (names
    // and kinds as Query gives them) with no rows, without running it: nothing is changed or read. Values
    // of `params` are not used, only their types; a placeholder without a parameter is described as text.
    // A statement that gives no rows answers no columns.
    virtual std::unique_ptr<IDbResult> Describe(const std::string& sql, const Params& params);
    // Statements the caller runs next through Query, in this order and with these texts and parameters,
    // sent to the server ahead of those calls: where the driver can, in one round trip, each statement run
    // on its own as Query runs it outside a transaction (committed before the next one starts; but a write
    // followed only by statements marked `reads` and the last one may be committed with them, at the end
    // of the round trip, so nothing that another session sees at once, such as a lock's release, is sent
    // after a write), and each Query that follows then takes the next answer (or raises its error)
    // without a round trip of its own.
    // A Query of another statement, or any other call on the connection, drops the answers not taken: their
    // statements have run, so a caller sends ahead only statements it runs in any case (a read it may
    // leave unused last). Inside a transaction the statements are reads that the caller runs each under its
    // guard (between StatementSavepoint and StatementSavepointDone): they are sent each under its guard, a
    // failed one undoing only itself (answered with its error when asked), those after it running when
    // asked; statements marked `reads` may share the guard of the statement after them, a rollback having
    // nothing of them to undo. On drivers that do not pipeline nothing is sent: each statement runs when
    // asked.
    // Outside a transaction a statement may also be one the caller runs through QueryDirect or QueryBinary
    // (`run` says which, as it is called: those of QueryDirect and QueryBinary(sql) have no parameters);
    // that call then takes its answer. A direct text that the one-statement form sent ahead could not
    // parse (several statements) runs when asked, as written. A binary read with a column that does not
    // cross as bytes is read again as text, as QueryBinary does, after the statements sent after it: send
    // such reads ahead only before reads. Inside a transaction a list with such a statement is not sent.
    enum class Run : unsigned char {
        Query,         // Query(sql, params)
        Direct,        // QueryDirect(sql)
        BinaryDirect,  // QueryBinary(sql)
        Binary,        // QueryBinary(sql, params)
    };
    struct AheadStatement {
        std::string sql;
        Params params;
        Run run = Run::Query;
        // The statement only reads (a query of the caller's own, without effects that a rollback would
        // undo): outside a transaction it needs no transaction block of its own.
        bool reads = false;
        // The caller runs it through QueryDefinition (with `run` Query or Binary): an answer kept for it
        // is not asked of the server again.
        bool definition = false;
    };
    virtual void SendAhead(const std::vector<AheadStatement>& statements) { (void)statements; }
    // A read of stored definitions (a form, the application's properties, access rights, the columns of a
    // table) whose answer stays the same until a writer of definitions moves the deployment's definition
    // stamp (DefinitionsWritten). `run` says how it runs (Query and Binary with `params`, Direct and
    // BinaryDirect without). Where the connection is one of a pool's (data/ConnectionPool.h) the answer is
    // kept for every connection of the pool with the same settings and given again while the stamp read
    // at the first such read of the session stays the same; this form runs it each time.
    virtual std::unique_ptr<IDbResult> QueryDefinition(const std::string& sql, const Params& params, Run run);
    // The session has written definitions: from here on nothing it reads is taken from, or kept for,
    // the answers QueryDefinition keeps, which are forgotten. The stamp itself is moved by the writer.
    virtual void DefinitionsWritten() {}
    // Statements that change rows, run through Query in this order inside the open transaction, each under
    // its statement guard (StatementSavepoint), as a caller running them one by one would: where the driver
    // can, in one round trip. The first statement that fails stops the run: its guard is rolled back (its
    // failure undoes only itself), the statements before it have run, those after it have not. `done`
    // counts the statements that ran; `failure` holds the error of the one that failed, the error Query
    // raises for it (null when all ran). This form runs them one by one.
    struct GuardedRun {
        size_t done = 0;
        std::exception_ptr failure;
    };
    virtual GuardedRun ExecuteGuarded(const std::vector<AheadStatement>& statements);
    // Statements that change rows, run through Query in this order inside the open transaction, for a
    // caller whose writer tries no refused row again and guards no statement: where the driver can, in
    // fewer round trips than one a statement, as statements whose effects are those of the statements one
    // by one (MariaDB: one-row inserts of one table and column list as one insert of their rows, and the
    // statements in one text with their values written in). The first failure ends the run: `done` counts
    // the statements written before it, `failure` holds its error, the one the statement raises run alone
    // (where the server does not say which row of one insert it refused, that insert's error); nothing
    // after it has run. This form runs them one by one.
    virtual GuardedRun ExecuteBatch(const std::vector<AheadStatement>& statements);
    int64_t Execute(const std::string& sql, const Params& params) {
        return Query(sql, params)->RowsAffected();
    }
    int64_t ExecuteDirect(const std::string& sql) { return QueryDirect(sql)->RowsAffected(); }

    virtual void StartTransaction() = 0;
    virtual void Commit() = 0;
    // Commit, and then `then`: reads (`reads`, run through Query) that the caller runs next, outside the
    // transaction, sent as SendAhead sends statements: where the driver can, in the commit's round trip,
    // each answered when asked as it would have been alone after the commit. A failed commit raises as
    // Commit does and keeps no answer. This form commits and then sends them ahead.
    virtual void CommitThenAhead(const std::vector<AheadStatement>& then) {
        Commit();
        SendAhead(then);
    }
    virtual void Rollback() = 0;
    virtual bool InTransaction() const = 0;
    virtual void Savepoint(const std::string& name) = 0;
    virtual void RollbackToSavepoint(const std::string& name) = 0;
    virtual void ReleaseSavepoint(const std::string& name) = 0;

    // The guard of one statement inside a transaction, so that its failure undoes only that statement and
    // leaves the transaction usable: StatementSavepoint() before the statement, StatementSavepointDone()
    // after it (`failed` when it raised). Guards of successive statements do not nest: the transaction
    // holds at most one guard savepoint ("a") at any time. This form releases each guard when its
    // statement ends; a driver may release it together with the next guard instead, and may send the guard
    // together with the statement it guards. For the first statement of a transaction a driver may take the
    // transaction's start as its guard: its undo then rolls the transaction back and begins it again, which
    // undoes the same.
    virtual void StatementSavepoint() { Savepoint(kStatementSavepoint); }
    virtual void StatementSavepointDone(bool failed) {
        if (failed) RollbackToSavepoint(kStatementSavepoint);
        ReleaseSavepoint(kStatementSavepoint);
    }
    static constexpr const char* kStatementSavepoint = "a";

    // Calls a stored procedure (or function) with text inputs; answers its first `outputCount` output
    // values as text, in order (null as "").
    virtual std::vector<std::string> CallProcedure(const std::string& name,
                                                   const std::vector<std::string>& inputs,
                                                   int outputCount) = 0;
};

// The connection object for a registry driver value ("dbx", "ado", "remote") and a database kind:
// "dbx" + "postgre" → libpq; "dbx" + "mysql"/"mariadb" → MariaDB Connector/C; "dbx" + "oracle" and
// every "ado" kind → ODBC; "remote" → a connection whose operations raise ENotSupported.
// Any other pair raises DbError.
std::unique_ptr<IDbConnection> CreateConnection(const std::string& driver, const std::string& kind);

// The longest wait for a connection to be made (TCP connect and the server's first answer) when the
// session names none: QO_DB_CONNECT_TIMEOUT seconds (a positive whole number), else 30.
int DefaultConnectTimeoutSeconds();
// The connect time-out a driver applies: the session's, else the default.
int ConnectTimeoutOf(const ConnectParams& params);

std::unique_ptr<IDbConnection> CreatePgConnection();
std::unique_ptr<IDbConnection> CreateMariaDbConnection();
std::unique_ptr<IDbConnection> CreateOdbcConnection();
std::unique_ptr<IDbConnection> CreateRemoteConnection();

}  // namespace db
