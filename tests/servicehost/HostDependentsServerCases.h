#pragma once
// The dependent field refresh and the grid row operations through the service host on a real server,
// with the numbered invoice form and a header field computed from the amount: a changed header field
// answers only its dependant, a changed quantity the row's line total, a new grid row its prepared
// fields and a removed row the grid dependents; a user without an access document reads nothing.
#include <gtest/gtest.h>

#include <string>

#include "tests/servicehost/HostFormSaveServerCases.h"
#include "tests/support/ServerCase.h"

namespace hostdependentstest {

using hostformsavetest::Data;
using hostformsavetest::Header;
using hostformsavetest::InvoiceHost;
using hostformsavetest::Line;

// The invoice form with a header field twice = amount * 2, the amount's dependant.
inline std::string DependentsForm() {
    std::string x = hostformsavetest::InvoiceForm();
    const std::string twice =
        "<twice cat=\"field\" dcno=\"1\"><a1>twice</a1><a2>Twice</a2><a3>Numeric</a3><a4>12</a4><a5>2</a5>"
        "<a6>Calculate</a6><a7/><a9>True</a9><a15>True</a15><a12>True</a12><a13>amount*2</a13></twice>";
    x.insert(x.find("<dc2 "), twice);
    x.insert(x.find("</amount>"), "<a58>etwice</a58>");
    // The quantity's dependants: the line total and, outside the grid, twice.
    x.insert(x.find("</qty>"), "<a58>eltotal,etwice</a58>");
    return x;
}

inline std::string Lines() {
    return Data(Header("100"), {{"pen", "2", "1.50", "9"}, {"ink", "3", "2.00", "9"}});
}

inline void Dependents(const testsupport::ServerSettings& s, const std::string& kind) {
    InvoiceHost h(s, kind, "", DependentsForm());
    bool trailer = false;
    const std::string header = h.Call("GetDepentendFieldValues",
                                      "recordid=\"0\" transid=\"sinv\" field=\"amount\"", Lines(), &trailer);
    EXPECT_TRUE(trailer);
    // Only the amount's dependant, recomputed from the submitted amount.
    EXPECT_EQ(header,
              "{\"data\":[{\"n\":\"DC1\",\"v\":\"1\",\"t\":\"dc\"},{\"n\":\"qop_recid1\",\"v\":\"0\",\"r\":"
              "\"0\",\"t\":\"s\"},"
              "{\"n\":\"twice\",\"v\":\"200.00\",\"r\":\"0\",\"t\":\"s\"}"
              "]}")
        << header;
    const std::string row = h.Call("GetDepentendFieldValues",
                                   "recordid=\"0\" transid=\"sinv\" field=\"qty\" activerow=\"2\"", Lines());
    // The changed row's line total (the client's stale 9 recomputed) and the grid dependant outside it.
    EXPECT_EQ(row,
              "{\"data\":[{\"n\":\"DC1\",\"v\":\"1\",\"t\":\"dc\"},{\"n\":\"qop_recid1\",\"v\":\"0\",\"r\":"
              "\"0\",\"t\":\"s\"},"
              "{\"n\":\"twice\",\"v\":\"200.00\",\"r\":\"0\",\"t\":\"s\"}"
              ",{\"n\":\"DC2\",\"v\":\"2\",\"t\":\"dc\",\"hasdatarows\":\"yes\"},"
              "{\"n\":\"qop_recid2\",\"v\":\"0\",\"r\":\"2\",\"t\":\"s\"},{\"n\":\"ltotal\",\"v\":\"6.00\","
              "\"r\":\"2\",\"t\":\"s\"}]}")
        << row;
    const std::string added = h.Call(
        "AddGridRowValues", "recordid=\"0\" transid=\"sinv\" dcname=\"2\" rowno=\"3\"", Lines(), &trailer);
    EXPECT_FALSE(trailer);
    EXPECT_EQ(added,
              "{\"data\":[{\"n\":\"DC2\",\"v\":\"3\",\"cr\":\"i3\",\"t\":\"dc\",\"hasdatarows\":\"yes\"},"
              "{\"n\":\"qop_recid2\",\"v\":\"0\",\"r\":\"1\",\"t\":\"s\"},{\"n\":\"qop_recid2\",\"v\":\"0\","
              "\"r\":\"2\",\"t\":\"s\"},"
              "{\"n\":\"qop_recid2\",\"v\":\"0\",\"r\":\"3\",\"t\":\"s\"},{\"n\":\"ltotal\",\"v\":\"0.00\","
              "\"r\":\"3\",\"t\":\"s\"}]}")
        << added;
    const std::string deleted =
        h.Call("DeleteGridRowValues", "recordid=\"0\" transid=\"sinv\" frameno=\"2\"", Lines());
    // The grid's dependants recomputed over the remaining rows.
    EXPECT_EQ(deleted,
              "{\"data\":[{\"n\":\"DC1\",\"v\":\"1\",\"t\":\"dc\"},{\"n\":\"qop_recid1\",\"v\":\"0\",\"r\":"
              "\"0\",\"t\":\"s\"},"
              "{\"n\":\"twice\",\"v\":\"200.00\",\"r\":\"0\",\"t\":\"s\"}"
              "]}")
        << deleted;
    // The grid dependants of the listed grids; an empty item ends the list.
    const std::string grid = h.Call("RefreshGridDependents", "transid=\"sinv\" dcname=\"dc2,,dc9\"", Lines());
    EXPECT_EQ(grid, deleted) << grid;
    // The DC recomputed from the submitted rows: the stale line totals replaced.
    const std::string refreshed = h.Call("RefreshDC", "transid=\"sinv\" dcname=\"dc2\"", Lines());
    EXPECT_EQ(refreshed,
              "{\"data\":[{\"n\":\"DC2\",\"v\":\"2\",\"cr\":\"i1,i2\",\"t\":\"dc\",\"hasdatarows\":\"yes\"},"
              "{\"n\":\"qop_recid2\",\"v\":\"0\",\"r\":\"1\",\"t\":\"s\"},{\"n\":\"qop_recid2\",\"v\":\"0\","
              "\"r\":\"2\",\"t\":\"s\"},"
              "{\"n\":\"item\",\"v\":\"pen\",\"r\":\"1\",\"t\":\"s\"},{\"n\":\"qty\",\"v\":\"2\",\"r\":\"1\","
              "\"t\":\"s\"},"
              "{\"n\":\"price\",\"v\":\"1.50\",\"r\":\"1\",\"t\":\"s\"},{\"n\":\"sinvdetrow\",\"v\":\"0\","
              "\"r\":\"1\",\"t\":\"s\"},"
              "{\"n\":\"ltotal\",\"v\":\"3.00\",\"r\":\"1\",\"t\":\"s\"},{\"n\":\"oldqty\",\"v\":\"0\",\"r\":"
              "\"1\",\"t\":\"s\"},"
              "{\"n\":\"item\",\"v\":\"ink\",\"r\":\"2\",\"t\":\"s\"},{\"n\":\"qty\",\"v\":\"3\",\"r\":\"2\","
              "\"t\":\"s\"},"
              "{\"n\":\"price\",\"v\":\"2.00\",\"r\":\"2\",\"t\":\"s\"},{\"n\":\"sinvdetrow\",\"v\":\"0\","
              "\"r\":\"2\",\"t\":\"s\"},"
              "{\"n\":\"ltotal\",\"v\":\"6.00\",\"r\":\"2\",\"t\":\"s\"},{\"n\":\"oldqty\",\"v\":\"0\",\"r\":"
              "\"2\",\"t\":\"s\"}]}")
        << refreshed;
    // The DC with one prepared row.
    const std::string sub =
        h.Call("GetSubGridDropDown", "transid=\"sinv\" dcname=\"dc2\" activerow=\"1\"", Lines());
    EXPECT_EQ(sub,
              "{\"data\":[{\"n\":\"DC2\",\"v\":\"1\",\"t\":\"dc\",\"hasdatarows\":\"yes\"},"
              "{\"n\":\"qop_recid2\",\"v\":\"0\",\"r\":\"1\",\"t\":\"s\"},{\"n\":\"item\",\"v\":\"pen\","
              "\"r\":\"1\",\"t\":\"s\"},"
              "{\"n\":\"qty\",\"v\":\"2\",\"r\":\"1\",\"t\":\"s\"},{\"n\":\"price\",\"v\":\"1.50\",\"r\":"
              "\"1\",\"t\":\"s\"},"
              "{\"n\":\"sinvdetrow\",\"v\":\"0\",\"r\":\"1\",\"t\":\"s\"},{\"n\":\"ltotal\",\"v\":\"0.00\","
              "\"r\":\"1\",\"t\":\"s\"}]}")
        << sub;
}

// A dependant cycle (twice depends on the amount and the amount on twice): the refresh ends, each
// field computed once.
inline void Cycle(const testsupport::ServerSettings& s, const std::string& kind) {
    std::string form = DependentsForm();
    form.insert(form.find("</twice>"), "<a58>eamount</a58>");
    InvoiceHost h(s, kind, "", form);
    const std::string a =
        h.Call("GetDepentendFieldValues", "recordid=\"0\" transid=\"sinv\" field=\"amount\"", Lines());
    EXPECT_EQ(a,
              "{\"data\":[{\"n\":\"DC1\",\"v\":\"1\",\"t\":\"dc\"},{\"n\":\"qop_recid1\",\"v\":\"0\",\"r\":"
              "\"0\",\"t\":\"s\"},"
              "{\"n\":\"twice\",\"v\":\"200.00\",\"r\":\"0\",\"t\":\"s\"}]}");
}

inline void Failures(const testsupport::ServerSettings& s, const std::string& kind) {
    InvoiceHost h(s, kind, "", DependentsForm());
    const std::string noSession = hostformsavetest::Clean(
        h.Raw("AddGridRowValues", "<root qopapp=\"app1\" recordid=\"0\" transid=\"sinv\"/>"));
    EXPECT_EQ(noSession, "{\"error\":[{\"msg\":\"Sessionid not specified in AddGridRowValues 1\"}]}")
        << noSession;
    const std::string badDc =
        h.Call("AddGridRowValues", "recordid=\"0\" transid=\"sinv\" dcname=\"7\" rowno=\"3\"", Lines());
    EXPECT_EQ(badDc, "{\"error\":[{\"msg\":\"List index out of bounds (7) 3\"}]}") << badDc;
    // A row far past the grid's rows (it would be rendered as that many rows) and a negative one, refused
    // after the submission (progress 0).
    for (const std::string row : {"-1", "555555551"}) {
        const std::string far =
            h.Call("AddGridRowValues", "recordid=\"0\" transid=\"sinv\" dcname=\"2\" rowno=\"" + row + "\"",
                   Lines());
        EXPECT_EQ(far, "{\"error\":[{\"msg\":\"Row number " + row + " of DC 2 is not valid. 0\"}]}") << far;
    }
    const std::string noDc = h.Call("RefreshDC", "transid=\"sinv\" dcname=\"dc9\"", Lines());
    EXPECT_EQ(noDc, "{\"error\":[{\"msg\":\"DC dc9 is not a DC of the form\"}]}");
    // A role whose controls make amounts above 500 view-only and bar those above 5000.
    h.Exec(
        "update qouseraccess set props = '<root><tc><c f=\"amount\" d=\"n\" op=\"gt\" a=\"v\">500</c>"
        "<c f=\"amount\" d=\"n\" op=\"gt\" a=\"n\">5000</c></tc></root>' where rname = 'r1'");
    const std::string viewOnly =
        h.Call("GetDepentendFieldValues", "recordid=\"0\" transid=\"sinv\" field=\"amount\"",
               Data(Header("600"), {}));
    EXPECT_EQ(viewOnly,
              "{\"data\":[{\"n\":\"DC1\",\"v\":\"1\",\"t\":\"dc\"},{\"n\":\"qop_recid1\",\"v\":\"0\",\"r\":"
              "\"0\",\"t\":\"s\"},"
              "{\"n\":\"twice\",\"v\":\"1200.00\",\"r\":\"0\",\"t\":\"s\"}]}*$*{\"formcontrol\":[{"
              "\"readonlytrans\":\"yes\"}]}")
        << viewOnly;
    const std::string barred =
        h.Call("RefreshDC", "transid=\"sinv\" dcname=\"dc1\"", Data(Header("6000"), {}));
    EXPECT_EQ(barred, "{\"error\":[{\"msg\":\"User does not have access to this structure...\"}]}");
    h.Exec("delete from qouseraccess");
    for (const char* op : {"GetDepentendFieldValues", "AddGridRowValues", "DeleteGridRowValues",
                           "RefreshGridDependents", "RefreshDC", "GetSubGridDropDown"}) {
        const std::string a = h.Call(
            op, "recordid=\"0\" transid=\"sinv\" field=\"amount\" dcname=\"dc2\" frameno=\"2\"", Lines());
        // A new grid row's failure carries how far the call came: 8 from the open session on.
        const std::string suffix = std::string(op) == "AddGridRowValues" ? " 8" : "";
        EXPECT_EQ(a,
                  "{\"error\":[{\"msg\":\"User does not have access to this structure..." + suffix + "\"}]}")
            << op;
    }
}

// One DC with its drop-downs: the header's select field lists the region table's names; a user without
// an access document, or whose access letter is "n", reads nothing.
inline void DCCombos(const testsupport::ServerSettings& s, const std::string& kind) {
    std::string form = DependentsForm();
    form.insert(form.find("<dc2 "),
                "<region cat=\"field\" dcno=\"1\"><a1>region</a1><a2>Region</a2><a3>Character</a3><a4>20</a4>"
                "<a5>0</a5><a6>Select</a6><a7><a22>select rname from region order by rname</a22></a7>"
                "<a12>True</a12></region>");
    InvoiceHost h(s, kind, "", form);
    h.Exec("create table region (rname varchar(20))");
    h.Exec("insert into region (rname) values ('south'), ('north')");
    bool trailer = false;
    const std::string header = h.Call(
        "LoadDCCombos", "recordid=\"0\" transid=\"sinv\" dcname=\"dc1\" nofill=\"T\"", Lines(), &trailer);
    EXPECT_TRUE(trailer);
    // The header rendered with its fields' values and each select field's choices in order.
    EXPECT_EQ(
        header,
        "{\"data\":[{\"n\":\"DC1\",\"v\":\"1\",\"t\":\"dc\"},{\"n\":\"qop_recid1\",\"v\":\"0\",\"r\":"
        "\"0\",\"t\":\"s\"},"
        "{\"n\":\"customer\",\"v\":\"\",\"r\":\"0\",\"idcol\":\"yes\",\"id\":\"0\",\"oldid\":\"0\",\"t\":"
        "\"c\"},{\"v\":\"Acme\",\"t\":\"dv\"},"
        "{\"n\":\"twice\",\"v\":\"200.00\",\"r\":\"0\",\"t\":\"s\"},"
        "{\"n\":\"region\",\"v\":\"\",\"r\":\"0\",\"idcol\":\"no\",\"id\":\"0\",\"oldid\":\"0\",\"t\":"
        "\"c\"},{\"v\":\"north\",\"t\":\"dv\"},{\"v\":\"south\",\"t\":\"dv\"}]}")
        << header;
    const std::string grid =
        h.Call("LoadDCCombos", "recordid=\"0\" transid=\"sinv\" dcname=\"dc2\"", Lines());
    // The grid without a fill grid: its rows, the computed line totals from the submitted values.
    EXPECT_EQ(grid,
              "{\"data\":[{\"n\":\"DC2\",\"v\":\"2\",\"t\":\"dc\",\"hasdatarows\":\"yes\"},"
              "{\"n\":\"qop_recid2\",\"v\":\"0\",\"r\":\"1\",\"t\":\"s\"},{\"n\":\"qop_recid2\",\"v\":\"0\","
              "\"r\":\"2\",\"t\":\"s\"},"
              "{\"n\":\"ltotal\",\"v\":\"3.00\",\"r\":\"1\",\"t\":\"s\"},{\"n\":\"ltotal\",\"v\":\"6.00\","
              "\"r\":\"2\",\"t\":\"s\"}]}")
        << grid;
    const std::string noDc =
        h.Call("LoadDCCombos", "recordid=\"0\" transid=\"sinv\" dcname=\"dc9\"", Lines());
    EXPECT_EQ(noDc, "{\"error\":[{\"msg\":\"DC dc9 is not a DC of the form\"}]}");
    const std::string refusal = "{\"error\":[{\"msg\":\"User does not have access to this structure...\"}]}";
    h.Exec(
        "update qouseraccess set props = '<root><tc><c f=\"amount\" d=\"n\" op=\"gt\" "
        "a=\"n\">50</c></tc></root>' "
        "where rname = 'r1'");
    const std::string barred =
        h.Call("LoadDCCombos", "recordid=\"0\" transid=\"sinv\" dcname=\"dc1\"", Lines(), &trailer);
    EXPECT_TRUE(trailer);
    EXPECT_EQ(barred, refusal);
    h.Exec("delete from qouseraccess");
    const std::string none =
        h.Call("LoadDCCombos", "recordid=\"0\" transid=\"sinv\" dcname=\"dc1\"", Lines(), &trailer);
    EXPECT_TRUE(trailer);
    EXPECT_EQ(none, refusal);
}

}  // namespace hostdependentstest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_HOST_DEPENDENTS_SERVER_CASES(Suite, server, kind) \
    QO_SERVER_CASES(Suite, server, kind, hostdependentstest, Dependents, Failures, Cycle, DCCombos)
