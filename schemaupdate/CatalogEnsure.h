#pragma once
// The ensure form of a schema step on "postgre" and "mysql"/"mariadb": the statements that make the
// catalogue objects of a step exist in a live schema. A missing table is created with the columns the
// step makes (and its key when they include it); a table that exists gets the step's missing columns, its
// character and numeric columns widened where narrower, and its key when it has none and its key columns
// are all there with the step's; the step's unique keys, counters and seed rows are made when absent.
// Nothing is dropped or narrowed, so a second ensure issues nothing.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "provider/SchemaCatalog.h"

#include "data/drivers/DbDriver.h"

namespace schemaensure {

// A column as the server describes it.
struct LiveColumn {
    std::string dataType;  // information_schema data_type, lower case
    long long length = 0;  // characters of a character column
    int precision = 0;     // digits of a numeric column
    int scale = 0;
};

// What a schema holds: tables (lower-case names) with their columns, tables with a primary key, counters,
// and the names of the unique keys and of the indexes (lower case).
struct LiveSchema {
    std::map<std::string, std::map<std::string, LiveColumn>> tables;
    std::set<std::string> keyed;
    std::set<std::string> sequences;
    std::set<std::string> uniques;
    std::set<std::string> indexes;
};

// Which catalogue objects to ensure.
using ObjectFilter = std::function<bool(const schemacatalog::BaselineMaker&)>;
// Objects tagged with the step (version, step).
ObjectFilter TaggedWith(const std::string& version, const std::string& step);

// Whether `chosen` picks any table, column, unique key, index, counter or seed row of the catalogue.
bool TagsAny(const schemacatalog::BaselineInventory& catalogue, const ObjectFilter& chosen);

// The statements for `kind` ("postgre", "mysql", "mariadb") that make the chosen objects of `catalogue`
// exist in `live`; `seedPresent` tells whether a seed row's row is there (rows of tables the statements
// create are not asked for). `tables` (non-empty) limits the tables considered, and leaves the counters out.
// The missing columns of a table that no widening separates are added in one "alter table ... add ..., add
// ..." statement.
// `made`, when given, gains what the statements make once they have all run: tables, columns (in the
// catalogue's terms: its type letter, width and scale, which is what a later plan compares), keys, unique
// keys, indexes and counters; applied to a copy of `live` it is the schema a later plan is made against.
std::vector<std::string> EnsurePlan(
    const std::string& kind, const schemacatalog::BaselineInventory& catalogue, const ObjectFilter& chosen,
    const LiveSchema& live, const std::function<bool(const schemacatalog::BaselineSeedRow&)>& seedPresent,
    const std::set<std::string>& tables = {}, LiveSchema* made = nullptr);

// The current schema (PostgreSQL) or database (MariaDB) of a connection.
LiveSchema ReadLiveSchema(db::IDbConnection& conn);
// The names among `names` (lower case) of the tables ReadLiveSchema would list in `tables`, in one round
// trip that reads only those tables' names: a question of whether some tables are there costs no read of
// every column of the schema.
std::set<std::string> LiveTablesAmong(db::IDbConnection& conn, const std::vector<std::string>& names);
// True when the table holds the seed row's row: a row equal in the table's key columns the row names, or,
// when it names none, in the row's first value.
bool SeedRowPresent(db::IDbConnection& conn, const schemacatalog::BaselineInventory& catalogue,
                    const schemacatalog::BaselineSeedRow& row);

// A connection that passes everything to the one it wraps and counts what may change the schema: every
// statement but a single select (without "into"), insert, update, delete, savepoint or release, and every
// rollback, reconnect and procedure call. On PostgreSQL a single statement that fails is not counted (it
// changed nothing), and undoing a failed statement's guard (StatementSavepointDone) counts only when
// something counted was sent since the guard was set. While the count stands still, a schema read earlier on
// the connection is still its schema (a select that calls a routine changing the schema is none of this
// program's statements).
class SchemaWatch : public db::IDbConnection {
public:
    explicit SchemaWatch(std::unique_ptr<db::IDbConnection> inner) : inner_(std::move(inner)) {}
    // The count of statements and calls so far that may have changed the schema.
    uint64_t Changes() const { return changes_; }
    // False for the statements counted as leaving the schema as it is.
    static bool MayChangeSchema(std::string_view sql);
    std::unique_ptr<db::IDbConnection> Release() { return std::move(inner_); }

    void Connect(const db::ConnectParams& params) override;
    void Disconnect() override;
    bool Connected() const override { return inner_->Connected(); }
    void Reconnect() override;
    const std::string& Kind() const override { return inner_->Kind(); }
    std::unique_ptr<db::IDbResult> Query(const std::string& sql, const db::Params& params) override;
    std::unique_ptr<db::IDbResult> QueryDirect(const std::string& sql) override;
    std::unique_ptr<db::IDbResult> QueryBinary(const std::string& sql) override;
    std::unique_ptr<db::IDbResult> QueryBinary(const std::string& sql, const db::Params& params) override;
    std::unique_ptr<db::IDbResult> Describe(const std::string& sql, const db::Params& params) override {
        return inner_->Describe(sql, params);
    }
    void StartTransaction() override { inner_->StartTransaction(); }
    void Commit() override { inner_->Commit(); }
    void Rollback() override;
    bool InTransaction() const override { return inner_->InTransaction(); }
    void Savepoint(const std::string& name) override { inner_->Savepoint(name); }
    void RollbackToSavepoint(const std::string& name) override;
    void ReleaseSavepoint(const std::string& name) override { inner_->ReleaseSavepoint(name); }
    void StatementSavepoint() override {
        guardedFrom_ = changes_;
        inner_->StatementSavepoint();
    }
    void StatementSavepointDone(bool failed) override;
    std::vector<std::string> CallProcedure(const std::string& name, const std::vector<std::string>& inputs,
                                           int outputCount) override;

private:
    static bool Several(std::string_view sql);
    // Runs a statement, counted when it may change the schema.
    std::unique_ptr<db::IDbResult> Sent(const std::string& sql,
                                        const std::function<std::unique_ptr<db::IDbResult>()>& run);
    std::unique_ptr<db::IDbConnection> inner_;
    uint64_t changes_ = 0;
    uint64_t guardedFrom_ = 0;  // changes_ when the last statement guard was set
};

}  // namespace schemaensure
