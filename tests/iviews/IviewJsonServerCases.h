#pragma once
// The mobile and web JSON results of the totals iview on every real server: each text parses with a
// standard parser and is read again member by member (repeated names kept); data rows are compared with
// the server's rows and window sums, subtotal, totals-on-top and grand-total rows with its rollup groups;
// paged web runs continue their subtotals through the state file; a bad number counts 0.
#include <gtest/gtest.h>

#include <unistd.h>

#include <barrier>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/iviews/IviewXmlServerCases.h"
#include "tests/platform/JsonTreeReader.h"
#include "tests/support/ServerCase.h"

namespace ivjsonrun {

using namespace platform;
using ivtotrun::Num;
using ivtotrun::Two;
using jsontree::Names;
using jsontree::Text;

using Rollup = std::map<std::pair<std::string, std::string>, std::vector<std::string>>;

inline Rollup RollupRows(ivtotrun::TotConn& c, const std::string& kind, const std::string& where = "") {
    Rollup rollup;
    const std::string groups =
        kind == "postgre" ? " group by rollup(region, customer)" : " group by region, customer with rollup";
    for (const auto& row :
         c.Rows("select region, customer, sum(qty) as q, sum(amount) as a from orders" + where + groups))
        rollup[{row[0], row[1]}] = {row[2], row[3]};
    return rollup;
}

enum class Mode { Mobile, Web };

// The totals iview of the XML cases with a coloured item column and a blank row after each region.
inline std::string JsonTotalsIview() {
    std::string x = ivxmlrun::XmlTotalsIview();
    x.insert(x.find("</item>"), "<a12>~clBlue</a12>");
    x.insert(x.find("</st1>"), "<a18>true</a18>");
    return x;
}

inline std::unique_ptr<TSorvoQuery> JsonQuery(ivtotrun::TotConn& c, Mode mode, const std::string& iview,
                                              const std::string& firsttime = "yes") {
    TGeneralFunctions& g = c.gf();
    g.MobileWSFlag = mode == Mode::Mobile;
    g.Applanguage = "English";
    auto q = std::make_unique<TSorvoQuery>(c.provider.get());
    q->xml = TXMLDocument::FromXML(iview);
    q->Open("rep", "");
    if (mode == Mode::Mobile) {
        q->ShowAsJson = true;
    } else {
        q->SmartView = true;
        q->ShowAsJsonForWeb = true;
        q->firsttime = firsttime;
        q->structxml.clear();
    }
    q->SetStringGrid(nullptr);
    q->InitJsonVars();
    q->parser->RegisterVar("lines", 'n', "0");
    EXPECT_TRUE(q->ExecuteQuery());
    return q;
}

inline std::unique_ptr<TJSONTree> Parsed(const std::string& text) {
    EXPECT_TRUE(nlohmann::json::accept(text));
    return jsontree::ReadTree(text);
}

const std::vector<std::string> kColumns{"id",      "region", "customer", "item",     "qty",  "amount",
                                        "amountk", "run",    "runall",   "app_desc", "wkid", "twice"};

// Head row entries in the Parts' order, "hide" last.
inline void ExpectHeadRow(const TJSONTree& head, Mode mode) {
    std::vector<std::string> want{"rowno", "qorowtype", "qop__font"};
    want.insert(want.end(), kColumns.begin(), kColumns.end());
    if (mode == Mode::Mobile) want.insert(want.end(), {"reccount", "pagesize", "totalrows", "datarows"});
    EXPECT_EQ(Names(head), want);
    const TJSONTree& customer = *head.FindNode("customer");
    if (mode == Mode::Mobile) {
        EXPECT_EQ(Names(customer),
                  (std::vector<std::string>{"customer", "width", "dec", "align", "ordno", "runningtotal",
                                            "type", "hlink", "pop", "hltype", "map", "hide"}));
        EXPECT_EQ(Text(customer, "hltype"), "open");
        EXPECT_EQ(Text(*head.FindNode("run"), "runningtotal"), "True");
        EXPECT_EQ(Text(*head.FindNode("app_desc"), "type"), "c");
    } else {
        EXPECT_EQ(Names(customer),
                  (std::vector<std::string>{"#text", "@width", "@dec", "@align", "@type", "@hlink", "@pop",
                                            "@hltype", "@parentrefresh", "@map", "@hide"}));
        EXPECT_EQ(Text(customer, "@parentrefresh"), "true");
        EXPECT_EQ(Text(customer, "@map"), "cust=:customer");
        EXPECT_EQ(Text(*head.FindNode("app_desc"), "@type"), "c");
    }
}

inline void JsonResultsMatchTheServer(const testsupport::ServerSettings& s, const std::string& kind) {
    ivtotrun::TotConn c(s, kind, 2000);
    c.gf().DisplayTotRows = false;
    const Rollup rollup = RollupRows(c, kind);
    const auto server = c.Rows(
        "select id, region, customer, amount, sum(amount) over (order by region, customer, id) as runall, "
        "sum(amount) over (partition by region, customer order by id) as run from orders order by region, "
        "customer, id");
    const size_t regions = c.Rows("select distinct region from orders").size();
    const size_t customers = c.Rows("select distinct region, customer from orders").size();
    const char* const words[] = {"Created", "Approved", "Review"};
    const auto expectDataRow = [&](const TJSONTree& r, size_t n) {
        ASSERT_LT(n, server.size());
        const auto& w = server[n];
        ASSERT_EQ(Text(r, "id"), w[0]);
        ASSERT_EQ(Text(r, "customer"), w[2]);
        ASSERT_EQ(Text(r, "amount"), Two(w[3]));
        ASSERT_EQ(Text(r, "runall"), Two(w[4]));
        ASSERT_EQ(Text(r, "run"), Two(w[5]));
        ASSERT_EQ(Text(r, "app_desc"), words[std::stoi(w[0]) % 3]);
        ASSERT_NEAR(Num(Text(r, "twice")), 2 * Num(w[3]), 0.001);
    };

    {
        SCOPED_TRACE("mobile");
        auto q = JsonQuery(c, Mode::Mobile, JsonTotalsIview());
        const auto doc = Parsed(q->JsonData->ToString());
        EXPECT_EQ(Names(*doc), (std::vector<std::string>{"headrow", "row", "GrandTotal"}));
        ExpectHeadRow(*doc->FindNode("headrow"), Mode::Mobile);
        const TJSONTree& rows = *doc->FindNode("row");
        EXPECT_EQ(doc->FindNode("GrandTotal")->ToString(), rows.ToString());
        // The JSON rows and the XML result's subtotal rows share one numbering without gaps.
        std::set<int> numbers;
        for (const TXMLNode& r : q->Data.DocumentElement().ChildElements()) {
            if (r.NodeName() != "row") continue;
            EXPECT_TRUE(numbers.insert(std::stoi(r.FindNode("rowno").Text())).second);
        }
        ASSERT_FALSE(numbers.empty());
        size_t data = 0;
        for (const auto& m : rows.Members()) {
            const TJSONTree& r = *m.Node;
            EXPECT_TRUE(numbers.insert(std::stoi(Text(r, "rowno"))).second);
            if (r.Find("qorowtype")) continue;
            EXPECT_EQ(Names(r).size(), kColumns.size() + 1);
            expectDataRow(r, data++);
        }
        EXPECT_EQ(data, server.size());
        EXPECT_EQ(*numbers.begin(), 1);
        EXPECT_EQ(*numbers.rbegin(), static_cast<int>(numbers.size()));
        const TJSONTree& grand = *rows.Members().back().Node;
        EXPECT_EQ(Text(grand, "qorowtype"), "gtot");
        EXPECT_EQ(Text(grand, "id"), "Grand Total");
        EXPECT_EQ(Text(grand, "amount"), Two(rollup.at({"", ""})[1]));
        EXPECT_EQ(Text(*doc->FindNode("headrow"), "reccount"), std::to_string(numbers.size()));
    }
    {
        SCOPED_TRACE("web");
        auto q = JsonQuery(c, Mode::Web, JsonTotalsIview());
        const auto env = Parsed(q->SetTotalRowsJSONforWeb());
        EXPECT_EQ(Names(*env), (std::vector<std::string>{"data", "pagesize", "reccount"}));
        const TJSONTree& doc = *env->FindNode("data");
        EXPECT_EQ(Names(doc), (std::vector<std::string>{"reporthf", "headrow", "row"}));
        ExpectHeadRow(*doc.FindNode("headrow"), Mode::Web);
        const TJSONTree& rows = *doc.FindNode("row");
        EXPECT_EQ(Text(*env->FindNode("reccount"), "reccount"), std::to_string(rows.Count()));
        std::string region, customer;
        size_t data = 0;
        int regionHeads = 0, customerHeads = 0, footers = 0, advFooters = 0, advHeads = 0, blanks = 0,
            grand = 0;
        for (size_t i = 0; i < rows.Count(); ++i) {
            const TJSONTree& r = *rows.Members()[i].Node;
            ASSERT_EQ(Text(r, "rowno"), std::to_string(i + 1)) << "rows are numbered without gaps";
            const std::string type = r.Find("qorowtype") ? Text(r, "qorowtype") : "";
            if (type == "subhead" && !Text(r, "region").empty()) {
                region = Text(r, "region");
                ++regionHeads;
            } else if (type == "subhead") {
                customer = Text(r, "customer");
                ++customerHeads;
                // Totals on top: the numeric totals moved behind the other columns.
                const std::vector<std::string> names = Names(r);
                EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
                          (std::vector<std::string>{"qty", "amount", "amountk"}));
                const auto& totals = rollup.at({region, customer});
                EXPECT_EQ(Num(Text(r, "qty")), Num(totals[0])) << customer;
                EXPECT_EQ(Text(r, "amount"), Two(totals[1])) << customer;
            } else if (type == "stot" && Text(r, "region").rfind("Total ", 0) == 0) {
                ++footers;
                EXPECT_EQ(Text(r, "amount"), Two(rollup.at({region, ""})[1])) << region;
            } else if (type == "stot" && Text(r, "amount") == "1.50") {
                ++advFooters;
                EXPECT_EQ(Text(r, "region"), region);
            } else if (type == "stot") {
                ++advHeads;
                EXPECT_EQ(Num(Text(r, "customer")), 2 * regionHeads - 1) << "the header line counts";
            } else if (type == "emptyrow") {
                ++blanks;
                EXPECT_EQ(Names(r).size(), kColumns.size() + 2);
            } else if (type == "gtot") {
                ++grand;
                EXPECT_EQ(Text(r, "id"), "Grand Total");
                EXPECT_EQ(Text(r, "amount"), Two(rollup.at({"", ""})[1]));
            } else {
                ASSERT_EQ(type, "");
                ASSERT_EQ(Text(r, "customer"), customer);
                expectDataRow(r, data++);
                ASSERT_EQ(Text(r, "qop__color"), "item,clBlue");
                ASSERT_EQ(Text(r, "qop__font"), "amount,Arial,10,t,f,f,f,clRed");
            }
        }
        EXPECT_EQ(data, server.size());
        EXPECT_EQ(grand, 1);
        EXPECT_EQ(regionHeads, static_cast<int>(regions));
        EXPECT_EQ(advHeads, static_cast<int>(regions));
        EXPECT_EQ(footers, static_cast<int>(regions));
        EXPECT_EQ(advFooters, static_cast<int>(regions));
        // A blank row after each region footer of a break; the closing footers at the end write none.
        EXPECT_EQ(blanks, static_cast<int>(regions) - 1);
        EXPECT_EQ(customerHeads, static_cast<int>(customers));
    }
}

// The rows of one web run that carry data or totals, as kind|values (no row number); heading rows, which
// carry the totals on top of their own page only, are left out.
inline std::vector<std::string> WebDataAndTotalRows(TSorvoQuery& q) {
    std::vector<std::string> out;
    const auto env = Parsed(q.SetTotalRowsJSONforWeb());
    for (const auto& m : env->FindNode("data")->FindNode("row")->Members()) {
        const TJSONTree& r = *m.Node;
        const std::string type = r.Find("qorowtype") ? Text(r, "qorowtype") : "";
        if (type == "subhead") continue;
        std::string line = type;
        for (const auto& col : q.Cols) line += "|" + Text(r, col->columnname);
        out.push_back(line);
    }
    return out;
}

// The web rows of `pages` pages of 100 rows of `iview` (page size 100 in its a51) put together, each
// page checked: the grand total on the last page only, the head row on the first, the page size in the
// envelope. `freshSession`: before each later page the session's row count is unknown (-1), as a service
// marks it in a session made afresh for the call; the page counts it again.
inline std::vector<std::string> WebPages(ivtotrun::TotConn& c, const std::string& iview, int pages,
                                         bool freshSession) {
    TGeneralFunctions& g = c.gf();
    g.IViewSQLPagination = true;
    g.pagination_pagesize = 100;
    g.DisplayTotRows = true;
    std::vector<std::string> paged;
    for (int page = 1; page <= pages; ++page) {
        g.pagination_pageno = page;
        if (freshSession && page > 1) g.pagination_totalrows = -1;
        auto q = JsonQuery(c, Mode::Web, iview, page == 1 ? "yes" : "no");
        std::vector<std::string> rows = WebDataAndTotalRows(*q);
        EXPECT_FALSE(rows.empty()) << "page " << page;
        if (rows.empty()) return paged;
        EXPECT_EQ(rows.back().rfind("gtot", 0) == 0, page == pages) << "page " << page;
        if (freshSession) {
            EXPECT_EQ(g.pagination_totalrows, pages * 100) << "page " << page;
        }
        const auto env = Parsed(q->SetTotalRowsJSONforWeb());
        EXPECT_EQ(env->FindNode("data")->FindNode("headrow") != nullptr, page == 1);
        EXPECT_EQ(Text(*env->FindNode("pagesize"), "pagesize"), "100");
        // Before the last page, the footers after the page's last row show the open groups so far.
        if (page < pages)
            while (!rows.empty() && rows.back().rfind("stot", 0) == 0) rows.pop_back();
        paged.insert(paged.end(), rows.begin(), rows.end());
    }
    return paged;
}

// The web rows of the unpaged run of `iview`.
inline std::vector<std::string> WholeWebRun(ivtotrun::TotConn& c, const std::string& iview) {
    TGeneralFunctions& g = c.gf();
    ForceDirectories(g.StartPath);
    g.IViewSQLPagination = false;
    g.pagination_pageno = 0;
    return WebDataAndTotalRows(*JsonQuery(c, Mode::Web, iview));
}

inline void PagedWebRunsContinueTheirSubtotals(const testsupport::ServerSettings& s,
                                               const std::string& kind) {
    ivtotrun::TotConn c(s, kind, 1000);
    const std::string iview = StringReplace(ivtotrun::TotalsIview(), "<a51>-1</a51>", "<a51>100</a51>");
    const std::vector<std::string> whole = WholeWebRun(c, iview);
    ASSERT_GT(whole.size(), 1000u);
    const std::vector<std::string> paged = WebPages(c, iview, 10, false);
    for (size_t i = 0; i < whole.size() && i < paged.size(); ++i)
        ASSERT_EQ(paged[i], whole[i]) << "row " << i;
    ASSERT_EQ(paged.size(), whole.size());
}

// A service makes its session afresh for each page, so a later page starts without the report's row
// count: it counts again, and only the last page closes the report with the grand total.
inline void LaterPagesOfAFreshSessionEndOnTheLastPage(const testsupport::ServerSettings& s,
                                                      const std::string& kind) {
    ivtotrun::TotConn c(s, kind, 300);
    const std::string iview = StringReplace(ivtotrun::TotalsIview(), "<a51>-1</a51>", "<a51>100</a51>");
    const std::vector<std::string> whole = WholeWebRun(c, iview);
    EXPECT_EQ(WebPages(c, iview, 3, true), whole);
}

// A pivot report over the server's grouped rows: one row object per region holding the value of every
// year and item block; the mobile head row repeats "head" once per group heading entry (read back in
// order), the web head row holds them in an array.
inline void PivotRowsAndRepeatedHeads(const testsupport::ServerSettings& s, const std::string& kind) {
    ivtotrun::TotConn c(s, kind, 500);
    const std::string pivot = "concat('y', 2024 + mod(id, 2), '^', item)";
    const std::string sql = "select region, " + pivot +
                            " as pivot, sum(qty) as qty from orders group by region, " + pivot +
                            " order by region, " + pivot;
    const std::string iview =
        "<root><rep cat=\"iview\"><a0>rep</a0><a2>rep report</a2><a32>1</a32><a51>-1</a51>"
        "</rep>" +
        ivq::SqlNode("sql1", "q1", "ReportSql", sql) + ivq::QueryCol("q1", "region", "Character") +
        ivq::QueryCol("q1", "pivot", "Character") +
        ivq::QueryCol("q1", "qty", "Numeric", 0, 60, "<a8>True</a8>") + "</root>";
    std::map<std::pair<std::string, std::string>, std::string> server;
    for (const auto& r : c.Rows(sql)) server[{r[0], r[1]}] = r[2];
    const size_t regions = c.Rows("select distinct region from orders").size();
    for (Mode mode : {Mode::Mobile, Mode::Web}) {
        SCOPED_TRACE(mode == Mode::Mobile ? "mobile" : "web");
        auto q = JsonQuery(c, mode, iview);
        const auto doc = Parsed(mode == Mode::Mobile ? q->JsonData->ToString() : q->SetTotalRowsJSONforWeb());
        const TJSONTree& data = mode == Mode::Mobile ? *doc : *doc->FindNode("data");
        const TJSONTree& rows = *data.FindNode("row");
        ASSERT_EQ(rows.Count(), regions);
        // Every pivot column: its block (group heading, the year) and caption (the item) name a server cell.
        size_t cells = 0;
        for (const auto& col : q->Cols) {
            if (col->columnname.rfind("p_", 0) != 0) continue;
            for (const auto& m : rows.Members()) {
                const std::string* v = m.Node->FindText(col->columnname);
                const auto it =
                    server.find({Text(*m.Node, "region"), col->groupheading + "^" + col->ColumnHeading});
                if (it == server.end()) continue;
                ++cells;
                ASSERT_NE(v, nullptr) << col->columnname;
                EXPECT_EQ(Num(*v), Num(it->second)) << col->columnname;
            }
        }
        EXPECT_EQ(cells, server.size());
        const TJSONTree* pg = data.FindNode("headrow")->FindNode("pivotghead");
        ASSERT_NE(pg, nullptr);
        std::vector<std::string> gheads;
        if (mode == Mode::Mobile) {
            for (const auto& m : pg->Members()) {
                EXPECT_EQ(m.Name, "head");
                gheads.push_back(Text(*m.Node, "ghead"));
            }
        } else {
            ASSERT_EQ(Names(*pg), (std::vector<std::string>{"head"}));
            for (const auto& m : pg->FindNode("head")->Members()) gheads.push_back(Text(*m.Node, "ghead"));
        }
        // region, pivot and qty, then the 2024 and 2025 blocks of five item columns each.
        EXPECT_EQ(gheads, (std::vector<std::string>{"", "", "", "y2024", "y2025"}));
    }
}

// One session of a service host paging the region-filtered totals iview: a mobile user or a web session.
struct PagingClient {
    bool mobile = false;
    std::string region;
    std::unique_ptr<dbmtest::Session> session;
    std::unique_ptr<TQoProvider> provider;
    std::string statePath;
};

// The rows of one run of `cl` (page 0: unpaged) that carry data or totals, as kind|values in row-number
// order; a mobile run holds its rows in the JSON document and its subtotal rows in the XML result.
inline std::vector<std::string> ClientPage(PagingClient& cl, const std::string& iview, int page) {
    TGeneralFunctions& g = *cl.session->dbm->gf;
    g.IViewSQLPagination = page > 0;
    g.pagination_pageno = page;
    g.pagination_pagesize = 100;
    auto q = std::make_unique<TSorvoQuery>(cl.provider.get());
    q->xml = TXMLDocument::FromXML(iview);
    q->Open("rep", "");
    if (cl.mobile) q->ShowAsJson = true;
    q->firsttime = page <= 1 ? "yes" : "no";
    q->SetStringGrid(nullptr);
    q->InitJsonVars();
    TXMLDocument given = TXMLDocument::FromXML("<p><x param=\"region\"/></p>");
    given.DocumentElement().FindNode("x").SetAttribute("value", cl.region);
    q->ParamsAccepted = true;
    q->paramvalues = given.DocumentElement();
    q->ExecuteQuery();
    std::string folder;
    q->SubTotalStatePath(folder, cl.statePath);
    std::map<int, std::string> byNumber;
    for (const TXMLNode& r : q->Data.DocumentElement().ChildElements()) {
        if (r.NodeName() != "row" || ivxmlrun::Cell(r, "qorowtype") == "subhead") continue;
        std::string line = ivxmlrun::Cell(r, "qorowtype");
        for (const auto& col : q->Cols) line += "|" + ivxmlrun::Cell(r, col->columnname.c_str());
        byNumber[std::stoi(ivxmlrun::Cell(r, "rowno"))] = line;
    }
    if (cl.mobile) {
        const auto doc = jsontree::ReadTree(q->JsonData->ToString());
        for (const auto& m : doc->FindNode("row")->Members()) {
            const TJSONTree& r = *m.Node;
            const std::string type = r.Find("qorowtype") ? Text(r, "qorowtype") : "";
            if (type == "subhead") continue;
            std::string line = type;
            for (const auto& col : q->Cols) line += "|" + Text(r, col->columnname);
            byNumber[std::stoi(Text(r, "rowno"))] = line;
        }
    }
    std::vector<std::string> out;
    for (auto& [n, line] : byNumber) out.push_back(std::move(line));
    // Before the last page, the footers after the page's last row show the open groups so far.
    if (page > 0 && static_cast<long long>(page) * 100 < g.pagination_totalrows)
        while (!out.empty() && out.back().rfind("stot", 0) == 0) out.pop_back();
    return out;
}

// Two mobile users and two web sessions of one service host page one iview at once, each over its own
// region and on its own thread, page by page in step: four state files, and each session's pages continue
// its own subtotals and running totals (together they equal its unpaged run).
inline void SessionsPagingAtOnceKeepTheirOwnTotals(const testsupport::ServerSettings& s,
                                                   const std::string& kind) {
    ivtotrun::TotConn c(s, kind, 1000);
    ForceDirectories(c.gf().StartPath);
    const std::string iview =
        StringReplace(StringReplace(ivtotrun::TotalsIview(), "<a51>-1</a51>", "<a51>100</a51>"),
                      "from orders order by", "from orders where region = :region order by");
    const std::string withParam =
        StringReplace(iview, "</root>", ivtot::Param("region", "Character") + "</root>");
    const std::string tag = kind + "_" + std::to_string(::getpid());
    // The mobile users' folders lie in the mobile log of the working folder (never the process's own).
    const std::string mobileLog = IncludeTrailingPathDelimiter(c.gf().StartPath) + "MobileLog";

    std::vector<PagingClient> clients(4);
    const char* const regions[] = {"r10", "r11", "r12", "r13"};
    for (size_t i = 0; i < clients.size(); ++i) {
        PagingClient& cl = clients[i];
        cl.mobile = i < 2;
        cl.region = regions[i];
        cl.session = std::make_unique<dbmtest::Session>(c.db, kind, s.password);
        TGeneralFunctions& g = *cl.session->dbm->gf;
        g.StartPath = c.gf().StartPath;  // one service host
        g.AppName = "app1";
        g.connectionname = "app1";
        g.IsService = true;
        g.MobileWSFlag = cl.mobile;
        g.Applanguage = "English";
        g.DisplayTotRows = true;
        g.username = cl.mobile ? "mob" + std::to_string(i) + "_" + tag : "admin";
        g.SessionId = "web" + std::to_string(i) + "_" + tag;
        g.SesCount = static_cast<int>(i) + 1;
        cl.provider = std::make_unique<TQoProvider>(cl.session->dbm.get());
    }
    std::vector<std::vector<std::string>> whole, paged(clients.size());
    for (PagingClient& cl : clients) whole.push_back(ClientPage(cl, withParam, 0));

    constexpr int kPages = 3;  // 250 rows a region
    std::barrier step(static_cast<std::ptrdiff_t>(clients.size()));
    std::vector<std::string> failures(clients.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < clients.size(); ++i)
        threads.emplace_back([&, i] {
            try {
                for (int page = 1; page <= kPages; ++page) {
                    step.arrive_and_wait();
                    const std::vector<std::string> rows = ClientPage(clients[i], withParam, page);
                    paged[i].insert(paged[i].end(), rows.begin(), rows.end());
                }
            } catch (const std::exception& e) {
                failures[i] = e.what();
                step.arrive_and_drop();
            }
        });
    for (std::thread& t : threads) t.join();

    std::set<std::string> files;
    for (size_t i = 0; i < clients.size(); ++i) {
        SCOPED_TRACE(clients[i].region + (clients[i].mobile ? " mobile" : " web"));
        EXPECT_EQ(failures[i], "");
        ASSERT_GT(whole[i].size(), 250u);
        EXPECT_EQ(whole[i].back().rfind("gtot", 0), 0u);
        for (size_t r = 0; r < whole[i].size() && r < paged[i].size(); ++r)
            ASSERT_EQ(paged[i][r], whole[i][r]) << "row " << r;
        EXPECT_EQ(paged[i].size(), whole[i].size());
        EXPECT_TRUE(FileExists(clients[i].statePath)) << clients[i].statePath;
        files.insert(clients[i].statePath);
    }
    EXPECT_EQ(files.size(), clients.size());
    EXPECT_EQ(clients[0].statePath, mobileLog + "\\" + clients[0].session->dbm->gf->username + "\\rep.lst");
    EXPECT_EQ(clients[2].statePath, c.gf().StartPath + clients[2].session->dbm->gf->SessionId + "\\rep.lst");
}

// An amount text that is no number is logged once by the cell writer, counts 0 in its subtotal and in the
// grand total, and both documents still parse.
inline void BadNumbersCountZero(const testsupport::ServerSettings& s, const std::string& kind) {
    ivtotrun::TotConn c(s, kind, 200);
    c.gf().DisplayTotRows = false;
    const std::string text = kind == "postgre" ? "cast(amount as varchar(20))" : "cast(amount as char(20))";
    const std::string iview =
        StringReplace(ivtotrun::TotalsIview(), "amount, amount as amountk",
                      "case when id = 7 then '12a' else " + text + " end as amount, amount as amountk");
    const Rollup rollup = RollupRows(c, kind, " where id <> 7");
    const auto badRegion = c.Rows("select region, customer from orders where id = 7");
    ASSERT_EQ(badRegion.size(), 1u);
    for (Mode mode : {Mode::Mobile, Mode::Web}) {
        SCOPED_TRACE(mode == Mode::Mobile ? "mobile" : "web");
        c.session->dbm->gf->DoDebug->tracefile.Clear();
        auto q = JsonQuery(c, mode, iview);
        int logged = 0;
        for (const auto& t : c.session->dbm->gf->DoDebug->tracefile)
            logged += ContainsStr(
                t, "\\uSorvoQuery\\CopyNewValuesToXML - '12a' is not a valid floating point value");
        EXPECT_EQ(logged, 1);
        const std::string out = mode == Mode::Mobile ? q->JsonData->ToString() : q->SetTotalRowsJSONforWeb();
        const auto doc = Parsed(out);
        const TJSONTree& rows =
            mode == Mode::Mobile ? *doc->FindNode("row") : *doc->FindNode("data")->FindNode("row");
        bool seenBad = false, seenTotal = false;
        std::string region;
        for (const auto& m : rows.Members()) {
            const TJSONTree& r = *m.Node;
            const std::string type = r.Find("qorowtype") ? Text(r, "qorowtype") : "";
            if (type.empty() && Text(r, "id") == "7") {
                seenBad = true;
                EXPECT_EQ(Text(r, "amount"), "0.00");
            } else if (type == "subhead" && !Text(r, "region").empty()) {
                region = Text(r, "region");
            } else if (type == "subhead" && Text(r, "customer") == badRegion[0][1]) {
                seenTotal = true;
                EXPECT_EQ(Text(r, "amount"), Two(rollup.at({badRegion[0][0], badRegion[0][1]})[1]));
            } else if (type == "stot" && region == badRegion[0][0] &&
                       Text(r, "region").rfind("Total ", 0) == 0) {
                EXPECT_EQ(Text(r, "amount"), Two(rollup.at({region, ""})[1]));
            } else if (type == "gtot") {
                EXPECT_EQ(Text(r, "amount"), Two(rollup.at({"", ""})[1]));
            }
        }
        EXPECT_TRUE(seenBad);
        EXPECT_EQ(seenTotal, mode == Mode::Web);
    }
}

}  // namespace ivjsonrun

#define QO_IVIEW_JSON_CASES(Suite, key, kind)                                                      \
    QO_SERVER_CASES(Suite, key, kind, ivjsonrun, JsonResultsMatchTheServer,                        \
                    PagedWebRunsContinueTheirSubtotals, LaterPagesOfAFreshSessionEndOnTheLastPage, \
                    BadNumbersCountZero, PivotRowsAndRepeatedHeads, SessionsPagingAtOnceKeepTheirOwnTotals)
