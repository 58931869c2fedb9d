#pragma once
// Field choices, pick-list searches, the form search and the record id lookup through the service host
// on a real server, each answer compared whole after its session key: GetFieldChoices paged (page 1
// counted, page 3 not, no match giving the whole list), with every column or only the key, display and
// linked columns, its errors; GetSearchResult, AutoGetSearchResult, AutoGetSearchResultNew and
// GetMultiSelectValues over the fields' stored queries; GetSearchVal paged, its echo without the secrets
// sent; GetRecordId from two keys; and the access error of each for a user whose letter is "n".
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "tests/servicehost/HostServerCases.h"
#include "tests/services/ChoiceFixture.h"
#include "tests/support/ServerCase.h"

namespace hostchoicestest {

using namespace sessiontest;

// The answer with its session key cut off; `keyed` tells whether it carried one.
inline std::string Unkeyed(const std::string& a, bool* keyed = nullptr) {
    static const std::regex xmlKey(R"( appsessionkey="[^"]*")"),
        jsonKey(R"(^\{"appsessionkey":\[\{"value":"[^"]*"\}\]\}#\$#)");
    if (keyed) *keyed = std::regex_search(a, xmlKey) || std::regex_search(a, jsonKey);
    return std::regex_replace(std::regex_replace(a, xmlKey, ""), jsonKey, "");
}

struct Client {
    Client(const testsupport::ServerSettings& s, const std::string& kind) : hosted(s, kind) {
        choicefixture::MakeTables(hosted.bed.db, kind, s.password);
        hosted.bed.db.admin().ExecuteDirect(
            "insert into qouseraccess (rname, sname, stype, props, blobno) values ('r1', 'sord', 't', "
            "'<root/>', 1)");
        testsupport::MoveDefinitionStamp(hosted.bed.db.admin());
    }
    // Calls op with the session's attributes and attrs, body inside the root; sxml as the second argument.
    std::string Call(const std::string& op, const std::string& attrs, const std::string& body = "",
                     const std::string& sxml = "", const char* first = "s") {
        const std::string request = "<root sessionid=\"" + hosted.id +
                                    "\" qopapp=\"app1\" transid=\"sord\" username=\"ann\" appsessionkey=\"" +
                                    hosted.key + "\" " + attrs + ">" + body + "</root>";
        platform::TSoapArguments args{{first, request}};
        if (std::string(first) == "s") args.push_back({"sxml", sxml});
        const std::string answer = hostservertest::Call(hosted.address, "KMVTStruct", op, args);
        static const std::regex xmlKey(R"re(appsessionkey="([^"]+)")re"),
            jsonKey(R"re(^\{"appsessionkey":\[\{"value":"([^"]+)"\}\]\})re");
        std::smatch k;
        if (std::regex_search(answer, k, xmlKey) || std::regex_search(answer, k, jsonKey))
            hosted.key = k[1].str();
        return answer;
    }
    hostservertest::HostedSession hosted;
};

}  // namespace hostchoicestest

namespace hostchoicestest {

// The rows of regions first..last as GetFieldChoices writes them: id, display and linked code columns,
// or, with every column, the rank too.
inline std::string ChoiceRows(int first, int last, bool everyColumn) {
    std::string out;
    for (int id = first; id <= last; ++id) {
        const std::string n = std::to_string(id), name = choicefixture::RegionName(id);
        if (everyColumn)
            out += "<row><regionid w=\"0\" cap=\"regionid\">" + n +
                   "</regionid><rname w=\"120\" cap=\"rname\">" + name +
                   "</rname><rcode w=\"60\" cap=\"Code\">R" + n + "</rcode><rnk w=\"40\" cap=\"rnk\">" +
                   std::to_string(100 - id) + "</rnk></row>";
        else
            out += "<row><regionid w=\"0\" cap=\"\" hidden=\"F\">" + n +
                   "</regionid><rname w=\"120\" cap=\"Region\" "
                   "hidden=\"F\">" +
                   name + "</rname><rcode w=\"60\" cap=\"Code\" hidden=\"F\">R" + n + "</rcode></row>";
    }
    return out;
}

inline void ChoicesThroughTheHost(const testsupport::ServerSettings& s, const std::string& kind) {
    Client c(s, kind);
    ASSERT_FALSE(c.hosted.id.empty());
    ASSERT_EQ(c.hosted.bed.One("select rname from region where regionid = 23"), "back\\slash");
    const std::string head =
        "<root sessionid=\"" + c.hosted.id + "\" qopapp=\"app1\" transid=\"sord\" username=\"ann\"";
    bool keyed = false;
    auto choices = [&](const std::string& attrs) {
        return Unkeyed(c.Call("GetFieldChoices", "field=\"region\" sqlfield=\"\" " + attrs), &keyed);
    };

    // Page 1 counts the matches, page 3 does not; a value matching nothing gives the whole list unpaged.
    EXPECT_EQ(choices("value=\"\" pageno=\"1\" pagesize=\"10\""),
              head +
                  " field=\"region\" sqlfield=\"\" value=\"\" pageno=\"1\" pagesize=\"10\" idcol=\"yes\" "
                  "map=\"rcode=rcode\"><response totalrows=\"25\" colmap=\"rname\">" +
                  ChoiceRows(1, 10, false) + "</response></root>");
    EXPECT_TRUE(keyed);
    EXPECT_EQ(choices("value=\"\" pageno=\"3\" pagesize=\"10\""),
              head +
                  " field=\"region\" sqlfield=\"\" value=\"\" pageno=\"3\" pagesize=\"10\" idcol=\"yes\" "
                  "map=\"rcode=rcode\"><response totalrows=\"0\" colmap=\"rname\">" +
                  ChoiceRows(21, 25, false) + "</response></root>");
    EXPECT_EQ(choices("value=\"zzz\" pageno=\"1\" pagesize=\"10\""),
              head +
                  " field=\"region\" sqlfield=\"\" value=\"zzz\" pageno=\"1\" pagesize=\"0\" idcol=\"yes\" "
                  "map=\"rcode=rcode\"><response totalrows=\"25\" colmap=\"rname\">" +
                  ChoiceRows(1, 25, false) + "</response></root>");
    EXPECT_EQ(choices("value=\"egion 0\" pageno=\"1\" pagesize=\"4\" sqlcolumn=\"TRUE\""),
              head +
                  " field=\"region\" sqlfield=\"\" value=\"egion 0\" pageno=\"1\" pagesize=\"4\" "
                  "sqlcolumn=\"TRUE\" "
                  "idcol=\"yes\" map=\"rcode=rcode\"><response totalrows=\"9\" colmap=\"rname\">" +
                  ChoiceRows(1, 4, true) + "</response></root>");
    // Without a page all matches come back; a quote in the value is matched literally.
    EXPECT_EQ(choices("value=\"O'H\" cond=\"Starts With\""),
              head +
                  " field=\"region\" sqlfield=\"\" value=\"O'H\" cond=\"Starts With\" idcol=\"yes\" "
                  "map=\"rcode=rcode\"><response totalrows=\"0\" colmap=\"rname\">" +
                  ChoiceRows(21, 21, false) + "</response></root>");
    EXPECT_EQ(choices("value=\"region 03\" cond=\"between\" value1=\"region 05\""),
              head +
                  " field=\"region\" sqlfield=\"\" value=\"region 03\" cond=\"between\" value1=\"region 05\" "
                  "idcol=\"yes\" map=\"rcode=rcode\"><response totalrows=\"0\" colmap=\"rname\">" +
                  ChoiceRows(3, 5, false) + "</response></root>");
    // A pick list searched through its dynamic-filter marker, on the column captioned Code.
    EXPECT_EQ(Unkeyed(c.Call("GetFieldChoices",
                             "field=\"rsearch\" sqlfield=\"Code\" value=\"r2\" cond=\"ends with\"")),
              head +
                  " field=\"rsearch\" sqlfield=\"Code\" value=\"r2\" cond=\"ends with\" idcol=\"\" map=\"\">"
                  "<response totalrows=\"1\"><row><rsearch w=\"\" cap=\"Find region\" hidden=\"F\">Region 02"
                  "</rsearch><rcode w=\"\" cap=\"Code\" hidden=\"F\">R2</rcode></row></response></root>");
    EXPECT_EQ(Unkeyed(c.Call("GetFieldChoices", "field=\"nosuch\" sqlfield=\"\" value=\"\"")),
              "<error>Field nosuch is not a field of the form</error>");
    EXPECT_EQ(choices("value=\"a\" cond=\"or 1=1\""), "<error>Invalid search condition or 1=1</error>");

    // The pick-list searches.
    std::string tens;
    for (int id = 10; id <= 19; ++id)
        tens += std::string(id == 10 ? "" : "~") + choicefixture::RegionName(id);
    EXPECT_EQ(
        Unkeyed(c.Call("GetSearchResult", "field=\"rsearch\" sqlfield=\"\" value=\"Region 1\""), &keyed),
        "{\"pickdata\":[{\"rcount\":\"10\"},{\"fname\":\"rsearch\"},{\"fvalue\":\"" + tens + "\"}]}");
    EXPECT_TRUE(keyed);
    EXPECT_EQ(Unkeyed(c.Call("AutoGetSearchResult",
                             "field=\"rsearch\" sqlfield=\"\" value=\"\\\" pageno=\"1\" "
                             "pagesize=\"5\"")),
              "{\"pickdata\":[{\"rcount\":\"1\"},{\"fname\":\"rsearch\"},{\"dfname\":\"\"},{\"data\":[{\"i\":"
              "\"back\\\\slash\",\"v\":\"\"}]}]}");
    // The pick-list search and the multi-select list run the field's stored query: rsearch narrowed through
    // its dynamic-filter marker, region (a source-key field filling rcode) a page at a time.
    EXPECT_EQ(Unkeyed(c.Call("AutoGetSearchResultNew",
                             "field=\"rsearch\" sqlfield=\"\" value=\"0% O\" cond=\"contains\"")),
              "{\"pickdata\":[{\"rcount\":\"1\"},{\"fname\":\"rsearch\"},{\"dfname\":\"\"},{\"data\":[{\"i\":"
              "\"50% off\",\"v\":\"\"}]}]}");
    EXPECT_EQ(
        Unkeyed(c.Call("GetMultiSelectValues",
                       "field=\"rsearch\" sqlfield=\"\" value=\"o'\" cond=\"starts with\" pagesize=\"\"")),
        "{\"multiselectdata\":[{\"rcount\":\"1\"},{\"fname\":\"rsearch\"},{\"dfname\":\"\"},{\"data\":[{"
        "\"rname\":\"O'Hara\",\"v\":\"\",\"rcode\":\"R21\"}]}]}");
    EXPECT_EQ(
        Unkeyed(c.Call("GetMultiSelectValues",
                       "field=\"region\" sqlfield=\"\" value=\"\" pageno=\"2\" pagesize=\"2\"")),
        "{\"multiselectdata\":[{\"rcount\":\"2\"},{\"fname\":\"region\"},{\"dfname\":\"rcode^\"},{\"data\":[{"
        "\"regionid\":\"3\",\"rname\":\"Region "
        "03\",\"v\":\"3\",\"d\":\"R3\",\"rcode\":\"R3\",\"rnk\":\"97\"},{"
        "\"regionid\":\"4\",\"rname\":\"Region "
        "04\",\"v\":\"4\",\"d\":\"R4\",\"rcode\":\"R4\",\"rnk\":\"96\"}]}]}");
    // The form search, page by page; its echo carries neither the password sent nor the key sent.
    c.hosted.bed.db.admin().ExecuteDirect(
        "insert into sorder (sorderid, docno, region, rcode) values (101, 'SO1', 5, 'R5'), (102, 'SO2', 7, "
        "'R7'), "
        "(103, 'SO3', 5, 'R5')");
    // A key of an earlier second, so that the new key differs from it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const std::string sentKey = c.hosted.key;
    const std::string search = "<fields>docno,rcode</fields><searchfor>docno</searchfor><value>so</value>";
    const std::string page1 =
        c.Call("GetSearchVal", "pageno=\"1\" pagesize=\"2\" password=\"" + platform::MD5Hex("secret") + "\"",
               search);
    EXPECT_EQ(page1.find(sentKey), std::string::npos);
    EXPECT_NE(page1.find("appsessionkey=\"" + c.hosted.key + "\""), std::string::npos);
    EXPECT_EQ(Unkeyed(page1),
              head + " pageno=\"1\" pagesize=\"2\" password=\"***\">" + search +
                  "<response totalrows=\"3\"><row><sorderid cap=\"\">101</sorderid><docno "
                  "cap=\"Number*\">SO1</docno><rcode cap=\"Code\">R5</rcode></row><row><sorderid "
                  "cap=\"\">102</sorderid><docno cap=\"Number*\">SO2</docno><rcode cap=\"Code\">R7"
                  "</rcode></row></response></root>");
    EXPECT_EQ(Unkeyed(c.Call("GetSearchVal", "pageno=\"2\" pagesize=\"2\"", search)),
              head + " pageno=\"2\" pagesize=\"2\">" + search +
                  "<response><row><sorderid cap=\"\">103</sorderid><docno cap=\"Number*\">SO3</docno><rcode "
                  "cap=\"Code\">R5</rcode></row></response></root>");
    // The record id from two keys, and 0 for none.
    EXPECT_EQ(Unkeyed(c.Call("GetRecordId", "", "<values><docno>SO3</docno><region>5</region></values>", "",
                             "xml")),
              "<root><recordid>103</recordid></root>");
    EXPECT_EQ(Unkeyed(c.Call("GetRecordId", "", "<values><docno>SO2</docno><region>5</region></values>", "",
                             "xml")),
              "<root><recordid>0</recordid></root>");

    // Hostile search texts, dynamic-filter values and macro values match only as literals.
    const std::regex display(
        R"re(<rname [^>]*>([^<]*)</rname>|<(?:rsearch|rmacro) [^>]*>([^<]*)</(?:rsearch|rmacro)>|"i":"([^"]*)")re");
    auto names = [&](const std::string& answer) {
        std::vector<std::string> out;
        for (std::sregex_iterator it(answer.begin(), answer.end(), display), end; it != end; ++it)
            out.push_back((*it)[1].matched   ? (*it)[1].str()
                          : (*it)[2].matched ? (*it)[2].str()
                                             : (*it)[3].str());
        return out;
    };
    auto items = [](const std::string& answer) {
        std::smatch m;
        if (!std::regex_search(answer, m, std::regex(R"re(\{"fvalue":"([^"]*)"\})re")))
            return std::vector<std::string>{};
        return platform::SplitString(m[1].str(), "~");
    };
    auto expected = [](const std::vector<int>& ids, bool json) {
        std::vector<std::string> out;
        for (int id : ids) {
            const std::string n = choicefixture::RegionName(id);
            out.push_back(json ? platform::StringReplace(n, "\\", "\\\\", platform::rfReplaceAll) : n);
        }
        return out;
    };
    auto attr = [](const std::string& v) {
        return platform::StringReplace(platform::StringReplace(v, "&", "&amp;", platform::rfReplaceAll), "'",
                                       "&apos;", platform::rfReplaceAll);
    };
    for (const std::string& v : choicefixture::HostileValues()) {
        const std::vector<int> ids = choicefixture::Matching(v);
        const std::string value = "value=\"" + attr(v) + "\"";
        EXPECT_EQ(names(c.Call("GetFieldChoices", "field=\"region\" sqlfield=\"\" " + value)),
                  expected(ids, false))
            << v;
        EXPECT_EQ(names(c.Call("GetFieldChoices", "field=\"rsearch\" sqlfield=\"\" " + value)),
                  expected(ids, false))
            << v;
        EXPECT_EQ(
            items(c.Call("GetSearchResult", "field=\"rsearch\" sqlfield=\"\" cond=\"contains\" " + value)),
            expected(ids, true))
            << v;
        EXPECT_EQ(names(c.Call("AutoGetSearchResult", "field=\"rsearch\" sqlfield=\"\" " + value)),
                  expected(ids, true))
            << v;
        EXPECT_EQ(names(c.Call("AutoGetSearchResultNew", "field=\"rsearch\" sqlfield=\"\" " + value)),
                  expected(ids, true))
            << v;
        EXPECT_EQ(
            names(c.Call("GetFieldChoices", "field=\"rmacro\" sqlfield=\"\" value=\"\"",
                         "<data><notes>" + platform::StringReplace(v, "&", "&amp;", platform::rfReplaceAll) +
                             "</notes></data>")),
            expected(choicefixture::Matching(v, true), false))
            << v;
    }
    EXPECT_EQ(Unkeyed(c.Call("GetFieldChoices", "field=\"rmacro\" sqlfield=\"\" value=\"\"")),
              "<error>Please provide all required information</error>");

    // A user whose letter for the form is "n" reads nothing.
    c.hosted.bed.db.admin().ExecuteDirect(
        "update qouseraccess set props = '<root><tc><c f=\"notes\" d=\"c\" op=\"ne\" "
        "a=\"n\">zzz</c></tc></root>'");
    testsupport::MoveDefinitionStamp(c.hosted.bed.db.admin());
    const std::string barred = "User does not have access to this structure...";
    EXPECT_EQ(choices("value=\"\""), "<error>" + barred + "</error>");
    EXPECT_EQ(Unkeyed(c.Call("GetSearchVal", "", search)), "<error>" + barred + "</error>");
    EXPECT_EQ(Unkeyed(c.Call("GetRecordId", "", "<values><docno>SO3</docno></values>", "", "xml")),
              "<error>" + barred + "</error>");
    for (const char* op :
         {"GetSearchResult", "AutoGetSearchResult", "AutoGetSearchResultNew", "GetMultiSelectValues"})
        EXPECT_EQ(Unkeyed(c.Call(op, "field=\"rsearch\" sqlfield=\"\" value=\"\"")),
                  "{\"error\":[{\"msg\":\"" + barred + "\"}]}")
            << op;
}

}  // namespace hostchoicestest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_HOST_CHOICES_SERVER_CASES(Suite, server, kind) \
    QO_SERVER_CASES(Suite, server, kind, hostchoicestest, ChoicesThroughTheHost)
