/*
 * Each case builds a bed, fills it through MakeWidgets and adds page rows of its own. Widgets then
 * runs one service call as a user with chosen roles and hands back the JSON text that the
 * operations in its callback gathered. Widgets are asked for in two ways, by rows of the page
 * table (PageWidgetRows) or by XML nodes of a request, and both write into the same buffer.
 * Changes to the tables stay in the bed between calls, so the steps within a case depend on their
 * order.
 */
#pragma once
// Advanced configurations and widgets on a real server: the widget buffer compared whole, stored selects
// only, and access by the user's roles.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

#include "data/uXDS.h"
#include "tests/services/AppVarsServerCases.h"
#include "tests/support/ServerCase.h"

namespace widgettest {

using namespace sessiontest;
using appvarstest::Exec;

// Opening text of the buffer as the cases expect it, with a leading comma and an unclosed brace:
// the buffer is a fragment of a larger JSON object, not a document that parses by itself.
constexpr const char* kStart = ",\"getwidgetdetails\":{";
// Stored as the text of widget 1 and of the report view, and also sent in requests. It is pasted
// between single quotes in the inserts, so it must hold no single quote itself.
constexpr const char* kSql = "select name, qty from wtest order by name";

// Call it once per bed and before any insert into wpage, since it creates that table and wtest.
// Both widgets are granted to role r1 alone, which makes r9 a role without widgets. The rows of
// wtest are picked for their awkward values: a quote, a line feed, double quotes and a null.
inline void MakeWidgets(Bed& bed, const std::string& kind) {
    Exec(bed, "create table wtest (name varchar(40), qty numeric(5,0))");
    Exec(bed, "insert into wtest values ('O''Brien', 5)");
    // The two servers differ in how strings are joined and in the name of the line feed function,
    // so the same value, two words split by a line feed, is spelled once for each.
    const std::string lf =
        kind == "postgre" ? "'two' || chr(10) || 'lines \"q\"'" : "concat('two', char(10), 'lines \"q\"')";
    Exec(bed, "insert into wtest values (" + lf + ", null)");
    Exec(bed, std::string("insert into qo_widget (widget_id, widget_type, sqltext) values (1, 'widget', '") +
                  kSql + "')");
    // Widget 2 names a table that does not exist, so its definition can be read while its select
    // has to fail.
    Exec(bed,
         "insert into qo_widget (widget_id, widget_type, sqltext) values (2, 'widget', 'select 1 from "
         "nosuch')");
    Exec(bed, "insert into qo_widget_responsibility (widget_id, responsibility) values (1, 'r1')");
    Exec(bed, "insert into qo_widget_responsibility (widget_id, responsibility) values (2, 'r1')");
    Exec(bed,
         "create table wpage (widget_type varchar(20), target varchar(30), widget_id varchar(10), content "
         "varchar(200))");
}

// One call as the user ann with the roles given; `body` runs the widget operations.
inline std::string Widgets(Bed& bed, const std::string& roles,
                           const std::function<void(TKMVCommonObj&)>& body) {
    // Filled inside the callback, where the call's object is at hand, and returned after the run.
    // The check on the error below means a widget that is refused or fails must not fail the call
    // as a whole.
    std::string buffer;
    const Result r =
        Run(bed, {.service = "ValidateExpression", .user = "ann", .during = [&](TKMVCommonObj& obj) {
                      // User and roles are set before the body runs, because the widget operations
                      // decide by them what the user may see.
                      obj.dbm->gf->username = "ann";
                      obj.dbm->gf->userroles = roles;
                      body(obj);
                      buffer = obj.jsonwidgetstr;
                  }});
    EXPECT_EQ(r.error, "");
    return buffer;
}

// Reads the page table through the call's own database manager and passes the open query on. The
// key in the buffer is the row's widget_id, while target picks the widget: 'widget1' under 'w1'
// gives the definition with id 1 under the key "w1".
inline void PageWidgetRows(Bed& bed, TKMVCommonObj& obj) {
    std::unique_ptr<TXDS> q(obj.dbm->GetXDS(nullptr));
    q->setbuffered(true);
    SetStatement(*q, "select widget_type, target, widget_id, content from wpage order by widget_id");
    q->open();
    obj.GetPageWidgetDetails(*q);
    (void)bed;
}

inline void WidgetBuffers(const testsupport::ServerSettings& s, const std::string& kind) {
    Bed bed(s, kind);
    MakeWidgets(bed, kind);
    Exec(bed, "insert into wpage values ('widget', 'widget1', 'w1', '{\"cwd\":\"n\"}')");
    const std::string meta =
        "\"datametaData\":[{name:\"WIDGET_ID\"},{name:\"WIDGET_TYPE\"},{name:\"SUB_TYPE\"},{name:\"TITLE\"},"
        "{name:\"SQLTEXT\"},{name:\"TABLETEXT\"},{name:\"ATTRIBUTES\"},{name:\"CHARTTYPE\"}]";
    // The row values after escaping: O'Brien gets a backslash before its quote, the line feed
    // becomes a space, the double quotes are escaped, and the null quantity leaves nothing after
    // the comma. Column names come out in upper case on both servers.
    const std::string data =
        "\"sqldata\":[['O\\'Brien',5],['two lines \\\"q\\\"',]],\"sqlmetaData\":[{name:\"NAME\"},"
        "{name:\"QTY\"}]";
    EXPECT_EQ(Widgets(bed, "r1", [&](TKMVCommonObj& obj) { PageWidgetRows(bed, obj); }),
              std::string(kStart) + "\"w1\":{\"data\":[[1,'widget','','','" + kSql + "','','','']]," + meta +
                  "," + data + ",\"cache_setup\":[{\"cwd\" : \"n\"},{\"sqltext\" : \"" + kSql + "\"}]},");

    // Another cache set-up adds the time and the cache entry name; a role without the widget gets nothing.
    Exec(bed, "update wpage set content = '{\"cwd\":\"10\",\"cei\":\"e1\"}'");
    const std::string timed = Widgets(bed, "r1", [&](TKMVCommonObj& obj) { PageWidgetRows(bed, obj); });
    const std::string head = "\"cache_setup\":[{\"datetime\" : \"";
    // The time differs on each run, so the text is cut around it: twelve digits are matched by
    // pattern and the rest is compared exactly. The assertion has to come first, as the offsets
    // below mean nothing if the head is not found.
    const size_t at = timed.find(head);
    ASSERT_NE(at, std::string::npos) << timed;
    EXPECT_TRUE(std::regex_match(timed.substr(at + head.size(), 12), std::regex("[0-9]{12}"))) << timed;
    EXPECT_EQ(timed.substr(at + head.size() + 12),
              "\"},{\"cwd\" : \"10\"},{\"cei\" : \"e1\"},{\"sqltext\" : \"" + std::string(kSql) + "\"}]},");
    EXPECT_EQ(Widgets(bed, "r9", [&](TKMVCommonObj& obj) { PageWidgetRows(bed, obj); }),
              std::string(kStart) + "\"w1\":{\"error\":\"Widget not found\"},");
    // No grant names the role "default", yet it gets the data, so this role is not held to the
    // grants.
    EXPECT_NE(Widgets(bed, "default", [&](TKMVCommonObj& obj) { PageWidgetRows(bed, obj); }).find("sqldata"),
              std::string::npos);

    // A widget whose select fails in both runs leaves only its definition part.
    Exec(bed, "update wpage set target = 'widget2', content = ''");
    const std::string failed = Widgets(bed, "r1", [&](TKMVCommonObj& obj) { PageWidgetRows(bed, obj); });
    EXPECT_EQ(failed.find("sqldata"), std::string::npos) << failed;
    EXPECT_NE(failed.find("\"w1\":{\"data\":[[2,"), std::string::npos) << failed;

    // Widgets a request names: only by their stored select, never a select of the request's own.
    struct Ask {
        // One request each: the node sent, the roles of the user, and the text the buffer must
        // start with after kStart. The unknown id and the id with SQL run as "default", so that
        // their refusal cannot come from a missing grant.
        const char* label;
        std::string node, roles, expected;
    } const asks[] = {
        {"stored select", "<widget sqltext=\"" + std::string(kSql) + "\">1</widget>", "r1",
         "\"1\":{\"data\":[['O\\'Brien',5],['two lines "
         "\\\"q\\\"',]],\"sqlmetaData\":[{name:\"NAME\"},{name:\"QTY\"}]},"},
        {"no select sent", "<widget>1</widget>", "r1", "\"1\":{\"data\":[['O\\'Brien',5],"},
        {"another select", "<widget sqltext=\"select username, password from qousers\">1</widget>", "r1",
         "\"1\":{\"error\":\"Widget not found\"},"},
        {"custom select", "<custom__sql sqltext=\"select username from qousers\">1</custom__sql>", "r1",
         "\"1\":{\"error\":\"Widget not found\"},"},
        {"custom widget by its id", "<custom__sql>1</custom__sql>", "r1",
         "\"1\":{\"data\":[['O\\'Brien',5],"},
        {"unknown id", "<widget>99</widget>", "default", "\"99\":{\"error\":\"Widget not found\"},"},
        {"id with SQL", "<widget>1 or 1=1</widget>", "default",
         "\"1 or 1=1\":{\"error\":\"Widget not found\"},"},
        {"no role for it", "<widget>1</widget>", "r9", "\"1\":{\"error\":\"Widget not found\"},"},
        {"other names skipped", "<chart>1</chart>", "r1", ""},
    };
    for (const Ask& a : asks) {
        const std::string buffer = Widgets(bed, a.roles, [&](TKMVCommonObj& obj) {
            const platform::TXMLDocument doc = platform::TXMLDocument::FromXML("<w>" + a.node + "</w>");
            obj.GetIndividualWIdDetails(doc.DocumentElement());
        });
        // Only the beginning is compared, which lets an entry stop early, as "no select sent" does
        // after the first row. An empty expectation therefore checks just that the buffer opens
        // with kStart.
        EXPECT_EQ(buffer.substr(0, std::string(kStart).size() + a.expected.size()), kStart + a.expected)
            << a.label;
        EXPECT_EQ(buffer.find("admin"), std::string::npos)
            << a.label;  // no row of qousers reaches the buffer
    }
}

// Role r1 is given the report view iv1 and the form sales, and r9 neither. The grant on sales
// serves the configurations further down as well.
inline void ReportViewsAndConfigs(const testsupport::ServerSettings& s, const std::string& kind) {
    Bed bed(s, kind);
    MakeWidgets(bed, kind);
    Exec(bed, std::string("insert into iviewsql (iname, scripttext) values ('iv1', '") + kSql + "')");
    Exec(bed, "insert into iviewhyplink (iname, hypname, sname) values ('iv1', 'h1', 'sales')");
    Exec(bed, "insert into qouseraccess (rname, sname, stype) values ('r1', 'iv1', 'i')");
    Exec(bed, "insert into qouseraccess (rname, sname, stype) values ('r1', 'sales', 't')");
    // The target is the view's name with an i in front: 'iiv1' leads to the stored view 'iv1'.
    Exec(bed, "insert into wpage values ('iview', 'iiv1', 'v1', '')");
    const std::string page = Widgets(bed, "r1", [&](TKMVCommonObj& obj) { PageWidgetRows(bed, obj); });
    EXPECT_NE(page.find("\"v1\":{\"data\":[['O\\'Brien',5]"), std::string::npos) << page;
    EXPECT_NE(
        page.find("\"iviewmetaData\":[{name:\"NAME\"},{name:\"QTY\"}],\"sqldata\":[['iv1','h1','sales'"),
        std::string::npos)
        << page;
    EXPECT_NE(page.find("\"hlmetaData\":[{name:\"INAME\"}"), std::string::npos) << page;
    EXPECT_EQ(Widgets(bed, "r9", [&](TKMVCommonObj& obj) { PageWidgetRows(bed, obj); }),
              std::string(kStart) + "\"v1\":{\"error\":\"Widget not found\"},");
    // A request's report-view select must be the stored one.
    EXPECT_EQ(
        Widgets(bed, "r1",
                [&](TKMVCommonObj& obj) {
                    // Role r1 may read this view, as the page call above shows, so the refusal
                    // comes from the select that differs from the stored one.
                    const platform::TXMLDocument doc = platform::TXMLDocument::FromXML(
                        "<w><iview iviewname=\"iiv1\" sqltext=\"select * from qousers\">v2</iview></w>");
                    obj.GetIndividualWIdDetails(doc.DocumentElement());
                }),
        std::string(kStart) + "\"v2\":{\"error\":\"Widget not found\"},");

    // Advanced configurations: the form's rows of the user's roles, the rows for everybody, and the rows of
    // every form; none for a form the roles do not reach.
    Exec(bed, "insert into qouserlevelgroups (username, usergroup) values ('ann', 'SALES')");
    Exec(bed,
         "insert into qopstructconfig (stype, structname, props, userroles) values ('tstruct', 'sales', "
         "'p1', 'r1')");
    Exec(bed,
         "insert into qopstructconfig (stype, structname, props, userroles) values ('tstruct', 'sales', "
         "'p2', 'ALL')");
    Exec(bed,
         "insert into qopstructconfig (stype, structname, props, userroles) values ('tstruct', 'ALL Forms', "
         "'p3', null)");
    Exec(bed,
         "insert into qopstructconfig (stype, structname, props, userroles) values ('tstruct', 'sales', "
         "'p4', 'r2')");
    // Flattens the rows into one string, PROPS/APPLYON/STRUCTNAME for each, so a single comparison
    // checks content, order and count. A call that yields no root gives an empty string.
    auto configs = [&](const std::string& roles, const std::string& form) {
        std::string rows;
        Widgets(bed, roles, [&](TKMVCommonObj& obj) {
            // The type is asked for as "Tstruct" while the rows hold 'tstruct', so the match must
            // not depend on case.
            const platform::TXMLNode root = obj.GetQop_AdvanceConfigs("Tstruct", form);
            if (!root) return;
            for (const platform::TXMLNode& r : root.ChildElements())
                rows += r.FindNode("PROPS").InnerText() + "/" + r.FindNode("APPLYON").InnerText() + "/" +
                        r.FindNode("STRUCTNAME").InnerText() + ";";
        });
        return rows;
    };
    // p3 is stored for 'ALL Forms' but comes back under the name of the form asked for, with ALL
    // as its APPLYON. p4 is left out because it belongs to r2.
    EXPECT_EQ(configs("r1", "sales"), "p1/SINGLE/sales;p2/SINGLE/sales;p3/ALL/sales;");
    EXPECT_EQ(configs("r1", "other"), "");
    // Even p2 and p3, which are not tied to a role, stay hidden here: access to the form itself
    // decides first.
    EXPECT_EQ(configs("r9", "sales"), "");
}

}  // namespace widgettest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_WIDGET_SERVER_CASES(Suite, server, kind) \
    QO_SERVER_CASES(Suite, server, kind, widgettest, WidgetBuffers, ReportViewsAndConfigs)
