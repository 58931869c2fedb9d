#pragma once
// The service host as it is deployed, on a real server with the invoice form: slow and refused clients
// store nothing while others are served; a request not valid in its declared encoding is refused whole;
// every answer is well-formed XML 1.0 whatever request text it echoes; a session secret others may read
// stops logins and the host's start; the idle limit holds to the second, and a session's folder goes at
// logout and when the session expires. Each case checks by SQL and by the program folder's listing that
// nothing else changed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Soap.h"
#include "services/LoginService.h"
#include "tests/servicehost/HostFormSaveServerCases.h"
#include "tests/support/ServerCase.h"

namespace hostdeployedtest {

using hostformsavetest::Data;
using hostformsavetest::Header;
using hostformsavetest::InvoiceHost;
using hostformsavetest::Line;
using hostservertest::TablesText;
namespace fs = std::filesystem;

// A save of one invoice in ann's session with the given grid rows.
inline std::string SaveRequest(const InvoiceHost& h, const std::vector<Line>& rows) {
    return "<root " + h.Session() + ">" + Data(Header("100"), rows) + "</root>";
}

// An envelope written by hand, the request text in it as given (bytes of any encoding), its declaration
// naming `encoding`.
inline std::string Envelope(const std::string& op, const std::string& param, const std::string& text,
                            const std::string& encoding = "utf-8") {
    using platform::rfReplaceAll;
    const std::string escaped = platform::StringReplace(
        platform::StringReplace(platform::StringReplace(text, "&", "&amp;", rfReplaceAll), "<", "&lt;",
                                rfReplaceAll),
        ">", "&gt;", rfReplaceAll);
    return "<?xml version=\"1.0\" encoding=\"" + encoding +
           "\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><" + op +
           " xmlns=\"urn:uKMVTStruct-KMVTStruct\"><" + param + ">" + escaped + "</" + param + "></" + op +
           "></soap:Body></soap:Envelope>";
}

// The host's answer to bytes posted to its form service: the body, a line feed, the HTTP status.
inline std::string Post(const InvoiceHost& h, const std::string& bytes) {
    const std::string file = h.logs / "request.bin";
    platform::WriteFileBytes(file, bytes);
    return hosttest::Shell("curl -s -w '\\n%{http_code}' -H 'Content-Type: text/xml' --data-binary @" + file +
                           " http://" + h.address + "/soap/KMVTStruct")
        .first;
}

// The program folder's files, but for those of ann's session.
inline std::vector<std::string> OtherFiles(const InvoiceHost& h) {
    return hosttest::Listing(h.bed.Folder(), "Zantro/" + h.id);
}

// A save's head sent a byte a second by as many connections as one address may open, and a whole save
// trickled by another address: the first are cut, the trickled save is answered 408, a save from the slow
// address meanwhile 503 with Retry-After; none of them runs, while ann is served at once.
inline void SlowAndRefusedClientsStoreNothingWhileOthersAreServed(const testsupport::ServerSettings& s,
                                                                  const std::string& kind) {
    InvoiceHost h(s, kind, "RequestReadSeconds=3\n");
    const std::string tables = TablesText(h.bed, kind);
    const std::vector<std::string> files = OtherFiles(h);
    const std::string save = platform::SoapEnvelope(
        "urn:uKMVTStruct-KMVTStruct", "SaveData", {{"xml", SaveRequest(h, {{"pen", "2", "1.50", "3.00"}})}});
    const std::string head = hosttest::PostHead(save.size());
    std::vector<int> slow;
    for (int i = 0; i < 32; ++i) slow.push_back(hosttest::Connect(h.Port(), "127.0.0.3"));
    const int late = hosttest::Connect(h.Port(), "127.0.0.4");
    ASSERT_TRUE(hosttest::SendText(late, head));
    const int refused = hosttest::Connect(h.Port(), "127.0.0.3");
    ASSERT_TRUE(hosttest::SendText(refused, head + save));
    const std::string busy = hosttest::ReadAnswer(refused, 5000);
    EXPECT_EQ(busy.rfind("HTTP/1.1 503 ", 0), 0u) << busy;
    EXPECT_NE(busy.find("\r\nRetry-After: 1\r\n"), std::string::npos) << busy;
    close(refused);
    // ann, from another address, is served while they trickle.
    const std::string blank = h.Call("DoFormLoad", "recordid=\"0\" transid=\"sinv\" act=\"open\"");
    EXPECT_EQ(blank.rfind("{\"data\":[{\"n\":\"DC1\"", 0), 0u) << blank;
    std::string answer;
    size_t open = slow.size();
    for (size_t sent = 0; sent < 8 && (open > 0 || answer.empty()); ++sent) {
        open = 0;
        for (int fd : slow) open += hosttest::SendText(fd, head.substr(sent, 1)) ? 1 : 0;
        if (answer.empty()) {
            hosttest::SendText(late, save.substr(sent, 1));
            answer = hosttest::ReadAnswer(late, 1000);
        } else {
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    }
    EXPECT_EQ(open, 0u) << "slow connections still open";
    EXPECT_EQ(answer.rfind("HTTP/1.1 408 Request Timeout\r\n", 0), 0u) << answer;
    EXPECT_EQ(hosttest::ReadAnswer(late, 2000), "<closed>");
    close(late);
    for (int fd : slow) close(fd);
    EXPECT_EQ(TablesText(h.bed, kind), tables);
    EXPECT_EQ(OtherFiles(h), files);
}

// One byte that is no UTF-8 in one field of a save refuses the whole request: nothing of it is stored
// (before, the body was read as Latin-1 and "café" of another field stored as "cafÃ©"). A UTF-16 body with
// a lone surrogate is refused too; the same save declared ISO-8859-1 stores its text as written.
inline void BytesNotValidInTheirEncodingAreRefusedWhole(const testsupport::ServerSettings& s,
                                                        const std::string& kind) {
    InvoiceHost h(s, kind);
    const std::string tables = TablesText(h.bed, kind);
    const std::vector<std::string> files = OtherFiles(h);
    const std::string broken =
        Envelope("SaveData", "xml",
                 SaveRequest(h, {{"caf\xC3\xA9", "1", "1.00", "1.00"}, {"t\xE9", "1", "2.00", "2.00"}}));
    const size_t bad = broken.find("t\xE9");
    std::string utf16 = platform::EncodeText(
        Envelope("SaveData", "xml", SaveRequest(h, {{"caf\xC3\xA9", "1", "1.00", "1.00"}}), "utf-16"),
        platform::TTextEncoding::Utf16LE, true);
    const size_t lone = utf16.size() / 2 & ~size_t{1};
    utf16.insert(lone, std::string("\x00\xD8", 2));  // a high surrogate without its low half
    const struct {
        const char* what;
        std::string bytes, fault;
    } refusals[] = {
        {"UTF-8", broken, "The text is not valid UTF-8 at byte " + std::to_string(bad + 1)},
        {"UTF-16", utf16, "The text is not valid UTF-16LE at byte " + std::to_string(lone)},
    };
    for (const auto& r : refusals) {
        const std::string answer = Post(h, r.bytes);
        EXPECT_NE(answer.find("<faultcode>SOAP-ENV:Client</faultcode><faultstring>Malformed SOAP envelope: " +
                              r.fault + "</faultstring>"),
                  std::string::npos)
            << r.what << ": " << answer;
        EXPECT_EQ(answer.substr(answer.size() - 4), "\n500") << r.what;
    }
    EXPECT_EQ(TablesText(h.bed, kind), tables);
    EXPECT_EQ(OtherFiles(h), files);

    const std::string latin1 = Envelope(
        "SaveData", "xml",
        SaveRequest(h, {{"caf\xE9", "1", "1.00", "1.00"}, {"th\xE9", "1", "2.00", "2.00"}}), "ISO-8859-1");
    const std::string saved = Post(h, latin1);
    EXPECT_NE(saved.find("save&quot;: &quot;success"), std::string::npos) << saved;
    EXPECT_EQ(h.Column("select item from sinvdet order by sinvdetrow"),
              (std::vector<std::string>{"caf\xC3\xA9", "th\xC3\xA9"}));
}

// Answers that echo request text: an XML error result holding a field name, a search condition or a record
// id that would close its element, a parameter holding a character XML 1.0 cannot hold, a fault naming an
// encoding that holds one. Every answer, and every XML result in it, is well-formed to a strict parser, and
// the echoed text stays text.
inline void AnswersAreWellFormedWhateverTheyEcho(const testsupport::ServerSettings& s,
                                                 const std::string& kind) {
    InvoiceHost h(s, kind);
    const std::string tables = TablesText(h.bed, kind);
    const std::string choices = "<root " + h.Session() + " transid=\"sinv\" sqlfield=\"\" value=\"\" ";
    const std::string history = "<root " + h.Session() + " transid=\"sinv\" recordid=\"";
    const struct {
        const char* what;
        std::string bytes, echoed;  // the text the answer echoes, as its parsed text holds it
    } cases[] = {
        {"field", Envelope("GetFieldChoices", "s", choices + "field=\"x&lt;/error&gt;&lt;injected/&gt;\"/>"),
         "Field x<injected/> is not a field of the form"},
        {"cond",
         Envelope("GetFieldChoices", "s", choices + "field=\"item\" cond=\"x&lt;/error&gt;&lt;y/&gt;\"/>"),
         "Invalid search condition x<y/>"},
        {"recordid", Envelope("GetHistoryData", "S", history + "1&lt;/error&gt;&lt;x/&gt;\"/>"), "1<x/>"},
        {"control character", Envelope("GetHistoryData", "S", history + "a&#1;b\"/>"), "'ab'"},
        {"encoding", "<?xml version=\"1.0\" encoding=\"x\x01\"?><Envelope/>",
         "XML encoding \"x\": Code page 'x'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string answer = Post(h, c.bytes);
        answer.erase(answer.rfind('\n'));
        EXPECT_TRUE(hosttest::WellFormedXml(answer, h.logs / "answer.xml")) << answer;
        std::string text;
        try {
            text = platform::ReadSoapAnswer(answer, c.bytes.find("GetFieldChoices") != std::string::npos
                                                        ? "GetFieldChoices"
                                                        : "GetHistoryData");
            EXPECT_TRUE(hosttest::WellFormedXml(text, h.logs / "result.xml")) << text;
            const platform::TXMLDocument result = platform::TXMLDocument::FromXML(text);
            EXPECT_EQ(result.DocumentElement().NodeName(), "error") << text;
            EXPECT_TRUE(result.DocumentElement().ChildElements().empty()) << text;
            text = result.DocumentElement().Text();
        } catch (const platform::ESoapError& fault) {
            text = fault.what();
        }
        EXPECT_NE(text.find(c.echoed), std::string::npos) << text;
    }
    EXPECT_EQ(TablesText(h.bed, kind), tables);
}

// A session secret that others may read: the login fails with a message, the host log names the file and
// its mode, no session is registered, and the host does not start again with it.
inline void ASecretOthersMayReadStopsLoginsAndTheStart(const testsupport::ServerSettings& s,
                                                       const std::string& kind) {
    InvoiceHost h(s, kind);
    const std::string secret = h.bed.Folder() + "/qosession.secret";
    const std::string sessions = establishtest::Count(h.bed, "connections");
    ASSERT_EQ(chmod(secret.c_str(), 0644), 0);
    const std::string login =
        hostservertest::Call(h.address, "Login", "Login",
                             "<root qopapp=\"app1\" sessionid=\"new\" username=\"ann\" password=\"" +
                                 platform::MD5Hex("secret") + "\"/>");
    EXPECT_EQ(login, TKMVTStructObj::ErrorResult(kLoginWithoutSecret, false));
    EXPECT_EQ(establishtest::Count(h.bed, "connections"), sessions);
    const std::string reason =
        "the secret file " + secret + " may be read by others than its owner (mode 0644";
    EXPECT_NE(hosttest::FileOnceItHolds(h.LogFile(), reason)
                  .find("Login refused: session keys cannot be issued: " + reason),
              std::string::npos);
    EXPECT_EQ(h.host.Stop(), 0);
    const auto [out, rc] =
        hosttest::Shell(hosttest::Program() + " --folder " + h.bed.Folder() + " --port 0 2>&1");
    EXPECT_EQ(rc, 1);
    EXPECT_NE(out.find("Session keys cannot be issued: " + reason), std::string::npos) << out;
}

// The host says at its start when the field cipher uses the delivered key (QO_FIELD_CIPHER_KEY unset or
// empty), and says nothing of it when the deployment sets its own.
inline void TheDeliveredCipherKeyIsLoggedAtTheStart(const testsupport::ServerSettings& s,
                                                    const std::string& kind) {
    const std::string said = "The field cipher uses the delivered key: set QO_FIELD_CIPHER_KEY";
    for (const auto& [setting, delivered] : std::vector<std::pair<std::string, bool>>{
             {"QO_FIELD_CIPHER_KEY=", true}, {"QO_FIELD_CIPHER_KEY=deployment-own-key", false}}) {
        SCOPED_TRACE(setting);
        InvoiceHost h(s, kind, "", hostformsavetest::InvoiceForm(), {setting});
        EXPECT_EQ(h.host.Stop(), 0);
        const std::string log = hosttest::FileOnceItHolds(h.LogFile(), "Stopping on signal");
        EXPECT_EQ(log.find(said) != std::string::npos, delivered) << log;
    }
}

// UnlockTstructsRecord in ann's session with a key: "done" once the session passes (it issues no key).
inline std::string Unlock(hostformsavetest::SessionClient& h, const std::string& key) {
    return h.Raw("UnlockTstructsRecord",
                 "<root sessionid=\"" + h.id +
                     "\" qopapp=\"app1\" recordid=\"0\" transid=\"sinv\" username=\"ann\" "
                     "appsessionkey=\"" +
                     key + "\"/>");
}

// With QO_SESSION_IDLE_MINUTES=1: a key without its key file passes at 59 s and fails at 61 s (before,
// whole minutes: it passed until 119 s). A session whose last call was 59 s ago passes, one idle for 61 s
// is refused and its folder goes, also for every later call. Logout removes the session's folder; the
// host's sweep at its start removes the folder of a session idle past the limit that nobody calls again.
inline void TheIdleLimitHoldsToTheSecond(const testsupport::ServerSettings& s, const std::string& kind) {
    InvoiceHost h(s, kind, "", hostformsavetest::InvoiceForm(), {"QO_SESSION_IDLE_MINUTES=1"});
    const std::string folder = h.bed.Folder() + "/Zantro/" + h.id;
    const platform::TDateTime now = platform::Now();
    EXPECT_EQ(Unlock(h, hostservertest::KeyMintedAt(h.bed, h.id, platform::IncSecond(now, -59))), "done");
    EXPECT_EQ(Unlock(h, hostservertest::KeyMintedAt(h.bed, h.id, platform::IncSecond(now, -61))),
              TKMVTStructObj::ErrorResult(sessiontest::kAuthFailed, false));
    auto idle = [&](const std::string& sessionFolder, int seconds) {
        for (const auto& e : fs::directory_iterator(sessionFolder))
            if (e.path().extension() == ".txt") hosttest::SetAge(e.path().string(), seconds);
    };
    // The key of a last call 59 s ago, then of one 61 s ago, each with the session's key files as old.
    const std::string recent = hostservertest::KeyIssuedAt(h.bed, h.id, platform::IncSecond(now, -59));
    idle(folder, 59);
    EXPECT_EQ(Unlock(h, recent), "done");
    const std::string old = hostservertest::KeyIssuedAt(h.bed, h.id, platform::IncSecond(now, -61));
    idle(folder, 61);
    EXPECT_EQ(Unlock(h, old), TKMVTStructObj::ErrorResult(sessiontest::kAuthFailed, false));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(Unlock(h, old), TKMVTStructObj::ErrorResult(sessiontest::kAuthFailed, false));

    h.Login("ann");
    ASSERT_TRUE(fs::exists(h.bed.Folder() + "/Zantro/" + h.id));
    EXPECT_EQ(hostservertest::Call(h.address, "Login", "Logout", "<root " + h.Session() + "/>"),
              "{\"logout\":\"done\"}");
    EXPECT_FALSE(fs::exists(h.bed.Folder() + "/Zantro/" + h.id));
    h.Login("ann");
    idle(h.bed.Folder() + "/Zantro/" + h.id, 61);
    EXPECT_EQ(h.host.Stop(), 0);
    h.StartHost();
    for (int waited = 0; waited < 3000 && fs::exists(h.bed.Folder() + "/Zantro/" + h.id); waited += 100)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(h.bed.Folder() + "/Zantro/" + h.id));
    // Only the folders of trace files and logins stay.
    for (const auto& e : fs::directory_iterator(h.bed.Folder() + "/Zantro"))
        EXPECT_NE(e.path().filename().string().size(), 32u) << e.path();
}

}  // namespace hostdeployedtest

#define QO_HOST_DEPLOYED_CASES(Suite, key, kind)                                                       \
    QO_SERVER_CASES(Suite, key, kind, hostdeployedtest,                                                \
                    SlowAndRefusedClientsStoreNothingWhileOthersAreServed,                             \
                    BytesNotValidInTheirEncodingAreRefusedWhole, AnswersAreWellFormedWhateverTheyEcho, \
                    ASecretOthersMayReadStopsLoginsAndTheStart, TheIdleLimitHoldsToTheSecond,          \
                    TheDeliveredCipherKeyIsLoggedAtTheStart)
