#include "schemaupdate/CatalogEnsure.h"

#include <algorithm>

#include "data/drivers/DbDriver.h"
#include "platform/Exception.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"

namespace schemaensure {

using schemacatalog::BaselineColumn;
using schemacatalog::BaselineInventory;
using schemacatalog::BaselineSeedRow;
using schemacatalog::BaselineTable;

namespace {

bool IsPg(const std::string& kind) {
    return schemacatalog::CatalogDialect(kind) == "postgre";
}

// The statement that widens `c` to the catalogue's form, or empty when the live column is as wide.
std::string Widen(const std::string& kind, const BaselineTable& t, const BaselineColumn& c,
                  const LiveColumn& live) {
    bool wider = false;
    if (c.type == "c")
        wider = live.length > 0 && live.length < c.width;
    else if (c.type == "n")
        wider = live.precision > 0 && live.precision <= c.width && live.scale <= c.scale &&
                (live.precision < c.width || live.scale < c.scale);
    else if (c.type == "text")  // a character column of a bounded width becomes a long text
        wider = live.dataType == "character varying" || live.dataType == "varchar" ||
                live.dataType == "character" || live.dataType == "char";
    if (!wider) return {};
    if (IsPg(kind))
        return "alter table " + t.name + " alter column " + c.name + " type " +
               schemacatalog::BaselineColumnType(c, kind);
    return "alter table " + t.name + " modify " + schemacatalog::BaselineColumnDefinition(c, kind);
}

// A column as the ensure makes it, in the terms Widen compares: the catalogue's width and scale.
LiveColumn AsMade(const BaselineColumn& c) {
    LiveColumn live{c.type, 0, 0, 0};
    if (c.type == "c") live.length = c.width;
    if (c.type == "n") {
        live.precision = c.width;
        live.scale = c.scale;
    }
    return live;
}

bool Listed(const std::set<std::string>& tables, const std::string& name) {
    return tables.empty() || tables.count(name) > 0;
}

}  // namespace

ObjectFilter TaggedWith(const std::string& version, const std::string& step) {
    return [version, step](const schemacatalog::BaselineMaker& maker) { return maker.Is(version, step); };
}

bool TagsAny(const BaselineInventory& catalogue, const ObjectFilter& chosen) {
    for (const BaselineTable& t : catalogue.tables) {
        if (chosen(t.maker)) return true;
        for (const BaselineColumn& c : t.columns)
            if (chosen(c.maker)) return true;
        for (const auto& u : t.uniques)
            if (chosen(u.maker)) return true;
        for (const auto& i : t.indexes)
            if (chosen(i.maker)) return true;
    }
    for (const auto& s : catalogue.sequences)
        if (chosen(s.maker)) return true;
    return std::any_of(catalogue.seed.begin(), catalogue.seed.end(),
                       [&](const BaselineSeedRow& row) { return chosen(row.maker); });
}

std::vector<std::string> EnsurePlan(const std::string& kind, const BaselineInventory& catalogue,
                                    const ObjectFilter& chosen, const LiveSchema& live,
                                    const std::function<bool(const BaselineSeedRow&)>& seedPresent,
                                    const std::set<std::string>& tables, LiveSchema* made) {
    const std::string dialect = schemacatalog::CatalogDialect(kind);
    if (dialect != "postgre" && dialect != "mysql")
        throw platform::Exception("The catalogue is ensured on postgre and mysql only, not on " + kind);
    std::vector<std::string> out;
    std::set<std::string> created;
    for (const BaselineTable& t : catalogue.tables) {
        if (!Listed(tables, t.name)) continue;
        std::vector<const BaselineColumn*> mine;
        for (const BaselineColumn& c : t.columns)
            if (chosen(c.maker)) mine.push_back(&c);
        const bool keyMine =
            !t.key.empty() && std::all_of(t.key.begin(), t.key.end(), [&](const std::string& keyColumn) {
                return std::find(mine.begin(), mine.end(), t.Find(keyColumn)) != mine.end();
            });
        const auto found = live.tables.find(t.name);
        if (found == live.tables.end()) {
            // Only the step that makes a table creates it; columns of a later step wait for the table.
            if (!chosen(t.maker) || mine.empty()) continue;
            out.push_back(schemacatalog::BaselineCreateTable(
                kind, t, mine, keyMine, {},
                [&](const schemacatalog::BaselineUnique& unique) { return chosen(unique.maker); }));
            created.insert(t.name);
            if (made) {
                for (const BaselineColumn* c : mine) made->tables[t.name][c->name] = AsMade(*c);
                if (keyMine) made->keyed.insert(t.name);
                for (const auto& u : t.uniques)
                    if (chosen(u.maker)) made->uniques.insert(platform::LowerCase(u.name));
            }
            for (const auto& index : t.indexes)
                if (chosen(index.maker) && schemacatalog::BaselineIndexMade(kind, index)) {
                    out.push_back(schemacatalog::BaselineCreateIndex(t, index));
                    if (made) made->indexes.insert(platform::LowerCase(index.name));
                }
            continue;
        }
        const auto& columns = found->second;
        // Missing columns that follow each other are added in one statement (one round trip; on both
        // kinds the statement adds all of them or, failing, none).
        std::vector<std::string> adds;
        const auto addPending = [&] {
            if (!adds.empty())
                out.push_back("alter table " + t.name + " add " + platform::JoinStrings(adds, ", add "));
            adds.clear();
        };
        for (const BaselineColumn* c : mine) {
            const auto lc = columns.find(c->name);
            if (lc == columns.end()) {
                adds.push_back(schemacatalog::BaselineColumnDefinition(*c, kind));
            } else if (std::string sql = Widen(kind, t, *c, lc->second); !sql.empty()) {
                addPending();
                out.push_back(sql);
            } else {
                continue;
            }
            if (made) made->tables[t.name][c->name] = AsMade(*c);
        }
        addPending();
        const bool keyTouched = std::any_of(t.key.begin(), t.key.end(), [&](const std::string& keyColumn) {
            return std::find(mine.begin(), mine.end(), t.Find(keyColumn)) != mine.end();
        });
        // The key waits for its columns, as on a table the step creates: one a later step adds is not there
        // yet (a step run again finds its table at its own layout).
        const bool keyColumnsThere =
            std::all_of(t.key.begin(), t.key.end(), [&](const std::string& keyColumn) {
                return columns.count(keyColumn) > 0 ||
                       std::find(mine.begin(), mine.end(), t.Find(keyColumn)) != mine.end();
            });
        if (keyTouched && keyColumnsThere && !live.keyed.count(t.name)) {
            out.push_back("alter table " + t.name + " add primary key (" +
                          platform::JoinStrings(t.key, ", ") + ")");
            if (made) made->keyed.insert(t.name);
        }
        for (const auto& u : t.uniques)
            if (chosen(u.maker) && !live.uniques.count(platform::LowerCase(u.name))) {
                out.push_back(schemacatalog::BaselineAddUnique(t, u));
                if (made) made->uniques.insert(platform::LowerCase(u.name));
            }
        for (const auto& index : t.indexes)
            if (chosen(index.maker) && schemacatalog::BaselineIndexMade(kind, index) &&
                !live.indexes.count(platform::LowerCase(index.name))) {
                out.push_back(schemacatalog::BaselineCreateIndex(t, index));
                if (made) made->indexes.insert(platform::LowerCase(index.name));
            }
    }
    for (const auto& s : catalogue.sequences)
        if (tables.empty() && chosen(s.maker) &&
            !live.sequences.count(platform::LowerCase(s.NameFor(kind)))) {
            out.push_back(schemacatalog::BaselineCreateSequence(kind, s));
            if (made) made->sequences.insert(platform::LowerCase(s.NameFor(kind)));
        }
    for (const BaselineSeedRow& row : catalogue.seed) {
        if (!chosen(row.maker) || !Listed(tables, row.table)) continue;
        const bool tableThere = live.tables.count(row.table) > 0;
        if (created.count(row.table) || (tableThere && !seedPresent(row)))
            out.push_back(schemacatalog::BaselineInsertSeed(row));
    }
    return out;
}

LiveSchema ReadLiveSchema(db::IDbConnection& conn) {
    const bool pg = conn.Kind() == "postgre";
    const std::string here = pg ? "current_schema()" : "database()";
    LiveSchema live;
    // On PostgreSQL the same answer as information_schema.columns straight from the system catalogue,
    // which is many times faster (the ensure reads the schema once per step).
    auto cols = conn.QueryDirect(
        pg ? "select lower(c.relname), lower(a.attname), lower(format_type(a.atttypid, null)), case when "
             "a.atttypid in (1042, 1043) and a.atttypmod > 0 then a.atttypmod - 4 end, case when a.atttypid "
             "= "
             "1700 and a.atttypmod > 0 then ((a.atttypmod - 4) >> 16) & 65535 when a.atttypid = 21 then 16 "
             "when "
             "a.atttypid = 23 then 32 when a.atttypid = 20 then 64 end, case when a.atttypid = 1700 and "
             "a.atttypmod > 0 then (a.atttypmod - 4) & 65535 when a.atttypid in (20, 21, 23) then 0 end from "
             "pg_attribute a join pg_class c on c.oid = a.attrelid join pg_namespace n on n.oid = "
             "c.relnamespace where n.nspname = current_schema() and c.relkind in ('r', 'p', 'v', 'f') and "
             "a.attnum > 0 and not a.attisdropped"
           : "select lower(table_name), lower(column_name), lower(data_type), character_maximum_length, "
             "numeric_precision, numeric_scale from information_schema.columns where table_schema = " +
                 here);
    auto num = [&](int64_t row, int column) {
        return cols->IsNull(row, column) ? 0LL : std::stoll(std::string(cols->Value(row, column)));
    };
    for (int64_t r = 0; r < cols->RowCount(); ++r) {
        LiveColumn c{std::string(cols->Value(r, 2)), num(r, 3), static_cast<int>(num(r, 4)),
                     static_cast<int>(num(r, 5))};
        live.tables[std::string(cols->Value(r, 0))][std::string(cols->Value(r, 1))] = c;
    }
    // Keys, unique keys, indexes and counters in one round trip; on PostgreSQL from the system catalogue
    // (the answer of information_schema.table_constraints, pg_indexes and information_schema.sequences).
    auto objects = conn.QueryDirect(
        pg ? "select case k.contype when 'p' then 'k' else 'u' end, lower(case k.contype when 'p' then "
             "c.relname else k.conname end) from pg_constraint k join pg_class c on c.oid = k.conrelid join "
             "pg_namespace n on n.oid = k.connamespace where n.nspname = current_schema() and k.contype in "
             "('p', 'u') union all select case c.relkind when 'S' then 's' else 'i' end, lower(c.relname) "
             "from pg_class c join pg_namespace n on n.oid = c.relnamespace where n.nspname = "
             "current_schema() and c.relkind in ('i', 'I', 'S')"
           : "select 'k', lower(table_name) from information_schema.table_constraints where constraint_type "
             "= "
             "'PRIMARY KEY' and table_schema = database() union all select 'u', lower(constraint_name) from "
             "information_schema.table_constraints where constraint_type = 'UNIQUE' and table_schema = "
             "database() union all select distinct 'i', lower(index_name) from information_schema.statistics "
             "where table_schema = database() union all select 's', lower(table_name) from "
             "information_schema.tables where table_type = 'SEQUENCE' and table_schema = database()");
    for (int64_t r = 0; r < objects->RowCount(); ++r) {
        const std::string_view what = objects->Value(r, 0);
        std::string name(objects->Value(r, 1));
        if (what == "k")
            live.keyed.insert(std::move(name));
        else if (what == "u")
            live.uniques.insert(std::move(name));
        else if (what == "i")
            live.indexes.insert(std::move(name));
        else
            live.sequences.insert(std::move(name));
    }
    // A sequence is listed among the tables on MariaDB; it is no table of the catalogue's.
    for (const std::string& s : live.sequences) live.tables.erase(s);
    return live;
}

std::set<std::string> LiveTablesAmong(db::IDbConnection& conn, const std::vector<std::string>& names) {
    std::set<std::string> found;
    if (names.empty()) return found;
    // (both servers' sessions read a backslash as a plain character: only quotes are doubled)
    std::string list;
    for (const std::string& name : names) {
        if (!list.empty()) list += ", ";
        platform::AppendQuotedStr(list, name);
    }
    // The rows of ReadLiveSchema's column read for these names alone: a table with a column, not dropped;
    // on MariaDB without the counters, which it lists among the tables.
    const bool pg = conn.Kind() == "postgre";
    auto r = conn.QueryDirect(
        pg ? "select distinct lower(c.relname) from pg_attribute a join pg_class c on c.oid = a.attrelid "
             "join "
             "pg_namespace n on n.oid = c.relnamespace where n.nspname = current_schema() and c.relkind in "
             "('r', 'p', 'v', 'f') and a.attnum > 0 and not a.attisdropped and lower(c.relname) in (" +
                 list + ")"
           : "select distinct lower(table_name) from information_schema.columns where table_schema = "
             "database() and lower(table_name) in (" +
                 list +
                 ") and lower(table_name) not in (select lower(table_name) from information_schema.tables "
                 "where table_type = 'SEQUENCE' and table_schema = database())");
    for (int64_t i = 0; i < r->RowCount(); ++i) found.insert(std::string(r->Value(i, 0)));
    return found;
}

bool SeedRowPresent(db::IDbConnection& conn, const BaselineInventory& catalogue, const BaselineSeedRow& row) {
    const BaselineTable* t = catalogue.Find(row.table);
    std::vector<const schemacatalog::BaselineValue*> match;
    for (const auto& v : row.values)
        if (t && std::find(t->key.begin(), t->key.end(), v.column) != t->key.end()) match.push_back(&v);
    if (match.empty() && !row.values.empty()) match.push_back(&row.values.front());
    std::string where;
    db::Params params;
    for (const auto* v : match) {
        where += (where.empty() ? "" : " and ") + v->column + " = :" + v->column;
        params.push_back(db::Param::Text(v->column, v->text));
    }
    auto r = conn.Query("select count(*) from " + row.table + " where " + where, params);
    return r->RowCount() > 0 && std::string(r->Value(0, 0)) != "0";
}

}  // namespace schemaensure

namespace schemaensure {

namespace {

// The text without blanks and one ';' at its end, lower case.
std::string Statement(std::string_view sql) {
    std::string text = platform::LowerCase(platform::Trim(std::string(sql)));
    if (!text.empty() && text.back() == ';') text = platform::Trim(text.substr(0, text.size() - 1));
    return text;
}

}  // namespace

bool SchemaWatch::Several(std::string_view sql) {
    return Statement(sql).find(';') != std::string::npos;  // or a ';' in a value
}

bool SchemaWatch::MayChangeSchema(std::string_view sql) {
    const std::string text = Statement(sql);
    if (text.empty()) return false;
    if (text.find(';') != std::string::npos) return true;  // several statements (or a ';' in a value)
    const std::string word = text.substr(0, text.find_first_not_of("abcdefghijklmnopqrstuvwxyz"));
    if (word == "select") return text.find("into") != std::string::npos;
    return word != "insert" && word != "update" && word != "delete" && word != "savepoint" &&
           word != "release";
}

void SchemaWatch::Connect(const db::ConnectParams& params) {
    ++changes_;
    inner_->Connect(params);
}

void SchemaWatch::Disconnect() {
    ++changes_;
    inner_->Disconnect();
}

void SchemaWatch::Reconnect() {
    ++changes_;
    inner_->Reconnect();
}

std::unique_ptr<db::IDbResult> SchemaWatch::Sent(const std::string& sql,
                                                 const std::function<std::unique_ptr<db::IDbResult>()>& run) {
    if (!MayChangeSchema(sql)) return run();
    platform::ScopeExit changed([this] { ++changes_; });  // the statement ran, or failed on the way
    try {
        return run();
    } catch (const db::DbError& e) {
        // On PostgreSQL one statement that fails has changed nothing, unless the connection broke on it.
        if (inner_->Kind() == "postgre" && !e.ConnectionLost() && !Several(sql)) changed.Release();
        throw;
    }
}

std::unique_ptr<db::IDbResult> SchemaWatch::Query(const std::string& sql, const db::Params& params) {
    return Sent(sql, [&] { return inner_->Query(sql, params); });
}

std::unique_ptr<db::IDbResult> SchemaWatch::QueryDirect(const std::string& sql) {
    return Sent(sql, [&] { return inner_->QueryDirect(sql); });
}

std::unique_ptr<db::IDbResult> SchemaWatch::QueryBinary(const std::string& sql) {
    return Sent(sql, [&] { return inner_->QueryBinary(sql); });
}

std::unique_ptr<db::IDbResult> SchemaWatch::QueryBinary(const std::string& sql, const db::Params& params) {
    return Sent(sql, [&] { return inner_->QueryBinary(sql, params); });
}

void SchemaWatch::Rollback() {
    ++changes_;
    inner_->Rollback();
}

void SchemaWatch::RollbackToSavepoint(const std::string& name) {
    ++changes_;
    inner_->RollbackToSavepoint(name);
}

void SchemaWatch::StatementSavepointDone(bool failed) {
    if (failed && changes_ != guardedFrom_) ++changes_;
    inner_->StatementSavepointDone(failed);
}

std::vector<std::string> SchemaWatch::CallProcedure(const std::string& name,
                                                    const std::vector<std::string>& inputs, int outputCount) {
    ++changes_;
    return inner_->CallProcedure(name, inputs, outputCount);
}

}  // namespace schemaensure
