#include "installer/uInstallDbScripts.h"

#include <chrono>
#include <exception>

#include "data/drivers/DbDriver.h"
#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "foundation/uQoLog.h"
#include "installer/InstallContext.h"
#include "installer/InstallerLog.h"
#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/StringList.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

class TSessionScriptTarget final : public IScriptTarget {
public:
    explicit TSessionScriptTarget(TDBManager& session) : session_(session) {
        if (!session.Connection)
            throw EDatabaseError(
                "Database connection not established. Please varify connection parameters and DB "
                "connectivity");
        xds_ = session.GetXDS(nullptr);
    }
    ~TSessionScriptTarget() override {
        try {
            xds_->close();
        } catch (const std::exception&) {
            // closing a dataset that ran nothing may fail on a lost connection; the file is done anyway
        }
    }

    std::string DbKind() const override { return LowerCase(session_.Connection->DbType); }
    bool InTransaction() const override {
        const db::IDbConnection* c = DirectConnection();
        return c && c->InTransaction();
    }
    void ExecuteDirect(const std::string& sql) override {
        db::IDbConnection* c = DirectConnection();
        if (!c) throw EDatabaseError("Database connection not established.");
        c->ExecuteDirect(sql);
    }
    void ExecuteThroughDataset(const std::string& sql) override {
        xds_->SQL().Clear();
        xds_->SetSqlText(sql);
        xds_->execsql();
    }
    bool Connected() const override {
        const db::IDbConnection* c = DirectConnection();
        return c && c->Connected();
    }

private:
    // The dbExpress connection of the dataset, else the one the record has.
    db::IDbConnection* DirectConnection() const {
        const pConnection c = session_.Connection;
        if (!c) return nullptr;
        return c->dbx ? c->dbx.get() : c->DriverConnection();
    }

    TDBManager& session_;
    std::unique_ptr<TXDS> xds_;
};

}  // namespace

std::unique_ptr<IScriptTarget> MakeSessionScriptTarget(TDBManager& session) {
    return std::make_unique<TSessionScriptTarget>(session);
}

bool SessionConnectionLost(TInstallContext& Context) {
    if (!Context.DBManager || !Context.DBManager->Connection) return false;
    const pConnection c = Context.DBManager->Connection;
    const db::IDbConnection* driver = c->dbx ? c->dbx.get() : c->DriverConnection();
    return driver && !driver->Connected();
}

bool IsLostConnectionError(const std::exception& e) {
    const auto* driverError = dynamic_cast<const db::DbError*>(&e);
    return driverError && driverError->ConnectionLost();
}

bool OpensWithDdl(const std::string& statement) {
    const std::string text = LowerCase(Trim(statement));
    return text.compare(0, 7, "create ") == 0 || text.compare(0, 8, "declare ") == 0;
}

TScriptRoute ScriptRouteOf(const std::string& statement, const std::string& dbKind) {
    const std::string kind = LowerCase(dbKind);
    if ((kind == "oracle" || kind == "postgre") && OpensWithDdl(statement))
        return kind == "oracle" ? TScriptRoute::Direct : TScriptRoute::DirectSavepoint;
    return TScriptRoute::Dataset;
}

std::string ScriptDisplayText(const std::string& statement) {
    std::string shown = Utf8Length(statement) <= 100 ? statement : Utf8Copy(statement, 1, 100) + "...";
    return StringReplace(shown, "\r\n", " ", rfReplaceAll);
}

void TInstallDbScripts::ExecuteStatement(IScriptTarget& target, const std::string& statement) {
    const std::string shown = ScriptDisplayText(statement);
    // Each report goes to the console in one write.
    TConsole& console = InstallerConsole();
    console.Write("    - " + console.ColoredText("Executing Script: ", clProgress) + shown + "\n");
    WriteInstallerLog("Executing Script: " + shown);
    ++StatementsRun;
    const auto started = std::chrono::steady_clock::now();
    try {
        switch (ScriptRouteOf(statement, target.DbKind())) {
            case TScriptRoute::Direct:
                target.ExecuteDirect(statement);
                console.Write("    - Done.\n\n");
                break;
            case TScriptRoute::DirectSavepoint: {
                const bool inTransaction = target.InTransaction();
                // Each statement's savepoint is released when it ends, so that they do not nest.
                if (inTransaction) target.ExecuteDirect("savepoint a");
                try {
                    target.ExecuteDirect(statement);
                } catch (...) {
                    if (inTransaction) {
                        target.ExecuteDirect("rollback to a");
                        target.ExecuteDirect("release savepoint a");
                    }
                    throw;
                }
                if (inTransaction) target.ExecuteDirect("release savepoint a");
                WriteTextLine("    - Done.");
                break;
            }
            case TScriptRoute::Dataset:
                target.ExecuteThroughDataset(statement);
                WriteTextLine("    - Done.");
                WriteInstallerLog("query executed successfully..");
                break;
        }
    } catch (const std::exception& e) {
        errorText_ = e.what();
        if (errorText_.empty()) errorText_ = "Unknown error";
        WriteInstallerLog(errorText_);
        if (IsLostConnectionError(e) || !target.Connected()) ConnectionLost = true;
        // A statement cancelled by the server's statement time-out (PostgreSQL: 57014), or a connection
        // that went silent for the whole read time-out (MariaDB), is the command time-out's doing.
        const auto* driverError = dynamic_cast<const db::DbError*>(&e);
        const int bound = DbCommandTimeoutSeconds();
        const auto took = std::chrono::steady_clock::now() - started;
        if (bound > 0 && ((driverError && driverError->SqlState() == "57014") ||
                          (ConnectionLost && took >= std::chrono::seconds(bound)))) {
            TimedOut = true;
            ConnectionLost = true;
        }
    }
    if (!errorText_.empty()) {
        ++StatementsFailed;
        console.Write("   - Error occurred while executing the query : \r   - " +
                      console.ColoredText("Error : ", clError) + errorText_ + "\n");
        WriteInstallerLog("Error occurred while executing the query : " + errorText_);
        errorText_.clear();
    }
}

void TInstallDbScripts::ExecuteSQLFile(const std::string& pSQLFileName) {
    TRoutineLog routine("ExecuteSQLFile");
    const std::string fileName = ExtractFileName(pSQLFileName);
    std::string pending;  // the statement being gathered when a failure outside a statement happens
    try {
        std::unique_ptr<IScriptTarget> own;
        IScriptTarget* target = target_;
        if (!target) {
            if (!Context.DBManager)
                throw EDatabaseError(
                    "Database connection not established. Please varify connection parameters and DB "
                    "connectivity");
            own = MakeSessionScriptTarget(*Context.DBManager);
            target = own.get();
        }
        if (!FileExists(pSQLFileName)) return;
        WriteTextLine("    - Processing SQL file " + fileName);
        const std::string text = ReadTextFile(pSQLFileName);
        const int failedBefore = StatementsFailed;
        for (const std::string& statement : SplitScriptStatements(text)) {
            pending = statement;
            ExecuteStatement(*target, statement);
            // Without a connection every later statement would fail too: the file stops here.
            if (ConnectionLost) break;
        }
        pending.clear();
        const int failed = StatementsFailed - failedBefore;
        WriteText("    - SQL file ");
        ::WriteColored(fileName, clValue);
        if (failed == 0) {
            WriteTextLine(" processed successfully.");
            WriteInstallerLog(fileName + " processed successfully.");
        } else {
            const std::string tail = " processed with " + std::to_string(failed) + " failed statements";
            WriteTextLine(tail);
            WriteInstallerLog(fileName + tail);
        }
        WriteTextLine();
    } catch (const std::exception& e) {
        ++StatementsFailed;
        if (IsLostConnectionError(e) || SessionConnectionLost(Context)) ConnectionLost = true;
        WriteTextLine("Error while executing " + fileName + ": " + e.what());
        WriteInstallerLog("Error while executing " + fileName);
        WriteInstallerLog("SQL : " + pending);
        WriteInstallerLog(std::string("Error : ") + e.what());
    }
}

void TInstallDbScripts::ExecuteDBScripts(const std::string& plugin) {
    try {
        ::WriteColored("  - Executing DB Scripts:", clPluginStep);
        WriteTextLine();
        ::WriteColored("   - Finding database scripts to execute.", clValue);
        WriteTextLine();
        const std::string folder = Context.DownloadFolder + plugin + "\\" + "Scripts" + "\\";
        if (!DirectoryExists(folder)) {
            WriteInstallerLog("files are not available to process at " + folder);
            WriteTextLine("    -No files available to process.");
            return;
        }
        WriteTextLine();
        ::WriteColored("   - Reading and executing database scripts.", clValue);
        WriteTextLine();
        for (const std::string& name : ListFiles(folder, "*.sql")) {
            // the mask matches ".sql" in any case; the script's own extension decides
            if (!SameText(ExtractFileExt(name), ".sql")) continue;
            ExecuteSQLFile(IncludeTrailingPathDelimiter(NativePath(folder)) + name);
        }
    } catch (const std::exception& e) {
        WriteTextLine(std::string("Error: ") + e.what());
        WaitForEnter();
    }
}
