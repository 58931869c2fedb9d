#pragma once
// Service calls on a real server, driven as the form service drives them: Create, CreateDbManager,
// ConnectToDB, the operation, CloseProject. The per-server test files call these cases.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/uCompress.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "services/uKMVCommonObj.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/support/ServerCase.h"

namespace sessiontest {

using namespace dbmtest;
namespace fs = std::filesystem;

constexpr const char* kAuthFailed = "Session Authentication failed...";

// A program folder with the registry, an empty local properties file and the secret, on one test database.
struct Bed {
    Bed(const testsupport::ServerSettings& s, const std::string& kind)
        : db(s, kind), kind(kind), password(s.password) {
        WriteRegistry(dir, "app1", db.DbUser(), kind, db.DbCon(), Scramble(password));
        WriteBytes(dir / "qoprops.xml", "");
        // The session key folder as a host makes it: its owner's alone.
        fs::create_directories(dir.path() / "Zantro");
        fs::permissions(dir.path() / "Zantro", fs::perms::owner_all, fs::perm_options::replace);
        settings.SecretFile = dir / "secret";
    }
    std::string Folder() const { return dir.path().string(); }
    // The number of key files of a session.
    int KeyFiles(const std::string& session) const {
        const fs::path p = dir.path() / "Zantro" / session;
        if (!fs::exists(p)) return 0;
        int n = 0;
        for (const auto& e : fs::directory_iterator(p)) n += e.is_regular_file() ? 1 : 0;
        return n;
    }
    std::string One(const std::string& sql) {
        auto r = db.admin().QueryDirect(sql);
        return r->RowCount() > 0 ? std::string(r->Value(0, 0)) : std::string("<none>");
    }
    TestDb db;
    std::string kind, password;
    TempFolder dir;
    TSessionSettings settings;
    // The session clock of the calls; unset, each call runs one second after the one before, so that
    // keys of one session issued in a row differ (a key is the same for the same second and text).
    std::function<platform::TDateTime()> clock;
    std::atomic<int> calls{0};
};

struct Call {
    std::string service = "Save";
    std::string session = "S1";
    std::string user = "admin";
    std::string key = {};
    std::string extraAttrs = {};                      // further root attributes
    std::string body = {};                            // child nodes of the request
    std::string tfile = {};                           // the client's trace request
    std::function<void(TKMVCommonObj&)> before = {};  // after CreateDbManager
    std::function<void(TKMVCommonObj&)> during = {};  // the operation
};

struct Result {
    std::string error, key, close_err;
    bool connected = false;
};

inline Result Run(Bed& bed, const Call& c) {
    Result r;
    TKMVCommonObj obj;
    obj.ProgramFolder = bed.Folder();
    obj.Settings = bed.settings;
    obj.servicename = c.service;
    obj.tfile = c.tfile;
    obj.XMLDoc = platform::TXMLDocument::FromXML("<root username=\"" + c.user + "\" sessionid=\"" +
                                                 c.session + "\" appsessionkey=\"" + c.key + "\" " +
                                                 c.extraAttrs + ">" + c.body + "</root>");
    obj.CreateDbManager("app1");
    if (bed.clock) {
        obj.dbm->gf->Clock = bed.clock;
    } else {
        const platform::TDateTime at = platform::IncSecond(platform::Now(), bed.calls++);
        obj.dbm->gf->Clock = [at] { return at; };
    }
    if (c.before) c.before(obj);
    try {
        obj.ConnectToDB("app1");
        r.connected = obj.connection != nullptr;
        if (c.during) c.during(obj);
    } catch (const std::exception& e) {
        r.error = e.what();
        obj.serviceresult = r.error.substr(0, 199);
    }
    obj.CloseProject();
    r.key = obj.appsessionkey;
    r.close_err = obj.close_err;
    return r;
}

inline std::string Diagnostics(Bed& bed, const std::string& session) {
    return ReadBytes(bed.dir / ("log/SesKeyInfo_" + session + ".txt"));
}

inline void KeysPassAndFail(const testsupport::ServerSettings& s, const std::string& kind) {
    Bed bed(s, kind);
    const Result login = Run(bed, {.service = "Login"});
    ASSERT_EQ(login.error, "");
    ASSERT_FALSE(login.key.empty());
    EXPECT_EQ(bed.KeyFiles("S1"), 1);

    const Result next = Run(bed, {.key = login.key});
    ASSERT_EQ(next.error, "");
    ASSERT_FALSE(next.key.empty());
    EXPECT_NE(next.key, login.key);
    EXPECT_EQ(bed.KeyFiles("S1"), 1);  // the old file is gone, the new one is there
    const std::string newDigits = next.key.substr(next.key.size() - 34, 30);
    EXPECT_TRUE(fs::exists(bed.dir.path() / "Zantro/S1" / (newDigits + ".txt")));

    // The old key once more: no key file, but young enough.
    const Result again = Run(bed, {.key = login.key});
    EXPECT_EQ(again.error, "");
    ASSERT_FALSE(again.key.empty());
    // Its key has a file; the file of the key it came with stays gone, that of the newer key stays.
    const std::string againDigits = again.key.substr(again.key.size() - 34, 30);
    const std::string loginDigits = login.key.substr(login.key.size() - 34, 30);
    EXPECT_TRUE(fs::exists(bed.dir.path() / "Zantro/S1" / (againDigits + ".txt")));
    EXPECT_FALSE(fs::exists(bed.dir.path() / "Zantro/S1" / (loginDigits + ".txt")));
    EXPECT_TRUE(fs::exists(bed.dir.path() / "Zantro/S1" / (newDigits + ".txt")));

    // Logout needs no key.
    EXPECT_EQ(Run(bed, {.service = "Logout"}).error, "");

    // Keys that fail: each ends with the one message, connects nothing and issues no key.
    Bed other(s, kind);
    const std::string foreignSecret = Run(other, {.service = "Login"}).key;
    const std::string otherSession = Run(bed, {.service = "Login", .session = "S2"}).key;
    std::string changed = next.key;
    changed[6] = changed[6] == '9' ? '0' : changed[6] + 1;
    std::string badLength = next.key;
    badLength[1] = 'x';
    struct Bad {
        const char* label;
        std::string key;
        const char* reason;
    } bad[] = {{"other session", otherSession, "Session Authentication key not valid..."},
               {"other secret", foreignSecret, "Session Authentication key not valid..."},
               {"digit changed", changed, "Session Authentication key not valid..."},
               {"length not a number", badLength, "Session Authentication key not valid..."},
               {"empty", "", "Session Authentication Key missing..."}};
    for (const Bad& b : bad) {
        const int files = bed.KeyFiles("S1");
        const Result r = Run(bed, {.key = b.key});
        EXPECT_EQ(r.error, kAuthFailed) << b.label;
        EXPECT_FALSE(r.connected) << b.label;
        EXPECT_EQ(r.key, "") << b.label;
        EXPECT_EQ(bed.KeyFiles("S1"), files) << b.label;
        EXPECT_NE(Diagnostics(bed, "S1").find(std::string("Error Msg : ") + b.reason), std::string::npos)
            << b.label;
    }

    // A key without its file, 21 minutes old, fails; 19 minutes old passes.
    const platform::TDateTime start = platform::IncSecond(platform::Now(), bed.calls++);
    bed.clock = [start] { return start; };
    const std::string fresh = Run(bed, {.key = next.key}).key;
    bed.clock = [start] { return platform::IncSecond(start, 1); };
    const std::string fresh2 = Run(bed, {.key = fresh}).key;  // fresh's file is gone now
    ASSERT_FALSE(fresh2.empty());
    bed.clock = [start] { return platform::IncMinute(start, 21); };
    Result r = Run(bed, {.key = fresh});
    EXPECT_EQ(r.error, kAuthFailed);
    EXPECT_NE(Diagnostics(bed, "S1").find("Existing Key : No Key exits at server side..."),
              std::string::npos);
    bed.clock = [start] { return platform::IncMinute(start, 19); };
    EXPECT_EQ(Run(bed, {.key = fresh}).error, "");
}

// A key issued again in the second and for the text of the key a call came with is that key: its file is
// stamped with the call's close, not deleted and written again; where the file went meanwhile it is written.
// A call that came with an older key while another call issued the new one in this second stamps the new
// key's file too, and the older key's file goes.
inline void AKeyIssuedAgainKeepsItsFile(const testsupport::ServerSettings& s, const std::string& kind) {
    Bed bed(s, kind);
    const platform::TDateTime at = platform::Now();
    bed.clock = [at] { return platform::IncSecond(at, -1); };
    const Result older = Run(bed, {.service = "Login"});
    ASSERT_FALSE(older.key.empty());
    bed.clock = [at] { return at; };
    const Result login = Run(bed, {.key = older.key});
    ASSERT_FALSE(login.key.empty());
    const fs::path file =
        bed.dir.path() / "Zantro/S1" / (login.key.substr(login.key.size() - 34, 30) + ".txt");
    ASSERT_TRUE(fs::exists(file));
    ASSERT_EQ(bed.KeyFiles("S1"), 1);
    struct Step {
        const char* name;
        bool removed;          // the key file removed before the call
        const char* cameWith;  // the key of the call
    };
    const Step steps[] = {{"its file there", false, login.key.c_str()},
                          {"its file removed", true, login.key.c_str()},
                          {"an older key", false, older.key.c_str()}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const bool removed = step.removed;
        // A mark in the file shows whether it was written again (empty) or only stamped.
        if (removed)
            fs::remove(file);
        else
            WriteBytes(file.string(), "mark");
        if (step.cameWith == older.key) {
            // the older key's file as its issue left it, beside the new key's
            const fs::path olderFile =
                bed.dir.path() / "Zantro/S1" / (older.key.substr(older.key.size() - 34, 30) + ".txt");
            WriteBytes(olderFile.string(), "");
        }
        const auto before = fs::file_time_type::clock::now() - std::chrono::seconds(2);
        const Result next = Run(bed, {.key = step.cameWith});
        ASSERT_EQ(next.error, "");
        EXPECT_EQ(next.key, login.key);
        EXPECT_EQ(bed.KeyFiles("S1"), 1);
        ASSERT_TRUE(fs::exists(file));
        EXPECT_EQ(ReadBytes(file.string()), removed ? "" : "mark");
        EXPECT_GT(fs::last_write_time(file), before);
    }
}

inline void QodefToggleAndSso(const testsupport::ServerSettings& s, const std::string& kind) {
    Bed bed(s, kind);
    // A key minted for the developer schema's user passes on the run schema's entry.
    TKMVCommonObj minter;
    minter.ProgramFolder = bed.Folder();
    minter.Settings = bed.settings;
    minter.XMLDoc = platform::TXMLDocument::FromXML(R"(<root sessionid="S1" username="admin"/>)");
    minter.CreateDbManager("app1");
    const std::string user = s.user;
    EXPECT_EQ(Run(bed, {.key = minter.Get_AppSessionKey("S1admin" + user + "qodef")}).error, "");
    EXPECT_EQ(Run(bed, {.key = minter.Get_AppSessionKey("S1admin" + user + "x")}).error, kAuthFailed);
    // ... and one for the run schema on the developer schema's entry gets past the check to the connect.
    WriteRegistry(bed.dir, "app1", user + "qodef" + bed.db.DbUser().substr(user.size()), kind, bed.db.DbCon(),
                  Scramble(bed.password));
    const Result toggled = Run(bed, {.key = minter.Get_AppSessionKey("S1admin" + user)});
    EXPECT_NE(toggled.error, kAuthFailed);
    EXPECT_FALSE(toggled.connected);
    WriteRegistry(bed.dir, "app1", bed.db.DbUser(), kind, bed.db.DbCon(), Scramble(bed.password));

    auto sso = [&](const std::string& text) {
        return Call{.before = [text](TKMVCommonObj& o) {
            o.ValidateSessionAppKey = false;
            o.internalsso = "yes";
            o.appsessionkey = o.GetInternalSSOKey(text);
        }};
    };
    bool accepted = false;
    Call good = sso("app1~admin");
    good.during = [&accepted](TKMVCommonObj& o) { accepted = o.internalssokey; };
    EXPECT_EQ(Run(bed, good).error, "");
    EXPECT_TRUE(accepted);
    EXPECT_EQ(Run(bed, sso("app9~admin")).error, "SSO Key for this Application is wrong...");
    EXPECT_EQ(Run(bed, sso("app1~other")).error, "SSO Key for this User is wrong...");
    // Older than a minute: minted two minutes before the check.
    const platform::TDateTime start = platform::Now();
    Call old = sso("app1~admin");
    old.before = [start](TKMVCommonObj& o) {
        o.ValidateSessionAppKey = false;
        o.internalsso = "yes";
        o.dbm->gf->Clock = [start] { return start; };
        o.appsessionkey = o.GetInternalSSOKey("app1~admin");
        o.dbm->gf->Clock = [start] { return platform::IncMinute(start, 2); };
    };
    EXPECT_EQ(Run(bed, old).error, "SSO Key expired...");
}

inline void LogRowsDumpAndRefusedLog(const testsupport::ServerSettings& s, const std::string& kind) {
    Bed bed(s, kind);
    const Result login = Run(bed, {.service = "Login", .extraAttrs = "tracesql=\"true\""});
    ASSERT_EQ(login.error, "");
    EXPECT_EQ(bed.One("select count(*) from zantrolog where sessionid = 'S1' and username = 'admin' and "
                      "servicename = 'Login' and serviceresult = 'success'"),
              "1");
    EXPECT_EQ(bed.One("select count(*) from qosql_perf where sessionid = 'S1' and servicename = 'Login'"),
              "1");
    EXPECT_EQ(bed.One("select count(*) from qomwslog"), "0");

    // A failed call with a crash-like error in a project that asks for error tracing leaves its dump.
    Call failing{.key = login.key};
    failing.during = [](TKMVCommonObj& o) {
        o.dbm->gf->DoDebug->writelog = true;
        o.dbm->gf->DoDebug->debugcomp = "tstruct";
        o.dbm->gf->DoDebug->Msg("line with password=\"topsecret\"");
        o.serviceresult = "Access violation at address 0";
    };
    const Result failed = Run(bed, failing);
    EXPECT_EQ(failed.error, "");
    std::vector<fs::path> dumps;
    for (const auto& e : fs::directory_iterator(bed.dir.path() / "Zantro"))
        if (e.is_regular_file()) dumps.push_back(e.path());
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(dumps[0].extension(), ".err");
    const std::string dump = TCompress::DecompressBytes(ReadBytes(dumps[0].string()));
    EXPECT_NE(dump.find("line with password"), std::string::npos);
    EXPECT_EQ(dump.find("topsecret"), std::string::npos);

    // A call that lost its database connection leaves the collected trace in its error log, masked.
    Call lost{.key = failed.key};
    lost.during = [](TKMVCommonObj& o) {
        o.dbm->gf->DoDebug->writelog = true;
        o.dbm->gf->DoDebug->Msg("lost with dbpwd=\"db-topsecret\"");
        o.dbm->gf->Db_Conn_Lost = true;
    };
    const Result lostResult = Run(bed, lost);
    EXPECT_EQ(lostResult.close_err, "");
    std::string errorLog;
    for (const auto& e : fs::directory_iterator(bed.dir.path() / "Errorslog/ZantroWeb/S1"))
        errorLog += ReadBytes(e.path().string());
    EXPECT_NE(errorLog.find("lost with dbpwd"), std::string::npos);
    EXPECT_EQ(errorLog.find("db-topsecret"), std::string::npos);

    // Mobile mode: the row goes to qomwslog with the request whose password is left empty.
    Call mobile{.service = "Login"};
    mobile.before = [](TKMVCommonObj& o) {
        o.dbm->gf->MobileWSFlag = true;
        o.saverequest = "true";
        o.requeststring = R"(<root username="admin" password="mob-secret"/>)";
    };
    EXPECT_EQ(Run(bed, mobile).error, "");
    EXPECT_EQ(bed.One("select requeststring from qomwslog"), R"(<root username="admin" password=""/>)");

    // A database that refuses the log insert leaves the call's answer as it was.
    bed.db.admin().ExecuteDirect("drop table zantrolog");
    const Result refused = Run(bed, {.key = lostResult.key});
    EXPECT_EQ(refused.error, "");
    EXPECT_FALSE(refused.key.empty());
    EXPECT_EQ(refused.close_err, "");
}

inline void ApiRowsAndNoSecrets(const testsupport::ServerSettings& s, const std::string& kind) {
    Bed bed(s, kind);
    const Result login = Run(bed, {.service = "Login"});
    ASSERT_FALSE(login.key.empty());
    Call c{.key = login.key,
           .extraAttrs = R"(password="pw-SECRET1" dbpwd="db-SECRET2" seed="SEED-SECRET3")",
           .tfile = "true"};
    c.before = [&login](TKMVCommonObj& o) {
        o.enableAPILogging = true;
        TWebRequest req;
        req.Method = "post";
        req.URL = "/api/SaveData?password=q-SECRET4";
        req.Host = "h";
        req.Content =
            R"({"password":"json-SECRET5","appsessionkey":")" + login.key + R"(","apiname":"save"})";
        req.Headers.Set("Cookie", "sid=cookie-SECRET6");
        req.Headers.Set("Authorization", "Bearer token-SECRET7");
        TWebResponse resp;
        GetAPILogHandler()->LogRequest(o.APICall, &req, &resp);
        o.restApiResponse = "done";
    };
    c.during = [](TKMVCommonObj& o) { o.dbm->gf->DoDebug->Msg("operation runs"); };
    const Result r = Run(bed, c);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(bed.One("select count(*) from qorequest q join qoresponse p on p.requestid = q.requestid "
                      "where q.username = 'admin' and p.username = 'admin' and q.apiname = 'save' and "
                      "q.requestmethod = 'POST' and q.endpoint = 'SaveData' and q.authz = 'Bearer'"),
              "1");
    EXPECT_EQ(bed.One("select responsestring from qoresponse"), "done");

    // A failing key check writes the diagnostic log with the request in it.
    Call wrong{.key =
                   "0001"
                   "1234"
                   "202401010000001234567890123456"
                   "0030",
               .extraAttrs = R"(password="pw-SECRET1" dbpwd="db-SECRET2")"};
    EXPECT_EQ(Run(bed, wrong).error, kAuthFailed);

    std::string everything;
    for (const auto& e : fs::recursive_directory_iterator(bed.dir.path()))
        if (e.is_regular_file() && e.path().filename() != "secret")
            everything += ReadBytes(e.path().string());
    for (const char* table : {"qorequest", "qoresponse", "zantrolog"}) {
        auto rows = bed.db.admin().QueryDirect(std::string("select * from ") + table);
        for (int64_t row = 0; row < rows->RowCount(); ++row)
            for (int i = 0; i < rows->ColumnCount(); ++i)
                everything += std::string(rows->Value(row, i)) + "|";
    }
    EXPECT_NE(everything.find("Input XML"), std::string::npos);
    EXPECT_NE(everything.find("operation runs"), std::string::npos);  // the trace was written
    for (const char* secret : {"SECRET1", "SECRET2", "SECRET3", "SECRET4", "SECRET5", "SECRET6", "SECRET7"})
        EXPECT_EQ(everything.find(secret), std::string::npos) << secret;
    EXPECT_EQ(everything.find(login.key), std::string::npos);
}

inline void RequestsReachNoPathOrConnection(const testsupport::ServerSettings& s, const std::string& kind) {
    Bed bed(s, kind);
    const Result login = Run(bed, {.service = "Login"});
    ASSERT_FALSE(login.key.empty());
    // auth_path from the request is read and taken out, never used.
    bool onlyOthersLeft = false;
    Call withPath{
        .key = login.key,
        .body = "<globalvars><auth_path>../../etc</auth_path><timediff>5</timediff><x>1</x></globalvars>"};
    withPath.during = [&onlyOthersLeft](TKMVCommonObj& o) {
        const platform::TXMLNode g = o.XMLDoc.DocumentElement().FindNode("globalvars");
        onlyOthersLeft = g.ChildCount() == 1 && g.FindNode("x");
        EXPECT_EQ(o.dbm->gf->timezone_diff, 5);
    };
    const Result r1 = Run(bed, withPath);
    EXPECT_EQ(r1.error, "");
    EXPECT_TRUE(onlyOthersLeft);
    EXPECT_EQ(bed.KeyFiles("S1"), 1);

    EXPECT_EQ(Run(bed, {.session = "../x", .key = r1.key}).error, kAuthFailed);
    const Result badLogin = Run(bed, {.service = "Login", .session = "../x"});
    EXPECT_EQ(badLogin.key, "");
    EXPECT_FALSE(fs::exists(bed.dir.path() / "x"));

    // A connection node and a password in the request, with the setting off: the registry entry holds.
    const std::string evil = RegistryEntry("app1", "nobody", kind, "127.0.0.1:1", "0000") +
                             "<qoprops><debugcomp>evil</debugcomp></qoprops>";
    bool onRegistry = false;
    Call fromRequest{.key = r1.key, .extraAttrs = R"(dbpwd="guess")", .body = evil};
    fromRequest.during = [&onRegistry](TKMVCommonObj& o) {
        onRegistry = o.debugcomp.empty() && o.dbm->dbpwd != "guess" &&
                     !o.XMLDoc.DocumentElement().FindNode("app1") &&
                     !o.XMLDoc.DocumentElement().HasAttribute("dbpwd");
    };
    EXPECT_EQ(Run(bed, fromRequest).error, "");
    EXPECT_TRUE(onRegistry);

    // With the setting on, the node is the connection: this one reaches nothing.
    bed.settings.AcceptRequestConnection = true;
    const Result taken = Run(bed, {.service = "Login", .body = evil});
    EXPECT_NE(taken.error, "");
    EXPECT_FALSE(taken.connected);
}

inline void ConcurrentCallsKeepTheirRows(const testsupport::ServerSettings& s, const std::string& kind) {
    Bed bed(s, kind);
    const std::string cwd = fs::current_path().string();
    const platform::TFormatSettings before = platform::DefaultFormatSettings();
    constexpr int kThreads = 8, kCalls = 200;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            const std::string session = "T" + std::to_string(t);
            const std::string user = "u" + std::to_string(t);
            std::string key;
            for (int i = 0; i < kCalls; ++i) {
                Call c{.service = i == 0 ? "Login" : "Save", .session = session, .user = user, .key = key};
                c.before = [&](TKMVCommonObj& o) {
                    o.enableAPILogging = true;
                    TWebRequest req;
                    req.Method = "POST";
                    req.URL = "/api/call";
                    req.Content = "{\"apiname\":\"" + user + "\"}";
                    TWebResponse resp;
                    GetAPILogHandler()->LogRequest(o.APICall, &req, &resp);
                    o.restApiResponse = "{\"user\":\"" + user + "\"}";
                };
                const Result r = Run(bed, c);
                if (!r.error.empty() || r.key.empty()) ++failures;
                key = r.key;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(bed.One("select count(*) from qorequest q join qoresponse p on p.requestid = q.requestid "
                      "where q.username = p.username and q.apiname = q.username and "
                      "p.responsestring = concat('{\"user\":\"', q.username, '\"}')"),
              std::to_string(kThreads * kCalls));
    EXPECT_EQ(bed.One("select count(distinct requestid) from qorequest"), std::to_string(kThreads * kCalls));
    EXPECT_EQ(bed.One("select count(*) from zantrolog"), std::to_string(kThreads * kCalls));
    EXPECT_EQ(fs::current_path().string(), cwd);
    const platform::TFormatSettings& after = platform::DefaultFormatSettings();
    EXPECT_EQ(after.ShortDateFormat, before.ShortDateFormat);
    EXPECT_EQ(after.DateSeparator, before.DateSeparator);
    EXPECT_EQ(after.DecimalSeparator, before.DecimalSeparator);
    EXPECT_EQ(after.ThousandSeparator, before.ThousandSeparator);
}

inline void VerifySessionAndPerfRows(const testsupport::ServerSettings& s, const std::string& kind) {
    Bed bed(s, kind);
    const Result login = Run(bed, {.service = "Login"});
    ASSERT_FALSE(login.key.empty());
    auto verify = [&bed](const std::string& key) {
        TKMVCommonObj obj;
        obj.ProgramFolder = bed.Folder();
        obj.Settings = bed.settings;
        obj.servicename = "Save";
        obj.XMLDoc = platform::TXMLDocument::FromXML(
            R"(<root username="admin" sessionid="S1" appsessionkey=")" + key + R"("/>)");
        obj.CreateDbManager("app1");
        obj.close_err = "x";
        std::string error;
        try {
            obj.VerifySession("app1");
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(obj.close_err, error.empty() ? "" : "x");
        obj.CloseProjectAfterSessionVerify();
        EXPECT_FALSE(obj.dbm);
        return error;
    };
    EXPECT_EQ(verify(login.key), "");
    EXPECT_EQ(verify(""), kAuthFailed);

    // The query performance row on its own: nothing without query tracing, one row with it.
    int rows = -1;
    Call perf{.key = login.key};
    perf.during = [&rows](TKMVCommonObj& o) {
        EXPECT_TRUE(o.PopulateSqlPerfLog());
        o.dbm->gf->trace_servicesql = true;
        o.QryStartTime = platform::Now();
        o.dbm->gf->sql_query = "dbx query : select 1";
        EXPECT_TRUE(o.PopulateSqlPerfLog());
        rows = 1;
    };
    EXPECT_EQ(Run(bed, perf).error, "");
    EXPECT_EQ(rows, 1);
    // PopulateSqlPerfLog's row, and the one the service log adds at the close for the same last query
    EXPECT_EQ(bed.One("select count(*) from qosql_perf where query_details = 'dbx query : select 1'"), "2");
}

// The registry, the local properties and the secret are kept between calls while unchanged: an edit of
// any of them (same size, made after they were kept) is seen by the very next call, as is the edit back.
inline void EditedSettingsFilesAreSeenByTheNextCall(const testsupport::ServerSettings& s,
                                                    const std::string& kind) {
    Bed bed(s, kind);
    WriteBytes(bed.dir / "qoprops.xml", "<root><debugcomp>aaaa</debugcomp></root>");
    const Result login = Run(bed, {.service = "Login"});  // makes the secret
    ASSERT_EQ(login.error, "");
    // Files changed within the last two seconds are read afresh every time; these are now kept.
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    std::string debugcomp;
    const auto seeing = [&debugcomp](Call c) {
        c.during = [&debugcomp](TKMVCommonObj& o) { debugcomp = o.debugcomp; };
        return c;
    };
    const Result kept = Run(bed, seeing({.key = login.key}));
    ASSERT_EQ(kept.error, "");
    EXPECT_EQ(debugcomp, "aaaa");
    const Result keptAgain = Run(bed, seeing({.key = kept.key}));
    ASSERT_EQ(keptAgain.error, "");
    EXPECT_EQ(debugcomp, "aaaa");

    WriteBytes(bed.dir / "qoprops.xml", "<root><debugcomp>bbbb</debugcomp></root>");
    const Result props = Run(bed, seeing({.key = keptAgain.key}));
    ASSERT_EQ(props.error, "");
    EXPECT_EQ(debugcomp, "bbbb");

    // A wrong password of the same length in the registry: the call cannot connect; put back, it can.
    const std::string wrong(bed.password.size(), bed.password.empty() || bed.password[0] != 'x' ? 'x' : 'y');
    WriteRegistry(bed.dir, "app1", bed.db.DbUser(), kind, bed.db.DbCon(), Scramble(wrong));
    const Result refused = Run(bed, {.key = props.key});
    EXPECT_NE(refused.error, "");
    EXPECT_FALSE(refused.connected);
    WriteRegistry(bed.dir, "app1", bed.db.DbUser(), kind, bed.db.DbCon(), Scramble(bed.password));
    const Result back = Run(bed, {.key = props.key});
    ASSERT_EQ(back.error, "");
    EXPECT_TRUE(back.connected);

    // Other secret bytes: the keys made with the old secret are refused.
    const std::string secret = bed.settings.SecretFile;
    std::string bytes = ReadBytes(secret);
    ASSERT_GE(bytes.size(), 32u);
    for (char& c : bytes) c = static_cast<char>(c ^ 0x5a);
    WriteBytes(secret, bytes);
    const Result otherSecret = Run(bed, {.key = back.key});
    EXPECT_EQ(otherSecret.error, kAuthFailed);
    EXPECT_FALSE(otherSecret.connected);
    for (char& c : bytes) c = static_cast<char>(c ^ 0x5a);
    WriteBytes(secret, bytes);
    const Result secretBack = Run(bed, {.key = back.key});
    EXPECT_EQ(secretBack.error, "");
    EXPECT_TRUE(secretBack.connected);
}

}  // namespace sessiontest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_SESSION_SERVER_CASES(Suite, server, kind)                                                         \
    QO_SERVER_CASES(Suite, server, kind, sessiontest, KeysPassAndFail, AKeyIssuedAgainKeepsItsFile,          \
                    QodefToggleAndSso, LogRowsDumpAndRefusedLog, ApiRowsAndNoSecrets,                        \
                    RequestsReachNoPathOrConnection, ConcurrentCallsKeepTheirRows, VerifySessionAndPerfRows, \
                    EditedSettingsFilesAreSeenByTheNextCall)
