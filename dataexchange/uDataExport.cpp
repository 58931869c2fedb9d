#include "dataexchange/uDataExport.h"

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "dataexchange/SqlValues.h"
#include "dataexchange/uFrameSQL.h"
#include "foundation/DbKinds.h"
#include "foundation/uDoDebug.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Concat.h"
#include "platform/DateTime.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "platform/Workbook.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

// The statement that creates Exportdatadetails, by database kind; MariaDB takes the MySQL one and Access
// the MS SQL one.
std::string CreateLogTableSql(const std::string& kind) {
    if (kind == "oracle")
        return "create table Exportdatadetails(Sessionid Varchar2(30),Username Varchar2(50),Calledon Date,"
               "Structname\tVarchar2(6),Recordid Number(15),Recordcount Number(5),Paramdetails Varchar2(250),"
               "Filename Varchar2(200),MapFields Varchar2(250),WithHeader Number(1))";
    if (kind == "postgre")
        return "create table Exportdatadetails(Sessionid Varchar(30),Username Varchar(50),Calledon Timestamp,"
               "Structname\tVarchar(6),Recordid Numeric(15),Recordcount Numeric(5),Paramdetails Varchar(250),"
               "Filename Varchar(200),MapFields Varchar(250),WithHeader Numeric(1))";
    return "create table Exportdatadetails(Sessionid Varchar(30),Username Varchar(50),Calledon DateTime,"
           "Structname\tVarchar(6),Recordid Numeric(15),Recordcount Numeric(5),Paramdetails Varchar(250),"
           "Filename Varchar(200),MapFields Varchar(250),WithHeader Numeric(1))";
}

// Position of the first occurrence of what in s ignoring case, npos when there is none.
size_t FindText(const std::string& s, const std::string& what) {
    return LowerCase(s).find(LowerCase(what));
}

}  // namespace

void TExportData::Trace(const std::string& s) const {
    if (Qop && Qop->dbm && Qop->dbm->gf && Qop->dbm->gf->DoDebug && Qop->dbm->gf->DoDebug->Msg)
        Qop->dbm->gf->DoDebug->Msg(s);
}

int TExportData::CountFields(const std::string& text) const {
    int n = 1;
    for (char c : text)
        if (c == ',') ++n;
    return n;
}

std::string TExportData::ItemFieldName(const std::string& item) const {
    const std::string s = item.empty() ? item : item.substr(0, item.size() - 1);
    const size_t p = s.rfind('(');
    return Trim(LowerCase(p == std::string::npos ? s : s.substr(p + 1)));
}

std::string TExportData::ListDcFields(const std::string& CommaStr) {
    std::vector<std::string> names;
    auto add = [&](const std::string& name) {
        for (const std::string& have : names)
            if (SameText(have, name)) return;
        names.push_back(name);
    };
    for (const std::string& raw : SplitString(CommaStr, ",")) {
        const std::string item = Trim(raw);
        if (item.empty()) break;
        if (item.size() >= 4 && item.compare(item.size() - 4, 4, "  DC") == 0) {
            const std::string table = item.substr(0, item.size() - 4);
            for (const auto& f : sdef->flds)
                if (SameText(f->Tablename, table)) add(f->FieldName);
        } else {
            add(ItemFieldName(item));
        }
    }
    const std::string sep = forExpHead && !Separator.empty() ? Separator.substr(0, 1) : ",";
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) out += (i ? sep : "") + names[i];
    return out;
}

std::string TExportData::CreateFrameSQl(TStructDef& Tsdef, TStringList& ViewFields,
                                        const TStringList& CondStr) {
    TFrameSQL f(Tsdef, &ViewFields, "", "");
    if (Qop) f.Qop = Qop;
    f.ForListView = true;
    std::string sql, condition;
    {
        FrameSQL = &f;
        const ScopeExit done([this] { FrameSQL = nullptr; });
        sql = f.FrameListSQL();
        if (CondStr.Count() > 0) condition = f.GetConditionString(CondStr);
    }
    std::string base = sql, order;
    if (const size_t p = FindText(sql, " order "); p != std::string::npos) {
        order = " " + sql.substr(p + 1) + " ";
        base = sql.substr(0, p);
    }
    const std::string marker = "{viewfilter}";
    if (const size_t m = FindText(base, marker); m != std::string::npos)
        base = base.substr(0, m + marker.size() + 1);
    for (size_t m; (m = FindText(base, marker)) != std::string::npos;) base.erase(m, marker.size());
    return condition.empty() ? base + " " + order : base + " and " + condition + " " + order;
}

std::string TExportData::ExecuteQuery(const std::string& QueryStr, const std::string& Selected_Fields,
                                      const std::string& ExpFile_Type) {
    Sel_flds = Selected_Fields;
    std::unique_ptr<TXDS> d(Qop->dbm->GetXDS(nullptr));
    d->SetSqlText(QueryStr);
    d->open();
    TXQuery* q = d->Query();
    const int columns = std::min(CountFields(Selected_Fields) + 5, q ? q->FieldCount() : 0);
    TRows rows;
    for (d->first(); !d->eof(); d->next()) {
        std::vector<std::string>& row = rows.emplace_back();
        for (int c = 5; c < columns; ++c) row.push_back(q->FieldText(c));
    }
    d->close();
    if (rows.empty()) return "0";
    const std::string type = LowerCase(ExpFile_Type);
    if (type == "text" || type == "csv" || type == ".txt" || type == ".csv")
        DbtoCsvExport(rows);
    else if (type == "excel" || type == ".xls" || type == ".xlsx")
        DbtoExcelExport(rows);
    const int count = static_cast<int>(rows.size());
    LogExport(count);
    return IntToStr(count);
}

void TExportData::DbtoCsvExport(const TRows& rows) {
    const bool quoted = SameText(Qcsv, "yes");
    std::string text;
    if (withheader == "true" && !Exp_Header.empty()) text += Exp_Header + "\r\n";
    for (const auto& row : rows) {
        for (size_t c = 0; c < row.size(); ++c) {
            const std::string v = row[c].empty() ? " " : row[c];
            if (c) text += Separator;
            // A quote inside a quoted value is doubled, so that the file reads back as written.
            text += quoted ? Concat("\"", StringReplace(v, "\"", "\"\"", rfReplaceAll), "\"") : v;
        }
        text += "\r\n";
    }
    WriteFileBytes(Expfile, text);
}

void TExportData::DbtoExcelExport(const TRows& rows) {
    TWorkbookWriter w(Expfile);
    const int sheet = w.AddSheet("Sheet1");
    int row = 0;
    if (withheader == "true" && !Exp_Header.empty()) {
        const std::vector<std::string> items =
            Separator.empty() ? std::vector<std::string>{Exp_Header} : SplitString(Exp_Header, Separator);
        for (size_t c = 0; c < items.size(); ++c) w.WriteText(sheet, 0, static_cast<int>(c), items[c]);
        row = 1;
    }
    for (const auto& r : rows) {
        for (size_t c = 0; c < r.size(); ++c) {
            const std::string v = r[c].empty() ? " " : r[c];
            if (dataexchange::IsSqlNumber(v))
                w.WriteNumber(sheet, row, static_cast<int>(c), StrToFloat(v, FixedFormatSettings()));
            else
                w.WriteText(sheet, row, static_cast<int>(c), v);
        }
        ++row;
    }
    w.Close();
}

void TExportData::LogExport(int count) {
    TDBManager& dbm = *Qop->dbm;
    TGeneralFunctions& g = *dbm.gf;
    const std::string name = dbm.Connection ? dbm.Connection->ConnectionName : g.connectionname;
    bool started = false;
    try {
        if (!Qop->TableFound("Exportdatadetails")) {
            const std::string kind = dbm.Connection ? dbm.Connection->DbType : "";
            Qop->ExecuteSQL(CreateLogTableSql(kind == "access" ? "ms sql" : SqlDialect(kind)));
        }
        dbm.StartTransaction(name);
        started = true;
        std::unique_ptr<TXDS> d(Qop->dbm->GetXDS(nullptr));
        d->Append("Exportdatadetails");
        d->Submit("sessionid", g.d_sessionid, "c");
        d->Submit("username", g.username, "c");
        d->Submit("calledon", DateTimeToStr(dbm.GetServerDateTime()), "d");
        d->Submit("structname", transid, "c");
        d->Submit("recordid", "0", "n");
        d->Submit("recordcount", IntToStr(count), "n");
        d->Submit("paramdetails", "", "c");
        d->Submit("filename", ExtractFileName(Expfile), "c");
        d->Submit("mapfields", Sel_flds, "c");
        d->Submit("withheader", withheader == "true" ? "1" : "0", "n");
        d->Post();
        d->close();
        dbm.Commit(name);
    } catch (const std::exception& e) {
        if (started) {
            try {
                dbm.RollBack(name);
            } catch (const std::exception&) {
            }
        }
        Trace(std::string("Zantro Log Error msg : ") + e.what());
    }
}
