// The ODBC driver over unixODBC: "ado" connections (MS SQL Server through FreeTDS, Access through a data
// source) and Oracle through a vendor ODBC driver. Text travels as UTF-16 (the wide ODBC calls), so no
// client code page stands between the UTF-8 of the program and the server.
#include <iconv.h>
#include <sql.h>
#include <sqlext.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "data/drivers/DbDriver.h"
#include "data/drivers/DriverUtil.h"
#include "data/drivers/SqlParams.h"
#include "data/drivers/TypeMap.h"

namespace db {
namespace {

using detail::BufferedResult;

// UTF-8 and UTF-16LE (SQLWCHAR) through iconv.
class Utf16 {
public:
    // Both descriptors carry conversion state between calls, so each connection owns its own pair,
    // and one pair must not serve two threads at once. Naming UTF-16LE with its byte order keeps
    // iconv from writing a byte order mark in front of the text.
    Utf16() {
        toWide_ = iconv_open("UTF-16LE", "UTF-8");
        toUtf8_ = iconv_open("UTF-8", "UTF-16LE");
        if (toWide_ == reinterpret_cast<iconv_t>(-1) || toUtf8_ == reinterpret_cast<iconv_t>(-1))
            throw DbError("No UTF-16 conversion available");
    }
    ~Utf16() {
        iconv_close(toWide_);
        iconv_close(toUtf8_);
    }
    // A copy would close the same two descriptors a second time in its destructor.
    Utf16(const Utf16&) = delete;
    Utf16& operator=(const Utf16&) = delete;

    // The first guess is large enough for valid input: a UTF-8 byte yields at most two bytes of
    // UTF-16. A three-byte character, for example, gets room for 8 bytes and uses 2. The memcpy
    // moves the bytes into properly aligned 16-bit units.
    std::u16string Wide(std::string_view s) {
        std::string bytes = Run(toWide_, s.data(), s.size(), s.size() * 2 + 2);
        std::u16string w(bytes.size() / 2, u'\0');
        std::memcpy(w.data(), bytes.data(), w.size() * 2);
        return w;
    }
    std::string Utf8(const void* data, size_t bytes) {
        return Run(toUtf8_, static_cast<const char*>(data), bytes, bytes * 2 + 4);
    }

private:
    // Converts the whole input or throws; no partial text is returned. Empty input skips the loop
    // and gives an empty string.
    static std::string Run(iconv_t cd, const char* in, size_t inLeft, size_t guess) {
        // Resets the descriptor, because an earlier conversion that threw may have left it in the
        // middle of a sequence.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        std::string out(guess, '\0');
        char* src = const_cast<char*>(in);
        size_t used = 0;
        while (inLeft > 0) {
            // The output pointer is worked out anew on each pass, since growing the string can
            // move its memory. The input pointer and the count left are advanced by iconv itself,
            // so the next pass resumes where the last one stopped.
            char* dst = out.data() + used;
            size_t outLeft = out.size() - used;
            size_t rc = iconv(cd, &src, &inLeft, &dst, &outLeft);
            used = out.size() - outLeft;
            if (rc != static_cast<size_t>(-1)) break;
            if (errno == E2BIG) {
                out.resize(out.size() * 2 + 16);
            } else {
                // Reached for an invalid sequence and also for one cut off at the end of the
                // input.
                throw DbError("Text that is not valid UTF-8 or UTF-16 cannot be passed to the database");
            }
        }
        out.resize(used);
        return out;
    }
    iconv_t toWide_;
    iconv_t toUtf8_;
};

// The pointer is good only while the string lives and is not resized. The cast relies on
// unixODBC's 16-bit SQLWCHAR.
SQLWCHAR* W(std::u16string& s) {
    return reinterpret_cast<SQLWCHAR*>(s.data());
}

// SQL_NO_DATA does not count as success here, so callers for whom it is a normal outcome have to
// test for it separately.
bool Ok(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// A connection-string value, braced when it holds characters that would end or split it.
std::string OdbcValue(const std::string& v) {
    // Plain values stay unbraced. Otherwise the value is wrapped and each closing brace doubled,
    // so that it does not end the value early: a}b;c becomes {a}}b;c}.
    if (v.find_first_of(";{}= ") == std::string::npos) return v;
    std::string r = "{";
    for (char c : v) {
        r += c;
        if (c == '}') r += '}';
    }
    return r + "}";
}

// How a column is read and turned into the common text form.
enum class Read : unsigned char { Text, Binary, Decimal, DateTime, Boolean, Plain };

// One environment handle lasts for the life of the object, while the connection handle is replaced
// by each Connect. Statement handles live only inside a single call, because results are read
// completely into a BufferedResult before it returns.
class OdbcConnection : public IDbConnection {
public:
    ~OdbcConnection() override {
        // The connection handle has to go before the environment it was allocated from.
        Disconnect();
        if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }

    // Also serves Reconnect, which passes params_ itself, so the parameter may be the very member
    // assigned here; Disconnect must therefore leave params_ alone.
    void Connect(const ConnectParams& params) override {
        Disconnect();
        params_ = params;
        kind_ = detail::LowerAscii(params.kind);
        if (!env_) {
            if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_)))
                throw DbError("ODBC is not available");
            // ODBC requires the version to be declared before a connection handle can be allocated
            // from the environment.
            SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        }
        if (!Ok(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_))) Fail(SQL_HANDLE_ENV, env_, false);
        // A login timeout has an effect only if it is set before the connection is opened.
        SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(ConnectTimeoutOf(params))), 0);
        // A ready-made connection string is used as it stands, and the separate driver, host,
        // port, database and user fields are then ignored. Otherwise the string is built from the
        // fields that are filled in; a port of 0 is left out.
        std::string cs = params.odbcConnectionString;
        if (cs.empty()) {
            cs = "Driver=" + OdbcValue(params.odbcDriver) + ";";
            if (!params.host.empty()) cs += "Server=" + OdbcValue(params.host) + ";";
            if (params.port) cs += "Port=" + std::to_string(params.port) + ";";
            if (!params.database.empty()) cs += "Database=" + OdbcValue(params.database) + ";";
            if (!params.user.empty()) cs += "UID=" + OdbcValue(params.user) + ";";
            if (!params.password.empty()) cs += "PWD=" + OdbcValue(params.password) + ";";
        }
        std::u16string wcs = conv_.Wide(cs);
        SQLSMALLINT outLen = 0;
        SQLRETURN rc = SQLDriverConnectW(dbc_, nullptr, W(wcs), static_cast<SQLSMALLINT>(wcs.size()), nullptr,
                                         0, &outLen, SQL_DRIVER_NOPROMPT);
        if (!Ok(rc)) {
            // The diagnostics belong to the connection handle, so they are copied into the
            // exception before Disconnect frees it. The error is then thrown again with its fourth
            // argument forced to true, whatever the SQLSTATE was.
            DbError e = Diagnose(SQL_HANDLE_DBC, dbc_, false);
            Disconnect();
            throw DbError(e.what(), e.Code(), e.SqlState(), true);
        }
        // The flags are set before the session statements below, because Run refuses to work while
        // connected_ is false.
        connected_ = true;
        lost_ = false;
        inTransaction_ = false;
        if (detail::IsMySqlKind(kind_)) {
            // Adds to the session's mode instead of replacing it. NULLIF turns an empty mode into
            // NULL, which CONCAT_WS skips, so no stray comma appears; ANSI_QUOTES becomes
            // ANSI_QUOTES,NO_BACKSLASH_ESCAPES. The setting belongs to the session and so has to
            // be repeated on every new connection.
            QueryDirect(
                "SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), "
                "'NO_BACKSLASH_ESCAPES')");
            QueryDirect(detail::kMySqlIsolation);
        } else if (kind_ == "postgre") {
            // Literals are standard strings whatever the server's default, as on the native adapter.
            QueryDirect("SET standard_conforming_strings = on");
        }
    }

    // May be called repeatedly and in any state: SQLDisconnect runs only for a connection that was
    // opened, while a handle whose login failed is just freed. The environment, params_ and kind_
    // stay, which is what lets Reconnect work afterwards.
    void Disconnect() override {
        if (dbc_) {
            if (connected_) SQLDisconnect(dbc_);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        }
        dbc_ = nullptr;
        connected_ = false;
        inTransaction_ = false;
    }
    // lost_ is set by Diagnose when an error shows that the link is gone, and is cleared only by a
    // successful Connect. Until then the handle still exists but the object reports itself as not
    // connected.
    bool Connected() const override { return connected_ && !lost_; }
    void Reconnect() override { Connect(params_); }
    // Returns the kind as the caller spelled it; comparisons inside this class use the lower-case
    // kind_.
    const std::string& Kind() const override { return params_.kind; }

    std::unique_ptr<IDbResult> Query(const std::string& sql, const Params& params) override {
        // The named parameters become question marks, and Run binds the matched list by position,
        // so the order of the list must be the order of the markers.
        ParsedSql parsed = ParseSql(sql, kind_, PlaceholderStyle::Question);
        std::vector<const Param*> bound = detail::MatchParams(parsed.names, params);
        if (detail::IsMySqlKind(kind_)) detail::RefuseImplicitCommit(sql, InTransaction());
        return Run(parsed.text, bound, nullptr);
    }
    // The text is neither parsed nor rewritten, so it suits statements that take no parameters,
    // such as the session settings and savepoints here.
    std::unique_ptr<IDbResult> QueryDirect(const std::string& sql) override {
        if (detail::IsMySqlKind(kind_)) detail::RefuseImplicitCommit(sql, InTransaction());
        return Run(sql, {}, nullptr);
    }

    std::unique_ptr<IDbResult> Describe(const std::string& sql, const Params& params) override {
        ParsedSql parsed = ParseSql(sql, kind_, PlaceholderStyle::Question);
        // The result is discarded, because nothing is bound when a statement is only described.
        detail::MatchParams(parsed.names, params);
        RequireConnection();
        const bool was = InTransaction();
        Stmt st;
        if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st.h))) Fail(SQL_HANDLE_DBC, dbc_, was);
        std::u16string wsql = conv_.Wide(parsed.text);
        // Preparing is enough to learn the columns; the statement is never executed, and the
        // result returned holds column definitions without rows.
        if (!Ok(SQLPrepareW(st.h, W(wsql), static_cast<SQLINTEGER>(wsql.size()))))
            Fail(SQL_HANDLE_STMT, st.h, was);
        SQLSMALLINT cols = 0;
        if (!Ok(SQLNumResultCols(st.h, &cols))) Fail(SQL_HANDLE_STMT, st.h, was);
        std::vector<Column> columns;
        std::vector<Read> reads;
        DescribeColumns(st.h, cols, was, columns, reads);
        return std::make_unique<BufferedResult>(std::move(columns));
    }

    void StartTransaction() override {
        RequireConnection();
        // ODBC has no call to begin a transaction: with autocommit off, the next statement opens
        // one implicitly and it lasts until SQLEndTran.
        if (!Ok(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                                  0)))
            Fail(SQL_HANDLE_DBC, dbc_, false);
        inTransaction_ = true;
    }
    void Commit() override { EndTransaction(SQL_COMMIT); }
    void Rollback() override { EndTransaction(SQL_ROLLBACK); }
    bool InTransaction() const override { return Connected() && inTransaction_; }

    void Savepoint(const std::string& name) override {
        // The name is checked before the kind is looked at, so a malformed name gives the same
        // error on every database.
        const std::string n = CheckedName(name);
        if (kind_ == "ms sql")
            QueryDirect("SAVE TRANSACTION " + n);
        else if (kind_ == "access")
            throw platform::ENotSupported("Savepoints are not supported on Access databases");
        else
            QueryDirect("SAVEPOINT " + n);
    }
    void RollbackToSavepoint(const std::string& name) override {
        const std::string n = CheckedName(name);
        if (kind_ == "ms sql")
            QueryDirect("ROLLBACK TRANSACTION " + n);
        else if (kind_ == "access")
            throw platform::ENotSupported("Savepoints are not supported on Access databases");
        else
            QueryDirect("ROLLBACK TO SAVEPOINT " + n);
    }
    void ReleaseSavepoint(const std::string& name) override {
        const std::string n = CheckedName(name);
        // MS SQL Server and Oracle keep savepoints until the transaction ends.
        if (kind_ == "postgre" || detail::IsMySqlKind(kind_)) QueryDirect("RELEASE SAVEPOINT " + n);
    }

    std::vector<std::string> CallProcedure(const std::string& name, const std::vector<std::string>& inputs,
                                           int outputCount) override {
        // The name is pasted into the call text and cannot be bound, so anything but an
        // identifier, qualified or not, is refused.
        if (!detail::IsQualifiedIdentifier(name))
            throw DbError("Invalid stored procedure name '" + name + "'");
        std::string sql = "{call " + name + "(";
        Params params;
        for (size_t i = 0; i < inputs.size(); ++i) {
            sql += i ? ", ?" : "?";
            params.push_back(Param::Text("", inputs[i]));
        }
        // Output markers follow the input markers, the order in which Run numbers them. Two inputs
        // and one output give {call p(?, ?, ?)}; with neither, the text is {call p()}.
        for (int i = 0; i < outputCount; ++i) sql += (i || !inputs.empty()) ? ", ?" : "?";
        sql += ")}";
        std::vector<const Param*> bound;
        // Pointers are taken only after the list is complete, since a further push_back could move
        // its elements.
        for (auto& p : params) bound.push_back(&p);
        std::vector<std::string> outputs(outputCount);
        Run(sql, bound, &outputs);
        // An output that stayed NULL comes back as an empty string, because the entries start out
        // empty and Run fills only those that have a value.
        return outputs;
    }

private:
    void RequireConnection() {
        if (!connected_) throw DbError("Not connected to the database", 0, "08003", true);
    }

    // Savepoint names go straight into the SQL text. A dotted name would pass the identifier
    // check, so it is refused separately.
    static std::string CheckedName(const std::string& name) {
        if (!detail::IsQualifiedIdentifier(name) || name.find('.') != std::string::npos)
            throw DbError("Invalid savepoint name '" + name + "'");
        return name;
    }

    // The outcome must be settled before autocommit is switched back on, because in ODBC turning
    // it on commits whatever is still open. If SQLEndTran fails, inTransaction_ stays set and
    // autocommit stays off.
    void EndTransaction(SQLSMALLINT how) {
        RequireConnection();
        const bool was = inTransaction_;
        SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc_, how);
        if (!Ok(rc)) Fail(SQL_HANDLE_DBC, dbc_, was);
        inTransaction_ = false;
        SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    }

    // Builds the exception from all diagnostic records of a handle, one message per line, and
    // marks the connection lost if the evidence says so. Call it right after the failing call, as
    // another ODBC call on the same handle discards the records.
    DbError Diagnose(SQLSMALLINT type, SQLHANDLE h, bool wasInTransaction) {
        std::string message, state;
        SQLINTEGER native = 0;
        for (SQLSMALLINT i = 1;; ++i) {
            SQLWCHAR st[6] = {};
            SQLWCHAR text[1024] = {};
            SQLINTEGER nat = 0;
            SQLSMALLINT len = 0;
            SQLRETURN rc = SQLGetDiagRecW(type, h, i, st, &nat, text, 1024, &len);
            if (!Ok(rc)) break;
            // A SQLSTATE has five characters, hence ten bytes without the terminator.
            std::string s = conv_.Utf8(st, 10);
            // The driver reports the full length of the message even when it was cut to fit, so
            // the length is limited to the 1023 units that the buffer can hold beside its
            // terminator.
            std::string t = conv_.Utf8(text, static_cast<size_t>(std::min<int>(len, 1023)) * 2);
            if (i == 1) {
                state = s;
                native = nat;
            }
            // SQLSTATE class 08 means a connection error and takes precedence wherever it appears.
            // With records HY000 and then 08S01 the state becomes 08S01, while the native code
            // remains that of the first record.
            if (s.rfind("08", 0) == 0 && state.rfind("08", 0) != 0) state = s;
            if (!message.empty()) message += "\n";
            message += t;
        }
        if (message.empty()) message = "Unknown ODBC error";
        bool lost = state.rfind("08", 0) == 0;
        // Some drivers report a broken link under a general state, so the connection itself is
        // asked too. This comes after the loop because the call would clear the records of the
        // connection handle.
        if (!lost && dbc_ && connected_) {
            SQLUINTEGER dead = SQL_CD_FALSE;
            if (Ok(SQLGetConnectAttr(dbc_, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
                dead == SQL_CD_TRUE)
                lost = true;
        }
        if (lost) lost_ = true;
        return DbError(message, native, state, lost, lost && wasInTransaction);
    }
    // The diagnostics are read before the throw unwinds the caller, so a local Stmt still holds
    // its handle at that point.
    [[noreturn]] void Fail(SQLSMALLINT type, SQLHANDLE h, bool wasInTransaction) {
        throw Diagnose(type, h, wasInTransaction);
    }

    // Owns one statement handle (SQLAllocHandle fills `h`) and frees it: a handle type, not a clean-up.
    struct Stmt {
        SQLHSTMT h = nullptr;
        ~Stmt() {
            if (h) SQLFreeHandle(SQL_HANDLE_STMT, h);
        }
    };

    // Shared path for queries, direct statements and procedure calls: bind, execute, walk through
    // all results, then collect the outputs. A null outputs pointer means that no output
    // parameters are bound.
    std::unique_ptr<IDbResult> Run(const std::string& sql, const std::vector<const Param*>& bound,
                                   std::vector<std::string>* outputs) {
        RequireConnection();
        // Remembered up front, since Diagnose may set lost_, after which InTransaction() answers
        // false.
        const bool was = InTransaction();
        Stmt st;
        if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st.h))) Fail(SQL_HANDLE_DBC, dbc_, was);
        if (params_.commandTimeoutSeconds > 0)
            SQLSetStmtAttr(st.h, SQL_ATTR_QUERY_TIMEOUT,
                           reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(params_.commandTimeoutSeconds)),
                           0);
        // Parameter buffers live until the statement has run.
        const size_t n = bound.size();
        const size_t outs = outputs ? outputs->size() : 0;
        // All buffers get their final size before the first bind. The driver keeps the addresses
        // and reads them only at execution, so none of these vectors may grow in between.
        std::vector<std::u16string> wide(n);
        std::vector<double> doubles(n);
        std::vector<long long> integers(n);
        std::vector<SQLLEN> ind(n + outs);
        std::vector<std::vector<char16_t>> outBufs(outs);
        for (size_t k = 0; k < n; ++k) {
            const Param& p = *bound[k];
            SQLSMALLINT cType = SQL_C_WCHAR, sqlType = SQL_WVARCHAR;
            SQLULEN size = 1;
            SQLPOINTER ptr = nullptr;
            SQLLEN bytes = 0;
            if (p.isNull) {
                // The indicator alone marks the NULL, so no data pointer is needed. A blob keeps a
                // binary type so that the server is not asked to turn character data into binary.
                ind[k] = SQL_NULL_DATA;
                cType = SQL_C_CHAR;
                sqlType = p.type == ParamType::Blob ? SQL_LONGVARBINARY : SQL_VARCHAR;
            } else if (p.type == ParamType::Float) {
                // from_chars ignores the locale, and the end check demands that the whole text is
                // used: 1.5 passes, while 1.5x and an empty text are refused.
                auto [end, ec] = std::from_chars(p.value.data(), p.value.data() + p.value.size(), doubles[k]);
                if (ec != std::errc() || end != p.value.data() + p.value.size())
                    throw DbError("'" + p.value + "' is not a valid floating point value");
                cType = SQL_C_DOUBLE;
                sqlType = SQL_DOUBLE;
                ptr = &doubles[k];
                size = 15;
            } else if (p.type == ParamType::Integer) {
                auto [end, ec] =
                    std::from_chars(p.value.data(), p.value.data() + p.value.size(), integers[k]);
                if (ec != std::errc() || end != p.value.data() + p.value.size())
                    throw DbError("'" + p.value + "' is not a valid integer value");
                cType = SQL_C_SBIGINT;
                sqlType = SQL_BIGINT;
                ptr = &integers[k];
                size = 19;
            } else if (p.type == ParamType::Blob) {
                cType = SQL_C_BINARY;
                sqlType = SQL_LONGVARBINARY;
                ptr = const_cast<char*>(p.value.data());
                bytes = static_cast<SQLLEN>(p.value.size());
                // The declared size is at least 1 even for an empty value; the true length of 0
                // travels in the indicator, which keeps empty distinct from NULL.
                size = std::max<SQLULEN>(p.value.size(), 1);
            } else {
                wide[k] = conv_.Wide(p.value);
                ptr = W(wide[k]);
                bytes = static_cast<SQLLEN>(wide[k].size() * 2);
                size = std::max<SQLULEN>(wide[k].size(), 1);
                // The length counts UTF-16 units, so a character outside the basic plane counts
                // twice. Text of 4000 units is still sent as SQL_WVARCHAR, and 4001 switches to
                // the long type.
                if (wide[k].size() > 4000) sqlType = SQL_WLONGVARCHAR;
            }
            if (!p.isNull) ind[k] = bytes;
            if (!Ok(SQLBindParameter(st.h, static_cast<SQLUSMALLINT>(k + 1), SQL_PARAM_INPUT, cType, sqlType,
                                     size, 0, ptr, bytes, &ind[k])))
                Fail(SQL_HANDLE_STMT, st.h, was);
        }
        for (size_t k = 0; k < outs; ++k) {
            // One unit more than the declared 4000 leaves space for the terminator. Starting the
            // indicator at NULL makes an output that the driver never fills look absent when the
            // outputs are collected.
            outBufs[k].assign(4001, u'\0');
            ind[n + k] = SQL_NULL_DATA;
            if (!Ok(SQLBindParameter(st.h, static_cast<SQLUSMALLINT>(n + k + 1), SQL_PARAM_OUTPUT,
                                     SQL_C_WCHAR, SQL_WVARCHAR, 4000, 0, outBufs[k].data(),
                                     static_cast<SQLLEN>(outBufs[k].size() * 2), &ind[n + k])))
                Fail(SQL_HANDLE_STMT, st.h, was);
        }
        std::u16string wsql = conv_.Wide(sql);
        SQLRETURN rc = SQLExecDirectW(st.h, W(wsql), static_cast<SQLINTEGER>(wsql.size()));
        // SQL_NO_DATA is no error here: ODBC 3 drivers return it for an UPDATE or DELETE that
        // touched no rows.
        if (!Ok(rc) && rc != SQL_NO_DATA) Fail(SQL_HANDLE_STMT, st.h, was);

        std::unique_ptr<BufferedResult> keep;
        // Every result is visited, as errors of later statements in a batch surface only in
        // SQLMoreResults, and output parameters may not be filled until the results are used up.
        // The last result with columns wins, and a row count never replaces it: INSERT, SELECT,
        // UPDATE returns the rows of the SELECT.
        for (;;) {
            SQLSMALLINT cols = 0;
            if (!Ok(SQLNumResultCols(st.h, &cols))) Fail(SQL_HANDLE_STMT, st.h, was);
            if (cols > 0) {
                keep = Fetch(st.h, cols, was);
            } else if (!keep || keep->ColumnCount() == 0) {
                SQLLEN count = 0;
                // Drivers report -1 when the count is unknown; that is passed on as 0.
                if (!Ok(SQLRowCount(st.h, &count)) || count < 0) count = 0;
                keep = std::make_unique<BufferedResult>(std::vector<Column>{}, static_cast<int64_t>(count));
            }
            rc = SQLMoreResults(st.h);
            if (rc == SQL_NO_DATA) break;
            if (!Ok(rc)) Fail(SQL_HANDLE_STMT, st.h, was);
        }
        if (outputs) {
            // Output parameters, or, for drivers that answer a procedure with a row, that row's values.
            for (size_t k = 0; k < outs; ++k) {
                if (ind[n + k] != SQL_NULL_DATA && ind[n + k] >= 0) {
                    // The indicator can give the full length of a value that was cut to fit, so it
                    // is limited to the 8000 bytes the buffer holds as text.
                    size_t bytes = std::min<size_t>(static_cast<size_t>(ind[n + k]), 4000 * 2);
                    (*outputs)[k] = conv_.Utf8(outBufs[k].data(), bytes);
                } else if (keep && keep->RowCount() > 0 && static_cast<int>(k) < keep->ColumnCount() &&
                           !keep->IsNull(0, static_cast<int>(k))) {
                    (*outputs)[k] = std::string(keep->Value(0, static_cast<int>(k)));
                }
            }
        }
        if (!keep) keep = std::make_unique<BufferedResult>(std::vector<Column>{});
        return keep;
    }

    // The columns of a prepared or executed statement, with how each is read.
    void DescribeColumns(SQLHSTMT h, SQLSMALLINT cols, bool was, std::vector<Column>& columns,
                         std::vector<Read>& reads) {
        // ODBC numbers columns from 1. Both vectors get one entry per pass, so reads[c - 1] always
        // belongs to column c.
        for (SQLUSMALLINT c = 1; c <= cols; ++c) {
            SQLWCHAR name[256] = {};
            SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            if (!Ok(SQLDescribeColW(h, c, name, 256, &nameLen, &type, &size, &digits, &nullable)))
                Fail(SQL_HANDLE_STMT, h, was);
            ColumnType t = OdbcColumnType(type, size, digits, params_.decimalsAsFloat);
            Column col;
            col.name = conv_.Utf8(name, static_cast<size_t>(std::min<int>(nameLen, 255)) * 2);
            col.type = t.type;
            col.size = t.size;
            col.precision = t.precision;
            col.scale = t.scale;
            col.serverType = "sql type " + std::to_string(type);
            Read r = Read::Text;
            switch (t.type) {
                case TFieldType::ftBlob:
                case TFieldType::ftBytes:
                case TFieldType::ftVarBytes:
                    r = Read::Binary;
                    break;
                case TFieldType::ftFMTBcd:
                case TFieldType::ftFloat:
                    // The choice rests on the server's type, not only on the mapped one: a DECIMAL
                    // column mapped to ftFloat still goes through DecimalText, while a genuine
                    // floating point column is taken as the driver formats it.
                    r = (type == SQL_DECIMAL || type == SQL_NUMERIC) ? Read::Decimal : Read::Plain;
                    break;
                case TFieldType::ftDate:
                case TFieldType::ftTime:
                case TFieldType::ftDateTime:
                    r = Read::DateTime;
                    break;
                case TFieldType::ftBoolean:
                    r = Read::Boolean;
                    break;
                case TFieldType::ftSmallint:
                case TFieldType::ftInteger:
                case TFieldType::ftLargeint:
                    r = Read::Plain;
                    break;
                default:
                    r = Read::Text;
                    break;
            }
            columns.push_back(std::move(col));
            reads.push_back(r);
        }
    }

    // Adds cells from left to right, row after row, with no call to mark the end of a row, so each
    // column must add exactly one cell, NULL included.
    std::unique_ptr<BufferedResult> Fetch(SQLHSTMT h, SQLSMALLINT cols, bool was) {
        std::vector<Column> columns;
        std::vector<Read> reads;
        DescribeColumns(h, cols, was, columns, reads);
        auto out = std::make_unique<BufferedResult>(std::move(columns));
        std::vector<char> buf(32768);
        std::string value;
        for (;;) {
            SQLRETURN rc = SQLFetch(h);
            if (rc == SQL_NO_DATA) break;
            if (!Ok(rc)) Fail(SQL_HANDLE_STMT, h, was);
            for (SQLUSMALLINT c = 1; c <= cols; ++c) {
                const Read r = reads[c - 1];
                const SQLSMALLINT cType = r == Read::Binary ? SQL_C_BINARY
                                          : r == Read::Text ? SQL_C_WCHAR
                                                            : SQL_C_CHAR;
                // For character types the driver uses the end of the buffer for a terminator, two
                // bytes for wide text and one for narrow, and this is not part of the data. Binary
                // data has none.
                const size_t terminator = cType == SQL_C_BINARY ? 0 : cType == SQL_C_WCHAR ? 2 : 1;
                value.clear();
                bool isNull = false;
                // Long values arrive in pieces, and len tells what was left before the current
                // call. For 40000 bytes of wide text the first call gives 32766 bytes, the second
                // reports 7234 and ends the loop.
                for (;;) {
                    SQLLEN len = 0;
                    rc = SQLGetData(h, c, cType, buf.data(), static_cast<SQLLEN>(buf.size()), &len);
                    if (rc == SQL_NO_DATA) break;
                    if (!Ok(rc)) Fail(SQL_HANDLE_STMT, h, was);
                    if (len == SQL_NULL_DATA) {
                        isNull = true;
                        break;
                    }
                    const size_t room = buf.size() - terminator;
                    // SQL_NO_TOTAL means that more follows but the driver cannot say how much, so
                    // the full buffer is taken and the loop goes on.
                    const bool more = len == SQL_NO_TOTAL || static_cast<size_t>(len) > room;
                    size_t got = more ? room : static_cast<size_t>(len);
                    if (cType == SQL_C_WCHAR) got &= ~static_cast<size_t>(1);
                    value.append(buf.data(), got);
                    if (!more) break;
                }
                if (isNull) {
                    out->AddNull();
                    continue;
                }
                switch (r) {
                    case Read::Text:
                        // Conversion waits until all pieces are joined, because a surrogate pair
                        // may be split between two of them.
                        out->AddValue(conv_.Utf8(value.data(), value.size()));
                        break;
                    case Read::Decimal:
                        out->AddValue(DecimalText(value));
                        break;
                    case Read::DateTime:
                        out->AddValue(DateTimeText(value));
                        break;
                    case Read::Boolean:
                        out->AddValue(BooleanText(value));
                        break;
                    case Read::Binary:
                    case Read::Plain:
                        out->AddValue(value);
                        break;
                }
            }
        }
        return out;
    }

    SQLHENV env_ = nullptr;
    SQLHDBC dbc_ = nullptr;
    bool connected_ = false;
    bool lost_ = false;
    bool inTransaction_ = false;
    // Kept from the last Connect call, for Reconnect and for the command timeout and decimal
    // settings.
    ConnectParams params_;
    std::string kind_;
    Utf16 conv_;
};

}  // namespace

// Returns an object that is not yet connected and holds no ODBC handles; Connect has to be called
// before any statement.
std::unique_ptr<IDbConnection> CreateOdbcConnection() {
    return std::make_unique<OdbcConnection>();
}

}  // namespace db
