// The MySQL and MariaDB driver over MariaDB Connector/C.
#include <mysql.h>
#include <poll.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <list>
#include <unordered_map>
#include <unordered_set>
#include <utility>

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

// The text of a bit value: "True" or "False" for one bit, else the number the bits make.
std::string BitText(Conversion conv, std::string_view raw) {
    if (conv == Conversion::Boolean) return raw.size() == 1 && raw[0] != 0 ? "True" : "False";
    uint64_t v = 0;
    for (unsigned char c : raw) v = (v << 8) | c;
    return std::to_string(v);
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
        case Conversion::BitNumber:
            return out.AddValue(BitText(conv, raw));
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

// Whether a text has none of what a scan of its quotes alone could misread: a comment, a backslash (an
// escape, should a session turn escapes back on) or a statement separator.
bool WithoutCommentsOrSeparators(std::string_view text) {
    return text.find_first_of("#\\;") == std::string_view::npos &&
           text.find("--") == std::string_view::npos && text.find("/*") == std::string_view::npos;
}

// The end of the quoted text that starts at `i` (doubled quotes stay inside it); npos when it is open.
size_t QuoteEnd(std::string_view text, size_t i) {
    for (size_t k = i + 1; k < text.size(); ++k)
        if (text[k] == text[i]) {
            if (k + 1 < text.size() && text[k + 1] == text[i]) {
                ++k;
                continue;
            }
            return k;
        }
    return std::string_view::npos;
}

// Whether a statement's text ends where it ends when other statements follow it in one text: it has
// nothing that WithoutCommentsOrSeparators refuses, and closes every quote it opens.
bool StandsAlone(std::string_view text) {
    if (!WithoutCommentsOrSeparators(text)) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\'' || text[i] == '"' || text[i] == '`')
            if ((i = QuoteEnd(text, i)) == std::string_view::npos) return false;
    return true;
}

// Where the row of values of a one-row insert begins in its server text: `insert ... values (...)` with
// the row last, its values only placeholders, numbers, '...' literals, null, true, false and the date
// conversions the writers make. Nothing in such a row reads a table, the session or the clock, so that it
// gives the same values as one of many rows of one insert as it does alone. npos for any other text, and
// for a text with a comment, a backslash or a statement separator anywhere (which a scan of quotes alone
// could misread).
size_t ValuesRowAt(std::string_view text) {
    constexpr size_t npos = std::string_view::npos;
    if (detail::FirstWordOf(text) != "insert" || !WithoutCommentsOrSeparators(text)) return npos;
    const auto isWord = [](char letter) {
        return std::isalnum(static_cast<unsigned char>(letter)) || letter == '_' || letter == '$';
    };
    size_t row = npos;
    for (size_t i = 0, depth = 0; i < text.size() && row == npos; ++i) {
        const char c = text[i];
        if (c == '\'' || c == '"' || c == '`') {
            if ((i = QuoteEnd(text, i)) == npos) return npos;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (depth-- == 0) return npos;
        } else if (isWord(c)) {
            size_t end = i;
            while (end < text.size() && isWord(text[end])) ++end;
            if (depth == 0 && detail::LowerAscii(text.substr(i, end - i)) == "values") {
                row = end;
                while (row < text.size() && std::isspace(static_cast<unsigned char>(text[row]))) ++row;
                if (row == text.size() || text[row] != '(') return npos;
            }
            i = end - 1;
        }
    }
    if (row == npos) return npos;
    size_t depth = 0, i = row;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\'') {
            if ((i = QuoteEnd(text, i)) == npos) return npos;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) break;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            while (i + 1 < text.size() && (isWord(text[i + 1]) || text[i + 1] == '.')) ++i;
        } else if (isWord(c)) {
            size_t end = i;
            while (end < text.size() && isWord(text[end])) ++end;
            const std::string word = detail::LowerAscii(text.substr(i, end - i));
            if (word != "null" && word != "true" && word != "false" && word != "date_format" &&
                word != "str_to_date")
                return npos;
            i = end - 1;
        } else if (!std::isspace(static_cast<unsigned char>(c)) && c != '?' && c != ',' && c != '.' &&
                   c != '-' && c != '+') {
            return npos;
        }
    }
    if (i == text.size()) return npos;
    while (++i < text.size())
        if (!std::isspace(static_cast<unsigned char>(text[i]))) return npos;
    return row;
}

// Whether a statement may go ahead in one text with others (see SendAhead): a query, or an insert,
// update or delete (nothing that commits or changes the schema), whose text stands alone.
bool GoesAhead(std::string_view text) {
    const std::string word = detail::FirstWordOf(text);
    return (word == "select" || word == "with" || word == "insert" || word == "update" || word == "delete") &&
           StandsAlone(text);
}

// Whether a text is a number as SQL writes one: an optional "-", digits with an optional fraction, an
// optional exponent.
bool IsPlainNumber(std::string_view t) {
    size_t i = t.size() > 1 && t[0] == '-' ? 1 : 0;
    const auto digits = [&] {
        const size_t from = i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
        return i > from;
    };
    if (!digits()) return false;
    if (i < t.size() && t[i] == '.' && (++i, !digits())) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (!digits()) return false;
    }
    return i == t.size();
}

// The literal of a parameter's value that gives the server the value the parameter binds (ParamBinds):
// a text quoted (quotes doubled: the session runs without backslash escapes), a whole number, a floating
// point number with an exponent (a double, not a decimal), null. False where there is none: bytes, a
// text with a backslash or a zero byte (read otherwise should a session turn escapes back on), a number
// that does not convert (its error is raised when it runs).
bool AppendLiteral(const Param& p, std::string& out) {
    if (p.isNull) {
        out += "NULL";
        return true;
    }
    const char* const begin = p.value.data();
    const char* const end = begin + p.value.size();
    switch (p.type) {
        case ParamType::Text:
            if (p.value.find_first_of(std::string_view("\\\0", 2)) != std::string::npos) return false;
            out += '\'';
            for (const char c : p.value) {
                if (c == '\'') out += '\'';
                out += c;
            }
            out += '\'';
            return true;
        case ParamType::Integer: {
            long long v = 0;
            const auto [at, ec] = std::from_chars(begin, end, v);
            if (ec != std::errc() || at != end) return false;
            // A negative number in parentheses, so that its sign never follows a "-" of the text as "--".
            out += v < 0 ? "(" + std::to_string(v) + ")" : std::to_string(v);
            return true;
        }
        case ParamType::Float: {
            double v = 0;
            const auto [at, ec] = std::from_chars(begin, end, v);
            if (ec != std::errc() || at != end || !std::isfinite(v)) return false;
            // The text as given where it is a plain number (digits, a point, an exponent), else the shortest
            // text of the same double; with an exponent, so that the server reads a double.
            std::string number;
            if (IsPlainNumber(p.value)) {
                number = p.value;
            } else {
                char text[64];
                const auto [last, failed] = std::to_chars(text, text + sizeof text, v);
                if (failed != std::errc()) return false;
                number.assign(text, last);
            }
            if (number.find_first_of("eE") == std::string::npos) number += "e0";
            out += v < 0 ? "(" + number + ")" : number;
            return true;
        }
        case ParamType::Blob:
            break;
    }
    return false;
}

bool SameParams(const Params& a, const Params& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const Param& left, const Param& right) {
               return left.type == right.type && left.isNull == right.isNull && left.value == right.value &&
                      left.name == right.name;
           });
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

// A result the library read whole (mysql_store_result). The values stay in the library's rows; a table
// holds where each value's text lies and its length: texts that are a part of the server's (decimals,
// date-times) where that part lies, texts made anew (bits) in blocks of their own. The table is sized
// once from the row count.
class StoredResult final : public detail::CellResult {
public:
    StoredResult(std::unique_ptr<MYSQL_RES, ResCloser> res, std::vector<Column> columns,
                 const std::vector<Conversion>& conv)
        : CellResult(std::move(columns)), res_(std::move(res)) {
        const size_t rows = static_cast<size_t>(mysql_num_rows(res_.get()));
        cells_.resize(rows * width_);
        size_t r = 0;
        while (MYSQL_ROW row = mysql_fetch_row(res_.get())) {
            const unsigned long* len = mysql_fetch_lengths(res_.get());
            if (r == rows) throw DbError("The server's result changed while it was read");
            Cell* cells = cells_.data() + r * width_;
            for (size_t c = 0; c < width_; ++c) {
                if (!row[c]) {
                    cells[c] = {nullptr, kNull};
                    continue;
                }
                const std::string_view raw(row[c], len[c]);
                std::string_view text;
                if (conv[c] == Conversion::Boolean || conv[c] == Conversion::BitNumber) {
                    const std::string made = BitText(conv[c], raw);
                    text = {made_.Add(made), made.size()};
                } else if (!TextPartOf(conv[c], raw, text)) {
                    if (text != "0") throw DbError("Unexpected value text of column " + columns_[c].name);
                    text = "0";
                }
                cells[c] = {text.data(), text.size()};
            }
            ++r;
        }
        if (r != rows) throw DbError("The server's result changed while it was read");
    }

    int64_t RowCount() const override {
        return width_ == 0 ? 0 : static_cast<int64_t>(cells_.size() / width_);
    }
    int64_t RowsAffected() const override { return 0; }

private:
    std::unique_ptr<MYSQL_RES, ResCloser> res_;
    detail::TextBlocks made_;  // the texts made anew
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

    // The client library's reset, one round trip: the server rolls back an open transaction, drops
    // temporary tables, closes prepared statements, releases table and named locks and sets the session's
    // variables back to the server's (user variables go). The character set and the settings Connect made
    // are made again before anything else runs on the session, in the round trip of the first statement
    // that runs as text (see PendingStarts), else alone before it.
    bool ResetSession() override {
        RequireConnection();
        FinishResetSession();
        beginPending_ = false;
        ahead_.clear();
        return ResetDone(mysql_reset_connection(my_));
    }
    // The same reset in two halves: the library's non-blocking form sends it and returns without waiting
    // for the server's answer, which FinishResetSession reads (the connection waits idle between them), so
    // that the round trip overlaps with what the caller does meanwhile. Where the library cannot, the
    // reset is made whole here.
    bool BeginResetSession() override {
        RequireConnection();
        FinishResetSession();
        beginPending_ = false;
        ahead_.clear();
        if (!nonblocking_ && mysql_options(my_, MYSQL_OPT_NONBLOCK, nullptr) != 0) return ResetSession();
        nonblocking_ = true;
        int failed = 0;
        resetWait_ = mysql_reset_connection_start(&failed, my_);
        return resetWait_ != 0 || ResetDone(failed);
    }
    bool FinishResetSession() override {
        if (resetWait_ == 0) return true;
        int failed = 0;
        while (resetWait_ != 0)
            resetWait_ = mysql_reset_connection_cont(&failed, my_, AwaitSocket(resetWait_));
        return ResetDone(failed);
    }
    bool EndedByServer() override { return !Connected() || detail::ReadableWhileIdle(mysql_get_socket(my_)); }

    void Disconnect() override {
        if (resetWait_ != 0) try {
                FinishResetSession();  // the library's reset ends before its connection closes
            } catch (const DbError&) {
            }
        statements_.clear();  // closed before the connection they belong to
        parsed_.clear();      // the next connection may be of the other kind
        ranAsText_.clear();
        if (my_) mysql_close(my_);
        my_ = nullptr;
        nonblocking_ = false;
        settingsNext_ = false;
        beginPending_ = false;
        ahead_.clear();
    }
    bool Connected() const override { return my_ && !lost_; }
    void Reconnect() override { Connect(params_); }
    const std::string& Kind() const override { return params_.kind; }

    std::unique_ptr<IDbResult> Query(const std::string& sql, const Params& params) override {
        RequireConnection();
        if (!ahead_.empty()) {
            Ahead next = std::move(ahead_.front());
            ahead_.pop_front();
            if (next.sql == sql && SameParams(next.params, params)) {
                if (next.error) std::rethrow_exception(next.error);
                return std::move(next.result);
            }
            ahead_.clear();
        }
        detail::RefuseImplicitCommit(sql, InTransaction());
        const ParsedStatement& parsed = Parse(sql);
        std::vector<const Param*> bound = detail::MatchParams(parsed.sql.names, params, parsed.distinctNames);
        if (bound.empty()) return QueryDirect(parsed.sql.text);
        if (std::unique_ptr<IDbResult> result = FirstRunAsText(parsed, bound)) return result;
        return Prepared(parsed, bound);
    }

    // The statements go to the server as one text (the connection takes several statements in one text,
    // see Connect), with a transaction's start or a reset's settings that wait for their first statement:
    // one round trip. Each runs as Query runs it: outside a transaction on its own (committed before the
    // next one starts), inside one as a statement of it (a failed one undoes only itself, as the server
    // undoes a failed statement's changes). Its answer is kept for the Query that asks for it next, with
    // the same text and parameters. A statement goes so where it is a query or a write of rows (insert,
    // update, delete: nothing that commits), its text stands alone, and its parameters can be written into
    // it as the literals of their values (WrittenIn). The statements from the first that cannot go so (or
    // one its caller runs otherwise than through Query) run when asked. Where one fails the server runs none
    // after it: its error is kept as its answer, and those after it run when asked.
    void SendAhead(const std::vector<AheadStatement>& statements) override {
        RequireConnection();
        ahead_.clear();
        std::vector<const AheadStatement*> sent;
        std::string text = PendingStarts();
        const size_t starts = PendingStartCount();
        for (const AheadStatement& st : statements) {
            const ParsedStatement& p = Parse(st.sql);
            if (st.run != IDbConnection::Run::Query || !p.goesAhead) break;
            const size_t at = text.size();
            if (!sent.empty()) text.append("; ");
            if (!WrittenIn(p, st.params, text) || text.size() > kAheadBytes) {
                text.resize(at);
                break;
            }
            sent.push_back(&st);
        }
        if (sent.size() < 2) return;
        RunTogether(text, starts, [&](std::unique_ptr<IDbResult> result, std::exception_ptr error) {
            const AheadStatement& st = *sent[ahead_.size()];
            ahead_.push_back({st.sql, st.params, std::move(result), std::move(error)});
        });
    }

    // Inside a transaction, on a server that tells which row of an insert it refused (MariaDB from 10.7
    // on), one-row inserts that follow each other with the same text up to their row of values
    // (ValuesRowAt: one table, one column list) go as one insert of their rows, in their order: one round
    // trip where each took one. The server runs such an insert row by row as it runs the inserts one by one
    // (each row's triggers and checks in turn). A refused row fails the whole insert and the server undoes
    // the insert's rows: those before the refused one and the refused one are run again, one by one, so
    // that the refused row raises its own error as it does alone (their triggers fire a second time,
    // which matters only to effects that no rollback undoes). Where the server does not say
    // which row it refused (a trigger's own refusal), none of the insert's rows counts as run. A lost
    // connection, or a refusal over a lock (the transaction may be gone, and a second wait would double
    // the first), ends the run with the insert's rows unwritten.
    GuardedRun ExecuteBatch(const std::vector<AheadStatement>& statements) override {
        RequireConnection();
        ahead_.clear();
        GuardedRun run;
        const bool merging = statements.size() > 1 && InTransaction() &&
                             mysql_get_server_version(my_) >= 100700 &&
                             std::strstr(mysql_get_server_info(my_), "MariaDB");
        const auto runAlone = [&](size_t end) {
            for (; run.done < end && !run.failure; ++run.done) try {
                    Query(statements[run.done].sql, statements[run.done].params);
                } catch (const std::exception&) {
                    run.failure = std::current_exception();
                    return;
                }
        };
        // A merged insert of `rows` rows that failed: where the server names the refused row, the rows up
        // to it run again one by one, so that the refused row raises the error it raises alone (not
        // counted within the merged insert), and the rows after it go on as they would one by one should
        // it pass alone.
        const auto mergedFailed = [&](const DbError& error, size_t rows) {
            constexpr int kLockWaitTimeout = 1205, kLockTableFull = 1206, kDeadlock = 1213;
            const int code = error.Code();
            const size_t refused = error.ConnectionLost() || code == kLockWaitTimeout ||
                                           code == kLockTableFull || code == kDeadlock
                                       ? 0
                                       : RefusedRow();
            if (refused >= 1 && refused <= rows)
                runAlone(run.done + refused);
            else
                run.failure = std::current_exception();
        };
        while (run.done < statements.size() && !run.failure) {
            // The statements from run.done (a merged insert counted as one) that go as one text with their
            // values written in, in one round trip: each entry of `rows` the statements one of them makes.
            std::string text = PendingStarts();
            const size_t starts = PendingStartCount();
            std::vector<size_t> rows;
            for (size_t k = run.done; k < statements.size();) {
                const MergedInsert merged = merging ? Merge(statements, k) : MergedInsert{};
                const size_t at = text.size();
                if (!rows.empty()) text.append("; ");
                bool written;
                if (merged.rows >= 2) {
                    written = WrittenIn(merged.statement.sql.text, merged.statement.preparedWithFirstRun,
                                        merged.bound, text);
                } else {
                    const ParsedStatement& p = Parse(statements[k].sql);
                    written = p.goesAhead && WrittenIn(p, statements[k].params, text);
                }
                if (!written || text.size() > kAheadBytes) {
                    text.resize(at);
                    break;
                }
                rows.push_back(std::max<size_t>(merged.rows, 1));
                k += rows.back();
            }
            if (rows.size() >= 2) {
                size_t answered = 0;
                RunTogether(text, starts, [&](std::unique_ptr<IDbResult>, std::exception_ptr error) {
                    const size_t count = rows[answered++];
                    if (!error) {
                        run.done += count;
                    } else if (count < 2) {
                        run.failure = error;
                    } else {
                        try {
                            std::rethrow_exception(error);
                        } catch (const DbError& e) {
                            mergedFailed(e, count);
                        }
                    }
                });
                continue;
            }
            const MergedInsert merged = merging ? Merge(statements, run.done) : MergedInsert{};
            if (merged.rows < 2) {
                runAlone(run.done + 1);
                continue;
            }
            try {
                if (merged.bound.empty())
                    QueryDirect(merged.statement.sql.text);
                else
                    Prepared(merged.statement, merged.bound);
                run.done += merged.rows;
            } catch (const DbError& e) {
                mergedFailed(e, merged.rows);
            }
        }
        return run;
    }

    std::unique_ptr<IDbResult> Describe(const std::string& sql, const Params& params) override {
        RequireConnection();
        ahead_.clear();
        ParsedSql parsed = ParseSql(sql, params_.kind, PlaceholderStyle::Question);
        detail::MatchParams(parsed.names, params);
        SendPendingStarts(false);  // the statement is parsed under the session's settings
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
        ahead_.clear();
        const bool wasInTransaction = InTransaction();
        detail::RefuseImplicitCommit(sql, wasInTransaction);
        if (detail::ChangesSchema(sql)) statements_.clear();  // kept statements may describe the old tables
        const size_t starts = PendingStartCount();
        const bool settings = settingsNext_;
        if (starts > 0) {
            const std::string all = PendingStarts() + sql;
            beginPending_ = settingsNext_ = false;
            if (mysql_real_query(my_, all.data(), all.size())) {
                settingsNext_ = settings;
                Raise(wasInTransaction);
            }
        } else if (mysql_real_query(my_, sql.data(), sql.size())) {
            Raise(wasInTransaction);
        }
        std::unique_ptr<IDbResult> keep;
        for (size_t answer = 1;; ++answer) {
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
            if (next > 0) {
                if (answer < kSettingsStatements) settingsNext_ = settings;  // made again with the next
                Raise(wasInTransaction);
            }
            if (next != 0) break;
        }
        return keep;
    }

    // START TRANSACTION goes to the server with the transaction's first statement where that one is run
    // as text (the connection takes several statements in one text, see Connect): the two in one round
    // trip, the transaction's start raising its error, should it fail, where that statement would. A
    // statement prepared on the server, or a transaction open already (which START TRANSACTION commits),
    // sends it alone first; so does a session the server has ended (its loss is then the start's, before
    // the transaction). A transaction that ends with nothing run in it sends nothing.
    void StartTransaction() override {
        RequireConnection();
        ahead_.clear();
        if (beginPending_) return;
        if (InTransaction() || EndedByServer()) {
            QueryDirect("START TRANSACTION");
            return;
        }
        beginPending_ = true;
    }
    void Commit() override {
        RequireConnection();
        ahead_.clear();
        if (std::exchange(beginPending_, false)) return;
        const bool was = InTransaction();
        if (mysql_commit(my_)) Raise(was);
    }
    void Rollback() override {
        RequireConnection();
        ahead_.clear();
        if (std::exchange(beginPending_, false)) return;
        const bool was = InTransaction();
        if (mysql_rollback(my_)) Raise(was);
    }
    bool InTransaction() const override {
        if (!my_ || lost_) return false;
        if (beginPending_) return true;
        // Nothing has run since a reset (its settings wait for the next statement): the reset ended any
        // transaction, which the library's status shows only from the next answer on.
        if (settingsNext_) return false;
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
        SendPendingStarts(false);  // the library escapes the inputs for the session's settings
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
    // The session's settings, one statement. Doubled single quotes are the only quoting the system
    // writes; backslashes are plain characters.
    void SetUpSession() { QueryDirect(SessionSettings(false)); }
    // The settings as one SET of them all (one statement for the server to run, where three took three),
    // with `names` the character set first (the reset sets it back to the server's). The isolation level
    // is the session variable that SET SESSION TRANSACTION ISOLATION LEVEL sets (MariaDB from 11.1 on
    // and MySQL from 5.7.20 on name it transaction_isolation; the older name stays on the others).
    std::string SessionSettings(bool names) const {
        const unsigned long version = my_ ? mysql_get_server_version(my_) : 0;
        const bool mariadb = my_ && std::strstr(mysql_get_server_info(my_), "MariaDB");
        const bool newName = mariadb ? version >= 110100 : version >= 50720;
        return std::string(names ? "SET NAMES utf8mb4, " : "SET ") +
               "SESSION sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), 'NO_BACKSLASH_ESCAPES'), "
               "SESSION " +
               (newName ? "transaction_isolation" : "tx_isolation") + " = 'READ-COMMITTED'";
    }

    void RequireConnection() {
        if (!my_) throw DbError("Not connected to the database", 2006, "08003", true);
    }

    // The end of a reset the server answered (`failed`: the library's outcome). The server forgot the kept
    // statements with the session and the library let go of them: closing them now frees their memory
    // and sends nothing.
    bool ResetDone(int failed) {
        if (failed) Raise(InTransaction());
        statements_.clear();
        ranAsText_.clear();
        settingsNext_ = true;
        return true;
    }
    // Waits until the socket is ready for what a non-blocking call of the library waits for (`wait`, its
    // MYSQL_WAIT_* flags, with the library's time-out where it has one) and answers what happened, for the
    // call's _cont.
    int AwaitSocket(int wait) const {
        pollfd p{mysql_get_socket(my_), 0, 0};
        if (wait & MYSQL_WAIT_READ) p.events |= POLLIN;
        if (wait & MYSQL_WAIT_WRITE) p.events |= POLLOUT;
        if (wait & MYSQL_WAIT_EXCEPT) p.events |= POLLPRI;
        const int timeout =
            wait & MYSQL_WAIT_TIMEOUT ? static_cast<int>(mysql_get_timeout_value_ms(my_)) : -1;
        int n;
        do {
            n = poll(&p, 1, timeout);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) return MYSQL_WAIT_TIMEOUT;
        int happened = 0;
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) happened |= MYSQL_WAIT_READ;
        if (p.revents & POLLOUT) happened |= MYSQL_WAIT_WRITE;
        if (p.revents & POLLPRI) happened |= MYSQL_WAIT_EXCEPT;
        return happened;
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
    // statements run again and again), with what the scans of that text answer (they read nothing else).
    struct ParsedStatement {
        ParsedSql sql;
        bool distinctNames = false;
        bool preparedWithFirstRun = false;          // see CountIsCertain
        bool goesAhead = false;                     // GoesAhead of the server text
        size_t valuesRow = std::string_view::npos;  // ValuesRowAt of the server text
    };
    const ParsedStatement& Parse(const std::string& sql) {
        if (const auto it = parsed_.find(sql); it != parsed_.end()) return it->second;
        ParsedStatement p{ParseSql(sql, params_.kind, PlaceholderStyle::Question), false};
        p.distinctNames = detail::DistinctNames(p.sql.names);
        p.preparedWithFirstRun = CountIsCertain(p.sql.text, p.sql.names.size());
        p.goesAhead = GoesAhead(p.sql.text);
        p.valuesRow = ValuesRowAt(p.sql.text);
        if (parsed_.size() >= kKeptStatements) parsed_.clear();
        return parsed_.emplace(sql, std::move(p)).first->second;
    }

    // Whether the server will count exactly `placeholders` parameters in a statement text, before it
    // says so: the statement's first run sends its text and its values together (one round trip), and the
    // server's count of parameters comes back only with the answer. It is certain where every "?" of the
    // text is a placeholder the parser made and nothing can hide one from the server: a "#" comment (which
    // the parser does not know) or a backslash escape in a literal (should a session turn the escapes back
    // on). Other texts are prepared on their own first, as the count is then checked before the values go.
    static bool CountIsCertain(std::string_view text, size_t placeholders) {
        size_t marks = 0;
        for (const char c : text) {
            if (c == '#' || c == '\\') return false;
            marks += c == '?';
        }
        return marks == placeholders;
    }

    // Appends a statement's text with its parameters written in as the literals of their values
    // (AppendLiteral), where each "?" of the text is a placeholder (CountIsCertain) and each value has
    // one; false (and `out` as it may have grown) otherwise, or where the parameters do not match.
    static bool WrittenIn(const ParsedStatement& p, const Params& params, std::string& out) {
        if (p.sql.names.empty()) {
            out += p.sql.text;
            return true;
        }
        std::vector<const Param*> bound;
        try {
            bound = detail::MatchParams(p.sql.names, params, p.distinctNames);
        } catch (const DbError&) {
            return false;  // raised when it runs
        }
        return WrittenIn(p.sql.text, p.preparedWithFirstRun, bound, out);
    }
    // The same for a server text whose placeholders are bound in order to `bound`; `certain`: every "?" of
    // the text is a placeholder (CountIsCertain).
    static bool WrittenIn(std::string_view text, bool certain, const std::vector<const Param*>& bound,
                          std::string& out) {
        if (bound.empty()) {
            out += text;
            return true;
        }
        if (!certain) return false;
        size_t k = 0;
        for (const char c : text) {
            if (c != '?')
                out += c;
            else if (k == bound.size() || !AppendLiteral(*bound[k++], out))
                return false;
        }
        return k == bound.size();
    }

    // Runs a text of statements after `starts` statements that wait for them (PendingStarts, which it
    // takes), in one round trip, and hands each statement's outcome in turn to `answer`: its result, or
    // (for the one that failed, the last one answered: the server runs none after it) null with its error.
    // A start that fails is the first statement's error, as it would have been with that one alone; the
    // settings among the starts are made again with the next statement where they did not run.
    void RunTogether(const std::string& text, size_t starts,
                     const std::function<void(std::unique_ptr<IDbResult>, std::exception_ptr)>& answer) {
        const bool wasInTransaction = InTransaction(), settings = settingsNext_;
        beginPending_ = settingsNext_ = false;
        size_t at = 0;  // the statement of the text whose outcome comes next, starts counted
        const auto failed = [&] {
            if (settings && at < kSettingsStatements) settingsNext_ = true;
            try {
                Raise(wasInTransaction);
            } catch (const DbError&) {
                answer(nullptr, std::current_exception());
            }
        };
        if (mysql_real_query(my_, text.data(), text.size())) return failed();
        for (;; ++at) {
            std::unique_ptr<MYSQL_RES, ResCloser> res(mysql_store_result(my_));
            if (res) {
                if (at < starts) return failed();
                std::vector<Conversion> conv;
                const unsigned n = mysql_num_fields(res.get());
                std::vector<Column> columns = ColumnsOf(mysql_fetch_fields(res.get()), n, conv);
                answer(std::make_unique<StoredResult>(std::move(res), std::move(columns), conv), {});
            } else if (mysql_field_count(my_) != 0) {
                return failed();
            } else if (at >= starts) {
                auto done = std::make_unique<BufferedResult>(std::vector<Column>{},
                                                             static_cast<int64_t>(mysql_affected_rows(my_)));
                done->SetInsertId(mysql_insert_id(my_));
                answer(std::move(done), {});
            }
            const int next = mysql_next_result(my_);
            if (next > 0) {
                ++at;
                return failed();
            }
            if (next != 0) return;
        }
    }

    // The row of an insert of many rows that the server refused with its last error, counted from 1; 0
    // where it does not say (its diagnostics give 0 for a trigger's own refusal). The variable that takes
    // it is left null.
    size_t RefusedRow() {
        try {
            const std::unique_ptr<IDbResult> r = QueryDirect(
                "GET DIAGNOSTICS CONDITION 1 @qo_refused_row = ROW_NUMBER; SELECT @qo_refused_row; "
                "SET @qo_refused_row = NULL");
            std::string_view text;
            size_t row = 0;
            if (r->RowCount() == 1 && r->ValueIfNotNull(0, 0, text))
                std::from_chars(text.data(), text.data() + text.size(), row);
            return row;
        } catch (const DbError&) {
            return 0;
        }
    }

    // The insert of many rows that the statements from `from` on make (see ExecuteBatch): `rows` of them
    // (1 where the first cannot go with the next), their values bound in order. A statement whose
    // parameters do not match ends the rows before it (it raises its error in its own turn); so do the
    // server's bound of placeholders in one statement and kMergedBytes of text and values.
    struct MergedInsert {
        ParsedStatement statement;
        std::vector<const Param*> bound;
        size_t rows = 0;
    };
    static constexpr size_t kMergedBytes = 64 * 1024, kMostPlaceholders = 65535;
    // The most text that statements sent ahead make.
    static constexpr size_t kAheadBytes = 64 * 1024;
    MergedInsert Merge(const std::vector<AheadStatement>& statements, size_t from) {
        MergedInsert merged;
        merged.rows = 1;
        std::string& text = merged.statement.sql.text;
        size_t headSize = 0, bytes = 0;
        for (size_t k = from; k < statements.size(); ++k) {
            const ParsedStatement& p = Parse(statements[k].sql);
            const size_t row = p.valuesRow;
            if (row == std::string_view::npos) break;
            std::vector<const Param*> bound;
            try {
                bound = detail::MatchParams(p.sql.names, statements[k].params, p.distinctNames);
            } catch (const DbError&) {
                break;
            }
            // The row without the line ends and spaces after it, which a statement's text may end with.
            size_t rowEnd = p.sql.text.find_last_not_of(" \t\r\n") + 1, size = rowEnd - row;
            for (const Param* b : bound) size += b->value.size();
            if (k == from) {
                headSize = row;
                text.assign(p.sql.text, 0, row);
            } else if (row != headSize || p.sql.text.compare(0, row, text, 0, headSize) != 0 ||
                       bytes + size > kMergedBytes ||
                       merged.bound.size() + bound.size() > kMostPlaceholders) {
                break;
            } else {
                text += ',';
            }
            text.append(p.sql.text, row, rowEnd - row);
            merged.bound.insert(merged.bound.end(), bound.begin(), bound.end());
            bytes += size;
            merged.rows = k - from + 1;
        }
        merged.statement.preparedWithFirstRun = CountIsCertain(text, merged.bound.size());
        return merged;
    }
    // A statement's first run in the session (since its connect or its last reset) as text, its values
    // written in as the literals of the values they bind (WrittenIn): one statement for the server to
    // run, where a prepare and its run are two (the reset that hands a pooled connection on drops the
    // session's prepared statements, so most statements of a call run once in their session). With the
    // starts that wait for their next statement (a reset's settings, a transaction's start) it goes in
    // one round trip. A text run again in the session is prepared from its second run on and kept
    // (Prepared). It goes so where it is a query or a write of rows whose text stands alone (GoesAhead)
    // and each value has its literal; null otherwise, for the prepared path. A text the server cannot
    // parse with its values written in (a value where only a placeholder stands, a syntax error) is left
    // to the prepared path too, which answers the prepare's own error (nothing ran).
    std::unique_ptr<IDbResult> FirstRunAsText(const ParsedStatement& parsed,
                                              const std::vector<const Param*>& bound) {
        const std::string& text = parsed.sql.text;
        if (!parsed.goesAhead) return nullptr;
        if (!ranAsText_.insert(text).second) return nullptr;  // its second run: prepared
        if (ranAsText_.size() > kKeptStatements * 4) ranAsText_ = {text};
        std::string written;
        written.reserve(text.size() + 16 * bound.size());
        if (!WrittenIn(text, parsed.preparedWithFirstRun, bound, written)) return nullptr;
        try {
            return QueryDirect(written);
        } catch (const DbError& e) {
            constexpr int kParseError = 1064;
            if (e.Code() != kParseError || e.ConnectionLost()) throw;
        }
        return nullptr;
    }
    // The texts run as text (FirstRunAsText) since the session's connect or its last reset.
    std::unordered_set<std::string> ranAsText_;

    using Statement = std::unique_ptr<MYSQL_STMT, StmtCloser>;

    // The server-side statement of a text: kept from an earlier run (in the session since its last reset),
    // else made on its first run. The most recently used kKeptStatements are kept; a statement whose run
    // fails is closed.
    static constexpr size_t kKeptStatements = 64;
    // The kept statement of the text, else null.
    Statement TakeKept(const std::string& text) {
        for (auto it = statements_.begin(); it != statements_.end(); ++it)
            if (it->first == text) {
                Statement st = std::move(it->second);
                statements_.erase(it);
                return st;
            }
        return nullptr;
    }
    Statement NewStatement(bool wasInTransaction) {
        Statement st(mysql_stmt_init(my_));
        if (!st) Raise(wasInTransaction);
        return st;
    }
    void KeepStatement(const std::string& text, Statement st) {
        statements_.emplace_front(text, std::move(st));
        if (statements_.size() > kKeptStatements) statements_.pop_back();
    }

    // The statements that wait for the next one to go with: the session's settings after a reset, then a
    // transaction's start. Each ends in "; ".
    std::string PendingStarts() const {
        std::string text;
        if (settingsNext_) text = SessionSettings(true) + "; ";
        if (beginPending_) text.append(kStartTransaction).append("; ");
        return text;
    }
    size_t PendingStartCount() const {
        return (settingsNext_ ? kSettingsStatements : 0) + (beginPending_ ? 1 : 0);
    }
    // What waits for the next statement, in a round trip of its own: the settings, and with `begin` the
    // transaction's start.
    void SendPendingStarts(bool begin) {
        if (!settingsNext_ && !(begin && beginPending_)) return;
        const bool settings = settingsNext_, later = beginPending_ && !begin;
        beginPending_ = beginPending_ && begin;
        std::string text = PendingStarts();
        text.resize(text.size() - 2);
        beginPending_ = settingsNext_ = false;
        try {
            QueryDirect(text);
        } catch (const DbError&) {
            settingsNext_ = settings;  // made again with the next statement
            beginPending_ = later;
            throw;
        }
        beginPending_ = later;
    }
    static constexpr std::string_view kStartTransaction = "START TRANSACTION";
    // SessionSettings' one statement.
    static constexpr size_t kSettingsStatements = 1;

    std::unique_ptr<IDbResult> Prepared(const ParsedStatement& parsed,
                                        const std::vector<const Param*>& bound) {
        SendPendingStarts(true);
        const std::string& text = parsed.sql.text;
        const bool wasInTransaction = InTransaction();
        bool gaveRows = false;
        Statement st = TakeKept(text);
        const bool reused = st != nullptr;
        std::unique_ptr<IDbResult> result;
        try {
            result = reused ? Run(st.get(), bound, wasInTransaction, gaveRows)
                            : RunNew(st, parsed, bound, wasInTransaction, gaveRows);
        } catch (const DbError& e) {
            // A kept query whose result columns changed since it was prepared (its table was altered by
            // another session) runs once more, prepared afresh. Only a query (which changed nothing) is
            // run again.
            constexpr int kNewStatementMetadata = 2057;  // the library's "the result columns changed"
            if (!reused || !(gaveRows || e.Code() == kNewStatementMetadata) || e.ConnectionLost() ||
                !IsQuery(text))
                throw;
            st.reset();  // closing it also reads off what the failed run left on the connection
            result = RunNew(st, parsed, bound, wasInTransaction, gaveRows);
        }
        KeepStatement(text, std::move(st));
        return result;
    }

    // The first run of a text on the session: its statement made into `st` and run. Where the parameter
    // count is certain, the prepare and the run go in one round trip (the server runs the statement it
    // has just prepared; one whose prepare fails is not run, and its error is the prepare's). Else the
    // statement is prepared first and its count checked before it runs.
    std::unique_ptr<IDbResult> RunNew(Statement& st, const ParsedStatement& parsed,
                                      const std::vector<const Param*>& bound, bool wasInTransaction,
                                      bool& gaveRows) {
        const std::string& text = parsed.sql.text;
        st = NewStatement(wasInTransaction);
        if (!parsed.preparedWithFirstRun) {
            if (mysql_stmt_prepare(st.get(), text.data(), text.size())) RaiseStmt(st.get(), wasInTransaction);
            return Run(st.get(), bound, wasInTransaction, gaveRows);
        }
        ParamBinds binds(bound);
        unsigned count = static_cast<unsigned>(bound.size());
        if (mysql_stmt_attr_set(st.get(), STMT_ATTR_PREBIND_PARAMS, &count) ||
            mysql_stmt_bind_param(st.get(), binds.Data()))
            RaiseStmt(st.get(), wasInTransaction);
        if (mariadb_stmt_execute_direct(st.get(), text.data(), text.size()))
            RaiseStmt(st.get(), wasInTransaction);
        // Never differs where the count is certain; should it, the statement is not kept (the library's
        // table of its parameters has the size given here).
        CheckParamCount(st.get(), bound.size());
        return ReadResult(st.get(), wasInTransaction, gaveRows);
    }

    static void CheckParamCount(MYSQL_STMT* st, size_t given) {
        if (mysql_stmt_param_count(st) != given)
            throw DbError("The statement has " + std::to_string(mysql_stmt_param_count(st)) +
                          " parameters, " + std::to_string(given) + " were given");
    }

    // The values of a statement's parameters as the library reads them; they point into the parameters,
    // which outlive the run.
    class ParamBinds {
    public:
        explicit ParamBinds(const std::vector<const Param*>& bound)
            : binds_(bound.size()),
              lengths_(bound.size()),
              nulls_(bound.size()),
              doubles_(bound.size()),
              integers_(bound.size()) {
            for (size_t k = 0; k < bound.size(); ++k) Bind(k, *bound[k]);
        }
        MYSQL_BIND* Data() { return binds_.data(); }

    private:
        void Bind(size_t k, const Param& p) {
            MYSQL_BIND& b = binds_[k];
            std::memset(&b, 0, sizeof b);
            nulls_[k] = p.isNull;
            b.is_null = &nulls_[k];
            if (p.isNull) {
                b.buffer_type = MYSQL_TYPE_NULL;
                return;
            }
            switch (p.type) {
                case ParamType::Float: {
                    auto [end, ec] =
                        std::from_chars(p.value.data(), p.value.data() + p.value.size(), doubles_[k]);
                    if (ec != std::errc() || end != p.value.data() + p.value.size())
                        throw DbError("'" + p.value + "' is not a valid floating point value");
                    b.buffer_type = MYSQL_TYPE_DOUBLE;
                    b.buffer = &doubles_[k];
                    break;
                }
                case ParamType::Integer: {
                    auto [end, ec] =
                        std::from_chars(p.value.data(), p.value.data() + p.value.size(), integers_[k]);
                    if (ec != std::errc() || end != p.value.data() + p.value.size())
                        throw DbError("'" + p.value + "' is not a valid integer value");
                    b.buffer_type = MYSQL_TYPE_LONGLONG;
                    b.buffer = &integers_[k];
                    break;
                }
                case ParamType::Text:
                case ParamType::Blob:
                    b.buffer_type = p.type == ParamType::Blob ? MYSQL_TYPE_BLOB : MYSQL_TYPE_STRING;
                    b.buffer = const_cast<char*>(p.value.data());
                    b.buffer_length = p.value.size();
                    lengths_[k] = p.value.size();
                    b.length = &lengths_[k];
                    break;
            }
        }
        std::vector<MYSQL_BIND> binds_;
        std::vector<unsigned long> lengths_;
        std::vector<my_bool> nulls_;
        std::vector<double> doubles_;
        std::vector<long long> integers_;
    };

    // Binds the values to a prepared statement, executes it and fetches the whole result; `gaveRows`
    // tells that the statement answered a result set.
    std::unique_ptr<IDbResult> Run(MYSQL_STMT* st, const std::vector<const Param*>& bound,
                                   bool wasInTransaction, bool& gaveRows) {
        CheckParamCount(st, bound.size());
        ParamBinds binds(bound);
        if (mysql_stmt_bind_param(st, binds.Data())) RaiseStmt(st, wasInTransaction);
        if (mysql_stmt_execute(st)) RaiseStmt(st, wasInTransaction);
        return ReadResult(st, wasInTransaction, gaveRows);
    }

    // The outcome of a statement that has run: its rows, or the rows it changed and its insert id.
    std::unique_ptr<IDbResult> ReadResult(MYSQL_STMT* st, bool wasInTransaction, bool& gaveRows) {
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
    bool settingsNext_ = false;  // the session's settings wait for the next statement (after a reset)
    bool nonblocking_ = false;   // the library's non-blocking calls are set up
    int resetWait_ = 0;          // a reset sent, its answer not yet read: what the library waits for
    bool beginPending_ = false;  // a transaction started and its START TRANSACTION not yet sent
    // The answers of reads sent ahead, in their order, each with the text it answers.
    struct Ahead {
        std::string sql;
        Params params;
        std::unique_ptr<IDbResult> result;
        std::exception_ptr error;
    };
    std::deque<Ahead> ahead_;
    ConnectParams params_;
};

}  // namespace

std::unique_ptr<IDbConnection> CreateMariaDbConnection() {
    return std::make_unique<MariaDbConnection>();
}

}  // namespace db
