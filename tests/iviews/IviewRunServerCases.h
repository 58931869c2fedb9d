/*
 * Each case builds its own Conn, which fills a schema, opens a session on it and collects the
 * engine's messages. The report definition is then written to the store as XML, opened again by
 * name, and run into a string grid that the helpers read back as rows. What the grid shows is
 * compared with the same SQL run directly, or with values worked out from the generated data. Page
 * number, page size, totals and selection tables are passed through the session's shared settings
 * object, so a block inside a case starts with whatever the block before it left there, and the
 * order of the blocks matters.
 */
#pragma once
// Cases of the iview query engine that run alike on every real server: stored iviews and a list view run
// in grid mode over generated data, paging, failed runs and selection tables; the per-server test files
// instantiate them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/uDBManager.h"
#include "iviews/uSorvoQuery.h"
#include "platform/Grid.h"
#include "platform/Hash.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/formula/ConditionRows.h"
#include "tests/iviews/QueryTestSupport.h"
#include "tests/support/ServerCase.h"

namespace ivrun {

using namespace platform;

// Has to stay a multiple of 500, since the insert loop writes whole batches, and of 20, since the
// paging case takes page kLines / 20 as a full last page. The pinned row count and hash of the
// sales grid depend on it too.
constexpr int kLines = 5000;

// Regions, customers, items and order lines with dates, decimals, empty values, quotes and CR LF in texts.
inline void MakeSalesData(db::IDbConnection& admin) {
    admin.ExecuteDirect("create table regions (regionid integer primary key, regionname varchar(40))");
    admin.ExecuteDirect(
        "create table customers (custid integer primary key, custname varchar(60), regionid integer)");
    admin.ExecuteDirect(
        "create table items (itemid integer primary key, itemname varchar(60), price decimal(12,2))");
    admin.ExecuteDirect(
        "create table orderlines (lineid integer primary key, custid integer, itemid integer, qty "
        "decimal(12,3), "
        "amount decimal(14,2), discount decimal(12,2), odate date, remarks varchar(200))");
    admin.ExecuteDirect("insert into regions values (1, 'North'), (2, 'South'), (3, 'East West')");
    std::string customers = "insert into customers values ";
    // Ids run from 1 to 50 and regions from 1 to 3, so the inner joins of the sales query lose no
    // line. Customer 10 lands in region 10 % 3 + 1 = 2, and the doubled quote in its name is SQL
    // escaping: the stored text is O'Brien 10.
    for (int c = 1; c <= 50; ++c)
        customers += std::string(c > 1 ? "," : "") + "(" + std::to_string(c) + ", '" +
                     (c % 10 == 0 ? "O''Brien " : "Customer ") + std::to_string(c) + "', " +
                     std::to_string(c % 3 + 1) + ")";
    admin.ExecuteDirect(customers);
    std::string items = "insert into items values ";
    for (int i = 1; i <= 20; ++i)
        items += std::string(i > 1 ? "," : "") + "(" + std::to_string(i) + ", 'item " + std::to_string(i) +
                 "', " + std::to_string(i * 3) + ".25)";
    admin.ExecuteDirect(items);
    // One insert statement carries 500 lines: the batches start at 1, 501, 1001 and so on up to
    // 4501.
    for (int start = 1; start <= kLines; start += 500) {
        std::string sql = "insert into orderlines values ";
        for (int l = start; l < start + 500; ++l) {
            std::string remark;
            switch (l % 7) {
                case 0:
                    remark = "null";
                    break;
                case 1:
                    remark = "''";
                    break;
                case 2:
                    remark = "'Line " + std::to_string(l) + "\r\nsecond part'";
                    break;
                default:
                    remark = "'Remark for line " + std::to_string(l) + " with a few words to wrap it'";
            }
            const int day = l % 28 + 1, month = l % 12 + 1;
            sql += std::string(l > start ? "," : "") + "(" + std::to_string(l) + ", " +
                   std::to_string(l / 3 % 50 + 1) + ", " + std::to_string(l % 20 + 1) + ", " +
                   std::to_string(l % 9) + "." + std::to_string(l % 1000) + ", " + std::to_string(l * 7) +
                   "." + std::to_string(l % 100) + ", " + (l % 4 == 0 ? "0" : std::to_string(l % 5) + ".5") +
                   ", '2026-" + (month < 10 ? "0" : "") + std::to_string(month) + "-" +
                   (day < 10 ? "0" : "") + std::to_string(day) + "', " + remark + ")";
        }
        admin.ExecuteDirect(sql);
    }
}

// The order by lineid makes result row n the line n, which the cell by cell comparison and the
// pinned grid rely on. The select order is also the index order of the wanted cells.
constexpr const char* kSalesSql =
    "select l.lineid, c.custname, r.regionname, i.itemname, l.qty, l.amount, l.discount, l.odate, l.remarks "
    "from orderlines l join customers c on c.custid = l.custid join regions r on r.regionid = c.regionid "
    "join items i on i.itemid = l.itemid order by l.lineid";

// The stored sales report: a report query, a parameter query and an expression node; computed and hidden
// columns, a display expression, norepeat, ZeroOff and a factor.
inline std::string SalesIview() {
    using namespace ivq;
    // The switches show in the expected cells: a13 blanks a repeated customer, a21 hides the
    // region, a18 prints the item in capitals, a11 divides the amount by 100 and a16 blanks a zero
    // discount. The -1 in a51 leaves the report unpaged, so one run gives all 5000 lines.
    return "<root><sales cat=\"iview\"><a0>sales</a0><a2>Sales "
           "lines</a2><a32>100</a32><a51>-1</a51></sales>" +
           SqlNode("sql1", "q1", "ReportSql", kSalesSql) +
           SqlNode("sql2", "p1", "ParamSql", "select count(*) from regions") +
           "<sql3 cat=\"expr\"><a1>e1</a1><a2>qop_marker := {x}</a2><a4>Expr</a4></sql3>" +
           QueryCol("q1", "lineid", "Numeric", 0, 40) +
           QueryCol("q1", "custname", "Character", 0, 120, "<a13>True</a13>") +
           QueryCol("q1", "regionname", "Character", 0, 80, "<a21>True</a21>") +
           QueryCol("q1", "itemname", "Character", 0, 80, "<a18>upper(itemname)</a18>") +
           QueryCol("q1", "qty", "Numeric", 3, 60) +
           QueryCol("q1", "amount", "Numeric", 2, 60, "<a11>True</a11>") +
           QueryCol("q1", "discount", "Numeric", 2, 60, "<a16>True</a16>") +
           QueryCol("q1", "odate", "Date", 0, 70) + QueryCol("q1", "remarks", "Character", 0, 120) +
           ComputedCol("total", "Numeric", "qty*2", 2) + "</root>";
}

// A connected session with a provider, on a schema holding the sales data.
struct Conn {
    // The schema gets the sales data, or what `makeData` makes.
    Conn(const testsupport::ServerSettings& s, const std::string& kind,
         const std::function<void(db::IDbConnection&)>& makeData = MakeSalesData)
        : db(s, kind) {
        // The tables are filled over the admin connection before the session is made, so the
        // session starts on a schema that is already complete.
        makeData(db.admin());
        session = std::make_unique<dbmtest::Session>(db, kind, s.password);
        TGeneralFunctions& g = gf();
        g.StartPath = (work / "app") + "\\";
        g.ZantroPath = (work / "zantro") + "\\";
        g.AppName = "app1";
        g.username = "admin";
        g.connectionname = "app1";
        // The selection tables of the cases below end in this number, as in custselection7; keep
        // the two alike.
        g.SesCount = 7;
        // The callback keeps a pointer to this object, so a Conn has to stay where it was built.
        // Messages sent here are what Traced counts, while Logged reads the separate tracefile
        // list.
        g.DoDebug->Msg = [this](const std::string& t) { trace.push_back(t); };
        g.DoDebug->writelog = true;
        provider = std::make_unique<TQoProvider>(session->dbm.get());
    }
    TGeneralFunctions& gf() { return *session->dbm->gf; }
    // The rows of `sql` run directly, each column as the dataset reads it.
    std::vector<std::vector<std::string>> Rows(const std::string& sql) {
        return ivq::QueryRows(*session->dbm, sql);
    }
    // Counts messages, not occurrences: a message holding the text twice adds 1. The list grows
    // from the constructor on, so a case that wants the count of a single run clears trace just
    // before it.
    int Traced(const std::string& text) const {
        int n = 0;
        for (const auto& t : trace) n += ContainsStr(t, text) ? 1 : 0;
        return n;
    }
    // Searches everything logged since the session began, so a hit may come from an earlier run in
    // the same case.
    bool Logged(const std::string& text) const {
        for (const auto& t : session->dbm->gf->DoDebug->tracefile)
            if (ContainsStr(t, text)) return true;
        return false;
    }
    bool TableExists(const std::string& table) { return provider->TableFound(table); }

    // The order of these members matters, as they are destroyed from the last to the first: the
    // provider goes before the session it uses, the session before its database, and trace goes
    // last because the message callback may still write to it while the session closes.
    std::vector<std::string> trace;
    dbmtest::TestDb db;
    TempFolder work;
    std::unique_ptr<dbmtest::Session> session;
    std::unique_ptr<TQoProvider> provider;
};

// Brings a server value into the form the grid prints, reading an empty text as 0. An amount of
// 7.10 with 2 decimals and divisor 100 becomes 0.071 and then "0.07".
inline std::string Fixed(const std::string& v, int decimals, double divisor = 1) {
    return FloatToStrF(StrToFloat(v.empty() ? "0" : v) / divisor, ffFixed, 15, decimals);
}

inline std::string WithoutCR(const std::string& v) {
    return Trim(StringReplace(v, "\r", "", true));
}

// A grid-mode query on the session, opened by name from the store.
inline std::unique_ptr<TSorvoQuery> GridQuery(Conn& c, TStringGrid& grid, const std::string& name,
                                              const std::string& purpose = "") {
    // The query is handed the address of the grid, so the grid has to live longer than the query;
    // callers declare it first. The purpose is set before Open, which is the call that looks the
    // structure up.
    auto q = std::make_unique<TSorvoQuery>(c.provider.get());
    q->purpose = purpose;
    q->SetStringGrid(&grid);
    q->Open(name, "");
    return q;
}

// The stored caption becomes "sales report" for the name "sales", while the query's own caption is
// expected to be "Sales lines", the a2 text of the definition.
inline void StoreIview(Conn& c, const std::string& name, const std::string& xmlText) {
    TXMLDocument doc = TXMLDocument::FromXML(xmlText);
    c.provider->SetStructure("iviews", name, name + " report", doc, false);
}

inline void AGridRowPerResultRowFormattedPerColumn(const testsupport::ServerSettings& s,
                                                   const std::string& kind) {
    // The wanted values come from the same SQL run directly on the session, so this case checks
    // the formatting of each column and not the data itself.
    Conn c(s, kind);
    StoreIview(c, "sales", SalesIview());
    TStringGrid grid;
    // Stored as "sales" and opened as "Sales": the name is found in another letter case, and the
    // query keeps it as it was given.
    auto q = GridQuery(c, grid, "Sales");
    EXPECT_EQ(q->QueryName(), "Sales");
    EXPECT_EQ(q->QueryCaption, "Sales lines");
    ASSERT_TRUE(q->ExecuteQuery());
    // The variable exists only if the run evaluated the expression node of the report.
    EXPECT_EQ(q->parser->GetVarValue("qop_marker"), "x");
    const std::vector<std::vector<std::string>> want = c.Rows(kSalesSql);
    ASSERT_EQ(want.size(), static_cast<size_t>(kLines));
    // The grid has more rows than the result, because a long text continues in the rows below.
    // DataRows puts those back into one entry per result row, so the two sizes can be compared.
    const std::vector<ivq::GridRow> got = ivq::DataRows(grid, 10);
    ASSERT_EQ(got.size(), want.size());
    EXPECT_EQ(q->TotRecCount, kLines);
    EXPECT_EQ(c.gf().pagination_totalrows, kLines);
    for (size_t r = 0; r < want.size(); ++r) {
        const auto& w = want[r];
        const bool repeat = r > 0 && w[1] == want[r - 1][1];
        // One text per column in the order of the definition, the hidden region included and the
        // computed total last, which makes the ten cells asked of DataRows.
        const std::vector<std::string> expected{
            Fixed(w[0], 0),
            repeat ? "" : w[1],
            w[2],
            UpperCase(w[3]),
            Fixed(w[4], 3),
            Fixed(w[5], 2, 100),
            StrToFloat(w[6]) == 0 ? "" : Fixed(w[6], 2),
            w[7],
            WithoutCR(w[8]),
            Fixed(FloatToStr(StrToFloat(w[4]) * 2), 2),
        };
        ASSERT_EQ(got[r].cells, expected) << "row " << r + 1;
        // The marker carries the number of the result row counted from 1, so row 0 here ends in
        // [RC1RC] however many grid rows the texts before it took.
        ASSERT_TRUE(EndsStr("[v][RC" + std::to_string(r + 1) + "RC]", got[r].marker)) << got[r].marker;
    }
    // Dates in the short format, a quote and a line break come through as stored.
    EXPECT_EQ(got[0].cells[7], "02/02/2026");
    EXPECT_EQ(got[26].cells[1], "O'Brien 10");
    EXPECT_EQ(got[1].cells[8], "Line 2\nsecond part");
    // Hidden columns stay in the grid at width -1; the marker column too.
    EXPECT_EQ(grid.ColWidth(3), -1);
    EXPECT_EQ(grid.ColWidth(grid.ColCount() - 1), -1);
}

// Every line of a grid (the fixed rows too) with its cells joined by tabs.
inline std::string GridText(const TStringGrid& grid, int fromRow = 0, int toRow = -1) {
    // A negative toRow means the last row, and a larger one than the grid has is cut to it. Empty
    // cells keep their tab, so a value that moves to another column changes the text. Line breaks
    // inside a cell are written as they are, so one grid row can fill two lines of the result.
    std::string text;
    const int last = toRow < 0 ? grid.RowCount() - 1 : std::min(toRow, grid.RowCount() - 1);
    for (int r = fromRow; r <= last; ++r) {
        for (int c = 0; c < grid.ColCount(); ++c) text += (c ? "\t" : "") + grid.Cell(c, r);
        text += "\n";
    }
    return text;
}

// The whole grid of the sales report, wrapped lines, markers and headings included, is the same on every
// server and stays as it is whatever the grid keeps its cells in.
inline void TheWholeSalesGridIsPinned(const testsupport::ServerSettings& s, const std::string& kind) {
    Conn c(s, kind);
    StoreIview(c, "sales", SalesIview());
    TStringGrid grid;
    auto q = GridQuery(c, grid, "Sales");
    ASSERT_TRUE(q->ExecuteQuery());
    // An empty leading column, the ten report columns and the marker column.
    EXPECT_EQ(grid.ColCount(), 12);
    EXPECT_EQ(grid.RowCount(), 11429);
    EXPECT_EQ(
        GridText(grid, 0, 6),
        "\tlineid\tcustname\tregionname\titemname\tqty\tamount\tdiscount\todate\tremarks\ttotal\t[b][l]\n"
        "\t1\tCustomer 1\tSouth\tITEM 2\t1.100\t0.07\t1.50\t02/02/2026\t\t2.20\t0o[v][RC1RC]\n"
        "\t2\t\tSouth\tITEM 3\t2.200\t0.14\t2.50\t03/03/2026\tLine 2\t4.40\t0e[v][RC2RC]\n"
        "\t\t\t\t\t\t\t\t\t\nsecond part\t\t1e\n"
        "\t3\tCustomer 2\tEast West\tITEM 4\t3.300\t0.21\t3.50\t04/04/2026\tRemark for line 3 \t6.60\t"
        "0o[v][RC3RC]\n"
        "\t\t\t\t\t\t\t\t\twith a few words to \t\t1o\n"
        "\t\t\t\t\t\t\t\t\twrap it\t\t1o\n");
    // The rows spelled out above show what differs when the start of the grid changes; the hash
    // covers every row but only tells that something did. Any change to the sales data, the
    // definition or a column width that moves a wrap needs a new value here.
    EXPECT_EQ(MD5Hex(GridText(grid)), "a928463a8f179878055a5402499a328e");
}

inline std::string PagesIview(const std::string& where = "") {
    using namespace ivq;
    // The where text is put between the join and the order by, so a caller passes the keyword with
    // it. Without the order by, a LIMIT and OFFSET slice could hold different lines from run to
    // run.
    return IviewXml(
        "pages", "<a51>20</a51>",
        SqlNode("sql1", "q1", "ReportSql",
                "select lineid, custname from orderlines l join customers c on c.custid = l.custid " + where +
                    " order by lineid") +
            QueryCol("q1", "lineid", "Numeric", 0, 40) + QueryCol("q1", "custname", "Character", 0, 200));
}

// Takes the first cell of each data row whatever that column is; the selection cases use it to
// read customer ids.
inline std::vector<std::string> LineIds(const TStringGrid& grid) {
    std::vector<std::string> ids;
    for (const auto& row : ivq::DataRows(grid, 1)) ids.push_back(row.cells[0]);
    return ids;
}

// Both ends are included, so Range(21, 40) gives the 20 ids of page 2. A from above to gives an
// empty list.
inline std::vector<std::string> Range(int from, int to) {
    std::vector<std::string> ids;
    for (int i = from; i <= to; ++i) ids.push_back(std::to_string(i));
    return ids;
}

inline void PagesAreLimitOffsetSlices(const testsupport::ServerSettings& s, const std::string& kind) {
    Conn c(s, kind);
    StoreIview(c, "pages", PagesIview());
    StoreIview(c, "nopages", PagesIview("where 1=2"));
    TGeneralFunctions& g = c.gf();
    g.pagination_pagesize = 20;
    // Without the total a page runs on its own; the block after the loop turns the total on.
    g.DisplayTotRows = false;
    for (const int page : {1, 2, kLines / 20}) {
        TStringGrid grid;
        auto q = GridQuery(c, grid, "pages");
        g.pagination_pageno = page;
        q->ExecuteQuery();
        EXPECT_EQ(LineIds(grid), Range((page - 1) * 20 + 1, page * 20)) << "page " << page;
    }
    {
        // Page 1 with the total: one count query, then the page.
        TStringGrid grid;
        auto q = GridQuery(c, grid, "pages");
        g.pagination_pageno = 1;
        g.DisplayTotRows = true;
        // Set to 0 so that the 5000 checked below can only come from the count of this run.
        g.pagination_totalrows = 0;
        c.trace.clear();
        q->ExecuteQuery();
        EXPECT_EQ(g.pagination_totalrows, kLines);
        // The text is matched as it stands, the two blanks after select included.
        EXPECT_EQ(c.Traced("select  count(*) recno"), 1);
        EXPECT_EQ(LineIds(grid), Range(1, 20));
        // The next page appended below the first.
        g.pagination_pageno = 2;
        q->ShowMore();
        EXPECT_EQ(LineIds(grid), Range(1, 40));
    }
    {
        // A count of 0 keeps the prepared statement.
        TStringGrid grid;
        // The total is still wanted from the block before, and its 5000 is still in the session,
        // so the 0 below shows that the count of this run replaced it.
        auto q = GridQuery(c, grid, "nopages");
        g.pagination_pageno = 1;
        c.trace.clear();
        q->ExecuteQuery();
        EXPECT_EQ(g.pagination_totalrows, 0);
        EXPECT_EQ(c.Traced(" LIMIT "), 0);
        EXPECT_TRUE(LineIds(grid).empty());
        EXPECT_EQ(q->TotRecCount, 0);
    }
    {
        // The total alone.
        TStringGrid grid;
        auto q = GridQuery(c, grid, "pages");
        // With this flag the run ends in an exception whose text is "<totalrows>" even when the
        // count succeeds. The result is the number left in pagination_totalrows, which was 0
        // before this block.
        g.GetTotalRowsForWeb = true;
        try {
            q->ExecuteQuery();
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), "<totalrows>");
        }
        EXPECT_EQ(g.pagination_totalrows, kLines);
        // The session is shared with the runs below, which would otherwise stop at the count as
        // well.
        g.GetTotalRowsForWeb = false;
    }
    // "f" and "false" turn paging off (blanks around them trimmed); other letter cases do not.
    g.DisplayTotRows = false;
    // All 5000 lines mean that paging was off, 20 that it stayed on. The setting is registered
    // after Open and before the run, once for each new query.
    for (const auto& [setting, rows] : std::vector<std::pair<std::string, size_t>>{
             {" f ", kLines}, {"false", kLines}, {"False", 20}, {"F", 20}}) {
        TStringGrid grid;
        auto q = GridQuery(c, grid, "pages");
        g.pagination_pageno = 2;
        g.pagination_pagesize = 20;
        q->parser->RegisterVar("qop_sqlpagination", 'c', setting);
        q->ExecuteQuery();
        EXPECT_EQ(LineIds(grid).size(), rows) << "'" << setting << "'";
    }
}

inline void ARejectedStatementFailsTheRunAndLeavesNoRows(const testsupport::ServerSettings& s,
                                                         const std::string& kind) {
    Conn c(s, kind);
    StoreIview(c, "bad",
               ivq::IviewXml("bad", "<a51>-1</a51>",
                             ivq::SqlNode("sql1", "q1", "ReportSql", "select nosuchcolumn from orderlines") +
                                 ivq::QueryCol("q1", "nosuchcolumn", "Character")));
    TStringGrid grid;
    // Opening the report succeeds, since the wrong column name is noticed only when the server
    // gets the statement.
    auto q = GridQuery(c, grid, "bad");
    std::string message;
    try {
        q->ExecuteQuery();
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        message = e.what();
    }
    ASSERT_FALSE(message.empty());
    // Each server words its refusal differently, so only the column name is looked for, in either
    // letter case. The full message is then expected once in the trace and again in the log.
    EXPECT_TRUE(ContainsText(message, "nosuchcolumn")) << message;
    EXPECT_EQ(c.Traced("Exception on Show Iview :" + message), 1);
    EXPECT_TRUE(c.Logged("\\uSorvoQuery\\ShowReport :" + message));
    EXPECT_TRUE(ivq::DataRows(grid, 1).empty());
}

inline void SelectionTablesAreThisSessionsAndDroppedOnce(const testsupport::ServerSettings& s,
                                                         const std::string& kind) {
    Conn c(s, kind);
    c.db.admin().ExecuteDirect("create table custselection7 (custid integer)");
    c.db.admin().ExecuteDirect("insert into custselection7 values (3), (4), (5), (6)");
    c.db.admin().ExecuteDirect("create table regselection7 (regionid integer)");
    c.db.admin().ExecuteDirect("insert into regselection7 values (1), (2)");
    StoreIview(c, "sel",
               ivq::IviewXml(
                   "sel", "<a51>-1</a51>",
                   ivq::SqlNode("sql1", "q1", "ReportSql",
                                "select custid from customers where custid in (select custid from "
                                "qopselectionc) and regionid in (select regionid from QOPSELECTIONN) order "
                                "by custid") +
                       ivq::QueryCol("q1", "custid", "Numeric")));
    {
        TStringGrid grid;
        auto q = GridQuery(c, grid, "sel");
        // The customers entry is an ordinary table: it has to be refused and logged while the
        // other two names are still used. In the statement, qopselectionc is filled from the
        // customer selection and QOPSELECTIONN, in capitals, from the region selection.
        c.gf().selectTable = "custselection7,regselection7,customers";
        q->ExecuteQuery();
        // regions of 3..6: 1 (3, 6) and 2 (4); 5 is in region 3
        EXPECT_EQ(LineIds(grid), (std::vector<std::string>{"3", "4", "6"}));
        // The list is already empty while the query still exists, so nothing is left in it for a
        // second drop.
        EXPECT_TRUE(c.gf().selectTable.empty());
        EXPECT_TRUE(c.Logged("Invalid selection table name customers"));
    }
    // Looked up after the block, when the query is gone. Both selection tables must have been
    // dropped, and the refused customers table must still be there.
    EXPECT_FALSE(c.TableExists("custselection7"));
    EXPECT_FALSE(c.TableExists("regselection7"));
    EXPECT_TRUE(c.TableExists("customers"));
    EXPECT_TRUE(c.Logged("\\uSorvoQuery\\DropTempSelTables - Invalid selection table name customers"));
}

// A run inside the caller's open transaction drops its selection tables in that transaction (MySQL refuses
// the drop there, which is logged) and commits nothing of it: the caller's rollback undoes the caller's
// own work and the drop alike.
inline void SelectionTablesOfARunInsideATransactionAreDroppedInIt(const testsupport::ServerSettings& s,
                                                                  const std::string& kind) {
    Conn c(s, kind);
    c.db.admin().ExecuteDirect("create table custselection7 (custid integer)");
    c.db.admin().ExecuteDirect("insert into custselection7 values (3), (4)");
    // Made over the admin connection before the transaction starts, so the rollback takes back
    // only the row inserted into it.
    c.db.admin().ExecuteDirect("create table marks (n integer)");
    StoreIview(c, "sel",
               ivq::IviewXml("sel", "<a51>-1</a51>",
                             ivq::SqlNode("sql1", "q1", "ReportSql",
                                          "select custid from customers where custid in (select custid from "
                                          "qopselectionc) order by custid") +
                                 ivq::QueryCol("q1", "custid", "Numeric")));
    TDBManager& dbm = *c.session->dbm;
    dbm.StartTransaction("app1");
    c.provider->ExecSQL("insert into marks values (1)", "", "", false);
    {
        TStringGrid grid;
        auto q = GridQuery(c, grid, "sel");
        c.gf().selectTable = "custselection7";
        q->ExecuteQuery();
        EXPECT_EQ(LineIds(grid), (std::vector<std::string>{"3", "4"}));
    }
    // Asked after the query is destroyed: neither the run nor its clean-up may have ended the
    // caller's transaction.
    EXPECT_TRUE(dbm.InTransaction());
    dbm.RollBack("app1");
    // A commit anywhere in the run would have kept the inserted row and given 1 here.
    EXPECT_EQ(c.Rows("select count(*) as n from marks"), (std::vector<std::vector<std::string>>{{"0"}}));
    EXPECT_TRUE(c.TableExists("custselection7"));
}

inline void AListViewIsReadPerUser(const testsupport::ServerSettings& s, const std::string& kind) {
    Conn c(s, kind);
    TXMLDocument doc = TXMLDocument::FromXML(ivq::IviewXml(
        "custlist", "<a51>-1</a51>",
        ivq::SqlNode("sql1", "q1", "ReportSql",
                     "select custid, custname, 'x' as custname_hlink from customers order by custid") +
            ivq::QueryCol("q1", "custid", "Numeric") + ivq::QueryCol("q1", "custname", "Character", 0, 150) +
            ivq::QueryCol("q1", "custname_hlink", "Character") +
            "<hyperlinks cat=\"hyperlinks\"><h1 source=\"custname\" target=\"tcust\"/></hyperlinks>"));
    c.provider->SetStructure("lviews", "custlist", "Customers", "admin", doc, false);
    // Gives the stored list view to admin, so the first Open, made under another user name, must
    // not find it.
    c.db.admin().ExecuteDirect("update lviews set username = 'admin'");
    {
        TSorvoQuery missing(c.provider.get());
        missing.purpose = "list";
        c.gf().username = "someoneelse";
        try {
            missing.Open("custlist", "");
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& e) {
            EXPECT_EQ(
                std::string(e.what()),
                "Parent List View not found for the structure [custlist]. Please check structure definition");
        }
        // Put back before the second Open, which has to find the view under its owner.
        c.gf().username = "admin";
    }
    TStringGrid grid;
    auto q = std::make_unique<TSorvoQuery>(c.provider.get());
    q->purpose = "list";
    q->SetStringGrid(&grid);
    // Registered before Open, because the colour is checked right after it and before any run. The
    // blanks around the name are trimmed and a ~ is put in front, giving "~clBlue".
    q->parser->RegisterVar("Qop_HyperLinkColColor", 'c', " clBlue ");
    q->Open("custlist", "");
    const pColData name = q->GetColData("custname");
    EXPECT_EQ(name->colour, "~clBlue");
    ASSERT_TRUE(name->hlinknode);
    EXPECT_EQ(name->hlinknode.Attribute("target"), "tcust");
    // Counted from 0 in the order of the definition: custid is 0, custname 1 and custname_hlink 2.
    // The plain custid column gets no colour, as no hyperlink names it as its source.
    EXPECT_EQ(name->HlinkColNo, 2);
    EXPECT_EQ(q->GetColData("custid")->colour, "");
    EXPECT_TRUE(q->rowseparator);
    ASSERT_TRUE(q->ExecuteQuery());
    const auto rows = ivq::DataRows(grid, 2);
    ASSERT_EQ(rows.size(), 50u);
    EXPECT_EQ(rows[9].cells, (std::vector<std::string>{"10", "O'Brien 10"}));
}

// A computed column of every form of the condition table over a line of amount 12.5: one that holds shows
// 1, one that does not 0, and one the language cannot read fails the run with the refusal led by the iview
// and the column (no row printed with an empty value in its place).
inline void ComputedColumnsDecideOrFailTheRun(const testsupport::ServerSettings& s, const std::string& kind) {
    using conditionrows::Outcome;
    // Replaces the sales data with a single line, so a run that succeeds has exactly one row to
    // look at.
    Conn c(s, kind, [](db::IDbConnection& admin) {
        admin.ExecuteDirect("create table condlines (lineid integer, amount numeric(12, 2))");
        admin.ExecuteDirect("insert into condlines values (1, 12.5)");
    });
    int n = 0;
    for (const conditionrows::ConditionRow& row : conditionrows::Rows()) {
        SCOPED_TRACE(row.text.substr(0, 40));
        // Every condition gets a report of its own, cond1, cond2 and so on, and the number shows
        // up again in the message of a refused one.
        const std::string name = "cond" + std::to_string(++n);
        StoreIview(
            c, name,
            ivq::IviewXml(name, "<a51>-1</a51>",
                          ivq::SqlNode("sql1", "q1", "ReportSql", "select lineid, amount from condlines") +
                              ivq::QueryCol("q1", "lineid", "Numeric") +
                              ivq::QueryCol("q1", "amount", "Numeric", 2) +
                              ivq::ComputedCol("holds", "Numeric", conditionrows::XmlText(row.text))));
        TStringGrid grid;
        auto q = GridQuery(c, grid, name);
        // A condition that can be read has to give one row, with 1 or 0 in the third cell. A
        // failed ASSERT here leaves the whole case, so the conditions after it are not tried.
        if (row.outcome != Outcome::Refused) {
            ASSERT_TRUE(q->ExecuteQuery());
            const auto rows = ivq::DataRows(grid, 3);
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0].cells[2], row.outcome == Outcome::Holds ? "1" : "0");
            continue;
        }
        try {
            q->ExecuteQuery();
            ADD_FAILURE() << "the run passed";
        } catch (const std::exception& e) {
            const std::string message = e.what();
            // For the first report the message has to begin with "Iview cond1, column holds:
            // Invalid expression", and the cause given in the condition table has to follow
            // somewhere in it.
            EXPECT_TRUE(StartsStr("Iview " + name + ", column holds: Invalid expression", message))
                << message;
            EXPECT_NE(message.find(row.cause), std::string::npos) << message;
        }
    }
}

}  // namespace ivrun

// A new case takes the server settings and the kind like the others, and runs only once its name
// is added to this list.
#define QO_IVIEW_RUN_CASES(Suite, key, kind)                                                                 \
    QO_SERVER_CASES(                                                                                         \
        Suite, key, kind, ivrun, AGridRowPerResultRowFormattedPerColumn, TheWholeSalesGridIsPinned,          \
        PagesAreLimitOffsetSlices, ARejectedStatementFailsTheRunAndLeavesNoRows,                             \
        SelectionTablesAreThisSessionsAndDroppedOnce, SelectionTablesOfARunInsideATransactionAreDroppedInIt, \
        AListViewIsReadPerUser, ComputedColumnsDecideOrFailTheRun)
