/*
 * Runs a database session from connect to disconnect for several database kinds, and offers what
 * the session needs on top: record ids, transactions, long values split over rows, paging and
 * readable error texts. ConnectToDatabase drives the start: it picks the record, sets the dialect
 * texts, connects the driver, draws a numbered slot in connectinfo and loads the application's
 * properties. Later calls work on the current Connection and the shared settings object gf, so
 * both must be set first. Failures travel as exceptions or in ErrorStr, which ConnectToDatabase
 * turns into an exception. Several reads are sent to the server ahead of time; the methods that
 * run them later must use the same texts in the same order.
 */
#include "data/uDBManager.h"

#include <unistd.h>

#include <sys/time.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <utility>

#include "data/DefinitionCache.h"
#include "data/drivers/DbPolicy.h"
#include "foundation/DbKinds.h"
#include "foundation/FieldCipherKeyCheck.h"
#include "foundation/TraceSinks.h"
#include "platform/CodePage.h"
#include "platform/Concat.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "platform/Xml.h"

using namespace platform;

namespace {

// Upper limit of one row's share of a long value. WritePieces never ends a value on a piece of
// exactly this size; it adds an empty one after it.
constexpr size_t kPieceSize = 30000;
// The draw of a connection number on PostgreSQL.
constexpr const char* kPgConnectNoSql = " Select nextval('connectnoseq') ";
// The slot's row of the number the session drew last, read right after the draw: the read of the row by
// its number (SequenceOpen's counter read) where the number is not known yet, so that it can go to the
// server with the draw. Slot reads and writes compare the key as the column's own type, so that they go
// through its key index (the table holds up to 9,999 slots); currval, a volatile function, is read once
// by a sub-select, so that the key compares with one value.
constexpr const char* kPgSlotOfDrawSql =
    "SELECT lastnumber FROM CONNECTINFO WHERE CONNECTNO = (SELECT currval('connectnoseq'))";
constexpr const char* kMariaDbSlotOfDrawSql =
    "SELECT lastnumber FROM CONNECTINFO WHERE CONNECTNO = lastval(connectno)";
// SetDefaults' test whether the constraint messages table is there.
constexpr const char* kConstraintsProbeSql = "SELECT Constraint_Name FROM QOCONSTRAINTS where 1=2";
// The name of the application's properties in qoprops.
constexpr const char* kAppPropsName = "app";

// A long value's pieces: their numbers, and their values of `expr`, in blobno order.
std::string PieceNumbersSql(const std::string& table, const std::string& where) {
    // JoinRows and the methods that send its reads ahead all build their text here and in
    // PiecesSql, so that the texts are identical. Text built separately in one of those places
    // could differ, and the answer sent ahead would not be taken.
    return "select blobno from " + table + " where " + where + " order by blobno";
}
std::string PiecesSql(const std::string& expr, const std::string& table, const std::string& where) {
    return "select " + expr + " from " + table + " where " + where + " order by blobno";
}

// Kept in lower case, because HasLossWord lowers only the message. StartTransaction uses them next
// to the driver's own test for a lost connection.
const char* const kLossWords[] = {"shared", "memory",  "pipe",          "catastrophic",
                                  "oracle", "connect", "communication", "link"};

bool HasLossWord(const std::string& message) {
    const std::string lowered = LowerCase(message);
    for (const char* w : kLossWords)
        if (lowered.find(w) != std::string::npos) return true;
    return false;
}

std::string EnvOr(const char* name, const std::string& fallback) {
    // A variable that is set but empty counts as set and replaces the fallback with empty text.
    const char* v = std::getenv(name);
    return v ? std::string(v) : fallback;
}

// Whole-number text of a double without fraction or separators.
std::string WholeText(double v) {
    return platform::WholeNumberText(v);
}

std::string LeftPad(const std::string& s, size_t n) {
    // Pads but never cuts: "57" at width 4 becomes "0057", while "12345" stays as it is.
    return s.size() >= n ? s : std::string(n - s.size(), '0') + s;
}

bool IsBlankChar(char c) {
    // The cast matters where char is signed: bytes of UTF-8 sequences would be negative and count
    // as blanks.
    return static_cast<unsigned char>(c) <= ' ';
}

size_t FirstBlank(const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i)
        if (IsBlankChar(s[i])) return i;
    return std::string::npos;
}

bool IsWholeNumber(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Splits "host:port" (or "host,port") of a registry server text.
void SplitHostPort(const std::string& text, std::string& host, int& port) {
    // "db1:1433" and "db1,1433" both give host "db1" and port 1433. Without a separator, or when
    // the text after the last one is not all digits, the whole text stays the host and the port is
    // 0, which MsSqlConnectionString takes as not given.
    host = Trim(text);
    port = 0;
    const size_t sep = host.find_last_of(":,");
    if (sep == std::string::npos) return;
    const std::string tail = host.substr(sep + 1);
    if (!IsWholeNumber(tail)) return;
    port = std::atoi(tail.c_str());
    host = host.substr(0, sep);
}

// A name of the search path: as written when it is an identifier, else as a quoted identifier.
std::string SearchPathName(const std::string& name) {
    // A name such as sales-eu becomes "sales-eu" in double quotes, and a quote inside the name is
    // doubled, so the name cannot end the identifier early.
    const std::string n = Trim(name);
    if (IsValidIdent(n)) return n;
    return "\"" + StringReplace(n, "\"", "\"\"", rfReplaceAll) + "\"";
}

std::string SearchPathList(const std::string& names) {
    std::string out;
    size_t start = 0;
    for (;;) {
        const size_t comma = names.find(',', start);
        const std::string item =
            names.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Empty items are dropped, so "a,,b" gives "a,b" and a text of blanks gives an empty list.
        if (!Trim(item).empty()) out += (out.empty() ? "" : ",") + SearchPathName(item);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// The length of the next piece of `value` from `offset`: 30000 bytes, or for text fewer so that a piece
// never ends inside a UTF-8 sequence.
size_t PieceLength(const std::string& value, size_t offset, bool text) {
    size_t n = std::min(kPieceSize, value.size() - offset);
    if (!text || offset + n >= value.size()) return n;
    size_t back = 0;
    // A continuation byte at the cut means that the cut falls inside a character, so it moves back
    // to that character's first byte, at most three steps. If a two-byte character starts at byte
    // 29999 of the piece, byte 30000 is its second half, back becomes 1 and the piece is 29999
    // bytes long.
    while (back < 3 && back < n && (static_cast<unsigned char>(value[offset + n - back]) & 0xC0) == 0x80)
        ++back;
    return back < n ? n - back : n;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Dialect, passwords and connection strings

TDbDialect DialectOf(const std::string& kind, const std::string& oraDateString) {
    // Collects the SQL fragments that differ between database kinds. ":value" in DbDateString is a
    // placeholder that DateText replaces with a formatted time. A kind that matches no branch gets
    // a fresh object, without the values set at the top.
    TDbDialect d;
    const std::string blanks(101, ' ');
    d.known = true;
    d.currencytable = "currency";
    d.SQLLower = "lower";
    d.forupdate = " for update ";
    if (kind == "access") {
        d.currencytable = "\"currency\"";
        d.SQLLower = "lcase";
        d.SqlNull = "nvl";
        d.dbdateformat = "dd/mm/yyyy";
        d.DbDateString = "format(':value', 'dd/mm/yyyy hh:nn:ss')";
        d.ServerDateQuery = "Select now() as sdt from dual";
    } else if (kind == "ms sql") {
        d.currencytable = "\"currency\"";
        // SQL Server locks rows through a table hint, which follows the table name, where the
        // other kinds put a clause at the end of the statement.
        d.forupdate = " with(holdlock,rowlock) ";
        d.SqlNull = "isnull";
        d.dbdateformat = "mm/dd/yyyy";
        d.DbDateString = "CONVERT(VARCHAR(23), ':value', 101)";
        d.nullcds = "select lval from dual with(nolock)";
        d.setsNullcds = true;
        d.ServerDateQuery = "SELECT GETDATE()as [sdt]";
    } else if (kind == "oracle") {
        d.SqlNull = "nvl";
        d.dbdateformat = "dd-mmm-yyyy";
        // A mask from the environment replaces the built-in one; the texts put in for ":value"
        // must then be in that mask's format.
        d.DbDateString = oraDateString.empty() ? "to_date(':value','dd/mm/yyyy hh24:mi:ss')"
                                               : "to_date(':value'," + QuotedStr(oraDateString) + ")";
        d.nullcds = "select lpad(' ', 250, ' ') LVAL from dual";
        d.setsNullcds = true;
        d.ServerDateQuery = "Select sysdate as sdt from dual";
    } else if (IsMySqlDialect(kind)) {
        d.SqlNull = "ifnull";
        d.dbdateformat = "YYYY-MM-DD";
        d.DbDateString = "date_format(':value', '%Y-%m-%d %T')";
        d.nullcds = "select '" + blanks + "' as lval from dual";
        d.setsNullcds = true;
        d.ServerDateQuery = "Select sysdate() as sdt ";
    } else if (kind == "postgre") {
        d.SqlNull = "coalesce";
        d.dbdateformat = "dd/mm/yyyy";
        d.DbDateString = "to_timestamp(':value','dd/mm/yyyy hh24:mi:ss')";
        d.nullcds = "select '" + blanks + "'::varchar(250) as lval";
        d.setsNullcds = true;
        d.ServerDateQuery = "Select now() as sdt ";
    } else {
        return TDbDialect{};
    }
    return d;
}

std::string Get_Password(const std::string& dtid, const std::string& mid) {
    std::string t;
    // Each group of four digits is one character code; a shorter rest at the end is ignored. The
    // code minus the key's character at the same place gives the character, and a short key is
    // filled up with '0'. With mid "0115" and key "1", 115 - 49 = 66, which is "B".
    for (size_t i = 0; i + 4 <= mid.size(); i += 4) t += static_cast<char>(StrToInt(mid.substr(i, 4)));
    std::string key = dtid;
    if (key.size() < t.size()) key.append(t.size() - key.size(), '0');
    std::string result;
    for (size_t j = 0; j < t.size(); ++j)
        result += static_cast<char>(static_cast<unsigned char>(t[j]) - static_cast<unsigned char>(key[j]));
    return result;
}

std::string ReadScrambledPassword(const std::string& scrambled) {
    std::string s = scrambled;
    // The text holds a four-digit count n, then n codes of four digits, then the key, then four
    // closing characters that are dropped. "0001" + "0115" + "1" + "9999" gives n = 1, the code
    // "0115" and the key "1". A rest shorter than four characters gives an empty key, which
    // Get_Password fills with '0'.
    const int n = StrToInt(Copy(s, 1, 4));
    Delete(s, 1, 4);
    const std::string codes = Copy(s, 1, 4 * n);
    Delete(s, 1, 4 * n);
    const std::string key = s.size() >= 4 ? s.substr(0, s.size() - 4) : std::string();
    return Get_Password(key, codes);
}

std::string OdbcQuoted(const std::string& value) {
    // In an ODBC connection string a value in braces may contain semicolons and equal signs; only
    // a closing brace needs doubling. The value a}b;c becomes {a}}b;c}.
    return "{" + StringReplace(value, "}", "}}", rfReplaceAll) + "}";
}

std::string MsSqlConnectionString(const std::string& driver, const std::string& server,
                                  const std::string& user, const std::string& password,
                                  const std::string& database) {
    std::string host;
    int port = 0;
    SplitHostPort(server, host, port);
    std::string cs = "Driver=" + OdbcQuoted(driver) + ";Server=" + OdbcQuoted(host) + ";";
    if (port > 0) cs += "Port=" + std::to_string(port) + ";";
    cs += "UID=" + OdbcQuoted(user) + ";PWD=" + OdbcQuoted(password) + ";Database=" + OdbcQuoted(database) +
          ";";
    return cs;
}

std::string OracleConnectionString(const std::string& driver, const std::string& dbq, const std::string& user,
                                   const std::string& password) {
    // The database text goes in whole, with any port it names, unlike the server text of SQL
    // Server, which is split into host and port.
    return "Driver=" + OdbcQuoted(driver) + ";DBQ=" + OdbcQuoted(dbq) + ";UID=" + OdbcQuoted(user) +
           ";PWD=" + OdbcQuoted(password) + ";";
}

std::string ConstraintNameOf(const std::string& kind, const std::string& ErrMsg) {
    auto after = [](const std::string& text, const std::string& word, size_t skip, bool& found) {
        // Answers the trimmed text behind the word after jumping over skip more characters. With
        // skip 2 these are the blank and the opening quote or bracket before the name. The found
        // flag is true even when nothing follows the word, which lets callers tell an empty name
        // from a missing word.
        const size_t p = text.find(word);
        found = p != std::string::npos;
        if (!found) return std::string();
        const size_t start = p + word.size() + skip;
        return start >= text.size() ? std::string() : Trim(text.substr(start));
    };
    auto fallback = [&](const std::string& text, const std::string& word, bool& found) {
        std::string rest = after(text, word, 1, found);
        if (!found) return std::string();
        rest = Trim(rest);
        if (!rest.empty()) rest.erase(0, 1);
        const size_t b = FirstBlank(rest);
        if (b != std::string::npos) return Trim(rest.substr(0, b));
        return Trim(rest.empty() ? rest : rest.substr(0, rest.size() - 1));
    };
    auto beforeBlankLessOne = [](const std::string& rest, bool& ok) {
        // Cuts at the first blank and drops one more character, the closing quote: uk_a" detail
        // gives uk_a. Without a blank ok is false, and the caller decides what to do with the
        // rest.
        const size_t b = FirstBlank(rest);
        ok = b != std::string::npos;
        if (!ok) return std::string();
        const std::string head = rest.substr(0, b);
        return Trim(head.empty() ? head : head.substr(0, head.size() - 1));
    };
    bool found = false, ok = false;
    if (kind == "oracle") {
        if (ErrMsg.find("ORA-") == std::string::npos) return {};
        std::string rest = after(ErrMsg, "constraint", 2, found);
        if (found) {
            const size_t v = rest.find("violated");
            if (v == std::string::npos) return {};
            std::string head = rest.substr(0, v);
            // In "ORA-00001: unique constraint (APP.UK_A) violated" the text before "violated" is
            // "APP.UK_A) ". Its last two characters, the bracket and the blank, go, and the part
            // after the dot, "UK_A", is the name.
            head = Trim(head.size() >= 2 ? head.substr(0, head.size() - 2) : std::string());
            const size_t dot = head.find('.');
            if (dot == std::string::npos) return {};
            return Trim(head.substr(dot + 1));
        }
        return fallback(ErrMsg, "index", found);
    }
    if (kind == "ms sql") {
        // "constraint 'UK_A'. Cannot insert" leaves "UK_A'. Cannot insert" after the jump. The
        // text up to the dot, less the closing quote, is "UK_A".
        std::string rest = after(ErrMsg, "constraint", 2, found);
        if (found) {
            const size_t dot = rest.find('.');
            if (dot == std::string::npos) return {};
            const std::string head = rest.substr(0, dot);
            return Trim(head.empty() ? head : head.substr(0, head.size() - 1));
        }
        return fallback(ErrMsg, "index", found);
    }
    if (IsMySqlDialect(kind)) {
        // Searched in capitals, as MySQL writes the word in its foreign key messages, where the
        // name stands between backquotes and a blank follows.
        std::string rest = after(ErrMsg, "CONSTRAINT", 2, found);
        if (found) return beforeBlankLessOne(rest, ok);
        return fallback(ErrMsg, "INDEX", found);
    }
    if (kind == "postgre") {
        // The whole message is lowered first, so the name comes out in lower case. That suits its
        // use in GetZantroMsg, which compares lower-case names.
        const std::string lowered = LowerCase(ErrMsg);
        std::string rest = after(lowered, "constraint", 2, found);
        if (found) {
            std::string name = beforeBlankLessOne(rest, ok);
            if (ok) return name;
            // No blank follows when the name ends the message, so the cut is made at the closing
            // quote instead.
            const size_t q = rest.find('"');
            return Trim(q == std::string::npos ? rest : rest.substr(0, q));
        }
        std::string name = fallback(lowered, "index", found);
        if (found) return name;
        // With neither word in the message the whole text is the answer, and GetZantroMsg then
        // looks for a row stored under that text.
        return ErrMsg;
    }
    return {};
}

// ---------------------------------------------------------------------------------------------------
// Construction, tracing

TDBManager::TDBManager(const std::string& registryFolder) {
    DefaultDbPassword = EnvOr("QO_DEFAULT_DB_PASSWORD", "zxq");
    OraDateString = EnvOr("QO_ORADATESTRING", "");
    MsSqlOdbcDriver = EnvOr("QO_MSSQL_ODBC_DRIVER", MsSqlOdbcDriver);
    OracleOdbcDriver = EnvOr("QO_ORACLE_ODBC_DRIVER", OracleOdbcDriver);
    Connect = std::make_unique<TPConnect>(registryFolder);
    // These callbacks hold the manager's address, and AddConnection copies the first two into each
    // new record. Set them before the first AddConnection, and let no record outlive the manager.
    Connect->ServerDateTime = [this] { return GetServerDateTime(); };
    Connect->ReConnectToDatabase = [this] { return ReConnectToDatabase(); };
    Connect->NewDriverConnection = [this](const std::string& driver, const std::string& kind) {
        // Pool is looked at on each call, so a pool assigned after construction serves the records
        // made from then on.
        return Pool ? Pool->NewConnection(driver, kind) : db::CreateConnection(driver, kind);
    };
    remoteOpen = true;
    gf = new TGeneralFunctions();
    owngf = true;
}

// Takes the session down in order of dependence: datasets first, as they were given the connection
// record and gf, then the records with their drivers, and gf last, because Trace writes through
// it. Failures are traced and do not leave the destructor.
TDBManager::~TDBManager() {
    Trace("Destroying Default xds in db manager ");
    auto release = [this](std::unique_ptr<TXDS>& dataset, const char* label, bool closeFirst) {
        try {
            if (dataset && closeFirst) dataset->close();
        } catch (const std::exception& e) {
            Trace(std::string(label) + e.what());
        }
        dataset.reset();
    };
    release(cinfo, "cinfo free error : ", true);
    release(wtemp, "wtemp free error : ", true);
    release(wdt, "wdt free error : ", false);
    release(cilock, "cilock free error : ", false);
    release(wcinfo, "wcinfo free error : ", false);
    constraintsProbe_.reset();
    Trace("Destroying connect object");
    try {
        while (Connect && !Connect->Connections.empty()) {
            pConnection first = Connect->Connections.front().get();
            // A copy, since the record that owns the name is destroyed before the loop round ends.
            const std::string name = first->ConnectionName;
            CloseConnection(first);
            Disconnect(name);
            // Each round has to remove a record or the loop would not end. A stored name that the
            // trimmed lookup cannot find is therefore erased by position.
            if (!Connect->GetConnectionRecord(name)) {
                Connect->Connections.erase(Connect->Connections.begin());
            } else {
                Connect->RemoveConnection(name);
            }
        }
    } catch (const std::exception& e) {
        Trace(std::string("Connect free error : ") + e.what());
    }
    // The pointer refers to a record inside Connect, so it is cleared before Connect goes.
    Connection = nullptr;
    Connect.reset();
    Trace("Destroyed connect object");
    blobfiles.Clear();
    Trace("Destroying GF");
    if (owngf) delete gf;
    gf = nullptr;
}

void TDBManager::setmygf(TGeneralFunctions* other) {
    // Handing in the object already in use changes nothing; without this test an owned object
    // would be deleted and then kept. Any other object stays the caller's property and has to
    // outlive the manager.
    if (other == gf) return;
    if (owngf) delete gf;
    gf = other;
    owngf = false;
}

void TDBManager::Trace(const std::string& s) const {
    // Each link is tested, so that tracing works, as a no-op, without a trace sink or settings
    // object.
    if (gf && gf->DoDebug && gf->DoDebug->Msg) gf->DoDebug->Msg(s);
}

void TDBManager::LogError(const std::string& routine, const std::string& msg) const {
    if (!gf || !gf->DoDebug) return;
    try {
        gf->DoDebug->Log(gf->Qop_logstr + "\\uDBManager\\" + routine + " - " + msg);
    } catch (const std::exception&) {
        // A log that cannot be written never hides the failure it reports.
    }
}

db::IDbConnection* TDBManager::Driver() const {
    // Null both without a current connection and for a record that has no driver object, so
    // callers test the result before use.
    return Connection ? Connection->DriverConnection() : nullptr;
}

std::unique_ptr<TXDS> TDBManager::NewXDS(const std::string& name) {
    return std::make_unique<TXDS>(name, Connection, gf);
}

std::string TDBManager::DateText(double dt) const {
    const std::string kind = Connection ? Connection->DbType : std::string();
    // Needs the date template that ConnectToDatabase puts into gf for the kind of database.
    return StringReplace(gf->DbDateString, ":value", gf->ConvertToDBDateTime(kind, dt), rfReplaceAll);
}

// ---------------------------------------------------------------------------------------------------
// Connecting

bool TDBManager::ConnectToDatabase(const std::string& ConnectionNameIn) {
    gf->dbtimetaken = 0;
    ErrorStr.clear();
    // Texts left from an earlier connect name a slot drawn in that session. Carried over, they
    // would make SequenceOpen or GetMySqlConnectNo run a statement this session has not sent.
    slotReadAhead_.clear();
    mySqlDrawAhead_.clear();
    bool result = false;
    // An empty or blank name is answered with false and no error text, unlike a failed connect,
    // which throws.
    if (ConnectionNameIn.empty()) return false;
    if (gf->exepath.empty()) gf->exepath = CurrentDir();
    const std::string name = Trim(ConnectionNameIn);
    if (name.empty()) return false;

    if (gf->RemoteLogin) {
        // A remote login opens no driver connection here. The record serves as a name, the dialect
        // texts follow the kind held in gf, and neither a slot nor the session defaults are
        // fetched.
        Connect->RemoteConnect(name);
        Connection = Connect->Connection;
        const std::string kind = gf->remotedbType;
        const std::string remoteBlank = "select '" + std::string(44, ' ') + "ListVal' LVal from dual";
        if (kind == "access") {
            gf->SQLLower = "lcase", gf->forupdate = " for update ", gf->SqlNull = "nvl";
        } else if (kind == "ms sql") {
            gf->SQLLower = "lower", gf->forupdate = " with(holdlock,rowlock) ", gf->SqlNull = "isnull";
            gf->nullcds = "select lval from dual with(nolock)";
        } else if (kind == "oracle") {
            gf->SQLLower = "lower", gf->forupdate = " for update ", gf->SqlNull = "nvl";
            gf->nullcds = "select lpad(' ', 250, ' ') LVAL from dual";
        } else if (kind == "postgre") {
            gf->SQLLower = "lower", gf->forupdate = " for update ", gf->SqlNull = "coalesce";
            gf->nullcds = remoteBlank;
        } else if (IsMySqlDialect(kind)) {
            gf->SQLLower = "lower", gf->forupdate = " for update", gf->SqlNull = "nvl";
            gf->nullcds = remoteBlank;
        }
        return true;
    }

    Trace("creating connection starts...");
    // A supplied document takes the place of the registry file, since the registry prefers conXML
    // when it is not empty.
    if (!conXML.IsEmpty()) Connect->conXML = conXML;
    Connect->AddConnection(name);
    Connection = Connect->Connection;
    for (int failures = 0; !Connection;) {
        try {
            Connect->AddConnection(name);
            Connection = Connect->Connection;
        } catch (const std::exception&) {
            Trace("error in getting connection...");
        }
        if (Connection) break;
        if (++failures >= 20) throw Exception("Error in getting connection. Please try later...");
    }
    if (Connection->DbType == "mssql") Connection->DbType = "ms sql";
    // This keeps the kind as registered. MariaDbConnect later changes the record's kind to
    // "mysql", and from then on gf->dbase is what tells the two servers apart.
    gf->dbase = Connection->DbType;
    gf->schemaname = Connection->ProjectName;
    Trace("creating connection end...");
    Trace("creating date xds...");
    // This dataset only ever asks for the server's time. Its command is set below from the
    // dialect, and GetServerDateTime opens it each time it needs a fresh value.
    wdt = NewXDS("wdt");
    wdt->setbuffered(true);
    Trace("creating date xds end...");

    const std::string kind = Connection->DbType;
    const TDbDialect d = DialectOf(kind, OraDateString);
    if (d.known) {
        if (kind == "ms sql") Trace("Setting db vars...");
        gf->currencytable = d.currencytable;
        gf->SQLLower = d.SQLLower;
        gf->forupdate = d.forupdate;
        gf->SqlNull = d.SqlNull;
        gf->dbdateformat = d.dbdateformat;
        gf->DbDateString = d.DbDateString;
        if (d.setsNullcds) gf->nullcds = d.nullcds;
        if (kind == "ms sql") Trace("Setting db vars ends...");
        wdt->CDS->SetCommandText(d.ServerDateQuery);
        if (kind == "access")
            AccessConnect();
        else if (kind == "ms sql")
            MsSqlConnect();
        else if (kind == "oracle")
            OracleConnect();
        else if (kind == "mysql")
            MySqlConnect();
        else if (kind == "mariadb")
            MariaDbConnect();
        else if (kind == "postgre")
            PostGreConnect();
        // The table name setting is read before anything is sent ahead, because it decides whether
        // statement texts are lowered and SendMariaDbConnectAhead sends nothing if they are.
        if (ErrorStr.empty() && IsMySqlDialect(kind)) SetLowerCaseTableNameValue();
        if (ErrorStr.empty() && kind == "mariadb") SendMariaDbConnectAhead();
    }
    Trace("db user : " + LoginUser);
    // The time is read first and the slot opened after it. AddConnectReads sends its statements in
    // this same order, so the two places have to change together.
    if (ErrorStr.empty() && GetServerDT) ServerDateTime = GetServerDateTime();
    if (ErrorStr.empty() && remoteOpen) result = OpenConnection();
    // OracleConnect and the slot methods report through ErrorStr instead of throwing; here their
    // text becomes the exception the caller sees.
    if (!ErrorStr.empty()) throw Exception(ErrorStr);
    if (SetDefaultValues) {
        SetDefaults();
    } else if (gf->IsService && gf->dbmflag != "qopman") {
        // A service call that leaves the defaults out (a pick list's search) is held to the deployment's
        // field cipher key all the same: every call of a project is refused under another key.
        RequireDeploymentFieldCipherKey();
    }
    return result;
}

void TDBManager::SetLowerCaseTableNameValue() {
    try {
        // The value "0" means that the server compares table names with their case. The flag then
        // makes the piece methods lower the table names they are given. A failed read is logged
        // and leaves the flag as it was.
        gf->lowercase_tablenames =
            ServerConstant("select @@global.lower_case_table_names as lowercasetablename",
                           "lowercasetablename") == "0";
    } catch (const std::exception& e) {
        LogError("SetLowerCaseTableNameValue", e.what());
    }
}

std::string TDBManager::ServerConstant(const std::string& sql, const std::string& column) {
    if (db::IDbConnection* conn = Driver()) {
        try {
            // The driver's own query for constants is tried first. The plain dataset read below
            // serves when there is no driver, the column or row is missing, or the connection was
            // lost; any other driver error goes to the caller.
            const std::unique_ptr<db::IDbResult> r = conn->QueryConstant(sql);
            const int at = r->FindColumn(column);
            if (at >= 0 && r->RowCount() > 0) return std::string(r->Value(0, at));
        } catch (const db::DbError& e) {
            if (!e.ConnectionLost()) throw;
        }
    }
    auto x = NewXDS("constant");
    x->SetSqlText(sql);
    x->open();
    const std::string value = x->fieldbyname(column).AsString();
    x->close();
    return value;
}

void TDBManager::Disconnect(const std::string& ConnectionNameIn) {
    try {
        const std::string name = Trim(ConnectionNameIn);
        pConnection c = Connect ? Connect->GetConnectionRecord(name) : nullptr;
        if (!c) return;
        // The named record becomes the current one, and stays so after the call.
        Connection = c;
        Trace("Disconnecting from db " + name);
        if (c->Driver == "dbx") {
            if (c->dbx && c->dbx->Connected()) {
                Trace("Keep Connection setting false");
                Trace("Disconnecting...");
                c->dbx->Disconnect();
                Trace("Disconnected...");
            } else {
                Trace("Not connected...");
            }
            // The driver object is destroyed, not only closed. AddConnection makes none for a name
            // it already knows, so the record has to be removed before that name can be connected
            // again.
            c->dbx.reset();
        } else if (c->Driver == "ado") {
            Trace("Disconnecting...");
            if (c->ado && c->ado->Connected()) c->ado->Disconnect();
            c->ado.reset();
            Trace("Disconnected...");
        }
        Trace("Successfully disconnected from db " + name);
    } catch (const std::exception& e) {
        Trace(std::string("Disconnect error : ") + e.what());
    }
}

// ---------------------------------------------------------------------------------------------------
// Passwords and driver connects

std::string TDBManager::PasswordFileText(const std::string& user, bool& exists) const {
    exists = false;
    std::string path;
    try {
        path = ConfinedPath(gf->exepath, user + ".pwd");
    } catch (const std::exception&) {
        return {};  // a user text that would leave the program folder names no password file
    }
    if (!FileExists(path)) return {};
    // Separates an empty password file from a missing one: ResolvePassword gives up the default
    // password when the file is there, even if it holds nothing.
    exists = true;
    const std::string text = ReadFileBytes(path);
    size_t b = 0, e = text.size();
    while (b < e && IsBlankChar(text[b])) ++b;
    while (e > b && IsBlankChar(text[e - 1])) --e;
    return text.substr(b, e - b);
}

// Sets LoginPassword from the registry text, the user's password file or the default. Which source
// wins depends on the kind of database and on whether this is a service. It needs LoginUser as
// registered, so the connect methods call it before they cut the user text at a backslash.
void TDBManager::ResolvePassword() {
    // A MariaDB connection carries the kind "mysql" once connected; its reconnects keep MariaDB's rules.
    const std::string kind =
        Connection->DbType == "mysql" && gf->dbase == "mariadb" ? std::string("mariadb") : Connection->DbType;
    const std::string& pword = Connection->PWord;
    if (gf->dbmflag == "qopman") {
        LoginPassword = pword;
        return;
    }
    // For these kinds the user text may read user\database, while the file is named after the user
    // alone. Without a backslash find gives npos, and substr then returns the whole text.
    const bool cutUser = !gf->IsService && (IsMySqlDialect(kind) || kind == "postgre");
    const std::string fileUser = cutUser ? LoginUser.substr(0, LoginUser.find('\\')) : LoginUser;
    bool exists = false;
    if (kind == "postgre") {
        LoginPassword = DefaultDbPassword;
        std::string scrambled;
        // On PostgreSQL a registry text of digits wins over the file. Any other registry text is
        // passed over, and the file is read instead.
        if (!pword.empty() && gf->Isnumeral(pword)) {
            scrambled = pword;
        } else {
            scrambled = PasswordFileText(fileUser, exists);
            if (exists) LoginPassword.clear();
        }
        if (!scrambled.empty()) LoginPassword = ReadScrambledPassword(scrambled);
        return;
    }
    if (gf->IsService) {
        LoginPassword.clear();
        dbpwd = pword;
        // For MariaDB a service reads the file only under ConnectRestDll, and then in place of the
        // registry text. For the other kinds the file is a fallback for an empty registry text.
        if (kind == "mariadb") {
            if (gf->ConnectRestDll) dbpwd = PasswordFileText(fileUser, exists);
        } else if (dbpwd.empty()) {
            dbpwd = PasswordFileText(fileUser, exists);
        }
        LoginPassword = dbpwd.empty() ? DefaultDbPassword : ReadScrambledPassword(dbpwd);
        return;
    }
    // Outside a service the order is turned round: a password file wins over the registry, and the
    // registry counts only if its text is numeric. With neither, the default stays.
    LoginPassword = DefaultDbPassword;
    std::string scrambled = PasswordFileText(fileUser, exists);
    if (exists) {
        LoginPassword.clear();
    } else if (!pword.empty() && gf->Isnumeral(pword)) {
        scrambled = pword;
    }
    if (!scrambled.empty()) LoginPassword = ReadScrambledPassword(scrambled);
}

void TDBManager::DriverConnect(db::ConnectParams params) {
    sentSearchPath_.clear();  // a new session has none of the settings of the last one
    db::IDbConnection* conn = Driver();
    if (!conn) {
        // The registry's text tells why the record has no driver object, such as "Improper
        // Driver"; the general sentence stands in when it gave none.
        throw EDatabaseError(Connect->ErrorStr.empty()
                                 ? "No driver for the database kind '" + Connection->DbType + "'"
                                 : Connect->ErrorStr);
    }
    if (conn->Connected()) conn->Disconnect();
    conn->Connect(params);
    // Kept only after a successful connect, so that OpenSideConnection repeats settings that have
    // worked.
    Connection->ConnectedWith = std::move(params);
}

std::unique_ptr<db::IDbConnection> TDBManager::OpenSideConnection() {
    if (!Connection || !Driver()) throw EDatabaseError("Database connection not established.");
    // A second, independent connection with the settings of the session's own one. The caller owns
    // it, and it comes without the search path that ApplySessionSettings gives the session.
    auto side = db::CreateConnection(Connection->Driver, Connection->DbType);
    side->Connect(Connection->ConnectedWith);
    return side;
}

// Unlike the other connect methods this one does not throw; every failure ends as text in
// ErrorStr. Callers must look there, and ReConnectToDatabase clears it first so that an old text
// is not taken for a new failure.
void TDBManager::OracleConnect() {
    Trace("OracleConnect starts...");
    try {
        if (Connection->ProjectName.empty()) throw Exception(ErrorStr = "Improper Project Name");
        if (Connection->DbName.empty()) throw Exception(ErrorStr = "Improper Database Name");
        LoginUser = Connection->ProjectName;
        LoginDatabase = Connection->DbName;
        ResolvePassword();
        Connection->DbPwd = LoginPassword;
        Trace("Dbx name = " + Connection->ConnectionName);
        db::ConnectParams p;
        p.kind = "oracle";
        p.user = LoginUser;
        p.password = LoginPassword;
        p.odbcConnectionString =
            OracleConnectionString(OracleOdbcDriver, LoginDatabase, LoginUser, LoginPassword);
        Trace("Database  = " + LoginDatabase);
        Trace("User_Name  = " + LoginUser);
        const auto start = std::chrono::steady_clock::now();
        try {
            DriverConnect(p);
        } catch (const db::DbError& e) {
            Trace(std::string("Error in Oracle connection  : ") + e.what());
            LogError("OracleConnect", e.what());
            ErrorCode = std::to_string(e.Code());
            ErrorStr = Trim(e.what());
            // The driver's code and text are compared whole to swap known failures for plainer
            // messages. A text that differs in any character is passed on as it came.
            if (ErrorCode == "-1" && ErrorStr == "DBX Error:  Error Code:  -1")
                throw Exception("OCI.dll not compatible with your oracle client");
            if (ErrorCode == "22") throw Exception("OCI.dll library may be missing from the system path");
            if (ErrorCode == "-1" &&
                ErrorStr == "ORA-12154: TNS:could not resolve the connect identifier specified")
                throw Exception("Invalid Host String");
            if (ErrorCode == "-1" && ErrorStr == "ORA-01017: invalid username/password; logon denied")
                throw Exception("Invalid username/password");
            throw Exception(ErrorStr);
        }
        const int ms = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count());
        // The connect time is kept on its own and also added to the session's total, which
        // ConnectToDatabase sets to zero.
        gf->dbconnectiontime = ms;
        gf->dbtimetaken += ms;
    } catch (const std::exception& e) {
        ErrorStr = e.what();
        LogError("OracleConnect", ErrorStr);
        Trace("Error in OracleConnect. Error: " + ErrorStr);
    }
}

void TDBManager::MySqlConnect() {
    if (Connection->ProjectName.empty()) throw Exception(ErrorStr = "Improper Project Name");
    if (Connection->DbName.empty()) throw Exception(ErrorStr = "Improper Database Name");
    LoginUser = Connection->ProjectName;
    LoginDatabase = Connection->DbName;
    // Runs while LoginUser still holds the full user text; the cut at the backslash comes further
    // down.
    ResolvePassword();
    const size_t bs = Connection->ConnectionName.find('\\');
    // The record answers to the shortened name from here on. "shop\main" becomes "shop", and
    // lookups by the long name no longer find it.
    if (bs != std::string::npos) Connection->ConnectionName.erase(bs);
    db::ConnectParams p;
    p.kind = Connection->DbType == "mariadb" ? "mariadb" : "mysql";
    SplitHostPort(LoginDatabase, p.host, p.port);
    if (gf->dbmflag == "qopman") {
        p.user = LoginUser;
    } else {
        // "shop\sales" logs in as shop and opens the database sales. A text without a backslash
        // names both the user and the database. Under "qopman", above, no database is chosen and
        // the user text is left whole.
        const size_t ub = LoginUser.find('\\');
        if (ub != std::string::npos) {
            p.database = LoginUser.substr(ub + 1);
            LoginUser.erase(ub);
            p.user = LoginUser;
        } else {
            p.user = p.database = LoginUser;
        }
    }
    p.password = LoginPassword;
    DriverConnect(p);
}

void TDBManager::MariaDbConnect() {
    try {
        MySqlConnect();
        // From here the record follows the MySQL rules. The registered kind survives in gf->dbase,
        // which ResolvePassword and the slot draw consult.
        Connection->DbType = "mysql";
    } catch (const std::exception& e) {
        // These two messages come from the checks at the top of MySqlConnect and already say what
        // is missing, so they pass through unchanged.
        if (ErrorStr == "Improper Project Name" || ErrorStr == "Improper Database Name") throw;
        LogError("MariaDbConnect", e.what());
        // The driver's text rides along for the host's log; the caller's message is the plain one.
        std::throw_with_nested(
            Exception("Not able to connect specified MariaDB. Please check the connection properties and try "
                      "again..."));
    }
}

void TDBManager::PostGreConnect() {
    Trace("PostGreConnect starts...");
    if (Connection->ProjectName.empty()) throw Exception(ErrorStr = "Improper Project Name");
    if (Connection->DbName.empty()) throw Exception(ErrorStr = "Improper Database Name");
    LoginUser = Connection->ProjectName;
    LoginDatabase = Connection->DbName;
    ResolvePassword();
    const size_t bs = Connection->ConnectionName.find('\\');
    if (bs != std::string::npos) Connection->ConnectionName.erase(bs);
    // The user text may have up to three parts. "app\main\sales" gives user app, database main and
    // schema sales; "app\main" leaves the schema empty. A text without a backslash takes the fixed
    // database name below, unless it is "postgres", which is then both user and database.
    pg_DbName = LoginUser;
    pg_SchemaName.clear();
    const size_t ub = LoginUser.find('\\');
    if (ub != std::string::npos) {
        pg_DbName = LoginUser.substr(ub + 1);
        LoginUser.erase(ub);
        const size_t sb = pg_DbName.find('\\');
        if (sb != std::string::npos) {
            pg_SchemaName = pg_DbName.substr(sb + 1);
            pg_DbName.erase(sb);
        }
    } else if (pg_DbName != "postgres") {
        pg_DbName = "rovaradu";
    }
    db::ConnectParams p;
    p.kind = "postgre";
    SplitHostPort(LoginDatabase, p.host, p.port);
    p.user = LoginUser;
    p.password = LoginPassword;
    p.database = pg_DbName;
    try {
        DriverConnect(p);
    } catch (const std::exception& e) {
        Trace(std::string("Error in PostGreConnect. Error: ") + e.what());
        throw;
    }
    // Names without a schema resolve through the search path, so it is set before anything else
    // runs. Passing true lets the first reads of the session travel with it.
    ApplySessionSettings(true);
    Trace("PostGreConnect ends...");
}

void TDBManager::MsSqlConnect() {
    Trace("MsSqlConnect Starts.. ");
    std::string pending;
    try {
        LoginUser = Connection->ProjectName;
        LoginDatabase = Connection->DbName;
        LoginPassword = Connection->PWord;
        if (Connection->ProjectName.empty()) {
            ErrorStr = "Improper Project Name";
            Trace("MsSqlConnect error : " + ErrorStr);
            throw Exception(ErrorStr);
        }
        if (MsWinAuth)
            throw Exception(
                "Windows authentication to MS SQL Server is not available on this system; "
                "connect with a database login");
        Connection->dbtimeout = 30;
        // The database carries the name of the login user. Under "qopman" the server's master
        // database is opened instead, with the password exactly as the registry holds it.
        std::string catalog = LoginUser;
        if (gf->dbmflag == "qopman") {
            catalog = "master";
        } else {
            ResolvePassword();
        }
        db::ConnectParams p;
        p.kind = "ms sql";
        p.user = LoginUser;
        p.password = LoginPassword;
        p.database = catalog;
        p.decimalsAsFloat = true;
        p.odbcConnectionString =
            MsSqlConnectionString(MsSqlOdbcDriver, LoginDatabase, LoginUser, LoginPassword, catalog);
        const auto start = std::chrono::steady_clock::now();
        Trace("MsSqlConnect connection starts...");
        DriverConnect(p);
        Trace("MsSqlConnect connection end...");
        gf->dbtimetaken += static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count());
    } catch (const std::exception& e) {
        // The text is held back so that the code after the block can add a driver hint before
        // throwing. Whatever was caught therefore leaves as a plain Exception.
        pending = e.what();
    }
    if (pending.empty()) return;
    Trace("Error in Ms Sql connection  : " + pending);
    // The hint is added only when the message speaks of a provider, that is, when the client
    // driver and not the login is the likely cause. The registered version selects its wording.
    if (!MsWinAuth && LowerCase(pending).find("provider") != std::string::npos) {
        if (Connection->MsDBverno == "2008")
            pending += " - SQL Server Native Client 10.0 needs to be installed in this system";
        else if (Connection->MsDBverno == "2012")
            pending += " - SQL Server Native Client 11.0 needs to be installed in this system";
        else
            pending += " - ODBC Driver for SQL Server needs to bo installed in this system";
    }
    Trace("Error in Ms Sql connection  : " + pending);
    throw Exception(pending);
}

void TDBManager::AccessConnect() {
    if (Connection->ProjectName.empty()) throw Exception(ErrorStr = "Improper Project Name");
    db::ConnectParams p;
    p.kind = "access";
    p.decimalsAsFloat = true;
    // The data source is found by its DSN alone. The project name is checked above but does not
    // enter the connection string.
    p.odbcConnectionString = "DSN=" + OdbcQuoted(AccessDsn) + ";";
    DriverConnect(p);
}

std::string TDBManager::SearchPathStatement() const {
    // The schema takes the middle place when there is one, else the database name. User app and
    // database main give "SET SEARCH_PATH TO app,main,public". GetPgaConnectNo compares this text
    // with the one sent last, so equal logins must give equal texts.
    std::string middle;
    if (!pg_SchemaName.empty())
        middle = "," + SearchPathName(pg_SchemaName);
    else if (!pg_DbName.empty())
        middle = "," + SearchPathName(pg_DbName);
    return "SET SEARCH_PATH TO " + SearchPathName(LoginUser) + middle + ",public";
}

// Session settings that every (re)opened driver connection needs before it runs the session's statements.
void TDBManager::ApplySessionSettings(bool connecting) {
    db::IDbConnection* conn = Driver();
    if (!conn || !Connection) return;
    if (Connection->DbType == "postgre") {
        std::string sql = SearchPathStatement();
        // Names configured for the application go between the session's own and public: with "a,b"
        // the path becomes app,main,a,b,public.
        if (!gf->postgre_search_path.empty()) {
            const std::string tail = SearchPathList(gf->postgre_search_path);
            sql = "SET SEARCH_PATH TO " + SearchPathName(LoginUser) +
                  (!pg_SchemaName.empty() ? "," + SearchPathName(pg_SchemaName)
                   : !pg_DbName.empty()   ? "," + SearchPathName(pg_DbName)
                                          : std::string()) +
                  (tail.empty() ? std::string() : "," + tail) + ",public";
        }
        // Forgotten before the statement runs, so that a failure leaves no claim about a path the
        // server does not have.
        sentSearchPath_.clear();
        // Once the statement has been sent ahead, Execute has to run the same text to collect its
        // answer; otherwise it runs directly.
        if (connecting && SendConnectAhead(*conn, sql))
            conn->Execute(sql, {});  // takes the answer sent ahead
        else
            conn->ExecuteDirect(sql);
        sentSearchPath_ = sql;
        // The text counts only together with the connection it was set on. GetPgaConnectNo
        // compares both.
        searchPathSession_ = conn;
    }
}

bool TDBManager::SendConnectAhead(db::IDbConnection& conn, const std::string& searchPath) {
    // The search path goes as a statement with parameters: a name with a colon would read as one.
    if (searchPath.find(':') != std::string::npos) return false;
    std::vector<db::IDbConnection::AheadStatement> ahead{{searchPath, {}}};
    // The draw goes with it where GetPgaConnectNo sends no search path of its own (it is this one).
    AddConnectReads(ahead, searchPath == SearchPathStatement() ? kPgConnectNoSql : "", kPgSlotOfDrawSql);
    // The search path alone gains nothing from being sent ahead. False makes the caller run it
    // directly.
    if (ahead.size() < 2) return false;
    conn.SendAhead(ahead);
    return true;
}

void TDBManager::SendMariaDbConnectAhead() {
    db::IDbConnection* conn = Driver();
    // Texts whose table names the datasets lower-case would not be the texts they run.
    if (!conn || gf->lowercase_tablenames || conn->InTransaction()) return;
    std::string draw;
    const char* slot = nullptr;
    // DrawsSlot is asked before anything is sent, so that a session that will not open a slot does
    // not use up a number.
    if (DrawsSlot()) {
        // The server's version is asked now, not between the statements sent and their answers.
        const bool sequence = MariadbVersionAtLeast(10, 3);
        draw = MySqlConnectNoSql(sequence);
        if (sequence) slot = kMariaDbSlotOfDrawSql;  // lastval() names the draw of a sequence only
    }
    std::vector<db::IDbConnection::AheadStatement> ahead;
    AddConnectReads(ahead, draw, slot);
    if (ahead.size() < 2) {
        slotReadAhead_.clear();
        return;
    }
    // GetMySqlConnectNo takes this text as it is. Building it anew would ask for the version
    // again, between the statements sent and their answers.
    mySqlDrawAhead_ = draw;
    conn->SendAhead(ahead);
}

void TDBManager::AddConnectReads(std::vector<db::IDbConnection::AheadStatement>& ahead,
                                 const std::string& draw, const char* slotOfDraw) {
    // What ConnectToDatabase runs next, in its order: GetServerDateTime's read, then the draw of the
    // connection number and SequenceOpen's read of the drawn slot's row. The texts as their datasets
    // hand them to the driver: a line, ended by CRLF. Where they differ the answers are not taken and
    // the statements run again (the pool's tests see a number drawn twice).
    const auto asRun = [](const std::string& line) { return line + "\r\n"; };
    // The same condition under which ConnectToDatabase really asks the server: a service that
    // already has its time answers from memory. Sending the read then would leave an answer nobody
    // takes.
    if (GetServerDT && !(ServerDateTime != 0 && gf->IsService) && wdt && !gf->lowercase_tablenames)
        ahead.push_back({asRun(wdt->CDS->CommandText()), {}, db::IDbConnection::Run::Query, true});
    slotReadAhead_.clear();
    if (draw.empty() || !DrawsSlot()) return;
    // PostgreSQL's draw advances a sequence, which no rollback takes back: it needs no block of its own
    // either (elsewhere the draw may be a function that writes).
    ahead.push_back({asRun(draw), {}, db::IDbConnection::Run::Query, draw == kPgConnectNoSql});
    if (!slotOfDraw) return;
    // Remembered for SequenceOpen, which must run the same text to receive the answer.
    slotReadAhead_ = slotOfDraw;
    ahead.push_back({asRun(slotReadAhead_), {}, db::IDbConnection::Run::Query, true});
}

void TDBManager::SendSessionOpenAhead(TXDS& insert) {
    db::IDbConnection* conn = Driver();
    // On MariaDB as SetDefaults reads there (SendDefaultsAhead).
    const bool maria = IsMySqlDialect(Connection->DbType) && gf->dbase == "mariadb";
    if (!conn || (Connection->DbType != "postgre" && !maria)) return;
    // The insert of the new slot goes first, with its parameters already bound by SequenceOpen.
    // When it cannot be put as a statement to send ahead, nothing is sent and each statement runs
    // in its turn.
    std::optional<db::IDbConnection::AheadStatement> first = TXDS::StatementAhead({&insert, true});
    if (!first) return;
    std::vector<db::IDbConnection::AheadStatement> ahead{std::move(*first)};
    // What ConnectToDatabase runs after the insert, in its order: SetDefaults' reads (JoinRows' piece
    // numbers and pieces of the application's properties, then the constraints probe) unless it sets the
    // search path first, then the caller's. A read left unasked (no pieces, or many) drops those after it:
    // they run again when asked.
    if (SetDefaultValues && gf->dbmflag != "qopman") {
        if (!PropsSearchPath().empty()) return;  // sent alone: the reads after it wait for the new path
        const std::string table = PiecesTable("qoprops");
        const std::string where = gf->SQLLower + "(name)=" + QuotedStr(kAppPropsName);
        // As JoinRows runs them: on MariaDB through Query, their answers sent ahead (SendDefaultsAhead).
        const bool pg = !maria;
        ahead.push_back({PieceNumbersSql(table, where),
                         {},
                         pg ? db::IDbConnection::Run::Direct : db::IDbConnection::Run::Query,
                         pg,
                         true});
        ahead.push_back({PiecesSql(PiecesColumn("props", true), table, where),
                         {},
                         pg ? db::IDbConnection::Run::BinaryDirect : db::IDbConnection::Run::Query,
                         pg,
                         true});
        // Kept as a member, because SetDefaults takes over this dataset and runs the probe on it.
        constraintsProbe_ = NewXDS("control");
        constraintsProbe_->setdefinitionread(true);
        constraintsProbe_->SetSqlText(kConstraintsProbeSql);
        std::optional<db::IDbConnection::AheadStatement> probe =
            TXDS::StatementAhead({constraintsProbe_.get(), false});
        // The caller's reads come after the probe. If the probe cannot be sent, sending them would
        // break the order, so only the reads collected so far go out.
        if (!probe) {
            conn->SendAhead(ahead);
            return;
        }
        ahead.push_back(std::move(*probe));
    }
    if (OnSessionReadsAhead)
        for (db::IDbConnection::AheadStatement& st : OnSessionReadsAhead()) ahead.push_back(std::move(st));
    conn->SendAhead(ahead);
}

// ---------------------------------------------------------------------------------------------------
// Connection slots

bool TDBManager::DrawsSlot() const {
    // Joins the remoteOpen test of ConnectToDatabase and the dbmflag test of OpenConnection.
    // Should it drift from them, a number would be drawn ahead that no slot uses.
    return remoteOpen && gf->dbmflag != "qopman" && gf->dbmflag != "qopmandrop";
}

bool TDBManager::OpenConnection() {
    // No slot is opened for these two modes. ErrorStr stays empty, so ConnectToDatabase answers
    // false but does not throw.
    if (gf->dbmflag == "qopman" || gf->dbmflag == "qopmandrop") return false;
    const std::string kind = LowerCase(Connection->DbType);
    bool ok = false;
    if (kind == "oracle")
        ok = OracleOpenConnection();
    else if (kind == "ms sql")
        ok = MsSqlOpenConnection();
    else if (IsMySqlDialect(kind))
        ok = MySqlOpenConnection();
    else if (kind == "postgre")
        ok = PostGreOpenConnection();
    else if (kind == "access")
        ok = AccessOpenConnection();
    if (ok) gf->SesCount = Connection->ConnectNo;
    return ok;
}

bool TDBManager::SequenceOpen(const char* routine, const std::function<int32_t()>& nextNo,
                              const std::string& counterSql, const std::string& insertTail,
                              double counterLimit, double drawLimit) {
    // Draws slot numbers until one has room left in its counter. A number without a row gets one
    // that starts at 0; a number with a row goes on from its lastnumber; a slot at counterLimit is
    // passed over for the next draw. The winning number and counter go into the current record,
    // where Gen_id uses them.
    wcinfo = NewXDS("q1");
    wtemp = NewXDS("q2");
    cinfo = NewXDS("q3");
    int32_t number = -1;
    double counter = 0;
    int draws = 1;
    // The connect sent the first draw's read of its slot's row with the draw (AddConnectReads): that read
    // names the number the session has just drawn, and takes the answer sent ahead.
    std::string slotOfDraw = std::exchange(slotReadAhead_, std::string());
    try {
        for (;;) {
            number = nextNo();
            // The draw methods log their own failure and answer -1, which ends the search without
            // a slot.
            if (number == -1) break;
            cinfo->close();
            if (!slotOfDraw.empty()) {
                // Good for the first draw only: the text names the number drawn last in this
                // session and its answer is already under way. The exchange empties it, so later
                // draws use the parameterised read.
                cinfo->SetSqlText(std::exchange(slotOfDraw, std::string()));
            } else {
                cinfo->SetSqlText(counterSql);
                cinfo->parambyname("cno").SetAsString(std::to_string(number));
            }
            cinfo->open();
            if (cinfo->isempty()) {
                // The number as a parameter: one text for every slot, planned once per connection.
                wcinfo->SetSqlText(
                    "insert into connectinfo (connectno, lastnumber, lastupdated ) values (:cno" +
                    insertTail);
                wcinfo->parambyname("cno").SetAsString(std::to_string(number));
                // The insert is complete at this point, so it can go out together with the reads
                // that follow the connect.
                SendSessionOpenAhead(*wcinfo);
                wcinfo->execsql();
                counter = 0;
            } else {
                counter = cinfo->fieldbyname("lastnumber").AsFloat();
            }
            if (counter < counterLimit) break;
            // With a limit of 9999 the search ends at the 10000th full slot. The number is still
            // valid then, so the result below is true; it is the text in ErrorStr that makes
            // ConnectToDatabase fail.
            if (draws > drawLimit) {
                ErrorStr = "All connections are exhausted.";
                break;
            }
            ++draws;
        }
    } catch (const std::exception& e) {
        LogError(routine, e.what());
    }
    bool result = false;
    if (number >= 0) {
        Connection->LastNo = counter;
        Connection->ConnectNo = number;
        gf->SesCount = number;
        result = true;
    } else {
        ErrorStr = "Error in getting connection.";
    }
    try {
        cinfo->close();
    } catch (const std::exception&) {
    }
    // Only the writing dataset is dropped. wtemp stays, as SaveToConnectInfo uses it for later
    // counter updates.
    wcinfo.reset();
    return result;
}

bool TDBManager::OracleOpenConnection() {
    // The last text completes the insert begun in SequenceOpen: here it reads "values
    // (:cno,0,sysdate)". The variants for the other servers differ in their clock function and in
    // how a number is drawn.
    return SequenceOpen(
        "OracleOpenConnection", [this] { return GetOraConnectNo(); },
        "SELECT lastnumber FROM CONNECTINFO WHERE CONNECTNO = :cno", ",0,sysdate)", gf->MaxLastNo,
        gf->MaxConnectNo);
}

bool TDBManager::MsSqlOpenConnection() {
    return SequenceOpen(
        "MsSqlOpenConnection", [this] { return GetMsSqlConnectNo(); },
        "SELECT lastnumber FROM CONNECTINFO WHERE CONNECTNO = :cno", ",0,getdate())", gf->MaxLastNo,
        gf->MaxConnectNo);
}

bool TDBManager::MySqlOpenConnection() {
    // The limits are fixed here and for PostgreSQL, while Oracle and SQL Server take theirs from
    // gf.
    return SequenceOpen(
        "MySqlOpenConnection", [this] { return GetMySqlConnectNo(); },
        "SELECT lastnumber FROM CONNECTINFO WHERE CONNECTNO = :cno", ",0,sysdate())", 999999999, 9999);
}

bool TDBManager::PostGreOpenConnection() {
    return SequenceOpen(
        "PostGreOpenConnection", [this] { return GetPgaConnectNo(); },
        "SELECT lastnumber FROM CONNECTINFO WHERE CONNECTNO = :cno", ",0,now())", 999999999, 9999);
}

namespace {

int32_t FirstColumnInt(TXDS& q) {
    q.open();
    // The servers name the column of a drawn value differently, so it is taken by position. An
    // empty result throws, and the draw methods turn that into -1.
    const std::vector<std::string> names = q.Fields();
    if (names.empty() || q.isempty()) throw EDatabaseError("The counter gave no value");
    const int32_t v = static_cast<int32_t>(q.fieldbyname(names.front()).AsFloat());
    q.close();
    return v;
}

}  // namespace

int32_t TDBManager::GetOraConnectNo() {
    try {
        auto q = NewXDS("q4");
        q->SetSqlText("select ConnectNoSeq.NextVal from Dual");
        return FirstColumnInt(*q);
    } catch (const std::exception& e) {
        LogError("GetOraConnectNo", e.what());
        return -1;
    }
}

int32_t TDBManager::GetPgaConnectNo() {
    try {
        auto q = NewXDS("q4");
        // The connect has just set the session's search path; it is set here only where it differs.
        const std::string searchPath = SearchPathStatement();
        // Compares the driver object as well as the text, since another connection has a search
        // path of its own.
        if (searchPath != sentSearchPath_ || searchPathSession_ != Driver()) {
            // Cleared first, so that a failed statement is repeated at the next draw and not taken
            // as done.
            sentSearchPath_.clear();
            q->SetSqlText(searchPath);
            q->execsql();
            sentSearchPath_ = searchPath;
            searchPathSession_ = Driver();
        }
        q->SetSqlText(kPgConnectNoSql);
        return FirstColumnInt(*q);
    } catch (const std::exception& e) {
        LogError("GetPgaConnectNo", e.what());
        return -1;
    }
}

int32_t TDBManager::GetMsSqlConnectNo() {
    int32_t result = -1;
    try {
        cilock = NewXDS("q4");
        const std::string out = cilock->StoredProcExec("GetNextVal", "", "val");
        // The answer is "val=<number>~".
        const size_t eq = out.find('=');
        const size_t end = out.find('~');
        // "val=57~" has its equal sign at 3 and its tilde at 6, so two characters from position 4
        // give 57. Without a tilde the text runs to its end; without an equal sign eq + 1 wraps to
        // 0 and the text is read from its start.
        result =
            StrToInt(Trim(out.substr(eq + 1, end == std::string::npos ? std::string::npos : end - eq - 1)));
    } catch (const std::exception& e) {
        LogError("GetMsSqlConnectNo", e.what());
        result = -1;
    }
    cilock.reset();
    return result;
}

std::string TDBManager::MySqlConnectNoSql(bool sequence) const {
    // A MariaDB sequence is named without quotes. Everywhere else nextval is a function of the
    // schema that takes the name as text.
    return gf->dbase == "mariadb" && sequence ? " Select nextval(connectno) "
                                              : " Select nextval('connectno') ";
}

int32_t TDBManager::GetMySqlConnectNo() {
    try {
        // The text sent ahead by the connect, else as the server's version asks for.
        std::string sql = std::exchange(mySqlDrawAhead_, std::string());
        if (sql.empty()) sql = MySqlConnectNoSql(gf->dbase == "mariadb" && MariadbVersionAtLeast(10, 3));
        auto q = NewXDS("q4");
        q->SetSqlText(sql);
        return FirstColumnInt(*q);
    } catch (const std::exception& e) {
        LogError("GetMySqlConnectNo", e.what());
        return -1;
    }
}

// Access has no sequence, so slots are handed out under a lock made of a table, see Gateclose. A
// slot that is inactive or more than one day old is used again; otherwise one above the highest
// number is added, up to MaxConnectNo. With slots 1 to 7 all in use, the new one is 8. After the
// gate is closed, each way out has to open it again.
bool TDBManager::AccessOpenConnection() {
    wcinfo = NewXDS("q1");
    wtemp = NewXDS("q2");
    cinfo = NewXDS("q3");
    cinfo->setbuffered(true);
    cilock = NewXDS("q4");
    double highest = 0;
    cilock->SetSqlText("select max(connectno) as cno from connectinfo");
    cilock->open();
    if (!cilock->isempty()) highest = cilock->fieldbyname("cno").AsFloat();
    cilock->close();
    if (!Gateclose()) {
        ErrorStr = "Failed in Gateclose";
        cilock.reset();
        wcinfo.reset();
        return false;
    }
    try {
        cilock->SetSqlText("select * from connectinfo where (active = :act) OR (now()-LASTUPDATED > 1)");
        cilock->parambyname("act").SetAsString("F");
        StartTransaction(Connection->ConnectionName);
        cilock->open();
        if (cilock->isempty()) {
            if (highest >= gf->MaxConnectNo) {
                RollBack(Connection->ConnectionName);
                GateOpen();
                ErrorStr = "Connections exhausted";
                cilock.reset();
                wcinfo.reset();
                return false;
            }
            const std::string date = DateText(GetServerDateTime());
            wcinfo->SetSqlText(
                "insert into connectinfo (connectno, lastnumber, lastupdated, active) values (" +
                WholeText(highest + 1) + ",0," + date + ",'T')");
            wcinfo->execsql();
            Connection->LastNo = 0;
            Connection->ConnectNo = static_cast<int32_t>(highest + 1);
        } else {
            const int32_t slot = static_cast<int32_t>(cilock->fieldbyname("connectno").AsFloat());
            double counter = cilock->fieldbyname("lastnumber").AsFloat();
            // A counter past its limit starts again at 0 when the slot changes hands.
            if (counter > gf->MaxLastNo) counter = 0;
            const std::string date = DateText(GetServerDateTime());
            wcinfo->SetSqlText("update connectinfo set lastupdated=" + date + ", lastnumber=" +
                               WholeText(counter) + ", active='T' where connectno = " + std::to_string(slot));
            wcinfo->execsql();
            Connection->LastNo = counter;
            Connection->ConnectNo = slot;
        }
        Commit(Connection->ConnectionName);
        GateOpen();
    } catch (const std::exception& e) {
        LogError("OpenConnection", e.what());
        // The rollback and the gate have a block each, so that a failing rollback does not leave
        // the gate closed for other sessions.
        try {
            RollBack(Connection->ConnectionName);
        } catch (const std::exception&) {
        }
        try {
            GateOpen();
        } catch (const std::exception&) {
        }
        cilock.reset();
        wcinfo.reset();
        ErrorStr = e.what();
        return false;
    }
    cilock.reset();
    wcinfo.reset();
    gf->SesCount = Connection->ConnectNo;
    return true;
}

bool TDBManager::Gateclose() {
    if (!wtemp) wtemp = NewXDS("q2");
    for (int attempt = 1; attempt <= 100; ++attempt) {
        try {
            // Only one session can create the table, which makes its existence the lock. The
            // others get an error and try again, up to a hundred times. Whoever receives true must
            // call GateOpen, or every later attempt fails.
            wtemp->SetSqlText("create table connecttemp (connecttempid integer)");
            wtemp->execsql();
            return true;
        } catch (const std::exception& e) {
            LogError("GateClose", e.what());
        }
    }
    Trace("Unable to connect in GateClose.");
    if (OnGiveUp) OnGiveUp("Unable to connect in GateClose.");
    return false;
}

void TDBManager::GateOpen() {
    if (!wtemp) wtemp = NewXDS("q2");
    wtemp->SetSqlText("drop table connecttemp");
    wtemp->execsql();
}

void TDBManager::CloseConnection(pConnection c) {
    // Only Access rows carry the active flag. Clearing it offers the slot to the next
    // AccessOpenConnection. The other kinds have nothing to give back.
    if (!c || gf->dbmflag == "qopman" || gf->dbmflag == "qopmandrop" || !wtemp || c->DbType != "access")
        return;
    try {
        wtemp->SetSqlText("update connectinfo set active = 'F' where connectno = " +
                          std::to_string(c->ConnectNo));
        wtemp->execsql();
    } catch (const std::exception& e) {
        LogError("CloseConnection", e.what());
    }
}

void TDBManager::SaveToConnectInfo(pConnection c) {
    if (!wtemp) wtemp = NewXDS("q2");
    // The dialect comes from the current connection, not from c, so both have to be of the same
    // kind.
    const std::string kind = Connection->DbType;
    if (kind == "oracle" || kind == "ms sql") {
        wtemp->SetSqlText(
            kind == "oracle"
                ? "update connectinfo set lastnumber=:lc,lastupdated=sysdate where connectno = :cn"
                : "update connectinfo set lastnumber=:lc,lastupdated=getdate() where connectno = :cn");
        wtemp->parambyname("lc").SetAsString(WholeText(c->LastNo));
        wtemp->parambyname("cn").SetAsString(std::to_string(c->ConnectNo));
        wtemp->execsql();
        return;
    }
    if (kind == "postgre") {
        wtemp->SetSqlText("update connectinfo set lastnumber= " + WholeText(c->LastNo) +
                          ",lastupdated=now() WHERE CONNECTNO = :cn");
        wtemp->parambyname("cn").SetAsString(std::to_string(c->ConnectNo));
        wtemp->execsql();
        return;
    }
    if (!IsMySqlDialect(kind) && kind != "access") return;
    // MySQL and Access retry up to 99 times, logging each failure, and the last one goes to the
    // caller. The kinds handled above get a single try.
    for (int attempt = 1;; ++attempt) {
        try {
            if (IsMySqlDialect(kind)) {
                wtemp->SetSqlText(
                    "update connectinfo set lastnumber=:lc,lastupdated=sysdate() where connectno = :cn");
            } else {
                const double now = GetServerDateTime();
                Trace("Actual Server Date time : " + DateTimeToStr(now));
                Trace("Server Date time : " + FormatDateTime(gf->ShortDateFormat.ShortDateFormat, now));
                wtemp->SetSqlText("update connectinfo set lastupdated=" + DateText(now) +
                                  ",lastnumber=:lc where connectno = :cn");
            }
            wtemp->parambyname("lc").SetAsString(WholeText(c->LastNo));
            wtemp->parambyname("cn").SetAsString(std::to_string(c->ConnectNo));
            wtemp->execsql();
            return;
        } catch (const std::exception& e) {
            LogError("SaveToConnectInfo", e.what());
            if (attempt >= 99) throw;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Record ids

std::string TDBManager::RecordIdText(int32_t siteNo, int32_t connectNo, double counter) const {
    // Site, padded slot and padded counter form the id, with widths taken from the limits. With
    // MaxConnectNo 9999 and MaxLastNo 999999999, site 1, slot 57 and counter 12 give 1 0057
    // 000000012 without the gaps.
    const size_t slotWidth = WholeText(gf->MaxConnectNo).size();
    const size_t counterWidth = WholeText(gf->MaxLastNo).size();
    const std::string site = std::to_string(siteNo);
    const std::string slot = LeftPad(std::to_string(connectNo), slotWidth);
    const std::string count = WholeText(counter);
    // This layout leaves the counter unpadded, so the same values give 1 0057 12 and the length
    // varies with the counter.
    if (gf->NewGen) return site + slot + count;
    if (gf->MaxSiteNo == 999) {
        const std::string slotText = std::to_string(connectNo);
        // The slot's last digit is repeated in front of the counter, which loses one place for it,
        // so the length stays the same: 1 0057 7 00000012. A last digit of 0 is written as 1.
        char check = slotText.back();
        if (check == '0') check = '1';
        return site + slot + check + LeftPad(count, counterWidth > 0 ? counterWidth - 1 : 0);
    }
    return site + slot + LeftPad(count, counterWidth);
}

// Advances the slot's counter by one in the database in a single step, so that two sessions holding the
// same slot never read the same value; answers the counter before the step.
double TDBManager::AdvanceCounter(pConnection c) {
    db::IDbConnection* conn = c->DriverConnection();
    if (!conn)
        throw EDatabaseError(
            "Database connection not established. Please varify connection parameters and DB connectivity");
    const std::string kind = Connection->DbType;
    const db::Params cn{db::Param::Integer("cn", std::to_string(c->ConnectNo))};
    // Stays negative when no branch finds a row to update, which the end of the method takes as a
    // missing slot.
    double next = -1;
    if (kind == "postgre") {
        // On PostgreSQL an error inside a transaction blocks every statement after it. The
        // savepoint keeps a failed step from ruining the caller's open work.
        db::RunUnderPgSavepoint(*conn, [&] {
            // Every step leaves a new version of the row. Found through its key, the row's newest version
            // lies behind all the versions the open transaction made before (a save of many rows makes
            // many), so the step goes to the place the last one left it, where the row still is; where
            // it is not (a step rolled back, another session's step), the key finds it.
            std::unique_ptr<db::IDbResult> r;
            // The key is tested along with the place, because a ctid may come to hold another row
            // once its old version has been cleaned up.
            if (!c->CounterRowPlace.empty()) {
                r = conn->Query(
                    "update connectinfo set lastnumber=lastnumber+1,lastupdated=now() "
                    "WHERE ctid = cast(:place as tid) and connectno = :cn returning lastnumber, ctid",
                    {db::Param::Text("place", c->CounterRowPlace), cn[0]});
                if (r->RowCount() == 0) r.reset();
            }
            if (!r)
                r = conn->Query(
                    "update connectinfo set lastnumber=lastnumber+1,lastupdated=now() "
                    "WHERE connectno = :cn returning lastnumber, ctid",
                    cn);
            // Cleared before the result is read, so that an update that found no row leaves no
            // stale place behind.
            c->CounterRowPlace.clear();
            if (r->RowCount() > 0) {
                next = StrToFloat(std::string(r->Value(0, 0)));
                c->CounterRowPlace = r->Value(0, 1);
            }
        });
    } else if (IsMySqlDialect(kind)) {
        for (int attempt = 1;; ++attempt) {
            try {
                // LAST_INSERT_ID(expression) keeps the value for this connection alone, so a step
                // taken by another session cannot change what is read back.
                const auto step = conn->Query(
                    "update connectinfo set lastnumber=LAST_INSERT_ID(lastnumber+1),lastupdated=sysdate() "
                    "where connectno = :cn",
                    cn);
                if (step->RowsAffected() > 0) {
                    // The server reports the new value with the update's outcome; asked for only where the
                    // driver did not learn it.
                    if (const uint64_t id = step->InsertId(); id > 0) {
                        next = static_cast<double>(id);
                    } else {
                        auto r = conn->QueryDirect("select LAST_INSERT_ID()");
                        next = StrToFloat(std::string(r->Value(0, 0)));
                    }
                }
                break;
            } catch (const std::exception& e) {
                LogError("SaveToConnectInfo", e.what());
                if (attempt >= 99) throw;
            }
        }
    } else {
        const std::string now = kind == "oracle" ? "sysdate" : kind == "ms sql" ? "getdate()" : "now()";
        // The update locks the row until the transaction ends, so the select after it reads this
        // step's own value. A transaction is opened for the pair only when the caller has none,
        // and only that one is committed or rolled back here.
        const bool own = !conn->InTransaction();
        if (own) conn->StartTransaction();
        ScopeExit rollBack([&] {  // unless the draw is committed
            if (own) conn->Rollback();
        });
        const int64_t n = conn->Execute(
            "update connectinfo set lastnumber=lastnumber+1,lastupdated=" + now + " where connectno = :cn",
            cn);
        if (n > 0) {
            auto r = conn->Query("select lastnumber from connectinfo where connectno = :cn", cn);
            if (r->RowCount() > 0) next = StrToFloat(std::string(r->Value(0, 0)));
        }
        if (own) conn->Commit();
        rollBack.Release();
    }
    if (next < 0) {
        // The slot has no row: keep the counter of the record and save it the usual way.
        const double before = c->LastNo;
        c->LastNo = before + 1;
        SaveToConnectInfo(c);
        return before;
    }
    // A row at 41 is moved to 42: LastNo becomes 42 and the caller gets 41. ReserveIds keeps to
    // the same convention.
    c->LastNo = next;
    return next - 1;
}

double TDBManager::Gen_id(pConnection c) {
    // The slot number is -1 until one has been opened, and an id built from it would not be a
    // number.
    if (c->ConnectNo < 0)
        throw EConvertError("'" + RecordIdText(c->SiteNo, c->ConnectNo, c->LastNo) +
                            "' is not a valid floating point value");
    double counter;
    // Reserved numbers are handed out only inside a transaction, the one ReserveIds required.
    // Outside it the rest of the block is dropped and the database is asked again.
    if (c->ReservedNext < c->ReservedEnd && c->DriverConnection() && c->DriverConnection()->InTransaction()) {
        counter = c->ReservedNext++;
        // Leaves LastNo one past the number handed out, as AdvanceCounter does.
        c->LastNo = counter + 1;
    } else {
        c->ReservedNext = c->ReservedEnd;  // a block outlives no transaction
        counter = AdvanceCounter(c);
    }
    return StrToFloat(RecordIdText(c->SiteNo, c->ConnectNo, counter));
}

namespace {

// Whether ReserveIds runs its step for `count` ids on `c`.
bool RunsIdStep(const pConnection& c, int count) {
    // One id gains nothing from a block, and a block not yet used up must not be replaced. The
    // open transaction is needed because Gen_id hands out reserved numbers only there.
    const db::IDbConnection* conn = c ? c->DriverConnection() : nullptr;
    return count >= 2 && conn && c->ConnectNo >= 0 && c->ReservedNext >= c->ReservedEnd &&
           conn->InTransaction();
}

}  // namespace

bool TDBManager::SendsWithIdStep(pConnection c, int count) const {
    // True for the kinds whose step ReserveIds can send together with the reads that follow, so a
    // caller can tell beforehand.
    return RunsIdStep(c, count) && (c->DbType == "postgre" || IsMySqlDialect(c->DbType));
}

bool TDBManager::ReserveIds(pConnection c, int count, const std::vector<TXDS::TAhead>& then) {
    // False is not an error for the caller: Gen_id then takes its numbers one by one.
    if (!RunsIdStep(c, count)) return false;
    db::IDbConnection* conn = c->DriverConnection();
    const std::string& kind = c->DbType;
    const db::Params params{db::Param::Integer("n", std::to_string(count)),
                            db::Param::Integer("cn", std::to_string(c->ConnectNo))};
    double end = -1;
    // A step that fails leaves the single steps to number the rows, with their own retries.
    try {
        if (kind == "postgre") {
            const std::string step =
                "update connectinfo set lastnumber=lastnumber+:n,lastupdated=now() "
                "WHERE connectno = :cn returning lastnumber, ctid";
            // The step runs in any case: the reads that follow it go with it.
            std::vector<db::IDbConnection::AheadStatement> ahead{{step, params}};
            // The reads go along only when they all belong to this same record; otherwise just the
            // step itself runs, and the reads are left to their callers.
            if (TXDS::AheadStatements(then, ahead) == c) conn->SendAhead(ahead);
            db::RunUnderPgSavepoint(*conn, [&] {
                auto r = conn->Query(step, params);
                c->CounterRowPlace.clear();
                if (r->RowCount() > 0) {
                    // The step also refreshes the remembered place of the row, so that the next
                    // single step goes straight to it.
                    end = StrToFloat(std::string(r->Value(0, 0)));
                    c->CounterRowPlace = r->Value(0, 1);
                }
            });
        } else if (IsMySqlDialect(kind)) {
            const std::string stepSql =
                "update connectinfo set lastnumber=LAST_INSERT_ID(lastnumber+:n),lastupdated=sysdate() "
                "where connectno = :cn";
            // The step runs in any case: the reads that follow it go with it.
            std::vector<db::IDbConnection::AheadStatement> ahead{{stepSql, params}};
            if (TXDS::AheadStatements(then, ahead) == c) conn->SendAhead(ahead);
            const auto step = conn->Query(stepSql, params);
            if (step->RowsAffected() > 0) {
                if (const uint64_t id = step->InsertId(); id > 0) {
                    end = static_cast<double>(id);
                } else {
                    auto r = conn->QueryDirect("select LAST_INSERT_ID()");
                    end = StrToFloat(std::string(r->Value(0, 0)));
                }
            }
        } else {
            return false;
        }
    } catch (const std::exception& e) {
        LogError("ReserveIds", e.what());
        return false;
    }
    if (end < 0) return false;
    // The single steps hand out the count before each step: end - count, ..., end - 1.
    c->ReservedNext = end - count;
    c->ReservedEnd = end;
    return true;
}

void TDBManager::ReleaseIds(pConnection c) {
    if (!c) return;
    // From a block of 40 to 44 with two numbers used, ReservedNext is 42 and end is 45, so three
    // are unused.
    const double unused = c->ReservedEnd - c->ReservedNext;
    const double end = c->ReservedEnd;
    // The block is dropped whatever happens next. Without an open transaction there is nothing
    // further to give back.
    c->ReservedNext = c->ReservedEnd = 0;
    db::IDbConnection* conn = c->DriverConnection();
    if (unused <= 0 || !conn || !conn->InTransaction()) return;
    const db::Params params{db::Param::Integer("u", WholeText(unused)),
                            db::Param::Integer("e", WholeText(end)),
                            db::Param::Integer("cn", std::to_string(c->ConnectNo))};
    // The count is lowered only while it still stands at the end of this block: 45 goes back to
    // 42. If another step has moved it since, no row matches and the unused numbers remain a gap.
    const std::string sql =
        "update connectinfo set lastnumber=lastnumber-:u where connectno = :cn and lastnumber = :e";
    if (c->DbType == "postgre")
        db::RunUnderPgSavepoint(*conn, [&] { conn->Execute(sql, params); });
    else
        conn->Execute(sql, params);
    // The update leaves a new version of the row, so the remembered place no longer holds.
    c->CounterRowPlace.clear();
    c->LastNo = end - unused;
}

// ---------------------------------------------------------------------------------------------------
// Transactions, server time, datasets

namespace {
std::string StateText(bool b) {
    return b ? "-1" : "0";
}
}  // namespace

bool TDBManager::InTransaction() const {
    db::IDbConnection* conn = Driver();
    if (!conn || (Connection->Driver != "ado" && Connection->Driver != "dbx")) return false;
    return conn->InTransaction();
}

void TDBManager::StartTransaction(const std::string& ConnectionName) {
    Trace("Starting Transaction");
    Trace("Start Transaction Status : " + StateText(InTransaction()));
    pConnection c = Connect->GetConnectionRecord(Trim(ConnectionName));
    if (!c) {
        ErrorStr = "Invalid project name in StartTransaction.";
        throw Exception(ErrorStr);
    }
    // The named record becomes the current connection, so the statements that follow run inside
    // the transaction just begun.
    Connection = c;
    for (;;) {
        try {
            if ((c->Driver == "ado" || c->Driver == "dbx") && Driver()) Driver()->StartTransaction();
            break;
        } catch (const std::exception& e) {
            const std::string msg = e.what();
            LogError("StartTransaction", msg);
            // A session that goes on without the transaction it asked for would commit its statements one
            // by one: the failure reaches the caller unless a reconnect makes the start succeed.
            if (gf->IsService || !gf->ReConnectDB || !(db::IsConnectionLoss(e) || HasLossWord(msg))) throw;
            // A start is tried again only after a successful reconnect. A service, a session that
            // may not reconnect, and an error that does not look like a lost connection all pass
            // the failure on.
            if (!c->ReConnectToDatabase || !c->ReConnectToDatabase()) throw;
        }
    }
    Trace("End of Starting Transaction");
    Trace("Start Transaction Status : " + StateText(InTransaction()));
}

void TDBManager::Commit(const std::string& Connectionname,
                        const std::vector<db::IDbConnection::AheadStatement>& then) {
    Trace("Committing Transaction");
    Trace("Committing Transaction Status : " + StateText(InTransaction()));
    // Oracle goes on even without a transaction begun here, because a plain commit may still be
    // needed there. For the other kinds nothing is done when none is open, and an unknown name
    // then goes unnoticed.
    const bool due = (Connection && LowerCase(Connection->DbType) == "oracle") || InTransaction();
    if (!due) return;
    try {
        pConnection c = Connect->GetConnectionRecord(Trim(Connectionname));
        if (!c) {
            ErrorStr = "Invalid project name in DbAccess.SetProjectName.";
            throw Exception(ErrorStr);
        }
        Connection = c;
        if (Driver()) {
            // The reads in then travel with the commit. Without an open transaction they are not
            // sent.
            if (Driver()->InTransaction() && !then.empty())
                Driver()->CommitThenAhead(then);
            else if (Driver()->InTransaction())
                Driver()->Commit();
            else if (c->DbType == "oracle")
                Driver()->ExecuteDirect("commit");
        }
    } catch (const std::exception& e) {
        LogError("Commit", e.what());
        LogError("Commit", StateText(InTransaction()));
        throw;
    }
    Trace("End of Committing Transaction");
    Trace("Committing Transaction Status : " + StateText(InTransaction()));
}

void TDBManager::RollBack(const std::string& ConnectionName) {
    Trace("RollBack Transaction");
    Trace("RollBack Transaction Status : " + StateText(InTransaction()));
    pConnection c = Connect->GetConnectionRecord(Trim(ConnectionName));
    // An unknown name is passed over, while StartTransaction throws for one. Error handlers can
    // thus roll back without raising a second error.
    if (!c) return;
    Connection = c;
    if (Driver() && Driver()->InTransaction()) Driver()->Rollback();
    Trace("End of RollBack Transaction");
    Trace("RollBack Transaction Status : " + StateText(InTransaction()));
}

double TDBManager::GetServerDateTime() {
    // A service keeps the time read at connect for the whole session; other sessions ask the
    // server on each call.
    if (ServerDateTime != 0 && gf->IsService) return ServerDateTime;
    for (int attempt = 1;; ++attempt) {
        try {
            if (!wdt)
                throw EDatabaseError(
                    "Database connection not established. Please varify connection parameters and DB "
                    "connectivity");
            wdt->open();
            double v = wdt->CDS->FieldByName("sdt").AsDateTime();
            wdt->close();
            // The difference is in minutes and a date is counted in days: 330 minutes are 19800 /
            // 86400, about 0.229 days or five and a half hours.
            if (gf->timezone_diff != 0) v += gf->timezone_diff * 60.0 / 86400.0;
            return v;
        } catch (const std::exception& e) {
            LogError("GetServerDateTime", e.what());
            // Ten tries in all, or just one when gf asks for errors to be raised.
            if (attempt >= 10 || gf->RaiseErrOnDBReconnect) throw;
        }
    }
}

std::unique_ptr<TXDS> TDBManager::GetXDS(std::unique_ptr<TXDS> x) {
    if (x) return x;
    return std::make_unique<TXDS>("xds" + WholeText(gf->GenerateNumber()), Connection, gf);
}

std::unique_ptr<TXDS> TDBManager::GetData(std::unique_ptr<TXDS> x, const std::string& table,
                                          const std::string& where) {
    // The dataset handed in is closed, so that it can take a new text, and reused. It comes back
    // with the text set but not opened.
    if (x) x->close();
    std::unique_ptr<TXDS> d = GetXDS(std::move(x));
    d->SetSqlText("select * from " + table + " where " + where);
    return d;
}

// ---------------------------------------------------------------------------------------------------
// Session defaults

std::string TDBManager::PropsSearchPath() const {
    if (Connection->DbType != "postgre" || LoginUser.empty()) return {};
    // A path already set wins. Otherwise the local properties are searched for a node named after
    // the login user. SendSessionOpenAhead and SetDefaults both rely on this answer, so it has to
    // be the same at both moments.
    if (!gf->postgre_search_path.empty() || gf->LocalProps.IsNull()) return gf->postgre_search_path;
    const TXMLNode n = gf->LocalProps.FindNode(LoginUser);
    return n ? n.Text() : std::string();
}

bool TDBManager::ReadAppProps(const std::string& propsWhere, bool sentAhead, TXMLDocument& doc) {
    try {
        TStringStream stm;
        // ReadMemo's read (its statements taking the answers sent ahead, when they were), as a definition
        // read: the properties change only through their writers.
        if (!Driver())
            throw EDatabaseError(
                "Database connection not established. Please varify connection parameters and DB "
                "connectivity");
        std::string value;
        // No rows leave the value empty, which counts as a successful read of an empty document.
        // Only an exception makes the method answer false.
        JoinRows(PiecesColumn("props", true), PiecesTable("qoprops"), propsWhere, value, sentAhead, true);
        stm.WriteText(value);
        stm.SetPosition(0);
        const std::string text = Trim(stm.DataString());
        doc = text.empty() ? TXMLDocument::FromXML("<root/>") : TXMLDocument::FromXML(text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TDBManager::RequireDeploymentFieldCipherKey() {
    TXMLDocument props;
    if (ReadAppProps(gf->SQLLower + "(name)=" + QuotedStr(kAppPropsName), false, props))
        RefuseAnotherFieldCipherKey(props);
}

void TDBManager::RefuseAnotherFieldCipherKey(const TXMLDocument& props) {
    const TXMLNode root = props.DocumentElement();
    if (!root) return;
    // An empty text means that the key is accepted; anything else is the message to refuse the
    // session with.
    if (const std::string refused =
            FieldCipherKeyRefusal(root.Attribute(kFieldCipherKeyCheckAttribute), Connection->ConnectionName);
        !refused.empty())
        throw EFieldCipherKeyRefused(refused);
}

// Loads the application's properties and spreads them over gf and the record. The order counts:
// the search path comes first, as it decides which schema the properties are read from, then the
// properties with the key check, then the single values, and the probe for the constraint table
// last.
void TDBManager::SetDefaults() {
    if (gf->dbmflag == "qopman") return;
    // SendSessionOpenAhead may have sent this probe already, and its dataset is taken over then.
    // The move leaves the member empty, so the next SetDefaults makes its own.
    std::unique_ptr<TXDS> control = constraintsProbe_ ? std::move(constraintsProbe_) : NewXDS("control");
    control->setdefinitionread(true);
    if (Connection->DbType == "postgre" && !LoginUser.empty()) {
        gf->postgre_search_path = PropsSearchPath();
        if (!gf->postgre_search_path.empty()) ApplySessionSettings();
    }
    const std::string propsWhere = gf->SQLLower + "(name)=" + QuotedStr(kAppPropsName);
    const bool sentAhead = SendDefaultsAhead(*control, propsWhere);
    TXMLDocument doc;
    const bool loaded = ReadAppProps(propsWhere, sentAhead, doc);
    if (!loaded) {
        // A document kept from an earlier load stands in for properties that cannot be read now;
        // without one, an empty root gives the defaults.
        if (!gf->AppXML.IsEmpty())
            doc = gf->AppXML;
        else
            doc = TXMLDocument::FromXML("<root/>");
        if (TracesSomewhere(gf->DoDebug.get())) Trace("Error in getting qopropd " + doc.Xml());
    }
    gf->AppXML = doc;
    const TXMLNode root = doc.DocumentElement();
    if (loaded) RefuseAnotherFieldCipherKey(doc);
    if (TracesSomewhere(gf->DoDebug.get())) Trace("qoprops xml  = " + root.Xml());  // the text only when kept
    if (root.HasChildNodes()) {
        gf->GlobalProps = root.FirstChild().CloneNode(true);
        const TXMLNode mail = root.FirstChild().NodeType() == TNodeType::ntElement
                                  ? root.FirstChild().FindNode("mail")
                                  : TXMLNode();
        if (mail) gf->mailprops = mail.CloneNode(true);
    }
    if (Connection->DbType == "ms sql" && root.HasAttribute("unicode"))
        gf->MsSql_Unicode_Char = LowerCase(root.Attribute("unicode")) == "yes" ? "N" : "";
    TXMLNode props = root.FindNode("props");
    if (!props) {
        // Properties without their props node (or none at all): record ids are made and read in the layout
        // of site 1, as under an empty site number, so that a saved record loads back by the id it got.
        Connection->SiteNo = 1;
        gf->SiteNo = Connection->SiteNo;
        gf->SetConnectVariables();
        // The rest is skipped on this path, the probe included, so QoConstraintExist keeps the
        // value it had.
        return;
    }
    const TXMLNode ro = props.FindNode("readonlyprops");
    auto attrOr = [&](const char* name, const char* fallback) {
        const std::string v = ro ? ro.Attribute(name) : std::string();
        // Missing and blank attributes give the fallback; any other text is returned untrimmed.
        return Trim(v).empty() ? std::string(fallback) : v;
    };
    gf->ReadOnly_FontColor = attrOr("readonly_fontcolor", "clBlack");
    gf->ReadOnly_BgColor = attrOr("readonly_bgcolor", "clWindow");
    const TXMLNode scp = props.FindNode("showchngpwd");
    gf->ShowChangePwd = !(scp && scp.Text() == "F");
    TXMLNode env = props.GetOrAddChild("envvar");
    // Missing children are created empty, so each lookup yields a text and needs no test for null.
    auto envText = [&](const char* name) { return env.GetOrAddChild(name).Text(); };
    const std::string siteno = envText("siteno");
    Connection->SiteNo = siteno.empty() ? 1 : StrToInt(siteno);
    gf->_MainCurr = envText("currency");
    gf->_Millions = envText("millions");
    gf->Millions = LowerCase(gf->_Millions) == "t";
    gf->PostAutoGen = LowerCase(envText("postauto")) == "t";
    gf->ShortDateFormat.DecimalSeparator = '.';
    auto readDate = [&](const char* name, const char* label, TDateTime& field) {
        const std::string text = envText(name);
        if (text.empty()) {
            field = ServerDateTime;
            return;
        }
        // Day, month and year are cut by position from dd/mm/yyyy, so single digits need a leading
        // zero. An empty text takes the server time read at connect.
        const int d = StrToInt(Trim(Copy(text, 1, 2)));
        const int m = StrToInt(Trim(Copy(text, 4, 2)));
        const int y = StrToInt(Trim(Copy(text, 7, 4)));
        Trace(std::string(label) + text);
        Trace("ft : " + gf->ShortDateFormat.ShortDateFormat);
        TDateTime v = 0;
        // The second try swaps day and month: 12/31/2000 fails as month 31 and is then read as the
        // 31st of December. If both fail, the field keeps its earlier value.
        if (TryEncodeDate(y, m, d, v) || TryEncodeDate(y, d, m, v)) field = v;
    };
    readDate("finyrst", "fs : ", gf->finyrst);
    readDate("finyred", "fe : ", gf->finyred);
    gf->SiteNo = Connection->SiteNo;
    gf->SetConnectVariables();
    const std::string ef = envText("oraerrfrom"), et = envText("oraerrto");
    gf->OraErrFrom = ef.empty() ? 0 : StrToFloat(ef);
    gf->OraErrTo = et.empty() ? 0 : StrToFloat(et);
    if (envText("cursep") == ".") gf->CurrencySeparator = ".";
    if (!gf->IsService) gf->QopGetLocaleInfo();
    const TXMLNode pwd = props.FindNode("pwdsetting");
    if (pwd) {
        auto num = [&](const char* name, int& field) {
            const TXMLNode n = pwd.FindNode(name);
            // A missing or empty node leaves the present setting alone. The flags below work alike
            // but can only be switched on; an "f" does not switch one off.
            if (n && !n.Text().empty()) field = StrToInt(n.Text());
        };
        num("maxlogintry", gf->pwdmaxlogintry);
        num("pwdexpdays", gf->pwdexpdays);
        num("pwdalertdays", gf->pwdalterdays);
        num("pwdminchars", gf->pwdminchars);
        num("pwdprevnos", gf->pwdprevnos);
        auto flag = [&](const char* name, bool& field) {
            const TXMLNode n = pwd.FindNode(name);
            if (n && LowerCase(n.Text()) == "t") field = true;
        };
        flag("ispwdalphanum", gf->pwdalphanum);
        flag("pwdaes", gf->pwd_AES);
    }
    gf->GlobalSerialNo = 1;
    try {
        // The condition 1=2 selects nothing, so a successful open proves just that the table is
        // there. GetZantroMsg looks up messages only if it is.
        control->SetSqlText(kConstraintsProbeSql);
        control->open();
        gf->QoConstraintExist = true;
    } catch (const std::exception& e) {
        LogError("SetDefaults", e.what());
        gf->QoConstraintExist = false;
    }
    try {
        control->close();
    } catch (const std::exception&) {
    }
}

void TDBManager::BeginDefinitionWrite() {
    // Writes may be nested, and each Begin needs its End. The driver is told at the start as well,
    // so that definitions it has kept are not used while they are being changed.
    ++definitionWrites_;
    if (db::IDbConnection* conn = Driver()) conn->DefinitionsWritten();
}

void TDBManager::EndDefinitionWrite() {
    // With two nested writes the first End lowers the count to 1 and returns, and the second
    // brings it to 0 and goes on. Calls before the last one leave the stamp alone.
    if (definitionWrites_ > 0 && --definitionWrites_ > 0) return;  // the outermost write moves the stamp
    db::IDbConnection* conn = Driver();
    if (!conn || !conn->Connected()) return;
    try {
        // The savepoint lets the caller's transaction go on when the stamp cannot be moved on
        // PostgreSQL.
        db::RunUnderPgSavepoint(*conn, [&] { conn->QueryDirect(TDefinitionCache::kMoveSql); });
    } catch (const std::exception& e) {
        conn->DefinitionsWritten();
        if (db::IsConnectionLoss(e) || !conn->Connected()) throw;
        // A schema without the stamp (older than its step) has nothing to move.
        if (gf) Trace("Definition stamp not moved: " + std::string(e.what()));
        return;
    }
    conn->DefinitionsWritten();
}

bool TDBManager::SendDefaultsAhead(TXDS& probe, const std::string& propsWhere) {
    db::IDbConnection* conn = Driver();
    // Other servers and open transactions get nothing sent ahead from here. False makes
    // ReadAppProps run its reads in the ordinary way.
    if (!conn || gf->dbase != "mariadb" || !IsMySqlDialect(Connection->DbType) || conn->InTransaction())
        return false;
    // The text has to be in place before the statement can be derived from the dataset.
    // SetDefaults later sets the same text and opens it.
    probe.SetSqlText(kConstraintsProbeSql);
    std::optional<db::IDbConnection::AheadStatement> probeRead = TXDS::StatementAhead({&probe, false});
    if (!probeRead) return false;
    // What SetDefaults reads, in its order: JoinRows' piece numbers and pieces of the application's
    // properties, then the constraints probe. A read left unasked (no pieces, or many) drops those after
    // it: they run again when asked.
    const std::string table = PiecesTable("qoprops");
    conn->SendAhead({{PieceNumbersSql(table, propsWhere), {}, db::IDbConnection::Run::Query, false, true},
                     {PiecesSql(PiecesColumn("props", true), table, propsWhere),
                      {},
                      db::IDbConnection::Run::Query,
                      false,
                      true},
                     std::move(*probeRead)});
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Long values in pieces

void TDBManager::WritePieces(const std::string& fname, const std::string& table, const std::string& where,
                             const std::string& value, bool isblob, bool append,
                             const std::vector<db::IDbConnection::AheadStatement>& before) {
    // Stores a value as rows numbered by blobno from 1, each holding one piece. Without append the
    // old further rows are removed first. The statements in before run ahead of the write, and on
    // PostgreSQL in one run with it where a single statement does the whole job.
    db::IDbConnection* conn = Driver();
    if (!conn)
        throw EDatabaseError(
            "Database connection not established. Please varify connection parameters and DB connectivity");
    const std::string t = gf->lowercase_tablenames ? LowerCase(table) : table;
    auto pieceParam = [&](const std::string& bytes) {
        return isblob ? db::Param::Blob("MemoParam", bytes) : db::Param::Text("MemoParam", bytes);
    };
    blobfiles.Clear();
    // Offsets and lengths into value. 65000 bytes of a blob give pieces of 30000, 30000 and 5000;
    // 60000 bytes give 30000, 30000 and an empty one. An empty value gives one empty piece, so the
    // row is still written.
    std::vector<std::pair<size_t, size_t>> pieces;
    for (size_t off = 0;;) {
        const size_t n = PieceLength(value, off, !isblob);
        pieces.emplace_back(off, n);
        off += n;
        // A full piece at the end is followed by an empty one.
        if (off >= value.size() && n < kPieceSize) break;
    }
    // A value of one piece replacing the rows: the rows after the first go and the others take blobno 1
    // and the value. On PostgreSQL that is one statement, whole or not at all by itself.
    const bool one = pieces.size() == 1 && !append;
    const auto runGuarded = [&](const std::vector<db::IDbConnection::AheadStatement>& statements) {
        const db::IDbConnection::GuardedRun run = conn->ExecuteGuarded(statements);
        // The guarded run hands its failure back instead of throwing, so it is raised again here
        // with its own type.
        if (run.failure) std::rethrow_exception(run.failure);
    };
    if (one && conn->Kind() == "postgre") {
        const std::string update = Concat(
            "with gone as (delete from ", t, " where (", where, ") and blobno>1) update ", t,
            " set blobno=1, ", fname, " = :MemoParam where (", where, ") and (blobno<=1 or blobno is null)");
        if (!before.empty()) {
            std::vector<db::IDbConnection::AheadStatement> all = before;
            all.push_back({update, {pieceParam(value)}});
            runGuarded(all);
            return;
        }
        db::RunUnderPgSavepoint(*conn, [&] { conn->Query(update, {pieceParam(value)}); });
        return;
    }
    if (!before.empty()) runGuarded(before);
    auto work = [&] {
        // Appending leaves the existing rows in place; the loop below decides for each piece
        // whether to update or insert.
        if (!append) conn->ExecuteDirect("delete from " + t + " where " + where + " and blobno>1");
        if (one) {
            conn->Query("UPDATE " + t + " SET blobno=1, " + fname + " = :MemoParam WHERE " + where,
                        {pieceParam(value)});
            return;
        }
        // Gives the remaining row the number 1, which the template read below and the first update
        // look for.
        if (!append) conn->ExecuteDirect("update " + t + " set blobno=1 where " + where);
        // The template row gives the other columns of every further row.
        auto tpl = conn->QueryDirect("select * from " + t + " where " + where + " and blobno=1");
        std::vector<int> copyCols;
        std::string colList;
        for (int i = 0; i < tpl->ColumnCount(); ++i) {
            const db::Column& col = tpl->ColumnAt(i);
            const std::string lname = LowerCase(col.name);
            using F = TFieldType;
            // Other long columns are not copied to the further rows, nor is the one being written,
            // so their content is not repeated for each piece.
            const bool isLong = col.type == F::ftBlob || col.type == F::ftMemo || col.type == F::ftWideMemo ||
                                col.type == F::ftOraBlob || col.type == F::ftOraClob ||
                                col.type == F::ftGraphic || col.type == F::ftFmtMemo ||
                                LowerCase(col.name) == LowerCase(fname);
            if (lname == "blobno" || isLong) continue;
            copyCols.push_back(i);
            colList += col.name + ",";
        }
        for (size_t i = 0; i < pieces.size(); ++i) {
            const std::string bytes = value.substr(pieces[i].first, pieces[i].second);
            const std::string blobno = std::to_string(i + 1);
            // Rows after the first were deleted above; the append forms update the rows that exist.
            bool exists = i == 0;
            if (!exists && append) {
                // When appending, a row with this number may or may not exist, so it is counted
                // first. In the other mode the further rows were deleted above and the question
                // does not arise.
                auto r = conn->QueryDirect("select count(*) from " + t + " where " + where +
                                           " and blobno=" + blobno);
                exists = r->RowCount() > 0 && std::string(r->Value(0, 0)) != "0";
            }
            if (exists) {
                conn->Query("UPDATE " + t + " SET " + fname + " = :MemoParam WHERE " + where +
                                " and blobno=" + blobno,
                            {pieceParam(bytes)});
                continue;
            }
            db::Params ps;
            std::string marks;
            for (size_t k = 0; k < copyCols.size(); ++k) {
                const int col = copyCols[k];
                const std::string pname = Concat("c", std::to_string(k));
                marks += ":" + pname + ",";
                // Null stays null and is not turned into empty text. If no template row was found,
                // all the copied columns are null.
                if (tpl->RowCount() == 0 || tpl->IsNull(0, col))
                    ps.push_back(db::Param::Null(pname));
                else
                    ps.push_back(db::Param::Text(pname, std::string(tpl->Value(0, col))));
            }
            ps.push_back(pieceParam(bytes));
            conn->Query("insert into " + t + " (" + colList + "blobno," + fname + ") values (" + marks +
                            blobno + ",:MemoParam)",
                        ps);
        }
    };
    // A failed write must never leave a truncated value: it runs as one unit.
    if (conn->InTransaction()) {
        const std::string sp = "qo_pieces";
        // Inside the caller's transaction a savepoint limits the undo to this write, so the
        // caller's earlier work survives a failure.
        conn->Savepoint(sp);
        ScopeExit undo([&] { conn->RollbackToSavepoint(sp); });  // unless the pieces are written
        work();
        undo.Release();
        conn->ReleaseSavepoint(sp);
        return;
    }
    // With no transaction open the write gets its own, which ends here with a commit, or with a
    // rollback if a step throws.
    conn->StartTransaction();
    ScopeExit rollBack([conn] { conn->Rollback(); });  // unless the pieces are written
    work();
    rollBack.Release();
    conn->Commit();
}

std::string TDBManager::ReadPieces(const std::string& fname, const std::string& table,
                                   const std::string& where, bool text) {
    db::IDbConnection* conn = Driver();
    if (!conn)
        throw EDatabaseError(
            "Database connection not established. Please varify connection parameters and DB connectivity");
    std::string result;
    JoinRows(PiecesColumn(fname, text), PiecesTable(table), where, result);
    return result;
}

std::string TDBManager::PiecesColumn(const std::string& fname, bool text) const {
    // The cast is applied for one registered version only, and keeps the column's name so that
    // lookups by name still work. Reads of binary values pass text as false and get the bare
    // column.
    if (text && Connection->MsDBverno == "Above 2012") return "cast(" + fname + " as text) as " + fname;
    return fname;
}

std::string TDBManager::PiecesTable(const std::string& table) const {
    // The lowering that WritePieces applies to its table, so that reader and writer name the same
    // one.
    return gf->lowercase_tablenames ? LowerCase(table) : table;
}

// Appends the values of the rows `where` selects, in blobno order, to `out`; answers whether there was a
// row. Long values are fetched some rows at a time, so that no driver result holds the whole value.
bool TDBManager::JoinRows(const std::string& expr, const std::string& t, const std::string& where,
                          std::string& out, bool sentAhead, bool definition) {
    db::IDbConnection* conn = Driver();
    bool any = false;
    // A read sent ahead takes its answer through Query, which runs a MariaDB text without parameters as
    // QueryDirect (and QueryBinary) run it.
    const auto read = [&](const std::string& sql, bool binary) {
        using Run = db::IDbConnection::Run;
        if (definition)
            return conn->QueryDefinition(sql, {},
                                         sentAhead ? Run::Query
                                         : binary  ? Run::BinaryDirect
                                                   : Run::Direct);
        if (sentAhead) return conn->Query(sql, {});
        return binary ? conn->QueryBinary(sql) : conn->QueryDirect(sql);
    };
    db::RunUnderPgSavepoint(*conn, [&] {
        // Only the numbers are read first. They show how many rows there are without moving any of
        // the long values.
        auto nos = read(PieceNumbersSql(t, where), false);
        any = nos->RowCount() > 0;
        bool nulls = false;
        // A row without a number would not match the "between" of the fetches further down, so a
        // single null makes the method read everything at once.
        for (int64_t i = 0; i < nos->RowCount() && !nulls; ++i) nulls = nos->IsNull(i, 0);
        // With pieces of at most 30000 bytes, one fetch brings no more than 960,000 bytes.
        constexpr int64_t kRowsPerFetch = 32;
        if (nulls || nos->RowCount() <= kRowsPerFetch) {
            if (!any) return;
            auto r = read(PiecesSql(expr, t, where), true);
            for (int64_t i = 0; i < r->RowCount(); ++i)
                if (!r->IsNull(i, 0)) out.append(r->Value(i, 0));
            return;
        }
        for (int64_t first = 0; first < nos->RowCount();) {
            // Seventy rows are fetched as positions 0 to 31, 32 to 63 and 64 to 69.
            int64_t last = std::min(first + kRowsPerFetch, nos->RowCount()) - 1;
            // Rows sharing a blobno stay in one fetch.
            while (last + 1 < nos->RowCount() && nos->Value(last + 1, 0) == nos->Value(last, 0)) ++last;
            // The caller's condition is put in brackets, since an "or" in it would otherwise reach
            // round the range of numbers.
            auto r = conn->QueryBinary("select " + expr + " from " + t + " where (" + where +
                                       ") and blobno between " + std::string(nos->Value(first, 0)) + " and " +
                                       std::string(nos->Value(last, 0)) + " order by blobno");
            for (int64_t i = 0; i < r->RowCount(); ++i)
                if (!r->IsNull(i, 0)) out.append(r->Value(i, 0));
            first = last + 1;
        }
    });
    return any;
}

void TDBManager::WriteMemo(const std::string& fname, const std::string& table, const std::string& where,
                           const std::string& filename) {
    WriteMemo(fname, table, where, filename, false);
}

void TDBManager::WriteMemo(const std::string& fname, const std::string& table, const std::string& where,
                           const std::string& filename, bool Append) {
    WritePieces(fname, table, where, ReadFileBytes(filename), false, Append);
}

void TDBManager::WriteMemo(const std::string& fname, const std::string& table, const std::string& where,
                           TStringStream& stm, bool isblob) {
    std::unique_ptr<TXDS> x(GetXDS(nullptr));
    x->SetSqlText("select " + fname + " from " + table + " where " + where + " order by blobno");
    x->open();
    const bool any = !x->isempty();
    x->close();
    // Nothing is written when no row matches; the row has to exist before its long value can be
    // stored.
    if (any) x->WriteStream(fname, table, where, stm, isblob);
}

void TDBManager::WriteBlob(const std::string& fname, const std::string& table, const std::string& where,
                           const std::string& filename) {
    WritePieces(fname, table, where, ReadFileBytes(filename), true, false);
}

void TDBManager::WriteBlob(const std::string& fname, const std::string& table, const std::string& where,
                           const std::string& filename, bool /*HugeBlob*/) {
    const std::string bytes = ReadFileBytes(filename);
    db::IDbConnection* conn = Driver();
    if (!conn)
        throw EDatabaseError(
            "Database connection not established. Please varify connection parameters and DB connectivity");
    const std::string t = gf->lowercase_tablenames ? LowerCase(table) : table;
    // Transactions do not nest here: inside the caller's one a failure is left for the caller to
    // roll back.
    const bool own = !conn->InTransaction();
    if (own) conn->StartTransaction();
    ScopeExit rollBack([&] {  // unless the value is written
        if (own) conn->Rollback();
    });
    conn->ExecuteDirect("delete from " + t + " where " + where + " and blobno>1");
    conn->ExecuteDirect("update " + t + " set blobno=1 where " + where);
    // The value goes whole into the row numbered 1, without being cut into pieces. The ReadBlob
    // overload with the same extra flag reads a single row in turn.
    conn->Query("UPDATE " + t + " SET " + fname + " = :MemoParam WHERE " + where + " and blobno=1",
                {db::Param::Blob("MemoParam", bytes)});
    rollBack.Release();
    if (own) conn->Commit();
}

void TDBManager::WriteBlob(const std::string& fname, const std::string& table, const std::string& where,
                           const std::string& filename, const std::string& Append) {
    WritePieces(fname, table, where, ReadFileBytes(filename), true, LowerCase(Append) == "t");
}

void TDBManager::WriteCLOB(const std::string& Fieldnm, const std::string& Tablenm, const std::string& Whr,
                           const std::string& FieldVal) {
    // Empty text is ignored, so a field cannot be emptied through this method.
    if (FieldVal.empty()) return;
    TStringStream stm(FieldVal);
    std::unique_ptr<TXDS> x(GetXDS(nullptr));
    x->WriteStream(Fieldnm, Tablenm, Whr, stm, false);
}

void TDBManager::ReadMemo(const std::string& fname, const std::string& table, const std::string& where,
                          const std::string& filename) {
    std::string value;
    try {
        value = ReadPieces(fname, table, where, true);
    } catch (const std::exception& e) {
        // A failed read is logged, and the file is still written, empty. Callers who must know of
        // the failure use the stream overload, which lets the exception pass.
        LogError("ReadMemo", e.what());
    }
    WriteFileBytes(filename, value);
}

void TDBManager::ReadMemo(const std::string& fname, const std::string& table, const std::string& where,
                          TStringStream& stm) {
    // Read completely before the stream is cleared, so a failure leaves the stream's old content.
    // The position goes back to 0 for the caller to read from the start.
    const std::string value = ReadPieces(fname, table, where, true);
    stm.Clear();
    stm.WriteText(value);
    stm.SetPosition(0);
}

void TDBManager::ReadMemo(const std::string& fname, const std::string& table, const std::string& where,
                          const std::string& prmval, const std::string& prmtype, TStringStream& stm) {
    std::string expr = fname;
    if (Connection->MsDBverno == "Above 2012" && table != "tstructs" && table != "zantroreports")
        expr = "cast(" + fname + " as text) as " + fname;
    std::unique_ptr<TXDS> x(GetXDS(nullptr));
    const std::string sql = "select " + expr + " from " + table + " where " + where + " order by blobno";
    x->SetSqlText(sql);
    // Parameters are bound by their order in the statement, not by name, so the values in prmval
    // must follow that order.
    const TStringList& names = x->GetParamNames();
    Trace("Sql : " + sql);
    Trace("Paramval : " + prmval);
    Trace("ParamTYpe : " + prmtype);
    Trace("Param List : " + names.CommaText());
    auto bind = [&](int index, const std::string& value, char type) {
        // Values beyond the last parameter are ignored.
        if (index >= names.Count()) return;
        TXParam& p = x->parambyname(names[index]);
        // The type letters are c for text and n for a number; any other letter is read as a date
        // and time. "A1,5" with "cn" binds A1 as text and 5 as a number.
        if (type == 'c')
            p.SetAsString(value);
        else if (type == 'n')
            p.SetAsFloat(StrToFloat(value));
        else
            p.SetAsDateTime(StrToDateTime(value));
    };
    // A comma always separates values, so a single text that contains one is split. Binding stops
    // at the first empty value, and values without a type letter are taken as text.
    if (prmval.find(',') != std::string::npos) {
        for (int i = 1;; ++i) {
            const std::string v = gf->GetNthString(prmval, i);
            if (v.empty()) break;
            bind(i - 1, v, i <= static_cast<int>(prmtype.size()) ? prmtype[static_cast<size_t>(i - 1)] : 'c');
        }
    } else {
        bind(0, prmval, prmtype.empty() ? 'c' : prmtype[0]);
    }
    x->open();
    std::string value;
    const std::vector<std::string> fields = x->Fields();
    while (!x->eof()) {
        value += x->fieldbyname(fields.empty() ? fname : fields.front()).AsString();
        x->next();
    }
    x->close();
    stm.Clear();
    stm.WriteText(value);
    stm.SetPosition(0);
}

void TDBManager::ReadBlob(const std::string& fname, const std::string& table, const std::string& where,
                          const std::string& filename) {
    db::IDbConnection* conn = Driver();
    if (!conn)
        throw EDatabaseError(
            "Database connection not established. Please varify connection parameters and DB connectivity");
    const std::string t = gf->lowercase_tablenames ? LowerCase(table) : table;
    std::string value;
    // No matching row writes no file, and one already there keeps its content.
    if (JoinRows(fname, t, where, value)) WriteFileBytes(filename, value);
}

void TDBManager::ReadBlob(const std::string& fname, const std::string& table, const std::string& where,
                          const std::string& filename, bool /*HugeBlob*/) {
    // An old file goes first, so after the call a file exists only if a row was found.
    if (FileExists(filename)) DeleteFile(filename);
    db::IDbConnection* conn = Driver();
    if (!conn)
        throw EDatabaseError(
            "Database connection not established. Please varify connection parameters and DB connectivity");
    const std::string t = gf->lowercase_tablenames ? LowerCase(table) : table;
    std::unique_ptr<db::IDbResult> r;
    db::RunUnderPgSavepoint(*conn, [&] {
        r = conn->QueryDirect("select " + fname + " from " + t + " where " + where + " order by blobno");
    });
    if (r->RowCount() == 0) return;
    // With several rows the one with the highest blobno is taken, not all of them joined. A null
    // value still gives an empty file.
    const int64_t last = r->RowCount() - 1;
    WriteFileBytes(filename, r->IsNull(last, 0) ? std::string() : std::string(r->Value(last, 0)));
}

// ---------------------------------------------------------------------------------------------------
// Error log, constraint messages, small services

void TDBManager::update_errorlog(const std::string& sname, const std::string& errmsg) {
    // Writes one row about a failure. Errors raised on the way are only logged, so the failure
    // being reported is not hidden by another.
    if (!Connection) return;
    try {
        const std::string kind = LowerCase(gf->RemoteLogin ? gf->remotedbType : Connection->DbType);
        // The texts are cut to 14 and 249 characters. The login name of the operating system
        // stands in for an empty user.
        std::string user = Copy(gf->username, 1, 14);
        if (user.empty()) {
            const char* u = std::getenv("USER");
            user = Copy(u ? u : "", 1, 14);
        }
        const std::string time = StringReplace(
            gf->DbDateString, ":value", gf->ConvertToDBDateTime(kind, GetServerDateTime()), rfReplaceAll);
        // The insert names no columns, so the five values must keep the order of the table's
        // columns.
        const std::string sql = "insert into qoerrorlog values(" + QuotedStr(user) + "," + time + "," +
                                QuotedStr(sname) + "," + QuotedStr(gf->execActName) + "," +
                                QuotedStr(Copy(errmsg, 1, 249)) + ")";
        std::unique_ptr<TXDS> x(GetXDS(nullptr));
        x->setbuffered(true);
        x->CDS->SetCommandText(sql);
        // A remote login sends the statement by opening the dataset, since its record has no
        // driver connection to execute on.
        if (gf->RemoteLogin)
            x->open();
        else
            x->execsql();
    } catch (const std::exception& e) {
        LogError("update_errorlog", e.what());
        Trace(e.what());
    }
}

std::string TDBManager::GetZantroMsg(const std::string& ErrMsg) {
    const std::string kind = Connection ? LowerCase(Connection->DbType) : std::string();
    if (kind == "oracle") {
        const size_t ora = ErrMsg.find("ORA-");
        if (ora != std::string::npos && gf->OraErrFrom > 0 && gf->OraErrTo > 0) {
            // Errors numbered inside the configured range carry the application's own text. With a
            // range of 20000 to 20999, "ORA-20001: Stock is short ORA-06512: ..." gives the part
            // between the first colon and the next "ORA-". Both limits have to be above 0 for
            // this.
            const size_t colon = ErrMsg.find(':', ora);
            const std::string num =
                colon == std::string::npos ? std::string() : ErrMsg.substr(ora + 4, colon - ora - 4);
            if (IsWholeNumber(num)) {
                const double v = StrToFloat(num);
                if (v >= gf->OraErrFrom && v <= gf->OraErrTo) {
                    std::string rest = ErrMsg.substr(ErrMsg.find(':') + 1);
                    const size_t next = rest.find("ORA-");
                    if (next != std::string::npos) rest.erase(next);
                    return rest;
                }
            }
        }
    }
    // From here on the message is exchanged only if the table exists, a constraint name can be
    // found and a row is stored for it. In every other case it is returned unchanged.
    if (!gf->QoConstraintExist) return ErrMsg;
    const std::string name = ConstraintNameOf(kind, ErrMsg);
    Trace("Constraint Name  = " + name);
    if (name.empty()) return ErrMsg;
    std::unique_ptr<TXDS> x(GetXDS(nullptr));
    x->setbuffered(true);
    SetConstraintMessageRead(*x, name);
    x->open();
    std::string result = ErrMsg;
    if (!x->CDS->IsEmpty()) result = x->CDS->FieldByName("msg").AsString();
    x->close();
    return result;
}

void TDBManager::SetConstraintMessageRead(TXDS& x, const std::string& name) const {
    // The name (on PostgreSQL it may be the whole message, with what the user entered) goes as a
    // parameter: the statement's text stays the same, so that the server may keep it prepared.
    const std::string sql =
        "select msg from qoconstraints where " + gf->SQLLower + "(constraint_name) = :cname";
    // A buffered dataset takes its text through CDS, the other through its own setter. Both end up
    // with the same statement, which ZantroMsgAhead depends on.
    if (x.buffered())
        x.CDS->SetCommandText(sql);
    else
        x.SetSqlText(sql);
    // Lowered here because the statement lowers the column; on databases that compare with case
    // the two would otherwise not meet.
    x.AssignParam(0, LowerCase(name), "c");
}

std::vector<db::IDbConnection::AheadStatement> TDBManager::ZantroMsgAhead(const std::string& ErrMsg) {
    // The steps of GetZantroMsg that decide whether it reads, for the one kind that takes reads ahead.
    if (!Connection || LowerCase(Connection->DbType) != "postgre" || !gf->QoConstraintExist) return {};
    // Must find the same name as GetZantroMsg does for the same message, or the answer sent ahead
    // would belong to another statement.
    const std::string name = ConstraintNameOf("postgre", ErrMsg);
    if (name.empty()) return {};
    // The statement of the buffered read, whose dataset hands the driver its command and parameters as a
    // dataset without a buffer does.
    std::unique_ptr<TXDS> x(GetXDS(nullptr));
    SetConstraintMessageRead(*x, name);
    std::optional<db::IDbConnection::AheadStatement> st = TXDS::StatementAhead({x.get(), false});
    if (!st) return {};
    return {std::move(*st)};
}

std::string TDBManager::CreateSessionId() const {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm lt;
    localtime_r(&tv.tv_sec, &lt);
    char buf[64];
    // The user name is followed by 17 digits of local time, from the year down to the
    // milliseconds, all parts padded so that ids of one user sort by time.
    std::snprintf(buf, sizeof buf, "%d%02d%02d%02d%02d%02d%03d", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday,
                  lt.tm_hour, lt.tm_min, lt.tm_sec, static_cast<int>(tv.tv_usec / 1000));
    return gf->username + buf;
}

double TDBManager::GetMariadbVersion() {
    const std::string vers =
        ServerConstant(" select substring(version(),1,locate('-',version())-1) as vers ", "vers");
    // A version text without a dot, or an empty one, counts as version 1 and so as older than any
    // version asked for.
    std::string answer = "1";
    const size_t dot = vers.find('.');
    if (dot != std::string::npos) {
        const std::string rest = vers.substr(dot + 1, 20);
        // "10.11.6" has its first dot at 2; the rest is "11.6", and its part up to the dot gives
        // "10.11".
        answer = vers.substr(0, dot) + "." + rest.substr(0, rest.find('.'));
    }
    // Major and minor are kept as whole numbers for comparisons: 10.11 comes after 10.3.
    const size_t d = answer.find('.');
    mariaMajor_ = std::atoi(answer.substr(0, d).c_str());
    mariaMinor_ = d == std::string::npos ? 0 : std::atoi(answer.substr(d + 1).c_str());
    return StrToFloat(answer);
}

bool TDBManager::MariadbVersionAtLeast(int major, int minor) {
    // Asks the server on each call. The comparison uses the two whole numbers, as the returned
    // fraction would put 10.11 below 10.3.
    GetMariadbVersion();
    return mariaMajor_ > major || (mariaMajor_ == major && mariaMinor_ >= minor);
}

void TDBManager::CloseAllDS() {
    // Datasets hold fully fetched results; nothing stays open on the driver connection.
}

// ---------------------------------------------------------------------------------------------------
// Paging

std::string TDBManager::GetOrderColumns(const std::vector<std::string>& orders,
                                        const std::string& sqltext) const {
    std::string list;
    if (sqltext.find(":qop_searchval1") != std::string::npos) {
        list = Trim(sqltext.size() > 21 ? sqltext.substr(21) : std::string());
    } else {
        // Cuts the seven characters of "select " and everything from the first "from", which
        // leaves the list of columns. Both words are looked for in lower case, so the caller
        // passes lowered text.
        list = sqltext.size() > 7 ? sqltext.substr(7) : std::string();
        const size_t from = list.find("from");
        if (from != std::string::npos) list.erase(from);
        list = Trim(list);
    }
    std::string result;
    for (size_t i = 0; i < orders.size(); ++i) {
        std::string col = orders[i];
        // A position is replaced by the name its column has outside the query. In "select a.id,
        // b.name nm from t", order 1 gives "id" and order 2 gives "nm"; "b.name as nm" gives "nm"
        // as well, since up to two words are dropped.
        if (IsWholeNumber(col)) {
            std::string element = Trim(gf->GetNthString(list, std::atoi(col.c_str())));
            const size_t b = element.find(' ');
            if (b != std::string::npos) {
                element = element.substr(b + 1);
                const size_t b2 = element.find(' ');
                if (b2 != std::string::npos) element = element.substr(b2 + 1);
            } else {
                const size_t dot = element.find('.');
                if (dot != std::string::npos) element = element.substr(dot + 1);
            }
            col = element;
        }
        result += (i ? "," : "") + col;
    }
    return result;
}

std::string TDBManager::ChangeSqlForPagination(const std::string& orgSql, bool findCount) {
    // Page 0 means no paging. Page -1 asks for the first page, and the 1 is stored back, so later
    // calls see it.
    if (gf->pagination_pageno == 0) return orgSql;
    if (gf->pagination_pageno == -1) gf->pagination_pageno = 1;
    const int64_t P = gf->pagination_pageno, S = gf->pagination_pagesize;
    // Page 3 with 20 rows per page gives first 41, last 60 and 40 rows skipped.
    const std::string first = std::to_string(P * S - S + 1), last = std::to_string(P * S),
                      skipped = std::to_string(P * S - S);
    const std::string kind = Connection ? LowerCase(Connection->DbType) : std::string();
    if (kind == "oracle") {
        if (findCount)
            return "select  count(*) recno from (select  a.* , rownum rnum  from ( " + orgSql + " )a)";
        // Oracle numbers rows as it returns them, so a range that starts above 1 would never match
        // directly. The inner query assigns the numbers and the outer one filters them.
        return "select  *  from (select  a.* , rownum qornum  from ( " + orgSql +
               " )a  ) where qornum between " + first + " and " + last;
    }
    if (IsMySqlDialect(kind) || kind == "postgre") {
        if (findCount) return "select  count(*) recno from (select  a.*   from ( " + orgSql + " )a) aa";
        if (P == 1) return orgSql + " LIMIT " + std::to_string(S);
        return orgSql + " LIMIT " + std::to_string(S) + " OFFSET " + skipped;
    }
    if (kind != "ms sql") return orgSql;

    // SQL Server pages by row_number, whose order has to be named in its over clause, and a
    // subquery may not keep an order by of its own. The clause is therefore cut out of the text
    // and moved.
    std::string sql = gf->RemoveExtraSpaces(StringReplace(orgSql, "\r\n", " ", rfReplaceAll));
    // A lowered copy for searching. Positions found in it are used on sql, so each cut has to be
    // made in both.
    std::string L = Trim(LowerCase(sql));
    const size_t k = L.rfind("order by");
    if (k == std::string::npos)
        throw Exception("Order by clause is must for SQL pagination. Please check the defined SQL");
    std::string orderText;
    const size_t ft = L.find(") ft");
    if (ft != std::string::npos) {
        // Where a subquery is closed by ") ft", the order by stands inside it and ends at that
        // bracket. Only the clause is removed, and the text behind it is kept.
        const size_t endFt = L.find(") ft", k);
        const size_t start = k + 8;
        orderText = Trim(L.substr(start, endFt == std::string::npos ? std::string::npos : endFt - start));
        const size_t clauseLen = std::string("order by ").size() + orderText.size();
        sql.erase(k, clauseLen);
        L.erase(k, clauseLen);
    } else {
        orderText = Trim(L.substr(k + 8));
        sql.erase(k);
        L.erase(k);
    }
    std::vector<std::string> cols, dirs;
    for (int i = 1;; ++i) {
        const std::string item = Trim(gf->GetNthString(orderText, i));
        if (item.empty()) {
            // GetNthString answers empty past the end; stop when no more commas remain
            int commas = 0;
            for (char c : orderText) commas += c == ',';
            if (i > commas + 1) break;
            continue;
        }
        const size_t b = item.find(' ');
        // Splits "name desc" into column and direction; a column without a direction gets an empty
        // one, so that both lists keep the same length.
        cols.push_back(b == std::string::npos ? item : item.substr(0, b));
        dirs.push_back(b == std::string::npos ? std::string() : Trim(item.substr(b + 1)));
    }
    std::string extra;
    // Order columns that appear nowhere in the statement are added to its select list, as
    // row_number works outside the query and sees only selected columns.
    for (const std::string& c : cols)
        if (!IsWholeNumber(c) && L.find(c) == std::string::npos) extra += "," + c;
    for (std::string& c : cols) {
        const size_t dot = c.find('.');
        // The table prefix goes, because the aliases of the inner query are unknown outside it:
        // "a.id" becomes "id".
        if (dot != std::string::npos) c = c.substr(dot + 1);
    }
    // Under distinct an added column could change which rows count as equal, so none is added
    // there.
    if (L.find(" distinct ") == std::string::npos && !extra.empty()) {
        const size_t from =
            L.find(":qop_searchval1") != std::string::npos ? L.find(" from ", 21) : L.find(" from ");
        if (from != std::string::npos) sql.insert(from, extra + "  ");
    }
    std::string list;
    // If the first column has a direction, each column keeps its own. Otherwise the last direction
    // found goes behind the whole list: "a, b desc" becomes "a,b desc".
    const bool firstHasDir = !dirs.empty() && !dirs.front().empty();
    if (firstHasDir) {
        for (size_t i = 0; i < cols.size(); ++i) {
            std::string c = GetOrderColumns({cols[i]}, L);
            list += (i ? "," : "") + c + (dirs[i].empty() ? "" : " " + dirs[i]);
        }
    } else {
        list = GetOrderColumns(cols, L);
        std::string lastDir;
        for (const std::string& d : dirs)
            if (!d.empty()) lastDir = d;
        if (!lastDir.empty()) list += " " + lastDir;
    }
    const std::string order = " order by " + list;
    if (findCount)
        return "select count(*) recno from (select row_number() over ( " + order + " ) as qornum, * from ( " +
               sql + ") as abc  ) xy";
    // The row number is ordered again on the outside, since a filter on it does not by itself fix
    // the order of the result.
    return "select * from (select *,row_number() over ( " + order + " ) as qornum from ( " + sql +
           ") as abc  ) xy  where qornum between " + first + " and " + last + " order by qornum";
}

// ---------------------------------------------------------------------------------------------------
// Reconnecting

bool TDBManager::ReConnectToDatabase() {
    // Repeats the connect step until it succeeds or the host declines another try. The record
    // keeps its slot and counter, because no new slot is opened here.
    for (;;) {
        try {
            // The registry's current record is preferred, and it becomes the manager's own, so
            // that both point to the same one afterwards.
            pConnection c = Connect->Connection ? Connect->Connection : Connection;
            const std::string kind = c ? c->DbType : std::string();
            if (c) Connection = c;
            if (kind == "access") {
                AccessConnect();
            } else if (kind == "ms sql") {
                if (Driver()) Driver()->Disconnect();
                MsSqlConnect();
            } else if (kind == "oracle") {
                if (Driver()) Driver()->Disconnect();
                // OracleConnect reports only through ErrorStr. An old text left there would look
                // like a new failure.
                ErrorStr.clear();
                OracleConnect();
                if (!ErrorStr.empty()) throw Exception(ErrorStr);
            } else if (IsMySqlDialect(kind)) {
                if (Driver()) Driver()->Disconnect();
                // A MariaDB record that has been connected once already carries the kind "mysql"
                // and takes the second branch.
                if (kind == "mariadb")
                    MariaDbConnect();
                else
                    MySqlConnect();
            } else if (kind == "postgre") {
                if (Driver()) Driver()->Disconnect();
                // This sets the search path again too, which a new server session does not have.
                PostGreConnect();
            }
            return true;
        } catch (const std::exception& e) {
            LogError("ReConnectToDatabase", e.what());
            // Without a handler to ask, the first failure ends the loop. The callers then get
            // false, and StartTransaction raises its original error.
            const bool retry = OnAskRetry && OnAskRetry("DataBase Connection lost due to Network problem.");
            if (!retry) {
                if (OnGiveUp) OnGiveUp("Please contact Network Administrator.");
                return false;
            }
        }
    }
}
