#include "tests/support/BaselineSchema.h"

#include <algorithm>

#include "data/drivers/DriverUtil.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Strings.h"
#include "tests/support/DbTestSupport.h"

#ifndef QO_SOURCE_DIR
#error "QO_SOURCE_DIR must name the source tree"
#endif

namespace testsupport {

using platform::Exception;
using platform::TJSONValue;

namespace {

bool PlainName(const std::string& name) {
    return !name.empty() && name.find('.') == std::string::npos && db::detail::IsQualifiedIdentifier(name);
}

void RequireName(const std::string& name, const std::string& what) {
    if (!PlainName(name)) throw Exception("baseline: invalid " + what + " name '" + name + "'");
}

const TJSONValue& Member(const TJSONValue& object, const std::string& name, const std::string& where) {
    const TJSONValue* v = platform::FindPair(object, name);
    if (!v) throw Exception("baseline: " + where + " has no \"" + name + "\"");
    return *v;
}

int IntMember(const TJSONValue& object, const std::string& name, int fallback) {
    const TJSONValue* v = platform::FindPair(object, name);
    return v && v->is_number_integer() ? v->get<int>() : fallback;
}

BaselineColumn ParseColumn(const TJSONValue& j, const std::string& table) {
    BaselineColumn c;
    c.name = Member(j, "name", table).get<std::string>();
    RequireName(c.name, "column");
    c.type = Member(j, "type", table + "." + c.name).get<std::string>();
    c.width = IntMember(j, "width", 0);
    c.scale = IntMember(j, "scale", 0);
    if (const TJSONValue* n = platform::FindPair(j, "nullable")) c.nullable = n->get<bool>();
    static const std::vector<std::string> kTypes = {"c",    "n",        "int",  "bigint",
                                                    "date", "datetime", "text", "binary"};
    if (std::find(kTypes.begin(), kTypes.end(), c.type) == kTypes.end())
        throw Exception("baseline: " + table + "." + c.name + " has unknown type '" + c.type + "'");
    if ((c.type == "c" || c.type == "n") && c.width <= 0)
        throw Exception("baseline: " + table + "." + c.name + " needs a width");
    return c;
}

// The kind whose type names a kind uses: "mysql" and "mariadb" share theirs.
std::string Dialect(const std::string& kind) {
    if (kind == "postgre" || kind == "oracle" || kind == "ms sql") return kind;
    if (kind == "mariadb" || kind == "mysql") return "mysql";
    throw Exception("baseline: unknown database kind '" + kind + "'");
}

bool Chosen(const BaselineTables& tables, const std::string& name) {
    return tables.all || std::find(tables.names.begin(), tables.names.end(), name) != tables.names.end();
}

std::string Qualified(const std::string& schema, const std::string& name) {
    return schema.empty() ? name : schema + "." + name;
}

}  // namespace

const BaselineColumn* BaselineTable::Find(const std::string& column) const {
    for (const BaselineColumn& c : columns)
        if (c.name == column) return &c;
    return nullptr;
}

const std::string& BaselineSequence::NameFor(const std::string& kind) const {
    for (const std::string& k : {kind, Dialect(kind) == "mysql" ? std::string("mariadb") : kind})
        for (const auto& [nameKind, name] : names)
            if (nameKind == k) return name;
    throw Exception("baseline: no counter name for kind '" + kind + "'");
}

const BaselineTable* BaselineInventory::Find(const std::string& table) const {
    for (const BaselineTable& t : tables)
        if (t.name == table) return &t;
    return nullptr;
}

BaselineInventory ParseBaselineInventory(const std::string& json) {
    const TJSONValue root = platform::ParseJSON(json);
    BaselineInventory inv;
    for (const TJSONValue& jt : Member(root, "tables", "inventory")) {
        BaselineTable t;
        t.name = Member(jt, "name", "table").get<std::string>();
        RequireName(t.name, "table");
        if (inv.Find(t.name)) throw Exception("baseline: table " + t.name + " listed twice");
        for (const TJSONValue& jc : Member(jt, "columns", t.name)) {
            t.columns.push_back(ParseColumn(jc, t.name));
            if (std::count_if(t.columns.begin(), t.columns.end(),
                              [&](const BaselineColumn& c) { return c.name == t.columns.back().name; }) > 1)
                throw Exception("baseline: column " + t.name + "." + t.columns.back().name + " listed twice");
        }
        if (const TJSONValue* key = platform::FindPair(jt, "key"))
            for (const TJSONValue& k : *key) {
                t.key.push_back(k.get<std::string>());
                if (!t.Find(t.key.back()))
                    throw Exception("baseline: key column " + t.key.back() + " of " + t.name);
            }
        inv.tables.push_back(std::move(t));
    }
    if (const TJSONValue* seqs = platform::FindPair(root, "sequences"))
        for (const TJSONValue& js : *seqs) {
            BaselineSequence s;
            for (const auto& [kind, name] : Member(js, "names", "sequence").items()) {
                s.names.emplace_back(kind, name.get<std::string>());
                RequireName(s.names.back().second, "counter");
            }
            s.start = Member(js, "start", "sequence").get<int64_t>();
            s.min = Member(js, "min", "sequence").get<int64_t>();
            s.max = Member(js, "max", "sequence").get<int64_t>();
            if (const TJSONValue* c = platform::FindPair(js, "cycle")) s.cycle = c->get<bool>();
            inv.sequences.push_back(std::move(s));
        }
    if (const TJSONValue* seed = platform::FindPair(root, "seed"))
        for (const TJSONValue& js : *seed) {
            const std::string table = Member(js, "table", "seed").get<std::string>();
            const BaselineTable* t = inv.Find(table);
            if (!t) throw Exception("baseline: seed rows of unknown table " + table);
            for (const TJSONValue& jr : Member(js, "rows", "seed of " + table)) {
                BaselineSeedRow row{table, {}};
                for (const auto& [column, value] : jr.items()) {
                    if (!t->Find(column)) throw Exception("baseline: seed column " + table + "." + column);
                    row.values.push_back({column, platform::JSONValueText(value), value.is_number()});
                }
                inv.seed.push_back(std::move(row));
            }
        }
    return inv;
}

const BaselineInventory& Baseline() {
    static const BaselineInventory inventory = ParseBaselineInventory(platform::ReadFileBytes(
        std::string(QO_SOURCE_DIR) + "/tests/fixtures/baseline/platform-tables.json"));
    return inventory;
}

namespace {
// A column named by a word that MySQL or MS SQL reserves ("key" of the toolbar table, "schema",
// "separator" and "sql" of the designer views, "infile" of the import run log) is quoted.
std::string ColumnName(const std::string& name, const std::string& kind) {
    if (name != "key" && name != "schema" && name != "separator" && name != "sql" && name != "infile")
        return name;
    const std::string d = Dialect(kind);
    return d == "mysql" ? "`" + name + "`" : d == "ms sql" ? "[" + name + "]" : name;
}
}  // namespace

std::string BaselineColumnType(const BaselineColumn& c, const std::string& kind) {
    const std::string d = Dialect(kind);
    const bool ora = d == "oracle";
    if (c.type == "c") return (ora ? "varchar2(" : "varchar(") + std::to_string(c.width) + ")";
    if (c.type == "n")
        return (ora ? "number(" : "numeric(") + std::to_string(c.width) + "," + std::to_string(c.scale) + ")";
    if (c.type == "int") return d == "postgre" ? "integer" : ora ? "number(10)" : "int";
    if (c.type == "bigint") return ora ? "number(19)" : "bigint";
    if (c.type == "date") return "date";
    if (c.type == "datetime") return d == "postgre" ? "timestamp" : ora ? "date" : "datetime";
    if (c.type == "text")
        return d == "postgre" ? "text" : d == "mysql" ? "longtext" : ora ? "nclob" : "nvarchar(max)";
    if (c.type == "binary")
        return d == "postgre" ? "bytea" : d == "mysql" ? "longblob" : ora ? "blob" : "varbinary(max)";
    throw Exception("baseline: unknown type '" + c.type + "'");
}

std::vector<std::string> BaselineSql(const std::string& kind, const BaselineTables& tables,
                                     const std::string& schema, const BaselineInventory& inventory) {
    Dialect(kind);  // an unknown kind fails before anything is rendered
    if (!schema.empty()) RequireName(schema, "schema");
    for (const std::string& name : tables.names)
        if (!inventory.Find(name)) throw Exception("baseline: no table " + name);
    std::vector<std::string> out;
    for (const BaselineTable& t : inventory.tables) {
        if (!Chosen(tables, t.name)) continue;
        std::string sql = "create table " + Qualified(schema, t.name) + " (";
        for (size_t i = 0; i < t.columns.size(); ++i) {
            const BaselineColumn& c = t.columns[i];
            sql += (i ? ", " : "") + ColumnName(c.name, kind) + " " + BaselineColumnType(c, kind) +
                   (c.nullable ? "" : " not null");
        }
        if (!t.key.empty()) sql += ", primary key (" + platform::JoinStrings(t.key, ", ") + ")";
        out.push_back(sql + ")");
    }
    for (const BaselineSequence& s : inventory.sequences) {
        std::string sql = "create sequence " + Qualified(schema, s.NameFor(kind)) + " start with " +
                          std::to_string(s.start) + " minvalue " + std::to_string(s.min) + " maxvalue " +
                          std::to_string(s.max);
        out.push_back(sql + (s.cycle ? " cycle" : ""));
    }
    for (const BaselineSeedRow& row : inventory.seed) {
        if (!Chosen(tables, row.table)) continue;
        std::string columns, values;
        for (const BaselineValue& v : row.values) {
            columns += (columns.empty() ? "" : ", ") + v.column;
            values += (values.empty() ? "" : ", ") + (v.number ? v.text : platform::QuotedStr(v.text));
        }
        out.push_back("insert into " + Qualified(schema, row.table) + " (" + columns + ") values (" + values +
                      ")");
    }
    return out;
}

std::string BaselineScript(const std::string& kind, const BaselineTables& tables,
                           const BaselineInventory& inventory) {
    std::string text;
    for (const std::string& sql : BaselineSql(kind, tables, {}, inventory)) text += sql + ";\n";
    return text;
}

void CreateBaselineSchema(db::IDbConnection& admin, const std::string& name, const BaselineTables& tables) {
    RequireName(name, "schema");
    const bool pg = admin.Kind() == "postgre";
    const std::vector<std::string> statements = BaselineSql(admin.Kind(), tables, name);
    if (!pg) {
        admin.ExecuteDirect("create database " + name);
        try {
            for (const std::string& sql : statements) admin.ExecuteDirect(sql);
        } catch (...) {
            admin.ExecuteDirect("drop database if exists " + name);
            throw;
        }
        return;
    }
    admin.StartTransaction();
    try {
        admin.ExecuteDirect("create schema " + name);
        for (const std::string& sql : statements) admin.ExecuteDirect(sql);
        admin.Commit();
    } catch (...) {
        if (admin.InTransaction()) admin.Rollback();
        throw;
    }
}

void DropBaselineSchema(db::IDbConnection& admin, const std::string& name) {
    RequireName(name, "schema");
    admin.ExecuteDirect(admin.Kind() == "postgre" ? "drop schema if exists " + name + " cascade"
                                                  : "drop database if exists " + name);
}

BaselineSchema::BaselineSchema(const ServerSettings& server, const std::string& kind,
                               const BaselineTables& tables, const std::string& stem)
    : kind_(kind), name_(UniqueName(stem)) {
    admin_ = db::CreateConnection("dbx", kind);
    admin_->Connect(AdminParams(server, kind));
    CreateBaselineSchema(*admin_, name_, tables);
}

BaselineSchema::~BaselineSchema() {
    try {
        if (!admin_->Connected()) admin_->Reconnect();
        if (admin_->InTransaction()) admin_->Rollback();
        DropBaselineSchema(*admin_, name_);
    } catch (const std::exception&) {
        // A schema left behind by a lost server is cleaned up with the throwaway server itself.
    }
}

}  // namespace testsupport
