#pragma once
// The XML result of the totals iview on every real server: the document is parsed again and read element
// by element; data rows are compared with the server's rows and window sums, header, subtotal and grand
// total rows with its rollup groups.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/iviews/IviewTotalsServerCases.h"
#include "tests/support/ServerCase.h"

namespace ivxmlrun {

using namespace platform;
using ivtotrun::Num;
using ivtotrun::Two;

// The totals iview with a workflow-status column, a record-id column, a display expression, a hyperlink,
// advanced lines on the region level and conditional fonts on the amount.
inline std::string XmlTotalsIview() {
    std::string x = ivtotrun::TotalsIview();
    x = StringReplace(x, "amount as runall from orders",
                      "amount as runall, mod(id, 3) as app_desc, id as wkid, amount as twice from orders");
    const std::string extra = ivq::QueryCol("q1", "app_desc", "Numeric", 0, 60) +
                              ivq::QueryCol("q1", "wkid", "Numeric", 0, 60) +
                              ivq::QueryCol("q1", "twice", "Numeric", 2, 80, "<a18>twice * 2</a18>") +
                              "<hyperlinks cat=\"hyperlinks\"><h1 source=\"customer\" sname=\"custview\" "
                              "pop=\"true\" load=\"False\" "
                              "refresh=\"TRUE\"><p n=\"cust\" v=\":customer\"/></h1></hyperlinks>";
    x.insert(x.find("<st1 "), extra);
    const std::string adv =
        "<adv><expr>lines := lines + 1\n&lt;footer&gt;\nclosing := region\n&lt;/footer&gt;</expr>"
        "<header><l1><customer>:lines</customer></l1></header>"
        "<footer><l1><region>:closing</region><amount>1.5</amount></l1></footer></adv>";
    x.insert(x.find("</st1>"), adv);
    const std::string fonts = "<a22><c1 textstyle=\"Arial,t,f,f,clRed,f,10\">{T}</c1></a22>";
    x.insert(x.find("</amount>"), fonts);
    return x;
}

inline std::string Cell(const TXMLNode& row, const char* name) {
    const TXMLNode n = row.FindNode(name);
    return n ? n.Text() : std::string("<missing>");
}

inline void XmlResultMatchesTheServer(const testsupport::ServerSettings& s, const std::string& kind) {
    ivtotrun::TotConn c(s, kind, 2000);
    auto q = std::make_unique<TSorvoQuery>(c.provider.get());
    q->xml = TXMLDocument::FromXML(XmlTotalsIview());
    q->Open("rep", "");
    q->parser->RegisterVar("lines", 'n', "0");
    ASSERT_TRUE(q->ExecuteQuery());
    const TXMLDocument doc = TXMLDocument::FromXML(q->Data.Xml());
    const std::vector<TXMLNode> rows = doc.DocumentElement().ChildElements();
    ASSERT_FALSE(rows.empty());

    const TXMLNode head = rows[0];
    ASSERT_EQ(head.NodeName(), "headrow");
    std::vector<std::string> names;
    for (const TXMLNode& n : head.ChildElements()) names.push_back(n.NodeName());
    const std::vector<std::string> want{"rowno",    "qorowtype", "qop__font", "id",     "region",
                                        "customer", "item",      "qty",       "amount", "amountk",
                                        "run",      "runall",    "app_desc",  "wkid",   "twice"};
    EXPECT_EQ(names, want);
    EXPECT_EQ(head.FindNode("amount").Attribute("dec"), "2");
    EXPECT_EQ(head.FindNode("app_desc").Attribute("type"), "c");
    EXPECT_EQ(head.FindNode("customer").Attribute("hlink"), "custview");
    EXPECT_EQ(head.FindNode("customer").Attribute("hltype"), "open");
    EXPECT_EQ(head.FindNode("customer").Attribute("parentrefresh"), "true");
    EXPECT_EQ(head.FindNode("customer").Attribute("map"), "cust=:customer");

    std::map<std::pair<std::string, std::string>, std::vector<std::string>> rollup;
    const std::string groups =
        kind == "postgre" ? " group by rollup(region, customer)" : " group by region, customer with rollup";
    for (const auto& row :
         c.Rows("select region, customer, sum(qty) as q, sum(amount) as a from orders" + groups))
        rollup[{row[0], row[1]}] = {row[2], row[3]};
    const auto server = c.Rows(
        "select id, region, customer, amount, sum(amount) over (order by region, customer, id) as runall, "
        "sum(amount) over (partition by region, customer order by id) as run from orders order by region, "
        "customer, id");
    const char* const words[] = {"Created", "Approved", "Review"};

    std::string region, customer;
    size_t data = 0;
    int regionHeads = 0, customerHeads = 0, footers = 0, advFooters = 0, grand = 0;
    for (size_t i = 1; i < rows.size(); ++i) {
        const TXMLNode& r = rows[i];
        ASSERT_EQ(Cell(r, "rowno"), std::to_string(i)) << "rows are numbered without gaps";
        const std::string type = Cell(r, "qorowtype");
        if (type == "subhead" && !Cell(r, "region").empty()) {
            region = Cell(r, "region");
            ++regionHeads;
        } else if (type == "subhead") {
            customer = Cell(r, "customer");
            ++customerHeads;
            const auto& totals = rollup.at({region, customer});
            EXPECT_EQ(Num(Cell(r, "qty")), Num(totals[0])) << customer;
            EXPECT_EQ(Cell(r, "amount"), Two(totals[1])) << customer;
        } else if (type == "stot" && Cell(r, "region").rfind("Total ", 0) == 0) {
            ++footers;
            EXPECT_EQ(Cell(r, "amount"), Two(rollup.at({region, ""})[1])) << region;
        } else if (type == "stot" && Cell(r, "amount") == "1.50") {
            ++advFooters;
            EXPECT_EQ(Cell(r, "region"), region);
        } else if (type == "stot") {
            // The shared line runs at each header and each footer: 1 at the first header, then 2 more a
            // region.
            EXPECT_EQ(Num(Cell(r, "customer")), 2 * regionHeads - 1) << "the header line counts";
        } else if (type == "gtot") {
            ++grand;
            EXPECT_EQ(Cell(r, "id"), "Grand Total");
            EXPECT_EQ(Cell(r, "amount"), Two(rollup.at({"", ""})[1]));
        } else {
            ASSERT_EQ(type, "");
            ASSERT_LT(data, server.size());
            const auto& w = server[data++];
            ASSERT_EQ(Cell(r, "id"), w[0]);
            ASSERT_EQ(Cell(r, "customer"), w[2]);
            ASSERT_EQ(Cell(r, "customer"), customer);
            ASSERT_EQ(Cell(r, "amount"), Two(w[3]));
            ASSERT_EQ(Cell(r, "runall"), Two(w[4]));
            ASSERT_EQ(Cell(r, "run"), Two(w[5]));
            ASSERT_EQ(Cell(r, "wkid"), w[0]);
            ASSERT_EQ(Cell(r, "app_desc"), words[std::stoi(w[0]) % 3]);
            ASSERT_NEAR(Num(Cell(r, "twice")), 2 * Num(w[3]), 0.001);
            ASSERT_EQ(Cell(r, "qop__font"), "amount,Arial,10,t,f,f,f,clRed");
        }
    }
    EXPECT_EQ(data, server.size());
    EXPECT_EQ(grand, 1);
    const size_t regions = c.Rows("select distinct region from orders").size();
    EXPECT_EQ(regionHeads, static_cast<int>(regions));
    EXPECT_EQ(footers, static_cast<int>(regions));
    EXPECT_EQ(advFooters, static_cast<int>(regions));
    EXPECT_EQ(customerHeads, static_cast<int>(c.Rows("select distinct region, customer from orders").size()));
    EXPECT_EQ(head.Attribute("reccount"), std::to_string(rows.size() - 1));
}

// The rows of one XML run that carry data or totals, each as its kind and column values (no row number):
// data rows, subtotal rows of the levels without totals on top and the grand total.
inline std::vector<std::string> DataAndTotalRows(TSorvoQuery& q) {
    std::vector<std::string> out;
    for (const TXMLNode& r : q.Data.DocumentElement().ChildElements()) {
        if (r.NodeName() != "row") continue;
        const std::string type = Cell(r, "qorowtype");
        if (type == "subhead") continue;
        std::string line = type;
        for (const auto& col : q.Cols) line += "|" + Cell(r, col->columnname.c_str());
        out.push_back(line);
    }
    return out;
}

// Pages 1 to 10 of 100 rows each, each a fresh query continuing the state the page before stored, give
// the rows, the subtotals of groups that cross pages, the running totals and the grand total of one run.
inline void PagedRunsContinueTheirSubtotals(const testsupport::ServerSettings& s, const std::string& kind) {
    ivtotrun::TotConn c(s, kind, 1000);
    TGeneralFunctions& g = c.gf();
    ForceDirectories(g.StartPath);
    const std::string iview = StringReplace(ivtotrun::TotalsIview(), "<a51>-1</a51>", "<a51>100</a51>");
    const auto run = [&] {
        auto q = std::make_unique<TSorvoQuery>(c.provider.get());
        q->xml = TXMLDocument::FromXML(iview);
        q->Open("rep", "");
        EXPECT_TRUE(q->ExecuteQuery());
        return DataAndTotalRows(*q);
    };
    g.IViewSQLPagination = false;
    g.pagination_pageno = 0;
    const std::vector<std::string> whole = run();
    ASSERT_GT(whole.size(), 1000u);

    g.IViewSQLPagination = true;
    g.pagination_pagesize = 100;
    g.DisplayTotRows = true;
    std::vector<std::string> paged;
    for (int page = 1; page <= 10; ++page) {
        g.pagination_pageno = page;
        std::vector<std::string> rows = run();
        EXPECT_EQ(rows.back().rfind("gtot", 0) == 0, page == 10) << "page " << page;
        // Before the last page, the footers after the page's last row show the open groups so far; the
        // groups close on a later page.
        if (page < 10)
            while (!rows.empty() && rows.back().rfind("stot", 0) == 0) rows.pop_back();
        paged.insert(paged.end(), rows.begin(), rows.end());
    }
    EXPECT_EQ(g.pagination_totalrows, 1000);
    for (size_t i = 0; i < whole.size() && i < paged.size(); ++i)
        ASSERT_EQ(paged[i], whole[i]) << "row " << i;
    ASSERT_EQ(paged.size(), whole.size());

    // A first request removes the stored state: the next page starts afresh.
    auto q = std::make_unique<TSorvoQuery>(c.provider.get());
    q->xml = TXMLDocument::FromXML(iview);
    q->Open("rep", "");
    std::string folder, path;
    ASSERT_TRUE(q->SubTotalStatePath(folder, path));
    EXPECT_TRUE(FileExists(path));
    q->firsttime = "yes";
    q->LoadSubTotals();
    EXPECT_FALSE(FileExists(path));
}

}  // namespace ivxmlrun

#define QO_IVIEW_XML_CASES(Suite, key, kind) \
    QO_SERVER_CASES(Suite, key, kind, ivxmlrun, XmlResultMatchesTheServer, PagedRunsContinueTheirSubtotals)
