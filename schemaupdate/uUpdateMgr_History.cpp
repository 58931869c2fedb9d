// The conversion of the change history of tracked forms: the old layout holds one row per changed field,
// the current one one row per record with the record's whole history as one long text (changedvalue) kept
// in pieces over rows numbered by blobno.
//
// The current-layout table is made under the name new__<history>, filled from the old rows (read in one
// pass, written in batches), and checked to hold every record; only then is the old table dropped and the new
// one renamed, so a failure on the way leaves the old table and its rows as they were. A copy temp__<history>
// that an earlier interrupted conversion left behind, with no history table of the form, is converted from
// that copy.
#include <memory>
#include <string>
#include <vector>

#include "data/drivers/DbDriver.h"
#include "models/uStructDef.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/SchemaCatalog.h"
#include "provider/uQoProvider.h"
#include "schemaupdate/uUpdateMgr.h"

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

std::vector<std::string> TupdateMgr::HistoryLines(const std::vector<THistoryRow>& rows,
                                                  const std::function<bool(const std::string&)>& nonGrid,
                                                  int& modno, std::string& transdeleted) {
    std::vector<std::string> lines;
    int count = 0;
    std::string lastuser, lastdate;
    transdeleted.clear();
    for (const THistoryRow& row : rows) {
        if (transdeleted != "t") transdeleted = row.transdeleted;
        if (row.username != lastuser) {
            lines.push_back("<d>");
            lines.push_back(row.modifieddate + "," + row.username);
            lastuser = row.username;
            lastdate = row.modifieddate;
            ++count;
        }
        if (!lastdate.empty() && lastdate != row.modifieddate) {
            lines.push_back("<d>");
            lines.push_back(row.modifieddate + "," + row.username);
            lastdate = row.modifieddate;
            ++count;
        }
        lines.push_back("<f>");
        const std::string entry =
            nonGrid && nonGrid(row.fieldname) ? row.fieldname + ",0" : row.fieldname + "," + row.rowno;
        lines.push_back(entry + "," + row.delflag);
        lines.push_back("<o>");
        lines.push_back(row.oldvalue);
        lines.push_back("<n>");
        lines.push_back(row.newvalue);
    }
    modno = count + 1;
    return lines;
}

namespace {

// The old rows of a result, in its order, as the conversion reads them.
std::vector<TupdateMgr::THistoryRow> OldRows(db::IDbResult& r, int64_t from, int64_t to) {
    const int user = r.FindColumn("username"), date = r.FindColumn("modifieddate"),
              deleted = r.FindColumn("transdeleted"), field = r.FindColumn("fieldname"),
              rowno = r.FindColumn("rowno"), delflag = r.FindColumn("delflag"),
              oldv = r.FindColumn("oldvalue"), newv = r.FindColumn("newvalue");
    std::vector<TupdateMgr::THistoryRow> rows;
    for (int64_t i = from; i < to; ++i)
        rows.push_back({Text(r, i, user), Text(r, i, date), Text(r, i, deleted), Text(r, i, field),
                        Text(r, i, rowno), Text(r, i, delflag), Text(r, i, oldv), Text(r, i, newv)});
    return rows;
}

// A text shorter than this fits in the first piece of the long-text store, whose pieces hold 30,000
// characters.
constexpr size_t kOnePiece = 30000;

// Records written by one insert statement (Oracle knows no list of rows after "values": one each there).
constexpr size_t kRecordsPerInsert = 50;

}  // namespace

// One record's current-layout row: its history text, modno and deleted flag.
struct TupdateMgr::THistoryRecord {
    std::string recordid, text, modno, transdeleted;
};

TupdateMgr::THistoryRecord TupdateMgr::HistoryRecord(const std::string& recordid,
                                                     const std::vector<THistoryRow>& rows) {
    // The form's answer per field name, asked once per conversion.
    const auto nonGrid = [this](const std::string& name) {
        if (!sdef) return false;
        const auto known = nonGridFields_.find(name);
        if (known != nonGridFields_.end()) return known->second;
        const TFld* f = sdef->GetField(name);
        return nonGridFields_[name] = f && !f->AsGrid;
    };
    int modno = 0;
    THistoryRecord record;
    record.recordid = recordid;
    // One line each, ended as the string list's text ends them.
    for (const std::string& line : HistoryLines(rows, nonGrid, modno, record.transdeleted))
        record.text.append(line).append("\r\n");
    record.modno = std::to_string(modno);
    return record;
}

void TupdateMgr::WriteHistoryRecords(const std::string& table, const std::vector<THistoryRecord>& records) {
    db::IDbConnection& c = Conn();
    const bool oracle = StoredKindLower() == "oracle";
    std::string values;
    db::Params params;
    const auto flush = [&] {
        if (values.empty()) return;
        c.Execute("insert into " + table + " (recordid, modno, transdeleted, changedvalue, blobno) values " +
                      values,
                  params);
        values.clear();
        params.clear();
    };
    for (const THistoryRecord& r : records) {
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
        const std::string n = std::to_string(params.size() / 4);
        values += (values.empty() ? "(" : ", (") + (":r" + n) + ", :m" + n + ", :t" + n + ", :c" + n + ", 1)";
        params.push_back(db::Param::Text("r" + n, r.recordid));
        params.push_back(db::Param::Text("m" + n, r.modno));
        params.push_back(r.transdeleted.empty() ? db::Param::Null("t" + n)
                                                : db::Param::Text("t" + n, r.transdeleted));
        params.push_back(db::Param::Text("c" + n, r.text));
        if (params.size() / 4 == (oracle ? 1 : kRecordsPerInsert)) flush();
    }
    flush();
}

void TupdateMgr::ConvertHistoryRecord(const std::string& recordid, const std::string& table,
                                      const std::string& source) {
    const std::string id = platform::FloatToStr(platform::StrToFloat(recordid));
    auto r = Conn().Query(
        "select * from " + source + " where recordid = :r order by recordid,username asc, modifieddate desc",
        {db::Param::Text("r", id)});
    WriteHistoryRecords(table, {HistoryRecord(id, OldRows(*r, 0, r->RowCount()))});
}

// Every record of `source`, read in one pass in the conversion's order and written in batches.
void TupdateMgr::ConvertHistoryRecords(const std::string& table, const std::string& source) {
    auto r =
        Conn().QueryDirect("select * from " + source +
                           " where recordid is not null order by recordid,username asc, modifieddate desc");
    const int id = r->FindColumn("recordid");
    std::vector<THistoryRecord> records;
    for (int64_t from = 0; from < r->RowCount();) {
        int64_t to = from + 1;
        while (to < r->RowCount() && Text(*r, to, id) == Text(*r, from, id)) ++to;
        records.push_back(HistoryRecord(platform::FloatToStr(platform::StrToFloat(Text(*r, from, id))),
                                        OldRows(*r, from, to)));
        from = to;
    }
    WriteHistoryRecords(table, records);
}

void TupdateMgr::UpdateHistoryTable() {
    const std::string kind = StepKind(false);
    db::IDbConnection& c = Conn();
    auto forms = c.QueryDirect("select name from tstructs where blobno = 1");
    for (int64_t f = 0; f < forms->RowCount(); ++f) {
        const std::string name = platform::Trim(std::string(forms->Value(f, 0)));
        const std::string histname = name + "history";
        struct Release {
            std::unique_ptr<TStructDef>& d;
            ~Release() { d.reset(); }
        } release{sdef};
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
            continue;
        }
        if (qop->TableFound(fresh)) RunStatement("drop table " + fresh);
        RunStatement(HistoryLayoutStatement(kind, fresh));
        ConvertHistoryRecords(fresh, source);
        if (OnHistoryCopied) OnHistoryCopied(histname);
        const std::string before =
            Text(*c.QueryDirect("select count(distinct recordid) from " + source), 0, 0);
        auto after = c.QueryDirect("select count(distinct recordid) from " + fresh);
        if (Text(*after, 0, 0) != before)
            throw platform::Exception("The history of " + name + " was not converted whole: " + before +
                                      " records, " + Text(*after, 0, 0) + " converted");
        RunStatement("drop table " + source);
        RunStatement(HistoryRenameStatement(kind, schema, fresh, histname));
    }
}
