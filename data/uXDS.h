#pragma once
// The dataset through which all SQL of the system runs.
//
// A TXDS is made on a connection record and binds, once, each of its public operations to the
// implementation of the record's back end: "ado" and "dbx" connections run through their driver query,
// a remote session forms requests it cannot send, and the buffered mode rebinds a few operations to an
// in-memory client dataset filled from the driver query. Column values and parameters pass as text
// through the holders TXField and TXParam.
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "data/drivers/DbDriver.h"
#include "data/uConnect.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/ClientDataSet.h"
#include "platform/FieldType.h"
#include "platform/FormatSettings.h"
#include "platform/PlainNumbers.h"
#include "platform/ShortCopy.h"
#include "platform/Streams.h"
#include "platform/StringList.h"
#include "platform/TextHash.h"

class TXDS;

// Told the text of every statement a dataset executes.
using TUpdateChanges = std::function<void(const std::string& SqlText)>;

using TXSetValue = std::function<void(const std::string& Name, const std::string& Value)>;

// One statement parameter of a driver query.
struct TXQueryParam {
    std::string Name;
    platform::TFieldType DataType = platform::TFieldType::ftUnknown;
    db::ParamType Kind = db::ParamType::Text;
    std::string Value;
    bool Bound = false;  // a value was given since the statement was set
    bool IsNull = false;
};

// Sets `to` to `from` in the buffer `to` already has (column reads set short names and values millions of
// times); a text of 17 to 32 bytes (a hash, a double's digits) that fits is copied without a call too.
inline void SetText(std::string& to, std::string_view from) {
    struct Bytes16 {
        char b[16];
    };
    const size_t n = from.size();
    if (n > 16 && n <= 32 && n <= to.size()) {
        platform::CopyTwoWords<Bytes16>(to.data(), from.data(), n);
        to.resize(n);
        return;
    }
    platform::AssignText(to, from);
}

// The driver query of a dataset: a statement with its `:name` parameters, run on the record's driver
// connection, and the fully fetched result with a row cursor.
class TXQuery {
    // How a column's driver text is handed out.
    enum class TextForm : unsigned char { AsIs, Date, Time, DateTime, Fraction };

public:
    explicit TXQuery(pConnection c);

    // The statement text (each line ends with CRLF, as a string list's text does) and its lines.
    const std::string& SqlText() const;
    void SetSqlText(const std::string& text);
    // The same, taking over the text's buffer where it can (a large statement is not copied).
    void SetSqlText(std::string&& text);
    // The statement's own list; edits through it are seen at the next use of the statement.
    platform::TStringList& SQL();
    // Changes the statement and keeps the values of parameters whose names it still holds.
    void SetSqlTextKeepParams(const std::string& text);

    std::vector<TXQueryParam>& Params();
    TXQueryParam& Param(int index);  // raises "List index out of bounds (n)"
    TXQueryParam* FindParam(const std::string& name);
    TXQueryParam& ParamByName(const std::string& name);  // raises "Parameter 'x' not found"

    void Open();
    // For a query that only reads: Open asks for the values of binary and character columns in the
    // server's binary form (IDbConnection::QueryBinary), so that bytes do not cross as text. Off by default.
    void SetBinaryResult(bool on) { binary_ = on; }
    bool BinaryResult() const { return binary_; }
    // For a read of stored definitions: Open runs it through IDbConnection::QueryDefinition, whose
    // answer a service host keeps until the definition stamp moves. Off by default.
    void SetDefinitionRead(bool on) { definition_ = on; }
    bool DefinitionRead() const { return definition_; }
    // Prepares the statement and takes the columns its result would have, without running it: the query
    // is then open on no rows. Parameters need no values.
    void Describe();
    void ExecSQL();
    void Close();
    bool Active() const { return active_; }
    void SetActive(bool on) { on ? Open() : Close(); }
    bool Eof() const;
    bool IsEmpty() const;
    void First();
    void Next();
    int64_t RecNo() const { return row_; }
    int64_t RowCount() const;
    int64_t RowsAffected() const { return rowsAffected_; }

    // Columns of the open result.
    int FieldCount() const;
    int FieldIndex(std::string_view name) const {  // -1 when absent or closed
        // A walk asks for the columns in the same order on every row: the column read after the one read
        // last, the time before, is tried first (the guess is always a column no earlier one has the name
        // of: one found by name or, at first, the next such column).
        if (guessColumn_ < columns_.size()) {
            const uint32_t i = guessColumn_;
            const ColumnInfo& next = columns_[i];
            if (platform::TextEqual()(next.name, name)) {
                guessColumn_ = next.next;
                lastColumn_ = i;
                return static_cast<int>(i);
            }
        }
        return FindFieldIndex(name);
    }
    // The same for the NUL-terminated `name`, measured only when it is not the guessed column's; `length`
    // is set to its length, `exact` to whether it has the bytes of the column's name (not only the letters).
    int FieldIndex(const char* name, size_t& length, bool& exact) const {
        if (guessColumn_ < columns_.size()) {
            const uint32_t i = guessColumn_;
            const ColumnInfo& next = columns_[i];
            if ((exact = SameBytesZ(next.name, name)) || platform::SameTextZ(next.name, name)) {
                length = next.name.size();
                guessColumn_ = next.next;
                lastColumn_ = i;
                return static_cast<int>(i);
            }
        }
        const std::string_view s(name);
        length = s.size();
        const int i = FindFieldIndex(s);
        exact = i >= 0 && columns_[static_cast<size_t>(i)].name == s;
        return i;
    }
    // Changes whenever the columns do (each open and close), so that a column's number and this tell one
    // column of one result.
    uint64_t ColumnsGeneration() const { return columnsGeneration_; }
    const db::Column& FieldColumn(int index) const;
    // The type and size of a column of the open result, kept beside the result for the column reads.
    platform::TFieldType FieldType(int index) const { return columns_[static_cast<size_t>(index)].type; }
    int32_t FieldSize(int index) const { return columns_[static_cast<size_t>(index)].size; }
    bool FieldIsNull(int index) const;
    // The value of the current row as the dataset hands it out: dates in the process format's text,
    // fractional numbers with the process decimal separator, everything else as the driver gives it.
    std::string FieldText(int index) const;
    // The same text, written into `out` (whose buffer is reused).
    void FieldTextTo(int index, std::string& out) const {
        TextTo(columns_[static_cast<size_t>(index)].form, index, out);
    }
    // FieldTextTo with the column's type and size, for the column holders.
    void ReadField(int index, std::string& out, platform::TFieldType& type, int32_t& size) const {
        const ColumnInfo& column = columns_[static_cast<size_t>(index)];
        type = column.type;
        size = column.size;
        TextTo(column.form, index, out);
    }
    // ReadField, also setting `name` to `nameText`. The column and its cell are read before any text is
    // written: a byte written could be any object's, so what was read before it would be read again.
    void ReadNamedField(int index, std::string_view nameText, std::string& name, std::string& out,
                        platform::TFieldType& type, int32_t& size) const {
        const ColumnInfo& column = columns_[static_cast<size_t>(index)];
        const TextForm form = column.form;
        type = column.type;
        size = column.size;
        std::string_view v;
        const bool value = CellText(index, v);
        const char separator = settings_->DecimalSeparator;
        SetText(name, nameText);
        WriteText(form, value, v, separator, out);
    }

    // The stored bytes or text of the current row, unconverted.
    std::string FieldRaw(int index) const;
    std::vector<std::string> FieldNames() const;
    const db::IDbResult* Result() const { return result_.get(); }

    db::IDbConnection& Connection() const;  // raises when the record has no driver connection
    const std::string& Kind() const;

private:
    void RefreshParams(bool keepValues);
    void CheckActive() const;
    void IndexColumns();
    int FindFieldIndex(std::string_view name) const;
    // `a` is the NUL-terminated `z`, byte for byte (read no further than where they differ).
    static bool SameBytesZ(std::string_view a, const char* z) {
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] != z[i]) return false;
        return z[a.size()] == 0;
    }
    // The driver text of the current row's column `index`; false for a null and past the last row.
    bool CellText(int index, std::string_view& v) const {
        if (rowCells_) {  // read straight from the result's table (only while on a row)
            const db::CellTable::Cell& c = rowCells_[index];
            if (c.length == db::CellTable::kNull) return false;
            v = {c.text, c.length};
            return true;
        }
        return row_ < rows_ && result_->ValueIfNotNull(row_, index, v);
    }
    void TextTo(TextForm form, int index, std::string& out) const {
        std::string_view v;
        const bool value = CellText(index, v);
        WriteText(form, value, v, settings_->DecimalSeparator, out);
    }
    // Writes into `out` the text handed out for the driver text `v` (none when `!value`: empty) of a column
    // of text form `form`, fractional numbers with the decimal separator `separator`.
    void WriteText(TextForm form, bool value, std::string_view v, char separator, std::string& out) const {
        if (!value) {
            out.clear();
        } else if (form == TextForm::AsIs) {
            SetText(out, v);
        } else if (form == TextForm::Fraction) {
            SetText(out, v);
            if (separator != '.')
                for (char& ch : out)
                    if (ch == '.') ch = separator;
        } else {
            DateTextTo(form, v, out);
        }
    }
    // Writes into `out` the text the dataset hands out for the driver text `v` of a date or time column
    // of text form `form`.
    void DateTextTo(TextForm form, std::string_view v, std::string& out) const;

    pConnection c_;
    // The process-wide format settings (one record for the life of the process), read at every value.
    const platform::TFormatSettings* settings_;
    // The statement's lines are made from text_ only when SQL() asks for them (listStale_ until then);
    // once the list is handed out it holds the statement and text_ follows it.
    platform::TStringList sql_;
    mutable std::string text_;  // the list's text, kept while the list is not handed out
    bool listShared_ = false;
    bool listStale_ = false;
    // The length and hash of the text params_ were read from, and whether text_ is still that text (set
    // when they are read or checked, cleared by every new text; the list handed out is always checked).
    std::pair<size_t, size_t> paramsMark_{std::string::npos, 0};
    bool paramsCurrent_ = false;
    std::vector<TXQueryParam> params_;
    std::unique_ptr<db::IDbResult> result_;
    // Of the open result: its columns by name (ignoring case; the first of equal names), each column's
    // text form, type, size and name, and its row count. Only a result of more than kIndexedColumns
    // columns has the index (its keys are the result's own names); a narrower one is searched in order.
    static constexpr int kIndexedColumns = 16;
    std::unordered_map<std::string_view, int, platform::TextHash, platform::TextEqual> columnIndex_;
    // (32 bytes, so that a column's place is a shift of its index)
    struct ColumnInfo {
        std::string_view name;
        platform::TFieldType type;
        int32_t size;
        mutable uint32_t next;  // the column found after this one the last time (see FieldIndex)
        TextForm form;
        bool first;  // no earlier column has the name
    };
    std::vector<ColumnInfo> columns_;
    // The open result's table of its values, where it keeps one (else no cells), and the current row's
    // cells in it.
    db::CellTable cells_;
    const db::CellTable::Cell* rowCells_ = nullptr;
    void SetRow(int64_t row);
    // The column FieldIndex found last, and the one found after it the time before (its `next`), which
    // is tried first (kept beside it: the guess is one load from the query); both past the end while no
    // result is open.
    mutable uint32_t lastColumn_ = 0;
    mutable uint32_t guessColumn_ = UINT32_MAX;
    uint64_t columnsGeneration_ = 0;
    int64_t rows_ = 0;
    int64_t row_ = 0;
    int64_t rowsAffected_ = 0;
    bool active_ = false;
    bool binary_ = false;
    bool definition_ = false;
};

// The value a column or parameter holder keeps, with its typed accessors. A stored value is passed on to
// the holder's XSetValue.
class TXValueHolder {
public:
    TGeneralFunctions* gf = nullptr;
    pConnection Connection = nullptr;
    std::string name;
    std::string value;
    TXSetValue XSetValue;
    platform::TFieldType DataType = platform::TFieldType::ftUnknown;

    const std::string& AsString() const { return value; }
    // The plain forms read here (a walk reads millions), the others by the conversions.
    int AsInteger() const {
        int v;
        return platform::TryPlainInt(value, v) ? v : ReadInteger();
    }
    double AsFloat() const {
        double v;
        return platform::TryPlainFloat(value, processSettings_->DecimalSeparator, v) ? v : ReadFloat();
    }
    double AsDateTime() const;
    double AsDate() const;
    void SetAsString(const std::string& v);
    void SetAsInteger(int v);
    void SetAsFloat(double v);
    void SetAsDate(double v);

protected:
    // The process-wide format settings (one record for the life of the process), taken once.
    const platform::TFormatSettings* processSettings_ = &platform::DefaultFormatSettings();
    int ReadInteger() const;
    double ReadFloat() const;
    void Store(const std::string& v);
    // The date and time as the connected database writes it.
    std::string DbDateTimeText(double v) const;
};

// The column holder of a dataset.
class TXField : public TXValueHolder {
public:
    int32_t DataSize = 0;

    bool AsBoolean() const;
    void SetAsDateTime(double v);
    void SetAsBoolean(bool v);
};

// The parameter holder of a dataset.
class TXParam : public TXValueHolder {
public:
    // Stored inside the session's date pattern.
    void SetAsDateTime(double v);
};

// The provider that feeds the buffered client dataset from the driver query.
struct TXProvider {
    std::string Name;
    TXQuery* DataSet = nullptr;
};

using TXFieldByName = std::function<TXField*(const std::string& s)>;
using TXParamByName = std::function<TXParam*(const std::string& s)>;
using TXSetSQL = std::function<void(const platform::TStringList& s)>;
using TXGetSQL = std::function<platform::TStringList&()>;
using TXSetSQLText = std::function<void(const std::string& s)>;
using TXGetSQLText = std::function<std::string()>;
using TXOpen = std::function<void()>;
using TXEof = std::function<bool()>;
using TXInsert = std::function<void(const std::string& table)>;
using TXUpdate = std::function<void(const std::string& table, const std::string& where)>;
using TXFindRecord = std::function<bool(const std::string& table, const std::string& where)>;
using TXSetActive = std::function<void(bool f)>;
using TXAssignParam =
    std::function<void(int32_t ParamNo, const std::string& ParamValue, const std::string& ParamType)>;
using TXQuote = std::function<std::string(const std::string& tablename)>;
using TXStoredProcExec = std::function<std::string(const std::string& spname, const std::string& invars,
                                                   const std::string& outvars)>;
using TXReadMemo = std::function<void(const std::string& fname, const std::string& filename)>;
using TXWriteMemo = std::function<void(const std::string& fname, const std::string& table,
                                       const std::string& where, const std::string& filename)>;
using TXReadStream =
    std::function<void(const std::string& fname, const std::string& sname, platform::TStringStream& stm)>;
using TXWriteStream =
    std::function<void(const std::string& fname, const std::string& table, const std::string& where,
                       platform::TStringStream& stm, bool isblob)>;
using TNotifyEvent = std::function<void(TXDS& sender)>;

class TXDS {
public:
    // Raises "Database connection not established. Please varify connection parameters and DB
    // connectivity" when `c` is null. `gfun` is not owned and may be null only for a dataset that runs no
    // statement.
    TXDS(const std::string& SName, pConnection c, TGeneralFunctions* gfun);
    ~TXDS();
    TXDS(const TXDS&) = delete;
    TXDS& operator=(const TXDS&) = delete;

    const std::string& Name() const { return name_; }

    // Buffered mode.
    bool buffered() const { return fcds; }
    void setbuffered(bool value);
    // For a statement that only reads: binary and character columns come in the server's binary form (see
    // TXQuery::SetBinaryResult).
    void setbinaryresult(bool value);
    // For a read of stored definitions (see TXQuery::SetDefinitionRead); the client dataset is read anew.
    void setdefinitionread(bool value);

    // Statement text.
    std::string SqlText();
    void SetSqlText(const std::string& s);
    platform::TStringList& SQL();
    void SetSQL(const platform::TStringList& s);

    // Running and walking.
    void open();
    // A describe-only open: the driver query (in buffered mode given the client dataset's command and
    // parameters) learns the columns of its result, names and kinds as open gives them, without running
    // the statement. The columns are read through Query(); the client dataset is not opened.
    void describe();
    void execsql();
    // Sends the statements of `sets`, each set and bound (`execute`: run by execsql, else by open), to the
    // server ahead of their runs, in one round trip where the connection pipelines them
    // (db::IDbConnection::SendAhead); the caller then runs each, in this order, before anything else runs
    // on the session. Nothing is sent unless every set runs its text as it stands straight through the
    // driver of one connection (no client dataset, no table names lower-cased, no login-date check). A set
    // that opens is sent as a read (db::IDbConnection::AheadStatement::reads): its text only reads.
    struct TAhead {
        TXDS* set;
        bool execute;
    };
    static void SendAhead(const std::vector<TAhead>& sets);
    // The statement `a.set` hands its connection's driver when it runs as it stands, for a list of
    // statements sent ahead that holds others of the driver's (db::IDbConnection::SendAhead); none where
    // SendAhead would send nothing for it.
    static std::optional<db::IDbConnection::AheadStatement> StatementAhead(const TAhead& a);
    // The statements SendAhead sends for `sets`, appended to `out`; answers the connection of the sets, or
    // null (and `out` unchanged) where SendAhead would send nothing for them.
    static pConnection AheadStatements(const std::vector<TAhead>& sets,
                                       std::vector<db::IDbConnection::AheadStatement>& out);
    void close();
    bool eof();
    bool isempty();
    void first();
    void next();

    // Columns and parameters.
    // The column's value is read into a holder (the column's own or a spare, see TakeHolder), so the
    // results of several calls in one expression are distinct objects; each stays as read for at least
    // kFieldHolders later reads.
    TXField& fieldbyname(std::string_view s) {
        if (!columnsOf_) return FieldByNameBound(s);
        const int i = columnsOf_->FieldIndex(s);
        if (i < 0) ColumnNotFound(s);
        TXField& f = TakeHolder(i);
        columnsOf_->ReadNamedField(i, s, f.name, f.value, f.DataType, f.DataSize);
        return f;
    }
    // The same for a NUL-terminated name (the walks of a result: one call a value).
    TXField& fieldbyname(const char* s);
    // fieldbyname(s).AsString() of the current row written into `out`, without taking a column holder
    // (a walk reading many cells keeps its buffer); raises the same way for a missing column.
    void FieldTextTo(std::string_view s, std::string& out) {
        if (!columnsOf_) {
            out = FieldByNameBound(s).AsString();
            return;
        }
        const int i = columnsOf_->FieldIndex(s);
        if (i < 0) ColumnNotFound(s);
        columnsOf_->FieldTextTo(i, out);
    }
    TXField* findfield(std::string_view s);
    TXParam& parambyname(const std::string& s);
    std::vector<std::string> Fields() const;  // column names of the driver query's result
    bool Active();
    void SetActive(bool f);

    // Submitted values and statement lists.
    void Submit(const std::string& FieldName, const std::string& FieldValue, const std::string& DataType);
    void ClearEdit();
    void GenerateValueLists();
    // Only the lists of an insert (InsFields, InsValues) or of an update (UpdFields); the others stay empty.
    void GenerateValueLists(bool forInsert, bool forUpdate);
    void GeneratePlainValueLists();
    void GenerateParamLists();
    void GenerateMySqlParamLists();
    // Before a row write: the parameterised lists of the connection's kind (after BeforePost) where the
    // connection writes with parameters; false where it writes the plain value lists.
    bool PrepareParamLists();
    std::string GenerateInsertQuery(const std::string& TableName);

    // Row writing, lookup and deletion.
    void insert(const std::string& table);
    void update(const std::string& table, const std::string& where);
    void Edit(const std::string& table, const std::string& where);
    void Append(const std::string& table);
    void Post();
    void AddOrEdit(const std::string& table, const std::string& where);
    // Held-back row inserts: while DeferInserts is set, an insert inside a PostgreSQL transaction (pinsert,
    // its values as parameters that convert as their literals would), or with parameters inside a MySQL or
    // MariaDB transaction (dinsert), is made and kept instead of run, to go to the server with the inserts
    // kept with it in fewer round trips (db::IDbConnection::ExecuteGuarded) when WriteDeferred is called.
    // The caller calls it before anything else runs on the session, and promises that the BeforePost
    // handler leaves a kept row's values as they are: a refused PostgreSQL row is written again as the
    // writer does it, the same statement up to nine attempts, each failure logged, and the rows after it go
    // again after it; a refused MySQL or MariaDB row raises its error at once, as its writer does, which
    // gives the transaction up. A row refused on its last attempt raises its error; DeferredLeft then counts
    // the rows kept and not written, that one included (of MySQL and MariaDB rows, all of them: the
    // rollback undoes those written), until the next WriteDeferred or DropDeferred.
    // With DeferRewrite also set, a row kept now may be changed by its BeforePost handler (a number found
    // taken): when refused it is written again as the writer writes a row it runs at once, its values and
    // its handler (as the row had them when kept) restored, the handler run again before each attempt.
    bool DeferInserts = false;
    bool DeferRewrite = false;
    // Set by a caller whose failure of a statement here ends the transaction: the owner of the transaction
    // rolls it back before anything else runs on the session. The statements then run without the
    // per-statement savepoint that PostgreSQL otherwise needs for a caller that goes on after a failure.
    // Without it the driver prepares no statement inside a transaction (a prepared statement gone stale
    // is run again under its savepoint): it suits statements whose values are written into their text.
    bool FailureEndsTransaction = false;
    // FailureEndsTransaction set for a scope, as it was before at its end.
    class TFailureEndsTransaction {
    public:
        TFailureEndsTransaction(TXDS& ds, bool ends) : ds_(ds), was_(ds.FailureEndsTransaction) {
            ds_.FailureEndsTransaction = ends;
        }
        ~TFailureEndsTransaction() { ds_.FailureEndsTransaction = was_; }
        TFailureEndsTransaction(const TFailureEndsTransaction&) = delete;
        TFailureEndsTransaction& operator=(const TFailureEndsTransaction&) = delete;

    private:
        TXDS& ds_;
        bool was_;
    };
    void WriteDeferred();
    size_t DeferredLeft() const { return deferred_.size(); }
    void DropDeferred() {
        deferred_.clear();
        deferredRows_.clear();
    }
    // The rows held back, as the statements that write them, for a caller that runs them itself (with
    // statements of its own in one ExecuteGuarded) and tries no refused row again; none held any more.
    std::vector<db::IDbConnection::AheadStatement> TakeDeferred() {
        deferredRows_.clear();
        return std::exchange(deferred_, {});
    }
    // Moves the rows `from` holds back (DeferInserts) to the end of this dataset's, to be written after
    // them by the same WriteDeferred, each as its own writer would have written it. Both datasets write
    // on one connection and hold their rows the same way (literal rows of a PostgreSQL transaction, or
    // rows of a batch), the rows moved neither rewritten nor tried again: false, and nothing moved,
    // otherwise.
    bool TakeDeferred(TXDS& from);
    bool FindRecord(const std::string& table, const std::string& where);
    void DeleteRecord(const std::string& table, const std::string& where);
    std::string GetTable() const { return Updatetable; }

    // Parameters.
    void AssignParam(int32_t ParamNo, const std::string& ParamValue, const std::string& ParamType);
    platform::TStringList& GetParamNames();
    void ClearParams();
    std::string GetFieldType(const std::string& fname);

    // Long values.
    void ReadMemo(const std::string& fname, const std::string& filename);
    void ReadStream(const std::string& fname, const std::string& sname, platform::TStringStream& stm);
    void ReadBlob(const std::string& fname, const std::string& filename);
    void WriteMemo(const std::string& fname, const std::string& table, const std::string& where,
                   const std::string& filename);
    void WriteStream(const std::string& fname, const std::string& table, const std::string& where,
                     platform::TStringStream& stm, bool isblob);
    void WriteBlob(const std::string& fname, const std::string& table, const std::string& where,
                   const std::string& filename);

    // Stored procedures and quoting.
    std::string StoredProcExec(const std::string& spName, const std::string& invars,
                               const std::string& outvars);
    std::string Quote(const std::string& TableName);
    void SetCDSName(const std::string& Name) { CDSName = Name; }

    // Bound operations (see the binding in the constructor).
    TXFieldByName XFieldByName;
    TXParamByName XParamByName;
    TXSetSQL xsetsql;
    TXGetSQL xgetsql;
    TXSetSQLText xsetsqltext;
    TXGetSQLText xgetsqltext;
    TXOpen XOpen, XClose, xexecsql;
    TXEof xeof, xisempty;
    TXOpen xfirst, xnext;
    TXFieldByName XFindField;
    TXInsert XInsert;
    TXUpdate XUpdate;
    TXFindRecord XFindRecord;
    TXUpdate XDelete;
    TXEof XGetActive;
    TXSetActive XSetActive;
    TXAssignParam XAssignParam;
    TXStoredProcExec XStoredProcExec;
    TXQuote XQuote;
    TXReadMemo XReadMemo;
    TXWriteMemo XWriteMemo;
    TXReadMemo XReadBlob;
    TXWriteMemo XWriteBlob;
    TXReadStream XReadStream;
    TXWriteStream XWriteStream;

    bool fcds = false;
    // The column holders that fieldbyname and findfield answer (TakeHolder): each column has its own,
    // made when first read, which a read of the column takes when kFieldHolders reads have passed since it
    // was handed out last; a column read again sooner takes one of the spare holders, in turn
    // (NextFieldHolder). So a holder stays as read for at least kFieldHolders reads, and a walk's holder
    // mostly holds its column's name already and a value of the size of the next one.
    static constexpr unsigned kFieldHolders = 4;
    std::array<TXField, kFieldHolders> fieldHolders_;
    unsigned nextFieldHolder_ = 0;
    TXField& NextFieldHolder() {
        TXField& f = fieldHolders_[nextFieldHolder_];
        nextFieldHolder_ = (nextFieldHolder_ + 1) % kFieldHolders;
        return f;
    }
    // A column's own holder: the count of reads when it was last handed out, and the generation of the
    // query's columns (TXQuery::ColumnsGeneration) in which its name was set to the column's name as the
    // result spells it (0: not known to be).
    struct ColumnHolder {
        std::unique_ptr<TXField> holder;
        uint64_t handedOutAt = 0;
        uint64_t nameGeneration = 0;
    };
    std::vector<ColumnHolder> columnHolders_;
    uint64_t holderReads_ = 0;
    // The column's own holder when it may be handed out now (else null, and the read is counted all the
    // same); TakeHolder takes a spare then.
    ColumnHolder* OwnHolder(int column) {
        const uint64_t read = ++holderReads_;
        if (static_cast<size_t>(column) < columnHolders_.size()) {
            ColumnHolder& own = columnHolders_[static_cast<size_t>(column)];
            if (own.holder && read - own.handedOutAt >= kFieldHolders) {
                own.handedOutAt = read;
                return &own;
            }
        }
        return nullptr;
    }
    // The holder for a read of `column` whose name the caller sets.
    TXField& TakeHolder(int column) {
        ColumnHolder* own = OwnHolder(column);
        if (!own) return TakeOtherHolder(column);
        own->nameGeneration = 0;
        return *own->holder;
    }
    // After OwnHolder found none: the column's holder made now, or else a spare.
    TXField& TakeOtherHolder(int column);
    std::unique_ptr<TXParam> XParam;
    std::string InsFields, FTypes, InsValues, UpdFields, Updatetable, prmFields, prmValues, pTypes,
        updatecondition, Commands;
    platform::TStringList Flds, Vals;
    std::unique_ptr<pugi::xml_document> pdoc;
    int32_t prmNo = 0;
    TGeneralFunctions* gf = nullptr;
    std::string qop_dateparams = ",";
    pConnection Connection = nullptr;
    std::unique_ptr<TXProvider> Provider;
    std::unique_ptr<TXQuery> Dbx;
    std::unique_ptr<TXQuery> Ado;
    std::unique_ptr<platform::TClientDataSet> CDS;
    int32_t Tag = 0;
    bool Editing = false;
    bool Inserting = false;
    TNotifyEvent BeforePost;
    platform::TStringList ParamNames;
    pugi::xml_node pnode;
    TUpdateChanges UpdateChanges;
    std::string CDSName;
    // Upper bound of reconnect-and-retry rounds of one statement.
    int MaxReconnectRetries = 3;

    // The driver query of this dataset's back end (Dbx or Ado); null for the remote back end.
    TXQuery* Query() const { return Dbx ? Dbx.get() : Ado.get(); }
    // Wraps the date placeholder `name` of `statement` in the dialect's date expression.
    std::string WrapDateParam(const std::string& statement, const std::string& name);

private:
    // Flds.IndexOf(name) for Submit, through an index of the lines kept while Flds stays as Submit left it.
    // The index is a table of line numbers placed by the names' hashes: every row's write fills it again
    // without allocating once it has grown to the row's columns.
    int SubmittedFieldIndex(const std::string& name);
    void IndexSubmittedField(int line);
    void PlaceSubmittedField(int line);
    std::vector<int> fldsSlots_;  // line + 1 of Flds, 0 for a free slot; a power of two long
    size_t fldsSlotsUsed_ = 0;
    uint64_t fldsIndexVersion_ = 0;

    void CreateQueries();
    void BindAdo();
    void BindDbx();
    void BindRemote();
    void BindCommon(TXQuery& q);

    void Trace(const std::string& s) const;
    // Whether Trace hands its lines on, so that a line made only to be traced is made only then.
    bool Traced() const;
    // The remote back end's parameter element (<params/>), made when first asked for after ClearEdit.
    pugi::xml_node ParamsNode();
    void ErrorLog(const std::string& prefix, const std::string& text) const;
    [[noreturn]] void Unbound(const char* what) const;

    // Reconnect policy shared by every statement runner, called while a failure is handled: returns when
    // the statement is to run again, else raises.
    enum class NetworkFlag { Ignore, RaiseAndClear, RaiseAndKeep };
    void ReconnectOrRaise(const std::exception& e, int& rounds, std::string& firstError, NetworkFlag flag,
                          bool rebuildBuffered);
    bool InPgTransaction() const;
    void PgSavepointWrap(const std::function<void()>& work, const std::string& tracePrefix);
    // Rolls back the statement a failure ended under its guard, keeping that failure the one raised.
    static void UndoGuardedStatement(db::IDbConnection& conn);

    // Back-end implementations, each named by the one letter of the back end it serves (upper case in the
    // capitalised names: AFindRecord, DAssignParam, ...):
    //   a  "ado" connections: the ODBC driver query (Ado);
    //   d  "dbx" connections: the native driver query (Dbx);
    //   p  the writes of a "dbx" connection to "postgre" (dinsert and dupdate hand them on): the values go
    //      into the statement as literals, as with a, and a held-back insert goes with parameters;
    //   c  the buffered mode: the in-memory client dataset (CDS) filled from the driver query;
    //   r  the remote back end of a remote login: it forms the requests, and has no transport to send them.
    void aopen();
    void dopen();
    void aexecsql();
    void dexecsql();
    void copen();
    void cclose();
    void cexecsql();
    void ropen();
    void OpenIntoCds(bool execute);
    // The driver query given the client dataset's command text and parameters.
    TXQuery& QueryFromCds();
    platform::TDataPacket PacketFromQuery(TXQuery& q);
    void CheckLoginDate();

    void ainsert(const std::string& table);
    void aupdate(const std::string& table, const std::string& where);
    void pinsert(const std::string& table);
    void pupdate(const std::string& table, const std::string& where);
    void dinsert(const std::string& table);
    void dupdate(const std::string& table, const std::string& where);
    void cinsert(const std::string& table);
    void cupdate(const std::string& table, const std::string& where);
    void rinsert(const std::string& table);
    void rupdate(const std::string& table, const std::string& where);
    void rdelete(const std::string& table, const std::string& where);
    bool AFindRecord(const std::string& table, const std::string& where);
    bool DFindRecord(const std::string& table, const std::string& where);
    bool RFindRecord(const std::string& table, const std::string& where);
    void adelete(const std::string& table, const std::string& where);
    void ddelete(const std::string& table, const std::string& where);
    void AssignParamList();
    void RunBuffered(const std::string& statement, const char* logPrefix);
    // From attempt `firstAttempt` (the ones before it made and refused).
    void LiteralWriteWithRetry(const std::string& table, const std::string& where, bool isInsert, bool isAdo,
                               int firstAttempt = 1);

    void AAssignParam(int32_t ParamNo, const std::string& ParamValue, const std::string& ParamType);
    void DAssignParam(int32_t ParamNo, const std::string& ParamValue, const std::string& ParamType);
    void CAssignParam(int32_t ParamNo, const std::string& ParamValue, const std::string& ParamType);
    void RAssignParam(int32_t ParamNo, const std::string& ParamValue, const std::string& ParamType);
    std::string WrapDateParam8909(const std::string& statement, const std::string& name);
    std::string WrapDateParamPlain(const std::string& statement, const std::string& name);
    std::string DateValueText(double dt) const;
    double ParseDate(const std::string& text, const char* logPrefix);
    double ParseNumber(const std::string& text, const char* logPrefix);

    void ReadLong(const std::string& fname, const std::string& filename, int form);
    void WriteLong(const std::string& fname, const std::string& table, const std::string& where,
                   const std::string& value, bool isblob, bool savepointWrap);

    std::string AStoredProcExec(const std::string& spName, const std::string& invars,
                                const std::string& outvars);
    std::string DStoredProcExec(const std::string& spName, const std::string& invars,
                                const std::string& outvars);
    void SetAdoTimeout();
    void KillInactiveSessions();

    // The column `s` (or the column at `index`) of the driver query's current row in the column holder;
    // raises when there is no such column.
    TXField* ReadColumn(TXQuery& q, std::string_view s) {
        const int i = q.FieldIndex(s);
        if (i < 0) ColumnNotFound(s);
        return ReadColumn(q, i);
    }
    TXField* ReadColumn(TXQuery& q, int index) {  // the caller sets the name
        TXField& f = TakeHolder(index);
        q.ReadField(index, f.value, f.DataType, f.DataSize);
        return &f;
    }
    [[noreturn]] static void ColumnNotFound(std::string_view s);
    // fieldbyname through the bound operation (the remote back end).
    TXField& FieldByNameBound(std::string_view s);

    // A kept row of DeferRewrite: what its write is made from.
    struct TKeptRow {
        std::string table, FTypes, pTypes, Commands;
        platform::TStringList Flds, Vals;
        TNotifyEvent beforePost;
    };
    // The row inserts kept by DeferInserts, and of each whether it is tried again when refused (a
    // BeforePost handler was set) and the attempts made. Rows written with parameters (MySQL, MariaDB)
    // are never tried again: they go as one batch (db::IDbConnection::ExecuteBatch).
    struct TDeferredRow {
        bool retried = false;
        int attempt = 1;
        std::unique_ptr<TKeptRow> row;  // DeferRewrite: written again by the writer when refused
        bool batched = false;
        std::string literal;  // traced: the row's write with its values written in, as the trace shows it
    };
    // The held-back insert of a PostgreSQL row with its values as parameters: the same text for every row
    // of the same columns and empty values, so that the server plans it once per connection. False where a
    // value cannot go so (a prefix written before each text, a date expression that does not quote its
    // value, a number that is no plain number): the row's write then holds its values as literals.
    bool HeldInsert(const std::string& table, db::IDbConnection::AheadStatement& out);
    // Keeps the row's insert (`literal`: its text with the values written in, for a trace of a retry).
    void Hold(db::IDbConnection::AheadStatement statement, std::string literal, const std::string& table);
    // The refused first kept row of DeferRewrite, written again by the writer from its next attempt.
    void RewriteKeptRow();
    std::vector<db::IDbConnection::AheadStatement> deferred_;
    std::vector<TDeferredRow> deferredRows_;  // beside deferred_, row by row

    std::string name_;
    int32_t adoCommandTimeout_ = 0;
    // The driver query whose columns fieldbyname and findfield read (null for the remote back end).
    TXQuery* columnsOf_ = nullptr;
};
