#pragma once
// Cases of the mail sender on a real server, written once and run on each kind: mail nodes delivered to an
// SMTP server on 127.0.0.1 (plain, STARTTLS and implicit TLS), with attachments from the form's print
// forms, PDF formats, report templates and stored attachments, produced by stub hooks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "formula/USorvoEVAL.h"
#include "platform/Files.h"
#include "platform/Grid.h"
#include "platform/Strings.h"
#include "tests/support/FakeGitHost.h"
#include "tests/support/PublishPeers.h"
#include "tests/support/ServerCase.h"
#include "tests/transactions/PublishServerCases.h"
#include "transactions/uXSMTP.h"

namespace mailtest {

using publishtest::Exec;

// Sets an environment setting for the scope.
struct EnvSetting {
    EnvSetting(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        if (old) saved_ = old, had_ = true;
        setenv(name, value.c_str(), 1);
    }
    ~EnvSetting() { had_ ? setenv(name_, saved_.c_str(), 1) : unsetenv(name_); }
    const char* name_;
    std::string saved_;
    bool had_ = false;
};

inline bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A mail node from its elements.
inline platform::TXMLDocument Node(const std::string& inner) {
    return platform::TXMLDocument::FromXML("<param task=\"email\">" + inner +
                                           "<msoutlook>false</msoutlook></param>");
}

struct Mailer {
    Mailer(dbmtest::TestDb& db, const std::string& kind, const std::string& password)
        : p(db, kind, password, "https://127.0.0.1:9/none") {
        TGeneralFunctions& g = *p.session.dbm->gf;
        g.MailHost = "127.0.0.1";
        g.MailFrom = "app@example.test";
        g.AppName = "app1";
        g.connectionname = "app1";
        platform::ForceDirectories(g.StartPath);
    }
    // A sender for the test form's record 7 with stub print hooks that write the files they are asked for.
    std::unique_ptr<TXSMTP> Sender() {
        auto m = std::make_unique<TXSMTP>();
        m->Qopro = p.provider.get();
        m->Parser = p.parser.get();
        m->StructType = "tstruct";
        m->StructName = "sinv";
        m->RecId = "7";
        m->OnPrintDocForm = [](bool, const std::string& type, const std::string& name,
                               const std::string& file) {
            platform::WriteFileBytes(file, "print " + type + " " + name);
        };
        m->OnPrintPDF = [](const std::string& name, const std::string& file) {
            platform::WriteFileBytes(
                platform::ExtractFileExt(file).empty() && Has(file, "FastAttachments") ? file + ".pdf" : file,
                "pdf " + name);
        };
        return m;
    }
    // Sends the node; the failure's text, or empty.
    std::string Send(TXSMTP& m, const platform::TXMLDocument& node) {
        try {
            EXPECT_EQ(m.SendMail(node.DocumentElement()), "");
            return "";
        } catch (const std::exception& e) {
            return e.what();
        }
    }
    void SetPort(int port) { p.session.dbm->gf->MailPort = std::to_string(port); }
    TGeneralFunctions& G() { return *p.session.dbm->gf; }
    publishtest::Publisher p;
};

inline void Delivery(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    TempFolder dir;
    std::string cert, key;
    testsupport::MakeSelfSignedCertificate(dir.path().string(), cert, key);
    EnvSetting ca("QO_SMTP_CA_FILE", cert);
    testsupport::SmtpSink plain(dir / "plain", {});
    Mailer m(db, kind, s.password);
    m.SetPort(plain.Port());

    // A plain mail, blind copies from a first child, two body lines.
    auto x = m.Sender();
    EXPECT_EQ(
        m.Send(*x, Node("<bcc>b@x.test</bcc><mailto> a@x.test </mailto><cc></cc><subject>Hello</subject>"
                        "<body><IO>Line one</IO><IO>Line two</IO></body>")),
        "");
    std::vector<std::string> mails = plain.Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_TRUE(Has(mails[0], "X-Envelope-From: <app@example.test>") ||
                Has(mails[0], "X-Envelope-From: app@example.test"));
    EXPECT_TRUE(Has(mails[0], "X-Envelope-To: a@x.test"));
    EXPECT_TRUE(Has(mails[0], "X-Envelope-To: b@x.test"));
    EXPECT_FALSE(Has(mails[0], "Bcc:"));
    EXPECT_TRUE(Has(mails[0], "Subject: Hello"));
    EXPECT_TRUE(Has(mails[0], "Line one\r\nLine two"));

    // Field references: a numeric variable through the FormatNumber hook, an unknown name kept; a second
    // mail of the same sender without bcc has no blind copies.
    m.p.parser->RegisterVar("amt", 'n', "1234");
    m.p.parser->RegisterVar("to", 'c', "c@x.test");
    m.p.parser->RegisterVar("Qop_FromMailId", 'c', " desk@example.test ");
    x->FormatNumber = [](const std::string& name, const std::string& value) {
        return name == "amt" && value == "1234" ? std::string("1,234") : value;
    };
    EXPECT_EQ(
        m.Send(*x, Node("<mailto>:to</mailto><cc/><subject>Total :amt for :nosuch</subject><body><IO>Dear "
                        ":to ok</IO></body>")),
        "");
    mails = plain.Mails();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_TRUE(Has(mails[1], "Subject: Total 1,234 for :nosuch"));
    EXPECT_TRUE(Has(mails[1], "Dear c@x.test ok"));
    EXPECT_TRUE(Has(mails[1], "desk@example.test"));
    EXPECT_FALSE(Has(mails[1], "b@x.test"));

    // Workflow mode: an HTML body framed by the head and tail lines, line feeds as <br>.
    platform::TStringList head, tail;
    head.Add("<p>start</p>");
    tail.Add("<p>end</p>");
    auto w = m.Sender();
    w->fromworkflow = true;
    w->mlstlst = &head;
    w->mlenlst = &tail;
    EXPECT_EQ(m.Send(*w, Node("<mailto>:to</mailto><cc/><subject>Task</subject><body><IO>one</IO><IO>two</IO>"
                              "</body>")),
              "");
    mails = plain.Mails();
    ASSERT_EQ(mails.size(), 3u);
    EXPECT_TRUE(Has(mails[2], "text/html"));
    EXPECT_TRUE(Has(mails[2], "<p>start</p>"));
    EXPECT_TRUE(Has(mails[2], "one=0D<br>two")) << mails[2];  // quoted-printable: the CR stays before <br>

    // A refusal: its text and its enhanced code on two lines; a missing element; the mail client.
    EXPECT_EQ(m.Send(*x, Node("<mailto>refuse@x.test</mailto><cc/><subject>s</subject>")),
              "Recipient refused by policy\r\n5.7.1");
    EXPECT_EQ(m.Send(*x, Node("<mailto/><cc/><subject>s</subject>")), "To address can't be empty");
    EXPECT_EQ(m.Send(*x, platform::TXMLDocument::FromXML("<param><mailto>a@x.test</mailto></param>")),
              "List index out of bounds (-1)");
    EXPECT_EQ(
        m.Send(*x, platform::TXMLDocument::FromXML(
                       "<param><mailto>a@x.test</mailto><cc/><subject>s</subject><msoutlook>TRUE</msoutlook>"
                       "</param>")),
        "MS Outlook not installed...");
    EXPECT_EQ(
        publishtest::CountContaining(m.p.Log(), "\\uXSMTP\\SendMailByClient - MS Outlook not installed..."),
        1);
    EXPECT_EQ(plain.Mails().size(), 3u);
}

inline void Channels(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    TempFolder dir;
    std::string cert, key;
    testsupport::MakeSelfSignedCertificate(dir.path().string(), cert, key);
    EnvSetting ca("QO_SMTP_CA_FILE", cert);
    Mailer m(db, kind, s.password);
    const platform::TXMLDocument node = Node("<mailto>a@x.test</mailto><cc/><subject>s</subject>");
    m.G().MailUserId = "bob";
    m.G().MailPassword = "pw-1";
    struct Case {
        std::string mode, setting;  // the server's channel, QO_SMTP_TLS_MODE
        bool allowPlain;
        std::string password, transparent;
        std::string error;
        bool authenticated;
    };
    const std::vector<Case> cases = {
        {"starttls", "starttls", false, "pw-1", "", "", true},
        {"implicit", "implicit", false, "pw-1", "", "", true},
        {"implicit", "implicit", false, "wrong", "", "SMTP authentication failed", false},
        {"starttls", "starttls", false, "pw-1", "TRUE", "", false},  // transparent: no AUTH
        {"plain", "none", false, "pw-1", "", "SMTP authentication failed", false},
        {"plain", "none", true, "pw-1", "", "", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode + " " + c.password + " " + c.transparent + (c.allowPlain ? " plain auth" : ""));
        testsupport::SmtpSinkOptions o;
        o.mode = c.mode;
        o.cert = cert;
        o.key = key;
        o.user = "bob";
        o.password = "pw-1";
        o.allowPlainAuth = c.mode == "plain";
        testsupport::SmtpSink sink(dir / ("sink" + std::to_string(n++)), o);
        m.SetPort(sink.Port());
        EnvSetting tls("QO_SMTP_TLS_MODE", c.setting);
        EnvSetting allow("QO_SMTP_ALLOW_PLAIN_AUTH", c.allowPlain ? "1" : "");
        m.G().MailPassword = c.password;
        m.p.parser->RegisterVar("transparent_mailauth", 'c', c.transparent);
        auto x = m.Sender();
        EXPECT_EQ(m.Send(*x, node), c.error);
        const auto mails = sink.Mails();
        ASSERT_EQ(mails.size(), c.error.empty() ? 1u : 0u);
        if (!mails.empty()) {
            EXPECT_EQ(Has(mails[0], "X-Authenticated: yes"), c.authenticated);
        }
    }
    EXPECT_EQ(
        publishtest::CountContaining(m.p.Log(), "The SMTP password is not sent over a channel without TLS"),
        1);
    EXPECT_EQ(platform::SmtpTlsForPort("465"), platform::TSmtpTls::Implicit);
    EXPECT_EQ(platform::SmtpTlsForPort("587"), platform::TSmtpTls::StartTls);
    EXPECT_EQ(platform::SmtpTlsForPort("25"), platform::TSmtpTls::None);
}

// The names of a mail's attachments, in order.
inline std::vector<std::string> AttachmentNames(const std::string& mail) {
    std::vector<std::string> out;
    const std::string key = "filename=\"";
    for (size_t p = mail.find(key); p != std::string::npos; p = mail.find(key, p + 1)) {
        const size_t start = p + key.size();
        out.push_back(mail.substr(start, mail.find('"', start) - start));
    }
    return out;
}

inline void Attachments(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    storeservertest::MakeTables(db, kind, s.password, storetest::Form());
    TempFolder dir;
    testsupport::SmtpSink sink(dir / "mail", {});
    Mailer m(db, kind, s.password);
    m.SetPort(sink.Port());
    // The form keeps stored attachments; two print forms, one PDF format, one report template.
    platform::TXMLDocument def = platform::TXMLDocument::FromXML(platform::StringReplace(
        storetest::Form(), "<a2>Sales</a2></sinv>", "<a2>Sales</a2><a18>True</a18></sinv>"));
    m.p.provider->SetStructure("tstructs", "sinv", "Sales", def, false);
    for (const char* name : {"pick", "packing"})
        Exec(db, std::string("insert into prints (name, caption, sname, printdoctype, blobno) values ('") +
                     name + "', '" + name + "', 'tsinv', 'R', 1)");
    Exec(db, "insert into pdfprops (name, caption, transid, blobno) values ('pdfa', 'pdfa', 'sinv', 1)");
    Exec(db, "insert into qofastlink (transid, caption, output) values ('sinv', 'report1', 'pdf')");
    Exec(db, std::string("create table sinvattach (recordid numeric(16), filename varchar(100), template ") +
                 (kind == "postgre" ? "bytea" : "longblob") + ", blobno numeric(3))");
    Exec(db, std::string(
                 "insert into sinvattach (recordid, filename, template, blobno) values (7, 'doc1.txt', ") +
                 (kind == "postgre" ? "'\\x73746f726564'::bytea" : "x'73746f726564'") + ", 1)");
    const std::string start = m.G().StartPath;
    const std::string own = dir / "Own File.txt";
    platform::WriteFileBytes(own, "mine");
    const auto node = [](const std::string& list, const std::string& extra = "") {
        return Node("<mailto>a@x.test</mailto><cc/><subject>files</subject><edAttach>" + list +
                    "</edAttach>" + extra);
    };
    size_t sent = 0;
    const auto last = [&] {
        const auto mails = sink.Mails();
        EXPECT_EQ(mails.size(), ++sent);
        return mails.empty() ? std::string() : mails.back();
    };

    // Codes and a plain file; the generated files go after the send, the plain file stays.
    auto x = m.Sender();
    EXPECT_EQ(m.Send(*x, node("w__pick;p__pdfa;f__report1;a__doc1.txt;" + own)), "");
    std::string mail = last();
    EXPECT_EQ(AttachmentNames(mail),
              (std::vector<std::string>{"pick", "pdfa", "report1.pdf", "doc1.txt", "Own File.txt"}));
    EXPECT_TRUE(Has(mail, platform::EncodeBase64("stored")));
    for (const std::string& f :
         {start + "pick", start + "PDF/pdfa", start + "FastAttachments/report1.pdf", start + "doc1.txt"})
        EXPECT_FALSE(platform::FileExists(f)) << f;
    EXPECT_EQ(platform::ReadFileBytes(own), "mine");

    // Everything of the form, wildcards, and a missing file.
    EXPECT_EQ(m.Send(*x, node("*.*")), "");
    EXPECT_EQ(AttachmentNames(last()),
              (std::vector<std::string>{"packing", "pick", "pdfa", "report1.pdf", "doc1.txt"}));
    EXPECT_EQ(m.Send(*x, node("w__pa*")), "");
    EXPECT_EQ(AttachmentNames(last()), (std::vector<std::string>{"packing"}));
    EXPECT_EQ(m.Send(*x, node("w__pick;" + start + "nothing.txt")),
              "Cannot find file " + start + "nothing.txt");

    // Stored attachments from the attachment folder; a rename list with a gap: the caller's file is
    // renamed as a copy and stays as it was.
    const std::string att = dir / "att";
    platform::ForceDirectories(att + "/sinv");
    platform::WriteFileBytes(att + "/sinv/7-notes.txt", "folder note");
    m.p.parser->RegisterVar("QopAttachmentPath", 'c', att);
    auto y = m.Sender();
    EXPECT_EQ(
        m.Send(*y, node("a__notes.txt;w__pick;" + own, "<attachrenamelist>first;;third</attachrenamelist>")),
        "");
    mail = last();
    EXPECT_EQ(AttachmentNames(mail), (std::vector<std::string>{"first.txt", "pick", "third.txt"}));
    EXPECT_TRUE(Has(mail, platform::EncodeBase64("folder note")));
    EXPECT_EQ(platform::ReadFileBytes(own), "mine");
    EXPECT_TRUE(platform::FileExists(att + "/sinv/7-notes.txt"));
    EXPECT_EQ(m.Send(*y, node(own, "<attachrenamelist>..\\up</attachrenamelist>")),
              "'..\\up' is not a valid file name");

    // Compression: each file as its archive; a zip of the caller's stays as it is.
    const std::string zip = dir / "given.zip";
    platform::WriteFileBytes(zip, "PK");
    auto z = m.Sender();
    EXPECT_EQ(m.Send(*z, node("w__pick;" + own + ";" + zip, "<ChkCompress>True</ChkCompress>")), "");
    EXPECT_EQ(AttachmentNames(last()), (std::vector<std::string>{"pick.zip", "Own File.zip", "given.zip"}));
    EXPECT_TRUE(platform::FileExists(zip));
    EXPECT_EQ(platform::ReadFileBytes(own), "mine");

    // A list from a field reference may only name files of the application's folders.
    m.p.parser->RegisterVar("files", 'c', own);
    EXPECT_EQ(m.Send(*z, node(":files")),
              "Cannot attach '" + own + "': it lies outside the application's folders");
    platform::WriteFileBytes(start + "inside.txt", "in");
    m.p.parser->RegisterVar("files", 'c', start + "inside.txt");
    EXPECT_EQ(m.Send(*z, node(":files")), "");
    EXPECT_EQ(AttachmentNames(last()), (std::vector<std::string>{"inside.txt"}));

    // An iview mail: its HTML file is zipped above 525,000 bytes when compression is off.
    platform::TStringGrid grid(3, 3);
    platform::TStringList cols;
    cols.Add("recordid");
    cols.Add("docno");
    grid.SetCell(1, 1, "7");
    size_t size = 600000;
    const auto iview = [&] {
        auto v = m.Sender();
        v->StructType = "iview";
        v->StructName = "sinvlist";
        v->AssTStruct = "sinv";
        v->sg = &grid;
        v->ColNames = &cols;
        v->CurRowno = 1;
        v->OnWriteIviewHtml = [&](const std::string& file) {
            platform::WriteFileBytes(file, std::string(size, 'h'));
        };
        return v;
    };
    auto v = iview();
    EXPECT_EQ(m.Send(*v, node("IVIEW AS HTML")), "");
    EXPECT_EQ(AttachmentNames(last()), (std::vector<std::string>{"sinvlist.zip"}));
    EXPECT_FALSE(platform::FileExists(start + "sinvlist.htm"));
    size = 500000;
    EXPECT_EQ(m.Send(*v, node("IVIEW AS HTML")), "");
    EXPECT_EQ(AttachmentNames(last()), (std::vector<std::string>{"sinvlist.htm"}));
    v->OnWriteIviewHtml = nullptr;
    EXPECT_EQ(m.Send(*v, node("IVIEW AS WORDDOC")), "IVIEW AS WORDDOC is not available");
}

}  // namespace mailtest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_MAIL_SERVER_CASES(Suite, server, kind) \
    QO_SERVER_CASES(Suite, server, kind, mailtest, Delivery, Channels, Attachments)
