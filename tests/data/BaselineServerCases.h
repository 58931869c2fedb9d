#pragma once
// Cases of the baseline schema that must hold on both servers: every table, column, key, counter and seed
// row of the inventory is on the server as the inventory says, as information_schema reports it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Strings.h"
#include "tests/support/BaselineSchema.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/ServerCase.h"

namespace baselinetest {

using testsupport::Baseline;
using testsupport::BaselineColumn;
using testsupport::BaselineSchema;

inline std::string Text(db::IDbResult& r, int64_t row, int col) {
    return r.IsNull(row, col) ? "<null>" : std::string(r.Value(row, col));
}

// What information_schema reports for a column: data type, then width, precision and scale where they
// apply, and the nullability.
inline std::string Reported(const std::string& kind, const BaselineColumn& c) {
    const bool pg = kind == "postgre";
    std::string type;
    if (c.type == "c")
        type = (pg ? "character varying(" : "varchar(") + std::to_string(c.width) + ")";
    else if (c.type == "n")
        type = (pg ? "numeric(" : "decimal(") + std::to_string(c.width) + "," + std::to_string(c.scale) + ")";
    else if (c.type == "int")
        type = pg ? "integer" : "int";
    else if (c.type == "datetime")
        type = pg ? "timestamp without time zone" : "datetime";
    else if (c.type == "text")
        type = pg ? "text" : "longtext";
    else if (c.type == "binary")
        type = pg ? "bytea" : "longblob";
    else
        type = c.type;  // bigint, date
    return c.name + " " + type + (c.nullable ? " null" : " not null") + (c.generated ? " generated" : "");
}

// The same text built from the server's own answer.
inline std::vector<std::string> ServerColumns(db::IDbConnection& c, const std::string& schema,
                                              const std::string& table) {
    // A column the server numbers: an identity column (PostgreSQL), or one with auto_increment (MariaDB).
    const std::string generated =
        c.Kind() == "postgre" ? "is_identity = 'YES'" : "extra like '%auto_increment%'";
    auto r = c.Query(
        "select column_name, data_type, character_maximum_length, numeric_precision, numeric_scale, "
        "is_nullable, case when " +
            generated +
            " then 1 else 0 end "
            "from information_schema.columns where table_schema = :s and table_name = :t order by "
            "ordinal_position",
        {db::Param::Text("s", schema), db::Param::Text("t", table)});
    std::vector<std::string> out;
    for (int64_t i = 0; i < r->RowCount(); ++i) {
        std::string type = Text(*r, i, 1);
        if (type == "character varying" || type == "varchar") type += "(" + Text(*r, i, 2) + ")";
        if (type == "numeric" || type == "decimal") type += "(" + Text(*r, i, 3) + "," + Text(*r, i, 4) + ")";
        // MariaDB keeps a column name's letter case as written; names are compared without it.
        out.push_back(platform::LowerCase(Text(*r, i, 0)) + " " + type +
                      (Text(*r, i, 5) == "YES" ? " null" : " not null") +
                      (Text(*r, i, 6) == "1" ? " generated" : ""));
    }
    return out;
}

// The unique keys of a table as "name(column, ...)", in name order. Both information_schema views are given
// the schema and table as values: MariaDB reads a view's rows from the tables its condition names by value,
// and from every table of every database on the server otherwise (a join's condition names none).
inline std::vector<std::string> ServerUniques(db::IDbConnection& c, const std::string& schema,
                                              const std::string& table) {
    auto r = c.Query(
        "select lower(t.constraint_name), k.column_name from information_schema.table_constraints t join "
        "information_schema.key_column_usage k on k.constraint_schema = t.constraint_schema and "
        "k.constraint_name = t.constraint_name and k.table_name = t.table_name where t.constraint_type = "
        "'UNIQUE' and t.table_schema = :s and t.table_name = :t and k.table_schema = :s and "
        "k.table_name = :t order by 1, k.ordinal_position",
        {db::Param::Text("s", schema), db::Param::Text("t", table)});
    std::vector<std::string> out;
    std::string name, cols;
    for (int64_t i = 0; i <= r->RowCount(); ++i) {
        if (i == r->RowCount() || Text(*r, i, 0) != name) {
            if (!name.empty()) out.push_back(name + "(" + cols + ")");
            if (i == r->RowCount()) break;
            name = Text(*r, i, 0);
            cols.clear();
        }
        cols += (cols.empty() ? "" : ", ") + Text(*r, i, 1);
    }
    return out;
}

// True when every column of the table's primary key is made by what `chosen` names (a key whose columns
// come from several steps exists from the last of them on).
inline bool KeyMade(const testsupport::BaselineTable& t,
                    const std::function<bool(const schemacatalog::BaselineMaker&)>& chosen) {
    for (const auto& k : t.key)
        if (const auto* c = t.Find(k); c && !chosen(c->maker)) return false;
    return true;
}

// The same text from the catalogue, of the keys `chosen` names (all when unset).
inline std::vector<std::string> Uniques(
    const testsupport::BaselineTable& t,
    const std::function<bool(const schemacatalog::BaselineMaker&)>& chosen = {}) {
    std::vector<std::string> out;
    for (const auto& u : t.uniques) {
        if (chosen && !chosen(u.maker)) continue;
        std::string cols;
        for (const auto& col : u.columns) cols += (cols.empty() ? "" : ", ") + col;
        out.push_back(u.name + "(" + cols + ")");
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The primary key's columns of a table, in order (both views given the table, as for ServerUniques).
inline std::vector<std::string> ServerKey(db::IDbConnection& c, const std::string& schema,
                                          const std::string& table) {
    auto r = c.Query(
        "select k.column_name from information_schema.table_constraints t join "
        "information_schema.key_column_usage k "
        "on k.constraint_schema = t.constraint_schema and k.constraint_name = t.constraint_name "
        "and k.table_name = t.table_name "
        "where t.constraint_type = 'PRIMARY KEY' and t.table_schema = :s and t.table_name = :t "
        "and k.table_schema = :s and k.table_name = :t order by k.ordinal_position",
        {db::Param::Text("s", schema), db::Param::Text("t", table)});
    std::vector<std::string> out;
    for (int64_t i = 0; i < r->RowCount(); ++i) out.push_back(Text(*r, i, 0));
    return out;
}

inline void EveryTableColumnAndKey(const testsupport::ServerSettings& s, const std::string& kind) {
    BaselineSchema schema(s, kind);
    db::IDbConnection& c = schema.admin();
    std::vector<std::string> expectedTables;
    for (const auto& t : Baseline().tables) {
        SCOPED_TRACE(t.name);
        expectedTables.push_back(t.name);
        std::vector<std::string> expected;
        for (const auto& col : t.columns) expected.push_back(Reported(kind, col));
        EXPECT_EQ(ServerColumns(c, schema.name(), t.name), expected);
        EXPECT_EQ(ServerKey(c, schema.name(), t.name), t.key);
        EXPECT_EQ(ServerUniques(c, schema.name(), t.name), Uniques(t));
    }
    // Nothing else: the only other object is the counter (MariaDB lists its sequences as tables).
    auto r = c.Query(
        "select table_name from information_schema.tables where table_schema = :s and table_type = 'BASE "
        "TABLE'",
        {db::Param::Text("s", schema.name())});
    std::vector<std::string> tables;
    for (int64_t i = 0; i < r->RowCount(); ++i) tables.push_back(Text(*r, i, 0));
    std::sort(tables.begin(), tables.end());
    std::sort(expectedTables.begin(), expectedTables.end());
    EXPECT_EQ(tables, expectedTables);
}

// The slot counter runs from 1 to 9999 and then starts again at 1.
inline void CounterCyclesFromOneTo9999(const testsupport::ServerSettings& s, const std::string& kind) {
    BaselineSchema schema(s, kind, testsupport::BaselineTables::None());
    db::IDbConnection& c = schema.admin();
    const std::string seq = schema.name() + "." + Baseline().sequences.at(0).NameFor(kind);
    const std::string next =
        kind == "postgre" ? "select nextval('" + seq + "')" : "select nextval(" + seq + ")";
    EXPECT_EQ(Text(*c.QueryDirect(next), 0, 0), "1");
    EXPECT_EQ(Text(*c.QueryDirect(next), 0, 0), "2");
    c.ExecuteDirect(kind == "postgre" ? "select setval('" + seq + "', 9999)"
                                      : "select setval(" + seq + ", 9999)");
    EXPECT_EQ(Text(*c.QueryDirect(next), 0, 0), "1");
}

inline void SeedRowsReadBack(const testsupport::ServerSettings& s, const std::string& kind) {
    BaselineSchema schema(s, kind, testsupport::BaselineTables::Only({"qoprops", "qodefstamp"}));
    ASSERT_FALSE(Baseline().seed.empty());
    for (const auto& row : Baseline().seed) {
        std::string columns;
        for (const auto& v : row.values) columns += (columns.empty() ? "" : ", ") + v.column;
        auto r = schema.admin().QueryDirect("select " + columns + " from " + schema.name() + "." + row.table);
        ASSERT_EQ(r->RowCount(), 1) << row.table;
        for (size_t i = 0; i < row.values.size(); ++i)
            EXPECT_EQ(Text(*r, 0, static_cast<int>(i)), row.values[i].text) << row.values[i].column;
    }
}

// A schema with some of the tables has those and their seed rows; dropping it leaves nothing behind.
inline void SelectionAndDrop(const testsupport::ServerSettings& s, const std::string& kind) {
    auto schema =
        std::make_unique<BaselineSchema>(s, kind, testsupport::BaselineTables::Only({"qousers", "qopages"}));
    const std::string name = schema->name();
    auto admin = db::CreateConnection("dbx", kind);
    admin->Connect(testsupport::AdminParams(s, kind));
    const std::string tables = "select table_name from information_schema.tables where table_schema = '" +
                               name + "' and table_type = 'BASE TABLE' order by table_name";
    auto r = admin->QueryDirect(tables);
    ASSERT_EQ(r->RowCount(), 2);
    EXPECT_EQ(Text(*r, 0, 0), "qopages");
    EXPECT_EQ(Text(*r, 1, 0), "qousers");
    schema.reset();
    EXPECT_EQ(admin->QueryDirect(tables)->RowCount(), 0);
    EXPECT_EQ(
        admin
            ->QueryDirect(kind == "postgre"
                              ? "select 1 from information_schema.schemata where schema_name = '" + name + "'"
                              : "show databases like '" + name + "'")
            ->RowCount(),
        0);
}

}  // namespace baselinetest

#define QO_BASELINE_SERVER_CASES(Suite, server, kind)                                                      \
    QO_SERVER_CASES(Suite, server, kind, baselinetest, EveryTableColumnAndKey, CounterCyclesFromOneTo9999, \
                    SeedRowsReadBack, SelectionAndDrop)
