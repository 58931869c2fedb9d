#pragma once
// Cases of the post-save publishing on a real server, written once and run on each kind: the queue
// publisher's process messages, form notifications, automatic prints and the outbound data queue, pushed
// to the fake push-to-queue service over HTTPS.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "formula/USorvoEVAL.h"
#include "platform/Base64.h"
#include "platform/Files.h"
#include "platform/Hash.h"
#include "platform/Json.h"
#include "platform/Strings.h"
#include "tests/support/FakeGitHost.h"
#include "tests/support/PublishPeers.h"
#include "tests/support/ServerCase.h"
#include "tests/transactions/DbCallServerCases.h"
#include "transactions/uAutoPrint.h"
#include "transactions/uDataExchQueue.h"
#include "transactions/uFormNotifications.h"
#include "transactions/uPublishToRMQ.h"

namespace publishtest {

using platform::TJSONValue;

// The fake push service with a test certificate that the API calls trust for the case's time.
struct PushPeer {
    PushPeer() {
        testsupport::MakeSelfSignedCertificate(dir.path().string(), cert, key);
        push = std::make_unique<testsupport::FakePushQueue>(dir.path().string(), cert, key);
        saved = TSorvoEVAL::DefaultAPICAFile;
        TSorvoEVAL::DefaultAPICAFile = cert;
    }
    ~PushPeer() { TSorvoEVAL::DefaultAPICAFile = saved; }
    TempFolder dir;
    std::string cert, key, saved;
    std::unique_ptr<testsupport::FakePushQueue> push;
};

// The envelope of a request, with its queue data decoded.
struct Envelope {
    TJSONValue envelope, data;
};

inline Envelope Decode(const testsupport::PushedRequest& r) {
    Envelope e;
    e.envelope = platform::ParseJSON(r.body);
    e.data = platform::ParseJSON(e.envelope["queuedata"].get<std::string>());
    return e;
}

// The error log of a session, one line each.
inline std::vector<std::string> LogLines(const std::string& path) {
    std::vector<std::string> out;
    if (!platform::FileExists(path)) return out;
    const std::string text = platform::ReadFileBytes(path);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) out.push_back(line);
        start = end + 1;
    }
    return out;
}

// The queue data of a scripts request sent to the tests' scripts API.
inline TJSONValue QueueData(TJSONValue scriptsapi) {
    TJSONValue d = TJSONValue::object();
    d["url"] = "http://127.0.0.1:9/scriptsapi";
    d["method"] = "POST";
    d["payload"] = TJSONValue::object();
    d["payload"]["scriptsapi"] = std::move(scriptsapi);
    d["payload"]["varlist"] = TJSONValue{{"row", TJSONValue::object()}};
    d["trace"] = "";
    return d;
}

inline int CountContaining(const std::vector<std::string>& lines, const std::string& part) {
    int n = 0;
    for (const auto& l : lines) n += l.find(part) != std::string::npos;
    return n;
}

inline void Exec(dbmtest::TestDb& db, const std::string& sql) {
    db.admin().ExecuteDirect(sql);
}

// The statement with the text parameter :m.
inline void Exec(dbmtest::TestDb& db, const std::string& sql, const std::string& m) {
    db.admin().Execute(sql, {db::Param::Text("m", m)});
}

// A publisher's session: the store's test form on a connected session with a parser holding the URLs.
struct Publisher {
    Publisher(dbmtest::TestDb& db, const std::string& kind, const std::string& password,
              const std::string& pushUrl)
        : session(db, kind, password),
          provider(std::make_unique<TQoProvider>(session.dbm.get())),
          def(std::make_unique<TStructDef>(*provider, "sinv", "", "",
                                           platform::TXMLDocument::FromXML(storetest::Form()))),
          parser(std::make_unique<TSorvoEVAL>(provider.get())) {
        TGeneralFunctions& g = *session.dbm->gf;
        g.StartPath = (session.dir / "app") + "\\";
        g.username = "alice";
        g.Qop_logstr = "LOG";
        g.DoDebug->Qop_logfname = session.dir / "error.log";
        g.DoDebug->Msg = [this](const std::string& t) {
            trace.push_back(t);
            if (std::getenv("QO_PUBLISH_TRACE")) std::fprintf(stderr, "trace: %s\n", t.c_str());
        };
        parser->RegisterVar("QoRMQAPIURL", 'c', pushUrl);
        parser->RegisterVar("QoScriptsAPIURL", 'c', "http://127.0.0.1:9/scriptsapi");
    }
    std::vector<std::string> Log() const { return LogLines(session.dir / "error.log"); }
    std::vector<std::string> trace;  // first: the session still traces while it closes
    dbmtest::Session session;
    std::unique_ptr<TQoProvider> provider;
    std::unique_ptr<TStructDef> def;
    std::unique_ptr<TSorvoEVAL> parser;
};

inline void ProcessMessages(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    PushPeer peer;
    Exec(db,
         "insert into qoprocessdefv2 (qoprocessdefv2id, transid, active, tasktype, taskname, processname, "
         "keyfield, "
         "tasknotification, postnotify, postnotify_return, postnotify_reject) values (1, 'sinv', 'T', "
         "'check', "
         "'Approve', 'P1', 'docno', 'tn', 'pn', 'pr', 'pj')");
    Exec(db,
         "insert into qoactivetaskstatus (recordid, keyvalue, tasktype, processname, transid) values (42, "
         "'INV/1', 'make', 'p1', 'sinv')");
    Exec(db,
         "insert into qoactivetasks (eventdatetime, processname, tasktype, keyvalue, indexno) values "
         "('20990101000000000', 'p1', 'make', 'inv/1', 1)");
    // 1 day 2 h 30 min after now; BEFORE now (refused, later rows still go); no offset; no template.
    const char* reminders[] = {"'date of notification', 'after', '1', '2', '30', 'rem1'",
                               "'Date of Notification', 'BEFORE', '1', '', '', 'rem2'",
                               "'date of notification', 'after', '', '', '', 'rem3'",
                               "'date of notification', 'after', '', '', '', ''"};
    for (const char* r : reminders)
        Exec(db,
             std::string("insert into qoprocessdefv2_reminder (qoprocessdefv2id, reminderstartfrom, "
                         "reminderstartwhen, remindday, reminderhr, remindmin, remindnotify) values (1, ") +
                 r + ")");
    Exec(db,
         "insert into qoprocessdefv2_escalation (qoprocessdefv2id, escalationstartfrom, escalationstartwhen, "
         "escalateday, escalatehr, escalatemin, escalatetemplate, escalate, escalateflg, escalatetoactor, "
         "escalate_notifyto, notifytoactor) values (1, 'date of notification', 'after', '0', '0', '5', '', "
         "'qoreject', 'T', 'boss', 'x@y.z', 'owner')");
    Exec(db,
         "insert into qoprocessdefv2_escalation (qoprocessdefv2id, escalationstartfrom, escalationstartwhen, "
         "escalateday, escalatetemplate) values (1, 'date of initiation', 'after', '0', 'esc2')");

    Publisher p(db, kind, s.password, peer.push->Url());
    TPublishToRMQ pub(p.def.get());
    pub.Parser = p.parser.get();
    pub.sTaskId = "T\n9";  // a lone line feed stays
    pub.sTransId = "sinv";
    pub.sProcessName = "P1";
    pub.sTaskName = "Approve";
    pub.sKeyField = "doc\r\nno\tx^^dqy\\z";
    pub.sKeyValue = "INV/1";
    pub.sServiceName = "QoReturn";
    pub.bRemind = pub.bEscalate = pub.bNotification = true;
    pub.bIsPEGV2 = true;
    EXPECT_EQ(pub.PublishMessage(), "");

    const std::vector<testsupport::PushedRequest> reqs = peer.push->Requests();
    ASSERT_EQ(reqs.size(), 5u);
    for (const auto& r : reqs) {
        EXPECT_EQ(r.path, "/VYKPushToQueue");
        EXPECT_EQ(r.accept, "*/*");
        EXPECT_EQ(r.contentType, "application/json");
    }
    // The envelope byte for byte, up to its queue data; the queue data compared whole.
    const std::string head =
        "{\"queuename\":\"qopeg_reminder\",\"apiname\":\"PEG Reminder Queue\",\"queuedata\":\"";
    EXPECT_EQ(reqs[0].body.substr(0, head.size()), head);
    const std::string tail = "\",\"timespandelay\":\"95400000\"}";
    ASSERT_GE(reqs[0].body.size(), tail.size());
    EXPECT_EQ(reqs[0].body.substr(reqs[0].body.size() - tail.size()), tail);
    const auto inner = [](const std::string& api, const std::string& script, const std::string& tmpl) {
        TJSONValue i = TJSONValue::object();
        i["qopapp"] = "app1";
        i["username"] = "alice";
        i["apiname"] = api;
        i["scriptname"] = script;
        i["stype"] = "tstructs";
        i["sname"] = "sinv";
        i["recordid"] = "42";
        i["trace"] = "";
        i["taskid"] = "T\n9";
        i["processname"] = "P1";
        i["taskname"] = "Approve";
        i["keyfield"] = "docnox'y\\z";
        i["keyvalue"] = "INV/1";
        i["notifytemplate"] = tmpl;
        return i;
    };
    const auto data = QueueData;
    EXPECT_EQ(Decode(reqs[0]).data, data(inner("PEG Reminder", "qopeg_reminder", "rem1")));
    EXPECT_EQ(Decode(reqs[1]).data, data(inner("PEG Reminder", "qopeg_reminder", "rem3")));
    EXPECT_EQ(Decode(reqs[1]).envelope["timespandelay"], "0");
    TJSONValue esc = inner("PEG Escalation", "qopeg_escalation", "");
    esc["escalateaction"] = "qoreject";
    esc["escalateactionflag"] = "T";
    esc["escalatetoactor"] = "boss";
    esc["escalatenotifyto"] = "x@y.z";
    esc["escalatenotifyactor"] = "owner";
    const Envelope e2 = Decode(reqs[2]);
    EXPECT_EQ(e2.envelope["queuename"], "qopeg_escalation");
    EXPECT_EQ(e2.envelope["apiname"], "PEG Escalation Queue");
    EXPECT_EQ(e2.envelope["timespandelay"], "300000");
    EXPECT_EQ(e2.data, data(esc));
    // From the start of the process (2099): the delay is the time until then.
    const int64_t delay = std::stoll(Decode(reqs[3]).envelope["timespandelay"].get<std::string>());
    const double expected =
        (platform::EncodeDate(2099, 1, 1) - p.session.dbm->GetServerDateTime()) * 86400000.0;
    EXPECT_NEAR(static_cast<double>(delay), expected, 60000.0);
    TJSONValue note = inner("PEG Notification", "qopeg_notification", "pr");
    note["istasknotification"] = "false";
    const Envelope e4 = Decode(reqs[4]);
    EXPECT_EQ(e4.envelope["timespandelay"], "0");
    EXPECT_EQ(e4.data, data(note));
    // The refused row: traced and logged once.
    EXPECT_EQ(CountContaining(p.trace,
                              "uPublishToRMQ/Error in PrepareReminderDetails TargetDateTime cannot be "
                              "less than CurrentDateTime"),
              1);
    EXPECT_EQ(
        CountContaining(p.Log(), "\\uPublishToRMQ\\PrepareReminderDetails - TargetDateTime cannot be less"),
        1);

    // Script jobs publish nothing; the URL settings are read.
    TPublishToRMQ jobs(p.def.get());
    jobs.Parser = p.parser.get();
    jobs.bRemind = jobs.bScriptJobs = true;
    jobs.PublishMessage();
    EXPECT_EQ(jobs.sRMQ_APIURL, peer.push->Url());
    EXPECT_EQ(peer.push->Requests().size(), 5u);

    // Without settings the default URLs are used (and kept); the failed push is logged, not raised.
    TPublishToRMQ plain(p.def.get());
    plain.jsonPayloadRequest = platform::ParseJSON("{\"first\":7,\"x\":\"a^^dqb\"}");
    plain.PushMessageToRMQ("", "0");
    EXPECT_EQ(plain.sRMQ_APIURL, kDefaultRMQAPIURL);
    EXPECT_EQ(plain.sScripts_APIURL, kDefaultScriptsAPIURL);
    const TJSONValue sent = platform::ParseJSON(plain.LastEnvelope());
    EXPECT_EQ(sent["apiname"], " Queue");
    EXPECT_EQ(platform::ParseJSON(sent["queuedata"].get<std::string>())["payload"]["x"], "a'b");
    EXPECT_EQ(CountContaining(p.Log(), "\\uPublishToRMQ\\PushMessageToRMQ - "), 1);
}

// A controller on the test form (its constructor sets the publishing processors) with the URLs in its parser.
struct Saver {
    Saver(dbmtest::TestDb& db, const std::string& kind, const testsupport::ServerSettings& s,
          const std::string& url)
        : c(db, kind, s.password) {
        notifications = c.call->FormNotifications;
        TGeneralFunctions& g = *c.session.dbm->gf;
        g.Qop_logstr = "LOG";
        g.DoDebug->Qop_logfname = c.session.dir / "error.log";
        TSorvoEVAL& p = *c.call->Parser;
        p.RegisterVar("QoRMQAPIURL", 'c', url);
        p.RegisterVar("QoScriptsAPIURL", 'c', "http://127.0.0.1:9/scriptsapi");
        p.RegisterVar("QoRapidSaveURL", 'c', "http://127.0.0.1:9/rapidsave");
    }
    std::vector<std::string> Log() const { return LogLines(c.session.dir / "error.log"); }
    dbcallservertest::Caller c;
    std::shared_ptr<TFormNotifications> notifications;
};

inline void FormNotifications(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    storeservertest::MakeTables(db, kind, s.password, storetest::NumberedForm());
    storeservertest::SequenceRow(db.admin(), "INV/", "T", 1, 5);
    PushPeer peer;
    const std::string cols =
        "insert into qoformnotify (qoformnotifyid, active, stransid, createdon, formula_expr, ";
    Exec(db,
         cols +
             "email_sub_new, email_msg_new, notify_sub_new, notify_msg_new, email_msg_edit, notify_msg_edit, "
             "email_msg_delete, notify_msg_delete, email_msg_cancel, notify_msg_cancel) values (11, 'T', "
             "'sinv', '2024-01-02', '', 'Order :docno saved', 'Total \":amount\" for :unknownname ends:', "
             "'Time 10:30', :m, 'e', 'e', 'd', 'd', 'c', 'c')",
         "Line1\r\nLine2\tx \"q\" в");
    Exec(db,
         cols + "email_msg_new, notify_msg_new) values (12, 't', 'sinv', '2024-01-03', '1=2', 'no', 'no')");
    Exec(db,
         cols + "email_msg_new, notify_msg_new) values (13, 't', 'sinv', '2024-01-01', '{t}', 'first', 'f')");
    Exec(db,
         cols + "email_msg_new, notify_msg_new) values (14, 'F', 'sinv', '2024-01-01', '', 'inactive', 'i')");
    Saver sv(db, kind, s, peer.push->Url());
    sv.c.Fill(1);
    EXPECT_EQ(sv.c.Save(), "");
    const double id = sv.c.call->LastSavedId;
    EXPECT_TRUE(sv.c.Traced("Condition (1=2) not statisfied."));
    ASSERT_EQ(sv.notifications->PublishMsgObjList.size(), 2u);  // collected, not pushed
    EXPECT_TRUE(peer.push->Requests().empty());

    // The other modes on the same object: their messages, their default subjects and titles.
    TFormNotifications& n = *sv.notifications;
    for (const char* mode : {"e", "d", "c"}) {
        n.sQoDataMode = mode;
        n.ProcessFormNotify();
    }
    ASSERT_EQ(n.PublishMsgObjList.size(), 8u);
    peer.push->Fail({"500", "none", "drop"});
    n.PushMessagesToRMQ();
    const auto reqs = peer.push->Requests();
    ASSERT_EQ(reqs.size(), 7u);  // the dropped one never arrived; the pushes after it went
    EXPECT_EQ(CountContaining(sv.Log(), "\\uPublishToRMQ\\PushMessageToRMQ - "), 2);

    const Envelope first = Decode(reqs[0]);
    EXPECT_EQ(first.envelope["queuename"], "qopeg_notification");
    EXPECT_EQ(first.envelope["apiname"], "Form Notification Queue");
    EXPECT_EQ(first.data["payload"]["scriptsapi"]["mailmsg"], "first");
    const Envelope rule = Decode(reqs[1]);
    TJSONValue expected = TJSONValue::object();
    expected["qopapp"] = "app1";
    expected["username"] = "alice";
    expected["apiname"] = "Form Notification";
    expected["scriptname"] = "qopeg_notification";
    expected["stype"] = "tstructs";
    expected["sname"] = "sinv";
    expected["recordid"] = platform::IntToStr(static_cast<int64_t>(id));
    expected["trace"] = "False";
    expected["isformnotification"] = "true";
    expected["qoformnotifyid"] = "11";
    expected["datamode"] = "n";
    expected["creator"] = sv.c.call->StoreData->CreatedBy;
    expected["mailsub"] = "Order INV/00001 saved";
    expected["mailmsg"] = "Total '12.50' for :unknownname ends:";
    expected["notifytitle"] = "Time 10:30";
    expected["notifymsg"] = "Line1Line2x \"q\" в";
    EXPECT_EQ(rule.data, QueueData(expected));
    // Edit, delete and cancel of rule 11: default subjects and titles, record id 0 on deletion.
    struct Mode {
        size_t req;
        std::string mode, sub, recordid;
    };
    const std::vector<Mode> modes = {
        {2, "e", "Alert : Transaction modified in the form Sales", expected["recordid"]},
        {4, "d", "Alert : Transaction deleted from the form Sales", "0"},
        {6, "c", "Alert : Transaction cancelled on the form Sales", expected["recordid"]}};
    for (const Mode& m : modes) {
        const TJSONValue api = Decode(reqs[m.req]).data["payload"]["scriptsapi"];
        EXPECT_EQ(api["datamode"], m.mode);
        EXPECT_EQ(api["mailsub"], "") << m.mode;  // the column exists and is empty
        EXPECT_EQ(api["recordid"], m.recordid) << m.mode;
    }
    // A rules table without the subject column: the default text.
    Exec(db, "alter table qoformnotify drop column email_sub_edit");
    n.PublishMsgObjList.clear();
    n.sQoDataMode = "e";
    n.ProcessFormNotify();
    ASSERT_EQ(n.PublishMsgObjList.size(), 2u);
    EXPECT_EQ(n.PublishMsgObjList[1]->jsonPayloadRequest["scriptsapi"]["mailsub"],
              "Alert : Transaction modified in the form Sales");
    n.bAddPublishRMQObjtoList = false;
    n.PushMessagesToRMQ();
    EXPECT_TRUE(sv.c.Traced("PushMessagesToRMQ/Messages processed already."));
}

// A report engine for the tests: writes the report's name into outfile, counting its renders.
class TestEngine : public TQofastRun {
public:
    explicit TestEngine(int& renders) : renders_(renders) {}
    void PrintQoreport() override {
        ++renders_;
        platform::WriteFileBytes(outfile, "report " + Reportname);
    }

private:
    int& renders_;
};

inline void PrintsAndDataQueue(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    storeservertest::MakeTables(db, kind, s.password, storetest::NumberedForm());
    storeservertest::SequenceRow(db.admin(), "INV/", "T", 1, 5);
    PushPeer peer;
    int renders = 0;
    SetQofastRunFactory([&](TQoProvider&) { return std::make_unique<TestEngine>(renders); });
    Exec(
        db,
        "insert into qoautoprints (stransid, createdon, formula_expr, printdoc, directprint) values ('sinv', "
        "'2024-01-01', ' ', 'Invoice', 't')");
    Exec(
        db,
        "insert into qoautoprints (stransid, createdon, formula_expr, printdoc, directprint) values ('sinv', "
        "'2024-01-02', '1=2', 'Skipped', 't')");
    Exec(db, "insert into qofastlink (transid, caption, output) values ('sinv', 'invoice', 'pdf')");
    Exec(db,
         "insert into qooutqueues (active, stransid, qoqueuesource, createdon, qoqueuename, primaryfield, "
         "allfields, printforms, fastprints, fileattachments) values ('T', 'sinv', 'Form', '2024-01-01', "
         "'q1', "
         "'docno', 't', 't', 'Invoice,,Never', 'f')");
    Exec(db,
         "insert into qooutqueues (active, stransid, qoqueuesource, createdon, qoqueuename, primaryfield, "
         "allfields, fieldnames) values ('t', 'sinv', 'form', '2024-01-02', 'q2', 'docno', 'f', 'DOCNO,qty, "
         "item')");
    Exec(db,
         "insert into qooutqueues (active, stransid, qoqueuesource, createdon, qoqueuename) values ('t', "
         "'sinv', 'iview', '2024-01-03', 'other')");

    Saver sv(db, kind, s, peer.push->Url());
    sv.c.Fill(2);
    EXPECT_EQ(sv.c.Save(), "");
    TDbCall& call = *sv.c.call;
    const std::string pdf = call.G().StartPath + "PDF\\Invoice.pdf";
    EXPECT_EQ(call.cmdnode, "{\"command\":[{\"cmd\":\"printfile\",\"cmdval\":\"PDF\\\\Invoice.pdf\"},");
    EXPECT_EQ(platform::ReadFileBytes(pdf), "report Invoice");
    EXPECT_EQ(renders, 1);  // the queue reused the automatic print
    EXPECT_TRUE(sv.c.Traced("Processing Skipped skipped due to condition not statisfied."));

    const auto reqs = peer.push->Requests();
    ASSERT_EQ(reqs.size(), 2u);
    const Envelope all = Decode(reqs[0]);
    EXPECT_EQ(all.envelope["queuename"], "q1");
    EXPECT_EQ(all.envelope["apiname"], " Queue");
    EXPECT_EQ(all.data["url"], "http://127.0.0.1:9/rapidsave");
    const TJSONValue& submit = all.data["payload"]["submitdata"];
    std::vector<std::string> keys;
    for (auto it = submit.begin(); it != submit.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"project", "username", "trace", "name", "keyfield",
                                              "primaryfield", "dataarray"}));
    EXPECT_EQ(submit["project"], "app1");
    EXPECT_EQ(submit["name"], "sinv");
    EXPECT_EQ(submit["keyfield"], "docno");
    const TJSONValue& d = submit["dataarray"]["data"];
    keys.clear();
    for (auto it = d.begin(); it != d.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"dc1", "mode", "keyvalue", "recordid", "dc2", "fastprints"}));
    EXPECT_EQ(d["mode"], "new");
    EXPECT_EQ(d["recordid"], "0");
    EXPECT_EQ(d["dc1"]["row1"]["docno"], "INV/00001");
    EXPECT_EQ(d["dc2"]["row2"]["item"], "item2");
    ASSERT_EQ(d["fastprints"].size(), 1u);  // the list stops at its empty item
    EXPECT_EQ(d["fastprints"][0]["filename"], "Invoice");
    EXPECT_EQ(platform::DecodeBase64(d["fastprints"][0]["base64filedata"].get<std::string>()),
              "report Invoice");

    // Named fields: compared ignoring case, not trimmed (" item" matches nothing).
    const TJSONValue named = Decode(reqs[1]).data["payload"]["submitdata"]["dataarray"]["data"];
    EXPECT_EQ(named["dc1"]["row1"], (TJSONValue{{"docno", "INV/00001"}}));
    EXPECT_EQ(named["dc2"]["row1"], (TJSONValue{{"qty", "11"}}));
    EXPECT_EQ(named["dc2"]["row2"], (TJSONValue{{"qty", "12"}}));

    // An edit of the record: mode "edit" and its record id; two prints of different kinds open together.
    Exec(
        db,
        "insert into qoautoprints (stransid, createdon, formula_expr, printdoc, directprint) values ('sinv', "
        "'2024-01-03', '', 'Letter', 't')");
    Exec(db, "insert into qofastlink (transid, caption, output) values ('sinv', 'letter', 'docx')");
    Exec(db, "delete from qooutqueues where qoqueuename = 'q1'");
    const double id = call.LastSavedId;
    Saver ed(db, kind, s, peer.push->Url());
    ed.c.call->LoadData(id);
    ed.c.call->SubmitValue("amount", "20", "12.5", 0, 0, 0);
    for (const char* item : {"item1", "item2"}) ed.c.call->SubmitValue("item", item, "", 0, 0, 0);
    EXPECT_EQ(ed.c.Save(), "");
    EXPECT_EQ(ed.c.call->cmdnode,
              "{\"command\":[{\"cmd\":\"openfile\",\"cmdval\":\"Invoice.pdf|Letter.docx\","
              "\"multiprintdocs\":\"yes\"},");
    EXPECT_EQ(ed.c.call->StoreData->AutoFastPrints.Values("Letter"),
              ed.c.call->G().StartPath + "Letter.docx");
    const auto after = peer.push->Requests();
    ASSERT_EQ(after.size(), 3u);
    const TJSONValue edit = Decode(after[2]).data["payload"]["submitdata"]["dataarray"]["data"];
    EXPECT_EQ(edit["mode"], "edit");
    EXPECT_EQ(edit["recordid"], platform::IntToStr(static_cast<int64_t>(id)));

    // Without a report engine: no command, one error-log line.
    SetQofastRunFactory(nullptr);
    Saver none(db, kind, s, peer.push->Url());
    none.c.call->LoadData(id);
    for (const char* item : {"item1", "item2"}) none.c.call->SubmitValue("item", item, "", 0, 0, 0);
    EXPECT_EQ(none.c.Save(), "");
    EXPECT_EQ(none.c.call->cmdnode, "{\"command\":[");
    EXPECT_EQ(
        CountContaining(none.Log(), "\\uAutoPrint\\ProcessAutoPrints - The report engine is not available."),
        1);
    // The rules are read before the record is written: a rules table the schema lacks fails that read, the
    // save is stored all the same, and the processor reports the failure once, as its own read's. The
    // reads go with the record-id step of a new save of two rows (on PostgreSQL), with the column probes
    // of an edit.
    Exec(db, "alter table qooutqueues rename to qooutqueuesoff");
    double saved = 0;
    for (const bool edit : {false, true}) {
        SCOPED_TRACE(edit ? "edit" : "new");
        const size_t pushed = peer.push->Requests().size();
        Saver lacking(db, kind, s, peer.push->Url());
        if (edit) {
            lacking.c.call->LoadData(saved);
            lacking.c.call->SubmitValue("item", "item1", "", 0, 0, 0);
        } else {
            lacking.c.Fill(1);
        }
        EXPECT_EQ(lacking.c.Save(), "");
        saved = lacking.c.call->LastSavedId;
        const std::string id = platform::IntToStr(static_cast<int64_t>(saved));
        EXPECT_EQ(storeservertest::One(db.admin(), "select count(*) from sinv where sinvid = " + id), "1");
        EXPECT_EQ(storeservertest::One(db.admin(), "select count(*) from sinvdet where sinvid = " + id), "1");
        EXPECT_EQ(CountContaining(lacking.Log(), "\\uDataExchQueue\\ProcessDataOut - "), 1);
        // The dataset's failure and the processor's; no queue without its rules.
        EXPECT_EQ(CountContaining(lacking.Log(), "qooutqueues"), 2);
        EXPECT_EQ(peer.push->Requests().size(), pushed);
    }
    Exec(db, "alter table qooutqueuesoff rename to qooutqueues");
}

// A form with an image field in its header and an attachment field in its grid.
inline std::string ImageForm() {
    std::string x = storetest::Form();
    const std::string photo =
        "<photo cat=\"field\" dcno=\"1\"><a1>photo</a1><a2>Photo</a2><a3>Image</a3><a4>100</a4><a5>0</a5>"
        "<a6>Accept</a6><a7/><a12>True</a12></photo>\n<dc2 cat=\"dc\">";
    x.replace(x.find("<dc2 cat=\"dc\">"), 14, photo);
    const std::string att =
        "<dc2_image cat=\"field\" dcno=\"2\"><a1>dc2_image</a1><a2>Files</a2><a3>Character</a3><a4>200</a4>"
        "<a5>0</a5><a6>Accept</a6><a7/><a12>True</a12></dc2_image>\n</root>";
    x.replace(x.find("</root>"), 7, att);
    return x;
}

inline void ImagesAndAttachments(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    storeservertest::MakeTables(db, kind, s.password, storetest::Form());
    PushPeer peer;
    Publisher p(db, kind, s.password, peer.push->Url());
    TStructDef def(*p.provider, "sinv", "", "", platform::TXMLDocument::FromXML(ImageForm()));
    ASSERT_TRUE(def.HasImage);
    TGeneralFunctions& g = *p.session.dbm->gf;
    g.SessionId = "s77";
    TStoreData sd(&def, "sinv");
    sd.SetPrimaryTableName("sinv");
    sd.NewTrans = false;
    sd.LastSavedRecordId = 501;
    sd.SubmitValue("docno", 1, "INV/9", "", 0, 0, 501);
    sd.SubmitValue("photo", 1, "p.png", "", 0, 0, 501);
    sd.SubmitValue("item", 1, "bolt", "", 0, 0, 601);
    sd.SubmitValue("dc2_image", 1, "a.txt,..\\..\\b.txt,,late.txt", "", 0, 0, 601);
    const std::string share = p.session.dir / "share";
    // The image folder of edited records, and the server folder of the grid's files.
    platform::ForceDirectories(share + "/img/sinv/photo");
    platform::WriteFileBytes(share + "/img/sinv/photo/501.png", std::string("\x89PNG\0x", 6));
    platform::ForceDirectories(share + "/img/sinv/dc2_image");
    platform::WriteFileBytes(share + "/img/sinv/dc2_image/601-a.txt", "alpha");
    platform::WriteFileBytes(share + "/img/sinv/dc2_image/601-b.txt", "beta");
    platform::WriteFileBytes(share + "/img/sinv/b.txt", "never");
    // Edited records: the image of the image folder named by the record id, any extension.
    p.parser->RegisterVar("QopImagePath", 'c', share + "/img");
    TDataExchQueue q(&def);
    q.StoreData = &sd;
    q.ParserObject = p.parser.get();
    q.PrepareSettings();
    TJSONValue data =
        platform::ParseJSON(q.ConvertSDtoRapidSaveInputJSON("docno,photo", "", false, false, true));
    data = data["submitdata"]["dataarray"]["data"];
    const TJSONValue photo = platform::ParseJSON(data["dc1"]["row1"]["photo"].get<std::string>());
    ASSERT_TRUE(photo.is_array() && photo[0].contains("file1")) << photo;
    EXPECT_EQ(photo[0]["file1"]["filename"], "501.png");
    EXPECT_EQ(photo[0]["file1"]["extension"], ".png");
    EXPECT_EQ(platform::DecodeBase64(photo[0]["file1"]["fileasbase64"].get<std::string>()),
              std::string("\x89PNG\0x", 6));
    EXPECT_EQ(data["mode"], "edit");
    EXPECT_EQ(data["recordid"], "501");

    // The grid's files from the image server: copied from the name "<record id>-<name>" in the form's and
    // field's folder; a name with folders is cut to its base name; the list stops at its empty item.
    p.parser->RegisterVar("QopImageServer", 'c', share);
    p.parser->RegisterVar("QopImagePath", 'c', "img");
    q.PrepareSettings();
    EXPECT_EQ(q.QopImgServer, share + "\\");
    data = platform::ParseJSON(q.ConvertSDtoRapidSaveInputJSON("item,dc2_image", "", false, false, true));
    data = data["submitdata"]["dataarray"]["data"];
    const TJSONValue files = platform::ParseJSON(data["dc2"]["row1"]["dc2_image"].get<std::string>());
    ASSERT_EQ(files[0].size(), 2u) << files;
    EXPECT_EQ(files[0]["file1"]["filename"], "a.txt");
    EXPECT_EQ(platform::DecodeBase64(files[0]["file1"]["fileasbase64"].get<std::string>()), "alpha");
    EXPECT_EQ(files[0]["file2"]["filename"], "b.txt");
    EXPECT_EQ(platform::DecodeBase64(files[0]["file2"]["fileasbase64"].get<std::string>()), "beta");

    // The message pushed from its value is byte for byte the message pushed from its text: a value with
    // quote marks, a line break, a tab, "^^dq" and non-ASCII letters, and the grid's files.
    sd.SubmitValue("item", 1, "say \"hi\"\r\n\tcaf\xc3\xa9 ^^dqx^^dq", "", 0, 0, 601);
    q.PushSaveDataToQueue("q1", q.ConvertSDtoRapidSaveInputJSON("item,dc2_image", "", false, false, true));
    q.PushRapidSaveInput("q1", q.BuildRapidSaveInput("item,dc2_image", "", false, false, true));
    const std::vector<testsupport::PushedRequest> pushed = peer.push->Requests();
    ASSERT_EQ(pushed.size(), 2u);
    EXPECT_EQ(pushed[1].body, pushed[0].body);
    const TJSONValue row =
        Decode(pushed[1]).data["payload"]["submitdata"]["dataarray"]["data"]["dc2"]["row1"];
    EXPECT_EQ(row["item"], "say \"hi\"caf\xc3\xa9 'x'");
    EXPECT_EQ(row["dc2_image"], data["dc2"]["row1"]["dc2_image"]);

    // A new record: the image of the session's folder named by the store's image list.
    sd.NewTrans = true;
    ASSERT_EQ(sd.sdImageList.Values("photo1"), "p.png");
    platform::ForceDirectories(g.StartPath + "zantro/s77/photo");
    platform::WriteFileBytes(g.StartPath + "zantro/s77/photo/p.png", "jpeg");
    std::vector<std::string> lines = q.GetNonGridImage("photo");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "p.png = " + platform::EncodeBase64("jpeg"));

    // Images in the database: written as "<record id>.<type>" in the working folder.
    Exec(db, "create table sinvphoto (recordid numeric(16), filename varchar(100), img " +
                 std::string(kind == "postgre" ? "bytea" : "longblob") +
                 ", ftype varchar(10), blobno numeric(3))");
    Exec(db, "insert into sinvphoto (recordid, filename, img, ftype, blobno) values (501, 'p.png', " +
                 std::string(kind == "postgre" ? "'\\x4142'::bytea" : "x'4142'") + ", 'gif', 1)");
    g.bImageFromDB = true;
    lines = q.GetNonGridImage("photo");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "501.gif = " + platform::EncodeBase64("AB"));

    // No field of the rule's list: no DC, no mode; the image pass finds no row.
    p.trace.clear();
    const TJSONValue empty =
        platform::ParseJSON(q.ConvertSDtoRapidSaveInputJSON("nothing", "", false, false, true))["submitdata"];
    EXPECT_EQ(empty["dataarray"]["data"], TJSONValue::object());
    EXPECT_NE(std::find(p.trace.begin(), p.trace.end(), "rowObject is not assiged."), p.trace.end());
    EXPECT_TRUE(IsInList("Qty", "docno,QTY"));
    EXPECT_FALSE(IsInList("qty", "docno, qty"));
}

// The rapid-save messages of a grid row naming one and three files, pushed as a save's queue rule does:
// each request body, and the request text the API job row keeps, byte for byte (length, MD5 and the text
// around the files). The files' sizes give every base64 ending; one is large enough to span many blocks.
inline void RapidSaveBodies(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    storeservertest::MakeTables(db, kind, s.password, storetest::Form());
    PushPeer peer;
    Publisher p(db, kind, s.password, peer.push->Url());
    TStructDef def(*p.provider, "sinv", "", "", platform::TXMLDocument::FromXML(ImageForm()));
    const std::string share = p.session.dir / "share";
    platform::ForceDirectories(share + "/img/sinv/dc2_image");
    const size_t sizes[] = {30001, 3001, 3002};
    for (int i = 0; i < 3; ++i) {
        std::string bytes(sizes[i], '\0');
        for (size_t k = 0; k < bytes.size(); ++k)
            bytes[k] = static_cast<char>(((k + 7 * i) * 2654435761u) >> 13);
        platform::WriteFileBytes(share + "/img/sinv/dc2_image/601-f" + std::to_string(i + 1) + ".bin", bytes);
    }
    p.parser->RegisterVar("QopImageServer", 'c', share);
    p.parser->RegisterVar("QopImagePath", 'c', "img");
    struct Case {
        const char* names;
        size_t size;
        const char* md5;
    };
    const Case cases[] = {
        {"f1.bin", 40688, "bca3dd083b71630387b3a34bec88c686"},
        {"f1.bin,f2.bin,f3.bin", 48914, "af5200db1985d09c3a03d4bef58657c5"},
    };
    size_t pushed = 0;
    for (const Case& c : cases) {
        TStoreData sd(&def, "sinv");
        sd.SetPrimaryTableName("sinv");
        sd.NewTrans = false;
        sd.LastSavedRecordId = 501;
        sd.SubmitValue("docno", 1, "INV/9", "", 0, 0, 501);
        sd.SubmitValue("item", 1, "bolt \"x\"", "", 0, 0, 601);
        sd.SubmitValue("dc2_image", 1, c.names, "", 0, 0, 601);
        TDataExchQueue q(&def);
        q.StoreData = &sd;
        q.ParserObject = p.parser.get();
        q.PrepareSettings();
        q.PushRapidSaveInput("q1", q.BuildRapidSaveInput("", "", true, false, true));
        const std::vector<testsupport::PushedRequest> requests = peer.push->Requests();
        ASSERT_EQ(requests.size(), ++pushed) << c.names;
        const std::string& body = requests.back().body;
        const std::string head = body.substr(0, 400), tail = body.substr(body.size() - 200);
        EXPECT_EQ(body.size(), c.size) << c.names << "\n" << head << "\n...\n" << tail;
        EXPECT_EQ(platform::MD5Hex(body), c.md5) << c.names << "\n" << head << "\n...\n" << tail;
        auto stored =
            db.admin().Query("select requeststr from qoapijobdetails order by starttime, jobid", {});
        ASSERT_TRUE(stored && stored->RowCount() == static_cast<int64_t>(pushed)) << c.names;
        EXPECT_EQ(platform::MD5Hex(std::string(stored->Value(stored->RowCount() - 1, 0))), c.md5) << c.names;
    }
}

}  // namespace publishtest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_TRANSACTIONS_PUBLISH_SERVER_CASES(Suite, server, kind)                         \
    QO_SERVER_CASES(Suite, server, kind, publishtest, ProcessMessages, FormNotifications, \
                    PrintsAndDataQueue, ImagesAndAttachments, RapidSaveBodies)
