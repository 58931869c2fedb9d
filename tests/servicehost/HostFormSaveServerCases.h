#pragma once
// The form service's main road through the service host on a real server, with the numbered invoice
// form (header, grid with a calculated line total, auto number, history): a blank form and a record by
// its key values, a new save with three grid rows, the record loaded back, an edit that deletes a row and
// names its changed rows, a user whose role makes large amounts view-only, a failed validation that
// opens no transaction and a failure in the save's last statement that leaves nothing behind. Answers are
// compared whole after the session key and the timing trailer.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Base64.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "services/uKMVTStruct.h"
#include "tests/servicehost/HostServerCases.h"
#include "tests/support/ServerCase.h"
#include "tests/transactions/DbCallServerCases.h"
#include "tests/transactions/PegFlowServerCases.h"
#include "transactions/uWorkFlow.h"

namespace hostformsavetest {

using namespace sessiontest;
using storeservertest::Column;
using storeservertest::One;

// The numbered invoice form, every field optional but the amount, with a line total computed per row and
// its history kept as a row per changed field.
inline std::string InvoiceForm() {
    std::string x = dbcallservertest::AmountRequired();
    x.replace(x.find("<a2>Sales</a2>"), 14,
              "<a2>Sales</a2><a6 tchng=\"Y\" track=\"t\" ausers=\"t\" aflds=\"t\"/>");
    const std::string total =
        "<ltotal cat=\"field\" dcno=\"2\"><a1>ltotal</a1><a2>Total</a2><a3>Numeric</a3><a4>12</a4><a5>2</a5>"
        "<a6>Calculate</a6><a7/><a9>True</a9><a15>True</a15><a12>True</a12><a13>qty*price</a13></ltotal>";
    x.insert(x.find("<oldqty "), total);
    // Opening the form and loading a record each leave a note.
    const auto script = [](const std::string& name, const std::string& apply, const std::string& line) {
        return "<" + name + " apply=\"" + apply + "\" localnum=\"1\"><s op=\"5\" task=\"scripts\"><x><y><l>" +
               line + "</l></y></x></s></" + name + ">";
    };
    x.insert(x.rfind("</root>"),
             "<scripts>" + script("s1", "On Form Load", "r := setvalue({note}, 1, {opened})") +
                 script("s2", "On Data Load", "r := setvalue({note}, 1, {loaded})") +
                 script("s3", "on form load", "r := setvalue({note}, 1, {wrong case})") + "</scripts>");
    return x;
}

// The timing trailer and the session key taken off an answer; the key is kept for the next call.
inline std::string Clean(const std::string& a, std::string* key = nullptr, bool* trailer = nullptr) {
    std::smatch k;
    static const std::regex jsonKey(R"re(^\{"appsessionkey":\[\{"value":"([^"]+)"\}\]\}#\$#)re");
    std::string s = a;
    if (std::regex_search(s, k, jsonKey)) {
        if (key) *key = k[1].str();
        s = k.suffix().str();
    }
    static const std::regex times(R"(^\{"timetaken":\[\{"total":"\d+"\},\{"dbtime":"\d+"\}\]\}(\*\$\*)?)");
    if (trailer) *trailer = std::regex_search(s, times);
    return std::regex_replace(s, times, "");
}

// A client of the form service: one user's session through one address (a host, or a proxy before
// hosts), each call with the key the one before it got.
struct SessionClient {
    void Login(const std::string& name) {
        user = name;
        const std::string login = Send("Login", "Login",
                                       {{"xml", "<root qopapp=\"app1\" sessionid=\"new\" username=\"" + user +
                                                    "\" password=\"" + platform::MD5Hex("secret") + "\"/>"}});
        std::smatch m;
        static const std::regex answer(R"re(\{"sessionid":"([0-9a-f]{32})","appsessionkey":"(.+)"\})re");
        ASSERT_TRUE(std::regex_match(login, m, answer)) << login;
        id = m[1].str();
        key = m[2].str();
    }
    // The arguments of an operation of the form service: the request in its first parameter, sxml in the
    // second.
    static platform::TSoapArguments Arguments(const std::string& op, const std::string& request,
                                              const std::string& sxml = "") {
        platform::TSoapArguments args;
        for (const TKMVTStructOperation& o : KMVTStructOperations()) {
            if (o.name != op) continue;
            for (size_t i = 0; i < o.params.size(); ++i)
                args.push_back({o.params[i], i == 0 ? request : i == 1 ? sxml : std::string()});
            return args;
        }
        ADD_FAILURE() << "no operation " << op;
        return args;
    }
    // The operation's raw answer for a request.
    std::string Raw(const std::string& op, const std::string& request, const std::string& sxml = "") {
        return Send("KMVTStruct", op, Arguments(op, request, sxml));
    }
    std::string Session() const {
        return "sessionid=\"" + id + "\" qopapp=\"app1\" username=\"" + user + "\" appsessionkey=\"" + key +
               "\"";
    }
    // The answer of an operation in the session, without trailer and key (the new key is kept).
    std::string Call(const std::string& op, const std::string& attrs, const std::string& body = "",
                     bool* trailer = nullptr) {
        const std::string raw = Raw(op, "<root " + Session() + " " + attrs + ">" + body + "</root>");
        newKey = raw.rfind("{\"appsessionkey\":", 0) == 0;
        return Clean(raw, &key, trailer);
    }
    // A call at `address`: through the served WSDL, or when `posted`, posted to the service's endpoint.
    std::string Send(const std::string& service, const std::string& op,
                     const platform::TSoapArguments& args) {
        return posted ? hostservertest::PostCall(address, service, op, args)
                      : hostservertest::Call(address, service, op, args);
    }
    std::string address, id, key, user;
    bool newKey = false;
    bool posted = false;
};

// A host on a test database holding the invoice form, user ann logged in through it. The host runs with
// the environment settings given ("NAME=value") in a current folder of its own (`cwd`, empty at the
// start); its log goes to LogFile() as well.
struct InvoiceHost : SessionClient {
    InvoiceHost(const testsupport::ServerSettings& s, const std::string& kind, const std::string& config = "",
                const std::string& form = InvoiceForm(), const std::vector<std::string>& env = {})
        : bed(s, kind), kind(kind), env(env) {
        if (!config.empty()) platform::WriteFileBytes(bed.Folder() + "/servicehost.config", config);
        establishtest::MakeUser(bed);
        storeservertest::MakeTables(bed.db, kind, s.password, form);
        storeservertest::SequenceRow(bed.db.admin(), "INV/", "T", 1, 5);
        Exec(
            "insert into qouseraccess (rname, sname, stype, props, blobno) values ('r1', 'sinv', 't', "
            "'<root/>', 1)");
        StartHost();
        Login("ann");
    }
    void StartHost() {
        host.Start(hosttest::HostCommand(bed.Folder(), env, LogFile(), cwd.path().string()), "service host");
        address = host.Address();
    }
    std::string LogFile() const { return logs / "host.log"; }
    int Port() const { return std::stoi(address.substr(address.rfind(':') + 1)); }
    // A change of the case's own, which moves the definition stamp as every writer of definitions and
    // form tables does, so that the host reads them again.
    void Exec(const std::string& sql) {
        bed.db.admin().ExecuteDirect(sql);
        testsupport::MoveDefinitionStamp(bed.db.admin());
    }
    // A further user of ann's group, with ann's password.
    void AddUser(const std::string& user) {
        Exec("insert into qousers (username, password, actflag, pwdauth, isfirsttime) values ('" + user +
             "', '" + platform::MD5Hex("secret") + "', 'T', 'T', 'F')");
        Exec("insert into qouserlevelgroups (username, usergroup) values ('" + user + "', 'SALES')");
    }
    std::string One(const std::string& sql) { return storeservertest::One(bed.db.admin(), sql); }
    std::vector<std::string> Column(const std::string& sql) {
        return storeservertest::Column(bed.db.admin(), sql);
    }
    Bed bed;
    std::string kind;
    std::vector<std::string> env;
    TempFolder logs, cwd;
    testsupport::ChildServer host;
};

// A login role (PostgreSQL) or user (MariaDB) as a DBA makes one for a deployment: a password and no
// superuser or server-wide rights, dropped at the end. `settings` reach the server as that user, with the
// DBA's login for the schema or database a test makes for it.
struct SchemaOwner {
    SchemaOwner(const testsupport::ServerSettings& s, const std::string& kind)
        : dba(db::CreateConnection("dbx", kind)), pg(kind == "postgre") {
        settings = s;
        settings.user = testsupport::UniqueName("qoowner");
        settings.password = "pw-" + settings.user;
        settings.dbaUser = s.user;
        settings.dbaPassword = s.password;
        dba->Connect(testsupport::AdminParams(s, kind));
        dba->ExecuteDirect(pg ? "create role " + settings.user + " login password '" + settings.password + "'"
                              : "create user '" + settings.user + "'@'%' identified by '" +
                                    settings.password + "'");
        // The test servers keep PostgreSQL's statement statistics for the logins that ask for them alone
        // (scripts/test-servers), so that the statements of a full run's other tests never push this
        // login's out; a server without the statistics has no such setting, and its statements go
        // uncounted.
        if (pg) {
            try {
                dba->ExecuteDirect("alter role " + settings.user + " set pg_stat_statements.track = 'top'");
            } catch (const std::exception&) {
                // counted as the server counts every login's, or not at all
            }
        }
    }
    ~SchemaOwner() {
        try {
            dba->ExecuteDirect(pg ? "drop role " + settings.user : "drop user '" + settings.user + "'@'%'");
        } catch (const std::exception&) {
            // A role left behind goes with the throwaway server.
        }
    }
    std::unique_ptr<db::IDbConnection> dba;
    bool pg;
    testsupport::ServerSettings settings;
};

// One grid row of a request: item, qty, price, the client's line total; a record id element first when
// the row is stored.
struct Line {
    std::string item, qty, price, total;
    std::string recid = {};  // empty: a new row
};

inline std::string Rows(const std::vector<Line>& rows) {
    std::string out;
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string r = " rowno=\"" + std::to_string(i + 1) + "\"";
        const Line& l = rows[i];
        out += "<qop_recid2" + r + ">" + (l.recid.empty() ? std::string("0") : l.recid) + "</qop_recid2>";
        out += "<item" + r + ">" + l.item + "</item><qty" + r + ">" + l.qty + "</qty><price" + r + ">" +
               l.price + "</price><ltotal" + r + ">" + l.total + "</ltotal><sinvdetrow" + r +
               "></sinvdetrow>";
    }
    return out;
}

inline std::string Data(const std::string& header, const std::vector<Line>& rows,
                        const std::string& recid = "") {
    return "<data transid=\"sinv\">" +
           (recid.empty() ? std::string() : "<qop_recid1>" + recid + "</qop_recid1>") + header + Rows(rows) +
           "</data>";
}

inline std::string Header(const std::string& amount, const std::string& docno = "") {
    return "<docno>" + docno + "</docno><docdate>05/03/2024</docdate><amount>" + amount +
           "</amount><customer id=\"55\">Acme</customer>";
}

inline void MainRoad(const testsupport::ServerSettings& s, const std::string& kind) {
    InvoiceHost h(s, kind);
    bool trailer = false;

    // A blank form: the form JSON after the trailer, and a new key.
    const std::string blank =
        h.Call("DoFormLoad", "recordid=\"0\" transid=\"sinv\" act=\"open\"", "", &trailer);
    EXPECT_TRUE(trailer);
    EXPECT_TRUE(h.newKey);  // a key in front of the answer
    EXPECT_EQ(blank.rfind("{\"data\":[{\"n\":\"DC1\"", 0), 0u) << blank;
    EXPECT_NE(blank.find("{\"n\":\"note\",\"v\":\"opened\""), std::string::npos) << blank;

    // A new invoice with three rows: numbered from the sequence, rows, history.
    const std::string saved = h.Call(
        "SaveData", "",
        Data(Header("100"),
             {{"pen", "2", "1.50", "3.00"}, {"ink", "3", "2.00", "6.00"}, {"pad", "1", "4.00", "4.00"}}),
        &trailer);
    EXPECT_TRUE(trailer);
    const std::string rid = h.One("select sinvid from sinv");
    ASSERT_FALSE(rid.empty()) << saved;
    EXPECT_EQ(saved, "{\"message\":[{\"msg\":\"Sales Saved (Number-INV/00001),recordid=" + rid +
                         "\"}]}*$*{\"result\":[{\"save\": \"success\"}]}");
    EXPECT_EQ(h.One("select docno from sinv"), "INV/00001");
    EXPECT_EQ(h.One("select lastno from sequence where transtype = 'sinv'"), "2");
    EXPECT_EQ(h.Column("select concat(item, ' ', qty, ' ', ltotal) from sinvdet order by sinvdetrow"),
              (std::vector<std::string>{"pen 2 3.00", "ink 3 6.00", "pad 1 4.00"}));
    EXPECT_EQ(h.One("select count(*) from sinvhistory where recordid = " + rid + " and newtrans = 't'"), "1");
    EXPECT_EQ(h.Column("select concat(username, ' ', tablerecid, ' ', newtrans, canceltrans, ' [', "
                       "coalesce(cancelremarks, 'null'), '] ', case when modifieddate is null then 'undated' "
                       "else 'dated' end) from sinvhistory"),
              (std::vector<std::string>{"ann " + rid + " tf [null] dated"}));

    // Loaded back: the record JSON with its record ids; the must-load fields only without the trailer.
    const std::string loaded = h.Call("LoadData", "transid=\"sinv\" recordid=\"" + rid + "\"", "", &trailer);
    EXPECT_TRUE(trailer);
    EXPECT_NE(loaded.find("{\"n\":\"qop_recid1\",\"v\":\"" + rid + "\""), std::string::npos) << loaded;
    EXPECT_NE(loaded.find("\"v\":\"INV/00001\""), std::string::npos) << loaded;
    EXPECT_NE(loaded.find("{\"n\":\"note\",\"v\":\"loaded\""), std::string::npos) << loaded;
    const std::vector<std::string> rowIds = h.Column("select sinvdetid from sinvdet order by sinvdetrow");
    ASSERT_EQ(rowIds.size(), 3u);
    for (const std::string& r : rowIds)
        EXPECT_NE(loaded.find("{\"n\":\"qop_recid2\",\"v\":\"" + r + "\""), std::string::npos) << loaded;
    const std::string html =
        h.Call("LoadDataFromHTML", "transid=\"sinv\" recordid=\"" + rid + "\"", "", &trailer);
    EXPECT_FALSE(trailer);
    EXPECT_EQ(html, "{\"data\":[{\"n\":\"qop_recid1\",\"v\":\"" + rid +
                        "\",\"r\":\"0\",\"t\":\"s\"},{\"n\":\"DC2\",\"v\":\"3\",\"t\":\"dc\"},{\"n\":\"qop_"
                        "recid2\",\"v\":\"" +
                        rowIds[0] + "\",\"r\":\"1\",\"t\":\"s\"},{\"n\":\"qop_recid2\",\"v\":\"" + rowIds[1] +
                        "\",\"r\":\"2\",\"t\":\"s\"},{\"n\":\"qop_recid2\",\"v\":\"" + rowIds[2] +
                        "\",\"r\":\"3\",\"t\":\"s\"}]}");

    // The record by its key values.
    const std::string byKey =
        h.Call("DoFormLoad", "recordid=\"0\" transid=\"sinv\"", "<docno>INV/00001</docno>");
    EXPECT_NE(byKey.find("{\"n\":\"qop_recid1\",\"v\":\"" + rid + "\""), std::string::npos) << byKey;

    // An edit: row 2 deleted, a new row added, rows 1 and 3 named as changed ("1, 3"); the client's line
    // totals are stale, so only the rows named are recomputed.
    const std::string del = "<delrows><dc2><qop_recid2>" + rowIds[1] +
                            "</qop_recid2><item>ink</item><qty>3</qty><price>2.00</price></dc2></delrows>";
    const std::string edit = h.Call("SaveData", "",
                                    Data(Header("100", "INV/00001"),
                                         {{"pen", "4", "1.50", "3.00", rowIds[0]},
                                          {"pad", "2", "4.00", "9.99", rowIds[2]},
                                          {"cap", "5", "1.00", "0"}},
                                         rid) +
                                        del + "<changedrows><dc2>1, 3</dc2></changedrows>");
    EXPECT_EQ(edit, "{\"message\":[{\"msg\":\"Sales Saved (Number-INV/00001),recordid=" + rid +
                        "\"}]}*$*{\"result\":[{\"save\": \"success\"}]}");
    EXPECT_EQ(h.Column("select concat(item, ' ', qty, ' ', ltotal) from sinvdet where sinvid = " + rid +
                       " order by sinvdetrow"),
              (std::vector<std::string>{"pen 4 6.00", "pad 2 9.99", "cap 5 5.00"}));
    EXPECT_EQ(h.One("select count(*) from sinv"), "1");
    EXPECT_NE(h.One("select count(*) from sinvhistory where recordid = " + rid + " and modno = '1'"), "0");
}

// The answer forms of the save and the load operations, compared whole.
inline void AnswerForms(const testsupport::ServerSettings& s, const std::string& kind) {
    InvoiceHost h(s, kind);
    const std::string line = "<qop_recid2 rowno=\"1\">0</qop_recid2><item rowno=\"1\">pen</item>";
    const auto data = [&](const std::string& amount) {
        return "<data transid=\"sinv\"><qop_recid1>0</qop_recid1><amount>" + amount + "</amount>" + line +
               "</data>";
    };
    const std::string ok = "{\"result\":[{\"save\": \"success\"}]}";
    const std::string failure = "{\"result\":[{\"save\": \"failure\"}]}";

    // Saved, one object: the auto number as a key of its own between the message and the record id.
    const std::string one = h.Call("SaveData", "splitresultforclient=\"false\"", data("10"));
    const std::string first = h.One("select sinvid from sinv where docno = 'INV/00001'");
    EXPECT_EQ(one, "{\"message\":{\"msg\":\"Sales Saved\",\"Number\":\"INV/00001\",\"recordid\":\"" + first +
                       "\"},\"result\":{\"save\": \"success\"}}");

    // A failed validation names the field: "^^dq" in the split form, a backslash and a quote in the other.
    const std::string sequence = h.One("select lastno from sequence where transtype = 'sinv'");
    const std::string split = h.Call("SaveData", "", data(""));
    const std::string message = h.One("select errormsg from qoerrorlog where sname = 'sinv'");
    EXPECT_EQ(split.rfind("{\"error\":[{\"msg\":\"", 0), 0u) << split;
    EXPECT_NE(split.find("^^dq , ^^dqerrfld^^dq : ^^dqamount,1\"}]}*$*" + failure), std::string::npos)
        << split;
    const std::string plain = h.Call("SaveData", "splitresultforclient=\"false\"", data(""));
    EXPECT_EQ(plain.rfind("{\"error\":{\"msg\":\"", 0), 0u) << plain;
    EXPECT_NE(plain.find("\\\" , \\\"errfld\\\" : \\\"amount,1\"},\"result\":{\"save\": \"failure\"}}"),
              std::string::npos)
        << plain;
    EXPECT_EQ(h.One("select count(*) from sinv"), "1");
    EXPECT_EQ(h.One("select lastno from sequence where transtype = 'sinv'"), sequence);
    EXPECT_NE(message, "");

    // A login in place of a session: the save runs as the user; a refused login is the failed answer.
    const std::string pwd = platform::MD5Hex("secret");
    const auto raw = [&](const std::string& attrs, const std::string& body) {
        return Clean(h.Raw("SaveData", "<root " + attrs + ">" + body + "</root>"));
    };
    const std::string loggedIn = raw("qopapp=\"app1\" username=\"ann\" password=\"" + pwd + "\"", data("20"));
    const std::string second = h.One("select sinvid from sinv where docno = 'INV/00002'");
    EXPECT_EQ(loggedIn,
              "{\"message\":[{\"msg\":\"Sales Saved (Number-INV/00002),recordid=" + second + "\"}]}*$*" + ok);
    const std::string refused =
        h.Raw("SaveData", "<root qopapp=\"app1\" username=\"ann\" password=\"x\">" + data("20") + "</root>");
    EXPECT_EQ(refused.find("appsessionkey"), std::string::npos) << refused;
    EXPECT_NE(Clean(refused).find("*$*" + failure), std::string::npos) << refused;
    // Without data or qopapp: the two messages, no session opened.
    EXPECT_EQ(
        raw("qopapp=\"app1\"", ""),
        "*$*{\"error\":[{\"msg\":\"data tag not specified in call to webservice savedata\"}]}*$*" + failure);
    EXPECT_EQ(raw("", data("1")),
              "*$*{\"error\":[{\"msg\":\"qopapp tag not specified in call to webservice savedata\"}]}*$*" +
                  failure);
    EXPECT_EQ(h.One("select count(*) from sinv"), "2");

    // Record id 0: nothing loaded.
    bool trailer = false;
    EXPECT_EQ(h.Call("LoadData", "transid=\"sinv\" recordid=\"0\"", "", &trailer), "done");
    EXPECT_TRUE(trailer);
    EXPECT_EQ(h.Call("LoadDataFromHTML", "transid=\"sinv\" recordid=\"0\"", "", &trailer), "done");
    EXPECT_FALSE(trailer);

    // A quick structure without a list before its "~" fails before any session row is written.
    const std::string logRows = h.One("select count(*) from zantrolog");
    EXPECT_THROW(h.Raw("LoadData", "<root " + h.Session() + " transid=\"sinv\" recordid=\"" + first + "\"/>",
                       "<root><sinv wsflds=\"~a\"/></root>"),
                 std::exception);
    EXPECT_EQ(h.One("select count(*) from zantrolog"), logRows);

    // A role whose controls make amounts above 500 view-only, and bar those above 5000.
    h.Exec(
        "update qouseraccess set props = '<root><tc><c f=\"amount\" d=\"n\" op=\"gt\" a=\"v\">500</c>"
        "<c f=\"amount\" d=\"n\" op=\"gt\" a=\"n\">5000</c></tc></root>' where rname = 'r1'");
    h.Exec("update sinv set amount = 800 where sinvid = " + first);
    const std::string viewOnly = h.Call("LoadData", "transid=\"sinv\" recordid=\"" + first + "\"");
    EXPECT_NE(viewOnly.find("{\"formcontrol\":[{\"readonlytrans\":\"yes\"}]}"), std::string::npos)
        << viewOnly;
    const std::string edit = "<data transid=\"sinv\"><qop_recid1>" + first +
                             "</qop_recid1><docno>INV/00001</docno>"
                             "<amount>100</amount><qop_recid2 rowno=\"1\">" +
                             h.One("select sinvdetid from sinvdet where sinvid = " + first) +
                             "</qop_recid2><item rowno=\"1\">pen</item></data>";
    EXPECT_EQ(h.Call("SaveData", "", edit), "<error>Access denied for saving this transaction</error>");
    EXPECT_EQ(h.Call("SaveData", "", data("900")),
              "<error>Access denied for saving this transaction</error>");
    EXPECT_EQ(h.One("select amount from sinv where sinvid = " + first), "800");
    EXPECT_EQ(h.One("select count(*) from sinv"), "2");
    // ann's second role, r2, had no row so far; a row of its own whose controls restrict nothing lifts
    // r1's controls (the first role's controls are narrowed to those every later role also has): the save's
    // check takes each role's access, read together with the form's definition.
    h.Exec(
        "insert into qouseraccess (rname, sname, stype, props, blobno) values ('r2', 'sinv', 't', "
        "'<root><tc></tc></root>', 1)");
    const std::string lifted = h.Call("SaveData", "", data("900"));
    EXPECT_NE(lifted.find("{\"save\": \"success\"}"), std::string::npos) << lifted;
    EXPECT_EQ(h.One("select count(*) from sinv"), "3");
    h.Exec("delete from qouseraccess where rname = 'r2'");
    EXPECT_EQ(h.Call("SaveData", "", data("900")),
              "<error>Access denied for saving this transaction</error>");
    EXPECT_EQ(h.One("select count(*) from sinv"), "3");
    h.Exec("update sinv set amount = 8000 where sinvid = " + first);
    EXPECT_EQ(h.Call("LoadData", "transid=\"sinv\" recordid=\"" + first + "\"", "", &trailer), "done");
    EXPECT_TRUE(trailer);
    bool formTrailer = false;
    EXPECT_EQ(
        h.Call("DoFormLoad", "recordid=\"0\" transid=\"sinv\"", "<docno>INV/00001</docno>", &formTrailer),
        "");
    EXPECT_TRUE(formTrailer);
}

// A save whose validation fails opens no transaction: a lock the test holds on the header table does not
// hold it up. One that fails in its last statement (history) leaves no row and the number unused.
inline void FailedSavesWriteNothing(const testsupport::ServerSettings& s, const std::string& kind) {
    InvoiceHost h(s, kind);
    const auto data = [](const std::string& amount) {
        return "<data transid=\"sinv\"><qop_recid1>0</qop_recid1><amount>" + amount +
               "</amount><qop_recid2 rowno=\"1\">0</qop_recid2><item rowno=\"1\">pen</item></data>";
    };
    {
        dbmtest::Session locker(h.bed.db, kind, s.password);
        TDBManager& dbm = *locker.dbm;
        dbm.StartTransaction("app1");
        auto q = dbm.GetXDS(nullptr);
        q->SetSqlText(kind == "postgre" ? "lock table sequence in exclusive mode"
                                        : "select * from sequence for update");
        q->open();
        const std::string failed = h.Call("SaveData", "", data(""));
        EXPECT_NE(failed.find("errfld"), std::string::npos) << failed;
        dbm.RollBack("app1");
    }
    h.Exec("alter table sinvhistory drop column cancelremarks");
    const std::string failed = h.Call("SaveData", "", data("5"));
    EXPECT_NE(failed.find("*$*{\"result\":[{\"save\": \"failure\"}]}"), std::string::npos) << failed;
    EXPECT_EQ(failed.find("errfld"), std::string::npos) << failed;  // no field is in error
    EXPECT_EQ(h.One("select count(*) from sinv"), "0");
    EXPECT_EQ(h.One("select count(*) from sinvdet"), "0");
    EXPECT_EQ(h.One("select lastno from sequence where transtype = 'sinv'"), "1");

    // A new record whose submitted values fail (a row number out of range) fails with the submission's
    // message and writes nothing, whether the access check tests the values (a role's control, the check
    // submitting them into a binding of its own) or not (no control: the save's own submission raises),
    // and with a deleted row in the request.
    const std::string badRow =
        "<data transid=\"sinv\"><qop_recid1>0</qop_recid1><amount>5</amount><qop_recid2 rowno=\"1\">0"
        "</qop_recid2><item rowno=\"-1\">pen</item></data>";
    const std::string deletedRow = "<delrows><dc2><qop_recid2>7</qop_recid2><item>old</item></dc2></delrows>";
    const std::string plain = h.Call("SaveData", "", badRow);
    EXPECT_NE(plain.find("Row number -1 of field item is not valid."), std::string::npos) << plain;
    EXPECT_NE(plain.find("*$*{\"result\":[{\"save\": \"failure\"}]}"), std::string::npos) << plain;
    EXPECT_EQ(h.Call("SaveData", "", deletedRow + badRow), plain);
    h.Exec(
        "update qouseraccess set props = '<root><tc><c f=\"amount\" d=\"n\" op=\"gt\" a=\"v\">500</c>"
        "</tc></root>' where rname = 'r1'");
    EXPECT_EQ(h.Call("SaveData", "", badRow), plain);
    EXPECT_EQ(h.Call("SaveData", "", deletedRow + badRow), plain);
    EXPECT_EQ(h.One("select count(*) from sinv"), "0");
    EXPECT_EQ(h.One("select lastno from sequence where transtype = 'sinv'"), "1");
}

// A save that fails at a statement of its own (the number's step, the check that the number is free, the
// header or a line, the history row) answers that the database refused it, writes nothing and leaves the
// number unused; the next save on the same pooled connection, the fault mended, is saved.
inline void FailedStatementsOfSaveWriteNothing(const testsupport::ServerSettings& s,
                                               const std::string& kind) {
    InvoiceHost h(s, kind);
    const bool pg = kind == "postgre";
    if (pg)
        h.Exec(
            "create function qo_refuse_number() returns trigger language plpgsql as "
            "'begin raise exception ''numbering refused''; end'");
    struct Case {
        const char* step;
        std::string fault, mend;
    };
    const std::vector<Case> cases{
        {"number's step",
         pg ? "create trigger qo_refuse before update on sequence for each row execute function "
              "qo_refuse_number()"
            : "create trigger qo_refuse before update on sequence for each row signal sqlstate '45000' set "
              "message_text = 'numbering refused'",
         pg ? "drop trigger qo_refuse on sequence" : "drop trigger qo_refuse"},
        {"check of the number", "alter table sinv rename column docno to docnooff",
         "alter table sinv rename column docnooff to docno"},
        {"history row", "alter table sinvhistory rename column cancelremarks to cancelremarksoff",
         "alter table sinvhistory rename column cancelremarksoff to cancelremarks"},
        // The rows before the history row: the header, a line.
        {"header row", "alter table sinv rename column note to noteoff",
         "alter table sinv rename column noteoff to note"},
        {"line row", "alter table sinvdet rename column item to itemoff",
         "alter table sinvdet rename column itemoff to item"},
    };
    const std::string request = Data(Header("5"), {{"pen", "1", "5.00", "5.00"}});
    const auto counts = [&] {
        return h.One(
            "select concat((select count(*) from sinv), ' ', (select count(*) from sinvdet), ' ', "
            "(select count(*) from sinvhistory), ' ', (select lastno from sequence where transtype = "
            "'sinv'))");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        const std::string before = counts();
        h.Exec(c.fault);
        const std::string failed = h.Call("SaveData", "", request);
        h.Exec(c.mend);
        EXPECT_EQ(failed,
                  "{\"error\":[{\"msg\":\"The database could not carry out the request\"}]}*$*"
                  "{\"result\":[{\"save\": \"failure\"}]}");
        EXPECT_EQ(counts(), before);
        const std::string saved = h.Call("SaveData", "", request);
        EXPECT_NE(saved.find("\"save\": \"success\""), std::string::npos) << saved;
    }
}

// The answers of `clients` SaveData calls made at once, call k sending the data `body(k)`.
inline std::vector<std::string> SavesAtOnce(InvoiceHost& h, int clients,
                                            const std::function<std::string(int)>& body) {
    std::vector<std::string> answers(static_cast<size_t>(clients));
    std::vector<std::thread> threads;
    for (int k = 0; k < clients; ++k)
        threads.emplace_back([&, k] {
            try {
                answers[static_cast<size_t>(k)] =
                    Clean(h.Raw("SaveData", "<root " + h.Session() + ">" + body(k) + "</root>"));
            } catch (const std::exception& e) {
                answers[static_cast<size_t>(k)] = e.what();
            }
        });
    for (std::thread& t : threads) t.join();
    return answers;
}

// Fifty clients save a new invoice each at once: fifty records with fifty numbers, the sequence advanced
// by exactly fifty. Twenty clients then edit one record at once: its header and row are one client's
// submission whole, and the history holds twenty edits, each with its own number.
inline void ConcurrentSaves(const testsupport::ServerSettings& s, const std::string& kind) {
    InvoiceHost h(s, kind, "MaxConnectionsPerAddress=64\n");
    const std::string prefix = "{\"message\":[{\"msg\":\"Sales Saved (Number-INV/";
    for (const std::string& a : SavesAtOnce(h, 50, [](int k) {
             return Data(Header(std::to_string(k + 1)), {{"pen", std::to_string(k + 1), "1.00", "1.00"}});
         }))
        EXPECT_EQ(a.rfind(prefix, 0), 0u) << a;
    EXPECT_EQ(h.One("select count(*) from sinv"), "50");
    EXPECT_EQ(h.One("select count(distinct docno) from sinv"), "50");
    EXPECT_EQ(h.One("select lastno from sequence where transtype = 'sinv'"), "51");
    EXPECT_EQ(h.One("select count(*) from sinvdet"), "50");

    const std::string rid = h.One("select sinvid from sinv where docno = 'INV/00001'");
    const std::vector<std::string> rows = h.Column("select sinvdetid from sinvdet where sinvid = " + rid);
    ASSERT_EQ(rows.size(), 1u);
    const std::string docno = "INV/00001";
    for (const std::string& a : SavesAtOnce(h, 20, [&](int k) {
             const std::string n = std::to_string(100 + k);
             return Data(Header(n, docno), {{"item" + n, n, "1.00", "1.00", rows[0]}}, rid) +
                    "<changedrows><dc2>*</dc2></changedrows>";
         }))
        EXPECT_EQ(a.rfind(prefix, 0), 0u) << a;
    const std::string amount = h.One("select amount from sinv where sinvid = " + rid);
    const std::string n = platform::IntToStr(static_cast<int>(platform::StrToFloat(amount)));
    EXPECT_EQ(
        h.Column("select concat(item, ' ', qty) from sinvdet where sinvid = " + rid + " order by sinvdetrow"),
        (std::vector<std::string>{"item" + n + " " + n}));
    EXPECT_EQ(h.One("select count(distinct modno) from sinvhistory where recordid = " + rid +
                    " and newtrans = 'f'"),
              "20");
}

// A save whose client closes its sending side as soon as its request is sent (HTTP/1.1 lets a client
// half-close): the answer comes whole before the host closes the connection, the record is stored, and
// the log has the save answered.
inline void HalfClosedSave(const testsupport::ServerSettings& s, const std::string& kind) {
    InvoiceHost h(s, kind);
    const std::string body = platform::SoapEnvelope(
        "urn:uKMVTStruct-KMVTStruct", "SaveData",
        SessionClient::Arguments(
            "SaveData",
            "<root " + h.Session() + ">" + Data(Header("7"), {{"pen", "1", "7.00", "7.00"}}) + "</root>"));
    const int fd = hosttest::Connect(h.Port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(hosttest::SendText(fd, hosttest::PostHead(body.size()) + body));
    ASSERT_EQ(shutdown(fd, SHUT_WR), 0);
    const std::string answer = hosttest::ReadAnswer(fd, 30000);
    const std::string after = hosttest::ReadAnswer(fd, 5000);
    close(fd);
    ASSERT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << answer;
    const std::string text =
        Clean(platform::ReadSoapAnswer(answer.substr(answer.find("\r\n\r\n") + 4), "SaveData"));
    EXPECT_EQ(text.rfind("{\"message\":[{\"msg\":\"Sales Saved (Number-INV/00001", 0), 0u) << text;
    EXPECT_NE(text.find("\"save\": \"success\""), std::string::npos) << text;
    EXPECT_EQ(after, "<closed>") << "then the connection is closed";
    EXPECT_EQ(h.Column("select docno from sinv"), (std::vector<std::string>{"INV/00001"}));
    EXPECT_NE(hosttest::FileOnceItHolds(h.LogFile(), "SaveData 200 ").find("SaveData 200 "),
              std::string::npos);
}

// A host whose pool holds one connection (DbPoolSize=1) serves every call of the test on that one server
// session: a save that fails in its last statement, inside its transaction, and then ten saves at once,
// which wait for the connection in turn. None of them finds the failed save's transaction: each is saved
// whole under the next number (the failed one's number unused), and each call still drew a connection
// slot of its own and recorded its row, as a call on a connection of its own does.
inline void CallsShareOnePooledConnection(const testsupport::ServerSettings& s, const std::string& kind) {
    // The host's server sessions: on PostgreSQL those with the application name the host's client library
    // takes from its environment, on MariaDB those on the test's database (the test's own one left out).
    const std::string app = "qopool" + std::to_string(getpid());
    InvoiceHost h(s, kind, "DbPoolSize=1\nMaxConnectionsPerAddress=64\n", InvoiceForm(),
                  {"PGAPPNAME=" + app});
    const std::string sessions =
        kind == "postgre"
            ? "select count(*) from pg_stat_activity where application_name = '" + app + "'"
            : "select count(*) from information_schema.processlist where db = database() and id <> "
              "connection_id()";
    const std::string slots = "select count(*) from connectinfo";
    const int slotsBefore = std::stoi(h.One(slots));
    h.Exec("alter table sinvhistory rename to sinvhistoryoff");
    const std::string failed = h.Call("SaveData", "", Data(Header("5"), {{"pen", "1", "5.00", "5.00"}}));
    EXPECT_NE(failed.find("*$*{\"result\":[{\"save\": \"failure\"}]}"), std::string::npos) << failed;
    h.Exec("alter table sinvhistoryoff rename to sinvhistory");
    EXPECT_EQ(h.One(sessions), "1");
    const std::string prefix = "{\"message\":[{\"msg\":\"Sales Saved (Number-INV/";
    for (const std::string& a : SavesAtOnce(h, 10, [](int k) {
             return Data(Header(std::to_string(k + 1)), {{"pen", std::to_string(k + 1), "1.00", "1.00"}});
         }))
        EXPECT_EQ(a.rfind(prefix, 0), 0u) << a;
    EXPECT_EQ(h.One("select count(*) from sinv"), "10");
    EXPECT_EQ(h.One("select count(*) from sinvdet"), "10");
    EXPECT_EQ(h.One("select concat(min(docno), ' ', max(docno)) from sinv"), "INV/00001 INV/00010");
    EXPECT_EQ(h.One("select lastno from sequence where transtype = 'sinv'"), "11");
    EXPECT_EQ(h.One(sessions), "1");
    EXPECT_EQ(std::stoi(h.One(slots)), slotsBefore + 11);
}

// A record its process holds: saved by a holder of its open task, refused for any other user. The process
// started by the first save pushes its notification to a queue that refuses it; the save still succeeds.
inline void ProcessHeldRecord(const testsupport::ServerSettings& s, const std::string& kind) {
    std::string form = InvoiceForm();
    form.replace(0, 6, "<root peg=\"true\">");
    InvoiceHost h(s, kind, "", form);
    pegtest::ProcessFixture f(h.bed.db);
    pegflowtest::ScenarioProcess(f);
    f.TimelineTable("ptl_p");
    h.AddUser("bob");
    h.AddUser("zed");
    // The make task's condition as a definition writes it for the formula engine (a truth letter).
    h.Exec("update qoprocessdefv2 set applicability = 'iif(amount > 0, {T}, {F})' where taskname = 'M'");
    // The process's notification goes to a push-to-queue service that refuses it: the save stands. The
    // save runs in this process (the service's certificate is trusted here), in the host's session.
    publishtest::PushPeer peer;
    h.bed.db.StoreAppProps(
        appvarstest::Props("<QoRMQAPIURL value=\"" + peer.push->Url() + "\"/>", appvarstest::ServedVersion()),
        1);
    h.Login("ann");
    peer.push->Fail({"500"});
    TKMVTStruct facade(h.bed.Folder());
    const std::string saved = Clean(facade.SaveData(
        "<root " + h.Session() + ">" + Data(Header("10"), {{"pen", "1", "1.00", "1.00"}}) + "</root>", ""));
    const std::string rid = h.One("select sinvid from sinv");
    ASSERT_FALSE(rid.empty()) << saved;
    EXPECT_EQ(saved, "{\"message\":[{\"msg\":\"Sales Saved (Number-INV/00001),recordid=" + rid +
                         "\"}]}*$*{\"result\":[{\"save\": \"success\"}]}");
    EXPECT_EQ(peer.push->Requests().size(), 1u);
    EXPECT_EQ(h.Column("select taskname from qoactivetasks order by indexno"),
              (std::vector<std::string>{"M", "A1", "A2"}));
    const std::string row = h.One("select sinvdetid from sinvdet");
    const auto edit = [&](const std::string& amount) {
        return Data(Header(amount, "INV/00001"), {{"pen", "1", "1.00", "1.00", row}}, rid);
    };
    h.Login("zed");
    EXPECT_EQ(h.Call("SaveData", "", edit("30")), "<error>Access denied for saving this transaction</error>");
    EXPECT_EQ(platform::StrToFloat(h.One("select amount from sinv")), 10);
    h.Login("bob");
    // Approving on save a task bob does not hold is refused and nothing is written.
    const std::string a1 = h.One("select taskid from qoactivetasks where taskname = 'A1'");
    EXPECT_EQ(h.Call("SaveData", "dopegapproval=\"T\" pegtaskid=\"" + a1 + "\"", edit("25")),
              "{\"error\":[{\"msg\":\"Task " + a1 +
                  " cannot be approved by this user\"}]}*$*{\"result\":[{\"save\": "
                  "\"failure\"}]}");
    EXPECT_EQ(platform::StrToFloat(h.One("select amount from sinv")), 10);
    const std::string byHolder = h.Call("SaveData", "", edit("20"));
    EXPECT_EQ(byHolder.rfind("{\"message\":[{\"msg\":\"Sales Saved", 0), 0u) << byHolder;
    EXPECT_EQ(platform::StrToFloat(h.One("select amount from sinv")), 20);
}

// With records locked on read, a record another user holds loads as the lock command naming that user,
// without its data; a save of it takes no lock.
inline void LockedRecordLoadsNoData(const testsupport::ServerSettings& s, const std::string& kind) {
    InvoiceHost h(s, kind);
    const std::string saved = h.Call("SaveData", "", Data(Header("10"), {{"pen", "1", "1.00", "1.00"}}));
    const std::string rid = h.One("select sinvid from sinv");
    ASSERT_FALSE(rid.empty()) << saved;
    h.bed.db.StoreAppProps(appvarstest::Props("<qop_lockonread value=\"T\"/>", appvarstest::ServedVersion()),
                           1);
    h.Login("ann");
    h.Exec(
        "insert into qotranscontrol (username, sessionid, transid, recordid) values ('bob', 'other', "
        "'sinv', " +
        rid + ")");
    const std::string load = "transid=\"sinv\" recordid=\"" + rid + "\"";
    EXPECT_EQ(h.Call("LoadData", load),
              "{\"command\":[{\"cmd\":\"recordlocked\",\"cmdval\":\"true\",\"lockedby\":\"bob\"}]}");
    // A save reads the stored record for its access check without taking a lock of its own.
    const std::string row = h.One("select sinvdetid from sinvdet");
    const std::string edit =
        h.Call("SaveData", "", Data(Header("20", "INV/00001"), {{"pen", "1", "1.00", "1.00", row}}, rid));
    EXPECT_EQ(edit.rfind("{\"message\":[{\"msg\":\"Sales Saved", 0), 0u) << edit;
    EXPECT_EQ(h.Column("select username from qotranscontrol"), std::vector<std::string>{"bob"});
}

// A save that starts the form's workflow mails its approver after the commit; an SMTP server that refuses
// the connection makes the mail fail: the answer is the saved answer with the failure's message in front,
// the record is stored once and the failure is in the error log.
// The invoice form with the one-level workflow WK1 attached (approver apr of role A), mail settings
// pointing at `mailPort` and the workflow mail's attachments `attach`; ann logged in again.
struct WorkflowHost : InvoiceHost {
    WorkflowHost(const testsupport::ServerSettings& s, const std::string& kind, int mailPort,
                 const std::string& attach, const std::string& levels = OneLevel())
        : InvoiceHost(s, kind, "", WorkflowForm()) {
        {
            dbmtest::Session ws(bed.db, kind, s.password);
            storeservertest::TestApp(ws, "admin");
            TQoProvider provider(ws.dbm.get());
            TWorkflow def(&provider);
            def.createWorkTables("", "sinvWorkflow", "sinv");
        }
        Exec(
            "insert into qoworkflow (name, caption, wno, props, blobno, appemail, mailcontent, chkms, url, "
            "mailsub, attach, auth) values ('WK1', 'Invoice approval', 1, '" +
            levels + "', 1, 't', 'Please approve', '', '', 'Approval needed', '" + attach + "', 't')");
        Exec(
            "insert into qoattachworkflow (wkid, transid, wf_condition, blobno, wf_cancel, wf_edit, "
            "wf_reapproval) values ('WK1', 'sinv', '', 1, '', '', '')");
        Exec(
            "insert into qousers (username, password, usergroup, actflag, email) values ('apr', 'x', 'A', "
            "'t', "
            "'apr@example.test')");
        Exec("insert into qouserlevelgroups (username, usergroup) values ('apr', 'A')");
        Exec("update qousers set email = 'ann@example.test' where username = 'ann'");
        bed.db.StoreAppProps("<app" + appvarstest::ServedVersion() +
                                 "><props><mail><host>127.0.0.1</host><port>" + std::to_string(mailPort) +
                                 "</port><userid/><password/></mail><appvars/><uservars><u1/><u2/></uservars>"
                                 "</props></app>",
                             1);
        Login("ann");
    }
    // The one level of WK1: role A approves, rejects or returns.
    static std::string OneLevel() {
        return "<root maxlevel=\"1\"><Level1 role=\"A\"><actions approve=\"y\" reject=\"y\" review=\"n\" "
               "return=\"y\"/></Level1></root>";
    }
    static std::string WorkflowForm() {
        std::string form = InvoiceForm();
        form.replace(form.find("<a2>Sales</a2>"), 14, "<a2>Sales</a2><a25>True</a25>");
        return form;
    }
};

inline void FailingWorkflowMail(const testsupport::ServerSettings& s, const std::string& kind) {
    // Mail goes to a port where nothing listens.
    WorkflowHost h(s, kind, 9, "");
    const std::string saved = h.Call("SaveData", "", Data(Header("10"), {{"pen", "1", "1.00", "1.00"}}));
    const std::string rid = h.One("select sinvid from sinv");
    ASSERT_FALSE(rid.empty()) << saved;
    EXPECT_EQ(h.One("select count(*) from sinv"), "1");
    static const std::regex answer(
        R"re(\{"message":\[\{"msg":"Saved, but the workflow mail failed: Error : [^"]+,Sales Saved \(Number-INV/00001\),recordid=)re" +
        rid + R"re("\}\]\}\*\$\*\{"result":\[\{"save": "success"\}\]\})re");
    EXPECT_TRUE(std::regex_match(saved, answer)) << saved;
    EXPECT_NE(
        h.One("select count(*) from qoerrorlog where errormsg like 'Saved, but the workflow mail failed%'"),
        "0");
    EXPECT_EQ(h.One("select status from qoworkflowmail where sname = 'sinv'"), "1");  // the failed attempt
    EXPECT_EQ(h.One("select towhom from qotasks"), "apr");
}

// The PDF print format "slip" of the invoice form, showing the record's number.
inline void SlipFormat(InvoiceHost& h) {
    h.bed.db.admin().Execute(
        "insert into pdfprops (name, caption, props, blobno, transid) values ('slip', 'Slip', :p, 1, 'sinv')",
        {db::Param::Text(
            "p",
            "<pdfprint name=\"slip\" ptype=\"\" porient=\"\" pshowrffirst=\"false\">"
            "<reportheader height=\"0\"/><page><pageheader height=\"0\"/><controls "
            "height=\"640\"><g1><docno name=\"docno\" type=\"textbox\" left=\"0\" top=\"0\" "
            "width=\"200\" height=\"14\" bold=\"false\" italic=\"false\" field=\"docno\"/></g1>"
            "</controls><pagefooter height=\"0\"/></page><reportfooter height=\"0\"/></pdfprint>")});
    testsupport::MoveDefinitionStamp(h.bed.db.admin());
}

// The decoded bytes of the attachment of a mail whose file name begins with `name` ("" when none).
inline std::string Attachment(const std::string& mail, const std::string& name) {
    const size_t at = mail.find("filename=\"" + name);
    if (at == std::string::npos) return {};
    const size_t body = mail.find("\r\n\r\n", at);
    const size_t end = body == std::string::npos ? body : mail.find("\r\n--", body);
    if (end == std::string::npos) return {};
    std::string base64;
    for (const char c : mail.substr(body + 4, end - body - 4))
        if (c != '\r' && c != '\n') base64 += c;
    return platform::DecodeBase64(base64);
}

// The first invoice with the grid rows given, saved through a workflow host; answers the one approval mail
// the save sent to apr ("" when there is none).
inline std::string ApprovalMailOfASave(WorkflowHost& h, testsupport::SmtpSink& sink,
                                       const std::vector<Line>& rows) {
    const std::string saved = h.Call("SaveData", "", Data(Header("10"), rows));
    const std::string rid = h.One("select sinvid from sinv");
    EXPECT_EQ(saved, "{\"message\":[{\"msg\":\"Sales Saved (Number-INV/00001),recordid=" + rid +
                         "\"}]}*$*{\"result\":[{\"save\": \"success\"}]}");
    const std::vector<std::string> mails = sink.Mails();
    EXPECT_EQ(mails.size(), 1u);
    if (mails.size() != 1) return {};
    EXPECT_NE(mails[0].find("X-Envelope-To: apr@example.test"), std::string::npos) << mails[0].substr(0, 400);
    return mails[0];
}

// The approval mail of a save carries the PDF print format the print dispatcher made for the record.
inline void WorkflowMailWithPrintedAttachment(const testsupport::ServerSettings& s, const std::string& kind) {
    TempFolder dir;
    testsupport::SmtpSink sink(dir / "sink", {});
    WorkflowHost h(s, kind, sink.Port(), "p__slip");
    SlipFormat(h);
    const std::string mail = ApprovalMailOfASave(h, sink, {{"pen", "1", "1.00", "1.00"}});
    ASSERT_FALSE(mail.empty());
    // The attached PDF, decoded and read back: the record's number.
    const std::string bytes = Attachment(mail, "slip");
    ASSERT_FALSE(bytes.empty()) << mail.substr(0, 2000);
    const std::string pdf = (dir / "slip.pdf");
    platform::WriteFileBytes(pdf, bytes);
    EXPECT_NE(hosttest::Shell("pdftotext -layout '" + pdf + "' -").first.find("INV/00001"),
              std::string::npos);
}

}  // namespace hostformsavetest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_HOST_FORM_SAVE_SERVER_CASES(Suite, server, kind)                                                \
    QO_SERVER_CASES(Suite, server, kind, hostformsavetest, MainRoad, AnswerForms, FailedSavesWriteNothing, \
                    FailedStatementsOfSaveWriteNothing, ConcurrentSaves, HalfClosedSave,                   \
                    CallsShareOnePooledConnection, ProcessHeldRecord, LockedRecordLoadsNoData,             \
                    FailingWorkflowMail, WorkflowMailWithPrintedAttachment)
