#pragma once
// Small helpers shared by the driver adapters (internal to data/drivers).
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

// A result whose rows were copied into one buffer (MariaDB and ODBC results).
class BufferedResult final : public IDbResult {
public:
    explicit BufferedResult(std::vector<Column> columns, int64_t rowsAffected = 0)
        : columns_(std::move(columns)), affected_(rowsAffected) {}

    void AddNull() {
        offsets_.push_back(data_.size());
        lengths_.push_back(kNull);
    }
    void AddValue(std::string_view v) {
        offsets_.push_back(data_.size());
        lengths_.push_back(v.size());
        data_.append(v);
    }
    void SetRowsAffected(int64_t n) { affected_ = n; }
    void SetInsertId(uint64_t id) { insertId_ = id; }

    int ColumnCount() const override { return static_cast<int>(columns_.size()); }
    const Column& ColumnAt(int index) const override { return columns_.at(index); }
    int64_t RowCount() const override {
        return columns_.empty() ? 0 : static_cast<int64_t>(offsets_.size() / columns_.size());
    }
    bool IsNull(int64_t row, int column) const override { return lengths_[Cell(row, column)] == kNull; }
    std::string_view Value(int64_t row, int column) const override {
        size_t cell = Cell(row, column);
        if (lengths_[cell] == kNull) return {};
        return std::string_view(data_).substr(offsets_[cell], lengths_[cell]);
    }
    bool ValueIfNotNull(int64_t row, int column, std::string_view& value) const override {
        const size_t cell = Cell(row, column);
        if (lengths_[cell] == kNull) return false;
        value = std::string_view(data_).substr(offsets_[cell], lengths_[cell]);
        return true;
    }
    int64_t RowsAffected() const override { return affected_; }
    uint64_t InsertId() const override { return insertId_; }

private:
    static constexpr size_t kNull = static_cast<size_t>(-1);
    size_t Cell(int64_t row, int column) const {
        // the column within a row, and the row within the rows added (without a division per value)
        if (row < 0 || column < 0 || static_cast<size_t>(column) >= columns_.size() ||
            static_cast<size_t>(row) >= offsets_.size())
            throw DbError("Row or column out of range");
        const size_t cell = static_cast<size_t>(row) * columns_.size() + static_cast<size_t>(column);
        if (cell >= offsets_.size()) throw DbError("Row or column out of range");
        return cell;
    }
    std::vector<Column> columns_;
    std::string data_;
    std::vector<size_t> offsets_;
    std::vector<size_t> lengths_;
    int64_t affected_;
    uint64_t insertId_ = 0;
};

}  // namespace db::detail
