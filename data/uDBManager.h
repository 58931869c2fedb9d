#pragma once
// The database session: connects by connection name to any supported kind, writes that kind's SQL dialect
// into the session settings object, takes a connection slot from which record ids are built, and offers
// transactions, server time, dataset creation, piecewise storage of long values, the error-log table,
// constraint messages and the rewrite of a select for one page of rows.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/ConnectionPool.h"
#include "data/uConnect.h"
#include "data/uXDS.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Streams.h"
#include "platform/StringList.h"
#include "platform/Xml.h"

// The SQL dialect fields of one database kind, as the session writes them into the settings object.
struct TDbDialect {
    bool known = false;
    std::string currencytable, SQLLower, forupdate, SqlNull, dbdateformat, DbDateString, nullcds;
    bool setsNullcds = false;
    std::string ServerDateQuery;
};
// The dialect of `kind`; `oraDateString` is the local "oradatestring" setting (Oracle only).
TDbDialect DialectOf(const std::string& kind, const std::string& oraDateString = {});

// The clear password of a scrambled one: `dtid` the key text, `mid` the 4-digit character codes.
std::string Get_Password(const std::string& dtid, const std::string& mid);
// The clear password held by a whole scrambled text (count, codes, key, tail).
std::string ReadScrambledPassword(const std::string& scrambled);

// The connection strings of the ODBC kinds. Values are quoted ({...} with "}" doubled) so that a user or a
// password can never add attributes of its own.
std::string OdbcQuoted(const std::string& value);
std::string MsSqlConnectionString(const std::string& driver, const std::string& server,
                                  const std::string& user, const std::string& password,
                                  const std::string& database);
std::string OracleConnectionString(const std::string& driver, const std::string& dbq, const std::string& user,
                                   const std::string& password);

// The constraint name held by a database error text of `kind`, empty when none is found.
std::string ConstraintNameOf(const std::string& kind, const std::string& ErrMsg);

class TDBManager {
public:
    // `registryFolder` holds the connection registry file; empty: the current directory.
    explicit TDBManager(const std::string& registryFolder = {});
    ~TDBManager();
    TDBManager(const TDBManager&) = delete;
    TDBManager& operator=(const TDBManager&) = delete;

    // ---- fields (in the order the session declares them)
    std::unique_ptr<TXDS> cinfo, cilock, wcinfo, wtemp, wdt;
    std::string LoginDatabase;
    std::string LoginPassword;  // never logged
    platform::TStringList blobfiles;
    bool owngf = true;
    std::string pg_DbName, pg_SchemaName;
    std::string ErrorStr;
    std::string dbpwd;  // never logged
    std::string ErrorCode;
    std::unique_ptr<TPConnect> Connect;
    pConnection Connection = nullptr;
    bool remoteOpen = true;
    platform::TXMLDocument conXML;  // a connection element given by the caller; empty: the registry file
    TGeneralFunctions* gf = nullptr;
    double ServerDateTime = 0;
    bool MsWinAuth = false;
    bool SetDefaultValues = true;
    bool GetServerDT = true;
    bool ForRapidImport = false;
    std::string webAppCon;
    std::string LoginUser;
    // Where the session's native client connections come from and go back to when set (not owned; it
    // outlives the session): the service host's pool. Unset: each connect opens a connection of its own.
    TConnectionPool* Pool = nullptr;
    // The statements the caller runs right after ConnectToDatabase (a service call's read of its session's
    // registration row), as their datasets hand them to the driver: asked for when the session open's last
    // statements go to the server, and sent ahead with them where the connection pipelines them
    // (db::IDbConnection::SendAhead). A statement the caller does not run in its turn runs when asked, as
    // it would have alone. Unassigned: none.
    std::function<std::vector<db::IDbConnection::AheadStatement>()> OnSessionReadsAhead;

    // ---- settings of the deployment
    // The password of an ordinary session that finds no scrambled password: QO_DEFAULT_DB_PASSWORD from the
    // environment, else the delivered default.
    std::string DefaultDbPassword;
    // The local "oradatestring" setting: QO_ORADATESTRING from the environment.
    std::string OraDateString;
    // The ODBC drivers (names or library paths) of the kinds reached through ODBC.
    std::string MsSqlOdbcDriver = "FreeTDS";
    std::string OracleOdbcDriver = "Oracle";
    std::string AccessDsn = "SorvoAccessDSN";
    // The question "DataBase Connection lost due to Network problem." with Retry (true) and Abort (false).
    // Unassigned: there is nobody to ask, which answers Abort.
    std::function<bool(const std::string& question)> OnAskRetry;
    // The final message "Please contact Network Administrator." and the request to end the application.
    std::function<void(const std::string& message)> OnGiveUp;

    TGeneralFunctions* mygf() const { return gf; }
    void setmygf(TGeneralFunctions* other);

    // ---- connecting
    bool ConnectToDatabase(const std::string& ConnectionName);
    void Disconnect(const std::string& ConnectionName);

    // ---- connection slots
    bool OpenConnection();
    void CloseConnection(pConnection c);
    void SaveToConnectInfo(pConnection c);
    bool Gateclose();
    void GateOpen();
    bool OracleOpenConnection();
    bool MsSqlOpenConnection();
    bool MySqlOpenConnection();
    bool PostGreOpenConnection();
    int32_t GetOraConnectNo();
    int32_t GetMsSqlConnectNo();
    int32_t GetMySqlConnectNo();
    int32_t GetPgaConnectNo();

    // ---- record ids
    double Gen_id(pConnection c);
    // Takes `count` counter values from the slot's row in one step, for Gen_id to hand out in order, the
    // ids and the row's final count being those `count` single steps would give; only on PostgreSQL and
    // MariaDB/MySQL inside an open transaction (whose lock on the row keeps another session of the slot
    // waiting, as the single steps do), and never while a block is held. Answers whether it took them.
    // `then`: reads on `c` that the caller runs next, in this order (see TXDS::SendAhead); they go to the
    // server with the step (on PostgreSQL each under its guard) and take their answers when they run.
    bool ReserveIds(pConnection c, int count, const std::vector<TXDS::TAhead>& then = {});
    // Whether ReserveIds(c, count, then) sends `then` to the server with its step (PostgreSQL, MariaDB and
    // MySQL, a step it runs, reads on `c`): a caller then lets reads it would send ahead before the step go
    // with it.
    bool SendsWithIdStep(pConnection c, int count) const;
    // Ends the block: values not handed out go back to the row, if it still holds the block's end.
    void ReleaseIds(pConnection c);
    // The digit text of a record id from its parts, by the layouts of the session settings.
    std::string RecordIdText(int32_t siteNo, int32_t connectNo, double counter) const;

    // ---- driver connect per kind
    void OracleConnect();
    void MySqlConnect();
    void MariaDbConnect();
    void PostGreConnect();
    void MsSqlConnect();
    void AccessConnect();
    // The scrambled-password rules for the current connection (sets LoginPassword and dbpwd).
    void ResolvePassword();
    // The search path statement of the session ("SET SEARCH_PATH TO ...").
    std::string SearchPathStatement() const;

    // ---- transactions, server time, datasets
    void StartTransaction(const std::string& ConnectionName);
    // `then`: reads the caller runs next, after the commit, sent with it where the connection can
    // (db::IDbConnection::CommitThenAhead).
    void Commit(const std::string& Connectionname,
                const std::vector<db::IDbConnection::AheadStatement>& then = {});
    void RollBack(const std::string& ConnectionName);
    bool InTransaction() const;
    // A second connection of the current connection entry, connected as the session's was and outside its
    // transaction; for a statement that must not end the session's open transaction. Owned by the caller.
    std::unique_ptr<db::IDbConnection> OpenSideConnection();
    double GetServerDateTime();
    // x when given, else a new dataset on the current connection, named "xds" and a session-unique number;
    // the caller owns it.
    std::unique_ptr<TXDS> GetXDS(std::unique_ptr<TXDS> x);
    // GetXDS(x), closed when given, with the text "select * from <table> where <where>".
    std::unique_ptr<TXDS> GetData(std::unique_ptr<TXDS> x, const std::string& table,
                                  const std::string& where);

    // ---- long values in pieces
    void WriteMemo(const std::string& fname, const std::string& table, const std::string& where,
                   const std::string& filename);
    void WriteMemo(const std::string& fname, const std::string& table, const std::string& where,
                   const std::string& filename, bool Append);
    void WriteMemo(const std::string& fname, const std::string& table, const std::string& where,
                   platform::TStringStream& stm, bool isblob);
    void WriteBlob(const std::string& fname, const std::string& table, const std::string& where,
                   const std::string& filename);
    void WriteBlob(const std::string& fname, const std::string& table, const std::string& where,
                   const std::string& filename, bool HugeBlob);
    void WriteBlob(const std::string& fname, const std::string& table, const std::string& where,
                   const std::string& filename, const std::string& Append);
    void WriteCLOB(const std::string& Fieldnm, const std::string& Tablenm, const std::string& Whr,
                   const std::string& FieldVal);
    void ReadMemo(const std::string& fname, const std::string& table, const std::string& where,
                  const std::string& filename);
    void ReadMemo(const std::string& fname, const std::string& table, const std::string& where,
                  platform::TStringStream& stm);
    void ReadMemo(const std::string& fname, const std::string& table, const std::string& where,
                  const std::string& prmval, const std::string& prmtype, platform::TStringStream& stm);
    void ReadBlob(const std::string& fname, const std::string& table, const std::string& where,
                  const std::string& filename);
    void ReadBlob(const std::string& fname, const std::string& table, const std::string& where,
                  const std::string& filename, bool HugeBlob);
    // Stores `value` in pieces of 30000 bytes (memo pieces end on a character boundary). The statements
    // `before` run first, inside the open transaction, each under its statement guard (ExecuteGuarded): on
    // PostgreSQL with the write of a value of one piece, in one round trip.
    void WritePieces(const std::string& fname, const std::string& table, const std::string& where,
                     const std::string& value, bool isblob, bool append,
                     const std::vector<db::IDbConnection::AheadStatement>& before = {});
    // The joined value of the rows `where` selects, in blobno order.
    std::string ReadPieces(const std::string& fname, const std::string& table, const std::string& where,
                           bool text);

    // ---- error log, constraint messages, small services
    void update_errorlog(const std::string& sname, const std::string& errmsg);
    std::string GetZantroMsg(const std::string& ErrMsg);
    // The read GetZantroMsg(ErrMsg) runs, as its dataset hands it to the driver, for sending it ahead;
    // none where it runs none, or where the connection would not take it ahead (PostgreSQL only).
    std::vector<db::IDbConnection::AheadStatement> ZantroMsgAhead(const std::string& ErrMsg);
    std::string CreateSessionId() const;
    double GetMariadbVersion();
    // The server version compared by major and minor number (10.11 is after 10.3).
    bool MariadbVersionAtLeast(int major, int minor);
    void CloseAllDS();

    // ---- paging
    std::string ChangeSqlForPagination(const std::string& orgSql, bool findCount);

    // ---- reconnecting
    bool ReConnectToDatabase();

    // ---- session keys (data/SessionKeyCode.h gives the layout)
    // The deployment secret that keys are built and read with; empty: no key can be read. Never logged.
    std::string SessionSecret;
    // The text protected by a key: its code segment `mid` (4 digits per byte) read with the digit part
    // `dtid` of its time id. Raises "Session Authentication key not valid..." for a segment that is no
    // such text, and when there is no secret.
    std::string Get_MacId(const std::string& dtid, const std::string& mid) const;
    // The local time of issue of a whole time id (digit part followed by its 4-digit length); raises
    // "Session Authentication key not valid..." for a malformed one.
    TDateTime GetTimeId(const std::string& insid) const;

    // The session writes definitions (forms, properties, access rights, the schema of form tables):
    // BeginDefinitionWrite stops its reads from using the answers a service host keeps of definition
    // reads (db::IDbConnection::DefinitionsWritten); EndDefinitionWrite, after the write, moves the
    // deployment's definition stamp, so that every host reads them again at its next call (in the
    // transaction of the write when one is open). Writes nest: the stamp moves once, when the outermost
    // ends (a form's import moves it once for the many writes it is made of). A schema without the stamp
    // moves nothing; a lost connection is raised.
    void BeginDefinitionWrite();
    void EndDefinitionWrite();
    // Raises EFieldCipherKeyRefused when the connected project's application properties record the check
    // value of a field cipher key other than the program's; a project whose properties cannot be read
    // passes. What every call of a service host meets at its connect, for a session that connected without
    // its defaults.
    void RequireDeploymentFieldCipherKey();

private:
    void SetDefaults();
    // The application properties read (their pieces, as a definition read; `sentAhead`: the reads
    // SendDefaultsAhead sent) into `doc`; false when they cannot be read.
    bool ReadAppProps(const std::string& propsWhere, bool sentAhead, platform::TXMLDocument& doc);
    // Raises EFieldCipherKeyRefused when the properties record the check value of a field cipher key
    // other than the program's (foundation/FieldCipherKeyCheck.h).
    void RefuseAnotherFieldCipherKey(const platform::TXMLDocument& props);
    // The read of the message stored for constraint `name`, set on `x`.
    void SetConstraintMessageRead(TXDS& x, const std::string& name) const;
    void SetLowerCaseTableNameValue();
    // The `column` of the first row of a read whose answer cannot change while the connection stays open
    // (db::IDbConnection::QueryConstant); a lost connection, or an answer without the column, runs it as
    // a dataset (which reconnects, and raises for a missing column).
    std::string ServerConstant(const std::string& sql, const std::string& column);
    // `connecting`: right after PostGreConnect's connect, where the statements the connect runs next may
    // be sent ahead with the search path's (SendConnectAhead).
    void ApplySessionSettings(bool connecting = false);
    // Sends `searchPath` and the statements ConnectToDatabase runs after it on PostgreSQL (the server's
    // time, the connection number and its slot's row) to the server in one round trip
    // (db::IDbConnection::SendAhead); false when there is nothing to send with it.
    bool SendConnectAhead(db::IDbConnection& conn, const std::string& searchPath);
    // Whether ConnectToDatabase takes a connection slot (OpenConnection draws a number).
    bool DrawsSlot() const;
    // MariaDB: the reads ConnectToDatabase runs after the connect (the server's time, the connection
    // number and its slot's row) sent in one round trip.
    void SendMariaDbConnectAhead();
    // Appends those reads to `ahead`: the server's time, then where `draw` (the text of the draw of the
    // connection number) is given, the draw and, where `slotOfDraw` is given, that read of the slot's row
    // by the number drawn, which SequenceOpen's first draw then runs (slotReadAhead_).
    void AddConnectReads(std::vector<db::IDbConnection::AheadStatement>& ahead, const std::string& draw,
                         const char* slotOfDraw);
    // The draw of a connection number on MySQL and MariaDB; `sequence`: the server has sequences.
    std::string MySqlConnectNoSql(bool sequence) const;
    // MariaDB: SetDefaults' reads (the application's properties in pieces, the constraints `probe`) sent
    // in one round trip; false when they were not sent, and run one by one.
    bool SendDefaultsAhead(TXDS& probe, const std::string& propsWhere);
    // PostgreSQL and MariaDB: the slot's connectinfo row `insert` sent ahead with what the session open
    // and its caller read after it (SetDefaults' application properties and constraints probe,
    // OnSessionReadsAhead's statements), in one round trip; each then takes its answer in its turn.
    void SendSessionOpenAhead(TXDS& insert);
    // The schemas SetDefaults adds to the PostgreSQL search path: the session's, else those the local
    // properties name for the login user; empty: SetDefaults leaves the search path as it is.
    std::string PropsSearchPath() const;
    // The column and table of a long value's pieces as ReadPieces reads them.
    std::string PiecesColumn(const std::string& fname, bool text) const;
    std::string PiecesTable(const std::string& table) const;
    void DriverConnect(db::ConnectParams params);
    db::IDbConnection* Driver() const;
    std::unique_ptr<TXDS> NewXDS(const std::string& name);
    bool SequenceOpen(const char* routine, const std::function<int32_t()>& nextNo,
                      const std::string& counterSql, const std::string& insertTail, double counterLimit,
                      double drawLimit);
    bool AccessOpenConnection();
    // `sentAhead`: its reads were sent ahead as SendDefaultsAhead sends them; `definition`: they are
    // definition reads (db::IDbConnection::QueryDefinition), sent ahead as such.
    bool JoinRows(const std::string& expr, const std::string& t, const std::string& where, std::string& out,
                  bool sentAhead = false, bool definition = false);
    double AdvanceCounter(pConnection c);
    std::string DateText(double dt) const;
    std::string GetOrderColumns(const std::vector<std::string>& orders, const std::string& sqltext) const;
    void Trace(const std::string& s) const;
    void LogError(const std::string& routine, const std::string& msg) const;
    std::string PasswordFileText(const std::string& user, bool& exists) const;

    int mariaMajor_ = 0, mariaMinor_ = 0;
    // The search path statement last sent, by ApplySessionSettings or the connection slot's draw, and the
    // driver connection it went to: a draw right after the connect does not send the same statement again.
    std::string sentSearchPath_;
    const db::IDbConnection* searchPathSession_ = nullptr;
    // SetDefaults' constraints probe, made and sent ahead by SendSessionOpenAhead; null: SetDefaults makes
    // it.
    std::unique_ptr<TXDS> constraintsProbe_;
    // The read of the slot's row by the number drawn last, sent ahead with the draw by the connect, for
    // SequenceOpen's first draw; empty: that draw reads the row by its number.
    std::string slotReadAhead_;
    // The text of the draw sent ahead by SendMariaDbConnectAhead, for GetMySqlConnectNo; empty: none.
    std::string mySqlDrawAhead_;
    // The definition writes begun and not yet ended (BeginDefinitionWrite).
    int definitionWrites_ = 0;
};

// A write of definitions through `dbm` (none: nothing happens) for its scope: begun when made, its stamp
// moved when it ends (when the outermost of nested scopes ends), also when the write failed (a stamp moved
// without a change only costs a read). A connection lost while the stamp moves is raised, unless the scope
// ends by another failure.
class TDefinitionWrite {
public:
    explicit TDefinitionWrite(TDBManager* dbm) : dbm_(dbm), failures_(std::uncaught_exceptions()) {
        if (dbm_) dbm_->BeginDefinitionWrite();
    }
    ~TDefinitionWrite() noexcept(false) {
        if (!dbm_) return;
        try {
            dbm_->EndDefinitionWrite();
        } catch (...) {
            if (std::uncaught_exceptions() == failures_) throw;
        }
    }
    TDefinitionWrite(const TDefinitionWrite&) = delete;
    TDefinitionWrite& operator=(const TDefinitionWrite&) = delete;

private:
    TDBManager* dbm_;
    int failures_;  // the failures under way when the write began
};
