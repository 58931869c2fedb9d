#pragma once
// Small helpers shared by the driver adapters (internal to data/drivers).
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/drivers/DbDriver.h"

namespace db::detail {

inline char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string LowerAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = LowerAscii(c);
    return r;
}

inline bool SameTextAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

inline bool IsMySqlKind(std::string_view kind) {
    return kind == "mysql" || kind == "mariadb";
}

// MySQL and MariaDB sessions read committed rows, as PostgreSQL sessions do by default. Under InnoDB's
// default (repeatable read) a transaction keeps reading the snapshot of its first plain read even after a
// locking read waited for another session's commit: a save that reads a tree or a counter, then takes its
// row lock, would renumber from rows that are no longer there. With read committed every statement sees
// what is committed when it runs, so the rows read after a lock are the rows the lock protects, and the
// code written for one server holds on the other.
inline constexpr const char* kMySqlIsolation = "SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED";

// Whether the socket of a session on which nothing runs has something to read, or has broken: a server
// that ends an idle session says so before it closes the connection, or closes it. Does not wait.
inline bool ReadableWhileIdle(int socket) {
    if (socket < 0) return true;
    pollfd p{socket, POLLIN, 0};
    int n;
    do {
        n = poll(&p, 1, 0);
    } while (n < 0 && errno == EINTR);
    return n != 0;
}

// The first word of a statement text, in lower case (blanks and opening parentheses before it skipped).
std::string FirstWordOf(std::string_view sql);
// Whether a statement text begins with a word that changes tables (data definition).
bool ChangesSchema(std::string_view sql);
// Whether MySQL and MariaDB commit an open transaction before they run the statement: data definition
// (create, alter, drop, rename, truncate) other than of a temporary table.
bool CommitsImplicitly(std::string_view sql);
// MySQL and MariaDB: refuses, inside an open transaction, a statement that would commit it implicitly.
// The caller's transaction goes on as it was; the error names the statement, so that code which makes a
// table in the middle of a save fails where it stands instead of committing half of the caller's work.
void RefuseImplicitCommit(std::string_view sql, bool inTransaction);

// A procedure or table name that may go into SQL text: identifiers joined by ".", each of letters, digits,
// "_" and "$" (not starting with a digit).
bool IsQualifiedIdentifier(std::string_view name);

// The values for the placeholders of a parsed statement, in occurrence order: by name (ignoring case)
// when the parameters are named, by position when they are not. Raises DbError for a placeholder
// without a value.
// `distinctNames` tells that no two names are equal ignoring case (see DistinctNames), which lets
// parameters given in placeholder order be matched without a search.
std::vector<const Param*> MatchParams(const std::vector<std::string>& names, const Params& params,
                                      bool distinctNames = false);
// Whether no two of the names are equal, ignoring case.
bool DistinctNames(const std::vector<std::string>& names);

// Texts kept where they were put: they are copied into blocks that never move, so that a pointer to one
// stays valid while the blocks live.
class TextBlocks {
public:
    const char* Add(std::string_view text) {
        if (text.empty()) return "";
        char* at = text.size() <= free_ ? next_ : Room(text.size());
        std::memcpy(at, text.data(), text.size());
        if (at == next_) {
            next_ += text.size();
            free_ -= text.size();
        }
        return at;
    }

private:
    static constexpr size_t kBlock = 64 * 1024;
    // A new block for a text of `size` bytes: a large text gets one of its own, and the block in use
    // keeps its room.
    char* Room(size_t size) {
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(std::max(size, kBlock)));
        char* block = blocks_.back().get();
        if (size > kBlock / 4) return block;
        next_ = block;
        free_ = kBlock;
        return block;
    }
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* next_ = nullptr;
    size_t free_ = 0;
};

// A result whose values are found through a table of cells (where each value's text lies and its length,
// row by row, column by column; a null has the length kNull): the readers of such a table, for the
// results that make one.
class CellResult : public IDbResult {
public:
    int ColumnCount() const override { return static_cast<int>(width_); }
    const Column& ColumnAt(int index) const override { return columns_.at(index); }
    bool IsNull(int64_t row, int column) const override { return CellAt(row, column).length == kNull; }
    std::string_view Value(int64_t row, int column) const override {
        const Cell& c = CellAt(row, column);
        return c.length == kNull ? std::string_view() : std::string_view(c.text, c.length);
    }
    bool ValueIfNotNull(int64_t row, int column, std::string_view& value) const override {
        const Cell& c = cells_[static_cast<size_t>(row) * width_ + static_cast<size_t>(column)];
        if (c.length == kNull) return false;
        value = std::string_view(c.text, c.length);
        return true;
    }
    bool Cells(CellTable& table) const override {
        table = CellTable{cells_.data(), width_};
        return true;
    }

protected:
    explicit CellResult(std::vector<Column> columns)
        : columns_(std::move(columns)), width_(columns_.size()) {}
    static constexpr size_t kNull = CellTable::kNull;
    using Cell = CellTable::Cell;
    const Cell& CellAt(int64_t row, int column) const {
        if (row < 0 || column < 0 || static_cast<size_t>(column) >= width_)
            throw DbError("Row or column out of range");
        const size_t cell = static_cast<size_t>(row) * width_ + static_cast<size_t>(column);
        if (cell >= cells_.size()) throw DbError("Row or column out of range");
        return cells_[cell];
    }
    std::vector<Column> columns_;
    size_t width_;
    std::vector<Cell> cells_;
};

// A result whose rows were copied (MariaDB prepared statements and ODBC results). Values are added row
// by row, column by column, each as its own text (AddValue, AddNull).
class BufferedResult final : public CellResult {
public:
    explicit BufferedResult(std::vector<Column> columns, int64_t rowsAffected = 0)
        : CellResult(std::move(columns)), affected_(rowsAffected) {}

    // Room for `count` values, when the size of the result is known before its values are added.
    void ReserveCells(size_t count) { cells_.reserve(count); }
    void AddNull() { cells_.push_back(Cell{nullptr, kNull}); }
    void AddValue(std::string_view v) { cells_.push_back(Cell{texts_.Add(v), v.size()}); }
    void SetRowsAffected(int64_t n) { affected_ = n; }
    void SetInsertId(uint64_t id) { insertId_ = id; }

    int64_t RowCount() const override {
        return width_ == 0 ? 0 : static_cast<int64_t>(cells_.size() / width_);
    }
    int64_t RowsAffected() const override { return affected_; }
    uint64_t InsertId() const override { return insertId_; }

private:
    TextBlocks texts_;
    int64_t affected_;
    uint64_t insertId_ = 0;
};

}  // namespace db::detail
