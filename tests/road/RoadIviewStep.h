#pragma once
// The road's iview step: the invoice-lines iview (tests/fixtures/road/sinvlines.xml: the lines of the
// invoice form sinv's tables, a subtotal per invoice, the grand total, a parameter minamount on the
// header's amount) is stored into the deployment and granted to the roles of d.user's groups; a session
// logged in through the host runs it through the host's iview service with the parameter and a page size.
// Its HTML report, read by headless Chromium, shows every saved line the parameter keeps, each invoice's
// subtotal and the grand total as the server sums them; its JSON result parses and carries the same
// figures; a page size of one row gives one line and no grand total.
//
// Members of D used:
//   d.admin()    db::IDbConnection& on the deployment's schema (the invoices saved there are the rows
//                expected; the definition and its grants are written through it)
//   d.address    "127.0.0.1:PORT" of the running service host
//   d.project    the project (qopapp) the host serves
//   d.user       a user who may log in (the iview is granted to the roles of the user's groups)
//   d.password   that user's password in clear (the login sends its MD5 hex digest)
// The report, the JSON and a screenshot are kept in the folder `keepIn` (made when missing).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "data/drivers/DbDriver.h"
#include "platform/Files.h"
#include "platform/Hash.h"
#include "platform/Json.h"
#include "platform/Soap.h"
#include "platform/Strings.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/HeadlessChromium.h"
#include "tests/support/SourceTree.h"

namespace roadiview {

inline constexpr const char* kIview = "sinvlines";

// One line of the report or a total: the invoice number (empty for the grand total), item, figures.
struct Line {
    std::string docno, item;
    double qty = 0, price = 0, total = 0;
};

// What one output shows: the lines in order, the subtotal of each invoice, the grand total rows.
struct Shown {
    std::vector<Line> lines;
    std::map<std::string, Line> subtotals;
    std::vector<Line> grand;
};

// Runs `sql` with `params` and answers its rows as texts.
inline std::vector<std::vector<std::string>> Rows(db::IDbConnection& c, const std::string& sql,
                                                  const db::Params& params = {}) {
    auto r = c.Query(sql, params);
    std::vector<std::vector<std::string>> out;
    for (int64_t i = 0; i < r->RowCount(); ++i) {
        std::vector<std::string> row;
        for (int j = 0; j < r->ColumnCount(); ++j) row.emplace_back(r->Value(i, j));
        out.push_back(std::move(row));
    }
    return out;
}

// A shown figure: commas and blanks dropped; a text that is no number reads as NaN (never equal).
inline double Figure(const std::string& text) {
    std::string t;
    for (char ch : text)
        if (ch != ',' && ch != ' ' && ch != '\xA0' && ch != '\xC2') t += ch;
    if (t.empty()) return 0;
    try {
        size_t used = 0;
        const double v = std::stod(t, &used);
        return used == t.size() ? v : std::nan("");
    } catch (const std::exception&) {
        return std::nan("");
    }
}

// Runs of blanks as one, none at the ends.
inline std::string Words(const std::string& text) {
    std::string out;
    for (const std::string& w :
         platform::SplitString(platform::StringReplace(text, "\xC2\xA0", " ", platform::rfReplaceAll), " "))
        if (!w.empty()) out += (out.empty() ? "" : " ") + w;
    return out;
}

inline std::string Call(const std::string& address, const std::string& service, const std::string& op,
                        const std::string& xml) {
    platform::THTTPRIO rio;
    rio.WSDLLocation = "http://" + address + "/wsdl/" + service;
    rio.Service = service + "service";
    rio.Port = service + "Port";
    return rio.Invoke(op, {{"xml", xml}});
}

// The probe: after load, the cell texts of every row of the report table, as JSON in a pre element.
inline const char* ProbeScript() {
    return "<script>window.addEventListener('load',function(){var o=[];"
           "var t=document.getElementById('viewtable');"
           "for(var i=0;t&&i<t.rows.length;i++){var r=[];"
           "for(var j=0;j<t.rows[i].cells.length;j++)r.push(t.rows[i].cells[j].innerText);o.push(r);}"
           "var p=document.createElement('pre');p.id='probe';p.textContent=JSON.stringify(o);"
           "document.body.appendChild(p);});</script>";
}

// The rows of the report table as the browser shows them.
inline std::vector<std::vector<std::string>> BrowserRows(const std::string& file) {
    const std::string probed = file + ".probe.htm";
    platform::WriteFileBytes(probed, platform::ReadFileBytes(file) + ProbeScript());
    const std::string dom = testsupport::ChromiumDumpDom(probed);
    const std::string open = "<pre id=\"probe\">";
    const size_t a = dom.find(open), b = dom.find("</pre>", a);
    if (a == std::string::npos || b == std::string::npos) return {};
    std::string text = dom.substr(a + open.size(), b - a - open.size());
    for (const auto& [entity, ch] :
         {std::pair<const char*, const char*>{"&lt;", "<"}, {"&gt;", ">"}, {"&nbsp;", " "}, {"&amp;", "&"}})
        text = platform::StringReplace(text, entity, ch, platform::rfReplaceAll);
    return platform::ParseJSON(text).get<std::vector<std::vector<std::string>>>();
}

// The HTML report's lines and totals; the columns are found by their captions in the heading row.
inline Shown ReadHtml(const std::vector<std::vector<std::string>>& rows) {
    Shown s;
    if (rows.empty()) return s;
    std::map<std::string, size_t> at;
    for (size_t i = 0; i < rows[0].size(); ++i) at[Words(rows[0][i])] = i;
    for (const char* caption : {"Number", "Item", "Qty", "Price", "Line total"})
        if (!at.count(caption)) {
            ADD_FAILURE() << "no column " << caption << " in the heading row";
            return s;
        }
    const auto cell = [&](const std::vector<std::string>& r, const char* caption) {
        const size_t i = at.at(caption);
        return i < r.size() ? Words(r[i]) : std::string();
    };
    for (size_t k = 1; k < rows.size(); ++k) {
        const auto& r = rows[k];
        Line l{cell(r, "Number"), cell(r, "Item"), Figure(cell(r, "Qty")), Figure(cell(r, "Price")),
               Figure(cell(r, "Line total"))};
        if (l.docno == "Grand Total") {
            l.docno.clear();
            s.grand.push_back(l);
        } else if (l.docno.rfind("Total ", 0) == 0) {
            s.subtotals[l.docno.substr(6)] = l;
        } else if (!l.docno.empty() && !l.item.empty()) {
            s.lines.push_back(l);
        }
    }
    return s;
}

// The JSON result's lines and totals (data.row: lines without a row type, "stot" subtotals, "gtot").
inline Shown ReadJson(const platform::TJSONValue& doc) {
    Shown s;
    for (const auto& r : doc["data"]["row"]) {
        const auto text = [&](const char* name) {
            return r.contains(name) ? Words(r[name].get<std::string>()) : std::string();
        };
        Line l{text("docno"), text("item"), Figure(text("qty")), Figure(text("price")),
               Figure(text("linetotal"))};
        const std::string type = text("qorowtype");
        if (type == "gtot") {
            l.docno.clear();
            s.grand.push_back(l);
        } else if (type == "stot" && l.docno.rfind("Total ", 0) == 0) {
            s.subtotals[l.docno.substr(6)] = l;
        } else if (type.empty()) {
            s.lines.push_back(l);
        }
    }
    return s;
}

inline void ExpectSame(const Line& shown, const Line& want, const std::string& where) {
    EXPECT_EQ(shown.docno, want.docno) << where;
    EXPECT_EQ(shown.item, want.item) << where;
    EXPECT_NEAR(shown.qty, want.qty, 0.001) << where << " qty";
    EXPECT_NEAR(shown.total, want.total, 0.005) << where << " line total";
}

// The output `what` shows exactly the lines, subtotals and grand total of the server.
inline void ExpectServerFigures(const Shown& s, const std::vector<Line>& lines,
                                const std::map<std::string, Line>& subtotals, const Line& grand,
                                const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(s.lines.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        ExpectSame(s.lines[i], lines[i], "line " + std::to_string(i + 1));
        EXPECT_NEAR(s.lines[i].price, lines[i].price, 0.005) << "line " << i + 1 << " price";
    }
    ASSERT_EQ(s.subtotals.size(), subtotals.size());
    for (const auto& [docno, want] : subtotals) {
        ASSERT_TRUE(s.subtotals.count(docno)) << "no subtotal of " << docno;
        const Line& got = s.subtotals.at(docno);
        EXPECT_NEAR(got.qty, want.qty, 0.001) << "subtotal of " << docno;
        EXPECT_NEAR(got.total, want.total, 0.005) << "subtotal of " << docno;
    }
    ASSERT_EQ(s.grand.size(), 1u);
    EXPECT_NEAR(s.grand[0].qty, grand.qty, 0.001) << "grand total";
    EXPECT_NEAR(s.grand[0].total, grand.total, 0.005) << "grand total";
}

template <class D>
void IviewThroughTheHost(D& d, const std::string& keepIn = "road_iview") {
    QO_REQUIRE_CHROMIUM();
    db::IDbConnection& c = d.admin();
    // The definition and its grants, written again on every run.
    const std::string definition =
        platform::ReadFileBytes(testsupport::SourcePath("tests/fixtures/road/sinvlines.xml"));
    c.Execute("delete from iviews where name = :n", {db::Param::Text("n", kIview)});
    c.Execute("insert into iviews (name, caption, props, blobno) values (:n, :c, :p, 1)",
              {db::Param::Text("n", kIview), db::Param::Text("c", "Invoice lines"),
               db::Param::Text("p", definition)});
    c.Execute("delete from qouseraccess where stype = 'i' and sname = :n", {db::Param::Text("n", kIview)});
    std::vector<std::string> roles;
    for (const auto& r :
         Rows(c,
              "select g.userroles from qousergroups g, qouserlevelgroups l where l.usergroup = "
              "g.groupname and l.username = :u",
              {db::Param::Text("u", d.user)}))
        for (const std::string& role : platform::SplitString(r[0], ","))
            if (!platform::Trim(role).empty() &&
                std::find(roles.begin(), roles.end(), platform::Trim(role)) == roles.end())
                roles.push_back(platform::Trim(role));
    for (const std::string& role : roles)
        c.Execute(
            "insert into qouseraccess (rname, sname, stype, props, blobno) values (:r, :n, 'i', '<root/>', "
            "1)",
            {db::Param::Text("r", role), db::Param::Text("n", kIview)});
    testsupport::MoveDefinitionStamp(c);

    // The parameter leaves out the invoices of the smallest amount when there are two amounts or more.
    const auto amounts = Rows(c, "select distinct amount from sinv order by amount");
    ASSERT_FALSE(amounts.empty()) << "no saved invoice";
    const std::string minamount = amounts.size() > 1 ? amounts[1][0] : amounts[0][0];
    const db::Params bound{db::Param::Float("m", minamount)};
    const std::string lineSql =
        "select h.docno, d.item, d.qty, d.price, d.qty * d.price from sinv h, sinvdet d where d.sinvid = "
        "h.sinvid and h.amount >= :m order by h.docno, d.sinvdetrow";
    std::vector<Line> lines;
    for (const auto& r : Rows(c, lineSql, bound))
        lines.push_back({r[0], r[1], Figure(r[2]), Figure(r[3]), Figure(r[4])});
    ASSERT_FALSE(lines.empty()) << "no saved line on an invoice of " << minamount << " or more";
    std::map<std::string, Line> subtotals;
    for (const auto& r : Rows(c,
                              "select h.docno, sum(d.qty), sum(d.qty * d.price) from sinv h, sinvdet d where "
                              "d.sinvid = h.sinvid and h.amount >= :m group by h.docno",
                              bound))
        subtotals[r[0]] = {r[0], "", Figure(r[1]), 0, Figure(r[2])};
    const auto sums = Rows(c,
                           "select sum(d.qty), sum(d.qty * d.price) from sinv h, sinvdet d where d.sinvid = "
                           "h.sinvid and h.amount >= :m",
                           bound);
    const Line grand{"", "", Figure(sums[0][0]), 0, Figure(sums[0][1])};

    const std::string login = Call(d.address, "Login", "Login",
                                   "<root qopapp=\"" + d.project + "\" sessionid=\"new\" username=\"" +
                                       d.user + "\" password=\"" + platform::MD5Hex(d.password) + "\"/>");
    const auto session = platform::TryParseJSON(login);
    ASSERT_TRUE(session && session->contains("sessionid")) << login;
    const auto request = [&](const std::string& output, size_t pagesize) {
        return "<root qopapp=\"" + d.project + "\" sessionid=\"" +
               (*session)["sessionid"].get<std::string>() + "\" username=\"" + d.user +
               "\" appsessionkey=\"" + (*session)["appsessionkey"].get<std::string>() + "\" iview=\"" +
               kIview + "\" output=\"" + output + "\" pagesize=\"" + std::to_string(pagesize) +
               "\" pageno=\"1\"><params><p param=\"minamount\" value=\"" + minamount +
               "\" datatype=\"n\"/></params></root>";
    };
    platform::ForceDirectories(keepIn);
    const std::string file = keepIn + "/sinvlines.htm";

    // The HTML report of one page holding every line.
    const std::string html = Call(d.address, "Iview", "RunIview", request("html", lines.size()));
    ASSERT_EQ(html.find("{\"error\""), std::string::npos) << html;
    platform::WriteFileBytes(file, html);
    testsupport::ChromiumScreenshot(file, keepIn + "/sinvlines.png");
    const Shown shownHtml = ReadHtml(BrowserRows(file));
    ExpectServerFigures(shownHtml, lines, subtotals, grand, "HTML report");

    // The JSON result of the same page.
    const std::string json = Call(d.address, "Iview", "RunIview", request("json", lines.size()));
    platform::WriteFileBytes(keepIn + "/sinvlines.json", json);
    const auto doc = platform::TryParseJSON(json);
    ASSERT_TRUE(doc && doc->contains("data")) << json;
    EXPECT_EQ((*doc)["pagesize"]["pagesize"], std::to_string(lines.size()));
    ExpectServerFigures(ReadJson(*doc), lines, subtotals, grand, "JSON result");

    // One row a page: the first line alone, no grand total yet.
    const auto first = platform::TryParseJSON(Call(d.address, "Iview", "RunIview", request("json", 1)));
    ASSERT_TRUE(first && first->contains("data"));
    const Shown page = ReadJson(*first);
    ASSERT_EQ(page.lines.size(), 1u);
    ExpectSame(page.lines[0], lines[0], "page of one row");
    EXPECT_EQ(page.grand.size(), lines.size() == 1 ? 1u : 0u);
}

}  // namespace roadiview
