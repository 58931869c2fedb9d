/*
 * Turns the JSON catalogue of tables, counters and seed rows into checked structures, then renders
 * those as SQL for a chosen database kind. ParseBaselineInventory reads tables first, then
 * counters, then seed rows, because references and seed rows are checked against the tables
 * already read. The rendering functions keep no state and trust what parsing has established:
 * plain names, known types, and columns that exist. BaselineSql drives them in catalogue order,
 * and BaselineScript joins its statements into one text. The compiled-in catalogue is parsed once
 * and then shared by reference. Failures on either side are raised as exceptions.
 */
#include "provider/SchemaCatalog.h"

#include <algorithm>
#include <cctype>

#include "data/drivers/DriverUtil.h"
#include "platform/Exception.h"
#include "platform/Json.h"
#include "platform/Strings.h"

namespace schemacatalog {

using platform::Exception;
using platform::TJSONValue;

// The catalogue file's bytes, written into a source file by the build (cmake/EmbedText.cmake).
extern const char kPlatformTablesJson[];
// The size travels with the bytes, so the text is built from an exact length and needs no closing
// zero byte.
extern const std::size_t kPlatformTablesJsonSize;

namespace {

// The dot is refused before the identifier check, so a name such as "a.b" fails even if that check
// would accept a qualified one. The schema is put in front separately, by Qualified.
bool PlainName(const std::string& name) {
    return !name.empty() && name.find('.') == std::string::npos && db::detail::IsQualifiedIdentifier(name);
}

// Names go into the SQL text as they stand, mostly without quotes, so they are checked once at
// parsing and the renderers do not check them again.
void RequireName(const std::string& name, const std::string& what) {
    if (!PlainName(name)) throw Exception("baseline: invalid " + what + " name '" + name + "'");
}

// The reference points into the parsed JSON and lasts only as long as that does. A value that is
// no object is reported as lacking the member, so callers need not test for an object first.
const TJSONValue& Member(const TJSONValue& object, const std::string& name, const std::string& where) {
    const TJSONValue* v = object.is_object() ? platform::FindPair(object, name) : nullptr;
    if (!v) throw Exception("baseline: " + where + " has no \"" + name + "\"");
    return *v;
}

std::string Text(const TJSONValue& v, const std::string& where) {
    if (!v.is_string()) throw Exception("baseline: " + where + " is not a text");
    return v.get<std::string>();
}

const TJSONValue& List(const TJSONValue& v, const std::string& where) {
    if (!v.is_array()) throw Exception("baseline: " + where + " is not a list");
    return v;
}

// A value that is no whole number counts as absent: a width written as the text "15" yields the
// fallback 0, which ParseColumn then refuses for "c" and "n".
int IntMember(const TJSONValue& object, const std::string& name, int fallback) {
    const TJSONValue* v = platform::FindPair(object, name);
    return v && v->is_number_integer() ? v->get<int>() : fallback;
}

// Unlike IntMember this has no fallback: the member must be there and be a whole number.
int64_t Int64Member(const TJSONValue& object, const std::string& name, const std::string& where) {
    const TJSONValue& v = Member(object, name, where);
    if (!v.is_number_integer()) throw Exception("baseline: " + where + " \"" + name + "\" is not a number");
    return v.get<int64_t>();
}

// Only a missing member takes the fallback; a present one of another type, such as 1 or "true", is
// a failure.
bool BoolMember(const TJSONValue& object, const std::string& name, bool fallback, const std::string& where) {
    const TJSONValue* v = platform::FindPair(object, name);
    if (!v) return fallback;
    if (!v->is_boolean()) throw Exception("baseline: " + where + " \"" + name + "\" is not true or false");
    return v->get<bool>();
}

// The maker an object names ("since" or "made"); `inherited` when it names none and may take one, else a
// failure.
BaselineMaker ParseMaker(const TJSONValue& j, const std::string& where, const BaselineMaker* inherited) {
    const TJSONValue* since = platform::FindPair(j, "since");
    const TJSONValue* made = platform::FindPair(j, "made");
    // One maker per object, so that it is always clear whether a step or the release makes it.
    if (since && made) throw Exception("baseline: " + where + " names two makers");
    if (made) {
        if (Text(*made, where + " \"made\"") != "release")
            throw Exception("baseline: " + where + " is made by '" + made->get<std::string>() + "'");
        // An empty maker stands for the release, which BaselineMaker::Release() recognises by the
        // empty step.
        return {};
    }
    if (since) {
        const TJSONValue& s = List(*since, where + " \"since\"");
        if (s.size() != 2) throw Exception("baseline: " + where + " \"since\" needs a version and a step");
        BaselineMaker m{Text(s[0], where + " version"), Text(s[1], where + " step")};
        // An empty step would read as the release, so ["7", ""] has to fail here instead of
        // silently changing the maker.
        if (m.version.empty() || m.step.empty())
            throw Exception("baseline: " + where + " \"since\" needs a version and a step");
        return m;
    }
    // Tables and counters pass no inherited maker and so must name their own; columns, indexes,
    // unique keys and seed rows fall back to their table's.
    if (!inherited) throw Exception("baseline: " + where + " names no maker");
    return *inherited;
}

// The table is still being filled when this runs. Only its name and maker are used, and ParseTable
// has to set both beforehand.
BaselineColumn ParseColumn(const TJSONValue& j, const BaselineTable& table) {
    BaselineColumn c;
    c.name = Text(Member(j, "name", table.name), table.name + " column name");
    RequireName(c.name, "column");
    const std::string where = table.name + "." + c.name;
    c.type = Text(Member(j, "type", where), where + " type");
    c.width = IntMember(j, "width", 0);
    c.scale = IntMember(j, "scale", 0);
    // Columns are nullable by default, so a generated column has to say "nullable": false itself
    // to pass the check further down.
    c.nullable = BoolMember(j, "nullable", true, where);
    c.generated = BoolMember(j, "generated", false, where);
    c.maker = ParseMaker(j, where, &table.maker);
    if (const TJSONValue* d = platform::FindPair(j, "default")) {
        c.defaultValue = Text(*d, where + " default");
        // BaselineColumnDefinition puts the default between quotes without escaping it, so a quote
        // character must not get through here. An empty default is refused too, since an empty
        // defaultValue means that the column has none.
        const bool plain =
            !c.defaultValue.empty() && std::all_of(c.defaultValue.begin(), c.defaultValue.end(), [](char ch) {
                // The cast is needed because isalnum is undefined for negative values, which a
                // plain char can hold for bytes above 127.
                return std::isalnum(static_cast<unsigned char>(ch)) || ch == ' ' || ch == '_' || ch == '.' ||
                       ch == '-';
            });
        if (!plain) throw Exception("baseline: " + where + " has a default that is no plain text");
    }
    // Only the form of the names is checked here. Whether the table exists and the column is its
    // key is settled in ParseTable, which can see the earlier tables.
    if (const TJSONValue* r = platform::FindPair(j, "references")) {
        c.refTable = Text(Member(*r, "table", where + " references"), where + " references table");
        c.refColumn = Text(Member(*r, "column", where + " references"), where + " references column");
        RequireName(c.refTable, "table");
        RequireName(c.refColumn, "column");
        c.cascade = BoolMember(*r, "cascade", false, where + " references");
    }
    static const std::vector<std::string> kTypes = {"c",    "n",        "int",  "bigint",
                                                    "date", "datetime", "text", "binary"};
    if (std::find(kTypes.begin(), kTypes.end(), c.type) == kTypes.end())
        throw Exception("baseline: " + where + " has unknown type '" + c.type + "'");
    // Width and scale are tested after the type is known to be valid, as their meaning depends on
    // it: "n" with width 16 and scale 2 passes, while width 4 and scale 5 fails.
    if ((c.type == "c" || c.type == "n") && c.width <= 0)
        throw Exception("baseline: " + where + " needs a width");
    if (c.scale < 0 || (c.type == "n" && c.scale > c.width))
        throw Exception("baseline: " + where + " has a scale outside its width");
    // The numbering clauses are rendered for whole-number columns that are not null, so any other
    // combination stops at parsing and not at the server.
    if (c.generated && ((c.type != "int" && c.type != "bigint") || c.nullable))
        throw Exception("baseline: " + where + " is generated but no whole number that is never null");
    return c;
}

// The name and the columns of an index or unique key `what` of table `t`: a name, and columns of the table.
void NamedColumns(const TJSONValue& j, const BaselineTable& t, const std::string& what, std::string& name,
                  std::vector<std::string>& columns) {
    // Columns are appended to what the caller passes, so both outputs should start empty. The
    // table's own columns must have been parsed already, or every look-up fails.
    name = Text(Member(j, "name", t.name + " " + what), t.name + " " + what + " name");
    RequireName(name, what);
    for (const TJSONValue& c : List(Member(j, "columns", name), name + " columns")) {
        columns.push_back(Text(c, name + " column"));
        if (!t.Find(columns.back()))
            throw Exception("baseline: " + what + " column " + columns.back() + " of " + t.name);
    }
    if (columns.empty()) throw Exception("baseline: " + what + " " + name + " has no columns");
}

// An index's name and columns; a column written "lower(name)" is indexed by its lower-case form and must be
// a character column.
void IndexColumns(const TJSONValue& j, const BaselineTable& t, BaselineIndex& index) {
    // Fills columns and lowered in step, one flag for each column, so the same position in both
    // lists describes the same column.
    index.name = Text(Member(j, "name", t.name + " index"), t.name + " index name");
    RequireName(index.name, "index");
    bool anyLowered = false;
    for (const TJSONValue& jc : List(Member(j, "columns", index.name), index.name + " columns")) {
        std::string column = Text(jc, index.name + " column");
        // "lower()" has 7 characters, so the size test demands at least one character between the
        // brackets.
        const bool lowered = column.rfind("lower(", 0) == 0 && column.size() > 7 && column.back() == ')';
        // Drops the 6 characters of "lower(" and the closing bracket: "lower(abc)" has 10
        // characters, so 3 are taken from position 6, giving "abc".
        if (lowered) column = column.substr(6, column.size() - 7);
        const BaselineColumn* c = t.Find(column);
        if (!c) throw Exception("baseline: index column " + column + " of " + t.name);
        if (lowered && c->type != "c")
            throw Exception("baseline: index " + index.name + " lowers " + column + ", no character column");
        index.columns.push_back(std::move(column));
        index.lowered.push_back(lowered);
        anyLowered = anyLowered || lowered;
    }
    if (index.columns.empty()) throw Exception("baseline: index " + index.name + " has no columns");
    // An index without any lowered column keeps an empty list, the form the structure uses for a
    // plain index.
    if (!anyLowered) index.lowered.clear();
}

// The inventory holds only the tables before this one, as the caller adds the result after the
// return. The order inside matters as well: the maker comes before the columns that inherit it,
// and the columns before the keys and indexes that look them up.
BaselineTable ParseTable(const TJSONValue& jt, const BaselineInventory& inv) {
    BaselineTable t;
    t.name = Text(Member(jt, "name", "table"), "table name");
    RequireName(t.name, "table");
    if (inv.Find(t.name)) throw Exception("baseline: table " + t.name + " listed twice");
    t.maker = ParseMaker(jt, t.name, nullptr);
    for (const TJSONValue& jc : List(Member(jt, "columns", t.name), t.name + " columns")) {
        BaselineColumn c = ParseColumn(jc, t);
        // Compared before the column is added, otherwise it would find itself.
        if (t.Find(c.name)) throw Exception("baseline: column " + t.name + "." + c.name + " listed twice");
        t.columns.push_back(std::move(c));
    }
    if (const TJSONValue* key = platform::FindPair(jt, "key"))
        for (const TJSONValue& k : List(*key, t.name + " key")) {
            t.key.push_back(Text(k, t.name + " key"));
            if (!t.Find(t.key.back()))
                throw Exception("baseline: key column " + t.key.back() + " of " + t.name);
        }
    if (const TJSONValue* indexes = platform::FindPair(jt, "indexes"))
        for (const TJSONValue& ji : List(*indexes, t.name + " indexes")) {
            BaselineIndex index;
            IndexColumns(ji, t, index);
            index.maker = ParseMaker(ji, index.name, &t.maker);
            t.indexes.push_back(std::move(index));
        }
    if (const TJSONValue* uniques = platform::FindPair(jt, "unique"))
        for (const TJSONValue& ju : List(*uniques, t.name + " unique")) {
            BaselineUnique u;
            NamedColumns(ju, t, "unique key", u.name, u.columns);
            u.maker = ParseMaker(ju, u.name, &t.maker);
            t.uniques.push_back(std::move(u));
        }
    // These checks wait until the key and the unique keys are read, because a generated column may
    // be held by either.
    for (const BaselineColumn& c : t.columns) {
        // The column must stand alone in the primary key or in a unique key; being one part of a
        // longer key does not count.
        if (c.generated && t.key != std::vector<std::string>{c.name} &&
            std::none_of(t.uniques.begin(), t.uniques.end(), [&](const BaselineUnique& unique) {
                return unique.columns == std::vector<std::string>{c.name};
            }))
            throw Exception("baseline: generated column " + t.name + "." + c.name + " has no unique key");
        if (c.refTable.empty()) continue;
        // The table referred to comes earlier, and the column is its key.
        const BaselineTable* to = inv.Find(c.refTable);
        // The key must consist of exactly the column referred to. A table cannot refer to itself,
        // since it is not in the inventory yet. Creating tables in catalogue order therefore puts
        // each referred table before the one that refers to it.
        if (!to || to->key != std::vector<std::string>{c.refColumn})
            throw Exception("baseline: " + t.name + "." + c.name + " refers to no key of an earlier table");
    }
    return t;
}

// Each entry of "names" maps a database kind to the counter's name there. The kinds are not
// checked here; NameFor finds out at rendering whether one fits.
BaselineSequence ParseSequence(const TJSONValue& js) {
    BaselineSequence s;
    const TJSONValue& names = Member(js, "names", "sequence");
    if (!names.is_object()) throw Exception("baseline: sequence names are not an object");
    for (const auto& [kind, name] : names.items()) {
        s.names.emplace_back(kind, Text(name, "counter name"));
        RequireName(s.names.back().second, "counter");
    }
    // Start, minimum and maximum must all be given: the defaults in the structure do not stand in
    // for a missing member.
    s.start = Int64Member(js, "start", "sequence");
    s.min = Int64Member(js, "min", "sequence");
    s.max = Int64Member(js, "max", "sequence");
    s.cycle = BoolMember(js, "cycle", false, "sequence");
    s.maker = ParseMaker(js, "sequence", nullptr);
    return s;
}

// Needs the tables in the inventory first. The table pointer stays valid during the loop because
// only the seed list grows.
void ParseSeed(const TJSONValue& js, BaselineInventory& inv) {
    const std::string table = Text(Member(js, "table", "seed"), "seed table");
    const BaselineTable* t = inv.Find(table);
    if (!t) throw Exception("baseline: seed rows of unknown table " + table);
    // The maker belongs to the whole seed entry, so all its rows share it.
    const BaselineMaker maker = ParseMaker(js, "seed of " + table, &t->maker);
    for (const TJSONValue& jr : List(Member(js, "rows", "seed of " + table), "seed rows of " + table)) {
        if (!jr.is_object()) throw Exception("baseline: a seed row of " + table + " is not an object");
        BaselineSeedRow row{table, {}, maker};
        for (const auto& [column, value] : jr.items()) {
            if (!t->Find(column)) throw Exception("baseline: seed column " + table + "." + column);
            // True, false, null and nested values are refused, as BaselineInsertSeed can write
            // only a bare number or a quoted text.
            if (!value.is_string() && !value.is_number())
                throw Exception("baseline: seed value " + table + "." + column +
                                " is neither text nor number");
            row.values.push_back({column, platform::JSONValueText(value), value.is_number()});
        }
        // A row without values would render as an insert with empty column and value lists.
        if (row.values.empty()) throw Exception("baseline: an empty seed row of " + table);
        inv.seed.push_back(std::move(row));
    }
}

bool Chosen(const BaselineTables& tables, const std::string& name) {
    return tables.all || std::find(tables.names.begin(), tables.names.end(), name) != tables.names.end();
}

std::string Qualified(const std::string& schema, const std::string& name) {
    return schema.empty() ? name : schema + "." + name;
}

// A column named by a word that MySQL or MS SQL reserves ("key" of the toolbar table, "schema",
// "separator" and "sql" of the designer views, "infile" of the import run log, "condition" of the
// workflow attachments) is quoted.
std::string ColumnName(const std::string& name, const std::string& kind) {
    // The comparison is exact, so only these lower-case spellings are quoted. PostgreSQL and
    // Oracle get the bare word.
    if (name != "key" && name != "schema" && name != "separator" && name != "sql" && name != "infile" &&
        name != "condition")
        return name;
    const std::string d = CatalogDialect(kind);
    return d == "mysql" ? "`" + name + "`" : d == "ms sql" ? "[" + name + "]" : name;
}

}  // namespace

// The pointer leads into the table's own column list. BaselineCreateTable compares such addresses,
// so a copy of the column does not stand in for it, and changing the list can leave the pointer
// dangling.
const BaselineColumn* BaselineTable::Find(const std::string& column) const {
    for (const BaselineColumn& c : columns)
        if (c.name == column) return &c;
    return nullptr;
}

const std::string& BaselineSequence::NameFor(const std::string& kind) const {
    // Tries the kind's own name first, then the "mariadb" one for the MySQL dialect: "mysql" looks
    // for "mysql", then "mariadb". For other kinds the second try repeats the first. An unknown
    // kind already fails in CatalogDialect, before any look-up.
    for (const std::string& k : {kind, CatalogDialect(kind) == "mysql" ? std::string("mariadb") : kind})
        for (const auto& [nameKind, name] : names)
            if (nameKind == k) return name;
    throw Exception("baseline: no counter name for kind '" + kind + "'");
}

// The pointer may dangle once another table is added, so it should not be kept while the inventory
// is still being built.
const BaselineTable* BaselineInventory::Find(const std::string& table) const {
    for (const BaselineTable& t : tables)
        if (t.name == table) return &t;
    return nullptr;
}

BaselineInventory ParseBaselineInventory(const std::string& json) {
    TJSONValue root;
    try {
        root = platform::ParseJSON(json);
    } catch (const Exception&) {
        // The platform's own exceptions pass unchanged; other standard ones from the JSON parser
        // are turned into one below, so callers need to catch a single type.
        throw;
    } catch (const std::exception& e) {
        throw Exception(std::string("baseline: ") + e.what());
    }
    if (!root.is_object()) throw Exception("baseline: the catalogue is not an object");
    BaselineInventory inv;
    // Each table is parsed against those already stored and added afterwards, which gives the
    // duplicate and reference checks their view of earlier tables.
    for (const TJSONValue& jt : List(Member(root, "tables", "catalogue"), "tables"))
        inv.tables.push_back(ParseTable(jt, inv));
    // Counters and seed rows may be missing from the catalogue; the tables may not.
    if (const TJSONValue* seqs = platform::FindPair(root, "sequences"))
        for (const TJSONValue& js : List(*seqs, "sequences")) inv.sequences.push_back(ParseSequence(js));
    if (const TJSONValue* seed = platform::FindPair(root, "seed"))
        for (const TJSONValue& js : List(*seed, "seed")) ParseSeed(js, inv);
    return inv;
}

const std::string& PlatformTablesText() {
    static const std::string text(kPlatformTablesJson, kPlatformTablesJsonSize);
    return text;
}

const BaselineInventory& PlatformTables() {
    // A static local is initialised once, even with several threads. If parsing throws, it stays
    // uninitialised and the next call tries again.
    static const BaselineInventory inventory = ParseBaselineInventory(PlatformTablesText());
    return inventory;
}

// Kinds are matched exactly, case and blank included: "ms sql" is known, "MS SQL" is not.
std::string CatalogDialect(const std::string& kind) {
    if (kind == "postgre" || kind == "oracle" || kind == "ms sql") return kind;
    if (kind == "mariadb" || kind == "mysql") return "mysql";
    throw Exception("baseline: unknown database kind '" + kind + "'");
}

// A "c" of width 15 becomes varchar2(15) on Oracle and varchar(15) elsewhere; an "n" of 16 and 2
// becomes number(16,2) or numeric(16,2).
std::string BaselineColumnType(const BaselineColumn& c, const std::string& kind) {
    const std::string d = CatalogDialect(kind);
    const bool ora = d == "oracle";
    if (c.type == "c") return (ora ? "varchar2(" : "varchar(") + std::to_string(c.width) + ")";
    if (c.type == "n")
        return (ora ? "number(" : "numeric(") + std::to_string(c.width) + "," + std::to_string(c.scale) + ")";
    // Oracle gets a digit count wide enough for the range: the largest 32-bit value, 2147483647,
    // has 10 digits, and the largest 64-bit one has 19.
    if (c.type == "int") return d == "postgre" ? "integer" : ora ? "number(10)" : "int";
    if (c.type == "bigint") return ora ? "number(19)" : "bigint";
    if (c.type == "date") return "date";
    // Oracle's date also holds the time of day, so "date" and "datetime" share that type there.
    if (c.type == "datetime") return d == "postgre" ? "timestamp" : ora ? "date" : "datetime";
    if (c.type == "text")
        return d == "postgre" ? "text" : d == "mysql" ? "longtext" : ora ? "nclob" : "nvarchar(max)";
    if (c.type == "binary")
        return d == "postgre" ? "bytea" : d == "mysql" ? "longblob" : ora ? "blob" : "varbinary(max)";
    throw Exception("baseline: unknown type '" + c.type + "'");
}

// An "id" of type "int" that is generated gives "id int not null auto_increment" on MySQL and "id
// int identity(1,1) not null" on MS SQL.
std::string BaselineColumnDefinition(const BaselineColumn& c, const std::string& kind) {
    std::string generated;
    if (c.generated) {
        const std::string d = CatalogDialect(kind);
        generated = d == "mysql"    ? " auto_increment"
                    : d == "ms sql" ? " identity(1,1)"
                                    : " generated by default as identity";
    }
    const std::string nulls = c.nullable ? "" : " not null";
    // The word current_timestamp stays unquoted so that the server evaluates it at the insert.
    // Other defaults are quoted, numbers too: 0 becomes default '0', which the server converts to
    // the column's type.
    const std::string fallback = c.defaultValue.empty() ? ""
                                 : c.defaultValue == "current_timestamp"
                                     ? " default current_timestamp"
                                     : " default '" + c.defaultValue + "'";
    // MySQL writes the numbering after "not null"; the others before it.
    return ColumnName(c.name, kind) + " " + BaselineColumnType(c, kind) + fallback +
           (CatalogDialect(kind) == "mysql" ? nulls + generated : generated + nulls);
}

std::string BaselineCreateTable(const std::string& kind, const BaselineTable& t,
                                const std::vector<const BaselineColumn*>& columns, bool withKey,
                                const std::string& schema,
                                const std::function<bool(const BaselineUnique&)>& unique) {
    // The chosen columns must be pointers into this very table, because they are matched by
    // address and not by name. Their order in the list does not matter.
    std::string sql = "create table " + Qualified(schema, t.name) + " (";
    bool first = true;
    for (const BaselineColumn& c : t.columns) {
        if (std::find(columns.begin(), columns.end(), &c) == columns.end()) continue;
        sql += (first ? "" : ", ") + BaselineColumnDefinition(c, kind);
        first = false;
    }
    // The key is written whole, without looking at the chosen columns. A caller that leaves out a
    // key column has to pass withKey as false.
    if (withKey && !t.key.empty()) sql += ", primary key (" + platform::JoinStrings(t.key, ", ") + ")";
    // A foreign key is written only with its column, so leaving the column out also drops the
    // reference.
    for (const BaselineColumn& c : t.columns)
        if (!c.refTable.empty() && std::find(columns.begin(), columns.end(), &c) != columns.end())
            sql += ", foreign key (" + c.name + ") references " + Qualified(schema, c.refTable) + " (" +
                   c.refColumn + ")" + (c.cascade ? " on delete cascade" : "");
    for (const BaselineUnique& u : t.uniques) {
        const bool all = std::all_of(u.columns.begin(), u.columns.end(), [&](const std::string& column) {
            return std::find(columns.begin(), columns.end(), t.Find(column)) != columns.end();
        });
        // An unset filter lets every complete unique key through. One with a column left out is
        // skipped and can be added later with BaselineAddUnique.
        if (all && (!unique || unique(u)))
            sql += ", constraint " + u.name + " unique (" + platform::JoinStrings(u.columns, ", ") + ")";
    }
    return sql + ")";
}

// Uses the same constraint name and column order as BaselineCreateTable, so the key comes out
// alike whichever way it is made.
std::string BaselineAddUnique(const BaselineTable& table, const BaselineUnique& unique,
                              const std::string& schema) {
    return "alter table " + Qualified(schema, table.name) + " add constraint " + unique.name + " unique (" +
           platform::JoinStrings(unique.columns, ", ") + ")";
}

bool BaselineIndex::Lowered() const {
    return std::find(lowered.begin(), lowered.end(), true) != lowered.end();
}

bool BaselineIndexMade(const std::string& kind, const BaselineIndex& index) {
    // The dialect is resolved first, so an unknown kind fails even for a plain index.
    const std::string d = CatalogDialect(kind);
    return !index.Lowered() || d == "postgre" || d == "oracle";
}

// Renders without asking for the kind, so callers check BaselineIndexMade first, as BaselineSql
// does.
std::string BaselineCreateIndex(const BaselineTable& table, const BaselineIndex& index,
                                const std::string& schema) {
    std::vector<std::string> columns = index.columns;
    // The second bound covers the empty list of a plain index, whose columns then stay as they
    // are.
    for (size_t i = 0; i < columns.size() && i < index.lowered.size(); ++i)
        if (index.lowered[i]) columns[i] = "lower(" + columns[i] + ")";
    return "create index " + index.name + " on " + Qualified(schema, table.name) + " (" +
           platform::JoinStrings(columns, ", ") + ")";
}

// With start 1, minimum 1, maximum 99 and cycle set, the statement ends in "start with 1 minvalue
// 1 maxvalue 99 cycle".
std::string BaselineCreateSequence(const std::string& kind, const BaselineSequence& s,
                                   const std::string& schema) {
    return "create sequence " + Qualified(schema, s.NameFor(kind)) + " start with " +
           std::to_string(s.start) + " minvalue " + std::to_string(s.min) + " maxvalue " +
           std::to_string(s.max) + (s.cycle ? " cycle" : "");
}

// Both lists grow in the same loop, so names and values stay paired: a text A and a number 5 give
// values ('A', 5).
std::string BaselineInsertSeed(const BaselineSeedRow& row, const std::string& schema) {
    std::string columns, values;
    for (const BaselineValue& v : row.values) {
        columns += (columns.empty() ? "" : ", ") + v.column;
        values += (values.empty() ? "" : ", ") + (v.number ? v.text : platform::QuotedStr(v.text));
    }
    return "insert into " + Qualified(schema, row.table) + " (" + columns + ") values (" + values + ")";
}

std::vector<std::string> BaselineSql(const std::string& kind, const BaselineTables& tables,
                                     const std::string& schema, const BaselineInventory& inventory) {
    CatalogDialect(kind);  // an unknown kind fails before anything is rendered
    // The schema name comes from the caller and not from the checked catalogue, so it is checked
    // before it is put in front of any name.
    if (!schema.empty()) RequireName(schema, "schema");
    // A misspelt table name would otherwise just select nothing and go unnoticed.
    for (const std::string& name : tables.names)
        if (!inventory.Find(name)) throw Exception("baseline: no table " + name);
    std::vector<std::string> out;
    // Walks the catalogue and not the caller's names, so the order they are given in has no effect
    // and a name given twice makes one table. A chosen table keeps its foreign keys even when the
    // table it refers to is not chosen.
    for (const BaselineTable& t : inventory.tables) {
        if (!Chosen(tables, t.name)) continue;
        std::vector<const BaselineColumn*> all;
        for (const BaselineColumn& c : t.columns) all.push_back(&c);
        out.push_back(BaselineCreateTable(kind, t, all, true, schema));
        for (const BaselineIndex& index : t.indexes)
            if (BaselineIndexMade(kind, index)) out.push_back(BaselineCreateIndex(t, index, schema));
    }
    for (const BaselineSequence& s : inventory.sequences)
        out.push_back(BaselineCreateSequence(kind, s, schema));
    // Seed rows come last, when their tables have been created, and in catalogue order.
    for (const BaselineSeedRow& row : inventory.seed)
        if (Chosen(tables, row.table)) out.push_back(BaselineInsertSeed(row, schema));
    return out;
}

std::string BaselineScript(const std::string& kind, const BaselineTables& tables,
                           const BaselineInventory& inventory) {
    std::string text;
    // The empty schema leaves all names unqualified, so the script works in whatever schema is
    // current when it runs.
    for (const std::string& sql : BaselineSql(kind, tables, {}, inventory)) text += sql + ";\n";
    return text;
}

}  // namespace schemacatalog
