// The data sources of a generated template: the primary query of its first master-data band (sql_text of
// the configuration row) and the detail query of its first detail-data band (detail_datasource_sql_text),
// placed on the template's data page "Data" and listed among the report's data sets, so that they are
// stored with the template and run on the session's connection when it prints.
#include "printing/uQofastRun.h"

#include <memory>

#include "data/uConnect.h"
#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "platform/Exception.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

std::string TQofastRunEngine::DbKind() const {
    return Qopro1->dbm->Connection ? Qopro1->dbm->Connection->DbType : std::string();
}

bool TQofastRunEngine::MsSql() const {
    return DbKind() == "ms sql";
}

report::TReportObject TQofastRunEngine::FindReportObject(const std::string& name) const {
    for (const report::TReportObject& o : frxReport->AllObjects())
        if (SameText(o.Name(), name)) return o;
    return report::TReportObject();
}

// Adds the query `name` with its statement and parameters to the data page, after its statement has
// been prepared on the connection (the columns of its result go to `fields`); then lists it among the
// report's data sets. The dbExpress query's parameters are set as generation sets them: on Oracle an empty
// wide text; the primary query's untyped recordid a 64-bit integer 0.
report::TReportObject TQofastRunEngine::AddQuery(const std::string& name, const std::string& sql,
                                                 bool primary, std::vector<std::string>* fields) {
    if (FindReportObject(name)) throw Exception("A component named " + name + " already exists.");
    const bool ado = MsSql(), oracle = DbKind() == "oracle";
    const std::string routine = primary ? "BindDataSource" : "BindDetailDataSource";
    std::unique_ptr<TXDS> d(Qopro1->dbm->GetXDS(nullptr));
    if (!ado) Trace("Assigning SQL " + sql);
    d->SetSqlText(sql);
    TXQuery& q = *d->Query();
    if (!ado) Trace("Params count " + std::to_string(q.Params().size()));
    d->describe();  // opened: a statement that does not compile fails here
    if (fields)
        for (int c = 0; c < q.FieldCount(); ++c) fields->push_back(q.FieldColumn(c).name);

    TXMLNode dataNode = FindReportObject("Data").Node();
    report::TReportObject query(dataNode.AddChild(ado ? report::kADOQueryClass : report::kDBXQueryClass));
    query.SetProperty("Name", name);
    query.SetSQL(sql);
    if (oracle && !ado) query.SetProperty("CommandText", sql);
    TXMLNode list = query.Node();
    list = list.AddChild("Parameters");
    for (const TXQueryParam& p : q.Params()) {
        TXMLNode item = list.AddChild("item");
        item.SetAttribute("Name", p.Name);
        item.SetAttribute("DataType", report::FieldTypeText(platform::TFieldType::ftUnknown));
        item.SetAttribute("Expression", "");
        item.SetAttribute("Value", "");
    }
    for (report::TReportParam& p : query.Params()) {
        const bool recordid = LowerCase(p.Name()) == "recordid";
        if (!ado) Trace(routine + "/Set param type ");
        if (!ado && oracle) {
            p.SetDataType(platform::TFieldType::ftWideString);
            p.SetValue("");
        }
        if (primary && recordid && p.DataType() == platform::TFieldType::ftUnknown) {
            p.SetDataType(platform::TFieldType::ftLargeint);
            p.SetValue("0");
        }
    }
    TXMLNode root = frxReport->Root().Node();
    root.GetOrAddChild("Datasets").AddChild("item").SetAttribute("DataSet", name);
    return query;
}

void TQofastRunEngine::BindDataSource(const std::string& sql) {
    if (sql.empty() || !FindReportObject("Data")) return;
    Trace("BindDataSource starts... ");
    try {
        for (report::TReportObject& band : frxReport->AllObjects()) {
            if (!band.Is(report::kMasterDataClass)) continue;
            band.SetProperty("Stretched", "True");
            AddQuery(MsSql() ? "ADOQuery1" : "DBXQuery1", sql, true, &primaryFields_);
            break;
        }
        Trace("BindDataSource ends. ");
    } catch (const std::exception& e) {
        Trace(std::string("Error in BindDataSource ") + e.what());
    }
}

void TQofastRunEngine::BindDetailDataSource(TXDS& Row) {
    Trace("BindDetailDataSource starts... ");
    const std::string sql = Row.fieldbyname("detail_datasource_sql_text").AsString();
    if (sql.empty()) {
        Trace("BindDetailDataSource/detail datasource sqltext is empty");
        return;
    }
    if (Trim(Row.fieldbyname("tbl_detail_band").AsString()).empty()) {
        Trace("BindDetailDataSource/detail columns not defined.");
        return;
    }
    try {
        if (!FindReportObject("Data")) return;
        report::TReportObject header, detail;
        for (const report::TReportObject& o : frxReport->AllObjects()) {
            if (o.Is(report::kHeaderClass)) header = o;
            if (!o.Is(report::kDetailDataClass)) continue;
            detail = o;
            const std::string name = MsSql() ? "ADOQuery2" : "DBXQuery2";
            AddQuery(name, sql, false, nullptr);
            detail.SetProperty("DataSet", name);
            break;
        }
        PrepareDetailData(header, detail, Row);
        Trace("BindDetailDataSource ends. ");
    } catch (const std::exception& e) {
        Trace(std::string("Error in BindDetailDataSource ") + e.what());
    }
}
