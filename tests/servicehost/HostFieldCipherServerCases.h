#pragma once
// Enciphered fields through the service host on a real server: the invoice form's note (encrypted="T")
// saved, loaded and amended in several scripts and with its blanks, values stored in the code page before
// read as they were; and the deployment's field cipher key: `update-schema` records its check value where
// there is none, after which a host run with another key, or without the setting, refuses every call of the
// project (login, load, amend, a pick list's search) with a message naming QO_FIELD_CIPHER_KEY, nothing read
// or written, as does `update-schema` itself; with the deployment's key everything works as before.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/FieldCipherKeyCheck.h"
#include "foundation/uAES.h"
#include "platform/CodePage.h"
#include "platform/Json.h"
#include "schemaupdate/uUpdateMgrVerDetails.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/servicehost/HostFormSaveServerCases.h"
#include "tests/support/CuttableRelay.h"
#include "tests/support/ServerCase.h"
#include "tests/support/SourceTree.h"

namespace hostciphertest {

using hostformsavetest::InvoiceHost;

// The form without the scripts that set the note on load: what is loaded is what was stored.
inline std::string NoteForm() {
    return dbcallservertest::AmountRequired();
}

inline std::string XmlText(const std::string& text) {
    return platform::StringReplace(
        platform::StringReplace(platform::StringReplace(text, "&", "&amp;", platform::rfReplaceAll), "<",
                                "&lt;", platform::rfReplaceAll),
        ">", "&gt;", platform::rfReplaceAll);
}

// The value a load answer gives the header field `name`; "<none>" when it gives none.
inline std::string Loaded(const std::string& answer, const std::string& name) {
    const std::string head = "{\"n\":\"" + name + "\",\"v\":";
    const size_t at = answer.find(head);
    if (at == std::string::npos) return "<none>";
    size_t end = at + head.size() + 1;
    while (end < answer.size() && answer[end] != '"') end += answer[end] == '\\' ? 2 : 1;
    return platform::ParseJSON("[" + answer.substr(at + head.size(), end + 1 - at - head.size()) + "]")[0]
        .get<std::string>();
}

// A new invoice with one line and the note given; answers its record id (empty when the save failed).
inline std::string SaveNote(InvoiceHost& h, const std::string& note, const std::string& amount = "10") {
    const std::string saved =
        h.Call("SaveData", "",
               hostformsavetest::Data(hostformsavetest::Header(amount) + "<note>" + XmlText(note) + "</note>",
                                      {{"pen", "1", "1.00", "1.00"}}));
    std::smatch m;
    if (!std::regex_search(saved, m, std::regex("recordid=([0-9]+)"))) {
        ADD_FAILURE() << saved;
        return {};
    }
    return m[1].str();
}

inline std::string Load(InvoiceHost& h, const std::string& rid) {
    return h.Call("LoadData", "transid=\"sinv\" recordid=\"" + rid + "\"");
}

// The record sent back with its line and the note as the load gave them, with another amount: an amend of
// the header.
inline std::string Amend(InvoiceHost& h, const std::string& rid, const std::string& loaded,
                         const std::string& amount) {
    const std::string line = h.One("select sinvdetid from sinvdet where sinvid = " + rid);
    return h.Call("SaveData", "",
                  hostformsavetest::Data(hostformsavetest::Header(amount, Loaded(loaded, "docno")) +
                                             "<note>" + XmlText(Loaded(loaded, "note")) + "</note>",
                                         {{"pen", "1", "1.00", "1.00", line}}, rid));
}

inline void EveryCharacterIsKept(const testsupport::ServerSettings& s, const std::string& kind) {
    const std::string key = "the-deployment-own-key";
    InvoiceHost h(s, kind, "", NoteForm(), {"QO_FIELD_CIPHER_KEY=" + key});
    // Each within the 16 bytes the note's 40 hex digits hold (one block).
    const std::vector<std::string> notes = {
        "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7",                    // Greek
        "\xD0\x96",                                            // Cyrillic
        "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0",    // Cyrillic
        "\xE6\xBC\xA2",                                        // CJK
        "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\x8B\xE3\x81\xAA",    // CJK
        "\xF0\x9F\x98\x80 emoji",                              // emoji
        "\xC3\x9C\xE2\x82\xAC\xE6\xBC\xA2\xF0\x9F\x98\x80 x",  // the code page's and others
        "  ab  ",                                              // blanks
        " \xCE\xB1\xCE\xB2 ",                                  // blanks around Greek
        "M\xC3\xBCller \xE2\x82\xAC"
        "5",  // all in the code page
    };
    for (const std::string& note : notes) {
        SCOPED_TRACE(note);
        const std::string rid = SaveNote(h, note);
        if (rid.empty()) continue;
        const std::string stored = h.One("select note from sinv where sinvid = " + rid);
        EXPECT_EQ(DecryptFldValue(stored, "c", key), note);
        const std::string ansi = platform::Utf8ToAnsi(note);
        // What the code page holds is stored as it always was.
        if (platform::AnsiToUtf8(ansi) == note) {
            EXPECT_EQ(stored, EncryptAESString(ansi, key));
        }
        const std::string loaded = Load(h, rid);
        EXPECT_EQ(Loaded(loaded, "note"), note) << loaded;
        // An amend of the loaded record keeps the note as it was stored.
        const std::string amended = Amend(h, rid, loaded, "20");
        EXPECT_NE(amended.find("\"save\": \"success\""), std::string::npos) << amended;
        EXPECT_EQ(h.One("select note from sinv where sinvid = " + rid), stored);
        EXPECT_EQ(Loaded(Load(h, rid), "note"), note);
    }
    // A text whose cipher text exceeds the note's width of 40 (more than 16 bytes) is refused, as such.
    const std::string invoices = h.One("select count(*) from sinv");
    for (const std::string& note :
         {std::string(17, 'a'),
          std::string("\xCE\xB1\xCE\xB2\xCE\xB3\xCE\xB4\xCE\xB5\xCE\xB6\xCE\xB7\xCE\xB8"),
          std::string("abcdefghijklmn\xCE\xA9")}) {
        SCOPED_TRACE(note);
        const std::string saved =
            h.Call("SaveData", "",
                   hostformsavetest::Data(hostformsavetest::Header("10") + "<note>" + note + "</note>",
                                          {{"pen", "1", "1.00", "1.00"}}));
        EXPECT_NE(
            saved.find("Note : the enciphered value does not fit in the width of 40 (it takes 72 "
                       "characters); this field holds enciphered values of up to 16 bytes (16 characters "
                       "of the code page, fewer of other scripts)"),
            std::string::npos)
            << saved;
    }
    EXPECT_EQ(h.One("select count(*) from sinv"), invoices);
    // Values stored in the code page before: read as they were, blanks and the "?" of a lost character kept.
    const std::string rid = SaveNote(h, "x");
    for (const std::string& old :
         {std::string("caf\xE9 \x80 5"), std::string("????"), std::string(" old ")}) {
        SCOPED_TRACE(old);
        h.Exec("update sinv set note = '" + EncryptAESString(old, key) + "' where sinvid = " + rid);
        EXPECT_EQ(Loaded(Load(h, rid), "note"), platform::AnsiToUtf8(old));
    }
}

// The invoice form's host at the program's version (nothing of the version list is due) on a deployment
// whose records are enciphered with `key`.
struct KeyedHost : InvoiceHost {
    KeyedHost(const testsupport::ServerSettings& s, const std::string& kind, const std::string& key)
        : InvoiceHost(s, kind, "", NoteForm(), {"QO_FIELD_CIPHER_KEY=" + key}) {
        std::string props = One("select props from qoprops where name = 'app'");
        props.insert(props.find('>'), " appverno=\"" + TUpdateMgrVerDetails::LastVersion() + "\"");
        bed.db.StoreAppProps(props, 1);
    }
    // `update-schema` on the host's folder with the key setting given ("QO_FIELD_CIPHER_KEY=..."; empty: the
    // setting unset).
    std::pair<std::string, int> UpdateSchema(const std::string& setting,
                                             const std::string& connection = "app1") const {
        return hosttest::Shell((setting.empty() ? "env -u QO_FIELD_CIPHER_KEY" : "env '" + setting + "'") +
                               " '" + hosttest::Program() + "' update-schema --folder '" + bed.Folder() +
                               "' --connection " + connection + " 2>&1");
    }
    std::string Check() {
        const std::string props = One("select props from qoprops where name = 'app'");
        std::smatch m;
        return std::regex_search(props, m,
                                 std::regex(std::string(kFieldCipherKeyCheckAttribute) + "=\"([^\"]*)\""))
                   ? m[1].str()
                   : std::string();
    }
    void Restart(const std::string& setting) {
        EXPECT_EQ(host.Stop(), 0);
        env = {setting};
        StartHost();
    }
};

inline const char* const kCustomerSearch = "transid=\"sinv\" field=\"customer\" sqlfield=\"\" value=\"A\"";

inline const char* const kRefusalLead =
    "The field cipher key is not the one the enciphered values of app1 are enciphered with, and none of them "
    "is read or written with it: ";

inline void AnotherKeyIsRefusedAtEveryCall(const testsupport::ServerSettings& s, const std::string& kind) {
    const std::string key = "deployment-key-0123456789";
    KeyedHost h(s, kind, key);
    const std::string rid = SaveNote(h, "secret note");
    ASSERT_FALSE(rid.empty());
    // Beside the note, the mail password and ann's password enciphered, as a deployment may hold them.
    std::string props = h.One("select props from qoprops where name = 'app'");
    ASSERT_NE(props.find("</props>"), std::string::npos) << props;
    props.insert(props.find("</props>"),
                 "<mail><password>" + EncryptFldValue("mail secret", "t", key) + "</password></mail>");
    h.bed.db.StoreAppProps(props, 1);
    h.Exec("update qousers set password = '" + EncryptStr("secret", key) + "' where username = 'ann'");
    const std::string raw =
        "select concat(n.note, ' ', u.password, ' ', p.props) from sinv n, qousers u, "
        "qoprops p where u.username = 'ann' and p.name = 'app'";
    const std::string rows = h.One(raw);

    // A deployment without a check value gets none from a run without its key or with another: the values
    // it holds enciphered do not read with that key. Nothing is written.
    ASSERT_EQ(h.Check(), "");
    for (const auto& [setting, advice] : std::vector<std::pair<std::string, std::string>>{
             {"", "QO_FIELD_CIPHER_KEY is not set (the delivered key is in use); set it to the key of app1"},
             {"QO_FIELD_CIPHER_KEY=another-key", "set QO_FIELD_CIPHER_KEY to the key of app1"}}) {
        SCOPED_TRACE(setting);
        const auto [refused, refusedStatus] = h.UpdateSchema(setting);
        EXPECT_EQ(refusedStatus, 1) << refused;
        EXPECT_NE(
            refused.find("Schema update failed: " + std::string(kRefusalLead) + advice +
                         " (no check value was recorded: 3 of the 3 enciphered values read, in the mail "
                         "password of the application properties, qousers.password and sinv.note, do "
                         "not read with this key)"),
            std::string::npos)
            << refused;
        EXPECT_EQ(refused.find("Updating version"), std::string::npos) << refused;
        EXPECT_EQ(h.Check(), "");
        EXPECT_EQ(h.One(raw), rows);
    }
    // With its key, it gets one, once; the program says what part of the setting is the key.
    const auto [made, status] = h.UpdateSchema("QO_FIELD_CIPHER_KEY=" + key);
    ASSERT_EQ(status, 0) << made;
    EXPECT_NE(
        made.find("Recorded the check value of the field cipher key for app1: programs run with another "
                  "key are refused"),
        std::string::npos)
        << made;
    const std::string note =
        "QO_FIELD_CIPHER_KEY holds 25 characters: its first 16 are the field cipher key, the rest is ignored";
    EXPECT_EQ(made.find(note), made.rfind(note)) << made;
    EXPECT_NE(made.find(note), std::string::npos) << made;
    EXPECT_NE(hosttest::FileOnceItHolds(h.LogFile(), note).find(note), std::string::npos);
    const std::string check = h.Check();
    EXPECT_TRUE(FieldCipherKeyFits(check, key)) << check;
    const auto [again, againStatus] = h.UpdateSchema("QO_FIELD_CIPHER_KEY=" + key);
    EXPECT_EQ(againStatus, 0) << again;
    EXPECT_EQ(again.find("Recorded the check value"), std::string::npos) << again;
    EXPECT_EQ(h.Check(), check);

    const std::string row = "select concat(note, ' ', amount) from sinv where sinvid = " + rid;
    const std::string stored = h.One(row);
    const std::string lead = kRefusalLead;
    for (const auto& [setting, advice] : std::vector<std::pair<std::string, std::string>>{
             {"QO_FIELD_CIPHER_KEY=another-key", "set QO_FIELD_CIPHER_KEY to the key of app1"},
             {"QO_FIELD_CIPHER_KEY=",
              "QO_FIELD_CIPHER_KEY is empty (the delivered key is in use); set it to the key of app1"}}) {
        SCOPED_TRACE(setting);
        h.Restart(setting);
        const std::string refusal = lead + advice;
        // The session opened before: its load and its amend are refused, and nothing changes.
        const std::string loaded = Load(h, rid);
        EXPECT_NE(loaded.find(refusal), std::string::npos) << loaded;
        EXPECT_EQ(loaded.find("secret note"), std::string::npos) << loaded;
        const std::string amend = Amend(
            h, rid, "{\"n\":\"docno\",\"v\":\"INV/00001\"},{\"n\":\"note\",\"v\":\"secret note\"}", "99");
        EXPECT_NE(amend.find(refusal), std::string::npos) << amend;
        EXPECT_EQ(h.One(row), stored);
        // Nor a pick list's search, which leaves the session's defaults out.
        const std::string picked = h.Call("AutoGetSearchResultNew", kCustomerSearch);
        EXPECT_NE(picked.find(refusal), std::string::npos) << picked;
        // A new session neither.
        const std::string login =
            hostservertest::Call(h.address, "Login", "Login",
                                 "<root qopapp=\"app1\" sessionid=\"new\" username=\"ann\" password=\"" +
                                     platform::MD5Hex("secret") + "\"/>");
        EXPECT_NE(login.find(refusal), std::string::npos) << login;
        EXPECT_NE(hosttest::FileOnceItHolds(h.LogFile(), "Login refused: " + refusal)
                      .find("Login refused: " + refusal),
                  std::string::npos);
        // Nor the schema update, which records nothing.
        const auto [update, updated] = h.UpdateSchema(setting);
        EXPECT_EQ(updated, 1) << update;
        EXPECT_NE(update.find("Schema update failed: " + refusal), std::string::npos) << update;
        EXPECT_EQ(h.Check(), check);
    }

    // With the deployment's key: logins, loads and amends as before.
    h.Restart("QO_FIELD_CIPHER_KEY=" + key);
    h.Login("ann");
    const std::string loaded = Load(h, rid);
    EXPECT_EQ(Loaded(loaded, "note"), "secret note") << loaded;
    const std::string amended = Amend(h, rid, loaded, "30");
    EXPECT_NE(amended.find("\"save\": \"success\""), std::string::npos) << amended;
    EXPECT_EQ(h.One(row), platform::StringReplace(stored, " 10", " 30", platform::rfReplaceAll));
    const std::string picked = h.Call("AutoGetSearchResultNew", kCustomerSearch);
    EXPECT_EQ(picked.find("QO_FIELD_CIPHER_KEY"), std::string::npos) << picked;
}

// Two runs with different keys on a deployment without a check value: while the first is held on the
// statement that writes its value (another session holds the properties' row), the second is refused as
// already running, and once the first has recorded its key, refused for its own; it is never told that
// its key was recorded. The README's way back removes the value; a run whose connection is lost at that
// write says so, and records nothing; the next run records its key.
inline void TwoKeysOnADeploymentWithoutACheckValue(const testsupport::ServerSettings& s,
                                                   const std::string& kind) {
    const std::string first = "the key of the first run", second = "the key of the second run";
    KeyedHost h(s, kind, first);
    testsupport::CuttableRelay relay(s.host, s.port);
    // The registry with a second entry of the deployment, through the relay.
    WriteBytes(h.bed.dir / "qoapps.xml",
               "<connections>" +
                   dbmtest::RegistryEntry("app1", h.bed.db.DbUser(), kind, h.bed.db.DbCon(),
                                          dbmtest::Scramble(s.password)) +
                   dbmtest::RegistryEntry("relayed", h.bed.db.DbUser(), kind,
                                          "127.0.0.1:" + std::to_string(relay.Port()),
                                          dbmtest::Scramble(s.password)) +
                   "</connections>");
    const std::string props = h.One("select props from qoprops where name = 'app'");
    db::IDbConnection& a = h.bed.db.admin();
    const bool pg = kind == "postgre";
    // Whether a session waits on a lock this one holds.
    const std::string waiting =
        pg ? "select count(*) from pg_stat_activity where pg_backend_pid() = any(pg_blocking_pids(pid))"
           : "select count(*) from information_schema.innodb_trx t join information_schema.processlist p on "
             "p.id = t.trx_mysql_thread_id where t.trx_state = 'LOCK WAIT' and p.db = database()";
    // Runs `run` with the properties' row held, `whileHeld` once it waits for the row, and answers its
    // outcome once the row is free again.
    const auto held = [&](const std::function<std::pair<std::string, int>()>& run,
                          const std::function<void()>& whileHeld) {
        a.StartTransaction();
        a.QueryDirect("select props from qoprops where name = 'app' for update");
        std::pair<std::string, int> outcome;
        std::atomic<bool> done{false};
        std::thread runner([&] {
            outcome = run();
            done = true;
        });
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool blocked = false;
        while (!done && !blocked && std::chrono::steady_clock::now() < end) {
            if (pg) a.QueryDirect("select pg_stat_clear_snapshot()");
            blocked = std::string(a.QueryDirect(waiting)->Value(0, 0)) != "0";
            // The server refreshes what it tells of its transactions only once it was not asked for 0.1 s.
            if (!blocked) std::this_thread::sleep_for(std::chrono::milliseconds(pg ? 20 : 150));
        }
        EXPECT_TRUE(blocked) << outcome.first;
        if (blocked) whileHeld();
        a.Rollback();
        runner.join();
        return outcome;
    };

    const auto [recorded, recordedStatus] =
        held([&] { return h.UpdateSchema("QO_FIELD_CIPHER_KEY=" + first); },
             [&] {
                 const auto [meanwhile, meanwhileStatus] = h.UpdateSchema("QO_FIELD_CIPHER_KEY=" + second);
                 EXPECT_EQ(meanwhileStatus, 1) << meanwhile;
                 EXPECT_NE(meanwhile.find(" is already running."), std::string::npos) << meanwhile;
                 EXPECT_EQ(meanwhile.find("Recorded"), std::string::npos) << meanwhile;
             });
    EXPECT_EQ(recordedStatus, 0) << recorded;
    EXPECT_NE(recorded.find("Recorded the check value of the field cipher key for app1"), std::string::npos)
        << recorded;
    EXPECT_TRUE(FieldCipherKeyFits(h.Check(), first)) << h.Check();
    const auto [after, afterStatus] = h.UpdateSchema("QO_FIELD_CIPHER_KEY=" + second);
    EXPECT_EQ(afterStatus, 1) << after;
    EXPECT_NE(after.find("Schema update failed: " + std::string(kRefusalLead) +
                         "set QO_FIELD_CIPHER_KEY to the key of app1"),
              std::string::npos)
        << after;
    EXPECT_TRUE(FieldCipherKeyFits(h.Check(), first)) << h.Check();

    // The way back the README gives from a check value of a key that is not the deployment's: its statement
    // removes the value, and a run with the deployment's key records that key's. Before that, a run whose
    // connection is lost while it waits to write the value.
    const std::string readme = platform::ReadFileBytes(testsupport::SourcePath("README.md"));
    const size_t statement = readme.find("`update qoprops set props = regexp_replace(");
    ASSERT_NE(statement, std::string::npos);
    h.Exec(readme.substr(statement + 1, readme.find('`', statement + 1) - statement - 1));
    EXPECT_EQ(h.Check(), "");
    EXPECT_EQ(h.One("select props from qoprops where name = 'app'"), props);
    const auto [lost, lostStatus] = held(
        [&] { return h.UpdateSchema("QO_FIELD_CIPHER_KEY=" + second, "relayed"); }, [&] { relay.Cut(); });
    EXPECT_EQ(lostStatus, 1) << lost;
    EXPECT_NE(
        lost.find("Schema update failed: The check value of the field cipher key of relayed could not be "
                  "recorded: the connection to the server was lost ("),
        std::string::npos)
        << lost;
    EXPECT_EQ(h.Check(), "");
    const auto [mended, mendedStatus] = h.UpdateSchema("QO_FIELD_CIPHER_KEY=" + second);
    EXPECT_EQ(mendedStatus, 0) << mended;
    EXPECT_TRUE(FieldCipherKeyFits(h.Check(), second)) << h.Check();
}

}  // namespace hostciphertest

#define QO_HOST_FIELD_CIPHER_CASES(Suite, key, kind)                                                        \
    QO_SERVER_CASES(Suite, key, kind, hostciphertest, EveryCharacterIsKept, AnotherKeyIsRefusedAtEveryCall, \
                    TwoKeysOnADeploymentWithoutACheckValue)
