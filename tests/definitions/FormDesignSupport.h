/*
 * Turns a JSON fixture into rows of column and text pairs, which then go one of two ways:
 * InsertStatements writes them as SQL, or FakeDesigner keeps them in memory and answers queries
 * from them. Both ways consult the Baseline inventory, the first for column types, the second for
 * the columns a result carries. For a query, Answer parses the where clause once, tests the
 * table's rows against it and the bound parameters, sorts the survivors and builds the result. The
 * fake looks tables up by lower-cased name, so fixture table names must be lower case.
 */
#pragma once
// The designer rows of a form for the form builder's tests and benchmark: read from a fixture file, put
// into a real server's schema, or served by a scripted fake connection that answers the builder's
// statements from them (filters on the form, DC, API, variable and toolbar parent, and the order clause).
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "data/drivers/DbDriver.h"
#include "platform/Strings.h"
#include "tests/data/XdsFakeConnection.h"
#include "tests/definitions/FakeProviderSession.h"
#include "tests/support/BaselineSchema.h"

namespace formdesign {

using testsupport::Baseline;
using testsupport::BaselineColumn;
using testsupport::BaselineTable;

using Row = std::vector<std::pair<std::string, std::string>>;

// Rows are pair lists, not maps, so the column order of the fixture survives into the insert
// statements.
struct TableRows {
    std::string table;
    std::vector<Row> rows;
};

inline std::string FixturePath(const std::string& name) {
    return std::string(QO_SOURCE_DIR) + "/tests/fixtures/formdesign/" + name;
}

// Binary mode keeps line ends as stored. A file that can't be opened reads as an empty string,
// which LoadDesigner's parse then rejects with an exception.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The tables of a fixture file, in file order, each row's columns in file order.
inline std::vector<TableRows> LoadDesigner(const std::string& name = "designer.json") {
    // The ordered JSON type matters here: the plain one would sort tables and columns by name and
    // lose the file order.
    const nlohmann::ordered_json j = nlohmann::ordered_json::parse(ReadFile(FixturePath(name)));
    std::vector<TableRows> out;
    for (const auto& [table, rows] : j.at("tables").items()) {
        TableRows t{table, {}};
        for (const auto& r : rows) {
            Row row;
            // Values must be JSON strings, numbers included ("12", not 12); get throws on another
            // type.
            for (const auto& [col, v] : r.items()) row.emplace_back(col, v.get<std::string>());
            t.rows.push_back(std::move(row));
        }
        out.push_back(std::move(t));
    }
    return out;
}

// A column name as the server's insert must write it: MariaDB reserves some that the views carry.
inline std::string ColumnSql(const std::string& name, const std::string& kind) {
    const bool reserved = name == "key" || name == "schema" || name == "separator" || name == "sql";
    if (!reserved) return name;
    // For example, key becomes `key` on MariaDB and MySQL and "key" on other kinds.
    return kind == "mariadb" || kind == "mysql" ? "`" + name + "`" : "\"" + name + "\"";
}

// One insert per row, in fixture order; numeric and date columns of the inventory go in bare or as text
// the server reads.
inline std::vector<std::string> InsertStatements(const std::vector<TableRows>& tables,
                                                 const std::string& kind) {
    std::vector<std::string> out;
    for (const TableRows& t : tables) {
        const BaselineTable* bt = Baseline().Find(t.table);
        for (const Row& r : t.rows) {
            std::string cols, vals;
            for (const auto& [c, v] : r) {
                // A table or column the inventory doesn't know has no type here, and its value is
                // quoted as text.
                const BaselineColumn* bc = bt ? bt->Find(c) : nullptr;
                // In a numeric column "12" goes in as a bare 12 and an empty value as null, since
                // an empty string is no number; in other columns the value is quoted, empty or
                // not.
                const bool number = bc && (bc->type == "n" || bc->type == "int" || bc->type == "bigint");
                cols += (cols.empty() ? "" : ", ") + ColumnSql(c, kind);
                vals += (vals.empty() ? "" : ", ") +
                        (number ? (v.empty() ? std::string("null") : v) : platform::QuotedStr(v));
            }
            out.push_back("insert into " + t.table + " (" + cols + ") values (" + vals + ")");
        }
    }
    return out;
}

// The time stamps of a definition's root, which differ from run to run, as "*".
inline std::string WithoutTimeStamps(const std::string& xml) {
    // The group keeps the attribute name for the replacement, so createdon="10:15" becomes
    // createdon="*" and two runs can be compared as text.
    static const std::regex stamp(R"re(((?:created|updated)on)="[^"]*")re");
    return std::regex_replace(xml, stamp, "$1=\"*\"");
}

// Answers the builder's statements from designer rows, as a server holding them would.
class FakeDesigner {
public:
    explicit FakeDesigner(const std::vector<TableRows>& tables) {
        for (const TableRows& t : tables)
            for (const Row& r : t.rows) {
                // The rows are copied, so later changes to the caller's tables don't reach the
                // fake.
                std::map<std::string, std::string> m(r.begin(), r.end());
                tables_[t.table].push_back(std::move(m));
            }
    }
    // Hands out the stored rows themselves: a test can edit them and the next Answer sees the
    // change. An unknown name adds an empty table.
    std::vector<std::map<std::string, std::string>>& Rows(const std::string& table) { return tables_[table]; }

    std::unique_ptr<db::IDbResult> Answer(const std::string& sqlText, const db::Params& params) {
        const std::string sql = platform::LowerCase(sqlText);
        // Must come before the table lookup, because the count is summed over several views and
        // not read from one table.
        if (sql.find("select count(*) as cnt") != std::string::npos) return Count(params);
        const size_t from = sql.find(" from ");
        if (from == std::string::npos) return nullptr;
        const size_t start = from + 6;
        const std::string table = sql.substr(start, sql.find_first_of(" \r\n", start) - start);
        const BaselineTable* bt = Baseline().Find(table);
        // Null means the fake has no answer: the statement has no from clause or names a table
        // outside the inventory.
        if (!bt) return nullptr;
        std::vector<const std::map<std::string, std::string>*> rows;
        const Conditions conditions = Parse(sql, sqlText);
        for (const auto& r : tables_[table])
            if (Matches(r, conditions, params)) rows.push_back(&r);
        Order(rows, sql);
        std::vector<db::Column> cols;
        // The result carries the inventory's full column list, whatever the select list asks for.
        for (const BaselineColumn& c : bt->columns) cols.push_back(Text(c.name));
        std::vector<std::vector<std::optional<std::string>>> values;
        for (const auto* r : rows) {
            std::vector<std::optional<std::string>> v;
            for (const BaselineColumn& c : bt->columns) {
                const auto it = r->find(c.name);
                // A column absent from the row becomes null, while one present but empty stays an
                // empty string.
                v.push_back(it == r->end() ? std::nullopt : std::optional<std::string>(it->second));
            }
            values.push_back(std::move(v));
        }
        return xdstest::Rows(std::move(cols), std::move(values));
    }

private:
    static db::Column Text(const std::string& name) { return deftest::TextColumn(name); }
    // Reads an absent column as empty, so the filters treat null and empty alike.
    static std::string Get(const std::map<std::string, std::string>& r, const std::string& c) {
        const auto it = r.find(c);
        return it == r.end() ? std::string() : it->second;
    }
    // Some rows name their form in transid, others in stransid. The result is lower-cased, so
    // values compared with it must be lower case too.
    static std::string FormOf(const std::map<std::string, std::string>& r) {
        return platform::LowerCase(r.count("transid") ? Get(r, "transid") : Get(r, "stransid"));
    }

    // Takes its parameters by position, form first and DC name second. Three matching field rows
    // and one fill grid row give "4".
    std::unique_ptr<db::IDbResult> Count(const db::Params& params) {
        int n = 0;
        for (const char* t : {"vw_field_informations", "v_fillgrid", "vw_mdmap", "v_genmap"})
            for (const auto& r : tables_[t])
                n += FormOf(r) == params.at(0).value && Get(r, "dcname") == params.at(1).value;
        return xdstest::Rows({Text("cnt")}, {{std::to_string(n)}});
    }

    // The conditions of a statement, read once: `sql` is `text` lower-cased; clauses are found in it,
    // literals are read from `text`.
    struct Conditions {
        struct Equal {
            std::string column, value;
            bool lowered = false;
        };
        std::vector<Equal> equal;
        bool topLevel = false, selectModes = false, hasMaster = false;
    };
    // Offsets found in the lower-cased copy are applied to the original, so both must stay the
    // same length; each cut is made to both.
    static Conditions Parse(const std::string& sql, const std::string& text) {
        Conditions c;
        const size_t where = sql.find(" where ");
        if (where == std::string::npos) return c;
        std::string cond = sql.substr(where), literal = text.substr(where);
        const size_t order = cond.find(" order by");
        if (order != std::string::npos) cond.resize(order), literal.resize(order);
        // Everything from this bracket on is dropped after setting the flag, so conditions written
        // behind it would not be seen.
        if (const size_t open = cond.find("(parent is null"); open != std::string::npos) {
            c.topLevel = true;
            cond.resize(open), literal.resize(open);
        }
        // Only quoted literals match, not bound parameters: LOWER(FName) = 'Qty' gives column
        // fname, value Qty with its case kept, and lowered set.
        static const std::regex eq(R"re((lower|lcase)?\(?\s*(\w+)\s*\)?\s*=\s*'([^']*)')re",
                                   std::regex::icase);
        for (std::sregex_iterator i(literal.begin(), literal.end(), eq), e; i != e; ++i)
            c.equal.push_back({platform::LowerCase((*i)[2].str()), (*i)[3].str(), (*i)[1].matched});
        c.selectModes = cond.find("(modeofentry) in") != std::string::npos;
        c.hasMaster = cond.find("mastertstruct <> ''") != std::string::npos;
        return c;
    }

    static bool Matches(const std::map<std::string, std::string>& r, const Conditions& c,
                        const db::Params& params) {
        // Parameters filter by their name, not by the column they are compared with in the
        // statement; an unrecognised name filters nothing.
        for (const db::Param& p : params) {
            const std::string n = platform::LowerCase(p.name);
            if (n == "ntransid" || n == "stransid" || n == "trnsid") {
                if (FormOf(r) != p.value) return false;
            } else if (n == "dcnme") {
                if (platform::LowerCase(Get(r, "dcname")) != p.value) return false;
            } else if (n == "apiname") {
                if (platform::LowerCase(Get(r, "execapidefname")) != p.value) return false;
            } else if (n == "isparam") {
                if (platform::LowerCase(Get(r, "isparam")) != p.value) return false;
            }
        }
        if (c.topLevel && !Get(r, "parent").empty()) return false;
        // The equalities are all required together, as if joined by "and".
        for (const Conditions::Equal& e : c.equal) {
            std::string have = Get(r, e.column);
            // Lets a condition on transid work for rows that carry stransid instead.
            if (e.column == "transid" && !r.count("transid")) have = Get(r, "stransid");
            if (e.lowered) have = platform::LowerCase(have);
            if (have != e.value) return false;
        }
        if (c.selectModes) {
            const std::string m = platform::LowerCase(Get(r, "modeofentry"));
            if (m != "select from sql" && m != "select from form") return false;
        }
        return !(c.hasMaster && Get(r, "mastertstruct").empty());
    }

    static void Order(std::vector<const std::map<std::string, std::string>*>& rows, const std::string& sql) {
        const size_t at = sql.find(" order by ");
        if (at == std::string::npos) return;
        std::vector<std::string> keys;
        std::stringstream s(sql.substr(at + 10));
        std::string k;
        while (std::getline(s, k, ',')) {
            k = platform::Trim(k);
            // Keeps the bare column name, so "ordno asc" becomes "ordno".
            if (const size_t sp = k.find(' '); sp != std::string::npos) k.resize(sp);
            keys.push_back(k);
        }
        // Stable, so rows equal on every key keep their fixture order.
        std::stable_sort(rows.begin(), rows.end(), [&keys](const auto* a, const auto* b) {
            for (const std::string& key : keys) {
                const std::string x = Get(*a, key), y = Get(*b, key);
                if (x == y) continue;
                char* ex = nullptr;
                char* ey = nullptr;
                const double dx = std::strtod(x.c_str(), &ex), dy = std::strtod(y.c_str(), &ey);
                // Compares as numbers only when both texts are numbers to the last character: "2"
                // sorts before "10", but "a10" before "a2".
                if (!x.empty() && !y.empty() && *ex == 0 && *ey == 0) return dx < dy;
                return x < y;
            }
            return false;
        });
    }

    std::map<std::string, std::vector<std::map<std::string, std::string>>> tables_;
};

}  // namespace formdesign
