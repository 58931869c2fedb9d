#pragma once
// The iview service through the service host on a real server, over invoices saved through the host's
// form service: the road's iview step (HTML in headless Chromium and JSON against the server's sums);
// pages of a report asked for in order continue its subtotals and only the last carries the grand total;
// calls at once answer as one alone; and the refusals (no session, a wrong key, no grant, an unknown
// iview, bad paging or output, a parameter value that is no number) answer the error result and show no
// row; an HTML run leaves no file in the host's temporary folder, also when it fails.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/Hash.h"
#include "platform/Json.h"
#include "tests/road/RoadIviewStep.h"
#include "tests/servicehost/HostFormSaveServerCases.h"
#include "tests/support/ServerCase.h"

namespace hostiviewtest {

using hostformsavetest::Data;
using hostformsavetest::Header;

// The members the road's iview step uses, over a host bed with ann logged in and three saved invoices
// (amounts 100, 250 and 40; five lines).
struct IviewDeployment {
    IviewDeployment(const testsupport::ServerSettings& s, const std::string& kind,
                    const std::vector<std::string>& env = {}, const std::string& config = "")
        : h(s, kind, config, hostformsavetest::InvoiceForm(), env) {
        address = h.address;
        for (const auto& [amount, rows] :
             std::vector<std::pair<std::string, std::vector<hostformsavetest::Line>>>{
                 {"100", {{"pen", "2", "1.50", "3.00"}, {"ink", "3", "2.00", "6.00"}}},
                 {"250", {{"pad", "4", "12.25", "49.00"}, {"box", "1", "200.00", "200.00"}}},
                 {"40", {{"cap", "5", "8.00", "40.00"}}}}) {
            const std::string saved = h.Call("SaveData", "", Data(Header(amount), rows));
            EXPECT_NE(saved.find("\"save\": \"success\""), std::string::npos) << saved;
        }
    }
    db::IDbConnection& admin() { return h.bed.db.admin(); }
    hostformsavetest::InvoiceHost h;
    std::string address, project = "app1", user = "ann", password = "secret";
};

inline void RoadStepOnTheHost(const testsupport::ServerSettings& s, const std::string& kind) {
    IviewDeployment d(s, kind);
    roadiview::IviewThroughTheHost(d, "host_iview_" + kind);
}

// A RunIview request of ann's session; `attrs` and `body` complete it.
inline std::string Request(const IviewDeployment& d, const std::string& attrs,
                           const std::string& body =
                               "<params><p param=\"minamount\" value=\"0\" "
                               "datatype=\"n\"/></params>") {
    return "<root qopapp=\"app1\" sessionid=\"" + d.h.id + "\" username=\"" + d.h.user +
           "\" appsessionkey=\"" + d.h.key + "\" " + attrs + ">" + body + "</root>";
}

inline std::string Run(const IviewDeployment& d, const std::string& xml) {
    return roadiview::Call(d.address, "Iview", "RunIview", xml);
}

// The definition stored and granted as the road's step stores it.
inline void StoreIview(db::IDbConnection& c) {
    c.Execute(
        "insert into iviews (name, caption, props, blobno) values ('sinvlines', 'Invoice lines', :p, 1)",
        {db::Param::Text(
            "p", platform::ReadFileBytes(testsupport::SourcePath("tests/fixtures/road/sinvlines.xml")))});
    c.ExecuteDirect(
        "insert into qouseraccess (rname, sname, stype, props, blobno) values ('r1', 'sinvlines', 'i', "
        "'<root/>', 1)");
    testsupport::MoveDefinitionStamp(c);
}

inline void StoreIview(IviewDeployment& d) {
    StoreIview(d.admin());
}

// The rows of one JSON page as kind|docno|item|qty|linetotal.
inline std::vector<std::string> PageRows(const std::string& json) {
    std::vector<std::string> out;
    const auto doc = platform::TryParseJSON(json);
    if (!doc || !doc->contains("data")) {
        ADD_FAILURE() << json;
        return out;
    }
    for (const auto& r : (*doc)["data"]["row"]) {
        const auto text = [&](const char* n) {
            return r.contains(n) ? roadiview::Words(r[n].get<std::string>()) : std::string();
        };
        out.push_back(text("qorowtype") + "|" + text("docno") + "|" + text("item") + "|" + text("qty") + "|" +
                      text("linetotal"));
    }
    return out;
}

// The unpaged run, then pages of two rows asked for in order (on whichever host serves each): together the
// pages hold the rows of the unpaged run, subtotals of invoices that cross a page included, and the grand
// total on the last page only. Answers the unpaged run's rows.
inline std::vector<std::string> ExpectPagesAddUp(const IviewDeployment& d) {
    const std::vector<std::string> whole =
        PageRows(Run(d, Request(d, "iview=\"sinvlines\" output=\"json\"")));
    EXPECT_TRUE(!whole.empty() && whole.back().rfind("gtot|", 0) == 0);
    std::vector<std::string> paged;
    for (int page = 1; page <= 3; ++page) {
        std::vector<std::string> rows =
            PageRows(Run(d, Request(d, "iview=\"sinvlines\" output=\"json\" pagesize=\"2\" pageno=\"" +
                                           std::to_string(page) + "\"")));
        if (rows.empty()) {
            ADD_FAILURE() << "page " << page;
            continue;
        }
        EXPECT_EQ(rows.back().rfind("gtot|", 0) == 0, page == 3) << "page " << page << ": " << rows.back();
        // Before the last page, the footers after the page's last row show the open groups so far.
        if (page < 3)
            while (!rows.empty() && rows.back().rfind("stot|", 0) == 0) rows.pop_back();
        paged.insert(paged.end(), rows.begin(), rows.end());
    }
    // A page's rows in the order of the whole run: the lines, their subtotals and the grand total.
    const auto kept = [](const std::vector<std::string>& rows) {
        std::vector<std::string> out;
        for (const std::string& r : rows)
            if (r.rfind("subhead|", 0) != 0) out.push_back(r);
        return out;
    };
    EXPECT_EQ(kept(paged), kept(whole));
    return whole;
}

// Pages add up to the unpaged run, their state kept in a folder of mode 0700. Calls at once answer as one
// alone; the call typed with curl answers the report.
inline void PagesContinueTheirTotals(const testsupport::ServerSettings& s, const std::string& kind) {
    IviewDeployment d(s, kind);
    StoreIview(d);
    const std::vector<std::string> whole = ExpectPagesAddUp(d);
    ASSERT_FALSE(whole.empty());
    // The pages' state lies in a folder of the session's own, as private as the session folder.
    struct stat st {};
    const std::string pages = d.h.bed.Folder() + "/Zantro/" + d.h.id + "/" + d.h.id;
    ASSERT_EQ(::stat(pages.c_str(), &st), 0) << pages;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << pages;

    // Calls at once, JSON and HTML in turn: each JSON answer is the one above, each report ends with the
    // grand total of the five lines.
    std::vector<std::string> answers(6);
    std::vector<std::thread> threads;
    const std::string json = Request(d, "iview=\"sinvlines\" output=\"json\"");
    const std::string html = Request(d, "iview=\"sinvlines\" output=\"html\"");
    for (size_t i = 0; i < answers.size(); ++i)
        threads.emplace_back([&, i] { answers[i] = Run(d, i % 2 ? html : json); });
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < answers.size(); i += 2) EXPECT_EQ(PageRows(answers[i]), whole);
    for (size_t i = 1; i < answers.size(); i += 2) {
        const std::string& a = answers[i];
        const size_t grand = a.find("<b>Grand Total</b>");
        ASSERT_NE(grand, std::string::npos) << a.substr(0, 200);
        EXPECT_NE(a.find("<b>298.00</b>", grand), std::string::npos);
        EXPECT_NE(a.find("</html>"), std::string::npos);
    }

    // The call as a person types it: the envelope posted with curl, the report escaped in its return.
    const std::string envelope =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
        "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><RunIview><xml>" +
        platform::StringReplace(platform::StringReplace(html, "<", "&lt;", platform::rfReplaceAll), ">",
                                "&gt;", platform::rfReplaceAll) +
        "</xml></RunIview></soap:Body></soap:Envelope>";
    platform::WriteFileBytes("host_iview_envelope.xml", envelope);
    const auto [typed, status] = hosttest::Shell(
        "curl -s -H 'Content-Type: text/xml; charset=utf-8' -H 'SOAPAction: \"\"' --data "
        "@host_iview_envelope.xml "
        "http://" +
        d.address + "/soap/Iview");
    EXPECT_EQ(status, 0);
    EXPECT_NE(typed.find("RunIviewResponse"), std::string::npos) << typed.substr(0, 300);
    EXPECT_NE(typed.find("&lt;b&gt;Grand Total&lt;/b&gt;"), std::string::npos) << typed.substr(0, 300);
}

inline void RefusalsShowNoRow(const testsupport::ServerSettings& s, const std::string& kind) {
    IviewDeployment d(s, kind);
    StoreIview(d);
    // dora's role opens every iview.
    d.h.Exec("insert into qousers (username, password, actflag, pwdauth, isfirsttime) values ('dora', '" +
             platform::MD5Hex("secret") + "', 'T', 'T', 'F')");
    d.h.Exec("insert into qouserlevelgroups (username, usergroup) values ('dora', 'ALLV')");
    d.h.Exec("insert into qousergroups (groupname, userroles) values ('ALLV', 'default')");
    d.h.Exec(
        "insert into iviews (name, caption, props, blobno) select 'hidden', caption, props, blobno from "
        "iviews where name = 'sinvlines'");
    // A digit of the key's time and check digits changed (its last four digits only give their length).
    std::string wrongKey = d.h.key;
    char& digit = wrongKey[wrongKey.size() - 5];
    digit = digit == '1' ? '2' : '1';
    const std::string invoices = d.h.One("select count(*) from sinv");
    const std::string error = "{\"error\":[{\"msg\":\"";
    const std::string noSession = "Session Authentication failed...";
    struct Case {
        const char* what;
        std::string request;
        std::string message;
    };
    const std::vector<Case> cases{
        {"no session id", "<root qopapp=\"app1\" username=\"ann\" iview=\"sinvlines\"/>",
         "Sessionid not specified in RunIview"},
        {"no iview", Request(d, "", ""), "iview tag not specified in call to webservice RunIview"},
        {"blank iview", Request(d, "iview=\" \"", ""),
         "iview tag not specified in call to webservice RunIview"},
        {"unknown session",
         "<root qopapp=\"app1\" sessionid=\"0123456789abcdef0123456789abcdef\" username=\"ann\" "
         "appsessionkey=\"" +
             d.h.key + "\" iview=\"sinvlines\"/>",
         noSession},
        {"wrong key",
         "<root qopapp=\"app1\" sessionid=\"" + d.h.id + "\" username=\"ann\" appsessionkey=\"" + wrongKey +
             "\" iview=\"sinvlines\"/>",
         noSession},
        {"no grant", Request(d, "iview=\"hidden\""), "User does not have access to iview hidden"},
        {"unknown iview, no grant", Request(d, "iview=\"nosuch\""),
         "User does not have access to iview nosuch"},
        {"other output", Request(d, "iview=\"sinvlines\" output=\"xml\""), "Output xml is not html or json"},
        {"page size below 0", Request(d, "iview=\"sinvlines\" pagesize=\"-1\""),
         "The pagesize -1 is not a whole number from 0 to 1000000"},
        {"page 0", Request(d, "iview=\"sinvlines\" pageno=\"0\""),
         "The pageno 0 is not a whole number from 1 to 1000000"},
        {"page size no number", Request(d, "iview=\"sinvlines\" pagesize=\"2x\""),
         "The pagesize 2x is not a whole number from 0 to 1000000"},
    };
    for (const Case& c : cases) {
        const std::string answer = Run(d, c.request);
        EXPECT_EQ(answer, error + c.message + "\"}]}") << c.what;
    }
    // A parameter value is bound as a number, never part of the statement.
    const std::vector<std::string> pasted =
        PageRows(Run(d, Request(d, "iview=\"sinvlines\" output=\"json\"",
                                "<params><p param=\"minamount\" value=\"0; delete from sinv\" "
                                "datatype=\"n\"/></params>")));
    EXPECT_FALSE(pasted.empty());
    EXPECT_EQ(d.h.One("select count(*) from sinv"), invoices);

    // dora may open any iview: an unknown one is not found; the hidden one runs.
    d.h.Login("dora");
    EXPECT_EQ(Run(d, Request(d, "iview=\"nosuch\"")), error + "Iview nosuch not found\"}]}");
    const std::vector<std::string> rows = PageRows(Run(d, Request(d, "iview=\"hidden\" output=\"json\"")));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().rfind("gtot|", 0), 0u);
}

// An HTML run writes its report to a file of the host's temporary folder: the file goes once the report
// is answered, and also when the run fails (an iview whose statement names no table).
inline void HtmlRunsLeaveNoTemporaryFiles(const testsupport::ServerSettings& s, const std::string& kind) {
    TempFolder temporary;
    IviewDeployment d(s, kind, {"TMPDIR=" + temporary.path().string()});
    StoreIview(d);
    d.h.Exec("insert into iviews (name, caption, props, blobno) values ('broken', 'Broken', '" +
             platform::StringReplace(d.h.One("select props from iviews where name = 'sinvlines'"),
                                     "sinvdet d", "nosuchtable d", platform::rfReplaceAll) +
             "', 1)");
    d.h.Exec(
        "insert into qouseraccess (rname, sname, stype, props, blobno) values ('r1', 'broken', 'i', "
        "'<root/>', 1)");
    const std::string report = Run(d, Request(d, "iview=\"sinvlines\" output=\"html\""));
    EXPECT_NE(report.find("<b>Grand Total</b>"), std::string::npos) << report.substr(0, 300);
    EXPECT_EQ(hosttest::Listing(temporary.path().string()), std::vector<std::string>{});
    const std::string failed = Run(d, Request(d, "iview=\"broken\" output=\"html\""));
    EXPECT_EQ(failed.rfind("{\"error\":[{\"msg\":\"", 0), 0u) << failed.substr(0, 300);
    EXPECT_EQ(hosttest::Listing(temporary.path().string()), std::vector<std::string>{});
}

}  // namespace hostiviewtest

#define QO_HOST_IVIEW_CASES(Suite, key, kind)                                                     \
    QO_SERVER_CASES(Suite, key, kind, hostiviewtest, RoadStepOnTheHost, PagesContinueTheirTotals, \
                    RefusalsShowNoRow, HtmlRunsLeaveNoTemporaryFiles)
