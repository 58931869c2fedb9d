#pragma once
// The road's service step: a web client's work with the invoice form sinv through the running service
// host, over the platform's SOAP client reading the served WSDL. A clerk logs in, opens the form, saves
// three invoices with grid rows (numbered from the form's sequence), loads one back, amends it, searches the
// form and deletes one; the amendment and the deletion leave their history rows, and the service's history
// view shows the amendment's values. Invoices above 100 go through a two-level approval workflow: the
// level-1 approver approves through the service, the level-2 approver's mail reaches the SMTP sink with
// signed approve, reject and return links, and the approve link is followed as the mail's action address
// passes it on (the workflow action with the link's text); the record ends approved at level 2, its
// comments list the three steps, and its originator gets the final mail. Every result is read back by SQL
// or by parsing the answers and mails; the links' signatures are checked with the deployment's link key.
//
// The deployment D gives (plain members, nothing else is used):
//   d.admin()   a db::IDbConnection& on the deployment's schema (PostgreSQL) or database (MariaDB)
//   d.address   "127.0.0.1:PORT" of the running service host
//   d.folder    the host's --folder: its program folder, where the workflow link key file is made
//   d.project   the project (connection) name the host serves: the requests' qopapp
//   d.smtp      the SMTP sink the deployment's mail may go to: d.smtp.Port() and d.smtp.Mails() as
//               testsupport::SmtpSink has them (each mail with its X-Envelope-To line)
//
// The deployment carries the form sinv as tests/fixtures/road/sinv.xml defines it (installed as a release
// installs a form: tables, history and workflow tables, the sequence row of its number) and is at the
// version the host serves. Everything else the step needs it stores itself: its users, roles and form
// rights, the workflow and its attachment to sinv, the mail server of the application properties, and the
// password-login column of the user table where the schema lacks it. Run it once per deployment.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "data/drivers/DbDriver.h"
#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Files.h"
#include "platform/Hash.h"
#include "platform/Json.h"
#include "platform/Numbers.h"
#include "platform/Soap.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "provider/uQoProvider.h"
#include "services/uKMVTStruct.h"
#include "tests/support/DbTestSupport.h"
#include "transactions/uWorkFlow.h"
#include "transactions/uWorkFlowRuntime.h"

namespace roadsvc {

// The password of the users the step makes (sent, as the client sends it, as its MD5 digest).
inline constexpr const char* kPassword = "road-secret";
inline constexpr const char* kWorkflow = "WK91";
inline constexpr const char* kActionAddress = "https://approvals.example/act";
// The customer the invoices name (the form's customer field chooses a row of the customer form's table).
inline constexpr const char* kCustomerId = "9101";
inline constexpr const char* kCustomer = "Road Traders";

// ---- reading the deployment

inline std::vector<std::string> Rows(db::IDbConnection& db, const std::string& sql) {
    auto r = db.QueryDirect(sql);
    std::vector<std::string> out;
    for (int64_t i = 0; i < r->RowCount(); ++i) {
        std::string row;
        for (int c = 0; c < r->ColumnCount(); ++c)
            row += (c ? " " : "") + (r->IsNull(i, c) ? std::string("<null>") : std::string(r->Value(i, c)));
        out.push_back(row);
    }
    return out;
}

inline std::string One(db::IDbConnection& db, const std::string& sql) {
    const std::vector<std::string> rows = Rows(db, sql);
    return rows.empty() ? std::string("<none>") : rows[0];
}

// A stored number as the server writes it ("150.00", "2") in the form a test compares: "150", "2".
inline std::string Num(const std::string& text) {
    return platform::FloatToStr(platform::StrToFloat(text));
}

// ---- what the step stores

// What the step stores is written past the provider: each statement moves the definition stamp.
inline void Exec(db::IDbConnection& db, const std::string& sql) {
    db.ExecuteDirect(sql);
    testsupport::MoveDefinitionStamp(db);
}

// A user who logs in with kPassword, in the given groups (form rights and workflow roles).
inline void AddUser(db::IDbConnection& db, const std::string& user, const std::vector<std::string>& groups) {
    Exec(db, "insert into qousers (username, password, actflag, pwdauth, isfirsttime, email) values ('" +
                 user + "', '" + platform::MD5Hex(kPassword) + "', 'T', 'T', 'F', '" + user +
                 "@example.test')");
    for (const std::string& g : groups)
        Exec(db, "insert into qouserlevelgroups (username, usergroup) values ('" + user + "', '" + g + "')");
}

// The mail server of the application properties set to the sink, the other properties kept.
inline void StoreMailServer(db::IDbConnection& db, int port) {
    std::string text;
    auto r = db.QueryDirect("select props from qoprops where name = 'app' order by blobno");
    for (int64_t i = 0; i < r->RowCount(); ++i) text += std::string(r->Value(i, 0));
    platform::TXMLDocument doc = platform::TXMLDocument::FromXML(text.empty() ? "<app/>" : text);
    platform::TXMLNode props = doc.DocumentElement().GetOrAddChild("props");
    props.DeleteChild("mail");
    platform::TXMLNode mail = props.AddChild("mail", 0);
    mail.AddChild("host").SetText("127.0.0.1");
    mail.AddChild("port").SetText(std::to_string(port));
    mail.AddChild("userid");
    mail.AddChild("password");
    Exec(db, "delete from qoprops where name = 'app'");
    db.Execute("insert into qoprops (name, props, blobno) values ('app', :p, 1)",
               {db::Param::Text("p", doc.DocumentElement().Xml())});
    testsupport::MoveDefinitionStamp(db);
}

// Users, rights, the two-level workflow on invoices above 100 and the mail server.
inline void StoreRoadSettings(db::IDbConnection& db, const std::string& folder, const std::string& project,
                              int mailPort) {
    try {
        db.QueryDirect("select pwdauth from qousers where 1 = 0");
    } catch (const std::exception&) {
        Exec(db, "alter table qousers add pwdauth varchar(1)");
    }
    Exec(db, std::string("insert into customer (customerid, custname) values (") + kCustomerId + ", '" +
                 kCustomer + "')");
    Exec(db, "insert into qousergroups (groupname, userroles) values ('ROADSALES', 'roadr1')");
    Exec(db,
         "insert into qouseraccess (rname, sname, stype, props, blobno) values ('roadr1', 'sinv', 't', "
         "'<root/>', 1)");
    AddUser(db, "roadclerk", {"ROADSALES"});
    AddUser(db, "roadlev1", {"ROADSALES", "ROADA"});
    AddUser(db, "roadlev2", {"ROADSALES", "ROADB"});
    // The workflow stored and attached as its designer does it (the attachment also gives the form's table
    // its workflow columns), on a session of the host's own connection settings.
    TDBManager dbm(folder);
    dbm.gf->exepath = folder;
    dbm.gf->connectionname = dbm.gf->AppName = project;
    dbm.gf->username = "roadclerk";
    ASSERT_TRUE(dbm.ConnectToDatabase(project));
    TQoProvider provider(&dbm);
    TWorkflow workflow(&provider);
    const std::string actions = "<actions approve=\"y\" reject=\"y\" review=\"n\" return=\"y\"/>";
    workflow.SaveWorkflow(
        kWorkflow, "Road invoice approval",
        platform::TXMLDocument::FromXML("<root maxlevel=\"2\"><Level1 role=\"ROADA\">" + actions +
                                        "</Level1><Level2 role=\"ROADB\">" + actions + "</Level2></root>"),
        "An invoice waits for your approval.", kActionAddress, "Invoice approval", false, "", true);
    workflow.GetSchemaAndTables("sinv");
    workflow.SaveAttachInfo("amount > 100", kWorkflow, "sinv", "iif(amount>100,{T},{F})", "", "", "");
    StoreMailServer(db, mailPort);
}

// ---- the client

// The timing trailer and a leading session key taken off an answer (the key is kept for the next call);
// an XML answer carries its key as the root's attribute.
inline std::string WithoutKey(const std::string& answer, std::string& key) {
    static const std::regex jsonKey(R"re(^\{"appsessionkey":\[\{"value":"([^"]+)"\}\]\}#\$#)re");
    static const std::regex xmlKey(R"re(^<[^>]* appsessionkey="([^"]+)")re");
    static const std::regex times(R"(^\{"timetaken":\[\{"total":"\d+"\},\{"dbtime":"\d+"\}\]\}(\*\$\*)?)");
    std::smatch k;
    std::string s = answer;
    if (std::regex_search(s, k, jsonKey)) {
        key = k[1].str();
        s = k.suffix().str();
    } else if (std::regex_search(s, k, xmlKey)) {
        key = k[1].str();
    }
    return std::regex_replace(s, times, "");
}

struct Client {
    std::string address, project;
    std::string user = {}, id = {}, key = {};

    std::string Raw(const std::string& op, const std::string& request, const std::string& sxml = "") const {
        for (const TKMVTStructOperation& o : KMVTStructOperations()) {
            if (o.name != op) continue;
            platform::TSoapArguments args;
            for (size_t i = 0; i < o.params.size(); ++i)
                args.push_back({o.params[i], i == 0 ? request : i == 1 ? sxml : std::string()});
            return Invoke("KMVTStruct", op, args);
        }
        ADD_FAILURE() << "no operation " << op;
        return {};
    }
    std::string Invoke(const std::string& service, const std::string& op,
                       const platform::TSoapArguments& args) const {
        platform::THTTPRIO rio;
        rio.WSDLLocation = "http://" + address + "/wsdl/" + service;
        rio.Service = service + "service";
        rio.Port = service + "Port";
        return rio.Invoke(op, args);
    }
    void Login(const std::string& name) {
        user = name;
        const std::string answer =
            Invoke("Login", "Login",
                   {{"xml", "<root qopapp=\"" + project + "\" sessionid=\"new\" username=\"" + user +
                                "\" password=\"" + platform::MD5Hex(kPassword) + "\"/>"}});
        const std::optional<platform::TJSONValue> json = platform::TryParseJSON(answer);
        ASSERT_TRUE(json && json->contains("sessionid") && json->contains("appsessionkey")) << answer;
        id = (*json)["sessionid"].get<std::string>();
        key = (*json)["appsessionkey"].get<std::string>();
        ASSERT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << answer;
    }
    std::string Session() const {
        return "sessionid=\"" + id + "\" qopapp=\"" + project + "\" username=\"" + user +
               "\" appsessionkey=\"" + key + "\"";
    }
    // An operation in the session: the answer without key and trailer.
    std::string Call(const std::string& op, const std::string& attrs, const std::string& body = "") {
        return WithoutKey(Raw(op, "<root " + Session() + " " + attrs + ">" + body + "</root>"), key);
    }
};

// ---- reading the answers

// The form-data JSON of an answer: its objects joined by "*$*", each parsed.
inline std::vector<platform::TJSONValue> FormData(const std::string& answer) {
    std::vector<platform::TJSONValue> out;
    for (const std::string& part : platform::SplitString(answer, "*$*")) {
        if (part.empty()) continue;
        const std::optional<platform::TJSONValue> json = platform::TryParseJSON(part);
        EXPECT_TRUE(json.has_value()) << part.substr(0, 300);
        if (json) out.push_back(*json);
    }
    return out;
}

// The values of field `name` in the data node of form-data JSON, by row ("r"; 0 for the header).
inline std::map<int, std::string> Values(const std::vector<platform::TJSONValue>& data,
                                         const std::string& name) {
    std::map<int, std::string> out;
    for (const platform::TJSONValue& object : data) {
        if (!object.contains("data") || !object["data"].is_array()) continue;
        for (const platform::TJSONValue& item : object["data"]) {
            if (!item.is_object() || item.value("n", "") != name) continue;
            const std::string r = item.value("r", "0");
            out[r.empty() ? 0 : std::stoi(r)] = item.value("v", "");
        }
    }
    return out;
}

// The message of a save: "<caption> Saved (Number-<number>),recordid=<id>" gives number and id.
struct Saved {
    std::string number, recordid;
};

inline Saved SavedOf(const std::string& answer) {
    Saved s;
    const std::vector<platform::TJSONValue> data = FormData(answer);
    for (const platform::TJSONValue& object : data) {
        if (!object.contains("message")) continue;
        const std::string msg = object["message"][0].value("msg", "");
        std::smatch m;
        if (std::regex_match(msg, m, std::regex(R"(Sales Saved \(Number-([^)]+)\),recordid=(\d+))"))) {
            s.number = m[1].str();
            s.recordid = m[2].str();
        }
    }
    EXPECT_FALSE(s.recordid.empty()) << answer;
    return s;
}

// One grid row of a request: item, qty, price; for a stored row its record id and the quantity the client
// loaded (a changed value carries the value it replaces, from which the history is written).
struct Line {
    std::string item, qty, price, recid = "0", oldqty = {};
};

inline std::string Value(const std::string& name, const std::string& value, const std::string& attrs,
                         const std::string& old = "") {
    return "<" + name + attrs + (old.empty() ? std::string() : " ov=\"" + old + "\"") + ">" + value + "</" +
           name + ">";
}

inline std::string Invoice(const std::string& amount, const std::vector<Line>& rows,
                           const std::string& recid = "", const std::string& docno = "",
                           const std::string& oldAmount = "") {
    std::string x = "<data transid=\"sinv\">";
    if (!recid.empty()) x += "<qop_recid1>" + recid + "</qop_recid1>";
    x += "<docno>" + docno + "</docno><docdate>05/03/2024</docdate>" +
         Value("amount", amount, "", oldAmount) + "<customer id=\"" + kCustomerId + "\">" + kCustomer +
         "</customer><note>road</note><rate>1</rate>";
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string r = " rowno=\"" + std::to_string(i + 1) + "\"";
        const Line& l = rows[i];
        x += "<qop_recid2" + r + ">" + l.recid + "</qop_recid2><item" + r + ">" + l.item + "</item>" +
             Value("qty", l.qty, r, l.oldqty) + "<price" + r + ">" + l.price + "</price><sinvdetrow" + r +
             "></sinvdetrow>";
    }
    return x + "</data>";
}

// The action links of a mail (its quoted-printable body decoded): the text after "?enc=" of each.
inline std::vector<std::string> MailLinks(const std::string& mail) {
    std::string text;
    for (size_t i = 0; i < mail.size(); ++i) {
        if (mail[i] == '=' && i + 2 < mail.size() && mail[i + 1] == '\r' && mail[i + 2] == '\n') {
            i += 2;
        } else if (mail[i] == '=' && i + 1 < mail.size() && mail[i + 1] == '\n') {
            i += 1;
        } else if (mail[i] == '=' && i + 2 < mail.size() &&
                   std::isxdigit(static_cast<unsigned char>(mail[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(mail[i + 2]))) {
            text += static_cast<char>(std::stoi(mail.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            text += mail[i];
        }
    }
    std::vector<std::string> out;
    const std::string marker = std::string(kActionAddress) + "?enc=";
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
        const size_t from = at + marker.size();
        out.push_back(text.substr(from, text.find('"', from) - from));
    }
    return out;
}

// A link's request items when its signature is the HMAC-SHA256 of the request under `key`; empty when not.
inline std::vector<std::string> SignedItems(const std::string& link, const std::string& key) {
    std::string text;
    if (!DecodeLinkText(link, text)) return {};
    const size_t comma = text.rfind(',');
    if (comma == std::string::npos) return {};
    const std::string request = text.substr(0, comma);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(request.data()), request.size(), mac, &len);
    std::string hex;
    static const char digits[] = "0123456789abcdef";
    for (unsigned int i = 0; i < len; ++i) {
        hex += digits[mac[i] >> 4];
        hex += digits[mac[i] & 0x0F];
    }
    if (text.substr(comma + 1) != hex) return {};
    return platform::SplitString(request, ",");
}

inline std::vector<std::string> MailsTo(const std::vector<std::string>& mails, const std::string& user) {
    std::vector<std::string> out;
    for (const std::string& m : mails)
        if (m.find("X-Envelope-To: " + user + "@example.test") != std::string::npos) out.push_back(m);
    return out;
}

template <class D>
void ServiceRoad(D& d) {
    db::IDbConnection& db = d.admin();
    ASSERT_NO_FATAL_FAILURE(StoreRoadSettings(db, d.folder, d.project, d.smtp.Port()));
    const size_t mailsBefore = d.smtp.Mails().size();

    Client clerk{d.address, d.project};
    ASSERT_NO_FATAL_FAILURE(clerk.Login("roadclerk"));
    EXPECT_EQ(One(db, "select count(*) from connections where sessionid = '" + clerk.id + "'"), "1");

    // The blank form: the data node names the header and grid fields.
    const std::string blankText = clerk.Call("DoFormLoad", "recordid=\"0\" transid=\"sinv\" act=\"open\"");
    const std::vector<platform::TJSONValue> blank = FormData(blankText);
    ASSERT_FALSE(blank.empty());
    EXPECT_EQ(Values(blank, "qop_recid1"), (std::map<int, std::string>{{0, "0"}})) << blankText;
    EXPECT_TRUE(std::regex_match(Values(blank, "docno")[0], std::regex(R"(INV/\d{5})"))) << blankText;

    // Three invoices with their rows: numbered from the sequence, one number each.
    const std::vector<std::pair<std::string, std::vector<Line>>> invoices = {
        {"150", {{"pen", "2", "1.50"}, {"ink", "3", "2.00"}}},
        {"40", {{"pad", "1", "4.00"}}},
        {"30", {{"cap", "5", "1.00"}, {"box", "1", "9.00"}, {"tape", "2", "0.50"}}}};
    std::vector<Saved> saved;
    for (const auto& [amount, rows] : invoices) {
        saved.push_back(SavedOf(clerk.Call("SaveData", "", Invoice(amount, rows))));
        const Saved& s = saved.back();
        ASSERT_FALSE(s.recordid.empty());
        EXPECT_EQ(One(db, "select docno from sinv where sinvid = " + s.recordid), s.number);
        EXPECT_TRUE(std::regex_match(s.number, std::regex(R"(INV/\d{5})"))) << s.number;
        std::vector<std::string> expected;
        for (const Line& l : rows) expected.push_back(l.item + " " + l.qty);
        EXPECT_EQ(
            Rows(db, "select item, qty from sinvdet where sinvid = " + s.recordid + " order by sinvdetrow"),
            expected);
        EXPECT_EQ(Num(One(db, "select amount from sinv where sinvid = " + s.recordid)), amount);
        EXPECT_EQ(One(db, "select count(*) from sinvhistory where recordid = " + s.recordid +
                              " and newtrans = 't'"),
                  "1");
    }
    EXPECT_EQ((std::set<std::string>{saved[0].number, saved[1].number, saved[2].number}).size(), 3u);
    const std::string first = saved[0].recordid, second = saved[1].recordid, third = saved[2].recordid;
    const std::string mine = "(" + first + ", " + second + ", " + third + ")";

    // The second invoice loaded back: its number and its rows with their record ids.
    const std::vector<platform::TJSONValue> loaded =
        FormData(clerk.Call("LoadData", "transid=\"sinv\" recordid=\"" + second + "\""));
    EXPECT_EQ(Values(loaded, "docno")[0], saved[1].number);
    EXPECT_EQ(Values(loaded, "qop_recid1")[0], second);
    const std::string row = One(db, "select sinvdetid from sinvdet where sinvid = " + second);
    EXPECT_EQ(Values(loaded, "qop_recid2"), (std::map<int, std::string>{{1, row}}));
    EXPECT_EQ(Values(loaded, "item"), (std::map<int, std::string>{{1, "pad"}}));

    // Amended: a new amount, the row's quantity changed and a row added; history rows of this change.
    const std::string amended = clerk.Call(
        "SaveData", "",
        Invoice("55", {{"pad", "4", "4.00", row, "1"}, {"pen", "1", "1.50"}}, second, saved[1].number, "40") +
            "<changedrows><dc2>1</dc2></changedrows>");
    EXPECT_EQ(SavedOf(amended).recordid, second);
    EXPECT_EQ(Num(One(db, "select amount from sinv where sinvid = " + second)), "55");
    EXPECT_EQ(Rows(db, "select item, qty from sinvdet where sinvid = " + second + " order by sinvdetrow"),
              (std::vector<std::string>{"pad 4", "pen 1"}));
    // The history rows of the change (field, row, old value, new value), numbers read as numbers.
    std::set<std::string> history;
    for (const std::string& h :
         Rows(db, "select fieldname, rowno, oldvalue, newvalue from sinvhistory where recordid = " + second +
                      " and modno = '1'")) {
        const std::vector<std::string> f = platform::SplitString(h, " ");
        history.insert(f[0] + " " + f[1] + " " +
                       (f[0] == "note" ? f[2] + " " + f[3] : Num(f[2]) + " " + Num(f[3])));
    }
    EXPECT_EQ(history, (std::set<std::string>{"amount 0 40 55", "qty 1 1 4"}));

    // The history as the service shows it: the record's creation and the amendment with its values.
    const std::string shownText =
        clerk.Call("GetHistoryData", "transid=\"sinv\" recordid=\"" + second + "\"");
    const platform::TXMLDocument shown = platform::TXMLDocument::FromXML(shownText);
    std::set<std::string> shownChanges;
    int created = 0;
    for (const platform::TXMLNode& change : shown.DocumentElement().ChildElements()) {
        created += change.Attribute("newtrans") == "yes" ? 1 : 0;
        for (const platform::TXMLNode& field : change.ChildElements())
            shownChanges.insert(field.Attribute("caption") + " " + field.Attribute("rowno") + " " +
                                Num(field.FindNode("oldvalue").FindNode("l1").Text()) + " " +
                                Num(field.FindNode("newvalue").FindNode("l1").Text()));
    }
    EXPECT_EQ(created, 1) << shownText;
    EXPECT_EQ(shownChanges, history) << shownText;

    // The form searched by number: every invoice, parsed from the answer, as stored.
    const std::string found =
        clerk.Call("GetSearchVal", "transid=\"sinv\" pageno=\"1\" pagesize=\"500\"",
                   "<fields>docno,amount</fields><searchfor>docno</searchfor><value>INV/</value>");
    platform::TXMLDocument result = platform::TXMLDocument::FromXML(found);
    std::set<std::string> listed;
    const platform::TXMLNode response = result.DocumentElement().FindNode("response");
    ASSERT_TRUE(response) << found;
    for (const platform::TXMLNode& r : response.ChildElements())
        listed.insert(r.FindNode("sinvid").Text() + " " + r.FindNode("docno").Text() + " " +
                      Num(r.FindNode("amount").Text()));
    std::set<std::string> stored;
    for (const std::string& r : Rows(db, "select sinvid, docno, amount from sinv")) {
        const std::vector<std::string> f = platform::SplitString(r, " ");
        stored.insert(f[0] + " " + f[1] + " " + Num(f[2]));
    }
    EXPECT_EQ(listed, stored) << found;

    // The first invoice is held by its workflow: its deletion is refused. The third goes, rows and all,
    // with a history row of the deletion.
    const std::string held =
        clerk.Call("DeleteData", "transid=\"sinv\" recordid=\"" + first + "\" action=\"delete\"");
    EXPECT_EQ(held, "{\"error\":[{\"msg\":\"This transaction cannot be deleted.\"}]}");
    EXPECT_EQ(One(db, "select count(*) from sinv where sinvid = " + first), "1");
    EXPECT_EQ(One(db, "select count(*) from sinvdet where sinvid = " + first), "2");
    const std::string deleted =
        clerk.Call("DeleteData", "transid=\"sinv\" recordid=\"" + third + "\" action=\"delete\"");
    EXPECT_EQ(One(db, "select count(*) from sinv where sinvid = " + third), "0") << deleted;
    EXPECT_EQ(One(db, "select count(*) from sinvdet where sinvid = " + third), "0");
    EXPECT_NE(
        One(db, "select count(*) from sinvhistory where recordid = " + third + " and transdeleted = 't'"),
        "0");
    EXPECT_EQ(One(db, "select count(*) from sinv where sinvid in " + mine), "2");

    // The workflow: only the invoice above 100 entered it, waiting at level 1 for roadlev1, mailed to him.
    EXPECT_EQ(
        Rows(db, "select sinvid, wkid, app_level from sinv where sinvid in " + mine + " order by sinvid"),
        (std::vector<std::string>{first + " " + kWorkflow + " 0", second + " <null> 0"}));
    EXPECT_EQ(Rows(db, "select towhom, status, app_level from qotasks where recordid = " + first),
              (std::vector<std::string>{"roadlev1 1 0"}));
    std::vector<std::string> mails = d.smtp.Mails();
    mails.erase(mails.begin(), mails.begin() + static_cast<std::ptrdiff_t>(mailsBefore));
    ASSERT_EQ(MailsTo(mails, "roadlev1").size(), 1u);

    // Level 1 approved by roadlev1 through the service, at the level his approval bar shows.
    Client lev1{d.address, d.project};
    ASSERT_NO_FATAL_FAILURE(lev1.Login("roadlev1"));
    const std::string record = "transid=\"sinv\" recordid=\"" + first + "\"";
    EXPECT_EQ(
        lev1.Call("WorkFlowAction", record + " actname=\"approve\" lno=\"0\" elno=\"1\" comments=\"fine\""),
        "done");
    EXPECT_EQ(One(db, "select app_level from sinv where sinvid = " + first), "1");

    // The level-2 mail: to roadlev2, with approve, reject and return links signed with the deployment's key.
    mails = d.smtp.Mails();
    mails.erase(mails.begin(), mails.begin() + static_cast<std::ptrdiff_t>(mailsBefore));
    const std::vector<std::string> toLev2 = MailsTo(mails, "roadlev2");
    ASSERT_EQ(toLev2.size(), 1u);
    const std::string linkKey =
        platform::Trim(platform::ReadFileBytes(d.folder + "/" + kWorkflowLinkKeyFile));
    ASSERT_FALSE(linkKey.empty());
    std::map<std::string, std::string> links;
    for (const std::string& link : MailLinks(toLev2[0])) {
        const std::vector<std::string> items = SignedItems(link, linkKey);
        ASSERT_EQ(items.size(), 9u) << link;
        EXPECT_EQ(items[0], d.project);
        EXPECT_EQ(items[1], "sinv");
        EXPECT_EQ(items[2], first);
        EXPECT_EQ(items[3], kWorkflow);
        EXPECT_EQ(items[4] + "," + items[5], "1,2");
        EXPECT_EQ(items[8], "roadlev2");
        links[items[6]] = link;
    }
    ASSERT_EQ(links.size(), 3u);
    ASSERT_TRUE(links.count("approve") && links.count("reject") && links.count("return"));
    // A link whose text was changed is refused and moves nothing.
    std::string tampered = links["approve"];
    tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == 'A' ? 'B' : 'A';
    EXPECT_TRUE(SignedItems(tampered, linkKey).empty());
    const std::string follow =
        " actname=\"approve\" lno=\"1\" elno=\"2\" usrname=\"roadlev2\" wfmailauth=\"F\" enc=\"";
    EXPECT_EQ(clerk.Call("WorkFlowAction", record + follow + tampered + "\""),
              "<error>The action link is not valid.</error>");
    EXPECT_EQ(One(db, "select app_level from sinv where sinvid = " + first), "1");

    // The approve link followed as the action address passes it on: level 2 approved by roadlev2.
    EXPECT_EQ(clerk.Call("WorkFlowAction", record + follow + links["approve"] + "\""), "done");
    EXPECT_EQ(One(db, "select app_level from sinv where sinvid = " + first), "2");
    EXPECT_EQ(Rows(db, "select updusername from sinvworkflow where recordid = " + first +
                           " order by app_level, updusername"),
              (std::vector<std::string>{"roadclerk", "roadlev1", "roadlev2"}));
    // The record's comments as the service shows them: its workflow history rows, level by level.
    const std::string commentsText = clerk.Call("ViewComments", record);
    const platform::TXMLDocument comments = platform::TXMLDocument::FromXML(commentsText);
    std::vector<std::string> shownSteps;
    for (const platform::TXMLNode& r : comments.DocumentElement().ChildElements())
        shownSteps.push_back(r.FindNode("LevelNo").Text() + " " + r.FindNode("Username").Text() + " " +
                             r.FindNode("Status").Text());
    std::sort(shownSteps.begin(), shownSteps.end());
    EXPECT_EQ(shownSteps,
              (std::vector<std::string>{"0 roadclerk Created", "1 roadlev1 Approved", "2 roadlev2 Approved"}))
        << commentsText;
    // The approval is final: the originator is told, without action links.
    mails = d.smtp.Mails();
    mails.erase(mails.begin(), mails.begin() + static_cast<std::ptrdiff_t>(mailsBefore));
    const std::vector<std::string> toClerk = MailsTo(mails, "roadclerk");
    ASSERT_EQ(toClerk.size(), 1u);
    EXPECT_TRUE(MailLinks(toClerk[0]).empty());
}

}  // namespace roadsvc
