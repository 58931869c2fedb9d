/*
 * Plays a client against a started host process and pins down the exact text it answers. One
 * function does the run in a fixed order: the database is filled, the host started, a user logged
 * in, and then calls are made that share one session id and a key that answers may replace. An
 * access row is inserted between calls, so the expectations hold only in the order written.
 */
#pragma once
// The fill-grid operations through the service host on a real server: a login through the host, then
// GetFillGridValues (single and multi-select) and DoFillGridValues with selected rows for AddRows 2 and 3,
// each answer compared whole after the session key and the timing trailer; a request without a session
// and a user without an access document get the error alone.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/servicehost/HostServerCases.h"
#include "tests/services/FillGridOperationServerCases.h"
#include "tests/support/ServerCase.h"

namespace hostfillgridtest {

using namespace sessiontest;

// Cuts out what varies from run to run, so that answers can be compared as whole strings. The key
// is removed both as an XML attribute and as a JSON prefix. The prefix must go before the timing,
// whose pattern is anchored at the start of the text and would not match behind it. Text without
// these parts comes back unchanged.
inline std::string Clean(const std::string& a) {
    std::string s = std::regex_replace(a, std::regex(R"( appsessionkey="[^"]*")"), "");
    s = std::regex_replace(s, std::regex(R"(^\{"appsessionkey":\[\{"value":"[^"]*"\}\]\}#\$#)"), "");
    return std::regex_replace(
        s, std::regex(R"(^\{"timetaken":\[\{"total":"\d+"\},\{"dbtime":"\d+"\}\]\}\*\$\*)"), "");
}

inline void FillGridsThroughTheHost(const testsupport::ServerSettings& s, const std::string& kind) {
    Bed bed(s, kind);
    establishtest::MakeUser(bed);
    fillgridservertest::MakeSalesOrderTables(bed.db, kind, s.password, fillgridoperationtest::Form());
    // These sizes come back in the fgmulti2 answer below: tlhw is 10,10,400,300 and the column
    // widths are 80 and 120, with the leading 0 on neither column. The fgitems answer has empty
    // widths and no tlhw.
    bed.db.admin().ExecuteDirect(
        "insert into fillgriddef (transid, fg_name, formsize, colsize) values ('sord', 'Pick two', "
        "'10,10,400,300', '0,80,120')");
    testsupport::ChildServer host;
    host.Start({hosttest::Program(), "--folder", bed.Folder(), "--port", "0"}, "service host");
    // Port 0 names no fixed port, so the address has to be asked of the running host.
    const std::string a = host.Address();
    const std::string login = hostservertest::Call(a, "Login", "Login",
                                                   "<root qopapp=\"app1\" sessionid=\"new\" username=\"ann\" "
                                                   "password=\"" +
                                                       platform::MD5Hex("secret") + "\"/>");
    std::smatch m;
    // The whole answer must match, with a session id of 32 lowercase hex digits. The assertion
    // ends the test on a mismatch, since the groups read next would be empty.
    const std::regex answerRe(R"re(\{"sessionid":"([0-9a-f]{32})","appsessionkey":"(.+)"\})re");
    ASSERT_TRUE(std::regex_match(login, m, answerRe)) << login;
    const std::string id = m[1].str();
    std::string key = m[2].str();
    const std::regex xmlKey(R"re(appsessionkey="([^"]+)")re");
    const std::regex jsonKey(R"re(^\{"appsessionkey":\[\{"value":"([^"]+)"\}\]\})re");
    // Sends the current key and takes over a new one from the answer, in either the XML or the
    // JSON form; an answer without one leaves the key as it was. The key has to be read before
    // Clean, which removes it.
    const auto call = [&](const std::string& op, const std::string& attrs, const std::string& body) {
        const std::string answer =
            hostservertest::Call(a, "KMVTStruct", op,
                                 "<root sessionid=\"" + id +
                                     "\" qopapp=\"app1\" transid=\"sord\" username=\"ann\" appsessionkey=\"" +
                                     key + "\" " + attrs + ">" + body + "</root>");
        std::smatch k;
        if (std::regex_search(answer, k, xmlKey) || std::regex_search(answer, k, jsonKey)) key = k[1].str();
        return Clean(answer);
    };
    const std::string data = "<data><customer>Acme</customer></data>";
    // Must run before the access row is inserted below: the same request afterwards returns the
    // grid.
    EXPECT_EQ(call("GetFillGridValues", "frameno=\"2\" fgname=\"fgitems\"", data),
              "<error>User does not have access to this structure...</error>");
    bed.db.admin().ExecuteDirect(
        "insert into qouseraccess (rname, sname, stype, props, blobno) values ('r1', 'sord', 't', '<root/>', "
        "1)");
    testsupport::MoveDefinitionStamp(bed.db.admin());
    EXPECT_EQ(call("GetFillGridValues", "frameno=\"2\" fgname=\"fgitems\"", data),
              "<root><response multiselet=\"false\"><headrow><itemcode width=\"\">Item</itemcode>"
              "<qtyv width=\"\">qtyv</qtyv></headrow><row><itemcode>ink</itemcode><qtyv>2.000</qtyv></row>"
              "<row><itemcode>pen</itemcode><qtyv>1.500</qtyv></row></response></root>");
    EXPECT_EQ(
        call("GetFillGridValues", "frameno=\"2\" fgname=\"fgmulti2\"", data),
        "<root><response multiselet=\"true\"><headrow tlhw=\"10,10,400,300\"><itemcode width=\"80\">Item"
        "</itemcode><qtyv width=\"120\">qtyv</qtyv></headrow><row><itemcode>ink</itemcode><qtyv>2.000</qtyv>"
        "</row><row><itemcode>pen</itemcode><qtyv>1.500</qtyv></row></response></root>");
    // One row already in the grid, sent with both DoFillGridValues calls, so their different
    // results come from the fill named and not from the input.
    const std::string held =
        "<data><customer>Acme</customer><item rowno=\"1\">old</item><qty rowno=\"1\">9</qty></data>";
    const std::string picked = "<GridList><r><itemcode>pad</itemcode><qtyv>3</qtyv></r></GridList>";
    // The held row stays and the picked one follows it: old with 9.000 is row 1, pad with 3.000 is
    // row 2, and DC2 counts 2.
    EXPECT_EQ(call("DoFillGridValues", "frameno=\"2\" fgname=\"fgmulti3\"", held + picked),
              R"({"data":[{"n":"DC2","v":"2","cr":"i2","t":"dc","hasdatarows":"yes"},)"
              R"({"n":"qop_recid2","v":"0","r":"1","t":"s"},{"n":"qop_recid2","v":"0","r":"2","t":"s"},)"
              R"({"n":"item","v":"old","r":"1","t":"s"},{"n":"qty","v":"9.000","r":"1","t":"s"},)"
              R"({"n":"item","v":"pad","r":"2","t":"s"},{"n":"qty","v":"3.000","r":"2","t":"s"}]})");
    // Here the held row is gone: pad becomes row 1, DC2 counts 1, and cr reads d*,i1 instead of
    // i2.
    EXPECT_EQ(call("DoFillGridValues", "frameno=\"2\" fgname=\"fgmulti2\"", held + picked),
              R"({"data":[{"n":"DC2","v":"1","cr":"d*,i1","t":"dc","hasdatarows":"yes"},)"
              R"({"n":"qop_recid2","v":"0","r":"1","t":"s"},{"n":"item","v":"pad","r":"1","t":"s"},)"
              R"({"n":"qty","v":"3.000","r":"1","t":"s"}]})");
    // Bypasses the lambda, which would add a session id. The leading *$* survives Clean because no
    // timing object stands before it.
    EXPECT_EQ(Clean(hostservertest::Call(a, "KMVTStruct", "DoFillGridValues",
                                         "<root qopapp=\"app1\" transid=\"sord\" frameno=\"2\"/>")),
              "*$*{\"error\":[{\"msg\":\"Sessionid not specified in DoFillGridValues\"}]}");
    EXPECT_EQ(hostservertest::Call(a, "KMVTStruct", "GetFillGridValues",
                                   "<root qopapp=\"app1\" transid=\"sord\" frameno=\"2\"/>"),
              "<error>Sessionid not specified in GetFillGridValues</error>");
}

}  // namespace hostfillgridtest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_HOST_FILL_GRID_SERVER_CASES(Suite, server, kind) \
    QO_SERVER_CASES(Suite, server, kind, hostfillgridtest, FillGridsThroughTheHost)
