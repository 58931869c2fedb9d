// Application tables changed or checked straight from formulas: "constructtable" (create a table, or add
// and recreate its columns, from a list of column definitions), "posttotable" (update the row found by
// search columns, or append one, from formula variables) and "verifytree" (the account tree's checks).
#include "formula/UParse.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/StatementParams.h"
#include "foundation/DbKinds.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Console.h"
#include "platform/FieldType.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

// One row of a column-definition query.
struct ColumnDef {
    std::string name;
    std::string letter;
    // For numbers this counts the digits before the decimal point, not the total; ColumnDefinition
    // adds the decimals to it.
    int width = 0;
    int decimals = 0;
};

// Lets a definition leave width and decimals null for types that don't use them, such as dates.
int IntOrZero(TField& f) {
    return f.IsNull() ? 0 : f.AsInteger();
}

// Throws unless the name is a valid identifier. Table and column names become part of the SQL
// text, where parameters can't stand in for them, so each caller checks before building a
// statement.
void RequireIdentifier(const std::string& name, const char* what, bool allowDots = false) {
    if (!IsValidIdent(name, allowDots)) throw Exception("'" + name + "' is not a valid " + what + " name");
}

}  // namespace

// Builds the "name type" piece used by both create and alter statements. The letter picks the
// family of type and kind the database's spelling of it; a kind that none of the tests recognises
// gets the Varchar2, CLOB and BLOB forms.
std::string TEVAL::ColumnDefinition(const std::string& kind, const std::string& name,
                                    const std::string& letter, int w, int d) {
    const bool access = kind == "access", mssql = kind == "ms sql";
    const bool mysql = IsMySqlDialect(kind), pg = kind == "postgre";
    const auto longText = [&] {
        return access ? " Memo " : mssql ? " varchar(max) " : (mysql || pg) ? " Text " : " CLOB ";
    };
    std::string type;
    if (letter == "c") {
        // Text of up to 254 characters gets a sized column; from 255 on it becomes the database's
        // long text type.
        if (w <= 254)
            type = (access                   ? " Text("
                    : (mssql || mysql || pg) ? " Varchar("
                                             : " Varchar2(") +
                   std::to_string(w) + ")";
        else
            type = longText();
    } else if (letter == "n") {
        // Access has no sized numeric here: width 5 without decimals gives INTEGER, while width 6
        // or any decimals give DOUBLE.
        if (access)
            type = (w > 5 || d != 0) ? "  DOUBLE" : "  INTEGER";
        else
            type = "  NUMERIC(" + std::to_string(w + d) + "," + std::to_string(d) + ")";
    } else if (letter == "d") {
        type = (mssql || mysql) ? "  DATETIME" : "  DATE";
    } else if (letter == "t") {
        type = longText();
    } else if (letter == "i") {
        type = access ? " Memo " : mssql ? " varbinary(max) " : mysql ? " Blob " : pg ? " BYTEA " : " BLOB ";
    }
    return name + type;
}

// Maps a dataset's field type back to the letters of the column definitions, so that
// ConstructTable can compare an existing column with its definition. Types of the same family
// share a letter, and a type not listed gives an empty string, which equals no letter.
std::string TEVAL::FieldTypeLetter(TFieldType t) {
    using F = TFieldType;
    switch (t) {
        case F::ftString:
        case F::ftFixedChar:
        case F::ftWideString:
            return "c";
        case F::ftSmallint:
        case F::ftInteger:
        case F::ftWord:
        case F::ftFloat:
        case F::ftCurrency:
        case F::ftBCD:
        case F::ftBytes:
        case F::ftVarBytes:
        case F::ftAutoInc:
        case F::ftLargeint:
        case F::ftFMTBcd:
            return "n";
        case F::ftDate:
        case F::ftTime:
        case F::ftDateTime:
        case F::ftTimeStamp:
            return "d";
        case F::ftMemo:
        case F::ftFmtMemo:
        case F::ftOraClob:
            return "t";
        case F::ftBlob:
        case F::ftGraphic:
        case F::ftOraBlob:
            return "i";
        case F::ftBoolean:
            return "b";
        case F::ftUnknown:
        case F::ftParadoxOle:
        case F::ftDBaseOle:
        case F::ftTypedBinary:
        case F::ftCursor:
        case F::ftADT:
        case F::ftArray:
        case F::ftReference:
        case F::ftDataSet:
        case F::ftVariant:
        case F::ftInterface:
        case F::ftIDispatch:
        case F::ftGuid:
            return "u";
        default:
            return "";
    }
}

// The condition 1=2 fetches no rows, so opening the query only tests whether the table can be
// read. Any failure is logged and counts as not found. On success q is left open, and the caller
// has to close it before giving it a new statement.
bool TEVAL::TableFound(const std::string& tablename, TXDS& q) {
    try {
        q.close();
        q.setbuffered(true);
        SetStatementText(q, "Select * from " + UpperCase(tablename) + " where 1=2 ");
        q.open();
        return true;
    } catch (const std::exception& e) {
        ErrorLog("TableFound", e.what());
        return false;
    }
}

// A service has nobody to ask, so the answer is No, which makes callers keep what is there.
// Otherwise the notifier is asked if one is set, and the console if not.
bool TEVAL::AskYesNo(const std::string& question) {
    if (gf().IsService) {
        Trace("   " + question + " - answered No in a service");
        return false;
    }
    if (Notifier) return Notifier->AskYesNo(question);
    TConsoleNotifier console(Console());
    return console.AskYesNo(question);
}

// Follows the same RemoteLogin switch as RunStatement, so that the types are spelled for the
// database the session works on.
std::string TEVAL::SqlDbKind() const {
    return gf().RemoteLogin ? gf().remotedbType : dbm().Connection->DbType;
}

// Creates the table if it can't be found, and otherwise adds missing columns and offers to
// recreate those whose type differs. Columns that the definitions don't mention are left alone. An
// error ends the work and is logged, not thrown; changes made before it are not undone here.
void TEVAL::ConstructTable(const std::string& s, const std::string& T) {
    std::unique_ptr<TXDS> defs = NewBufferedQuery(s);
    defs->open();
    TClientDataSet& rows = *defs->CDS;
    std::vector<ColumnDef> columns;
    // The definition query must return name, type letter, width and decimals in that order, as the
    // fields are read by position. They are copied out so the query can be closed before the table
    // is altered.
    for (rows.First(); !rows.Eof(); rows.Next())
        columns.push_back({rows.Fields(0).AsString(), LowerCase(rows.Fields(1).AsString()),
                           IntOrZero(rows.Fields(2)), IntOrZero(rows.Fields(3))});
    defs->close();
    if (columns.empty()) return;
    const std::string kind = SqlDbKind();
    std::unique_ptr<TXDS> stmt(dbm().GetXDS(nullptr)), existing;
    try {
        RequireIdentifier(T, "table", true);
        // All names are checked before the first statement, so a bad one in the last row stops the
        // work with nothing changed.
        for (const ColumnDef& c : columns) RequireIdentifier(c.name, "column");
        const auto run = [&](const std::string& sql, bool openOnRemote) {
            stmt->close();
            stmt->setbuffered(true);
            SetStatementText(*stmt, sql);
            if (openOnRemote)
                RunStatement(*stmt);
            else
                stmt->execsql();
        };
        if (!TableFound(T, *stmt)) {
            std::string list;
            for (const ColumnDef& c : columns)
                list += (list.empty() ? "" : ", ") +
                        ColumnDefinition(kind, c.name, c.letter, c.width, c.decimals);
            run("create table " + T + "( " + list + " )", true);
        } else {
            // Opened for its field list alone; no rows are read.
            existing = NewBufferedQuery("select * from " + T + " where 1=2");
            existing->open();
            TClientDataSet& have = *existing->CDS;
            for (const ColumnDef& c : columns) {
                const std::string def = ColumnDefinition(kind, c.name, c.letter, c.width, c.decimals);
                TField* f = have.FindField(c.name);
                if (!f) {
                    run("alter table " + T + " add " + def, false);
                    continue;
                }
                // Only the type letter is compared, so a column whose width or decimals alone have
                // changed is kept as it is.
                if (FieldTypeLetter(f->DataType()) == c.letter) continue;
                if (!AskYesNo("FieldType of " + c.name + " is changed \rDelete and Recreate the field " +
                              c.name + "?"))
                    continue;
                // The column is dropped with its contents and comes back empty, which is why the
                // user is asked first.
                run("alter table " + T + " drop column " + c.name, false);
                run("alter table " + T + " add " + def, false);
            }
        }
    } catch (const std::exception& e) {
        ErrorLog("ConstructTable", e.what());
        if (!gf().IsService) ShowMessage(e.what());
    }
    if (existing) existing->close();
    stmt->close();
}

// Keeps one dataset per table, matched without regard to case, so a later call finds the statement
// prepared earlier. The vector holds pointers, so a returned reference stays valid when more
// tables are added.
TXDS& TEVAL::GetCopyTable(const std::string& table) {
    for (const auto& d : CopyTables)
        if (SameText(d->Name(), table)) return *d;
    CopyTables.push_back(std::make_unique<TXDS>(table, dbm().Connection, gf_));
    return *CopyTables.back();
}

void TEVAL::PosttoTable(const std::string& tablesIn, const std::string& searchfields,
                        const std::string& noappend) {
    Trace("   PosttoTable Table Name : " + tablesIn);
    Trace("   PosttoTable SearchFields : " + searchfields);
    Trace("   PosttoTable NoAppendStr : " + noappend);
    const std::string tables = LowerCase(Trim(tablesIn));
    // PrepareCopyTables reads its search columns from a variable named after the table with "_id"
    // added, so it has to be registered before that call.
    RegisterVar(tables + "_id", 'c', searchfields);
    PrepareCopyTables(tables);
    // Must be set before PostCopyTables, which reads one letter of it per table.
    NoAppend = noappend;
    PostCopyTables(tables);
}

// Gives each table a select statement with one numbered parameter per search column: for table
// items with columns code and branch the condition is "CODE = :v1 AND BRANCH = :v2".
// PostCopyTables relies on this numbering and on the upper-case " WHERE ".
void TEVAL::PrepareCopyTables(const std::string& tables) {
    for (int i = 1;; ++i) {
        const std::string t = gf().GetNthString(tables, i);
        if (t.empty()) break;
        RequireIdentifier(t, "table");
        const std::string search = GetVarValue(t + "_ID");
        TXDS& ds = GetCopyTable(t);
        ds.setbuffered(true);
        // A table prepared by an earlier call keeps its statement and its search list.
        if (!ds.CDS->CommandText().empty()) continue;
        CopyRecordIds.SetValue(t, search);
        std::string where;
        for (int j = 1;; ++j) {
            const std::string column = Trim(gf().GetNthString(search, j));
            if (column.empty()) break;
            RequireIdentifier(column, "column");
            where += (j > 1 ? " AND " : "") + UpperCase(column) + " = :v" + std::to_string(j);
        }
        // Without search columns the condition asks for id 0 and has no parameter to bind, so
        // unless such a row exists the table is treated as having no match.
        if (where.empty()) where = t + "ID = 0";
        SetStatementText(ds, "SELECT * FROM " + UpperCase(t) + " WHERE " + where);
    }
}

// For each table it looks up the row by the search values, then updates it or appends a new one.
// It needs the statements and search lists that PrepareCopyTables left behind.
void TEVAL::PostCopyTables(const std::string& tables) {
    TGeneralFunctions& g = gf();
    if (!CopyPost) {
        CopyPost = dbm().GetXDS(nullptr);
        CopyPost->setbuffered(true);
    }
    for (int i = 1;; ++i) {
        const std::string t = g.GetNthString(tables, i);
        if (t.empty()) break;
        const std::string search = CopyRecordIds.Values(t);
        TXDS& ds = GetCopyTable(t);
        CopyTable = &ds;
        const std::string statement = ds.CDS->CommandText();
        // Takes the text after " WHERE ", whose length is 7, to use the same condition in the
        // update: "SELECT * FROM ITEMS WHERE CODE = :v1" gives "CODE = :v1".
        const std::string condition = statement.substr(statement.find(" WHERE ") + 7);
        std::vector<std::string> searchValues;
        ds.close();
        for (int j = 1;; ++j) {
            const std::string column = Trim(g.GetNthString(search, j));
            if (column.empty()) break;
            searchValues.push_back(GetVarValue(column));
            // The columns are read in the order in which the parameters were numbered, so position
            // j - 1 belongs to :vj. The values are kept for the update's condition.
            ds.AssignParam(j - 1, searchValues.back(), "c");
        }
        ds.open();
        TClientDataSet& found = *ds.CDS;
        const bool exists = !found.IsEmpty();
        // Each letter of NoAppend stands for the table at the same position: with "FT", a missing
        // row is appended to the first table but skipped for the second. Positions past the end
        // allow appending.
        if (!exists && i <= static_cast<int>(NoAppend.size()) &&
            NoAppend[static_cast<size_t>(i - 1)] == 'T') {
            ds.close();
            continue;
        }
        // The values of the table's columns that are formula variables, a later one of a name replacing an
        // earlier one.
        std::vector<std::pair<std::string, std::pair<std::string, std::string>>> values;
        const auto put = [&](const std::string& column, const std::string& value, const std::string& type) {
            for (auto& v : values)
                if (v.first == column) {
                    v.second = {value, type};
                    return;
                }
            values.push_back({column, {value, type}});
        };
        if (!exists) {
            Trace("   Append Table : " + t);
            // The generated id goes in first, so a formula variable with the id column's name
            // replaces it in the loop below.
            put(t + "id", WholeNumberText(dbm().Gen_id(dbm().Connection)), "n");
        }
        for (const std::string& name : found.FieldNames()) {
            const std::string column = LowerCase(name);
            std::string value = GetVarValue(column);
            const std::string type = FLastVarType;
            // An empty type means the column has no formula variable; it is left out, so an update
            // keeps its stored value.
            if (type.empty()) continue;
            // Numbers may carry thousands separators: "1,250.50" is stored as "1250.50".
            if (type == "n") value = g.RemoveCommas(value);
            put(column, value, type == "d" ? "d" : "c");
        }
        // Closed only now, as the field names above are read from this open dataset.
        ds.close();
        if (exists) {
            // The row the search found, by the values the search bound.
            if (values.empty()) continue;
            std::string sets;
            for (size_t k = 0; k < values.size(); ++k)
                sets += (k ? ", " : "") + values[k].first + " = :u" + std::to_string(k + 1);
            CopyPost->close();
            SetStatementText(*CopyPost, "update " + t + " set " + sets + " where " + condition);
            int p = 0;
            // Parameters are bound by position, so the new values come first and the search values
            // after them, as in the statement. With two columns and one search column, :u1, :u2
            // and :v1 take positions 0, 1 and 2.
            for (const auto& v : values) CopyPost->AssignParam(p++, v.second.first, v.second.second);
            for (const std::string& v : searchValues) CopyPost->AssignParam(p++, v, "c");
            RunStatement(*CopyPost);
            CopyPost->close();
        } else {
            CopyPost->Append(t);
            for (const auto& v : values) CopyPost->Submit(v.first, v.second.first, v.second.second);
            CopyPost->Post();
        }
    }
}

// Runs the checks in turn and returns the message of the first that fails, or an empty string if
// all pass. The argument is a prefix: "x" checks the tables xtree and xtreelink.
std::string TEVAL::VerifyTree(const std::string& p) {
    Trace("   >> Executing verifytree");
    const std::string tree = p + "tree";
    RequireIdentifier(tree, "table", true);
    TXDS t1("t1", dbm().Connection, gf_);
    t1.setbuffered(true);
    const auto count = [&](const std::string& sql, const std::string& column) {
        t1.close();
        SetStatementText(t1, sql);
        t1.open();
        TField& f = t1.CDS->FieldByName(column);
        // A sum over an empty table is null and counts as 0. The value is read as a float and
        // rounded, so it works whichever numeric type the database returns.
        const long long n = f.IsNull() ? 0 : std::llround(f.AsFloat());
        t1.close();
        return n;
    };
    // The join counts master rows with a tree row. One without a tree row lowers the count and one
    // with two raises it, so either shows as a difference. The group check below works the same
    // way.
    if (count("select count(*) MCount from master", "MCount") !=
        count("select count(*) TMCount from master m," + tree + " t where m.masterid=t.recordid", "TMCount"))
        return "mismatch in account count";
    if (count("select count(*) GCount from acgpmaster", "GCount") !=
        count("select count(*) TGCount from acgpmaster a," + tree + " t where a.acgpmasterid=t.recordid",
              "TGCount"))
        return "mismatch in group count";
    if (count("select count(*) cnt from " + tree + " where transid is null", "cnt") >= 1)
        return "transid is improper in tree";
    // A node at level n should have n - 1 link rows. Nodes at levels 1, 2 and 3 add up to 0 + 1 +
    // 2, so three link rows are expected. Only the totals are compared, not the links of each
    // node.
    if (count("select sum(treelevel-1) cnt from " + tree, "cnt") !=
        count("select count(*) cnt from " + tree + "link", "cnt"))
        return "Treelink is not proper";
    return {};
}
