#pragma once
// The SQL script runner: reads a script file, cuts it into statements by the "<<" / ">>" block lines, runs
// each statement on the road its first word and the database kind choose, reports each outcome on the
// console and in the run log, and goes on after a failed statement.
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/SqlScript.h"

class TDBManager;
class TXDS;
struct TInstallContext;

// What the runner needs of the connected session. The session form works on a TDBManager; tests put a
// recording double in its place.
class IScriptTarget {
public:
    virtual ~IScriptTarget() = default;
    // Database kind of the current connection record, lower-cased.
    virtual std::string DbKind() const = 0;
    // True when the driver connection is inside a transaction.
    virtual bool InTransaction() const = 0;
    // Runs a text on the driver connection as it is (no parameter parsing).
    virtual void ExecuteDirect(const std::string& sql) = 0;
    // Runs a statement through the dataset with its own timing, logging and reconnect rules.
    virtual void ExecuteThroughDataset(const std::string& sql) = 0;
    // False once the driver's state says the connection to the server is gone.
    virtual bool Connected() const { return true; }
};

// True when the run's session holds a connection whose driver state says it is gone (a session
// without a connection record is not a lost one).
bool SessionConnectionLost(TInstallContext& Context);
// True for a driver failure that the driver marked as a lost connection.
bool IsLostConnectionError(const std::exception& e);

// The target of a connected session: one dataset made from the session for the file being run.
std::unique_ptr<IScriptTarget> MakeSessionScriptTarget(TDBManager& session);

// How one statement reaches the database.
enum class TScriptRoute {
    Direct,           // DDL on Oracle: straight to the driver connection
    DirectSavepoint,  // DDL on PostgreSQL: straight to the driver, under savepoint "a" inside a transaction
    Dataset,          // everything else: TXDS.execsql
};

// True when the trimmed statement opens with "create " or "declare " (lower-cased; the blank is required).
bool OpensWithDdl(const std::string& statement);
TScriptRoute ScriptRouteOf(const std::string& statement, const std::string& dbKind);
// The statement as the console shows it: at most 100 characters, then "..."; CR LF becomes a blank.
std::string ScriptDisplayText(const std::string& statement);
// The statements of a script text (the release script format).
using platform::SplitScriptStatements;

class TInstallDbScripts {
public:
    // `target` null: the run's DBManager is used for each file.
    explicit TInstallDbScripts(TInstallContext& context, IScriptTarget* target = nullptr)
        : Context(context), target_(target) {}
    TInstallContext& Context;  // the run's context (not owned)

    // Runs one script file; a missing file is skipped silently.
    void ExecuteSQLFile(const std::string& pSQLFileName);
    // Runs the "*.sql" files of the plugin `plugin` (DownloadFolder\<plugin>\Scripts\).
    void ExecuteDBScripts(const std::string& plugin);
    // Runs one statement and reports its outcome; a failure is reported and not raised.
    void ExecuteStatement(IScriptTarget& target, const std::string& statement);

    // Statements run and statements that failed since this runner was made.
    int StatementsRun = 0;
    int StatementsFailed = 0;
    // A statement failed because the connection to the server was lost: the file was not run further.
    bool ConnectionLost = false;
    // The statement that ended the file ran into the command time-out (QO_DB_COMMAND_TIMEOUT).
    bool TimedOut = false;

private:
    IScriptTarget* target_;
    std::string errorText_;
};
