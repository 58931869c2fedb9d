// The schema change executor: construction, the run-or-list steps, names, the shared-use checks and the
// record of new numeric columns. The handlers live in uImportStructDef_Fields.cpp (fields),
// uImportStructDef_Tables.cpp (forms, DCs, schema moves, companion tables) and uImportStructDef_Seq.cpp
// (sequence rows).
#include "definitions/import/uImportStructDef.h"

#include "data/uDBManager.h"
#include "foundation/DbKinds.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;
using namespace std::placeholders;

// Binds the change events to handlers whose work is cut into steps that either run on the database
// or become lines of a change list. The wrappers around Step choose the switch, CompareOnly or
// CreateLog, and a failed step leaves its message in stepError_. Failures of DC steps also gather
// until TakeDCFailures collects them. The column check reads through TX and the shared-use checks
// through CX, so neither disturbs the other's dataset. Numeric columns noted by AddNumericField
// wait for InitAddedNumericFields, which must run after the columns exist.
TImportStructDef::TImportStructDef(TQoProvider* PQopro, bool PFromService)
    : Qopro(PQopro), FromService(PFromService) {
    // Any missing link from provider to connection leaves DbType empty instead of dereferencing
    // null.
    DbType = Qopro && Qopro->dbm && Qopro->dbm->Connection ? LowerCase(Qopro->dbm->Connection->DbType) : "";
    OnCreateField = std::bind(&TImportStructDef::DoCreateField, this, _1, _2, _3, _4);
    OnDeleteField = std::bind(&TImportStructDef::DoDeleteField, this, _1, _2, _3, _4);
    // This event neither runs nor lists anything. The stub keeps it callable, because calling an
    // empty std::function throws.
    OnFieldNameChange = [](pFld, pFld) { return std::string(); };
    OnSourceKeyChange = std::bind(&TImportStructDef::DoSourceKeyChange, this, _1, _2, _3, _4);
    OnFieldBasicPropertiesChange =
        std::bind(&TImportStructDef::DoFieldBasicPropertiesChange, this, _1, _2, _3, _4);
    OnSaveValueChange = std::bind(&TImportStructDef::DoSaveValueChange, this, _1, _2, _3, _4);
    OnTableNameChange = [](pFld, const std::string&, const std::string&, TStringList*) {
        return std::string();
    };
    OnSchemaNameChange = std::bind(&TImportStructDef::DoSchemaNameChange, this, _1, _2, _3);
    OnCreateTStruct = std::bind(&TImportStructDef::DoCreateTStruct, this, _1, _2);
    OnCreateDC = std::bind(&TImportStructDef::DoCreateDC, this, _1, _2, _3, _4, _5);
    OnDeleteDC = std::bind(&TImportStructDef::DoDeleteDC, this, _1, _2, _3, _4, _5);
    OnAsGridChange = std::bind(&TImportStructDef::DoAsGridChange, this, _1, _2, _3, _4, _5);
    OnModeOfEntryChange = std::bind(&TImportStructDef::DoModeOfEntryChange, this, _1, _2, _3, _4, _5, _6, _7);
    OnDeleteDetailRelations = std::bind(&TImportStructDef::DoDeleteDetailRelations, this, _1, _2);
    OnCreateorDeleteAttachTable =
        std::bind(&TImportStructDef::CompanionTable, this, "attach", _1, _2, _3, _4);
    OnCreateorDeleteHistoryTable =
        std::bind(&TImportStructDef::CompanionTable, this, "history", _1, _2, _3, _4);
    OnCreateorDeleteWorkflowTable = std::bind(&TImportStructDef::DoWorkflowTable, this, _1, _2, _3, _4);
    OnCreateorDeleteTraceabilityTable =
        std::bind(&TImportStructDef::CompanionTable, this, "trace", _1, _2, _3, _4);
    OnCreateSeqInfo = std::bind(&TImportStructDef::CreateSeqInfo, this, _1, _2, _3);
    if (Qopro && Qopro->dbm) {
        TX = Qopro->dbm->GetXDS(nullptr);
        CX = Qopro->dbm->GetXDS(nullptr);
    }
    // CreateLog starts clear in both modes, so destructive steps run until it is set, even while
    // additive ones are only listed.
    CompareOnly = !PFromService;
    CreateLog = false;
}

TImportStructDef::~TImportStructDef() = default;

// ---------------------------------------------------------------------------------------------------
// Steps

bool TImportStructDef::Step(bool listed, const std::string& line, const std::function<void()>& run) {
    // A listed step counts as a success even when SQLScriptList is null and the line is dropped,
    // so true does not prove that the database changed.
    if (listed) {
        if (SQLScriptList) SQLScriptList->Add(line);
        return true;
    }
    try {
        run();
        return true;
    } catch (const std::exception& e) {
        // A later success does not clear this text, so it is meaningful only straight after a step
        // returned false.
        stepError_ = e.what();
        Trace("Schema change step failed: " + stepError_);
        return false;
    }
}

bool TImportStructDef::DCStep(bool listed, const std::string& what, const std::string& line,
                              const std::function<void()>& run) {
    if (Step(listed, line, run)) return true;
    dcFailures_.push_back(what + ": " + stepError_);
    return false;
}

std::string TImportStructDef::TakeDCFailures() {
    std::string out;
    // The newline goes in front of each message but the first, so two failures give two lines with
    // no trailing break.
    for (const std::string& failure : dcFailures_) out += (out.empty() ? "" : "\n") + failure;
    dcFailures_.clear();
    return out;
}

bool TImportStructDef::AdditiveQuery(const std::string& sql) {
    // The lambda holds sql by reference. That works because Step calls it before returning and
    // never stores it.
    return Additive("Query=" + sql, [&] { Exec(sql); });
}

bool TImportStructDef::DestructiveQuery(const std::string& sql) {
    return Destructive("Query=" + sql, [&] { Exec(sql); });
}

void TImportStructDef::Checked(const std::function<void()>& op) {
    op();
    // Turning ErrorStr into an exception lets the catch in Step treat such operations like any
    // other failure.
    if (!Qopro->ErrorStr.empty()) throw Exception(Qopro->ErrorStr);
}

void TImportStructDef::Exec(const std::string& sql) {
    Qopro->ExecSQL(sql, "", "", false);
}

// ---------------------------------------------------------------------------------------------------
// Names and texts

std::string TImportStructDef::Dialect() const {
    return SqlDialect(DbType);
}

TGeneralFunctions& TImportStructDef::G() const {
    return *Qopro->dbm->gf;
}

std::string TImportStructDef::Lower() const {
    return G().SQLLower.empty() ? "lower" : G().SQLLower;
}

void TImportStructDef::Trace(const std::string& line) const {
    // G() dereferences the whole chain unchecked, so these tests must come before it. They also
    // let Trace be called without a provider.
    if (Qopro && Qopro->dbm && Qopro->dbm->gf && G().DoDebug && G().DoDebug->Msg) G().DoDebug->Msg(line);
}

void TImportStructDef::ImportLog(const std::string& line) const {
    if (WriteLog) {
        WriteLog(line);
        return;
    }
    if (Qopro && Qopro->dbm && Qopro->dbm->gf && G().DoDebug) G().DoDebug->Log(line);
}

bool TImportStructDef::ValidName(const std::string& name, const std::string& what, bool qualified,
                                 bool mayBeEmpty) const {
    if (name.empty() && mayBeEmpty) return true;
    if (qualified ? qosql::IsTableName(name) : qosql::IsIdentifier(name)) return true;
    ImportLog("Invalid " + what + " '" + name + "': the schema change is skipped");
    return false;
}

std::string TImportStructDef::Qualified(const std::string& schemaname, const std::string& table) {
    // Takes the bare schema name and adds the dot itself: "abc" and "t1" give "abc.t1", and an
    // empty schema gives "t1".
    return schemaname.empty() ? table : schemaname + "." + table;
}

// ---------------------------------------------------------------------------------------------------
// Column check

void TImportStructDef::RefreshColumnCheck() {
    // The column list is reused while the table name stays the same. A column added after the read
    // is not seen until OTName is reset or another table is read.
    if (OTName == tname) return;
    // Noted before the read, so a failed read is not repeated for the same table either.
    OTName = tname;
    txFields_.clear();
    if (!TX) return;
    try {
        TX->close();
        // The condition is never true, so the query brings back the column names without any rows.
        SetStatement(*TX, "select * from " + tname + " where 1=2");
        TX->open();
        txFields_ = TX->Fields();
        TX->close();
    } catch (const std::exception&) {
        // After a failed read the table counts as having no columns, and FieldNotInTable answers
        // true for every name. The second close may raise as well, which is ignored.
        txFields_.clear();
        try {
            TX->close();
        } catch (const std::exception&) {
        }
    }
}

bool TImportStructDef::FieldNotInTable(const std::string& column) const {
    for (const std::string& f : txFields_)
        if (SameText(f, column)) return false;
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Shared-use checks and new numeric columns

namespace {

// True when `sql` gives no row on `d`; raises when it cannot be run. `d` is closed afterwards.
bool NoRows(TXDS& d, const std::string& sql) {
    d.close();
    // The guard closes the dataset when the query raises too. On the normal path the result of
    // isempty is taken before the guard runs.
    ScopeExit closeAfter([&d] { d.close(); });
    SetStatement(d, sql);
    d.open();
    return d.isempty();
}

}  // namespace

// True when no other form has both a DC on the table and a field of this name. If form "b" has a
// DC on "t1" and a field "amt", asking about "amt" on "t1" for form "a" gives false. Both sides
// are lower-cased, so case does not matter. CX must exist, which needs a provider with a database
// manager.
bool TImportStructDef::FieldNotShared(const std::string& fname, const std::string& tablename,
                                      const std::string& transid) {
    const std::string L = Lower();
    return NoRows(
        *CX, "select dc.tstruct as structname, dc.tablename, fld.fname from qopflds fld, qopdc dc where " +
                 L + "(fld.tstruct)=" + L + "(dc.tstruct) and " + L + "(dc.tstruct)<>" +
                 QuotedStr(LowerCase(transid)) + " and " + L +
                 "(dc.tablename)=" + QuotedStr(LowerCase(tablename)) + " and " + L +
                 "(fld.fname)=" + QuotedStr(LowerCase(fname)));
}

// Further DCs of the same form on this table do not count as sharing, because rows of transid
// itself are excluded.
bool TImportStructDef::TableNotShared(const std::string& tablename, const std::string& transid) {
    const std::string L = Lower();
    return NoRows(*CX, "select tablename, tstruct from qopdc where " + L +
                           "(tablename)=" + QuotedStr(LowerCase(tablename)) + " and " + L + "(tstruct)<>" +
                           QuotedStr(LowerCase(transid)));
}

void TImportStructDef::AddNumericField(const std::string& tablename, const std::string& fname) {
    Trace("Adding numeric field " + fname + " in table " + tablename);
    // The key is lower-cased here and again in InitAddedNumericFields. The two forms must stay
    // identical or the lookup there misses.
    if (CreatedDCTables.count(LowerCase(tablename)))
        FreshNumericColumns.insert(LowerCase(tablename) + "=" + LowerCase(fname));
    const int i = AddedNumericFields.IndexOfName(tablename);
    if (i < 0) {
        AddedNumericFields.Add(tablename + "=" + fname);
        return;
    }
    const std::string value = Trim(AddedNumericFields.ValueFromIndex(i));
    for (const std::string& item : SplitString(value, ","))
        if (item == fname) return;
    // Adding "rate" to "t1=qty" gives "t1=qty,rate". Adding "qty" again returns earlier, so the
    // column gets one update.
    AddedNumericFields.SetValueFromIndex(i, value + "," + fname);
}

void TImportStructDef::InitAddedNumericFields() {
    // Rows that hold a value keep it: only empty cells become 0, one statement per column.
    for (int i = 0; i < AddedNumericFields.Count(); ++i) {
        const std::string table = AddedNumericFields.Names(i);
        const std::string value = AddedNumericFields.ValueFromIndex(i);
        // Columns are counted from 1 and the first empty result ends the loop: "qty,rate" is
        // handled at 1 and 2 and stops at 3.
        for (int n = 1;; ++n) {
            const std::string column = G().GetNthString(value, n);
            if (column.empty()) break;
            if (FreshNumericColumns.count(LowerCase(table) + "=" + LowerCase(column))) continue;
            // This runs outside Step, so a failure leaves the method at once and the later columns
            // are not updated.
            Exec("update " + table + " set " + column + "=0 where " + column + " is null");
        }
    }
    // Reached only when all updates succeeded; after an exception the three records are kept. They
    // are emptied together because a created table may hold rows by the next run and must no
    // longer count as fresh.
    AddedNumericFields.Clear();
    CreatedDCTables.clear();
    FreshNumericColumns.clear();
}
