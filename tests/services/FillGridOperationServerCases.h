#pragma once
// The fill-grid operations of the form service on a real server, through the call frame with a logged-in
// session: GetFillGridValues (single and multi-select, sizes from fillgriddef) and DoFillGridValues with
// selected rows appended or filling the grid afresh, each answer compared whole; a request without a
// session, a user without an access document and a user whose letter is "n" are refused.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "platform/Strings.h"
#include "services/uKMVTStructObj.h"
#include "tests/services/FillGridServerCases.h"
#include "tests/services/OperationBench.h"
#include "tests/support/ServerCase.h"

namespace fillgridoperationtest {

using namespace sessiontest;

// The sales order form with three fill grids of dc2: fgitems (one row set), fgmulti2 (multi-select,
// "Initialize grid and add") and fgmulti3 (multi-select, "Append selected rows to grid").
inline std::string Form() {
    std::string xml = fillgridservertest::SalesOrderWithFillGrid();
    std::string multi = fillgridservertest::FillGridNode();
    multi = platform::StringReplace(multi, "<a9>True</a9>", "<a8>True</a8><a9>True</a9>");
    const std::string two = platform::StringReplace(
        platform::StringReplace(platform::StringReplace(multi, "fgitems", "fgmulti2", platform::rfReplaceAll),
                                "Pick items", "Pick two"),
        "Add only when grid is empty", "Initialize grid and add");
    const std::string three = platform::StringReplace(
        platform::StringReplace(platform::StringReplace(multi, "fgitems", "fgmulti3", platform::rfReplaceAll),
                                "Pick items", "Pick three"),
        "Add only when grid is empty", "Append selected rows to grid");
    xml.insert(xml.find("<designer"), two + three);
    return xml;
}

// The bench with the sales order tables; Call builds the request from the session's attributes and the form.
struct Bench : operationbench::Bench {
    Bench(const testsupport::ServerSettings& s, const std::string& kind)
        : operationbench::Bench(s, kind, "client-chosen") {
        fillgridservertest::MakeSalesOrderTables(bed.db, kind, s.password, Form());
    }
    std::string Session() const { return operationbench::Bench::Session() + " transid=\"sord\""; }
    // Runs an operation; the answer with its session key (and its timing trailer) cut off.
    std::string Call(const std::string& op, const std::string& attrs, const std::string& body) {
        return operationbench::Bench::Call(op == "GetFillGridValues" ? &TKMVTStructObj::GetFillGridValues
                                                                     : &TKMVTStructObj::DoFillGridValues,
                                           "<root " + attrs + ">" + body + "</root>");
    }
};

inline void GetAndDoFillGridValues(const testsupport::ServerSettings& s, const std::string& kind) {
    Bench b(s, kind);
    const std::string data = "<data><customer>Acme</customer></data>";
    // No access document for the user's roles: the access error alone.
    EXPECT_EQ(b.Call("GetFillGridValues", b.Session() + " frameno=\"2\" fgname=\"fgitems\"", data),
              "<error>User does not have access to this structure...</error>");
    b.bed.db.admin().ExecuteDirect(
        "insert into qouseraccess (rname, sname, stype, props, blobno) values ('r1', 'sord', 't', '<root/>', "
        "1)");
    b.bed.db.admin().ExecuteDirect(
        "insert into fillgriddef (transid, fg_name, formsize, colsize) values ('sord', 'Pick two', "
        "'10,10,400,300', '0,80,120')");

    EXPECT_EQ(b.Call("GetFillGridValues", b.Session() + " frameno=\"2\" fgname=\"fgitems\"", data),
              "<root><response multiselet=\"false\"><headrow><itemcode width=\"\">Item</itemcode>"
              "<qtyv width=\"\">qtyv</qtyv></headrow><row><itemcode>ink</itemcode><qtyv>2.000</qtyv></row>"
              "<row><itemcode>pen</itemcode><qtyv>1.500</qtyv></row></response></root>");
    EXPECT_EQ(
        b.Call("GetFillGridValues", b.Session() + " frameno=\"2\" fgname=\"fgmulti2\"", data),
        "<root><response multiselet=\"true\"><headrow tlhw=\"10,10,400,300\"><itemcode width=\"80\">Item"
        "</itemcode><qtyv width=\"120\">qtyv</qtyv></headrow><row><itemcode>ink</itemcode><qtyv>2.000</qtyv>"
        "</row><row><itemcode>pen</itemcode><qtyv>1.500</qtyv></row></response></root>");
    EXPECT_EQ(
        b.Call("GetFillGridValues", b.Session() + " frameno=\"2\" fgname=\"fgmulti3\"", data),
        "<root><response multiselet=\"true\"><headrow tlhw=\"0,0,0,0\"><itemcode width=\"\">Item"
        "</itemcode><qtyv width=\"\">qtyv</qtyv></headrow><row><itemcode>ink</itemcode><qtyv>2.000</qtyv>"
        "</row><row><itemcode>pen</itemcode><qtyv>1.500</qtyv></row></response></root>");
    // No rows, a name in another case, no name.
    EXPECT_EQ(b.Call("GetFillGridValues", b.Session() + " frameno=\"2\" fgname=\"fgitems\"",
                     "<data><customer>nobody</customer></data>"),
              "<root><response/></root>");
    EXPECT_EQ(b.Call("GetFillGridValues", b.Session() + " frameno=\"2\" fgname=\"FGITEMS\"", data),
              "<root><response/></root>");
    EXPECT_EQ(b.Call("GetFillGridValues", b.Session() + " frameno=\"2\"", data),
              "<error>FG Name not found...</error>");

    // Selected rows: appended after the grid's rows (AddRows 3), or filling the grid afresh (AddRows 2).
    const std::string held =
        "<data><customer>Acme</customer><item rowno=\"1\">old</item><qty rowno=\"1\">9</qty>"
        "</data>";
    const std::string picked = "<GridList><r><itemcode>pad</itemcode><qtyv>3</qtyv></r></GridList>";
    const std::string appended =
        b.Call("DoFillGridValues", b.Session() + " frameno=\"2\" fgname=\"fgmulti3\"", held + picked);
    EXPECT_TRUE(b.trailed);
    EXPECT_EQ(
        appended,
        R"({"data":[{"n":"DC2","v":"2","cr":"i2","t":"dc","hasdatarows":"yes"},{"n":"qop_recid2","v":"0","r)"
        R"(":"1","t":"s"},{"n":"qop_recid2","v":"0","r":"2","t":"s"},{"n":"item","v":"old","r":"1","t":"s"})"
        R"(,{"n":"qty","v":"9.000","r":"1","t":"s"},{"n":"item","v":"pad","r":"2","t":"s"},{"n":"qty","v":")"
        R"(3.000","r":"2","t":"s"}]})");
    const std::string fresh =
        b.Call("DoFillGridValues", b.Session() + " frameno=\"2\" fgname=\"fgmulti2\"", held + picked);
    EXPECT_EQ(
        fresh,
        R"({"data":[{"n":"DC2","v":"1","cr":"d*,i1","t":"dc","hasdatarows":"yes"},{"n":"qop_recid2","v":"0")"
        R"(,"r":"1","t":"s"},{"n":"item","v":"pad","r":"1","t":"s"},{"n":"qty","v":"3.000","r":"1","t":"s"})"
        R"(]})");
    const std::string own =
        b.Call("DoFillGridValues", b.Session() + " frameno=\"2\" fgname=\"fgitems\"", data);
    // Without selected rows the fill grid runs by its own settings.
    EXPECT_EQ(
        own,
        R"({"data":[{"n":"DC2","v":"2","cr":"d*,i1,i2","t":"dc","hasdatarows":"yes"},{"n":"qop_recid2","v":)"
        R"("0","r":"1","t":"s"},{"n":"qop_recid2","v":"0","r":"2","t":"s"},{"n":"item","v":"ink","r":"1","t)"
        R"(":"s"},{"n":"qty","v":"2.000","r":"1","t":"s"},{"n":"item","v":"pen","r":"2","t":"s"},{"n":"qty")"
        R"(,"v":"1.500","r":"2","t":"s"}]})");

    // Without a session, and for a user whose letter is "n".
    EXPECT_EQ(b.Call("GetFillGridValues", "qopapp=\"app1\" transid=\"sord\" frameno=\"2\"", ""),
              "<error>Sessionid not specified in GetFillGridValues</error>");
    b.bed.db.admin().ExecuteDirect(
        "update qouseraccess set props = '<root><tc><c f=\"customer\" d=\"c\" op=\"eq\" "
        "a=\"n\">Acme</c></tc></root>'");
    EXPECT_EQ(b.Call("GetFillGridValues", b.Session() + " frameno=\"2\" fgname=\"fgitems\"", data),
              "<error>User does not have access to this structure...</error>");
    EXPECT_EQ(b.Call("DoFillGridValues", b.Session() + " frameno=\"2\" fgname=\"fgitems\"", data),
              "{\"error\":[{\"msg\":\"User does not have access to this structure...\"}]}");
}

}  // namespace fillgridoperationtest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_FILL_GRID_OPERATION_SERVER_CASES(Suite, server, kind) \
    QO_SERVER_CASES(Suite, server, kind, fillgridoperationtest, GetAndDoFillGridValues)
