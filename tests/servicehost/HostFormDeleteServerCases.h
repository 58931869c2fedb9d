#pragma once
// The delete and cancel operation through the service host on a real server, with the numbered invoice
// form: a record and its rows deleted with its history, a cancel that marks the record once, and the
// refusals that change nothing (an access letter the stored record's amount gives, a record the form's
// workflow holds, no session). Answers are compared whole after the session key and the timing trailer.
#include "tests/servicehost/HostFormSaveServerCases.h"
#include "tests/support/ServerCase.h"

namespace hostformdeletetest {

using hostformsavetest::Clean;
using hostformsavetest::Data;
using hostformsavetest::Header;
using hostformsavetest::InvoiceHost;

// Every table's rows but the logs a call writes (service log, connection log, the error log of a failure)
// and the definition stamp, which the case's own changes of rights move (InvoiceHost::Exec).
inline std::string Tables(InvoiceHost& h) {
    std::string text = hostservertest::TablesText(h.bed, h.kind);
    for (const char* log : {"[qoerrorlog]\n", "[connectinfo]\n", "[qodefstamp]\n"}) {
        const size_t from = text.find(log);
        if (from != std::string::npos) text.erase(from, text.find("\n[", from + 1) + 1 - from);
    }
    return text;
}

inline std::string SaveOne(InvoiceHost& h, const std::string& amount, const std::string& docno) {
    h.Call("SaveData", "",
           Data(Header(amount), {{"pen", "1", "1.00", "1.00"}, {"ink", "2", "2.00", "4.00"}}));
    return h.One("select sinvid from sinv where docno = '" + docno + "'");
}

inline std::string Remove(InvoiceHost& h, const std::string& rid, const std::string& attrs,
                          const std::string& body = "", bool* trailer = nullptr) {
    return h.Call("DeleteData", "transid=\"sinv\" recordid=\"" + rid + "\" " + attrs, body, trailer);
}

inline void DeleteAndCancel(const testsupport::ServerSettings& s, const std::string& kind) {
    InvoiceHost h(s, kind);
    const std::string first = SaveOne(h, "10", "INV/00001");
    const std::string second = SaveOne(h, "10", "INV/00002");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());

    // A control on the stored amount gives letter "e": refused, nothing changed.
    h.Exec(
        "update qouseraccess set props = '<root><tc><c f=\"amount\" d=\"n\" op=\"gt\" a=\"e\">50</c></tc>"
        "</root>' where rname = 'r1'");
    h.Exec("update sinv set amount = 80 where sinvid = " + first);
    std::string before = Tables(h);
    bool trailer = false;
    EXPECT_EQ(Remove(h, first, "action=\"delete\"", "", &trailer),
              "{\"message\":[{\"msg\":\"Access denied for deleting this transaction\"}]}");
    EXPECT_TRUE(trailer);
    EXPECT_EQ(Remove(h, first, "action=\"cancel\""),
              "{\"message\":[{\"msg\":\"Access denied for deleting this transaction\"}]}");
    EXPECT_EQ(Tables(h), before);

    // Without a session: the session check's error, nothing changed.
    const std::string refused = Clean(
        h.Raw("DeleteData", "<root qopapp=\"app1\" sessionid=\"nosuchsession\" transid=\"sinv\" recordid=\"" +
                                second + "\" action=\"delete\"/>"));
    EXPECT_EQ(refused, "{\"error\":[{\"msg\":\"Session Authentication failed...\"}]}");
    EXPECT_EQ(Tables(h), before);

    // Record id 0: done. The request's "allowcancel" has no effect on a form without a workflow.
    EXPECT_EQ(Remove(h, "0", "action=\"delete\""), "done");
    const std::string history = h.One("select count(*) from sinvhistory");
    EXPECT_EQ(Remove(h, second, "action=\"delete\" allowcancel=\"FALSE\""),
              "{\"message\":[{\"msg\":\"Data deleted successfully\"}]}");
    EXPECT_EQ(h.One("select count(*) from sinv where sinvid = " + second), "0");
    EXPECT_EQ(h.One("select count(*) from sinvdet where sinvid = " + second), "0");
    EXPECT_EQ(h.One("select count(*) from sinvdet where sinvid = " + first), "2");
    EXPECT_GT(std::stoi(h.One("select count(*) from sinvhistory")), std::stoi(history));

    // Cancelled with its remarks, once: a second cancel leaves it as it is.
    h.Exec("update sinv set amount = 10 where sinvid = " + first);
    EXPECT_EQ(Remove(h, first, "action=\"cancel\"", "<comments>duplicate</comments>"),
              "{\"message\":[{\"msg\":\"Data canceled successfully\"}]}");
    EXPECT_EQ(h.One("select concat(cancel, ' ', cancelremarks) from sinv where sinvid = " + first),
              "T duplicate");
    before = Tables(h);
    // The record loads as cancelled: the answer tells the client so, with the remarks.
    EXPECT_EQ(Remove(h, first, "action=\"cancel\""),
              "{\"command\":[{\"cmd\":\"canceled\",\"cmdval\":\"yes\",\"reason\":\"duplicate\"}]}*$*"
              "{\"message\":[{\"msg\":\"Data canceled successfully\"}]}");
    EXPECT_EQ(Tables(h), before);
    EXPECT_EQ(h.One("select count(*) from sinvdet where sinvid = " + first), "2");

    // A failure in the delete's last statement (its history) takes the whole delete back.
    const std::string third = SaveOne(h, "10", "INV/00003");
    h.Exec("alter table sinvhistory drop column cancelremarks");
    before = Tables(h);
    const std::string failed = Remove(h, third, "action=\"delete\"");
    EXPECT_EQ(failed.rfind("{\"error\":[{\"msg\":\"", 0), 0u) << failed;
    EXPECT_EQ(Tables(h), before);
    EXPECT_EQ(h.One("select count(*) from sinvdet where sinvid = " + third), "2");
    EXPECT_NE(h.One("select count(*) from qoerrorlog where sname = 'sinv'"), "0");
}

// A record the form's workflow holds is neither deleted nor cancelled while the workflow does not allow it,
// whether or not the request says so; the workflow's permission lets the delete through.
inline void WorkflowGate(const testsupport::ServerSettings& s, const std::string& kind) {
    hostformsavetest::WorkflowHost h(s, kind, 9, "");
    const std::string rid = SaveOne(h, "10", "INV/00001");
    ASSERT_FALSE(rid.empty());
    // A first load of the record under the workflow completes the workflow's own table.
    h.Call("LoadData", "transid=\"sinv\" recordid=\"" + rid + "\"");
    std::string before = Tables(h);
    EXPECT_EQ(Remove(h, rid, "action=\"delete\""),
              "{\"error\":[{\"msg\":\"This transaction cannot be deleted.\"}]}");
    EXPECT_EQ(Remove(h, rid, "action=\"cancel\""),
              "{\"error\":[{\"msg\":\"This transaction cannot be cancelled.\"}]}");
    EXPECT_EQ(Tables(h), before);
    EXPECT_NE(h.One("select count(*) from qoerrorlog where sname = 'sinv'"), "0");

    h.Exec("update qoattachworkflow set wf_cancel = 't' where wkid = 'WK1'");
    before = Tables(h);
    // The request still narrows the permission.
    EXPECT_EQ(Remove(h, rid, "action=\"delete\" allowcancel=\"false\""),
              "{\"error\":[{\"msg\":\"This transaction cannot be deleted.\"}]}");
    EXPECT_EQ(Tables(h), before);
    EXPECT_EQ(Remove(h, rid, "action=\"delete\""), "{\"message\":[{\"msg\":\"Data deleted successfully\"}]}");
    EXPECT_EQ(h.One("select count(*) from sinv"), "0");
}

// A list of records deleted in one call, each in its own transaction: a record its control makes view-only
// for the user is refused, a row without an id is reported, the others deleted; a row whose id is not a
// number stops the list with the rows before it deleted.
inline void DeleteRowsOfAList(const testsupport::ServerSettings& s, const std::string& kind) {
    InvoiceHost h(s, kind);
    std::vector<std::string> ids;
    for (int i = 1; i <= 5; ++i) ids.push_back(SaveOne(h, "10", "INV/0000" + std::to_string(i)));
    for (const std::string& id : ids) ASSERT_FALSE(id.empty());
    h.Exec(
        "update qouseraccess set props = '<root><tc><c f=\"amount\" d=\"n\" op=\"gt\" a=\"v\">500</c></tc>"
        "</root>' where rname = 'r1'");
    h.Exec("update sinv set amount = 800 where sinvid = " + ids[2]);
    const auto row = [](const std::string& element, const std::string& id) {
        return "<r><" + element + ">" + id + "</" + element + "></r>";
    };
    const std::string list = row("recordid", ids[0]) + row("sinvid", ids[1]) + row("recordid", ids[2]) +
                             "<r><other>1</other></r>" + row("recordid", ids[3]) + row("recordid", ids[4]);
    EXPECT_EQ(h.Call("DeleteRows", "sname=\"sinv\"", "<varlist>" + list + "</varlist>"),
              "{\"message\":[{\"msg\":\"done,done,Access denied for deleting this transaction,RecordID Not "
              "found to "
              "delete the record,done,done\"}]}");
    EXPECT_EQ(h.Column("select sinvid from sinv"), (std::vector<std::string>{ids[2]}));
    EXPECT_EQ(h.Column("select sinvid from sinvdet group by sinvid"), (std::vector<std::string>{ids[2]}));

    // A row whose id is not a number stops the list: the row before it stays deleted.
    // Without rows: the new session key alone.
    const std::string none = h.Call("DeleteRows", "sname=\"sinv\"", "<varlist/>");
    EXPECT_EQ(none.rfind("{\"appsessionkey\":[{\"value\":\"", 0), 0u) << none;
    EXPECT_EQ(none.find("message"), std::string::npos) << none;
    h.Exec("update sinv set amount = 10 where sinvid = " + ids[2]);
    const std::string sixth = SaveOne(h, "10", "INV/00006");
    EXPECT_EQ(h.Call("DeleteRows", "sname=\"sinv\"",
                     "<varlist>" + row("recordid", ids[2]) + row("recordid", "12a") + row("recordid", sixth) +
                         "</varlist>"),
              "{\"error\":[{\"msg\":\"'12a' is not a valid floating point value\"}]}");
    EXPECT_EQ(h.Column("select sinvid from sinv"), (std::vector<std::string>{sixth}));
}

// Each record a list deletes pushes its own delete notification after its commit. The call runs in this
// process, in the host's session (the push service's certificate is trusted here).
inline void DeleteRowsPushesEachNotification(const testsupport::ServerSettings& s, const std::string& kind) {
    InvoiceHost h(s, kind);
    publishtest::PushPeer peer;
    h.bed.db.StoreAppProps(
        appvarstest::Props("<QoRMQAPIURL value=\"" + peer.push->Url() + "\"/>", appvarstest::ServedVersion()),
        1);
    h.Login("ann");
    h.Exec(
        "insert into qoformnotify (qoformnotifyid, active, stransid, createdon, formula_expr, "
        "notify_msg_delete) "
        "values (21, 't', 'sinv', '2024-01-02', '', 'gone :docno')");
    const std::string first = SaveOne(h, "10", "INV/00001");
    const std::string second = SaveOne(h, "10", "INV/00002");
    const size_t pushedBefore = peer.push->Requests().size();
    TKMVTStruct facade(h.bed.Folder());
    const std::string answer = Clean(
        facade.DeleteRows("<root " + h.Session() + " sname=\"sinv\"><varlist><r><recordid>" + first +
                          "</recordid></r><r><recordid>" + second + "</recordid></r></varlist></root>"));
    EXPECT_EQ(answer, "{\"message\":[{\"msg\":\"done,done\"}]}");
    EXPECT_EQ(h.One("select count(*) from sinv"), "0");
    const auto pushed = peer.push->Requests();
    ASSERT_EQ(pushed.size(), pushedBefore + 2);
    // A deleted record's notification names record 0 (it no longer exists).
    for (size_t i = pushedBefore; i < pushed.size(); ++i) {
        const publishtest::Envelope e = publishtest::Decode(pushed[i]);
        EXPECT_EQ(e.data["payload"]["scriptsapi"]["datamode"], "d");
        EXPECT_EQ(e.data["payload"]["scriptsapi"]["recordid"], "0");
    }
}

}  // namespace hostformdeletetest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_HOST_FORM_DELETE_SERVER_CASES(Suite, server, kind)                               \
    QO_SERVER_CASES(Suite, server, kind, hostformdeletetest, DeleteAndCancel, WorkflowGate, \
                    DeleteRowsOfAList, DeleteRowsPushesEachNotification)
