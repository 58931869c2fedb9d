// The look-up indexes of a form: which columns, their names and their statements per kind.
#include "definitions/LookupIndexes.h"

#include <cstdint>
#include <cstdio>

#include "models/uStructDef.h"
#include "platform/Exception.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

// Chooses which columns of a form get a look-up index and builds, per database kind, the create
// statement and the probe that tells whether the index is there. FormLookupIndexes yields records
// with lower-case, checked identifiers; each statement builder takes one record and checks its
// names again, because they go into the SQL text unescaped. Nothing here runs SQL: the functions
// only return records, flags and text.
constexpr size_t kNameLimit = 30;  // Oracle's; PostgreSQL takes 63, MySQL and MariaDB 64

bool IndexesExpressions(const std::string& kind) {
    return kind == "postgre" || kind == "oracle";
}

// The first index of a name stays and a later one is dropped, even when its lowered flag differs.
// Detail-table indexes are added before field indexes, so theirs win.
void AddUnique(std::vector<TLookupIndex>& out, TLookupIndex ix) {
    for (const TLookupIndex& known : out)
        if (known.name == ix.name) return;
    out.push_back(std::move(ix));
}

std::string Quoted(const std::string& s) {
    return "'" + s + "'";  // identifiers checked by the caller: no quote in them
}

// Throws before any SQL text is built. An empty schema passes and leaves the statements to the
// connection's current schema or database.
void RequireNames(const std::string& schema, const TLookupIndex& ix) {
    if (!IsValidIdent(ix.table) || !IsValidIdent(ix.column) || !IsValidIdent(ix.name) ||
        (!schema.empty() && !IsValidIdent(schema)))
        throw Exception("Invalid index name: " + ix.table + "." + ix.column);
}

}  // namespace

std::string LookupIndexName(const std::string& table, const std::string& column) {
    const std::string whole = LowerCase("qx_" + table + "_" + column);
    if (whole.size() <= kNameLimit) return whole;
    uint32_t hash = 2166136261u;  // FNV-1a: the same name on every run and host
    for (const char c : whole) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    // Ten bytes hold "_", eight hex digits and the closing zero.
    char tail[10];
    std::snprintf(tail, sizeof tail, "_%08x", hash);
    // 21 characters of the name plus the 9 of the tail make exactly 30. Since the hash covers the
    // whole name, long names with the same beginning still get different tails, barring a hash
    // collision.
    return whole.substr(0, kNameLimit - 9) + tail;
}

std::vector<TLookupIndex> FormLookupIndexes(const TStructDef& sdef) {
    std::vector<TLookupIndex> out;
    const std::string parentId = LowerCase(sdef.PrimaryTable + "id");
    for (const auto& frm : sdef.frames) {
        // The primary table is passed over; several frames on one detail table end as one index
        // through AddUnique.
        if (frm->TableName.empty() || SameText(frm->TableName, sdef.PrimaryTable)) continue;
        const std::string table = LowerCase(frm->TableName);
        if (!IsValidIdent(table) || !IsValidIdent(parentId)) continue;
        AddUnique(out, {LookupIndexName(table, parentId), table, parentId, false});
    }
    for (const auto& fld : sdef.flds) {
        // An auto-numbered field is read by its plain value on every save (the check that the number is
        // free); a field that allows no duplicates by its lower-case value unless it holds a source key.
        const bool numbered = SameText(fld->ModeofEntry, "autogenerate");
        if ((!fld->NoDuplicate && !numbered) || fld->AsGrid || !fld->SaveValue || fld->Tablename.empty())
            continue;
        const std::string type = LowerCase(LeftStr(fld->DataType, 1));
        if (type != "c" && type != "n" && type != "d") continue;
        // Width 255 is still indexed, 256 is not; number, date and source-key fields skip this
        // test.
        if (type == "c" && !fld->SourceKey && fld->Width > kLookupIndexWidth) continue;
        const std::string table = LowerCase(fld->Tablename), column = LowerCase(fld->FieldName);
        if (!IsValidIdent(table) || !IsValidIdent(column)) continue;
        AddUnique(out, {LookupIndexName(table, column), table, column,
                        type == "c" && !fld->SourceKey && !numbered});
    }
    return out;
}

bool LookupIndexCreatesIfMissing(const std::string& kind) {
    return kind == "postgre" || kind == "mariadb";
}

std::string CreateLookupIndexSql(const std::string& kind, const std::string& schema, const TLookupIndex& ix) {
    RequireNames(schema, ix);
    // For column code of table items, "postgre" with lowered set gives "create index if not exists
    // qx_items_code on items (lower(code))", while "ms sql" gives "create index qx_items_code on
    // items (code)".
    const std::string column =
        ix.lowered && IndexesExpressions(kind) ? "lower(" + ix.column + ")" : ix.column;
    return std::string("create index ") + (LookupIndexCreatesIfMissing(kind) ? "if not exists " : "") +
           ix.name + " on " + (schema.empty() ? "" : schema + ".") + ix.table + " (" + column + ")";
}

std::string LookupIndexProbeSql(const std::string& kind, const std::string& schema, const TLookupIndex& ix) {
    RequireNames(schema, ix);
    if (kind == "postgre")
        return "select 1 from pg_indexes where indexname = " + Quoted(ix.name) + " and schemaname = " +
               (schema.empty() ? std::string("current_schema()") : Quoted(LowerCase(schema)));
    // Oracle keeps unquoted identifiers in upper case in its catalog, so name and owner are raised
    // before comparing.
    if (kind == "oracle")
        return "select 1 from all_indexes where index_name = " + Quoted(UpperCase(ix.name)) +
               (schema.empty() ? std::string(" and owner = user")
                               : " and owner = " + Quoted(UpperCase(schema)));
    if (kind == "ms sql")
        return "select 1 from sys.indexes where name = " + Quoted(ix.name) + " and object_id = object_id(" +
               Quoted((schema.empty() ? "" : schema + ".") + ix.table) + ")";
    // Serves the remaining kinds, MySQL and MariaDB, where an index name is unique only within its
    // table; hence the table condition.
    return "select 1 from information_schema.statistics where index_name = " + Quoted(ix.name) +
           " and table_name = " + Quoted(ix.table) +
           " and table_schema = " + (schema.empty() ? std::string("database()") : Quoted(schema));
}
