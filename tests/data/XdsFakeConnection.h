/*
 * Answers statements from memory and keeps what was asked. Query appends the statement and a copy
 * of its parameters to calls, then lets onQuery build the answer. QueryDirect, savepoints and
 * procedure calls go as text into direct, so their order can be compared as strings; the order
 * between the two lists is not kept. Starting or ending a transaction changes a flag and leaves no
 * entry in either list. LastSql and LastParams read the newest entry of calls, and Rows builds a
 * result for a handler to return.
 */
#pragma once
// A scripted driver connection for dataset tests without a server: it records every statement with its
// parameters and answers from a handler the test sets.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/drivers/DbDriver.h"

namespace xdstest {

class FakeResult : public db::IDbResult {
public:
    std::vector<db::Column> columns;
    std::vector<std::vector<std::optional<std::string>>> rows;
    int64_t affected = 0;

    int ColumnCount() const override { return static_cast<int>(columns.size()); }
    const db::Column& ColumnAt(int i) const override { return columns.at(static_cast<size_t>(i)); }
    int64_t RowCount() const override { return static_cast<int64_t>(rows.size()); }
    // A row or column outside the data, a negative one too, makes at() throw std::out_of_range, so
    // each row needs a cell for each column that is read.
    bool IsNull(int64_t r, int c) const override { return !rows.at(r).at(c).has_value(); }
    // The view points into rows, so it holds while the result lives and rows is unchanged. Null
    // and an empty string both give an empty view; IsNull tells them apart.
    std::string_view Value(int64_t r, int c) const override {
        const auto& v = rows.at(r).at(c);
        return v ? std::string_view(*v) : std::string_view();
    }
    int64_t RowsAffected() const override { return affected; }
};

struct Call {
    std::string sql;
    db::Params params;
};

class FakeConnection : public db::IDbConnection {
public:
    explicit FakeConnection(std::string kind) : kind_(std::move(kind)) {}

    std::vector<Call> calls;
    std::vector<std::string> direct;  // savepoints, transactions and direct statements, in order
    std::function<std::unique_ptr<db::IDbResult>(const std::string&, const db::Params&)> onQuery;
    std::function<std::vector<std::string>(const std::string&, const std::vector<std::string>&, int)> onCall;
    bool inTransaction = false;
    // Starts true, so a test can run statements without calling Connect first.
    bool connected = true;
    int reconnects = 0;

    void Connect(const db::ConnectParams&) override { connected = true; }
    void Disconnect() override { connected = false; }
    bool Connected() const override { return connected; }
    void Reconnect() override {
        ++reconnects;
        connected = true;
    }
    const std::string& Kind() const override { return kind_; }

    std::unique_ptr<db::IDbResult> Query(const std::string& sql, const db::Params& params) override {
        // Recorded before the handler runs, so a statement whose handler throws is still in calls.
        calls.push_back({sql, params});
        if (onQuery) {
            auto r = onQuery(sql, params);
            // A null answer means the handler has nothing special for this statement; the empty
            // result below then stands in, and the caller never gets a null pointer.
            if (r) return r;
        }
        return std::make_unique<FakeResult>();
    }
    std::unique_ptr<db::IDbResult> QueryDirect(const std::string& sql) override {
        direct.push_back(sql);
        return std::make_unique<FakeResult>();
    }
    void StartTransaction() override { inTransaction = true; }
    void Commit() override { inTransaction = false; }
    void Rollback() override { inTransaction = false; }
    bool InTransaction() const override { return inTransaction; }
    void Savepoint(const std::string& name) override { direct.push_back("savepoint " + name); }
    void RollbackToSavepoint(const std::string& name) override { direct.push_back("rollback to " + name); }
    void ReleaseSavepoint(const std::string& name) override { direct.push_back("release " + name); }
    std::vector<std::string> CallProcedure(const std::string& name, const std::vector<std::string>& inputs,
                                           int outputCount) override {
        std::string text = "call " + name + "(";
        // Inputs "2" and "3" for a procedure p with one output are recorded as "call p(2,3) outs
        // 1".
        for (size_t i = 0; i < inputs.size(); ++i) text += (i ? "," : "") + inputs[i];
        direct.push_back(text + ") outs " + std::to_string(outputCount));
        if (onCall) return onCall(name, inputs, outputCount);
        // Without a handler each output is an empty string, so the caller still gets outputCount
        // entries.
        return std::vector<std::string>(static_cast<size_t>(outputCount));
    }

    // The last statement, without the trailing line break (or blanks) of a string list's text.
    std::string LastSql() const {
        if (calls.empty()) return {};
        std::string s = calls.back().sql;
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
        return s;
    }
    // "name=value" for each parameter of the last statement, with "#" after a floating-point one.
    std::vector<std::string> LastParams() const {
        std::vector<std::string> out;
        if (calls.empty()) return out;
        // A null floating-point parameter a gives "a=<null>#": the mark follows the type, not the
        // value.
        for (const auto& p : calls.back().params)
            out.push_back(p.name + "=" + (p.isNull ? "<null>" : p.value) +
                          (p.type == db::ParamType::Float ? "#" : ""));
        return out;
    }

private:
    std::string kind_;
};

inline std::unique_ptr<FakeResult> Rows(std::vector<db::Column> cols,
                                        std::vector<std::vector<std::optional<std::string>>> rows) {
    auto r = std::make_unique<FakeResult>();
    r->columns = std::move(cols);
    r->rows = std::move(rows);
    return r;
}

}  // namespace xdstest
