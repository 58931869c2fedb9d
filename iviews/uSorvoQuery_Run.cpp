// The run cycle of an opened iview: page size and parameters, one buffered dataset per SQL node, opening
// with the session's time-out, selection tables and SQL paging, row counts, and the hand-over of the rows
// to the grid; the next page and the refresh of a grid already filled.
#include "iviews/uSorvoQuery.h"

#include <chrono>

#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "models/ViewCodes.h"
#include "platform/ClientDataSet.h"
#include "platform/Exception.h"
#include "platform/Grid.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

class Stopwatch {
public:
    int64_t Ms() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                     start_)
            .count();
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

bool PagingOff(const std::string& setting) {
    const std::string s = Trim(setting);
    return s == "false" || s == "f";
}

int RecordCount(TXDS& q) {
    if (q.buffered() && q.CDS && q.CDS->Active()) return q.CDS->RecordCount();
    const TXQuery* d = q.Query();
    return d && d->Active() ? static_cast<int>(d->RowCount()) : 0;
}

}  // namespace

std::string TSorvoQuery::DatasetSql(TXDS& q) const {
    const auto it = statements_.find(&q);
    if (it != statements_.end()) return it->second;
    return q.buffered() && q.CDS ? q.CDS->CommandText() : q.SqlText();
}

void TSorvoQuery::SetDatasetSql(TXDS& q, const std::string& sql, bool keepParams) {
    statements_[&q] = sql;
    if (q.buffered() && q.CDS)
        q.CDS->SetCommandText(sql);
    else if (keepParams && q.Query())
        q.Query()->SetSqlTextKeepParams(sql);
    else
        q.SetSqlText(sql);
}

// The report's datasets read the rows the driver fetched, without a second copy of the result; a remote
// login has no driver query and reads through the buffered client dataset.
void TSorvoQuery::UseDatasetMode(TXDS& q) {
    if (gf().RemoteLogin) q.setbuffered(true);
}

bool TSorvoQuery::ExecuteQuery() {
    const Stopwatch run;
    TGeneralFunctions& g = gf();
    Cancelled = false;
    headrows.Clear();
    headRowsByLevel_.clear();
    if (HiddenRows) HiddenRows->Clear();
    RecordNo = 0;
    org_pagesize = g.pagination_pagesize;
    if (pagesize != -1 && g.IViewSQLPagination)
        g.pagination_pagesize = pagesize;
    else if (pivot >= 0 && !g.IsService && !g.MobileWSFlag)
        g.pagination_pagesize = 0;

    const auto setUp = [&] {
        if (g.MobileWSFlag)
            ReloadColumns();
        else
            FillColNames();
        MapHyperlinkColumns();
        SetPivotColumn();
        InitializeReport();
        PrepareSQL();
        RegisterParamVars();
    };
    if (g.IsService) {
        setUp();
        if (!ParamsGiven) ProcessParams();
    } else {
        if (PagingOff(parser->GetVarValue("qop_sqlpagination"))) g.pagination_pagesize = 0;
        if (!ParamsGiven) {
            setUp();
            ProcessParams();
        }
        GetMultiSelectParamTableForDrillDownIviews();
    }
    AssignParams();
    GetPrimarySQL();
    if (Cancelled) {
        Cancelled = false;
        g.pagination_pagesize = org_pagesize;
        g.pagination_totalrows = 0;
        return false;
    }
    DoEvalExprSet("beforestartreport", "");
    for (const char* name : {"DBRow", "Op_StockQty", "Op_StockValue", "Rec_StockQty", "Rec_StockValue",
                             "Iss_StockQty", "Iss_StockValue"})
        parser->RegisterVar(name, 'n', "0");
    if (OnRefreshHeading && !build) OnRefreshHeading();
    if (CallCreateColumns) CallCreateColumns();
    if (!build) {
        const std::string& kind = DbKind();
        if (g.IsService && bPerfData && purpose != "list" && (kind == "ms sql" || kind == "oracle"))
            ShowReportXML();
        else
            ShowReport();
    }
    Trace("Total Time elapsed = " + IntToStr(static_cast<int>(run.Ms())));
    return true;
}

void TSorvoQuery::FreeQueryLists() {
    for (auto& q : QueryList) q->close();
    for (auto& q : PQueryList) q->close();
    QueryList.clear();
    PQueryList.clear();
    statements_.clear();
    datasetNames_.clear();
}

void TSorvoQuery::InitializeReport() {
    TGeneralFunctions& g = gf();
    Trace("Initializing Report");
    OldValues.Clear();
    NewValues.Clear();
    Grandtotals.Clear();
    if (!DirectView) ClearStringGrid();
    if (fStringGrid) ActiveRow = fStringGrid->FixedRows - 1;
    TotalPrinted = false;
    FirstFlag = true;
    RunningGrpValue.clear();
    if (pivot < 0 && !g.IsService) g.IViewSQLPagination = true;
    Factor = StrToInt(Code(XMaster, viewcode::kViewFactor));
    if (Factor == 0) Factor = 1;
    parser->RegisterVar("factor", 'n', IntToStr(Factor));
    for (TStringList* level : TotalsList) level->Clear();
    RunningTotals.Clear();
    FreeQueryLists();
    AlignmentList.Clear();
    FontColNo = GetColNo("FontColumn");
    NextQueryColNo = GetColNo("NextQuery");
    PageSkipColNo = GetColNo("PageSkip");
    TransidColNo = GetColNo("Transid");
    TotPivotRows = 0;
    if (fStringGrid && !g.IsService && !Trim(g.GridHead).empty()) {
        try {
            fStringGrid->FixedColor = StringToColor(Trim(g.GridHead));
        } catch (const std::exception& e) {
            ErrorLog("InitializeReport", e.what());
        }
    }
    QopSNo = 0;
}

void TSorvoQuery::InitializeReportForMore() {
    TGeneralFunctions& g = gf();
    Trace("Initializing Report to show more records");
    OldValues.Clear();
    NewValues.Clear();
    Grandtotals.Clear();
    for (TStringList* level : TotalsList) level->Clear();
    RunningTotals.Clear();
    FreeQueryLists();
    if (pagesize != -1 && g.IViewSQLPagination) g.pagination_pagesize = pagesize;
}

void TSorvoQuery::SetQueryIndex(const std::string& QueryName, int Value) {
    for (auto& c : Cols)
        if (c->QuerySQLName == QueryName) c->QIndex = Value;
}

// The SQL of a node: its a2 text, or, when a2 holds l0 line elements, every child of a2 as one line
// ended by CR LF.
std::string TSorvoQuery::NodeSqlText(const TXMLNode& node) {
    sqlnode = node.FindNode(viewcode::kSqlText);
    if (!sqlnode) return {};
    if (sqlnode.HasChildNodes() && sqlnode.FindNode(viewcode::kSqlTextLine)) {
        sql_slist.Clear();
        for (const TXMLNode& line : sqlnode.ChildNodes()) sql_slist.Add(line.InnerText());
        return sql_slist.Text();
    }
    return sqlnode.InnerText();
}

void TSorvoQuery::PrepareSQL() {
    Trace("Preparing SQL statements");
    validquerystr.clear();
    RelationFields.Clear();
    for (const TNodeRecord& rec : XSQLs) {
        XSQL = rec.TNode;
        const std::string kind = LowerCase(Code(XSQL, viewcode::kSqlType));
        const bool report = kind == "reportsql";
        if (!report && kind != "paramsql") continue;
        std::unique_ptr<TXDS> q(Dbm().GetXDS(nullptr));
        UseDatasetMode(*q);
        std::string sql;
        if (report && filtered_sql && !filtered_sqltext.empty())
            sql = filtered_sqltext;
        else
            sql = NodeSqlText(XSQL);
        if (ContainsText(sql, "{dynamicfilter")) sql = ReplaceDynamicFilter(sql);
        SetDatasetSql(*q, sql);
        datasetNames_[q.get()] = Trim(XSQL.NodeName());
        auto& list = report ? QueryList : PQueryList;
        list.push_back(std::move(q));
        SetQueryIndex(Code(XSQL, viewcode::kSqlQueryName), static_cast<int>(list.size()));
        if (report) {
            RelationFields.Add(Code(XSQL, viewcode::kSqlRelationField));
            validquerystr += "F";
        }
    }
}

// The lines of an expression node: a child named l0 continues the current line, any other child closes it
// and starts a new one with its own value.
std::vector<std::string> TSorvoQuery::ExpressionLines(const TXMLNode& node) const {
    std::vector<std::string> lines;
    const TXMLNode a2 = node.FindNode(viewcode::kSqlText);
    if (!a2) return lines;
    if (a2.HasChildNodes() && a2.FindNode(viewcode::kSqlTextLine)) {
        std::string current;
        bool open = false;
        for (const TXMLNode& child : a2.ChildNodes()) {
            if (child.NodeName() == viewcode::kSqlTextLine) {
                current += child.InnerText();
                open = true;
            } else {
                if (open) lines.push_back(current);
                current = child.InnerText();
                open = true;
            }
        }
        if (open) lines.push_back(current);
    } else {
        lines.push_back(a2.InnerText());
    }
    return lines;
}

void TSorvoQuery::ApplyTimeout() {
    TDBManager& d = Dbm();
    if (!d.Connection || d.Connection->DbType != "ms sql") return;
    const std::string t = Trim(parser->GetVarValue("qop_sqltimeout"));
    d.Connection->dbtimeout = t.empty() ? gf().defaultdbtimeout : StrToInt(t);
}

std::string TSorvoQuery::SubstituteSelectionTables(const std::string& source) {
    TGeneralFunctions& g = gf();
    if (g.selectTable.empty() || !ContainsText(source, "select ")) return source;
    static const char* const placeholders[] = {"qopselectionc", "qopselectionn", "qopselectiond"};
    std::string sql = source;
    int p = Pos("select ", LowerCase(sql)) + 8;
    bool firstPass = true;
    for (;;) {
        for (int n = 1;; ++n) {
            const std::string name = g.GetNthString(g.selectTable, n);
            if (name.empty()) break;
            if (!IsSelectionTableName(name)) {
                if (firstPass) ErrorLog("OpenQueries", "Invalid selection table name " + name);
                continue;
            }
            const std::string lower = LowerCase(sql);
            for (const char* placeholder : placeholders) {
                const size_t at = lower.find(placeholder);
                if (at == std::string::npos) continue;
                sql.replace(at, 13, name);
                break;
            }
        }
        firstPass = false;
        const std::string lower = LowerCase(sql);
        if (p > static_cast<int>(lower.size())) break;
        const int next = Pos("select ", std::string_view(lower).substr(static_cast<size_t>(p - 1)));
        if (next == 0) break;
        p += next + 8;
    }
    return sql;
}

void TSorvoQuery::CountRows(TXDS& q) {
    TGeneralFunctions& g = gf();
    const std::string prepared = DatasetSql(q);
    SetDatasetSql(q, Dbm().ChangeSqlForPagination(prepared, true), true);
    q.open();
    g.pagination_totalrows = q.fieldbyname("recno").AsInteger();
    q.close();
    SetDatasetSql(q, prepared, true);
}

void TSorvoQuery::PaginateReportQuery(TXDS& q, bool& paged) {
    TGeneralFunctions& g = gf();
    const std::string prepared = DatasetSql(q);
    const auto pageQuery = [&] { SetDatasetSql(q, Dbm().ChangeSqlForPagination(prepared, false), true); };
    paged = false;
    if (!g.IViewSQLPagination) {
        if (purpose != "list") return;
        if (g.pagination_pageno == 1) {
            CountRows(q);
            if (g.pagination_totalrows > 0) pageQuery();
        } else {
            pageQuery();
        }
        return;
    }
    if (pivot >= 0 || g.pagination_pagesize <= 0) return;
    paged = true;
    // A later page whose session does not know the report's row count (-1: a service makes its session
    // afresh for each call) counts it again, so that only the last page closes the report with its grand
    // total.
    if ((g.pagination_pageno == 1 || g.pagination_totalrows < 0) && g.DisplayTotRows) {
        CountRows(q);
        if (g.pagination_pageno == 1 && g.GetTotalRowsForWeb) throw Exception("<totalrows>");
        SetDatasetSql(q, prepared, true);
        if (g.pagination_totalrows > 0 && g.pagination_pagesize > 0) pageQuery();
    } else {
        pageQuery();
    }
}

void TSorvoQuery::UpdateRowCounts(TXDS& q, bool paged) {
    TGeneralFunctions& g = gf();
    if (!g.IViewSQLPagination) {
        if (!q.isempty()) {
            TotRecCount = RecordCount(q);
            if (purpose != "list") g.pagination_totalrows = TotRecCount;
            q.first();
        }
        return;
    }
    if (!q.isempty()) q.first();
    if (paged && g.pagination_pageno == 1) {
        TotRecCount = g.pagination_totalrows;
        if (TotRecCount == 0 && !g.DisplayTotRows) TotRecCount = RecordCount(q);
    } else {
        TotRecCount = RecordCount(q);
        if (g.pagination_pagesize == 0) g.pagination_totalrows = TotRecCount;
    }
}

void TSorvoQuery::OpenQueries() {
    RunQueries(false);
}

// The queries of a run opened in node order. For the server-side XML road (`forXml`) the paging
// variables of the expression nodes are not read, the first report query is wrapped so that the server
// answers with one XML text, and with SQL paging the rows are not counted.
void TSorvoQuery::RunQueries(bool forXml) {
    TGeneralFunctions& g = gf();
    TotRecCount = 0;
    RecordNo = 0;
    ApplyTimeout();
    for (const TNodeRecord& rec : XSQLs) {
        if (LowerCase(Code(rec.TNode, viewcode::kSqlType)) != "expr") continue;
        TStringList lines;
        for (const std::string& line : ExpressionLines(rec.TNode)) lines.Add(line);
        parser->EvalExps(&lines);
        ApplyTimeout();
        if (!g.IsService && !forXml) {
            g.pagination_pagesize = PagingOff(parser->GetVarValue("qop_sqlpagination")) ? 0 : pagesize;
            const std::string perf = LowerCase(parser->GetVarValue("Qop_PerfIview"));
            g.PerfIview = perf == "t" || perf == "true";
        }
    }
    size_t paramIndex = 0, reportIndex = 0;
    for (const TNodeRecord& rec : XSQLs) {
        const std::string kind = LowerCase(Code(rec.TNode, viewcode::kSqlType));
        if (kind == "paramsql") {
            if (paramIndex >= PQueryList.size()) continue;
            TXDS& p = *PQueryList[paramIndex++];
            p.close();
            UseDatasetMode(p);
            SetDatasetSql(p, SubstituteSelectionTables(DatasetSql(p)), true);
            Trace(DatasetSql(p));
            if (g.RemoteLogin)
                p.open();
            else
                p.execsql();
        } else if (kind == "reportsql") {
            if (reportIndex >= QueryList.size()) continue;
            TXDS& q = *QueryList[reportIndex++];
            q.close();
            UseDatasetMode(q);
            SetDatasetSql(q, SubstituteSelectionTables(DatasetSql(q)), true);
            bool paged = false;
            PaginateReportQuery(q, paged);
            if (forXml && reportIndex == 1) GetXMLSQL();
            const Stopwatch open;
            q.open();
            Trace("Time elapsed = " + IntToStr(static_cast<int>(open.Ms())));
            if (!forXml || !g.IViewSQLPagination) UpdateRowCounts(q, paged);
        }
    }
    if (!g.selectTable.empty()) {
        selTables = g.selectTable;
        g.selectTable.clear();
    }
    SetIndexPageProperty();
}

void TSorvoQuery::ShowReport() {
    TGeneralFunctions& g = gf();
    const std::string proceed = parser->GetVarValue("ProceedStatus");
    if (!proceed.empty() && LowerCase(proceed) != "t") throw Exception(proceed);
    Errorstr.clear();
    bool failed = false;
    try {
        OpenQueries();
    } catch (const std::exception& e) {
        Errorstr = e.what();
        failed = true;
    }
    if (failed) {
        Trace("Exception on Show Iview :" + Errorstr);
        if (g.DoDebug) g.DoDebug->Log(g.Qop_logstr + "\\uSorvoQuery\\ShowReport :" + Errorstr);
        throw Exception(Errorstr);
    }
    DoEvalExprSet("beforeprintreport", "");
    if (fStringGrid) ClearStringGrid();
    Trace("Copying result to grid");
    TotPivotRows = 0;
    const Stopwatch copy;
    CopyToGrid();
    Trace("Time elapsed = " + IntToStr(static_cast<int>(copy.Ms())));
}

void TSorvoQuery::ShowMore() {
    InitializeReportForMore();
    PrepareSQL();
    RegisterParamVars();
    ProcessParams();
    AssignParams();
    OpenQueries();
    CopyToGrid();
    GridRow = ActiveRow;
    GridCol = FirstVisibleColNo;
}

void TSorvoQuery::RefreshQuery(bool OnlyCompute) {
    TotPivotRows = 0;
    RefQuery = true;
    if (HiddenRows) HiddenRows->Clear();
    RecordNo = 0;
    TStringGrid* grid = fStringGrid;
    if (!grid) return;
    const int markerCol = grid->ColCount() - 1;
    if (OnlyCompute) {
        // Computed columns of the data lines again, from the values the lines show.
        for (int r = 1; r < grid->RowCount(); ++r) {
            if (!ContainsStr(grid->Cell(markerCol, r), "[v]")) continue;
            RegisterRow(r);
            for (size_t i = 0; i < Cols.size(); ++i) {
                const TColData& c = *Cols[i];
                if (c.exprid < 0) continue;
                std::string v = EvalPreparedValue(c.exprid);
                if (c.datatype == "n") v = FixedText(v, c.decimals);
                grid->SetCell(static_cast<int>(i) + 1, r, v);
            }
        }
        RegisterRow(GridRow);
        return;
    }
    if (HiColData.Count() == 0) return;
    RunningGrpValue.clear();
    FirstFlag = true;
    const int keepRow = GridRow;
    ClearStringGrid();
    RemovePivotColumns();
    OldValues.Clear();
    ActiveRow = grid->FixedRows - 1;
    grid->SetRowCount(grid->FixedRows + 1);
    AssignParams();
    if (CallCreateColumns) CallCreateColumns();
    OpenQueries();
    CopyToGrid();
    GridRow = keepRow < grid->RowCount() ? keepRow : grid->RowCount() - 1;
    RegisterRow(GridRow);
    if (OnRefreshHeading) OnRefreshHeading();
    RefQuery = false;
}

void TSorvoQuery::GetPrimarySQL() {
    if (build || XSQLs.size() != 1) return;
    const std::string primary = parser->GetVarValue("Qop_primarysql");
    if (primary.empty() || QueryList.empty()) return;
    SetDatasetSql(*QueryList.front(), primary);
}

void TSorvoQuery::AssignQIndex() {
    int k = 0;
    for (const TNodeRecord& rec : XSQLs) {
        XSQL = rec.TNode;
        if (LowerCase(Code(XSQL, viewcode::kSqlType)) == "reportsql")
            SetQueryIndex(Code(XSQL, viewcode::kSqlQueryName), ++k);
    }
}

int TSorvoQuery::GetOrderByPos(const std::string& sub, const std::string& s) {
    // The last occurrence, not the one ending at the last character; one followed by "from" or "where"
    // belongs to a subquery.
    for (int i = static_cast<int>(s.size()) - static_cast<int>(sub.size()); i > 0; --i) {
        if (s.compare(static_cast<size_t>(i - 1), sub.size(), sub) != 0) continue;
        const std::string rest = s.substr(static_cast<size_t>(i - 1));
        return ContainsStr(rest, "from") || ContainsStr(rest, "where") ? 0 : i;
    }
    return 0;
}
