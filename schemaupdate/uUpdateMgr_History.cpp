// The conversion of the change history of tracked forms: the old layout holds one row per changed field,
// the current one one row per record with the record's whole history as one long text (changedvalue) kept
// in pieces over rows numbered by blobno.
//
// The current-layout table is made under the name new__<history>, filled from the old rows (read in one
// pass, written in batches), and checked to hold every record; only then is the old table dropped and the new
// one renamed, so a failure on the way leaves the old table and its rows as they were. A copy temp__<history>
// that an earlier interrupted conversion left behind, with no history table of the form, is converted from
// that copy; a new__<history> alone (a run stopped between the drop and the rename) is renamed.
#include "schemaupdate/uUpdateMgr.h"

#include <memory>
#include <string>
#include <vector>

#include "data/drivers/DbDriver.h"
#include "models/uStructDef.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/SchemaCatalog.h"
#include "provider/uQoProvider.h"

namespace {

std::string Text(db::IDbResult& r, int64_t row, int col) {
    return col < 0 || r.IsNull(row, col) ? std::string() : std::string(r.Value(row, col));
}

}  // namespace

std::string TupdateMgr::HistoryLayoutStatement(const std::string& kind, const std::string& table) {
    if (kind == "oracle")
        return "create table " + table +
               " (recordid number(15),modno number(3),transdeleted varchar2(1),changedvalue Nclob,blobno "
               "number(3))";
    schemacatalog::BaselineColumn text{"changedvalue", "text"};
    const std::string longText =
        kind == "ms sql" ? "varchar(MAX)" : schemacatalog::BaselineColumnType(text, kind);
    return "create table " + table +
           " (recordid numeric(15),modno numeric(3),transdeleted varchar(1),changedvalue " + longText +
           ",blobno numeric(3))";
}

std::string TupdateMgr::HistoryRenameStatement(const std::string& kind, const std::string& schema,
                                               const std::string& from, const std::string& to) {
    if (kind == "ms sql") return "exec sp_rename '" + from + "', '" + to + "'";
    if (kind == "mysql" || kind == "mariadb")
        return "rename table " + from + " to " + (schema.empty() ? to : schema + "." + to);
    return "alter table " + from + " rename to " + to;
}

namespace {

// The text of a column of a row; empty for a null or a column that is not there.
std::string_view View(const db::IDbResult& r, int64_t row, int col) {
    std::string_view v;
    return col >= 0 && r.ValueIfNotNull(row, col, v) ? v : std::string_view();
}

// Hands the lines of one record's history text to `line`, in order, and answers modno; `nonGrid(name)`
// tells whether a field is one of a non-grid DC.
template <class NonGrid, class Line>
int EachHistoryLine(const std::vector<TupdateMgr::THistoryRow>& rows, const NonGrid& nonGrid,
                    std::string& transdeleted, const Line& line) {
    int count = 0;
    std::string_view lastuser, lastdate;
    std::string joined;
    transdeleted.clear();
    const auto block = [&](const TupdateMgr::THistoryRow& row) {
        line("<d>");
        line(joined.assign(row.modifieddate).append(",").append(row.username));
        lastdate = row.modifieddate;
        ++count;
    };
    for (const TupdateMgr::THistoryRow& row : rows) {
        if (transdeleted != "t") transdeleted.assign(row.transdeleted);
        if (row.username != lastuser) {
            block(row);
            lastuser = row.username;
        }
        if (!lastdate.empty() && lastdate != row.modifieddate) block(row);
        line("<f>");
        joined.assign(row.fieldname).append(",").append(nonGrid(row.fieldname) ? "0" : row.rowno);
        line(joined.append(",").append(row.delflag));
        line("<o>");
        line(row.oldvalue);
        line("<n>");
        line(row.newvalue);
    }
    return count + 1;
}

}  // namespace

std::vector<std::string> TupdateMgr::HistoryLines(const std::vector<THistoryRow>& rows,
                                                  const std::function<bool(const std::string&)>& nonGrid,
                                                  int& modno, std::string& transdeleted) {
    std::vector<std::string> lines;
    modno = EachHistoryLine(
        rows, [&](std::string_view name) { return nonGrid && nonGrid(std::string(name)); }, transdeleted,
        [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

namespace {

// The positions of the old layout's columns in a result.
struct TOldColumns {
    explicit TOldColumns(const db::IDbResult& r)
        : user(r.FindColumn("username")),
          date(r.FindColumn("modifieddate")),
          deleted(r.FindColumn("transdeleted")),
          field(r.FindColumn("fieldname")),
          rowno(r.FindColumn("rowno")),
          delflag(r.FindColumn("delflag")),
          oldv(r.FindColumn("oldvalue")),
          newv(r.FindColumn("newvalue")) {}
    int user, date, deleted, field, rowno, delflag, oldv, newv;
};

// The old rows from..to of a result, in its order, as views of its texts.
void OldRows(const db::IDbResult& r, const TOldColumns& c, int64_t from, int64_t to,
             std::vector<TupdateMgr::THistoryRow>& rows) {
    rows.clear();
    for (int64_t i = from; i < to; ++i)
        rows.push_back({View(r, i, c.user), View(r, i, c.date), View(r, i, c.deleted), View(r, i, c.field),
                        View(r, i, c.rowno), View(r, i, c.delflag), View(r, i, c.oldv), View(r, i, c.newv)});
}

// A text shorter than this fits in the first piece of the long-text store, whose pieces hold 30,000
// characters.
constexpr size_t kOnePiece = 30000;

// Records written by one insert statement (Oracle knows no list of rows after "values": one each there).
constexpr size_t kRecordsPerInsert = 50;

// The insert of `records` short records into `table`, their values bound by position.
std::string HistoryInsert(const std::string& table, size_t records) {
    std::string sql =
        "insert into " + table + " (recordid, modno, transdeleted, changedvalue, blobno) values ";
    for (size_t n = 0; n < records; ++n) {
        const std::string k = std::to_string(n);
        sql += (n ? ", (:r" : "(:r") + k + ", :m" + k + ", :t" + k + ", :c" + k + ", 1)";
    }
    return sql;
}

}  // namespace

// One record's current-layout row: its history text, modno and deleted flag.
struct TupdateMgr::THistoryRecord {
    std::string recordid, text, modno, transdeleted;
};

TupdateMgr::THistoryRecord TupdateMgr::HistoryRecord(const std::string& recordid,
                                                     const std::vector<THistoryRow>& rows) {
    // The form's answer per field name, asked once per conversion.
    const auto nonGrid = [this](std::string_view name) {
        if (!sdef) return false;
        const auto known = nonGridFields_.find(name);
        if (known != nonGridFields_.end()) return known->second;
        const TFld* f = sdef->GetField(std::string(name));
        return nonGridFields_.emplace(std::string(name), f && !f->AsGrid).first->second;
    };
    THistoryRecord record;
    record.recordid = recordid;
    size_t size = 0;
    for (const THistoryRow& row : rows)
        size += row.modifieddate.size() + row.username.size() + row.fieldname.size() + row.rowno.size() +
                row.oldvalue.size() + row.newvalue.size() + 40;
    record.text.reserve(size);
    // One line each, ended as the string list's text ends them.
    const int modno = EachHistoryLine(rows, nonGrid, record.transdeleted, [&](std::string_view line) {
        record.text.append(line).append("\r\n");
    });
    record.modno = std::to_string(modno);
    return record;
}

void TupdateMgr::WriteHistoryRecords(const std::string& table, std::vector<THistoryRecord>& records) {
    db::IDbConnection& c = Conn();
    const size_t perInsert = StoredKindLower() == "oracle" ? 1 : kRecordsPerInsert;
    db::Params params;
    const auto flush = [&] {
        if (params.empty()) return;
        c.Execute(HistoryInsert(table, params.size() / 4), params);
        params.clear();
    };
    for (THistoryRecord& r : records) {
        if (r.text.size() >= kOnePiece) {
            // A long history goes into pieces over rows numbered by blobno.
            c.Execute(
                "insert into " + table + " (recordid, modno, transdeleted, blobno) values (:r, :m, :t, 1)",
                {db::Param::Text("r", r.recordid), db::Param::Text("m", r.modno),
                 r.transdeleted.empty() ? db::Param::Null("t") : db::Param::Text("t", r.transdeleted)});
            const std::string file = RunFolder() + "tfile.txt";
            platform::WriteFileBytes(file, r.text);
            qop->dbm->WriteMemo("ChangedValue", table, "recordid=" + r.recordid, file);
            platform::DeleteFile(file);
            continue;
        }
        params.push_back(db::Param::Text("", std::move(r.recordid)));
        params.push_back(db::Param::Text("", std::move(r.modno)));
        params.push_back(r.transdeleted.empty() ? db::Param::Null("") : db::Param::Text("", r.transdeleted));
        params.push_back(db::Param::Text("", std::move(r.text)));
        if (params.size() / 4 == perInsert) flush();
    }
    flush();
    records.clear();
}

void TupdateMgr::ConvertHistoryRecord(const std::string& recordid, const std::string& table,
                                      const std::string& source) {
    const std::string id = platform::FloatToStr(platform::StrToFloat(recordid));
    auto r = Conn().Query(
        "select * from " + source + " where recordid = :r order by recordid,username asc, modifieddate desc",
        {db::Param::Text("r", id)});
    std::vector<THistoryRow> rows;
    OldRows(*r, TOldColumns(*r), 0, r->RowCount(), rows);
    std::vector<THistoryRecord> record{HistoryRecord(id, rows)};
    WriteHistoryRecords(table, record);
}

// Every record of `source`, read in one pass in the conversion's order and written in batches as they are
// made.
int64_t TupdateMgr::ConvertHistoryRecords(const std::string& table, const std::string& source) {
    auto r =
        Conn().QueryDirect("select * from " + source +
                           " where recordid is not null order by recordid,username asc, modifieddate desc");
    const TOldColumns columns(*r);
    const int id = r->FindColumn("recordid");
    std::vector<THistoryRow> rows;
    std::vector<THistoryRecord> records;
    int64_t count = 0;
    for (int64_t from = 0; from < r->RowCount(); ++count) {
        const std::string_view key = View(*r, from, id);
        int64_t to = from + 1;
        while (to < r->RowCount() && View(*r, to, id) == key) ++to;
        OldRows(*r, columns, from, to, rows);
        records.push_back(HistoryRecord(platform::FloatToStr(platform::StrToFloat(std::string(key))), rows));
        if (records.size() == kRecordsPerInsert) WriteHistoryRecords(table, records);
        from = to;
    }
    WriteHistoryRecords(table, records);
    return count;
}

void TupdateMgr::UpdateHistoryTable() {
    const std::string kind = StepKind(false);
    db::IDbConnection& c = Conn();
    auto forms = c.QueryDirect("select name from tstructs where blobno = 1");
    for (int64_t f = 0; f < forms->RowCount(); ++f) {
        const std::string name = platform::Trim(std::string(forms->Value(f, 0)));
        const std::string histname = name + "history";
        const platform::ScopeExit release([this] { sdef.reset(); });
        // A form whose model cannot be read, or whose names are no names, is traced and passed over.
        try {
            sdef = std::make_unique<TStructDef>(*qop, name, "", "");
            qosql::CheckIdentifier(histname);
            if (!sdef->SchemaName.empty()) qosql::CheckIdentifier(sdef->SchemaName);
        } catch (const std::exception& e) {
            Trace(std::string(e.what()) + " transid :" + name);
            qop->dbm->gf->DoDebug->Log(std::string(e.what()) + " transid :" + name);
            continue;
        }
        if (!sdef->track) continue;
        nonGridFields_.clear();
        const std::string schema = sdef->SchemaName;
        const std::string prefix = schema.empty() ? "" : schema + ".";
        const std::string table = prefix + histname, copy = prefix + "temp__" + histname,
                          fresh = prefix + "new__" + histname;
        std::string source;
        if (qop->TableFound(table)) {
            auto probe = c.QueryDirect("select * from " + table + " where 1=2");
            if (probe->FindColumn("changedvalue") >= 0) continue;  // converted already
            source = table;
        } else if (qop->TableFound(copy)) {
            source = copy;  // left by an interrupted conversion
        } else {
            // Interrupted after the old table went: the new one holds every record (it was counted first).
            if (qop->TableFound(fresh)) RunStatement(HistoryRenameStatement(kind, schema, fresh, histname));
            continue;
        }
        if (qop->TableFound(fresh)) RunStatement("drop table " + fresh);
        RunStatement(HistoryLayoutStatement(kind, fresh));
        // The records read from the old table (all of its records: the read takes every row with a
        // recordid) against those the new table holds.
        const std::string before = std::to_string(ConvertHistoryRecords(fresh, source));
        if (OnHistoryCopied) OnHistoryCopied(histname);
        auto after = c.QueryDirect("select count(distinct recordid) from " + fresh);
        if (Text(*after, 0, 0) != before)
            throw platform::Exception("The history of " + name + " was not converted whole: " + before +
                                      " records, " + Text(*after, 0, 0) + " converted");
        RunStatement("drop table " + source);
        RunStatement(HistoryRenameStatement(kind, schema, fresh, histname));
    }
}
