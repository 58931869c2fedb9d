/*
 * Drives the engine's Notify and TestMailSettings against local peers and compares what they
 * return or raise with what the peers received. Each case builds a PushDb, a session with an
 * engine on it, then starts its peer and points the engine at it through environment settings and,
 * for pushes, the static CA file of the parser. Those settings are process-wide, so they must be
 * in scope before the call, and cases sharing a process can't overlap. The trace kept by PushDb is
 * searched last, to prove that failures are logged and keys and passwords are not.
 */
#pragma once
// Push notifications and the mail-settings test on a real server, written once and run on each kind:
// Notify against the fake push service (tests/support/fake_push_queue.py with a server key) over HTTPS,
// TestMailSettings against the SMTP sink (tests/support/smtp_sink.py) on its three channels.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "actions/uDoCoreAction.h"
#include "formula/USorvoEVAL.h"
#include "platform/Hash.h"
#include "platform/Http.h"
#include "platform/Strings.h"
#include "tests/support/FakeGitHost.h"
#include "tests/support/PublishPeers.h"
#include "tests/support/ServerCase.h"
#include "tests/transactions/MailServerCases.h"

namespace pushtest {

using mailtest::EnvSetting;

// A server key of the push service's form: 11 letters, a colon and 140 characters.
inline std::string TestServerKey() {
    // The fake service and QO_PUSH_SERVER_KEY both take their value from here, so a change keeps
    // them matching; the log check searches for this whole string.
    return "AAAAtestKey:" + std::string(70, 'x') + std::string(60, 'Y') + "0123456789";
}

// An engine on a connected session of the test application ("app1", user alice); trace and error log kept.
struct PushDb {
    PushDb(const testsupport::ServerSettings& s, const std::string& kind)
        : db(s, kind), session(db, kind, s.password) {
        // The session is handed the address of `trace`, which is why `trace` is declared before
        // `session`: members die in reverse order, so the vector outlives its user.
        storeservertest::TestApp(session, "alice", &trace);
        session.dbm->gf->DoDebug->writelog = true;
        provider = std::make_unique<TQoProvider>(session.dbm.get());
        engine = std::make_unique<TDoCoreAction>(provider.get());
    }
    // The engine was built on the provider's raw pointer and has to go first; the provider, the
    // session and the database then follow in reverse order of declaration.
    ~PushDb() { engine.reset(); }
    TDoCoreAction& e() { return *engine; }
    void Exec(const std::string& sql) { db.admin().ExecuteDirect(sql); }
    // The messages added since `before` (the fragment's earlier text), without their closing commas.
    std::string AddedMessages(const std::string& before) const {
        // Works only while the fragment grows at its end: `before` must be an earlier copy of the
        // same msgnode, since a fragment shorter than it makes substr throw. One trailing comma is
        // dropped, so commas between several added messages stay.
        std::string added = engine->msgnode.substr(before.size());
        if (!added.empty() && added.back() == ',') added.pop_back();
        return added;
    }
    // Looks for a substring in both places a line may land, the debug object's trace file and the
    // session's `trace`, so a false result covers the two together.
    bool Written(const std::string& part) const {
        const auto& lines = session.dbm->gf->DoDebug->tracefile;
        for (int i = 0; i < lines.Count(); ++i)
            if (lines[i].find(part) != std::string::npos) return true;
        return std::any_of(trace.begin(), trace.end(),
                           [&](const std::string& t) { return t.find(part) != std::string::npos; });
    }
    std::vector<std::string> trace;
    dbmtest::TestDb db;
    dbmtest::Session session;
    std::unique_ptr<TQoProvider> provider;
    std::unique_ptr<TDoCoreAction> engine;
};

// The fake push service with the test key, trusted and named by the settings for the case's time.
struct PushService {
    PushService() {
        // The certificate is self-signed, so the same file serves as the service's certificate and
        // as the CA the client checks it against.
        testsupport::MakeSelfSignedCertificate(dir.path().string(), cert, key);
        fake =
            std::make_unique<testsupport::FakePushQueue>(dir.path().string(), cert, key, 0, TestServerKey());
        // DefaultAPICAFile is static and outlives this object; the destructor puts the saved value
        // back so that later cases don't inherit a path into the deleted folder.
        saved = TSorvoEVAL::DefaultAPICAFile;
        TSorvoEVAL::DefaultAPICAFile = cert;
        url = std::make_unique<EnvSetting>("QO_PUSH_SEND_URL", fake->SendUrl());
        serverKey = std::make_unique<EnvSetting>("QO_PUSH_SERVER_KEY", TestServerKey());
    }
    ~PushService() { TSorvoEVAL::DefaultAPICAFile = saved; }
    // Declared first so that it is destroyed last: the certificate and key files stay in place
    // until the fake service, declared below, has been stopped.
    TempFolder dir;
    std::string cert, key, saved;
    std::unique_ptr<testsupport::FakePushQueue> fake;
    std::unique_ptr<EnvSetting> url, serverKey;
};

inline void NotifySendsToTheRegisteredDevices(const testsupport::ServerSettings& s, const std::string& kind) {
    PushDb d(s, kind);
    PushService push;
    // The mixed case of 'Alice' and 'App1' shows that user and project match regardless of case.
    // Carol is registered for another project only, so a push to her finds no device.
    d.Exec(
        "insert into qo_mobilenotify (username, projectname, firebase_id) values ('Alice', 'App1', 'dev-a'), "
        "('bob', 'app1', 'dev-b'), ('carol', 'other', 'dev-c')");
    TSorvoEVAL& p = *d.e().CoreParser;
    // Notify resolves these itself: ":who" becomes a list with a blank after its comma, which must
    // still find bob, and ":rid" inside the click text becomes 42.
    p.RegisterVar("who", 'c', "alice, bob");
    p.RegisterVar("rid", 'n', "42");
    const std::string data =
        R"("content_available":true,"data":{"notify_title":"Title","notify_body":"Body é")";
    // The last two of the three closing braces end the "data" object opened in `data` and the body
    // itself, so the two strings are valid only when joined in that order.
    const std::string project = R"("project_details":{"projectname":"app1"}}})";
    struct Case {
        std::string to, onclick, fault;
        std::string recipients;  // the body's first member
        std::string click;       // msg_onclick with its comma, or empty
        std::string answer, message;
    };
    const std::string one = R"({"multicast_id":1,"success":1,"failure":0})";
    // The recipient form follows the list, not the devices found: "alice,dave" yields one device
    // but still registration_ids, while a single name gives "to". The first click name picks the
    // type: transid t, ivname i, qopage_id p, load h; an unknown one such as "open" leaves an
    // empty object. With no success counted the success sentence is left out, hence the leading
    // blank in " 1 Failed to send notification".
    const std::vector<Case> cases = {
        {"alice", "", "", R"("to":"dev-a")", "", one, "1 Notification sent successfully."},
        {"alice,dave", "", "counts 2 1", R"("registration_ids":["dev-a"])", "",
         R"({"multicast_id":1,"success":2,"failure":1})",
         "2 Notification sent successfully. 1 Failed to send notification"},
        {":who", " transid=sord^recordid=:rid ", "", R"("registration_ids":["dev-a","dev-b"])",
         R"("msg_onclick":{"type":"t","value":"transid~sord^recordid~42"},)",
         R"({"multicast_id":1,"success":2,"failure":0})", "2 Notification sent successfully."},
        {"bob", "ivname=list1^\"x=a b\"", "counts 0 1", R"("to":"dev-b")",
         R"("msg_onclick":{"type":"i","value":"ivname~list1^x~a b"},)",
         R"({"multicast_id":1,"success":0,"failure":1})", " 1 Failed to send notification"},
        {"bob", "qopage_id=7", "text", R"("to":"dev-b")",
         R"("msg_onclick":{"type":"p","value":"qopage_id~7"},)", "not a JSON answer",
         "Failed to send notification"},
        {"bob", "load=home", "500", R"("to":"dev-b")", R"("msg_onclick":{"type":"h","value":"load~home"},)",
         "", "Failed to send notification"},
        {"bob", "open=x", "", R"("to":"dev-b")", R"("msg_onclick":{},)", one,
         "1 Notification sent successfully."},
        {"carol", "", "", R"("to":"")", "", R"({"multicast_id":1,"success":0,"failure":0})",
         "Failed to send notification"},
    };
    size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to + " " + c.onclick + " " + c.fault);
        // A fault covers one request: the case after a faulty one sets none and expects a normal
        // answer.
        if (!c.fault.empty()) push.fake->Fail({c.fault});
        const std::string before = d.e().msgnode;
        const std::string answer = d.e().Notify(c.to, "Title", "Body é", c.onclick);
        // For this fault only the status is looked for in the returned text, so the case's
        // `answer` stays empty and is not compared.
        if (c.fault == "500")
            EXPECT_NE(answer.find("500"), std::string::npos) << answer;
        else
            EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(d.AddedMessages(before), c.message);
        const auto requests = push.fake->Requests();
        // The fake keeps the requests of all cases, so the count must grow by exactly one each
        // time; a retry after the 500 fault would fail here. It is an ASSERT because back() needs
        // an element.
        ASSERT_EQ(requests.size(), ++n);
        const testsupport::PushedRequest& r = requests.back();
        EXPECT_EQ(r.path, "/fcm/send");
        EXPECT_EQ(r.contentType, "application/json");
        EXPECT_TRUE(r.authorized);
        EXPECT_EQ(r.problem, "");
        // Compared as text, so member order counts. For "alice" it reads
        // {"to":"dev-a","content_available":true,"data":{...,"project_details":{"projectname":"app1"}}};
        // `click` brings its own comma and so can be empty.
        EXPECT_EQ(r.body, "{" + c.recipients + "," + data + "," + c.click + project);
    }
    // Each send is recorded with the Authorization value masked; the key is written nowhere.
    const std::vector<std::string> headers =
        storeservertest::Column(d.db.admin(), "select header from qoapijobdetails");
    // Failed sends are recorded too: the count equals the number of cases, including the 500 and
    // the unreadable answer.
    ASSERT_EQ(headers.size(), cases.size());
    for (const std::string& h : headers) EXPECT_EQ(h, std::string("Authorization=") + platform::kMaskedValue);
    EXPECT_FALSE(d.Written(TestServerKey()));
}

inline void NotifyFailures(const testsupport::ServerSettings& s, const std::string& kind) {
    PushDb d(s, kind);
    PushService push;
    // Turns the outcome into text, so that a call which wrongly succeeds shows up as "no error" in
    // the comparison.
    const auto raised = [&](const std::string& to) {
        try {
            d.e().Notify(to, "t", "b", "");
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    // Without breakonerror the failure is added to the messages, traced and raised.
    std::string before = d.e().msgnode;
    EXPECT_EQ(raised("  "), "Username not specified...!!!");
    EXPECT_EQ(d.AddedMessages(before), "Username not specified...!!!");
    EXPECT_TRUE(d.Written("Error in Notify - Username not specified...!!!"));
    EXPECT_EQ(d.e().Error_msg, "");
    // With breakonerror it is raised as it is.
    d.e().breakonerror = true;
    // Taken again because the first failure has already lengthened the fragment.
    before = d.e().msgnode;
    EXPECT_EQ(raised(""), "Username not specified...!!!");
    EXPECT_EQ(d.AddedMessages(before), "");
    d.e().breakonerror = false;
    {
        EnvSetting unset("QO_PUSH_SERVER_KEY", "");
        EXPECT_EQ(raised("alice"), "The push server key is not set (QO_PUSH_SERVER_KEY).");
    }
    {
        // A key the service does not know: refused, reported as not sent.
        EnvSetting wrong("QO_PUSH_SERVER_KEY", "AAAAwrongKey:abc");
        before = d.e().msgnode;
        const std::string answer = d.e().Notify("alice", "t", "b", "");
        EXPECT_NE(answer.find("401"), std::string::npos) << answer;
        EXPECT_EQ(d.AddedMessages(before), "Failed to send notification");
        // Just one request in the whole case: the blank recipient and the unset key were both
        // stopped before anything was sent.
        ASSERT_EQ(push.fake->Requests().size(), 1u);
        EXPECT_FALSE(push.fake->Requests()[0].authorized);
    }
}

// ---- the mail-settings test

inline void TestMailSettingsOnEachChannel(const testsupport::ServerSettings& s, const std::string& kind) {
    PushDb d(s, kind);
    // The password column holds the MD5 hex, so the cases with valAuth "true" pass only if the
    // typed password is hashed before the comparison. The address is stored in mixed case to show
    // that its case is ignored.
    d.Exec("insert into qousers (username, email, password) values ('alice', 'Alice@X.test', '" +
           platform::MD5Hex("s3cret") + "')");
    TempFolder dir;
    std::string cert, key;
    testsupport::MakeSelfSignedCertificate(dir.path().string(), cert, key);
    EnvSetting ca("QO_SMTP_CA_FILE", cert);
    struct Case {
        std::string mode;     // the server's channel; "closed": nothing listens
        std::string channel;  // QO_SMTP_TLS_MODE: the channel ports 465 (implicit) and 587 (starttls) pick
        bool allowPlain;
        std::string userid, pwd, valAuth, mailfrom;
        std::string result;
        bool authenticated;
    };
    const std::string sent = "Test mail has been sent to from@x.test";
    const std::vector<Case> cases = {
        // Another port than 465 and 587 (25): plain SMTP, no authentication without a password.
        {"plain", "", false, "bob", "", "", "from@x.test", sent, false},
        {"plain", "", false, "bob", "pw-1", "", "from@x.test",
         "Connection failed. : SMTP authentication failed.", false},
        {"plain", "", true, "bob", "pw-1", "", "from@x.test", sent, true},
        // 465: TLS from the start; 587: STARTTLS.
        {"implicit", "implicit", false, " bob ", " pw-1 ", "", "from@x.test", sent, true},
        {"starttls", "starttls", false, "bob", "pw-1", "", "from@x.test", sent, true},
        {"starttls", "starttls", false, "bob", "wrong", "", "from@x.test",
         "Connection failed. : SMTP authentication failed.", false},
        // The user's own credentials instead of the server's authentication.
        {"starttls", "starttls", false, "ALICE@x.test", "s3cret", "true", "from@x.test", sent, false},
        {"starttls", "starttls", false, "alice@x.test", "wrong", "true", "from@x.test",
         "Connection failed. : Invalid email/password.", false},
        {"plain", "", false, "", "", "", " ",
         "Connection failed. : EmailId is not available for login user alice", false},
        {"plain", "", false, "", "", "", "refuse@x.test", "Error in sending mail through SMTP.", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode + " " + c.userid + "/" + c.pwd + " " + c.valAuth + " " + c.mailfrom);
        testsupport::SmtpSinkOptions o;
        o.mode = c.mode;
        o.cert = cert;
        o.key = key;
        o.user = "bob";
        o.password = "pw-1";
        // The sink accepts a password without TLS in plain mode, so the refusal in the second case
        // comes from the engine, not from the server; the third case differs only in the allowing
        // setting and authenticates.
        o.allowPlainAuth = c.mode == "plain";
        testsupport::SmtpSink sink(dir / ("sink" + std::to_string(n++)), o);
        // The sink listens on a port of its own, not 465 or 587, so the channel has to be forced
        // by this setting instead of following from the port number.
        EnvSetting tls("QO_SMTP_TLS_MODE", c.channel);
        EnvSetting allow("QO_SMTP_ALLOW_PLAIN_AUTH", c.allowPlain ? "1" : "");
        EXPECT_EQ(d.e().TestMailSettings(" 127.0.0.1 ", std::to_string(sink.Port()), c.userid, c.pwd,
                                         c.valAuth, c.mailfrom),
                  c.result);
        const auto mails = sink.Mails();
        // A failed test must leave no mail behind, whether it stopped at the credentials, at the
        // sender or at the sink's refusal.
        ASSERT_EQ(mails.size(), c.result == sent ? 1u : 0u);
        if (!mails.empty()) {
            EXPECT_TRUE(mailtest::Has(mails[0], "X-Envelope-To: from@x.test"));
            EXPECT_TRUE(mailtest::Has(mails[0], "Subject: Test Mail"));
            EXPECT_EQ(mailtest::Has(mails[0], "X-Authenticated: yes"), c.authenticated);
        }
    }
    // Nothing listening: the connection's failure.
    const std::string closed = d.e().TestMailSettings("127.0.0.1", "9", "", "", "", "from@x.test");
    // Only the prefix is compared, as the rest is the connection's own error text.
    EXPECT_EQ(closed.rfind("Connection failed. : ", 0), 0u) << closed;
    EXPECT_EQ(d.e().TestMailSettings("127.0.0.1", "25a", "", "", "", "from@x.test"),
              "Connection failed. : '25a' is not a valid integer value");
    // The caller gets the general authentication failure, while the exact reason goes to the
    // trace. Finding it also proves that the trace was being written, without which the two
    // password checks below would pass on an empty log.
    EXPECT_TRUE(d.Written(
        "\\uDoCoreAction\\TestMailSettings - The SMTP password is not sent over a channel without TLS"));
    EXPECT_FALSE(d.Written("pw-1"));
    EXPECT_FALSE(d.Written("s3cret"));
}

}  // namespace pushtest

// A new case has to be added to this list to run, and needs the same two parameters, the server
// settings and the kind.
#define QO_PUSH_SERVER_CASES(Suite, server, kind)                                                     \
    QO_SERVER_CASES(Suite, server, kind, pushtest, NotifySendsToTheRegisteredDevices, NotifyFailures, \
                    TestMailSettingsOnEachChannel)
