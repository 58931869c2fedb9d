#pragma once
// The HTML code table of the iview query engine on every real server: made when missing, one job row per
// call, the whole document in htmlcode, an existing table used as it is, and the refusals.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/Streams.h"
#include "tests/iviews/IviewRunServerCases.h"
#include "tests/support/ServerCase.h"

namespace ivhtmlrun {

using namespace platform;

inline std::string Refusal(TSorvoQuery& q) {
    try {
        q.SaveHtmlCodeInTable();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no exception";
}

inline void HtmlCodeTableKeepsTheWholeDocument(const testsupport::ServerSettings& s,
                                               const std::string& kind) {
    ivrun::Conn c(s, kind, [](db::IDbConnection&) {});
    auto q = std::make_unique<TSorvoQuery>(c.provider.get());
    q->xml = TXMLDocument::FromXML(ivq::IviewXml("salesreport", "", ""));
    q->Open("salesreport", "");
    q->HtmlTableName = "qohtml";
    q->HtmlJobId = "12";
    std::string doc = "<html><body>";
    for (int i = 0; i < 1500; ++i) doc += "<p>line " + std::to_string(i) + " &amp; more</p>";
    doc += "</body></html>";
    q->HTML.SetText(doc);
    q->SaveHtmlCodeInTable();
    q->SaveHtmlCodeInTable();
    auto rows = c.Rows("select jobid, iviewname from qohtml");
    ASSERT_EQ(rows.size(), 2u);  // one row per call
    EXPECT_EQ(rows[0][1], "salesrep");
    q->HtmlJobId = "15";
    q->SaveHtmlCodeInTable();
    TStringStream back;
    c.session->dbm->ReadMemo("htmlcode", "qohtml", "JobId = 15", back);
    const std::string stored = back.DataString(), want = q->HTML.Text();
    EXPECT_EQ(stored.size(), want.size());
    EXPECT_TRUE(stored == want) << stored.substr(0, 40) << "..." << stored.substr(stored.size() - 40);

    // An empty document inserts the job row only.
    q->HTML.Clear();
    q->HtmlJobId = "13";
    q->SaveHtmlCodeInTable();
    rows = c.Rows("select htmlcode from qohtml where jobid = 13");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "");

    // An existing table is used as it is.
    c.db.admin().ExecuteDirect(
        "create table qohtml2 (jobid integer, iviewname varchar(30), htmlcode text, blobno integer, extra "
        "integer)");
    q->HtmlTableName = "qohtml2";
    q->HTML.SetText("<html/>");
    q->SaveHtmlCodeInTable();
    EXPECT_EQ(c.Rows("select jobid, iviewname from qohtml2").size(), 1u);

    q->HtmlJobId = "12a";
    EXPECT_EQ(Refusal(*q).rfind("Error in SaveHtmlCodeInTable : ", 0), 0u);
    EXPECT_EQ(c.Rows("select jobid from qohtml2").size(), 1u);
    q->HtmlJobId = "14";
    q->HtmlTableName = "t;drop";
    EXPECT_EQ(Refusal(*q).rfind("Error in SaveHtmlCodeInTable : ", 0), 0u);
}

}  // namespace ivhtmlrun

#define QO_IVIEW_HTMLTABLE_CASES(Suite, key, kind) \
    QO_SERVER_CASES(Suite, key, kind, ivhtmlrun, HtmlCodeTableKeepsTheWholeDocument)
