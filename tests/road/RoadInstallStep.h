#pragma once
// The road's installs through the built console: the sample repository's first release (the customer and
// invoice forms, a menu page, an iview of the invoice lines, the invoice's PDF print format and report
// template, the release's scripts) and
// the sample plugin onto the schema the updater made; then, with the service host running, the second
// release, which adds a field to the invoice header and widens the grid's item: the tables follow, the rows
// stay, and a form load through the running host serves the new field. Checked by SQL on the schema, by
// listing the folders and by parsing the host's answers.
//
// Members of D used: d.Console(input), d.One(sql), d.Rows(sql), d.admin(), d.kind, d.schema, d.repo,
// d.work, d.project, d.address, d.user, d.password, d.AddUser(name).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Hash.h"
#include "platform/Json.h"
#include "services/uKMVTStruct.h"
#include "tests/servicehost/HostFormSaveServerCases.h"
#include "tests/servicehost/HostServerCases.h"
#include "tests/support/WorkingFolder.h"

namespace road {

// A session of the service host: its id and current key.
struct HostSession {
    std::string id, key;
};

// Logs `user` in through the host's Login service.
template <class D>
HostSession LogIn(D& d, const std::string& user) {
    const std::string answer =
        hostservertest::Call(d.address, "Login", "Login",
                             "<root qopapp=\"" + d.project + "\" sessionid=\"new\" username=\"" + user +
                                 "\" password=\"" + platform::MD5Hex(d.password) + "\"/>");
    std::smatch m;
    static const std::regex shape(R"re(\{"sessionid":"([0-9a-f]{32})","appsessionkey":"(.+)"\})re");
    if (!std::regex_match(answer, m, shape)) {
        ADD_FAILURE() << "login of " << user << ": " << answer;
        return {};
    }
    return {m[1].str(), m[2].str()};
}

// An operation of the form service in session `s` with the root attributes and body given (its other
// parameters empty); the answer without its session key, which replaces the session's key, and without its
// timing trailer.
template <class D>
std::string FormCall(D& d, HostSession& s, const std::string& user, const std::string& op,
                     const std::string& attrs, const std::string& body = "") {
    const std::string request = "<root sessionid=\"" + s.id + "\" qopapp=\"" + d.project + "\" username=\"" +
                                user + "\" appsessionkey=\"" + s.key + "\" " + attrs + ">" + body + "</root>";
    for (const TKMVTStructOperation& o : KMVTStructOperations()) {
        if (o.name != op) continue;
        platform::TSoapArguments args;
        for (size_t i = 0; i < o.params.size(); ++i)
            args.push_back({o.params[i], i == 0 ? request : std::string()});
        return hostformsavetest::Clean(hostservertest::Call(d.address, "KMVTStruct", op, args), &s.key);
    }
    ADD_FAILURE() << "no operation " << op;
    return {};
}

// The field names a form load's answer carries ({"n":"NAME",...}), in order.
inline std::vector<std::string> LoadedFields(const std::string& answer) {
    std::vector<std::string> names;
    static const std::regex field("\\{\"n\":\"([A-Za-z0-9_]+)\"");
    for (auto it = std::sregex_iterator(answer.begin(), answer.end(), field); it != std::sregex_iterator();
         ++it)
        names.push_back((*it)[1].str());
    return names;
}

inline bool Has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The console installs the first release and the sample plugin; the road's user is added.
template <class D>
void InstallStep(D& d) {
    const auto [status, out] = d.Console("install 12.0 Release1\nquit\n");
    EXPECT_EQ(status, 0) << out;
    ASSERT_NE(out.find("  -Version 12.0/Release1 installation completed without errors.\n"),
              std::string::npos)
        << out;
    // The forms: stored definitions, their tables, design rows, the menu page; the release's rows.
    EXPECT_EQ(d.Rows("select name from tstructs order by name"), (std::vector<std::string>{"cust", "sinv"}));
    EXPECT_EQ(d.Rows("select tstruct, count(*) from qopdc group by tstruct order by tstruct"),
              (std::vector<std::string>{"cust|1", "sinv|2"}));
    EXPECT_EQ(d.One("select count(*) from qopflds where tstruct = 'sinv'"), "12");
    EXPECT_EQ(d.Rows("select name, caption from qopages where name = 'sales'"),
              (std::vector<std::string>{"sales|Sales"}));
    EXPECT_EQ(d.One("select custname from customer where customerid = 55"), "Acme");
    EXPECT_EQ(d.One("select count(*) from customer"), "8");
    EXPECT_EQ(
        d.Rows(
            "select prefix, fieldname, cast(noofdigits as integer) from sequence where transtype = 'sinv'"),
        (std::vector<std::string>{"INV/|docno|5"}));
    EXPECT_EQ(d.Rows("select name from iviews where name <> 'inbox'"),
              (std::vector<std::string>{"sinvlines"}));
    EXPECT_EQ(d.One("select count(*) from qopages where name = 'PageIvsinvlines'"), "1");
    EXPECT_EQ(d.One("select transid from pdfprops where name = 'roadslip'"), "sinv");
    EXPECT_EQ(
        d.One("select count(*) from zantroreports where caption = 'RoadInvoice' and design is not null"),
        "1");
    EXPECT_EQ(d.One("select output from qofastlink where caption = 'RoadInvoice' and transid = 'sinv'"),
              "pdf");
    EXPECT_EQ(d.One("select count(*) from sinv"), "0");
    EXPECT_EQ(d.One("select count(sinvdetid) from sinvdet"), "0");
    const auto settings = platform::ParseJSON(platform::ReadFileBytes(d.work + "/appsetting.config"));
    EXPECT_EQ(settings["appsettings"][d.project]["currentpatchname"].template get<std::string>(), "Release1");

    // The sample plugin: its files in the application's web and service folders, its definitions, and its
    // data table made by its structures with the rows they carry.
    const auto [pstatus, pout] = d.Console("install \"SamplePlugin\"\n" + std::string(20, '\n') + "quit\n");
    EXPECT_EQ(pstatus, 0) << pout;
    ASSERT_NE(pout.find("  -SamplePlugin installation completed without errors.\n"), std::string::npos)
        << pout;
    const std::filesystem::path app = testsupport::ApplicationRoot(d.work, d.project);
    EXPECT_TRUE(
        std::filesystem::exists(app / "web" / "QoPlugins" / "SamplePlugin" / "Webfiles" / "orders.html"));
    EXPECT_TRUE(std::filesystem::exists(app / "vykservices" / "OrderClient" / "client.config"));
    EXPECT_EQ(d.Rows("select name from tstructs order by name"),
              (std::vector<std::string>{"cust", "ordr", "ordst", "sinv"}));
    EXPECT_EQ(d.Rows("select name from iviews where name <> 'inbox' order by name"),
              (std::vector<std::string>{"orderlist", "sinvlines"}));
    EXPECT_EQ(d.Rows("select plg_orderstatusid, statusname, sortorder from plg_orderstatus order by 1"),
              (std::vector<std::string>{"1|Open|10", "2|Shipped|20", "3|Cancelled & refunded|30"}));

    d.AddUser(d.user);
}

// The invoice `id` loaded through the host in session `s`: the answer without key and trailer.
template <class D>
std::string LoadInvoice(D& d, HostSession& s, const std::string& id) {
    return FormCall(d, s, d.user, "LoadData", "transid=\"sinv\" recordid=\"" + id + "\"");
}

// With the host running: an invoice stored before, the second release installed, the tables changed with
// the rows kept, and the next load of the invoice through the same host serving the new field. The invoice
// is removed again at the end.
template <class D>
void UpgradeStep(D& d) {
    ASSERT_FALSE(d.address.empty()) << "the service host is not running";
    // An invoice stored under the first release, with an item of the full old width.
    const std::string item20(20, 'w');
    d.admin().ExecuteDirect(
        "insert into sinv (sinvid, docno, amount, customer) values (7001, 'R-1', 12.50, 55)");
    d.admin().ExecuteDirect(
        "insert into sinvdet (sinvdetid, sinvid, sinvdetrow, item, qty, price) values (7002, 7001, 1, '" +
        item20 + "', 2, 6.25)");
    const std::vector<std::string> rows = {"7001|R-1|1250|55", "7002|7001|" + item20 + "|2|6.25"};
    const auto stored = [&] {
        std::vector<std::string> out =
            d.Rows("select sinvid, docno, cast(amount * 100 as integer), customer from sinv");
        for (const std::string& r : d.Rows("select sinvdetid, sinvid, item, qty, price from sinvdet"))
            out.push_back(r);
        return out;
    };
    ASSERT_EQ(stored(), rows);

    HostSession s = LogIn(d, d.user);
    ASSERT_FALSE(s.id.empty());
    const std::string before = LoadInvoice(d, s, "7001");
    const std::vector<std::string> fieldsBefore = LoadedFields(before);
    EXPECT_TRUE(Has(fieldsBefore, "docno")) << before;
    EXPECT_TRUE(Has(fieldsBefore, "item")) << before;
    EXPECT_FALSE(Has(fieldsBefore, "region")) << before;

    const auto [status, out] = d.Console("install 12.0 Release2\nquit\n");
    EXPECT_EQ(status, 0) << out;
    ASSERT_NE(out.find("  -Version 12.0/Release2 installation completed without errors.\n"),
              std::string::npos)
        << out;
    const std::string columns =
        "select column_name, character_maximum_length from information_schema.columns where table_schema = "
        "'" +
        d.schema + "' and ";
    EXPECT_EQ(d.Rows(columns + "table_name = 'sinv' and column_name = 'region'"),
              (std::vector<std::string>{"region|30"}));
    EXPECT_EQ(d.Rows(columns + "table_name = 'sinvdet' and column_name = 'item'"),
              (std::vector<std::string>{"item|40"}));
    EXPECT_EQ(stored(), rows);
    EXPECT_EQ(d.One("select count(*) from sinv where region is null"), "1");
    // The widened column takes the new width.
    const std::string item40(40, 'x');
    d.admin().ExecuteDirect("update sinvdet set item = '" + item40 + "' where sinvdetid = 7002");
    EXPECT_EQ(d.One("select item from sinvdet where sinvdetid = 7002"), item40);
    d.admin().ExecuteDirect("update sinv set region = 'North' where sinvid = 7001");

    // The running host serves the new definition.
    const std::string after = LoadInvoice(d, s, "7001");
    EXPECT_NE(after.find("{\"n\":\"region\",\"v\":\"North\""), std::string::npos) << after;
    EXPECT_NE(after.find("\"v\":\"" + item40 + "\""), std::string::npos) << after;
    // The later steps start from an empty invoice table.
    d.admin().ExecuteDirect("delete from sinvdet where sinvid = 7001");
    d.admin().ExecuteDirect("delete from sinv where sinvid = 7001");
}

}  // namespace road
