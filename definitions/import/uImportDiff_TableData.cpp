// Table rows of a release: a ".tab" data packet with its ".fld" column widths, stored in the table it
// names, which is created or widened by the missing columns first.
#include "definitions/import/uImportDiff.h"

#include <atomic>
#include <vector>

#include "data/uDBManager.h"
#include "definitions/import/uImportDiff_Internal.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Concat.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace importdiff {

void RunAtomically(TDBManager& dbm, const std::function<void()>& work) {
    db::IDbConnection* driver = dbm.Connection ? dbm.Connection->DriverConnection() : nullptr;
    if (!driver || !dbm.Connection) {
        work();
        return;
    }
    if (dbm.InTransaction()) {
        static std::atomic<int> counter{0};
        const std::string name = "qo_import_unit" + std::to_string(++counter);
        driver->Savepoint(name);
        ScopeExit undo([&] {  // on a failure of the unit, which stays the one reported
            driver->RollbackToSavepoint(name);
            driver->ReleaseSavepoint(name);
        });
        work();
        undo.Release();
        driver->ReleaseSavepoint(name);
        return;
    }
    const std::string connection = dbm.Connection->ConnectionName;
    dbm.StartTransaction(connection);
    ScopeExit rollBack([&] { dbm.RollBack(connection); });  // unless committed
    work();
    rollBack.Release();
    dbm.Commit(connection);
}

}  // namespace importdiff

namespace {

// The ".tab" file's name up to its first "." in lower case.
std::string BaseName(const std::string& PFileName) {
    const std::string name = ExtractFileName(PFileName);
    return LowerCase(name.substr(0, name.find('.')));
}

}  // namespace

std::string TImportDiff::GetTypeLetter(const std::string& word) {
    if (word == "character") return "c";
    if (word == "numeric") return "n";
    if (word == "date") return "d";
    if (word == "text") return "t";
    if (word == "image") return "i";
    return {};
}

std::string TImportDiff::GetFieldWidth(const std::string& name, const std::string& letter) {
    if (letter == "t" || letter == "d") return "1";
    if (letter != "c" && letter != "n") return "0";
    const std::string wanted = LowerCase(Trim(name));
    for (WCDS->First(); !WCDS->Eof(); WCDS->Next())
        if (LowerCase(Trim(WCDS->FieldByName("name").AsString())) == wanted)
            return WCDS->FieldByName(letter == "c" ? "cwidth" : "nwidth").AsString();
    return "0";
}

std::string TImportDiff::GetPrimaryKeyClause(const std::string& table) {
    if (table == "qousers") return " primary key (username) ";
    if (table == "qouseraccess") return " primary key (rname,sname,stype) ";
    if (table == "qousergroups") return " primary key (groupname) ";
    if (table == "qoworkflow") return " primary key(name) ";
    if (table == "qoattachworkflow") return " CONSTRAINT pk__qoattach_wkidtransid primary key(wkid,transid) ";
    if (table == "qopages" || table == "qoprops") return " primary key (name, blobno) ";
    return {};
}

namespace {

// The parts of a row condition: L(c) v(c) for each column, joined with " and ".
std::string RowCondition(TClientDataSet& row, const std::string& lower,
                         std::initializer_list<const char*> cols) {
    std::string out;
    for (const char* c : cols) {
        if (!out.empty()) out += " and ";
        out += lower + "(" + c + ") = " + LowerCase(QuotedStr(row.FieldByName(c).AsString()));
    }
    return out;
}

}  // namespace

namespace {

// The columns whose lower-cased values find the stored row of a file row; none for the tables whose rows
// are always inserted (after their old rows were deleted) and for the tables the import does not know.
std::vector<const char*> RowKeyColumns(const std::string& table) {
    if (table == "qousers") return {"username"};
    if (table == "qousergroups") return {"groupname"};
    if (table == "qouserlevelgroups") return {"username", "usergroup"};
    return {};
}

bool AlwaysInserted(const std::string& table) {
    return table == "qouseraccess" || table == "qoworkflow" || table == "qoattachworkflow" ||
           table == "qopages" || table == "qoprops";
}

}  // namespace

std::string TImportDiff::GetRowKeyCondition(const std::string& table) {
    if (AlwaysInserted(table)) return " 1=2 ";
    std::string out;
    for (const char* c : RowKeyColumns(table)) {
        if (!out.empty()) out += " and ";
        out += Qopro->dbm->gf->SQLLower + "(" + c +
               ") = " + LowerCase(QuotedStr(FCDS->FieldByName(c).AsString()));
    }
    return out;
}

// Empty for a table whose rows are never found.
std::string TImportDiff::StoredRowKey(const std::string& table) {
    std::string key;
    for (const char* c : RowKeyColumns(table)) key += LowerCase(FCDS->FieldByName(c).AsString()) + '\x1f';
    return key;
}

void TImportDiff::ReadStoredRowKeys(const std::string& table) {
    storedKeys_.emplace();
    const std::vector<const char*> cols = RowKeyColumns(table);
    if (cols.empty()) return;
    // A null key never equals a row's value, so rows with one are never found.
    std::string select, notNull;
    for (size_t i = 0; i < cols.size(); ++i) {
        select +=
            std::string(i ? "," : "") + Qopro->dbm->gf->SQLLower + "(" + cols[i] + ") k" + std::to_string(i);
        notNull += std::string(i ? " and " : "") + cols[i] + " is not null";
    }
    x1->close();
    SetStatement(*x1, "select " + select + " from " + table + " where " + notNull);
    x1->open();
    for (; !x1->eof(); x1->next()) {
        std::string key;
        for (size_t i = 0; i < cols.size(); ++i)
            key += x1->fieldbyname(Concat("k", std::to_string(i))).AsString() + '\x1f';
        storedKeys_->insert(key);
    }
    x1->close();
}

std::string TImportDiff::GetRowDeleteCondition(const std::string& table) {
    const std::string& lower = Qopro->dbm->gf->SQLLower;
    if (table == "qouseraccess") return RowCondition(*FCDS, lower, {"rname", "sname", "stype"});
    if (table == "qoworkflow" || table == "qopages" || table == "qoprops")
        return RowCondition(*FCDS, lower, {"name"});
    if (table == "qoattachworkflow") return RowCondition(*FCDS, lower, {"wkid", "transid"});
    return {};
}

void TImportDiff::DeleteTableRows(const std::string& table, const std::string& condition) {
    x1->close();
    ScopeExit closeAfter([this] { x1->close(); });
    SetStatement(*x1, " delete from " + table + (condition.empty() ? std::string() : " where " + condition));
    x1->execsql();
}

std::string TImportDiff::PrimaryKeyConstraintName(const std::string& table) {
    const std::string kind = Qopro->dbm->Connection->DbType;
    std::string sql;
    if (kind == "oracle")
        sql = "select constraint_name from user_constraints where constraint_type = 'P' and table_name = " +
              QuotedStr(UpperCase(table));
    else {
        const std::string schema = kind == "postgre"  ? "current_schema()"
                                   : kind == "ms sql" ? "schema_name()"
                                                      : "database()";
        sql =
            "select constraint_name from information_schema.table_constraints where constraint_type = "
            "'PRIMARY KEY' and lower(table_name) = " +
            QuotedStr(LowerCase(table)) + " and table_schema = " + schema;
    }
    try {
        return GetSQLValue(sql, "constraint_name");
    } catch (const std::exception&) {
        x1->close();
        return {};
    }
}

bool TImportDiff::UpgradeAttachWorkflowKey(const std::string& table) {
    if (table != "qoattachworkflow") return false;
    Trace("Upgrade Constraint for " + table);
    try {
        x1->close();
        SetStatement(*x1, "Select wkid from " + table + " where wkid is not null");
        x1->open();
        const int rows = x1->isempty() ? 0 : 1;  // only whether any row has a wkid counts
        x1->close();
        const std::string name = PrimaryKeyConstraintName(table);
        Trace("Constraint name :" + name);
        const bool upgraded = LowerCase(name) == "pk__qoattach_wkidtransid";
        if (rows < 1 && Qopro->dbm->Connection->DbType != "oracle") {
            if (!upgraded) {
                Qopro->DropTable(table);
                throw Exception("table not found");
            }
        } else if (!upgraded) {
            DeleteTableRows(table, "wkid is null");
            if (!name.empty()) Qopro->DropConstraint(table, name);
            Qopro->AddConstraint(table, " pk__qoattach_wkidtransid Primary key(wkid,transid) ");
        }
    } catch (const std::exception&) {
        x1->close();
        CreateDataTable(table);
    }
    return true;
}

void TImportDiff::CreateDataTable(const std::string& table) {
    TGeneralFunctions& gf = *Qopro->dbm->gf;
    std::string columns;
    for (int i = 0; i < FCDS->FieldCount(); ++i) {
        TField& f = FCDS->Fields(i);
        const std::string name = LowerCase(f.FieldName());
        const std::string letter = GetTypeLetter(LowerCase(gf.GetDataType(f.DataType())));
        if (name.empty() || letter.empty()) continue;
        const int width = StrToInt(GetFieldWidth(name, letter));
        if (width <= 0) continue;
        if (!columns.empty()) columns += ",";
        columns += Qopro->GetJoinStr(name, letter, width, 0, false);
    }
    if (columns.empty()) return;
    const std::string key = GetPrimaryKeyClause(table);
    if (!key.empty()) columns += "," + key;
    Qopro->CreateTable(table, columns);
}

void TImportDiff::AddMissingColumns(const std::string& table, const TStringList& names) {
    TGeneralFunctions& gf = *Qopro->dbm->gf;
    std::string failed;
    for (int i = 0; i < FCDS->FieldCount(); ++i) {
        TField& f = FCDS->Fields(i);
        const std::string name = LowerCase(f.FieldName());
        if (names.IndexOf(name) >= 0) continue;
        try {
            const std::string letter = GetTypeLetter(LowerCase(gf.GetDataType(f.DataType())));
            const std::string width = GetFieldWidth(name, letter);
            const int w = StrToInt(width);
            if (w < 1) throw Exception("Datawidth " + QuotedStr(width) + " is not valid");
            Qopro->CreateField(table, name, letter, w, 0);
        } catch (const std::exception& e) {
            failed += (failed.empty() ? "" : ",") + name;
            Trace("Failed to create field " + name + " :" + e.what());
        }
    }
    if (!failed.empty())
        throw Exception("No records imported due to the following fields were not Created in " + table +
                        "\r\nFields : " + failed);
}

void TImportDiff::InsertTableRow(const std::string& table, const std::string& K, const std::string& Transid) {
    TGeneralFunctions& gf = *Qopro->dbm->gf;
    ResetRowWriter();
    ScopeExit resetOnFailure([this] { ResetRowWriter(); });
    std::vector<std::pair<std::string, std::string>> longTexts;
    std::string blobno;
    bool hasBlobno = false;
    for (int i = 0; i < FCDS->FieldCount(); ++i) {
        TField& f = FCDS->Fields(i);
        const std::string name = f.FieldName();
        if (!Transid.empty() && SameText(name, "design_id")) continue;
        const std::string letter = GetTypeLetter(LowerCase(gf.GetDataType(f.DataType())));
        std::string text = f.AsString();
        if (letter == "t") {
            longTexts.emplace_back(name, text);
            continue;
        }
        if (SameText(name, "blobno")) {
            if (text.empty()) text = "1";
            blobno = text;
            hasBlobno = true;
        }
        Cxds->Submit(name, text, letter);
    }
    // The stored rows' keys, read once, answer what a look-up of each row would.
    if (!storedKeys_)
        Cxds->AddOrEdit(table, K);
    else if (const std::string key = StoredRowKey(table); !key.empty() && storedKeys_->count(key))
        Cxds->update(table, K);
    else
        Cxds->insert(table);
    if (!longTexts.empty()) {
        std::string where;
        if (!Transid.empty()) {
            where = K;
        } else {
            where = Trim(GetRowDeleteCondition(table));
            if (where.empty()) where = K;
            if (hasBlobno) where += " and blobno = " + QuotedStr(blobno);
        }
        for (const auto& [column, text] : longTexts) Qopro->dbm->WriteCLOB(column, table, where, text);
    }
    resetOnFailure.Release();
}

void TImportDiff::ImportTableData(const std::string& PFileName, const std::string& Transid) {
    const std::string base = BaseName(PFileName);
    std::string fldPath = IncludeTrailingPathDelimiter(ExtractFilePath(PFileName)) + base + ".fld";
    if (!FileExists(fldPath)) {
        if (const auto found = FindPathIgnoringCase(fldPath)) fldPath = *found;
    }
    std::string table = base;
    if (!Transid.empty()) {
        const size_t at = base.find("_" + LowerCase(Transid));
        table = at == std::string::npos ? std::string() : base.substr(0, at);
    }
    if (table.empty()) return;

    try {
        ScopeExit closeAll([this] {  // before the failure is logged
            x1->close();
            FCDS->Close();
            WCDS->Close();
        });
        // Names from the file reach DDL and SQL text.
        qosql::CheckIdentifier(table);
        FCDS->Close();
        if (FileExists(PFileName)) FCDS->LoadFromFile(importdiff::PlainContent(PFileName).Path());
        WCDS->Close();
        if (FileExists(fldPath)) WCDS->LoadFromFile(importdiff::PlainContent(fldPath).Path());
        if (!FCDS->Active() || FCDS->RecordCount() == 0 || !WCDS->Active() || WCDS->RecordCount() == 0) {
            Trace("No records found in " + PFileName);
            return;
        }
        for (int i = 0; i < FCDS->FieldCount(); ++i) qosql::CheckIdentifier(FCDS->Fields(i).FieldName());

        if (!UpgradeAttachWorkflowKey(table)) {
            bool present = true;
            TStringList names;
            try {
                x1->close();
                SetStatement(*x1, "Select * from " + table + " where 1=2 ");
                x1->open();
                for (const std::string& n : x1->Fields()) names.Add(LowerCase(n));
                x1->close();
            } catch (const std::exception&) {
                x1->close();
                present = false;
            }
            if (present)
                AddMissingColumns(table, names);
            else
                CreateDataTable(table);
        }

        int failed = 0;
        storedKeys_.reset();
        if (Transid.empty()) ReadStoredRowKeys(table);
        auto storeRows = [&] {
            if (table == "qopages") DeleteTableRows(table, "");
            FCDS->First();
            std::string K =
                !Transid.empty() ? "transid = " + LowerCase(QuotedStr(Transid)) : GetRowKeyCondition(table);
            std::string D = Trim(GetRowDeleteCondition(table));
            while (!FCDS->Eof() && !K.empty()) {
                try {
                    importdiff::RunAtomically(*Qopro->dbm, [&] {
                        if (!D.empty() && table != "qopages") {
                            const std::string piece =
                                Trim(FCDS->FindField("blobno") ? FCDS->FieldByName("blobno").AsString()
                                                               : std::string());
                            if (piece.empty() || piece == "1") DeleteTableRows(table, D);
                        }
                        InsertTableRow(table, K, Transid);
                    });
                    if (const std::string key = StoredRowKey(table); storedKeys_ && !key.empty())
                        storedKeys_->insert(key);
                } catch (const std::exception& e) {
                    Trace(std::string("Error: ") + e.what());
                    ++failed;
                }
                FCDS->Next();
                if (FCDS->Eof()) break;
                K = GetRowKeyCondition(table);
                D = Trim(GetRowDeleteCondition(table));
            }
        };
        // The table's old pages go only together with the new ones.
        if (table == "qopages")
            importdiff::RunAtomically(*Qopro->dbm, storeRows);
        else
            storeRows();

        Trace("***********************************");
        Trace("Tablename :" + table);
        Trace("Total no.records :" + IntToStr(FCDS->RecordCount()));
        Trace("No.records failed to import :" + IntToStr(failed));
        Trace("***********************************");
    } catch (const std::exception& e) {
        Trace(e.what());
        throw;
    }
}
