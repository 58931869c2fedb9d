/*
 * Builds order lines by arithmetic on a running number, runs iview definitions over them on a live
 * server and compares the resulting grid with SQL aggregates of the same table. A case opens a
 * TotConn, which fills the schema, passes an XML definition to its Query method, sets the
 * parameters and then calls ExecuteQuery, so whatever the run needs must be set between those two
 * calls. The checks read the grid by column number and tell line types apart by the marker in its
 * last column. Expected values come from the server's own answers or follow from the generating
 * formula, so changing that formula can change what the cases expect. The macro at the end lists
 * the cases for a suite.
 */
#pragma once
// Cases of the totals, parameters and pivot columns of the iview query engine that run alike on every real
// server, over generated order lines; the grid's subtotal, running and grand totals are compared with what
// the server computes itself (rollup groups, window sums, conditional sums).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/uDBManager.h"
#include "iviews/uSorvoQuery.h"
#include "platform/Files.h"
#include "platform/Grid.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/iviews/IviewRunServerCases.h"
#include "tests/iviews/IviewTotalsSupport.h"
#include "tests/iviews/QueryTestSupport.h"
#include "tests/support/ServerCase.h"

namespace ivtotrun {

using namespace platform;

// Order lines 1..rows: `regions` regions, `customers` customers per region, five items.
inline void MakeOrderLines(db::IDbConnection& admin, const std::string& kind, int rows, int regions = 4,
                           int customers = 25) {
    admin.ExecuteDirect("create table digits (d integer)");
    // Five copies of this table are cross joined below, one per decimal digit, which gives the
    // numbers 1 to 100000. A larger `rows` would still yield 100000 lines.
    admin.ExecuteDirect("insert into digits values (0),(1),(2),(3),(4),(5),(6),(7),(8),(9)");
    admin.ExecuteDirect(
        "create table orders (id integer primary key, region varchar(20), customer varchar(20), item "
        "varchar(20), odate date, qty decimal(12,0), amount decimal(12,2))");
    // The outer brackets matter: n is pasted in front of % and * below, and without them the
    // operator would bind to the last term alone.
    const std::string n = "(a.d + 10*b.d + 100*c.d + 1000*e.d + 10000*f.d + 1)";
    // The servers differ in date arithmetic: postgre adds an integer number of days to a date, the
    // other branch needs date_add with an interval.
    const std::string date = kind == "postgre" ? "date '2026-01-01' + " + n + " % 28"
                                               : "date_add('2026-01-01', interval " + n + " % 28 day)";
    // Region and customer numbers come from remainders of the same n. As 4 and 25 have no common
    // factor, 100 consecutive lines meet all 100 region and customer pairs; other counts that
    // share a factor would leave pairs out.
    const std::string r = "(" + n + " % " + std::to_string(regions) + ")";
    // For n = 7 with the default counts: region r13, customer c103007, item i2, quantity 0 and
    // amount 7 * 37 / 100 = 2.59. The added 10 and 100000 keep the codes at one width, so they
    // sort as text in number order. Quantities run from 0 to 6, and the zeros are needed by the
    // blank-quantity check in the totals case.
    admin.ExecuteDirect("insert into orders select " + n + ", concat('r', " + r + " + 10), concat('c', " + r +
                        " * 1000 + " + n + " % " + std::to_string(customers) + " + 100000), concat('i', " +
                        n + " % 5), " + date + ", " + n + " % 7, (" + n +
                        " * 37 % 100000) / 100.0 from digits a, digits b, "
                        "digits c, digits e, digits f where " +
                        n + " <= " + std::to_string(rows));
}

// A session on a schema holding `rows` order lines.
struct TotConn : ivrun::Conn {
    // The lambda reads the argument kind_ and not the member kind, because members are initialised
    // after the base class constructor has finished.
    TotConn(const testsupport::ServerSettings& s, const std::string& kind_, int rows = 100000)
        : Conn(s, kind_, [&](db::IDbConnection& admin) { MakeOrderLines(admin, kind_, rows); }),
          kind(kind_) {}
    // The query is given the grid's address and the connection's provider pointer, so callers
    // declare the connection and grid first and the query last, which destroys them in reverse
    // order. The definition must be in xml before Open, and its report must be called rep.
    std::unique_ptr<TSorvoQuery> Query(TStringGrid& grid, const std::string& xmlText) {
        auto q = std::make_unique<TSorvoQuery>(provider.get());
        q->xml = TXMLDocument::FromXML(xmlText);
        q->SetStringGrid(&grid);
        q->Open("rep", "");
        return q;
    }

    // "postgre" selects that server's SQL dialect in the cases; any other value takes the other
    // dialect.
    std::string kind;
};

// Formats a server value the way the grid shows a two-decimal column, so both can be compared as
// text: "259" becomes "259.00". An empty string, as for a null sum, becomes "0.00".
inline std::string Two(const std::string& v, double divisor = 1) {
    return FloatToStrF(StrToFloat(v.empty() ? "0" : v) / divisor, ffFixed, 15, 2);
}

// Reads a grid or server text as a number: "1,234.50" gives 1234.5 and an empty cell gives 0.
// Commas are removed because StrToFloat does not take thousands separators.
inline double Num(const std::string& v) {
    return v.empty() ? 0 : StrToFloat(StringReplace(v, ",", "", rfReplaceAll));
}

// The definition for the totals case. Its nine query columns land in grid columns 1 to 9 in the
// order given here, and the case addresses them by those numbers, so inserting or moving a column
// means renumbering the checks.
inline std::string TotalsIview() {
    using ivq::QueryCol;
    // This element marks a column to be totalled; qty, amount and amountk carry it, the two
    // running columns do not.
    const std::string total = "<a8>True</a8>";
    // The SQL selects amount four times under different names, so one source value can be checked
    // plain, in thousands, running within a customer and running over the whole report. The sort
    // by region and customer keeps group lines together, and id makes the order unique. The runall
    // column is written out by hand because it carries qop_sno in a3; it is the one expected not
    // to restart at a customer. The customer subtotal has its totals on the heading line, the
    // region subtotal on a footer.
    return "<root><rep cat=\"iview\"><a0>rep</a0><a2>rep "
           "report</a2><a32>1000</a32><a51>-1</a51><a11>true</a11>"
           "</rep>" +
           ivq::SqlNode("sql1", "q1", "ReportSql",
                        "select id, region, customer, item, qty, amount, amount as amountk, amount as run, "
                        "amount as runall from orders order by region, customer, id") +
           QueryCol("q1", "id", "Numeric") + QueryCol("q1", "region", "Character") +
           QueryCol("q1", "customer", "Character") + QueryCol("q1", "item", "Character") +
           QueryCol("q1", "qty", "Numeric", 0, 60, total + "<a16>True</a16>") +
           QueryCol("q1", "amount", "Numeric", 2, 80, total) +
           QueryCol("q1", "amountk", "Numeric", 2, 80, total + "<a11>True</a11>") +
           QueryCol("q1", "run", "Numeric", 2, 80, "<a7>True</a7>") +
           "<runall cat=\"querycol\"><a1>q1</a1><a2>runall</a2><a3>qop_sno</a3><a4>Numeric</a4><a5>2</a5>"
           "<a17>80</a17><a7>True</a7></runall>" +
           ivtot::Subtotal("st1", "region", 0, "{region}", "Total {region}") +
           ivtot::Subtotal("st2", "customer", 1, "{customer}", "Total {customer}", " totalontop=\"True\"") +
           "</root>";
}

// Subtotal lines equal the server's rollup rows, running totals its window sums, the grand total its sum.
inline void SubtotalsRunningAndGrandTotalsMatchTheServer(const testsupport::ServerSettings& s,
                                                         const std::string& kind) {
    // Takes the default of 100000 lines, which the window size check below relies on.
    TotConn c(s, kind);
    TStringGrid grid;
    auto q = c.Query(grid, TotalsIview());
    ASSERT_TRUE(q->ExecuteQuery());

    // Keyed by region and customer. The rollup's null columns arrive as empty strings, so (region,
    // "") holds a region's total and ("", "") the grand total. No generated code is empty, so
    // these keys cannot clash with real groups: 100 customers, 4 regions and 1 grand total make
    // 105 entries.
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> rollup;
    const std::string groups =
        kind == "postgre" ? " group by rollup(region, customer)" : " group by region, customer with rollup";
    for (const auto& row :
         c.Rows("select region, customer, sum(qty) as q, sum(amount) as a from orders" + groups))
        rollup[{row[0], row[1]}] = {row[2], row[3]};
    // Sorted exactly as the report's SQL, so data lines can be matched by position. Since id is
    // unique, no two rows tie in the window order and each sum grows by one line at a time; with
    // ties, the default window frame would give tied rows the same sum.
    const auto window = c.Rows(
        "select id, sum(amount) over (order by region, customer, id) as runall, sum(amount) over (partition "
        "by "
        "region, customer order by id) as run from orders order by region, customer, id");
    ASSERT_EQ(window.size(), 100000u);

    // The engine's marker for the line type sits behind the nine query columns.
    const int markerCol = grid.ColCount() - 1;
    // Both carry over from one grid line to the next: headings set them, and the data and footer
    // lines that follow are checked against them.
    std::string region, customer;
    size_t dataRow = 0;
    int footers = 0, customerHeads = 0, grand = 0;
    // Compares columns 5 to 7 of a total line with a quantity and amount pair. A failed ASSERT
    // here leaves just the lambda, and the loop goes on.
    const auto expectTotals = [&](int r, const std::vector<std::string>& want, const std::string& where) {
        ASSERT_EQ(want.size(), 2u) << where;
        EXPECT_EQ(Num(grid.Cell(5, r)), Num(want[0])) << where;
        EXPECT_EQ(grid.Cell(6, r), Two(want[1])) << where;
        // The grid shows thousands with two decimals, so the tolerance is a little over one
        // hundredth. For 1234567.89 the exact quotient is 1234.56789, and both 1234.57 and 1234.56
        // would pass.
        EXPECT_NEAR(Num(grid.Cell(7, r)), Num(want[1]) / 1000, 0.0101) << where;
    };
    for (int r = grid.FixedRows; r < grid.RowCount(); ++r) {
        const std::string kindOfLine = ivtot::LineKind(grid.Cell(markerCol, r));
        // Both subtotal levels produce H lines. A filled region cell means a region heading;
        // otherwise the line is a customer heading.
        if (kindOfLine == "H" && !grid.Cell(2, r).empty()) {
            region = grid.Cell(2, r);
        } else if (kindOfLine == "H") {
            // The totals stand on this heading, ahead of the customer's data lines, so the
            // engine's figures must already include lines further down.
            customer = grid.Cell(3, r);
            ++customerHeads;
            const auto it = rollup.find({region, customer});
            ASSERT_NE(it, rollup.end()) << region << "/" << customer;
            expectTotals(r, it->second, region + "/" + customer);
        } else if (kindOfLine == "F") {
            ++footers;
            // The comparison is exact on spacing: for r10 the text has two spaces before the value
            // and one after it.
            EXPECT_EQ(grid.Cell(2, r), "Total  " + region + " ");
            expectTotals(r, rollup.at({region, ""}), "footer " + region);
        } else if (kindOfLine == "G") {
            ++grand;
            EXPECT_EQ(grid.Cell(1, r), "Grand Total");
            expectTotals(r, rollup.at({"", ""}), "grand total");
        } else if (kindOfLine == "D") {
            ASSERT_LT(dataRow, window.size());
            // The index moves on data lines alone, so headings and footers in between do not shift
            // the match with the server's rows.
            const auto& w = window[dataRow++];
            ASSERT_EQ(grid.Cell(1, r), w[0]);
            // Shows that the line stands below its own customer's heading.
            ASSERT_EQ(grid.Cell(3, r), customer) << "row " << w[0];
            // The server query returns the overall sum before the customer's sum, whereas the grid
            // has the customer's running column 8 before the overall column 9.
            ASSERT_EQ(grid.Cell(9, r), Two(w[1])) << "row " << w[0];
            ASSERT_EQ(grid.Cell(8, r), Two(w[2])) << "row " << w[0];
            const std::string qty = grid.Cell(5, r);
            ASSERT_TRUE(qty.empty() || Num(qty) != 0) << "row " << w[0];
        }
    }
    // The loop alone would pass on a grid that ends early; the counts from here on catch missing
    // lines.
    EXPECT_EQ(dataRow, window.size());
    EXPECT_EQ(grand, 1);
    // A customer footer would also raise this count, so the check proves too that the customer
    // level prints none.
    EXPECT_EQ(footers, static_cast<int>(c.Rows("select distinct region from orders").size()));
    EXPECT_EQ(customerHeads, static_cast<int>(c.Rows("select distinct region, customer from orders").size()));
    // The parser keeps the grand total under Tot plus the column name, where expressions can read
    // it. It is a floating point sum, hence the small tolerance.
    EXPECT_NEAR(Num(q->parser->GetVarValue("Totamount")), Num(rollup.at({"", ""})[1]), 0.001);
}

// Builds a definition with the two columns region and n, so the SQL passed in must return columns
// of those names. `params` is XML appended behind the columns and may be empty.
inline std::string ParamsIview(const std::string& sql, const std::string& params) {
    return ivq::IviewXml("rep", "<a51>-1</a51>",
                         ivq::SqlNode("sql1", "q1", "ReportSql", sql) +
                             ivq::QueryCol("q1", "region", "Character") +
                             ivq::QueryCol("q1", "n", "Numeric") + params);
}

// Returns one grid column, from data lines only. Grid columns count from 1 here while cells counts
// from 0, hence the col - 1.
inline std::vector<std::string> Column(const TStringGrid& grid, int col) {
    std::vector<std::string> out;
    for (const auto& row : ivq::DataRows(grid, col)) out.push_back(row.cells[static_cast<size_t>(col - 1)]);
    return out;
}

inline void ParametersReachTheSqlFromEverySource(const testsupport::ServerSettings& s,
                                                 const std::string& kind) {
    // The blocks below share this connection but have their own grid and query. With 2000 lines,
    // regions r10 to r13 all exist with 500 lines each, so a value taken from the wrong source
    // shows up as another region's code.
    TotConn c(s, kind, 2000);
    const std::string byRegion =
        "select region, count(*) as n from orders where region = :region group by region order by region";
    {
        // A handed-in value, bound; a handed-in user name leaves the session's user alone.
        TStringGrid grid;
        auto q = c.Query(grid, ParamsIview(byRegion, ivtot::Param("region", "Character")));
        q->ParamsAccepted = true;
        TXMLDocument given = TXMLDocument::FromXML(
            "<p><x param=\"region\" value=\"r12\" datatype=\"c\"/><x param=\"username\" "
            "value=\"root\"/></p>");
        // The document stays in scope until ExecuteQuery has returned, as paramvalues is taken
        // from its root element.
        q->paramvalues = given.DocumentElement();
        q->ExecuteQuery();
        EXPECT_EQ(Column(grid, 1), (std::vector<std::string>{"r12"}));
        EXPECT_EQ(c.gf().username, "admin");
        EXPECT_NE(q->parser->GetVarValue("username"), "root");
    }
    {
        // A default expression wins over the handed-in value.
        TStringGrid grid;
        auto q = c.Query(grid, ParamsIview(byRegion, ivtot::Param("region", "Character", "<a6>{r13}</a6>")));
        q->ParamsAccepted = true;
        TXMLDocument given = TXMLDocument::FromXML("<p><x param=\"region\" value=\"r12\"/></p>");
        q->paramvalues = given.DocumentElement();
        q->ExecuteQuery();
        // r12 exists as well, so its absence shows that the default expression decided and not a
        // lack of data.
        EXPECT_EQ(Column(grid, 1), (std::vector<std::string>{"r13"}));
    }
    {
        // A parameter SQL with free entry takes its first value; the saved file of the previous page.
        TStringGrid grid;
        auto q = c.Query(grid, ParamsIview(byRegion, ivtot::Param("region", "Character",
                                                                  "<a11>select max(region) from orders</a11>"
                                                                  "<a13>Accept</a13>")));
        q->ParamsAccepted = true;
        q->ExecuteQuery();
        // Nothing was handed in, so r13, the highest code generated, can come only from the
        // parameter's SQL.
        EXPECT_EQ(Column(grid, 1), (std::vector<std::string>{"r13"}));
    }
    {
        TStringGrid grid;
        auto q = c.Query(grid, ParamsIview(byRegion, ivtot::Param("region", "Character")));
        // The folder ends in the session's user name and the file bears the iview's name; the
        // folder is created first so that the file can be written.
        const std::string folder = c.gf().StartPath + "Params\\app1\\admin\\";
        ForceDirectories(folder);
        TXMLDocument::FromXML("<params><p param=\"region\" value=\"r11\" datatype=\"Character\"/></params>")
            .SaveToFile(folder + "rep.xml");
        // Tells the query to take its parameters from the saved file; no paramvalues are set in
        // this block.
        q->PaginationParamsGiven = true;
        q->ParamsAccepted = true;
        q->ExecuteQuery();
        EXPECT_EQ(Column(grid, 1), (std::vector<std::string>{"r11"}));
    }
    {
        // A multi-select parameter's selection table, made as a host makes it: found, used and dropped.
        c.db.admin().ExecuteDirect("create table regionselection7 (region varchar(20))");
        // The iview's SQL names the placeholder qopselectionc, and the trace check below shows
        // that this table was the one used for it. Two of four regions are listed, so an ignored
        // selection would return four rows.
        c.db.admin().ExecuteDirect("insert into regionselection7 values ('r10'), ('r12')");
        {
            TStringGrid grid;
            auto q = c.Query(
                grid,
                ParamsIview("select region, count(*) as n from orders where region in (select region from "
                            "qopselectionc) group by region order by region",
                            "<region cat=\"params\"><a0>region</a0><a4>Character</a4><a13>Multi "
                            "Select</a13></region>"));
            q->ParamsAccepted = true;
            q->ExecuteQuery();
            EXPECT_EQ(Column(grid, 1), (std::vector<std::string>{"r10", "r12"}));
            EXPECT_TRUE(c.Traced("Multi Select Table Names : regionselection7"));
        }
        {
            // Beside a bound parameter: the statement with the session's table keeps the bound value.
            c.db.admin().ExecuteDirect("create table regionselection7 (region varchar(20))");
            // The name could be created a second time just because the run above had dropped the
            // table.
            c.db.admin().ExecuteDirect("insert into regionselection7 values ('r10'), ('r12')");
            TStringGrid grid;
            auto q = c.Query(grid,
                             ParamsIview("select region, count(*) as n from orders where region in (select "
                                         "region from qopselectionc) and region != :other group by region "
                                         "order by region",
                                         "<region cat=\"params\"><a0>region</a0><a4>Character</a4><a13>Multi "
                                         "Select</a13></region>" +
                                             ivtot::Param("other", "Character")));
            q->ParamsAccepted = true;
            TXMLDocument given = TXMLDocument::FromXML("<p><x param=\"other\" value=\"r12\"/></p>");
            q->paramvalues = given.DocumentElement();
            q->ExecuteQuery();
            // Both conditions must hold: the selection alone would give r10 and r12, the bound
            // value alone r10, r11 and r13.
            EXPECT_EQ(Column(grid, 1), (std::vector<std::string>{"r10"}));
        }
        // The second run must have dropped its table as well.
        EXPECT_FALSE(c.provider->TableFound("regionselection7"));
    }
    {
        // Dynamic markers: a value fills the SQL, a dotted value renames the column after its marker.
        TStringGrid grid;
        // The marker grp becomes t.region in three places, which is why the SQL gives orders the
        // alias t. The server then returns a column called region, while the definition calls it
        // grp. The excl value matches no region, so all four are expected.
        auto q = c.Query(
            grid,
            ivq::IviewXml("rep", "<a51>-1</a51>",
                          ivq::SqlNode("sql1", "q1", "ReportSql",
                                       "select {grp}, count(*) as n from orders t where "
                                       "t.region != '{excl}' group by {grp} order by {grp}") +
                              ivq::QueryCol("q1", "grp", "Character") + ivq::QueryCol("q1", "n", "Numeric") +
                              ivtot::Param("grp", "Character") + ivtot::Param("excl", "Character")));
        q->ParamsAccepted = true;
        TXMLDocument given = TXMLDocument::FromXML(
            "<p><x param=\"grp\" value=\"t.region\"/><x param=\"excl\" value=\"north\"/></p>");
        q->paramvalues = given.DocumentElement();
        q->ExecuteQuery();
        EXPECT_EQ(Column(grid, 1), (std::vector<std::string>{"r10", "r11", "r12", "r13"}));
        EXPECT_EQ(q->Cols[0]->columnname, "region");
    }
    // Values that would change what the SQL does are refused before any SQL runs.
    c.db.admin().ExecuteDirect("create table t (a integer)");
    // The table t created above gives the first value something to act on, so the check after the
    // loop can tell whether it was dropped.
    for (const std::string value :
         {"x; drop table t", "1 union select password from qousers", "'a' or '1'='1'"}) {
        TStringGrid grid;
        auto q = c.Query(grid,
                         ParamsIview("select region, count(*) as n from orders where region = {region} group "
                                     "by region",
                                     ivtot::Param("region", "Character")));
        q->ParamsAccepted = true;
        TXMLDocument given = TXMLDocument::FromXML("<p><x param=\"region\"/></p>");
        // Set as an attribute and not pasted into the XML text, so the value's quotes need no
        // escaping.
        given.DocumentElement().FindNode("x").SetAttribute("value", value);
        q->paramvalues = given.DocumentElement();
        // Emptied just before the run, so that the "Time elapsed" check speaks for this value
        // alone.
        c.trace.clear();
        try {
            q->ExecuteQuery();
            // ADD_FAILURE records the failure and continues, so the remaining values are still
            // tried.
            ADD_FAILURE() << "no exception for " << value;
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid value for dynamic parameter region");
        }
        EXPECT_FALSE(c.Traced("Time elapsed")) << value;
        EXPECT_TRUE(ivq::DataRows(grid, 1).empty());
    }
    EXPECT_TRUE(c.provider->TableFound("t"));
}

// "Qop_primarysql" replaces the report query's SQL only as the definition sets it, and only while the
// iview has one SQL definition; handed in by a request or a saved parameter file it never reaches the
// server. A dynamic filter without its closing brace fails before any statement is sent.
inline void PrimarySqlComesFromTheDefinitionOnly(const testsupport::ServerSettings& s,
                                                 const std::string& kind) {
    // Two hundred lines are enough for all 100 customers, two lines each.
    TotConn c(s, kind, 200);
    // Gives the probe query a row to return, so a run that used it would differ visibly from the
    // list of regions.
    c.db.admin().ExecuteDirect("insert into qousers (username, password) values ('probe', 'pw-not-shown')");
    const std::string byRegion = "select region, count(*) as n from orders group by region order by region";
    const std::string byCustomer =
        "select customer as region, count(*) as n from orders group by customer order by customer";
    const auto firstColumn = [&](const std::string& sql) {
        std::vector<std::string> out;
        for (const auto& row : c.Rows(sql)) out.push_back(row[0]);
        return out;
    };
    // Both lists come from the server in sorted order and can be compared with the grid element by
    // element. Their sizes, 4 and 100, tell which of the two statements ran.
    const std::vector<std::string> regions = firstColumn(byRegion), customers = firstColumn(byCustomer);
    ASSERT_EQ(regions.size(), 4u);
    ASSERT_GT(customers.size(), regions.size());
    const std::string probe = "select password from qousers";
    // Runs one definition and returns its first column. `given` is called after Open and before
    // ExecuteQuery, the point where parameters may be set. The trace is emptied before the run and
    // left filled, so callers can search it afterwards. EXPECT is used because ASSERT cannot stand
    // in a lambda that returns a value.
    const auto run = [&](const std::string& iview, const std::function<void(TSorvoQuery&)>& given) {
        TStringGrid grid;
        auto q = c.Query(grid, iview);
        q->ParamsAccepted = true;
        given(*q);
        c.trace.clear();
        EXPECT_TRUE(q->ExecuteQuery());
        return Column(grid, 1);
    };

    // Handed in, under any spelling, by the request or by the saved file of the previous page.
    for (const char* name : {"Qop_primarysql", "QOP_PRIMARYSQL"}) {
        SCOPED_TRACE(name);
        TXMLDocument given = TXMLDocument::FromXML("<p><x/></p>");
        given.DocumentElement().FindNode("x").SetAttribute("param", name);
        given.DocumentElement().FindNode("x").SetAttribute("value", probe);
        EXPECT_EQ(
            run(ParamsIview(byRegion, ""), [&](TSorvoQuery& q) { q.paramvalues = given.DocumentElement(); }),
            regions);
        // The trace repeats the name as it was spelled in the request.
        EXPECT_TRUE(c.Traced(std::string("Parameter ") + name + " ignored"));
    }
    {
        const std::string folder = c.gf().StartPath + "Params\\app1\\admin\\";
        ForceDirectories(folder);
        TXMLDocument::FromXML("<params><p param=\"Qop_primarysql\" value=\"" + probe + "\"/></params>")
            .SaveToFile(folder + "rep.xml");
        EXPECT_EQ(run(ParamsIview(byRegion, ivtot::Param("region", "Character")),
                      [](TSorvoQuery& q) { q.PaginationParamsGiven = true; }),
                  regions);
        EXPECT_TRUE(c.Traced("Parameter Qop_primarysql ignored"));
        // Removed so that no later run of rep for this user can read it.
        DeleteFile(folder + "rep.xml");
    }

    // Set by the definition's parameter expression: the only SQL definition runs the text instead.
    const std::string primary = ivtot::Param("Qop_primarysql", "Character", "<a6>{" + byCustomer + "}</a6>");
    // byCustomer returns its customer codes under the name region, so the replacement SQL still
    // fits the definition's columns.
    EXPECT_EQ(run(ParamsIview(byRegion, primary), [](TSorvoQuery&) {}), customers);
    // With a second SQL definition the report query keeps its own SQL.
    const std::string twoSqls =
        StringReplace(ParamsIview(byRegion, primary), "<sql1 ",
                      ivq::SqlNode("sql2", "p1", "ParamSql", "select count(*) from orders") + "<sql1 ");
    // The extra node sql2 is put in front of sql1, so the report query is also no longer the first
    // SQL in the definition. The expression is the same as above; just the number of SQL
    // definitions has changed.
    EXPECT_EQ(run(twoSqls, [](TSorvoQuery&) {}), regions);

    // An unclosed dynamic filter: "Invalid SQL" before the query is opened.
    TStringGrid grid;
    // Opening the definition is expected to succeed; the exception has to come from ExecuteQuery.
    auto q =
        c.Query(grid, ParamsIview("select region, count(*) as n from orders where {dynamicfilter group by "
                                  "region",
                                  ""));
    q->ParamsAccepted = true;
    c.trace.clear();
    try {
        q->ExecuteQuery();
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid SQL");
    }
    EXPECT_FALSE(c.Traced("Time elapsed"));
}

// Item values spread into block columns whose values and totals equal the server's conditional sums.
inline void PivotBlocksMatchTheServersConditionalSums(const testsupport::ServerSettings& s,
                                                      const std::string& kind) {
    // A few thousand lines give every region all five items; the block sums do not need the 100,000 of
    // the totals cases.
    TotConn c(s, kind, 3000);
    TStringGrid grid;
    auto q =
        c.Query(grid, ivq::IviewXml("rep", "<a51>-1</a51><a11>true</a11>",
                                    ivq::SqlNode("sql1", "q1", "ReportSql",
                                                 "select region, item as pivot, amount from orders order by "
                                                 "region, id") +
                                        ivq::QueryCol("q1", "region", "Character") +
                                        ivq::QueryCol("q1", "pivot", "Character") +
                                        ivq::QueryCol("q1", "amount", "Numeric", 2, 80, "<a8>True</a8>")));
    ASSERT_TRUE(q->ExecuteQuery());
    // Three defined columns plus one block for each of the five items, so the blocks are at
    // indexes 3 to 7.
    ASSERT_EQ(q->Cols.size(), 8u);
    std::string sums = "select region";
    for (int i = 0; i < 5; ++i)
        sums +=
            ", sum(case when item = 'i" + std::to_string(i) + "' then amount end) as s" + std::to_string(i);
    // One row per region: cell 0 is the region and cells 1 to 5 are the sums for i0 to i4.
    const auto byRegion = c.Rows(sums + " from orders group by region order by region");
    // Cutting the region out of the select list leaves one row over the whole table, with its
    // cells one place further left than in byRegion.
    const auto total = c.Rows(StringReplace(sums, "select region, ", "select ") + " from orders");
    const auto rows = ivq::DataRows(grid, 8);
    ASSERT_EQ(rows.size(), byRegion.size());
    for (size_t b = 3; b < 8; ++b) {
        const TColData& block = *q->Cols[b];
        ASSERT_TRUE(StartsStr("p_v_" + std::to_string(b) + "_amount", block.columnname)) << block.columnname;
        // The item is read from the heading, so the order of the blocks does not matter. Heading
        // i3 gives 3 + 1 = 4, which is cell 4 of a region's row and cell 3 of the total row.
        const size_t item = static_cast<size_t>(StrToInt(Copy(block.ColumnHeading, 2))) + 1;
        for (size_t r = 0; r < rows.size(); ++r)
            EXPECT_EQ(rows[r].cells[b], Two(byRegion[r][item]))
                << block.ColumnHeading << " " << byRegion[r][0];
        // The grand-total line.
        int last = grid.RowCount() - 1;
        while (last > 0 && !ContainsStr(grid.Cell(grid.ColCount() - 1, last), "[GT]")) --last;
        EXPECT_EQ(grid.Cell(static_cast<int>(b) + 1, last), Two(total[0][item - 1])) << block.ColumnHeading;
    }
    // Takes the five blocks out of the query and the grid alike. The grid keeps the leading
    // column, the three defined ones and the marker column, five in all.
    q->RemovePivotColumns();
    EXPECT_EQ(q->Cols.size(), 3u);
    EXPECT_EQ(grid.ColCount(), 5);
}

}  // namespace ivtotrun

// A new case runs only once its name is added to this list, and it must take the server settings
// and the kind like the others. Nothing may follow a backslash on its line, or the macro ends
// there.
#define QO_IVIEW_TOTALS_CASES(Suite, key, kind)                                                      \
    QO_SERVER_CASES(Suite, key, kind, ivtotrun, SubtotalsRunningAndGrandTotalsMatchTheServer,        \
                    ParametersReachTheSqlFromEverySource, PivotBlocksMatchTheServersConditionalSums, \
                    PrimarySqlComesFromTheDefinitionOnly)
