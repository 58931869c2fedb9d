// The MySQL and MariaDB driver over MariaDB Connector/C.
#include <mysql.h>

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <list>
#include <unordered_map>

#include "data/drivers/DbDriver.h"
#include "data/drivers/DriverBounds.h"
#include "data/drivers/DriverUtil.h"
#include "data/drivers/SqlParams.h"
#include "data/drivers/TypeMap.h"

namespace db {
namespace {

using detail::BufferedResult;

// How a column's text becomes the common text form.
enum class Conversion : unsigned char { None, Decimal, DateTime, Boolean, BitNumber };

Conversion ConversionOf(const MYSQL_FIELD& f) {
    switch (f.type) {
        case MYSQL_TYPE_DECIMAL:
        case MYSQL_TYPE_NEWDECIMAL:
            return Conversion::Decimal;
        case MYSQL_TYPE_TIMESTAMP:
        case MYSQL_TYPE_DATETIME:
        case MYSQL_TYPE_TIME:
        case MYSQL_TYPE_TIMESTAMP2:
        case MYSQL_TYPE_DATETIME2:
        case MYSQL_TYPE_TIME2:
            return Conversion::DateTime;
        case MYSQL_TYPE_BIT:
            return f.length == 1 ? Conversion::Boolean : Conversion::BitNumber;
        default:
            return Conversion::None;
    }
}

// Adds the common text of a value to a result: decimal and date-time texts as the part of the server's
// text they are.
void AddConverted(BufferedResult& out, Conversion conv, std::string_view raw) {
    switch (conv) {
        case Conversion::None:
            break;
        case Conversion::Decimal:
            return out.AddValue(DecimalTextPart(raw));
        case Conversion::DateTime:
            return out.AddValue(DateTimeTextPart(raw));
        case Conversion::Boolean:
            return out.AddValue(raw.size() == 1 && raw[0] != 0 ? "True" : "False");
        case Conversion::BitNumber: {
            uint64_t v = 0;
            for (unsigned char c : raw) v = (v << 8) | c;
            return out.AddValue(std::to_string(v));
        }
    }
    out.AddValue(raw);
}

// The part of the server's text a value's text is (its span inside `raw`), for the conversions that
// keep one; false when its text is made anew.
bool TextPartOf(Conversion conv, std::string_view raw, std::string_view& part) {
    switch (conv) {
        case Conversion::None:
            part = raw;
            return true;
        case Conversion::Decimal:
            part = DecimalTextPart(raw);
            break;
        case Conversion::DateTime:
            part = DateTimeTextPart(raw);
            break;
        default:
            return false;
    }
    const auto at = reinterpret_cast<uintptr_t>(part.data()), from = reinterpret_cast<uintptr_t>(raw.data());
    return at >= from && at + part.size() <= from + raw.size();
}

std::vector<Column> ColumnsOf(MYSQL_FIELD* fields, unsigned n, std::vector<Conversion>& conversions) {
    std::vector<Column> cols;
    cols.reserve(n);
    conversions.assign(n, Conversion::None);
    for (unsigned c = 0; c < n; ++c) {
        const MYSQL_FIELD& f = fields[c];
        const MARIADB_CHARSET_INFO* cs = mariadb_get_charset_by_nr(f.charsetnr);
        ColumnType t =
            MariaDbColumnType(f.type, f.flags, f.charsetnr, f.length, f.decimals, cs ? cs->char_maxlen : 1);
        Column col;
        col.name.assign(f.name, f.name_length);
        col.type = t.type;
        col.size = t.size;
        col.precision = t.precision;
        col.scale = t.scale;
        col.serverType = MariaDbTypeName(f.type, f.charsetnr);
        cols.push_back(std::move(col));
        conversions[c] = ConversionOf(f);
    }
    return cols;
}

// Whether a statement text is a query (it changes nothing).
bool IsQuery(std::string_view sql) {
    const std::string word = detail::FirstWordOf(sql);
    return word == "select" || word == "with";
}

bool IsLostCode(unsigned code, const char* sqlState) {
    // 2006 server gone, 2013 lost during query, 2055 lost (extended), 1927 connection killed
    return code == 2006 || code == 2013 || code == 2055 || code == 1927 ||
           (sqlState && std::strncmp(sqlState, "08", 2) == 0);
}

struct StmtCloser {
    void operator()(MYSQL_STMT* s) const { mysql_stmt_close(s); }
};
struct ResCloser {
    void operator()(MYSQL_RES* r) const { mysql_free_result(r); }
};

// A result the library read whole (mysql_store_result). The values stay in the library's rows, found
// through one pointer a row and one length a value; texts that are a part of the server's (decimals,
// date-times) keep where that part lies, texts made anew (bits) are kept beside. Nothing is copied or
// grown as the rows come: the tables are sized once from the row count.
class StoredResult final : public IDbResult {
public:
    StoredResult(std::unique_ptr<MYSQL_RES, ResCloser> res, std::vector<Column> columns,
                 const std::vector<Conversion>& conv)
        : res_(std::move(res)), columns_(std::move(columns)), width_(columns_.size()) {
        const size_t rows = static_cast<size_t>(mysql_num_rows(res_.get()));
        rows_.reserve(rows);
        lengths_.resize(rows * width_);
        forms_.assign(width_, Form::Server);
        converted_.resize(width_);
        for (size_t c = 0; c < width_; ++c) {
            if (conv[c] == Conversion::None) continue;
            const bool part = conv[c] == Conversion::Decimal || conv[c] == Conversion::DateTime;
            forms_[c] = part ? Form::Part : Form::Made;
            if (part)
                converted_[c].parts.resize(rows);
            else
                converted_[c].start.assign(rows + 1, 0);
        }
        while (MYSQL_ROW row = mysql_fetch_row(res_.get())) {
            const unsigned long* len = mysql_fetch_lengths(res_.get());
            const size_t r = rows_.size();
            if (r == rows) throw DbError("The server's result changed while it was read");
            rows_.push_back(row);
            for (size_t c = 0; c < width_; ++c) {
                lengths_[r * width_ + c] = static_cast<uint32_t>(len[c]);
                if (forms_[c] == Form::Server) continue;
                Converted& values = converted_[c];
                const std::string_view raw = row[c] ? std::string_view(row[c], len[c]) : std::string_view();
                if (forms_[c] == Form::Made) {
                    values.start[r] = values.text.size();
                    if (row[c]) AddConverted(values.text, conv[c], raw);
                    values.start[r + 1] = values.text.size();
                    continue;
                }
                if (!row[c]) continue;
                std::string_view text;
                if (TextPartOf(conv[c], raw, text))
                    values.parts[r] = {static_cast<uint32_t>(text.data() - raw.data()),
                                       static_cast<uint32_t>(text.size())};
                else if (text == "0")
                    values.parts[r] = {kZeroPart, 1};
                else
                    throw DbError("Unexpected value text of column " + columns_[c].name);
            }
        }
        if (rows_.size() != rows) throw DbError("The server's result changed while it was read");
    }

    int ColumnCount() const override { return static_cast<int>(width_); }
    const Column& ColumnAt(int index) const override { return columns_.at(index); }
    int64_t RowCount() const override { return static_cast<int64_t>(rows_.size()); }
    bool IsNull(int64_t row, int column) const override {
        Check(row, column);
        return rows_[static_cast<size_t>(row)][column] == nullptr;
    }
    std::string_view Value(int64_t row, int column) const override {
        Check(row, column);
        std::string_view v;
        return ValueIfNotNull(row, column, v) ? v : std::string_view();
    }
    bool ValueIfNotNull(int64_t row, int column, std::string_view& value) const override {
        const size_t r = static_cast<size_t>(row), c = static_cast<size_t>(column);
        const char* v = rows_[r][c];
        if (!v) return false;
        switch (forms_[c]) {
            case Form::Server:
                value = std::string_view(v, lengths_[r * width_ + c]);
                return true;
            case Form::Part: {
                const Part p = converted_[c].parts[r];
                value = p.at == kZeroPart ? std::string_view("0", 1) : std::string_view(v + p.at, p.length);
                return true;
            }
            case Form::Made: {
                const Converted& m = converted_[c];
                value = std::string_view(m.text.data() + m.start[r], m.start[r + 1] - m.start[r]);
                return true;
            }
        }
        return false;
    }
    int64_t RowsAffected() const override { return 0; }

private:
    void Check(int64_t row, int column) const {
        if (row < 0 || row >= RowCount() || column < 0 || static_cast<size_t>(column) >= width_)
            throw DbError("Row or column out of range");
    }
    // Made texts go to `text`, as AddConverted puts them into a buffered result.
    static void AddConverted(std::string& text, Conversion conv, std::string_view raw) {
        if (conv == Conversion::Boolean) {
            text += raw.size() == 1 && raw[0] != 0 ? "True" : "False";
        } else {
            uint64_t v = 0;
            for (unsigned char ch : raw) v = (v << 8) | ch;
            text += std::to_string(v);
        }
    }

    std::unique_ptr<MYSQL_RES, ResCloser> res_;
    std::vector<Column> columns_;
    size_t width_;
    std::vector<MYSQL_ROW> rows_;
    std::vector<uint32_t> lengths_;  // row by row, column by column: each value's length
    // Where a column's values come from: the server's texts, a part of each, or texts made from them.
    enum class Form : unsigned char { Server, Part, Made };
    struct Part {
        uint32_t at = 0, length = 0;  // the offset kZeroPart marks the text "0"
    };
    static constexpr uint32_t kZeroPart = UINT32_MAX;
    struct Converted {
        std::vector<Part> parts;    // Part: one per row
        std::string text;           // Made: the texts, one after the other;
        std::vector<size_t> start;  // row r is text[start[r], start[r + 1])
    };
    std::vector<Form> forms_;
    std::vector<Converted> converted_;
};

class MariaDbConnection : public IDbConnection {
public:
    ~MariaDbConnection() override { Disconnect(); }

    void Connect(const ConnectParams& params) override {
        Disconnect();
        params_ = params;
        my_ = mysql_init(nullptr);
        if (!my_) throw DbError("Out of memory while connecting");
        mysql_options(my_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
        // Also bounds the wait for the server's greeting. (Read and write time-outs would stay on the
        // session and cut off long statements.)
        const unsigned connectTimeout = static_cast<unsigned>(ConnectTimeoutOf(params));
        mysql_options(my_, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
        const int commandTimeout =
            params.commandTimeoutSeconds > 0 ? params.commandTimeoutSeconds : DefaultCommandTimeoutSeconds();
        if (commandTimeout > 0) {
            unsigned t = static_cast<unsigned>(commandTimeout);
            mysql_options(my_, MYSQL_OPT_READ_TIMEOUT, &t);
            mysql_options(my_, MYSQL_OPT_WRITE_TIMEOUT, &t);
        }
        const char* db = params.database.empty() ? nullptr : params.database.c_str();
        if (!mysql_real_connect(my_, params.host.c_str(), params.user.c_str(), params.password.c_str(), db,
                                static_cast<unsigned>(params.port), nullptr,
                                CLIENT_MULTI_STATEMENTS | CLIENT_MULTI_RESULTS)) {
            DbError e(mysql_error(my_), static_cast<int>(mysql_errno(my_)), mysql_sqlstate(my_), true);
            Disconnect();
            throw e;
        }
        lost_ = false;
        SetUpSession();
    }

    // The client library's reset: the server rolls back an open transaction, drops temporary tables,
    // closes prepared statements, releases table and named locks and sets the session's variables back to
    // the server's (user variables go). The character set and the settings Connect made are made again.
    bool ResetSession() override {
        RequireConnection();
        statements_.clear();  // the server forgets them with the session
        if (mysql_reset_connection(my_)) Raise(InTransaction());
        SetUpSession("SET NAMES utf8mb4; ");
        return true;
    }
    bool EndedByServer() override { return !Connected() || detail::ReadableWhileIdle(mysql_get_socket(my_)); }

    void Disconnect() override {
        statements_.clear();  // closed before the connection they belong to
        parsed_.clear();      // the next connection may be of the other kind
        if (my_) mysql_close(my_);
        my_ = nullptr;
    }
    bool Connected() const override { return my_ && !lost_; }
    void Reconnect() override { Connect(params_); }
    const std::string& Kind() const override { return params_.kind; }

    std::unique_ptr<IDbResult> Query(const std::string& sql, const Params& params) override {
        RequireConnection();
        detail::RefuseImplicitCommit(sql, InTransaction());
        const ParsedStatement& parsed = Parse(sql);
        std::vector<const Param*> bound = detail::MatchParams(parsed.sql.names, params, parsed.distinctNames);
        if (bound.empty()) return QueryDirect(parsed.sql.text);
        return Prepared(parsed.sql.text, bound);
    }

    std::unique_ptr<IDbResult> Describe(const std::string& sql, const Params& params) override {
        RequireConnection();
        ParsedSql parsed = ParseSql(sql, params_.kind, PlaceholderStyle::Question);
        detail::MatchParams(parsed.names, params);
        const bool wasInTransaction = InTransaction();
        Statement st(mysql_stmt_init(my_));
        if (!st) Raise(wasInTransaction);
        if (mysql_stmt_prepare(st.get(), parsed.text.data(), parsed.text.size()))
            RaiseStmt(st.get(), wasInTransaction);
        std::unique_ptr<MYSQL_RES, ResCloser> meta(mysql_stmt_result_metadata(st.get()));
        if (!meta) return std::make_unique<BufferedResult>(std::vector<Column>{});
        std::vector<Conversion> conv;
        return std::make_unique<BufferedResult>(
            ColumnsOf(mysql_fetch_fields(meta.get()), mysql_num_fields(meta.get()), conv));
    }

    std::unique_ptr<IDbResult> QueryDirect(const std::string& sql) override {
        RequireConnection();
        const bool wasInTransaction = InTransaction();
        detail::RefuseImplicitCommit(sql, wasInTransaction);
        if (detail::ChangesSchema(sql)) statements_.clear();  // kept statements may describe the old tables
        if (mysql_real_query(my_, sql.data(), sql.size())) Raise(wasInTransaction);
        std::unique_ptr<IDbResult> keep;
        for (;;) {
            // The library reads the rows whole; the result answers its values where the library keeps
            // them (no second copy).
            std::unique_ptr<MYSQL_RES, ResCloser> res(mysql_store_result(my_));
            if (res) {
                std::vector<Conversion> conv;
                const unsigned n = mysql_num_fields(res.get());
                std::vector<Column> columns = ColumnsOf(mysql_fetch_fields(res.get()), n, conv);
                keep = std::make_unique<StoredResult>(std::move(res), std::move(columns), conv);
            } else if (mysql_field_count(my_) != 0) {
                Raise(wasInTransaction);
            } else if (!keep || keep->ColumnCount() == 0) {
                auto done = std::make_unique<BufferedResult>(std::vector<Column>{},
                                                             static_cast<int64_t>(mysql_affected_rows(my_)));
                done->SetInsertId(mysql_insert_id(my_));
                keep = std::move(done);
            }
            const int next = mysql_next_result(my_);
            if (next > 0) Raise(wasInTransaction);
            if (next != 0) break;
        }
        return keep;
    }

    void StartTransaction() override { QueryDirect("START TRANSACTION"); }
    void Commit() override {
        RequireConnection();
        const bool was = InTransaction();
        if (mysql_commit(my_)) Raise(was);
    }
    void Rollback() override {
        RequireConnection();
        const bool was = InTransaction();
        if (mysql_rollback(my_)) Raise(was);
    }
    bool InTransaction() const override {
        if (!my_ || lost_) return false;
        unsigned int status = 0;
        if (mariadb_get_infov(my_, MARIADB_CONNECTION_SERVER_STATUS, &status)) return false;
        return status & SERVER_STATUS_IN_TRANS;
    }
    void Savepoint(const std::string& name) override { QueryDirect("SAVEPOINT " + CheckedName(name)); }
    void RollbackToSavepoint(const std::string& name) override {
        QueryDirect("ROLLBACK TO SAVEPOINT " + CheckedName(name));
    }
    void ReleaseSavepoint(const std::string& name) override {
        QueryDirect("RELEASE SAVEPOINT " + CheckedName(name));
    }

    std::vector<std::string> CallProcedure(const std::string& name, const std::vector<std::string>& inputs,
                                           int outputCount) override {
        RequireConnection();
        if (!detail::IsQualifiedIdentifier(name))
            throw DbError("Invalid stored procedure name '" + name + "'");
        std::string args, outs;
        for (const std::string& in : inputs) {
            std::string buf(in.size() * 2 + 1, '\0');
            unsigned long n = mysql_real_escape_string(my_, buf.data(), in.data(), in.size());
            buf.resize(n);
            args += (args.empty() ? "'" : ", '") + buf + "'";
        }
        for (int i = 1; i <= outputCount; ++i) {
            std::string var = "@qo_out" + std::to_string(i);
            args += (args.empty() ? "" : ", ") + var;
            outs += (outs.empty() ? "" : ", ") + var;
        }
        QueryDirect("CALL " + name + "(" + args + ")");
        std::vector<std::string> out;
        if (outputCount == 0) return out;
        auto r = QueryDirect("SELECT " + outs);
        for (int i = 0; i < outputCount; ++i)
            out.emplace_back(r->RowCount() > 0 && !r->IsNull(0, i) ? std::string(r->Value(0, i))
                                                                   : std::string());
        return out;
    }

private:
    // The session's settings in one round trip, after the statements `first` (each ending in "; ").
    // Doubled single quotes are the only quoting the system writes; backslashes are plain characters.
    void SetUpSession(const std::string& first = {}) {
        QueryDirect(first +
                    "SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), "
                    "'NO_BACKSLASH_ESCAPES'); " +
                    detail::kMySqlIsolation);
    }

    void RequireConnection() {
        if (!my_) throw DbError("Not connected to the database", 2006, "08003", true);
    }

    static std::string CheckedName(const std::string& name) {
        if (!detail::IsQualifiedIdentifier(name) || name.find('.') != std::string::npos)
            throw DbError("Invalid savepoint name '" + name + "'");
        return name;
    }

    [[noreturn]] void Raise(bool wasInTransaction) {
        const unsigned code = mysql_errno(my_);
        const char* state = mysql_sqlstate(my_);
        const bool lost = IsLostCode(code, state);
        if (lost) lost_ = true;
        throw DbError(mysql_error(my_), static_cast<int>(code), state ? state : "", lost,
                      lost && wasInTransaction);
    }
    [[noreturn]] void RaiseStmt(MYSQL_STMT* st, bool wasInTransaction) {
        const unsigned code = mysql_stmt_errno(st);
        const char* state = mysql_stmt_sqlstate(st);
        const bool lost = IsLostCode(code, state);
        if (lost) lost_ = true;
        throw DbError(mysql_stmt_error(st), static_cast<int>(code), state ? state : "", lost,
                      lost && wasInTransaction);
    }

    // A statement text as the server takes it, kept for the texts of recent calls (the same few
    // statements run again and again).
    struct ParsedStatement {
        ParsedSql sql;
        bool distinctNames = false;
    };
    const ParsedStatement& Parse(const std::string& sql) {
        if (const auto it = parsed_.find(sql); it != parsed_.end()) return it->second;
        ParsedStatement p{ParseSql(sql, params_.kind, PlaceholderStyle::Question), false};
        p.distinctNames = detail::DistinctNames(p.sql.names);
        if (parsed_.size() >= kKeptStatements) parsed_.clear();
        return parsed_.emplace(sql, std::move(p)).first->second;
    }

    using Statement = std::unique_ptr<MYSQL_STMT, StmtCloser>;

    // The server-side statement of a text: kept from an earlier run, else prepared now. The most recently
    // used kKeptStatements are kept; a statement whose run fails is closed.
    static constexpr size_t kKeptStatements = 64;
    // The kept statement of the text (`reused`), else one prepared now.
    Statement TakeStatement(const std::string& text, bool wasInTransaction, bool& reused) {
        reused = false;
        for (auto it = statements_.begin(); it != statements_.end(); ++it)
            if (it->first == text) {
                Statement st = std::move(it->second);
                statements_.erase(it);
                reused = true;
                return st;
            }
        Statement st(mysql_stmt_init(my_));
        if (!st) Raise(wasInTransaction);
        if (mysql_stmt_prepare(st.get(), text.data(), text.size())) RaiseStmt(st.get(), wasInTransaction);
        return st;
    }
    void KeepStatement(const std::string& text, Statement st) {
        statements_.emplace_front(text, std::move(st));
        if (statements_.size() > kKeptStatements) statements_.pop_back();
    }

    std::unique_ptr<IDbResult> Prepared(const std::string& text, const std::vector<const Param*>& bound) {
        const bool wasInTransaction = InTransaction();
        bool reused = false, gaveRows = false;
        Statement st = TakeStatement(text, wasInTransaction, reused);
        std::unique_ptr<IDbResult> result;
        try {
            result = Run(st.get(), bound, wasInTransaction, gaveRows);
        } catch (const DbError& e) {
            // A kept query whose result columns changed since it was prepared (its table was altered by
            // another session) runs once more, prepared afresh. Only a query (which changed nothing) is
            // run again.
            constexpr int kNewStatementMetadata = 2057;  // the library's "the result columns changed"
            if (!reused || !(gaveRows || e.Code() == kNewStatementMetadata) || e.ConnectionLost() ||
                !IsQuery(text))
                throw;
            st.reset();  // closing it also reads off what the failed run left on the connection
            st = TakeStatement(text, wasInTransaction, reused);
            result = Run(st.get(), bound, wasInTransaction, gaveRows);
        }
        KeepStatement(text, std::move(st));
        return result;
    }

    // Binds the values, executes and fetches the whole result; `gaveRows` tells that the statement
    // answered a result set.
    std::unique_ptr<IDbResult> Run(MYSQL_STMT* st, const std::vector<const Param*>& bound,
                                   bool wasInTransaction, bool& gaveRows) {
        if (mysql_stmt_param_count(st) != bound.size())
            throw DbError("The statement has " + std::to_string(mysql_stmt_param_count(st)) +
                          " parameters, " + std::to_string(bound.size()) + " were given");
        const size_t n = bound.size();
        std::vector<MYSQL_BIND> binds(n);
        std::vector<unsigned long> lengths(n);
        std::vector<my_bool> nulls(n);
        std::vector<double> doubles(n);
        std::vector<long long> integers(n);
        for (size_t k = 0; k < n; ++k) {
            const Param& p = *bound[k];
            MYSQL_BIND& b = binds[k];
            std::memset(&b, 0, sizeof b);
            nulls[k] = p.isNull;
            b.is_null = &nulls[k];
            if (p.isNull) {
                b.buffer_type = MYSQL_TYPE_NULL;
                continue;
            }
            switch (p.type) {
                case ParamType::Float: {
                    auto [end, ec] =
                        std::from_chars(p.value.data(), p.value.data() + p.value.size(), doubles[k]);
                    if (ec != std::errc() || end != p.value.data() + p.value.size())
                        throw DbError("'" + p.value + "' is not a valid floating point value");
                    b.buffer_type = MYSQL_TYPE_DOUBLE;
                    b.buffer = &doubles[k];
                    break;
                }
                case ParamType::Integer: {
                    auto [end, ec] =
                        std::from_chars(p.value.data(), p.value.data() + p.value.size(), integers[k]);
                    if (ec != std::errc() || end != p.value.data() + p.value.size())
                        throw DbError("'" + p.value + "' is not a valid integer value");
                    b.buffer_type = MYSQL_TYPE_LONGLONG;
                    b.buffer = &integers[k];
                    break;
                }
                case ParamType::Text:
                case ParamType::Blob:
                    b.buffer_type = p.type == ParamType::Blob ? MYSQL_TYPE_BLOB : MYSQL_TYPE_STRING;
                    b.buffer = const_cast<char*>(p.value.data());
                    b.buffer_length = p.value.size();
                    lengths[k] = p.value.size();
                    b.length = &lengths[k];
                    break;
            }
        }
        if (mysql_stmt_bind_param(st, binds.data())) RaiseStmt(st, wasInTransaction);
        if (mysql_stmt_execute(st)) RaiseStmt(st, wasInTransaction);

        std::unique_ptr<MYSQL_RES, ResCloser> meta(mysql_stmt_result_metadata(st));
        gaveRows = meta != nullptr;
        if (!meta) {
            auto r = std::make_unique<BufferedResult>(std::vector<Column>{},
                                                      static_cast<int64_t>(mysql_stmt_affected_rows(st)));
            r->SetInsertId(mysql_stmt_insert_id(st));
            while (mysql_stmt_next_result(st) == 0) {
            }
            return r;
        }
        my_bool on = 1;
        mysql_stmt_attr_set(st, STMT_ATTR_UPDATE_MAX_LENGTH, &on);
        if (mysql_stmt_store_result(st)) RaiseStmt(st, wasInTransaction);
        const unsigned cols = mysql_num_fields(meta.get());
        MYSQL_FIELD* fields = mysql_fetch_fields(meta.get());
        std::vector<Conversion> conv;
        auto out = std::make_unique<BufferedResult>(ColumnsOf(fields, cols, conv));
        out->ReserveCells(static_cast<size_t>(mysql_stmt_num_rows(st)) * cols);
        std::vector<MYSQL_BIND> rb(cols);
        std::vector<std::vector<char>> bufs(cols);
        std::vector<unsigned long> rlen(cols);
        std::vector<my_bool> rnull(cols), rerr(cols);
        for (unsigned c = 0; c < cols; ++c) {
            const MYSQL_FIELD& f = fields[c];
            const bool binary = f.charsetnr == 63 && f.type != MYSQL_TYPE_NEWDECIMAL &&
                                f.type != MYSQL_TYPE_DECIMAL &&
                                IsBinaryType(out->ColumnAt(static_cast<int>(c)).type);
            std::memset(&rb[c], 0, sizeof rb[c]);
            rb[c].buffer_type = (binary || f.type == MYSQL_TYPE_BIT) ? MYSQL_TYPE_BLOB : MYSQL_TYPE_STRING;
            bufs[c].resize(std::max<unsigned long>(f.max_length, 64) + 1);
            rb[c].buffer = bufs[c].data();
            rb[c].buffer_length = bufs[c].size();
            rb[c].length = &rlen[c];
            rb[c].is_null = &rnull[c];
            rb[c].error = &rerr[c];
        }
        if (mysql_stmt_bind_result(st, rb.data())) RaiseStmt(st, wasInTransaction);
        std::string longValue;
        for (;;) {
            const int rc = mysql_stmt_fetch(st);
            if (rc == MYSQL_NO_DATA) break;
            if (rc == 1) RaiseStmt(st, wasInTransaction);
            for (unsigned c = 0; c < cols; ++c) {
                if (rnull[c]) {
                    out->AddNull();
                    continue;
                }
                std::string_view v(bufs[c].data(), rlen[c]);
                if (rlen[c] > rb[c].buffer_length) {  // longer than the buffer: fetch the whole value
                    longValue.assign(rlen[c], '\0');
                    MYSQL_BIND one;
                    std::memset(&one, 0, sizeof one);
                    unsigned long got = 0;
                    one.buffer_type = rb[c].buffer_type;
                    one.buffer = longValue.data();
                    one.buffer_length = longValue.size();
                    one.length = &got;
                    if (mysql_stmt_fetch_column(st, &one, c, 0)) RaiseStmt(st, wasInTransaction);
                    v = longValue;
                }
                AddConverted(*out, conv[c], v);
            }
        }
        mysql_stmt_free_result(st);
        while (mysql_stmt_next_result(st) == 0) {
        }
        return out;
    }

    MYSQL* my_ = nullptr;
    // Prepared statements by text, most recently used first.
    std::list<std::pair<std::string, Statement>> statements_;
    std::unordered_map<std::string, ParsedStatement> parsed_;
    bool lost_ = false;
    ConnectParams params_;
};

}  // namespace

std::unique_ptr<IDbConnection> CreateMariaDbConnection() {
    return std::make_unique<MariaDbConnection>();
}

}  // namespace db
