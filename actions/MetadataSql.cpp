// Catalogue queries per dialect, the type map and the reading of an incoming metadata document.
#include "actions/MetadataSql.h"

#include "data/uXDS.h"
#include "foundation/DbKinds.h"
#include "platform/Exception.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace metasql {

// The branches below compare this result and not kind itself. A dialect outside "oracle", "ms
// sql", "mysql" and "postgre" gets empty catalogue queries and an empty type map.
std::string Dialect(const std::string& kind) {
    return SqlDialect(kind);
}

// "Orders,Items" becomes 'orders','items', ready for an SQL in list. The list needs at least one
// name, as the databases reject an empty "in ()".
std::string QuotedTableList(const std::string& list) {
    std::string out;
    for (const std::string& name : SplitString(list, ",")) {
        if (!out.empty()) out += ",";
        out += QuotedStr(LowerCase(name));
    }
    return out;
}

// Has to agree with ColumnQuery: the Oracle and MS SQL Server texts contain :pschema, while the
// MySQL and PostgreSQL texts take the schema from the session and have no parameter to bind.
bool ColumnQueryBindsSchema(const std::string& kind) {
    const std::string d = Dialect(kind);
    return d != "mysql" && d != "postgre";
}

namespace {

// The session's own schema on the dialects that name it themselves.
std::string OwnSchema(const std::string& dialect, const std::string& L) {
    // Any dialect but mysql gets current_schema(), so the result is meaningful only for mysql and
    // postgre, and the callers use it only there.
    return L + (dialect == "mysql" ? "(DATABASE())" : "(current_schema())");
}

}  // namespace

// L is set directly before bracketed names and has to be a function name that fits there. The
// table literals are lower-cased, so under a case-sensitive comparison a mixed-case catalogue name
// matches only if L lower-cases it. The fld... aliases are the names ReadCatalog looks up, so both
// must change together.
std::string ColumnQuery(const std::string& kind, const std::string& L, const std::string& list) {
    const std::string d = Dialect(kind);
    const std::string Q = QuotedTableList(list);
    const std::string own = OwnSchema(d, L);
    // The value bound to :pschema is compared with the owner after L is applied, and the parameter
    // itself is not folded, so the caller has to pass it in the case that L produces.
    if (d == "oracle")
        return std::string(
                   "select a.table_name fldtablename,a.column_name fldcolumnname, a.data_type "
                   "flddatatype,a.data_length fldsize,a.data_precision fldprecision,a.data_scale "
                   "fldscale,a.nullable fldnullable,a.data_default flddefault from ALL_TAB_COLUMNS a "
                   "where ") +
               L + "(a.table_name) in (" + Q + ") and " + L + " (a.owner)=:pschema " +
               "order by a.table_name,a.column_name";
    if (d == "ms sql")
        return std::string(
                   "select a.table_name fldtablename, a.column_name fldcolumnname, a.data_type "
                   "flddatatype,a.numeric_precision fldprecision,a.numeric_scale "
                   "fldscale,a.character_maximum_length fldsize,a.column_default flddefault,a.is_nullable "
                   "fldnullable from information_schema.columns a where ") +
               L + " (a.table_name) in (" + Q + ") and " + L + " (a.table_schema)=:pschema " +
               "order by a.table_name,a.ordinal_position";
    if (d == "mysql")
        return std::string(
                   "select a.table_name fldtablename, a.column_name fldcolumnname, a.data_type "
                   "flddatatype,a.numeric_precision fldprecision,a.numeric_scale "
                   "fldscale,a.character_maximum_length fldsize,a.column_default flddefault,a.is_nullable "
                   "fldnullable from information_schema.columns a where ") +
               L + "(a.table_name) in (" + Q + ") and " + L + "(a.table_schema)=" + own + " " +
               "order by a.table_name,a.ordinal_position";
    // The type is taken from udt_name because TypeMap lists those short names. An integer column
    // has data_type "integer" but udt_name "int4"; only the second is listed and maps to "n". The
    // data_type value stays available as flddatatype1, which ReadCatalog does not read.
    if (d == "postgre")
        return std::string(
                   "select a.table_name fldtablename, a.column_name fldcolumnname, a.data_type "
                   "flddatatype1,a.udt_name flddatatype,a.numeric_precision fldprecision,a.numeric_scale "
                   "fldscale,a.character_maximum_length fldsize,a.column_default flddefault,a.is_nullable "
                   "fldnullable from information_schema.columns a where ") +
               L + "(a.table_name) in (" + Q + ") " + "and " + L + "(a.table_schema)=" + own + " " +
               "order by a.table_name,a.ordinal_position";
    return {};
}

// Unlike ColumnQuery this text has no parameter: on Oracle and MS SQL Server the schema is written
// in as a lower-cased literal, and on MySQL and PostgreSQL the schema argument is ignored in
// favour of the session's own. The aliases for name, type, self table and columns, and foreign
// table and columns are what ReadCatalog reads.
std::string ConstraintQuery(const std::string& kind, const std::string& L, const std::string& list,
                            const std::string& schema) {
    const std::string d = Dialect(kind);
    const std::string Q = QuotedTableList(list);
    const std::string S = (d == "mysql" || d == "postgre") ? OwnSchema(d, L) : QuotedStr(LowerCase(schema));
    // The first half of the union lists primary and unique keys, with empty foreign columns so
    // that both halves have the same shape. The second half takes the foreign keys and follows
    // R_CONSTRAINT_NAME to the table they refer to. The table filter stands outside the union and
    // so applies to both. A primary key over two columns comes back as two rows.
    if (d == "oracle")
        return std::string(
                   "SELECT * FROM (SELECT CONSTRAINT_NAME, CONSTRAINT_TYPE,OWNER SELF_SCHEMA, TABLE_NAME "
                   "SELF_TABLE, COLUMN_NAME SELF_COLUMNS,R_OWNER FOREIGN_SCHEMA, R_CONSTRAINT_NAME,'' "
                   "FOREIGN_TABLE, '' FOREIGN_COLUMNS  FROM ALL_CONSTRAINTS NATURAL JOIN ALL_CONS_COLUMNS  "
                   "WHERE ") +
               L + "(OWNER) = " + S + " AND CONSTRAINT_TYPE IN ('P','U') " + " UNION " + " SELECT " +
               " CONS.CONSTRAINT_NAME CONSTRAINT_NAME," + " CONS.CONSTRAINT_TYPE CONSTRAINT_TYPE," +
               " CONS.OWNER SELF_SCHEMA," + " CONS.TABLE_NAME SELF_TABLE," +
               " COLS.COLUMN_NAME SELF_COLUMNS," + " CONS_R.OWNER FOREIGN_SCHEMA," +
               " CONS.R_CONSTRAINT_NAME R_CONSTRAINT_NAME," + " CONS_R.TABLE_NAME FOREIGN_TABLE," +
               " COLS_R.COLUMN_NAME FOREIGN_COLUMNS " + " FROM USER_CONSTRAINTS CONS " +
               " LEFT JOIN ALL_CONS_COLUMNS COLS ON COLS.CONSTRAINT_NAME = CONS.CONSTRAINT_NAME " +
               " LEFT JOIN ALL_CONSTRAINTS CONS_R ON CONS_R.CONSTRAINT_NAME = CONS.R_CONSTRAINT_NAME " +
               " LEFT JOIN ALL_CONS_COLUMNS COLS_R ON COLS_R.CONSTRAINT_NAME = CONS.R_CONSTRAINT_NAME " +
               " WHERE " + L + "(CONS.OWNER) = " + S + "  AND CONS.CONSTRAINT_TYPE = 'R' )" + " WHERE " + L +
               "(SELF_TABLE) IN (" + Q + ") " + " ORDER BY SELF_SCHEMA, SELF_TABLE ";
    // Same two-part shape as the Oracle query, with the type spelled out in words that
    // ConstraintLetter reduces to letters. Within a table the empty FOREIGN_TABLE sorts first, so
    // its primary and unique keys come before its foreign keys.
    if (d == "ms sql")
        return std::string(
                   "SELECT * FROM (SELECT  CON.CONSTRAINT_NAME CONSTRAINT_NAME,CON.CONSTRAINT_TYPE "
                   "CONSTRAINT_TYPE,CON.TABLE_SCHEMA SELF_SCHEMA,CON.TABLE_NAME SELF_TABLE,CCU.COLUMN_NAME "
                   "SELF_COLUMNS, '' FOREIGN_SCHEMA, '' FOREIGN_TABLE, '' FOREIGN_COLUMNS FROM "
                   "INFORMATION_SCHEMA.TABLE_CONSTRAINTS CON INNER JOIN "
                   "INFORMATION_SCHEMA.CONSTRAINT_COLUMN_USAGE CCU on  CON.CONSTRAINT_NAME  = "
                   "CCU.CONSTRAINT_NAME WHERE CON.CONSTRAINT_TYPE  in  ('PRIMARY KEY','UNIQUE') UNION SELECT "
                   "C.CONSTRAINT_NAME CONSTRAINT_NAME, FK.CONSTRAINT_TYPE CONSTRAINT_TYPE, FK.TABLE_SCHEMA "
                   "SELF_SCHEMA, FK.TABLE_NAME SELF_TABLE, CU.COLUMN_NAME SELF_COLUMNS,FK.TABLE_SCHEMA "
                   "FOREIGN_SCHEMA, PK.TABLE_NAME FOREIGN_TABLE, CCU.COLUMN_NAME FOREIGN_COLUMNS FROM "
                   "INFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS C INNER JOIN "
                   "INFORMATION_SCHEMA.TABLE_CONSTRAINTS FK ON C.CONSTRAINT_NAME = FK.CONSTRAINT_NAME INNER "
                   "JOIN INFORMATION_SCHEMA.TABLE_CONSTRAINTS PK ON C.UNIQUE_CONSTRAINT_NAME = "
                   "PK.CONSTRAINT_NAME INNER JOIN INFORMATION_SCHEMA.KEY_COLUMN_USAGE CU ON "
                   "C.CONSTRAINT_NAME = CU.CONSTRAINT_NAME INNER JOIN "
                   "INFORMATION_SCHEMA.CONSTRAINT_COLUMN_USAGE CCU ON PK.CONSTRAINT_NAME = "
                   "CCU.CONSTRAINT_NAME)  AA  WHERE ") +
               L + "(AA.SELF_SCHEMA) = " + S + " AND " + L + "(AA.SELF_TABLE) IN (" + Q + ") " + "ORDER BY " +
               "AA.SELF_SCHEMA," + "AA.SELF_TABLE,AA.FOREIGN_TABLE," + "AA.CONSTRAINT_TYPE DESC";
    // One row per key column; the final sort on ordinal_position keeps the columns of a composite
    // key in their declared order.
    if (d == "mysql")
        return std::string(
                   "SELECT tc.constraint_name CONSTRAINT_NAME,tc.constraint_type "
                   "CONSTRAINT_TYPE,tc.constraint_schema SELF_SCHEMA,tc.table_name "
                   "SELF_TABLE,kcu.column_name SELF_COLUMNS,kcu.referenced_table_schema "
                   "FOREIGN_SCHEMA,kcu.referenced_table_name FOREIGN_TABLE,kcu.referenced_column_name "
                   "FOREIGN_COLUMNS FROM information_schema.table_constraints tc inner JOIN "
                   "information_schema.key_column_usage kcu ON tc.constraint_catalog = "
                   "kcu.constraint_catalog AND tc.constraint_schema = kcu.constraint_schema AND "
                   "tc.constraint_name = kcu.constraint_name AND tc.table_name = kcu.table_name LEFT JOIN "
                   "information_schema.referential_constraints rc ON tc.constraint_catalog = "
                   "rc.constraint_catalog AND tc.constraint_schema = rc.constraint_schema AND "
                   "tc.constraint_name = rc.constraint_name AND tc.table_name = rc.table_name WHERE ") +
               L + "(tc.constraint_schema) = " + S + " " + "and " + L + "(tc.table_name) in (" + Q + ") " +
               "and " + L + "(tc.constraint_type) in ('unique','primary key','foreign key')" +
               " ORDER BY SELF_SCHEMA, SELF_TABLE, CONSTRAINT_NAME, kcu.ordinal_position";
    // Here one row stands for a whole constraint, with its columns gathered into an array that
    // PostgreSQL writes as {id,line}; StripBraces undoes that form. F_U is joined on the position
    // of U, so the n-th foreign column belongs to the n-th own column. CONTYPE already holds the
    // letters p, f and u.
    if (d == "postgre")
        return std::string(
                   "SELECT C.CONNAME                                 AS CONSTRAINT_NAME,C.CONTYPE            "
                   "                         AS CONSTRAINT_TYPE,SCH.NSPNAME                                  "
                   " AS SELF_SCHEMA,TBL.RELNAME                                   AS "
                   "SELF_TABLE,ARRAY_AGG(COL.ATTNAME ORDER BY U.ATTPOSITION) AS SELF_COLUMNS,F_SCH.NSPNAME   "
                   "                              AS FOREIGN_SCHEMA,F_TBL.RELNAME                            "
                   "     AS FOREIGN_TABLE,ARRAY_AGG(F_COL.ATTNAME ORDER BY F_U.ATTPOSITION) AS "
                   "FOREIGN_COLUMNS  FROM PG_CONSTRAINT C     LEFT JOIN LATERAL UNNEST(C.CONKEY) WITH "
                   "ORDINALITY AS U(ATTNUM, ATTPOSITION) ON TRUE     LEFT JOIN LATERAL UNNEST(C.CONFKEY) "
                   "WITH ORDINALITY AS F_U(ATTNUM, ATTPOSITION) ON F_U.ATTPOSITION = U.ATTPOSITION     JOIN "
                   "PG_CLASS TBL ON TBL.OID = C.CONRELID     JOIN PG_NAMESPACE SCH ON SCH.OID = "
                   "TBL.RELNAMESPACE     LEFT JOIN PG_ATTRIBUTE COL ON (COL.ATTRELID = TBL.OID AND "
                   "COL.ATTNUM = U.ATTNUM)     LEFT JOIN PG_CLASS F_TBL ON F_TBL.OID = C.CONFRELID     LEFT "
                   "JOIN PG_NAMESPACE F_SCH ON F_SCH.OID = F_TBL.RELNAMESPACE     LEFT JOIN PG_ATTRIBUTE "
                   "F_COL ON (F_COL.ATTRELID = F_TBL.OID AND F_COL.ATTNUM = F_U.ATTNUM)  WHERE ") +
               L + "(SCH.NSPNAME) = " + S + " AND " + L + "(TBL.RELNAME) IN (" + Q + ") " + " AND " + L +
               "(C.CONTYPE) in ('p','f','u') " +
               " GROUP BY CONSTRAINT_NAME, CONSTRAINT_TYPE, SELF_SCHEMA, SELF_TABLE, /*DEFINITION,*/ "
               "FOREIGN_SCHEMA, FOREIGN_TABLE " +
               " ORDER BY SELF_SCHEMA, SELF_TABLE";
    return {};
}

namespace {

// One type letter of the metadata document with the native type names that count as it.
struct TypeRow {
    const char* letter;
    std::vector<const char*> names;
};

// The names have to be in lower case, because GetMetaDataType lower-cases its input and compares
// exactly. The tables are static, so the returned reference stays valid after the call.
const std::vector<TypeRow>& TypeMap(const std::string& dialect) {
    static const std::vector<TypeRow> postgre{{"c", {"varchar", "bpchar", "character varying"}},
                                              {"n", {"numeric", "int4", "int8"}},
                                              {"d", {"timestamp", "date"}},
                                              {"t", {"text"}},
                                              {"i", {"bytea"}}};
    static const std::vector<TypeRow> oracle{{"c", {"varchar", "varchar2", "nvarchar2", "char", "nchar"}},
                                             {"n", {"number", "integer"}},
                                             {"d", {"date"}},
                                             {"t", {"clob", "nclob"}},
                                             {"i", {"blob"}}};
    static const std::vector<TypeRow> mssql{{"c", {"varchar", "char", "nvarchar", "nchar"}},
                                            {"n", {"numeric", "decimal", "int", "float"}},
                                            {"d", {"timestamp", "datetime", "date"}},
                                            {"t", {"text", "ntext"}},
                                            {"i", {"varbinary", "binary"}}};
    static const std::vector<TypeRow> mysql{{"c", {"varchar", "char"}},
                                            {"n", {"numeric", "decimal", "int", "float", "double"}},
                                            {"d", {"timestamp", "datetime", "date"}},
                                            {"t", {"text"}},
                                            {"i", {"blob"}}};
    static const std::vector<TypeRow> none;
    if (dialect == "postgre") return postgre;
    if (dialect == "oracle") return oracle;
    if (dialect == "ms sql") return mssql;
    if (dialect == "mysql") return mysql;
    return none;
}

}  // namespace

// On postgre "INT4" is found in the second row and gives "n". A name that is not listed gives "c",
// as does every name on an unknown dialect, so a native type needs an entry in TypeMap to be
// treated as anything but text.
std::string GetMetaDataType(const std::string& kind, const std::string& typeName) {
    const std::string t = LowerCase(typeName);
    for (const TypeRow& row : TypeMap(Dialect(kind)))
        for (const char* name : row.names)
            if (t == name) return row.letter;
    return "c";
}

// Rewrites a column default for the target kind and leaves alone what it does not recognise. The
// current-time default is matched only when "now()" is the whole value.
std::string GetDefaultValue(const std::string& kind, const std::string& value) {
    if (value.empty()) return value;
    const std::string d = Dialect(kind);
    const std::string lower = LowerCase(value);
    if (lower == "now()") {
        if (d == "oracle") return "sysdate";
        if (d == "ms sql") return "(getdate())";
        // MySQL and PostgreSQL understand now() themselves, so the value keeps its original
        // spelling.
        return value;
    }
    static const std::string cast = "::character varying";
    if (d != "postgre") {
        if (lower == "null" + cast) return "null";
        // The cast has to end the value for this to apply, but then every occurrence is removed:
        // 'new'::character varying becomes 'new' with its quotes. PostgreSQL keeps the cast, since
        // it is valid there.
        if (EndsStr(cast, lower)) return StringReplace(value, cast, "", rfReplaceAll | rfIgnoreCase);
    }
    return value;
}

// Brings the catalogue spellings of all dialects to the letters p, f and u used in the metadata
// document. Oracle's "R" becomes "f" and its "P" becomes "p" through the lower-casing alone; an
// unknown type is returned lower-cased.
std::string ConstraintLetter(const std::string& catalogueType) {
    const std::string t = LowerCase(catalogueType);
    if (t == "r" || t == "foreign key") return "f";
    if (t == "primary key") return "p";
    if (t == "unique") return "u";
    return t;
}

// Goes the other way from ConstraintLetter: "f" gives "foreign key" on MySQL and MS SQL Server,
// "r" on Oracle and stays "f" on PostgreSQL. Passing the result back through ConstraintLetter
// yields "f" again in each case.
std::string TargetConstraintType(const std::string& kind, const std::string& letter) {
    const std::string d = Dialect(kind);
    if (d == "mysql" || d == "ms sql") {
        if (letter == "p") return "primary key";
        if (letter == "f") return "foreign key";
        if (letter == "u") return "unique";
    } else if (d == "oracle" && letter == "f") {
        return "r";
    }
    return letter;
}

// "{id,line}" becomes "id,line" and "{}" becomes empty. The size test has to come first, because
// front and back are undefined on an empty string. Text without both braces is unchanged, so
// results of the other dialects can pass through as well.
std::string StripBraces(const std::string& columns) {
    if (columns.size() >= 2 && columns.front() == '{' && columns.back() == '}')
        return columns.substr(1, columns.size() - 2);
    return columns;
}

// Each item is trimmed before the test, so "id, line" is judged as two names. Blank items are
// skipped, which means that an empty list passes; a caller that needs at least one column has to
// check that itself.
bool IsNameList(const std::string& list) {
    for (const std::string& item : SplitString(list, ",")) {
        const std::string name = Trim(item);
        if (!name.empty() && !qosql::IsIdentifier(name)) return false;
    }
    return true;
}

// Accepts a default only if its single quotes balance and no semicolon or comment opener stands
// outside them. An empty value passes.
bool IsSafeDefault(const std::string& value) {
    // The text cast that the other dialects drop must not leave a comment marker behind either.
    static const std::string cast = "::character varying";
    // The value is tested both with and without the cast, because GetDefaultValue may remove it
    // later: a dash on either side of the cast would join into "--". The recursion ends because
    // every removal shortens the text.
    if (ContainsText(value, cast) &&
        !IsSafeDefault(StringReplace(value, cast, "", rfReplaceAll | rfIgnoreCase)))
        return false;
    bool quoted = false;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\'') {
            quoted = !quoted;  // a doubled quote closes and opens again
            continue;
        }
        // Text inside a literal is data, so 'a;b' is accepted while a;b is refused.
        if (quoted) continue;
        if (c == ';') return false;
        // The bound on i + 1 keeps the look-ahead inside the string when the last character is a
        // dash or slash.
        if (i + 1 < value.size() && ((c == '-' && value[i + 1] == '-') || (c == '/' && value[i + 1] == '*')))
            return false;
    }
    // An odd number of quotes leaves a literal open, which would swallow the SQL that follows.
    // 'it''s' has four quotes and passes; 'it has one and is refused.
    return !quoted;
}

namespace {

// Folds the name as Index does and gives a shared empty list for an unknown table, so callers can
// loop over the result without a test.
const std::vector<size_t>& RowsOf(const std::unordered_map<std::string, std::vector<size_t>>& index,
                                  const std::string& table) {
    static const std::vector<size_t> none;
    const auto it = index.find(LowerCase(table));
    return it == index.end() ? none : it->second;
}

}  // namespace

// Rebuilds the three lookups from the row vectors and has to run again after these change. The
// lookups hold positions and not pointers, so they stay correct when a Catalog is copied or moved,
// as when ReadCatalog returns one.
void Catalog::Index() {
    columnsOf_.clear();
    constraintsOf_.clear();
    column_.clear();
    for (size_t i = 0; i < columns.size(); ++i) {
        const std::string table = LowerCase(columns[i].table);
        columnsOf_[table].push_back(i);
        // The line break keeps table and column apart, so "ab" with "c" and "a" with "bc" get
        // different keys. With emplace the first of two rows for the same column wins, though
        // ColumnsOf still lists both.
        column_.emplace(table + '\n' + LowerCase(columns[i].column), i);
    }
    for (size_t i = 0; i < constraints.size(); ++i)
        constraintsOf_[LowerCase(constraints[i].table)].push_back(i);
}

// The positions refer to the columns vector and keep the order in which the rows were read. The
// reference holds until the next Index call.
const std::vector<size_t>& Catalog::ColumnsOf(const std::string& table) const {
    return RowsOf(columnsOf_, table);
}

const std::vector<size_t>& Catalog::ConstraintsOf(const std::string& table) const {
    return RowsOf(constraintsOf_, table);
}

// Matches both names without regard to case and gives null when there is no such column. The
// pointer leads into the columns vector, so adding rows can invalidate it.
const CatalogColumn* Catalog::Column(const std::string& table, const std::string& column) const {
    const auto it = column_.find(LowerCase(table) + '\n' + LowerCase(column));
    return it == column_.end() ? nullptr : &columns[it->second];
}

namespace {

// A field the result set lacks reads as empty text, so one reader serves the queries of all
// dialects.
std::string Field(TXDS& d, const char* name) {
    TXField* f = d.findfield(name);
    return f ? f->AsString() : std::string();
}

}  // namespace

// A null or inactive dataset contributes no rows and raises no error. Values are stored as the
// database gave them: types stay native and column lists may still have braces, to be converted by
// GetMetaDataType, ConstraintLetter and StripBraces. Both datasets are read from the first row and
// left at their end.
Catalog ReadCatalog(TXDS* columns, TXDS* constraints) {
    Catalog c;
    if (columns && columns->Active()) {
        for (columns->first(); !columns->eof(); columns->next()) {
            CatalogColumn r;
            r.table = Field(*columns, "fldtablename");
            r.column = Field(*columns, "fldcolumnname");
            r.type = Field(*columns, "flddatatype");
            r.size = Field(*columns, "fldsize");
            r.precision = Field(*columns, "fldprecision");
            r.scale = Field(*columns, "fldscale");
            r.defaultValue = Field(*columns, "flddefault");
            r.nullable = Field(*columns, "fldnullable");
            c.columns.push_back(std::move(r));
        }
    }
    if (constraints && constraints->Active()) {
        for (constraints->first(); !constraints->eof(); constraints->next()) {
            CatalogConstraint r;
            r.name = Field(*constraints, "constraint_name");
            r.type = Field(*constraints, "constraint_type");
            r.table = Field(*constraints, "self_table");
            r.columns = Field(*constraints, "self_columns");
            r.foreignTable = Field(*constraints, "foreign_table");
            r.foreignColumns = Field(*constraints, "foreign_columns");
            c.constraints.push_back(std::move(r));
        }
    }
    // Indexing has to wait until both vectors are complete, because the lookups do not follow
    // later additions.
    c.Index();
    return c;
}

namespace {

// The refusals of one table's names and values, in document order.
void CheckTable(MetaTable& t) {
    // Adds a message and lets the checks go on, so one pass reports every problem of the table. An
    // entry in refused concerns the table as a whole, even if only one column was at fault.
    auto refuse = [&t](const std::string& what) {
        t.refused.push_back(what + " of table " + t.name + " is refused; the table is left unchanged.");
    };
    if (!qosql::IsTableName(t.name)) {
        t.refused.push_back("Table name '" + t.name + "' is not a name; the table is left unchanged.");
        // With an unusable table name the columns and constraints are not examined, so this is the
        // table's only message.
        return;
    }
    for (const MetaColumn& c : t.columns) {
        if (!qosql::IsIdentifier(c.name))
            refuse("Column name '" + c.name + "'");
        else if (c.hasDefault && !IsSafeDefault(c.defaultValue))
            refuse("Default '" + c.defaultValue + "' of column " + c.name);
    }
    for (const MetaConstraint& k : t.constraints) {
        if (!qosql::IsIdentifier(k.name)) {
            refuse("Constraint name '" + k.name + "'");
            // A constraint with a bad name gets just this message; one with a good name can
            // collect up to two, or four when it is a foreign key.
            continue;
        }
        if (!qosql::IsTableName(k.table)) refuse("Table '" + k.table + "' of constraint " + k.name);
        if (!IsNameList(k.columns)) refuse("Column list '" + k.columns + "' of constraint " + k.name);
        // Only foreign keys have their reference fields filled by ReadMetadataDocument, so only
        // they are checked for them.
        if (k.type == "f") {
            if (!qosql::IsTableName(k.rtable))
                refuse("Referenced table '" + k.rtable + "' of constraint " + k.name);
            if (!IsNameList(k.rcolumns))
                refuse("Referenced column list '" + k.rcolumns + "' of constraint " + k.name);
        }
    }
}

}  // namespace

// Expects one element per table below the root, named after the table, with one child per column
// and optionally a child holding the keys. Element names supply the table, column and constraint
// names, and attributes supply the rest. Tables that fail CheckTable are returned too, with their
// messages in refused, so the caller has to look at that list before using a table.
std::vector<MetaTable> ReadMetadataDocument(const std::string& xml) {
    const TXMLDocument doc = TXMLDocument::FromXML(xml);
    const TXMLNode root = doc.DocumentElement();
    // Only a missing root raises an exception; a root without children gives an empty list.
    if (!root) throw Exception("No data available to process.");
    std::vector<MetaTable> tables;
    for (const TXMLNode& te : root.ChildElements()) {
        MetaTable t;
        t.name = te.NodeName();
        bool keysSeen = false;
        for (const TXMLNode& ce : te.ChildElements()) {
            // The first child tagged "constraints" holds the keys when it is marked "t"; any other child
            // is a column.
            const bool keys = !keysSeen && ce.NodeName() == "constraints";
            // Set even when the marker "t" is absent. An unmarked first "constraints" element is
            // then read as a column of that name, and so is any later one, marked or not.
            if (keys) keysSeen = true;
            if (keys && ce.HasAttribute("constraints") && ce.Attribute("constraints") == "t") {
                t.hasConstraints = true;
                for (const TXMLNode& k : ce.ChildElements()) {
                    MetaConstraint m;
                    m.name = k.NodeName();
                    m.type = k.Attribute("type");
                    m.table = k.Attribute("table");
                    m.columns = k.Attribute("columns");
                    // For other key types rtable and rcolumns stay empty even if the document
                    // supplies them.
                    if (m.type == "f") {
                        m.rtable = k.Attribute("rtable");
                        m.rcolumns = k.Attribute("rcolumns");
                    }
                    t.constraints.push_back(std::move(m));
                }
                continue;
            }
            MetaColumn c;
            c.name = ce.NodeName();
            c.type = ce.Attribute("type");
            c.size = ce.Attribute("size");
            c.precision = ce.Attribute("precision");
            c.scale = ce.Attribute("scale");
            // Kept apart from the value so that an empty default can be told from a missing one.
            c.hasDefault = ce.HasAttribute("default");
            c.defaultValue = ce.Attribute("default");
            c.nullable = ce.Attribute("nullable");
            t.columns.push_back(std::move(c));
        }
        // Runs once all children are read, since it judges the whole table, and before the move
        // below, which leaves t without its contents.
        CheckTable(t);
        tables.push_back(std::move(t));
    }
    return tables;
}

}  // namespace metasql
