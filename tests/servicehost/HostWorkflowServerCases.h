#pragma once
// The approval workflow operations through the service host on a real server, with the invoice form under
// a two-level workflow (role A, then role B) and the SMTP sink of tests/support: an approval at level 1 by
// the level-1 user, the record's workflow node after it, the level-2 mail with its signed action link and
// the approval at level 2 by following it; the refusals that change nothing (a forged level, a tampered
// link, a link for another record, a user the record bars); the record's comments and approval bar, the
// workflow save and the release of record locks. Answers are compared whole.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "tests/servicehost/HostFormDeleteServerCases.h"
#include "tests/servicehost/HostFormSaveServerCases.h"
#include "tests/support/ServerCase.h"
#include "tests/transactions/WorkflowActServerCases.h"
#include "transactions/uWorkFlowRuntime.h"

namespace hostworkflowtest {

using hostformdeletetest::Tables;
using hostformsavetest::Data;
using hostformsavetest::Header;
using hostformsavetest::WorkflowHost;

// WK1 with two levels: role A, then role B.
inline std::string TwoLevels() {
    const std::string actions = "<actions approve=\"y\" reject=\"y\" review=\"n\" return=\"y\"/>";
    return "<root maxlevel=\"2\"><Level1 role=\"A\">" + actions + "</Level1><Level2 role=\"B\">" + actions +
           "</Level2></root>";
}

// The invoice under the two-level workflow, with lev1 (role A) and lev2 (role B) able to log in; one
// invoice saved by ann, which starts the workflow.
struct TwoLevelHost : WorkflowHost {
    TwoLevelHost(const testsupport::ServerSettings& s, const std::string& kind, int mailPort)
        : WorkflowHost(s, kind, mailPort, "", TwoLevels()) {
        for (const char* user : {"lev1", "lev2"}) {
            AddUser(user);
            Exec(std::string("update qousers set email = '") + user + "@example.test' where username = '" +
                 user + "'");
        }
        Exec("insert into qouserlevelgroups (username, usergroup) values ('lev1', 'A')");
        Exec("insert into qouserlevelgroups (username, usergroup) values ('lev2', 'B')");
        Call("SaveData", "", Data(Header("10"), {{"pen", "1", "1.00", "1.00"}}));
        rid = One("select sinvid from sinv");
    }
    std::string Record() const { return "transid=\"sinv\" recordid=\"" + rid + "\""; }
    // An approval by the logged-in user at the levels given.
    std::string Approve(const std::string& lno, const std::string& elno, const std::string& more = "",
                        const std::string& body = "") {
        return Call("WorkFlowAction",
                    Record() + " actname=\"approve\" lno=\"" + lno + "\" elno=\"" + elno +
                        "\" comments=\"fine\" " + more,
                    body);
    }
    std::string rid;
};

// The workflow node of a LoadData answer ("" when there is none).
inline std::string WorkflowNode(const std::string& answer) {
    const size_t at = answer.find("{\"wfnode\":");
    if (at == std::string::npos) return std::string();
    const size_t end = answer.find("]}]}", at);
    return answer.substr(at, end == std::string::npos ? std::string::npos : end + 4 - at);
}

inline void TwoLevelApproval(const testsupport::ServerSettings& s, const std::string& kind) {
    TempFolder dir;
    testsupport::SmtpSink sink(dir / "sink", {});
    TwoLevelHost h(s, kind, sink.Port());
    ASSERT_FALSE(h.rid.empty());
    ASSERT_EQ(sink.Mails().size(), 2u);  // the level-1 mails of the new record: apr and lev1

    h.Login("lev1");
    const std::string load = h.Record();
    const std::string node = WorkflowNode(h.Call("LoadData", load));
    EXPECT_NE(node.find("{\"lno\":\"0\"},{\"elno\":\"1\"}"), std::string::npos) << node;

    // A forged level, a level not enabled for the user, a delegate he is not: refused, nothing changed.
    std::string before = Tables(h);
    for (const auto& [lno, elno, more] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"1", "1", ""}, {"0", "2", ""}, {"0", "1", "dlgusr=\"true\""}}) {
        EXPECT_EQ(h.Approve(lno, elno, more), "<error>Workflow action not allowed at this level</error>")
            << lno << elno << more;
    }
    EXPECT_EQ(Tables(h), before);

    // Approved with the values the approver changed: validated first (a failure changes nothing), saved
    // with the action.
    const auto changed = [](const std::string& amount) {
        return "<data transid=\"sinv\">" + Header(amount, "INV/00001") +
               "<item>pen</item><qty>3</qty><price>1.00</price></data>";
    };
    EXPECT_EQ(h.Approve("0", "1", "changed=\"true\"", changed("")),
              "<error>Amount* cannot be left empty.</error>");
    EXPECT_EQ(Tables(h), before);
    EXPECT_EQ(h.Approve("0", "1", "changed=\"true\"", changed("15")), "done");
    EXPECT_FALSE(h.newKey);
    EXPECT_EQ(platform::StrToFloat(h.One("select amount from sinv")), 15);
    EXPECT_EQ(h.One("select concat(item, ' ', qty, ' ', ltotal) from sinvdet"), "pen 3 3.00");
    // The node after the approval: level 1 approved by lev1, level 2 pending with lev2. History times are
    // whole seconds, so the status line names the save or the approval when both fall in one second.
    static const std::regex stamp(R"(\d\d/\d\d/\d{4} \d\d:\d\d(:\d\d)?)");
    static const std::regex status(R"re(\{"status":"[^"]*"\},\{"appstatus":"[^"]*"\})re");
    EXPECT_EQ(
        std::regex_replace(std::regex_replace(WorkflowNode(h.Call("LoadData", load)), stamp, "T"), status,
                           "S"),
        "{\"wfnode\":[{\"btn\":\"\"},S,{\"lno\":\"1\"},{\"elno\":\"0\"},{\"allowedit\":\"false\"},"
        "{\"allowcancel\":\"false\"},{\"readonlyform\":\"true\"},{\"dlgusr\":\"false\"},"
        "{\"maxlevel\":\"2\"}, {\"levels\":[{\"lno\" : \"1\", \"un\" : \"lev1\", \"st\" : \"Approved\", "
        "\"dt\" : \"T\"},{\"lno\" : \"2\", \"un\" : \"lev2\", \"st\" : \"Pending\", \"dt\" : \"T\"}]}]}");

    // The level-2 mail: to lev2, with its signed links.
    const std::vector<std::string> mails = sink.Mails();
    ASSERT_EQ(mails.size(), 3u);
    EXPECT_NE(mails[2].find("X-Envelope-To: lev2@example.test"), std::string::npos)
        << mails[2].substr(0, 400);
    const std::vector<std::string> links = workflowact::Links(mails[2]);
    ASSERT_FALSE(links.empty());
    const std::string link = links[0];  // approve

    // Followed in ann's session for lev2: a tampered link, a link for another record, another recipient
    // and another action are refused and change nothing.
    h.Login("ann");
    std::string text;
    ASSERT_TRUE(DecodeLinkText(link, text));
    const std::string tampered = EncodeLinkText(platform::StringReplace(text, ",lev2,", ",lev1,"));
    const std::string follow = "usrname=\"lev2\" wfmailauth=\"F\" enc=\"";
    before = Tables(h);
    EXPECT_EQ(h.Approve("1", "2", follow + tampered + "\""), "<error>The action link is not valid.</error>");
    const std::string other =
        h.Call("WorkFlowAction", "transid=\"sinv\" recordid=\"" + h.rid +
                                     "1\" actname=\"approve\" lno=\"1\" elno=\"2\" " + follow + link + "\"");
    EXPECT_EQ(other, "<error>The action link was not issued for this action on this record.</error>");
    EXPECT_EQ(h.Approve("1", "2", "usrname=\"lev1\" wfmailauth=\"f\" enc=\"" + link + "\""),
              "<error>The action link was not issued for this action on this record.</error>");
    EXPECT_EQ(h.Call("WorkFlowAction",
                     h.Record() + " actname=\"reject\" lno=\"1\" elno=\"2\" " + follow + link + "\""),
              "<error>The action link was not issued for this action on this record.</error>");
    // Without wfmailauth the session's own user (ann) acts: no level is pending for her.
    EXPECT_EQ(h.Approve("1", "2", "usrname=\"lev2\" enc=\"" + link + "\""),
              "<error>Workflow action not allowed at this level</error>");
    EXPECT_EQ(Tables(h), before);

    EXPECT_EQ(h.Approve("1", "2", follow + link + "\""), "done");
    EXPECT_EQ(h.One("select app_level from sinv"), "2");
    EXPECT_EQ(h.Column("select updusername from sinvworkflow order by app_level, updusername"),
              (std::vector<std::string>{"ann", "lev1", "lev2"}));
    // The same link again: lev2 no longer holds a pending task.
    EXPECT_EQ(h.Approve("1", "2", follow + link + "\"").rfind("<error>The action link is no longer valid", 0),
              0u);
}

// The answer without its session key attribute and with its times as "T".
inline std::string Shown(const std::string& answer) {
    static const std::regex key(R"re( appsessionkey="[^"]*")re");
    static const std::regex stamp(R"(\d\d/\d\d/\d{4} \d\d:\d\d(:\d\d)?)");
    return std::regex_replace(std::regex_replace(answer, key, ""), stamp, "T");
}

inline void WorkflowOperations(const testsupport::ServerSettings& s, const std::string& kind) {
    TempFolder dir;
    testsupport::SmtpSink sink(dir / "sink", {});
    TwoLevelHost h(s, kind, sink.Port());
    ASSERT_FALSE(h.rid.empty());
    const std::string record = h.Record();

    // The record's comments: its history as users see it.
    const std::string comments = h.Call("ViewComments", record);
    EXPECT_NE(comments.find(" appsessionkey=\""), std::string::npos) << comments;  // a new key, in XML
    EXPECT_EQ(Shown(comments),
              "<root><row><LevelNo>0</LevelNo><DateTime>T</DateTime><Username>ann</Username>"
              "<Status>Created</Status><Comments></Comments></row></root>");

    // The approval bar of the level-1 user; none for a record outside the workflow.
    h.Login("lev1");
    // The pending users of a level come in no particular order.
    const std::string bar = Shown(h.Call("GetWFButtons", record));
    const std::string apr = "{\"lno\" : \"1\", \"un\" : \"apr\", \"st\" : \"Pending\", \"dt\" : \"T\"}";
    const std::string lev1 = "{\"lno\" : \"1\", \"un\" : \"lev1\", \"st\" : \"Pending\", \"dt\" : \"T\"}";
    const std::string head =
        "$*$*{\"wfnode\":[{\"btn\":\"a~r~t~\"},{\"status\":\"Created by ann on T. Pending with apr,lev1.\"},"
        "{\"appstatus\":\"Created\"},{\"lno\":\"0\"},{\"elno\":\"1\"},{\"allowedit\":\"false\"},"
        "{\"allowcancel\":\"false\"},{\"readonlyform\":\"false\"},{\"dlgusr\":\"\"},{\"maxlevel\":\"2\"}, "
        "{\"levels\":[";
    EXPECT_TRUE(bar == head + apr + "," + lev1 + "]}]}" || bar == head + lev1 + "," + apr + "]}]}") << bar;
    h.Exec("update sinv set wkid = null");
    // An empty answer: the new session key alone.
    const std::string none = h.Call("GetWFButtons", record);
    std::smatch key;
    ASSERT_TRUE(
        std::regex_match(none, key, std::regex(R"re(\{"appsessionkey":\[\{"value":"([^"]+)"\}\]\})re")))
        << none;
    h.key = key[1].str();
    h.Exec("update sinv set wkid = 'WK1'");

    // The workflow save: the record loaded, the values applied, validated and saved; no new key.
    const std::string lines = "<item>pen</item><qty>2</qty><price>1.00</price>";
    const auto data = [&](const std::string& amount) {
        return "<data transid=\"sinv\">" + Header(amount, "INV/00001") + lines + "</data>";
    };
    EXPECT_EQ(h.Call("StartWFAction", record, data("20")), "done");
    EXPECT_FALSE(h.newKey);
    EXPECT_EQ(platform::StrToFloat(h.One("select amount from sinv")), 20);
    EXPECT_EQ(h.One("select concat(item, ' ', qty, ' ', ltotal) from sinvdet"), "pen 2 2.00");
    std::string before = Tables(h);
    EXPECT_EQ(h.Call("StartWFAction", record, data("")),
              "{\"error\":[{\"msg\":\"Amount* cannot be left empty.\"}]}");
    EXPECT_FALSE(h.newKey);
    EXPECT_EQ(Tables(h), before);

    // A user the stored record bars (letter "n" for amounts above 5) reads neither comments nor bar.
    h.Exec(
        "update qouseraccess set props = '<root><tc><c f=\"amount\" d=\"n\" op=\"gt\" a=\"n\">5</c></tc>"
        "</root>' where rname = 'r1'");
    before = Tables(h);
    EXPECT_EQ(h.Call("ViewComments", record),
              "<error>User does not have access to this structure...</error>");
    EXPECT_EQ(h.Call("GetWFButtons", record),
              "{\"error\":[{\"msg\":\"User does not have access to this structure...\"}]}");
    EXPECT_EQ(Tables(h), before);

    // Record locks (locked on read): without unlockby only the session's own lock goes; with it, a user
    // with letter "e" releases only his own sessions' locks, one with full rights every lock.
    h.bed.db.StoreAppProps(appvarstest::Props("<qop_lockonread value=\"T\"/>", appvarstest::ServedVersion()),
                           1);
    h.Login("ann");
    for (const auto& [user, session] :
         std::vector<std::pair<std::string, std::string>>{{"bob", "other"}, {"ann", h.id}, {"ann", "annold"}})
        h.Exec("insert into qotranscontrol (username, sessionid, transid, recordid) values ('" + user +
               "', '" + session + "', 'sinv', " + h.rid + ")");
    const auto locks = [&] {
        return h.Column(
            "select concat(username, ' ', sessionid) from qotranscontrol order by username, sessionid");
    };
    EXPECT_EQ(h.Call("UnlockTstructsRecord", record), "done");
    EXPECT_FALSE(h.newKey);
    EXPECT_EQ(locks(), (std::vector<std::string>{"ann annold", "bob other"}));
    h.Exec(
        "update qouseraccess set props = '<root><tc><c f=\"amount\" d=\"n\" op=\"gt\" a=\"e\">5</c></tc>"
        "</root>' where rname = 'r1'");
    EXPECT_EQ(h.Call("UnlockTstructsRecord", record + " unlockby=\"ann\""), "done");
    EXPECT_EQ(locks(), (std::vector<std::string>{"bob other"}));
    h.Exec("update qouseraccess set props = '<root/>' where rname = 'r1'");
    EXPECT_EQ(h.Call("UnlockTstructsRecord", record + " unlockby=\"ann\""), "done");
    EXPECT_EQ(locks(), (std::vector<std::string>{}));
    // Nothing to release: "done" as well.
    EXPECT_EQ(h.Call("UnlockTstructsRecord", record + " unlockby=\"ann\""), "done");
}

// The invoice form whose record load prints the PDF format "slip" and sends it for signature.
inline std::string SignedInvoiceForm() {
    std::string form = hostformsavetest::InvoiceForm();
    form.insert(form.rfind("</root>"),
                "<actions><a1 apply=\"On Data Load\" localnum=\"1\"><s op=\"5\" task=\"pdf\"><x>"
                "<pdfformlist>slip</pdfformlist><dsign>t</dsign></x></s></a1></actions>");
    return form;
}

// A record's PDF sent for signature to two signers (lev1, then lev2): the copy in lev1's folder under the
// signature folder, two tracking rows, lev1's mail and SMS; a target that exists already is refused with
// nothing written, and a document sent before is not sent again.
inline void SignatureFlow(const testsupport::ServerSettings& s, const std::string& kind) {
    TempFolder dir;
    testsupport::SmtpSink sink(dir / "sink", {});
    hostformsavetest::InvoiceHost h(s, kind, "", SignedInvoiceForm());
    hostformsavetest::SlipFormat(h);
    h.Exec("update qousers set email = 'ann@example.test' where username = 'ann'");
    h.bed.db.StoreAppProps("<app" + appvarstest::ServedVersion() +
                               "><props><mail><host>127.0.0.1</host><port>" + std::to_string(sink.Port()) +
                               "</port><userid/><password/></mail><appvars/><uservars><u1/><u2/></uservars>"
                               "</props></app>",
                           1);
    h.Exec(
        "insert into qodsignmail (filename, subject, mailcontent, smscontent) values ('slip', 'Please sign', "
        "'The invoice waits for your signature.', 'Invoice to sign')");
    const std::string mailId = h.One("select qopmailid from qodsignmail");
    for (const auto& [ord, user, mobile] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"1", "lev1", "5550001"}, {"2", "lev2", "5550002"}})
        h.Exec(
            "insert into qodsignconfig (stransid, printdocname, docnamefield, username, ordno, qopmailid, "
            "mailid, "
            "mobileno, sendmail, sendsms) values ('sinv', 'Slip', 'docno', '" +
            user + "', " + ord + ", " + mailId + ", '" + user + "@example.test', '" + mobile +
            "', 'Y', 'y')");
    h.Login("ann");
    h.Call("SaveData", "", Data(Header("10"), {{"pen", "1", "1.00", "1.00"}}));
    const std::string rid = h.One("select sinvid from sinv");
    ASSERT_FALSE(rid.empty());
    const size_t savedMails = sink.Mails().size();
    const std::string target = h.bed.Folder() + "/DigiSign/sinv/lev1/INV_00001.pdf";
    const std::string load = "transid=\"sinv\" recordid=\"" + rid + "\"";

    // A file in the way: refused, nothing recorded, mailed or queued, the file left as it was.
    platform::ForceDirectories(platform::ExtractFileDir(target));
    platform::WriteFileBytes(target, "someone else's");
    std::string before = Tables(h);
    const std::string refused = h.Call("LoadData", load);
    EXPECT_NE(
        refused.find("Error in Digital signature : Document could not be copied for signature: the file "),
        std::string::npos)
        << refused;
    EXPECT_EQ(Tables(h), before);
    EXPECT_EQ(sink.Mails().size(), savedMails);
    EXPECT_EQ(platform::ReadFileBytes(target), "someone else's");

    // Sent: the printed PDF in lev1's folder, the tracking rows, lev1's mail and the SMS row.
    platform::DeleteFile(target);
    const std::string sent = h.Call("LoadData", load);
    EXPECT_EQ(sent.find("Digital signature"), std::string::npos) << sent;
    ASSERT_TRUE(platform::FileExists(target));
    EXPECT_NE(hosttest::Shell("pdftotext -layout '" + target + "' -").first.find("INV/00001"),
              std::string::npos);
    EXPECT_EQ(
        h.Column("select concat(username, ' ', ordno, ' ', status, ' ', documentname, ' ', mailstatus, ' ', "
                 "smsstatus) from qodsigntrans order by ordno"),
        (std::vector<std::string>{"lev1 1 1 INV_00001.pdf 1 0", "lev2 2 0 INV_00001.pdf 0 0"}));
    const std::vector<std::string> mails = sink.Mails();
    ASSERT_EQ(mails.size(), savedMails + 1);
    EXPECT_NE(mails.back().find("X-Envelope-To: lev1@example.test"), std::string::npos) << mails.back();
    EXPECT_NE(mails.back().find("Subject: Please sign"), std::string::npos);
    EXPECT_EQ(h.Column("select concat(mobileno, ' ', msg, ' ', status) from qosms"),
              std::vector<std::string>{"5550001 Invoice to sign 0"});

    // Loaded again: the document was sent before; nothing is written or sent.
    before = Tables(h);
    h.Call("LoadData", load);
    EXPECT_EQ(Tables(h), before);
    EXPECT_EQ(sink.Mails().size(), savedMails + 1);
}

}  // namespace hostworkflowtest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_HOST_WORKFLOW_SERVER_CASES(Suite, server, kind)                                       \
    QO_SERVER_CASES(Suite, server, kind, hostworkflowtest, TwoLevelApproval, WorkflowOperations, \
                    SignatureFlow)
