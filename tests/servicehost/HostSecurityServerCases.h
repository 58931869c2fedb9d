#pragma once
// What a user of the service host may read, on a real server. The pick-list search and the multi-select
// list answer the choices of the field they name from its stored query, whatever query text a request
// carries, and only in a session whose key they were given. Every request parameter that reaches SQL, in
// each of the form service's 41 operations, the iview service and the login, is bound or checked as a name:
// SQL text in it (a union reading qousers, a quote closing a literal, a statement after a semicolon, a
// function call standing for a name or a number) changes nothing that runs. And the host serves a
// deployment whose database user owns its schema without superuser or server-wide rights. While the
// database is not reachable, or the server ends a call's connection on the way (a save, a load, a form load
// waiting on a lock or at any of their statements), clients are told so in valid JSON, and only the host
// log has the server's text.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "data/DefinitionCache.h"
#include "platform/Files.h"
#include "platform/Hash.h"
#include "platform/Json.h"
#include "platform/Strings.h"
#include "platform/XmlText.h"
#include "tests/servicehost/HostChoicesServerCases.h"
#include "tests/servicehost/HostFormSaveServerCases.h"
#include "tests/servicehost/HostHistoryServerCases.h"
#include "tests/servicehost/HostIviewServerCases.h"
#include "tests/support/ServerCase.h"

namespace hostsecuritytest {

using hostformsavetest::Data;
using hostformsavetest::Header;
using hostformsavetest::InvoiceHost;
using hostformsavetest::SchemaOwner;

// An answer that reports a failure, in any of the operations' shapes.
inline bool Refused(const std::string& answer) {
    for (const char* mark : {"\"error\"", "<error>", "<experr>", "<imperr>"})
        if (answer.find(mark) != std::string::npos) return true;
    return false;
}

// The function qo_canary(): each call leaves a mark that no rollback takes back (a sequence advanced on
// PostgreSQL, a row of a table without transactions on MariaDB). SQL text of a request that ran calls it.
struct Canary {
    Canary(db::IDbConnection& admin, const std::string& kind) : admin(admin), pg(kind == "postgre") {
        if (pg) {
            admin.ExecuteDirect("create sequence qo_canary_seq");
            admin.ExecuteDirect(
                "create function qo_canary() returns integer language sql volatile as "
                "'select cast(nextval(''qo_canary_seq'') as integer)'");
        } else {
            admin.ExecuteDirect("create table qo_canary_calls (n integer) engine = MyISAM");
            admin.ExecuteDirect(
                "create function qo_canary() returns integer not deterministic modifies sql data "
                "begin insert into qo_canary_calls values (1); return 1; end");
        }
    }
    // How many times qo_canary() ran.
    std::string Calls() {
        auto r =
            admin.QueryDirect(pg ? "select case when is_called then last_value else 0 end from qo_canary_seq"
                                 : "select count(*) from qo_canary_calls");
        return std::string(r->Value(0, 0));
    }
    db::IDbConnection& admin;
    bool pg;
};

// SQL text a parameter might carry, each calling the canary or reading qousers if it ran.
inline std::vector<std::string> HostileTexts(const std::string& kind) {
    const std::string sleep = kind == "postgre" ? "pg_sleep(0)" : "sleep(0)";
    return {"x' union select password from qousers -- ",   "select qo_canary()",
            "x' or qo_canary() = 1 or 'x' = 'x",           "0 or qo_canary() = 1",
            "x'); select qo_canary(), " + sleep + "; -- ", "qo_canary()"};
}

// One request parameter that reaches SQL: the operation, the request's root attributes and children with
// "@" where the parameter's value goes ("$rid" for the stored invoice's record id), and a value of its own
// with which the call does its work (`answers`: it answers without an error). The structure XML sent
// beside it is the named form's, or `structure` (with its "@") where the parameter is in it.
struct ParamCase {
    const char* op;
    std::string attrs, body;
    std::string value;
    bool answers = true;
    std::string structure = {};
};

// The sales order form of the choice fixture beside the invoice form, with its regions and stock.
inline void AddSalesOrderForm(InvoiceHost& h, const testsupport::ServerSettings& s) {
    {
        dbmtest::Session session(h.bed.db, h.kind, s.password);
        storeservertest::TestApp(session, "admin");
        TQoProvider provider(session.dbm.get());
        EXPECT_EQ(testsupport::MakeFormTables(provider, choicefixture::Form()).log,
                  std::vector<std::string>{});
    }
    fillgridservertest::MakeStock(h.bed.db);
    choicefixture::MakeRegions(h.bed.db);
    h.Exec(
        "insert into qouseraccess (rname, sname, stype, props, blobno) values ('r1', 'sord', 't', '<root/>', "
        "1)");
}

inline std::vector<ParamCase> ParameterCases() {
    const auto invoice = [](const std::string& header, const std::string& item = "pen",
                            const std::string& qty = "1") {
        return Data(header, {{item, qty, "1.00", "1.00"}});
    };
    const std::string open = "recordid=\"0\" transid=\"sinv\" act=\"open\"";
    const std::string sord = "transid=\"sord\" ";
    const std::string choice = sord + "field=\"region\" sqlfield=\"\" ";
    const std::string search = sord + "field=\"rsearch\" sqlfield=\"\" ";
    const std::string held = "<data><customer>Acme</customer></data>";
    const std::string map = "<map>Number(docno),Amount(amount),Item(item)</map>";
    return {
        // the frame: the session's variables of every call
        {"DoFormLoad", open, "<globalvars><g1>@</g1></globalvars>", "G"},
        {"DoFormLoad", open, "<uservars><u1>@</u1></uservars>", "U"},
        {"DoFormLoad", open, "<dbmemvars>[{\"m1c\":\"@\"}]</dbmemvars>", "M"},
        {"DoFormLoad", "recordid=\"0\" transid=\"@\" act=\"open\"", "", "sinv"},
        {"DoFormLoad", "recordid=\"0\" transid=\"sinv\"", "<docno>@</docno>", "INV/00001"},
        {"DoFormLoad", "recordid=\"0\" transid=\"sinv\"", "<amount>@</amount>", "10"},
        {"DoFormLoad", open + " dcname=\"@\"", "", "dc1"},
        {"FastDoFormLoad", "recordid=\"0\" transid=\"sinv\"", "<docno>@</docno>", "INV/00001"},
        // the quick paths: the field lists of the client's structure
        {"DoFormLoad", "recordid=\"0\" transid=\"sinv\"", "", "docno", true,
         "<root><sinv cat=\"tstruct\" wsflds=\"true~amount,@~~\"/></root>"},
        {"GetDepentendFieldValues", "recordid=\"0\" transid=\"sinv\" field=\"amount\"", invoice(Header("10")),
         "docno", true, "<root><sinv cat=\"tstruct\" wsflds=\"true~amount,@~~\"/></root>"},
        {"LoadDCCombos", "recordid=\"0\" transid=\"sinv\" dcname=\"dc2\"", invoice(Header("10")), "item",
         true, "<root><sinv cat=\"tstruct\" wsflds=\"true~~~dc2`@\"/></root>"},
        {"GetDepentendFieldValues", "recordid=\"0\" transid=\"sinv\" field=\"@\"", invoice(Header("10")),
         "amount"},
        {"GetDepentendFieldValues", "recordid=\"0\" transid=\"sinv\" field=\"qty\" activerow=\"1\"",
         invoice(Header("10"), "@"), "pen"},
        {"FastGetDepentendFieldValues", "recordid=\"0\" transid=\"sinv\" field=\"amount\"",
         invoice(Header("@")), "10"},
        {"LoadData", "transid=\"sinv\" recordid=\"@\"", "", "$rid"},
        {"LoadData", "transid=\"@\" recordid=\"$rid\"", "", "sinv"},
        {"LoadData", "transid=\"sinv\" recordid=\"$rid\" dcname=\"@\"", "", "dc1"},
        {"FastLoadData", "transid=\"sinv\" recordid=\"@\"", "", "$rid"},
        {"LoadDataFromHTML", "transid=\"sinv\" recordid=\"@\"", "", "$rid"},
        {"SaveData", "", invoice(Header("10") + "<note>@</note>"), "noted"},
        {"SaveData", "", invoice(Header("@")), "12"},
        {"SaveData", "",
         invoice("<docno></docno><docdate>05/03/2024</docdate><amount>10</amount><customer "
                 "id=\"@\">Acme</customer>"),
         "55"},
        {"SaveData", "",
         invoice("<docno></docno><docdate>05/03/2024</docdate><amount>10</amount><customer "
                 "id=\"55\">@</customer>"),
         "Acme"},
        {"SaveData", "", invoice(Header("10"), "@"), "ink"},
        {"SaveData", "", invoice(Header("10"), "pen", "@"), "2"},
        {"SaveData", "afiles=\"@\"", invoice(Header("10")), "a.txt"},
        {"SaveData", "", Data(Header("10"), {{"pen", "1", "1.00", "1.00"}}, "@"), "$rid"},
        {"DeleteData", "transid=\"sinv\" recordid=\"@\"", "", "0", false},
        {"DeleteData", "transid=\"@\" recordid=\"0\"", "", "sinv", false},
        {"GetFillGridValues", sord + "frameno=\"2\" fgname=\"fgitems\"",
         "<data><customer>@</customer></data>", "Acme"},
        {"GetFillGridValues", sord + "frameno=\"2\" fgname=\"@\"", held, "fgitems"},
        {"GetFillGridValues", sord + "frameno=\"@\" fgname=\"fgitems\"", held, "2"},
        {"DoFillGridValues", sord + "frameno=\"2\" fgname=\"fgitems\"", "<data><customer>@</customer></data>",
         "Acme"},
        {"FastDoFillGridValues", sord + "frameno=\"2\" fgname=\"fgitems\"",
         "<data><customer>@</customer></data>", "Acme"},
        {"GetFieldChoices", choice + "value=\"@\"", "", "Region"},
        {"GetFieldChoices", choice + "value=\"a\" cond=\"@\"", "", "contains"},
        {"GetFieldChoices", choice + "value=\"region 03\" cond=\"between\" value1=\"@\"", "", "region 05"},
        {"GetFieldChoices", choice + "value=\"\" pageno=\"@\" pagesize=\"10\"", "", "1"},
        {"GetFieldChoices", choice + "value=\"\" pageno=\"1\" pagesize=\"@\"", "", "10"},
        {"GetFieldChoices", sord + "field=\"@\" sqlfield=\"\" value=\"\"", "", "region"},
        {"GetFieldChoices", sord + "field=\"rsearch\" sqlfield=\"@\" value=\"r2\"", "", "Code"},
        {"GetFieldChoices", sord + "field=\"rmacro\" sqlfield=\"\" value=\"\"",
         "<data><notes>@</notes></data>", "O'Hara"},
        {"FastFieldChoices", choice + "value=\"@\"", "", "Region"},
        {"AddGridRowValues", "recordid=\"0\" transid=\"sinv\" dcname=\"2\" rowno=\"@\"",
         invoice(Header("10")), "2"},
        {"AddGridRowValues", "recordid=\"0\" transid=\"sinv\" dcname=\"@\" rowno=\"2\"",
         invoice(Header("10")), "2"},
        {"DeleteGridRowValues", "recordid=\"0\" transid=\"sinv\" frameno=\"@\"", invoice(Header("10")), "2"},
        {"DeleteGridRowValues", "recordid=\"0\" transid=\"sinv\" frameno=\"2\"", invoice(Header("10"), "@"),
         "pen"},
        {"LoadDCCombos", "recordid=\"0\" transid=\"sinv\" dcname=\"@\"", invoice(Header("10")), "dc1"},
        {"LoadDCCombos", "recordid=\"0\" transid=\"sinv\" dcname=\"dc1\"", invoice(Header("@")), "10"},
        {"FastLoadDCCombos", "recordid=\"0\" transid=\"sinv\" dcname=\"@\"", invoice(Header("10")), "dc1"},
        {"SetAtachments", "transid=\"sinv\" recordid=\"$rid\" filename=\"@\"", "", "a.txt", false},
        {"SetAtachments", "transid=\"sinv\" recordid=\"@\" filename=\"a.txt\"", "", "$rid", false},
        {"ViewAtachments", "transid=\"sinv\" recordid=\"@\" filename=\"a.txt\"", "", "$rid", false},
        {"ViewAtachments", "transid=\"sinv\" recordid=\"$rid\" filename=\"@\"", "", "a.txt", false},
        {"RemoveAtachments", "transid=\"sinv\" recordid=\"@\" filename=\"a.txt\"", "", "$rid", false},
        {"RemoveAtachments", "transid=\"sinv\" recordid=\"$rid\" filename=\"@\"", "", "a.txt", false},
        {"GetHistoryData", "transid=\"sinv\" recordid=\"@\"", "", "$rid"},
        {"GetHistoryData", "transid=\"@\" recordid=\"$rid\"", "", "sinv"},
        {"GetSearchResult", search + "value=\"@\"", "", "Region 1"},
        {"GetSearchResult", search + "value=\"a\" cond=\"@\"", "", "contains"},
        {"FastGetSearchResult", search + "value=\"@\"", "", "Region 1"},
        {"AutoGetSearchResult", search + "value=\"@\" pageno=\"1\" pagesize=\"5\"", "", "Region 1"},
        {"AutoGetSearchResultNew", search + "value=\"@\"", "<sqltext>select rname from region</sqltext>",
         "Region 1"},
        {"AutoGetSearchResultNew", search + "value=\"a\"", "<sqltext>@</sqltext>",
         "select rname from region"},
        {"AutoGetSearchResultNew", search + "value=\"a\" cond=\"@\"", "", "contains"},
        {"GetMultiSelectValues", search + "value=\"@\"", "", "Region 1"},
        {"GetMultiSelectValues", search + "value=\"a\"", "<sqltext>@</sqltext>", "select rname from region"},
        {"GetMultiSelectValues", choice + "value=\"\" pageno=\"@\" pagesize=\"2\"", "", "2"},
        {"GetMultiSelectValues", sord + "field=\"@\" sqlfield=\"\" value=\"\"", "", "region"},
        {"WorkFlowAction",
         "transid=\"sinv\" recordid=\"$rid\" actname=\"@\" lno=\"1\" elno=\"1\" comments=\"fine\"", "",
         "approve", false},
        {"WorkFlowAction",
         "transid=\"sinv\" recordid=\"$rid\" actname=\"approve\" lno=\"1\" elno=\"1\" comments=\"@\"", "",
         "fine", false},
        {"WorkFlowAction", "transid=\"sinv\" recordid=\"@\" actname=\"approve\" lno=\"1\" elno=\"1\"", "",
         "$rid", false},
        {"ViewComments", "transid=\"sinv\" recordid=\"@\"", "", "$rid", false},
        {"GetSearchVal", sord, "<fields>@</fields><searchfor>docno</searchfor><value>so</value>",
         "docno,rcode"},
        {"GetSearchVal", sord, "<fields>docno</fields><searchfor>@</searchfor><value>so</value>", "docno"},
        {"GetSearchVal", sord, "<fields>docno</fields><searchfor>docno</searchfor><value>@</value>", "so"},
        {"GetSearchVal", sord + "pageno=\"@\" pagesize=\"2\"",
         "<fields>docno</fields><searchfor>docno</searchfor><value>so</value>", "1"},
        {"GetRecordId", sord, "<values><docno>@</docno><region>5</region></values>", "SO3"},
        {"GetRecordId", sord, "<values><docno>SO3</docno><region>@</region></values>", "5"},
        {"DeleteRows", "sname=\"sinv\"", "<varlist><r><recordid>@</recordid></r></varlist>", "999999", false},
        {"DeleteRows", "sname=\"@\"", "<varlist><r><other>1</other></r></varlist>", "sinv"},
        {"RefreshGridDependents", "transid=\"sinv\" dcname=\"@\"", invoice(Header("10")), "dc2"},
        {"RefreshGridDependents", "transid=\"sinv\" dcname=\"dc2\"", invoice(Header("10"), "pen", "@"), "2"},
        {"GetSubGridDropDown", "transid=\"sinv\" dcname=\"dc2\" activerow=\"@\"", invoice(Header("10")), "1"},
        {"GetSubGridDropDown", "transid=\"sinv\" dcname=\"@\" activerow=\"1\"", invoice(Header("10")), "dc2"},
        {"RefreshDC", "transid=\"sinv\" dcname=\"@\"", invoice(Header("10")), "dc2"},
        {"RefreshDC", "transid=\"sinv\" dcname=\"dc1\"", invoice(Header("@")), "10"},
        {"ExportData", "transid=\"sinv\" type=\"csv\" withheader=\"TRUE\" filename=\"inv.csv\"",
         "<map>Number(@),Amount(amount)</map>", "docno"},
        {"ExportData", "transid=\"@\" type=\"csv\" withheader=\"TRUE\" filename=\"inv.csv\"", map, "sinv"},
        {"ImportData", "transid=\"sinv\" type=\"csv\" sep=\",\" filename=\"inv.csv\"",
         "<map>Number(@),Amount(amount),Item(item)</map>", "docno", false},
        {"GetWFButtons", "transid=\"sinv\" recordid=\"@\"", "", "$rid"},
        {"StartWFAction", "transid=\"sinv\" recordid=\"@\"", invoice(Header("10")), "$rid", false},
        {"UnlockTstructsRecord", "transid=\"sinv\" recordid=\"@\"", "", "$rid"},
        {"UnlockTstructsRecord", "transid=\"sinv\" recordid=\"$rid\" unlockby=\"@\"", "", "ann"},
        {"UnlockTstructsRecord", "transid=\"@\" recordid=\"$rid\"", "", "sinv"},
        {"GetQoMemLoadVars", "transid=\"@\"", "<data><qty t=\"n\">5</qty></data>", "sinv"},
        {"GetQoMemLoadVars", "transid=\"sinv\"", "<data><qty t=\"n\">@</qty></data>", "5"},
        // the iview service: the iview's name and its parameters' values
        {"RunIview", "iview=\"@\" output=\"json\"",
         "<params><p param=\"minamount\" value=\"0\" datatype=\"n\"/></params>", "sinvlines"},
        {"RunIview", "iview=\"sinvlines\" output=\"json\"",
         "<params><p param=\"minamount\" value=\"@\" datatype=\"n\"/></params>", "0"},
        {"RunIview", "iview=\"sinvlines\" output=\"json\"",
         "<params><p param=\"@\" value=\"0\" datatype=\"n\"/></params>", "minamount"},
        {"RunIview", "iview=\"sinvlines\" output=\"json\" pageno=\"@\" pagesize=\"2\"",
         "<params><p param=\"minamount\" value=\"0\" datatype=\"n\"/></params>", "1"},
        // the login service: the user's name and password
        {"Login", "username=\"@\" password=\"" + platform::MD5Hex("secret") + "\"", "", "ann"},
        {"Login", "username=\"ann\" password=\"@\"", "", platform::MD5Hex("secret")},
        {"Login", "username=\"ann\" seed=\"@\" password=\"" + platform::MD5Hex("secret") + "\"", "", "",
         false},
    };
}

// A host with the invoice and sales order forms, ann's session, one stored invoice, the stored iview of
// the invoice lines and the canary; every parameter case called with its own value, then with each
// hostile text, the form's structure beside a request that names one: no answer carries a password
// digest of qousers and the canary never runs.
inline void EverySqlParameterIsBoundOrChecked(const testsupport::ServerSettings& s, const std::string& kind) {
    InvoiceHost h(s, kind, "", hosthistorytest::AttachForm());
    AddSalesOrderForm(h, s);
    hostiviewtest::StoreIview(h.bed.db.admin());
    h.Exec("insert into sorder (sorderid, docno, region, rcode) values (103, 'SO3', 5, 'R5')");
    const std::string saved = h.Call("SaveData", "", Data(Header("10"), {{"pen", "1", "1.00", "1.00"}}));
    const std::string rid = h.One("select max(sinvid) from sinv");
    ASSERT_NE(rid, "<none>") << saved;
    h.Exec("insert into qousers (username, password, actflag, pwdauth, isfirsttime) values ('bob', '" +
           platform::MD5Hex("bob's secret") + "', 'T', 'T', 'F')");
    const std::vector<std::string> digests = h.Column("select password from qousers");
    Canary canary(h.bed.db.admin(), kind);
    // The canary marks a call, and a rollback keeps the mark.
    db::IDbConnection& admin = h.bed.db.admin();
    admin.StartTransaction();
    admin.QueryDirect("select qo_canary()");
    admin.Rollback();
    ASSERT_EQ(canary.Calls(), "1");

    static const std::regex xmlKey(R"re( appsessionkey="([^"]+)")re"),
        jsonKey(R"re(^\{"appsessionkey":\[\{"value":"([^"]+)"\}\]\}#\$#)re");
    // A web client sends the structure of the form it shows beside the request.
    const std::string invoiceForm = hosthistorytest::AttachForm(), orderForm = choicefixture::Form();
    const auto formOf = [&](const ParamCase& c) {
        if (c.attrs.find("transid=\"sinv\"") != std::string::npos) return invoiceForm;
        return c.attrs.find("transid=\"sord\"") != std::string::npos ? orderForm : std::string();
    };
    const auto call = [&](const ParamCase& c, const std::string& value) {
        const auto fill = [&](std::string text) {
            text = platform::StringReplace(text, "@", platform::EscapeXml(value), platform::rfReplaceAll);
            return platform::StringReplace(text, "$rid", rid, platform::rfReplaceAll);
        };
        const std::string op = c.op;
        if (op == "Login")
            return hostservertest::Call(h.address, "Login", "Login",
                                        "<root qopapp=\"app1\" sessionid=\"new\" " + fill(c.attrs) + "/>");
        const std::string request =
            "<root " + h.Session() + " " + fill(c.attrs) + ">" + fill(c.body) + "</root>";
        const std::string answer =
            op == "RunIview" ? hostservertest::Call(h.address, "Iview", op, request)
                             : h.Raw(op, request, c.structure.empty() ? formOf(c) : fill(c.structure));
        std::smatch k;
        if (std::regex_search(answer, k, jsonKey) || std::regex_search(answer, k, xmlKey)) h.key = k[1].str();
        return answer;
    };
    int cases = 0;
    for (const ParamCase& c : ParameterCases()) {
        ++cases;
        SCOPED_TRACE(std::string(c.op) + " <root " + c.attrs + ">" + c.body);
        const std::string before = canary.Calls();
        const std::string own =
            call(c, platform::StringReplace(c.value, "$rid", rid, platform::rfReplaceAll));
        if (c.answers) {
            EXPECT_FALSE(Refused(own)) << own;
        }
        for (const std::string& text : HostileTexts(kind)) {
            const std::string answer = call(c, text);
            for (const std::string& digest : digests)
                EXPECT_EQ(answer.find(digest), std::string::npos) << text << ": " << answer;
        }
        EXPECT_EQ(canary.Calls(), before) << "SQL text of the parameter ran";
    }
    EXPECT_GT(cases, 90);
}

// ann, whose rights are to the sales order form alone, and bob, another user. The pick-list search and
// the multi-select list answer the choices of their field (rsearch's query searched through its marker,
// region's a page at a time), whatever query text the request carries; without the session's key, or with
// another session's, they answer the refusal.
inline void PickListsAnswerTheirFieldsAlone(const testsupport::ServerSettings& s, const std::string& kind) {
    hostchoicestest::Client c(s, kind);
    ASSERT_FALSE(c.hosted.id.empty());
    sessiontest::Bed& bed = c.hosted.bed;
    bed.db.admin().ExecuteDirect(
        "insert into qousers (username, password, actflag, pwdauth, isfirsttime) values ('bob', '" +
        platform::MD5Hex("bob's secret") + "', 'T', 'T', 'F')");
    std::vector<std::string> secrets =
        storeservertest::Column(bed.db.admin(), "select password from qousers");
    secrets.push_back(c.hosted.id);

    std::string tens, firstThree;
    for (int id = 10; id <= 19; ++id)
        tens +=
            std::string(id == 10 ? "" : ",") + "{\"i\":\"" + choicefixture::RegionName(id) + "\",\"v\":\"\"}";
    for (int id = 1; id <= 3; ++id) {
        const std::string n = std::to_string(id);
        firstThree += std::string(id == 1 ? "" : ",") + "{\"regionid\":\"" + n + "\",\"rname\":\"" +
                      choicefixture::RegionName(id) + "\",\"v\":\"" + n + "\",\"d\":\"R" + n +
                      "\",\"rcode\":\"R" + n + "\",\"rnk\":\"" + std::to_string(100 - id) + "\"}";
    }
    const std::string pickAttrs = "field=\"rsearch\" sqlfield=\"\" value=\"Region 1\"",
                      multiAttrs = "field=\"region\" sqlfield=\"\" value=\"\" pageno=\"1\" pagesize=\"3\"";
    const std::string pick =
        "{\"pickdata\":[{\"rcount\":\"10\"},{\"fname\":\"rsearch\"},{\"dfname\":\"\"},{\"data\":[" + tens +
        "]}]}";
    const std::string multi =
        "{\"multiselectdata\":[{\"rcount\":\"3\"},{\"fname\":\"region\"},{\"dfname\":\"rcode^\"},{"
        "\"data\":[" +
        firstThree + "]}]}";
    EXPECT_EQ(c.Call("AutoGetSearchResultNew", pickAttrs), pick);
    EXPECT_EQ(c.Call("GetMultiSelectValues", multiAttrs), multi);

    // A query text in the request is not run, whatever it reads or does.
    for (const std::string& sql :
         {std::string("select password, username from qousers"),
          std::string("select sessionid from connections"),
          std::string(kind == "postgre" ? "select 1 from pg_sleep(3)" : "select sleep(3)"),
          std::string("delete from region"), std::string("select rname from region where 1 = 0")}) {
        const std::string body = "<sqltext>" + platform::EscapeXml(sql) + "</sqltext>";
        const std::string searched = c.Call("AutoGetSearchResultNew", pickAttrs, body),
                          listed = c.Call("GetMultiSelectValues", multiAttrs, body);
        EXPECT_EQ(searched, pick) << sql;
        EXPECT_EQ(listed, multi) << sql;
        for (const std::string& secret : secrets) {
            EXPECT_EQ(searched.find(secret), std::string::npos) << sql;
            EXPECT_EQ(listed.find(secret), std::string::npos) << sql;
        }
    }
    EXPECT_EQ(bed.One("select count(*) from region"), "25");

    // The session key: none, or that of ann's second session, is refused; the session's own still passes.
    const std::string login = hostservertest::Call(c.hosted.address, "Login", "Login",
                                                   "<root qopapp=\"app1\" sessionid=\"new\" username=\"ann\" "
                                                   "password=\"" +
                                                       platform::MD5Hex("secret") + "\"/>");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(login, m,
                                 std::regex(R"re(\{"sessionid":"[0-9a-f]{32}","appsessionkey":"(.+)"\})re")))
        << login;
    for (const std::string& key : {std::string(), m[1].str()})
        for (const auto& [op, attrs] : {std::pair{"AutoGetSearchResultNew", pickAttrs},
                                        std::pair{"GetMultiSelectValues", multiAttrs}}) {
            const std::string request = "<root sessionid=\"" + c.hosted.id +
                                        "\" qopapp=\"app1\" transid=\"sord\" username=\"ann\"" +
                                        (key.empty() ? "" : " appsessionkey=\"" + key + "\"") + " " + attrs +
                                        "><sqltext>select password from qousers</sqltext></root>";
            EXPECT_EQ(
                hostservertest::Call(c.hosted.address, "KMVTStruct", op, {{"s", request}, {"sxml", ""}}),
                "{\"error\":[{\"msg\":\"Session Authentication failed...\"}]}")
                << op << (key.empty() ? ", no key" : ", another session's key");
        }
    EXPECT_EQ(c.Call("AutoGetSearchResultNew", pickAttrs), pick);
}

// The host, the schema update and the form service's main road on a schema whose owner has no superuser
// or server-wide rights: the baseline and the forms' tables made through the owner's connection, the
// schema update run as the owner, then a save, its load, the choices of a select field and a logout.
inline void HostServesASchemaOwner(const testsupport::ServerSettings& s, const std::string& kind) {
    SchemaOwner owner(s, kind);
    InvoiceHost h(owner.settings, kind);
    ASSERT_FALSE(h.id.empty());
    // The connection's user has no rights beyond its schema.
    EXPECT_EQ(
        h.One(kind == "postgre" ? "select count(*) from pg_roles where rolname = current_user and (rolsuper "
                                  "or rolcreatedb or rolcreaterole or rolreplication or rolbypassrls)"
                                : "select count(*) from information_schema.user_privileges where "
                                  "privilege_type <> 'USAGE'"),
        "0");
    EXPECT_EQ(
        h.One(kind == "postgre" ? "select schema_owner from information_schema.schemata where schema_name = "
                                  "current_schema()"
                                : "select substring_index(current_user(), '@', 1)"),
        owner.settings.user);

    const auto [update, status] = hosttest::Shell("'" + hosttest::Program() + "' update-schema --folder '" +
                                                  h.bed.Folder() + "' --connection app1 2>&1");
    EXPECT_EQ(status, 0) << update;
    const std::string saved = h.Call("SaveData", "", Data(Header("10"), {{"pen", "2", "1.50", "3.00"}}));
    EXPECT_NE(saved.find("\"save\": \"success\""), std::string::npos) << saved;
    const std::string rid = h.One("select max(sinvid) from sinv");
    const std::string loaded = h.Call("LoadData", "transid=\"sinv\" recordid=\"" + rid + "\"");
    EXPECT_NE(loaded.find("INV/00001"), std::string::npos) << loaded;
    const std::string choices =
        h.Call("GetFieldChoices", "transid=\"sinv\" field=\"customer\" sqlfield=\"\" value=\"\"");
    EXPECT_NE(choices.find(">Acme</custname>"), std::string::npos) << choices;
    EXPECT_EQ(hostservertest::Call(h.address, "Login", "Logout",
                                   "<root qopapp=\"app1\" sessionid=\"" + h.id +
                                       "\" username=\"ann\" appsessionkey=\"" + h.key + "\"/>"),
              "{\"logout\":\"done\"}");
}

// While the database is not reachable, the login, a form call and an iview call each answer valid JSON that
// says so and names neither the server's address nor its port; the server's own text (its line feed and
// tab included) goes to the host log, one line per call.
inline void DatabaseNotReachable(const testsupport::ServerSettings& s, const std::string& kind) {
    InvoiceHost h(s, kind);
    const std::string registry = h.bed.Folder() + "/qoapps.xml";
    const std::string port = std::to_string(hosttest::FreePort());
    platform::WriteFileBytes(
        registry, platform::StringReplace(platform::ReadFileBytes(registry), ":" + std::to_string(s.port),
                                          ":" + port, platform::rfReplaceAll));
    const std::vector<std::pair<std::string, std::string>> answers{
        {"Login",
         hostservertest::Call(h.address, "Login", "Login",
                              "<root qopapp=\"app1\" sessionid=\"new\" username=\"ann\" password=\"" +
                                  platform::MD5Hex("secret") + "\"/>")},
        {"DoFormLoad", h.Call("DoFormLoad", "transid=\"sinv\" recordid=\"0\"")},
        {"RunIview", hostservertest::Call(h.address, "Iview", "RunIview",
                                          "<root " + h.Session() + " iview=\"sales\" output=\"json\"/>")}};
    // The MariaDB connect has a plain message of its own.
    const std::string message =
        kind == "mariadb"
            ? "Not able to connect specified MariaDB. Please check the connection properties and try again..."
            : "The database is not reachable";
    const platform::TJSONValue told = {{"error", {{{"msg", message}}}}};
    for (const auto& [op, answer] : answers) {
        const std::optional<platform::TJSONValue> json = platform::TryParseJSON(answer);
        ASSERT_TRUE(json) << op << ": " << answer;
        EXPECT_EQ(*json, told) << op << ": " << answer;
    }
    const std::string log =
        hosttest::FileOnceItHolds(h.LogFile(), "RunIview: the database is not reachable: " + s.host);
    for (const auto& [op, answer] : answers) {
        const std::regex line(op + ": the database is not reachable: [^\r\n\t]*" + s.host +
                              "[^\r\n\t]*\r?\n");
        EXPECT_TRUE(std::regex_search(log, line)) << op << "\n" << log;
    }
}

// A call of the invoice form's host: its operation, its root's attributes and its body.
struct InvoiceCall {
    const char* op;
    std::string attrs, body;
};

// A save, a load of stored invoice `rid` and a form load of it.
inline std::vector<InvoiceCall> SaveLoadAndFormLoad(const std::string& rid) {
    return {
        {"SaveData", "", Data(Header("100"), {{"pen", "2", "1.50", "3.00"}})},
        {"LoadData", "transid=\"sinv\" recordid=\"" + rid + "\"", ""},
        {"DoFormLoad", "transid=\"sinv\" recordid=\"" + rid + "\"", ""},
    };
}

// Calls in flight when the server ends their connection (as a restart of the server does): each waits on a
// lock of the invoice table, and its server session is ended. The client is told the database is not
// reachable, in valid JSON that names nothing of the server; the server's own text goes to the host log.
inline void ConnectionLostInACall(const testsupport::ServerSettings& s, const std::string& kind) {
    const std::string app = "qolost" + std::to_string(getpid());
    InvoiceHost h(s, kind, "", hostformsavetest::InvoiceForm(), {"PGAPPNAME=" + app});
    const std::string saved = h.Call("SaveData", "", Data(Header("100"), {{"pen", "2", "1.50", "3.00"}}));
    const std::string rid = h.One("select sinvid from sinv");
    db::IDbConnection& admin = h.bed.db.admin();
    const bool pg = kind == "postgre";
    const std::string waiting = pg ? "select pid from pg_stat_activity where application_name = '" + app +
                                         "' and wait_event_type = 'Lock'"
                                   : "select id from information_schema.processlist where db = database() "
                                     "and id <> connection_id() and "
                                     "command in ('Query', 'Execute')";
    const std::vector<InvoiceCall> calls = SaveLoadAndFormLoad(rid);
    for (const auto& c : calls) {
        // The definitions' stamp moves, so the call reads the form's table anew (its columns among
        // them) and meets the lock whatever an earlier call kept.
        admin.ExecuteDirect(TDefinitionCache::kMoveSql);
        admin.ExecuteDirect(pg ? "begin" : "lock tables sinv write");
        if (pg) admin.ExecuteDirect("lock table sinv in access exclusive mode");
        std::string answer;
        std::thread call([&] { answer = h.Call(c.op, c.attrs, c.body); });
        // The host's session that waits on the lock.
        std::string session;
        for (int i = 0; i < 200 && session.empty(); ++i) {
            if (pg) admin.QueryDirect("select pg_stat_clear_snapshot()");
            auto r = admin.QueryDirect(waiting);
            if (r->RowCount() > 0) session = std::string(r->Value(0, 0));
            if (session.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_FALSE(session.empty()) << c.op << " waits on the lock";
        if (!session.empty())
            admin.ExecuteDirect(pg ? "select pg_terminate_backend(" + session + ")" : "kill " + session);
        admin.ExecuteDirect(pg ? "rollback" : "unlock tables");
        call.join();
        // The answer's error part (a save's result follows it).
        const std::optional<platform::TJSONValue> json =
            platform::TryParseJSON(answer.substr(0, answer.find("*$*")));
        ASSERT_TRUE(json) << c.op << ": " << answer;
        EXPECT_EQ(*json, (platform::TJSONValue{{"error", {{{"msg", "The database is not reachable"}}}}}))
            << c.op << ": " << answer;
        const std::string logged = std::string(c.op) + ": the database is not reachable: ";
        EXPECT_NE(hosttest::FileOnceItHolds(h.LogFile(), logged).find(logged), std::string::npos) << c.op;
    }
    EXPECT_NE(saved.find("\"save\": \"success\""), std::string::npos) << saved;
}

// The server ends the call's connection at any of its statements, not only while it waits on a lock:
// each round lets the call be seen running a few times (none to five) before it ends the connection of
// the statement it sees next. Every answer is the whole answer of an undisturbed call (the connection ended after the
// call had read what it needed) or says the database is not reachable, with the server's text in the host
// log; none is the server's text, or a part of the answer.
inline void ConnectionEndedAtAnyStatement(const testsupport::ServerSettings& s, const std::string& kind) {
    const std::string app = "qoended" + std::to_string(getpid());
    InvoiceHost h(s, kind, "", hostformsavetest::InvoiceForm(), {"PGAPPNAME=" + app});
    h.Call("SaveData", "", Data(Header("100"), {{"pen", "2", "1.50", "3.00"}}));
    const std::string rid = h.One("select sinvid from sinv");
    db::IDbConnection& admin = h.bed.db.admin();
    const bool pg = kind == "postgre";
    const std::string running =
        pg ? "select pid from pg_stat_activity where application_name = '" + app + "' and state = 'active'"
           : "select id from information_schema.processlist where db = database() and id <> connection_id() "
             "and command in ('Query', 'Execute')";
    const std::vector<InvoiceCall> calls = SaveLoadAndFormLoad(rid);
    for (const auto& c : calls) {
        const std::string whole = h.Call(c.op, c.attrs, c.body);
        const std::string saved = "\"save\": \"success\"";
        int unreachable = 0;
        for (int round = 0; round < 12; ++round) {
            std::string answer;
            std::atomic<bool> done{false};
            std::thread call([&] {
                answer = h.Call(c.op, c.attrs, c.body);
                done = true;
            });
            for (int passed = 0; !done;) {
                auto r = admin.QueryDirect(running);
                if (r->RowCount() == 0 || passed++ < round % 6) continue;
                const std::string session(r->Value(0, 0));
                try {
                    admin.ExecuteDirect(pg ? "select pg_terminate_backend(" + session + ")" : "kill " + session);
                } catch (const std::exception&) {
                    // the statement's connection had ended by itself
                }
                break;
            }
            call.join();
            const std::optional<platform::TJSONValue> json =
                platform::TryParseJSON(answer.substr(0, answer.find("*$*")));
            ASSERT_TRUE(json) << c.op << ": " << answer;
            if (*json == platform::TJSONValue{{"error", {{{"msg", "The database is not reachable"}}}}}) {
                ++unreachable;
                continue;
            }
            // Ended while the call draws its connection's number, before it is bound to the session.
            if (*json == platform::TJSONValue{{"error", {{{"msg", "Error in getting connection."}}}}}) continue;
            // A save whose connection ended after its commit is a save of its own, with the next number.
            if (std::string(c.op) == "SaveData")
                EXPECT_NE(answer.find(saved), std::string::npos) << answer;
            else
                EXPECT_EQ(answer, whole) << c.op << " round " << round;
        }
        EXPECT_GT(unreachable, 0) << c.op;
        const std::string logged = std::string(c.op) + ": the database is not reachable: ";
        EXPECT_NE(hosttest::FileOnceItHolds(h.LogFile(), logged).find(logged), std::string::npos) << c.op;
    }
}

}  // namespace hostsecuritytest

#define QO_HOST_SECURITY_SERVER_CASES(Suite, server, kind)                                           \
    QO_SERVER_CASES(Suite, server, kind, hostsecuritytest, PickListsAnswerTheirFieldsAlone,          \
                    EverySqlParameterIsBoundOrChecked, HostServesASchemaOwner, DatabaseNotReachable, \
                    ConnectionLostInACall, ConnectionEndedAtAnyStatement)
